#!/usr/bin/env bash
# startup.sh [--xvfb] <build dir> [runs]: wall time from process start to the main window shown,
# and peak memory once idle, for skopra and for a minimal Qt Widgets program, run alternately in
# the same session; prints the medians and the ratios skopra / baseline.
#
# Default (offscreen): each program reports at its first idle moment (SKOPRA_STARTUP_REPORT=1),
# so the first paint is included. --xvfb: under one Xvfb server, the time from launch until the
# window is mapped, seen from outside (wait_mapped, or polling xdotool without it); each
# program is ended once its window is up.
set -euo pipefail
xvfb=0
if [ "${1:-}" = --xvfb ]; then
    xvfb=1
    shift
fi
dir=$(realpath "${1:?build dir}")
runs=${2:-15}
app=$dir/src/app/skopra
base=$dir/bench/ui/minimal_window
[ -x "$app" ] && [ -x "$base" ] || { echo "build skopra and minimal_window (-DSKOPRA_BENCH=ON) first" >&2; exit 1; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

if [ $xvfb = 1 ]; then
    if [ -z "${SKOPRA_STARTUP_IN_XVFB:-}" ]; then
        export SKOPRA_STARTUP_IN_XVFB=1
        exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" --xvfb "$@"
    fi
    export QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 SKOPRA_STARTUP_STAY_OPEN=1
    unset SKOPRA_STARTUP_REPORT
    waiter=$dir/bench/ui/wait_mapped
    home=$(mktemp -d)
    trap 'rm -rf "$home"' EXIT
    cd "$home"
    mapped() { # title program: prints the microseconds until the window is mapped
        if [ -x "$waiter" ]; then
            local out
            out=$("$waiter" "$1" "$2" 2>/dev/null)
            echo "${out#mapped_us=}"
        else
            local t0 t1 pid
            t0=$(date +%s%N)
            "$2" >/dev/null 2>&1 &
            pid=$!
            until xdotool search --onlyvisible --name "^$1" >/dev/null 2>&1; do
                [ $(( $(date +%s%N) - t0 )) -lt 10000000000 ] || { echo "no window \"$1\"" >&2; exit 1; }
            done
            t1=$(date +%s%N)
            kill "$pid"
            wait "$pid" 2>/dev/null || true
            echo $(( (t1 - t0) / 1000 ))
        fi
    }
    mapped "Minimal window" "$base" >/dev/null; mapped Skopra "$app" >/dev/null # warm the file cache
    for _ in $(seq "$runs"); do
        mapped "Minimal window" "$base" >>"$home/base"
        mapped Skopra "$app" >>"$home/app"
    done
    bt=$(median <"$home/base"); at=$(median <"$home/app")
    echo "runs=$runs platform=xcb (Xvfb), until the window is mapped$([ -x "$waiter" ] || echo ', polling xdotool')"
    printf 'baseline: %.1f ms\n' "$(echo "$bt/1000" | bc -l)"
    printf 'skopra:   %.1f ms\n' "$(echo "$at/1000" | bc -l)"
    printf 'ratio time   %.2f (target <= 1.5)\n' "$(echo "$at/$bt" | bc -l)"
    exit 0
fi

export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SKOPRA_STARTUP_REPORT=1 LC_ALL=C.UTF-8

measure() { # prints "<ms> <kb>"
    local t0 out
    t0=$(date +%s%N)
    out=$("$@" 2>/dev/null)
    local shown=${out#*shown_ns=}; shown=${shown%% *}
    local kb=${out#*peak_rss_kb=}; kb=${kb%%[!0-9]*}
    echo "$(( (shown - t0) / 1000 )) $kb"
}

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
measure "$base" >/dev/null; measure "$app" >/dev/null # warm the file cache
for _ in $(seq "$runs"); do
    measure "$base" >>"$tmp/base"
    measure "$app" >>"$tmp/app"
done
bt=$(cut -d' ' -f1 "$tmp/base" | median); bm=$(cut -d' ' -f2 "$tmp/base" | median)
at=$(cut -d' ' -f1 "$tmp/app" | median); am=$(cut -d' ' -f2 "$tmp/app" | median)
echo "runs=$runs platform=$QT_QPA_PLATFORM"
printf 'baseline: start-up %.1f ms, peak RSS %d KiB\n' "$(echo "$bt/1000" | bc -l)" "$bm"
printf 'skopra:   start-up %.1f ms, peak RSS %d KiB\n' "$(echo "$at/1000" | bc -l)" "$am"
printf 'ratio time   %.2f (target <= 1.5)\n' "$(echo "$at/$bt" | bc -l)"
printf 'ratio memory %.2f (target <= 1.5)\n' "$(echo "$am/$bm" | bc -l)"
