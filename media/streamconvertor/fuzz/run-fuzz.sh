#!/usr/bin/env bash
# Builds the stream converter's libFuzzer program with clang and runs it over
# the stream-to-file path: run-fuzz.sh [runs] [build dir]. Findings (crash-*, leak-*, timeout-*) are left in the build dir;
# turn each into a test case.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" media_streamconvertor_fuzz
corpus="$build/corpus/streamconvertor"
mkdir -p "$corpus"
cd "$build"
# Seeds: a raw H.264 stream, a transport stream and an FLV stream made once
# by ffmpeg when it is there (the converter's parser detects each format).
if command -v ffmpeg >/dev/null && [ ! -e "$corpus/seed.ts" ]; then
  src="-f lavfi -i testsrc=size=160x120:rate=10 -t 1"
  audio="-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1"
  ffmpeg -hide_banner -loglevel error -y $src -pix_fmt yuv420p -c:v libx264 -g 5 -f h264 "$corpus/seed.h264" || true
  ffmpeg -hide_banner -loglevel error -y $src $audio -pix_fmt yuv420p -c:v libx264 -g 5 -c:a mp2 -ar 16000 -f mpegts "$corpus/seed.ts" || true
  ffmpeg -hide_banner -loglevel error -y $src $audio -pix_fmt yuv420p -c:v libx264 -g 5 -c:a pcm_alaw -f flv "$corpus/seed.flv" || true
fi
limits=(-max_len=65536 -rss_limit_mb=4096)
./media/streamconvertor/media_streamconvertor_fuzz -runs="$runs" "${limits[@]}" "$corpus"
