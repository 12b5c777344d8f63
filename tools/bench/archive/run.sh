#!/usr/bin/env bash
# Benchmarks of the archive models: the start-up character refresh over a
# generated archive, the posts of a 5,000-post log, and a move in its middle.
#
#   tools/bench/archive/run.sh [benchmark flags, e.g. --benchmark_filter=Move]
# Sizes: ARCHIVE_BENCH_LOGS (2000), ARCHIVE_BENCH_POSTS (100 per log),
# ARCHIVE_BENCH_BIG_LOG (5000). The database is the stack's stand-in (its
# env.sh is sourced from $TALDEX_STACK_DIR unless TALDEX_MONGO_PORT is set) or
# the real MongoDB of TALDEX_REAL_MONGO_URI. Builds archive_bench in
# $TALDEX_BENCH_BUILD (default build/archive, the optimised RelWithDebInfo build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TALDEX_BENCH_BUILD:-$root/build/archive}

if [ -z "${TALDEX_MONGO_PORT:-}" ] && [ -z "${TALDEX_REAL_MONGO_URI:-}" ]; then
  # shellcheck disable=SC1091
  source "${TALDEX_STACK_DIR:-/tmp/taldex-stack}/env.sh"
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja >/dev/null
fi
ninja -C "$build" archive_bench >/dev/null
exec "$build/tools/bench/archive/archive_bench" --benchmark_counters_tabular=true "$@"
