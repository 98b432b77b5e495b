#!/usr/bin/env bash
# bench.sh [filter]: builds the benchmarks (Release, build-bench/) and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build-bench -DCMAKE_BUILD_TYPE=Release -DSKOPRA_BENCH=ON -DSKOPRA_TESTS=OFF
for b in build-bench/bench/*/bench_*; do
    [ -x "$b" ] || continue
    echo "== $(basename "$b")"
    "$b" --benchmark_filter="${1:-.}"
done
