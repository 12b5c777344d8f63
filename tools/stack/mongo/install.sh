#!/usr/bin/env bash
# Builds the MongoDB stand-in of the local stack (mongo-java-server behind the
# launcher in launcher/) with Maven into the project's cache, .cache/mongo.
# Idempotent and fast when the cached build matches the launcher's sources.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
cache="$root/.cache/mongo"
build="$cache/build"
stamp_file="$build/sources.sha256"

stamp=$(cd "$here/launcher" && find . -type f ! -path './target/*' -print0 | sort -z | xargs -0 sha256sum | sha256sum)
if [ -f "$build/mongo-launcher.jar" ] && [ -d "$build/lib" ] && [ "$(cat "$stamp_file" 2>/dev/null)" = "$stamp" ]; then
  exit 0
fi

mkdir -p "$cache"
echo "mongo: building the stand-in into $build"
mvn_package() {
  mvn -q -B "$@" -f "$here/launcher/pom.xml" -Dmaven.repo.local="$cache/m2" -Dtaldex.build.dir="$build" package
}
# Offline first (fast, and enough when the artifacts are cached); online when
# something is missing from the cache.
if ! mvn_package -o > "$cache/offline-build.log" 2>&1; then
  mvn_package
fi
echo "$stamp" > "$stamp_file"
