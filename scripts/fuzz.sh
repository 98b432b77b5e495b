#!/usr/bin/env bash
# fuzz.sh <target> [seconds] [libFuzzer options...]: builds the libFuzzer targets with clang
# under ASan+UBSan (build-fuzz/) and runs one of them; corpus in build-fuzz/corpus/<target>.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
target=${1:?target, e.g. fuzz_decoder}
seconds=${2:-60}
shift $(( $# < 2 ? $# : 2 ))
CC=clang CXX=clang++ ./scripts/build.sh build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DSKOPRA_FUZZ=ON -DBUILD_TESTING=OFF -DSKOPRA_SANITIZE=address
bin=$(find build-fuzz/fuzz -type f -name "$target" -perm -u+x | head -n 1)
mkdir -p "build-fuzz/corpus/$target"
ASAN_OPTIONS=detect_leaks=0 "$bin" -max_total_time="$seconds" "$@" "build-fuzz/corpus/$target"
