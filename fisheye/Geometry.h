// Directions on the unit sphere around the camera and their conversion to and
// from points of the fisheye picture.
//
// A camera sphere coordinate is (theta, phi) in 1/1024 degree: theta the angle
// off the optical axis (0 the circle's centre, 92160 its rim), phi the azimuth
// in the picture plane from +x (right) towards +y (down). A wall coordinate is
// the same pair about another axis: theta measured from the camera sphere's y
// axis, phi in the x-z plane from +x towards +z.
//
// Picture points are pixels of the circle's bounding square: origin at its
// top-left corner, centre (R, R) for a circle of radius R. The lens is
// equidistant: a point r pixels from the centre lies at theta = 90 degrees *
// r / R.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

namespace Talvo::Fisheye {

struct SphereCoordinate {
    int32_t theta;
    int32_t phi;
};
static_assert(sizeof(SphereCoordinate) == 8);

// A point of the unit sphere, each component Q23 (8388608 = 1.0).
struct point {
    int32_t x;
    int32_t y;
    int32_t z;
};

// One coordinate-map entry, also a whole-pixel picture point.
struct FISHEYE_Point2D {
    int16_t x;
    int16_t y;
};
static_assert(sizeof(FISHEYE_Point2D) == 4);

constexpr int32_t kQ23One = 8388608;

// Fisheye point (bounding-square pixels) to camera sphere. An azimuth of
// exactly 0 comes out as 368640. centre is not read.
SphereCoordinate ToSphereCoordinate(int32_t x, int32_t y, const void* centre, int32_t R);
// Camera sphere to a fisheye point in whole pixels of the bounding square;
// first holds *s to theta 0..92160 and phi 0..368640.
FISHEYE_Point2D ToFisheyeCoordinate(SphereCoordinate* s, const void* reserved, int32_t R);
// Camera sphere coordinate to unit-sphere point.
void Sphere2Point(const SphereCoordinate* s, int32_t reserved, point* out);
// Wall coordinate to unit-sphere point.
void wallSphere2Point(SphereCoordinate w, int32_t reserved, point* out);
// Camera sphere to wall coordinate and back.
SphereCoordinate ToWallCoordinate(const SphereCoordinate* s);
SphereCoordinate WallCoordinateToFisheye(SphereCoordinate w);
// Camera sphere to a point of the disc whose rim (theta 90 degrees) has
// radius 1024, and back.
void CalcPanTilt(const SphereCoordinate* s, double* x, double* y);
void CalcThetaFi(SphereCoordinate* out, double x, double y);

}  // namespace Talvo::Fisheye
