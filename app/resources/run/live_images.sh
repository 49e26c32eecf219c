#!/bin/sh
# Makes the live page's flat-colour pictures in the bundle folder (the
# folder this script's parent is): every name below becomes a 32 x 32 PNG
# whose colour is the first six hex digits of the name's MD5 sum, made
# opaque, so that a screen picture shows which picture lies where.
set -e
cd "$(dirname "$0")/.."
for base in \
  livepreview_softkey_snapshot livepreview_softkey_record livepreview_softkey_realtime livepreview_softkey_talkoff \
  livepreview_softkey_talkon livepreview_softkey_vto livepreview_softkey_ptz livepreview_softkey_fisheye \
  livepreview_softkey_encoding livepreview_softkey_alarmout livepreview_softkey_audiooff livepreview_softkey_audioon \
  livepreview_softkey_light livepreview_softkey_imageadjustment livepreview_softkey_foursplit \
  livepreview_softkey_ninesplit livepreview_softkey_sixteensplit livepreview_softkey_memoryopen \
  livepreview_softkey_closeall livepreview_softkey_favorite livepreview_body_selected \
  horizontal_livepreview_camera horizontal_livepreview_video horizontal_livepreview_collection \
  horizontal_livepreview_talkoff horizontal_livepreview_talkon horizontal_livepreview_fisheye \
  horizontal_livepreview_alarm horizontal_livepreview_soundoff horizontal_livepreview_soundon \
  horizontal_livepreview_4window horizontal_livepreview_9window horizontal_livepreview_16window \
  horizontal_livepreview_ptz livepreview_body_video livepreview_body_talk livepreview_body_eptz \
  common_nav_cameralist stream_body_edit stream_body_clear stream_body_smooth \
  contrast_body_brightness contrast_body_contrast contrast_body_chroma contrast_body_saturation contrast_body_default \
  contrast_body_brightnessbig contrast_body_brightnessreduce contrast_body_contrastbig contrast_body_contrastreduce \
  contrast_body_chromabig contrast_body_chromareduce contrast_body_saturationbig contrast_body_saturationreduce \
  filllight_body_big filllight_body_narrow ptz_body_enlarge ptz_body_focus ptz_body_aperture ptz_body_locate \
  ptz_body_enlargebig ptz_body_enlargenarrow ptz_body_focusbig ptz_body_focusnarrow ptz_body_aperturebig \
  ptz_body_aperturenarrow horizontal_ptz_enlarge horizontal_ptz_aperture horizontal_ptz_locate \
  ptz_popup_okios7 ptz_popup_okios6; do
  set -- "$@" "${base}_n" "${base}_h"
done
set -- "$@" horizontal_ptz_focus_n horizontal_ptz_focus_H common_softkey_bg_n livepreview_softkey_rightpull_n \
  horizontal_softkey_bg5_n horizontal_softkey_bg4s_n livepreview_body_delete_n livepreview_body_refresh_n \
  livepreview_body_openvideo_n ptz_popup_locatebg_n \
  ptz_arrow_left_h ptz_arrow_right_h ptz_arrow_up_h ptz_arrow_down_h ptz_arrow_leftup_h ptz_arrow_rightup_h \
  ptz_arrow_leftdown_h ptz_arrow_rightdown_h
for name in "$@"; do
  colour=$(printf %s "$name" | md5sum | cut -c1-6)
  convert -size 32x32 "xc:#$colour" -define png:exclude-chunks=date,time -strip "PNG24:$name.png"
done
