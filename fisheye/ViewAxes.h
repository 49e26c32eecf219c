// Relating a region window's view to the overview that shows the whole
// scene: the axes of the view plane, whether a direction falls inside the
// view, the outline of the window traced on the overview circle or panorama
// (160 points in 1/8192 of the overview's size, (-1, -1) where a point has no
// place there), and the panorama pixel of a direction or source point.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/Geometry.h"
#include "fisheye/Handle.h"

namespace Talvo::Fisheye {

// Writes the Q10 axes of the view plane for the mount index (0 wall: always;
// 1 ceiling, 2 floor: only when touched is 1). Always 0.
int32_t GetDirectionVector(int32_t mountIndex, const SphereCoordinate* direction, int16_t axisH[3], int16_t axisV[3],
                           int32_t touched);
// out = (a x b) >> 10, as int16.
void VectorCross(const int16_t a[3], const int32_t b[3], int16_t out[3]);
// 1 when point lies inside the view of window, else 0.
int32_t SpherePointIsInRegion(ParaInstance* h, int32_t window, const SphereCoordinate* point);
// The window's border on the overview circle / panorama, into the handle's
// outline. 0; -4 the window is itself the circle (or, for the panorama, a
// panorama); -6 narrower or lower than 39 pixels; -7 no layout pass yet.
int32_t GetChainOnOriginal(ParaInstance* h, int32_t window);
int32_t GetChainOnPanorama(ParaInstance* h, int32_t window);
// Panorama pixel of a source point (1/8 input pixel) or of a direction. 0, or
// -4 (out untouched) when the mount type and show mode have no panorama or
// the overview window it needs does not exist.
int32_t FisheyePointMapToPanorama(ParaInstance* h, const FISHEYE_Point2D* source, FISHEYE_Point2D* out);
int32_t SpherePointMapToPanorama(ParaInstance* h, const SphereCoordinate* direction, FISHEYE_Point2D* out);

// The 1080 x 1080 panorama a wall mount refers to when no overview window
// shows it.
constexpr int32_t kHiddenPanoramaSide = 1080;

}  // namespace Talvo::Fisheye
