// The play engine's frame records. Every frame that moves through the engine
// is one __SF_FRAME_INFO, filled from the stream parser's SP_FRAME_INFO by
// ConvertToSFFrameInfo; a file frame travels as __SF_AVINDEX_INFO (the frame
// plus its place in the file) and decoded audio as __SF_AUDIO_DECODE.
//
// The records are plain values copied between stages. Their pointers point
// into memory owned by whoever filled them (the parser's buffer, a queue's
// pool) and are valid only as long as that stage says.
#pragma once

#include <cstddef>
#include <cstdint>

struct SP_FRAME_INFO;

namespace Talvo::Play {

// Frame types (__SF_FRAME_INFO::nFrameType).
enum SFFrameType : uint8_t {
    SF_FRAME_TYPE_UNKNOWN = 0,
    SF_FRAME_TYPE_VIDEO = 1,
    SF_FRAME_TYPE_AUDIO = 2,
    SF_FRAME_TYPE_DATA = 3,
};

// Video sub-types (__SF_FRAME_INFO::nFrameSubType).
enum SFFrameSubType : uint8_t {
    SF_FRAME_SUB_TYPE_I = 0,
    SF_FRAME_SUB_TYPE_P = 1,
    SF_FRAME_SUB_TYPE_B = 2,
    SF_FRAME_SUB_TYPE_KEY_ALONE = 8,  // a key frame of a second kind: decodes alone like an I-frame
};

// Container a frame came from (__SF_FRAME_INFO::nStreamType), among others.
enum SFStreamType : uint8_t {
    SF_STREAM_TYPE_PS = 7,
    SF_STREAM_TYPE_CONTAINER = 8,
    SF_STREAM_TYPE_TS = 12,
    SF_STREAM_TYPE_CONTAINER_SVC = 13,
    SF_STREAM_TYPE_MP4 = 15,
    SF_STREAM_TYPE_MKV = 19,
};

// Encryption kinds (__SF_FRAME_INFO::nEncryptType).
enum SFEncryptType : uint8_t {
    SF_ENCRYPT_NONE = 0,
    SF_ENCRYPT_AES = 1,
};

// Error code of a payload check that encryption makes fail (the parser checks
// the stored bytes, which are the encrypted ones).
constexpr uint32_t kSFFrameErrorPayloadCheck = 4;

// Size of __SF_FRAME_INFO with 64-bit pointers; its first field holds it.
constexpr uint32_t kSFFrameInfoSize = 378;
// Bytes of a frame's private data block.
constexpr uint32_t kSFCustomDataSize = 256;

#pragma pack(push, 1)
struct __SF_FRAME_INFO {
    uint32_t nSize;             // kSFFrameInfoSize
    uint8_t nFrameType;         // SFFrameType
    uint8_t nFrameSubType;      // video: SFFrameSubType; data: the kind of data
    uint8_t nEncodeType;        // video or audio codec number
    uint8_t nStreamType;        // SFStreamType
    unsigned char* pHeader;     // the whole frame, header included
    uint32_t nFrameLength;      // bytes at pHeader
    unsigned char* pContent;    // the coded data inside the frame
    uint32_t nFrameBodyLength;  // bytes at pContent
    uint32_t nFrameSeq;
    uint8_t nInterlace;         // 0: interlaced, to be deinterlaced
    uint8_t nFrameRate;         // whole frames per second, 0 when not given
    uint16_t nWidth;
    uint16_t nHeight;
    uint32_t nSamplesPerSec;
    uint8_t nBitsPerSample;
    uint8_t nChannels;
    uint16_t nYear;
    uint8_t nMonth;
    uint8_t nDay;
    uint8_t nHour;
    uint8_t nMinute;
    uint8_t nSecond;
    uint16_t nMilliSecond;
    uint32_t nTimeStamp;        // the stream's own time stamp
    uint8_t nDehazePresent;
    uint8_t nDehazeMode;        // 0 or 1 start the dehaze algorithm, 2 stop it
    uint8_t nDehazeParam1;
    uint8_t nDehazeParam2;
    uint8_t nDehazeParam3;
    uint32_t nFrameError;       // 0: sound; otherwise neither decoded nor played
    uint8_t nSvcLayers;
    uint8_t nSvcFlag;           // non-zero on enhancement-layer frames
    uint8_t nSkipSamplesLow;    // audio: the low byte of SkipSamples (below)
    uint8_t nAudioChannelCount;
    uint8_t nAudioChannelIndex;
    uint8_t nEncryptType;       // SFEncryptType; 2 and 3 other kinds
    uint32_t nEncryptLength;    // encrypted bytes of the payload
    uint8_t nDataChangeFlag;    // 1: the first payload bytes were shifted
    uint8_t nDataChangeCount;
    uint8_t nDataChangeValue;
    uint8_t nSkipSamplesHigh;   // and its high byte
    float fExactFrameRate;      // 0.0 when not given
    uint16_t nSliceRows;
    uint16_t nSliceColumns;
    uint16_t nSliceTableOffset;  // from pHeader
    uint16_t nSliceTableLength;  // 16 bytes per slice
    uint8_t nFisheyeMode1;
    uint8_t nFisheyeMode2;
    uint8_t nFisheyeMode3;       // non-zero: a fisheye picture
    uint8_t nFisheyeCircleType;
    uint16_t nCircleCenterX;
    uint16_t nCircleCenterY;
    uint16_t nCircleRadius;
    uint32_t nDisplayWidth;
    uint32_t nDisplayHeight;
    unsigned char customData[kSFCustomDataSize];
    uint32_t nCustomDataLength;  // 0 to 256
    uint32_t nCustomDataType;
};

struct __SF_AVINDEX_INFO {
    uint64_t nFilePos;        // byte offset of the frame in the file; 0 for stream frames
    uint32_t nBodyOffset;     // payload minus frame start; 0 for stream frames
    uint32_t nTime;           // frame time in seconds (CDateTime::ToSecond)
    int32_t nVideoFrameIndex; // from 0; -1 for stream frames
    int32_t nPlayTime;        // milliseconds from the file's start; -1 for stream frames
    __SF_FRAME_INFO frame;
};
#pragma pack(pop)

static_assert(sizeof(__SF_FRAME_INFO) == kSFFrameInfoSize);

// Audio: samples of the decoded sound from this frame on that are not
// played (the encoder's priming that a container's edit list leaves out);
// kept in the two bytes the record leaves reserved. Without it an MP4's
// sound began with the encoder's priming, which the file says to leave out:
// the sound played late against the picture and ended after the file's end.
inline unsigned SkipSamples(const __SF_FRAME_INFO& frame)
{
    return unsigned(frame.nSkipSamplesLow) | unsigned(frame.nSkipSamplesHigh) << 8;
}
static_assert(offsetof(__SF_FRAME_INFO, pHeader) == 8);
static_assert(offsetof(__SF_FRAME_INFO, pContent) == 20);
static_assert(offsetof(__SF_FRAME_INFO, nFrameSeq) == 32);
static_assert(offsetof(__SF_FRAME_INFO, nSamplesPerSec) == 42);
static_assert(offsetof(__SF_FRAME_INFO, nYear) == 48);
static_assert(offsetof(__SF_FRAME_INFO, nMilliSecond) == 55);
static_assert(offsetof(__SF_FRAME_INFO, nTimeStamp) == 57);
static_assert(offsetof(__SF_FRAME_INFO, nFrameError) == 66);
static_assert(offsetof(__SF_FRAME_INFO, nEncryptLength) == 76);
static_assert(offsetof(__SF_FRAME_INFO, fExactFrameRate) == 84);
static_assert(offsetof(__SF_FRAME_INFO, nSliceRows) == 88);
static_assert(offsetof(__SF_FRAME_INFO, nFisheyeMode1) == 96);
static_assert(offsetof(__SF_FRAME_INFO, nDisplayWidth) == 106);
static_assert(offsetof(__SF_FRAME_INFO, customData) == 114);
static_assert(offsetof(__SF_FRAME_INFO, nCustomDataLength) == 370);
static_assert(offsetof(__SF_FRAME_INFO, nCustomDataType) == 374);
static_assert(sizeof(__SF_AVINDEX_INFO) == 24 + kSFFrameInfoSize);
static_assert(offsetof(__SF_AVINDEX_INFO, frame) == 24);

// A record kept in a table: the records are packed and of even size only, so
// laid end to end their 32- and 64-bit fields would sit at odd addresses.
// Each slot starts on an 8-byte boundary instead.
template <class T>
struct alignas(8) SFAlignedSlot {
    T value;
};
static_assert(sizeof(SFAlignedSlot<__SF_AVINDEX_INFO>) % 8 == 0);

// Bytes at the PCM data of a decoded audio block.
constexpr uint32_t kSFAudioDecodeBufferSize = 65536;

// One block of decoded audio (not packed).
struct __SF_AUDIO_DECODE {
    unsigned char header[40];   // cleared by the producer, not read
    unsigned char* pPcmData;    // in the audio decoder's output buffer
    uint32_t nBufferSize;       // kSFAudioDecodeBufferSize
    uint32_t nPcmLength;
    uint32_t nSamplesPerSec;
    uint32_t nBitsPerSample;
    uint32_t nChannels;
    uint16_t nOutputChannel;    // the frame's audio channel index (0 to 9)
    uint16_t nChannelCount;     // the frame's audio channel count
    uint32_t nFlags;            // 1: a real-time block that may be dropped when late
};
static_assert(offsetof(__SF_AUDIO_DECODE, pPcmData) == 40);
static_assert(offsetof(__SF_AUDIO_DECODE, nOutputChannel) == 68);
static_assert(offsetof(__SF_AUDIO_DECODE, nFlags) == 72);

// Fills target from source. Writes only the fields it maps (a caller that
// wants a clean record clears it first). An audio source with 0 channels or 0
// audio channels gets 1 written back into it.
void ConvertToSFFrameInfo(SP_FRAME_INFO* source, __SF_FRAME_INFO* target);

// One row of 1 to 8 slices: the picture can be decoded on parallel workers.
bool IsMultiDecode(const __SF_FRAME_INFO* frame);

}  // namespace Talvo::Play
