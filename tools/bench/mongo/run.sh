#!/usr/bin/env bash
# Benchmarks of single reads through the database layer beside the same reads
# straight through libmongoc: CPU time and context switches per read.
#
#   tools/bench/mongo/run.sh [benchmark flags, e.g. --benchmark_filter=FindOne]
# The database is the stack's stand-in (its env.sh is sourced from
# $TALDEX_STACK_DIR unless TALDEX_MONGO_PORT is set) or the real MongoDB of
# TALDEX_REAL_MONGO_URI. Builds mongo_read_bench in $TALDEX_BENCH_BUILD
# (default build/release, the optimised RelWithDebInfo build).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TALDEX_BENCH_BUILD:-$root/build/release}

if [ -z "${TALDEX_MONGO_PORT:-}" ] && [ -z "${TALDEX_REAL_MONGO_URI:-}" ]; then
  # shellcheck disable=SC1091
  source "${TALDEX_STACK_DIR:-/tmp/taldex-stack}/env.sh"
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" mongo_read_bench >/dev/null
exec "$build/tools/bench/mongo/mongo_read_bench" --benchmark_counters_tabular=true "$@"
