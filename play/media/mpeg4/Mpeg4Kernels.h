// Block kernels of the MPEG-4 decoder, reached through one process-wide
// table that MP4_Dec_Init fills with the portable versions (processor-
// specific ones can take their places without touching the decoder).
//
// The inverse DCT is a separable integer transform, rows first: each row
// pair (0/4, 1/7, 2/6, 3/5) has its own seven constants and each row its own
// rounder, and rows report whether they hold anything; the column pass works
// with tan(pi/16), tan(pi/8), tan(3pi/16) and cos(pi/4) in fixed point and
// reads fewer rows when the lower ones report nothing.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

namespace Talvo::Play::Mpeg4 {

// Half-sample interpolation kinds, by the vector's half-sample bits.
enum Interpolation : int {
    INTERP_COPY = 0,
    INTERP_HORIZONTAL = 1,
    INTERP_VERTICAL = 2,
    INTERP_BOTH = 3,
};

struct Kernels {
    // In place, 64 coefficients in raster order.
    void (*idct)(int16_t* block);
    // Intra inverse quantisation of 64 levels (raster order) into
    // coefficients: DC times dcScaler, AC by the H.263 or the MPEG rule
    // (matrix in raster order), each clamped to -2048..2047.
    void (*dequantH263Intra)(int16_t* coefficients, const int16_t* levels, int32_t quant, int32_t dcScaler);
    void (*dequantMpegIntra)(int16_t* coefficients, const int16_t* levels, int32_t quant, int32_t dcScaler,
                             const uint8_t* matrix);
    // An 8x8 block of 16-bit values into (or added to) 8-bit samples,
    // clamped to 0..255.
    void (*copyBlock)(uint8_t* dst, const int16_t* src, int32_t stride);
    void (*addBlock)(uint8_t* dst, const int16_t* src, int32_t stride);
    // 8x8 and 8x4 predictions from the reference, by Interpolation, with
    // the VOP's rounding type; source and destination share the stride.
    void (*predict8x8[4])(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t rounding);
    void (*predict8x4[4])(uint8_t* dst, const uint8_t* src, int32_t stride, int32_t rounding);
};

// The table; valid once MP4_Dec_Init ran.
const Kernels& GetKernels();
void BuildKernels();

// The portable inverse DCT (also for tests).
void IdctPortable(int16_t* block);

}  // namespace Talvo::Play::Mpeg4
