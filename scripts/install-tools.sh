#!/usr/bin/env bash
# Installs the project's own tools from the registries (npm, PyPI, Maven, Go),
# each into a cache of the project: every tools/*/install.sh and
# tools/stack/*/install.sh found runs, in name order.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
for script in "$root"/tools/*/install.sh "$root"/tools/stack/*/install.sh; do
  [ -f "$script" ] || continue
  echo "install-tools: ${script#"$root"/}"
  bash "$script"
done
