#!/usr/bin/env bash
# test.sh            builds into build/ and runs the whole suite
# test.sh --sanitize builds and runs the suite under ASan+UBSan (build-asan/), then
#                    the threaded tests under TSan (build-tsan/)
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
jobs=$(nproc)
if [ "${1:-}" = "--sanitize" ]; then
    export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
    export LSAN_OPTIONS=suppressions=$PWD/tests/support/lsan.supp
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
    export TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/support/tsan.supp
    ./scripts/build.sh build-asan -DCMAKE_BUILD_TYPE=Debug -DSKOPRA_SANITIZE=address
    ctest --test-dir build-asan --output-on-failure -j "$jobs"
    ./scripts/build.sh build-tsan -DCMAKE_BUILD_TYPE=Debug -DSKOPRA_SANITIZE=thread
    ctest --test-dir build-tsan --output-on-failure -j "$jobs"
else
    ./scripts/build.sh build
    ctest --test-dir build --output-on-failure -j "$jobs"
fi
