#!/usr/bin/env bash
# soak.sh [BUILD_DIR] [MINUTES] [FACTOR] [XY_LIMIT]
# The demo project for a long run: the device simulator feeds it FACTOR times its usual rate
# (20 ticks/s, default factor 20: 400 ticks/s, three channels each) for MINUTES (default 30) over
# UDP on 127.0.0.1 (free ports picked at the start), while the program runs under Xvfb in run mode,
# connected, showing the worksheet with the time chart and the XY chart. XY_LIMIT, if given, sets
# the XY chart's point limit in the run's copy of the project, so that a short run reaches it.
# Reports the resident memory after the first minute and at the end (and every minute between),
# the worst gap between two steps of the 10 ms connected loop (logged by the program with
# SKOPRA_LOOP_STATS=1), the CPU the program used, and the rate the simulator really sent.
# Not part of the tests. Needs xvfb-run and xdotool.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
minutes=${2:-30}
factor=${3:-20}
xylimit=${4:-}
app=$build/src/app/skopra
sim=$build/tools/devsim/skopra-devsim
[ -x "$app" ] && [ -x "$sim" ] || { echo "build $app and $sim first" >&2; exit 1; }
secs=$((minutes * 60))
rate=$((20 * factor))

# No dot in the folder name: the command line takes a path whose folder has one for a bare name.
tmp=$(mktemp -d /tmp/skopra-soak-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    [ -n "${KEEP_SOAK:-}" ] || rm -rf "$tmp"
}
trap cleanup EXIT

# Two free UDP ports on the loopback address: the program's and the simulator's.
read -r appport simport < <(python3 - <<'PY'
import socket
s = [socket.socket(socket.AF_INET, socket.SOCK_DGRAM) for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))
PY
)
# The demo with those ports, its chart worksheet first (run mode shows the first), and the limit.
python3 - "$PWD/examples/demo.skop" "$tmp/soak.skop" "$appport" "$simport" "$xylimit" <<'PY'
import sys
src, dst, appport, simport, limit = sys.argv[1:]
lines = open(src, encoding="utf-8").read().split("\n")
lines = [f'port "{appport}"' if l == 'port "15005"' else f'clientPort "{simport}"' if l == 'clientPort "15006"' else l
         for l in lines]
starts = [i for i, l in enumerate(lines) if l == "SKSHEET"]
head, sheets = lines[:starts[0]], []
for k, s in enumerate(starts):
    sheets.append(lines[s:starts[k + 1] if k + 1 < len(starts) else len(lines)])
charts = [s for s in sheets if any(l == "SKXYCHART" for l in s)]
rest = [s for s in sheets if s not in charts]
out = head + [l for s in charts + rest for l in s]
if limit:
    i = out.index("SKXYCHART")
    j = next((k for k in range(i + 1, len(out)) if out[k].startswith("SK")), len(out))
    out.insert(j, f"pointLimit {limit}")
open(dst, "w", encoding="utf-8").write("\n".join(out).rstrip("\n") + "\n")
PY

"$sim" --udp --local "127.0.0.1:$simport" --peer "127.0.0.1:$appport" --sine 5 --ramp 6:2:100 --counter 7 \
    --rate "$rate" --echo --quiet --duration $((secs + 60)) >"$tmp/sim.out" 2>&1 &
simpid=$!
pids+=($simpid)

cat >"$tmp/run.sh" <<INNER
#!/usr/bin/env bash
set -u
cd "$tmp"
SKOPRA_LOOP_STATS=1 "$PWD/$app" "$tmp/soak.skop" -runmode -connect 2>"$tmp/app.err" &
app=\$!
echo \$app >"$tmp/app.pid"
for _ in \$(seq 100); do
    win=\$(xdotool search --onlyvisible --name Skopra 2>/dev/null | head -1)
    [ -n "\$win" ] && break
    sleep 0.1
done
xdotool windowmove "\$win" 0 0 windowsize "\$win" 1400 900 2>/dev/null || true
sample() { # minute
    local rss cpu
    rss=\$(awk '/VmRSS/ {print \$2}' /proc/\$app/status)
    cpu=\$(awk '{print \$14 + \$15}' /proc/\$app/stat)
    echo "\$1 \$(date +%s.%N) \$rss \$cpu" >>"$tmp/samples"
}
sample 0
kill -USR1 $simpid
for m in \$(seq $minutes); do
    sleep 60
    kill -0 \$app 2>/dev/null || break
    sample \$m
    [ "\$m" = 1 ] && kill -USR1 $simpid
done
kill -USR1 $simpid
import -window root "$tmp/shot.png" 2>/dev/null || true
kill \$app
wait \$app 2>/dev/null || true
INNER
chmod +x "$tmp/run.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" "$tmp/run.sh" || true
sleep 0.5

echo "soak: demo at ${factor}x (${rate} ticks/s, 3 channels per tick) for $minutes min${xylimit:+, XY point limit $xylimit}"
awk '/^sent [0-9]+ received [0-9]+ at / { n++; s[n] = $2; t[n] = $6 }
     END { if (n >= 3) printf "rate reached: %.0f commands/s sent by the simulator from minute 1 to the end\n", (s[n] - s[2]) / (t[n] - t[2]);
           else print "rate reached: unknown (no reports from the simulator)" }' "$tmp/sim.out"
clk=$(getconf CLK_TCK)
awk -v clk="$clk" '
    { m[NR] = $1; t[NR] = $2; rss[NR] = $3; cpu[NR] = $4 }
    END {
        if (NR < 3) { print "too few samples (did the program stop?)"; exit }
        printf "memory (RSS): start %.1f MB, after 1 min %.1f MB, end %.1f MB (%+.1f %% from minute 1)\n",
               rss[1] / 1024, rss[2] / 1024, rss[NR] / 1024, (rss[NR] - rss[2]) * 100 / rss[2]
        line = "memory per minute (MB):"
        for (i = 1; i <= NR; i++) line = line sprintf(" %.0f", rss[i] / 1024)
        print line
        printf "CPU: %.1f %% of one core on average (%.0f s in %.0f s)\n",
               (cpu[NR] - cpu[1]) / clk * 100 / (t[NR] - t[1]), (cpu[NR] - cpu[1]) / clk, t[NR] - t[1]
    }' "$tmp/samples"
grep 'loop-stats' "$tmp/app.err" | awk '
    { for (i = 1; i <= NF; i++) if ($i ~ /^worst-gap-ms=/) { split($i, a, "="); if (a[2] + 0 > w) w = a[2] + 0 } n++ }
    END { if (n) printf "worst loop gap: %.1f ms (over %d reports)\n", w, n; else print "no loop statistics (was the connection up?)" }'
echo "recorder files: $(cd "$tmp" && du -bc -- *.csv *.dat 2>/dev/null | tail -1 | cut -f1) bytes"
if [ -n "${KEEP_SHOT:-}" ]; then cp "$tmp/shot.png" "$KEEP_SHOT"; fi
