// Planar YUV 4:2:0 (limited-range BT.601) to blue-green-red pixels, in 13-bit
// fixed point: B = (RGB_Y[Y] + B_U[U]) >> 13, G = (RGB_Y[Y] - G_U[U] -
// G_V[V]) >> 13, R = (RGB_Y[Y] + R_V[V]) >> 13, each clamped to 0..255, where
// RGB_Y[i] = (i - 16) * 9535, B_U[i] = (i - 128) * 16531, G_U[i] = (i - 128)
// * 3203, G_V[i] = (i - 128) * 6660, R_V[i] = (i - 128) * 13074. Each chroma
// sample serves the 2 x 2 luma samples over it; an odd last column or row
// uses the chroma sample of its pair.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

namespace Talvo::Play {

// Fills the converters' tables (once; the converters call it themselves).
void colorspace_init();

// dst receives width x height pixels of 3 bytes (B, G, R) with dstStride
// pixels per row. A negative height reads the source bottom-up, so the last
// source row lands first.
void yv12_to_rgb24_c(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                     int yStride, int uvStride, int width, int height);
// The same with 4 bytes per pixel (B, G, R, 0).
void yv12_to_rgb32_c(uint8_t* dst, int dstStride, const uint8_t* y, const uint8_t* u, const uint8_t* v,
                     int yStride, int uvStride, int width, int height);

}  // namespace Talvo::Play
