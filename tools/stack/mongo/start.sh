#!/usr/bin/env bash
# start.sh DIR: starts the MongoDB stand-in on 127.0.0.1:${TALDEX_MONGO_PORT:-27117}
# with its PID file, log and env.sh in DIR. Idempotent: a stand-in that already
# runs from DIR and answers is left alone. Ready once it answers a ping.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../lib.sh
source "$here/../lib.sh"
dir=${1:?usage: start.sh DIR}
port=${TALDEX_MONGO_PORT:-27117}
host=127.0.0.1
mkdir -p "$dir"
build="$root/.cache/mongo/build"

# ping HOST PORT: the server answers the ping command (OP_MSG, see ping.py).
ping() { python3 "$here/ping.py" "$1" "$2"; }

write_env() {
  printf 'export TALDEX_MONGO_HOST=%s\nexport TALDEX_MONGO_PORT=%s\n' "$host" "$port" > "$dir/env.sh"
}

if pid_alive "$dir/mongo.pid"; then
  # Ours, already up or still starting.
  wait_for mongo 60 ping "$host" "$port"
  write_env
  exit 0
fi
if tcp_open "$host" "$port"; then
  echo "mongo: port $port is taken by another process" >&2
  exit 1
fi

bash "$here/install.sh"
rm -f "$dir/mongo.pid"
TALDEX_MONGO_PORT=$port nohup java -Xmx1g -cp "$build/mongo-launcher.jar:$build/lib/*" taldex.stack.Main \
  > "$dir/mongo.log" 2>&1 < /dev/null &
echo $! > "$dir/mongo.pid"
if ! wait_for mongo 60 ping "$host" "$port"; then
  tail -n 20 "$dir/mongo.log" >&2 || true
  stop_pid "$dir/mongo.pid"
  exit 1
fi
write_env
echo "mongo: up on $host:$port (log $dir/mongo.log)"
