// The versioned form of the alarm linkage: one switch per channel over 1024
// channels, most switches read and written whether present or not.
#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;
using V = tagAV_CFG_EventHandler;

namespace {

constexpr int kChannels = 1024;
const char* const kPtzTypes[] = {"None", "Preset", "Tour", "Pattern"};

void readSwitches(const Json::Value& list, int32_t* switches)
{
    if (list.type() != Json::arrayValue) {
        return;
    }
    const Json::ArrayIndex n = std::min<Json::ArrayIndex>(list.size(), kChannels);
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const int64_t c = list[i].asInt64();
        if (c >= 0 && c < kChannels) {
            switches[c] = 1;
        }
    }
}

void writeSwitches(const int32_t* switches, const char* key, Json::Value& json)
{
    Json::Value list(Json::arrayValue);
    for (int c = 0; c < kChannels; ++c) {
        if (switches[c] != 0) {
            list.append(Json::Value(static_cast<Json::UInt>(c)));
        }
    }
    if (list.size() != 0) {
        json[key] = std::move(list);
    }
}

int32_t switchOf(const Json::Value& v)
{
    return v.asBool() ? 1 : 0;
}

// The entries of a list; nothing for a member that is no list.
Json::ArrayIndex entries(const Json::Value& list, Json::ArrayIndex capacity)
{
    return list.type() == Json::arrayValue ? std::min(list.size(), capacity) : 0;
}

void readTitles(const Json::Value& list, tagAV_CFG_EventTitle* titles, int32_t& count)
{
    count = static_cast<int32_t>(entries(list, 32));
    for (int32_t i = 0; i < count; ++i) {
        const Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
        tagAV_CFG_EventTitle& t = titles[i];
        cfgfix::parseText(e["Text"], t.szText, sizeof t.szText);
        GetJsonPoint(e["Point"], t.stuPoint);
        GetJsonSize(e["Size"], t.stuSize);
        GetJsonColor(e["FrontColor"], t.stuFrontColor);
        GetJsonColor(e["BackColor"], t.stuBackColor);
    }
}

void writeTitles(const tagAV_CFG_EventTitle* titles, int32_t count, const char* key, Json::Value& json)
{
    for (int32_t i = 0; i < count && i < 32; ++i) {
        const tagAV_CFG_EventTitle& t = titles[i];
        Json::Value& e = json[key][static_cast<Json::ArrayIndex>(i)];
        cfgfix::packText(e["Text"], t.szText, sizeof t.szText);
        SetJsonPoint(e["Point"], t.stuPoint);
        SetJsonSize(e["Size"], t.stuSize);
        SetJsonColor(e["FrontColor"], t.stuFrontColor);
        SetJsonColor(e["BackColor"], t.stuBackColor);
    }
}

void prepareTitle(tagAV_CFG_EventTitle& t)
{
    t.nStructSize = sizeof t;
    t.stuPoint.nStructSize = sizeof t.stuPoint;
    t.stuSize.nStructSize = sizeof t.stuSize;
    t.stuFrontColor.nStructSize = sizeof t.stuFrontColor;
    t.stuBackColor.nStructSize = sizeof t.stuBackColor;
}

}  // namespace

V* InitEventHandler(V* h)
{
    if (h == nullptr) {
        return h;
    }
    h->nStructSize = sizeof(V);
    for (AV_CFG_TimeSection& s : h->stuTimeSection) {
        s.nStructSize = sizeof s;
    }
    for (tagAV_CFG_PtzLink& l : h->stuPtzLink) {
        l.nStructSize = sizeof l;
    }
    for (int i = 0; i < 32; ++i) {
        prepareTitle(h->stuSnapshotTitle[i]);
        prepareTitle(h->stuVideoTitle[i]);
    }
    for (tagAV_CFG_TourLink& t : h->stuTour) {
        t.nStructSize = sizeof t;
    }
    return h;
}

int ParseEventHandler(const Json::Value& json, V& h)
{
    std::memset(&h, 0, sizeof h);
    InitEventHandler(&h);
    const Json::Value& week = json["TimeSection"];
    if (!week.isNull()) {
        for (Json::ArrayIndex d = 0; d < 7; ++d) {
            for (Json::ArrayIndex s = 0; s < 6; ++s) {
                const Json::Value& text = week[d][s];
                if (text.type() == Json::stringValue) {
                    GetTimeSection(text.asCString(), h.stuTimeSection[d * 6 + s]);
                }
            }
        }
    }
    h.bRecordEnable = switchOf(json["RecordEnable"]);
    readSwitches(json["RecordChannels"], h.bRecordChannel);
    if (!json["RecordLatch"].isNull()) {
        h.bRecordLatchValid = 1;
        h.nRecordLatch = json["RecordLatch"].asInt();
    }
    h.bAlarmOutEnable = switchOf(json["AlarmOutEnable"]);
    readSwitches(json["AlarmOutChannels"], h.bAlarmOutChannel);
    if (!json["AlarmOutLatch"].isNull()) {
        h.bAlarmOutLatchValid = 1;
        h.nAlarmOutLatch = json["AlarmOutLatch"].asInt();
    }
    h.bExAlarmOutEnable = switchOf(json["ExAlarmOutEnable"]);
    readSwitches(json["ExAlarmOutChannels"], h.bExAlarmOutChannel);
    h.bPtzLinkEnable = switchOf(json["PtzLinkEnable"]);
    const Json::Value& ptz = json["PtzLink"];
    if (ptz.type() == Json::arrayValue) {
        h.nPtzLinkNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(ptz.size(), kChannels));
        for (int32_t i = 0; i < h.nPtzLinkNum; ++i) {
            const Json::Value& e = ptz[static_cast<Json::ArrayIndex>(i)];
            if (e.type() != Json::arrayValue || e.size() != 5) {
                continue;
            }
            tagAV_CFG_PtzLink& l = h.stuPtzLink[i];
            const std::string name = e[0].asString();
            for (int t = 1; t < 4; ++t) {
                if (EqualNoCase(name.c_str(), kPtzTypes[t])) {
                    l.nType = t;
                }
            }
            l.nValue1 = e[1].asInt();
            l.nValue2 = e[2].asInt();
            l.nValue3 = e[3].asInt();
            l.nValue4 = e[4].asInt();
        }
    }
    h.bSnapshotEnable = switchOf(json["SnapshotEnable"]);
    readSwitches(json["SnapshotChannels"], h.bSnapshotChannel);
    if (!json["SnapshotPeriod"].isNull()) {
        h.bSnapshotPeriodValid = 1;
        h.nSnapshotPeriod = json["SnapshotPeriod"].asInt();
    }
    h.bSnapshotTitleEnable = switchOf(json["SnapshotTitleEnable"]);
    readTitles(json["SnapshotTitle"], h.stuSnapshotTitle, h.nSnapshotTitleNum);
    h.bTipEnable = switchOf(json["TipEnable"]);
    h.bMailEnable = switchOf(json["MailEnable"]);
    h.bMessageEnable = switchOf(json["MessageEnable"]);
    h.bBeepEnable = switchOf(json["BeepEnable"]);
    h.bVoiceEnable = switchOf(json["VoiceEnable"]);
    h.bLogEnable = switchOf(json["LogEnable"]);
    h.bVideoTitleEnable = switchOf(json["VideoTitleEnable"]);
    h.bMMSEnable = switchOf(json["MMSEnable"]);
    if (!json["Dejitter"].isNull()) {
        h.bDejitterValid = 1;
        h.nDejitter = json["Dejitter"].asInt();
    }
    if (!json["Delay"].isNull()) {
        h.bDelayValid = 1;
        h.nDelay = json["Delay"].asInt();
    }
    readTitles(json["VideoTitle"], h.stuVideoTitle, h.nVideoTitleNum);
    const Json::Value& tours = json["MonitorTour"];
    h.nTourNum = static_cast<int32_t>(entries(tours, 128));
    for (int32_t i = 0; i < h.nTourNum; ++i) {
        const Json::Value& e = tours[static_cast<Json::ArrayIndex>(i)];
        tagAV_CFG_TourLink& t = h.stuTour[i];
        t.bEnable = switchOf(e["Enable"]);
        if (e["Split"].type() == Json::stringValue) {
            ConvertSplitModeToInt(e["Split"].asCString(), t.emSplit);
        }
        const Json::Value& channels = e["Channels"];
        t.nChannelNum = static_cast<int32_t>(entries(channels, kChannels));
        for (int32_t c = 0; c < t.nChannelNum; ++c) {
            t.nChannels[c] = channels[static_cast<Json::ArrayIndex>(c)].asInt();
        }
    }
    const Json::Value& db = json["DB"];
    h.nDBNum = static_cast<int32_t>(entries(db, 64));
    for (int32_t i = 0; i < h.nDBNum; ++i) {
        cfgfix::parseText(db[static_cast<Json::ArrayIndex>(i)], h.szDB[i], sizeof h.szDB[i]);
    }
    cfgfix::parseText(json["JpegSummary"], h.szJpegSummary, sizeof h.szJpegSummary);
    return 1;
}

int PacketEventHandler(const V& h, Json::Value& json)
{
    Json::Value& week = json["TimeSection"];
    week = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        for (Json::ArrayIndex s = 0; s < 6; ++s) {
            SetTimeSection(week[d][s], h.stuTimeSection[d * 6 + s]);
        }
    }
    json["RecordEnable"] = h.bRecordEnable != 0;
    writeSwitches(h.bRecordChannel, "RecordChannels", json);
    if (h.bRecordLatchValid) {
        json["RecordLatch"] = h.nRecordLatch;
    }
    json["AlarmOutEnable"] = h.bAlarmOutEnable != 0;
    writeSwitches(h.bAlarmOutChannel, "AlarmOutChannels", json);
    if (h.bAlarmOutLatchValid) {
        json["AlarmOutLatch"] = h.nAlarmOutLatch;
    }
    json["ExAlarmOutEnable"] = h.bExAlarmOutEnable != 0;
    writeSwitches(h.bExAlarmOutChannel, "ExAlarmOutChannels", json);
    json["PtzLinkEnable"] = h.bPtzLinkEnable != 0;
    for (int32_t i = 0; i < h.nPtzLinkNum && i < kChannels; ++i) {
        const tagAV_CFG_PtzLink& l = h.stuPtzLink[i];
        if (l.nType < 1 || l.nType > 3) {
            continue;  // "None" is never written in this form
        }
        Json::Value& e = json["PtzLink"][static_cast<Json::ArrayIndex>(i)];
        e[0] = kPtzTypes[l.nType];
        e[1] = l.nValue1;
        e[2] = l.nValue2;
        e[3] = l.nValue3;
        e[4] = l.nValue4;
    }
    json["SnapshotEnable"] = h.bSnapshotEnable != 0;
    writeSwitches(h.bSnapshotChannel, "SnapshotChannels", json);
    if (h.bSnapshotPeriodValid) {
        json["SnapshotPeriod"] = h.nSnapshotPeriod;
    }
    json["SnapshotTitleEnable"] = h.bSnapshotTitleEnable != 0;
    writeTitles(h.stuSnapshotTitle, h.nSnapshotTitleNum, "SnapshotTitle", json);
    json["TipEnable"] = h.bTipEnable != 0;
    json["MailEnable"] = h.bMailEnable != 0;
    json["MessageEnable"] = h.bMessageEnable != 0;
    json["BeepEnable"] = h.bBeepEnable != 0;
    json["VoiceEnable"] = h.bVoiceEnable != 0;
    json["LogEnable"] = h.bLogEnable != 0;
    json["VideoTitleEnable"] = h.bVideoTitleEnable != 0;
    json["MMSEnable"] = h.bMMSEnable != 0;
    if (h.bDejitterValid) {
        json["Dejitter"] = h.nDejitter;
    }
    if (h.bDelayValid) {
        json["Delay"] = h.nDelay;
    }
    writeTitles(h.stuVideoTitle, h.nVideoTitleNum, "VideoTitle", json);
    for (int32_t i = 0; i < h.nTourNum && i < 128; ++i) {
        const tagAV_CFG_TourLink& t = h.stuTour[i];
        Json::Value& e = json["MonitorTour"][static_cast<Json::ArrayIndex>(i)];
        e["Enable"] = t.bEnable != 0;
        std::string split;
        if (ConvertSplitModeToString(t.emSplit, split) && !split.empty()) {
            e["Split"] = split;
        }
        Json::Value& channels = e["Channels"];
        channels = Json::Value(Json::arrayValue);
        for (int32_t c = 0; c < t.nChannelNum && c < kChannels; ++c) {
            channels.append(t.nChannels[c]);
        }
    }
    for (int32_t i = 0; i < h.nDBNum && i < 64; ++i) {
        cfgfix::packText(json["DB"][static_cast<Json::ArrayIndex>(i)], h.szDB[i], sizeof h.szDB[i]);
    }
    cfgfix::packText(json["JpegSummary"], h.szJpegSummary, sizeof h.szJpegSummary);
    return 1;
}

}  // namespace ConfigSdk
