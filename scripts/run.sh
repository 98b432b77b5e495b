#!/usr/bin/env bash
# run.sh [skopra arguments...]: installs what is missing, builds and starts Skopra.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/setup.sh
./scripts/build.sh build
exec build/src/app/skopra "$@"
