// The library's fixed-point trigonometric tables, read-only and shared by all
// handles, and the interpolated lookup of a sphere angle in them.
//
// Units: sphere angles in 1/1024 degree (90 degrees = 92160, 360 = 368640);
// table values in Q14 (16384 = 1.0). Each entry is the exact value truncated
// toward zero.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <array>
#include <cstdint>

namespace Talvo::Fisheye {

constexpr int kCosTableSize = 5761;   // 0 .. 360 degrees in steps of 1/16 degree
constexpr int kTanTableSize = 2849;   // -89 .. +89 degrees in steps of 1/16 degree
constexpr int kTanTableZero = 1424;   // index of 0 degrees
constexpr int kAcosTableSize = 2049;  // arguments -1 .. 1 in steps of 1/1024
constexpr int32_t kQ14One = 16384;

// Angles in 1/1024 degree.
constexpr int32_t kDeg = 1024;
constexpr int32_t kDeg90 = 90 * kDeg;
constexpr int32_t kDeg360 = 360 * kDeg;
// Caller rotations in 1/128 degree.
constexpr int32_t kRot360 = 46080;

// trunc(16384 cos(i / 16 degree)), trunc(16384 sin(i / 16 degree)).
extern const std::array<int16_t, kCosTableSize> M_COS;
extern const std::array<int16_t, kCosTableSize> M_SIN;
// trunc(16384 tan((i - 1424) / 16 degree)).
extern const std::array<int32_t, kTanTableSize> M_TAN;
// trunc(16384 acos((i - 1024) / 1024) / pi): 16384 = 180 degrees.
extern const std::array<int16_t, kAcosTableSize> M_ACOS;

// Interpolated lookup of a sphere angle (1/1024 degree, 0..368640; values
// outside are held to that range) in M_COS or M_SIN: one table step is 1/16
// degree, the 64 sub-steps are interpolated linearly.
int16_t interpolate(const std::array<int16_t, kCosTableSize>& table, int32_t angle);
inline int16_t cosOf(int32_t angle) { return interpolate(M_COS, angle); }
inline int16_t sinOf(int32_t angle) { return interpolate(M_SIN, angle); }

// Cosine and sine of a caller rotation r (1/128 degree, -46080..46080; larger
// magnitudes are held to 46080) by direct lookup, the sine carrying the sign
// of r.
struct RotationQ14 {
    int16_t cos;
    int16_t sin;
};
RotationQ14 rotationOf(int32_t r);

}  // namespace Talvo::Fisheye
