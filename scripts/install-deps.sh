#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need.
# Idempotent: packages already present are left alone; apt-get update runs once per call.
set -euo pipefail

packages=(
  # toolchain (clang 16 builds the fuzz targets: clang 14 lacks std::expected with libstdc++ 12)
  build-essential cmake ninja-build g++ pkg-config clang libclang-rt-14-dev clang-16 libclang-rt-16-dev
  # libraries
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libboost-program-options1.81-dev
  libmongoc-dev libbson-dev libcurl4-openssl-dev libssl-dev libicu-dev
  libfmt-dev libgtest-dev googletest libgmock-dev libbenchmark-dev
  # local stack peers and their tools
  openssl ca-certificates curl maven default-jdk-headless
  mediawiki php-cli php-sqlite3 php-mbstring php-intl php-xml
  # tests and benchmarks
  chromium wrk psmisc procps
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all packages present"
fi
