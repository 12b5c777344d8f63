#!/usr/bin/env bash
# The run command: installs what is needed, builds, starts the local stack,
# writes a config.json for it into build/run/ and starts the server there on
# port 17000. Ctrl-C stops the server; tools/stack/stop.sh stops the stack.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

bash scripts/install-deps.sh
bash scripts/install-tools.sh
bash scripts/build.sh

export TALDEX_STACK_DIR=${TALDEX_STACK_DIR:-$root/build/stack}
bash tools/stack/start.sh
mkdir -p build/run
cp "$TALDEX_STACK_DIR/config.json" build/run/config.json
echo "run: explorer at http://localhost:17000/ (stop the stack with: TALDEX_STACK_DIR=$TALDEX_STACK_DIR bash tools/stack/stop.sh)"
cd build/run
exec "$root/build/release/src/cmd/taldex-graphiql/taldex-graphiql"
