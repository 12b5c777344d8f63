#!/usr/bin/env bash
# Runs a command in a mount namespace of its own in which the system's trust
# store, /etc/ssl/certs, holds only the stack's CA (TALDEX_S3_CA_FILE), with
# TALDEX_TEST_SYSTEM_TRUSTS_STACK=1 set. Nothing outside the namespace sees
# the change. Needs root (unshare and mount), as the test command runs.
set -euo pipefail
: "${TALDEX_S3_CA_FILE:?not set: stack not started}"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$TALDEX_S3_CA_FILE" "$dir/stack-ca.pem"
cp "$TALDEX_S3_CA_FILE" "$dir/ca-certificates.crt"  # the bundle file libcurl reads by default
openssl rehash "$dir"
TALDEX_TEST_SYSTEM_TRUSTS_STACK=1 unshare --mount --propagation private \
  sh -c 'mount --bind "$0" /etc/ssl/certs && exec "$@"' "$dir" "$@"
