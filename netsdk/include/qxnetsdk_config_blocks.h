// Public records of the numbered configuration commands that concern the
// device as a whole (CLIENT_GetDevConfig / CLIENT_SetDevConfig): device
// attributes (1), preview (4), automatic maintenance (10) and the video
// matrix (11). Applications pass these records, so their layouts are fixed
// (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

// Software, DSP, panel, hardware and web versions with their build dates.
struct QX_VERSION_INFO {
    uint32_t dwSoftwareVersion;  // (major << 16) | minor
    uint32_t dwSoftwareBuildDate;  // (year << 16) | (month << 8) | day
    uint32_t dwDspSoftwareVersion;
    uint32_t dwDspSoftwareBuildDate;
    uint32_t dwPanelVersion;
    uint32_t dwPanelSoftwareBuildDate;
    uint32_t dwHardwareVersion;
    uint32_t dwHardwareDate;
    uint32_t dwWebVersion;
    uint32_t dwWebBuildDate;
};
static_assert(sizeof(QX_VERSION_INFO) == 40, "QX_VERSION_INFO layout");

// What the device's encoders can do.
struct QX_DSP_ENCODECAP {
    uint32_t dwVideoStandardMask;  // bit 0 PAL, bit 1 NTSC
    uint32_t dwImageSizeMask;
    uint32_t dwEncodeModeMask;
    uint32_t dwStreamCap;
    uint32_t dwImageSizeMask_Assi[8];
    uint32_t dwMaxEncodePower;
    uint16_t wMaxSupportChannel;
    uint16_t wChannelMaxSetSync;
};
static_assert(sizeof(QX_DSP_ENCODECAP) == 56, "QX_DSP_ENCODECAP layout");

// Command 1: the device's attributes. Only the nine members from
// byOverWrite on are written back.
struct QXDEV_SYSTEM_ATTR_CFG {
    uint32_t dwSize;
    QX_VERSION_INFO stVersion;
    QX_DSP_ENCODECAP stDspEncodeCap;
    char szDevSerialNo[48];
    uint8_t byDevType;
    char szDevType[32];
    uint8_t byVideoCaptureNum;
    uint8_t byAudioCaptureNum;
    uint8_t byTalkInChanNum;
    uint8_t byTalkOutChanNum;
    uint8_t byDecodeChanNum;
    uint8_t byAlarmInNum;
    uint8_t byAlarmOutNum;
    uint8_t byNetIONum;
    uint8_t byUsbIONum;
    uint8_t byIdeIONum;
    uint8_t byComIONum;
    uint8_t byLPTIONum;
    uint8_t byVgaIONum;
    uint8_t byIdeControlNum;
    uint8_t byIdeControlType;
    uint8_t byCapability;
    uint8_t byMatrixOutNum;
    uint8_t byOverWrite;
    uint8_t byRecordLen;
    uint8_t byDSTEnable;
    uint16_t wDevNo;
    uint8_t byVideoStandard;
    uint8_t byDateFormat;
    uint8_t byDateSprtr;
    uint8_t byTimeFmt;
    uint8_t byLanguage;
};
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, stDspEncodeCap) == 44, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, szDevSerialNo) == 100, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byDevType) == 148, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byVideoCaptureNum) == 181, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byOverWrite) == 198, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, wDevNo) == 202, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(offsetof(QXDEV_SYSTEM_ATTR_CFG, byLanguage) == 208, "QXDEV_SYSTEM_ATTR_CFG layout");
static_assert(sizeof(QXDEV_SYSTEM_ATTR_CFG) == 212, "QXDEV_SYSTEM_ATTR_CFG layout");

// Command 4: the preview code (its seven low bits; the eighth reads as 0).
struct QXDEV_PREVIEW_CFG {
    uint32_t dwSize;
    uint8_t byReserved1[5];
    uint8_t byPreviewCode;
    uint8_t byReserved2[90];
};
static_assert(offsetof(QXDEV_PREVIEW_CFG, byPreviewCode) == 9, "QXDEV_PREVIEW_CFG layout");
static_assert(sizeof(QXDEV_PREVIEW_CFG) == 100, "QXDEV_PREVIEW_CFG layout");

// Command 10: automatic maintenance.
struct QXDEV_AUTOMT_CFG {
    uint32_t dwSize;
    uint8_t byAutoRebootDay;   // 0 never, 1 every day, 2..8 Sunday..Saturday
    uint8_t byAutoRebootTime;  // the hour
    uint8_t byFileHoldTime;
    uint8_t byReserved[13];
};
static_assert(sizeof(QXDEV_AUTOMT_CFG) == 20, "QXDEV_AUTOMT_CFG layout");

// Command 11: the video matrix, nMatrixCount (0..16) records used.
struct QX_VIDEO_MATRIX_ITEM {
    uint8_t bEnable;
    int32_t nValueB;
    int32_t nValueA;
    uint8_t byReserved[64];
};
static_assert(sizeof(QX_VIDEO_MATRIX_ITEM) == 76, "QX_VIDEO_MATRIX_ITEM layout");

constexpr int QX_MAX_VIDEO_MATRIX = 16;

struct QXDEV_VIDEO_MATRIX_CFG {
    uint32_t dwSize;
    int32_t nMatrixCount;
    QX_VIDEO_MATRIX_ITEM stMatrix[QX_MAX_VIDEO_MATRIX];
    uint8_t byReserved[32];
};
static_assert(offsetof(QXDEV_VIDEO_MATRIX_CFG, stMatrix) == 8, "QXDEV_VIDEO_MATRIX_CFG layout");
static_assert(sizeof(QXDEV_VIDEO_MATRIX_CFG) == 1256, "QXDEV_VIDEO_MATRIX_CFG layout");
