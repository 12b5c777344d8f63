#!/usr/bin/env bash
# Installs every Debian package that building, running and testing need, then
# the two toolchains whose Debian 12 versions are too old for the pinned tools:
# Node.js (the pinned npm packages want 20.19 or later; Debian 12 has 18) from
# the npm registry's "node" package, and a Go able to build the pinned
# versitygw (its go.mod wants 1.25; Debian 12 has 1.19, which predates
# toolchain switching) from the Go module proxy's "golang.org/toolchain".
# Either is left alone when the one on PATH is new enough.
# Idempotent: packages already present are left alone; apt-get update runs once per call.
set -euo pipefail

packages=(
  # toolchain (clang 16 builds the fuzz targets: clang 14 lacks std::expected with libstdc++ 12)
  build-essential cmake ninja-build g++ pkg-config clang-16 libclang-rt-16-dev
  # libraries
  libboost1.81-dev libboost-json1.81-dev libboost-url1.81-dev libboost-program-options1.81-dev
  libmongoc-dev libbson-dev libcurl4-openssl-dev libssl-dev libicu-dev
  libfmt-dev libgtest-dev googletest libgmock-dev libbenchmark-dev
  # the tools' installers and the stack's scripts (Node, npm and Go below)
  python3 python3-venv git
  # local stack peers and their tools
  openssl ca-certificates curl maven default-jdk-headless
  mediawiki php-cli php-sqlite3 php-mbstring php-intl php-xml
  # tests and benchmarks
  chromium wrk psmisc procps
  # the fresh-machine proof, scripts/try-fresh-debian.sh
  debootstrap
)
# Debian's package of each command, installed only when the command is missing:
# a machine may carry its own Node.js or Go, which Debian's would shadow or clash with.
declare -A command_packages=([node]=nodejs [npm]=npm [go]=golang-go)
node_version=20.20.2   # at least 20.19: bson, mongodb and playwright-core
go_version=1.25.0      # versitygw v1.8.0's go.mod

SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
for c in "${!command_packages[@]}"; do
  command -v "$c" >/dev/null || missing+=("${command_packages[$c]}")
done

if ((${#missing[@]})); then
  echo "install-deps: installing ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "install-deps: all packages present"
fi

# Whether version $1 is at least version $2 (dotted numbers).
at_least() { [ "$(printf '%s\n%s\n' "$2" "$1" | sort -V | head -n1)" = "$2" ]; }

node_found=$(node --version 2>/dev/null | sed 's/^v//' || true)
if [ -z "$node_found" ] || ! at_least "$node_found" 20.19.0; then
  echo "install-deps: node ${node_found:-missing} is older than 20.19; installing node $node_version from the npm registry into /usr/local"
  # The package's install step fetches the binary package node-linux-<arch> of the same version.
  $SUDO npm install --global --no-audit --no-fund --loglevel=error "node@$node_version"
  hash -r
fi

go_found=$(go env GOVERSION 2>/dev/null | sed 's/^go//' || true)
if [ -z "$go_found" ] || ! at_least "$go_found" "$go_version"; then
  # Toolchain switching (Go 1.21 and later) cannot start from Debian 12's Go,
  # so the toolchain module is fetched with it as any module is, and its go
  # is linked into /usr/local/bin, before Debian's /usr/bin on PATH.
  goroot=/usr/local/lib/go$go_version
  echo "install-deps: go ${go_found:-missing} is older than $go_version; installing go $go_version from the Go module proxy into $goroot"
  case $(dpkg --print-architecture) in
    amd64) goarch=amd64 ;; arm64) goarch=arm64 ;; i386) goarch=386 ;;
    *) echo "install-deps: no Go toolchain module for $(dpkg --print-architecture)" >&2; exit 1 ;;
  esac
  work=$(mktemp -d)
  trap 'chmod -R u+w "$work" 2>/dev/null; rm -rf "$work"' EXIT
  module_dir=$(cd "$work" && GOPATH="$work/gopath" GOFLAGS=-modcacherw GO111MODULE=on \
    go mod download -json "golang.org/toolchain@v0.0.1-go$go_version.linux-$goarch" |
    sed -n 's/^[[:space:]]*"Dir": "\(.*\)",\{0,1\}$/\1/p')
  [ -f "$module_dir/bin/go" ] ||
    { echo "install-deps: the Go module proxy gave no Go toolchain $go_version" >&2; exit 1; }
  $SUDO rm -rf "$goroot"
  $SUDO cp -a "$module_dir" "$goroot"
  # Module files carry no modes: the commands need theirs back.
  $SUDO chmod -R a+rX,go-w "$goroot"
  $SUDO chmod a+x "$goroot"/bin/* "$goroot"/pkg/tool/*/*
  $SUDO ln -sf "$goroot/bin/go" "$goroot/bin/gofmt" /usr/local/bin/
  hash -r
fi
