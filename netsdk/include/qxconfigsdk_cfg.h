// Public records of the configuration converter (CLIENT_ParseData and
// CLIENT_PacketData): the shared value shapes of the JSON field helpers, the
// versioned AV_CFG_ records that the converter exchanges through its
// size-aware copy, and the records of the generic path's own names.
// Layouts are fixed (little-endian, LP64) and pinned below. A versioned record
// starts with nStructSize, the size of the caller's version of it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk_requests.h"  // tagCFG_RECT, tagCFG_RGBA, mosaic and snapshot rules

// ---------------------------------------------------------------------------
// Value shapes

struct AV_CFG_Color {
    int32_t nStructSize;
    int32_t nRed;
    int32_t nGreen;
    int32_t nBlue;
    int32_t nAlpha;
};
static_assert(sizeof(AV_CFG_Color) == 20, "AV_CFG_Color layout");

struct AV_CFG_Rect {
    int32_t nStructSize;
    int32_t nLeft;
    int32_t nTop;
    int32_t nRight;
    int32_t nBottom;
};
static_assert(sizeof(AV_CFG_Rect) == 20, "AV_CFG_Rect layout");

struct tagCFG_SIZE {
    float nWidth;
    float nHeight;
};
static_assert(sizeof(tagCFG_SIZE) == 8, "tagCFG_SIZE layout");

struct tagAV_CFG_Size {
    int32_t nStructSize;
    uint32_t nWidth;
    uint32_t nHeight;
};
static_assert(sizeof(tagAV_CFG_Size) == 12, "tagAV_CFG_Size layout");

struct tagCFG_POLYGON {
    int32_t nX;
    int32_t nY;
};
static_assert(sizeof(tagCFG_POLYGON) == 8, "tagCFG_POLYGON layout");

struct tagAV_CFG_Point {
    int32_t nStructSize;
    int32_t nX;
    int32_t nY;
};
static_assert(sizeof(tagAV_CFG_Point) == 12, "tagAV_CFG_Point layout");

struct tagCFG_TIME_SECTION {
    uint32_t dwRecordMask;
    int32_t nBeginHour;
    int32_t nBeginMin;
    int32_t nBeginSec;
    int32_t nEndHour;
    int32_t nEndMin;
    int32_t nEndSec;
};
static_assert(sizeof(tagCFG_TIME_SECTION) == 28, "tagCFG_TIME_SECTION layout");

struct AV_CFG_TimeSection {
    int32_t nStructSize;
    int32_t nMask;
    int32_t nBeginHour;
    int32_t nBeginMinute;
    int32_t nBeginSecond;
    int32_t nEndHour;
    int32_t nEndMinute;
    int32_t nEndSecond;
};
static_assert(sizeof(AV_CFG_TimeSection) == 32, "AV_CFG_TimeSection layout");

// A week: 8 rows (days) of 6 sections.
struct tagCFG_TIME_SCHEDULE {
    tagCFG_TIME_SECTION stuTimeSection[8][6];
};
static_assert(sizeof(tagCFG_TIME_SCHEDULE) == 8 * 6 * 28, "tagCFG_TIME_SCHEDULE layout");

// A date and time; the leading field is not carried by the text form.
struct tagCFG_NET_TIME {
    int32_t nStructSize;
    int32_t nYear;
    int32_t nMonth;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
    int32_t nSecond;
};
static_assert(sizeof(tagCFG_NET_TIME) == 28, "tagCFG_NET_TIME layout");

struct tagCFG_NET_TIME_EX {
    uint32_t dwYear;
    uint32_t dwMonth;
    uint32_t dwDay;
    uint32_t dwHour;
    uint32_t dwMinute;
    uint32_t dwSecond;
    uint32_t dwMillisecond;
    uint32_t dwUTC;
    uint32_t dwReserved;
};
static_assert(sizeof(tagCFG_NET_TIME_EX) == 36, "tagCFG_NET_TIME_EX layout");

struct tagCFG_TIME {
    int32_t dwHour;
    int32_t dwMinute;
    int32_t dwSecond;
};
static_assert(sizeof(tagCFG_TIME) == 12, "tagCFG_TIME layout");

// A split mode: a base ("Split" 0, "PIP" 1000, "Free" 2000,
// "CompositeSplit" 3000) plus a count.
using tagCFG_SPLITMODE = int32_t;

// ---------------------------------------------------------------------------
// Versioned records of the device and media configurations

struct AV_CFG_ChannelName {
    int32_t nStructSize;
    int32_t nSerial;
    char szName[64];
};
static_assert(sizeof(AV_CFG_ChannelName) == 72, "AV_CFG_ChannelName layout");

struct AV_CFG_RecordMode {
    int32_t nStructSize;
    int32_t nMode;
    int32_t nModeExtra1;
};
static_assert(sizeof(AV_CFG_RecordMode) == 12, "AV_CFG_RecordMode layout");

struct AV_CFG_VideoOutAttr {
    int32_t nStructSize;
    int32_t nMarginLeft;
    int32_t nMarginTop;
    int32_t nMarginRight;
    int32_t nMarginBottom;
    int32_t nBrightness;
    int32_t nContrast;
    int32_t nSaturation;
    int32_t nHue;
    int32_t nWidth;
    int32_t nHeight;
    int32_t nBPP;
    int32_t nFormat;
    int32_t nRefreshRate;
    int32_t bIQIMode;
    int32_t nScanFormat;  // 0 "PROGRESSIVE", 1 "INTERLACE"
};
static_assert(sizeof(AV_CFG_VideoOutAttr) == 64, "AV_CFG_VideoOutAttr layout");

struct AV_CFG_RemoteChannel {
    int32_t nStructSize;
    int32_t bEnable;
    char szDeviceID[64];
    int32_t nChannel;
};
static_assert(sizeof(AV_CFG_RemoteChannel) == 76, "AV_CFG_RemoteChannel layout");

struct AV_CFG_RecordSource {
    int32_t nStructSize;
    int32_t bEnable;
    char szDevice[64];
    int32_t nVideoChannel;
    int32_t nVideoStream;
    int32_t nAudioChannel;
    int32_t nAudioStream;
};
static_assert(sizeof(AV_CFG_RecordSource) == 88, "AV_CFG_RecordSource layout");

struct AV_CFG_VideoColor {
    int32_t nStructSize;
    AV_CFG_TimeSection stuTimeSection;
    int32_t nBrightness;
    int32_t nContrast;
    int32_t nSaturation;
    int32_t nHue;
    int32_t nGamma;
};
static_assert(sizeof(AV_CFG_VideoColor) == 56, "AV_CFG_VideoColor layout");

struct AV_CFG_ChannelVideoColor {
    int32_t nStructSize;
    int32_t nColorNum;
    AV_CFG_VideoColor stuColor[24];
};
static_assert(sizeof(AV_CFG_ChannelVideoColor) == 8 + 24 * 56, "AV_CFG_ChannelVideoColor layout");

struct AV_CFG_DSTTime {
    int32_t nStructSize;
    int32_t nYear;
    int32_t nMonth;
    int32_t nWeek;
    int32_t nDay;
    int32_t nHour;
    int32_t nMinute;
};
static_assert(sizeof(AV_CFG_DSTTime) == 28, "AV_CFG_DSTTime layout");

struct AV_CFG_Locales {
    int32_t nStructSize;
    char szTimeFormat[32];
    int32_t bDSTEnable;
    AV_CFG_DSTTime stDSTStart;
    AV_CFG_DSTTime stDSTEnd;
};
static_assert(sizeof(AV_CFG_Locales) == 4 + 32 + 4 + 2 * 28, "AV_CFG_Locales layout");

struct AV_CFG_Language {
    int32_t nStructSize;
    int32_t nLanguage;
};
static_assert(sizeof(AV_CFG_Language) == 8, "AV_CFG_Language layout");

struct AV_CFG_AutoMaintain {
    int32_t nStructSize;
    int32_t nAutoRebootDay;
    int32_t nAutoRebootHour;
    int32_t nAutoRebootMinute;
    int32_t nAutoShutdownDay;
    int32_t nAutoShutdownHour;
    int32_t nAutoShutdownMinute;
    int32_t nAutoStartUpDay;
    int32_t nAutoStartUpHour;
    int32_t nAutoStartUpMinute;
    int32_t bAutoRebootEnable;
};
static_assert(sizeof(AV_CFG_AutoMaintain) == 44, "AV_CFG_AutoMaintain layout");

struct AV_CFG_SpliceScreen {
    int32_t nStructSize;
    char szName[64];
    char szWallName[64];
    int32_t nBlockID;
    AV_CFG_Rect stuRect;
};
static_assert(sizeof(AV_CFG_SpliceScreen) == 4 + 64 + 64 + 4 + 20, "AV_CFG_SpliceScreen layout");

struct AV_CFG_RemoteDevice;  // filled by the device family

// "RecordBackupRestore": the remote-device array is the caller's.
struct tagAV_CFG_RecordBackup {
    int32_t nStructSize;
    uint32_t nBitrateLimit;
    AV_CFG_RemoteDevice* pstDevices;
    int32_t nMaxDevice;
    int32_t nRetDevice;
};
static_assert(offsetof(tagAV_CFG_RecordBackup, pstDevices) == 8, "tagAV_CFG_RecordBackup layout");
static_assert(sizeof(tagAV_CFG_RecordBackup) == 24, "tagAV_CFG_RecordBackup layout");

// ---------------------------------------------------------------------------
// Records of the generic path's own names

// "VTOBasicInfo": device type 1 to 3, type 1 to 2 (0: not set).
struct tagCFG_VTO_BASIC_INFO {
    char szNumber[32];
    int32_t emDeviceType;
    int32_t emType;
    char szAnalogVersion[64];
    uint8_t bFaceDetect;
    int32_t nPosition;
};
static_assert(offsetof(tagCFG_VTO_BASIC_INFO, bFaceDetect) == 104, "tagCFG_VTO_BASIC_INFO layout");
static_assert(sizeof(tagCFG_VTO_BASIC_INFO) == 112, "tagCFG_VTO_BASIC_INFO layout");

// One GPS receiver; modes and platforms are indexes into the positioning-mode
// and transfer-platform tables (0: not set).
struct tagCFG_GPS_INFO {
    uint8_t bEnable;
    int32_t nSampleInterval;
    int32_t nNotifyInterval;
    uint8_t bSyncTime;
    int32_t emCurMode;
    int32_t nSupportModes;
    int32_t emSupportModes[5];
    char szCurModule[64];
    uint8_t bShowLocation;
    int32_t nSaveDays;
    int32_t nTransferPlatform;
    int32_t emTransferPlatform[3];
};
static_assert(offsetof(tagCFG_GPS_INFO, szCurModule) == 44, "tagCFG_GPS_INFO layout");
static_assert(offsetof(tagCFG_GPS_INFO, nSaveDays) == 112, "tagCFG_GPS_INFO layout");
static_assert(sizeof(tagCFG_GPS_INFO) == 132, "tagCFG_GPS_INFO layout");

struct tagCFG_GPS_INFO_ALL {
    int32_t nGps;  // valid entries, at most 16
    tagCFG_GPS_INFO stuGpsInfo[16];
};
static_assert(sizeof(tagCFG_GPS_INFO_ALL) == 4 + 16 * 132, "tagCFG_GPS_INFO_ALL layout");

// "GPSLocationVersion".
struct tagCFG_LOCATION_VER_INFO {
    uint32_t nVersion;
};
static_assert(sizeof(tagCFG_LOCATION_VER_INFO) == 4, "tagCFG_LOCATION_VER_INFO layout");

// Serial line attributes (matrices, alarm keyboards, extension boxes): each
// an index into the converter's data-bits, stop-bits, parity and baud-rate
// tables.
struct tagCFG_COMM_PROP {
    uint8_t byDataBit;   // 5, 6, 7, 8
    uint8_t byStopBit;   // "1", "1.5", "2"
    uint8_t byParity;    // the parity table of the configuration
    uint8_t byBaudRate;  // 300 .. 115200
};
static_assert(sizeof(tagCFG_COMM_PROP) == 4, "tagCFG_COMM_PROP layout");
