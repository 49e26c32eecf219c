/*
 * Fills the trigonometric tables once during static initialisation and looks angles up in them.
 * The values are computed in long double and cut to Q14 by truncQ14. Static initialisers in other
 * source files must not depend on the tables, as the order between files is not fixed.
 */
#include "fisheye/Tables.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace Talvo::Fisheye {

namespace {

// 16384 * f truncated toward zero. Values that are whole numbers in exact
// arithmetic (cos 60 degrees, tan 45 degrees, ...) come out of libm a hair
// below or above; they are taken as the whole number.
int32_t truncQ14(long double f)
{
    const long double v = 16384.0L * f;
    const long double nearest = std::nearbyint(v);
    // Without this, a cos 60 degrees just under 8192 would be cut to 8191.
    if (std::fabs(v - nearest) < 1e-9L) return static_cast<int32_t>(nearest);
    return static_cast<int32_t>(std::trunc(v));
}

constexpr long double kPi = 3.141592653589793238462643383279502884L;

// 2880 is 16 * 180, so i = 1440 gives pi / 2, or 90 degrees.
long double sixteenthDegree(int i) { return static_cast<long double>(i) * kPi / 2880.0L; }

template <typename T, size_t N, typename F>
std::array<T, N> build(F value)
{
    std::array<T, N> t{};
    for (size_t i = 0; i < N; ++i) t[i] = static_cast<T>(truncQ14(value(static_cast<int>(i))));
    return t;
}

}  // namespace

const std::array<int16_t, kCosTableSize> M_COS =
    build<int16_t, kCosTableSize>([](int i) { return std::cos(sixteenthDegree(i)); });
const std::array<int16_t, kCosTableSize> M_SIN =
    build<int16_t, kCosTableSize>([](int i) { return std::sin(sixteenthDegree(i)); });
// Needs int32_t: tan 89 degrees is about 57.3, far beyond int16_t in Q14.
const std::array<int32_t, kTanTableSize> M_TAN =
    build<int32_t, kTanTableSize>([](int i) { return std::tan(sixteenthDegree(i - kTanTableZero)); });
const std::array<int16_t, kAcosTableSize> M_ACOS = build<int16_t, kAcosTableSize>(
    [](int i) { return std::acos(static_cast<long double>(i - 1024) / 1024.0L) / kPi; });

int16_t interpolate(const std::array<int16_t, kCosTableSize>& table, int32_t angle)
{
    angle = std::clamp(angle, 0, kDeg360);
    const int32_t i = angle >> 6;
    const int32_t f = angle & 63;
    // Also keeps the lookup inside the table: 360 degrees gives i = 5760, the last entry, and i +
    // 1 would lie past it.
    if (f == 0) return table[static_cast<size_t>(i)];
    return static_cast<int16_t>((table[static_cast<size_t>(i)] * (64 - f) + table[static_cast<size_t>(i) + 1] * f) >> 6);
}

RotationQ14 rotationOf(int32_t r)
{
    // Negated in 64 bits because the smallest int32_t has no positive counterpart. For r = -11520,
    // -90 degrees, the index is 11520 >> 3 = 1440, giving cosine 0 and sine -16384.
    const int64_t magnitude = std::min<int64_t>(r < 0 ? -static_cast<int64_t>(r) : r, kRot360);
    const size_t i = static_cast<size_t>(magnitude >> 3);
    const int16_t s = M_SIN[i];
    return {M_COS[i], static_cast<int16_t>(r < 0 ? -s : s)};
}

}  // namespace Talvo::Fisheye
