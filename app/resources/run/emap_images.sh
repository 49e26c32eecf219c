#!/bin/sh
# Makes the e-map pages' flat-colour pictures in the bundle folder (the
# folder this script's parent is), as live_images.sh does for the live page:
# 32 x 32 PNGs coloured by the first six hex digits of the name's MD5 sum.
set -e
cd "$(dirname "$0")/.."
for base in map_body_channeltach map_body_channeluntach map_softkey_addpic map_softkey_addemap map_softkey_del \
  common_nav_add; do
  set -- "$@" "${base}_n" "${base}_h"
done
set -- "$@" qx_emap_rubbish localfile_body_nofile_n
for name in "$@"; do
  colour=$(printf %s "$name" | md5sum | cut -c1-6)
  convert -size 32x32 "xc:#$colour" -define png:exclude-chunks=date,time -strip "PNG24:$name.png"
done
