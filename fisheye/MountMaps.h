// The map builders that fill one window's part of the coordinate map: the
// ceiling, floor and wall panoramas, the region view (a flat perspective view
// in one direction) and the overview of the whole circle.
//
// Entries are source positions in 1/8 input pixel, (0, 0) for a point outside
// the input picture. The panoramas and the region view use fine angles
// (1/16384 degree, see MapMath.h).
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

#include "fisheye/CoordinateMap.h"
#include "fisheye/Geometry.h"
#include "fisheye/Handle.h"

namespace Talvo::Fisheye {

// General forms: 0 (a rectangle outside the map writes nothing).
// The 360-degree panorama of a ceiling (rim on the first row) and of a floor
// mount (rim on the last row, mirrored), and the double panoramas: two
// stacked strips of the rectangle, the upper showing one half of the ring and
// the lower the other. Computed unshifted once (panoramaBuilt), then every
// call turns the rows by panoramaShift and adds the turn to panoramaOffset.
int32_t GetMapCeil360General(ParaInstance* h, const MapRect* rect);
int32_t GetMapFloor360General(ParaInstance* h, const MapRect* rect);
int32_t GetMapCeil180General(ParaInstance* h, const MapRect* rect);
int32_t GetMapFloor180General(ParaInstance* h, const MapRect* rect);
// The 180-degree panorama of a wall mount, panoramaTop above and
// panoramaBottom below the horizon, sampled on the coarse grid.
int32_t GetMapWall180General(ParaInstance* h, const MapRect* rect);
// The region view of window activeWindow: the view plane at unit distance
// along direction, spanning the view angles (1/1024 degree) along the view
// record's axes.
int32_t GetBlockMapGeneral(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction, const MapRect* rect);

// Mount maps: the general form for variants 1, 2, 3, 5; for variant 4 also
// the rewrite of the rectangle into blocks; -1 for any other variant.
int32_t GetMapCeil360(ParaInstance* h, const MapRect* rect);
int32_t GetMapFloor360(ParaInstance* h, const MapRect* rect);
int32_t GetMapCeil180(ParaInstance* h, const MapRect* rect);
int32_t GetMapFloor180(ParaInstance* h, const MapRect* rect);
int32_t GetMapWall180(ParaInstance* h, const MapRect* rect);

// The region view on the path the variant selects; -1 for an unknown one.
int32_t GetBlockMap(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction, const MapRect* rect);

// The overview of window windowIndex: the circle scaled so that its diameter
// spans the window's shorter side, turned by the view rotation. Entries
// outside the circle keep their value. 0.
int32_t ScaleYUV420Planar(ParaInstance* h, const MapRect* rect, int32_t windowIndex);

// Result of a map builder for a creation variant it does not know.
constexpr int32_t kUnknownVariant = -1;

// Coarse-grid sampling shared by the wall panorama, the region view and the
// DSP region view: step s = 1 << shift.
struct GridPlan {
    int32_t shift;
    int32_t row0, col0;  // first grid cell of the rectangle
    int32_t rows, cols;  // grid cells the rectangle needs
};
GridPlan gridPlanOf(const MapRect& r, int32_t shift);
// True when the plan's cells fit the handle's grid.
bool gridFits(const ParaInstance* h, const GridPlan& g);
// Limits and scales of the entries interpolated from the grid.
struct FillBounds {
    int32_t xMax, yMax;
    int32_t scaleX, scaleY;
};
// Fills one grid cell of rows x cols entries (rows pitch apart) through the
// plane of its corners TL, TR and BR: exact on the upper-right triangle and
// extended over the rest. Points outside the bounds become (0, 0), the others
// are scaled.
void interpolateCell(FISHEYE_Point2D TL, FISHEYE_Point2D TR, FISHEYE_Point2D BR, int32_t rows, int32_t cols,
                     int32_t shift, const FillBounds& b, FISHEYE_Point2D* out, int32_t pitch);
// The lens-frame position (1/8 pixel, as int16) of the direction theta off
// the axis (M_ACOS units) with unit vector (ca, sa) in the picture plane (Q14).
// The wall panorama takes the plane offsets to int16 before the rotation;
// region views keep them whole.
FISHEYE_Point2D sourcePosition(const ParaInstance* h, int32_t theta, int32_t ca, int32_t sa, bool narrowed);
// The region view's samples (the view plane of window activeWindow) written
// into the grid; scaled (with no range test) for the DSP path.
void sampleRegionView(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction, const MapRect& r,
                      const GridPlan& g, bool scaled);

}  // namespace Talvo::Fisheye
