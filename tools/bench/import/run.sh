#!/usr/bin/env bash
# Import benchmark: a generated 5,000-line irssi log imported with
# taldex-import, beside the same 5,000 addPost calls made directly (one
# mutation per request on one kept-alive connection) and in the tool's
# batches sent directly, each into a fresh log of a server of its own
# database. Prints, per round and way: seconds, requests, posts per second,
# the server's CPU seconds, and the ratio to the direct calls.
#
#   tools/bench/import/run.sh [--lines 5000] [--rounds 3]
# Needs the stack (tools/stack/start.sh; its env.sh is sourced from
# $TALDEX_STACK_DIR unless TALDEX_MONGO_PORT is set) for the database and the
# wiki account. Builds taldex-graphiql and taldex-import in
# $TALDEX_BENCH_BUILD (default build/release). The server takes port 17000
# under the lock /tmp/taldex-17000.lock.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TALDEX_BENCH_BUILD:-$root/build/release}
if [ -z "${TALDEX_MONGO_PORT:-}" ]; then
  # shellcheck disable=SC1091
  source "${TALDEX_STACK_DIR:-/tmp/taldex-stack}/env.sh"
fi
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" taldex-graphiql taldex-import >/dev/null
exec "${TALDEX_BENCH_PYTHON:-$root/.cache/venv/bin/python}" "$root/tools/bench/import/import_bench.py" \
  --server "$build/src/cmd/taldex-graphiql/taldex-graphiql" --import "$build/src/cmd/taldex-import/taldex-import" "$@"
