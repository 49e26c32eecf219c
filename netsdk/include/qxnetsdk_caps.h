// Records of the device capabilities by type (CLIENT_GetDevCaps). Every
// record starts with dwSize, which the caller sets to the size of the layout
// it was built with; the SDK reads and fills only what both sizes reach.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_requests.h"

// The capability types.
enum NET_DEVCAPS_TYPE : int {
    NET_DEVCAPS_SEQPOWER = 1,
    NET_DEVCAPS_ENCODE_CFG = 2,
    NET_DEVCAPS_VIDEOIN_FISHEYE = 3,
    NET_DEVCAPS_COMPOSITE = 4,
    NET_DEVCAPS_VIDEO_DETECT = 5,
    NET_DEVCAPS_THERMOGRAPHY = 6,
    NET_DEVCAPS_RADIOMETRY = 7,
    NET_DEVCAPS_POS = 8,
    NET_DEVCAPS_USER_MNG = 9,
};

// --- type 1: sequence power -----------------------------------------------------
struct tagNET_IN_CAP_SEQPOWER {
    uint32_t dwSize;
    const char* pszDeviceID;
};
static_assert(offsetof(tagNET_IN_CAP_SEQPOWER, pszDeviceID) == 8 && sizeof(tagNET_IN_CAP_SEQPOWER) == 16,
              "tagNET_IN_CAP_SEQPOWER layout");
struct tagNET_OUT_CAP_SEQPOWER {
    uint32_t dwSize;
    int32_t nChannelNum;  // outputs of the power sequencer
};
static_assert(sizeof(tagNET_OUT_CAP_SEQPOWER) == 8, "tagNET_OUT_CAP_SEQPOWER layout");

// --- type 2: encode capabilities --------------------------------------------------
struct tagNET_IN_ENCODE_CFG_CAPS {
    uint32_t dwSize;
    int32_t nChannelId;
    int32_t nStreamType;
    const char* pchEncodeJson;  // the "Encode" text the device answers for
};
static_assert(offsetof(tagNET_IN_ENCODE_CFG_CAPS, pchEncodeJson) == 16 && sizeof(tagNET_IN_ENCODE_CFG_CAPS) == 24,
              "tagNET_IN_ENCODE_CFG_CAPS layout");

struct QX_RESOLUTION_INFO {
    uint16_t nWidth;
    uint16_t nHeight;
};
static_assert(sizeof(QX_RESOLUTION_INFO) == 4, "QX_RESOLUTION_INFO layout");

enum : int {
    NET_MAX_AUDIO_ENCODE_TYPE = 64,
    NET_MAX_CAPTURE_SIZE_NUM = 64,
    NET_MAX_PROFILE_NUM = 4,
    NET_MAX_COMPRESSION_TYPES = 16,
};

// One stream's encode capability.
struct tagNET_STREAM_CFG_CAPS {
    uint32_t dwSize;
    int32_t emAudioCompressionTypes[NET_MAX_AUDIO_ENCODE_TYPE];
    int32_t nAudioCompressionTypeNum;
    uint32_t dwEncodeModeMask;
    QX_RESOLUTION_INFO stuResolutionTypes[NET_MAX_CAPTURE_SIZE_NUM];
    int32_t nResolutionFPSMax[NET_MAX_CAPTURE_SIZE_NUM];
    int32_t nResolutionTypeNum;
    int32_t nMaxBitRateOptions;
    int32_t nMinBitRateOptions;
    uint8_t bH264ProfileRank[NET_MAX_PROFILE_NUM];
    int32_t nH264ProfileRankNum;
    int32_t nMaxCifPFrameSize;
    int32_t nMinCifPFrameSize;
    int32_t nFPSMax;
    QX_RESOLUTION_INFO stuIndividualResolutionTypes[NET_MAX_COMPRESSION_TYPES][NET_MAX_CAPTURE_SIZE_NUM];
    bool bSupportIndividualResolution;
    int32_t nIndivResolutionNums[NET_MAX_COMPRESSION_TYPES];
};
static_assert(offsetof(tagNET_STREAM_CFG_CAPS, dwEncodeModeMask) == 264, "tagNET_STREAM_CFG_CAPS layout");
static_assert(offsetof(tagNET_STREAM_CFG_CAPS, nResolutionFPSMax) == 524, "tagNET_STREAM_CFG_CAPS layout");
static_assert(offsetof(tagNET_STREAM_CFG_CAPS, nResolutionTypeNum) == 780, "tagNET_STREAM_CFG_CAPS layout");
static_assert(offsetof(tagNET_STREAM_CFG_CAPS, stuIndividualResolutionTypes) == 812, "tagNET_STREAM_CFG_CAPS layout");
static_assert(sizeof(tagNET_STREAM_CFG_CAPS) == 4976, "tagNET_STREAM_CFG_CAPS layout");

struct tagNET_OUT_ENCODE_CFG_CAPS {
    uint32_t dwSize;
    tagNET_STREAM_CFG_CAPS stuMainFormatCaps[3];
    tagNET_STREAM_CFG_CAPS stuExtraFormatCaps[3];
    tagNET_STREAM_CFG_CAPS stuSnapFormatCaps[2];
    int32_t nMainFormCaps;   // valid main-stream entries
    int32_t nExtraFormCaps;  // valid extra-stream entries
    int32_t nSnapFormCaps;
};
static_assert(offsetof(tagNET_OUT_ENCODE_CFG_CAPS, stuExtraFormatCaps) == 4 + 3 * 4976,
              "tagNET_OUT_ENCODE_CFG_CAPS layout");
static_assert(sizeof(tagNET_OUT_ENCODE_CFG_CAPS) == 4 + 8 * 4976 + 12, "tagNET_OUT_ENCODE_CFG_CAPS layout");

// --- type 3: fisheye video input ---------------------------------------------------
struct tagNET_IN_VIDEOIN_FISHEYE_CAPS {
    uint32_t dwSize;
    int32_t nChannel;
};
struct tagNET_OUT_VIDEOIN_FISHEYE_CAPS {
    uint32_t dwSize;
    int32_t nMountModeNum;
    int32_t emMountModes[4];
    int32_t nCalibrateModeNum;
    int32_t emCalibrateModes[16];
    int32_t nEPtzCmdNum;
    int32_t emEPtzCmds[64];
    int32_t emType;
};
static_assert(sizeof(tagNET_OUT_VIDEOIN_FISHEYE_CAPS) == 4 * (1 + 1 + 4 + 1 + 16 + 1 + 64 + 1),
              "tagNET_OUT_VIDEOIN_FISHEYE_CAPS layout");

// --- type 4: composite screens -----------------------------------------------------
enum : int { NET_COMPOSITE_MAX_CHANNELS = 256, NET_COMPOSITE_MAX_MODES = 64 };
struct tagNET_IN_COMPOSITE_CAPS {
    uint32_t dwSize;
    int32_t nChannelCount;
    int32_t anChannels[NET_COMPOSITE_MAX_CHANNELS];
    int32_t nLayoutWidth;
    int32_t nLayoutHeight;
};
static_assert(offsetof(tagNET_IN_COMPOSITE_CAPS, nLayoutWidth) == 1032, "tagNET_IN_COMPOSITE_CAPS layout");
// A split mode: the base of its kind plus the window count ("Split9" is 9,
// "PIP3" 1003); a text of no kind reads as 1.
enum tagQX_SPLIT_MODE : int32_t {
    QX_SPLIT_MODE_SPLIT = 0,        // "Split"
    QX_SPLIT_MODE_PIP = 1000,       // "PIP"
    QX_SPLIT_MODE_FREE = 2000,      // "Free"
    QX_SPLIT_MODE_COMPOSITE = 3000, // "CompositeSplit"
};
struct tagNET_OUT_COMPOSITE_CAPS {
    uint32_t dwSize;
    int32_t nModeCount;
    int32_t emModes[NET_COMPOSITE_MAX_MODES];  // tagQX_SPLIT_MODE
    int32_t nMaxFreeWindow;
};
static_assert(sizeof(tagNET_OUT_COMPOSITE_CAPS) == 268, "tagNET_OUT_COMPOSITE_CAPS layout");

// --- type 5: video detection ------------------------------------------------------
struct tagNET_IN_VIDEO_DETECT_CAPS {
    uint32_t dwSize;
    int32_t nChannel;
};
struct tagNET_OUT_VIDEO_DETECT_CAPS {
    uint32_t dwSize;
    bool bSupportBlind;
    bool bSupportLoss;
    bool bSupportMotion;
    bool bMotionResult;
    uint32_t nMotionColumns;
    uint32_t nMotionRows;
    uint32_t nMotionDetectWindow;
    uint32_t nBlindColumns;
    uint32_t nBlindRows;
    uint32_t nBlindDetectWindow;
    bool bPositionDetect;
    int32_t nDetectVersionNum;
    int32_t emDetectVersion[64];
    int32_t nBlindDetectVersionNum;
    int32_t emBlindDetectVersion[64];
    bool bMotionLinkPtzPreset;
    bool bMotionLinkPtzTour;
    bool bMotionLinkPtzPattern;
    bool bUnFocusDetect;
    bool bAlarmDetect;
};
static_assert(offsetof(tagNET_OUT_VIDEO_DETECT_CAPS, nDetectVersionNum) == 36, "tagNET_OUT_VIDEO_DETECT_CAPS layout");

// --- types 6 and 7: thermography and radiometry -------------------------------------
struct tagNET_IN_THERMO_GETCAPS {
    uint32_t dwSize;
    int32_t nChannel;
};
struct tagNET_IN_RADIOMETRY_GETCAPS {
    uint32_t dwSize;
    int32_t nChannel;
};
// Thermography: masks by bit position in the scene-mode, colorization and
// optimized-region tables (bit 0: a name the SDK does not know), then the
// allowed ranges.
struct tagNET_OUT_THERMO_GETCAPS {
    uint32_t dwSize;
    uint32_t dwPresetModeMask;          // "Default", "Indoor", "Outdoor"
    uint32_t dwPresetColorizationMask;  // "White Hot", "Black Hot", "Ironbow2", "IceFire"
    uint32_t dwPresetROIModeMask;       // "Full Screen", "Sky", ..., "Custom"
    tagRANGE stuBrightness;
    tagRANGE stuSharpness;
    tagRANGE stuEZoom;
    tagRANGE stuThermographyGamma;
    tagRANGE stuSmartOptimizer;
};
static_assert(offsetof(tagNET_OUT_THERMO_GETCAPS, stuBrightness) == 16 && sizeof(tagNET_OUT_THERMO_GETCAPS) == 296,
              "tagNET_OUT_THERMO_GETCAPS layout");

// Radiometry: the most rules of each kind, the meter kinds (bit 1 spot, 2
// line, 3 area), the ranges of the measuring parameters, the statistics
// period and the isotherm bounds.
struct tagNET_OUT_RADIOMETRY_GETCAPS {
    uint32_t dwSize;
    uint32_t nMaxNum;
    uint32_t nSpots;
    uint32_t nLines;
    uint32_t nMaxAreas;
    uint32_t nMaxPresets;
    uint32_t dwMeterTypeMask;
    tagRANGE stuObjectEmissivity;
    tagRANGE stuObjectDistance;
    tagRANGE stuReflectedTemperature;
    tagRANGE stuRelativeHumidity;
    tagRANGE stuAtmosphericTemperature;
    int32_t nStatisticsMinPeriod;
    float fIsothermMaxTemp;
    float fIsothermMinTemp;
};
static_assert(offsetof(tagNET_OUT_RADIOMETRY_GETCAPS, stuObjectEmissivity) == 28 &&
                  offsetof(tagNET_OUT_RADIOMETRY_GETCAPS, nStatisticsMinPeriod) == 308 &&
                  sizeof(tagNET_OUT_RADIOMETRY_GETCAPS) == 320,
              "tagNET_OUT_RADIOMETRY_GETCAPS layout");

// --- type 8: point-of-sale terminals -----------------------------------------------
enum NET_POS_CONNECT_TYPE : int { NET_POS_CONNECT_UNKNOWN = 0, NET_POS_CONNECT_NET = 1, NET_POS_CONNECT_RS232 = 2, NET_POS_CONNECT_RS485 = 3 };
enum NET_POS_PROTOCOL : int { NET_POS_PROTOCOL_UNKNOWN = 0, NET_POS_PROTOCOL_NONE = 1, NET_POS_PROTOCOL_POS = 2 };
enum : int { NET_POS_MAX_TYPES = 10 };
struct tagNET_IN_POS_GETCAPS {
    uint32_t dwSize;
};
struct tagNET_OUT_POS_GETCAPS {
    uint32_t dwSize;
    int32_t emConnectTypes[NET_POS_MAX_TYPES];
    int32_t nConnectTypeNum;
    int32_t emProtocols[NET_POS_MAX_TYPES];
    int32_t nProtocolNum;
    int32_t nMaxNum;
};
static_assert(offsetof(tagNET_OUT_POS_GETCAPS, nProtocolNum) == 88 && sizeof(tagNET_OUT_POS_GETCAPS) == 96,
              "tagNET_OUT_POS_GETCAPS layout");

// --- type 9: user management --------------------------------------------------------
struct tagNET_IN_USER_MNG_GETCAPS {
    uint32_t dwSize;
};
struct tagNET_OUT_USER_MNG_GETCAPS {
    uint32_t dwSize;
    bool bAccountLimitation;
    bool bIndividualAccessFilter;
    uint32_t dwMaxPageSize;
};
static_assert(offsetof(tagNET_OUT_USER_MNG_GETCAPS, dwMaxPageSize) == 8 && sizeof(tagNET_OUT_USER_MNG_GETCAPS) == 12,
              "tagNET_OUT_USER_MNG_GETCAPS layout");
