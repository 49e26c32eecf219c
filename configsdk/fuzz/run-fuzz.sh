#!/usr/bin/env bash
# Builds the converter's fuzzer with clang and runs it for a number of inputs:
# run-fuzz.sh [runs] [build dir]. Findings are left in
# <build dir>/findings/configsdk; turn each into a test case. Exits non-zero
# when it found something.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" configsdk_fuzz
corpus="$build/corpus/configsdk"
findings="$build/findings/configsdk"
mkdir -p "$corpus" "$findings"
# Seeds: the golden answers, each behind a header that picks its row.
for f in "$root"/configsdk/tests/golden/*.answer.json; do
  seed="$corpus/seed-$(basename "$f" .answer.json)"
  [ -e "$seed" ] || { printf '\010\000\010\000\000'; cat "$f"; } > "$seed"
done
"$build/configsdk/fuzz/configsdk_fuzz" -runs="$runs" -max_len=8192 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus"
