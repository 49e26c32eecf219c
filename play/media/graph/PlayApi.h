// The play engine's public interface: 512 play ports, each playing one
// pushed stream or one local file into a view, and the records its callbacks
// deliver. A caller takes a port (PLAY_GetFreePort), opens a stream or a
// file, plays it into a view and, for a stream, pushes the device's bytes
// with PLAY_InputData. Functions return 1 for success and 0 for failure
// unless said otherwise; they never throw.
//
// PLAY_Stop, PLAY_CloseStream, PLAY_CloseFile and PLAY_ReleasePort called
// from a callback of the engine's own threads (a picture shown, a frame
// demultiplexed, a file's time span) are carried out on another thread once
// the callback has returned, in the order asked, and return 1 when taken.
//
// Ports 0 to 100 are used only by callers that name them; PLAY_GetFreePort
// hands out 101 to 511. Port 100 plays raw 16-bit PCM at 8,000 Hz. A port
// handed out stays its caller's until PLAY_ReleasePort, even once closed: a
// closed port is free, but not handed to another caller before its own
// caller's release, which would otherwise free the other caller's port.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fisheye/Fisheye.h"

extern "C" {

// A decoded picture or audio block handed to the visible-decode callback.
struct FRAME_DECODE_INFO {
    int32_t nType;                 // 0 video, 1 audio
    int32_t reserved1;
    unsigned char* pAudioData;     // audio: the PCM samples
    int32_t nAudioDataLen;         // audio: PCM bytes
    int32_t reserved2;
    unsigned char* pVideoData[3];  // video: Y, U, V planes
    int32_t nStride[3];
    int32_t nWidth[3];
    int32_t nHeight[3];
    unsigned char reserved3[260];
};

// What is known of that picture or block.
struct FRAME_INFO_EX {
    int32_t nFrameType;  // 0 video, 1 audio
    int32_t nFrameSeq;
    int32_t nStamp;
    int32_t nWidth;      // video
    int32_t nHeight;     // video
    int32_t nFrameRate;  // video
    int32_t nChannels;   // audio
    int32_t nBitsPerSample;
    int32_t nSamplesPerSec;
    int32_t nDelay;      // video: microseconds buffered when shown
    uint16_t nYear;
    uint16_t nMonth;
    uint16_t nDayOfWeek;  // 0
    uint16_t nDay;
    uint16_t nHour;
    uint16_t nMinute;
    uint16_t nSecond;
    uint16_t nMilliSecond;  // 0
    int32_t nKeyFrame;      // 0
    unsigned char reserved[232];
};

// The demultiplexed-frame callback's description of a frame.
struct DEMUX_FRAME_DESCRIPTION {
    uint32_t nFrameType;
    uint32_t nFrameSubType;  // 1 I (also the second key-frame kind), 2 P, 3 B
    uint32_t nEncodeType;
    uint32_t nFrameSeq;
    uint32_t nWidth;
    uint32_t nHeight;
    uint32_t nFrameRate;
    uint32_t nYear;
    uint32_t nMonth;
    uint32_t nDay;
    uint32_t nHour;
    uint32_t nMinute;
    uint32_t nSecond;
    uint32_t reserved1;
    uint64_t nTimeStamp;
    uint32_t nChannels;
    uint32_t nBitsPerSample;
    uint32_t nSamplesPerSec;
    uint32_t reserved2;
};

// The demultiplexed-frame callback's data record; the callback sets nDrop to
// 1 to have the frame dropped.
struct DEMUX_FRAME_DATA {
    unsigned char* pFrame;
    uint32_t nFrameLength;
    uint32_t reserved1;
    unsigned char* pPayload;
    uint32_t nPayloadLength;
    int32_t nDrop;
    unsigned char reserved2[128];
};

// Port states.
typedef enum PORT_STATE {
    PORT_STATE_FREE = 0,
    PORT_STATE_ALLOCATED = 1,
    PORT_STATE_OPENED = 2,
    PORT_STATE_PLAYING = 3,
    PORT_STATE_STOPPED = 4,
} PORT_STATE;

// Snapshot formats of PLAY_CatchPicEx.
typedef enum __tPicFormats {
    PicFormat_BMP = 0,        // 32 bits per pixel; also any unknown value
    PicFormat_JPEG = 1,       // quality 100
    PicFormat_JPEG_70 = 2,
    PicFormat_JPEG_50 = 3,
    PicFormat_JPEG_30 = 4,
    PicFormat_JPEG_10 = 5,
    PicFormat_BMP24 = 6,      // 24 bits per pixel
    PicFormat_TIFF = 7,
} __tPicFormats;

// Query types of PLAY_QueryInfo.
enum PLAY_QUERY_TYPE {
    PLAY_QUERY_FRAME_TIME = 1,   // six 32-bit date and time fields
    PLAY_QUERY_FILE_RATE = 2,    // frame rate
    PLAY_QUERY_MEDIA_INFO = 3,   // width, height, rate, channels, bits, sample rate
    PLAY_QUERY_RENDER_NUM = 4,   // frame sequence
    PLAY_QUERY_RENDER_TIME = 5,  // a 56-byte broken-down time record
    PLAY_QUERY_SOURCE_TIME = 6,  // seconds since 1970
};

static_assert(sizeof(FRAME_DECODE_INFO) == 344);
static_assert(offsetof(FRAME_DECODE_INFO, pVideoData) == 24);
static_assert(offsetof(FRAME_DECODE_INFO, nHeight) == 72);
static_assert(sizeof(FRAME_INFO_EX) == 292);
static_assert(offsetof(FRAME_INFO_EX, nYear) == 40);
static_assert(offsetof(FRAME_INFO_EX, nKeyFrame) == 56);
static_assert(sizeof(DEMUX_FRAME_DESCRIPTION) == 80);
static_assert(offsetof(DEMUX_FRAME_DESCRIPTION, nTimeStamp) == 56);
static_assert(sizeof(DEMUX_FRAME_DATA) == 160);
static_assert(offsetof(DEMUX_FRAME_DATA, nDrop) == 28);

typedef void (*fVisibleDecodeCBFun)(long port, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void* user);
typedef void (*fDemuxCBFun)(long port, char* frame, long frameLength, void* description, void* data, void* user);
typedef void (*fFileEndCBFun)(unsigned int port, void* user);
typedef void (*fFileTimeDoneCBFun)(long port, unsigned int start, unsigned int end, void* user);
typedef void (*fFishEyeInfoFun)(long port, unsigned char circleType, unsigned short radius, unsigned short centreX,
                                unsigned short centreY, unsigned int displayWidth, unsigned int displayHeight,
                                unsigned char mode1, unsigned char mode2, unsigned char mode3, void* user);
typedef void (*fAudioRecordFun)(unsigned char* data, unsigned int length, void* user);

int PLAY_GetFreePort(long* port);
int PLAY_ReleasePort(long port);
// The header buffer and its size are not used.
int PLAY_OpenStream(long port, unsigned char* header, unsigned int headerSize, unsigned int poolSize);
int PLAY_OpenFile(long port, char* fileName);
int PLAY_CloseStream(long port);
int PLAY_CloseFile(long port);
int PLAY_Play(long port, void* view);
int PLAY_Stop(long port);
int PLAY_Pause(long port, unsigned int pause);
int PLAY_OneByOne(long port);
int PLAY_SetPlayPos(long port, float position);
// Seeks a file to a play time in milliseconds from its start, taken on the
// span the engine holds at the moment of the seek (the span PLAY_SetPlayPos
// takes its fraction of: the measured span until the file is indexed, then
// the indexed play time); a time past the end is the end. A seek asked before the engine
// can place the time (the file's span not measured yet) is kept and carried
// out as soon as it can, nothing of the place left being played meanwhile.
// 1, or 0.
int PLAY_SetPlayTime(long port, unsigned int milliseconds);
int PLAY_SetPlaySpeed(long port, float speed);
int PLAY_RefreshPlay(long port);
int PLAY_ResetBuffer(long port, unsigned int bufferType);
int PLAY_SetStreamOpenMode(long port, unsigned int mode);
int PLAY_SetPlayMethod(long port, int startTime, int slowTime, int fastTime, int failedTime);
int PLAY_SetMemMinimized(long port);
int PLAY_InputData(long port, unsigned char* buffer, unsigned int size);
int PLAY_PlaySound(long port);
int PLAY_StopSound();
int PLAY_StopSoundShare(long port);
int PLAY_SetVisibleDecodeCallBack(long port, fVisibleDecodeCBFun callback, void* user);
int PLAY_SetDemuxCallBack(long port, fDemuxCBFun callback, void* user);
int PLAY_SetFileEndCallBack(long port, fFileEndCBFun callback, void* user);
int PLAY_SetFileTimeDoneCallBack(long port, fFileTimeDoneCBFun callback, void* user);
int PLAY_SetFishEyeInfoCallBack(long port, fFishEyeInfoFun callback, void* user);
int PLAY_CatchPicEx(long port, char* fileName, __tPicFormats format);
int PLAY_StartFisheye(long port);
// The option block of a port's dewarping, as the play engine's callers name it.
using FISHEYE_OPTPARAM = FISHEYE_OptParam;
int PLAY_OptFisheyeParams(long port, char operation, FISHEYE_OPTPARAM* options);
int PLAY_StopFisheye(long port);
int PLAY_SurfaceChange(long port, void* view);
int PLAY_QueryInfo(long port, int type, char* buffer, int size, int* returned);
int PLAY_FisheyeEptzUpdate(long port, FISHEYE_EPtzParam* command, int view);
// Window indexes are 0 to 16 (callers pass 0); others are refused.
int PLAY_Scale(long port, float factor, int index);
int PLAY_Translate(long port, float x, float y, int index);
int PLAY_SetIdentity(long port, int index);
float PLAY_GetScale(long port, int index);
float PLAY_GetTranslateX(long port, int index);
float PLAY_GetTranslateY(long port, int index);
// Colours 0 to 255.
int PLAY_CleanScreen(long port, float red, float green, float blue, float alpha, int index);
int PLAY_ViewResolutionChanged(long port, int width, int height, int index);
// The fifth integer is not used.
int PLAY_OpenAudioRecord(fAudioRecordFun callback, int bits, int sampleRate, int blockLength, int unused, void* user);
int PLAY_CloseAudioRecord();

}  // extern "C"
