#!/usr/bin/env bash
# Upload benchmark against the stack's object store. One generated file (1 GiB
# by default) is uploaded, in the same run and to the same store:
#   curl    a direct curl PUT (SigV4, unsigned payload): the reference;
#   client  the archive's object store (ConnectSpace + UploadFile, upload_bench);
#   server  the server's "/upload" endpoint, when TALDEX_BENCH_UPLOAD_URL is set.
# Each is run TALDEX_BENCH_RUNS times (default 3), interleaved; the medians are
# printed with the throughput ratio to curl and the resident-memory growth of
# the process that uploads (for the server: its growth during the request).
#
#   tools/bench/upload/run.sh [SIZE_MIB]
# Needs the stack (tools/stack/start.sh; its env.sh is sourced from
# $TALDEX_STACK_DIR unless TALDEX_S3_HOST is already set) and upload_bench built
# in $TALDEX_BENCH_BUILD (default build/release): ninja -C build/release upload_bench
#
# Server hook: TALDEX_BENCH_UPLOAD_URL=http://127.0.0.1:17000/upload,
# TALDEX_BENCH_UPLOAD_COOKIE=<value of the session cookie "orvane_session" of a
# user holding "file.upload">, TALDEX_BENCH_SERVER_PID=<server PID> (for its
# memory). Files uploaded through the server stay; remove them with the API.
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
size_mib=${1:-1024}
runs=${TALDEX_BENCH_RUNS:-3}
build=${TALDEX_BENCH_BUILD:-$root/build/release}
bench=$build/tools/bench/upload/upload_bench

if [ -z "${TALDEX_S3_HOST:-}" ]; then
  # shellcheck disable=SC1091
  source "${TALDEX_STACK_DIR:-/tmp/taldex-stack}/env.sh"
fi
[ -x "$bench" ] || { echo "upload bench: $bench missing; build it: ninja -C $build upload_bench" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/taldex-upload-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
file=$work/upload.bin
echo "upload bench: generating ${size_mib} MiB"
head -c "$((size_mib * 1024 * 1024))" /dev/urandom > "$file"
printf x > "$work/tiny.bin"
bytes=$(stat -c %s "$file")

# s3_curl ARGS...: curl signed with the stack's keys (passed on standard input, never on a command line).
s3_curl() {
  printf 'user = "%s:%s"\n' "$TALDEX_S3_ACCESS_KEY" "$TALDEX_S3_SECRET_KEY" |
    curl --silent --show-error --fail --config - --aws-sigv4 "aws:amz:us-east-1:s3" \
      --cacert "$TALDEX_S3_CA_FILE" "$@"
}

# curl_put FILE: "<seconds> <peak RSS KiB>" of one curl PUT of FILE; the object is removed after.
curl_put() {
  local url="https://$TALDEX_S3_HOST/$TALDEX_S3_BUCKET/bench-curl-$RANDOM$RANDOM/files/bench.bin"
  local measured
  measured=$( { /usr/bin/time -f "%e %M" bash -c '
      printf "user = \"%s:%s\"\n" "$TALDEX_S3_ACCESS_KEY" "$TALDEX_S3_SECRET_KEY" |
        exec curl --silent --show-error --fail --config - --aws-sigv4 "aws:amz:us-east-1:s3" \
          --cacert "$TALDEX_S3_CA_FILE" -H "x-amz-content-sha256: UNSIGNED-PAYLOAD" \
          -H "x-amz-acl: public-read" -H "Content-Type: binary/octet-stream" -T "$1" -o /dev/null "$2"' \
      _ "$1" "$url"; } 2>&1 >/dev/null | tail -n 1)
  s3_curl -X DELETE -H "x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855" \
    -o /dev/null "$url"
  echo "$measured"
}

# client_put FILE: "<seconds> <RSS growth KiB>" of one upload through the object store client.
client_put() {
  local line
  line=$("$bench" "$1")
  local seconds before peak
  seconds=$(sed -E 's/.*seconds=([0-9.]+).*/\1/' <<<"$line")
  before=$(sed -E 's/.*rss_before_kib=([0-9]+).*/\1/' <<<"$line")
  peak=$(sed -E 's/.*rss_peak_kib=([0-9]+).*/\1/' <<<"$line")
  echo "$seconds $((peak - before))"
}

rss_kib() { awk '/^VmRSS:/ {print $2}' "/proc/$1/status" 2>/dev/null || echo 0; }

# server_put FILE: "<seconds> <server RSS growth KiB>" of one POST to the upload endpoint.
server_put() {
  local pid=${TALDEX_BENCH_SERVER_PID:-}
  local before=0 peak=0 sampler=""
  if [ -n "$pid" ]; then
    before=$(rss_kib "$pid")
    (peak=0; while kill -0 "$pid" 2>/dev/null; do
       now=$(rss_kib "$pid"); ((now > peak)) && peak=$now && echo "$peak" > "$work/server_peak"
       sleep 0.1
     done) &
    sampler=$!
  fi
  local start end
  start=$(date +%s.%N)
  curl --silent --show-error --fail -o "$work/server_answer.json" \
    --cookie "orvane_session=${TALDEX_BENCH_UPLOAD_COOKIE:-}" \
    -F "file=@$1;type=image/png;filename=bench.png" "$TALDEX_BENCH_UPLOAD_URL"
  end=$(date +%s.%N)
  if [ -n "$sampler" ]; then
    kill "$sampler" 2>/dev/null; wait "$sampler" 2>/dev/null || true
    peak=$(cat "$work/server_peak" 2>/dev/null || echo "$before")
  fi
  echo "$(awk -v a="$start" -v b="$end" 'BEGIN {printf "%.3f", b - a}') $((peak - before))"
}

median() { sort -n | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }

curl_base=$(curl_put "$work/tiny.bin" | awk '{print $2}')
: > "$work/curl"; : > "$work/client"; : > "$work/server"
for ((i = 1; i <= runs; i++)); do
  echo "upload bench: run $i of $runs"
  curl_put "$file" >> "$work/curl"
  client_put "$file" >> "$work/client"
  if [ -n "${TALDEX_BENCH_UPLOAD_URL:-}" ]; then server_put "$file" >> "$work/server"; fi
done

mib_per_s() { awk -v b="$bytes" -v s="$1" 'BEGIN {printf "%.1f", b / 1048576 / s}'; }
report() {  # name seconds rss_growth_kib
  local ratio
  ratio=$(awk -v c="$curl_s" -v s="$2" 'BEGIN {printf "%.2f", c / s}')
  printf '%-7s %8.3f s %9s MiB/s  ratio to curl %5s  RSS growth %7d KiB\n' "$1" "$2" "$(mib_per_s "$2")" "$ratio" "$3"
}
curl_s=$(awk '{print $1}' "$work/curl" | median)
curl_rss=$(( $(awk '{print $2}' "$work/curl" | median) - curl_base ))
((curl_rss >= 0)) || curl_rss=0  # below the noise of one tiny upload's peak
echo "upload bench: ${size_mib} MiB to $TALDEX_S3_HOST, median of $runs runs"
report curl "$curl_s" "$curl_rss"
report client "$(awk '{print $1}' "$work/client" | median)" "$(awk '{print $2}' "$work/client" | median)"
if [ -s "$work/server" ]; then
  report server "$(awk '{print $1}' "$work/server" | median)" "$(awk '{print $2}' "$work/server" | median)"
else
  echo "server  skipped (set TALDEX_BENCH_UPLOAD_URL and TALDEX_BENCH_UPLOAD_COOKIE to measure /upload)"
fi
