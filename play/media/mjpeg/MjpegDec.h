// The engine's own Motion JPEG decoder, reached through four plain entry
// points: one JPEG image per frame (sequential DCT, Huffman coding, 8-bit
// samples, three components sampled 4:4:4, 4:2:2 or 4:2:0), decoded straight
// into the reference frame handed with it and always put out as planar YUV
// 4:2:0 (4:2:2 keeps the even chroma rows, 4:4:4 the even rows and columns).
// There are no built-in Huffman tables: a frame uses the tables of its own
// segments or of earlier frames. Progressive, lossless, hierarchical and
// arithmetic-coded images, other precisions and other samplings (one
// component included) are refused.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include "play/media/DecodeTypes.h"

extern "C" {

// Does nothing; the loader calls it once.
void MJPEG_Dec_Init(const void* options);

// A decoder with no Huffman tables yet, or null when memory is short. The
// argument is not read.
void* MJPEG_Dec_Open(DEC_OPEN_PARAM* param);

// Decodes one frame into input->pRefFrame: the bytes from the start-of-image
// marker to where decoding stopped, or -1. The output's planes, strides and
// index are written in every case; its sizes and useful flag only when a
// picture came out. Handle and records must not be null.
int MJPEG_Dec_Decode(void* handle, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output);

// Frees the decoder and its tables; 0.
int MJPEG_Dec_Close(void* handle);

}  // extern "C"

#include <cstdint>

namespace Talvo::Play::Mjpeg {

// The decoder's inverse transform of one block of 64 dequantised
// coefficients (raster order, DC with the 1024 level offset) into 8x8 samples
// clamped to 0..255.
void TransformBlock(const int16_t* coefficients, uint8_t* samples);

}  // namespace Talvo::Play::Mjpeg
