#!/usr/bin/env bash
# Builds the fisheye library's libFuzzer program with clang and runs it:
# run-fuzz.sh [seconds] [build dir], or a number of runs with FUZZ_RUNS=N.
# Findings (crash-*, leak-*, timeout-*) are left in the build dir; turn each
# into a test case.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTALVO_BUILD_FUZZERS=ON -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target fisheye_fuzz
mkdir -p "$build/corpus/fisheye"
cd "$build"
if [ -n "${FUZZ_RUNS:-}" ]; then
  limit="-runs=$FUZZ_RUNS"
else
  limit="-max_total_time=$seconds"
fi
./fisheye/fisheye_fuzz "$limit" -max_len=4096 -rss_limit_mb=4096 corpus/fisheye
