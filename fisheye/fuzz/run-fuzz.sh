#!/usr/bin/env bash
# Builds the fisheye library's libFuzzer program with clang and runs it:
# run-fuzz.sh [runs] [build dir].
# Findings (crash-*, leak-*, timeout-*) are left in the build dir; turn each
# into a test case.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" fisheye_fuzz
mkdir -p "$build/corpus/fisheye"
cd "$build"
./fisheye/fisheye_fuzz -runs="$runs" -max_len=4096 -rss_limit_mb=4096 corpus/fisheye
