// Public records of the converter's alarm configurations: the alarm linkage
// ("EventHandler") with its sub-records, the linkage with a weekly schedule,
// and the alarm input channel ("Alarm"). Flags and switches are one byte
// holding 0 or 1; integers are 32-bit signed; texts are zero-terminated in
// fixed arrays. Layouts are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"

// Lays out, as plain data records, what a device does on alarms and which channel inputs,
// detectors and device-wide events raise them. Most alarm records hold their own settings followed
// by an embedded tagCFG_ALARM_MSG_HANDLE, and the scheduled ones add weekly sections after it. The
// small tagCFG_LINK_ records are the building blocks of that linkage. Because the linkage is
// stored by value, a change to its size moves the members behind it in the records that embed it
// and breaks their layout asserts. Capability, light and weighing records at the end carry no
// linkage.
struct tagCFG_LINK_PTZ_ITEM {
    int32_t nType;  // 0 "None", 1 "Preset", 2 "Tour", 3 "Pattern"
    int32_t nValue;
};
static_assert(sizeof(tagCFG_LINK_PTZ_ITEM) == 8, "tagCFG_LINK_PTZ_ITEM layout");

// Elements of stuPtzLinkEx, where nPtzLinkExNum counts the entries in use; the array of the
// shorter tagCFG_LINK_PTZ_ITEM has no count beside it.
struct tagCFG_LINK_PTZ_EX_ITEM {
    int32_t nType;
    int32_t nValue1;
    int32_t nValue2;
    int32_t nValue3;
    int32_t nValue4;
};
static_assert(sizeof(tagCFG_LINK_PTZ_EX_ITEM) == 20, "tagCFG_LINK_PTZ_EX_ITEM layout");

struct tagCFG_LINK_TITLE {
    char szText[64];
    // The four members after the text take 48 bytes together, which with the 64 of szText gives
    // the asserted 112.
    tagCFG_POLYGON stuPoint;
    tagCFG_SIZE stuSize;
    tagCFG_RGBA stuFrontColor;
    tagCFG_RGBA stuBackColor;
};
static_assert(sizeof(tagCFG_LINK_TITLE) == 112, "tagCFG_LINK_TITLE layout");

struct tagCFG_LINK_MAIL_DETAIL {
    int32_t emAttachmentType;  // 0 "picture", 1 "video"
    int32_t nMaxSize;
    int32_t nMaxTimeLength;
};
static_assert(sizeof(tagCFG_LINK_MAIL_DETAIL) == 12, "tagCFG_LINK_MAIL_DETAIL layout");

// Here the count follows its array. The switch is padded to 4 bytes, so the size is 4 + 4 + 1024 +
// 4 = 1036, and the linkage holds 256 of these, about 265 KB.
struct tagCFG_LINK_MONITOR_TOUR {
    uint8_t bEnable;
    tagCFG_SPLITMODE emSplit;
    int32_t nChannels[256];
    // Entries of nChannels in use, so it has to stay within 0 to 256.
    int32_t nChannelNum;
};
static_assert(sizeof(tagCFG_LINK_MONITOR_TOUR) == 1036, "tagCFG_LINK_MONITOR_TOUR layout");

struct tagCFG_LINK_TALKBACK {
    uint8_t bCallEnable;
    int32_t emCaller;        // 0 "Device"
    int32_t emCallProtocol;  // 0 "Cellular"
};
static_assert(sizeof(tagCFG_LINK_TALKBACK) == 12, "tagCFG_LINK_TALKBACK layout");

struct tagCFG_LINK_PSTN_SERVER {
    uint8_t bNeedReport;
    int32_t nDestinationNum;
    // Eight single bytes, not text: no terminator is implied, and nDestinationNum must not exceed
    // 8.
    uint8_t byDestination[8];
};
static_assert(sizeof(tagCFG_LINK_PSTN_SERVER) == 16, "tagCFG_LINK_PSTN_SERVER layout");

// The alarm linkage: what the device does when an alarm fires. Channel masks
// are 16 words over channels 0 to 511 (channel n: bit n % 32 of word n / 32).
// A valid flag says its member holds a value and gates its writing.
struct tagCFG_ALARM_MSG_HANDLE {
    // Forty one-byte flags open the record and end exactly at offset 40, where nChannelCount
    // starts without padding. Another flag added here would push every later member on by 4 bytes;
    // later flags therefore stand further down, from bVoiceValid on.
    uint8_t bRecordChannelsValid;
    uint8_t bRecordEnableValid;
    uint8_t bRecordLatchValid;
    uint8_t bAlarmOutChannelsValid;
    uint8_t bAlarmOutEnableValid;
    uint8_t bAlarmOutLatchValid;
    uint8_t bExAlarmOutChannelsValid;
    uint8_t bExAlarmOutEnableValid;
    uint8_t bPtzLinkEnableValid;
    uint8_t bTourChannelsValid;
    uint8_t bTourEnableValid;
    uint8_t bSnapshotChannelsValid;
    uint8_t bSnapshotEnableValid;
    uint8_t bSnapshotPeriodValid;
    uint8_t bSnapshotTimesValid;
    uint8_t bTipEnableValid;
    uint8_t bMailEnableValid;
    uint8_t bMessageEnableValid;
    uint8_t bBeepEnableValid;
    uint8_t bVoiceEnableValid;
    uint8_t bMatrixChannelsValid;
    uint8_t bMatrixEnableValid;
    uint8_t bDejitterValid;
    uint8_t bLogEnableValid;
    uint8_t bDelayValid;
    uint8_t bOnVideoMessageEnValid;
    uint8_t bMMSEnableValid;
    uint8_t bMessageToNetEnableValid;
    uint8_t bTourSplitValid;
    uint8_t bSnapshotTitleEnableValid;
    uint8_t bPtzLinkExValid;
    uint8_t bSnapshotTitleValid;
    uint8_t bMailDetailValid;
    uint8_t bVideoTitleEnableValid;
    uint8_t bVideoTitleValid;
    uint8_t bMonitorTourValid;
    uint8_t bDBValid;
    uint8_t bJpegSummaryValid;
    uint8_t bFlashEnableValid;
    uint8_t bFlashLatchValid;
    int32_t nChannelCount;
    int32_t nAlarmOutCount;
    // One bit per channel: channel 37 is bit 5 of word 1, since 37 / 32 = 1 and 37 % 32 = 5. The
    // last channel, 511, is bit 31 of word 15.
    uint32_t dwRecordChannels[16];
    uint8_t bRecordEnable;
    int32_t nRecordLatch;
    uint32_t dwAlarmOutChannels[16];
    uint8_t bAlarmOutEnable;
    int32_t nAlarmOutLatch;
    uint32_t dwExAlarmOutChannels[16];
    uint8_t bExAlarmOutEnable;
    // No count stands beside this array, and its 256 entries are fewer than the 512 channels a
    // mask can name, so a channel number from a mask must be checked before it is used as an index
    // here.
    tagCFG_LINK_PTZ_ITEM stuPtzLink[256];
    uint8_t bPtzLinkEnable;
    uint32_t dwTourChannels[16];
    uint8_t bTourEnable;
    uint32_t dwSnapshotChannels[16];
    uint8_t bSnapshotEnable;
    int32_t nSnapshotPeriod;
    int32_t nSnapshotTimes;
    uint8_t bTipEnable;
    uint8_t bMailEnable;
    uint8_t bMessageEnable;
    uint8_t bBeepEnable;
    uint8_t bVoiceEnable;
    uint32_t dwMatrixChannels[16];
    uint8_t bMatrixEnable;
    int32_t nDejitter;
    uint8_t bLogEnable;
    int32_t nDelay;
    uint8_t bOnVideoMessageEn;
    uint8_t bMMSEnable;
    uint8_t bMessageToNetEnable;
    int32_t emTourSplit;  // 0 "Split1", 1 "Split8"
    uint8_t bSnapshotTitleEnable;
    // Counts the entries used in stuPtzLinkEx, at most 256. The same pairing of a count with the
    // array after it holds for the snapshot titles, video titles, monitor tours and szDB, whose
    // limit is 64.
    int32_t nPtzLinkExNum;
    tagCFG_LINK_PTZ_EX_ITEM stuPtzLinkEx[256];
    int32_t nSnapshotTitleNum;
    tagCFG_LINK_TITLE stuSnapshotTitle[256];
    tagCFG_LINK_MAIL_DETAIL stuMailDetail;
    uint8_t bVideoTitleEnable;
    int32_t nVideoTitleNum;
    tagCFG_LINK_TITLE stuVideoTitle[256];
    int32_t nMonitorTourNum;
    tagCFG_LINK_MONITOR_TOUR stuMonitorTour[256];
    int32_t nDBNum;
    // Up to 64 texts of at most 63 characters each, as the terminator takes the last byte.
    char szDB[64][64];
    char szJpegSummary[1024];
    uint8_t bFlashEnable;
    int32_t nFlashLatch;
    // Valid flags continue here, behind the first forty, so code that clears or scans only the
    // first 40 bytes misses these four and the three further down.
    uint8_t bVoiceValid;
    uint8_t bAlarmBellEnableValid;
    uint8_t bAccessControlEnableValid;
    uint8_t bAccessControlsValid;
    char szAudioFileName[260];
    uint8_t bAlarmBellEnable;
    uint8_t bAccessControlEnable;
    // Entries used in emAccessControlOperation, at most 8.
    int32_t nAccessControlNum;
    int32_t emAccessControlOperation[8];  // 1 "Auto" .. 5 "CloseAlways"
    uint8_t bTalkbackValid;
    tagCFG_LINK_TALKBACK stuTalkback;
    uint8_t bPSTNAlarmServerValid;
    tagCFG_LINK_PSTN_SERVER stuPSTNAlarmServer;
    // Unlike the optional sub-records just before it, this schedule has no valid flag next to it.
    // It is also separate from the stuTimeSection arrays that the outer records keep beside the
    // linkage.
    tagCFG_TIME_SCHEDULE stuTimeSchedule;
    uint8_t bAlarmBellLatchValid;
    int32_t nAlarmBellLatch;
};
// These asserts pin the total size and four offsets only. Two members of equal size swapped
// between the pinned points would still compile while changing the layout, so keep the order of
// members as it is.
static_assert(offsetof(tagCFG_ALARM_MSG_HANDLE, nChannelCount) == 40, "tagCFG_ALARM_MSG_HANDLE layout");
static_assert(offsetof(tagCFG_ALARM_MSG_HANDLE, stuPtzLinkEx) == 2560, "tagCFG_ALARM_MSG_HANDLE layout");
static_assert(offsetof(tagCFG_ALARM_MSG_HANDLE, stuMonitorTour) == 65052, "tagCFG_ALARM_MSG_HANDLE layout");
static_assert(offsetof(tagCFG_ALARM_MSG_HANDLE, nAlarmBellLatch) == 337088, "tagCFG_ALARM_MSG_HANDLE layout");
static_assert(sizeof(tagCFG_ALARM_MSG_HANDLE) == 337092, "tagCFG_ALARM_MSG_HANDLE layout");

// The linkage with the weekly sections found beside it under "TimeSection".
struct __CFG_UNION_EVENT_HANDLE {
    // Both members exist side by side, as this is a struct and not a union: the linkage comes
    // first and the sections start at offset 337092.
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
static_assert(sizeof(__CFG_UNION_EVENT_HANDLE) == 337092 + 42 * 28, "__CFG_UNION_EVENT_HANDLE layout");

// One alarm input channel ("Alarm").
struct tagCFG_ALARMIN_INFO {
    // The members from here through stuTimeSection match tagCFG_NETALARM_INPUT_INFO in type and
    // order, so both records agree up to offset 338344.
    int32_t nChannelID;
    uint8_t bEnable;
    char szName[64];
    int32_t nSensorType;  // 0 "NC", 1 "NO"
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    // Seven days of six sections, 42 in all; at 28 bytes each they take the 1176 bytes that recur
    // in the asserts.
    tagCFG_TIME_SECTION stuTimeSection[7][6];
    uint8_t bIDValid;
    char szID[128];
    int32_t nPole;
    int32_t emSenseMethod;    // index of the sense method, -1: none
    int32_t emEnableControl;  // 0 "Normal" .. 3 "DisableAlways"
    int32_t nDisableDelay;
    int32_t emDefenceAreaType;  // 0 none, 1 "Intime" .. 10 "Outside"
    int32_t nEnableDelay;
    // Zero is a real value for these three numbers, so a record cleared to zero does not say
    // absent; that takes -1.
    int32_t nSlot;    // -1: absent
    int32_t nLevel1;  // -1: absent
    uint8_t bLevel2Valid;
    int32_t nLevel2;  // -1: absent
};
// szName starts right after bEnable at offset 5 and ends at 69; three padding bytes bring
// nSensorType to 72 and the linkage to 76.
static_assert(offsetof(tagCFG_ALARMIN_INFO, stuEventHandler) == 76, "tagCFG_ALARMIN_INFO layout");
static_assert(offsetof(tagCFG_ALARMIN_INFO, bIDValid) == 76 + 337092 + 1176, "tagCFG_ALARMIN_INFO layout");
static_assert(sizeof(tagCFG_ALARMIN_INFO) == 338516, "tagCFG_ALARMIN_INFO layout");

// ---------------------------------------------------------------------------
// Network alarm input, video loss, blind and motion detection, per channel.
// nChannelID is never read or written by their conversions.

struct tagCFG_NETALARM_INPUT_INFO {
    int32_t nChannelID;
    uint8_t bEnable;
    char szName[64];
    int32_t nSensorType;  // 0 "NC", 1 "NO"
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
static_assert(offsetof(tagCFG_NETALARM_INPUT_INFO, stuEventHandler) == 76, "tagCFG_NETALARM_INPUT_INFO layout");
static_assert(sizeof(tagCFG_NETALARM_INPUT_INFO) == 76 + 337092 + 1176, "tagCFG_NETALARM_INPUT_INFO layout");

struct tagCFG_VIDEO_LOSS_INFO {
    int32_t nChannelID;
    uint8_t bEnable;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
static_assert(sizeof(tagCFG_VIDEO_LOSS_INFO) == 8 + 337092 + 1176, "tagCFG_VIDEO_LOSS_INFO layout");

struct tagCFG_SHELTER_INFO {
    int32_t nChannelID;
    uint8_t bEnable;
    int32_t nLevel;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
static_assert(sizeof(tagCFG_SHELTER_INFO) == 12 + 337092 + 1176, "tagCFG_SHELTER_INFO layout");

struct tagCFG_MOTION_RECT_WINDOW {
    int32_t nThreshold;
    int32_t nSensitive;
    tagCFG_RECT stuWindow;
};
static_assert(sizeof(tagCFG_MOTION_RECT_WINDOW) == 24, "tagCFG_MOTION_RECT_WINDOW layout");

// One named detection area with its own grid and thresholds. The rows and columns in use must fit
// the 32 by 32 cells of byRegion.
struct tagCFG_MOTION_REGION_WINDOW {
    int32_t nID;
    char szName[64];
    int32_t nThreshold;
    int32_t nSensitive;
    int32_t nRow;
    int32_t nCol;
    // With nCol 22, cell 0 is bit 21 and cell 21 is bit 0, the reverse of byRegion in
    // tagCFG_MOTION_INFO. A row number of 1 thus sets the last cell here but the first one there,
    // so the two grids cannot share one row conversion.
    uint8_t byRegion[32][32];  // cell k of a row: bit (nCol - 1 - k) of the row's number
};
static_assert(sizeof(tagCFG_MOTION_REGION_WINDOW) == 84 + 1024, "tagCFG_MOTION_REGION_WINDOW layout");

struct tagCFG_MOTION_INFO {
    int32_t nChannelID;
    uint8_t bEnable;
    int32_t nLevel;
    int32_t nRow;
    int32_t nCol;
    // One byte per cell, although a whole row travels as one number: a row number of 5 sets cells
    // 0 and 2. At most 32 columns fit, the width of a row's 32-bit number.
    uint8_t byRegion[32][32];  // cell k of a row: bit k of the row's number
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
    // A 32-bit integer, unlike the one-byte flags around it; narrowing it would leave the offsets
    // unchanged through padding or shift the flags after it.
    int32_t bTextParsed;
    uint8_t bLevelValid;
    uint8_t bVolumeRatioValid;
    int32_t nVolumeRatio;
    uint8_t bSubRatioValid;
    int32_t nSubRatio;
    uint8_t bRectWindowValid;
    // Entries used in stuRectWindow, at most 10; the region windows below follow the same pattern
    // of flag, count and array.
    int32_t nRectWindowNum;
    tagCFG_MOTION_RECT_WINDOW stuRectWindow[10];
    uint8_t bRegionWindowValid;
    int32_t nRegionWindowNum;
    tagCFG_MOTION_REGION_WINDOW stuRegionWindow[10];
};
static_assert(offsetof(tagCFG_MOTION_INFO, stuEventHandler) == 20 + 1024, "tagCFG_MOTION_INFO layout");
static_assert(offsetof(tagCFG_MOTION_INFO, bTextParsed) == 1044 + 337092 + 1176, "tagCFG_MOTION_INFO layout");
static_assert(sizeof(tagCFG_MOTION_INFO) == 1044 + 337092 + 1176 + 28 + 240 + 8 + 11080, "tagCFG_MOTION_INFO layout");

// ---------------------------------------------------------------------------
// Device-wide events: an enable switch and a linkage (no weekly sections).

struct tagCFG_LINKED_ALARM_INFO {
    uint8_t bEnable;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
};
static_assert(sizeof(tagCFG_LINKED_ALARM_INFO) == 4 + 337092, "tagCFG_LINKED_ALARM_INFO layout");

struct tagCFG_STORAGE_LOW_SPACE_INFO {
    uint8_t bEnable;
    int32_t nLowerLimit;  // the free space that raises the alarm
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
};
static_assert(sizeof(tagCFG_STORAGE_LOW_SPACE_INFO) == 8 + 337092, "tagCFG_STORAGE_LOW_SPACE_INFO layout");

struct tagCFG_FETCH_MONEY_OVERTIME_INFO {
    int32_t nTimeLimit;
};
static_assert(sizeof(tagCFG_FETCH_MONEY_OVERTIME_INFO) == 4, "tagCFG_FETCH_MONEY_OVERTIME_INFO layout");

// ---------------------------------------------------------------------------
// Burn-full and flux alarms: the classic linkage, the sections beside it.

struct tagCFG_BURN_FULL_ITEM {
    char szBurnDisk[128];
    uint8_t bEnable;
    uint32_t nLowerLimit;
    uint8_t bBurnStop;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
static_assert(offsetof(tagCFG_BURN_FULL_ITEM, stuEventHandler) == 140, "tagCFG_BURN_FULL_ITEM layout");
static_assert(sizeof(tagCFG_BURN_FULL_ITEM) == 140 + 337092 + 1176, "tagCFG_BURN_FULL_ITEM layout");

struct tagCFG_BURN_FULL_INFO {
    int32_t nBurnNum;
    tagCFG_BURN_FULL_ITEM stuBurn[32];
};
static_assert(sizeof(tagCFG_BURN_FULL_INFO) == 4 + 32 * 338408, "tagCFG_BURN_FULL_INFO layout");

struct tagCFG_FLUX_ALARM_INFO {
    uint8_t bEnable;
    uint32_t nNormal[2];
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[70];  // the first 42: 7 days of 6 sections
};
static_assert(sizeof(tagCFG_FLUX_ALARM_INFO) == 12 + 337092 + 70 * 28, "tagCFG_FLUX_ALARM_INFO layout");

// ---------------------------------------------------------------------------
// Alarm events with a linkage.

struct tagCFG_POWERFAULT_INFO {
    int32_t nPowerCount;  // 0 to 8
    tagCFG_LINKED_ALARM_INFO stuPowerFault[8];
};
static_assert(sizeof(tagCFG_POWERFAULT_INFO) == 4 + 8 * 337096, "tagCFG_POWERFAULT_INFO layout");

struct tagCFG_RCEMERGENCYCALL_INFO {
    uint8_t bEnable;
    int32_t emMode;       // 1 "Keyboard", 2 "WirelessControl"
    int32_t emAlarmType;  // 1 "Fire", 2 "Duress", 3 "Robber", 4 "Medical"
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
};
static_assert(sizeof(tagCFG_RCEMERGENCYCALL_INFO) == 12 + 337092, "tagCFG_RCEMERGENCYCALL_INFO layout");

struct tagCFG_SCADA_DEV_INFO {
    uint8_t bEnable;
    char szDevType[64];
    char szDevName[64];
    int32_t nSlot;
    int32_t nLevel;
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
};
static_assert(offsetof(tagCFG_SCADA_DEV_INFO, nSlot) == 132, "tagCFG_SCADA_DEV_INFO layout");
static_assert(sizeof(tagCFG_SCADA_DEV_INFO) == 140 + 337092, "tagCFG_SCADA_DEV_INFO layout");

// ---------------------------------------------------------------------------
// Alarm capabilities, the flash light and the goods weighing limits.

struct tagCFG_SENSE_METHOD_LIST {
    int32_t nMethodNum;     // 0 to 16
    int32_t emMethods[16];  // sense methods, -1: unmatched
};
static_assert(sizeof(tagCFG_SENSE_METHOD_LIST) == 68, "tagCFG_SENSE_METHOD_LIST layout");

struct tagCFG_CAP_ALARM_INFO {
    uint8_t bAlarmPir;
    uint8_t bFlash;
    int32_t nDefenceAreaTypeNum;    // 0 to 8
    int32_t emDefenceAreaTypes[8];  // 1 "Intime", 2 "Delay", 3 "Fullday", else 0
    int32_t nMaxDelay;
    int32_t nSupportSenseMethodNum;  // 0 to 32
    tagCFG_SENSE_METHOD_LIST stuSupportSenseMethod[32];
    int32_t nAlarmBellCount;
    int32_t nMaxBackupAlarmServer;
    int32_t nMaxPSTNAlarmServer;
};
static_assert(sizeof(tagCFG_CAP_ALARM_INFO) == 48 + 32 * 68 + 12, "tagCFG_CAP_ALARM_INFO layout");

struct tagCFG_FLASH_LIGHT {
    uint8_t bEnable;
    int32_t nBrightness;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
static_assert(sizeof(tagCFG_FLASH_LIGHT) == 8 + 1176, "tagCFG_FLASH_LIGHT layout");

struct tagCFG_GOODS_WEIGHT_INFO {
    int32_t nMaxGoodsWeight;  // the five weights are written as unsigned
    int32_t nMinGoodsWeight;
    int32_t nSelfWeight;
    int32_t nStandardWeight;
    int32_t nAlarmWeight;
    int32_t nCheckTime;
};
static_assert(sizeof(tagCFG_GOODS_WEIGHT_INFO) == 24, "tagCFG_GOODS_WEIGHT_INFO layout");
