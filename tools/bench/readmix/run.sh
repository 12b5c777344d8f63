#!/usr/bin/env bash
# The read benchmark: our server beside two comparison peers, graphql-js 16
# with DataLoader 2 and the official MongoDB driver (peer/), and Rust with
# async-graphql 7, its dataloader, the official mongodb crate, tokio and axum
# (peer-rust/), on a synthetic archive,
# at 1, 8 and 32 keep-alive clients (readmix_load), several rounds alternating, each
# query alone and then the weighted mix; the minimal Beast server beside
# { __typename }, and the driver's own floor beside a log of 5,000 posts.
# Prints req/s, p50/p99, errors, server and database CPU per request and
# database commands per request (counted at a proxy both sides go through).
# Queries our server's schema lacks are skipped with a note.
#
#   bash tools/bench/readmix/run.sh [driver options; --help lists them]
#
# Needs the stack (tools/stack/start.sh; TALDEX_STACK_DIR names it, default
# /tmp/taldex-stack), node, cargo (Rust 1.89 or newer) and the peers
# (tools/bench/install.sh and install-rust-peer.sh, which this script runs;
# quick when they are there). Builds into TALDEX_BENCH_BUILD (default
# build/release, configured as RelWithDebInfo when missing). At scale 1 our
# server's start-up, which derives the characters of all 2,001 logs, takes
# minutes on the stand-in, and a full run about half an hour.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
build=${TALDEX_BENCH_BUILD:-$root/build/release}
export TALDEX_STACK_DIR=${TALDEX_STACK_DIR:-/tmp/taldex-stack}

[ -f "$TALDEX_STACK_DIR/config.json" ] || { echo "readmix: no stack in $TALDEX_STACK_DIR (tools/stack/start.sh)" >&2; exit 1; }
[ -d "$here/peer/node_modules/graphql" ] || bash "$root/tools/bench/install.sh"
bash "$root/tools/bench/install-rust-peer.sh"
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
ninja -C "$build" readmix_generate readmix_server readmix_proxy readmix_beast readmix_posts readmix_load >/dev/null

python=$root/.cache/venv/bin/python  # has pymongo, to drop the benchmark's database at the end
[ -x "$python" ] || python=python3
exec "$python" "$here/driver.py" --build "$build" "$@"
