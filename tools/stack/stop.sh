#!/usr/bin/env bash
# Stops every peer of the local stack by its PID; nothing is left running.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
export TALDEX_STACK_DIR=${TALDEX_STACK_DIR:-/tmp/taldex-stack}
for peer in wiki s3 mongo; do
  if [ -f "$here/$peer/stop.sh" ]; then
    bash "$here/$peer/stop.sh" "$TALDEX_STACK_DIR/$peer" || echo "stack: stopping $peer failed"
  fi
done
