// The alarm-host, access-control, intercom, camera and diagnosis names that
// have a golden answer and a golden table (configsdk/tests/golden): the
// record each converts and where its answer holds it. The round-trip test
// and the benchmark walk the same list.
#pragma once

#include <cstddef>

#include "netsdk/include/qxconfigsdk_access.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"
#include "netsdk/include/qxconfigsdk_camera.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"
#include "netsdk/include/qxconfigsdk_intercom.h"

namespace hosttest {

// Ties each configuration name to the size of the record it converts to and to the key under
// "params" that holds its JSON in an answer. The sizes come from sizeof, so they follow the
// structs when these change. HostRoundTripTest.cpp derives the room for a parse from size and
// exactLength, and uses member both to find the values in an answer and to wrap packed text as a
// new one.
struct GoldenName {
    const char* name;
    // Bytes of one record. A parse that returns 2 * size bytes has filled two records.
    std::size_t size;
    const char* member;  // where the answer holds the configuration
    bool exactLength = false;  // the parse takes exactly one record's room
};

// The name is also the stem of the golden file, so "AlarmServer" is read from
// AlarmServer.answer.json and a new row needs such a file. Rows with three values leave
// exactLength false; only the last row sets it, and only that row keeps its configuration under
// "caps".
inline constexpr GoldenName kGoldenNames[] = {
    {"AlarmServer", sizeof(tagCFG_ALARMSERVER_GROUP_INFO), "table"},
    {"PSTNAlarmServer", sizeof(tagCFG_PSTN_ALARMSERVER_GROUP_INFO), "table"},
    {"AlarmKeyboard", sizeof(tagCFG_ALARMKEYBOARD_INFO), "table"},
    {"ExAlarmBox", sizeof(tagCFG_EXALARMBOX_INFO), "table"},
    {"ExAlarmOut", sizeof(tagCFG_EXALARMOUTPUT_INFO), "table"},
    {"AlarmOut", sizeof(tagCFG_ALARMOUT_INFO), "table"},
    {"SnapLinkage", sizeof(tagCFG_SNAPLINKAGE_INFO), "table"},
    {"CommGlobal", sizeof(tagCFG_COMMGLOBAL_INFO), "table"},
    {"AlarmSubSystem", sizeof(tagCFG_ALARM_SUBSYSTEM_INFO), "table"},
    {"DefenceAreaDelay", sizeof(tagCFG_DEFENCEAREADELAY_INFO), "table"},
    {"AlarmShieldRule", sizeof(tagCFG_ALARMSHIELDRULE_INFO), "table"},
    {"SensorSampling", sizeof(tagCFG_SENSORSAMPLING_INFO), "table"},
    {"TimeSpeedLimit", sizeof(tagCFG_TIMESPEEDLIMIT_INFO), "table"},
    {"VoiceAlert", sizeof(tagCFG_VOICEALERT_INFO), "table"},
    {"Wireless", sizeof(tagCFG_WIRELESS_INFO), "table"},
    {"AccessControl", sizeof(tagCFG_ACCESS_EVENT_INFO), "table"},
    {"AccessControlGeneral", sizeof(tagCFG_ACCESS_GENERAL_INFO), "table"},
    {"AccessWorkMode", sizeof(tagCFG_ACCESS_WORK_MODE_INFO), "table"},
    {"AccessTimeSchedule", sizeof(tagCFG_ACCESS_TIMESCHEDULE_INFO), "table"},
    {"OpenDoorGroup", sizeof(tagCFG_OPEN_DOOR_GROUP_INFO), "table"},
    {"OpenDoorRoute", sizeof(tagCFG_OPEN_DOOR_ROUTE_INFO), "table"},
    {"Building", sizeof(tagCFG_BUILDING_NUMBERING), "table"},
    {"BuildingExternal", sizeof(tagCFG_BUILDING_EXTERNAL_NUMBERING), "table"},
    {"VTNoAnswerForward", sizeof(tagCFG_VT_NOANSWER_FORWARD_SET), "table"},
    {"VTOCall", sizeof(tagCFG_VTO_CALL_NUMBERING), "table"},
    {"DialRule", sizeof(tagCFG_DIAL_RULE_SET), "table"},
    {"VTSCallInfo", sizeof(tagCFG_TIME_SECTION), "table"},
    {"VideoTalkPhoneGeneral", sizeof(tagCFG_VIDEO_TALK_PHONE_SETTINGS), "table"},
    {"VideoInOptions", sizeof(tagCFG_VIDEOIN_OPTION_SET), "table"},
    {"VideoInMetering", sizeof(tagCFG_VIDEOIN_METERING_SET), "table"},
    {"FishEye", sizeof(tagCFG_FISHEYE_DETAIL_INFO), "table"},
    {"videoDiagnosisServer.getCaps", sizeof(tagCFG_VIDEODIAGNOSIS_CAPS_INFO), "caps", true},
};

}  // namespace hosttest
