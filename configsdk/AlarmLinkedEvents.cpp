// Alarm events that are an enable switch and a linkage: power faults,
// chassis intrusion, emergency, low battery, address conflicts, telephone
// line breaks, parking cards, remote-control emergency calls and
// supervisory-control devices.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AlarmHostFamily.h"
#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRuleRows.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/FieldKit.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

const char* const g_arrRCEmergencyCall_Mode[3] = {"", "Keyboard", "WirelessControl"};
const char* const g_arrRCEmergencyCall_AlarmType[5] = {"", "Fire", "Duress", "Robber", "Medical"};

namespace {

// How each linked event reads its answer.
struct Linked {
    bool refuseEmpty;   // an empty text is refused
    bool clearOutput;   // the output is cleared first, and no reply check is made
    bool enableAlways;  // "Enable" read whether present or not
};

// The switch and the full-form linkage (kept where absent: the output may
// not have been cleared).
constexpr Rules::Row kLinkedRows[] = {
    RULE_NUM(tagCFG_LINKED_ALARM_INFO, bEnable, "Enable", Bool, 0),
    RULE_LINKAGE_ONLY(tagCFG_LINKED_ALARM_INFO, stuEventHandler),
};
constexpr Rules::Row kLinkedRowsEnableAlways[] = {
    RULE_NUM(tagCFG_LINKED_ALARM_INFO, bEnable, "Enable", Bool, Rules::Always),
    RULE_LINKAGE_ONLY(tagCFG_LINKED_ALARM_INFO, stuEventHandler),
};
static_assert(std::size(kLinkedRows) == std::size(kLinkedRowsEnableAlways));

int parseLinked(const Linked& v, const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || (v.refuseEmpty && *text == '\0') || out == nullptr ||
        outLength < sizeof(tagCFG_LINKED_ALARM_INFO)) {
        return 0;
    }
    if (v.clearOutput) {
        std::memset(out, 0, outLength);
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || (!v.clearOutput && !Kit::ResultTrue(root))) {
        return 0;
    }
    const Json::Value& table = root["params"]["table"];
    if (table.isNull()) {
        if (!v.clearOutput) {
            Kit::SetReturned(returnedLength, 0);
        }
        return 0;
    }
    const Rules::Row* rows = v.enableAlways ? kLinkedRowsEnableAlways : kLinkedRows;
    Rules::ParseRows(rows, std::size(kLinkedRows), table, static_cast<uint8_t*>(out));
    Kit::SetReturned(returnedLength, sizeof(tagCFG_LINKED_ALARM_INFO));
    return 1;
}

void writeLinked(const tagCFG_LINKED_ALARM_INFO& r, Json::Value& t)
{
    Rules::PacketRows(kLinkedRows, std::size(kLinkedRows), reinterpret_cast<const uint8_t*>(&r), t);
}

int packetLinked(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_LINKED_ALARM_INFO);
    d.shape = PacketShape::AlwaysObject;
    auto write = [](const void* record, Json::Value& t) {
        writeLinked(*static_cast<const tagCFG_LINKED_ALARM_INFO*>(record), t);
        return true;
    };
    return PacketWith(d, write, in, inLength, out, outLength);
}

constexpr Linked kChassis{true, false, true};
constexpr Linked kEmergency{false, false, true};
constexpr Linked kBattery{false, false, false};
constexpr Linked kWithTemporary{false, true, false};

// "Mode" and "AlarmType": a present name matching none (or the empty one)
// reads 0; a code without a name is written as null.
const Rules::Names kRcModeMap = Rules::wordMapOrNull(g_arrRCEmergencyCall_Mode, 0, 1);
const Rules::Names kRcAlarmTypeMap = Rules::wordMapOrNull(g_arrRCEmergencyCall_AlarmType, 0, 1);

using RcCall = tagCFG_RCEMERGENCYCALL_INFO;
const Rules::Row kRcCallRows[] = {
    RULE_NUM(RcCall, bEnable, "Enable", Bool, 0),
    RULE_ENUM(RcCall, emMode, "Mode", kRcModeMap),
    RULE_ENUM(RcCall, emAlarmType, "AlarmType", kRcAlarmTypeMap),
    RULE_LINKAGE_ONLY(RcCall, stuEventHandler),
};

// Each member only when present, the linkage too; all written.
using Scada = tagCFG_SCADA_DEV_INFO;
constexpr Rules::Row kScadaRows[] = {
    RULE_NUM(Scada, bEnable, "Enable", Bool, 0),
    RULE_TEXT(Scada, szDevType, "DevType"),
    RULE_TEXT(Scada, szDevName, "DevName"),
    RULE_NUM(Scada, nSlot, "Slot", Int, 0),
    RULE_NUM(Scada, nLevel, "Level", Int, 0),
    RULE_LINKAGE_ONLY_F(Scada, stuEventHandler, Rules::IfPresent),
};

void readScada(const Json::Value& e, Scada& s)
{
    Rules::ParseRows(kScadaRows, std::size(kScadaRows), e, reinterpret_cast<uint8_t*>(&s));
}

bool writeScada(const void* record, Json::Value& t)
{
    Rules::PacketRows(kScadaRows, std::size(kScadaRows), static_cast<const uint8_t*>(record), t);
    return true;
}

}  // namespace

#define LINKED_PAIR(parse_, packet_, variant_)                                                    \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength) \
    {                                                                                             \
        return parseLinked(variant_, text, out, outLength, returnedLength);                       \
    }                                                                                             \
    int packet_(const void* in, unsigned int inLength, char* out, unsigned int outLength)         \
    {                                                                                             \
        return packetLinked(in, inLength, out, outLength);                                        \
    }
LINKED_PAIR(AlarmDevice_ChassisIntrusion_Prase, AlarmDevice_ChassisIntrusion_Packet, kChassis)
LINKED_PAIR(AlarmDevice_Urgency_Prase, AlarmDevice_Urgency_Packet, kEmergency)
LINKED_PAIR(BatteryLowPower_Parse, BatteryLowPower_Packet, kBattery)
LINKED_PAIR(Alarm_MacConflict_Parse, Alarm_MacConflict_Packet, kWithTemporary)
LINKED_PAIR(Alarm_PSTNBreakLine_Parse, Alarm_PSTNBreakLine_Packet, kWithTemporary)
LINKED_PAIR(Parking_Card_Parse, Parking_Card_Packet, kWithTemporary)
#undef LINKED_PAIR

int AlarmDevice_PowerFault_Prase(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(tagCFG_POWERFAULT_INFO)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root) || !Kit::ResultTrue(root)) {
        return 0;
    }
    const Json::Value& table = root["params"]["table"];
    if (table.isNull()) {
        Kit::SetReturned(returnedLength, 0);
        return 1;
    }
    if (table.type() != Json::arrayValue) {
        return 0;
    }
    auto& p = *static_cast<tagCFG_POWERFAULT_INFO*>(out);
    p.nPowerCount = static_cast<int32_t>(std::min<Json::ArrayIndex>(table.size(), 8));
    for (int i = 0; i < p.nPowerCount; ++i) {
        const Json::Value& e = table[static_cast<Json::ArrayIndex>(i)];
        p.stuPowerFault[i].bEnable = e["Enable"].asBool() ? 1 : 0;
        ParseF6StrtoEventHandle(e["EventHandler"], &p.stuPowerFault[i].stuEventHandler);
    }
    Kit::SetReturned(returnedLength, sizeof p);
    return 1;
}

int AlarmDevice_PowerFault_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_POWERFAULT_INFO);
    d.shape = PacketShape::AlwaysObject;
    auto write = [](const void* record, Json::Value& value) {
        const auto& p = *static_cast<const tagCFG_POWERFAULT_INFO*>(record);
        for (int i = 0; i < std::clamp(p.nPowerCount, 0, 8); ++i) {
            writeLinked(p.stuPowerFault[i], value[static_cast<Json::ArrayIndex>(i)]);
        }
        return true;  // no entry: the value stays null
    };
    return PacketWith(d, write, in, inLength, out, outLength);
}

int Alarm_RCEmergencyCall_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_RCEMERGENCYCALL_INFO)) {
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
    Rules::ParseRows(kRcCallRows, std::size(kRcCallRows), table, static_cast<uint8_t*>(out));
    Kit::SetReturned(returnedLength, sizeof(RcCall));
    return 1;
}

int Alarm_RCEmergencyCall_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_RCEMERGENCYCALL_INFO);
    d.shape = PacketShape::AlwaysObject;
    auto write = [](const void* record, Json::Value& t) {
        Rules::PacketRows(kRcCallRows, std::size(kRcCallRows), static_cast<const uint8_t*>(record), t);
        return true;
    };
    return PacketWith(d, write, in, inLength, out, outLength);
}

int SCADADevParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return host::parseRecordTable<tagCFG_SCADA_DEV_INFO>(text, out, outLength, returnedLength, readScada);
}

int SCADADevPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    Descriptor d;
    d.size = sizeof(tagCFG_SCADA_DEV_INFO);
    d.shape = PacketShape::ObjectOrArray;
    return PacketWith(d, writeScada, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
