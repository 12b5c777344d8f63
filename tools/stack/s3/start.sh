#!/usr/bin/env bash
# Starts versitygw, the S3-compatible object store of the local stack, over
# HTTPS on 127.0.0.1:${TALDEX_S3_PORT:-7443}, with a posix backend under DIR.
#   start.sh DIR
# Idempotent: when the store of DIR runs and answers, nothing happens. Otherwise
# everything is made afresh in DIR: a certificate authority and a server
# certificate for localhost and 127.0.0.1, random root keys, an empty data
# folder, and the bucket "taldex". Writes DIR/env.sh with the TALDEX_S3_*
# variables; the log is DIR/versitygw.log, the PID file DIR/versitygw.pid.
#
# Beside the root keys the store knows a second account, whose keys are
# TALDEX_S3_NO_DELETE_ACCESS_KEY and TALDEX_S3_NO_DELETE_SECRET_KEY: the
# bucket's policy lets it do everything but delete objects, so tests can meet
# a store that refuses removals ("AccessDenied") while it stores and reads.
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
# signed_send METHOD URL FILE: a request with FILE as its body, signed with the root keys.
signed_send() {
  local hash; hash=$(sha256sum < "$3" | cut -d' ' -f1)
  printf 'user = "%s:%s"\n' "$(cat "$dir/access_key")" "$(cat "$dir/secret_key")" |
    curl --silent --show-error --fail --config - --aws-sigv4 "aws:amz:us-east-1:s3" \
      --header "x-amz-content-sha256: $hash" --cacert "$dir/ca.pem" --output /dev/null \
      -X "$1" --data-binary "@$3" "$2"
}
bucket_exists() { signed_curl --output /dev/null --head "https://$host/$bucket"; }

write_env() {
  cat > "$dir/env.sh" <<ENV
export TALDEX_S3_HOST=$host
export TALDEX_S3_ACCESS_KEY=$(cat "$dir/access_key")
export TALDEX_S3_SECRET_KEY=$(cat "$dir/secret_key")
export TALDEX_S3_BUCKET=$bucket
export TALDEX_S3_CA_FILE=$dir/ca.pem
export TALDEX_S3_NO_DELETE_ACCESS_KEY=$(cat "$dir/no_delete_access_key")
export TALDEX_S3_NO_DELETE_SECRET_KEY=$(cat "$dir/no_delete_secret_key")
ENV
}

# A store started before it knew the second account is made afresh.
if pid_alive "$pid_file" && [ -f "$dir/no_delete_access_key" ] && ready && bucket_exists; then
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
   openssl rand -base64 30 | tr -d '\n/+=' > "$dir/secret_key"
   openssl rand -hex 10 | tr 'a-f' 'A-F' | sed 's/^/TN/' > "$dir/no_delete_access_key"
   openssl rand -base64 30 | tr -d '\n/+=' > "$dir/no_delete_secret_key")
}

# The account without delete rights: a plain user, and a bucket policy that
# allows it everything on the bucket but denies it s3:DeleteObject.
make_no_delete_account() {
  local access body=$dir/request.body
  access=$(cat "$dir/no_delete_access_key")
  # The body holds the account's secret: a file only its owner reads, never a command line.
  (umask 077
   printf '<Account><Access>%s</Access><Secret>%s</Secret><Role>user</Role></Account>' \
     "$access" "$(cat "$dir/no_delete_secret_key")" > "$body")
  signed_send PATCH "https://$host/create-user" "$body"
  cat > "$body" <<POLICY
{"Version": "2012-10-17", "Statement": [
  {"Effect": "Allow", "Principal": {"AWS": ["$access"]}, "Action": ["s3:*"],
   "Resource": ["arn:aws:s3:::$bucket", "arn:aws:s3:::$bucket/*"]},
  {"Effect": "Deny", "Principal": {"AWS": ["$access"]}, "Action": ["s3:DeleteObject"],
   "Resource": ["arn:aws:s3:::$bucket/*"]}]}
POLICY
  signed_send PUT "https://$host/$bucket?policy=" "$body"
  rm -f "$body"
}

make_certificates
make_keys
rm -rf "$dir/data" "$dir/meta" "$dir/iam"
mkdir -p "$dir/data" "$dir/meta" "$dir/iam"

if tcp_open 127.0.0.1 "$port"; then
  echo "stack: s3 port $port is taken by another process (set TALDEX_S3_PORT)" >&2
  exit 1
fi

# Keys reach versitygw through its environment, so they never show in a process list.
ROOT_ACCESS_KEY=$(cat "$dir/access_key") ROOT_SECRET_KEY=$(cat "$dir/secret_key") \
  setsid "$binary" --port "$host" --cert "$dir/tls/server.pem" --key "$dir/tls/server.key" \
  --iam-dir "$dir/iam" --keep-alive --quiet posix --sidecar "$dir/meta" "$dir/data" \
  >> "$dir/versitygw.log" 2>&1 < /dev/null &
echo $! > "$pid_file"

if ! wait_for s3 60 ready; then
  tail -n 20 "$dir/versitygw.log" >&2
  stop_pid "$pid_file"
  exit 1
fi
signed_curl --output /dev/null -X PUT "https://$host/$bucket"
make_no_delete_account
write_env
