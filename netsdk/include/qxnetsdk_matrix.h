// Public records of matrix, decoder and monitor-wall devices: the camera list
// of CLIENT_MatrixGetCameras with the remote devices behind the cameras, the
// product definition, a monitor wall's screen information, the power supplies
// and batteries of a face board, the power sequencer and projector commands,
// the matrix switch schemes and the decoder description. Applications pass
// these records (each begins with dwSize, the size of the caller's version),
// so their layouts are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"

// ---------------------------------------------------------------------------
// Cameras and the remote devices they come from

constexpr int QX_MAX_VIDEO_INPUT_URLS = 8;

// One video input of a remote device.
struct tagQX_VIDEO_INPUTS {
    uint32_t dwSize;
    char szName[64];
    bool bEnable;
    char szControlID[128];
    char szMainStreamUrl[260];
    char szExtraStreamUrl[260];
    int32_t nOptionalMainUrlCount;  // 0 to 8
    char szOptionalMainUrls[QX_MAX_VIDEO_INPUT_URLS][260];
    int32_t nOptionalExtraUrlCount;  // 0 to 8
    char szOptionalExtraUrls[QX_MAX_VIDEO_INPUT_URLS][260];
};
static_assert(offsetof(tagQX_VIDEO_INPUTS, bEnable) == 68, "tagQX_VIDEO_INPUTS layout");
static_assert(offsetof(tagQX_VIDEO_INPUTS, nOptionalMainUrlCount) == 720, "tagQX_VIDEO_INPUTS layout");
static_assert(offsetof(tagQX_VIDEO_INPUTS, nOptionalExtraUrlCount) == 2804, "tagQX_VIDEO_INPUTS layout");
static_assert(sizeof(tagQX_VIDEO_INPUTS) == 4888, "tagQX_VIDEO_INPUTS layout");

// A remote device. The caller gives the array for its video inputs
// (pstuVideoInputs, nMaxVideoInputCount elements, each with its dwSize set);
// nRetVideoInputCount says how many were filled.
struct tagQX_REMOTE_DEVICE {
    uint32_t dwSize;
    bool bEnable;
    char szAddress[16];
    char szUserName[8];
    char szPassword[8];
    int32_t nPort;
    int32_t nDefinition;     // 1 high, 0 any other
    int32_t emProtocolType;  // 0 to 3, or 100 plus the camera vendor's number
    char szName[64];
    int32_t nVideoInputChannels;
    int32_t nAudioInputChannels;
    char szDeviceClass[32];
    char szDeviceType[32];
    int32_t nHttpPort;
    int32_t nMaxVideoInputCount;
    int32_t nRetVideoInputCount;
    tagQX_VIDEO_INPUTS* pstuVideoInputs;
    char szMachineAddress[256];
    char szSerialNo[48];
    int32_t nRtspPort;
};
static_assert(offsetof(tagQX_REMOTE_DEVICE, szAddress) == 5, "tagQX_REMOTE_DEVICE layout");
static_assert(offsetof(tagQX_REMOTE_DEVICE, nPort) == 40, "tagQX_REMOTE_DEVICE layout");
static_assert(offsetof(tagQX_REMOTE_DEVICE, szName) == 52, "tagQX_REMOTE_DEVICE layout");
static_assert(offsetof(tagQX_REMOTE_DEVICE, nHttpPort) == 188, "tagQX_REMOTE_DEVICE layout");
static_assert(offsetof(tagQX_REMOTE_DEVICE, pstuVideoInputs) == 200, "tagQX_REMOTE_DEVICE layout");
static_assert(offsetof(tagQX_REMOTE_DEVICE, nRtspPort) == 512, "tagQX_REMOTE_DEVICE layout");
static_assert(sizeof(tagQX_REMOTE_DEVICE) == 520, "tagQX_REMOTE_DEVICE layout");

// Stream types of a camera ("VideoStream"), any letter case.
enum : int32_t {
    QX_CAMERA_STREAM_UNKNOWN = 0,
    QX_CAMERA_STREAM_MAIN = 1,
    QX_CAMERA_STREAM_EXTRA1 = 2,
    QX_CAMERA_STREAM_EXTRA2 = 3,
    QX_CAMERA_STREAM_EXTRA3 = 4,
    QX_CAMERA_STREAM_SNAPSHOT = 5,
    QX_CAMERA_STREAM_OBJECT = 6,
    QX_CAMERA_STREAM_AUTO = 7,
    QX_CAMERA_STREAM_PREVIEW = 8,
    QX_CAMERA_STREAM_NONE = 9,
};
// Channel types of a camera ("Type"), exact letter case.
enum : int32_t {
    QX_CAMERA_CHANNEL_UNKNOWN = 0,
    QX_CAMERA_CHANNEL_LOCAL = 1,
    QX_CAMERA_CHANNEL_REMOTE = 2,
    QX_CAMERA_CHANNEL_COMPOSE = 3,
    QX_CAMERA_CHANNEL_MATRIX = 4,
    QX_CAMERA_CHANNEL_CASCADE = 5,
};

// One camera of the device.
struct tagQX_MATRIX_CAMERA_INFO {
    uint32_t dwSize;
    char szName[128];
    char szDeviceID[128];
    char szControlID[128];
    int32_t nChannel;
    int32_t nUniqueChannel;
    bool bRemoteDevice;                   // the camera comes from a remote device
    tagQX_REMOTE_DEVICE stuRemoteDevice;  // written only when bRemoteDevice
    int32_t emStreamType;
    int32_t emChannelType;
};
static_assert(offsetof(tagQX_MATRIX_CAMERA_INFO, nChannel) == 388, "tagQX_MATRIX_CAMERA_INFO layout");
static_assert(offsetof(tagQX_MATRIX_CAMERA_INFO, bRemoteDevice) == 396, "tagQX_MATRIX_CAMERA_INFO layout");
static_assert(offsetof(tagQX_MATRIX_CAMERA_INFO, stuRemoteDevice) == 400, "tagQX_MATRIX_CAMERA_INFO layout");
static_assert(offsetof(tagQX_MATRIX_CAMERA_INFO, emStreamType) == 920, "tagQX_MATRIX_CAMERA_INFO layout");
static_assert(sizeof(tagQX_MATRIX_CAMERA_INFO) == 928, "tagQX_MATRIX_CAMERA_INFO layout");

struct tagQX_IN_MATRIX_GET_CAMERAS {
    uint32_t dwSize;
};
static_assert(sizeof(tagQX_IN_MATRIX_GET_CAMERAS) == 4, "tagQX_IN_MATRIX_GET_CAMERAS layout");

// The caller's camera array: element i lies i times the dwSize of element 0
// from pstuCameras. nRetCameraCount may exceed nMaxCameraCount.
struct tagQX_OUT_MATRIX_GET_CAMERAS {
    uint32_t dwSize;
    tagQX_MATRIX_CAMERA_INFO* pstuCameras;
    int32_t nMaxCameraCount;
    int32_t nRetCameraCount;
};
static_assert(offsetof(tagQX_OUT_MATRIX_GET_CAMERAS, nMaxCameraCount) == 16, "tagQX_OUT_MATRIX_GET_CAMERAS layout");
static_assert(sizeof(tagQX_OUT_MATRIX_GET_CAMERAS) == 24, "tagQX_OUT_MATRIX_GET_CAMERAS layout");

// ---------------------------------------------------------------------------
// Decoder description (text protocol) and product definition

struct __DEV_DECODER_INFO {
    char szDecType[64];
    int32_t nMonitorNum;  // TV outputs ("TvNum:")
    int32_t nEncoderNum;
    uint8_t szSplitMode[16];
    uint8_t bMonitorEnable[16];
    uint8_t bTVTipDisplay;
    uint8_t reserved1[3];
    uint8_t byLayoutEnable[48];
    uint32_t dwLayoutEnMask[2];
    char reserved[64];
};
static_assert(sizeof(__DEV_DECODER_INFO) == 228, "__DEV_DECODER_INFO layout");

constexpr int QX_MAX_ANALYSE_SCENES = 32;
constexpr int QX_MAX_ANALYSE_RULES = 64;
constexpr int QX_MAX_LOWER_MATRIX = 16;

struct tagQX_PRODUCTION_VIDEOANALYSE {
    bool bSupport;
    char szSupportScenes[QX_MAX_ANALYSE_SCENES][64];
    char szSupportRules[QX_MAX_ANALYSE_RULES][64];
};
static_assert(sizeof(tagQX_PRODUCTION_VIDEOANALYSE) == 6145, "tagQX_PRODUCTION_VIDEOANALYSE layout");

// Bits of dwVideoStandards and dwLightingControlMode.
enum : uint32_t {
    QX_VIDEO_STANDARD_PAL = 0x1,
    QX_VIDEO_STANDARD_NTSC = 0x2,
    QX_LIGHTING_ON_OFF = 0x1,
    QX_LIGHTING_ADJUST_BRIGHTNESS = 0x2,
    QX_LIGHTING_ZOOM_PRIO = 0x4,
};

// What the device is and can do ("magicBox.getProductDefinition").
struct tagQX_PRODUCTION_DEFNITION {
    uint32_t dwSize;
    int32_t nVideoInChannel;
    // The video outputs, under the record's own name and the one the matrix
    // module's channel numbering uses.
    union {
        int32_t nVideoOutChannel;
        int32_t nVideoOutputChannels;
    };
    int32_t nRemoteDecChannel;
    char szDevType[32];
    char szVendor[16];
    int32_t nOEMVersion;
    int32_t nMajorVersion;
    int32_t nMinorVersion;
    int32_t nRevision;
    char szWebVersion[16];
    char szDefLanguage[16];
    NET_TIME stuBuildDateTime;
    int32_t nAudioInChannel;
    int32_t nAudioOutChannel;
    bool bGeneralRecord;
    bool bLocalStore;
    bool bRemoteStore;
    bool bLocalurgentStore;
    bool bRealtimeCompress;
    uint32_t dwVideoStandards;
    int32_t nDefVideoStandard;  // 0 PAL, 1 NTSC
    int32_t nMaxExtraStream;
    int32_t nRemoteRecordChannel;
    int32_t nRemoteSnapChannel;
    int32_t nRemoteVideoAnalyseChannel;
    int32_t nRemoteTransmitChannel;
    int32_t nRemoteTransmitFileChannel;
    int32_t nStreamTransmitChannel;
    int32_t nStreamReadChannel;
    int32_t nMaxStreamSendBitrate;
    int32_t nMaxStreamRecvBitrate;
    bool bCompressOldFile;
    bool bRaid;
    int32_t nMaxPreRecordTime;
    bool bPtzAlarm;
    bool bPtz;
    bool bATM;
    bool b3G;
    bool bNumericKey;
    bool bShiftKey;
    bool bCorrectKeyMap;
    bool bNewATM;
    union {  // a decoder device: stuDecoder holds its description
        bool bDecoder;
        bool bHasDecoderInfo;
    };
    union {
        __DEV_DECODER_INFO stuDecoder;
        __DEV_DECODER_INFO stuDecoderInfo;
    };
    int32_t nVideoOutputCompositeChannels;
    bool bSupportedWPS;
    int32_t nVGAVideoOutputChannels;
    int32_t nTVVideoOutputChannels;
    int32_t nMaxRemoteInputChannels;
    int32_t nMaxMatrixInputChannels;
    int32_t nMaxRoadWays;
    int32_t nMaxParkingSpaceScreen;
    int32_t nPtzHorizontalAngleMin;
    int32_t nPtzHorizontalAngleMax;
    int32_t nPtzVerticalAngleMin;
    int32_t nPtzVerticalAngleMax;
    bool bPtzFunctionMenu;
    bool bLightingControl;
    uint32_t dwLightingControlMode;
    int32_t nNearLightNumber;
    int32_t nFarLightNumber;
    bool bFocus;
    bool bIris;
    char szPtzProtocolList[1024];
    bool bRainBrushControl;
    int32_t nBrushNumber;
    int32_t nLowerMatrixInputChannels[QX_MAX_LOWER_MATRIX];
    int32_t nLowerMatrixOutputChannels[QX_MAX_LOWER_MATRIX];
    bool bSupportVideoAnalyse;
    bool bSupportIntelliTracker;
    uint32_t dwSupportBreaking;
    uint32_t dwSupportBreaking1;
    tagQX_PRODUCTION_VIDEOANALYSE stuVideoAnalyse;
};
static_assert(offsetof(tagQX_PRODUCTION_DEFNITION, nVideoOutChannel) == 8, "tagQX_PRODUCTION_DEFNITION layout");
static_assert(offsetof(tagQX_PRODUCTION_DEFNITION, stuBuildDateTime) == 112, "tagQX_PRODUCTION_DEFNITION layout");
static_assert(offsetof(tagQX_PRODUCTION_DEFNITION, dwVideoStandards) == 152, "tagQX_PRODUCTION_DEFNITION layout");
static_assert(offsetof(tagQX_PRODUCTION_DEFNITION, stuDecoder) == 220, "tagQX_PRODUCTION_DEFNITION layout");
static_assert(offsetof(tagQX_PRODUCTION_DEFNITION, szPtzProtocolList) == 514, "tagQX_PRODUCTION_DEFNITION layout");
static_assert(offsetof(tagQX_PRODUCTION_DEFNITION, dwSupportBreaking1) == 1680, "tagQX_PRODUCTION_DEFNITION layout");
static_assert(sizeof(tagQX_PRODUCTION_DEFNITION) == 7832, "tagQX_PRODUCTION_DEFNITION layout");

// One composite channel of a monitor wall: see tagQX_COMPOSITE_CHANNEL
// (qxnetsdk_config_requests.h).

// ---------------------------------------------------------------------------
// Monitor walls, face boards, power sequencers, projectors, matrix switches

// What a monitor wall's screens show.
struct tagNET_CTRL_MONITORWALL_TVINFO {
    uint32_t dwSize;
    int32_t nMonitorWallID;
    bool bDecodeChannel;
    bool bControlID;
    bool bCameraID;
};
static_assert(offsetof(tagNET_CTRL_MONITORWALL_TVINFO, bCameraID) == 10, "tagNET_CTRL_MONITORWALL_TVINFO layout");
static_assert(sizeof(tagNET_CTRL_MONITORWALL_TVINFO) == 12, "tagNET_CTRL_MONITORWALL_TVINFO layout");

constexpr int QX_MAX_POWER_NUM = 16;
constexpr int QX_MAX_BATTERY_NUM = 16;

struct tagQX_POWER_INFO {
    uint32_t dwSize;
    bool bPowerOn;
    int32_t nReserved;
};
static_assert(sizeof(tagQX_POWER_INFO) == 12, "tagQX_POWER_INFO layout");

struct tagQX_BATTERY_INFO {
    uint32_t dwSize;
    int32_t nPercent;
    bool bCharging;
    int32_t nReserved[2];
};
static_assert(sizeof(tagQX_BATTERY_INFO) == 20, "tagQX_BATTERY_INFO layout");

struct tagQX_POWER_STATUS {
    uint32_t dwSize;
    bool bEnable;
    int32_t nCount;
    tagQX_POWER_INFO stuPowers[QX_MAX_POWER_NUM];
    int32_t nBatteryNum;
    tagQX_BATTERY_INFO stuBatteries[QX_MAX_BATTERY_NUM];
};
static_assert(offsetof(tagQX_POWER_STATUS, stuPowers) == 12, "tagQX_POWER_STATUS layout");
static_assert(offsetof(tagQX_POWER_STATUS, nBatteryNum) == 204, "tagQX_POWER_STATUS layout");
static_assert(sizeof(tagQX_POWER_STATUS) == 528, "tagQX_POWER_STATUS layout");

// A power sequencer's channel (control types 242 to 245).
struct tagNET_CTRL_SEQPOWER_PARAM {
    uint32_t dwSize;
    const char* pszDeviceID;
    int32_t nChannel;
};
static_assert(offsetof(tagNET_CTRL_SEQPOWER_PARAM, nChannel) == 16, "tagNET_CTRL_SEQPOWER_PARAM layout");
static_assert(sizeof(tagNET_CTRL_SEQPOWER_PARAM) == 24, "tagNET_CTRL_SEQPOWER_PARAM layout");

// A projector (control types 246 to 248).
struct tagNET_CTRL_PROJECTOR_PARAM {
    uint32_t dwSize;
    const char* pszDeviceID;
};
static_assert(sizeof(tagNET_CTRL_PROJECTOR_PARAM) == 16, "tagNET_CTRL_PROJECTOR_PARAM layout");

// A matrix's switch scheme saved (425) or restored (426) by name.
struct tagNET_CTRL_MATRIX_SAVE_SWITCH {
    uint32_t dwSize;
    const char* pszName;
};
static_assert(sizeof(tagNET_CTRL_MATRIX_SAVE_SWITCH) == 16, "tagNET_CTRL_MATRIX_SAVE_SWITCH layout");
struct tagNET_CTRL_MATRIX_RESTORE_SWITCH {
    uint32_t dwSize;
    const char* pszName;
};
static_assert(sizeof(tagNET_CTRL_MATRIX_RESTORE_SWITCH) == 16, "tagNET_CTRL_MATRIX_RESTORE_SWITCH layout");
