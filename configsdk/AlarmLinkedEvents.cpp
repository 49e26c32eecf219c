// Alarm events that are an enable switch and a linkage: power faults,
// chassis intrusion, emergency, low battery, address conflicts, telephone
// line breaks, parking cards, remote-control emergency calls and
// supervisory-control devices.
#include <algorithm>
#include <cstddef>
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
#include "netsdk/transport/platform/LogManager.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

const char* const g_arrRCEmergencyCall_Mode[3] = {"", "Keyboard", "WirelessControl"};
const char* const g_arrRCEmergencyCall_AlarmType[5] = {"", "Fire", "Duress", "Robber", "Medical"};

namespace {

// The switch and the full-form linkage (kept where absent: the output may
// not have been cleared).
constexpr detail::Row kLinkedRows[] = {
    RULE_NUM(tagCFG_LINKED_ALARM_INFO, bEnable, "Enable", Bool, 0),
    RULE_LINKAGE_ONLY(tagCFG_LINKED_ALARM_INFO, stuEventHandler),
};
constexpr detail::Row kLinkedRowsEnableAlways[] = {
    RULE_NUM(tagCFG_LINKED_ALARM_INFO, bEnable, "Enable", Bool, detail::Always),
    RULE_LINKAGE_ONLY(tagCFG_LINKED_ALARM_INFO, stuEventHandler),
};
static_assert(std::size(kLinkedRows) == std::size(kLinkedRowsEnableAlways));

// How each linked event reads its answer: those that clear their output
// make no reply check and leave the returned length alone on a null table;
// the others test the reply and report length 0.
constexpr Descriptor linkedEntry(bool refuseEmpty, bool clear, bool enableAlways)
{
    return Descriptor{.form = Form::Single,
                      .size = sizeof(tagCFG_LINKED_ALARM_INFO),
                      .checkResult = !clear,
                      .missing = clear ? Missing::Fails : Missing::FailsZeroLength,
                      .refuseEmpty = refuseEmpty,
                      .clear = clear,
                      .shape = PacketShape::AlwaysObject,
                      .rows = enableAlways ? kLinkedRowsEnableAlways : kLinkedRows,
                      .rowCount = std::size(kLinkedRows)};
}

constexpr Descriptor kChassis = linkedEntry(true, false, true);
constexpr Descriptor kEmergency = linkedEntry(false, false, true);
constexpr Descriptor kBattery = linkedEntry(false, false, false);
constexpr Descriptor kWithTemporary = linkedEntry(false, true, false);

// "Mode" and "AlarmType": a present name matching none (or the empty one)
// reads 0; a code without a name is written as null.
const detail::Names kRcModeMap = detail::wordMapOrNull(g_arrRCEmergencyCall_Mode, 0, 1);
const detail::Names kRcAlarmTypeMap = detail::wordMapOrNull(g_arrRCEmergencyCall_AlarmType, 0, 1);

using RcCall = tagCFG_RCEMERGENCYCALL_INFO;
const detail::Row kRcCallRows[] = {
    RULE_NUM(RcCall, bEnable, "Enable", Bool, 0),
    RULE_ENUM(RcCall, emMode, "Mode", kRcModeMap),
    RULE_ENUM(RcCall, emAlarmType, "AlarmType", kRcAlarmTypeMap),
    RULE_LINKAGE_ONLY(RcCall, stuEventHandler),
};

// Output cleared, no reply check, a null table fails (length untouched).
const Descriptor kRcCallEntry{.form = Form::Single,
                              .size = sizeof(RcCall),
                              .checkResult = false,
                              .missing = Missing::Fails,
                              .clear = true,
                              .shape = PacketShape::AlwaysObject,
                              .rows = kRcCallRows,
                              .rowCount = std::size(kRcCallRows)};

// An empty text is refused; not cleared; the reply must be a success; a null
// table succeeds with length 0, a table that is no list fails; up to 8.
constexpr Descriptor kPowerFaultEntry{.form = Form::Entries,
                                      .size = sizeof(tagCFG_POWERFAULT_INFO),
                                      .missing = Missing::Succeeds,
                                      .wrongType = Missing::Fails,
                                      .refuseEmpty = true,
                                      .shape = PacketShape::AlwaysObject,
                                      .rows = kLinkedRowsEnableAlways,
                                      .rowCount = std::size(kLinkedRowsEnableAlways),
                                      .entries = {.offset = offsetof(tagCFG_POWERFAULT_INFO, stuPowerFault),
                                                  .stride = sizeof(tagCFG_LINKED_ALARM_INFO),
                                                  .capacity = 8,
                                                  .countAt = offsetof(tagCFG_POWERFAULT_INFO, nPowerCount)}};

// Each member only when present, the linkage too; all written.
using Scada = tagCFG_SCADA_DEV_INFO;
constexpr detail::Row kScadaRows[] = {
    RULE_NUM(Scada, bEnable, "Enable", Bool, 0),
    RULE_TEXT(Scada, szDevType, "DevType"),
    RULE_TEXT(Scada, szDevName, "DevName"),
    RULE_NUM(Scada, nSlot, "Slot", Int, 0),
    RULE_NUM(Scada, nLevel, "Level", Int, 0),
    RULE_LINKAGE_ONLY_F(Scada, stuEventHandler, detail::IfPresent),
};

void readScada(const Json::Value& e, Scada& s)
{
    detail::ParseRows(kScadaRows, std::size(kScadaRows), e, reinterpret_cast<uint8_t*>(&s));
}

bool writeScada(const void* record, Json::Value& t)
{
    detail::PacketRows(kScadaRows, std::size(kScadaRows), static_cast<const uint8_t*>(record), t);
    return true;
}

}  // namespace

#define LINKED_PAIR(parse_, packet_, variant_)                                                    \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength) \
    {                                                                                             \
        return ParseRecords(variant_, text, out, outLength, returnedLength);                      \
    }                                                                                             \
    int packet_(const void* in, unsigned int inLength, char* out, unsigned int outLength)         \
    {                                                                                             \
        return PacketRecords(variant_, in, inLength, out, outLength);                             \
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
    return ParseRecords(kPowerFaultEntry, text, out, outLength, returnedLength);
}

int AlarmDevice_PowerFault_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(kPowerFaultEntry, in, inLength, out, outLength);
}

int Alarm_RCEmergencyCall_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseRecords(kRcCallEntry, text, out, outLength, returnedLength);
}

int Alarm_RCEmergencyCall_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(kRcCallEntry, in, inLength, out, outLength);
}

// As the record tables, with the refusals of the arguments and of a table
// that is neither an object nor an array logged (a missing table is not).
int SCADADevParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || *text == '\0' || out == nullptr || outLength < sizeof(Scada)) {
        SDK_LOG("AlarmConfig", SDKLOG_ERROR, 0x90000001, "Parameters invalid");
        return 0;
    }
    Json::Value root;
    if (!detail::readReply(text, root)) {
        return 0;
    }
    const Json::Value& table = AnswerTable(root);
    if (table.isNull()) {
        return 0;
    }
    const long long n = detail::readRecords(table, out, outLength, sizeof(Scada), [](const Json::Value& v, void* r) {
        readScada(v, *static_cast<Scada*>(r));
    });
    if (n < 0) {
        SDK_LOG("AlarmConfig", SDKLOG_ERROR, 0x90003002, "Table in not array and object");
        return 0;
    }
    detail::setLength(returnedLength, static_cast<std::size_t>(n) * sizeof(Scada));
    return 1;
}

// Refused arguments leave the same line in the SDK log as the parse's.
int SCADADevPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(Scada) || outLength == 0) {
        SDK_LOG("AlarmConfig", SDKLOG_ERROR, 0x90000001, "Parameters invalid");
        return 0;
    }
    Descriptor d;
    d.size = sizeof(tagCFG_SCADA_DEV_INFO);
    d.shape = PacketShape::ObjectOrArray;
    return PacketWith(d, writeScada, in, inLength, out, outLength);
}

}  // namespace ConfigSdk
