#!/usr/bin/env bash
# Stops the wiki that start.sh DIR started: its whole process group, by the PID file.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=../lib.sh
source "$here/../lib.sh"
# shellcheck source=process.sh
source "$here/process.sh"
dir=${1:?usage: stop.sh DIR}
stop_group "$dir/wiki.pid"
