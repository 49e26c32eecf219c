// "Alarm": one alarm input channel with its linkage and weekly sections.
#include "configsdk/AlarmFamily.h"

#include <cstring>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

const char* const g_szSenseTypes[21] = {"DoorMagnetism",    "PassiveInfrared", "GasSensor",   "SmokingSensor",
                                        "WaterSensor",      "ActiveInfrared",  "GlassSensor", "EmergencySwitch",
                                        "ShockSensor",      "DoubleMethod",    "ThreeMethod", "TempSensor",
                                        "HumiditySensor",   "WindSensor",      "CallButton",  "GasPressure",
                                        "GasConcentration", "GasFlow",         "Oil",         "MileageSensor",
                                        "OtherSensor"};
const char* const g_szEnableControlTypes[4] = {"Normal", "EnableAlways", "DisableOnce", "DisableAlways"};

namespace {

// Defence area types 1 to 10; the first three compare exactly.
const char* const kDefenceAreaTypes[11] = {"",          "Intime",       "Delay",         "Fullday",
                                           "Fire",      "FulldaySound", "FulldaySlient", "Entrance1",
                                           "Entrance2", "Inside",       "Outside"};

int defenceAreaOf(const std::string& name)
{
    for (int i = 1; i <= 10; ++i) {
        if (i <= 3 ? name == kDefenceAreaTypes[i] : EqualNoCase(name.c_str(), kDefenceAreaTypes[i])) {
            return i;
        }
    }
    return 0;
}

int optionalInt(const Json::Value& v, int absent)
{
    return v.isNull() ? absent : v.asInt();
}

void readAlarmIn(const Json::Value& t, tagCFG_ALARMIN_INFO& a)
{
    if (!t["Enable"].isNull()) {
        a.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    if (!t["Name"].isNull()) {
        cfgfix::parseText(t["Name"], a.szName, sizeof a.szName);
    }
    if (!t["SensorType"].isNull()) {
        a.nSensorType = EqualNoCase(t["SensorType"].asString().c_str(), "NC") ? 0 : 1;
    }
    if (!t["ID"].isNull()) {
        a.bIDValid = 1;
        cfgfix::parseText(t["ID"], a.szID, sizeof a.szID);
    }
    if (!t["EnableControl"].isNull()) {
        a.emEnableControl = t["EnableControl"].isString() ? EnableControlStr2Em(t["EnableControl"].asCString()) : 0;
    }
    if (!t["DisableDelay"].isNull()) {
        a.nDisableDelay = t["DisableDelay"].asInt();
    }
    if (!t["Pole"].isNull()) {
        a.nPole = t["Pole"].asInt();
    }
    if (!t["SenseMethod"].isNull()) {
        a.emSenseMethod = t["SenseMethod"].isString() ? SenseMethodStrToEm(t["SenseMethod"].asCString()) : -1;
    }
    a.emDefenceAreaType = t["DefenceAreaType"].isNull() ? 0 : defenceAreaOf(t["DefenceAreaType"].asString());
    if (!t["EnableDelay"].isNull()) {
        a.nEnableDelay = t["EnableDelay"].asInt();
    }
    a.nSlot = optionalInt(t["Slot"], -1);
    a.nLevel1 = optionalInt(t["Level1"], -1);
    a.bLevel2Valid = t["Level2"].isNull() ? 0 : 1;
    a.nLevel2 = optionalInt(t["Level2"], -1);
    // Read in place: no working copy of the linkage on the caller's stack.
    ParseEventHandler(t["EventHandler"], a.stuEventHandler, a.stuTimeSection);
}

bool writeAlarmIn(const void* record, Json::Value& t)
{
    const auto& in = *static_cast<const tagCFG_ALARMIN_INFO*>(record);
    t["Enable"] = in.bEnable != 0;
    t["SensorType"] = in.nSensorType != 0 ? "NO" : "NC";
    cfgfix::packText(t["Name"], in.szName, sizeof in.szName);
    cfgfix::packText(t["ID"], in.szID, sizeof in.szID);
    if (in.emEnableControl >= 0 && in.emEnableControl <= 3) {
        t["EnableControl"] = g_szEnableControlTypes[in.emEnableControl];
    }
    t["DisableDelay"] = in.nDisableDelay;
    if (in.emSenseMethod >= 0 && in.emSenseMethod <= 20) {
        t["SenseMethod"] = g_szSenseTypes[in.emSenseMethod];
    }
    if (in.emDefenceAreaType >= 1 && in.emDefenceAreaType <= 10) {
        t["DefenceAreaType"] = kDefenceAreaTypes[in.emDefenceAreaType];
    }
    t["EnableDelay"] = in.nEnableDelay;
    if (in.nSlot != -1) {
        t["Slot"] = in.nSlot;
    }
    if (in.nLevel1 != -1) {
        t["Level1"] = in.nLevel1;
    }
    if (in.bLevel2Valid) {
        t["Level2"] = in.nLevel2;
    }
    PacketEventHandler(in.stuEventHandler, in.stuTimeSection, t["EventHandler"]);
    return true;
}

}  // namespace

int SenseMethodStrToEm(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    for (int i = 0; i < 21; ++i) {
        if (EqualNoCase(name, g_szSenseTypes[i])) {
            return i;
        }
    }
    return -1;
}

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

int Alarm_Input_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_ALARMIN_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& table = root["params"]["table"];
    if (table.isNull()) {
        return 0;
    }
    auto& a = *static_cast<tagCFG_ALARMIN_INFO*>(out);
    if (!root["params"]["channel"].isNull()) {
        a.nChannelID = root["params"]["channel"].asInt();
    }
    readAlarmIn(table, a);
    if (returnedLength != nullptr) {
        *returnedLength = sizeof(tagCFG_ALARMIN_INFO);
    }
    return 1;
}

int Alarm_Input_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_ALARMIN_INFO);
    d.shape = PacketShape::AlwaysObject;
    return PacketWith(d, writeAlarmIn, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
