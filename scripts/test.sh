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
# Under the test command a test whose peer is missing fails instead of skipping.
export TALDEX_REQUIRE_STACK=1
# TALDEX_KEEP_STACK=1 leaves a stack running (for example one shared with other work).
if [ -z "${TALDEX_KEEP_STACK:-}" ]; then trap 'bash tools/stack/stop.sh' EXIT; fi
bash tools/stack/start.sh
# shellcheck disable=SC1091
source "$TALDEX_STACK_DIR/env.sh"

if [ -z "${TALDEX_REAL_MONGO_URI:-}" ]; then
  echo "test: the tests that need a real MongoDB (\$text search) are not registered; set TALDEX_REAL_MONGO_URI to run them"
fi

# Every test must run to a verdict: a skipped one fails the command as well.
jobs=$(nproc)
junit=$build/ctest-junit.xml
rm -f "$junit"
status=0
ctest --test-dir "$build" --output-on-failure -j "$jobs" --timeout 600 --output-junit "$junit" "$@" || status=$?
if [ -f "$junit" ]; then
  python3 scripts/check_skipped.py "$junit" || status=1
else
  echo "test: ctest wrote no report ($junit)" >&2
  status=1
fi
exit "$status"
