#!/usr/bin/env bash
# The Python environment of the black-box tests (tests/e2e): a venv in the
# project's cache with pytest, requests, pymongo and prometheus_client (whose
# parser reads the server's metrics as a Prometheus server would). pymongo
# stays at 4.10.1: later releases refuse the wire version of the local MongoDB
# stand-in.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
venv="$root/.cache/venv"
python=${TALDEX_PYTHON:-python3}

if [ ! -x "$venv/bin/python" ]; then
  "$python" -m venv "$venv"
fi
"$venv/bin/python" -m pip install --quiet --disable-pip-version-check \
  "pytest==8.3.4" "requests==2.32.3" "pymongo==4.10.1" "prometheus_client==0.21.1"
