// Public records of the converter's access-control configurations: the door
// record, the device-wide settings, work mode, time schedule, capabilities,
// open-door groups and routes. Flags are one byte holding 0 or 1; integers
// are 32-bit signed unless noted; texts are zero-terminated in fixed arrays.
// Layouts are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_cfg.h"

// One opening section of a door: no flag word, the open method as the
// device's code + 1 (0: none).
struct tagCFG_DOOR_TIME_SECTION {
    int32_t nBeginHour;
    int32_t nBeginMin;
    int32_t nBeginSec;
    int32_t nEndHour;
    int32_t nEndMin;
    int32_t nEndSec;
    int32_t emMethod;
};
static_assert(sizeof(tagCFG_DOOR_TIME_SECTION) == 28, "tagCFG_DOOR_TIME_SECTION layout");

// Value tables of the access-control records (each member keeps its 32-bit
// integer; these name its values).
enum EM_CFG_ACCESS_STATE : int32_t {
    EM_CFG_ACCESS_STATE_UNKNOWN = -1,     // a text outside the table
    EM_CFG_ACCESS_STATE_NORMAL = 0,       // "Normal"
    EM_CFG_ACCESS_STATE_CLOSEALWAYS = 1,  // "CloseAlways"
    EM_CFG_ACCESS_STATE_OPENALWAYS = 2,   // "OpenAlways"
};
enum EM_CFG_ACCESS_MODE : int32_t {
    EM_CFG_ACCESS_MODE_UNKNOWN = -1,        // a text outside the table
    EM_CFG_ACCESS_MODE_HANDPROTECTED = 0,   // "HandProtected"
    EM_CFG_ACCESS_MODE_SAFEROOM = 1,        // "SafeRoom"
    EM_CFG_ACCESS_MODE_OTHER = 2,           // "Other"
};
enum EM_CFG_FIRSTENTER_STATUS : int32_t {
    EM_CFG_FIRSTENTER_STATUS_UNKNOWN = 0,
    EM_CFG_FIRSTENTER_STATUS_KEEPOPEN = 1,  // "KeepOpen"
    EM_CFG_FIRSTENTER_STATUS_NORMAL = 2,    // "Normal"
};
enum EM_CFG_ACCESS_PROPERTY : int32_t {
    EM_CFG_ACCESS_PROPERTY_UNKNOWN = 0,
    EM_CFG_ACCESS_PROPERTY_BIDIRECT = 1,   // "bidirect"
    EM_CFG_ACCESS_PROPERTY_UNIDIRECT = 2,  // "unidirect"
};
enum EM_CFG_ACCESS_WORK_MODE : int32_t {
    EM_CFG_ACCESS_WORK_MODE_UNKNOWN = 0,
    EM_CFG_ACCESS_WORK_MODE_NORMAL = 1,      // "Normal"
    EM_CFG_ACCESS_WORK_MODE_CLEAN = 2,       // "Clean"
    EM_CFG_ACCESS_WORK_MODE_DECORATION = 3,  // "Decoration"
};

struct tagCFG_ACCESS_FIRSTENTER_INFO {
    uint8_t bEnable;
    int32_t emStatus;  // 1 "KeepOpen", 2 "Normal", 0 none
    int32_t nTime;
};
static_assert(sizeof(tagCFG_ACCESS_FIRSTENTER_INFO) == 12, "tagCFG_ACCESS_FIRSTENTER_INFO layout");

struct tagCFG_REMOTE_DETAIL_INFO {
    int32_t nTimeOut;
    uint8_t bTimeOutDoorStatus;  // 1 "Open", 0 "Close"
};
static_assert(sizeof(tagCFG_REMOTE_DETAIL_INFO) == 8, "tagCFG_REMOTE_DETAIL_INFO layout");

struct tagCFG_HANDICAP_TIMEOUT_INFO {
    int32_t nUnlockHoldInterval;
    int32_t nCloseTimeout;
};
static_assert(sizeof(tagCFG_HANDICAP_TIMEOUT_INFO) == 8, "tagCFG_HANDICAP_TIMEOUT_INFO layout");

struct tagCFG_AUTO_REMOTE_CHECK_INFO {
    uint8_t bEnable;
    int32_t nTime;
};
static_assert(sizeof(tagCFG_AUTO_REMOTE_CHECK_INFO) == 8, "tagCFG_AUTO_REMOTE_CHECK_INFO layout");

// One door ("AccessControl"). A valid flag says its key was present.
struct tagCFG_ACCESS_EVENT_INFO {
    char szName[128];
    int32_t emState;  // 0 "Normal", 1 "CloseAlways", 2 "OpenAlways", -1 other
    int32_t emMode;   // 0 "HandProtected", 1 "SafeRoom", 2 "Other", -1 other
    uint32_t nEnableMode;
    uint8_t bSnapshotEnable;
    uint8_t abMethod;
    uint8_t abUnlockHoldInterval;
    uint8_t abCloseTimeout;
    uint8_t abOpenAlwaysTime;
    uint8_t abHolidayTime;
    uint8_t abBreakInAlarmEnable;
    uint8_t abRepeatEnterAlarm;
    uint8_t abDoorNotClosedAlarmEnable;
    uint8_t abDuressAlarmEnable;
    uint8_t abTimeSchedule;
    uint8_t abSensorEnable;
    uint8_t abFirstEnter;
    uint8_t abRemoteCheck;
    uint8_t abRemoteDetail;
    uint8_t abHandicap;
    uint8_t abCloseCheckSensor;
    uint8_t abAutoRemoteCheck;
    int32_t emMethod;  // the device's code + 1, 0: none
    int32_t nUnlockHoldInterval;
    int32_t nCloseTimeout;
    int32_t nOpenAlwaysTime;
    int32_t nHolidayTime;
    uint8_t bBreakInAlarmEnable;
    uint8_t bRepeatEnterAlarm;
    uint8_t bDoorNotClosedAlarmEnable;
    uint8_t bDuressAlarmEnable;
    tagCFG_DOOR_TIME_SECTION stuTimeSchedule[7][4];
    uint8_t bSensorEnable;
    tagCFG_ACCESS_FIRSTENTER_INFO stuFirstEnter;
    uint8_t bRemoteCheck;
    tagCFG_REMOTE_DETAIL_INFO stuRemoteDetail;
    tagCFG_HANDICAP_TIMEOUT_INFO stuHandicap;
    uint8_t bCloseCheckSensor;
    tagCFG_AUTO_REMOTE_CHECK_INFO stuAutoRemoteCheck;
};
static_assert(offsetof(tagCFG_ACCESS_EVENT_INFO, emMethod) == 160, "tagCFG_ACCESS_EVENT_INFO layout");
static_assert(offsetof(tagCFG_ACCESS_EVENT_INFO, stuTimeSchedule) == 184, "tagCFG_ACCESS_EVENT_INFO layout");
static_assert(sizeof(tagCFG_ACCESS_EVENT_INFO) == 184 + 784 + 48, "tagCFG_ACCESS_EVENT_INFO layout");

struct tagCFG_ABLOCK_DOOR_INFO {
    int32_t nDoorCount;  // 0 to 4
    int32_t anDoors[4];
};
static_assert(sizeof(tagCFG_ABLOCK_DOOR_INFO) == 20, "tagCFG_ABLOCK_DOOR_INFO layout");

struct tagCFG_ABLOCK_INFO {
    uint8_t bEnable;
    int32_t nDoors;  // 0 to 8
    tagCFG_ABLOCK_DOOR_INFO stuDoors[8];
};
static_assert(sizeof(tagCFG_ABLOCK_INFO) == 168, "tagCFG_ABLOCK_INFO layout");

struct tagCFG_ACCESS_GENERAL_INFO {
    char szSoundOpenDoor[256];
    char szSoundCloseDoor[256];
    char szSoundInUsed[256];
    char szSoundNotInUsed[256];
    char szSoundNotClosed[256];
    char szSoundWaiting[256];
    int32_t nUnlockReloadInterval;
    int32_t nUnlockHoldInterval;
    uint8_t abProjectPassword;
    uint8_t abAccessProperty;
    uint8_t abABLock;
    char szProjectPassword[64];
    int32_t emAccessProperty;  // 1 "bidirect", 2 "unidirect", 0 none
    tagCFG_ABLOCK_INFO stuABLock;
};
static_assert(sizeof(tagCFG_ACCESS_GENERAL_INFO) == 1536 + 8 + 68 + 4 + 168, "tagCFG_ACCESS_GENERAL_INFO layout");

struct tagCFG_ACCESS_WORK_MODE_INFO {
    int32_t emMode;  // 1 "Normal", 2 "Clean", 3 "Decoration", 0 none
};
static_assert(sizeof(tagCFG_ACCESS_WORK_MODE_INFO) == 4, "tagCFG_ACCESS_WORK_MODE_INFO layout");

struct tagCFG_ACCESS_TIMESCHEDULE_INFO {
    tagCFG_TIME_SECTION stuTime[7][4];
    uint8_t bEnable;
};
static_assert(sizeof(tagCFG_ACCESS_TIMESCHEDULE_INFO) == 784 + 4, "tagCFG_ACCESS_TIMESCHEDULE_INFO layout");

struct tagCFG_CAP_ACCESSCONTROL_INFO {
    int32_t nAccessControlChannels;
};
static_assert(sizeof(tagCFG_CAP_ACCESSCONTROL_INFO) == 4, "tagCFG_CAP_ACCESSCONTROL_INFO layout");

struct tagCFG_CAP_RECORDFINDER_INFO {
    int32_t nMaxPageSize;
};
static_assert(sizeof(tagCFG_CAP_RECORDFINDER_INFO) == 4, "tagCFG_CAP_RECORDFINDER_INFO layout");

struct tagCFG_OPEN_DOOR_GROUP_DETAIL {
    char szUserID[32];
    int32_t emMethod;  // 0 "", 1 "Card", 2 "Password", 3 "Fingerprint"
};
static_assert(sizeof(tagCFG_OPEN_DOOR_GROUP_DETAIL) == 36, "tagCFG_OPEN_DOOR_GROUP_DETAIL layout");

struct tagCFG_OPEN_DOOR_GROUP {
    int32_t nCount;
    int32_t nDetail;  // 0 to 64
    tagCFG_OPEN_DOOR_GROUP_DETAIL stuDetail[64];
};
static_assert(sizeof(tagCFG_OPEN_DOOR_GROUP) == 8 + 64 * 36, "tagCFG_OPEN_DOOR_GROUP layout");

struct tagCFG_OPEN_DOOR_GROUP_INFO {
    int32_t nGroup;  // 0 to 4
    tagCFG_OPEN_DOOR_GROUP stuGroupInfo[4];
};
static_assert(sizeof(tagCFG_OPEN_DOOR_GROUP_INFO) == 4 + 4 * 2312, "tagCFG_OPEN_DOOR_GROUP_INFO layout");

struct tagCFG_OPEN_DOOR_ROUTE_ENTRY {
    int32_t nDoors;  // 0 to 4
    char szReaderID[4][32];
};
static_assert(sizeof(tagCFG_OPEN_DOOR_ROUTE_ENTRY) == 132, "tagCFG_OPEN_DOOR_ROUTE_ENTRY layout");

struct tagCFG_OPEN_DOOR_ROUTE_INFO {
    int32_t nDoorList;  // 0 to 16
    tagCFG_OPEN_DOOR_ROUTE_ENTRY stuDoorList[16];
};
static_assert(sizeof(tagCFG_OPEN_DOOR_ROUTE_INFO) == 4 + 16 * 132, "tagCFG_OPEN_DOOR_ROUTE_INFO layout");
