#!/usr/bin/env bash
# Starts versitygw, the S3-compatible object store of the local stack, over
# HTTPS on 127.0.0.1:${TALDEX_S3_PORT:-7443}, with a posix backend under DIR.
#   start.sh DIR
# Idempotent: when the store of DIR runs and answers, nothing happens. Otherwise
# everything is made afresh in DIR: a certificate authority and a server
# certificate for localhost and 127.0.0.1, random root keys, an empty data
# folder, and the bucket "taldex". Writes DIR/env.sh with the TALDEX_S3_*
# variables; the log is DIR/versitygw.log, the PID file DIR/versitygw.pid.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../../.." && pwd)
# shellcheck source=../lib.sh
source "$here/../lib.sh"

dir=${1:?usage: start.sh DIR}
mkdir -p "$dir"
dir=$(cd "$dir" && pwd)
port=${TALDEX_S3_PORT:-7443}
bucket=taldex
host=127.0.0.1:$port
pid_file=$dir/versitygw.pid

# The SHA-256 of an empty body: the payload hash of every request made here.
empty_sha256=e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855

# signed_curl ARGS...: curl signed with the stack's root keys, trusting its CA.
signed_curl() {
  # The keys go to curl in a config file on its standard input, never on a command line.
  printf 'user = "%s:%s"\n' "$(cat "$dir/access_key")" "$(cat "$dir/secret_key")" |
    curl --silent --show-error --fail --config - --aws-sigv4 "aws:amz:us-east-1:s3" \
      --header "x-amz-content-sha256: $empty_sha256" --cacert "$dir/ca.pem" "$@"
}
ready() { signed_curl --output /dev/null "https://$host/"; }
bucket_exists() { signed_curl --output /dev/null --head "https://$host/$bucket"; }

write_env() {
  cat > "$dir/env.sh" <<ENV
export TALDEX_S3_HOST=$host
export TALDEX_S3_ACCESS_KEY=$(cat "$dir/access_key")
export TALDEX_S3_SECRET_KEY=$(cat "$dir/secret_key")
export TALDEX_S3_BUCKET=$bucket
export TALDEX_S3_CA_FILE=$dir/ca.pem
ENV
}

if pid_alive "$pid_file" && ready && bucket_exists; then
  [ -f "$dir/env.sh" ] || write_env
  exit 0
fi
stop_pid "$pid_file"

binary=$root/.cache/bin/versitygw
[ -x "$binary" ] || bash "$here/install.sh"

make_certificates() {
  local tls=$dir/tls
  rm -rf "$tls" && mkdir -p "$tls"
  openssl req -x509 -newkey rsa:2048 -nodes -days 30 -subj "/CN=taldex stack CA" \
    -keyout "$tls/ca.key" -out "$dir/ca.pem" 2>/dev/null
  openssl req -newkey rsa:2048 -nodes -subj "/CN=localhost" \
    -keyout "$tls/server.key" -out "$tls/server.csr" 2>/dev/null
  printf 'subjectAltName=DNS:localhost,IP:127.0.0.1\nbasicConstraints=CA:FALSE\nkeyUsage=digitalSignature,keyEncipherment\nextendedKeyUsage=serverAuth\n' \
    > "$tls/server.ext"
  openssl x509 -req -in "$tls/server.csr" -CA "$dir/ca.pem" -CAkey "$tls/ca.key" -CAserial "$tls/ca.srl" -CAcreateserial \
    -days 30 -extfile "$tls/server.ext" -out "$tls/server.pem" 2>/dev/null
  chmod 600 "$tls/ca.key" "$tls/server.key"
}

make_keys() {
  (umask 077
   openssl rand -hex 10 | tr 'a-f' 'A-F' | sed 's/^/TX/' > "$dir/access_key"
   openssl rand -base64 30 | tr -d '\n/+=' > "$dir/secret_key")
}

make_certificates
make_keys
rm -rf "$dir/data" "$dir/meta"
mkdir -p "$dir/data" "$dir/meta"

if tcp_open 127.0.0.1 "$port"; then
  echo "stack: s3 port $port is taken by another process (set TALDEX_S3_PORT)" >&2
  exit 1
fi

# Keys reach versitygw through its environment, so they never show in a process list.
ROOT_ACCESS_KEY=$(cat "$dir/access_key") ROOT_SECRET_KEY=$(cat "$dir/secret_key") \
  setsid "$binary" --port "$host" --cert "$dir/tls/server.pem" --key "$dir/tls/server.key" \
  --keep-alive --quiet posix --sidecar "$dir/meta" "$dir/data" \
  >> "$dir/versitygw.log" 2>&1 < /dev/null &
echo $! > "$pid_file"

if ! wait_for s3 60 ready; then
  tail -n 20 "$dir/versitygw.log" >&2
  stop_pid "$pid_file"
  exit 1
fi
signed_curl --output /dev/null -X PUT "https://$host/$bucket"
write_env
