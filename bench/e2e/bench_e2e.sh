#!/usr/bin/env bash
# bench_e2e: the whole program under load on 127.0.0.1, measured against a bare UDP echo on the
# same sockets in the same run.
#  1. In/out: a sender sends numbered commands "#5F<n>;" to an in/out that forwards each one as
#     "#7F<n>;"; first at a fixed rate (E2E_RATE, default 50000 per second, for E2E_SECONDS,
#     default 10) counting losses, then closed-loop (a window of commands in flight) for the
#     highest sustained round-trip rate. The same two runs against e2e_echo give the baseline.
#  2. Recorder: 10 columns at E2E_REC_RATE rows per second (default 10000) for E2E_REC_SECONDS
#     (default 60): every row must be in the file; the program's CPU time over the run is given
#     as a share of one core.
set -euo pipefail
SKOPRA="$<TARGET_FILE:skopra>"
SENDER="$<TARGET_FILE:e2e_sender>"
ECHO="$<TARGET_FILE:e2e_echo>"
RATE=${E2E_RATE:-50000}
SECS=${E2E_SECONDS:-10}
LOOP_SECS=${E2E_LOOP_SECONDS:-5}
REC_RATE=${E2E_REC_RATE:-10000}
REC_SECS=${E2E_REC_SECONDS:-60}

dir=$(mktemp -d /tmp/skopra-bench-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$dir"
}
trap cleanup EXIT

free_port() {
    python3 -c 'import socket; s=socket.socket(socket.AF_INET, socket.SOCK_DGRAM); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
field() { sed -n "s/.*\b$1=\([0-9.]*\).*/\1/p" <<<"$2"; }
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

APP=$(free_port)
DEV=$(free_port)
while [ "$DEV" = "$APP" ]; do DEV=$(free_port); done

project() { # $1: file, $2: instrument sets
    printf 'SKGENERAL\nshowCompileState true\nSKUDPPORT\nip "127.0.0.1"\nport "%s"\nclientIp "127.0.0.1"\nclientPort "%s"\nfilterActive false\nSKSHEET\nname "Bench"\n%b' \
        "$APP" "$DEV" "$2" >"$1"
}
start_skopra() { # $1: project
    QT_QPA_PLATFORM=offscreen "$SKOPRA" "$1" -runmode -connect >"$dir/skopra.log" 2>&1 &
    pids+=($!)
    SKOPRA_PID=$!
}

echo "== in/out forwarding, 127.0.0.1:$DEV -> :$APP -> :$DEV"
"$ECHO" "$APP" "$DEV" &
pids+=($!)
echo_pid=$!
sleep 0.3
echo_rate=$("$SENDER" roundtrip "$DEV" "$APP" "$RATE" "$SECS")
echo_loop=$("$SENDER" roundtrip "$DEV" "$APP" 0 "$LOOP_SECS")
kill "$echo_pid"
wait "$echo_pid" 2>/dev/null || true
echo "echo   paced:  $echo_rate"
echo "echo   closed: $echo_loop"

project "$dir/inout.skop" 'SKINOUT\ninSource "#5"\noutSource "#7"\nposition x=20 y=20\n'
start_skopra "$dir/inout.skop"
for _ in $(seq 30); do
    probe=$("$SENDER" roundtrip "$DEV" "$APP" 100 0.5)
    [ "$(field answered "$probe")" != 0 ] && break
done
cpu0=$(cpu_ticks "$SKOPRA_PID")
t0=$(date +%s.%N)
skopra_rate=$("$SENDER" roundtrip "$DEV" "$APP" "$RATE" "$SECS")
cpu1=$(cpu_ticks "$SKOPRA_PID")
t1=$(date +%s.%N)
skopra_loop=$("$SENDER" roundtrip "$DEV" "$APP" 0 "$LOOP_SECS")
kill "$SKOPRA_PID"
wait "$SKOPRA_PID" 2>/dev/null || true
echo "skopra paced:  $skopra_rate"
echo "skopra closed: $skopra_loop"
hz=$(getconf CLK_TCK)
python3 - "$echo_rate" "$skopra_rate" "$echo_loop" "$skopra_loop" "$cpu0" "$cpu1" "$t0" "$t1" "$hz" "$RATE" "$SECS" <<'PY'
import re, sys
f = lambda s, k: float(re.search(k + r"=([0-9.]+)", s).group(1))
er, sr, el, sl = sys.argv[1:5]
cpu = (float(sys.argv[6]) - float(sys.argv[5])) / float(sys.argv[9]) / (float(sys.argv[8]) - float(sys.argv[7]))
print(f"paced {sys.argv[10]}/s for {sys.argv[11]} s: skopra lost {f(sr,'lost'):.0f} of {f(sr,'sent'):.0f}, "
      f"echo lost {f(er,'lost'):.0f} of {f(er,'sent'):.0f}; skopra CPU {100*cpu:.0f}% of one core")
print(f"closed loop: skopra {f(sl,'answered_per_s'):.0f} round trips/s, echo {f(el,'answered_per_s'):.0f}/s, "
      f"ratio {f(sl,'answered_per_s')/f(el,'answered_per_s'):.2f} (skopra lost {f(sl,'lost'):.0f})")
PY

echo "== recorder, 10 columns"
sets='SKFILEREC\nchannelQty 10\nsource "#5"\n'
for c in 2 3 4 5 6 7 8 9 10; do sets+="source$c \"#$((c + 4))\"\n"; done
sets+='position x=20 y=20\nfile "rec.dat"\nordinal true\ntimestamp true\ncsvfile true\n'
project "$dir/rec.skop" "$sets"
start_skopra "$dir/rec.skop"
for _ in $(seq 300); do [ -s "$dir/rec.dat" ] && break; sleep 0.1; done
cpu0=$(cpu_ticks "$SKOPRA_PID")
t0=$(date +%s.%N)
rows=$("$SENDER" rows "$DEV" "$APP" "$REC_RATE" "$REC_SECS")
sleep 1 # the last tick's rows
cpu1=$(cpu_ticks "$SKOPRA_PID")
t1=$(date +%s.%N)
kill "$SKOPRA_PID"
wait "$SKOPRA_PID" 2>/dev/null || true
echo "sender: $rows"
sent=$(field rows "$rows")
python3 - "$dir/rec.dat" "$sent" "$cpu0" "$cpu1" "$t0" "$t1" "$hz" <<'PY'
import sys
path, sent = sys.argv[1], int(sys.argv[2])
cpu = (float(sys.argv[4]) - float(sys.argv[3])) / float(sys.argv[7]) / (float(sys.argv[6]) - float(sys.argv[5]))
rows, ok = 0, True
with open(path, "rb") as f:
    for line in f:
        if not line[:1].isdigit():
            continue
        rows += 1
        cells = line.rstrip(b"\n").split(b";")
        n = rows
        # number; time stamp; column 1 = n; columns 2..10 = n + 6 .. n + 14
        if int(cells[0]) != n or cells[2] != str(n).encode() or [int(c) for c in cells[3:]] != [n + c for c in range(6, 15)]:
            ok = False
print(f"rows in file {rows} of {sent} sent, every row intact: {ok and rows == sent}; "
      f"skopra CPU {100*cpu:.1f}% of one core")
PY
