/*
 * Finds roots and quotients bit by bit from the top, keeping the remainder so that each trial is
 * one comparison.
 */
#include "fisheye/FixedPoint.h"

namespace Talvo::Fisheye {

uint32_t fixp_sqrt(uint32_t a)
{
    uint32_t r = 0;  // twice the root found so far
    for (int k = 15; k >= 0; --k) {
        // t is the growth of the square when bit k joins the root: (2 * root + 2^k) * 2^k.
        const uint32_t t = (r + (1u << k)) << k;
        if (a >= t) {
            a -= t;
            r |= 2u << k;
        }
    }
    return r >> 1;
}

uint32_t sqrt_64(uint32_t hi, uint32_t lo)
{
    if (hi == 0) return fixp_sqrt(lo);
    uint32_t q = 0;
    uint32_t m = 0;
    for (int i = 31; i >= 0; --i) {
        const uint32_t word = i >= 16 ? hi : lo;
        const uint32_t pair = (word >> (2 * (i & 15))) & 3u;
        q <<= 1;
        m = (m << 2) | pair;
        if (m >= 2 * q + 1) {
            m -= 2 * q + 1;
            q += 1;
        }
    }
    return q;
}

int32_t my_64div32(int32_t num, int32_t n, uint32_t den)
{
    if (num == 0) return 0;
    const bool negative = num < 0;
    uint32_t r = negative ? 0u - static_cast<uint32_t>(num) : static_cast<uint32_t>(num);
    uint32_t q = 0;
    // 3 / 4 with n = 3 yields the bits 1, 1, 0: 6, which is 3 * 8 / 4.
    for (int32_t i = 0; i < n; ++i) {
        r <<= 1;
        q <<= 1;
        if (r >= den) {
            r -= den;
            q += 1;
        }
    }
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

}  // namespace Talvo::Fisheye
