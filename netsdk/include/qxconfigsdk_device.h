// Records of the converter's device-wide configurations: remote video inputs,
// time synchronisation, keep-alive, the client's own data, the event and
// alarm-collection settings, device states and statistics, attached
// equipment (air conditioners, fuel, lights, emergency recordings), the
// public-security platform access and audio detection. Layouts are fixed
// (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_cfg.h"

// One video input of a remote device; the caller owns the array.
struct AV_CFG_RemoteDeviceVideoInput {
    uint8_t bEnable;
    char szName[64];
    char szControlID[128];
    char szMainStreamUrl[260];
    char szExtraStreamUrl[260];
    // Zero means "TCP", not automatic. A zero-filled record therefore asks for TCP, and a caller
    // that wants "AUTO" has to store -1 explicitly.
    int32_t nServiceType;  // -1 "AUTO", 0 "TCP", 1 "UDP", 2 "MCAST"
};
// The byte-sized members pack without gaps: 1 + 64 + 128 + 260 = 453. The second URL ends at 712,
// and three padding bytes align nServiceType at 716.
static_assert(offsetof(AV_CFG_RemoteDeviceVideoInput, szExtraStreamUrl) == 453, "video input layout");
static_assert(offsetof(AV_CFG_RemoteDeviceVideoInput, nServiceType) == 716, "video input layout");
static_assert(sizeof(AV_CFG_RemoteDeviceVideoInput) == 720, "video input layout");
using AV_CFG_RemoteVideoInput = AV_CFG_RemoteDeviceVideoInput;

// ---------------------------------------------------------------------------
// Time synchronisation, keep-alive, client data

struct tagCFG_NTP_INFO {
    uint8_t bEnable;
    // The text starts at offset 1 and ends at 256, so three padding bytes precede the port at 260.
    char szAddress[256];
    int32_t nPort;
    uint32_t nUpdatePeriod;
    uint32_t nTimeZone;
    char szTimeZoneDesc[128];
};
static_assert(offsetof(tagCFG_NTP_INFO, nPort) == 260, "tagCFG_NTP_INFO layout");
static_assert(offsetof(tagCFG_NTP_INFO, szTimeZoneDesc) == 272, "tagCFG_NTP_INFO layout");
static_assert(sizeof(tagCFG_NTP_INFO) == 400, "tagCFG_NTP_INFO layout");

struct tagCFG_DEVICE_KEEPALIVE_INFO {
    uint8_t bEnable;
    int32_t nInterval;  // seconds, at least 10
    int32_t nFailTimes;
    int32_t nWaitBootTime;
};
static_assert(sizeof(tagCFG_DEVICE_KEEPALIVE_INFO) == 16, "tagCFG_DEVICE_KEEPALIVE_INFO layout");

struct tagCFG_CLIENT_CUSTOM_INFO {
    char szDescription[260];
    // The record only borrows this buffer, so copying the record copies the pointer and both
    // copies share one text. The buffer must stay alive as long as any copy is in use, and
    // nDataLen must give its full size, not the length of the present text.
    char* pszData;     // the caller's text buffer
    int32_t nDataLen;  // its size in bytes
    uint8_t bBinary;
    // Counts entries of nBinary, not bytes. The limit is 128 entries, which take 512 bytes because
    // each is 32 bits wide.
    int32_t nBinaryNum;
    uint32_t nBinary[128];
};
static_assert(offsetof(tagCFG_CLIENT_CUSTOM_INFO, pszData) == 264, "tagCFG_CLIENT_CUSTOM_INFO layout");
static_assert(offsetof(tagCFG_CLIENT_CUSTOM_INFO, nBinaryNum) == 280, "tagCFG_CLIENT_CUSTOM_INFO layout");
// The last entry ends at 796. Four tail bytes round the size up to 800, since the pointer gives
// the record 8-byte alignment.
static_assert(sizeof(tagCFG_CLIENT_CUSTOM_INFO) == 800, "tagCFG_CLIENT_CUSTOM_INFO layout");

// ---------------------------------------------------------------------------
// Events, notification and alarm collection

struct tagCFG_ALARMBELL_INFO {
    int32_t nDelay;
};
static_assert(sizeof(tagCFG_ALARMBELL_INFO) == 4, "tagCFG_ALARMBELL_INFO layout");

struct tagCFG_PHONE_EVENT_NOTIFY_INFO {
    uint8_t bEnable;
    // Number of rows in use, from 0 to 100. Each row has 32 bytes, which leaves 31 characters
    // beside a terminating zero.
    int32_t nContactNum;
    char szContacts[100][32];
};
static_assert(sizeof(tagCFG_PHONE_EVENT_NOTIFY_INFO) == 3208, "tagCFG_PHONE_EVENT_NOTIFY_INFO layout");

struct tagCFG_EVENTMANAGER_CAPS {
    // The record is sixteen one-byte flags with no padding, so its size equals the number of
    // flags. There is no reserve: one more flag makes it 17 bytes and breaks the pinned layout.
    uint8_t bTimeSectionEnable;
    uint8_t bRecordEnable;
    uint8_t bAlarmOutEnable;
    uint8_t bPtzLinkEnable;
    uint8_t bSnapshotEnable;
    uint8_t bMailEnable;
    uint8_t bBeepEnable;
    uint8_t bDejitterEnable;
    uint8_t bTipEnable;
    uint8_t bMonitorTourEnable;
    uint8_t bMMSEnable;
    uint8_t bSupportAlarmBell;
    uint8_t bSupportAccessControl;
    uint8_t bSupportAlarmServer;
    uint8_t bSupportPtzLinkDelay;
    uint8_t bSupportPSTNAlarmServer;
};
static_assert(sizeof(tagCFG_EVENTMANAGER_CAPS) == 16, "tagCFG_EVENTMANAGER_CAPS layout");

struct tagCFG_COMM_SUBSCRIBE_INFO {
    // Number of leading nReadCycle entries in use. It has to stay within 0 to 16, as a loop
    // bounded by it would otherwise leave the array.
    int32_t nReadCycleNum;
    int32_t nReadCycle[16];
};
static_assert(sizeof(tagCFG_COMM_SUBSCRIBE_INFO) == 68, "tagCFG_COMM_SUBSCRIBE_INFO layout");

struct tagCFG_NET_COLLECTION_INFO {
    char szIP[256];
    int32_t nPort;
};
static_assert(sizeof(tagCFG_NET_COLLECTION_INFO) == 260, "tagCFG_NET_COLLECTION_INFO layout");

struct tagCFG_ALARM_SLOT_BOND_INFO {
    // Read the type before the channel: it says which kind of source nChannel belongs to. In a
    // zeroed record channel 0 is no real choice, because type 0 means no bond.
    int32_t nType;  // 0 none, 1 "Comm", 2 "NetCollection"
    int32_t nChannel;
};
static_assert(sizeof(tagCFG_ALARM_SLOT_BOND_INFO) == 8, "tagCFG_ALARM_SLOT_BOND_INFO layout");

// ---------------------------------------------------------------------------
// Device states and statistics (read only)

struct tagCFG_TRAFFIC_DEVICE_STATUS {
    char szType[260];
    char szSerialNo[260];
    char szVendor[260];
    int32_t nWorkingState;
};
static_assert(sizeof(tagCFG_TRAFFIC_DEVICE_STATUS) == 784, "tagCFG_TRAFFIC_DEVICE_STATUS layout");

struct tagCFG_TRAFFIC_DEVICE_STATUS_LIST {
    int32_t nDeviceNum;
    // The stride is 3 * 260 + 4 = 784 bytes, so sixteen rows and the count come to 12548.
    tagCFG_TRAFFIC_DEVICE_STATUS stDevices[16];
};
static_assert(sizeof(tagCFG_TRAFFIC_DEVICE_STATUS_LIST) == 4 + 16 * 784, "tagCFG_TRAFFIC_DEVICE_STATUS_LIST layout");

struct tagCFG_NETAPP_CAPS {
    int32_t nNetCardCount;
    int32_t nNetTypeNum;
    char szNetTypes[8][64];
};
static_assert(sizeof(tagCFG_NETAPP_CAPS) == 520, "tagCFG_NETAPP_CAPS layout");

struct tagCFG_DEVSTATUS_INFO {
    // Power, processor and fan lists each have their own count and can differ in length, so an
    // index valid for one need not be valid for another. Each array holds 8 entries. The power
    // states are single bytes, yet eight of them leave nCPUNum aligned at 12 without padding.
    int32_t nPowerNum;
    uint8_t byPowerStatus[8];
    int32_t nCPUNum;
    int32_t nCPUTemperature[8];
    int32_t nFanNum;
    int32_t nFanSpeed[8];
};
static_assert(offsetof(tagCFG_DEVSTATUS_INFO, nCPUNum) == 12, "tagCFG_DEVSTATUS_INFO layout");
static_assert(sizeof(tagCFG_DEVSTATUS_INFO) == 84, "tagCFG_DEVSTATUS_INFO layout");

// One logged-in user (versioned).
struct tagCFG_ACTIVEUSER_INFO {
    int32_t nStructSize;
    int32_t nId;
    char szName[64];
    char szGroup[64];
    int32_t nGroupLevel;
    char szClientType[64];
    char szClientAddress[256];
    // This nested record begins with an nStructSize of its own, which the text form of a time does
    // not carry. The year is therefore at 464, four bytes after the start of the member at 460.
    tagCFG_NET_TIME stLoginTime;
};
static_assert(offsetof(tagCFG_ACTIVEUSER_INFO, stLoginTime) == 460, "tagCFG_ACTIVEUSER_INFO layout");
static_assert(sizeof(tagCFG_ACTIVEUSER_INFO) == 488, "tagCFG_ACTIVEUSER_INFO layout");

struct tagCFG_ACTIVEALLUSER_INFO {
    // Size of this whole table, 8 + 64 * 488 = 31240 bytes in the present layout. Each element of
    // stUsers starts with a separate nStructSize for the user record, so setting the outer one
    // alone does not describe the elements.
    int32_t nStructSize;
    int32_t nUserNum;
    tagCFG_ACTIVEUSER_INFO stUsers[64];
};
static_assert(sizeof(tagCFG_ACTIVEALLUSER_INFO) == 8 + 64 * 488, "tagCFG_ACTIVEALLUSER_INFO layout");

struct tagCFG_CFG_VIDEOSATA_SUMMARY_INFO {
    int32_t nStructSize;
    int32_t nChannel;
    char szRuleName[128];
    // Uses the extended time, which has unsigned fields, milliseconds and no leading size. It
    // cannot be copied as a block to or from the tagCFG_NET_TIME used for logins.
    tagCFG_NET_TIME_EX stUTC;
    // Eighteen counters follow in four runs. The entered and exited runs have five members, ending
    // in the daily maximum, while the two inside runs have four and no such member. Code that
    // walks them as an array cannot use one stride for all runs.
    int32_t nEnteredTotal;
    int32_t nEnteredToday;
    int32_t nEnteredThisMonth;
    int32_t nEnteredThisYear;
    int32_t nEnteredMaxDaily;
    int32_t nExitedTotal;
    int32_t nExitedToday;
    int32_t nExitedThisMonth;
    int32_t nExitedThisYear;
    int32_t nExitedMaxDaily;
    int32_t nAvgInsideTotal;
    int32_t nAvgInsideToday;
    int32_t nAvgInsideThisMonth;
    int32_t nAvgInsideThisYear;
    int32_t nMaxInsideTotal;
    int32_t nMaxInsideToday;
    int32_t nMaxInsideThisMonth;
    int32_t nMaxInsideThisYear;
};
static_assert(offsetof(tagCFG_CFG_VIDEOSATA_SUMMARY_INFO, nEnteredTotal) == 172, "summary layout");
static_assert(sizeof(tagCFG_CFG_VIDEOSATA_SUMMARY_INFO) == 244, "summary layout");

// ---------------------------------------------------------------------------
// Attached equipment

// Operating and fan modes of an air conditioner (members emMode and
// emWindMode keep their 32-bit integers).
enum tagEM_CFG_AIRCONDITION_MODE : int32_t {
    // Zero is reserved for not set, so a cleared record does not claim a mode. The fixed
    // underlying type lets the enum hold any 32-bit number, so a switch over it still needs a
    // default branch.
    EM_CFG_AIRCONDITION_MODE_UNKNOWN = 0,
    EM_CFG_AIRCONDITION_MODE_AUTO = 1,  // "Auto"
    EM_CFG_AIRCONDITION_MODE_HOT = 2,   // "Hot"
    EM_CFG_AIRCONDITION_MODE_COLD = 3,  // "Cold"
    EM_CFG_AIRCONDITION_MODE_WET = 4,   // "Wet"
    EM_CFG_AIRCONDITION_MODE_WIND = 5,  // "Wind"
};
enum tagEM_CFG_AIRCONDITION_WINDMODE : int32_t {
    EM_CFG_AIRCONDITION_WINDMODE_UNKNOWN = 0,
    EM_CFG_AIRCONDITION_WINDMODE_STOP = 1,    // "Stop"
    // "Auto" is 2 here but 1 among the operating modes, so the two enums need separate name
    // tables.
    EM_CFG_AIRCONDITION_WINDMODE_AUTO = 2,    // "Auto"
    EM_CFG_AIRCONDITION_WINDMODE_HIGH = 3,    // "High"
    EM_CFG_AIRCONDITION_WINDMODE_MIDDLE = 4,  // "Middle"
    EM_CFG_AIRCONDITION_WINDMODE_LOW = 5,     // "Low"
};

struct tagCFG_AIRCONDITION_DETAIL {
    char szDeviceID[48];
    char szName[64];
    char szBrand[64];
    int32_t nAddressNum;
    int32_t nAddress[16];
    // Unlike the two modes below, the state has no value for not set: a zeroed record reads as
    // "Close".
    int32_t emState;  // 0 "Close", 1 "Open"
    int32_t nRange;
    // As a plain integer it accepts an enumerator directly, but going back to
    // tagEM_CFG_AIRCONDITION_MODE needs a cast.
    int32_t emMode;      // 1 "Auto" .. 5 "Wind"; 0 not set
    int32_t emWindMode;  // 1 "Stop" .. 5 "Low"; 0 not set
};
static_assert(sizeof(tagCFG_AIRCONDITION_DETAIL) == 260, "tagCFG_AIRCONDITION_DETAIL layout");

struct tagCFG_AIRCONDITION_INFO {
    int32_t nAirConditionNum;
    tagCFG_AIRCONDITION_DETAIL stAirConditions[16];
};
static_assert(sizeof(tagCFG_AIRCONDITION_INFO) == 4 + 16 * 260, "tagCFG_AIRCONDITION_INFO layout");

struct tagCFG_OIL_MASS_INFO {
    int32_t nTankVolume;
    int32_t nNotifyInterval;
    int32_t nLowOil;
    int32_t nAlarmInterval;
};
static_assert(sizeof(tagCFG_OIL_MASS_INFO) == 16, "tagCFG_OIL_MASS_INFO layout");

struct tagCFG_LIGHT_INFO {
    uint8_t bEnable;
    int32_t nLight;
    int32_t nAngle;
};
static_assert(sizeof(tagCFG_LIGHT_INFO) == 12, "tagCFG_LIGHT_INFO layout");

// Lighting mode of a camera's lights (member emMode).
enum tagEM_CFG_LIGHTING_MODE : int32_t {
    EM_CFG_LIGHTING_MODE_UNKNOWN = 0,
    EM_CFG_LIGHTING_MODE_MANUAL = 1,    // "Manual"
    EM_CFG_LIGHTING_MODE_ZOOMPRIO = 2,  // "ZoomPrio": brightness follows the zoom
};

struct tagCFG_LIGHTING_DETAIL {
    int32_t nCorrection;
    int32_t nSensitive;
    int32_t emMode;  // 1 "Manual", 2 "ZoomPrio"; 0 not set
    // Near and far lights are counted separately, each from 0 to 16. The far count comes after the
    // complete near array, at 16 + 16 * 12 = 208, however few near lights are used.
    int32_t nNearLightNum;
    tagCFG_LIGHT_INFO stNearLights[16];
    int32_t nFarLightNum;
    tagCFG_LIGHT_INFO stFarLights[16];
};
static_assert(sizeof(tagCFG_LIGHTING_DETAIL) == 404, "tagCFG_LIGHTING_DETAIL layout");

struct tagCFG_LIGHTING_INFO {
    int32_t nLightingDetailNum;
    tagCFG_LIGHTING_DETAIL stLightingDetail[16];
};
static_assert(sizeof(tagCFG_LIGHTING_INFO) == 4 + 16 * 404, "tagCFG_LIGHTING_INFO layout");

struct tagCFG_EMERGENCY_RECORD_ITEM {
    char szName[128];
    // The flag is at 128 and three padding bytes put nMaxTime at 132, which gives a stride of 136.
    uint8_t bEnable;
    int32_t nMaxTime;
};
static_assert(sizeof(tagCFG_EMERGENCY_RECORD_ITEM) == 136, "tagCFG_EMERGENCY_RECORD_ITEM layout");

struct tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO {
    int32_t nItemNum;
    tagCFG_EMERGENCY_RECORD_ITEM stItems[8];
};
static_assert(sizeof(tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO) == 4 + 8 * 136, "emergency record layout");

// ---------------------------------------------------------------------------
// Public-security platform access and audio detection

struct tagCFG_VSP_GAYS_ITEM {
    char szId[64];
    int32_t nAlarmLevel;
};
static_assert(sizeof(tagCFG_VSP_GAYS_ITEM) == 68, "tagCFG_VSP_GAYS_ITEM layout");

struct tagCFG_VSP_GAYS_INFO {
    uint8_t bEnable;
    char szSipSvrId[64];
    char szDomain[256];
    char szSipSvrIp[32];
    char szDeviceId[64];
    char szPassword[64];
    // The flag and the five texts before it take 481 bytes, so one padding byte aligns this 16-bit
    // port at 482. After the second port, two more bytes align nSipRegExpires at 488.
    uint16_t nLocalSipPort;
    uint16_t nSipSvrPort;
    int32_t nSipRegExpires;
    int32_t nKeepAliveCircle;
    int32_t nMaxTimeoutTimes;
    char szCivilCode[64];
    char szIntervideoID[64];
    // The 16-bit counts can express far more than the arrays hold. Keep nChannelSum within 256 and
    // nAlarmInSum within 32 before using them as loop bounds.
    uint16_t nChannelSum;
    uint16_t nAlarmInSum;
    tagCFG_VSP_GAYS_ITEM stChannelInfo[256];
    // Starts after all 256 channel rows, at 632 + 256 * 68 = 18040, whatever nChannelSum says.
    tagCFG_VSP_GAYS_ITEM stAlarmInfo[32];
};
static_assert(offsetof(tagCFG_VSP_GAYS_INFO, nLocalSipPort) == 482, "tagCFG_VSP_GAYS_INFO layout");
static_assert(offsetof(tagCFG_VSP_GAYS_INFO, nSipRegExpires) == 488, "tagCFG_VSP_GAYS_INFO layout");
static_assert(offsetof(tagCFG_VSP_GAYS_INFO, nChannelSum) == 628, "tagCFG_VSP_GAYS_INFO layout");
static_assert(offsetof(tagCFG_VSP_GAYS_INFO, stChannelInfo) == 632, "tagCFG_VSP_GAYS_INFO layout");
static_assert(sizeof(tagCFG_VSP_GAYS_INFO) == 20216, "tagCFG_VSP_GAYS_INFO layout");

struct tagCFG_AUDIO_DETECT_INFO {
    uint8_t bEnable;
    int32_t nMinVolume;
    int32_t nMaxVolume;
    uint8_t bAnomalyDetect;
    int32_t nAnomalySensitive;
    uint8_t bMutationDetect;
    int32_t nMutationThreshold;
    // Embedded by value, this handler makes up nearly the whole record: 28 + 337092 = 337120
    // bytes. Prefer heap storage and pass the record by pointer. Changing the handler's size in
    // the alarm header also breaks the size check below.
    tagCFG_ALARM_MSG_HANDLE stEventHandler;
};
static_assert(offsetof(tagCFG_AUDIO_DETECT_INFO, stEventHandler) == 28, "tagCFG_AUDIO_DETECT_INFO layout");
static_assert(sizeof(tagCFG_AUDIO_DETECT_INFO) == 28 + 337092, "tagCFG_AUDIO_DETECT_INFO layout");
