// The engine's own MPEG-4 Part 2 (Visual) decoder, reached through four plain
// entry points. One compressed frame per call: the start-code headers that
// precede one video object plane, then the plane itself, decoded straight
// into the reference frame handed with it.
//
// Decoded: I- and P-VOPs (one or four vectors, half-sample motion, rounding
// control, intra DC/AC prediction, H.263 and MPEG quantisation with default
// or downloaded matrices, interlaced field DCT and field motion, resync
// markers with video packet headers, S-VOPs of sprite-less layers as
// P-VOPs). Quarter-sample vectors are compensated at whole-sample precision.
// B-VOPs are not decoded: the reference picture is shown again. Refused:
// sprites, complexity estimation, reduced resolution, scalability, grayscale
// shape with MPEG quantisation. Output is planar YUV 4:2:0 only.
//
// The decoder holds at most one frame of the caller's pool: the frame of its
// reference picture (in-use flag 1); every other frame handed with a call is
// given back (flag 0) before the call returns or becomes the new reference.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include "play/media/DecodeTypes.h"

extern "C" {

// Builds the process-wide tables (variable-length codes, block kernels) once;
// the options are ignored. Runs before the first open (Open runs it too).
void MP4_Dec_Init(const void* options);

// A decoder for the open size (0 stands for 2000; the first VOL header sets
// the real size), or null when param is null or memory is short.
void* MP4_Dec_Open(DEC_OPEN_PARAM* param);

// -1 for null arguments or a failed frame (both frames given back, the
// reference forgotten); the input length with no picture when a VOP comes
// before any VOL header; otherwise the bytes consumed up to the end of the
// VOP, with the picture described in output.
int MP4_Dec_Decode(void* handle, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output);

// Frees the decoder; 0, also for null. In-use flags are left as they are.
int MP4_Dec_Close(void* handle);

}  // extern "C"
