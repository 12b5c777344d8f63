#!/usr/bin/env bash
# Starts the local stack of real peers on loopback: a MongoDB stand-in, an
# S3-compatible object store over HTTPS and a MediaWiki. Idempotent: a peer that
# is already up is left alone. Each peer lives in tools/stack/<peer>/ with its
# own start.sh (readiness wait, PID file, env.sh) and stop.sh.
#
# Writes $TALDEX_STACK_DIR/env.sh (source it to reach the peers) and
# $TALDEX_STACK_DIR/config.json (a server configuration for this stack).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export TALDEX_STACK_DIR=${TALDEX_STACK_DIR:-/tmp/taldex-stack}
mkdir -p "$TALDEX_STACK_DIR"

peers=(mongo s3 wiki)
: > "$TALDEX_STACK_DIR/env.sh.new"
echo "export TALDEX_STACK_DIR=$TALDEX_STACK_DIR" >> "$TALDEX_STACK_DIR/env.sh.new"
for peer in "${peers[@]}"; do
  if [ -x "$here/$peer/start.sh" ] || [ -f "$here/$peer/start.sh" ]; then
    echo "stack: starting $peer"
    bash "$here/$peer/start.sh" "$TALDEX_STACK_DIR/$peer"
    cat "$TALDEX_STACK_DIR/$peer/env.sh" >> "$TALDEX_STACK_DIR/env.sh.new"
  fi
done
mv "$TALDEX_STACK_DIR/env.sh.new" "$TALDEX_STACK_DIR/env.sh"

# shellcheck disable=SC1091
source "$TALDEX_STACK_DIR/env.sh"
python3 "$here/write_config.py" > "$TALDEX_STACK_DIR/config.json"
echo "stack: up; source $TALDEX_STACK_DIR/env.sh"
