#!/usr/bin/env bash
# loop_load.sh [BUILD_DIR] [SECONDS] [RATE]
# The program under load with the terminal page active: the device simulator sends RATE
# commands per second (default 10000) over a pseudo-terminal for SECONDS (default 60) while the
# program runs under Xvfb with a serial interface on that device, connected, on the terminal page
# with "Terminal aktiv" ticked, connected from that page. Reports the rate the simulator really
# got onto the line, the largest gap between two steps of the 10 ms connected loop (the program
# logs it with SKOPRA_LOOP_STATS=1 every 10 s) and the peak resident memory at 10 s and at the
# end. Needs xvfb-run and xdotool.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build}
secs=${2:-60}
rate=${3:-10000}
app=$build/src/app/skopra
sim=$build/tools/devsim/skopra-devsim
[ -x "$app" ] && [ -x "$sim" ] || { echo "build $app and $sim first" >&2; exit 1; }

# No dot in the folder name: the command line takes a path whose folder has one for a bare name.
tmp=$(mktemp -d /tmp/skopra-load-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    rm -rf "$tmp"
}
trap cleanup EXIT

"$sim" --pty --counter 5 --rate "$rate" --duration $((secs + 40)) --quiet >"$tmp/sim.out" 2>&1 &
simpid=$!
pids+=($simpid)
for _ in $(seq 50); do grep -q '^device: ' "$tmp/sim.out" && break; sleep 0.1; done
device=$(sed -n 's/^device: //p' "$tmp/sim.out" | head -1)
[ -n "$device" ] || { echo "simulator gave no device" >&2; cat "$tmp/sim.out" >&2; exit 1; }

printf 'SKCOMPORT\nport "%s"\nbaudrate 115200\n' "$device" >"$tmp/load.skop"

# The program, its own X server, and the clicks run inside one xvfb-run.
cat >"$tmp/run.sh" <<INNER
#!/usr/bin/env bash
set -u
SKOPRA_LOOP_STATS=1 "$PWD/$app" "$tmp/load.skop" 2>"$tmp/app.err" &
app=\$!
echo \$app >"$tmp/app.pid"
for _ in \$(seq 100); do
    win=\$(xdotool search --onlyvisible --name Skopra 2>/dev/null | head -1)
    [ -n "\$win" ] && break
    sleep 0.1
done
sleep 2
xdotool windowmove "\$win" 0 0 windowsize "\$win" 1400 900
sleep 1
# Page tab "Terminal": the tab bar starts at x 120, each tab 100 wide, 30 high.
xdotool mousemove --window "\$win" 470 15 click 1
sleep 1
# "Terminal aktiv" and then "Verbinden" on the terminal ribbon page: the statistics start with
# the connection, after the deliberate pauses of switching the terminal on.
xdotool mousemove --window "\$win" 30 65 click 1
sleep 1
xdotool mousemove --window "\$win" 225 62 click 1
start=\$(date +%s.%N)
echo "\$start" >"$tmp/start"
sleep 10
grep -E 'VmHWM|VmRSS' /proc/\$app/status >"$tmp/mem10"
kill -USR1 $simpid
sleep $((secs - 10))
grep -E 'VmHWM|VmRSS' /proc/\$app/status >"$tmp/mem60"
kill -USR1 $simpid
import -window root "$tmp/shot.png" 2>/dev/null || true
kill \$app
wait \$app 2>/dev/null || true
INNER
chmod +x "$tmp/run.sh"
xvfb-run -a -s "-screen 0 1600x1000x24" "$tmp/run.sh" || true

sleep 0.5
echo "rate: $rate commands/s asked for $secs s"
# What the device really got onto the line between the two memory samples (a full line refuses
# the rest, so this is what the program took in).
awk '/^sent [0-9]+ received [0-9]+ at / { n++; s[n] = $2; t[n] = $6 }
     END { if (n >= 2) printf "rate reached: %.0f commands/s from 10 s to the end\n", (s[n] - s[1]) / (t[n] - t[1]);
           else print "rate reached: unknown (no reports from the simulator)" }' "$tmp/sim.out"
grep 'loop-stats' "$tmp/app.err" || echo "no loop statistics (was the connection up?)"
echo "memory at 10 s: $(tr -s ' \t\n' ' ' <"$tmp/mem10")"
echo "memory at end:  $(tr -s ' \t\n' ' ' <"$tmp/mem60")"
if [ -n "${KEEP_SHOT:-}" ]; then cp "$tmp/shot.png" "$KEEP_SHOT"; fi
