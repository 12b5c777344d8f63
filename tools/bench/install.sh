#!/usr/bin/env bash
# Installs the comparison peers of the read benchmark: the graphql-js one
# (graphql-js, DataLoader and the MongoDB driver, pinned in
# readmix/peer/package.json and package-lock.json) into
# tools/bench/readmix/peer/node_modules, and the Rust one (async-graphql, the
# mongodb crate, tokio and axum, pinned in readmix/peer-rust/Cargo.lock) built
# from crates.io in its release profile into .cache/bench/peer-rust. Quick
# when both are already there.
#
# The Rust peer's crates want Rust 1.89 or newer; Debian 12's own rustc (1.63)
# is too old, so cargo comes from rustup (https://rustup.rs), which puts it in
# ~/.cargo/bin.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
min_rust=1.89

node_peer_installed() {
  node -e '
    const wanted = require("./package.json").dependencies;
    for (const [name, version] of Object.entries(wanted)) {
      let found;
      try { found = require(`./node_modules/${name}/package.json`).version; } catch { process.exit(1); }
      if (found !== version) process.exit(1);
    }'
}

install_node_peer() {
  cd "$here/readmix/peer"
  node_peer_installed && return 0
  npm ci --no-audit --no-fund --cache "$root/.cache/bench/npm"
}

rust_new_enough() {
  local version
  version=$(rustc --version 2>/dev/null | awk '{print $2}') || return 1
  [ -n "$version" ] && [ "$(printf '%s\n%s\n' "$min_rust" "$version" | sort -V | head -1)" = "$min_rust" ]
}

install_rust_peer() {
  [ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"
  if ! command -v cargo >/dev/null || ! rust_new_enough; then
    echo "bench: the Rust peer needs cargo and rustc $min_rust or newer (rustup; Debian 12's are too old)" >&2
    return 1
  fi
  # An up-to-date build takes a fraction of a second.
  CARGO_TARGET_DIR="$root/.cache/bench/peer-rust" \
    cargo build --release --locked --quiet -j "${TALDEX_BENCH_JOBS:-4}" \
    --manifest-path "$here/readmix/peer-rust/Cargo.toml"
}

(install_node_peer)
install_rust_peer
