// Public records of the converter's encode configurations: "Encode" (the
// main, extra and snapshot streams of a channel) and the members of a
// channel's record that other encode, cover and overlay names share. Members
// whose names begin with "ab" say whether the matching member was present in
// the device's text; a packet writes only members whose flag is set.
// Layouts are fixed (little-endian, LP64) and pinned below; bool is one byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_requests.h"  // tagCFG_RECT, tagCFG_RGBA

// Video compression codes; the names are the nine of the device protocol.
enum tagCFG_VIDEO_COMPRESSION : int32_t {
    VIDEO_FORMAT_MPEG4 = 0,
    VIDEO_FORMAT_MS_MPEG4 = 1,
    VIDEO_FORMAT_MPEG2 = 2,
    VIDEO_FORMAT_MPEG1 = 3,
    VIDEO_FORMAT_H263 = 4,
    VIDEO_FORMAT_MJPG = 5,
    VIDEO_FORMAT_FCC_MPEG4 = 6,
    VIDEO_FORMAT_H264 = 7,
    VIDEO_FORMAT_H265 = 8,
};

enum tatCFG_AUDIO_FORAMT : int32_t {
    AUDIO_FORMAT_G711A = 0,
    AUDIO_FORMAT_PCM = 1,
    AUDIO_FORMAT_G711U = 2,
    AUDIO_FORMAT_AMR = 3,
    AUDIO_FORMAT_AAC = 4,
};

enum tagCFG_H264_PROFILE_RANK : int32_t {
    PROFILE_BASELINE = 1,
    PROFILE_MAIN = 2,
    PROFILE_EXTENDED = 3,
    PROFILE_HIGH = 4,
};

// Picture size codes 0 .. 32; 33: no valid size.
enum tagCFG_CAPTURE_SIZE : int32_t {
    IMAGE_SIZE_D1 = 0,
    IMAGE_SIZE_NR = 33,
};

struct tagCFG_VIDEO_FORMAT {
    bool abCompression;
    bool abWidth;
    bool abHeight;
    bool abBitRateControl;
    bool abBitRate;
    bool abFrameRate;
    bool abIFrameInterval;
    bool abImageQuality;
    bool abFrameType;
    bool abProfile;
    int32_t emCompression;  // tagCFG_VIDEO_COMPRESSION
    int32_t nWidth;
    int32_t nHeight;
    int32_t emBitRateControl;  // 0 constant, 1 variable
    int32_t nBitRate;
    float nFrameRate;
    int32_t nIFrameInterval;
    int32_t emImageQuality;
    int32_t nFrameType;  // 1 "PS", 0 "QXAV"
    int32_t emProfile;   // tagCFG_H264_PROFILE_RANK
};
static_assert(sizeof(tagCFG_VIDEO_FORMAT) == 52, "tagCFG_VIDEO_FORMAT layout");
static_assert(offsetof(tagCFG_VIDEO_FORMAT, emCompression) == 12, "tagCFG_VIDEO_FORMAT layout");

struct tagCFG_AUDIO_FORMAT {
    bool abCompression;
    bool abDepth;
    bool abFrequency;
    bool abMode;
    bool abFrameType;
    bool abPacketPeriod;
    int32_t emCompression;  // tatCFG_AUDIO_FORAMT
    int32_t nDepth;
    int32_t nFrequency;
    int32_t nMode;
    int32_t nFrameType;
    int32_t nPacketPeriod;
};
static_assert(sizeof(tagCFG_AUDIO_FORMAT) == 32, "tagCFG_AUDIO_FORMAT layout");
static_assert(offsetof(tagCFG_AUDIO_FORMAT, emCompression) == 8, "tagCFG_AUDIO_FORMAT layout");

struct tagCFG_VIDEOENC_OPT {
    bool abVideoEnable;
    bool abAudioEnable;
    bool abSnapEnable;
    bool abAudioAdd;
    bool abAudioFormat;
    bool bVideoEnable;
    tagCFG_VIDEO_FORMAT stuVideoFormat;
    bool bAudioEnable;
    bool bSnapEnable;
    bool bAudioAddEnable;
    tagCFG_AUDIO_FORMAT stuAudioFormat;
};
static_assert(sizeof(tagCFG_VIDEOENC_OPT) == 96, "tagCFG_VIDEOENC_OPT layout");
static_assert(offsetof(tagCFG_VIDEOENC_OPT, stuVideoFormat) == 8, "tagCFG_VIDEOENC_OPT layout");
static_assert(offsetof(tagCFG_VIDEOENC_OPT, bAudioEnable) == 60, "tagCFG_VIDEOENC_OPT layout");
static_assert(offsetof(tagCFG_VIDEOENC_OPT, stuAudioFormat) == 64, "tagCFG_VIDEOENC_OPT layout");

struct tagCFG_COVER_INFO {
    bool abBlockType;
    bool abEncodeBlend;
    bool abPreviewBlend;
    tagCFG_RECT stuRect;
    tagCFG_RGBA stuColor;
    int32_t nBlockType;
    int32_t nEncodeBlend;
    int32_t nPreviewBlend;
};
static_assert(sizeof(tagCFG_COVER_INFO) == 48, "tagCFG_COVER_INFO layout");

struct tagCFG_VIDEO_COVER {
    int32_t nTotalBlocks;
    int32_t nCurBlocks;
    tagCFG_COVER_INFO stuCoverBlock[16];
};
static_assert(sizeof(tagCFG_VIDEO_COVER) == 776, "tagCFG_VIDEO_COVER layout");

struct tagCFG_OSD_INFO {
    bool abShowEnable;
    tagCFG_RGBA stuFrontColor;
    tagCFG_RGBA stuBackColor;
    tagCFG_RECT stuRect;
    bool bShowEnable;
};
static_assert(sizeof(tagCFG_OSD_INFO) == 56, "tagCFG_OSD_INFO layout");

struct tagCFG_COLOR_INFO {
    int32_t nBrightness;
    int32_t nContrast;
    int32_t nSaturation;
    int32_t nHue;
    int32_t nGain;
    bool bGainEn;
};
static_assert(sizeof(tagCFG_COLOR_INFO) == 24, "tagCFG_COLOR_INFO layout");

struct tagCFG_ENCODE_INFO {
    int32_t nChannelID;
    char szChnName[64];
    tagCFG_VIDEOENC_OPT stuMainStream[3];
    tagCFG_VIDEOENC_OPT stuExtraStream[3];
    tagCFG_VIDEOENC_OPT stuSnapFormat[3];
    uint32_t dwCoverAbilityMask;
    uint32_t dwCoverEnableMask;
    tagCFG_VIDEO_COVER stuVideoCover;
    tagCFG_OSD_INFO stuChnTitle;
    tagCFG_OSD_INFO stuTimeTitle;
    tagCFG_COLOR_INFO stuVideoColor;
    int32_t emAudioFormat;
    int32_t nProtocolVer;  // 3 after a parse
};
static_assert(offsetof(tagCFG_ENCODE_INFO, stuMainStream) == 68, "tagCFG_ENCODE_INFO layout");
static_assert(offsetof(tagCFG_ENCODE_INFO, dwCoverAbilityMask) == 932, "tagCFG_ENCODE_INFO layout");
static_assert(offsetof(tagCFG_ENCODE_INFO, stuChnTitle) == 1716, "tagCFG_ENCODE_INFO layout");
static_assert(offsetof(tagCFG_ENCODE_INFO, nProtocolVer) == 1856, "tagCFG_ENCODE_INFO layout");
static_assert(sizeof(tagCFG_ENCODE_INFO) == 1860, "tagCFG_ENCODE_INFO layout");

// ---------------------------------------------------------------------------
// Encode capabilities and watermark

struct tagCFG_ENCODE_DEVICE_CAPS {
    int32_t nMaxCIFPFrameSize;
    int32_t nMinCIFPFrameSize;
};

// "encode.getCaps"
struct tagCFG_ENCODE_CAPS_INFO {
    int32_t nEncodeDeviceCount;
    tagCFG_ENCODE_DEVICE_CAPS stEncodeDevices[256];
    int32_t emPreviewMode;  // 0 none, 1 "SnapShot", 2 "SplitEncode", 3 "SplitSnap"
    int32_t nSplitNumCount;
    int32_t nSplitNums[8];  // one entry -1: no list
};
static_assert(sizeof(tagCFG_ENCODE_CAPS_INFO) == 2092, "tagCFG_ENCODE_CAPS_INFO layout");

// "DspEncodeCap"
struct tagCFG_DSPENCODECAP_INFO {
    uint32_t dwVideoStandardMask;
    uint32_t dwImageSizeMask;
    uint32_t dwEncodeModeMask;
    uint32_t dwStreamCap;
    uint32_t dwImageSizeMask_Assi[32];
    uint32_t dwMaxEncodePower;
    uint16_t wMaxSupportChannel;
    uint16_t wChannelMaxSetSync;
    uint8_t bMaxFrameOfImageSize[256];
    uint8_t bEncodeCap;
    uint8_t byResolutionNum;
    uint8_t byResolutionNum_1;
    uint8_t byReserved;
    uint8_t byResolution[256];
    uint8_t byResolution_1[256];
    char reserved[28];
    uint8_t byImageSize[256];            // size codes; the first 255 ends the list
    uint8_t byImageSize_Assi[256][256];  // row i: the codes that go with byImageSize[i]
};
static_assert(offsetof(tagCFG_DSPENCODECAP_INFO, bMaxFrameOfImageSize) == 152, "tagCFG_DSPENCODECAP_INFO layout");
static_assert(offsetof(tagCFG_DSPENCODECAP_INFO, byImageSize) == 952, "tagCFG_DSPENCODECAP_INFO layout");
static_assert(sizeof(tagCFG_DSPENCODECAP_INFO) == 66744, "tagCFG_DSPENCODECAP_INFO layout");

// "SnapInfo"
struct tagCFG_SNAP_CAPS_INFO {
    int32_t nChannel;
    int32_t nSizeCount;
    int32_t nSizes[256];
    int32_t nFPSCount;
    int32_t nFPS[1024];
    int32_t nQualityCount;
    int32_t nQualities[32];
    uint32_t dwModeMask;
    uint32_t dwFormatMask;
};
static_assert(sizeof(tagCFG_SNAP_CAPS_INFO) == 5272, "tagCFG_SNAP_CAPS_INFO layout");

// "WaterMark"
struct tagCFG_WATERMARK_INFO {
    int32_t nChannel;
    bool bEnable;
    int32_t nStream;
    int32_t nKey;
    char szString[4096];
};
static_assert(sizeof(tagCFG_WATERMARK_INFO) == 4112, "tagCFG_WATERMARK_INFO layout");

// ---------------------------------------------------------------------------
// Encode regions, plans, adaptation and compressed play

// "VideoEncodeROI"
struct tagCFG_VIDEO_ENCODE_ROI_INFO {
    int32_t nRegionCount;
    tagCFG_RECT stRegions[8];  // the four numbers of each region, in their order
    uint8_t byQuality;
    bool bMain;
    bool bExtra1;
    bool bExtra2;
    bool bExtra3;
    bool bSnapshot;
};
static_assert(offsetof(tagCFG_VIDEO_ENCODE_ROI_INFO, byQuality) == 132, "tagCFG_VIDEO_ENCODE_ROI_INFO layout");
static_assert(sizeof(tagCFG_VIDEO_ENCODE_ROI_INFO) == 140, "tagCFG_VIDEO_ENCODE_ROI_INFO layout");

// "EncodePlan": one per table entry.
struct tagCFG_ENCODE_PLAN_INFO {
    bool bValid;  // the entry was not null
    uint32_t nExpectTime;
    int32_t emResolution;  // tagCFG_CAPTURE_SIZE; IMAGE_SIZE_NR: none
    uint32_t nBitRate;
};
static_assert(sizeof(tagCFG_ENCODE_PLAN_INFO) == 16, "tagCFG_ENCODE_PLAN_INFO layout");

// "EncodeAdapt"
struct tagCFG_ENCODE_ADAPT_INFO {
    int32_t emPolicy;       // 1 "None", 2 "Quality", 3 "Fluency"; 0 unknown
    int32_t emFluencyMode;  // 1 "Fast", 2 "Slow", 3 "Sync", 4 "Slowsync"; 0 unknown
};
static_assert(sizeof(tagCFG_ENCODE_ADAPT_INFO) == 8, "tagCFG_ENCODE_ADAPT_INFO layout");

// "CompressPlay"
struct tagCFG_COMPRESS_PLAY_INFO {
    bool bEnable;
    int32_t emResolution;  // tagCFG_CAPTURE_SIZE
    uint32_t nBitRate;
};
static_assert(sizeof(tagCFG_COMPRESS_PLAY_INFO) == 12, "tagCFG_COMPRESS_PLAY_INFO layout");
