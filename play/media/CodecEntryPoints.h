// The codec entry points behind the video decoder classes: plain functions
// over an opaque handle, bound once per process into the decoders' function
// tables. H.264 and H.265 decode with libavcodec straight into the reference
// frame handed with each packet:
//
// - the frame is taken when the codec asks for a picture buffer for the
//   packet it came with (tagged through the codec context, so frame threads
//   take the right one); its in-use flag is REF_FRAME_HELD while the codec
//   keeps the picture and REF_FRAME_RELEASED once it gives it back (that may
//   happen on a codec thread);
// - a codec running frame threads asks for the buffer after the call that
//   brought the packet has returned, so there the handed frame is marked held
//   at once and given back by a later call when the codec passed the packet
//   without taking it;
// - a picture that would not fit the handed frame, or that is not 8-bit
//   4:2:0, is refused: the call returns -1.
//
// Each handle is used by one thread at a time; the H.264 opens and closes of
// the process are serialised on one mutex.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

#include "play/media/DecodeTypes.h"

extern "C" {

// What the H.264 decoder class passes to H264_Dec_Open; only the thread count
// is read (limited to 1..8).
struct H264_OPEN_PARAM {
    int32_t nThreadNum;
    int32_t nReserved;  // 1
    int64_t reserved[2];
};

// Codec threading kinds of HEVC_OPEN_PARAM::nThreadType.
enum HevcThreadType : int32_t {
    HEVC_THREAD_FRAME = 1,
    HEVC_THREAD_SLICE = 2,  // any other value: both
};

struct HEVC_OPEN_PARAM {
    int32_t nThreadNum;
    int32_t nThreadType;     // HevcThreadType
    int32_t nCheckSum;       // not read: the stock decoder has no such option
    int32_t nTemporalLayer;  // not read: the stock decoder has no such option
    int32_t nReserved;
};

// The first three fields of DEC_INPUT_PARAM.
struct HEVC_DEC_INPUT {
    DEC_REF_FRAME* pRefFrame;
    unsigned char* pData;
    int32_t nLength;
};

// Result of Hevc_Dec_Decode for an empty packet that gave no picture.
constexpr int32_t kHevcNoPicture = -5;

static_assert(sizeof(H264_OPEN_PARAM) == 24);
static_assert(sizeof(HEVC_OPEN_PARAM) == 20);
static_assert(sizeof(HEVC_DEC_INPUT) == 24);

// 0; prepares the process-wide H.264 lock (called once by the loader).
int H264_Dec_Init(const void* unused);
// A handle, or null when param is null or the codec cannot be opened.
void* H264_Dec_Open(H264_OPEN_PARAM* param);
// -1 for a null handle or output; otherwise the bytes consumed (the whole
// packet), 0 when no codec call was made or for a drain, or a negative
// codec error. An input without reference frame or data drains one delayed
// picture; data with length 0 makes no call.
int H264_Dec_Decode(void* handle, DEC_INPUT_PARAM* input, DEC_OUTPUT_PARAM* output);
void H264_Dec_Close(void* handle);

void* Hevc_Dec_Open(HEVC_OPEN_PARAM* param);
// -1 for a null argument; kHevcNoPicture when an empty packet (a drain) gave
// no picture; otherwise as H264_Dec_Decode.
int Hevc_Dec_Decode(void* handle, HEVC_DEC_INPUT* input, DEC_OUTPUT_PARAM* output);
void Hevc_Dec_Close(void* handle);

}  // extern "C"
