#!/usr/bin/env bash
# Builds every fuzz target and runs each for SECONDS seconds (default 60);
# fails on the first crash, hang or sanitizer report.
#
#   bash tools/fuzz/run.sh 20      # the short run of the test command
#   bash tools/fuzz/run.sh 3600    # a longer run before a release: an hour per target
#
# A target is any folder tools/fuzz/<name>/ whose CMakeLists.txt defines
# fuzz_<name> when TALDEX_FUZZ is ON; seeds are read from tools/fuzz/<name>/seeds/
# when present. The build (build/fuzz) uses clang with libFuzzer and
# AddressSanitizer/UndefinedBehaviorSanitizer on all code, so the libraries are
# instrumented too. Corpora grow in build/fuzz/corpus/<name>/ and are reused by
# later runs; a crashing input is saved as build/fuzz/artifacts/<name>-crash-*
# (or -leak-, -timeout-, -oom-). Before any fuzzing, every target runs once
# over each input saved so (and over tools/fuzz/<name>/regressions/, where
# inputs of mended findings are kept), so a finding stays a failure until it
# is mended, however short the round.
#
# Compiler: clang 16 (clang-16, libclang-rt-16-dev). clang 14 cannot compile
# std::expected of libstdc++ 12 (it lacks conditionally trivial special
# members); clang 16 can, but like clang 14 it still reports __cpp_concepts as
# 201907, so the build states 202002 for libstdc++ to offer <expected>.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=$root/build/fuzz

cxx=$(command -v clang++-16 || true)
cc=$(command -v clang-16 || true)
if [ -z "$cxx" ] || [ -z "$cc" ]; then
  echo "fuzz: clang-16 is missing (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

flags="-D__cpp_concepts=202002L -Wno-macro-redefined -fsanitize=address,undefined -fsanitize=fuzzer-no-link -fno-omit-frame-pointer"
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALDEX_FUZZ=ON -DTALDEX_WERROR=OFF \
  -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
  -DCMAKE_C_FLAGS="-fsanitize=address,undefined -fsanitize=fuzzer-no-link" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" >/dev/null

targets=()
for dir in "$root"/tools/fuzz/*/; do
  [ -f "$dir/CMakeLists.txt" ] || continue
  targets+=("fuzz_$(basename "$dir")")
done
if ((${#targets[@]} == 0)); then
  echo "fuzz: no targets"
  exit 0
fi
ninja -C "$build" "${targets[@]}"

export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-halt_on_error=1:print_stacktrace=1}
mkdir -p "$build/artifacts"

binary_of() {
  find "$build/tools/fuzz/$1" -maxdepth 1 -type f -name "fuzz_$1" | head -n 1
}

# Saved findings first: each input runs once and must now pass.
replayed=0
for target in "${targets[@]}"; do
  name=${target#fuzz_}
  saved=()
  for input in "$build/artifacts/$name"-{crash,leak,timeout,oom}-* "$root/tools/fuzz/$name/regressions"/*; do
    [ -f "$input" ] && saved+=("$input")
  done
  ((${#saved[@]})) || continue
  echo "fuzz: $target replays ${#saved[@]} saved input(s)"
  if ! "$(binary_of "$name")" -timeout=10 -rss_limit_mb=2048 "${saved[@]}" >"$build/artifacts/replay-$name.log" 2>&1; then
    tail -n 40 "$build/artifacts/replay-$name.log"
    echo "fuzz: a saved input of $target still fails (log: $build/artifacts/replay-$name.log)" >&2
    exit 1
  fi
  replayed=$((replayed + ${#saved[@]}))
done
echo "fuzz: $replayed saved input(s) replayed without a finding"

for target in "${targets[@]}"; do
  name=${target#fuzz_}
  corpus=$build/corpus/$name
  mkdir -p "$corpus"
  inputs=("$corpus")
  [ -d "$root/tools/fuzz/$name/seeds" ] && inputs+=("$root/tools/fuzz/$name/seeds")
  binary=$(binary_of "$name")
  echo "fuzz: $target for ${seconds}s"
  "$binary" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$build/artifacts/$name-" "${inputs[@]}"
done
echo "fuzz: ${#targets[@]} target(s) ran ${seconds}s each without a finding"
