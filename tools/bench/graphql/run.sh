#!/usr/bin/env bash
# The engine benchmark: one request over 2,000 objects with 7 scalar fields,
# (1) our engine: parse, validate, execute, serialise; (a) only serialising the
# same answer with Boost.JSON; (b) graphql-js 16 doing the whole request.
# Prints the three times and the ratios (goals: (b)/(1) >= 10, and (1)/(a)
# <= 1: the whole request no slower than serialising its answer alone), and
# two requests that make planning work hard (no peer to compare with).
#
#   bash tools/bench/graphql/run.sh
#
# Builds into build/bench (TALDEX_BUILD_DIR overrides). graphql-js comes from
# tools/conformance/node_modules (tools/conformance/install.sh puts it there).
set -euo pipefail
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${TALDEX_BUILD_DIR:-$root/build/bench}
modules=$root/tools/conformance/node_modules
if [ ! -d "$modules/graphql" ]; then
  echo "bench: graphql-js is missing; run tools/conformance/install.sh" >&2
  exit 1
fi

cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
ninja -C "$build" bench_graphql >/dev/null

# Medians of several repetitions: the machine may be shared.
ours=$("$build/tools/bench/graphql/bench_graphql" --benchmark_format=json --benchmark_min_time=1 \
  --benchmark_repetitions=7 --benchmark_report_aggregates_only=true 2>/dev/null)
js=$(node "$root/tools/bench/graphql/bench.js" "$modules" 500)

python3 - "$ours" "$js" <<'PY'
import json, sys
ours = {b["name"]: b for b in json.loads(sys.argv[1])["benchmarks"] if b.get("aggregate_name") == "median"}
request = ours["BM_Request_median"]["real_time"]
serialize = ours["BM_Serialize_median"]["real_time"]
execute = ours["BM_ExecuteOnly_median"]["real_time"]
write = ours["BM_WriteOnly_median"]["real_time"]
js = json.loads(sys.argv[2])["us_per_request"]
print(f"engine request (parse+validate+execute+serialise): {request:9.1f} us")
print(f"  of which executing (parse+validate+execute):      {execute:9.1f} us")
print(f"  of which writing the answer:                      {write:9.1f} us")
print(f"Boost.JSON serialise only:                          {serialize:9.1f} us")
print(f"graphql-js 16 request:                              {js:9.1f} us")
print(f"graphql-js / engine:      {js / request:6.1f}x   (goal >= 10)")
print(f"engine / serialise only:  {request / serialize:6.2f}x   (goal <= 1)")
fan_out = ours["BM_PlanAliasFanOut_median"]["real_time"]
wide = ours["BM_PlanWideSelection_median"]["real_time"]
print(f"planning 12 chained fragments under two aliases (4,096 leaves): {fan_out:9.1f} us")
print(f"planning one selection of 4,000 aliases:                       {wide:9.1f} us")
PY
