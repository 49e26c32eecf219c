// The entry points over the whole name table: whole-name matching ignoring
// ASCII case, the directions each name has, and the contract every row keeps
// (refusals leave every byte of the caller's buffers as it was).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "configsdk/ConfigTable.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_access.h"
#include "netsdk/include/qxconfigsdk_alarm.h"
#include "netsdk/include/qxconfigsdk_analyse.h"
#include "netsdk/include/qxconfigsdk_analyse_global.h"
#include "netsdk/include/qxconfigsdk_device.h"
#include "netsdk/include/qxconfigsdk_display.h"
#include "netsdk/include/qxconfigsdk_network.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"
#include "netsdk/include/qxconfigsdk_camera.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"
#include "netsdk/include/qxconfigsdk_encode.h"
#include "netsdk/include/qxconfigsdk_intercom.h"
#include "netsdk/include/qxconfigsdk_record.h"
#include "netsdk/include/qxconfigsdk_storage.h"
#include "netsdk/include/qxconfigsdk_ptz.h"
#include "netsdk/include/qxconfigsdk_radiometry.h"
#include "netsdk/include/qxconfigsdk_thermo.h"
#include "netsdk/include/qxconfigsdk_vth.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace {

using ConfigSdk::ConfigRow;

// Gives the rows as pointers into the table, in table order. The count is an output of the call,
// so it is read after Rows returns and not before.
std::vector<const ConfigRow*> allRows()
{
    std::size_t count = 0;
    const ConfigRow* rows = ConfigSdk::Rows(count);
    std::vector<const ConfigRow*> out;
    for (std::size_t i = 0; i < count; ++i) {
        out.push_back(&rows[i]);
    }
    return out;
}

// Folds a to z and leaves other bytes as they are, whatever the locale. This mirrors the rule the
// names are matched by, so two names that fold alike would answer to the same request: "encode"
// and "Encode" both give "ENCODE".
std::string upper(std::string s)
{
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

// The names built so far, with their record size and an answer that parses.
struct Built {
    // The size of one record. The matrix below parses into twice that and packs exactly that.
    // Entries are filled by position, so a new field belongs at the end with a default, or the
    // values of existing entries would shift into other fields.
    std::size_t size;
    // One answer that must parse with result 1. It carries little more than one member, as the
    // matrix checks the contract of the call and leaves the values to the tests of each name.
    const char* answer;
    bool resultRequired = true;  // false: an answer without "result" is accepted
    bool packs = true;           // false: a zero record packs to nothing (a name only read, or a
                                 // record that points at the caller's arrays, null when zeroed)
    unsigned char fill = 0;      // the bytes of the record packed
    bool cutsLineFeed = false;   // a text of exactly outLen bytes is written without its line feed
    bool resultIsValue = false;  // "result" is the answer itself, false included
    bool shortNull = false;      // less than one record packs as "null"
};

// The names that read their table whatever "result" says.
bool resultIgnored(const std::string& name)
{
    // The names are compared letter for letter with those of the table. An entry takes effect only
    // together with a false resultRequired in the list of built names, because the matrix asks for
    // that first.
    static const std::set<std::string> names = {"VideoInOptions", "VideoInMetering", "VideoInExposure",
                                                "FishEye", "Ptz", "AutoStartupDelay", "VideoAnalyseGlobal",
                                                "VideoAnalyseModule", "General",
                                                "TrafficSnapshot", "TrafficSnapshotNew", "RainBrush",
                                                "SnapSource", "TrafficTransferOffline",
                                                "ParkingSpaceLightState", "ExAlarm",
                                                "DefenceAreaDelay", "AlarmShieldRule", "RTSP",
                                                "VideoEncodeROI", "EncodePlan"};
    return names.count(name) != 0;
}

// The names whose text must leave two bytes of the buffer free.
bool needsSpareByte(const std::string& name)
{
    // For a text of 10 characters these names need a buffer of 12 bytes, where the others fit it
    // with its closing zero into 11.
    return name == "VideoInZoom" || name == "VideoInFocus" || name == "PtzPreset";
}

// The names whose packet leaves the text buffer around its text (and on
// failure) as it was.
bool keepsText(const std::string& name)
{
    // A name listed here must leave a buffer that is too small untouched. A name not listed is
    // held to less: it may change the buffer, provided that what it leaves does not depend on the
    // old content. A name that starts clearing its buffer has to leave this list.
    static const std::set<std::string> names = {
        "AccessControl",      "OpenDoorGroup",   "OpenDoorRoute", "FishEye",
        "VideoInMetering",    "VideoInOptions",  "VTSCallInfo",   "VideoTalkPhoneGeneral",
        "CalibrateMatrix",    "VideoDiagnosisRealProject",        "videoDiagnosisServer.getCaps",
        "Comm",               "PtzTour",          "InfraredBoard", "InfraredBoardTemplate",
        "VideoInZoom",        "VideoInFocus",     "WorkState",     "ParkingSpaceScreen",
        "ParkingSpaceCellStatus", "AutoStartupDelay", "TrafficTransferOffline",
        "VideoAnalyseCalibrate", "ParkingSpaceLightState", "MotionDetect", "TemperatureAlarm",
        "FanSpeedAlarm",      "BurnFull",        "AccessControlGeneral", "RTSP", "RecordToGroup",
        "AlarmBell",          "EncodeAdapt",     "VideoInAnalyseRule", "AnalogMatrix", "AnalogMatrixProtocol",
        "LowerMatrix",        "ComposeChannel",  "AudioSpirit",   "AudioMatrixConfig", "AudioOutputVolume",
        "AudioInput",         "VTOInfo",
        "VideoOut",           "DisplaySource",   "VideoOutputTitle"};
    return names.count(name) != 0;
}
// The map is built on the first call and shared by the tests, so iterators and references into it
// stay good for the whole run. The keys must have the exact spelling of the rows: the loops look
// them up with their case, and a key that differs in case would be found by FindRow and yet be
// passed over there as a name not built.
const std::map<std::string, Built>& builtNames()
{
    // Fields left out take their defaults. So {size, answer} stands for a name that needs
    // "result", packs a zeroed record and has no special rule; "DeviceKeepAlive" adds true, true,
    // 0x20 to pack a record filled with that byte, and "AlarmSlotBond" goes one field further to
    // say that it cuts the line feed. "ShortcutCall" with true, false is parsed but expected to
    // pack nothing from a zeroed record.
    static const std::map<std::string, Built> names = {
        {"ThermographyOptions",
         {sizeof(tagCFG_THERMOGRAPHY_INFO), R"({"result":true,"params":{"table":[[{"Colorization":"Ironbow2"}]]}})"}},
        {"ThermometryRule",
         {sizeof(tagCFG_RADIOMETRY_RULE_INFO), R"({"result":true,"params":{"table":[[{"Enable":true,"RuleId":1}]]}})"}},
        {"TemperatureStatistics",
         {sizeof(tagCFG_TEMP_STATISTICS_INFO), R"({"result":true,"params":{"table":[[{"Enable":true,"Period":5}]]}})"}},
        {"HeatImagingThermometry",
         {sizeof(tagCFG_THERMOMETRY_INFO), R"({"result":true,"params":{"table":{"RelativeHumidity":40}}})"}},
        {"TSPoint", {sizeof(tagCFG_TSPOINT_INFO), R"({"result":true,"params":{"table":{"Display":[1,2,3,4,5,6]}}})"}},
        {"VTHNumberInfo", {sizeof(tagCFG_VTH_NUMBER_INFO), R"({"result":true,"params":{"table":{"ShortNumber":"101"}}})"}},
        {"GPS",
         {sizeof(tagCFG_GPS_INFO_ALL),
          R"({"result":true,"params":{"table":[{"Enable":true,"CurMode":"GPS","SaveDays":3}]}})"}},
        {"VTOBasicInfo",
         {sizeof(tagCFG_VTO_BASIC_INFO),
          R"({"result":true,"params":{"table":{"Number":"8001","DeviceType":2,"Position":4}}})"}},
        {"GPSLocationVersion",
         {sizeof(tagCFG_LOCATION_VER_INFO), R"({"result":true,"params":{"table":{"Version":7}}})"}},
        {"TrafficSnapMosaic",
         {sizeof(tagCFG_TRAFFIC_SNAP_MOSAIC_INFO),
          R"({"result":true,"params":{"table":[{"Enable":true,"PicCompressRate":50}]}})"}},
        {"SceneSnapShotWithRule",
         {sizeof(tagCFG_SCENE_SNAPSHOT_RULE_INFO), R"({"result":true,"params":{"table":{"Scene":1}}})"}},
        {"FetchMoneyOverTime",
         {sizeof(tagCFG_FETCH_MONEY_OVERTIME_INFO),
          R"({"result":true,"params":{"table":{"FetchMoneyOverTime":{"TimeLimit":30}}}})"}},
        {"CQDTSet",
         {sizeof(tagCFG_GOODS_WEIGHT_INFO), R"({"result":true,"params":{"table":{"MaxGoodsWeight":5}}})"}},
        {"MotionDetect",
         {sizeof(tagCFG_MOTION_INFO), R"({"result":true,"params":{"table":{"Enable":true,"Region":[1,2]}}})"}},
        // Encode and record configurations
        {"Encode",
         {sizeof(tagCFG_ENCODE_INFO), R"({"result":true,"params":{"table":{"MainFormat":[{"VideoEnable":true}]}}})"}},
        {"Record", {sizeof(tagCFG_RECORD_INFO), R"({"result":true,"params":{"table":{"PreRecord":5}}})"}},
        {"EncodeAdapt", {sizeof(tagCFG_ENCODE_ADAPT_INFO), R"({"result":true,"params":{"table":{"Policy":"None"}}})"}},
        {"CompressPlay", {sizeof(tagCFG_COMPRESS_PLAY_INFO), R"({"result":true,"params":{"table":{"BitRate":8}}})"}},
        {"EncodePlan", {sizeof(tagCFG_ENCODE_PLAN_INFO), R"({"params":{"table":[{"BitRate":8}]}})", false}},
        {"VideoEncodeROI", {sizeof(tagCFG_VIDEO_ENCODE_ROI_INFO), R"({"params":{"table":{"Quality":3}}})", false}},
        // Device-wide and network configurations of small records
        {"AlarmBell", {sizeof(tagCFG_ALARMBELL_INFO), R"({"result":true,"params":{"table":{"Delay":3}}})"}},
        {"DeviceKeepAlive",
         {sizeof(tagCFG_DEVICE_KEEPALIVE_INFO), R"({"result":true,"params":{"table":{"Interval":10}}})", true, true,
          0x20}},
        {"OilMassInfo", {sizeof(tagCFG_OIL_MASS_INFO), R"({"result":true,"params":{"table":{"LowOil":4}}})"}},
        {"AlarmSlotBond",
         {sizeof(tagCFG_ALARM_SLOT_BOND_INFO), R"({"result":true,"params":{"table":[{"Type":"Comm"}]}})", true, true,
          0, true}},
        {"CommSubscribe", {sizeof(tagCFG_COMM_SUBSCRIBE_INFO), R"({"result":true,"params":{"table":[{"ReadCycle":5}]}})"}},
        {"STP", {1, R"({"result":true,"params":{"table":{"Enable":true}}})"}},
        {"RTSP", {sizeof(tagCFG_RTSP_INFO_OUT), R"({"params":{"table":{"Port":554}}})", false}},
        {"LowRateWPAN.getCaps", {4, R"({"result":true,"params":{"caps":{"MaxPageSize":64}}})", true, false}},
        {"DeviceStatus",
         {sizeof(tagCFG_DEVSTATUS_INFO), R"({"DeviceStatus":{"Power":[{"Status":1}]}})", false, false}},
        // Alarm-host configurations
        {"AlarmServer", {sizeof(tagCFG_ALARMSERVER_GROUP_INFO), R"({"result":true,"params":{"table":{"Port":9000}}})"}},
        {"PSTNAlarmServer",
         {sizeof(tagCFG_PSTN_ALARMSERVER_GROUP_INFO),
          R"({"result":true,"params":{"table":{"Servers":[{"Name":"c"}]}}})"}},
        {"AlarmKeyboard", {sizeof(tagCFG_ALARMKEYBOARD_INFO), R"({"result":true,"params":{"table":{"Port":2}}})"}},
        {"ExAlarmBox", {sizeof(tagCFG_EXALARMBOX_INFO), R"({"result":true,"params":{"table":[{"Port":2}]}})"}},
        {"ExAlarm", {sizeof(tagCFG_ALARMIN_INFO), R"({"params":{"channel":1,"table":{"Enable":true}}})", false}},
        {"ExAlarmOut", {sizeof(tagCFG_EXALARMOUTPUT_INFO), R"({"result":true,"params":{"table":{"Mode":1}}})"}},
        {"AlarmOut", {sizeof(tagCFG_ALARMOUT_INFO), R"({"result":true,"params":{"table":[{"Name":"o"}]}})"}},
        {"AnalogAlarm", {sizeof(tagCFG_ANALOGALARM_INFO), R"({"result":true,"params":{"table":{"Enable":true}}})"}},
        {"SnapLinkage", {sizeof(tagCFG_SNAPLINKAGE_INFO), R"({"result":true,"params":{"table":{"AnalogAlarm":[1]}}})"}},
        {"alarm.getExAlarmCaps", {sizeof(tagCFG_EXALARM_CAPS_INFO), R"({"params":{"caps":{"AlarmIn":4}}})", false}},
        {"alarm.getExAlarmBoxCaps",
         {sizeof(tagCFG_EXALARMBOX_CAPS_INFO), R"({"params":{"caps":{"AlarmIn":4}}})", false}},
        {"AnalogAlarm.getCaps",
         {sizeof(tagCFG_ANALOGALARM_CAPS_INFO), R"({"params":{"caps":{"ExAnalogs":4}}})", false}},
        {"CommGlobal", {sizeof(tagCFG_COMMGLOBAL_INFO), R"({"result":true,"params":{"table":{"AlarmEnable":true}}})"}},
        {"AlarmSubSystem", {sizeof(tagCFG_ALARM_SUBSYSTEM_INFO), R"({"result":true,"params":{"table":{"Zone":[1]}}})"}},
        {"DefenceAreaDelay", {sizeof(tagCFG_DEFENCEAREADELAY_INFO), R"({"params":{"table":{"ExitDelay":5}}})", false}},
        {"AlarmShieldRule",
         {sizeof(tagCFG_ALARMSHIELDRULE_INFO), R"({"params":{"table":{"HighFrequency":{"Period":5}}}})", false}},
        {"SensorSampling",
         {sizeof(tagCFG_SENSORSAMPLING_INFO), R"({"result":true,"params":{"table":{"StorageItem":5}}})"}},
        {"TimeSpeedLimit",
         {sizeof(tagCFG_TIMESPEEDLIMIT_INFO), R"({"result":true,"params":{"table":[{"Enable":true}]}})"}},
        {"VoiceAlert", {sizeof(tagCFG_VOICEALERT_INFO), R"({"result":true,"params":{"table":[{"Time":"7:30"}]}})"}},
        {"Wireless", {sizeof(tagCFG_WIRELESS_INFO), R"({"result":true,"params":{"table":{"3G":{"Enable":true}}}})"}},
        // Access-control configurations
        {"AccessControl", {sizeof(tagCFG_ACCESS_EVENT_INFO), R"({"result":true,"params":{"table":[{"Name":"d1"}]}})"}},
        {"AccessControlGeneral",
         {sizeof(tagCFG_ACCESS_GENERAL_INFO), R"({"result":true,"params":{"table":{"UnlockHoldInterval":3}}})"}},
        {"AccessWorkMode",
         {sizeof(tagCFG_ACCESS_WORK_MODE_INFO), R"({"result":true,"params":{"table":{"Mode":"Clean"}}})"}},
        {"AccessTimeSchedule",
         {sizeof(tagCFG_ACCESS_TIMESCHEDULE_INFO), R"({"result":true,"params":{"table":{"Enable":true}}})"}},
        {"accessControlManager.getCaps",
         {sizeof(tagCFG_CAP_ACCESSCONTROL_INFO), R"({"result":true,"params":{"caps":{"AccessControlChannels":2}}})"}},
        {"RecordFinder.getCaps",
         {sizeof(tagCFG_CAP_RECORDFINDER_INFO), R"({"result":true,"params":{"caps":{"MaxPageSize":100}}})"}},
        {"OpenDoorGroup", {sizeof(tagCFG_OPEN_DOOR_GROUP_INFO), R"({"result":true,"params":{"table":{"Group":[]}}})"}},
        {"OpenDoorRoute",
         {sizeof(tagCFG_OPEN_DOOR_ROUTE_INFO), R"({"result":true,"params":{"table":[{"DoorList":[]}]}})"}},
        // Video intercom configurations
        {"Building", {sizeof(tagCFG_BUILDING_NUMBERING), R"({"result":true,"params":{"table":{"SystemType":1}}})"}},
        {"BuildingExternal",
         {sizeof(tagCFG_BUILDING_EXTERNAL_NUMBERING), R"({"result":true,"params":{"table":{"FloorCount":"9"}}})"}},
        {"VTNoAnswerForward",
         {sizeof(tagCFG_VT_NOANSWER_FORWARD_SET), R"({"result":true,"params":{"table":{"Groups":[{}]}}})"}},
        {"VTOCall", {sizeof(tagCFG_VTO_CALL_NUMBERING), R"({"result":true,"params":{"table":{"AreaNumber":"1"}}})"}},
        {"DialRule", {sizeof(tagCFG_DIAL_RULE_SET), R"({"result":true,"params":{"table":{"Seperator":"#"}}})"}},
        {"VTSCallInfo", {sizeof(tagCFG_TIME_SECTION), R"({"result":true,"params":{"table":{"CalledEnable":""}}})"}},
        {"DevList", {sizeof(tagCFG_DEV_LIST_SET), R"({"result":true,"params":{"table":null}})", true, false}},
        {"VideoTalkPhoneGeneral",
         {sizeof(tagCFG_VIDEO_TALK_PHONE_SETTINGS), R"({"result":true,"params":{"table":{"RingVolume":5}}})"}},
        {"ShortcutCall",
         {sizeof(tagCFG_SHORTCUT_CALL_INFO), R"({"result":true,"params":{"table":null}})", true, false}},
        // Camera configurations
        {"VideoInOptions", {sizeof(tagCFG_VIDEOIN_OPTION_SET), R"({"params":{"table":{"Gain":5}}})", false}},
        {"VideoInMetering",
         {sizeof(tagCFG_VIDEOIN_METERING_SET), R"({"params":{"table":[{"Mode":"Average"}]}})", false}},
        {"VideoInExposure", {sizeof(tagCFG_VIDEOIN_EXPOSURE_SET), R"({"params":{"table":null}})", false, false}},
        {"FishEye",
         {sizeof(tagCFG_FISHEYE_DETAIL_INFO), R"({"params":{"table":{"Position":{"Panorama":[]}}}})", false}},
        {"devVideoInput.getCaps", {sizeof(tagCFG_VIDEOIN_CAPS_BASIC), R"({"params":{"caps":{"FishEye":1}}})", false}},
        {"devVideoInput.getCapsEx", {sizeof(tagCFG_VIDEOIN_CAPS_EXTRA), R"({"params":{"caps":{}}})", false}},
        {"devVideoInput.getFocusStatus",
         {sizeof(tagCFG_VIDEOIN_FOCUS_STATE), R"({"result":true,"params":{"status":{"Zoom":1.5}}})"}},
        // Video diagnosis (the list records point at the caller's arrays: their own tests)
        {"videoDiagnosisServer.getCaps",
         {sizeof(tagCFG_VIDEODIAGNOSIS_CAPS_INFO), R"({"params":{"caps":{"MaxTasks":8}}})", false}},
        {"videoDiagnosisServer.factory.getCollect",
         {sizeof(tagCFG_VIDEODIAGNOSIS_COLLECT), R"({"params":{"channels":16}})", false}},
        {"videoDiagnosisServer.getState",
         {sizeof(tagCFG_VIDEODIAGNOSIS_STATE_INFO), R"({"params":{"state":{"Running":true}}})", false}},
        {"VideoDiagnosisRealProject", {sizeof(tagCFG_VIDEODIAGNOSIS_REALPROJECT_TABLE), "", false}},
        // Storage, display and audio configurations
        {"RecordToGroup",
         {sizeof(tagCFG_RECORD_TO_GROUP), R"({"result":true,"params":{"table":[{"Channel":1,"GroupName":"g"}]}})"}},
        {"VideoInBoundary", {sizeof(tagCFG_VIDEO_IN_BOUNDARY), R"({"result":true,"params":{"table":{"Left":1}}})"}},
        {"VideoOutputTitle", {128, R"({"result":true,"params":{"table":{"Name":"out"}}})"}},
        {"AudioOutputVolume", {sizeof(tagCFG_OUTPUT_VOLUME_SETTING), R"({"result":true,"params":{"table":[10,200]}})"}},
        {"log.getCaps",
         {sizeof(tagCFG_LOG_SERVICE_CAPS), R"({"result":true,"params":{"caps":{"MaxSize":5}}})", true, false}},
        // PTZ, serial ports, lens and boards
        {"Ptz", {sizeof(tagCFG_PTZ_DECODER_INFO), R"({"params":{"table":{"Port":1}}})", false}},
        {"Comm",
         {sizeof(tagCFG_COMM_PORT_SET), R"({"result":true,"params":{"table":[{"Address":1}]}})", true, true, 0, false,
          false, true}},
        {"ptz.factory.instance", {1, R"({"result":true})", false, false, 0, false, true}},
        {"VideoInZoom", {sizeof(tagCFG_VIDEOIN_ZOOM_SET), R"({"result":1,"params":{"table":[{"Speed":1}]}})", true, true, 0, false, false, true}},
        {"VideoInFocus", {sizeof(tagCFG_VIDEOIN_FOCUS_SET), R"({"result":1,"params":{"table":[{"Mode":1}]}})", true, true, 0, false, false, true}},
        {"InfraredBoard", {sizeof(tagCFG_INFRARED_BOARD_SET), R"({"result":true,"params":{"table":[{"ID":1}]}})"}},
        {"CANFilter", {sizeof(tagCFG_CAN_FILTER_SET), R"({"result":true,"params":{"table":[]}})"}},
        {"ptz.getCurrentProtocolCaps",
         {sizeof(tagCFG_PTZ_CURRENT_CAPS), R"({"result":true,"params":{"caps":{"Pan":true}}})", true, false}},
        {"SplitTour", {sizeof(tagCFG_MATRIX_TOUR_SET), R"({"SplitTour":{"SupportSplit":[1,4]}})", false}},
        {"SpotMatrix", {sizeof(tagCFG_MATRIX_TOUR_SET), R"({"SpotMatrix":{"SpotSupportMatrix":[1]}})", false}},
        {"CalibrateMatrix",
         {sizeof(tagCFG_CALIBRATE_MATRIX_INFO), R"({"result":true,"params":{"table":{"SlaveSN":"A"}}})", true, true, 0,
          false, false, true}},
        // Traffic and parking equipment
        {"WorkState", {sizeof(tagCFG_WORKSTATE_INFO), R"({"result":true,"params":{"table":[null,{"State":2}]}})"}},
        {"ParkingSpaceScreen",
         {sizeof(tagCFG_PARKINGSPACE_SCREEN_INFO), R"({"result":true,"params":{"table":{"port":5}}})"}},
        {"ParkingSpaceCellStatus",
         {sizeof(tagCFG_PARKINGSPACE_STATUS_INFO), R"({"result":true,"params":{"table":[{"cellType":1}]}})"}},
        {"RainBrushMode", {sizeof(tagCFG_RAINBRUSHMODE_INFO), R"({"result":true,"params":{"table":{"Port":1}}})"}},
        {"LanesStateReport",
         {sizeof(tagCFG_LANES_STATE_REPORT_INFO), R"({"result":true,"params":{"table":{"Period":30}}})"}},
        {"AutoStartupDelay", {sizeof(tagCFG_AUTO_STARTUP_DELAY_INFO), R"({"params":{"table":{"Delay":3}}})", false}},
        {"TrafficStrobe", {sizeof(tagCFG_TRAFFICSTROBE_INFO), R"({"result":true,"params":{"table":{"Enable":true}}})"}},
        {"TrafficVoiceBroadcast",
         {sizeof(tagCFG_TRAFFICVOICE_INFO), R"({"result":true,"params":{"table":[{"NormalCar":"Hello"}]}})"}},
        {"ECKConfig", {sizeof(tagCFG_ECKCONFIG_INFO), R"({"result":true,"params":{"table":{"WorkMode":"Import"}}})"}},
        {"GuideScreen", {sizeof(tagCFG_GUIDESCREEN_INFO), R"({"result":true,"params":{"table":{"Text":"P1"}}})"}},
        {"General", {sizeof(tagCFG_DEV_GENERAL_INFO), R"({"params":{"table":{"LocalNo":8}}})", false}},
        {"ParkingSpaceLightState",
         {sizeof(tagCFG_PARKINGSPACE_LIGHT_STATE_INFO), R"({"params":{"table":{"SpaceFree":{"Red":1}}}})", false}},
        {"intelli.getVideoAnalyseDeviceChannels", {4, R"({"result":4})", false, false}},
        {"devVideoAnalyse.factory.getCollect", {4, R"({"result":true,"params":{"channels":2}})", false, false}},
        {"RainBrush", {sizeof(tagCFG_RAINBRUSH_INFO), R"({"params":{"table":{"SpeedRate":3}}})", false}},
        {"SnapSource", {sizeof(tagCFG_SNAPSOURCE_INFO), R"({"params":{"table":[{"Channel":1}]}})", false}},
        {"capsManager.get&EventManagerEventHandler",
         {sizeof(tagCFG_EVENTHANDLER_CAPS), R"({"params":{"caps":{"MailEnable":true}}})", false, false}},
        {"VideoAnalyseWhole",
         {sizeof(tagCFG_VIDEOANALYSE_WHOLE), R"({"result":true,"params":{"table":{"VideoChannelType":"Both"}}})"}},
        {"intelli.getCaps.AnalyseMode",
         {sizeof(tagCFG_ANALYSE_MODE_CAPS), R"({"params":{"caps":{"AnalyseMode":"PicFileStream"}}})", false, false}},
        {"devAudioAnalyse.getCaps",
         {sizeof(tagCFG_AUDIOANALYSE_CAPS), R"({"params":{"caps":{"SupportedRules":{}}}})", false, false}},
        {"system.listService", {sizeof(tagCFG_DEV_SERVICE_LIST), R"({"params":{"service":["a"]}})", false, false}},
        {"TrafficTransferOffline",
         {sizeof(tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO), R"({"params":{"table":{"Type":"MAC"}}})", false}},
        {"VideoAnalyseCalibrate",
         {sizeof(tagCFG_VIDEOANALYSE_CALIBRATE_INFO), R"({"params":{"table":[{"SceneID":1}]}})", false}},
        {"VideoAnalyseGlobal",
         {sizeof(tagCFG_ANALYSEGLOBAL_INFO), R"({"params":{"table":{"Scene":{"Type":"Normal"}}}})", false}},
        {"VideoInAnalyseRule",
         {sizeof(tagCFG_VIDEO_IN_ANALYSE_RULE_INFO), R"({"params":{"table":[{"Rules":{}}]}})", false}},
        {"VideoAnalyseModule",
         {sizeof(tagCFG_ANALYSEMODULES_INFO), R"({"params":{"table":[{"ObjectType":"Human"}]}})", false}},
        {"PtzTour", {sizeof(tagCFG_PTZ_TOUR_SET), R"({"result":true,"params":{"table":[{"Name":"a"}]}})"}},
        {"IdleMotion", {sizeof(tagCFG_IDLE_MOTION_INFO), R"({"result":true,"params":{"table":{"Timer":1}}})"}},
        {"StandingTime", {sizeof(tagCFG_STANDING_TIME_INFO), R"({"result":true,"params":{"table":[{"Interval":1}]}})"}},
        {"EnclosureTimeSchedule",
         {sizeof(tagCFG_ENCLOSURE_TIME_SCHEDULE_INFO), R"({"result":true,"params":{"table":{"Version":"1"}}})"}},
    };
    return names;
}

// A buffer with guard bytes on both sides that must never change.
struct Guarded {
    // Wide enough to catch writes that run a little over either end; one that lands more than 64
    // bytes away is not seen. As a multiple of the usual alignments it also keeps a record at
    // data() as well aligned as the vector's own storage.
    static constexpr std::size_t kGuard = 64;
    std::vector<unsigned char> bytes;
    std::size_t size;
    // The fill goes over the usable bytes as well as the guards, so the same object can tell both
    // "nothing outside was written" and "nothing at all was written". A write that happens to
    // store the fill value is not noticed.
    explicit Guarded(std::size_t n, unsigned char fill = 0xA5) : bytes(n + 2 * kGuard, fill), size(n) {}
    unsigned char* data() { return bytes.data() + kGuard; }
    // The fill is not remembered, so whoever built the buffer with another one must pass the same
    // value here, or an untouched buffer is reported as changed.
    bool guardsIntact(unsigned char fill = 0xA5) const
    {
        // One index walks both guards. With 100 usable bytes, step 0 looks at byte 0 and at byte
        // 164, the first one behind the buffer.
        for (std::size_t i = 0; i < kGuard; ++i) {
            if (bytes[i] != fill || bytes[kGuard + size + i] != fill) {
                return false;
            }
        }
        return true;
    }
    // The stricter check for calls that must write nothing: it takes in the usable bytes and both
    // guards.
    bool allIntact(unsigned char fill = 0xA5) const
    {
        for (unsigned char b : bytes) {
            if (b != fill) {
                return false;
            }
        }
        return true;
    }
};

// Pins the size of the table and the number of one-way names. Whoever adds a row or gives a name a
// second direction has to change these numbers with it.
TEST(ConfigTable, HasTheNamesWithTheirDirections)
{
    const auto rows = allRows();
    // Stops here if the number is off, since the counts below would then be wrong for the same
    // reason and add nothing.
    ASSERT_EQ(rows.size(), 250u);
    std::set<std::string> folded;
    int parseOnly = 0;
    int packetOnly = 0;
    for (const ConfigRow* row : rows) {
        // The insertion reports false when the folded name is there already. Two such rows could
        // not both be reached, because the lookup ignores case.
        EXPECT_TRUE(folded.insert(upper(row->name)).second) << "two rows equal ignoring case: " << row->name;
        EXPECT_NE(row->directions, 0) << row->name;
        // Compared as a whole and not as a bit, so a name that has both directions is counted on
        // neither side.
        if (row->directions == ConfigSdk::kHasParse) {
            ++parseOnly;
        }
        if (row->directions == ConfigSdk::kHasPacket) {
            ++packetOnly;
            EXPECT_STREQ(row->name, "VideoDiagnosisRealProject");
        }
        // An operation is only ever built for a direction the name has.
        if (row->parse != nullptr) {
            // This holds one way: an operation implies its direction. A direction without an
            // operation is allowed here and is ruled out further down for the built names alone.
            EXPECT_TRUE(row->directions & ConfigSdk::kHasParse) << row->name;
        }
        if (row->packet != nullptr) {
            EXPECT_TRUE(row->directions & ConfigSdk::kHasPacket) << row->name;
        }
    }
    EXPECT_EQ(parseOnly, 42);
    EXPECT_EQ(packetOnly, 1);
    // The other half of the rule: a built name must have an operation for each direction it
    // claims. Together with the checks above, its directions and its operations then agree.
    for (const auto& [name, built] : builtNames()) {
        const ConfigRow* row = ConfigSdk::FindRow(name.c_str());
        // Has to stop on failure, as the row is read in the next lines.
        ASSERT_NE(row, nullptr) << name;
        EXPECT_TRUE(row->parse != nullptr || !(row->directions & ConfigSdk::kHasParse)) << name;
        EXPECT_TRUE(row->packet != nullptr || !(row->directions & ConfigSdk::kHasPacket)) << name;
    }
}

// Runs one answer under several spellings of a name. Case may differ; an extra blank, a missing
// end or an extra letter may not, and neither may a letter outside ASCII that merely looks close.
TEST(ConfigDispatch, NamesMatchWholeIgnoringAsciiCase)
{
    // Taken from the list so that the answer is known to parse; it carries the version 7, which
    // the accepted spellings must deliver.
    const char* answer = builtNames().at("GPSLocationVersion").answer;
    struct Case {
        const char* name;
        int result;
    };
    const Case cases[] = {
        {"GPSLocationVersion", 1},
        {"gpslocationversion", 1},
        {"GPSLOCATIONVERSION", 1},
        {"GpsLocationVersion", 1},
        {" GPSLocationVersion", 0},
        {"GPSLocationVersion ", 0},
        {"GPSLocation", 0},
        {"GPSLocationVersionX", 0},
        {"", 0},
        {"GPSLocationVers\xC3\xAFon", 0},
    };
    for (const Case& c : cases) {
        // Fresh for each spelling. Otherwise the 7 of an accepted name would still be there when a
        // refused one is checked.
        tagCFG_LOCATION_VER_INFO info{};
        unsigned int ret = 0;
        EXPECT_EQ(CLIENT_ParseData(c.name, answer, &info, sizeof(info), &ret), c.result) << "'" << c.name << "'";
        EXPECT_EQ(info.nVersion, c.result ? 7u : 0u) << c.name;
        // A refused name leaves the length at the 0 it started with, just as it leaves the record.
        EXPECT_EQ(ret, c.result ? sizeof(info) : 0u) << c.name;
    }
    // Names that differ only in case or by a prefix reach their own rows.
    EXPECT_STREQ(ConfigSdk::FindRow("encode")->name, "Encode");
    // "encode" and "encode.getCaps" share their beginning, and a lookup that stopped at the end of
    // the shorter name could return the wrong one of the two. The row's own spelling comes back,
    // not that of the request.
    EXPECT_STREQ(ConfigSdk::FindRow("ENCODE.GETCAPS")->name, "encode.getCaps");
    EXPECT_STREQ(ConfigSdk::FindRow("videodiagnosistask.X")->name, "VideoDiagnosisTask.x");
}

// Takes a call that would succeed and spoils one argument at a time, so each refusal is due to
// that argument alone.
TEST(ConfigDispatch, NullArgumentsAndZeroLengthsAnswerZeroUntouched)
{
    const char* answer = builtNames().at("VTOBasicInfo").answer;
    Guarded out(sizeof(tagCFG_VTO_BASIC_INFO));
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData(nullptr, answer, out.data(), out.size, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("VTOBasicInfo", nullptr, out.data(), out.size, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("VTOBasicInfo", answer, nullptr, out.size, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("VTOBasicInfo", answer, out.data(), 0, &ret), 0);
    // A single check covers the four calls before it: the buffer is not refilled in between, so a
    // write by one of them would still show.
    EXPECT_TRUE(out.allIntact());
    EXPECT_EQ(ret, 0u);

    // The record is filled with a number so that it is a proper one; what the calls below lack is
    // an argument and not content.
    tagCFG_VTO_BASIC_INFO in{};
    std::strcpy(in.szNumber, "8001");
    Guarded text(256);
    auto* t = reinterpret_cast<char*>(text.data());
    EXPECT_EQ(CLIENT_PacketData(nullptr, &in, sizeof(in), t, 256), 0);
    EXPECT_EQ(CLIENT_PacketData("VTOBasicInfo", nullptr, sizeof(in), t, 256), 0);
    EXPECT_EQ(CLIENT_PacketData("VTOBasicInfo", &in, 0, t, 256), 0);
    EXPECT_EQ(CLIENT_PacketData("VTOBasicInfo", &in, sizeof(in), nullptr, 256), 0);
    // A buffer length of 0 with a good pointer is refused like a missing buffer, since not even
    // the closing zero would fit.
    EXPECT_EQ(CLIENT_PacketData("VTOBasicInfo", &in, sizeof(in), t, 0), 0);
    EXPECT_TRUE(text.allIntact());

    // A null returned length converts normally.
    tagCFG_VTO_BASIC_INFO info{};
    // The returned length is the one pointer that may be null: the record is filled and the result
    // is 1, and the length is just not reported.
    EXPECT_EQ(CLIENT_ParseData("VTOBasicInfo", answer, &info, sizeof(info), nullptr), 1);
    EXPECT_STREQ(info.szNumber, "8001");
    EXPECT_EQ(info.emDeviceType, 2);
}

// Every row: the direction it lacks, a name one byte off, text that is not
// JSON, an answer whose "result" is false and buffers one byte short all
// answer 0, and no call writes outside the buffer it was given.
TEST(ConfigDispatch, ContractMatrixOverEveryRow)
{
    // Three texts that are not JSON (empty, cut off, plain words) and two that are: one whose
    // "result" is false and one without a "result". The last two are skipped below for names that
    // accept them.
    const char* const badAnswers[] = {
        "",
        "{",
        "not json",
        R"({"result":false,"params":{"table":{"Version":1}}})",
        R"({"params":{"table":{"Version":1}}})",
    };
    // Records that carry the caller's list addresses (a filled buffer would
    // hold wild ones), and versioned records that take any size of the
    // caller's and return it, keep their contract in their own tests; so do
    // the diagnosis answers that take exactly one record and fill it whatever
    // the answer's "result" says.
    const std::set<std::string> ownContract = {"StorageDevGroup",
                                               "videoDiagnosisServer.getCaps",
                                               "videoDiagnosisServer.factory.getCollect",
                                               "EncodeEncrypt",
                                               "PicInPic",
                                               "MonitorWallCollection",
                                               "PtzPreset",
                                               "masterSlaveTracker.factory.getCollect",
                                               "MasterSlaveTrackerGlobal",
                                               "capsManager.get&MasterSlaveTracker"};
    // One pass over the table, with three blocks per row: bad answers, a good answer, and the
    // packet. Names missing from the list of built ones run through the same blocks, but with the
    // expectation that their calls answer 0.
    for (const ConfigRow* row : allRows()) {
        if (ownContract.count(row->name) != 0) {
            continue;
        }
        SCOPED_TRACE(row->name);
        const auto built = builtNames().find(row->name);
        const bool isBuilt = built != builtNames().end();
        // For a name without an entry 64 is just some buffer size and no record size; its calls
        // are expected to fail, so no record is needed.
        const std::size_t size = isBuilt ? built->second.size : 64;
        // One character more than the real name: it must match no row, even though the real name
        // is its beginning.
        const std::string offName = std::string(row->name) + "_";

        for (const char* bad : badAnswers) {
            // Decides which bad answers are in fact good ones for this name. The empty text and
            // "not json" have no brace and "{" is one character long, so these three are tried on
            // every row. Where "result" is not required, the answer without it is skipped; the one
            // with a false "result" is skipped only if the name ignores it or takes it as its
            // value.
            if (isBuilt && !built->second.resultRequired && std::strchr(bad, '{') != nullptr && std::strlen(bad) > 1 &&
                (std::strstr(bad, "result") == nullptr || built->second.resultIsValue || resultIgnored(row->name))) {
                continue;
            }
            // Room for two records, so that names which read a list have more than one place to
            // write to before they meet the guard.
            Guarded out(size * 2);
            unsigned int ret = 0;
            const int r = CLIENT_ParseData(row->name, bad, out.data(), static_cast<unsigned>(out.size), &ret);
            EXPECT_EQ(r, 0) << "answer: " << bad;
            // Only the guards are checked and not the usable bytes: some names clear the caller's
            // buffer before they read the text, and that is allowed on failure.
            EXPECT_TRUE(out.guardsIntact());
            EXPECT_EQ(ret, 0u);
        }
        {
            // A name without an entry gets a plain empty table, which is enough for a call that is
            // expected to answer 0 anyway.
            const char* answer = isBuilt ? built->second.answer : R"({"result":true,"params":{"table":{}}})";
            Guarded out(size * 2);
            unsigned int ret = 0;
            // Comes before the real name on the same buffer, so the full check after it still sees
            // an untouched fill.
            EXPECT_EQ(CLIENT_ParseData(offName.c_str(), answer, out.data(), static_cast<unsigned>(out.size), &ret), 0);
            EXPECT_TRUE(out.allIntact());
            // A success is demanded only where there is both a prepared answer and a parse
            // direction. "VideoDiagnosisRealProject" has an entry with an empty answer, and its
            // missing direction makes the expected result 0.
            const bool parses = isBuilt && (row->directions & ConfigSdk::kHasParse);
            const int r = CLIENT_ParseData(row->name, answer, out.data(), static_cast<unsigned>(out.size), &ret);
            EXPECT_EQ(r, parses ? 1 : 0);
            EXPECT_TRUE(out.guardsIntact());
            // Clearing the buffer is tolerated for a failed parse but not for a name that cannot
            // parse at all: that call has to end before it touches anything.
            if (!(row->directions & ConfigSdk::kHasParse)) {
                EXPECT_TRUE(out.allIntact()) << "a name without a parse direction touched the buffer";
            }
            if (parses) {
                // (the page size's reading reports 1 for its int32)
                EXPECT_EQ(ret % size, row->name == std::string("LowRateWPAN.getCaps") ? 1u : 0u);
                // One byte short of one record: refused without a write.
                Guarded shortOut(size - 1);
                // A variable of its own, because the one above holds the length of the successful
                // call by now.
                unsigned int shortRet = 0;
                EXPECT_EQ(
                    CLIENT_ParseData(row->name, answer, shortOut.data(), static_cast<unsigned>(size - 1), &shortRet),
                    0);
                EXPECT_TRUE(shortOut.allIntact());
                EXPECT_EQ(shortRet, 0u);
            }
        }
        {
            // Zeros for most names; the few with a fill get records of that byte instead. Records
            // that point at the caller's arrays would hold null pointers here, which is why their
            // entries say that they do not pack.
            std::vector<unsigned char> in(size, isBuilt ? built->second.fill : 0);
            // 4096 bytes have to hold the text of a zeroed record for each name that packs; a
            // longer text would turn up as a failed packet.
            Guarded text(4096);
            auto* t = reinterpret_cast<char*>(text.data());
            // As with the parse, the wrong name goes first, while the buffer still has its fill.
            EXPECT_EQ(CLIENT_PacketData(offName.c_str(), in.data(), static_cast<unsigned>(size), t, 4096), 0);
            EXPECT_TRUE(text.allIntact());
            const bool packs = isBuilt && (row->directions & ConfigSdk::kHasPacket) && built->second.packs;
            const int r = CLIENT_PacketData(row->name, in.data(), static_cast<unsigned>(size), t, 4096);
            EXPECT_EQ(r, packs ? 1 : 0);
            EXPECT_TRUE(text.guardsIntact());
            if (!(row->directions & ConfigSdk::kHasPacket)) {
                // A name that is only read must leave the text buffer alone, its first byte
                // included; writing an empty text there would already fail this.
                EXPECT_TRUE(text.allIntact()) << "a name without a packet direction touched the buffer";
            }
            if (packs) {
                // The text and its length are the measure for the three calls below, which all
                // pack the same record again with other sizes.
                const std::size_t len = std::strlen(t);
                // Has to stop here on an empty text: the next line reads the byte before the end,
                // and for a length of 0 that would lie outside the buffer.
                ASSERT_GT(len, 0u);
                EXPECT_EQ(t[len - 1], '\n');
                // Less than one record in: refused (or "null" where the name writes it).
                Guarded small(4096);
                // The input vector still holds a whole record; only the size passed is one less.
                // The names that write "null" for a short record answer 1, the others 0.
                EXPECT_EQ(CLIENT_PacketData(row->name, in.data(), static_cast<unsigned>(size - 1),
                                            reinterpret_cast<char*>(small.data()), 4096),
                          built->second.shortNull ? 1 : 0);
                EXPECT_TRUE(small.guardsIntact());
                if (built->second.shortNull) {
                    EXPECT_STREQ(reinterpret_cast<char*>(small.data()), "null\n");
                }
                // Text exactly outLen long has no room for its zero; one byte more fits.
                Guarded exact(len);
                // The length leaves out the closing zero. A text of 10 characters in 10 bytes is
                // thus one byte short and refused, except for the names that give up their line
                // feed to fit.
                EXPECT_EQ(CLIENT_PacketData(row->name, in.data(), static_cast<unsigned>(size),
                                            reinterpret_cast<char*>(exact.data()), static_cast<unsigned>(len)),
                          built->second.cutsLineFeed ? 1 : 0);
                EXPECT_TRUE(exact.guardsIntact());
                // The smallest buffer that must work: for 10 characters that is 11 bytes, or 12
                // for the names that want a spare one. With the call before it, this pins the
                // limit from both sides.
                const std::size_t room = len + (needsSpareByte(row->name) ? 2 : 1);
                Guarded fits(room);
                EXPECT_EQ(CLIENT_PacketData(row->name, in.data(), static_cast<unsigned>(size),
                                            reinterpret_cast<char*>(fits.data()), static_cast<unsigned>(room)),
                          1);
                EXPECT_TRUE(fits.guardsIntact());
                // The text in the tightest buffer must equal the one from the large buffer, so a
                // name that cuts its text to fit and answers 1 is caught here.
                EXPECT_STREQ(reinterpret_cast<char*>(fits.data()), t);
            }
        }
    }
}

// Every converter that clears the caller's whole buffer clears it before it
// reads the text, and a packet whose text does not fit leaves an empty
// buffer: a call that fails leaves the same bytes whatever the buffer held
// before, never those of an earlier call.
TEST(ConfigDispatch, AFailedConversionLeavesNoOldBytes)
{
    // Records that carry the caller's list addresses are filled through them.
    const std::set<std::string> callerLists = {"StorageDevGroup", "EncodeEncrypt", "PicInPic",
                                               "MonitorWallCollection", "ClientCustomData"};
    // The state reading clears the buffer only once the answer is read and
    // its states are there.
    const std::set<std::string> clearsOnceRead = {"videoDiagnosisServer.getState"};
    // Room for the largest record, for names without a record size here.
    constexpr std::size_t kLarge = 512 * 1024;
    // For names without a prepared answer the shape they read is not known here, so a table
    // object, a table list and a caps object are tried in turn. A name that accepts none of the
    // three is passed over by the clearing check.
    const char* const generic[] = {R"({"result":true,"params":{"table":{}}})",
                                   R"({"result":true,"params":{"table":[{}]}})",
                                   R"({"result":true,"params":{"caps":{}}})"};
    // A failing call made over two different old contents: 0 both times, and
    // the same bytes left both times.
    auto sameAfterFailure = [](std::size_t size, const std::function<int(unsigned char*)>& call) {
        // The two fills are complements of each other, so they differ in every bit. A byte that
        // still holds old content after the call is then different in the two buffers, while one
        // that was written is the same in both.
        Guarded a(size, 0xA5);
        Guarded b(size, 0x5A);
        const int ra = call(a.data());
        const int rb = call(b.data());
        // The result must not depend on the old content of the buffer either.
        EXPECT_EQ(ra, rb);
        EXPECT_TRUE(a.guardsIntact(0xA5) && b.guardsIntact(0x5A));
        // A call that succeeds is let through without a comparison; the rule is about failures,
        // and a parse may keep old values on success. On failure just the usable bytes are
        // compared, as the guards differ by their fill.
        return ra != 0 || std::equal(a.data(), a.data() + size, b.data());
    };
    // Counts the names the rule was applied to. Without it the loop could pass over every name and
    // the test would still look fulfilled.
    std::size_t clearing = 0;
    for (const ConfigRow* row : allRows()) {
        if (row->parse == nullptr || callerLists.count(row->name) != 0) {
            continue;
        }
        SCOPED_TRACE(row->name);
        const auto built = builtNames().find(row->name);
        const bool isBuilt = built != builtNames().end();
        // Two records for a known size, so that there is a stretch behind the first one; half a
        // mebibyte for the others.
        const std::size_t size = isBuilt ? built->second.size * 2 : kLarge;
        std::vector<std::string> answers;
        if (isBuilt) {
            answers.emplace_back(built->second.answer);
        } else {
            answers.assign(std::begin(generic), std::end(generic));
        }
        // Whether a read that succeeds clears the whole buffer: the last bytes,
        // past the records it fills, are zero.
        bool clears = false;
        for (const std::string& answer : answers) {
            Guarded out(size);
            unsigned int ret = 0;
            // Half a record at the end of a buffer for two: with a record of 100 bytes, bytes 150
            // to 199 of 200 are looked at. At least one byte is taken, because for a record of one
            // byte the half is 0, and a check over no bytes would hold for each name.
            const std::size_t tail = isBuilt ? std::max<std::size_t>(built->second.size / 2, 1) : 4096;
            // The buffer starts filled with 0xA5, so zeros at its end must have been written by
            // the call. They lie beyond the first record, which points to a clearing of the whole
            // buffer and not of one record. One answer that shows this is enough.
            if (CLIENT_ParseData(row->name, answer.c_str(), out.data(), static_cast<unsigned>(size), &ret) == 1 &&
                std::all_of(out.data() + size - tail, out.data() + size, [](unsigned char c) { return c == 0; })) {
                clears = true;
            }
        }
        // A name that was not seen to clear makes no promise about old bytes, and the comparison
        // below would fail it for keeping them.
        if (!clears) {
            continue;
        }
        ++clearing;
        // Two texts that are not JSON fail for each name. To these come the name's own answers
        // with their "result" turned to false, which fail later, after the text was read.
        std::vector<std::string> failing = {"{", "not json"};
        for (const std::string& answer : answers) {
            std::string refused = answer;
            const std::size_t at = refused.find("\"result\":true");
            if (at != std::string::npos) {
                // 13 is the length of "result":true with its quotes. An answer without that text
                // adds nothing, which leaves such a name with the two broken texts. Where a name
                // accepts the changed answer, the comparison lets the success through.
                failing.push_back(refused.replace(at, 13, "\"result\":false"));
            }
        }
        if (clearsOnceRead.count(row->name) != 0) {
            // Text that is not JSON writes nothing.
            for (const char* bad : {"{", "not json"}) {
                // These names are held to the stricter rule that nothing is written, and then
                // leave the loop: an answer with a false "result" is not tried on them here.
                Guarded out(size);
                unsigned int ret = 0;
                EXPECT_EQ(CLIENT_ParseData(row->name, bad, out.data(), static_cast<unsigned>(size), &ret), 0);
                EXPECT_TRUE(out.allIntact()) << "written by: " << bad;
            }
            continue;
        }
        for (const std::string& bad : failing) {
            // The length variable is new for each of the two calls, so the first one cannot
            // influence the second.
            EXPECT_TRUE(sameAfterFailure(size, [&](unsigned char* out) {
                unsigned int ret = 0;
                return CLIENT_ParseData(row->name, bad.c_str(), out, static_cast<unsigned>(size), &ret);
            })) << "old bytes left by: " << bad;
        }
    }
    // The rule is checked on the converters that clear, and there are many.
    EXPECT_GE(clearing, 60u);

    std::size_t packets = 0;
    for (const ConfigRow* row : allRows()) {
        // The packet side has its own loop with its own conditions, because a name may have one
        // operation and not the other.
        if (row->packet == nullptr) {
            continue;
        }
        // (Only whole records: a record refused before anything is written
        // leaves the buffer as it was.)
        const auto built = builtNames().find(row->name);
        // A packet needs a whole record to get as far as writing, so names without a known size,
        // and those that pack nothing from a zeroed record, are left out.
        if (built == builtNames().end() || !built->second.packs) {
            continue;
        }
        SCOPED_TRACE(row->name);
        const std::size_t size = built->second.size;
        std::vector<unsigned char> in(size, built->second.fill);
        // Too little room for the text: the buffer as it was where the name
        // does not clear it.
        if (keepsText(row->name)) {
            // Four bytes are too few even for the shortest text with its line feed and zero, such
            // as "null", so each packet in this block has to fail.
            Guarded text(4);
            EXPECT_EQ(CLIENT_PacketData(row->name, in.data(), static_cast<unsigned>(size),
                                        reinterpret_cast<char*>(text.data()), 4),
                      0);
            // Untouched is asked for here, not merely equal for two fills: a single empty text
            // written at the start would break it.
            EXPECT_TRUE(text.allIntact());
            ++packets;
            continue;
        }
        EXPECT_TRUE(sameAfterFailure(4, [&](unsigned char* text) {
            const int r =
                CLIENT_PacketData(row->name, in.data(), static_cast<unsigned>(size), reinterpret_cast<char*>(text), 4);
            // The helper makes this call twice, so a refused name adds 2 here, against 1 for a
            // name in the branch above. The total is therefore a number of refusals and not of
            // names.
            packets += r == 0 ? 1 : 0;
            return r;
        }));
    }
    // Again a floor against a loop that checks nothing; it counts as described above, so it must
    // not be read as 150 names.
    EXPECT_GE(packets, 150u);
}

}  // namespace

namespace {

// Through the dispatch a text leaves the caller's buffer as the name's own
// parse leaves it: the dispatch clears nothing the parse keeps.
TEST(ConfigDispatch, TheDispatchClearsNoMoreThanTheParse)
{
    // Texts that fail at different depths: no JSON at all, a refused answer, an answer without
    // params, and a table that is a number. They are given to both ways of calling without saying
    // which result is right; what counts is that the two agree.
    const char* const texts[] = {"", "{", "not json", R"({"result":false,"params":{"table":{}}})",
                                 R"({"result":true})", R"({"result":true,"params":{"table":5}})"};
    std::size_t seen = 0;
    // The helpers come from the unnamed namespace above. Reopening it in the same source file
    // continues the same namespace, so they are visible here.
    for (const ConfigRow* row : allRows()) {
        // A row with 0 in this field asks for no clearing by the dispatch, and a row without a
        // parse has nothing to compare with.
        if (row->parse == nullptr || row->clearsFrom == 0) {
            continue;
        }
        SCOPED_TRACE(row->name);
        ++seen;
        // The buffer has exactly the size named by the row, the value from which the dispatch is
        // concerned with the bytes at all.
        const std::size_t size = row->clearsFrom;
        for (const char* text : texts) {
            SCOPED_TRACE(text);
            // Both buffers start with the same fill, unlike in the test before: there different
            // fills expose old bytes, here equal ones make a difference between the two calls
            // visible.
            Guarded direct(size);
            Guarded dispatched(size);
            unsigned int ret = 0;
            // Calls the row's own function, past the lookup and whatever the dispatch does around
            // it. Its result is the measure for the dispatched call.
            const int r = row->parse(text, direct.data(), static_cast<unsigned>(size), &ret);
            EXPECT_EQ(CLIENT_ParseData(row->name, text, dispatched.data(), static_cast<unsigned>(size), &ret), r);
            // Compares the whole vectors with their guards, so bytes that one way clears and the
            // other keeps show up wherever they are. A byte cleared by the dispatch alone would be
            // 0 here and 0xA5 there.
            EXPECT_EQ(direct.bytes, dispatched.bytes);
        }
    }
    // Makes sure that enough rows have the field set for the comparison to mean something.
    EXPECT_GE(seen, 20u);
}

}  // namespace
