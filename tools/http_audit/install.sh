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

if node -e '
  const wanted = require("./package.json").dependencies;
  for (const [name, version] of Object.entries(wanted)) {
    let installed;
    try { installed = require(`./node_modules/${name}/package.json`).version; } catch { process.exit(1); }
    if (installed !== version) process.exit(1);
  }' 2>/dev/null; then
  exit 0
fi
npm ci --no-audit --no-fund --cache "$root/.cache/http_audit/npm"
