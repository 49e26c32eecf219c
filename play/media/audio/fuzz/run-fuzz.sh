#!/usr/bin/env bash
# Builds the audio decoders' libFuzzer programs with clang and runs each for
# a number of inputs: run-fuzz.sh [runs per target] [build dir]. The corpus
# grows in <build dir>/corpus/play-audio-*; findings (crash-*, leak-*,
# timeout-*, oom-*) are left in <build dir>/findings/play-audio: turn each
# into a test case. Exits non-zero when a target found something.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../../.." && pwd)
build=${2:-$root/build/fuzz}
targets="simple framed"
"$root/scripts/fuzz-build" "$build" $(for t in $targets; do echo "play_audio_fuzz_$t"; done)
corpus="$build/corpus"
findings="$build/findings/play-audio"
mkdir -p "$findings"
status=0
for t in $targets; do
  mkdir -p "$corpus/play-audio-$t"
  echo "play_audio_fuzz_$t: $runs runs"
  if ! "$build/play/media/audio/fuzz/play_audio_fuzz_$t" -runs="$runs" -max_len=20000 \
      -rss_limit_mb=4096 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" -print_final_stats=1 -artifact_prefix="$findings/$t-" \
      "$corpus/play-audio-$t"; then
    echo "play_audio_fuzz_$t found a problem (see $findings)" >&2
    status=1
  fi
done
exit $status
