#!/usr/bin/env bash
# The test command: installs what is needed, builds, starts the local stack,
# runs every test (C++ under CTest, and the black-box, browser and conformance
# tests that CTest also drives), then stops the stack.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/install-tools.sh
TALDEX_BUILD_DIR=${TALDEX_BUILD_DIR:-$root/build/test} bash scripts/build.sh
build=${TALDEX_BUILD_DIR:-$root/build/test}
# Release (-O3) must build without a warning too: the optimiser sees more than -O2 does.
TALDEX_BUILD_DIR=$root/build/test-release bash scripts/build.sh -DCMAKE_BUILD_TYPE=Release

# A short fuzzing run of every parser target first, so CTest's summary closes the output.
if [ -f tools/fuzz/run.sh ]; then
  bash tools/fuzz/run.sh "${TALDEX_FUZZ_SECONDS:-20}"
fi

export TALDEX_STACK_DIR=${TALDEX_STACK_DIR:-$root/build/stack}
# TALDEX_KEEP_STACK=1 leaves a stack running (for example one shared with other work).
if [ -z "${TALDEX_KEEP_STACK:-}" ]; then trap 'bash tools/stack/stop.sh' EXIT; fi
bash tools/stack/start.sh
# shellcheck disable=SC1091
source "$TALDEX_STACK_DIR/env.sh"

jobs=$(nproc)
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 "$@"
