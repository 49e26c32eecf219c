/*
 * Converts view directions between picture pixels, camera sphere angles, wall angles and
 * unit-sphere points. The wall conversions pass through a Q23 point: one function builds it from
 * sines and cosines, and the angles are read back with atan2 and acos about the other axis.
 * Results are cut to whole units, so a round trip can come back slightly off.
 */
#include "fisheye/Geometry.h"

#include <algorithm>
#include <cmath>

#include "fisheye/Tables.h"

namespace Talvo::Fisheye {

namespace {

// The constants of the angle conversions, as the library has always used them.
constexpr double kTwoPi = 6.2831853071794;
constexpr double kPi = 3.1415926535897;
constexpr double kTwoPiShort = 6.283185;
constexpr double kRadiansToUnits = 58670.878221;  // 1/1024 degree per radian
constexpr double kDegreeInRadians = 0.017453292519943;

// Radians (wrapped into (0, 2 pi]) to 1/1024 degree.
int32_t azimuthUnits(double a)
{
    if (!(a > 0)) a += kTwoPi;
    return static_cast<int32_t>(a * 180 * 1024 / kPi);
}

// The clamp keeps a component that rounding has pushed past 1.0 from making acos return NaN.
int32_t acosUnits(int32_t q23)
{
    const double c = std::clamp(q23 / 8388608.0, -1.0, 1.0);
    return static_cast<int32_t>(std::acos(c) * 180 * 1024 / kPi);
}

}  // namespace

// A radius of 0 leaves theta at 0. With R = 1000, a point 500 pixels right of the centre gives
// theta 46080, half of 92160.
SphereCoordinate ToSphereCoordinate(int32_t x, int32_t y, const void* /*centre*/, int32_t R)
{
    const int64_t dx = static_cast<int64_t>(x) - R;
    const int64_t dy = static_cast<int64_t>(y) - R;
    SphereCoordinate s{};
    if (R != 0) {
        s.theta = static_cast<int32_t>(std::sqrt(static_cast<double>(dx * dx + dy * dy)) * 900 / R * 1024 / 10);
    }
    s.phi = azimuthUnits(std::atan2(static_cast<double>(dy), static_cast<double>(dx)));
    return s;
}

FISHEYE_Point2D ToFisheyeCoordinate(SphereCoordinate* s, const void* /*reserved*/, int32_t R)
{
    s->theta = std::clamp(s->theta, 0, kDeg90);
    s->phi = std::clamp(s->phi, 0, kDeg360);
    const int64_t rho = static_cast<int64_t>(s->theta / 900.0 * 10 / 1024 * R * 32);  // 1/32 pixel
    // rho has 5 fraction bits and the cosine 14, hence the shift by 19. rho 16000 at azimuth 0
    // with R = 1000 gives x = 1500.
    const int64_t x = ((rho * cosOf(s->phi)) >> 19) + R;
    const int64_t y = ((rho * sinOf(s->phi)) >> 19) + R;
    return {static_cast<int16_t>(x), static_cast<int16_t>(y)};
}

namespace {

struct SinCos {
    int32_t sinT, cosT, sinP, cosP;
};

SinCos sinCos(const SphereCoordinate& s)
{
    return {sinOf(s.theta), cosOf(s.theta), sinOf(s.phi), cosOf(s.phi)};
}

}  // namespace

void Sphere2Point(const SphereCoordinate* s, int32_t /*reserved*/, point* out)
{
    const SinCos t = sinCos(*s);
    out->x = (t.sinT * t.cosP) >> 5;
    out->y = (t.sinT * t.sinP) >> 5;
    out->z = t.cosT * 512;
}

// Swaps y and z against Sphere2Point, so theta counts from the y axis; the optical axis is theta
// 92160, phi 92160 here.
void wallSphere2Point(SphereCoordinate w, int32_t /*reserved*/, point* out)
{
    const SinCos t = sinCos(w);
    out->x = (t.sinT * t.cosP) >> 5;
    out->y = t.cosT * 512;
    out->z = (t.sinT * t.sinP) >> 5;
}

SphereCoordinate ToWallCoordinate(const SphereCoordinate* s)
{
    point p{};
    Sphere2Point(s, 0, &p);
    SphereCoordinate w{};
    w.phi = azimuthUnits(std::atan2(static_cast<double>(p.z), static_cast<double>(p.x)));
    w.theta = acosUnits(p.y);
    return w;
}

SphereCoordinate WallCoordinateToFisheye(SphereCoordinate w)
{
    point p{};
    wallSphere2Point(w, 0, &p);
    SphereCoordinate s{};
    s.phi = azimuthUnits(std::atan2(static_cast<double>(p.y), static_cast<double>(p.x)));
    s.theta = acosUnits(p.z);
    return s;
}

void CalcPanTilt(const SphereCoordinate* s, double* x, double* y)
{
    const double c = s->theta / 90.0;
    const double a = s->phi / 1024.0 * kDegreeInRadians;
    *x = c * std::cos(a);
    *y = c * std::sin(a);
}

// Theta is not limited here: a point outside the disc gives more than 92160. An azimuth of 0 stays
// 0, unlike in ToSphereCoordinate.
void CalcThetaFi(SphereCoordinate* out, double x, double y)
{
    out->theta = static_cast<int32_t>(std::sqrt(x * x + y * y) * 90);
    double a = (x == 0 && y == 0) ? 0 : std::atan2(y, x);
    if (a < 0) a += kTwoPiShort;
    out->phi = static_cast<int32_t>(a * kRadiansToUnits);
}

}  // namespace Talvo::Fisheye
