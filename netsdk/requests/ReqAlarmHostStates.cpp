// Alarm-host state requests on objects of their own (see ReqAlarmHostStates.h).
#include "netsdk/requests/ReqAlarmHostStates.h"

#include <strings.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <string>

#include "netsdk/requests/JsonFields.h"
#include "netsdk/requests/ParamConvert.h"

using NetSDK::Json::Value;

// --- alarm keyboards ---------------------------------------------------------------

CReqGetDeviceCount::CReqGetDeviceCount() : IREQ("commPort.getDeviceCount"), m_count{}
{
    // The initializer list zeroes the whole structure, so the size has to be written after it.
    // SetRequestInfo of this class does not replace m_count, so this value stands until the reply
    // is read.
    m_count.dwSize = sizeof m_count;
}

// Returns true for every query type. Only the keyboard query touches root, the others leave it as
// it was handed in.
bool CReqGetDeviceCount::OnSerialize(Value& root)
{
    if (m_queryType == kAlarmKeyboardQuery) root["params"]["type"] = "AlarmKeyboard";
    return true;
}

bool CReqGetDeviceCount::OnDeserialize(const Value& reply)
{
    // A refused reply ends here, before m_count is touched.
    if (!reply["result"].asBool()) return false;
    static const jsonfields::Row kRows[] = {
        JSON_FIELD(tagNET_ALARMKEYBOARD_COUNT, nAlarmKeyboardCount, "count", Int32, Present),
    };
    const Value& params = reply["params"];
    // Without an object under "params" the count keeps its earlier value, 0 after construction,
    // and the reply still counts as a success. The return value alone does not tell "no keyboards"
    // from "no count given".
    if (params.isObject()) jsonfields::Read(params, &m_count, kRows);
    return true;
}

void CReqGetDeviceCount::InterfaceParamConvert(const tagNET_ALARMKEYBOARD_COUNT* from, tagNET_ALARMKEYBOARD_COUNT* to)
{
    // The table names the members to carry over, by offset and width. dwSize is not among them.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(tagNET_ALARMKEYBOARD_COUNT, nAlarmKeyboardCount), 4)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- extension alarm channels ------------------------------------------------------

namespace {

// One list of extension channels: the count reported, the first `capacity`
// records written.
void readExChannels(const Value& list, int32_t capacity, int32_t& reported, tagNET_EXALARMCHANNEL_INFO* records)
{
    // Leaving here keeps the reported count as it was, so a missing list is not turned into a
    // count of 0.
    if (!list.isArray() || list.isNull()) return;
    static const jsonfields::Row kRows[] = {
        JSON_FIELD(tagNET_EXALARMCHANNEL_INFO, nExAlarmBoxNum, "ExAlarmBox", Int32, Always),
        JSON_FIELD(tagNET_EXALARMCHANNEL_INFO, nChannelID, "Channel", Int32, Always),
        JSON_FIELD(tagNET_EXALARMCHANNEL_INFO, szName, "Name", Text, Always),
    };
    // This is the size of the whole list, even when fewer records fit: 10 entries with a capacity
    // of 4 report 10 and write records 0 to 3. Code that walks the records must stop at the
    // smaller of the two numbers.
    reported = static_cast<int32_t>(list.size());
    // The sign is tested before the cast, because a negative capacity would become a huge unsigned
    // number. A null array also gives 0, so a call without a buffer still learns the count.
    const unsigned n = capacity <= 0 || records == nullptr ? 0u : std::min(static_cast<unsigned>(capacity), list.size());
    for (unsigned i = 0; i < n; ++i) {
        tagNET_EXALARMCHANNEL_INFO& to = records[i];
        const Value& entry = list[i];
        // A null entry gets -1 for box and channel, which keeps it apart from an entry that merely
        // lacks these fields and reads as 0.
        if (entry.isNull()) {
            to.nExAlarmBoxNum = -1;
            to.nChannelID = -1;
            std::strcpy(to.szName, "NULL");
        } else {
            // Every other entry writes all three: a missing value or one of
            // another kind gives 0 or the empty name.
            jsonfields::Read(entry, &to, kRows);
        }
    }
}

}  // namespace

CReqExAlarmChannels::CReqExAlarmChannels() : IREQ("alarm.getExAlarmChannels"), m_channels{}
{
    m_channels.dwSize = sizeof m_channels;
}

bool CReqExAlarmChannels::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    const Value& params = reply["params"];
    // One list is enough. The reply is turned down only when both are null, and with just one
    // present the other direction's count stays unchanged.
    if (!params.isObject() || (params["in"].isNull() && params["out"].isNull())) return false;
    tagNET_EXALARMCHANNELS& c = m_channels;
    // The array pointers came in with the caller's structure, so the records land directly in the
    // caller's memory. The reported counts go into m_channels and reach the caller only when that
    // is converted back.
    readExChannels(params["in"], c.nExAlarmInCount, c.nRetExAlarmInCount, c.pstuExAlarmInInfo);
    readExChannels(params["out"], c.nExAlarmOutCount, c.nRetExAlarmOutCount, c.pstuExAlarmOutInfo);
    return true;
}

void CReqExAlarmChannels::InterfaceParamConvert(const tagNET_EXALARMCHANNELS* from, tagNET_EXALARMCHANNELS* to)
{
    using R = tagNET_EXALARMCHANNELS;
    // Pointer members are as wide as the build's pointers, 4 or 8 bytes, so their width cannot be
    // a fixed number like that of the counts.
    constexpr uint32_t kPtr = sizeof(void*);
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(R, nExAlarmInCount), 4),    ParamConvert::block(offsetof(R, nRetExAlarmInCount), 4),
        ParamConvert::block(offsetof(R, pstuExAlarmInInfo), kPtr), ParamConvert::block(offsetof(R, nExAlarmOutCount), 4),
        ParamConvert::block(offsetof(R, nRetExAlarmOutCount), 4), ParamConvert::block(offsetof(R, pstuExAlarmOutInfo), kPtr)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- bypass modes ------------------------------------------------------------------

namespace {

// The order is part of the result: bypassNumber returns the position plus one, so moving a word
// changes the mode the caller receives.
const char* const kBypassWords[] = {"Bypass", "Normal", "Isolated"};

void putBypassChannels(Value& root, const char* name, int32_t count, const int32_t* channels)
{
    // With a null array or a count of 0 or less nothing is written, and the name does not appear
    // under "channels" at all. The nested objects come into being with the first element stored.
    if (channels == nullptr) return;
    for (int32_t i = 0; i < count; ++i) root["params"]["channels"][name][static_cast<unsigned>(i)] = channels[i];
}

int32_t bypassNumber(const Value& word)
{
    if (!word.isString()) return 0;
    const std::string text = word.asString();
    // The bound is the number of words in kBypassWords and must change with it. "isolated" matches
    // at i = 2 and gives 3.
    for (int32_t i = 0; i < 3; ++i)
        if (strcasecmp(text.c_str(), kBypassWords[i]) == 0) return i + 1;
    return 0;
}

void readBypassModes(const Value& list, int32_t count, const int32_t* channels, int32_t* modes)
{
    // When the reply has no array for this group, the caller's modes stay as they were; they are
    // not set to 0.
    if (channels == nullptr || modes == nullptr || !list.isArray() || list.isNull()) return;
    // The loop runs over the channels asked for, not over the reply, so modes must have room for
    // count numbers. With count 3 and the reply ["Normal"] the modes become 2, 0, 0; elements past
    // count are ignored.
    for (int32_t i = 0; i < count; ++i)
        modes[i] = static_cast<unsigned>(i) < list.size() ? bypassNumber(list[static_cast<unsigned>(i)]) : 0;
}

}  // namespace

CReqAlarmGetBypassMode::CReqAlarmGetBypassMode() : IREQ("alarm.getBypassMode"), m_bypass{}
{
    m_bypass.dwSize = sizeof m_bypass;
}

bool CReqAlarmGetBypassMode::OnSerialize(Value& root)
{
    // The channels go out in the order of the caller's arrays and the modes are read back by
    // position, so mode i belongs to channel i. The arrays must stay alive and unchanged until the
    // reply has been read.
    putBypassChannels(root, "Local", m_bypass.nLocalCount, m_bypass.pnLocal);
    putBypassChannels(root, "Extended", m_bypass.nExtendedCount, m_bypass.pnExtended);
    return true;
}

bool CReqAlarmGetBypassMode::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    const Value& params = reply["params"];
    if (!params.isObject() || params["modes"].isNull()) return false;
    const Value& modes = params["modes"];
    // Missing modes are a failure, but modes of another kind than an object end as a success with
    // nothing written.
    if (!modes.isObject()) return true;
    // A const reference is enough, since the writes go through the pointers into the caller's
    // arrays and not into m_bypass.
    const tagNET_DEVSTATE_GET_BYPASS& b = m_bypass;
    readBypassModes(modes["Local"], b.nLocalCount, b.pnLocal, b.pemLocalMode);
    readBypassModes(modes["Extended"], b.nExtendedCount, b.pnExtended, b.pemExtendedMode);
    return true;
}

void CReqAlarmGetBypassMode::InterfaceParamConvert(const tagNET_DEVSTATE_GET_BYPASS* from,
                                                   tagNET_DEVSTATE_GET_BYPASS* to)
{
    using R = tagNET_DEVSTATE_GET_BYPASS;
    constexpr uint32_t kPtr = sizeof(void*);
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(R, nLocalCount), 4),    ParamConvert::block(offsetof(R, pnLocal), kPtr),
        ParamConvert::block(offsetof(R, nExtendedCount), 4), ParamConvert::block(offsetof(R, pnExtended), kPtr),
        ParamConvert::block(offsetof(R, pemLocalMode), kPtr), ParamConvert::block(offsetof(R, pemExtendedMode), kPtr)};
    ParamConvert::Convert(from, to, kMembers);
}

// --- activated defence areas -------------------------------------------------------

namespace {

void readDefenceAreas(const Value& list, int32_t capacity, int32_t& reported, tagNET_ACTIVATEDEFENCEAREA_INFO* records)
{
    if (!list.isArray() || list.isNull()) return;
    // As with the extension channels, this is the full size of the list and may exceed the
    // capacity.
    reported = static_cast<int32_t>(list.size());
    const unsigned n = capacity <= 0 || records == nullptr ? 0u : std::min(static_cast<unsigned>(capacity), list.size());
    for (unsigned i = 0; i < n; ++i) {
        // Every record in range is written: a missing value or one of another
        // kind gives channel 0 and, through seconds 0, the all-zero time.
        const Value& entry = list[i];
        // Only the channel and the time are assigned. Anything else in the record keeps the
        // caller's value.
        records[i].nChannel = entry["Channel"].asInt();
        records[i].stuActivationTime =
            CReqAlarmGetActivateDefenceArea::GetNetTimeByUTCTime(entry["ActivationTime"].asUInt());
    }
}

}  // namespace

CReqAlarmGetActivateDefenceArea::CReqAlarmGetActivateDefenceArea()
    : IREQ("alarm.getActivateDefenceArea"), m_areas{}
{
    m_areas.dwSize = sizeof m_areas;
}

NET_TIME CReqAlarmGetActivateDefenceArea::GetNetTimeByUTCTime(uint32_t seconds)
{
    NET_TIME out{};
    // The subtraction is done in 64 bits so that a small value goes negative instead of wrapping
    // round. 28799 gives -1 and so the all-zero time, while 28800 gives 0, the start of the epoch.
    const long long local = static_cast<long long>(seconds) - 28800;
    if (local < 0) return out;
    const std::time_t t = static_cast<std::time_t>(local);
    std::tm tm{};
    // The fields depend on the time zone of the process: 86400 becomes 57600, which is 16:00 on 1
    // January 1970 where local time is UTC. localtime_r fills the local tm, so no static buffer is
    // shared between threads.
    if (localtime_r(&t, &tm) == nullptr) return out;
    // A tm counts years from 1900 and months from 0, so 124 and 0 become 2024 and 1.
    out.dwYear = static_cast<uint32_t>(tm.tm_year + 1900);
    out.dwMonth = static_cast<uint32_t>(tm.tm_mon + 1);
    out.dwDay = static_cast<uint32_t>(tm.tm_mday);
    out.dwHour = static_cast<uint32_t>(tm.tm_hour);
    out.dwMinute = static_cast<uint32_t>(tm.tm_min);
    out.dwSecond = static_cast<uint32_t>(tm.tm_sec);
    return out;
}

bool CReqAlarmGetActivateDefenceArea::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    const Value& params = reply["params"];
    // Unlike the extension channels, a reply without "params" or without either list is a success
    // here and leaves the counts alone.
    if (!params.isObject() || params.isNull()) return true;
    tagNET_ACTIVATEDEFENCEAREA& a = m_areas;
    readDefenceAreas(params["defenceAreas"], a.nAlarmInCount, a.nRetAlarmInCount, a.pstuAlarmInDefenceAreaInfo);
    readDefenceAreas(params["exDefenceAreas"], a.nExAlarmInCount, a.nRetExAlarmInCount,
                     a.pstuExAlarmInDefenceAreaInfo);
    return true;
}

void CReqAlarmGetActivateDefenceArea::InterfaceParamConvert(const tagNET_ACTIVATEDEFENCEAREA* from,
                                                            tagNET_ACTIVATEDEFENCEAREA* to)
{
    using R = tagNET_ACTIVATEDEFENCEAREA;
    constexpr uint32_t kPtr = sizeof(void*);
    // Only the pointers to the two arrays are carried over, not the records behind them.
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::block(offsetof(R, nAlarmInCount), 4),
        ParamConvert::block(offsetof(R, nRetAlarmInCount), 4),
        ParamConvert::block(offsetof(R, pstuAlarmInDefenceAreaInfo), kPtr),
        ParamConvert::block(offsetof(R, nExAlarmInCount), 4),
        ParamConvert::block(offsetof(R, nRetExAlarmInCount), 4),
        ParamConvert::block(offsetof(R, pstuExAlarmInDefenceAreaInfo), kPtr)};
    ParamConvert::Convert(from, to, kMembers);
}
