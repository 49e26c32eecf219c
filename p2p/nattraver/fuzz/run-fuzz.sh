#!/usr/bin/env bash
# Builds the STUN parser's libFuzzer program with clang and runs it for a
# number of inputs:
#   run-fuzz.sh [runs] [build dir]
# Findings (crash-*, leak-*, timeout-*) are left in the build dir; turn each
# into a test case.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" p2p_nattraver_fuzz_stun
budget="-runs=$runs"
cd "$build"
corpus=corpus/stun
mkdir -p "$corpus"
# A first seed: a Binding Success Response with MAPPED-ADDRESS.
[ -e "$corpus/seed" ] || printf '\x01\x01\x00\x0c\x21\x12\xa4\x42\x00\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a\x0b\x00\x01\x00\x08\x00\x01\x10\xe1\xc6\x12\x0a\x01' > "$corpus/seed"
./p2p/nattraver/p2p_nattraver_fuzz_stun "$budget" -max_len=2048 -rss_limit_mb=4096 "$corpus"
