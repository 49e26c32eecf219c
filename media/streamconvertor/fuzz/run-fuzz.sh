#!/usr/bin/env bash
# Builds the stream converter's libFuzzer program with clang and runs it over
# the stream-to-file path: run-fuzz.sh [seconds] [build dir]. FUZZ_RUNS=<n>
# bounds the run by count instead (with a time limit of 4 x seconds as a
# safety net). Findings (crash-*, leak-*, timeout-*) are left in the build dir;
# turn each into a test case.
set -euo pipefail
seconds=${1:-60}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
  -DCMAKE_CXX_FLAGS="-g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DTALVO_BUILD_FUZZERS=ON -DTALVO_BUILD_TESTS=OFF -DTALVO_BUILD_BENCH=OFF >/dev/null
cmake --build "$build" --target media_streamconvertor_fuzz
corpus="$build/corpus/streamconvertor"
mkdir -p "$corpus"
cd "$build"
# Seeds: a raw H.264 stream, a transport stream and an FLV stream made once
# by ffmpeg when it is there (the converter's parser detects each format).
if command -v ffmpeg >/dev/null && [ ! -e "$corpus/seed.ts" ]; then
  src="-f lavfi -i testsrc=size=160x120:rate=10 -t 1 -pix_fmt yuv420p"
  audio="-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1"
  ffmpeg -hide_banner -loglevel error -y $src -c:v libx264 -g 5 -f h264 "$corpus/seed.h264" || true
  ffmpeg -hide_banner -loglevel error -y $src $audio -c:v libx264 -g 5 -c:a mp2 -ar 16000 -f mpegts "$corpus/seed.ts" || true
  ffmpeg -hide_banner -loglevel error -y $src $audio -c:v libx264 -g 5 -c:a pcm_alaw -f flv "$corpus/seed.flv" || true
fi
limits=(-max_len=65536 -rss_limit_mb=4096)
if [ -n "${FUZZ_RUNS:-}" ]; then
  ./media/streamconvertor/media_streamconvertor_fuzz -runs="$FUZZ_RUNS" -max_total_time=$((seconds * 4)) \
    "${limits[@]}" "$corpus"
else
  ./media/streamconvertor/media_streamconvertor_fuzz -max_total_time="$seconds" "${limits[@]}" "$corpus"
fi
