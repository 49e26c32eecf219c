// The records that carry compressed video into a decoder and pictures out of
// it, and the reference frame a picture is decoded into. They cross the codec
// entry points (plain functions) unchanged, so they live outside any
// namespace and keep one LP64 layout, pinned below.
//
// A reference frame's in-use flag is shared between the pool (the decoding
// thread) and the codecs, whose buffer releases may run on their own worker
// threads: every access goes through LoadInUse / StoreInUse.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <cstddef>
#include <cstdint>

// One reference frame: planar YUV 4:2:0 planes with their strides and the
// rows each plane has room for, the pool's in-use value and the frame's
// number in its pool.
struct DEC_REF_FRAME {
    unsigned char* pY;
    unsigned char* pU;
    unsigned char* pV;
    int32_t nYStride;
    int32_t nUStride;  // nYStride / 2
    int32_t nVStride;  // nYStride / 2
    int32_t nYHeight;  // rows of the Y plane
    int32_t nUHeight;
    int32_t nVHeight;
    int32_t* pInUse;   // RefFrameUse value kept by the pool, may be null
    int32_t nIndex;    // 0 to 17
};

// Values of a reference frame's in-use flag.
enum RefFrameUse : int32_t {
    REF_FRAME_RELEASED = 0,  // a codec gave it back; the pool turns it into free
    REF_FRAME_HELD = 1,      // a codec holds it (as a reference or still decoding into it)
    REF_FRAME_FREE = 2,
};

inline int32_t LoadInUse(const int32_t* flag)
{
    return std::atomic_ref<int32_t>(*const_cast<int32_t*>(flag)).load(std::memory_order_acquire);
}

inline void StoreInUse(int32_t* flag, int32_t value)
{
    std::atomic_ref<int32_t>(*flag).store(value, std::memory_order_release);
}

// Decoder open parameters: the picture size the front knows of.
struct DEC_OPEN_PARAM {
    int32_t nWidth;
    int32_t nHeight;
};

// Bit of DEC_INPUT_PARAM::nFlags: decoded at normal play speed.
constexpr uint32_t kDecodeNormalSpeed = 0x80000000u;

// One compressed frame in. The caller zeroes the record, then fills it.
struct DEC_INPUT_PARAM {
    DEC_REF_FRAME* pRefFrame;  // receives the picture
    unsigned char* pData;
    int32_t nLength;
    int32_t nMode1;            // 1 from every caller
    int32_t nMode2;            // 1 from every caller
    uint32_t nFlags;           // kDecodeNormalSpeed or 0
};

// One decoded picture out; the planes point into a reference frame. Its
// first twelve fields have the layout of the fisheye library's picture
// record.
struct DEC_OUTPUT_PARAM {
    unsigned char* pY;
    unsigned char* pU;
    unsigned char* pV;
    int32_t nYStride;
    int32_t nUStride;
    int32_t nVStride;
    int32_t nYWidth;
    int32_t nUWidth;
    int32_t nVWidth;
    int32_t nYHeight;
    int32_t nUHeight;
    int32_t nVHeight;
    int32_t nIsUseful;  // non-zero: this call produced a picture
    int32_t nIndex;     // index of the reference frame holding the picture
};

// Bytes of DEC_EXT_INFO's payload.
constexpr size_t kDecExtInfoPayloadSize = 20488;

// Extra decoder information of a four-argument decode.
struct DEC_EXT_INFO {
    int32_t nInfoFlag;    // non-zero when a decoder filled the record
    int32_t nCodecType;   // the decoder in use after the call, -1 when it was closed
    int32_t nPayloadLength;
    unsigned char payload[kDecExtInfoPayloadSize];
};

static_assert(offsetof(DEC_REF_FRAME, nYStride) == 24);
static_assert(offsetof(DEC_REF_FRAME, pInUse) == 48);
static_assert(offsetof(DEC_REF_FRAME, nIndex) == 56);
static_assert(sizeof(DEC_REF_FRAME) == 64);
static_assert(sizeof(DEC_OPEN_PARAM) == 8);
static_assert(offsetof(DEC_INPUT_PARAM, nLength) == 16);
static_assert(offsetof(DEC_INPUT_PARAM, nFlags) == 28);
static_assert(sizeof(DEC_INPUT_PARAM) == 32);
static_assert(offsetof(DEC_OUTPUT_PARAM, nYStride) == 24);
static_assert(offsetof(DEC_OUTPUT_PARAM, nYWidth) == 36);
static_assert(offsetof(DEC_OUTPUT_PARAM, nYHeight) == 48);
static_assert(offsetof(DEC_OUTPUT_PARAM, nIsUseful) == 60);
static_assert(offsetof(DEC_OUTPUT_PARAM, nIndex) == 64);
static_assert(sizeof(DEC_OUTPUT_PARAM) == 72);
static_assert(offsetof(DEC_EXT_INFO, payload) == 12);
static_assert(sizeof(DEC_EXT_INFO) == 12 + kDecExtInfoPayloadSize);

// Video codec types of the decoder front.
enum VideoCodecType : int32_t {
    VIDEO_CODEC_NONE = -1,
    VIDEO_CODEC_MPEG4 = 1,
    VIDEO_CODEC_H264 = 2,
    VIDEO_CODEC_MJPEG = 3,
    VIDEO_CODEC_H264_2 = 4,  // a second H.264 number, same decoder
    VIDEO_CODEC_H265 = 12,
};
