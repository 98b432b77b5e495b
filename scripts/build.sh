#!/usr/bin/env bash
# build.sh <dir> [cmake options...]: configures (once) and builds Skopra out of tree, with the
# test suite unless the options turn it off (-DBUILD_TESTING=OFF).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=$1; shift
generator=()
command -v ninja >/dev/null && generator=(-G Ninja)
# A compiler cache, where one is installed, makes rebuilds in other checkouts cheap.
command -v ccache >/dev/null && generator+=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
if [ ! -f "$dir/CMakeCache.txt" ]; then
    cmake -S . -B "$dir" "${generator[@]}" -DBUILD_TESTING=ON "$@"
else
    cmake -S . -B "$dir" -DBUILD_TESTING=ON "$@" >/dev/null
fi
cmake --build "$dir" --parallel "$(nproc)"
