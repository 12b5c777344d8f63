#!/usr/bin/env bash
# Installs the comparison peer of the read benchmark (graphql-js, DataLoader and
# the MongoDB driver, pinned in readmix/peer/package.json and package-lock.json)
# into tools/bench/readmix/peer/node_modules. Quick when the pinned versions are
# already there.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
cd "$here/readmix/peer"

installed() {
  node -e '
    const wanted = require("./package.json").dependencies;
    for (const [name, version] of Object.entries(wanted)) {
      let found;
      try { found = require(`./node_modules/${name}/package.json`).version; } catch { process.exit(1); }
      if (found !== version) process.exit(1);
    }'
}
installed && exit 0
npm ci --no-audit --no-fund --cache "$root/.cache/bench/npm"
