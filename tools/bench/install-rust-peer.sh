#!/usr/bin/env bash
# Builds the Rust comparison peer of the read benchmark (async-graphql, the
# mongodb crate, tokio and axum, pinned in readmix/peer-rust/Cargo.lock) from
# crates.io in its release profile into .cache/bench/peer-rust. Quick when it
# is up to date. Apart from install.sh, which every test run calls, so that
# neither the tests nor CI wait for a Rust build they do not use.
#
# The peer's crates want Rust 1.89 or newer; Debian 12's own rustc (1.63) is
# too old, so cargo comes from rustup (https://rustup.rs), in ~/.cargo/bin.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
min_rust=1.89

[ -d "$HOME/.cargo/bin" ] && PATH="$HOME/.cargo/bin:$PATH"
version=$(rustc --version 2>/dev/null | awk '{print $2}') || true
if ! command -v cargo >/dev/null || [ -z "$version" ] ||
   [ "$(printf '%s\n%s\n' "$min_rust" "$version" | sort -V | head -1)" != "$min_rust" ]; then
  echo "bench: the Rust peer needs cargo and rustc $min_rust or newer (rustup; Debian 12's are too old)" >&2
  exit 1
fi
CARGO_TARGET_DIR="$root/.cache/bench/peer-rust" \
  cargo build --release --locked --quiet -j "${TALDEX_BENCH_JOBS:-4}" \
  --manifest-path "$here/readmix/peer-rust/Cargo.toml"
