#!/usr/bin/env bash
# Configures and builds everything into build/<name> (default build/release).
# TALDEX_BUILD_JOBS caps ninja's parallel jobs (default: ninja's own choice).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALDEX_BUILD_DIR:-$root/build/release}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALDEX_WERROR=ON "$@" >/dev/null
ninja -C "$build" ${TALDEX_BUILD_JOBS:+-j "$TALDEX_BUILD_JOBS"}
