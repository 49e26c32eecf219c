// The alarm-host configurations of the converter (alarm centres, keyboards,
// extension boxes and channels, capabilities, profiles, subsystems, timing,
// speed limits, voice alerts, mobile network) and the small helpers their
// files share. Pure conversions: no state.
#pragma once
#ifndef TALVO_INSIDE_configsdk
#error "configsdk keeps this header to itself: include configsdk/qxconfigsdk.h"
#endif

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "configsdk/Contract.h"
#include "netsdk/transport/platform/JsonValue.h"
#include "netsdk/transport/platform/SdkText.h"

namespace ConfigSdk {

// Helpers of the alarm-host, access-control, intercom, camera and diagnosis
// files: inline, so that no unity batch sees two definitions.
namespace detail {

// "result" reads true by the converter's boolean read (a number not 0, a
// text, array or object not empty); a missing or null one is false.
inline bool replyTrue(const NetSDK::Json::Value& root)
{
    return root["result"].asBool();
}

inline void setLength(unsigned int* returnedLength, std::size_t bytes)
{
    if (returnedLength != nullptr) {
        *returnedLength = static_cast<unsigned int>(bytes);
    }
}

// A reply without "result" passes; one whose "result" is present must be
// true: a device that says it failed has no configuration to give.
inline bool resultAbsentOrTrue(const NetSDK::Json::Value& root)
{
    return root["result"].isNull() || replyTrue(root);
}

// Reads the answer and checks its "result": false for text that is not JSON
// or a reply that is not true.
inline bool readReply(const char* text, NetSDK::Json::Value& root)
{
    return ReadAnswer(text, root) && replyTrue(root);
}

// A text member into its fixed buffer (cleared first; empty for a value that
// is not a text), with charset conversion.
template <std::size_t N>
void readText(const NetSDK::Json::Value& v, char (&buf)[N])
{
    GetJsonString(v, buf, static_cast<int>(N), true);
}

// As readText, only when the key is present (not null).
template <std::size_t N>
void readTextIf(const NetSDK::Json::Value& v, char (&buf)[N])
{
    if (!v.isNull()) {
        GetJsonString(v, buf, static_cast<int>(N), true);
    }
}

// A fixed buffer written as a JSON text: never read past its end, whether
// terminated or not.
template <std::size_t N>
void writeText(NetSDK::Json::Value& v, const char (&buf)[N])
{
    const std::string text(buf, strnlen(buf, N));
    SetJsonString(v, text.c_str(), true);
}

inline int clampCount(long long n, int most)
{
    return static_cast<int>(std::clamp<long long>(n, 0, most));
}

// Clears the output, then writes the value when its text fits (1), else 0.
inline int writeOut(const NetSDK::Json::Value& value, char* out, unsigned int outLength)
{
    if (out == nullptr || outLength == 0) {
        return 0;
    }
    std::memset(out, 0, outLength);
    return WriteText(value, out, outLength);
}

// Writes the value when its text fits (1), else 0; the output is not
// cleared first and stays as it was on failure.
inline int writeKeep(const NetSDK::Json::Value& value, char* out, unsigned int outLength)
{
    return out != nullptr && outLength != 0 ? WriteText(value, out, outLength, Output::Kept) : 0;
}

// Reads a table that is one object or an array of them into consecutive
// records of size bytes, as many as fit; the count read, or -1 for a table
// that is neither.
template <typename Fn>
long long readRecords(const NetSDK::Json::Value& table, void* out, unsigned int outLength, std::size_t size, Fn&& read)
{
    auto* base = static_cast<unsigned char*>(out);
    if (table.type() == NetSDK::Json::objectValue) {
        read(table, base);
        return 1;
    }
    if (table.type() != NetSDK::Json::arrayValue) {
        return -1;
    }
    const std::size_t n = std::min<std::size_t>(table.size(), outLength / size);
    for (std::size_t i = 0; i < n; ++i) {
        read(table[static_cast<NetSDK::Json::ArrayIndex>(i)], base + i * size);
    }
    return static_cast<long long>(n);
}

// Writes inLength / size records: one record as an object unless alwaysArray,
// more as an array.
template <typename Fn>
NetSDK::Json::Value writeRecords(const void* in, unsigned int inLength, std::size_t size, bool alwaysArray, Fn&& write)
{
    const auto* base = static_cast<const unsigned char*>(in);
    const std::size_t n = inLength / size;
    NetSDK::Json::Value value;
    if (n == 1 && !alwaysArray) {
        write(base, value);
        return value;
    }
    value = NetSDK::Json::Value(NetSDK::Json::arrayValue);
    for (std::size_t i = 0; i < n; ++i) {
        write(base + i * size, value[static_cast<NetSDK::Json::ArrayIndex>(i)]);
    }
    return value;
}

// A configuration whose table is one T record or an array of them: an empty
// text, a short output, a reply that is not true and a table that is neither
// an object nor an array fail (the returned length untouched: answering 1
// with nothing read reported an unread answer as success); otherwise the
// returned length is the bytes of the records read.
template <typename T, typename Fn>
int parseRecordTable(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength, Fn&& read)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(T)) {
        return 0;
    }
    NetSDK::Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    const long long n = readRecords(AnswerTable(root), out, outLength, sizeof(T),
                                    [&](const NetSDK::Json::Value& v, void* r) { read(v, *static_cast<T*>(r)); });
    if (n < 0) {
        return 0;
    }
    setLength(returnedLength, static_cast<std::size_t>(n) * sizeof(T));
    return 1;
}

// Writes every T record given (see writeRecords) into the cleared output.
template <typename T, typename Fn>
int packetRecordTable(const void* in, unsigned int inLength, char* out, unsigned int outLength, bool alwaysArray,
                      Fn&& write)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(T) || outLength == 0) {
        return 0;
    }
    const NetSDK::Json::Value value =
        writeRecords(in, inLength, sizeof(T), alwaysArray, [&](const void* r, NetSDK::Json::Value& v) {
            write(*static_cast<const T*>(r), v);
        });
    return writeOut(value, out, outLength);
}

}  // namespace detail

// Serial attributes of the keyboards and extension boxes: the index stored
// in tagCFG_COMM_PROP names the entry.
namespace detail {
extern const int arrBaud[10];
extern const int arrDataBit[4];
extern const char* const arrParity[3];
extern const char* const arrStopBit[3];
}  // namespace detail

int AlarmDevice_AlarmServer_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmDevice_AlarmServer_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmDevice_PSTN_Alarm_Server_Prase(const char* text, void* out, unsigned int outLength,
                                        unsigned int* returnedLength);
int AlarmDevice_PSTN_Alarm_Server_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmKeyboard_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmKeyboard_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmExAlarmBox_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmExAlarmBox_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

int AlarmExAlarmInput_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmExAlarmInput_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmExAlarmOutput_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmExAlarmOutput_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmOut_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmOut_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AnalogAlarm_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AnalogAlarm_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int SnapLinkage_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int SnapLinkage_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

int ExAlarm_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int ExAlarmBox_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AnalogAlarm_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

int CommGlobal_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int CommGlobal_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmSubSystem_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmSubSystem_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int DefenceAreaDelay_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int DefenceAreaDelay_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AlarmShieldRule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int AlarmShieldRule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int SensorSample_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int SensorSample_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

int TimeSpeedLimitParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int TimeSpeedLimitPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VoiceAlertParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VoiceAlertPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Wireless_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Wireless_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

int Access_Event_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Access_Event_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Access_General_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Access_General_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Access_Word_Mode_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Access_Word_Mode_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Access_Time_Schedule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Access_Time_Schedule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int AccessControlManager_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int RecordFinderCap_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Access_OpenDoorGroup_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Access_OpenDoorGroup_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Access_OpenDoorRoute_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Access_OpenDoorRoute_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

namespace ConfigSdk {

int Building_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Building_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int BuildingExternal_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int BuildingExternal_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VTNoAnswerForward_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VTNoAnswerForward_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VTOCall_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VTOCall_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int DialRule_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int DialRule_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VTS_Call_Info_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VTS_Call_Info_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Dev_List_Info_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Dev_List_Info_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Video_Talk_Phone_General_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Video_Talk_Phone_General_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int ShortcutCall_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int ShortcutCall_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);

}  // namespace ConfigSdk

struct tagCFG_SHORTCUT_CALL;
struct tagCFG_SHORTCUT_CALL_INFO;

namespace ConfigSdk {

// Element codecs of "ShortcutCall" on the generic path.
int deserialize(const NetSDK::Json::Value& in, tagCFG_SHORTCUT_CALL& call);
int serialize(const tagCFG_SHORTCUT_CALL& call, NetSDK::Json::Value& out);
int deserialize(const NetSDK::Json::Value& in, tagCFG_SHORTCUT_CALL_INFO& info);
int serialize(const tagCFG_SHORTCUT_CALL_INFO& info, NetSDK::Json::Value& out);

}  // namespace ConfigSdk

namespace ConfigSdk {

int Camera_VideoInOptions_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Camera_VideoInOptions_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Camera_VideoInMetering_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Camera_VideoInMetering_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Camera_VideoInExposure_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Camera_VideoInExposure_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Camera_FishEye_Detail_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Camera_FishEye_Detail_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int Camera_VideoInPut_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Camera_VideoInPutEx_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int Camera_FocusState_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

// The camera's name tables: exact comparison, first match, 0 for none.
extern const char* const g_arrWhiteBalance[12];
extern const char* const g_arrSignalFormat[6];
extern const char* const g_arrCalibrateMode[9];
uint8_t ConvertWhiteBalanceToByte(const char* text);
uint8_t ConvertSignalFormatToByte(const char* text);
const char* ConvertWhiteBalanceToString(int index);
const char* ConvertSignalFormatToString(int index);
const char* ConvertCalibrateModeIntToStr(int index);
int ConvertCalibrateModeStrToInt(const char* text);

}  // namespace ConfigSdk

namespace ConfigSdk {

int VideoDiagnosis_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoDiagnosis_Caps_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoDiagnosis_Profile_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoDiagnosis_Profile_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoDiagnosis_Global_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoDiagnosis_Global_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoDiagnosis_GetCollect_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoDiagnosis_Task_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoDiagnosis_Task_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoDiagnosis_TaskOne_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoDiagnosis_TaskOne_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoDiagnosis_Project_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);
int VideoDiagnosis_Project_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoDiagnosis_RealProject_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength);
int VideoDiagnosis_GetState_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength);

}  // namespace ConfigSdk

namespace ConfigSdk::detail {

// Shared by the diagnosis files: raw texts (no change of character set),
// the answer's result (true when absent) and the output rule.
template <std::size_t N>
void readRaw(const NetSDK::Json::Value& v, char (&buf)[N])
{
    GetJsonString(v, buf, static_cast<int>(N), false);
}

template <std::size_t N>
void writeRaw(NetSDK::Json::Value& v, const char (&buf)[N])
{
    v = std::string(buf, strnlen(buf, N));
}

// Parses the answer: false for text that is not JSON (nothing is then
// written). `result` is the answer's "result" read as a boolean, 1 when the
// answer has none; the records are filled whatever it says and the call
// returns it.
inline bool diagnosisAnswer(const char* text, NetSDK::Json::Value& root, int& result)
{
    if (!ReadAnswer(text, root)) {
        return false;
    }
    result = root.type() != NetSDK::Json::objectValue || !root.isMember("result") || root["result"].asBool() ? 1 : 0;
    return true;
}

}  // namespace ConfigSdk::detail

struct tagCFG_DIAGNOSIS_TASK;

namespace ConfigSdk::detail {

// One task object, shared by the task lists and the real-time projects.
void ParseVideoDiagnosisTaskOne(const NetSDK::Json::Value& in, tagCFG_DIAGNOSIS_TASK* task);
int PacketVideoDiagnosisTaskOne(NetSDK::Json::Value& out, const tagCFG_DIAGNOSIS_TASK* task);

// The output rule of the diagnosis packets: the buffer is untouched unless
// the text and its zero fit.
inline int diagnosisOut(const NetSDK::Json::Value& value, char* out, unsigned int outLength)
{
    return out != nullptr && outLength != 0 ? WriteText(value, out, outLength, Output::Kept) : 0;
}

}  // namespace ConfigSdk::detail
