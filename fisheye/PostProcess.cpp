/*
 * Post-processes planar YUV pictures through independent C entry points that share a fixed luma
 * curve and a pair of hue tables. Deinterlacing is the one chained path: it weaves two fields into
 * the output, smooths the odd rows in place, stretches the luma and finally passes the result to
 * the rotation entry point. Rotation moves whole 8 x 8 blocks first and then the samples left over
 * at the edges. The hue tables are filled on first use; everything else works only on the caller's
 * buffers.
 */
#include "fisheye/PostProcess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace Talvo::Fisheye {

namespace {

// Indexed directly by an 8-bit sample, so 256 entries make a range check needless.
constexpr uint8_t YChange[256] = {
    0,   0,   1,   1,   2,   2,   3,   4,   4,   5,   6,   6,   7,   8,   8,   9,   10,  10,  11,  12,  12,  13,
    14,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  27,  28,  29,  30,  31,  32,  33,  34,  35,
    36,  37,  39,  40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  51,  52,  53,  54,  55,  56,  57,  58,  59,
    60,  61,  63,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  75,  76,  77,  78,  79,  80,  81,  82,  83,
    84,  85,  87,  88,  89,  90,  91,  92,  93,  94,  95,  96,  97,  99,  100, 101, 102, 103, 104, 105, 106, 107,
    108, 109, 111, 112, 113, 114, 115, 116, 117, 118, 119, 120, 121, 123, 124, 125, 126, 127, 128, 129, 130, 131,
    132, 133, 135, 136, 137, 138, 139, 140, 141, 142, 143, 144, 145, 147, 148, 149, 150, 151, 152, 153, 154, 155,
    156, 157, 159, 160, 161, 162, 163, 164, 165, 166, 167, 168, 169, 171, 172, 173, 174, 175, 176, 177, 178, 179,
    180, 181, 183, 184, 185, 186, 187, 188, 189, 190, 191, 192, 193, 195, 196, 197, 198, 199, 200, 201, 202, 203,
    204, 205, 207, 208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 219, 220, 221, 222, 223, 224, 225, 226, 227,
    228, 229, 231, 232, 233, 234, 235, 236, 237, 238, 239, 240, 241, 241, 242, 243, 243, 244, 245, 245, 246, 247,
    247, 248, 249, 249, 250, 251, 251, 252, 253, 253, 254, 254, 255, 255};

// One entry per whole degree from -180 to 180, both ends included: 361.
constexpr int kHueEntries = 2 * kHueLimit + 1;
// The value of pi the tables were made with; it keeps the extremes at 127.
constexpr double kTablePi = 3.1415926;
constexpr int kBlock = 8;

// Sine and cosine in units of 1/128, cut towards zero. Index 180 is hue 0 with sine 0 and cosine
// 128, which leaves chroma unchanged after the shift by 7.
struct HueTables {
    int32_t sinTab[kHueEntries];
    int32_t cosTab[kHueEntries];
};

// Filled by the first caller while other threads wait in call_once; after that the tables are only
// read. They have static storage, so pointers into them stay valid after the call.
const HueTables& Tables()
{
    static HueTables tables;
    static std::once_flag once;
    std::call_once(once, [] {
        for (int k = 0; k < kHueEntries; ++k) {
            double x = (k - kHueLimit) * kTablePi / 180.0;
            tables.sinTab[k] = static_cast<int32_t>(std::sin(x) * 128.0);
            tables.cosTab[k] = static_cast<int32_t>(std::cos(x) * 128.0);
        }
    });
    return tables;
}

// A plain cast would wrap, turning 256 into 0.
inline uint8_t Clamp8(int v) { return static_cast<uint8_t>(std::clamp(v, 0, 255)); }

// Filters the odd rows of a woven plane from row 3 on, in place.
void FilterPlane(uint8_t* p, int rows, int width, int pitch)
{
    // Planes of fewer than 7 rows are left as woven.
    if (rows - 3 < 4)
        return;
    // Only odd rows change, so the neighbours directly above and below are still the woven ones.
    // The row two above is itself odd and, from row 5 on, has already been filtered; the order of
    // rows therefore affects the result.
    for (int r = 3; r == 3 || r < rows - 3; r += 2) {
        uint8_t* row = p + static_cast<ptrdiff_t>(r) * pitch;
        const uint8_t* up2 = row - 2 * pitch;
        const uint8_t* up1 = row - pitch;
        const uint8_t* dn1 = row + pitch;
        const uint8_t* dn2 = row + 2 * pitch;
        for (int x = 0; x < width; ++x) {
            // The weights -5, 8, 10, 8, -5 add up to 16, so flat areas keep their value. With odd
            // rows at 200 between even rows at 100, row 3 gives 0 + 8 * 200 = 1600, and >> 4 makes
            // it 100: the comb is gone.
            int v = 5 * (2 * row[x] - up2[x] - dn2[x]) + 8 * (up1[x] + dn1[x]);
            row[x] = Clamp8(v >> 4);
        }
    }
}

void WeaveRows(const uint8_t* top, int topStride, const uint8_t* bottom, int bottomStride, uint8_t* out,
               int outStride, int pairs, int width)
{
    // A negative width would become a huge size in memcpy.
    if (width <= 0)
        return;
    for (int i = 0; i < pairs; ++i) {
        std::memcpy(out + static_cast<ptrdiff_t>(2 * i) * outStride, top + static_cast<ptrdiff_t>(i) * topStride,
                    width);
        std::memcpy(out + static_cast<ptrdiff_t>(2 * i + 1) * outStride,
                    bottom + static_cast<ptrdiff_t>(i) * bottomStride, width);
    }
}

// Where a source sample (row y, column x) of a w x h plane lands.
inline void RotatedPos(int type, int w, int h, int x, int y, int& row, int& col)
{
    switch (type) {
    case kRotate90: row = x; col = h - 1 - y; break;
    case kRotate180: row = h - 1 - y; col = w - 1 - x; break;
    default: row = w - 1 - x; col = y; break;
    }
}

// The 8 x 8 block moves; (r, c) are row and column inside the block.
void matrix_rotate_8x8_right90_c(const uint8_t* s, int ss, uint8_t* d, int ds)
{
    for (int r = 0; r < kBlock; ++r)
        for (int c = 0; c < kBlock; ++c)
            d[r * ds + c] = s[(kBlock - 1 - c) * ss + r];
}
void matrix_rotate_8x8_right180_c(const uint8_t* s, int ss, uint8_t* d, int ds)
{
    for (int r = 0; r < kBlock; ++r)
        for (int c = 0; c < kBlock; ++c)
            d[r * ds + c] = s[(kBlock - 1 - r) * ss + (kBlock - 1 - c)];
}
void matrix_rotate_8x8_right270_c(const uint8_t* s, int ss, uint8_t* d, int ds)
{
    for (int r = 0; r < kBlock; ++r)
        for (int c = 0; c < kBlock; ++c)
            d[r * ds + c] = s[c * ss + (kBlock - 1 - r)];
}

// Where block (row i, column j) of a w x h plane lands: at its exact rotated
// place, counted from the far edge of the whole plane. Counted from the far
// edge of the whole blocks instead, a plane whose size is no multiple of 8
// would come out shifted by the remainder with its last rows or columns
// never written (the 540-row chroma planes of a 1080-row picture: four
// stale columns after a quarter turn, the colours off the luma by four
// pixels); the samples beyond the last whole block are then rotated one by
// one beside the blocks.
void get_rotate_pos_right90(int i, int j, int w, int h, int& dx, int& dy)
{
    (void)w;
    // With h = 540, block row 0 lands at column 532 and the last whole one, row 66, at column 4.
    // Columns 0 to 3 are left for the single samples.
    dx = h - kBlock * (i + 1);
    dy = kBlock * j;
}
void get_rotate_pos_right180(int i, int j, int w, int h, int& dx, int& dy)
{
    dx = w - kBlock * (j + 1);
    dy = h - kBlock * (i + 1);
}
void get_rotate_pos_right270(int i, int j, int w, int h, int& dx, int& dy)
{
    (void)h;
    dx = kBlock * i;
    // With w = 20 the two block columns land at rows 12 and 4, leaving rows 0 to 3 for the single
    // samples.
    dy = w - kBlock * (j + 1);
}

// Rotates a w x h plane: whole blocks at their exact rotated places, then
// the columns and rows beyond the last whole block sample by sample.
void RotatePlane(const uint8_t* src, int ss, uint8_t* dst, int ds, int w, int h, int type)
{
    if (w <= 0 || h <= 0)
        return;
    // Either count may be 0 for a plane smaller than a block; the single-sample loops then do all
    // the work.
    const int nW = w / kBlock;
    const int nH = h / kBlock;
    auto move = type == kRotate90    ? matrix_rotate_8x8_right90_c
                : type == kRotate180 ? matrix_rotate_8x8_right180_c
                                     : matrix_rotate_8x8_right270_c;
    auto place = type == kRotate90    ? get_rotate_pos_right90
                 : type == kRotate180 ? get_rotate_pos_right180
                                      : get_rotate_pos_right270;
    for (int i = 0; i < nH; ++i) {
        for (int j = 0; j < nW; ++j) {
            int dx = 0;
            int dy = 0;
            place(i, j, w, h, dx, dy);
            move(src + static_cast<ptrdiff_t>(kBlock * i) * ss + kBlock * j, ss,
                 dst + static_cast<ptrdiff_t>(dy) * ds + dx, ds);
        }
    }
    auto one = [&](int x, int y) {
        int row = 0;
        int col = 0;
        RotatedPos(type, w, h, x, y, row, col);
        dst[static_cast<ptrdiff_t>(row) * ds + col] = src[static_cast<ptrdiff_t>(y) * ss + x];
    };
    // The right strip is done over the full height and the bottom strip only below the blocks, so
    // the corner is not written twice. A 20 x 12 plane takes 128 samples in blocks, 48 on the
    // right and 64 below, 240 in all.
    for (int y = 0; y < h; ++y)
        for (int x = kBlock * nW; x < w; ++x)
            one(x, y);
    for (int y = kBlock * nH; y < h; ++y)
        for (int x = 0; x < kBlock * nW; ++x)
            one(x, y);
}

}  // namespace

// The three pointers lead to static tables that the caller must not free; asking for either hue
// table fills both.
const uint8_t* LumaStretchCurve() { return YChange; }
const int32_t* HueSinTable() { return Tables().sinTab; }
const int32_t* HueCosTable() { return Tables().cosTab; }

}  // namespace Talvo::Fisheye

using namespace Talvo::Fisheye;

extern "C" {

int32_t POSTPROCESS_deInterlace(const POSTPROCESS_Picture* top, const POSTPROCESS_Picture* bottom,
                                POSTPROCESS_Picture* out, POSTPROCESS_Picture* rotated, int32_t method,
                                int32_t rotation, int32_t stretch)
{
    if (top == nullptr || bottom == nullptr || out == nullptr)
        return -1;
    for (int p = 0; p < 3; ++p)
        if (top->plane[p] == nullptr || bottom->plane[p] == nullptr || out->plane[p] == nullptr)
            return -1;
    // The sizes come from the fields and not from out, and the width from top alone, so both
    // fields must have the same width and each must hold half of the rows.
    const int rows = top->height + bottom->height;
    const int w = top->width;
    if (rows >= 2)
        WeaveRows(top->plane[0], top->stride[0], bottom->plane[0], bottom->stride[0], out->plane[0],
                  out->stride[0], rows / 2, w);
    // Each luma pair covers two rows and chroma has half the rows, hence a quarter: two 540-row
    // fields give 540 luma pairs and 270 chroma pairs.
    if (rows >= 4)
        for (int p = 1; p < 3; ++p)
            WeaveRows(top->plane[p], top->stride[p], bottom->plane[p], bottom->stride[p], out->plane[p],
                      out->stride[p], rows / 4, w / 2);
    if (method == kDeinterlaceFullFilter || method == kDeinterlaceLumaFilter) {
        FilterPlane(out->plane[0], rows, w, out->stride[0]);
        if (method == kDeinterlaceFullFilter)
            for (int p = 1; p < 3; ++p)
                FilterPlane(out->plane[p], rows / 2, w / 2, out->stride[p]);
    }
    // Runs after the filter, which therefore sees unstretched samples. This step goes by out's own
    // width and height, so the caller must have set them.
    if (stretch != 0)
        POSTPROCESS_lumaStretch(out->plane[0], nullptr, out->width, out->height, out->stride[0]);
    if ((rotation == kRotate90 || rotation == kRotate180 || rotation == kRotate270) && rotated != nullptr) {
        // Copies only the record; the planes are still out's, so the rotation sees the filtered
        // and stretched samples. If it fails, out is already complete.
        POSTPROCESS_Picture copy = *out;
        int32_t result = POSTPROCESS_rotate(&copy, rotated, rotation);
        if (result < 0)
            return result;
    }
    return 0;
}

int32_t POSTPROCESS_rotate(const POSTPROCESS_Picture* src, POSTPROCESS_Picture* dst, int32_t type)
{
    if (src == nullptr || dst == nullptr || src == dst)
        return -1;
    if (type == kRotate90 || type == kRotate270) {
        if (src->height != dst->width || src->width != dst->height)
            return -2;
    } else if (type == kRotate180) {
        if (src->width != dst->width || src->height != dst->height)
            return -2;
    } else {
        return -3;
    }
    // Refuses a destination whose luma rows are padded; the chroma strides are not tested.
    if (dst->width < dst->stride[0])
        return -2;
    const int w = src->width;
    const int h = src->height;
    for (int p = 0; p < 3; ++p) {
        // Tested plane by plane inside the loop, so a -1 caused by a chroma plane comes after the
        // luma has been written.
        if (src->plane[p] == nullptr || dst->plane[p] == nullptr || src->plane[p] == dst->plane[p])
            return -1;
        const int pw = p == 0 ? w : w / 2;
        const int ph = p == 0 ? h : h / 2;
        RotatePlane(src->plane[p], src->stride[p], dst->plane[p], dst->stride[p], pw, ph, type);
    }
    return 0;
}

int32_t POSTPROCESS_lumaStretch(uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride)
{
    if (src == nullptr || width < 1 || height < 1)
        return -1;
    // Source and destination share one stride, and bytes beyond width in each row are not touched.
    uint8_t* d = dst != nullptr ? dst : src;
    for (int y = 0; y < height; ++y) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(y) * stride;
        for (int x = 0; x < width; ++x)
            d[row + x] = YChange[src[row + x]];
    }
    return 0;
}

// Adding 64, half of 128, rounds to nearest: gain 192 turns sample 101 into 19392 + 64 = 19456,
// and >> 7 gives 152 for the exact 151.5. The offset is added unscaled, and the clamp comes last.
void POSTPROCESS_adjust_lum(const uint8_t* src, uint8_t* dst, int32_t length, int32_t gain, int32_t offset)
{
    if (src == nullptr || dst == nullptr)
        return;
    for (int32_t i = 0; i < length; ++i)
        dst[i] = Clamp8(offset + ((gain * src[i] + 64) >> 7));
}

void POSTPROCESS_adjust_hueSat(const uint8_t* uIn, const uint8_t* vIn, uint8_t* uOut, uint8_t* vOut,
                               int32_t stride, int32_t width, int32_t rows, int32_t hue, int32_t saturation)
{
    const HueTables& tables = Tables();
    // The clamp keeps the index within 0 to 360.
    const int k = std::clamp(hue, -kHueLimit, kHueLimit) + kHueLimit;
    const int s = tables.sinTab[k];
    const int c = tables.cosTab[k];
    // The product is taken in 64 bits so that it cannot overflow and slip past the test.
    if (static_cast<int64_t>(rows) * stride <= 0 || uIn == nullptr || vIn == nullptr || uOut == nullptr ||
        vOut == nullptr)
        return;
    const int samples = std::max(width, 1);
    for (int r = 0; r < rows; ++r) {
        const ptrdiff_t row = static_cast<ptrdiff_t>(r) * stride;
        for (int x = 0; x < samples; ++x) {
            // Both samples are read before either is written, so the outputs may be the input
            // planes themselves.
            const int u = uIn[row + x] - 128;
            const int v = vIn[row + x] - 128;
            // Hue 90 has sine 127 and cosine 0: u = 64, v = 0 turns into uRot = 0 and vRot = -63.
            // At saturation 64 the stored pair is 128 and 65.
            const int uRot = ((u * c) >> 7) + ((v * s) >> 7);
            const int vRot = ((v * c) >> 7) - ((u * s) >> 7);
            // Saturation scales the distance from the neutral 128, so 0 gives grey and strong
            // settings are cut off at 0 and 255.
            uOut[row + x] = Clamp8(((uRot * saturation) >> 6) + 128);
            vOut[row + x] = Clamp8(((vRot * saturation) >> 6) + 128);
        }
    }
}

}  // extern "C"
