#!/usr/bin/env bash
# Builds the play engine media library's libFuzzer program with clang and
# runs it for a number of inputs: run-fuzz.sh [runs] [build dir]. Seeds (a
# header and an H.264, H.265, MPEG-4 or Motion JPEG stream, a slice-table
# frame, a picture for the JPEG writer) are made once with ffmpeg. Findings
# (crash-*, leak-*, timeout-*, oom-*) are left in
# <build dir>/findings/play-media (scripts/fuzz also prints each input); turn
# each into a kept finding of the FuzzCorpus test. Exits non-zero when the
# run found something.
set -euo pipefail
runs=${1:-20000}
root=$(cd "$(dirname "$0")/../../.." && pwd)
build=${2:-$root/build/fuzz}
"$root/scripts/fuzz-build" "$build" play_media_fuzz
corpus="$build/corpus/play-media"
seeds="$build/corpus/play-media-seeds"
findings="$build/findings/play-media"
mkdir -p "$corpus" "$findings"
if [ ! -f "$seeds/mpeg4-simple" ] && command -v ffmpeg >/dev/null; then
  mkdir -p "$seeds.tmp"
  src="-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 6 -pix_fmt yuv420p"
  ffmpeg -hide_banner -loglevel error -y $src -c:v libx264 -bf 2 -g 3 -f h264 "$seeds.tmp/h264.es"
  ffmpeg -hide_banner -loglevel error -y $src -c:v libx265 -x265-params log-level=error -f hevc "$seeds.tmp/h265.es"
  # Header bytes: mode, width and height in units of 16 (minus one).
  { printf '\x00\x03\x02'; cat "$seeds.tmp/h264.es"; } > "$seeds.tmp/h264"
  { printf '\x01\x03\x02'; cat "$seeds.tmp/h265.es"; } > "$seeds.tmp/h265"
  # A frame of 40 bytes: payload at 24, one row of two slices, table at 0.
  { printf '\x02\x00\x00\x18\x01\x02\x00\x00\x20\x00\x00'; head -c 40 /dev/zero; } > "$seeds.tmp/slices"
  { printf '\x0b\x03\x03'; head -c 2000 "$seeds.tmp/h264.es"; } > "$seeds.tmp/jpeg"
  ffmpeg -hide_banner -loglevel error -y $src -c:v mpeg4 -bf 1 -g 3 -flags +mv4 -f m4v "$seeds.tmp/mpeg4.es"
  ffmpeg -hide_banner -loglevel error -y $src -c:v mpeg4 -bf 0 -g 3 -f m4v "$seeds.tmp/mpeg4-simple.es"
  ffmpeg -hide_banner -loglevel error -y $src -c:v mjpeg -pix_fmt yuvj422p -f mjpeg "$seeds.tmp/mjpeg.es"
  { printf '\x04\x03\x02'; cat "$seeds.tmp/mpeg4.es"; } > "$seeds.tmp/mpeg4"
  # A layer without B-VOPs (the own decoder), then one with them (libavcodec).
  { printf '\x04\x03\x02'; cat "$seeds.tmp/mpeg4-simple.es" "$seeds.tmp/mpeg4.es"; } > "$seeds.tmp/mpeg4-simple"
  { printf '\x05\x03\x02'; cat "$seeds.tmp/mjpeg.es"; } > "$seeds.tmp/mjpeg"
  rm -f "$seeds.tmp"/*.es
  rm -rf "$seeds"
  mv "$seeds.tmp" "$seeds"
fi
echo "play_media_fuzz: $runs runs"
"$build/play/media/play_media_fuzz" -runs="$runs" -max_len=65536 -rss_limit_mb=4096 -timeout="${TALVO_FUZZ_TIMEOUT:-30}" \
  -print_final_stats=1 -artifact_prefix="$findings/" "$corpus" "$seeds"
