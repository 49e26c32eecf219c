#!/usr/bin/env bash
# Builds the LAN search answer fuzzer with clang and runs it for a number of
# inputs: run-fuzz.sh [runs] [build dir]. Findings are left in
# <build dir>/findings/lansearch; turn each into a test case. Exits non-zero
# when it found something.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" netsdk_fuzz_lansearch
corpus="$build/corpus/lansearch"
findings="$build/findings/lansearch"
mkdir -p "$corpus" "$findings"
"$build/netsdk/config/fuzz/netsdk_fuzz_lansearch" -runs="$runs" -max_len=4096 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"
