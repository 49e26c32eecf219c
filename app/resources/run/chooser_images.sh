#!/bin/sh
# Makes the channel chooser's flat-colour pictures in the bundle folder (the
# folder this script's parent is), as live_images.sh does for the live page:
# a 32 x 32 PNG per name whose colour is the first six hex digits of the
# name's MD5 sum.
set -e
cd "$(dirname "$0")/.."
for name in cameralist_body_checkhalf_n cameralist_body_btn_n cameralist_body_btn_h common_nav_add_n \
  common_nav_add_h playback_body_start_n playback_body_start_h playback_body_end_n playback_body_end_h \
  common_body_list_btn_h; do
  colour=$(printf %s "$name" | md5sum | cut -c1-6)
  convert -size 32x32 "xc:#$colour" -define png:exclude-chunks=date,time -strip "PNG24:$name.png"
done
