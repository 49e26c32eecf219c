// "Alarm": one alarm input channel with its linkage and weekly sections.
#include "configsdk/AlarmFamily.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRuleRows.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

// Converts one alarm input channel between JSON text and a tagCFG_ALARMIN_INFO record, and turns
// sense-method and enable-control names into codes. Parse and Packet hand the same descriptor to
// the shared record code, so a change to its row table can affect reading and writing alike. The
// channel number stands apart: a hook reads it from beside the table. In the name tables the
// position is the code, "GasSensor" being 2, so entries must not be reordered.
const char* const g_szSenseTypes[21] = {"DoorMagnetism",    "PassiveInfrared", "GasSensor",   "SmokingSensor",
                                        "WaterSensor",      "ActiveInfrared",  "GlassSensor", "EmergencySwitch",
                                        "ShockSensor",      "DoubleMethod",    "ThreeMethod", "TempSensor",
                                        "HumiditySensor",   "WindSensor",      "CallButton",  "GasPressure",
                                        "GasConcentration", "GasFlow",         "Oil",         "MileageSensor",
                                        "OtherSensor"};
// "DisableOnce" is code 2 by its position. Entry 0 is also what an unknown name turns into, so a
// different word in front would change the meaning of unknown input.
const char* const g_szEnableControlTypes[4] = {"Normal", "EnableAlways", "DisableOnce", "DisableAlways"};

namespace {

using detail::names;
using detail::wordMap;
using AlarmIn = tagCFG_ALARMIN_INFO;

// Defence area types 1 to 10; the first three compare with case.
const char* const kDefenceAreaTypes[11] = {"",          "Intime",       "Delay",         "Fullday",
                                           "Fire",      "FulldaySound", "FulldaySlient", "Entrance1",
                                           "Entrance2", "Inside",       "Outside"};
// nSensorType holds the position, 0 for "NC" and 1 for "NO"; the map below relies on this order
// for its fallback.
const char* const kSensorTypes[2] = {"NC", "NO"};

// Any name but "NC" reads as "NO"; any code but 0 writes "NO".
const detail::Names kSensorTypeMap = wordMap(kSensorTypes, 1, 0, "NO");
// An unknown mode reads as 0, the same fallback as in EnableControlStr2Em; keep the two in step.
const detail::Names kEnableControlMap = wordMap(g_szEnableControlTypes, 0);
// The fallback is -1 because 0 is already a real method, "DoorMagnetism".
const detail::Names kSenseMethodMap = wordMap(g_szSenseTypes, -1);
// An absent or unknown area reads as 0; 0 is not written.
const detail::Names kDefenceAreaMap = wordMap(kDefenceAreaTypes, 0, 1, nullptr, 4);

// In the order Packet writes them.
const detail::Row kAlarmInRows[] = {
    RULE_NUM(AlarmIn, bEnable, "Enable", Bool, 0),
    RULE_ENUM(AlarmIn, nSensorType, "SensorType", kSensorTypeMap),
    RULE_TEXT(AlarmIn, szName, "Name"),
    RULE_TEXT_VALID(AlarmIn, szID, bIDValid, "ID"),
    RULE_ENUM(AlarmIn, emEnableControl, "EnableControl", kEnableControlMap),
    RULE_NUM(AlarmIn, nDisableDelay, "DisableDelay", Int, 0),
    RULE_NUM(AlarmIn, nPole, "Pole", Int, detail::ReadOnly),
    RULE_ENUM(AlarmIn, emSenseMethod, "SenseMethod", kSenseMethodMap),
    RULE_ENUM_F(AlarmIn, emDefenceAreaType, "DefenceAreaType", kDefenceAreaMap, detail::Always),
    RULE_NUM(AlarmIn, nEnableDelay, "EnableDelay", Int, 0),
    RULE_OPT(AlarmIn, nSlot, "Slot"),
    RULE_OPT(AlarmIn, nLevel1, "Level1"),
    RULE_OPT_VALID(AlarmIn, nLevel2, bLevel2Valid, "Level2"),
    // Read in place: no working copy of the linkage on the caller's stack.
    RULE_LINKAGE(AlarmIn, stuEventHandler, stuTimeSection),
};

// Output cleared, no reply check, a null table fails (length untouched); the
// channel read from "params"."channel" when given.
const Descriptor kAlarmInEntry{.form = Form::Single,
                               .size = sizeof(AlarmIn),
                               .checkResult = false,
                               .missing = Missing::Fails,
                               .clear = true,
                               .shape = PacketShape::AlwaysObject,
                               .rows = kAlarmInRows,
                               .rowCount = std::size(kAlarmInRows),
                               .read = [](const Json::Value& root, uint8_t* record) {
                                   // The hook is given the whole answer, since the channel lies
                                   // outside the table that the rows read.
                                   const Json::Value& channel = AnswerParam(root, "channel");
                                   if (!channel.isNull()) {
                                       const int32_t id = channel.asInt();
                                       // The record arrives as raw bytes, so the four bytes are
                                       // copied to the member's offset rather than assigned.
                                       std::memcpy(record + offsetof(AlarmIn, nChannelID), &id, sizeof id);
                                   }
                               }};

}  // namespace

int SenseMethodStrToEm(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    // The bound repeats the size of g_szSenseTypes; a longer table needs it raised here too, or
    // the new names are not found.
    for (int i = 0; i < 21; ++i) {
        if (EqualNoCase(name, g_szSenseTypes[i])) {
            return i;
        }
    }
    return -1;
}

// A result of 0 may mean "Normal" or an unknown name, and the caller can't tell which:
// "disableonce" gives 2, "Off" gives 0.
int EnableControlStr2Em(const char* name)
{
    if (name == nullptr) {
        return 0;
    }
    for (int i = 0; i < 4; ++i) {
        if (EqualNoCase(name, g_szEnableControlTypes[i])) {
            return i;
        }
    }
    return 0;
}

// The answer's own success flag is not looked at, so a caller who cares about a refused request
// must check it first.
int Alarm_Input_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(kAlarmInEntry, text, out, outLength, returnedLength);
}

// nPole is left out because its row is read-only, and nChannelID because it has no row; the caller
// has to address the channel by other means.
int Alarm_Input_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(kAlarmInEntry, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
