// Picture post-processing beside the dewarp library: deinterlacing (weave two
// fields and smooth the combing), a fixed luma stretch curve, rotation by a
// quarter, half or three quarters of a turn, and brightness, contrast, hue
// and saturation. Planar YUV 4:2:0 pictures with 8-bit samples; chroma planes
// are half the luma width and height. No allocation, no state but the hue
// tables (filled once).
#pragma once

#include <cstdint>

extern "C" {

struct POSTPROCESS_Picture {
    uint8_t* plane[3];  // Y, U, V
    int32_t width;      // luma pixels per row
    int32_t height;     // luma rows
    int32_t stride[3];  // bytes per row of Y, U, V
};

// Weaves top and bottom into out (rows of top to the even rows), then filters
// the combing by method (4: all planes, 2: luma only, else none), stretches
// out's luma when stretch is set, and rotates a copy of out into rotated when
// rotation is 1, 2 or 4 and rotated is given. 0; -1 for a null record or
// plane; the rotation's negative result.
int32_t POSTPROCESS_deInterlace(const POSTPROCESS_Picture* top, const POSTPROCESS_Picture* bottom,
                                POSTPROCESS_Picture* out, POSTPROCESS_Picture* rotated, int32_t method,
                                int32_t rotation, int32_t stretch);

// Rotates src clockwise into dst: type 1 a quarter turn, 2 half a turn, 4
// three quarters. dst's sizes must be src's (swapped for 1 and 4) and its
// luma rows packed. Every sample is written, also beyond the last whole 8 x 8
// block. 0; -1 null or shared records or planes; -2 sizes; -3 another type.
int32_t POSTPROCESS_rotate(const POSTPROCESS_Picture* src, POSTPROCESS_Picture* dst, int32_t type);

// Maps width x height luma samples through the stretch curve into dst (into
// src when dst is null). 0, or -1 for a null src or a size below 1.
int32_t POSTPROCESS_lumaStretch(uint8_t* src, uint8_t* dst, int32_t width, int32_t height, int32_t stride);

// dst[i] = clamp(offset + ((gain * src[i] + 64) >> 7)) for i < length; gain
// 128 and offset 0 copy.
void POSTPROCESS_adjust_lum(const uint8_t* src, uint8_t* dst, int32_t length, int32_t gain, int32_t offset);

// Turns each chroma pair by hue degrees (clamped to -180..180) and scales it
// by saturation / 64; rows are stride bytes apart in all four planes, width
// samples of each are done (at least one).
void POSTPROCESS_adjust_hueSat(const uint8_t* uIn, const uint8_t* vIn, uint8_t* uOut, uint8_t* vOut,
                               int32_t stride, int32_t width, int32_t rows, int32_t hue, int32_t saturation);

}  // extern "C"

namespace Talvo::Fisheye {

// Rotation types of POSTPROCESS_rotate.
enum RotateType : int32_t { kRotate90 = 1, kRotate180 = 2, kRotate270 = 4 };
// Deinterlace filter methods.
enum DeinterlaceMethod : int32_t { kDeinterlaceLumaFilter = 2, kDeinterlaceFullFilter = 4 };

// Neutral colour settings.
constexpr int32_t kNeutralGain = 128;
constexpr int32_t kNeutralSaturation = 64;
constexpr int32_t kHueLimit = 180;

// The stretch curve and the hue tables (361 entries, index hue + 180).
const uint8_t* LumaStretchCurve();
const int32_t* HueSinTable();
const int32_t* HueCosTable();

}  // namespace Talvo::Fisheye
