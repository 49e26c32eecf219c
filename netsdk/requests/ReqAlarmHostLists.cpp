// Alarm-host lists and readings (see ReqAlarmHostLists.h).
#include "netsdk/requests/ReqAlarmHostLists.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

#include "netsdk/requests/JsonFields.h"
#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/transport/platform/SdkTables.h"

using NetSDK::Json::Value;
namespace pc = ParamConvert;

namespace {

// A missing "result" is the null value and reads as false, so a reply without it counts as
// refused.
bool replied(const Value& reply) { return reply["result"].asBool(); }

// An array with its elements (the null value counts as an array here).
bool isList(const Value& v) { return v.isArray() && !v.isNull(); }

// The "channels" array of a list reply, or null when the reply fails.
const Value* channelList(const Value& reply)
{
    if (!replied(reply)) return nullptr;
    const Value& list = reply["params"]["channels"];
    // The pointer leads into the reply itself, so it is good only as long as the reply lives. An
    // empty array is still a list: the callers then succeed with no records, while a missing or
    // null "channels" makes them fail.
    return isList(list) ? &list : nullptr;
}

}  // namespace

// --- the alarm object's inputs ------------------------------------------------------------

bool CReqAlarmInChannels::OnDeserialize(const Value& reply)
{
    const Value* list = channelList(reply);
    if (list == nullptr) return false;
    // Ties each JSON key to a member of the record. A new member needs its row here and also an
    // entry in the matching InterfaceParamConvert table below.
    static const jsonfields::Row kRows[] = {
        JSON_FIELD(tagNET_ALARM_CHANNEL_INFO, nSlot, "Slot", Int32, Present),
        JSON_FIELD(tagNET_ALARM_CHANNEL_INFO, nChannel, "Channel", Int32, Present),
        JSON_FIELD(tagNET_ALARM_CHANNEL_INFO, szName, "Name", Text, Present),
    };
    // Cleared only once the reply has proved usable, so a failed reply leaves the records of an
    // earlier one in place.
    m_records.clear();
    const unsigned n = list->size();
    m_records.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        // Each element gets a record, even one that is no object, so record i stays matched to
        // element i. With three elements and a null in the middle, three records result, the
        // second all zero but for dwSize.
        tagNET_ALARM_CHANNEL_INFO r{};
        r.dwSize = sizeof r;
        if ((*list)[i].isObject()) jsonfields::Read((*list)[i], &r, kRows);
        m_records.push_back(r);
    }
    return true;
}

void CReqAlarmInChannels::InterfaceParamConvert(const tagNET_ALARM_CHANNELS* from, tagNET_ALARM_CHANNELS* to)
{
    using R = tagNET_ALARM_CHANNELS;
    // The last entry covers the bytes of the pointer, not the records it points to. Those are
    // converted one by one by the overload for tagNET_ALARM_CHANNEL_INFO.
    static const pc::Member kMembers[] = {pc::block(offsetof(R, nMaxCount), 4), pc::block(offsetof(R, nRetCount), 4),
                                          pc::block(offsetof(R, pstuChannelInfo), sizeof(void*))};
    pc::Convert(from, to, kMembers);
}

void CReqAlarmInChannels::InterfaceParamConvert(const tagNET_ALARM_CHANNEL_INFO* from, tagNET_ALARM_CHANNEL_INFO* to)
{
    using R = tagNET_ALARM_CHANNEL_INFO;
    // The sizes are written out by hand, so they have to follow the structure: 4 bytes for each
    // number and 128 for the name. A member left out of the table is not named to the conversion
    // at all.
    static const pc::Member kMembers[] = {pc::block(offsetof(R, nSlot), 4), pc::block(offsetof(R, nChannel), 4),
                                          pc::text(offsetof(R, szName), 128)};
    pc::Convert(from, to, kMembers);
}

// --- analog alarms -------------------------------------------------------------------------

bool CReqAnalogAlarmInChannels::OnDeserialize(const Value& reply)
{
    const Value* list = channelList(reply);
    if (list == nullptr) return false;
    static const jsonfields::Row kRows[] = {
        JSON_FIELD(tagNET_ANALOGALARM_CHANNELS_INFO, nSlot, "Slot", Int32, Present),
        JSON_FIELD(tagNET_ANALOGALARM_CHANNELS_INFO, nLevel1, "Level1", Int32, Present),
        JSON_FIELD(tagNET_ANALOGALARM_CHANNELS_INFO, nLevel2, "Level2", Int32, Present),
        JSON_FIELD(tagNET_ANALOGALARM_CHANNELS_INFO, szName, "Name", Text, Present),
    };
    m_records.clear();
    const unsigned n = list->size();
    m_records.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
        tagNET_ANALOGALARM_CHANNELS_INFO r{};
        r.dwSize = sizeof r;
        // Preset to -1 before the fields are read, so that a level that was never filled differs
        // from a real level 0. An element that is no object ends with slot 0, both levels -1 and
        // an empty name.
        r.nLevel1 = -1;
        r.nLevel2 = -1;
        if ((*list)[i].isObject()) jsonfields::Read((*list)[i], &r, kRows);
        m_records.push_back(r);
    }
    return true;
}

void CReqAnalogAlarmInChannels::InterfaceParamConvert(const tagNET_ANALOGALARM_CHANNELS* from,
                                                      tagNET_ANALOGALARM_CHANNELS* to)
{
    using R = tagNET_ANALOGALARM_CHANNELS;
    static const pc::Member kMembers[] = {pc::block(offsetof(R, nMaxCount), 4), pc::block(offsetof(R, nRetCount), 4),
                                          pc::block(offsetof(R, pstuChannelInfo), sizeof(void*))};
    pc::Convert(from, to, kMembers);
}

void CReqAnalogAlarmInChannels::InterfaceParamConvert(const tagNET_ANALOGALARM_CHANNELS_INFO* from,
                                                      tagNET_ANALOGALARM_CHANNELS_INFO* to)
{
    using R = tagNET_ANALOGALARM_CHANNELS_INFO;
    // Both levels are listed here as well as in the row table of OnDeserialize; the name is the
    // one text, the rest are 4-byte numbers.
    static const pc::Member kMembers[] = {pc::block(offsetof(R, nSlot), 4), pc::block(offsetof(R, nLevel1), 4),
                                          pc::block(offsetof(R, nLevel2), 4), pc::text(offsetof(R, szName), 128)};
    pc::Convert(from, to, kMembers);
}

CReqAnalogAlarmGetSensorList::CReqAnalogAlarmGetSensorList() : IREQ("AnalogAlarm.getSensorList"), m_list{}
{
    m_list.dwSize = sizeof m_list;
}

bool CReqAnalogAlarmGetSensorList::OnDeserialize(const Value& reply)
{
    if (!replied(reply)) return false;
    const Value& list = reply["params"]["sensorList"];
    if (!isList(list)) return false;
    // Caps the count at the 128 rows of szSensorList, since the loop below writes by this index. A
    // reply with 200 names stores the first 128 and reports 128, not 200.
    const unsigned n = std::min(list.size(), 128u);
    m_list.nSupportSensorNum = static_cast<int32_t>(n);
    for (unsigned i = 0; i < n; ++i) {
        // The row is wiped first, so an element that is no text leaves an empty name at its own
        // index instead of an older one. Rows from n on are not touched, so readers must stop at
        // nSupportSensorNum.
        std::memset(m_list.szSensorList[i], 0, sizeof m_list.szSensorList[i]);
        if (list[i].isString()) CopyJsonText(list[i], m_list.szSensorList[i], sizeof m_list.szSensorList[i]);
    }
    return true;
}

void CReqAnalogAlarmGetSensorList::InterfaceParamConvert(const tagNET_SENSOR_LIST* from, tagNET_SENSOR_LIST* to)
{
    using R = tagNET_SENSOR_LIST;
    // The names are one area of 128 * 64 = 8192 bytes, split into 128 texts of 64 bytes each.
    static const pc::Member kMembers[] = {pc::block(offsetof(R, nSupportSensorNum), 4),
                                          pc::text(offsetof(R, szSensorList), 128 * 64, 128)};
    pc::Convert(from, to, kMembers);
}

namespace {

// The position of a word is the number stored in emStatus, so the order must not change: "normal"
// gives 0, "upper2" gives 3 and "lower4" gives 9.
const char* const kSenseStatus[] = {"normal", "invalid", "upper1", "upper2", "upper3",
                                    "upper4", "lower1",  "lower2", "lower3", "lower4"};
// Exact case: "" 0, "Centigrade" 1, "Fahrenheit" 2.
const char* const s_strTemperatureUnit[] = {"", "Centigrade", "Fahrenheit"};

// Turns a status word into its position in kSenseStatus, in any letter case. A null, a value that
// is no text and an unknown word all give -1, which keeps them apart from 0, "normal".
int32_t senseStatus(const Value& status)
{
    if (status.isNull()) return -1;
    char text[64] = {};
    if (status.isString()) CopyJsonText(status, text, sizeof text);
    for (int i = 0; i < static_cast<int>(std::size(kSenseStatus)); ++i)
        if (::strcasecmp(text, kSenseStatus[i]) == 0) return i;
    return -1;
}

int32_t temperatureUnit(const Value& unit)
{
    // A value that is no text is treated as the empty text, which matches entry 0. The comparison
    // is exact, so "centigrade" finds no entry and also ends as 0; unlike the status, an unknown
    // unit has no number of its own.
    const std::string text = unit.isString() ? unit.asString() : std::string();
    for (int i = 0; i < static_cast<int>(std::size(s_strTemperatureUnit)); ++i)
        if (text == s_strTemperatureUnit[i]) return i;
    return 0;
}

}  // namespace

// Fills a reading from one JSON object. Index, type, value, time and GPS keep what the caller had
// put in when they are missing, whereas status and unit are written on each call. For
// {"index":3,"value":21.5}, nChannel becomes 3, fValue 21.5, emStatus -1 and emUnit 0, and the
// sensor type, time and position stay as they were.
void CReqAnalogAlarmAttach::ParseAnalogAlarmData(const Value& info, tagNET_ANALOGALARM_SENSE_INFO& out)
{
    // Each member present (not null) is read whatever its kind: a value
    // that does not convert gives 0. A reading that is no object has no
    // members: its status is -1 and its unit 0.
    if (!info["index"].isNull()) out.nChannel = info["index"].asInt();
    if (!info["type"].isNull()) {
        char type[64] = {};
        if (info["type"].isString()) CopyJsonText(info["type"], type, sizeof type);
        // Starts at -1, so the type stays -1 if StrToSenseType writes nothing for the word. A type
        // that is no text is passed on as the empty text.
        int sensor = -1;
        StrToSenseType(type, sensor);
        out.emSensorType = sensor;
    }
    if (!info["value"].isNull()) out.fValue = static_cast<float>(info["value"].asDouble());
    // Read as unsigned and then widened, so with a 64-bit long a count of seconds above 2147483647
    // stays positive.
    if (!info["time"].isNull()) out.stuTime = GetNetTimeByUTCTimeNew(static_cast<long>(info["time"].asUInt()));
    out.emStatus = senseStatus(info["status"]);
    if (info["GPS"].isObject()) ParseGPSStatusInfo(info["GPS"], &out.stuGPSStatusInfo);
    out.emUnit = temperatureUnit(info["unit"]);
}

CReqGetAnalogAlarmData::CReqGetAnalogAlarmData() : IREQ("AnalogAlarm.getInfo"), m_data{}
{
    m_data.dwSize = sizeof m_data;
    // The nested reading carries a dwSize of its own, apart from that of the outer structure.
    m_data.stuInfo.dwSize = sizeof m_data.stuInfo;
    // A reply that names no type leaves this -1, so it cannot be mistaken for sensor type 0.
    m_data.stuInfo.emSensorType = -1;
}

bool CReqGetAnalogAlarmData::OnSerialize(Value& root)
{
    // The channel travels as a one-element array: nChannel 5 gives "index":[5]. The index is
    // written 0u because a plain 0 could also be taken for a null key text.
    root["params"]["index"][0u] = m_data.nChannel;
    return true;
}

bool CReqGetAnalogAlarmData::OnDeserialize(const Value& reply)
{
    if (!replied(reply)) return false;
    // The first element of an array (of any kind, none for an empty one), an
    // object itself; anything else (a missing "info" too) leaves the reading.
    const Value& info = reply["params"]["info"];
    // The kind is compared directly because isArray() is also true for null. An empty array still
    // reaches the parser, as a null element, and sets the status to -1 and the unit to 0; a
    // missing "info" changes nothing, yet the call succeeds.
    if (info.type() == NetSDK::Json::arrayValue) CReqAnalogAlarmAttach::ParseAnalogAlarmData(info[0u], m_data.stuInfo);
    else if (info.type() == NetSDK::Json::objectValue) CReqAnalogAlarmAttach::ParseAnalogAlarmData(info, m_data.stuInfo);
    return true;
}

void CReqGetAnalogAlarmData::InterfaceParamConvert(const tagNET_ANALOGALARM_SENSE_INFO* from,
                                                   tagNET_ANALOGALARM_SENSE_INFO* to)
{
    using R = tagNET_ANALOGALARM_SENSE_INFO;
    // The time and the GPS status are taken as whole blocks, so their sizes come from sizeof and
    // follow changes to those structures.
    static const pc::Member kMembers[] = {
        pc::block(offsetof(R, nChannel), 4), pc::block(offsetof(R, emSensorType), 4),
        pc::block(offsetof(R, fValue), 4),   pc::block(offsetof(R, stuTime), sizeof(NET_TIME)),
        pc::block(offsetof(R, emStatus), 4), pc::block(offsetof(R, stuGPSStatusInfo), sizeof(_NET_GPS_STATUS_INFO)),
        pc::block(offsetof(R, emUnit), 4)};
    pc::Convert(from, to, kMembers);
}

void CReqGetAnalogAlarmData::InterfaceParamConvert(const tagNET_GET_ANALOGALARM_DATA* from,
                                                   tagNET_GET_ANALOGALARM_DATA* to)
{
    using R = tagNET_GET_ANALOGALARM_DATA;
    static const pc::Member kMembers[] = {
        pc::block(offsetof(R, nChannel), 4),
        pc::nested(offsetof(R, stuInfo),
                   [](const void* f, void* t) {
                       // The casts restore the types behind the untyped pointers and so pick the
                       // overload for the reading, not the one being defined here. The reading is
                       // converted member by member instead of as one block.
                       CReqGetAnalogAlarmData::InterfaceParamConvert(
                           static_cast<const tagNET_ANALOGALARM_SENSE_INFO*>(f),
                           static_cast<tagNET_ANALOGALARM_SENSE_INFO*>(t));
                   },
                   sizeof(tagNET_ANALOGALARM_SENSE_INFO))};
    pc::Convert(from, to, kMembers);
}

// --- sub-systems and collection channels -----------------------------------------------

CReqSubSystemActiveGet::CReqSubSystemActiveGet() : IREQ("alarmSubSystem.getActiveStatus"), m_status{}
{
    m_status.dwSize = sizeof m_status;
}

bool CReqSubSystemActiveGet::OnDeserialize(const Value& reply)
{
    const Value& active = reply["params"]["active"];
    // A missing "active" is null and reads as false, the same as a sub-system reported inactive.
    m_status.bActive = active.asBool();
    return true;
}

void CReqSubSystemActiveGet::InterfaceParamConvert(const tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES* from,
                                                   tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES* to)
{
    using R = tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES;
    // The flag is listed with one byte, unlike the 4-byte channel number; the sizes must match the
    // members' types.
    static const pc::Member kMembers[] = {pc::block(offsetof(R, nChannelId), 4), pc::block(offsetof(R, bActive), 1)};
    pc::Convert(from, to, kMembers);
}

CReqDevCommGetCollect::CReqDevCommGetCollect() : IREQ("devComm.factory.getCollect"), m_count{}
{
    m_count.dwSize = sizeof m_count;
}

bool CReqDevCommGetCollect::OnDeserialize(const Value& reply)
{
    if (!replied(reply)) return false;
    const Value& channels = reply["params"]["channels"];
    // Tested before the conversion because null would also read as 0, and a reply without the
    // member would then look like a device with no channels.
    if (channels.isNull()) return false;
    // Read as a number (a list or a text gives 0).
    m_count.nCommCount = channels.asInt();
    return true;
}

void CReqDevCommGetCollect::InterfaceParamConvert(const tagNET_GET_COMM_COUNT* from, tagNET_GET_COMM_COUNT* to)
{
    static const pc::Member kMembers[] = {pc::block(offsetof(tagNET_GET_COMM_COUNT, nCommCount), 4)};
    pc::Convert(from, to, kMembers);
}

// --- the end of a bus subscription ----------------------------------------------

char* CReqBusDetach::Serialize(int& length)
{
    // Builds the whole request here, so m_id, m_object and m_session must be set before the call.
    Value root;
    root["id"] = m_id;
    root["object"] = m_object;
    root["method"] = "bus.detach";
    root["params"]["proc"] = 1;
    root["session"] = m_session;
    // The string from toFastString is a temporary that ends with this statement, so the caller
    // gets a copy of the text, with its size in length.
    return CopyText(root.toFastString(), length);
}

int CReqBusDetach::Deserialize(const char* text, int)
{
    Value reply;
    // The length argument is not used, so the text has to carry its own end. Text that does not
    // parse gives the return-data error; a parsed reply is judged by JudgeByResult instead.
    if (!ParseReply(text, reply)) return static_cast<int>(NET_SDK_ERROR_RETURN_DATA);
    return JudgeByResult(reply);
}
