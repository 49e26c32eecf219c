#include "fisheye/CoordinateMap.h"

#include <algorithm>
#include <cstring>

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

    for (int32_t r = 0; r < ho; ++r) {
        uint8_t* dst = out->plane[0] + r * out->stride[0];
        const FISHEYE_Point2D* row = entries + r * wo;
        for (int32_t c = 0; c < wo; ++c) dst[c] = luma.sample(row[c]);
    }

    const ChromaReader u{in->plane[1], in->stride[1], std::max(in->width[1] - 1, 0), std::max(in->height[1] - 1, 0)};
    const ChromaReader v{in->plane[2], in->stride[2], std::max(in->width[2] - 1, 0), std::max(in->height[2] - 1, 0)};
    for (int32_t r = 0; r < ho; r += 2) {
        uint8_t* du = out->plane[1] + (r >> 1) * out->stride[1];
        uint8_t* dv = out->plane[2] + (r >> 1) * out->stride[2];
        const FISHEYE_Point2D* row = entries + r * wo;
        for (int32_t c = 0; c < wo; c += 2) {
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
