// Public records of the converter's record configurations: the record plan of
// a channel ("Record"), the two lists of recording devices, holiday schedules
// and the record capabilities; and the map between the record plan's mask
// bits and the device's. Layouts are fixed (little-endian, LP64) and pinned
// below; bool is one byte.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"  // tagCFG_TIME_SECTION

// ---------------------------------------------------------------------------
// Record mask: the record plan's sections keep their record types in an order
// of their own. Structure bit 0 motion detection, 1 alarm, 2 regular, 3 the
// device's bit 4; the device's bit 3 travels in structure bit 4 and every bit
// from 5 up keeps its place, so a plan read and written back gives the
// device's mask back whole.
struct RecordMaskBit {
    uint8_t structureBit;
    uint8_t deviceBit;
};
inline constexpr RecordMaskBit kRecordMaskMap[] = {{0, 1}, {1, 2}, {2, 0}, {3, 4}, {4, 3}};
inline constexpr uint32_t kRecordMaskKeptBits = ~uint32_t{0x1F};

constexpr uint32_t RecordMaskFromDevice(uint32_t device)
{
    uint32_t mask = device & kRecordMaskKeptBits;
    for (const RecordMaskBit& b : kRecordMaskMap) {
        mask |= ((device >> b.deviceBit) & 1u) << b.structureBit;
    }
    return mask;
}

constexpr uint32_t RecordMaskToDevice(uint32_t structure)
{
    uint32_t mask = structure & kRecordMaskKeptBits;
    for (const RecordMaskBit& b : kRecordMaskMap) {
        mask |= ((structure >> b.structureBit) & 1u) << b.deviceBit;
    }
    return mask;
}
static_assert(RecordMaskFromDevice(1) == 4 && RecordMaskToDevice(1) == 2, "regular and motion recording");

// ---------------------------------------------------------------------------
// "Record": the record plan of one channel.
struct tagCFG_RECORD_INFO {
    int32_t nChannelID;
    tagCFG_TIME_SECTION stuTimeSection[7][6];  // week days, mask in the structure's order
    int32_t nPreRecTime;
    bool bRedundancyEn;
    int32_t nStreamType;   // written only when not negative
    int32_t nProtocolVer;  // 3 after a parse
    bool abHolidaySchedule;
    bool bHolidayEn;
    tagCFG_TIME_SECTION stuHolTimeSection[6];
};
static_assert(offsetof(tagCFG_RECORD_INFO, nPreRecTime) == 1180, "tagCFG_RECORD_INFO layout");
static_assert(offsetof(tagCFG_RECORD_INFO, nStreamType) == 1188, "tagCFG_RECORD_INFO layout");
static_assert(offsetof(tagCFG_RECORD_INFO, abHolidaySchedule) == 1196, "tagCFG_RECORD_INFO layout");
static_assert(offsetof(tagCFG_RECORD_INFO, stuHolTimeSection) == 1200, "tagCFG_RECORD_INFO layout");
static_assert(sizeof(tagCFG_RECORD_INFO) == 1368, "tagCFG_RECORD_INFO layout");

// "VideoInDevGroup"
struct tagCFG_VIDEOIN_DEVICE {
    char szName[128];
    char szID[128];
    char szType[128];
    int32_t nTotalChan;
    int32_t nTotalAlarmChan;
    char szIP[256];
    uint8_t byStatus;
};
static_assert(sizeof(tagCFG_VIDEOIN_DEVICE) == 652, "tagCFG_VIDEOIN_DEVICE layout");

struct tagCFG_VIDEOIN_DEVICE_LIST {
    int32_t nCount;  // index of the last filled entry + 1
    tagCFG_VIDEOIN_DEVICE stuDevice[256];
};
static_assert(sizeof(tagCFG_VIDEOIN_DEVICE_LIST) == 4 + 256 * 652, "tagCFG_VIDEOIN_DEVICE_LIST layout");

// "DevRecordGroup"
struct tagCFG_DEVICE_RECORD {
    char szDevName[128];
    char szDevIP[256];
    char szChanID[128];
    char szChanName[128];
    char szStoragePosition[128];
    uint8_t byStatus;
    uint8_t byReserved[3];
};
static_assert(sizeof(tagCFG_DEVICE_RECORD) == 772, "tagCFG_DEVICE_RECORD layout");

struct tagCFG_DEVICE_RECORD_LIST {
    int32_t nCount;  // index of the last filled entry + 1
    tagCFG_DEVICE_RECORD stuDevice[256];
};
static_assert(sizeof(tagCFG_DEVICE_RECORD_LIST) == 4 + 256 * 772, "tagCFG_DEVICE_RECORD_LIST layout");

// "HolidaySchedule": one schedule.
struct tagCFG_HOLIDAY_SCHEDULE {
    bool bEnable;
    int32_t nChannel;  // 0-based; the text's "Chn" counts from 1
    uint32_t dwMonthSchedule[12];
    tagCFG_TIME_SECTION stuTimeSection[6];  // device mask unchanged
};
static_assert(offsetof(tagCFG_HOLIDAY_SCHEDULE, dwMonthSchedule) == 8, "tagCFG_HOLIDAY_SCHEDULE layout");
static_assert(sizeof(tagCFG_HOLIDAY_SCHEDULE) == 224, "tagCFG_HOLIDAY_SCHEDULE layout");

// "recordManager.getCaps"
struct tagCFG_RECORD_CAPS {
    bool bSupportHoliday;
    bool bSupportExtraRecordMode;
    uint32_t dwMaxPreRecordTime;
    uint32_t dwMaxRemoteBitrate;
    uint32_t dwMaxRemoteRawBitrate;
    uint32_t dwMaxStreams;
};
static_assert(sizeof(tagCFG_RECORD_CAPS) == 20, "tagCFG_RECORD_CAPS layout");

// "Judicature": the case information a recorder for judicial use keeps per
// channel.
struct tagCFG_JUDICATURE_CUSTOM_CASE {
    char szCaseTitle[128];
    char szCaseContent[256];
    bool bCaseNoOsdEn;
};
static_assert(sizeof(tagCFG_JUDICATURE_CUSTOM_CASE) == 385, "tagCFG_JUDICATURE_CUSTOM_CASE layout");

struct tagCFG_JUDICATURE_INFO {
    char szDiskPassword[64];
    char szCaseNo[256];
    bool bCaseNoOsdEn;
    char szCaseTitle[256];
    bool bCaseTitleOsdEn;
    char szOfficer[256];
    bool bOfficerOsdEn;
    char szLocation[256];
    bool bLocationOsdEn;
    char szRelatedMan[256];
    bool bRelatedManOsdEn;
    char szDiskNum[256];
    bool bDiskNumOsdEn;
    bool bCustomCase;  // "CustomCase" present: the custom cases stand for the six items
    int32_t nCustomCase;
    tagCFG_JUDICATURE_CUSTOM_CASE stuCustomCases[16];
    bool bDataCheckOsdEn;
    bool bAttachFileEn;
    char szPassword[64];
    int32_t nPasswordLen;
    tagCFG_NET_TIME stuStartTime;
    int32_t nPeriod;
};
static_assert(offsetof(tagCFG_JUDICATURE_INFO, nCustomCase) == 1608, "tagCFG_JUDICATURE_INFO layout");
static_assert(offsetof(tagCFG_JUDICATURE_INFO, bDataCheckOsdEn) == 7772, "tagCFG_JUDICATURE_INFO layout");
static_assert(offsetof(tagCFG_JUDICATURE_INFO, stuStartTime) == 7844, "tagCFG_JUDICATURE_INFO layout");
static_assert(sizeof(tagCFG_JUDICATURE_INFO) == 7876, "tagCFG_JUDICATURE_INFO layout");
