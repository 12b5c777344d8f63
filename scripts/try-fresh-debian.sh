#!/usr/bin/env bash
# Proves the README's run command on a fresh machine: builds a minimal Debian 12
# root (debootstrap --variant=minbase bookworm, with git and ca-certificates
# and nothing else) in a temporary folder, copies this checkout in (tracked and
# untracked files, no build/ or .cache/), runs `bash scripts/run.sh` there in a
# chroot and waits until the explorer answers on http://localhost:17000/, then
# stops everything and removes the folder. Run by hand, as root, on a Debian or
# Ubuntu machine with debootstrap; it takes a long while (the whole install and
# build run from nothing) and prints the time each stage took.
#
# The chroot shares this machine's network: the server needs port 17000 (held
# under the same lock, /tmp/taldex-17000.lock, as the black-box tests, from the
# end of the build on), and the stack's peers get free ports picked here. Certificate authorities this
# machine added in /usr/local/share/ca-certificates are copied in and named to
# Node.js and pip, so that a machine whose HTTPS goes through such an
# authority reaches the registries.
#   TALDEX_FRESH_MIRROR   Debian mirror (default http://deb.debian.org/debian)
#   TALDEX_FRESH_JOBS     build jobs inside (default 4)
#   TALDEX_FRESH_KEEP=1   keep the folder afterwards
#   TALDEX_FRESH_TIMEOUT  seconds to wait for the explorer (default 7200)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
mirror=${TALDEX_FRESH_MIRROR:-http://deb.debian.org/debian}
jobs=${TALDEX_FRESH_JOBS:-4}
timeout=${TALDEX_FRESH_TIMEOUT:-7200}

say() { echo "try-fresh-debian: $*"; }
if [ "$(id -u)" -ne 0 ] || ! command -v debootstrap >/dev/null; then
  say "needs root and debootstrap (apt-get install debootstrap)" >&2
  exit 2
fi

started=$SECONDS
stage_start=$SECONDS
stage() { say "$1 took $((SECONDS - stage_start)) s"; stage_start=$SECONDS; }

work=$(mktemp -d /var/tmp/taldex-fresh.XXXXXX)
target=$work/root
server_pid=""
site_ca_env=()
cleanup() {
  set +e
  if [ -n "$server_pid" ]; then
    kill -- "-$server_pid" 2>/dev/null
    kill -CONT -- "-$server_pid" 2>/dev/null  # a run held for the port ends too
    wait "$server_pid" 2>/dev/null
  fi
  if [ -d "$target/src/taldex/build/stack" ]; then
    in_root "cd /src/taldex && TALDEX_STACK_DIR=build/stack bash tools/stack/stop.sh" >/dev/null 2>&1
  fi
  for m in dev/pts dev/shm dev proc sys; do
    mountpoint -q "$target/$m" && umount -l "$target/$m"
  done
  # --one-file-system: never into a mount that outlived the unmounting above.
  if [ "${TALDEX_FRESH_KEEP:-}" = 1 ]; then say "kept $work"; else rm -rf --one-file-system "$work"; fi
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# The command line that runs a shell command inside the root with a clean
# environment, as a fresh login would have.
in_root_argv() {
  argv=(chroot "$target" /usr/bin/env -i HOME=/root LANG=C.UTF-8 TERM=dumb
    PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    TALDEX_MONGO_PORT="$mongo_port" TALDEX_S3_PORT="$s3_port" TALDEX_WIKI_PORT="$wiki_port"
    TALDEX_BUILD_JOBS="$jobs" "${site_ca_env[@]}" /bin/bash -c "$1")
}
in_root() { in_root_argv "$1"; "${argv[@]}"; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}
mongo_port=$(free_port); s3_port=$(free_port); wiki_port=$(free_port)

say "building a minimal Debian 12 in $target from $mirror"
debootstrap --variant=minbase --include=git,ca-certificates bookworm "$target" "$mirror" > "$work/debootstrap.log" 2>&1 ||
  { tail -n 20 "$work/debootstrap.log"; exit 1; }
stage "debootstrap"

mount -t proc proc "$target/proc"
mount -t sysfs sysfs "$target/sys"
mount --bind /dev "$target/dev"
mount --bind /dev/pts "$target/dev/pts"
mount -t tmpfs tmpfs "$target/dev/shm"
cp /etc/resolv.conf "$target/etc/resolv.conf"
if compgen -G "/usr/local/share/ca-certificates/*.crt" >/dev/null; then
  cp /usr/local/share/ca-certificates/*.crt "$target/usr/local/share/ca-certificates/"
  in_root "update-ca-certificates >/dev/null 2>&1"
  # Node.js from the npm registry and pip keep bundles of their own: point them at the system's.
  bundle=/etc/ssl/certs/ca-certificates.crt
  site_ca_env=(NODE_EXTRA_CA_CERTS="$bundle" PIP_CERT="$bundle" REQUESTS_CA_BUNDLE="$bundle")
fi

mkdir -p "$target/src/taldex"
(cd "$root" && git ls-files -z --cached --others --exclude-standard |
  while IFS= read -r -d '' f; do [ -e "$f" ] && printf '%s\0' "$f"; done |
  tar --null -T - -cf -) | tar -xf - -C "$target/src/taldex"
say "copied the checkout; ports: server 17000, mongo $mongo_port, s3 $s3_port, wiki $wiki_port"

# The README's run command, in a process group of its own so that it can be ended whole.
in_root_argv "cd /src/taldex && bash scripts/run.sh"
setsid "${argv[@]}" > "$work/run.log" 2>&1 &
server_pid=$!
say "running scripts/run.sh (log: $work/run.log)"

# Port 17000 is needed only once the build is done: the lock is taken then,
# and while another holder keeps it, the run is held where it stands.
exec 9> /tmp/taldex-17000.lock
while ! grep -q '^stack: starting' "$work/run.log" 2>/dev/null; do
  kill -0 "$server_pid" 2>/dev/null || break
  sleep 2
done
if ! flock -n 9; then
  say "waiting for port 17000 (/tmp/taldex-17000.lock)"
  kill -STOP -- "-$server_pid" 2>/dev/null || true
  flock 9
  kill -CONT -- "-$server_pid" 2>/dev/null || true
fi

answered=""
while [ $((SECONDS - started)) -lt "$timeout" ]; do
  if ! kill -0 "$server_pid" 2>/dev/null; then break; fi
  if curl --silent --fail --max-time 5 http://localhost:17000/ 2>/dev/null | grep -qi '<html'; then
    answered=yes; break
  fi
  sleep 5
done
stage "scripts/run.sh until the explorer answered"
if [ -z "$answered" ]; then
  say "the explorer did not answer; the run's last lines:" >&2
  tail -n 40 "$work/run.log" >&2
  exit 1
fi
say "the explorer answered at http://localhost:17000/ after $((SECONDS - started)) s in all"
