// Public records of the device-wide and network configuration commands that
// the fixed-name configuration converter turns into configuration tables:
// machine name (74), remote encoder channels (64), serial ports (82), network
// cards (2, extended form), RTSP (76), IP filter (86), mail (27), NTP (29),
// extended network (91), registration servers (23) and IPv6 (94).
// Applications pass these records, so their layouts are fixed (little-endian,
// LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_config_blocks.h"
// The alarm records, the linkage and the FTP upload settings are shared with
// the numbered configuration commands.
#include "netsdk/include/qxnetsdk_config_ex.h"

// ---------------------------------------------------------------------------
// Device-wide records

// Command 74: the machine's name and where it stands.
struct __QXDEV_MACHINE_CFG {
    char szMachineName[64];
    char szMachineAddress[64];
    uint8_t byReserved[128];
};
static_assert(offsetof(__QXDEV_MACHINE_CFG, szMachineAddress) == 64, "__QXDEV_MACHINE_CFG layout");
static_assert(sizeof(__QXDEV_MACHINE_CFG) == 256, "__QXDEV_MACHINE_CFG layout");

// Protocol codes of a remote encoder channel (nDevType).
enum : int32_t {
    QX_ENCODER_PROTOCOL_TALVO = 0,
    QX_ENCODER_PROTOCOL_TALVO_II = 1,
    QX_ENCODER_PROTOCOL_TALVO_XTJC = 2,
    QX_ENCODER_PROTOCOL_TALVO_KAVEO = 3,
    QX_ENCODER_PROTOCOL_TALVO_RTSP = 4,
    QX_ENCODER_PROTOCOL_TS = 5,
};

// One remote channel of a recorder.
struct QX_ENCODER_CHANNEL {
    char szDevIp[16];
    uint16_t wDevPort;
    uint8_t bDevChnEnable;
    uint8_t byDevChn;
    char szDevUser[16];
    char szDevPwd[16];
    int32_t nDevType;  // QX_ENCODER_PROTOCOL_*
    char szDevName[32];
    char szDevIpEx[64];
    uint8_t byDeviceClass;  // 0 camera
    uint8_t byReserved[103];
};
static_assert(offsetof(QX_ENCODER_CHANNEL, wDevPort) == 16, "QX_ENCODER_CHANNEL layout");
static_assert(offsetof(QX_ENCODER_CHANNEL, szDevUser) == 20, "QX_ENCODER_CHANNEL layout");
static_assert(offsetof(QX_ENCODER_CHANNEL, nDevType) == 52, "QX_ENCODER_CHANNEL layout");
static_assert(offsetof(QX_ENCODER_CHANNEL, szDevIpEx) == 88, "QX_ENCODER_CHANNEL layout");
static_assert(offsetof(QX_ENCODER_CHANNEL, byDeviceClass) == 152, "QX_ENCODER_CHANNEL layout");
static_assert(sizeof(QX_ENCODER_CHANNEL) == 256, "QX_ENCODER_CHANNEL layout");

constexpr int QX_MAX_ENCODER_CHANNELS = 32;

// Command 64: the remote channels in use.
struct __DEV_ENCODER_CFG {
    int32_t nChannelNum;  // at most 32
    QX_ENCODER_CHANNEL stuChannels[QX_MAX_ENCODER_CHANNELS];
    uint8_t byReserved[60];
};
static_assert(offsetof(__DEV_ENCODER_CFG, stuChannels) == 4, "__DEV_ENCODER_CFG layout");
static_assert(sizeof(__DEV_ENCODER_CFG) == 8256, "__DEV_ENCODER_CFG layout");



constexpr int QX_MAX_DECODER_PROTOCOLS = 100;
constexpr int QX_MAX_PTZ_DECODERS = 16;
constexpr int QX_MAX_COM_FUNCTIONS = 10;
constexpr int QX_MAX_COM_PORTS = 16;


// ---------------------------------------------------------------------------
// Network records


constexpr int QX_MAX_ETHERNET_EX = 10;
constexpr int QX_REMOTE_HOST_MULTICAST = 3;  // the multicast group in stRemoteHost


// The extended network record of command 91 (ports, multicast group, PPPoE).
using QXDEV_NET_CFG_EX = NET_CFG_SHORT;

// Command 76.
struct QXDEV_RTSP_CFG {
    uint16_t wPort;
    uint8_t byReserved[62];
};
static_assert(sizeof(QXDEV_RTSP_CFG) == 64, "QXDEV_RTSP_CFG layout");

constexpr int QX_MAX_IPIFILTER_NUM = 512;

// Command 86: trusted and banned addresses.
struct QXDEV_IPIFILTER_CFG_EX {
    uint32_t dwSize;
    uint32_t dwEnable;
    uint32_t dwType;  // 0 the trust list is active, 1 the banned list
    uint32_t dwBannedIPNum;
    char szBannedIP[QX_MAX_IPIFILTER_NUM][16];
    uint32_t dwBannedReserved;
    uint32_t dwTrustIPNum;
    char szTrustIP[QX_MAX_IPIFILTER_NUM][16];
    uint8_t byReserved[128];
};
static_assert(offsetof(QXDEV_IPIFILTER_CFG_EX, szBannedIP) == 16, "QXDEV_IPIFILTER_CFG_EX layout");
static_assert(offsetof(QXDEV_IPIFILTER_CFG_EX, dwTrustIPNum) == 8212, "QXDEV_IPIFILTER_CFG_EX layout");
static_assert(offsetof(QXDEV_IPIFILTER_CFG_EX, szTrustIP) == 8216, "QXDEV_IPIFILTER_CFG_EX layout");
static_assert(sizeof(QXDEV_IPIFILTER_CFG_EX) == 16536, "QXDEV_IPIFILTER_CFG_EX layout");




constexpr int QX_MAX_REGISTER_SERVERS = 10;


// Command 94.
struct QXDEV_IPV6_CFG {
    char szLinkLocalAddress[44];
    char szIPAddress[40];
    uint32_t nPrefix;
    char szDefaultGateway[40];
    uint8_t bDhcpEnable;
    char szPrimaryDns[40];
    char szSecondaryDns[40];
    uint8_t byReserved[259];  // to the device block's 468 bytes
};
static_assert(offsetof(QXDEV_IPV6_CFG, nPrefix) == 84, "QXDEV_IPV6_CFG layout");
static_assert(offsetof(QXDEV_IPV6_CFG, bDhcpEnable) == 128, "QXDEV_IPV6_CFG layout");
static_assert(sizeof(QXDEV_IPV6_CFG) == 468, "QXDEV_IPV6_CFG layout");

// ---------------------------------------------------------------------------
// Channel records


// The encode settings of one channel as the converter takes them: the
// channel record immediately followed by its snapshot record.
struct QX_ENCODE_BLOCK {
    QXDEV_CHANNEL_CFG stChannel;
    QXDEV_SNAP_CFG_EX stSnap;
};
static_assert(offsetof(QX_ENCODE_BLOCK, stSnap) == sizeof(QXDEV_CHANNEL_CFG), "QX_ENCODE_BLOCK layout");

// Night settings of a camera.
struct CAMERA_NIGHT_OPTIONS {
    uint8_t byNightOption0;
    uint8_t bySunriseHour;
    uint8_t bySunriseMinute;
    uint8_t bySunriseSecond;
    uint8_t bySunsetHour;
    uint8_t bySunsetMinute;
    uint8_t bySunsetSecond;
    uint8_t byWhiteBalance;
    uint8_t byGainRed;
    uint8_t byGainBlue;
    uint8_t byGainGreen;
    uint8_t byGain;
    uint8_t byGainAuto;
    uint8_t byBrightnessThreshold;
    uint8_t byReferenceLevel;
    uint8_t byExposureSpeed;
    float fExposureValue1;
    float fExposureValue2;
    uint8_t byNightOption24;
    uint8_t byWideDynamicRange;
    uint8_t byReserved[14];
};
static_assert(offsetof(CAMERA_NIGHT_OPTIONS, fExposureValue1) == 16, "CAMERA_NIGHT_OPTIONS layout");
static_assert(offsetof(CAMERA_NIGHT_OPTIONS, byWideDynamicRange) == 25, "CAMERA_NIGHT_OPTIONS layout");
static_assert(sizeof(CAMERA_NIGHT_OPTIONS) == 40, "CAMERA_NIGHT_OPTIONS layout");

// Command 24: the camera options of one channel.
struct __QXDEV_CAMERA_CFG {
    uint32_t dwSize;
    uint8_t byExposureSpeed;
    uint8_t byBacklight;
    uint8_t byOption6;
    uint8_t byMirror;
    uint8_t byFlip;
    uint8_t byOption9;
    uint8_t byIrisAuto;
    uint8_t byWhiteBalance;
    uint8_t bySignalFormat;
    uint8_t byRotate90;
    uint8_t byOption14;
    float fExposureValue1;
    float fExposureValue2;
    CAMERA_NIGHT_OPTIONS stNightOptions;
    uint8_t byGainRed;
    uint8_t byGainBlue;
    uint8_t byGainGreen;
    uint8_t byFlashMode;
    uint8_t byFlashValue;
    uint8_t byFlashPole;
    uint8_t byExternalSyncPhase;
    uint8_t byFlashPreValue;
    uint16_t wExternalSync;
    uint16_t wOption74;
    uint8_t byWideDynamicRange;
    uint8_t byOption77;
    uint8_t byReserved[54];
};
static_assert(offsetof(__QXDEV_CAMERA_CFG, fExposureValue1) == 16, "__QXDEV_CAMERA_CFG layout");
static_assert(offsetof(__QXDEV_CAMERA_CFG, stNightOptions) == 24, "__QXDEV_CAMERA_CFG layout");
static_assert(offsetof(__QXDEV_CAMERA_CFG, byGainRed) == 64, "__QXDEV_CAMERA_CFG layout");
static_assert(offsetof(__QXDEV_CAMERA_CFG, wExternalSync) == 72, "__QXDEV_CAMERA_CFG layout");
static_assert(offsetof(__QXDEV_CAMERA_CFG, byWideDynamicRange) == 76, "__QXDEV_CAMERA_CFG layout");
static_assert(sizeof(__QXDEV_CAMERA_CFG) == 132, "__QXDEV_CAMERA_CFG layout");

// ---------------------------------------------------------------------------
// Overlays and watermarks

// One privacy cover.
struct VIDEO_COVER_BLOCK {
    QX_RECT rcBlock;
    uint32_t nColor;  // red, green, blue, alpha from the lowest byte up
    uint8_t bBlockType;
    uint8_t bEncodeBlend;   // 1: applied to the encoded stream
    uint8_t bPreviewBlend;  // 1: applied to the preview
    uint8_t byReserved[33];
};
static_assert(offsetof(VIDEO_COVER_BLOCK, nColor) == 32, "VIDEO_COVER_BLOCK layout");
static_assert(sizeof(VIDEO_COVER_BLOCK) == 72, "VIDEO_COVER_BLOCK layout");

constexpr int QX_MAX_VIDEO_COVER_NUM = 16;

// Command 17: the privacy covers of one channel.
struct __QXDEV_VIDEOCOVER_CFG {
    uint32_t dwSize;
    char szChannelName[32];
    uint8_t bTotalBlocks;  // covers the device supports
    uint8_t bCoverCount;   // covers in use, at most 16
    VIDEO_COVER_BLOCK stCoverBlock[QX_MAX_VIDEO_COVER_NUM];
    uint8_t byReserved[30];
};
static_assert(offsetof(__QXDEV_VIDEOCOVER_CFG, bCoverCount) == 37, "__QXDEV_VIDEOCOVER_CFG layout");
static_assert(offsetof(__QXDEV_VIDEOCOVER_CFG, stCoverBlock) == 40, "__QXDEV_VIDEOCOVER_CFG layout");
static_assert(sizeof(__QXDEV_VIDEOCOVER_CFG) == 1224, "__QXDEV_VIDEOCOVER_CFG layout");

// A rectangle of 32-bit values.
struct QX_RECT32 {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};
static_assert(sizeof(QX_RECT32) == 16, "QX_RECT32 layout");

// One custom title.
struct VIDEO_OSD_ITEM {
    uint32_t rgbaFrontground;  // red, green, blue, alpha from the lowest byte up
    uint32_t rgbaBackground;
    QX_RECT32 rcRect;
    uint8_t bPreviewBlend;
    uint8_t bEncodeBlend;
    uint8_t byReserved[6];
    char szText[64];
};
static_assert(offsetof(VIDEO_OSD_ITEM, bPreviewBlend) == 24, "VIDEO_OSD_ITEM layout");
static_assert(offsetof(VIDEO_OSD_ITEM, szText) == 32, "VIDEO_OSD_ITEM layout");
static_assert(sizeof(VIDEO_OSD_ITEM) == 96, "VIDEO_OSD_ITEM layout");

constexpr int QX_MAX_VIDEO_OSD_NUM = 8;

// Command 35: the custom titles of one channel.
struct QX_DVR_VIDEOOSD_CFG {
    uint32_t dwSize;
    VIDEO_OSD_ITEM stOSD[QX_MAX_VIDEO_OSD_NUM];
    uint8_t byReserved[16];
};
static_assert(sizeof(QX_DVR_VIDEOOSD_CFG) == 788, "QX_DVR_VIDEOOSD_CFG layout");

// Watermark kinds (nKey).
enum : int32_t { QX_WATERMARK_TEXT = 1, QX_WATERMARK_DATA = 2 };

// Command 20: the watermark of one channel.
struct __QXDEV_WATERMAKE_CFG {
    uint32_t dwSize;
    int32_t nEnable;  // 1 on
    int32_t nOption;
    int32_t nKey;     // QX_WATERMARK_*
    char szString[128];
    uint8_t byData[4096];
    uint8_t byReserved[512];
};
static_assert(offsetof(__QXDEV_WATERMAKE_CFG, szString) == 16, "__QXDEV_WATERMAKE_CFG layout");
static_assert(sizeof(__QXDEV_WATERMAKE_CFG) == 4752, "__QXDEV_WATERMAKE_CFG layout");
