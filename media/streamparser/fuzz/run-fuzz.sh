#!/usr/bin/env bash
# Builds the stream parser's libFuzzer program with clang and runs it for a
# number of inputs: run-fuzz.sh [runs] [build dir]. Findings (crash-*, leak-*,
# timeout-*) are left in the build dir; turn each into a test case.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" media_streamparser_fuzz
mkdir -p "$build/corpus/streamparser"
cd "$build"
# Seeds: short raw streams made once with ffmpeg when it is there.
if command -v ffmpeg >/dev/null && [ ! -e corpus/streamparser/seed.h264 ]; then
  src="-f lavfi -i testsrc=size=160x120:rate=10 -t 1"
  ffmpeg -hide_banner -loglevel error -y $src -pix_fmt yuv420p -c:v libx264 -g 5 -f h264 corpus/streamparser/seed.h264 || true
  ffmpeg -hide_banner -loglevel error -y $src -pix_fmt yuv420p -c:v libx265 -x265-params log-level=error:keyint=5 \
    -f hevc corpus/streamparser/seed.hevc || true
  ffmpeg -hide_banner -loglevel error -y $src -pix_fmt yuv420p -c:v mpeg4 -g 5 -f m4v corpus/streamparser/seed.m4v || true
  # Container seeds: transport and program streams, FLV, AVI and WAV.
  audio="-f lavfi -i sine=frequency=440:sample_rate=8000 -t 1"
  ffmpeg -hide_banner -loglevel error -y $src $audio -pix_fmt yuv420p -c:v libx264 -g 5 -c:a aac -f mpegts corpus/streamparser/seed.ts || true
  ffmpeg -hide_banner -loglevel error -y $src $audio -pix_fmt yuv420p -c:v libx264 -g 5 -c:a mp2 -ar 48000 -f vob corpus/streamparser/seed.vob || true
  ffmpeg -hide_banner -loglevel error -y $src $audio -pix_fmt yuv420p -c:v libx264 -g 5 -c:a pcm_alaw -f flv corpus/streamparser/seed.flv || true
  ffmpeg -hide_banner -loglevel error -y $src $audio -pix_fmt yuv420p -c:v mpeg4 -g 5 -c:a pcm_alaw -f avi corpus/streamparser/seed.avi || true
  ffmpeg -hide_banner -loglevel error -y $audio -c:a pcm_s16le -f wav corpus/streamparser/seed.wav || true
  # What outside tools write every day: delimiters and several slices per
  # picture, AAC at 48 kHz stereo, MPEG audio in a program stream, mono AAC
  # in FLV, fragmented MP4.
  ffmpeg -hide_banner -loglevel error -y $src -pix_fmt yuv420p -c:v libx264 -bf 2 -x264-params aud=1 -f h264 corpus/streamparser/seed-aud.h264 || true
  ffmpeg -hide_banner -loglevel error -y $src -pix_fmt yuv420p -c:v libx264 -slices 3 -f h264 corpus/streamparser/seed-slices.h264 || true
  a48="-f lavfi -i sine=frequency=440:sample_rate=48000 -t 1"
  ffmpeg -hide_banner -loglevel error -y $src $a48 -pix_fmt yuv420p -c:v libx264 -c:a aac -ac 2 -f mpegts corpus/streamparser/seed-aac48.ts || true
  ffmpeg -hide_banner -loglevel error -y $src $a48 -pix_fmt yuv420p -c:v libx264 -c:a mp2 -f mpeg corpus/streamparser/seed-mp2.mpg || true
  ffmpeg -hide_banner -loglevel error -y $src $a48 -pix_fmt yuv420p -c:v libx264 -c:a aac -ac 1 -f flv corpus/streamparser/seed-mono.flv || true
  ffmpeg -hide_banner -loglevel error -y $src -pix_fmt yuv420p -c:v libx264 -g 5 -movflags frag_keyframe+empty_moov -f mp4 \
    corpus/streamparser/seed-frag.mp4 || true
fi
./media/streamparser/media_streamparser_fuzz -runs="$runs" -max_len=65536 \
  -rss_limit_mb=4096 corpus/streamparser
