// Device-wide event alarms (address conflict, network loss, storage), the
// cash-withdrawal time limit, and the temperature and fan-speed alarms with
// their versioned linkage.
#include <cstring>
#include <iterator>
#include <type_traits>

#include "configsdk/AlarmFamily.h"
#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRuleRows.h"
#include "configsdk/Contract.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// The members and the full-form linkage (no sections) of the event alarms.
constexpr detail::Row kLinkedEventRows[] = {
    RULE_NUM(tagCFG_LINKED_ALARM_INFO, bEnable, "Enable", Bool, 0),
    RULE_LINKAGE_ONLY(tagCFG_LINKED_ALARM_INFO, stuEventHandler),
};
constexpr detail::Row kLowSpaceRows[] = {
    RULE_NUM(tagCFG_STORAGE_LOW_SPACE_INFO, bEnable, "Enable", Bool, 0),
    RULE_NUM(tagCFG_STORAGE_LOW_SPACE_INFO, nLowerLimit, "LowerLimit", Int, 0),
    RULE_LINKAGE_ONLY(tagCFG_STORAGE_LOW_SPACE_INFO, stuEventHandler),
};

// --- versioned alarms: an array of entries at the caller's stride

// One sensor entry: the name (cleared when absent), the switch, the normal
// range and the versioned linkage, each read whether present or not.
#define SENSOR_ROWS(T, normal, rangeKind)                                                                      \
    {                                                                                                           \
        detail::Row{"Name", RULE_OFF(T, szName), detail::Kind::Text, 1, detail::Always, RULE_CAP(T, szName, 1)}, \
            RULE_BOOL4(T, bEnable, "Enable", detail::Always), RULE_RANGE(T, normal, "Normal", rangeKind),       \
            RULE_VLINKAGE(T, stuEventHandler),                                                                  \
    }
constexpr detail::Row kTemperatureRows[] = SENSOR_ROWS(tagAV_CFG_TemperatureAlarm, fNormal, Real);
constexpr detail::Row kFanSpeedRows[] = SENSOR_ROWS(tagAV_CFG_FanSpeedAlarm, nNormal, UInt);
#undef SENSOR_ROWS

template <typename T>
constexpr const detail::Row* sensorRows()
{
    if constexpr (std::is_same_v<T, tagAV_CFG_TemperatureAlarm>) {
        return kTemperatureRows;
    } else {
        return kFanSpeedRows;
    }
}

template <typename T>
Descriptor sensorDescriptor(const ParamCopy::Layout& layout)
{
    Descriptor d;
    d.form = Form::VersionedTable;
    d.size = sizeof(T);
    d.layout = &layout;
    d.refuseEmpty = true;
    d.packetOutput = Output::Kept;
    d.shape = PacketShape::AlwaysArray;
    d.rows = sensorRows<T>();
    d.rowCount = std::size(kTemperatureRows);
    return d;
}

// The sensor tables are lists: an answer whose table is there and no list
// (one object among them) is refused before the caller's records are
// touched. Anything else goes to the versioned reader.
bool sensorTableIsList(const char* text)
{
    Json::Value root;
    if (text == nullptr || !ReadAnswer(text, root) || root.type() != Json::objectValue) {
        return true;
    }
    const Json::Value& params = root["params"];
    if (params.type() != Json::objectValue) {
        return true;
    }
    const Json::Value& table = params["table"];
    return table.isNull() || table.type() == Json::arrayValue;
}

}  // namespace

#define LINKED_EVENT(parse_, packet_, T_, rows_)                                                     \
    int parse_(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)    \
    {                                                                                                \
        return parseSingleRecord<T_, rows_, std::size(rows_)>(text, out, outLength, returnedLength); \
    }                                                                                                \
    int packet_(const void* in, unsigned int inLength, char* out, unsigned int outLength)            \
    {                                                                                                \
        return packetSingleRecord<T_, rows_, std::size(rows_)>(in, inLength, out, outLength);        \
    }
LINKED_EVENT(Alarm_IPConflict_Parse, Alarm_IPConflict_Packet, tagCFG_LINKED_ALARM_INFO, kLinkedEventRows)
LINKED_EVENT(Alarm_NetAbort_Parse, Alarm_NetAbort_Packet, tagCFG_LINKED_ALARM_INFO, kLinkedEventRows)
LINKED_EVENT(Alarm_NoDisk_Parse, Alarm_NoDisk_Packet, tagCFG_LINKED_ALARM_INFO, kLinkedEventRows)
LINKED_EVENT(Alarm_StorageError_Parse, Alarm_StorageError_Packet, tagCFG_LINKED_ALARM_INFO, kLinkedEventRows)
LINKED_EVENT(Alarm_NoDiskSpace_Parse, Alarm_NoDiskSpace_Packet, tagCFG_STORAGE_LOW_SPACE_INFO, kLowSpaceRows)
#undef LINKED_EVENT

namespace {

// The time limit lies in the table of an answer, which must be a success; a
// text that is no answer envelope is read as the bare table, as callers have
// given it. An answer without its table reads a zero limit. Reading only the
// root gave every real answer (an envelope) a limit of 0 and took text that
// is not JSON, or a refused answer, as success with 0: both are mended.
bool readTimeLimit(const Json::Value& table, void* record)
{
    const Json::Value& limit = table.type() == Json::objectValue ? table["FetchMoneyOverTime"] : Json::Value::null;
    const int32_t seconds = limit.type() == Json::objectValue ? limit["TimeLimit"].asInt() : 0;
    std::memcpy(record, &seconds, sizeof seconds);
    return true;
}

bool writeTimeLimit(const void* record, Json::Value& t)
{
    int32_t limit = 0;
    std::memcpy(&limit, record, sizeof limit);
    t["FetchMoneyOverTime"]["TimeLimit"] = limit;
    return true;
}

constexpr Descriptor kTimeLimitEntry{.form = Form::Single,
                                     .size = sizeof(tagCFG_FETCH_MONEY_OVERTIME_INFO),
                                     .reply = Reply::TrueInEnvelope,
                                     .missing = Missing::ReadAsRecord,
                                     .clear = true,
                                     .shape = PacketShape::AlwaysObject};

}  // namespace

int Alarm_ATMMotion_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    return ParseWith(kTimeLimitEntry, readTimeLimit, text, out, outLength, returnedLength);
}

int Alarm_ATMMotion_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketWith(kTimeLimitEntry, writeTimeLimit, in, inLength, out, outLength);
}

int AlarmTemperatureParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (!sensorTableIsList(text)) {
        return 0;
    }
    return ParseRecords(sensorDescriptor<tagAV_CFG_TemperatureAlarm>(ParamCopy::kTemperatureAlarm), text, out,
                        outLength, returnedLength);
}

int AlarmTemperaturePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(sensorDescriptor<tagAV_CFG_TemperatureAlarm>(ParamCopy::kTemperatureAlarm), in, inLength, out,
                         outLength);
}

int AlarmFanSpeedParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (!sensorTableIsList(text)) {
        return 0;
    }
    return ParseRecords(sensorDescriptor<tagAV_CFG_FanSpeedAlarm>(ParamCopy::kFanSpeedAlarm), text, out, outLength,
                        returnedLength);
}

int AlarmFanSpeedPacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    return PacketRecords(sensorDescriptor<tagAV_CFG_FanSpeedAlarm>(ParamCopy::kFanSpeedAlarm), in, inLength, out,
                         outLength);
}

}  // namespace ConfigSdk
