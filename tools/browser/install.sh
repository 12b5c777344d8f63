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
# shellcheck source=../npm_pinned.sh
source "$root/tools/npm_pinned.sh"

# Every dependency at its pinned version: nothing to do.
npm_pinned_present && exit 0
# graphiql 0.10.2 names peers of its time (graphql 0.9); the test serves its
# bundled files only, so the peers are not resolved.
PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund --legacy-peer-deps --cache "$root/.cache/browser/npm"
