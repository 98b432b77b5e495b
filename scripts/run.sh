#!/usr/bin/env bash
# run.sh: installs what is missing, builds and starts Skopra with the demo project
# (examples/demo.skop) and the device simulator feeding it in the background.
# run.sh --plain [skopra arguments...] or run.sh <skopra arguments...>: Skopra alone.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build
if [ $# -gt 0 ]; then
    [ "$1" = --plain ] && shift
    exec build/src/app/skopra "$@"
fi
# The simulator's defaults (127.0.0.1:15006 to 127.0.0.1:15005) are the demo's peer.
build/tools/devsim/skopra-devsim --sine 5 --ramp 6:2:100 --counter 7 --rate 20 --echo --quiet &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
build/src/app/skopra "$PWD/examples/demo.skop" -runmode -connect
