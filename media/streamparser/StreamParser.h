// Stream parser interface: plain functions over small integer handles that
// cut device streams (and files) into frames described by SP_FRAME_INFO.
//
// Stream use: SP_CreateStreamParser / SP_CreateStreamParserEx, then for each
// block of bytes SP_ParseData followed by SP_GetOneFrame until it returns
// SP_ERR_NO_FRAME; SP_ClearBuffer on a seek; at the end of the stream
// SP_FlushBuffer, which hands out the frames still held (the last picture),
// again taken with SP_GetOneFrame; SP_Destroy at the end. The pointers of a
// frame stay valid until the next SP_ParseData, SP_FlushBuffer or
// SP_ClearBuffer on that handle.
//
// Damaged input still delivers every intact frame; frames that are
// themselves damaged carry a non-zero nFrameError.
#pragma once

#include <cstddef>
#include <cstdint>

// Result codes of the SP_ functions.
enum {
    SP_OK = 0,
    SP_ERR_HANDLE = 1,        // unknown handle or a handle of the wrong kind
    SP_ERR_FILE_KIND = 3,     // file kind not recognised
    SP_ERR_THREAD = 4,        // indexing thread not started
    SP_ERR_ARGUMENT = 6,      // bad argument or position
    SP_ERR_FILE_OPEN = 11,    // file not open
    SP_ERR_NO_TYPE = 12,      // no stream type recognised in more than 1 MiB
    SP_ERR_MEMORY = 13,       // out of memory, or a reader failed to start
    SP_ERR_NO_FRAME = 14,     // no frame ready
    SP_ERR_NEED_DATA = 15,    // too little data to tell the format
    SP_ERR_TOO_MANY = 16,     // too many objects (SP_ParseIVS)
    SP_ERR_KIND = 17,         // unknown record kind (SP_ParseIVS)
    SP_ERR_NOT_INDEXED = -1,  // frame not in the index
};

// Frame types (SP_FRAME_INFO::nType).
enum {
    SP_FRAME_TYPE_UNKNOWN = 0,
    SP_FRAME_TYPE_VIDEO = 1,
    SP_FRAME_TYPE_AUDIO = 2,
    SP_FRAME_TYPE_DATA = 3,
};

// Video frame sub-types (SP_FRAME_INFO::nSubType).
enum {
    SP_FRAME_SUB_TYPE_VIDEO_I = 0,
    SP_FRAME_SUB_TYPE_VIDEO_P = 1,
    SP_FRAME_SUB_TYPE_VIDEO_B = 2,
    SP_FRAME_SUB_TYPE_DATA_TEXT = 4,
    SP_FRAME_SUB_TYPE_DATA_JPEG = 5,
    SP_FRAME_SUB_TYPE_DATA_BMP = 6,
    SP_FRAME_SUB_TYPE_VIDEO_JPEG = 8,  // a picture that decodes alone
};

// Coding of the body (SP_FRAME_INFO::nEncodeType). Video and audio codes share
// the numbering; 11 and 12 mean different things for video and audio frames.
enum {
    SP_ENCODE_VIDEO_MPEG4 = 1,
    SP_ENCODE_VIDEO_H264 = 2,        // AVI and MP4 files; container code 2
    SP_ENCODE_VIDEO_MJPEG = 3,
    SP_ENCODE_VIDEO_H264_ES = 4,     // container code 8; ASF; H.264 elementary streams
    SP_ENCODE_VIDEO_SVAC = 11,       // passed through from container code 11; no decoder
    SP_ENCODE_VIDEO_H265 = 12,
    SP_ENCODE_VIDEO_H263 = 35,

    SP_ENCODE_AUDIO_PCM8 = 7,
    SP_ENCODE_AUDIO_WAVE_0044 = 8,
    SP_ENCODE_AUDIO_IMA_ADPCM = 9,
    SP_ENCODE_AUDIO_G711U_WAVE = 10,
    SP_ENCODE_AUDIO_G721 = 11,
    SP_ENCODE_AUDIO_PCM16_ALT = 12,
    SP_ENCODE_AUDIO_MS_ADPCM = 13,
    SP_ENCODE_AUDIO_G711A = 14,
    SP_ENCODE_AUDIO_AMR = 15,
    SP_ENCODE_AUDIO_PCM16 = 16,
    SP_ENCODE_AUDIO_AMR_ALT = 20,
    SP_ENCODE_AUDIO_MPEG = 21,
    SP_ENCODE_AUDIO_G711U = 22,
    SP_ENCODE_AUDIO_G723_1 = 25,
    SP_ENCODE_AUDIO_AAC = 26,
    SP_ENCODE_AUDIO_MP2 = 31,
    SP_ENCODE_AUDIO_OGG = 32,
    SP_ENCODE_AUDIO_WAVE_MP3 = 33,
    SP_ENCODE_AUDIO_MP3 = 85,
};

// The reader a frame came from (SP_FRAME_INFO::nStreamType) and the stream
// types of SP_CreateStreamParserEx.
enum {
    SP_STREAM_QXPT = 3,
    SP_STREAM_NEW = 4,
    SP_STREAM_HB = 5,
    SP_STREAM_QXPT_AUDIO = 6,
    SP_STREAM_PS = 7,
    SP_STREAM_QXAV = 8,
    SP_STREAM_ASF = 9,
    SP_STREAM_RAW = 11,
    SP_STREAM_TS = 12,
    SP_STREAM_QXAV_SVC = 13,
    SP_STREAM_AVI = 14,
    SP_STREAM_MP4 = 15,
    SP_STREAM_WAV = 17,
    SP_STREAM_FLV = 18,
    SP_STREAM_MKV = 19,
    SP_STREAM_RTP = 20,
};

// Result of the frame check (SP_FRAME_INFO::nFrameError).
enum {
    SP_FRAME_ERR_NONE = 0,
    SP_FRAME_ERR_BORDER = 2,       // trailer missing or wrong; length not confirmed
    SP_FRAME_ERR_HEAD_SUM = 3,     // header checksum wrong
    SP_FRAME_ERR_DATA_SUM = 4,     // payload check value wrong
    SP_FRAME_ERR_STRAY_TAIL = 5,   // stray end marker, skipped as a 4-byte frame
    SP_FRAME_ERR_LOST = 7,         // frames lost before this one (notice record)
    SP_FRAME_ERR_PICTURE = 8,      // embedded picture check wrong
    SP_FRAME_ERR_TAIL_LENGTH = 11, // trailer length differs from the header length
    SP_FRAME_ERR_DAMAGED = 12,     // the frame's own structure is broken (a forbidden bit, a
                                   // length or header that cannot be right)
    SP_FRAME_ERR_TRUNCATED = 13,   // the frame was cut short by the end of the data
};

#pragma pack(push, 8)
// One frame. The parser fills it, the caller owns the record; unset fields are
// 0. Integers are host (little-endian) integers.
typedef struct SP_FRAME_INFO {
    int32_t nType;
    int32_t nSubType;
    int32_t nEncodeType;
    int32_t nStreamType;
    unsigned char* pFrameBody;   // elementary-stream payload
    uint32_t nFrameBodyLength;
    unsigned char* pHeader;      // the whole frame as stored
    uint32_t nLength;
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
    int32_t nMilliSecond;
    // The file readers (and the standard streams) give a frame's media time
    // in milliseconds here: with the calendar time alone, which such files do
    // not carry, every frame read 0 and the player had no clock for them
    // (variable rates, reordered pictures, seeks by time).
    int32_t nTimeStamp;
    int32_t nFrameSeq;
    int32_t nFrameRate;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nScanMode;           // 0: interlaced, to be deinterlaced; 1 and 2 not
    int32_t nMediaFlag;          // second video-coding code of the container
    int32_t nSamplesPerSec;
    int32_t nBitsPerSample;
    int32_t nChannels;
    int32_t nFrameError;
    int32_t nAlgoPresent;        // dehaze extension present
    int32_t nAlgoMode;
    int32_t nAlgoParam1;
    int32_t nAlgoParam2;
    int32_t nAlgoParam3;
    uint8_t nSvcLayers;
    uint8_t nSvcLayerFlag;
    int16_t nEmbedFlag;          // non-zero: the payload carries a second stream
    uint16_t nEmbedOffset;       // where that second stream begins in the payload
    uint8_t nExt96Value1;        // audio channel count
    uint8_t nExt96Value2;        // audio channel index
    int32_t nEncryptType;        // 0 clear, 1 AES, 2 and 3 other kinds
    int32_t nEncryptLength;
    uint8_t nDataChangeType;
    uint8_t nDataChangeLength;
    uint8_t nDataChangeValue;
    uint16_t nRateNumerator;
    uint16_t nRateDenominator;
    uint16_t nSplitDim1;
    uint16_t nSplitDim2;
    int16_t nSplitWidth;
    int16_t nSplitHeight;
    uint16_t nSplitDataOffset;
    uint16_t nSplitDataLength;
    uint8_t nExt91Value1;        // fisheye mode bytes
    uint8_t nExt91Value2;
    uint8_t nExt91Value3;
    uint8_t nExt9AValue1;        // fisheye circle type
    int16_t nExt9AValue2;        // circle centre x
    uint16_t nExt9AValue3;       // circle centre y
    int16_t nExt9AValue4;        // circle radius
    uint8_t nEncryptOffset;
    uint32_t nParserInfo;        // picture structure: 1 top, 2 bottom field, 3 frame
    uint8_t nAspectX;
    uint8_t nAspectY;
    uint8_t nExt9BValue3;
    uint8_t nExt9BValue4;
    uint32_t nExt9CValue;
    uint16_t nExt9CDataLength;
    uint8_t nExt9CFlag1;
    uint8_t nExt9CFlag2;
    unsigned char* pExt9CData;   // owned by the stream reader
    uint8_t nExt8BValue;
    uint8_t reservedByte;
    // Audio: samples of the decoded sound from this frame on that are not
    // played, the encoder's priming that the container's edit list leaves
    // out (an MP4's first audio frame); 0 for none.
    uint16_t nSkipSamples;
    uint8_t reserved[60];
} SP_FRAME_INFO;

// One indexed frame of a file.
typedef struct SP_INDEX_INFO {
    int64_t nBodyOffset;   // file offset of the payload
    int64_t nFrameOffset;  // file offset of the stored frame; the lookup key
    uint8_t reserved[64];
} SP_INDEX_INFO;

// RTP parameters (key 0 of SP_SetParam / SP_GetParam).
typedef struct SP_RTP_PARAM {
    int32_t nSize;          // 32
    int32_t nEncodeType;    // "rtp_encode_type"
    int32_t nPayloadType;   // "rtp_payload_type"
    int32_t nAudioSample;   // "rtp_audio_sample"
    int32_t nAudioChannels; // "rtp_audio_channels"
    int32_t nChannelCount;  // "rtp_channel_count"
    int32_t nChannelId;     // "rtp_channel_id"
    int32_t nDiscardFlag;   // "rtp_discard_flag"
} SP_RTP_PARAM;
#pragma pack(pop)

static_assert(offsetof(SP_FRAME_INFO, pFrameBody) == 16);
static_assert(offsetof(SP_FRAME_INFO, pHeader) == 32);
static_assert(offsetof(SP_FRAME_INFO, nYear) == 44);
static_assert(offsetof(SP_FRAME_INFO, nFrameError) == 112);
static_assert(offsetof(SP_FRAME_INFO, nSvcLayers) == 136);
static_assert(offsetof(SP_FRAME_INFO, nEncryptType) == 144);
static_assert(offsetof(SP_FRAME_INFO, nRateNumerator) == 156);
static_assert(offsetof(SP_FRAME_INFO, nExt91Value1) == 172);
static_assert(offsetof(SP_FRAME_INFO, nEncryptOffset) == 182);
static_assert(offsetof(SP_FRAME_INFO, nParserInfo) == 184);
static_assert(offsetof(SP_FRAME_INFO, nExt9CValue) == 192);
static_assert(offsetof(SP_FRAME_INFO, pExt9CData) == 200);
static_assert(offsetof(SP_FRAME_INFO, nExt8BValue) == 208);
static_assert(offsetof(SP_FRAME_INFO, nSkipSamples) == 210);
static_assert(sizeof(SP_FRAME_INFO) == 272);
static_assert(sizeof(SP_INDEX_INFO) == 80);
static_assert(sizeof(SP_RTP_PARAM) == 32);

// Kinds of intelligent-video records (SP_ParseIVS).
typedef enum SP_IVS_PARSE_TYPE {
    SP_IVS_PARSE_TYPE_TRACK = 0,     // 92-byte records
    SP_IVS_PARSE_TYPE_TRACK_EX = 1,  // 232-byte records
} SP_IVS_PARSE_TYPE;

typedef void* SP_HANDLE;  // holds the slot number; 0 means failure

// Called once per indexed frame on the file parser's thread, and a last time
// with both records null and progress 100. `parser` is the file parser object.
// A negative result makes the MP4 reader stop reading frame bytes.
typedef int (*SP_INDEX_CALLBACK)(void* parser, SP_FRAME_INFO* frame, SP_INDEX_INFO* index,
                                 int progress, void* user);
// Called once per record with all objects at once (null and 0 for none).
typedef int (*SP_IVS_CALLBACK)(SP_IVS_PARSE_TYPE kind, void* records, int size, void* user);

extern "C" {

SP_HANDLE SP_CreateStreamParser(int option);
SP_HANDLE SP_CreateStreamParserEx(int streamType, int option);
int SP_ParseData(SP_HANDLE handle, unsigned char* data, int length);
int SP_GetOneFrame(SP_HANDLE handle, SP_FRAME_INFO* frame);
int SP_GetRemainData(SP_HANDLE handle, unsigned char** data, int* length);
int SP_ClearBuffer(SP_HANDLE handle);
// Ends the stream: the parser hands out the frames it still holds (a picture
// waiting for the next one to begin, a packet waiting for its successor); take
// them with SP_GetOneFrame. The kept bytes are dropped, so the handle starts
// afresh with the next SP_ParseData. 0; SP_ERR_NEED_DATA or SP_ERR_NO_TYPE
// when no reader could read the stream; 1 bad handle. (Without it the last
// picture of a stream waited for a successor that never came and was lost.)
int SP_FlushBuffer(SP_HANDLE handle);
int SP_StreamEncryptKey(SP_HANDLE handle, unsigned keyType, unsigned char* key, unsigned keyLength);
int SP_SetParam(SP_HANDLE handle, int key, void* record, int size);
int SP_GetParam(SP_HANDLE handle, int key, void* record, int* size);
SP_HANDLE SP_CreateFileParser(const char* path, SP_INDEX_CALLBACK callback, void* user);
int SP_GetFrameByIndex(SP_HANDLE handle, SP_INDEX_INFO* index, SP_FRAME_INFO* frame);
int SP_ParseIVS(unsigned char* data, int length, int kind, SP_IVS_CALLBACK callback, void* user);
int SP_Destroy(SP_HANDLE handle);

}  // extern "C"
