// "ExAlarm", "ExAlarmOut", "AlarmOut", "AnalogAlarm" and "SnapLinkage": the
// alarm inputs and outputs of extension boxes, the host's own outputs, its
// analog sensor channels and the snapshot linkage of a channel.
#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AlarmHostFamily.h"
#include "configsdk/AlarmLinkage.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_alarmhost.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// Converts alarm inputs, alarm outputs, analog channels and snapshot linkage between JSON and
// fixed-size records. The host's outputs and the analog channels give a per-record reader and
// writer to the shared table helpers, which take one object or an array; the extension input is a
// single record with its channel number beside the table, and the snapshot parser walks its table
// itself. Readers treat a missing key in two ways: some leave the field alone, others store 0, an
// empty text or -1. Writers omit a key when its value lies outside its name table.
const char* const kExDefenceAreas[4] = {"", "Intime", "Delay", "Fullday"};

void readExAlarm(const Json::Value& t, tagCFG_ALARMIN_INFO& a)
{
    if (!t["Enable"].isNull()) {
        a.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    parseJsonNodeToStr(t["Name"], a.szName, sizeof a.szName);
    if (!t["SensorType"].isNull()) {
        a.nSensorType = EqualNoCase(t["SensorType"].asString().c_str(), "NC") ? 0 : 1;
    }
    if (!t["ID"].isNull()) {
        // The flag is only ever set here; it tells an absent ID from an empty one, since the
        // record starts zeroed in AlarmExAlarmInput_Parse.
        a.bIDValid = 1;
        readText(t["ID"], a.szID);
    }
    if (!t["EnableControl"].isNull()) {
        a.emEnableControl = EnableControlStr2Em(t["EnableControl"].asString().c_str());
    }
    if (!t["DisableDelay"].isNull()) {
        a.nDisableDelay = t["DisableDelay"].asInt();
    }
    if (!t["Pole"].isNull()) {
        a.nPole = t["Pole"].asInt();
    }
    if (!t["SenseMethod"].isNull()) {
        a.emSenseMethod = SenseMethodStrToEm(t["SenseMethod"].asString().c_str());
    }
    if (!t["DefenceAreaType"].isNull()) {
        const std::string area = t["DefenceAreaType"].asString().substr(0, 31);
        // Starts at 0 for an unknown name, and the loop skips the blank entry 0. "Fullday" gives
        // 3; writeExAlarm leaves the key out for 0.
        a.emDefenceAreaType = 0;
        for (int i = 1; i < 4; ++i) {
            if (area == kExDefenceAreas[i]) {
                a.emDefenceAreaType = i;
            }
        }
    }
    if (!t["EnableDelay"].isNull()) {
        a.nEnableDelay = t["EnableDelay"].asInt();
    }
    ParseF6StrtoEventHandle(t["EventHandler"], &a.stuEventHandler);
}

void writeExAlarm(const tagCFG_ALARMIN_INFO& a, Json::Value& t)
{
    t["Enable"] = a.bEnable != 0;
    t["SensorType"] = a.nSensorType != 0 ? "NO" : "NC";
    writeText(t["Name"], a.szName);
    writeText(t["ID"], a.szID);
    if (a.emEnableControl >= 0 && a.emEnableControl <= 3) {
        t["EnableControl"] = g_szEnableControlTypes[a.emEnableControl];
    }
    t["DisableDelay"] = a.nDisableDelay;
    if (a.emSenseMethod >= 0 && a.emSenseMethod <= 20) {
        t["SenseMethod"] = g_szSenseTypes[a.emSenseMethod];
    }
    if (a.emDefenceAreaType >= 1 && a.emDefenceAreaType <= 3) {
        t["DefenceAreaType"] = kExDefenceAreas[a.emDefenceAreaType];
    }
    t["EnableDelay"] = a.nEnableDelay;
    BuildEventHandletoF6Str(&a.stuEventHandler, t["EventHandler"]);
}

// Stores -1 for a missing number, so that slot 0 stays distinct from no slot. Level2 also has a
// flag, which the writers use to decide whether to send it: {"Slot": 2, "Level1": 5} gives 2, 5,
// flag 0 and -1.
void readLevels(const Json::Value& t, int32_t& slot, int32_t& level1, uint8_t& level2Valid, int32_t& level2)
{
    slot = t["Slot"].isNull() ? -1 : t["Slot"].asInt();
    level1 = t["Level1"].isNull() ? -1 : t["Level1"].asInt();
    level2Valid = t["Level2"].isNull() ? 0 : 1;
    level2 = t["Level2"].isNull() ? -1 : t["Level2"].asInt();
}

// Unlike readAnalog, this reads the name, type and mode without a null test, so a missing one
// overwrites the caller's old value with an empty text or 0.
void readAlarmOut(const Json::Value& t, tagCFG_ALARMOUT_INFO& o)
{
    readText(t["Name"], o.szName);
    readText(t["Type"], o.szOutputType);
    o.nOutputMode = t["Mode"].asInt();
    o.nPulseDelay = t["PulseDelay"].asInt();
    readLevels(t, o.nSlot, o.nLevel1, o.bLevel2Valid, o.nLevel2);
}

void writeAlarmOut(const tagCFG_ALARMOUT_INFO& o, Json::Value& t)
{
    writeText(t["Name"], o.szName);
    writeText(t["Type"], o.szOutputType);
    t["Mode"] = o.nOutputMode;
    t["PulseDelay"] = o.nPulseDelay;
    t["Slot"] = o.nSlot;
    t["Level1"] = o.nLevel1;
    if (o.bLevel2Valid) {
        t["Level2"] = o.nLevel2;
    }
}

// The order matters: AlarmLimit sets the count that the decoding of Mode runs over. Slot and level
// members are set to -1 when missing, while the fields behind a null test keep what they held.
void readAnalog(const Json::Value& t, tagCFG_ANALOGALARM_INFO& a)
{
    if (!t["Enable"].isNull()) {
        a.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    readTextIf(t["Name"], a.szName);
    if (!t["UpperLimit"].isNull()) {
        a.fUpperLimit = t["UpperLimit"].asFloat();
    }
    if (!t["LowerLimit"].isNull()) {
        a.fLowerLimit = t["LowerLimit"].asFloat();
    }
    if (!t["Compensation"].isNull()) {
        a.fCompensation = t["Compensation"].asFloat();
    }
    if (!t["Sensitivity"].isNull()) {
        a.nSensitivity = t["Sensitivity"].asInt();
    }
    const Json::Value& limits = t["AlarmLimit"];
    if (limits.type() == Json::arrayValue) {
        // The first four limits also go to fLimit, whatever the array's size; with 2 limits given
        // the last two become 0.
        for (Json::ArrayIndex i = 0; i < 4; ++i) {
            a.fLimit[i] = limits[i].asFloat();
        }
        a.nAlarmLimitNum = clampCount(limits.size(), 8);
        for (int i = 0; i < a.nAlarmLimitNum; ++i) {
            a.fAlarmLimits[i] = limits[static_cast<Json::ArrayIndex>(i)].asFloat();
        }
    }
    if (!t["Mode"].isNull()) {
        // Mode is a decimal number whose digits are flags, the lowest digit for limit 0, and an
        // odd digit sets the bit. With 3 limits, 101 sets bits 0 and 2, so byMode is 5. The count
        // is clamped again because without AlarmLimit it is whatever the record held.
        a.byMode = 0;
        uint64_t digits = t["Mode"].asUInt64();
        for (int i = 0; i < clampCount(a.nAlarmLimitNum, 8); ++i, digits /= 10) {
            if ((digits % 10) % 2 == 1) {
                a.byMode = static_cast<uint8_t>(a.byMode | (1u << i));
            }
        }
    }
    if (!t["SenseMethod"].isNull()) {
        a.emSenseMethod = SenseMethodStrToEm(t["SenseMethod"].asString().c_str());
    }
    readTextIf(t["Type"], a.szSensorType);
    readLevels(t, a.nSlot, a.nLevel1, a.bLevel2Valid, a.nLevel2);
    if (!t["NotifyInterval"].isNull()) {
        a.nNotifyInterval = t["NotifyInterval"].asInt();
    }
    if (!t["AlarmInterval"].isNull()) {
        a.nAlarmInterval = t["AlarmInterval"].asInt();
    }
    // In place: no linkage-sized copy on the caller's stack.
    ParseEventHandler(t["EventHandler"], a.stuEventHandler, a.stuTimeSection);
}

void writeAnalog(const tagCFG_ANALOGALARM_INFO& a, Json::Value& t)
{
    t["Enable"] = a.bEnable != 0;
    writeText(t["Name"], a.szName);
    t["UpperLimit"] = static_cast<double>(a.fUpperLimit);
    t["LowerLimit"] = static_cast<double>(a.fLowerLimit);
    t["Compensation"] = static_cast<double>(a.fCompensation);
    t["Sensitivity"] = a.nSensitivity;
    const int n = clampCount(a.nAlarmLimitNum, 8);
    int mode = 0;
    // The reverse of readAnalog: each set bit adds 1 at its decimal place, so byMode 5 with 3
    // limits gives 1 + 100 = 101. Eight places keep weight within 100000000, which fits an int.
    for (int i = 0, weight = 1; i < n; ++i, weight *= 10) {
        // Limits are taken from fAlarmLimits; a change made only to fLimit is not written.
        t["AlarmLimit"][static_cast<Json::ArrayIndex>(i)] = static_cast<double>(a.fAlarmLimits[i]);
        if (a.byMode & (1u << i)) {
            mode += weight;
        }
    }
    t["Mode"] = mode;
    if (a.emSenseMethod >= 0 && a.emSenseMethod <= 20) {
        t["SenseMethod"] = g_szSenseTypes[a.emSenseMethod];
    }
    writeText(t["Type"], a.szSensorType);
    t["Slot"] = a.nSlot;
    t["Level1"] = a.nLevel1;
    if (a.bLevel2Valid) {
        t["Level2"] = a.nLevel2;
    }
    t["NotifyInterval"] = a.nNotifyInterval;
    t["AlarmInterval"] = a.nAlarmInterval;
    PacketEventHandler(a.stuEventHandler, a.stuTimeSection, t["EventHandler"]);
}

// The caller must have checked that list is an array. Both the stored count and the loop stop at
// 256 alarms.
void readSnap(const Json::Value& list, tagCFG_SNAPLINKAGE_INFO& s)
{
    s.nAnalogAlarmNum = clampCount(list.size(), 256);
    for (int i = 0; i < s.nAnalogAlarmNum; ++i) {
        s.anAnalogAlarm[i] = list[static_cast<Json::ArrayIndex>(i)].asInt();
    }
}

void writeSnap(const tagCFG_SNAPLINKAGE_INFO& s, Json::Value& t)
{
    const int n = clampCount(s.nAnalogAlarmNum, 256);
    for (int i = 0; i < n; ++i) {
        t["AnalogAlarm"][static_cast<Json::ArrayIndex>(i)] = s.anAnalogAlarm[i];
    }
}

void readExAlarmOutput(const Json::Value& table, tagCFG_EXALARMOUTPUT_INFO& o)
{
    readTextIf(table["Name"], o.szName);
    if (!table["Mode"].isNull()) {
        o.nOutputMode = table["Mode"].asInt();
    }
}

void writeExAlarmOutput(const tagCFG_EXALARMOUTPUT_INFO& o, Json::Value& t)
{
    writeText(t["Name"], o.szName);
    t["Mode"] = o.nOutputMode;
}

}  // namespace

int AlarmExAlarmInput_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ALARMIN_INFO)) {
        return 0;
    }
    // A zeroed working record: fields that readExAlarm leaves alone reach the caller as 0, and a
    // reply that fails exposes no half-filled record.
    std::unique_ptr<tagCFG_ALARMIN_INFO> work(new (std::nothrow) tagCFG_ALARMIN_INFO());
    if (!work) {
        return 0;
    }
    // Done after the allocation, so running out of memory leaves the caller's buffer as it was,
    // while any later failure leaves it zeroed.
    std::memset(out, 0, outLength);
    Json::Value root;
    // "result" is not looked at; an answer without its table fails below.
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& params = AnswerParams(root);
    // The channel number lies beside the table, not in it, so readExAlarm cannot set it; a missing
    // one stays 0.
    if (!params["channel"].isNull()) {
        work->nChannelID = params["channel"].asInt();
    }
    const Json::Value& table = params["table"];
    if (table.isNull()) {
        return 0;
    }
    readExAlarm(table, *work);
    setLength(returnedLength, sizeof(tagCFG_ALARMIN_INFO));
    std::memcpy(out, work.get(), sizeof(tagCFG_ALARMIN_INFO));
    return 1;
}

int AlarmExAlarmInput_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_ALARMIN_INFO) || outLength == 0) {
        return 0;
    }
    Json::Value t;
    writeExAlarm(*static_cast<const tagCFG_ALARMIN_INFO*>(in), t);
    return writeOut(t, out, outLength);
}

// The parentheses around the rule keep the comma between its two members from splitting it into
// two macro arguments.
CONFIGSDK_OBJECT_ANSWER_RULE(AlarmExAlarmOutput_Parse, tagCFG_EXALARMOUTPUT_INFO,
                             (AnswerRule{.missing = Missing::Succeeds, .objectOnly = true}), readExAlarmOutput)

CONFIGSDK_OBJECT_PACKET(AlarmExAlarmOutput_Packet, tagCFG_EXALARMOUTPUT_INFO, writeExAlarmOutput)

int AlarmOut_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return parseRecordTable<tagCFG_ALARMOUT_INFO>(text, out, outLength, returnedLength, readAlarmOut);
}

// Exactly one record: an object; any other length: an array.
int AlarmOut_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetRecordTable<tagCFG_ALARMOUT_INFO>(in, inLength, out, outLength,
                                                   inLength != sizeof(tagCFG_ALARMOUT_INFO), writeAlarmOut);
}

// Text that is not JSON, a reply that is not true and a null table fail: the
// caller's records were not read.
int AnalogAlarm_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // readAnalog works directly on the caller's records, so fields it leaves alone keep what the
    // buffer held before the call.
    return parseRecordTable<tagCFG_ANALOGALARM_INFO>(text, out, outLength, returnedLength, readAnalog);
}

// Every record given is written: one as an object, more as an array.
// Writing only the first record dropped every other channel a caller gave
// (read back as an array, written back as one object): lost data.
int AnalogAlarm_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetRecordTable<tagCFG_ANALOGALARM_INFO>(in, inLength, out, outLength, false, writeAnalog);
}

int SnapLinkage_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    constexpr std::size_t S = sizeof(tagCFG_SNAPLINKAGE_INFO);
    if (text == nullptr || out == nullptr || outLength < S) {
        return 0;
    }
    Json::Value root;
    if (!readReply(text, root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        // A null table reports length 0; the other failures here leave the returned length
        // untouched.
        setLength(returnedLength, 0);
        return 0;
    }
    auto* records = static_cast<tagCFG_SNAPLINKAGE_INFO*>(out);
    if (table.type() == Json::arrayValue) {
        // Stops at the smaller of the channels sent and the records that fit: 5 channels with room
        // for 3 give 3.
        const std::size_t n = std::min<std::size_t>(table.size(), outLength / S);
        for (std::size_t i = 0; i < n; ++i) {
            const Json::Value& list = table[static_cast<Json::ArrayIndex>(i)]["AnalogAlarm"];
            // Inside an array a channel without a list fails the whole call, whereas a single
            // object without one counts as no alarms.
            if (list.type() != Json::arrayValue) {
                return 0;
            }
            readSnap(list, records[i]);
        }
        // An empty array succeeds with length 0, so the length, not the return value, tells
        // whether a record was filled.
        setLength(returnedLength, n * S);
        return 1;
    }
    if (table.type() != Json::objectValue) {
        return 0;
    }
    // A channel without a list links no analog alarm: count 0, one record.
    // Success with nothing written reported a caller's earlier list as this
    // channel's (a plainly wrong result).
    const Json::Value& list = table["AnalogAlarm"];
    if (list.type() == Json::arrayValue) {
        readSnap(list, records[0]);
    } else {
        records[0].nAnalogAlarmNum = 0;
    }
    setLength(returnedLength, S);
    return 1;
}

// Exactly one record: an object; any other length: an array.
int SnapLinkage_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return packetRecordTable<tagCFG_SNAPLINKAGE_INFO>(in, inLength, out, outLength,
                                                      inLength != sizeof(tagCFG_SNAPLINKAGE_INFO), writeSnap);
}

}  // namespace ConfigSdk
