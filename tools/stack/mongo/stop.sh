#!/usr/bin/env bash
# stop.sh DIR: stops the MongoDB stand-in that start.sh DIR started.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib.sh
source "$here/../lib.sh"
dir=${1:?usage: stop.sh DIR}
stop_pid "$dir/mongo.pid"
