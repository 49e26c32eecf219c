// The sub-window layout of the show modes: for the mount type, the caller's
// show mode and the output size recorded in a FISHEYE_OptParam, how many
// sub-windows there are and, for each, what it shows, its size and position.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/Fisheye.h"

namespace Talvo::Fisheye {

// What a sub-window shows.
enum SubMode : int32_t { kSubCircle = 2, kSubPanorama = 3, kSubRegion = 20 };

constexpr int kMaxWindows = 9;

// Writes windowCount, the first windowCount windows and the used extent of
// stored.subModeInfo. 0; -2 for a zero output width or height; -4 for a
// negative one, a pair of show mode and mount type without a layout, or an
// output too small for the layout (a window would get no width or height). On failure nothing is
// written. Show mode 23 on the ceiling (the phone view) returns 0 and writes
// nothing.
int32_t GetSubModeInfo(FISHEYE_OptParam* stored);

}  // namespace Talvo::Fisheye
