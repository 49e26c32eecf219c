// Traffic flow statistics ("TrafficFlowStat"): up to 8 entries in the
// record and more in the caller's overflow array, each with a detection
// region and two flow alarms with their sections and linkage.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AnalyseRules.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Converts flow statistics between the device's JSON and a record with 8 built-in entries plus an
// overflow array owned by the caller. The parse entry goes through readTrafficFlowstat to
// ParseTrafficFlowstatRule, which spreads the "Config" list over both stores; TrafficFlowstatParse
// fills one entry and uses this function for its two alarms. The packet entry runs the other way
// and skips entries whose bEnableValid is 0. The overflow pointer and nMaxExTrafficFlowstat have
// to be set before parsing, since they decide whether entries past the eighth are kept.
void readFlowAlarm(const Json::Value& v, tagCFG_TRAFFIC_FLOWSTAT_ALARM_INFO& a)
{
    // These members are read without a presence test. A missing key yields a null value, which
    // reads as false or 0, so a partial alarm object resets what it doesn't name.
    a.bEnable = v["Enable"].asBool() ? 1 : 0;
    a.nDelay = v["Delay"].asInt();
    a.nLimit = v["Limit"].asInt();
    a.nPeriod = v["Period"].asInt();
    a.nRestore = v["Restore"].asInt();
    a.nInterval = v["Interval"].asInt();
    a.nReportTimes = v["ReportTimes"].asInt();
    const Json::Value& days = v["EventHandler"]["TimeSection"];
    // Both limits are the dimensions of stuTimeSection: 7 days of 10 sections. Surplus days or
    // sections are ignored, and a slot that is no string keeps its former section.
    for (Json::ArrayIndex d = 0; d < days.size() && d < 7; ++d) {
        for (Json::ArrayIndex s = 0; s < days[d].size() && s < 10; ++s) {
            if (days[d][s].isString()) {
                getTimeScheduleFromStr(a.stuTimeSection[d][s], days[d][s].asCString());
            }
        }
    }
    ParseStrtoEventHandle(v["EventHandler"], &a.stuEventHandler);
}

void writeFlowAlarm(const tagCFG_TRAFFIC_FLOWSTAT_ALARM_INFO& a, Json::Value& v)
{
    v["Enable"] = a.bEnable != 0;
    v["Delay"] = a.nDelay;
    v["Period"] = a.nPeriod;
    v["Limit"] = a.nLimit;
    v["Restore"] = a.nRestore;
    v["Interval"] = a.nInterval;
    v["ReportTimes"] = a.nReportTimes;
    BuildEventHandletoStr(&a.stuEventHandler, v["EventHandler"]);
    // Follows the handler because both write into the same "EventHandler" object; this way
    // TimeSection ends up with the alarm's own table. The table is passed flat, so 7 and 10 have
    // to match its declared size.
    SetJsonTimeSchedule(v["EventHandler"]["TimeSection"], &a.stuTimeSection[0][0], 7, 10);
}

}  // namespace

// Fills one entry, built-in or overflow alike. Absent keys leave their members alone, but an alarm
// object that is present is rewritten as a whole by readFlowAlarm.
void TrafficFlowstatParse(const Json::Value& e, tagCFG_TRAFFIC_FLOWSTAT_INFO_CHNL* entry)
{
    if (entry == nullptr) {
        return;
    }
    if (detail::Present(e["Enable"])) {
        // Marks that the device sent the switch. The packet entry writes only entries with this
        // mark.
        entry->bEnableValid = 1;
        entry->bEnable = e["Enable"].asBool() ? 1 : 0;
    }
    if (detail::Present(e["PresetID"])) {
        entry->nPresetID = e["PresetID"].asInt();
    }
    detail::TextIfPresent(e["StatName"], entry->szStatName);
    if (detail::Present(e["DetectRegion"])) {
        // Passes at most 20 points, the limit that the packet side also puts on this region.
        detail::ParsePolygonPoints(e["DetectRegion"],
                                   static_cast<int>(std::min<Json::ArrayIndex>(e["DetectRegion"].size(), 20)),
                                   entry->stuDetectRegion, &entry->nDetectRegionPoint);
    }
    if (detail::Present(e["FlowUpperAlarm"])) {
        readFlowAlarm(e["FlowUpperAlarm"], entry->stuAlarmUpperInfo);
    }
    if (detail::Present(e["FlowLowerAlarm"])) {
        readFlowAlarm(e["FlowLowerAlarm"], entry->stuAlarmLowerInfo);
    }
}

void TrafficFlowstatPacket(Json::Value& table, const tagCFG_TRAFFIC_FLOWSTAT_INFO_CHNL* entry, uint32_t index)
{
    if (entry == nullptr) {
        return;
    }
    // The index is the entry's place in "Config"; indexing creates the list and the element when
    // they aren't there yet.
    Json::Value& e = table["Config"][index];
    e["Enable"] = entry->bEnable != 0;
    e["PresetID"] = entry->nPresetID;
    writeFlowAlarm(entry->stuAlarmUpperInfo, e["FlowUpperAlarm"]);
    writeFlowAlarm(entry->stuAlarmLowerInfo, e["FlowLowerAlarm"]);
    e["StatName"] = detail::Str(entry->szStatName);
    detail::PacketPolygonPoints(entry->stuDetectRegion, detail::Capped(entry->nDetectRegionPoint, 20),
                                e["DetectRegion"]);
}

void ParseTrafficFlowstatRule(const Json::Value& t, tagCFG_TRAFFIC_FLOWSTAT_INFO* info)
{
    if (info == nullptr) {
        return;
    }
    if (detail::Present(t["Period"])) {
        info->bPeriodValid = 1;
        info->nPeriod = t["Period"].asInt();
    }
    const Json::Value& config = t["Config"];
    const Json::ArrayIndex n = config.size();
    // The first 8 entries go into the record itself; this count never exceeds 8 even when the list
    // is longer.
    info->nTrafficFlowstatNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(n, 8));
    for (int i = 0; i < info->nTrafficFlowstatNum; ++i) {
        TrafficFlowstatParse(config[i], &info->stuTrafficFlowstat[i]);
    }
    // Entered from the ninth entry on, and only if the caller announced some capacity. Otherwise
    // nRetExTrafficFlowstat keeps the value it had.
    if (n >= 9 && info->nMaxExTrafficFlowstat != 0) {
        // With 12 entries and a capacity of 3, min(3, 12 - 8) gives 3: entries 8 to 10 are stored
        // and entry 11 is dropped. The 64-bit type lets the signed capacity and the unsigned list
        // size be compared without a wrap.
        info->nRetExTrafficFlowstat = static_cast<int32_t>(
            std::min<int64_t>(info->nMaxExTrafficFlowstat, static_cast<int64_t>(n) - 8));
        if (info->pstuExTrafficFlowstat != nullptr) {
            for (int i = 0; i < info->nRetExTrafficFlowstat; ++i) {
                TrafficFlowstatParse(config[8 + i], &info->pstuExTrafficFlowstat[i]);
            }
        }
    }
}

namespace {

// Nothing is cleared: the caller's overflow array and capacity stay.
void readTrafficFlowstat(const Json::Value& t, tagCFG_TRAFFIC_FLOWSTAT_INFO& info)
{
    ParseTrafficFlowstatRule(t, &info);
}

}  // namespace

// "result" is not looked at (an error answer without a table is refused:
// read as nothing it would report the device's failure as success); a
// missing table fills nothing and succeeds; the returned length is never
// written.
CONFIGSDK_OBJECT_ANSWER_RULE(VideoAnalyse_TrafficFlowstat_Parse, tagCFG_TRAFFIC_FLOWSTAT_INFO,
                             (AnswerRule{.missing = Missing::Passes, .untested = true, .keepReturnedLength = true}),
                             readTrafficFlowstat)

int VideoAnalyse_TrafficFlowstat_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_TRAFFIC_FLOWSTAT_INFO)) {
        return 0;
    }
    const auto& info = *static_cast<const tagCFG_TRAFFIC_FLOWSTAT_INFO*>(in);
    // Made an object at once, so a record with nothing marked valid writes {} rather than null.
    Json::Value doc(Json::objectValue);
    if (info.bPeriodValid != 0) {
        doc["Period"] = info.nPeriod;
    }
    const int count = detail::Capped(info.nTrafficFlowstatNum, 8);
    for (int i = 0; i < count; ++i) {
        // A skipped entry doesn't move the later ones up: if only entry 2 is marked, it still goes
        // to Config[2], and the places before it are null.
        if (info.stuTrafficFlowstat[i].bEnableValid != 0) {
            TrafficFlowstatPacket(doc, &info.stuTrafficFlowstat[i], static_cast<uint32_t>(i));
        }
    }
    // Overflow entries count only once the 8 built-in ones are in use. A count above the announced
    // capacity writes none of them, which keeps the loop inside the caller's array.
    if (info.nTrafficFlowstatNum >= 8 && info.nRetExTrafficFlowstat >= 1 &&
        info.nRetExTrafficFlowstat <= info.nMaxExTrafficFlowstat && info.pstuExTrafficFlowstat != nullptr) {
        for (int i = 0; i < info.nRetExTrafficFlowstat; ++i) {
            if (info.pstuExTrafficFlowstat[i].bEnableValid != 0) {
                // The overflow array continues the list, so its first entry becomes Config[8],
                // mirroring the offset used when parsing.
                TrafficFlowstatPacket(doc, &info.pstuExTrafficFlowstat[i], static_cast<uint32_t>(8 + i));
            }
        }
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
