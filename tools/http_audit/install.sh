#!/usr/bin/env bash
# Installs the GraphQL-over-HTTP audit suite (graphql-http, with graphql-js
# that it needs, pinned in package.json and package-lock.json) into
# tools/http_audit/node_modules, for the black-box test that runs it against
# the server (tests/e2e/test_graphql_over_http.py). Quick when the pinned
# versions are already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$here"
# shellcheck source=../npm_pinned.sh
source "$root/tools/npm_pinned.sh"

# Every dependency at its pinned version: nothing to do.
npm_pinned_present && exit 0
npm ci --no-audit --no-fund --cache "$root/.cache/http_audit/npm"
