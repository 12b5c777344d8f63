#!/usr/bin/env bash
# Installs the browser test's npm packages (pinned in package.json and
# package-lock.json) into tools/browser/node_modules: playwright-core, which
# drives Debian's chromium (it never downloads a browser), and the packages
# whose files the test answers in place of the CDN that the explorer page
# names. Quick when the pinned versions are already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$here"

# Every dependency at its pinned version: nothing to do.
if node -e '
  const wanted = require("./package.json").dependencies;
  for (const [name, version] of Object.entries(wanted)) {
    let installed;
    try { installed = require(`./node_modules/${name}/package.json`).version; } catch { process.exit(1); }
    if (installed !== version) process.exit(1);
  }' 2>/dev/null; then
  exit 0
fi
# graphiql 0.10.2 names peers of its time (graphql 0.9); the test serves its
# bundled files only, so the peers are not resolved.
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --legacy-peer-deps --cache "$root/.cache/browser/npm"
