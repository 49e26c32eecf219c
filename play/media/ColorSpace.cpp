/*
 * Converts planar YUV to packed pixels with five 256-entry tables, so that each pixel costs only
 * additions, shifts and clamps. Both public converters wrap one template, which fills the tables
 * on first use and then writes the destination rows in order. After that one filling the tables
 * are only read, so conversions on several threads share them without a lock.
 */
#include "play/media/ColorSpace.h"

#include <mutex>

namespace Talvo::Play {

namespace {

// The scales are the factors times 2^13 with the fraction dropped: 1.164 * 8192 = 9535.5 gives
// 9535.
constexpr int kFixedBits = 13;
constexpr int kLumaBlack = 16;
constexpr int kChromaZero = 128;
constexpr int kLumaScale = 9535;      // 1.164
constexpr int kBlueFromU = 16531;     // 2.018
constexpr int kGreenFromU = 3203;     // 0.391
constexpr int kGreenFromV = 6660;     // 0.813
constexpr int kRedFromV = 13074;      // 1.596

int RGB_Y[256];
int B_U[256];
int G_U[256];
int G_V[256];
int R_V[256];

// Sums do leave the byte range: Y = 255 with U = 255 gives (2278865 + 2099437) >> 13 = 534 for
// blue, stored as 255.
uint8_t clamp(int value)
{
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

template <int Bytes>
void convert(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v, int yStride,
             int uvStride, int width, int height)
{
    colorspace_init();
    const bool flip = height < 0;
    const int rows = flip ? -height : height;
    for (int row = 0; row < rows; ++row) {
        // Only the source is mirrored: with height -4, output row 0 reads luma row 3 and chroma
        // row 1.
        const int source = flip ? rows - 1 - row : row;
        const uint8_t* yRow = y + static_cast<ptrdiff_t>(source) * yStride;
        const uint8_t* uRow = u + static_cast<ptrdiff_t>(source / 2) * uvStride;
        const uint8_t* vRow = v + static_cast<ptrdiff_t>(source / 2) * uvStride;
        uint8_t* out = dst + static_cast<ptrdiff_t>(row) * dstStride * Bytes;
        for (int x = 0; x < width; ++x) {
            const int luma = RGB_Y[yRow[x]];
            const int cu = uRow[x / 2];
            const int cv = vRow[x / 2];
            out[0] = clamp((luma + B_U[cu]) >> kFixedBits);
            out[1] = clamp((luma - G_U[cu] - G_V[cv]) >> kFixedBits);
            out[2] = clamp((luma + R_V[cv]) >> kFixedBits);
            if constexpr (Bytes == 4) {
                out[3] = 0;
            }
            out += Bytes;
        }
    }
}

}  // namespace

void colorspace_init()
{
    static std::once_flag once;
    std::call_once(once, [] {
        for (int i = 0; i < 256; ++i) {
            RGB_Y[i] = (i - kLumaBlack) * kLumaScale;
            B_U[i] = (i - kChromaZero) * kBlueFromU;
            G_U[i] = (i - kChromaZero) * kGreenFromU;
            G_V[i] = (i - kChromaZero) * kGreenFromV;
            R_V[i] = (i - kChromaZero) * kRedFromV;
        }
    });
}

void yv12_to_rgb24_c(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                     int yStride, int uvStride, int width, int height)
{
    convert<3>(dst, dstStride, y, u, v, yStride, uvStride, width, height);
}

void yv12_to_rgb32_c(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                     int yStride, int uvStride, int width, int height)
{
    convert<4>(dst, dstStride, y, u, v, yStride, uvStride, width, height);
}

}  // namespace Talvo::Play
