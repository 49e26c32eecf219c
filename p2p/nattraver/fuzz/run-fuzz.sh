#!/usr/bin/env bash
# Builds the STUN parser's libFuzzer program with clang and runs it for a
# bounded budget:
#   run-fuzz.sh [seconds] [build dir] [runs]
# A run count (third argument, or FUZZ_RUNS in the environment) takes the
# place of the time budget. Findings (crash-*, leak-*, timeout-*) are left in
# the build dir; turn each into a test case.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
runs=${3:-${FUZZ_RUNS:-}}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTALVO_BUILD_FUZZERS=ON -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target p2p_nattraver_fuzz_stun
if [ -n "$runs" ]; then
  budget="-runs=$runs"
else
  budget="-max_total_time=$seconds"
fi
cd "$build"
corpus=corpus/stun
mkdir -p "$corpus"
# A first seed: a Binding Success Response with MAPPED-ADDRESS.
[ -e "$corpus/seed" ] || printf '\x01\x01\x00\x0c\x21\x12\xa4\x42\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x00\x01\x00\x08\x00\x01\x10\xe1\xc6\x12\x0a\x01' > "$corpus/seed"
./p2p/nattraver/p2p_nattraver_fuzz_stun "$budget" -max_len=2048 -rss_limit_mb=4096 "$corpus"
