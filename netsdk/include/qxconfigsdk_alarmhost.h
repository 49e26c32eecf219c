// Public records of the converter's alarm-host configurations: alarm
// centres, keyboards and extension boxes, extension, output and analog alarm
// channels and their capabilities, host profiles, subsystems and timing,
// vehicle speed limits, voice alerts and the mobile data connection. Flags
// are one byte holding 0 or 1; integers are 32-bit signed unless noted; texts
// are zero-terminated in fixed arrays. Layouts are fixed (little-endian, LP64).
#pragma once

#include <cstddef>
#include <cstdint>

#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_cfg.h"

// ---------------------------------------------------------------------------
// Alarm centres, keyboards and extension boxes.

struct tagCFG_ALARMSERVER_INFO {
    uint8_t bEnable;
    char szProtocol[32];
    char szConnection[32];
    char szAddress[256];
    int32_t nPort;
    char szUserName[64];
    char szPassword[64];
    int32_t nReportWeekDay;
    int32_t nReportHour;
    int32_t nReportMinute;
    int32_t nReportSecond;
};
static_assert(sizeof(tagCFG_ALARMSERVER_INFO) == 472, "tagCFG_ALARMSERVER_INFO layout");

struct tagCFG_ALARMSERVER_GROUP_INFO {
    tagCFG_ALARMSERVER_INFO stuMainServer;
    int32_t nBackupAlarmServerNum;  // 0 to 8
    tagCFG_ALARMSERVER_INFO stuBackupAlarmServer[8];
};
static_assert(sizeof(tagCFG_ALARMSERVER_GROUP_INFO) == 472 * 9 + 4, "tagCFG_ALARMSERVER_GROUP_INFO layout");

struct tagCFG_PSTN_ALARM_SERVER_INFO {
    char szName[128];
    char szNumber[32];
    int32_t emProtocol;  // 1 "CID", 0 other
    int32_t emMode;      // 1 "DTMF 5/S", 2 "DTMF 10/S", 0 other
    int32_t nTryCount;
    int32_t nDelay;
    char szAccount[32];
};
static_assert(sizeof(tagCFG_PSTN_ALARM_SERVER_INFO) == 208, "tagCFG_PSTN_ALARM_SERVER_INFO layout");

struct tagCFG_PSTN_ALARMSERVER_GROUP_INFO {
    uint8_t bEnable;
    int32_t nServerCount;  // 0 to 8
    tagCFG_PSTN_ALARM_SERVER_INFO stuServers[8];
};
static_assert(sizeof(tagCFG_PSTN_ALARMSERVER_GROUP_INFO) == 8 + 8 * 208, "tagCFG_PSTN_ALARMSERVER_GROUP_INFO layout");


struct tagCFG_ALARMKEYBOARD_INFO {
    uint8_t bEnable;
    char szProtocolName[32];
    int32_t nPort;
    int32_t nAddress;
    tagCFG_COMM_PROP stuCommAttr;
};
static_assert(sizeof(tagCFG_ALARMKEYBOARD_INFO) == 48, "tagCFG_ALARMKEYBOARD_INFO layout");

struct tagCFG_EXALARMBOX_INFO {
    uint8_t bEnable;
    char szProtocolName[32];
    int32_t nPort;
    int32_t nAddress;
    tagCFG_COMM_PROP stuCommAttr;
};
static_assert(sizeof(tagCFG_EXALARMBOX_INFO) == sizeof(tagCFG_ALARMKEYBOARD_INFO), "tagCFG_EXALARMBOX_INFO layout");

// ---------------------------------------------------------------------------
// Extension, output and analog alarm channels.

struct tagCFG_EXALARMOUTPUT_INFO {
    char szName[64];
    int32_t nOutputMode;
};
static_assert(sizeof(tagCFG_EXALARMOUTPUT_INFO) == 68, "tagCFG_EXALARMOUTPUT_INFO layout");

struct tagCFG_ALARMOUT_INFO {
    int32_t nChannelID;  // the caller's: never read or written
    char szName[64];
    char szOutputType[128];
    int32_t nOutputMode;
    int32_t nPulseDelay;
    int32_t nSlot;    // -1: absent
    int32_t nLevel1;  // -1: absent
    uint8_t bLevel2Valid;
    int32_t nLevel2;  // -1: absent
};
static_assert(sizeof(tagCFG_ALARMOUT_INFO) == 220, "tagCFG_ALARMOUT_INFO layout");

struct tagCFG_ANALOGALARM_INFO {
    uint8_t bEnable;
    char szName[64];
    float fUpperLimit;
    float fLowerLimit;
    int32_t nSensitivity;
    float fCompensation;
    float fLimit[4];
    uint8_t byMode;  // bit i: mode of alarm limit i
    tagCFG_ALARM_MSG_HANDLE stuEventHandler;
    tagCFG_TIME_SECTION stuTimeSection[7][6];
    int32_t emSenseMethod;  // -1: unmatched
    char szSensorType[64];
    int32_t nSlot;
    int32_t nLevel1;
    uint8_t bLevel2Valid;
    int32_t nLevel2;
    int32_t nAlarmLimitNum;  // 0 to 8
    float fAlarmLimits[8];
    int32_t nNotifyInterval;
    int32_t nAlarmInterval;
};
static_assert(offsetof(tagCFG_ANALOGALARM_INFO, stuEventHandler) == 104, "tagCFG_ANALOGALARM_INFO layout");

struct tagCFG_SNAPLINKAGE_INFO {
    int32_t nAnalogAlarmNum;  // 0 to 256
    int32_t anAnalogAlarm[256];
};
static_assert(sizeof(tagCFG_SNAPLINKAGE_INFO) == 1028, "tagCFG_SNAPLINKAGE_INFO layout");

// ---------------------------------------------------------------------------
// Extension and analog alarm capabilities.

struct tagCFG_EXALARM_CAPS_INFO {
    int32_t nAlarmInCount;
    int32_t nAlarmOutCount;
    int32_t nMaxDelay;
    int32_t nDefenceAreaTypeNum;     // 0 to 8
    int32_t emDefenceAreaTypes[8];   // 1 "Intime", 2 "Delay", 3 "Fullday", else 0
    int32_t nSupportSenseMethodNum;  // 0 to 256
    tagCFG_SENSE_METHOD_LIST stuSupportSenseMethod[256];
    int32_t nExAlarmBoxProtocolNum;    // 0 to 8
    int32_t emExAlarmBoxProtocols[8];  // 1 "QX_AlarmBox", else 0
};
static_assert(sizeof(tagCFG_EXALARM_CAPS_INFO) == 52 + 256 * 68 + 36, "tagCFG_EXALARM_CAPS_INFO layout");

struct tagCFG_EXALARMBOX_CAPS_INFO {
    int32_t nAlarmInCount;
    int32_t nAlarmOutCount;
};
static_assert(sizeof(tagCFG_EXALARMBOX_CAPS_INFO) == 8, "tagCFG_EXALARMBOX_CAPS_INFO layout");

struct tagCFG_ANALOGALARM_CAPS_INFO {
    int32_t nLocalAnalogNum;
    int32_t nExAnalogNum;
    int32_t nSupportSenseMethodNum;  // 0 to 256
    tagCFG_SENSE_METHOD_LIST stuSupportSenseMethod[256];
};
static_assert(sizeof(tagCFG_ANALOGALARM_CAPS_INFO) == 12 + 256 * 68, "tagCFG_ANALOGALARM_CAPS_INFO layout");

// ---------------------------------------------------------------------------
// Host profiles, subsystems and timing. Profile codes: 0 none, 1 "Outdoor",
// 2 "AtHome", 3 "Whole", 4 "RightNow", 5 "Auto", 6 "Force".

struct tagCFG_ALARM_PROFILE_INFO {
    int32_t emName;
    int32_t nAlarmInChannelNum;     // in: capacity of the caller's list; out: entries filled
    int32_t nRetAlarmInChannelNum;  // channels the device listed (may exceed the capacity)
    int32_t* pnAlarmInChannels;     // caller-owned
};
static_assert(sizeof(tagCFG_ALARM_PROFILE_INFO) == 24, "tagCFG_ALARM_PROFILE_INFO layout");

struct tagCFG_COMMGLOBAL_INFO {
    uint8_t bAlarmEnable;
    uint8_t bProfileEnable;
    int32_t emCurrentProfile;
    int32_t nProfileNum;  // 0 to 8
    tagCFG_ALARM_PROFILE_INFO stuProfiles[8];
};
static_assert(sizeof(tagCFG_COMMGLOBAL_INFO) == 16 + 8 * 24, "tagCFG_COMMGLOBAL_INFO layout");

struct tagCFG_ALARM_SUBSYSTEM_INFO {
    char szName[128];
    int32_t nZoneNum;  // 0 to 256
    int32_t anZone[256];
    int32_t nExZoneNum;  // 0 to 256
    int32_t anExZone[256];
    int32_t nDisableDelay;
    int32_t nEnableDelay;
    uint8_t bIsPublic;
    int32_t nPublicSubSystemNum;  // 0 to 8
    int32_t anPublicSubSystem[8];
};
static_assert(sizeof(tagCFG_ALARM_SUBSYSTEM_INFO) == 128 + 2 * 1028 + 16 + 32, "tagCFG_ALARM_SUBSYSTEM_INFO layout");

struct tagCFG_DEFENCEAREADELAY_INFO {
    int32_t nEnterDelay1;
    int32_t nEnterDelay2;
    int32_t nExitDelay;
};
static_assert(sizeof(tagCFG_DEFENCEAREADELAY_INFO) == 12, "tagCFG_DEFENCEAREADELAY_INFO layout");

struct tagCFG_ALARMSHIELDRULE_INFO {
    int32_t nPeriod;
    int32_t nMaxCount;
};
static_assert(sizeof(tagCFG_ALARMSHIELDRULE_INFO) == 8, "tagCFG_ALARMSHIELDRULE_INFO layout");

struct tagCFG_SENSORSAMPLING_INFO {
    int32_t nDetectionPeriod;
    int32_t nStorageItem;
};
static_assert(sizeof(tagCFG_SENSORSAMPLING_INFO) == 8, "tagCFG_SENSORSAMPLING_INFO layout");

// ---------------------------------------------------------------------------
// Vehicle speed limits, voice alerts and the mobile data connection.

struct tagCFG_TIMESPEEDLIMIT_ITEM {
    uint8_t bEnable;
    int32_t nBeginMonth;
    int32_t nBeginDay;
    int32_t nEndMonth;
    int32_t nEndDay;
    int32_t nDaySpeedLimit;
    int32_t nNightSpeedLimit;
    tagCFG_TIME_SECTION stuDayTime;
};
static_assert(sizeof(tagCFG_TIMESPEEDLIMIT_ITEM) == 28 + 28, "tagCFG_TIMESPEEDLIMIT_ITEM layout");

struct tagCFG_TIMESPEEDLIMIT_INFO {
    int32_t nTimeSpeedLimitNum;  // 0 to 16
    tagCFG_TIMESPEEDLIMIT_ITEM stuTimeSpeedLimit[16];
};
static_assert(sizeof(tagCFG_TIMESPEEDLIMIT_INFO) == 4 + 16 * 56, "tagCFG_TIMESPEEDLIMIT_INFO layout");

struct tagCFG_VOICEALERT_ITEM {
    int32_t nHour;
    int32_t nMinute;
    int32_t nInterval;
    char szText[256];
};
static_assert(sizeof(tagCFG_VOICEALERT_ITEM) == 268, "tagCFG_VOICEALERT_ITEM layout");

struct tagCFG_VOICEALERT_INFO {
    int32_t nVoiceAlertNum;  // 0 to 64
    tagCFG_VOICEALERT_ITEM stuVoiceAlert[64];
};
static_assert(sizeof(tagCFG_VOICEALERT_INFO) == 4 + 64 * 268, "tagCFG_VOICEALERT_INFO layout");

struct tagCFG_WIRELESS_INFO {
    uint8_t bEnable;
    int32_t nKeepAlive;
    int32_t emAPN;  // 0 "CTNET"
    char szUserName[64];
    char szPassword[64];
    int32_t emDay3GFluxTactic;  // 0 "ByFlux", 1 "ByTime"
    uint32_t dwDay3GFluxUp;
    uint32_t dwDay3GFluxUse;
    int32_t emDay3GFluxAction;  // 0 "Nothing", 1 "3GNetDown"
    tagCFG_TIME_SECTION stuTimeSection[7][6];
};
static_assert(sizeof(tagCFG_WIRELESS_INFO) == 12 + 128 + 16 + 42 * 28, "tagCFG_WIRELESS_INFO layout");
