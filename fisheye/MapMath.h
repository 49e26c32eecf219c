// Arithmetic shared by the map builders: table lookups at fine angles, the
// lens frame of a handle, and the step from a lens direction to a
// coordinate-map entry.
//
// Fine angles are in 1/16384 degree (90 degrees = 0x168000); one table step
// (1/16 degree) is 1024 of them and is interpolated linearly. Lookups hold
// their index to the table, so no angle reads outside it.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <algorithm>
#include <array>
#include <cstdint>

#include "fisheye/Handle.h"
#include "fisheye/Tables.h"

namespace Talvo::Fisheye {

constexpr int32_t kFine90 = 0x168000;
constexpr int32_t kFine180 = 0x2d0000;
constexpr int32_t kFine360 = 0x5a0000;
constexpr int32_t kFine89 = 0x164000;   // the zero of M_TAN
constexpr int32_t kFine77 = 0x134000;   // depth of the ceiling and floor panoramas
constexpr int32_t kFine166 = 0x298000;  // inner edge of the floor panorama
// 89 degrees in 1/1024 degree: the zero of M_TAN for sphere angles.
constexpr int32_t kTanZero = 0x16400;
// M_ACOS values: 16384 = 180 degrees.
constexpr int32_t kAcosOne = 1024;

// (t[i] * (2^bits - f) + t[i + 1] * f), not yet shifted; i held to the table.
template <typename T, size_t N>
int64_t interpolationSum(const std::array<T, N>& t, int32_t i, int32_t f, int bits)
{
    const int64_t last = static_cast<int64_t>(N) - 1;
    const int64_t a = std::clamp<int64_t>(i, 0, last);
    const int64_t b = std::min<int64_t>(a + 1, last);
    return int64_t{t[static_cast<size_t>(a)]} * ((1 << bits) - f) + int64_t{t[static_cast<size_t>(b)]} * f;
}

template <typename T, size_t N>
int64_t fineSum(const std::array<T, N>& t, int32_t fine)
{
    return interpolationSum(t, fine >> 10, fine & 1023, 10);
}

// Q14 cosine, sine and tangent (of fine - 89 degrees) at a fine angle.
inline int32_t fineCos(int32_t fine) { return static_cast<int32_t>(fineSum(M_COS, fine) >> 10); }
inline int32_t fineSin(int32_t fine) { return static_cast<int32_t>(fineSum(M_SIN, fine) >> 10); }
inline int32_t fineTan(int32_t fine) { return static_cast<int32_t>(fineSum(M_TAN, fine) >> 10); }
// Q14 cosine of the angle fine - 89 degrees (its magnitude).
inline int32_t fineCosOffAxis(int32_t fine)
{
    const int32_t i = (fine >> 10) - kTanTableZero;
    return static_cast<int32_t>(interpolationSum(M_COS, i < 0 ? -i : i, fine & 1023, 10) >> 10);
}
// M_ACOS of a Q14 value (16384 = 180 degrees).
inline int32_t acosQ14(int32_t s)
{
    return static_cast<int32_t>(interpolationSum(M_ACOS, (s >> 4) + kAcosOne, s & 15, 4) >> 4);
}
// Q14 tangent of a sphere angle a (1/1024 degree) with a 6-bit fraction;
// a = 0x16400 is 0 degrees.
inline int32_t tanOf(int32_t a) { return static_cast<int32_t>(interpolationSum(M_TAN, a >> 6, a & 63, 6) >> 6); }

// The circle and the picture as the builders see them.
struct LensFrame {
    int32_t radius;
    int32_t cx8, cy8;  // circle centre, 1/8 pixel of the lens frame
    int32_t rotCos, rotSin;
    int32_t scaleX, scaleY;
    int32_t xMax, yMax;  // largest lens-frame position of an entry, 1/8 pixel
};

inline LensFrame lensFrameOf(const ParaInstance* h)
{
    LensFrame f{};
    f.radius = h->radius;
    f.cx8 = h->centerX << 3;
    f.cy8 = h->centerY << 3;
    f.rotCos = h->rotCos;
    f.rotSin = h->rotSin;
    f.scaleX = h->scaleX;
    f.scaleY = h->scaleY;
    f.xMax = static_cast<int16_t>((divOrZero(int64_t{h->srcWidth} << 10, h->scaleX) - 2) << 3);
    f.yMax = static_cast<int16_t>((divOrZero(int64_t{h->srcHeight} << 10, h->scaleY) - 2) << 3);
    return f;
}

// A point relative to the circle centre (1/8 pixel, lens axes) turned by the
// installation rotation and placed on the circle, as int16.
struct LensPoint {
    int32_t x, y;
};
inline LensPoint placed(const LensFrame& f, int64_t u, int64_t v)
{
    return {static_cast<int16_t>(((u * f.rotCos - v * f.rotSin) >> 14) + f.cx8),
            static_cast<int16_t>(((u * f.rotSin + v * f.rotCos) >> 14) + f.cy8)};
}

// The map entry of a lens-frame point: (0, 0) outside the picture, else the
// point scaled to input pixels.
inline FISHEYE_Point2D entryOf(const LensFrame& f, LensPoint p)
{
    if (p.x < 0 || p.x > f.xMax || p.y < 0 || p.y > f.yMax) return {0, 0};
    return {static_cast<int16_t>((int64_t{p.x} * f.scaleX) >> 10), static_cast<int16_t>((int64_t{p.y} * f.scaleY) >> 10)};
}

// The entry at column x, row y of the map, null outside it.
inline FISHEYE_Point2D* mapEntry(ParaInstance* h, int32_t x, int32_t y)
{
    if (x < 0 || y < 0 || x >= h->map.width || y >= h->map.height) return nullptr;
    const int64_t i = int64_t{y} * h->map.width + x;
    return i < h->mapCapacity ? h->map.points + i : nullptr;
}

// True when the rectangle lies inside the map.
inline bool rectInMap(const ParaInstance* h, const MapRect& r)
{
    return r.x >= 0 && r.y >= 0 && r.width > 0 && r.height > 0 && r.x + r.width <= h->map.width &&
           r.y + r.height <= h->map.height && int64_t{h->map.width} * h->map.height <= h->mapCapacity;
}

inline MapRect rectOf(const FISHEYE_SubWindow& w)
{
    return {w.x, w.y, static_cast<int16_t>(w.width), static_cast<int16_t>(w.height)};
}

}  // namespace Talvo::Fisheye
