#!/usr/bin/env bash
# Installs versitygw, the S3-compatible object store of the local stack, into
# the project's cache (.cache/bin) when it is not there yet. Building it from
# the Go module proxy takes a minute or more.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
bin="$root/.cache/bin"
version=v1.8.0
if [ -x "$bin/versitygw" ]; then
  exit 0
fi
mkdir -p "$bin"
echo "s3: building versitygw $version into $bin"
GOBIN="$bin" go install "github.com/versity/versitygw/cmd/versitygw@$version"
