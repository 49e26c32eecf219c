// Exact integer square roots and the signed fractional division with which
// the map builders turn vector components into direction cosines. Fixed step
// counts; additions, subtractions, shifts and comparisons only.
#pragma once
#ifndef TALVO_INSIDE_fisheye
#error "fisheye keeps this header to itself: include a door of fisheye"
#endif

#include <cstdint>

namespace Talvo::Fisheye {

// floor(sqrt(a)).
uint32_t fixp_sqrt(uint32_t a);
// floor(sqrt(hi * 2^32 + lo)), exact for radicands below 2^60.
uint32_t sqrt_64(uint32_t hi, uint32_t lo);
// The same for a 64-bit radicand.
inline uint32_t sqrt_64(uint64_t a) { return sqrt_64(static_cast<uint32_t>(a >> 32), static_cast<uint32_t>(a)); }
// trunc(num * 2^n / den) for |num| < den; |num| >= den (and den = 0) gives
// +-(2^n - 1), num = 0 gives 0.
int32_t my_64div32(int32_t num, int32_t n, uint32_t den);

}  // namespace Talvo::Fisheye
