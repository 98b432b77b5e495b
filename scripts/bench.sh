#!/usr/bin/env bash
# bench.sh [filter]   builds the benchmarks (Release, build-bench/) and runs them; each prints its
#                     figure next to the baseline it is compared with in the same run.
# bench.sh --system   runs only the whole-program measurements: start-up against a minimal Qt
#                     window (offscreen, then under Xvfb until the window is mapped), and the
#                     connected loop under 10,000 commands/s (Xvfb, 60 s).
set -euo pipefail
cd "$(dirname "$0")/.."
# The whole-program measurements look at windows under Xvfb; callgrind counts instructions.
./scripts/setup.sh xdotool libxcb1-dev valgrind
./scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DSKOPRA_BENCH=ON -DBUILD_TESTING=OFF
if [ "${1:-}" = "--system" ]; then
    bench/ui/startup.sh build-bench
    bench/ui/startup.sh --xvfb build-bench
    bench/pages/loop_load.sh build-bench
    exit 0
fi
for b in build-bench/bench/*/bench_*; do
    [ -f "$b" ] && [ -x "$b" ] || continue # not the build system's *_autogen folders
    echo "== $(basename "$b")"
    if head -c 2 "$b" | grep -q '#!'; then
        "$b"
    else
        "$b" --benchmark_filter="${1:-.}"
    fi
done
