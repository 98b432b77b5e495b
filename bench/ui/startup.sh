#!/usr/bin/env bash
# startup.sh <build dir> [runs]: wall time from process start to the main window shown, and peak
# memory once idle, for skopra and for a minimal Qt Widgets program, run alternately in the same
# session; prints the medians and the ratios skopra / baseline.
set -euo pipefail
dir=${1:?build dir}
runs=${2:-15}
app=$dir/src/app/skopra
base=$dir/bench/ui/bench_minimal_window
[ -x "$app" ] && [ -x "$base" ] || { echo "build skopra and bench_minimal_window (-DSKOPRA_BENCH=ON) first" >&2; exit 1; }
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} SKOPRA_STARTUP_REPORT=1 LC_ALL=C.UTF-8

measure() { # prints "<ms> <kb>"
    local t0 out
    t0=$(date +%s%N)
    out=$("$@" 2>/dev/null)
    local shown=${out#*shown_ns=}; shown=${shown%% *}
    local kb=${out#*peak_rss_kb=}; kb=${kb%%[!0-9]*}
    echo "$(( (shown - t0) / 1000 )) $kb"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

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
