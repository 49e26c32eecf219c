// The layout stage run before every dewarp pass: per internal show mode, the
// mount index the map builders use and the builder that refills the
// out-of-date windows of the coordinate map.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/Handle.h"

namespace Talvo::Fisheye {

// Internal show mode of the phone view.
constexpr int32_t kPhoneViewMode = 44;
constexpr int32_t kLastShowMode = 44;

// Mount indexes of the map builders (not the caller's mount types).
enum MountIndex : uint8_t { kIndexWall = 0, kIndexCeiling = 1, kIndexFloor = 2 };

// Mode classes of the internal show modes.
inline bool isCeilingMode(int32_t m) { return m == 7 || m == 8 || (m >= 15 && m <= 22) || m == 24 || m == 25; }
inline bool isFloorMode(int32_t m) { return m == 12 || m == 13 || (m >= 27 && m <= 34); }
inline bool isWallMode(int32_t m) { return m == 6 || m == 10 || m == 11 || m == 14 || (m >= 39 && m <= 42); }

// A layout builder: refills the windows whose map is out of date. 0 or the
// first failure of a region view.
using LayoutBuilder = int32_t (*)(ParaInstance* h);

// 0 for the phone view (its maps are built eagerly) and after a builder that
// succeeded, a builder's negative result, -4 for a mode without a builder.
int32_t GetWarpMap(ParaInstance* h, FisheyeShowMode mode);

}  // namespace Talvo::Fisheye
