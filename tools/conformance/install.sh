#!/usr/bin/env bash
# Installs the reference GraphQL implementation (graphql-js, pinned in
# package.json and package-lock.json) into tools/conformance/node_modules.
# Quick when the pinned version is already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$here"

wanted=$(node -e 'process.stdout.write(require("./package.json").dependencies.graphql)')
installed=$(node -e 'try { process.stdout.write(require("./node_modules/graphql/package.json").version) } catch { }')
if [ "$installed" = "$wanted" ]; then
  exit 0
fi
npm ci --no-audit --no-fund --cache "$root/.cache/conformance/npm"
