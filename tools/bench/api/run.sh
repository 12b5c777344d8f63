#!/usr/bin/env bash
# API benchmark: requests per second and latency percentiles of GraphQL
# requests on "/graphql", at 1, 8 and 32 concurrent keep-alive clients (wrk),
# beside the database commands, the server's CPU time and the database
# stand-in's CPU time per request, and the stand-in's share of the two:
#   typename    { __typename }, the frame alone;
#   channels    { channels { name logged hub eventName locationName } }, anonymous,
#               with API_BENCH_CHANNELS (50) channels stored;
#   session     { session { user { id permissions } } } with a logged-in cookie;
#   logs        the 100 newest logs with their channel and characters (three
#               each, 300 in all, over 10 channels);
#   log100      one log with its 100 posts;
#   log5000     one log with its 5,000 posts;
#   characters  characters(filter: {logged: true}): the 300 that logs list;
#   post        one post by identifier;
#   stories_tags      100 stories (API_BENCH_STORIES, 100, stored) with their
#                     tags, anonymous;
#   stories_chapters  100 stories with their chapters (API_BENCH_CHAPTERS, 3,
#                     of 1 KiB each): two database reads, the stories and one
#                     batch for all their chapters;
#   files_public      files(filter: {public: true}), API_BENCH_FILES (100)
#                     records of which half are public.
# The server is api_bench_server: the server's own start-up in this process,
# on a loopback port of its own, against the stack's database (a database of
# its own, dropped at the end).
#
#   tools/bench/api/run.sh
# Settings: API_BENCH_SECONDS (10) per run, API_BENCH_CLIENTS ("1 8 32"),
# API_BENCH_REQUESTS (all of the above), TALDEX_BENCH_BUILD (build/release;
# configured as Release when missing).
# Needs the stack (tools/stack/start.sh; its env.sh is sourced from
# $TALDEX_STACK_DIR unless TALDEX_MONGO_PORT is set) and wrk. The stand-in's
# CPU time is read from /proc for the PID in $TALDEX_STACK_DIR/mongo/mongo.pid
# (a real MongoDB elsewhere shows as "-").
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TALDEX_BENCH_BUILD:-$root/build/release}
seconds=${API_BENCH_SECONDS:-10}
clients=${API_BENCH_CLIENTS:-"1 8 32"}
stack_dir=${TALDEX_STACK_DIR:-/tmp/taldex-stack}

if [ -z "${TALDEX_MONGO_PORT:-}" ]; then
  # shellcheck disable=SC1091
  source "$stack_dir/env.sh"
fi
command -v wrk >/dev/null || { echo "api bench: wrk missing (scripts/install-deps.sh)" >&2; exit 1; }
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
fi
ninja -C "$build" api_bench_server >/dev/null
bench=$(cd "$build" && pwd)/tools/bench/api/api_bench_server

work=$(mktemp -d "${TMPDIR:-/tmp}/taldex-api-bench.XXXXXX")
database="api_bench_$(head -c 6 /dev/urandom | od -An -tx1 | tr -d ' \n')"
python3 - "$stack_dir/config.json" "$database" > "$work/config.json" <<'PY'
import json, sys
config = json.load(open(sys.argv[1]))
config["database"]["db"] = sys.argv[2]
print(json.dumps(config))
PY

mkfifo "$work/stdin"
(cd "$work" && exec "$bench" < "$work/stdin" > "$work/ready" 2> "$work/server.log") &
server_pid=$!
exec 3> "$work/stdin"  # the server stops when this closes
cleanup() {
  exec 3>&-
  wait "$server_pid" 2>/dev/null || true
  "${TALDEX_BENCH_PYTHON:-$root/.cache/venv/bin/python}" - "$database" <<'PY' 2>/dev/null || true
import os, sys
try:
    import pymongo
except ImportError:
    sys.exit(0)
client = pymongo.MongoClient(os.environ.get("TALDEX_MONGO_HOST", "127.0.0.1"),
                             int(os.environ.get("TALDEX_MONGO_PORT", "27117")), directConnection=True)
client.drop_database(sys.argv[1])
PY
  rm -rf "$work"
}
trap cleanup EXIT

for _ in $(seq 600); do
  grep -q '^PORT ' "$work/ready" 2>/dev/null && break
  kill -0 "$server_pid" 2>/dev/null || { cat "$work/server.log" >&2; exit 1; }
  sleep 0.1
done
read -r _ port _ cookie _ log100 _ log5000 _ post < "$work/ready"
url="http://127.0.0.1:$port"

# body NAME QUERY: the JSON body of the request, in a file.
body() {
  python3 -c 'import json, sys; print(json.dumps({"query": sys.argv[1]}))' "$2" > "$work/$1.json"
  echo "$work/$1.json"
}

# request_script NAME BODY_FILE [COOKIE]: a wrk script that POSTs the body and
# prints one RESULT line.
request_script() {
  local file="$work/$1.lua"
  cat > "$file" <<LUA
local f = io.open("$2", "rb")
wrk.method = "POST"
wrk.body = f:read("*a")
f:close()
wrk.headers["Content-Type"] = "application/json"
LUA
  [ -n "${3:-}" ] && echo "wrk.headers[\"Cookie\"] = \"orvane_session=$3\"" >> "$file"
  cat >> "$file" <<'LUA'
done = function(summary, latency, requests)
  local e = summary.errors
  io.write(string.format("RESULT %d %d %d %d %d %d %d\n", summary.requests, summary.duration,
    latency:percentile(50), latency:percentile(90), latency:percentile(99), latency.max,
    e.connect + e.read + e.write + e.status + e.timeout))
end
LUA
  echo "$file"
}

stats() { curl --silent --fail "$url/bench/stats"; }
stat_value() { python3 -c "import json,sys; print(json.loads(sys.argv[1])[sys.argv[2]])" "$1" "$2"; }
# The stand-in's CPU time in microseconds, or "-" when it is not a local process.
mongo_pid=$(cat "$stack_dir/mongo/mongo.pid" 2>/dev/null || true)
ticks=$(getconf CLK_TCK)
db_cpu() {
  if [ -n "$mongo_pid" ] && [ -r "/proc/$mongo_pid/stat" ]; then
    awk -v t="$ticks" '{ sub(/.*\) /, ""); printf "%d\n", ($12 + $13) * 1e6 / t }' "/proc/$mongo_pid/stat"
  else
    echo "-"
  fi
}

declare -A queries=(
  [typename]="{ __typename }"
  [channels]="{ channels { name logged hub eventName locationName } }"
  [session]="{ session { user { id permissions } } }"
  [logs]="{ logs { id shortId date title channel { name } characters { id name } } }"
  [log100]="{ log(id: \"$log100\") { id posts { id time kind nick text position } } }"
  [log5000]="{ log(id: \"$log5000\") { id posts { id time kind nick text position } } }"
  [characters]="{ characters(filter: {logged: true}) { id name nicks } }"
  [post]="{ post(id: \"$post\") { id logId time kind nick text position } }"
  [stories_tags]="{ stories(filter: {limit: 100}) { id name tags { kind name } } }"
  [stories_chapters]="{ stories(filter: {limit: 100}) { id name chapters { id title } } }"
  [files_public]="{ files(filter: {public: true}) { id name mimeType size url } }"
)
declare -A cookies=([session]="$cookie")

echo "api bench: $(nproc) cores, ${seconds}s per run, server pid $server_pid, stand-in pid ${mongo_pid:--}, wrk $(wrk --version 2>&1 | head -1 | cut -d' ' -f2)"
printf '%-16s %7s %9s %8s %8s %8s %8s %7s %10s %13s %9s %6s\n' request clients req/s p50_ms p90_ms p99_ms max_ms \
  db/req cpu_us/req db_cpu_us/req db_share errors
for name in ${API_BENCH_REQUESTS:-typename channels session logs log100 log5000 characters post \
                                    stories_tags stories_chapters files_public}; do
  file=$(body "$name" "${queries[$name]}")
  request_cookie=${cookies[$name]:-}
  script=$(request_script "$name" "$file" "$request_cookie")
  # One request first: the answer must hold data and no errors.
  check=$(curl --silent --fail -H 'Content-Type: application/json' ${request_cookie:+-H "Cookie: orvane_session=$request_cookie"} \
          --data-binary @"$file" "$url/graphql")
  case "$check" in *'"errors"'*|'') echo "api bench: $name answered ${check:0:300}" >&2; exit 1 ;; esac
  for c in $clients; do
    threads=$(( c < 4 ? c : 4 ))
    before=$(stats)
    db_before=$(db_cpu)
    result=$(wrk -t "$threads" -c "$c" -d "${seconds}s" -s "$script" "$url/graphql" | grep '^RESULT')
    db_after=$(db_cpu)
    after=$(stats)
    read -r _ requests duration p50 p90 p99 max errors <<< "$result"
    commands=$(( $(stat_value "$after" commands) - $(stat_value "$before" commands) ))
    cpu=$(( $(stat_value "$after" cpu_us) - $(stat_value "$before" cpu_us) ))
    db="-"
    [ "$db_before" != "-" ] && [ "$db_after" != "-" ] && db=$(( db_after - db_before ))
    awk -v n="$name" -v c="$c" -v r="$requests" -v d="$duration" -v p50="$p50" -v p90="$p90" -v p99="$p99" \
        -v mx="$max" -v cmd="$commands" -v cpu="$cpu" -v db="$db" -v e="$errors" 'BEGIN {
      dbr = db == "-" ? "-" : sprintf("%.1f", db / r)
      share = db == "-" || db + cpu == 0 ? "-" : sprintf("%.0f%%", 100 * db / (db + cpu))
      printf "%-16s %7d %9.0f %8.3f %8.3f %8.3f %8.3f %7.2f %10.1f %13s %9s %6d\n", n, c, r / (d / 1e6),
             p50 / 1000, p90 / 1000, p99 / 1000, mx / 1000, cmd / r, cpu / r, dbr, share, e }'
  done
done
