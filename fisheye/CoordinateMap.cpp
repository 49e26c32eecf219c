#include "fisheye/CoordinateMap.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Talvo::Fisheye {

namespace {

// Highest 1/8-pixel position whose integer part leaves room for the right
// (lower) bilinear neighbour: 8 * (n - 2) + 7.
inline int32_t positionLimit(int32_t n) { return n >= 2 ? 8 * (n - 2) + 7 : 0; }

inline bool noSource(FISHEYE_Point2D e) { return e.x == 0 && e.y == 0; }

struct LumaReader {
    const uint8_t* plane;
    int32_t stride;
    int32_t maxX;  // 1/8 pixel
    int32_t maxY;
    int32_t right;  // 1 when a right neighbour exists
    int32_t down;   // stride when a lower neighbour exists

    uint8_t sample(FISHEYE_Point2D e) const
    {
        if (noSource(e)) return kFillLuma;
        const int32_t x = std::clamp<int32_t>(e.x, 0, maxX);
        const int32_t y = std::clamp<int32_t>(e.y, 0, maxY);
        const int32_t fx = x & 7;
        const int32_t fy = y & 7;
        const uint8_t* p = plane + (y >> 3) * stride + (x >> 3);
        const int32_t v = p[0] * (8 - fx) * (8 - fy) + p[right] * fx * (8 - fy) + p[down] * (8 - fx) * fy +
                          p[down + right] * fx * fy;
        return static_cast<uint8_t>(v >> 6);
    }
};

#if defined(__SSE2__)
// The four bilinear weights of each fraction pair, (fy * 8 + fx):
// (8 - fx)(8 - fy), fx (8 - fy), (8 - fx) fy, fx fy.
struct WeightTable {
    alignas(16) int16_t w[64][4];
    WeightTable()
    {
        for (int fy = 0; fy < 8; ++fy)
            for (int fx = 0; fx < 8; ++fx) {
                int16_t* e = w[fy * 8 + fx];
                e[0] = int16_t((8 - fx) * (8 - fy));
                e[1] = int16_t(fx * (8 - fy));
                e[2] = int16_t((8 - fx) * fy);
                e[3] = int16_t(fx * fy);
            }
    }
};

const WeightTable kWeights;

// Four points' bilinear sums: pixels holds each point's upper-left,
// upper-right, lower-left and lower-right samples (bytes, in that order),
// index its weights' entry; points marked in none get fill. The four 8-bit
// results, first point in the lowest byte.
int32_t weighFour(const uint32_t* pixels, const int32_t* index, __m128i none, __m128i fill)
{
    const __m128i zero = _mm_setzero_si128();
    // Built in registers: a load of the four just stored would wait for them.
    const __m128i p = _mm_unpacklo_epi64(
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(pixels[0])), _mm_cvtsi32_si128(int32_t(pixels[1]))),
        _mm_unpacklo_epi32(_mm_cvtsi32_si128(int32_t(pixels[2])), _mm_cvtsi32_si128(int32_t(pixels[3]))));
    const __m128i w01 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kWeights.w[index[0]])),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kWeights.w[index[1]])));
    const __m128i w23 = _mm_unpacklo_epi64(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(kWeights.w[index[2]])),
                                           _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kWeights.w[index[3]])));
    // Per point two partial sums (upper pair, lower pair), then their total.
    const __m128i s01 = _mm_shuffle_epi32(_mm_madd_epi16(_mm_unpacklo_epi8(p, zero), w01), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i s23 = _mm_shuffle_epi32(_mm_madd_epi16(_mm_unpackhi_epi8(p, zero), w23), _MM_SHUFFLE(3, 1, 2, 0));
    __m128i sum = _mm_srli_epi32(_mm_add_epi32(_mm_unpacklo_epi64(s01, s23), _mm_unpackhi_epi64(s01, s23)), 6);
    sum = _mm_or_si128(_mm_andnot_si128(none, sum), _mm_and_si128(none, fill));
    const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, zero), zero);
    return _mm_cvtsi128_si32(bytes);
}

// True when luma can go four points at a time: both neighbours exist and
// positions and stride fit 16-bit lanes.
bool lumaFourAtATime(const LumaReader& l)
{
    return l.right == 1 && l.down == l.stride && l.stride > 0 && l.stride <= 32767 && l.maxX <= 32767 &&
           l.maxY <= 32767;
}

// The luma points of row[0, count) into dst, four at a time (the same sums
// as LumaReader::sample); the last count % 4 are left to the caller.
void lumaFour(const LumaReader& l, const FISHEYE_Point2D* row, uint8_t* dst, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi32(int32_t(uint32_t(l.maxY) << 16 | uint32_t(l.maxX)));
    const __m128i seven = _mm_set1_epi16(7);
    const __m128i toOffset = _mm_set1_epi32(int32_t(uint32_t(l.stride) << 16 | 1u));
    const __m128i toIndex = _mm_set1_epi32(int32_t(8u << 16 | 1u));
    const __m128i fill = _mm_set1_epi32(kFillLuma);
    for (int32_t c = 0; c + 4 <= count; c += 4) {
        const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + c));
        const __m128i none = _mm_cmpeq_epi32(e, zero);
        const __m128i held = _mm_min_epi16(_mm_max_epi16(e, zero), limit);
        alignas(16) int32_t offset[4];
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(offset), _mm_madd_epi16(_mm_srli_epi16(held, 3), toOffset));
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_madd_epi16(_mm_and_si128(held, seven), toIndex));
        uint32_t pixels[4];
        for (int k = 0; k < 4; ++k) {
            uint16_t upper;
            uint16_t lower;
            std::memcpy(&upper, l.plane + offset[k], sizeof upper);
            std::memcpy(&lower, l.plane + offset[k] + l.stride, sizeof lower);
            pixels[k] = uint32_t(upper) | uint32_t(lower) << 16;
        }
        const int32_t four = weighFour(pixels, index, none, fill);
        std::memcpy(dst + c, &four, sizeof four);
    }
}

// Chroma points of one output row pair, four at a time: the entries at
// row[0], row[2], ... (the even luma columns), the chroma rule's four
// neighbours of each weighed like luma's (a lower row equal to the upper
// one when the luma row is even). Writes count / 4 * 4 points of du and dv;
// the rest are left to the caller. Both chroma planes share one stride.
void chromaFour(const LumaReader& l, const uint8_t* u, const uint8_t* v, int32_t stride, int32_t lastColumn,
                int32_t lastRow, const FISHEYE_Point2D* row, uint8_t* du, uint8_t* dv, int32_t count)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i limit = _mm_set1_epi32(int32_t(uint32_t(l.maxY) << 16 | uint32_t(l.maxX)));
    const __m128i last = _mm_set1_epi32(int32_t(uint32_t(lastRow) << 16 | uint32_t(lastColumn)));
    const __m128i seven = _mm_set1_epi16(7);
    const __m128i yOne = _mm_set1_epi32(int32_t(1u << 16));
    const __m128i xOne = _mm_set1_epi32(1);
    const __m128i xMask = _mm_set1_epi32(0xFFFF);
    const __m128i toOffset = _mm_set1_epi32(int32_t(uint32_t(stride) << 16 | 1u));
    const __m128i toIndex = _mm_set1_epi32(int32_t(8u << 16 | 1u));
    const __m128i fill = _mm_set1_epi32(kFillChroma);
    for (int32_t k = 0; k + 4 <= count; k += 4) {
        const FISHEYE_Point2D* at = row + 2 * k;
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + 4));
        const __m128i e = _mm_unpacklo_epi64(_mm_shuffle_epi32(a, _MM_SHUFFLE(2, 0, 2, 0)),
                                             _mm_shuffle_epi32(b, _MM_SHUFFLE(2, 0, 2, 0)));
        const __m128i none = _mm_cmpeq_epi32(e, zero);
        const __m128i held = _mm_min_epi16(_mm_max_epi16(e, zero), limit);
        const __m128i whole = _mm_srli_epi16(held, 3);  // (xi, yi)
        const __m128i half = _mm_srli_epi16(whole, 1);
        const __m128i first = _mm_min_epi16(half, last);  // (cx, cy)
        // (cx + 1, cy + 1 when yi is odd), each held to the plane.
        const __m128i step = _mm_or_si128(xOne, _mm_and_si128(whole, yOne));
        const __m128i second = _mm_min_epi16(_mm_add_epi16(half, step), last);  // (cx1, cy2)
        const __m128i upperRight = _mm_or_si128(_mm_and_si128(second, xMask), _mm_andnot_si128(xMask, first));
        const __m128i lowerLeft = _mm_or_si128(_mm_and_si128(first, xMask), _mm_andnot_si128(xMask, second));
        alignas(16) int32_t o00[4];
        alignas(16) int32_t o01[4];
        alignas(16) int32_t o10[4];
        alignas(16) int32_t o11[4];
        alignas(16) int32_t index[4];
        _mm_store_si128(reinterpret_cast<__m128i*>(o00), _mm_madd_epi16(first, toOffset));
        _mm_store_si128(reinterpret_cast<__m128i*>(o01), _mm_madd_epi16(upperRight, toOffset));
        _mm_store_si128(reinterpret_cast<__m128i*>(o10), _mm_madd_epi16(lowerLeft, toOffset));
        _mm_store_si128(reinterpret_cast<__m128i*>(o11), _mm_madd_epi16(second, toOffset));
        _mm_store_si128(reinterpret_cast<__m128i*>(index), _mm_madd_epi16(_mm_and_si128(held, seven), toIndex));
        uint32_t pu[4];
        uint32_t pv[4];
        for (int j = 0; j < 4; ++j) {
            pu[j] = uint32_t(u[o00[j]]) | uint32_t(u[o01[j]]) << 8 | uint32_t(u[o10[j]]) << 16 | uint32_t(u[o11[j]]) << 24;
            pv[j] = uint32_t(v[o00[j]]) | uint32_t(v[o01[j]]) << 8 | uint32_t(v[o10[j]]) << 16 | uint32_t(v[o11[j]]) << 24;
        }
        const int32_t fourU = weighFour(pu, index, none, fill);
        const int32_t fourV = weighFour(pv, index, none, fill);
        std::memcpy(du + k, &fourU, sizeof fourU);
        std::memcpy(dv + k, &fourV, sizeof fourV);
    }
}
#endif

struct ChromaReader {
    const uint8_t* plane;
    int32_t stride;
    int32_t lastColumn;
    int32_t lastRow;

    // e has been held to the luma limits already.
    uint8_t sample(int32_t x, int32_t y) const
    {
        const int32_t xi = x >> 3, fx = x & 7, yi = y >> 3, fy = y & 7;
        const int32_t cx = std::min(xi >> 1, lastColumn);
        const int32_t cx1 = std::min(cx + 1, lastColumn);
        const int32_t cy = std::min(yi >> 1, lastRow);
        const int32_t cy2 = (yi & 1) ? std::min(cy + 1, lastRow) : cy;
        const uint8_t* upper = plane + cy * stride;
        const uint8_t* lower = plane + cy2 * stride;
        const int32_t a = 8 * upper[cx] + fy * (lower[cx] - upper[cx]);
        const int32_t b = 8 * upper[cx1] + fy * (lower[cx1] - upper[cx1]);
        return static_cast<uint8_t>(((8 - fx) * a + fx * b) >> 6);
    }
};

}  // namespace

int ALG_DeWarpGeneral(const CoordinateMap* map, const FISHEYE_Img* in, FISHEYE_Img* out)
{
    const int32_t wo = out->width[0];
    const int32_t ho = out->height[0];
    const int32_t w = in->width[0];
    const int32_t h = in->height[0];
    const LumaReader luma{in->plane[0], in->stride[0], positionLimit(w), positionLimit(h),
                          w >= 2 ? 1 : 0, h >= 2 ? in->stride[0] : 0};
    const FISHEYE_Point2D* entries = map->points;

#if defined(__SSE2__)
    const bool four = lumaFourAtATime(luma);
#else
    const bool four = false;
#endif
    for (int32_t r = 0; r < ho; ++r) {
        uint8_t* dst = out->plane[0] + r * out->stride[0];
        const FISHEYE_Point2D* row = entries + r * wo;
        int32_t c = 0;
#if defined(__SSE2__)
        if (four) {
            lumaFour(luma, row, dst, wo);
            c = wo & ~3;
        }
#endif
        for (; c < wo; ++c) dst[c] = luma.sample(row[c]);
    }

    const ChromaReader u{in->plane[1], in->stride[1], std::max(in->width[1] - 1, 0), std::max(in->height[1] - 1, 0)};
    const ChromaReader v{in->plane[2], in->stride[2], std::max(in->width[2] - 1, 0), std::max(in->height[2] - 1, 0)};
#if defined(__SSE2__)
    const bool chromaFast = four && in->stride[1] == in->stride[2] && in->stride[1] > 0 && in->stride[1] <= 32767 &&
                            in->width[1] >= 1 && in->height[1] >= 1;
#endif
    for (int32_t r = 0; r < ho; r += 2) {
        uint8_t* du = out->plane[1] + (r >> 1) * out->stride[1];
        uint8_t* dv = out->plane[2] + (r >> 1) * out->stride[2];
        const FISHEYE_Point2D* row = entries + r * wo;
        int32_t start = 0;
#if defined(__SSE2__)
        if (chromaFast) {
            // Four points read eight entries: only where the row holds them.
            const int32_t count = (wo / 2) & ~3;
            chromaFour(luma, in->plane[1], in->plane[2], in->stride[1], u.lastColumn, u.lastRow, row, du, dv, count);
            start = 2 * (count & ~3);
        }
#endif
        for (int32_t c = start; c < wo; c += 2) {
            const FISHEYE_Point2D e = row[c];
            if (noSource(e)) {
                du[c >> 1] = kFillChroma;
                dv[c >> 1] = kFillChroma;
                continue;
            }
            const int32_t x = std::clamp<int32_t>(e.x, 0, luma.maxX);
            const int32_t y = std::clamp<int32_t>(e.y, 0, luma.maxY);
            du[c >> 1] = u.sample(x, y);
            dv[c >> 1] = v.sample(x, y);
        }
    }
    return 0;
}

}  // namespace Talvo::Fisheye
