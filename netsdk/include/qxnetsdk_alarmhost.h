// Public records of alarm-host controls through CLIENT_ControlDevice: arming
// and disarming (228 plain, 265 extended, with the alarm sources and links a
// refusal names), bypassing and isolating inputs (255) and activating a
// sub-system (261). Applications pass these records (each versioned one
// begins with dwSize, the size of the caller's version), so their layouts
// are fixed (little-endian, LP64) and pinned below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxnetsdk.h"
#include "netsdk/include/qxnetsdk_requests.h"

// Plain arming (no dwSize): bState 0 disarm, 1 arm, 2 force arm; scene 1
// outdoor, 2 at home; szDevID a cascaded sub-device or null.
struct __CTRL_ARM_DISARM_PARAM {
    uint8_t bState;
    const char* szDevPwd;
    int32_t emSceneMode;
    const char* szDevID;
    char reserved[16];
};
static_assert(offsetof(__CTRL_ARM_DISARM_PARAM, emSceneMode) == 16, "__CTRL_ARM_DISARM_PARAM layout");
static_assert(sizeof(__CTRL_ARM_DISARM_PARAM) == 48, "__CTRL_ARM_DISARM_PARAM layout");

// Extended arming: state 0 disarm, 1 arm, 2 force arm; scene 1 outdoor,
// 2 at home, 3 whole, 4 right now.
struct tagCTRL_ARM_DISARM_PARAM_EX_IN {
    uint32_t dwSize;
    int32_t emState;
    const char* szDevPwd;
    int32_t emSceneMode;
    const char* szDevID;
};
static_assert(offsetof(tagCTRL_ARM_DISARM_PARAM_EX_IN, szDevID) == 24, "tagCTRL_ARM_DISARM_PARAM_EX_IN layout");
static_assert(sizeof(tagCTRL_ARM_DISARM_PARAM_EX_IN) == 32, "tagCTRL_ARM_DISARM_PARAM_EX_IN layout");

constexpr int QX_MAX_ARM_ALARM_SOURCES = 256;
// What stands in the way of a refused change: alarm sources and links.
struct tagCTRL_ARM_DISARM_PARAM_EX_OUT {
    uint32_t dwSize;
    uint32_t dwSourceNum;  // at most 256
    int32_t nSource[QX_MAX_ARM_ALARM_SOURCES];
    uint32_t dwLinkNum;  // at most 256
    int32_t nLink[QX_MAX_ARM_ALARM_SOURCES];
};
static_assert(offsetof(tagCTRL_ARM_DISARM_PARAM_EX_OUT, dwLinkNum) == 1032, "tagCTRL_ARM_DISARM_PARAM_EX_OUT layout");
static_assert(sizeof(tagCTRL_ARM_DISARM_PARAM_EX_OUT) == 2060, "tagCTRL_ARM_DISARM_PARAM_EX_OUT layout");

struct tagCTRL_ARM_DISARM_PARAM_EX {
    uint32_t dwSize;
    tagCTRL_ARM_DISARM_PARAM_EX_IN stuIn;
    tagCTRL_ARM_DISARM_PARAM_EX_OUT stuOut;
};
static_assert(offsetof(tagCTRL_ARM_DISARM_PARAM_EX, stuOut) == 40, "tagCTRL_ARM_DISARM_PARAM_EX layout");
static_assert(sizeof(tagCTRL_ARM_DISARM_PARAM_EX) == 2104, "tagCTRL_ARM_DISARM_PARAM_EX layout");

// Bypass modes: 0 unknown (read only), 1 "Bypass", 2 "Normal", 3 "Isolated".
struct tagNET_CTRL_SET_BYPASS {
    uint32_t dwSize;
    const char* szDevPwd;
    int32_t emMode;
    int32_t nLocalCount;
    const int32_t* pnLocal;
    int32_t nExtendedCount;
    const int32_t* pnExtended;
};
static_assert(offsetof(tagNET_CTRL_SET_BYPASS, pnExtended) == 40, "tagNET_CTRL_SET_BYPASS layout");
static_assert(sizeof(tagNET_CTRL_SET_BYPASS) == 48, "tagNET_CTRL_SET_BYPASS layout");

// One alarm sub-system switched active or inactive.
struct tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE {
    uint32_t dwSize;
    int32_t nChannelId;
    bool bActive;
};
static_assert(sizeof(tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE) == 12, "tagNET_CTRL_ALARM_SUBSYSTEM_SETACTIVE layout");

// The states of an alarm host's channels (device state 339). emType: 0 all,
// 1 alarm inputs, 2 outputs, 3 bells, 4 extension inputs, 5 extension
// outputs. Each capacity with the caller's array of one byte per channel
// (and, for the extension channels, each stored state's position in the
// device's list); the Ret counts are what the device reported.
struct tagNET_CLIENT_ALARM_CHANNELS_STATE {
    uint32_t dwSize;
    int32_t emType;
    int32_t nAlarmInCount;
    int32_t nAlarmInRetCount;
    bool* pbAlarmInState;
    int32_t nAlarmOutCount;
    int32_t nAlarmOutRetCount;
    bool* pbAlarmOutState;
    int32_t nAlarmBellCount;
    int32_t nAlarmBellRetCount;
    bool* pbAlarmBellState;
    int32_t nExAlarmInCount;
    int32_t nExAlarmInRetCount;
    bool* pbExAlarmInState;
    int32_t* pnExAlarmInIndex;
    int32_t nExAlarmOutCount;
    int32_t nExAlarmOutRetCount;
    bool* pbExAlarmOutState;
    int32_t* pnExAlarmOutIndex;
};
static_assert(offsetof(tagNET_CLIENT_ALARM_CHANNELS_STATE, nExAlarmInCount) == 56,
              "tagNET_CLIENT_ALARM_CHANNELS_STATE layout");
static_assert(offsetof(tagNET_CLIENT_ALARM_CHANNELS_STATE, pnExAlarmOutIndex) == 96,
              "tagNET_CLIENT_ALARM_CHANNELS_STATE layout");
static_assert(sizeof(tagNET_CLIENT_ALARM_CHANNELS_STATE) == 104, "tagNET_CLIENT_ALARM_CHANNELS_STATE layout");

// The number of alarm keyboards on the host's serial buses (device state 340).
struct tagNET_ALARMKEYBOARD_COUNT {
    uint32_t dwSize;
    int32_t nAlarmKeyboardCount;
};
static_assert(sizeof(tagNET_ALARMKEYBOARD_COUNT) == 8, "tagNET_ALARMKEYBOARD_COUNT layout");

// One extension alarm channel: its box and its channel on that box.
struct tagNET_EXALARMCHANNEL_INFO {
    uint32_t dwSize;
    int32_t nExAlarmBoxNum;
    int32_t nChannelID;
    char szName[128];
};
static_assert(sizeof(tagNET_EXALARMCHANNEL_INFO) == 140, "tagNET_EXALARMCHANNEL_INFO layout");

// The extension alarm channels (device state 341): capacities with the
// caller's arrays (records at their own size); the Ret counts are what the
// device reported.
struct tagNET_EXALARMCHANNELS {
    uint32_t dwSize;
    int32_t nExAlarmInCount;
    int32_t nRetExAlarmInCount;
    tagNET_EXALARMCHANNEL_INFO* pstuExAlarmInInfo;
    int32_t nExAlarmOutCount;
    int32_t nRetExAlarmOutCount;
    tagNET_EXALARMCHANNEL_INFO* pstuExAlarmOutInfo;
};
static_assert(offsetof(tagNET_EXALARMCHANNELS, pstuExAlarmInInfo) == 16, "tagNET_EXALARMCHANNELS layout");
static_assert(offsetof(tagNET_EXALARMCHANNELS, pstuExAlarmOutInfo) == 32, "tagNET_EXALARMCHANNELS layout");
static_assert(sizeof(tagNET_EXALARMCHANNELS) == 40, "tagNET_EXALARMCHANNELS layout");

// The bypass modes of chosen inputs (device state 342): the local and the
// extension channel numbers asked for, and the caller's arrays that receive
// one mode per channel (0 unknown, 1 bypass, 2 normal, 3 isolated).
struct tagNET_DEVSTATE_GET_BYPASS {
    uint32_t dwSize;
    int32_t nLocalCount;
    const int32_t* pnLocal;
    int32_t nExtendedCount;
    const int32_t* pnExtended;
    int32_t* pemLocalMode;
    int32_t* pemExtendedMode;
};
static_assert(offsetof(tagNET_DEVSTATE_GET_BYPASS, nExtendedCount) == 16, "tagNET_DEVSTATE_GET_BYPASS layout");
static_assert(offsetof(tagNET_DEVSTATE_GET_BYPASS, pemExtendedMode) == 40, "tagNET_DEVSTATE_GET_BYPASS layout");
static_assert(sizeof(tagNET_DEVSTATE_GET_BYPASS) == 48, "tagNET_DEVSTATE_GET_BYPASS layout");

// One activated defence area: its alarm input and when it was activated.
struct tagNET_ACTIVATEDEFENCEAREA_INFO {
    uint32_t dwSize;
    int32_t nChannel;
    NET_TIME stuActivationTime;
};
static_assert(sizeof(tagNET_ACTIVATEDEFENCEAREA_INFO) == 32, "tagNET_ACTIVATEDEFENCEAREA_INFO layout");

// The activated defence areas (device state 343), local and extension:
// capacities with the caller's arrays (records at their own size); the Ret
// counts are what the device reported.
struct tagNET_ACTIVATEDEFENCEAREA {
    uint32_t dwSize;
    int32_t nAlarmInCount;
    int32_t nRetAlarmInCount;
    tagNET_ACTIVATEDEFENCEAREA_INFO* pstuAlarmInDefenceAreaInfo;
    int32_t nExAlarmInCount;
    int32_t nRetExAlarmInCount;
    tagNET_ACTIVATEDEFENCEAREA_INFO* pstuExAlarmInDefenceAreaInfo;
};
static_assert(offsetof(tagNET_ACTIVATEDEFENCEAREA, pstuAlarmInDefenceAreaInfo) == 16,
              "tagNET_ACTIVATEDEFENCEAREA layout");
static_assert(offsetof(tagNET_ACTIVATEDEFENCEAREA, pstuExAlarmInDefenceAreaInfo) == 32,
              "tagNET_ACTIVATEDEFENCEAREA layout");
static_assert(sizeof(tagNET_ACTIVATEDEFENCEAREA) == 40, "tagNET_ACTIVATEDEFENCEAREA layout");

// --- alarm host lists and readings (device states 85, 5472 to 5475, 5486) ------------

// One alarm input of the alarm object's list: its slot, channel and name.
struct tagNET_ALARM_CHANNEL_INFO {
    uint32_t dwSize;
    int32_t nSlot;
    int32_t nChannel;
    char szName[128];
};
static_assert(sizeof(tagNET_ALARM_CHANNEL_INFO) == 140, "tagNET_ALARM_CHANNEL_INFO layout");

// The alarm inputs of the alarm object (device state 5474): the caller's
// array holds nMaxCount records at the first record's dwSize; nRetCount is
// the number the device listed.
struct tagNET_ALARM_CHANNELS {
    uint32_t dwSize;
    int32_t nMaxCount;
    int32_t nRetCount;
    tagNET_ALARM_CHANNEL_INFO* pstuChannelInfo;
};
static_assert(offsetof(tagNET_ALARM_CHANNELS, pstuChannelInfo) == 16, "tagNET_ALARM_CHANNELS layout");
static_assert(sizeof(tagNET_ALARM_CHANNELS) == 24, "tagNET_ALARM_CHANNELS layout");

// One analog alarm channel: its slot, its two alarm levels (-1 none) and name.
struct tagNET_ANALOGALARM_CHANNELS_INFO {
    uint32_t dwSize;
    int32_t nSlot;
    int32_t nLevel1;
    int32_t nLevel2;
    char szName[128];
};
static_assert(sizeof(tagNET_ANALOGALARM_CHANNELS_INFO) == 144, "tagNET_ANALOGALARM_CHANNELS_INFO layout");

// The analog alarm channels (device state 5472), as tagNET_ALARM_CHANNELS.
struct tagNET_ANALOGALARM_CHANNELS {
    uint32_t dwSize;
    int32_t nMaxCount;
    int32_t nRetCount;
    tagNET_ANALOGALARM_CHANNELS_INFO* pstuChannelInfo;
};
static_assert(offsetof(tagNET_ANALOGALARM_CHANNELS, pstuChannelInfo) == 16, "tagNET_ANALOGALARM_CHANNELS layout");
static_assert(sizeof(tagNET_ANALOGALARM_CHANNELS) == 24, "tagNET_ANALOGALARM_CHANNELS layout");

// Whether an alarm sub-system is active (device state 5475): the caller
// sets the sub-system number.
struct tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES {
    uint32_t dwSize;
    int32_t nChannelId;
    bool bActive;
};
static_assert(sizeof(tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES) == 12,
              "tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES layout");

// One analog sensor reading. emSensorType -1 unknown; emStatus -1 unknown,
// 0 normal, 1 invalid, 2-5 above level 1-4, 6-9 below level 1-4; emUnit 0
// unknown, 1 centigrade, 2 fahrenheit.
struct tagNET_ANALOGALARM_SENSE_INFO {
    uint32_t dwSize;
    int32_t nChannel;
    int32_t emSensorType;
    float fValue;
    NET_TIME stuTime;
    int32_t emStatus;
    _NET_GPS_STATUS_INFO stuGPSStatusInfo;
    int32_t emUnit;
};
static_assert(offsetof(tagNET_ANALOGALARM_SENSE_INFO, stuTime) == 16, "tagNET_ANALOGALARM_SENSE_INFO layout");
static_assert(offsetof(tagNET_ANALOGALARM_SENSE_INFO, stuGPSStatusInfo) == 48,
              "tagNET_ANALOGALARM_SENSE_INFO layout");
static_assert(offsetof(tagNET_ANALOGALARM_SENSE_INFO, emUnit) == 832, "tagNET_ANALOGALARM_SENSE_INFO layout");
static_assert(sizeof(tagNET_ANALOGALARM_SENSE_INFO) == 840, "tagNET_ANALOGALARM_SENSE_INFO layout");

// The reading of one analog sensor (device state 5486): the caller sets
// nChannel and both sizes.
struct tagNET_GET_ANALOGALARM_DATA {
    uint32_t dwSize;
    int32_t nChannel;
    tagNET_ANALOGALARM_SENSE_INFO stuInfo;
};
static_assert(offsetof(tagNET_GET_ANALOGALARM_DATA, stuInfo) == 8, "tagNET_GET_ANALOGALARM_DATA layout");
static_assert(sizeof(tagNET_GET_ANALOGALARM_DATA) == 848, "tagNET_GET_ANALOGALARM_DATA layout");

// The sensor types the host supports (device state 5473), at most 128.
struct tagNET_SENSOR_LIST {
    uint32_t dwSize;
    int32_t nSupportSensorNum;
    char szSensorList[128][64];
};
static_assert(offsetof(tagNET_SENSOR_LIST, szSensorList) == 8, "tagNET_SENSOR_LIST layout");
static_assert(sizeof(tagNET_SENSOR_LIST) == 8 + 128 * 64, "tagNET_SENSOR_LIST layout");

// The number of collection channels (device state 85).
struct tagNET_GET_COMM_COUNT {
    uint32_t dwSize;
    int32_t nCommCount;
};
static_assert(sizeof(tagNET_GET_COMM_COUNT) == 8, "tagNET_GET_COMM_COUNT layout");
