#!/usr/bin/env bash
# Stops the object store that start.sh DIR started, by its PID file.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib.sh
source "$here/../lib.sh"
dir=${1:?usage: stop.sh DIR}
stop_pid "$dir/versitygw.pid"
