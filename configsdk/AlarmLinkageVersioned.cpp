// The versioned form of the alarm linkage: one switch per channel over 1024
// channels, most switches read and written whether present or not.
#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/AlarmLinkageTable.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;
using V = tagAV_CFG_EventHandler;

namespace {

constexpr int kChannels = 1024;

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
    auto* record = reinterpret_cast<uint8_t*>(&h);
    Linkage::ReadRows(Linkage::Dialect::Versioned, json, record);
    Linkage::ReadPtzLinks(Linkage::Dialect::Versioned, json, record);
    readTitles(json["SnapshotTitle"], h.stuSnapshotTitle, h.nSnapshotTitleNum);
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
    const auto* record = reinterpret_cast<const uint8_t*>(&h);
    Linkage::WriteRows(Linkage::Dialect::Versioned, record, json);
    Linkage::WritePtzLinks(Linkage::Dialect::Versioned, record, json);
    writeTitles(h.stuSnapshotTitle, h.nSnapshotTitleNum, "SnapshotTitle", json);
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
