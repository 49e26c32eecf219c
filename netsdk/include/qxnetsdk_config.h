// Public records of the binary device configuration: time sections and
// weekly schedules, the device's ability answers, and the records of the
// alarm-port controls. Applications pass arrays of these records, so their
// layouts are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"

// ---------------------------------------------------------------------------
// Time sections and schedules

// One time section of a day. bEnable is the enable value, or the mask of
// record kinds in record schedules.
struct QX_TSECT {
    int32_t bEnable;
    int32_t iBeginHour;
    int32_t iBeginMin;
    int32_t iBeginSec;
    int32_t iEndHour;
    int32_t iEndMin;
    int32_t iEndSec;
};
static_assert(sizeof(QX_TSECT) == 28, "QX_TSECT layout");

constexpr int QX_N_WEEKS = 7;
constexpr int QX_N_REC_TSECT = 6;

// One weekly schedule of a channel or alarm input (configuration type 125):
// the number it belongs to, then 7 days of 6 sections.
struct tagWORKSHEET {
    uint32_t nIndex;
    QX_TSECT stSect[QX_N_WEEKS][QX_N_REC_TSECT];
};
static_assert(offsetof(tagWORKSHEET, stSect) == 4, "tagWORKSHEET layout");
static_assert(sizeof(tagWORKSHEET) == 1180, "tagWORKSHEET layout");

// The schedule kinds (the high half of the schedule's query parameter).
enum _config_wsheet_typt_t : int32_t {
    WSHEET_RECORD = 1,
    WSHEET_LOCAL_ALARM = 2,
    WSHEET_NET_ALARM = 3,
    WSHEET_MOTION = 4,
    WSHEET_BLIND = 5,
    WSHEET_VIDEO_LOST = 6,
    WSHEET_SINGLE_7 = 7,
    WSHEET_SINGLE_8 = 8,
    WSHEET_SINGLE_9 = 9,
    WSHEET_SINGLE_10 = 10,
    WSHEET_ALARM_DECODER = 11,
    WSHEET_INFRARED = 13,
    WSHEET_PANORAMA_SWITCH = 14,
    WSHEET_LOST_FOCUS = 15,
    WSHEET_STATIC_DETECTION = 18,
};

// ---------------------------------------------------------------------------
// Alarm linkage

// The device's linkage record inside its raw alarm blocks (wire layout,
// little-endian; readers go through byte accessors, this record names the
// offsets).
struct QX_PTZ_LINK_WIRE {
    uint32_t dwType;
    uint32_t dwValue;
};

struct tagEVENT_HANDLER {
    uint32_t dwRecordMask;     // bit n: record channel n
    uint32_t dwRecordLatch;
    uint32_t dwTourMask;       // bit n: tour channel n
    uint32_t dwSnapshotMask;   // bit n: snapshot channel n
    uint32_t dwAlarmOutMask;   // bit n: alarm output n
    uint32_t dwAlarmOutLatch;
    QX_PTZ_LINK_WIRE stPtzLink[16];
    uint32_t bRecordEn;
    uint32_t bTourEn;
    uint32_t bSnapshotEn;
    uint32_t bAlarmOutEn;
    uint32_t bPtzLinkEn;
    uint32_t bTipEn;
    uint32_t bMailEn;
    uint32_t bFlag0En;
    uint32_t bBeepEn;
    uint32_t bVoiceEn;
    uint32_t bFlag7En;
    uint8_t byUnused1[4];
    uint32_t dwMatrixMask;
    uint32_t dwMatrixEnable;
    uint32_t dwLogEnable;
    uint32_t dwDejitter;
    uint32_t dwMessageEnable;
    uint32_t dwAlarmOutExMask;  // bit n: second set of alarm outputs
    uint8_t byMMSEnable;
    uint8_t byLinkExtra;
    uint8_t bySnapshotPeriod;
    uint8_t byUnused2[5];
    uint8_t byMailAttachType;
    uint8_t byMailMaxSize;
    uint8_t byMailMaxTime;
    uint8_t byUnused3[13];
};
static_assert(offsetof(tagEVENT_HANDLER, stPtzLink) == 24, "tagEVENT_HANDLER layout");
static_assert(offsetof(tagEVENT_HANDLER, bRecordEn) == 152, "tagEVENT_HANDLER layout");
static_assert(offsetof(tagEVENT_HANDLER, dwMatrixMask) == 200, "tagEVENT_HANDLER layout");
static_assert(offsetof(tagEVENT_HANDLER, byMMSEnable) == 224, "tagEVENT_HANDLER layout");
static_assert(offsetof(tagEVENT_HANDLER, byMailAttachType) == 232, "tagEVENT_HANDLER layout");
static_assert(sizeof(tagEVENT_HANDLER) == 248, "tagEVENT_HANDLER layout");

// ---------------------------------------------------------------------------
// Accounts

// A user group in the newer layout.
struct _USER_GROUP_INFO_NEW {
    uint32_t dwSize;
    uint32_t nID;
    char szName[16];
    uint32_t nRightCount;
    uint32_t nRights[1024];
    char szMemo[32];
};
static_assert(offsetof(_USER_GROUP_INFO_NEW, nRights) == 28, "_USER_GROUP_INFO_NEW layout");
static_assert(sizeof(_USER_GROUP_INFO_NEW) == 4156, "_USER_GROUP_INFO_NEW layout");

// ---------------------------------------------------------------------------
// Abilities (CLIENT_QuerySystemInfo)

// Ability type 26: one mask per named function; bit j set when the device
// listed keyword j of that function.
struct QXDEV_ABILITY_MASKS {
    uint32_t dwAbilityMask[512];
};
static_assert(sizeof(QXDEV_ABILITY_MASKS) == 2048, "QXDEV_ABILITY_MASKS layout");

// Ability type 289.
struct QX_INFRARED_ABILITY {
    uint8_t bSupport;
    int32_t nAlarmInNum;
    int32_t nList1Num;
    int32_t nList2Num;
    uint8_t byReserved[32];
};
static_assert(offsetof(QX_INFRARED_ABILITY, nAlarmInNum) == 4, "QX_INFRARED_ABILITY layout");
static_assert(sizeof(QX_INFRARED_ABILITY) == 48, "QX_INFRARED_ABILITY layout");

// Ability type 321.
struct QX_PARTITION_ABILITY {
    uint8_t bSupportPart;
    int32_t nMaxPartNum;
    uint8_t byReserved[32];
};
static_assert(sizeof(QX_PARTITION_ABILITY) == 40, "QX_PARTITION_ABILITY layout");

// Ability type 337: per channel, the device's value for each resolution
// number of the main and the first extra stream.
struct QXDEV_DSP_MASK_CHANNEL {
    uint8_t byMainResolution[32];
    uint8_t byExtraResolution1[32];
    uint8_t byReserved[128];
};
static_assert(sizeof(QXDEV_DSP_MASK_CHANNEL) == 192, "QXDEV_DSP_MASK_CHANNEL layout");

struct QXDEV_DSP_MASK_INFO {
    uint32_t nChannelCount;
    QXDEV_DSP_MASK_CHANNEL stuChannel[32];
    uint8_t byReserved[128];
};
static_assert(sizeof(QXDEV_DSP_MASK_INFO) == 6276, "QXDEV_DSP_MASK_INFO layout");

// Ability type 353: the streaming protocol (0 none, 1 "SIP", 2 "RTSP").
struct QX_STREAM_MEDIA_EN {
    int32_t emProtocolType;
    uint8_t byReserved[256];
};
static_assert(sizeof(QX_STREAM_MEDIA_EN) == 260, "QX_STREAM_MEDIA_EN layout");

// The ability types of CLIENT_QuerySystemInfo.
enum QX_ABILITY_TYPE : int32_t {
    ABILITY_PROTOCOL_ABOVE_5 = 1,
    ABILITY_SYSINFO_17 = 17,
    ABILITY_SYSINFO_18 = 18,
    ABILITY_DEVALL_INFO = 26,
    ABILITY_DEVICE_INFO_8 = 256,
    ABILITY_MULTI_REALPLAY = 257,
    ABILITY_DEVICE_INFO_29 = 258,
    ABILITY_INFRARED = 289,
    ABILITY_TRIGGER_MODE = 305,
    ABILITY_PARTITION = 321,
    ABILITY_DSP_MASK = 337,
    ABILITY_STREAM_MEDIA = 353,
    ABILITY_INTELLI_TRACKER = 369,
};

// ---------------------------------------------------------------------------
// Alarm ports (CLIENT_QueryIOControlState, CLIENT_IOControl)

enum _IOTYPE : int32_t {
    QX_ALARMINPUT = 1,
    QX_ALARMOUTPUT = 2,
    QX_DECODER_ALARMOUT = 3,
    QX_ALARMOUTPUT_SECOND = 5,
    QX_ALARM_TRIGGER_MODE = 7,
};

struct QX_ALARM_CONTROL {
    uint16_t wIndex;
    uint16_t wState;
};
static_assert(sizeof(QX_ALARM_CONTROL) == 4, "QX_ALARM_CONTROL layout");

struct QX_DECODER_ALARM_CONTROL {
    int32_t nDecoder;
    uint16_t wIndex;
    uint16_t wState;
};
static_assert(sizeof(QX_DECODER_ALARM_CONTROL) == 8, "QX_DECODER_ALARM_CONTROL layout");

struct QX_TRIGGER_MODE_CONTROL {
    uint16_t wIndex;
    uint16_t wMode;
    uint8_t byReserved[28];
};
static_assert(sizeof(QX_TRIGGER_MODE_CONTROL) == 32, "QX_TRIGGER_MODE_CONTROL layout");

// ---------------------------------------------------------------------------
// The device's attribute record (system information 1), as the device
// object keeps it once read.
struct tagafk_dev_attribute_s {
    int32_t iValid;         // 1 once filled
    int32_t nValue30;       // byte 30 of the reply
    int32_t nAlarmInCount;  // byte 4
    int32_t nAlarmOutCount; // byte 5
    uint8_t byValue26;      // byte 26
    uint8_t byValue27;      // byte 27
    uint8_t byReserved[10];
};
static_assert(sizeof(tagafk_dev_attribute_s) == 28, "tagafk_dev_attribute_s layout");
