#!/usr/bin/env bash
# Builds the SDK's device-side libFuzzer programs with clang and runs each
# for a number of inputs: run-fuzz.sh [runs per target] [build dir].
# Seeds come from the demo device (netsdk_fuzz_seeds, built from
# tools/netsdk-fuzz-seeds) the first time; the corpus grows in
# <build dir>/corpus/netsdk-*. Findings (crash-*, leak-*,
# timeout-*, oom-*) are left in <build dir>/findings/netsdk; turn each into a
# test case. Exits non-zero when a target found something.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${2:-$root/build/fuzz}
targets="receive login json text"
"$root/scripts/fuzz-build" "$build" netsdk_fuzz_seeds $(for t in $targets; do echo "netsdk_fuzz_$t"; done)
corpus="$build/corpus"
findings="$build/findings/netsdk"
mkdir -p "$corpus" "$findings"
if [ ! -d "$corpus/netsdk-seeds" ]; then
  "$build/tools/netsdk-fuzz-seeds/netsdk_fuzz_seeds" "$corpus/netsdk-seeds.tmp"
  mv "$corpus/netsdk-seeds.tmp" "$corpus/netsdk-seeds"
fi
declare -A maxlen=([receive]=131072 [login]=256 [json]=131072 [text]=8192)
status=0
for t in $targets; do
  mkdir -p "$corpus/netsdk-$t"
  echo "netsdk_fuzz_$t: $runs runs"
  if ! "$build/netsdk/fuzz/netsdk_fuzz_$t" -runs="$runs" -max_len="${maxlen[$t]}" \
      -rss_limit_mb=4096 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" -print_final_stats=1 -artifact_prefix="$findings/$t-" \
      "$corpus/netsdk-$t" "$corpus/netsdk-seeds/$t"; then
    echo "netsdk_fuzz_$t found a problem (see $findings)" >&2
    status=1
  fi
done
exit $status
