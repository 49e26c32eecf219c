#include "configsdk/AlarmLinkage.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "configsdk/AlarmLinkageTable.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;
using H = tagCFG_ALARM_MSG_HANDLE;

namespace {

// --- names

const char* const kDoorOperations[] = {"", "Auto", "Open", "Close", "OpenAlways", "CloseAlways"};

bool equalNoCase(const std::string& a, const char* b)
{
    return EqualNoCase(a.c_str(), b);
}

template <typename T>
void readInt(const Json::Value& v, T& field)
{
    field = static_cast<T>(v.asInt());
}

// --- titles

void readTitles(const Json::Value& list, tagCFG_LINK_TITLE* titles, int capacity, int32_t& count)
{
    count = static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), static_cast<Json::ArrayIndex>(capacity)));
    for (int32_t i = 0; i < count; ++i) {
        const Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
        tagCFG_LINK_TITLE& t = titles[i];
        cfgfix::parseText(e["Text"], t.szText, sizeof t.szText);
        GetJsonPoint(e["Point"], t.stuPoint);
        GetJsonSize(e["Size"], t.stuSize);
        GetJsonColor(e["FrontColor"], t.stuFrontColor);
        GetJsonColor(e["BackColor"], t.stuBackColor);
    }
}

void writeTitles(const tagCFG_LINK_TITLE* titles, int32_t count, int capacity, Json::Value& out)
{
    out = Json::Value(Json::arrayValue);
    for (int32_t i = 0; i < count && i < capacity; ++i) {
        const tagCFG_LINK_TITLE& t = titles[i];
        Json::Value& e = out[static_cast<Json::ArrayIndex>(i)];
        cfgfix::packText(e["Text"], t.szText, sizeof t.szText);
        SetJsonPoint(e["Point"], t.stuPoint);
        SetJsonSize(e["Size"], t.stuSize);
        SetJsonColor(e["FrontColor"], t.stuFrontColor);
        SetJsonColor(e["BackColor"], t.stuBackColor);
    }
}

void readSections(const Json::Value& json, tagCFG_TIME_SECTION (&sections)[7][6])
{
    const Json::Value& week = json["TimeSection"];
    if (week.isNull()) {
        return;
    }
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        for (Json::ArrayIndex s = 0; s < 6; ++s) {
            const Json::Value& text = week[d][s];
            if (text.type() == Json::stringValue) {
                const char* t = text.asCString();
                if (!Kit::ReadUsualSection(t, sections[d][s])) {
                    GetTimeSection(t, sections[d][s]);
                }
            }
        }
    }
}

}  // namespace

// --- full form

int ParseF6StrtoEventHandle(const Json::Value& json, H* out)
{
    if (out == nullptr) {
        return 0;
    }
    H& h = *out;
    Linkage::ReadRows(Linkage::Dialect::Full, json, reinterpret_cast<uint8_t*>(out));
    Linkage::ReadPtzLinks(Linkage::Dialect::Full, json, reinterpret_cast<uint8_t*>(out));
    if (!json["SDK_RecordChannel"].isNull()) {
        readInt(json["SDK_RecordChannel"], h.nChannelCount);
    }
    if (!json["SDK_AlarmOutChannel"].isNull()) {
        readInt(json["SDK_AlarmOutChannel"], h.nAlarmOutCount);
    }
    const Json::Value& snapTitles = json["SnapshotTitle"];
    if (snapTitles.type() == Json::arrayValue) {
        h.bSnapshotTitleValid = 1;
        readTitles(snapTitles, h.stuSnapshotTitle, 256, h.nSnapshotTitleNum);
    }
    const Json::Value& mail = json["MailDetail"];
    if (!mail.isNull()) {
        h.bMailDetailValid = 1;
        const std::string type = mail["AttachmentType"].asString();
        if (equalNoCase(type, "video")) {
            h.stuMailDetail.emAttachmentType = 1;
        } else if (equalNoCase(type, "picture")) {
            h.stuMailDetail.emAttachmentType = 0;
        }
        readInt(mail["MaxSize"], h.stuMailDetail.nMaxSize);
        readInt(mail["MaxTimeLength"], h.stuMailDetail.nMaxTimeLength);
    }
    const Json::Value& videoTitles = json["VideoTitle"];
    if (videoTitles.type() == Json::arrayValue) {
        h.bVideoTitleValid = 1;
        readTitles(videoTitles, h.stuVideoTitle, 256, h.nVideoTitleNum);
    }
    const Json::Value& tours = json["MonitorTour"];
    if (tours.type() == Json::arrayValue) {
        h.bMonitorTourValid = 1;
        h.nMonitorTourNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(tours.size(), 256));
        for (int32_t i = 0; i < h.nMonitorTourNum; ++i) {
            const Json::Value& e = tours[static_cast<Json::ArrayIndex>(i)];
            tagCFG_LINK_MONITOR_TOUR& t = h.stuMonitorTour[i];
            t.bEnable = e["Enable"].asBool() ? 1 : 0;
            if (e["Split"].type() == Json::stringValue) {
                ConvertSplitModeToInt(e["Split"].asCString(), t.emSplit);
            }
            const Json::Value& channels = e["Channels"];
            t.nChannelNum = channels.type() == Json::arrayValue
                                ? static_cast<int32_t>(std::min<Json::ArrayIndex>(channels.size(), 256))
                                : 0;
            for (int32_t c = 0; c < t.nChannelNum; ++c) {
                readInt(channels[static_cast<Json::ArrayIndex>(c)], t.nChannels[c]);
            }
        }
    }
    const Json::Value& db = json["DB"];
    if (!db.isNull()) {
        h.bDBValid = 1;
        h.nDBNum = db.type() == Json::arrayValue ? static_cast<int32_t>(std::min<Json::ArrayIndex>(db.size(), 64)) : 0;
        for (int32_t i = 0; i < h.nDBNum; ++i) {
            cfgfix::parseText(db[static_cast<Json::ArrayIndex>(i)], h.szDB[i], sizeof h.szDB[i]);
        }
    }
    if (!json["JpegSummary"].isNull()) {
        h.bJpegSummaryValid = 1;
        cfgfix::parseText(json["JpegSummary"], h.szJpegSummary, sizeof h.szJpegSummary);
    }
    const Json::Value& doors = json["AccessControls"];
    if (doors.type() == Json::arrayValue) {
        h.bAccessControlsValid = 1;
        h.nAccessControlNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(doors.size(), 8));
        for (int32_t i = 0; i < h.nAccessControlNum; ++i) {
            const Json::Value& e = doors[static_cast<Json::ArrayIndex>(i)];
            int32_t op = 0;
            const std::string name = e["Operation"].asString();
            for (int k = 1; k < 6; ++k) {
                if (name == kDoorOperations[k]) {
                    op = k;
                }
            }
            h.emAccessControlOperation[i] = op;
        }
    }
    const Json::Value& voiceFile = json["Voice"]["AudioFileName"];
    if (!voiceFile.isNull()) {
        h.bVoiceValid = 1;
        cfgfix::parseText(voiceFile, h.szAudioFileName, sizeof h.szAudioFileName);
    }
    const Json::Value& talk = json["Talkback"];
    if (!talk.isNull()) {
        h.bTalkbackValid = 1;
        if (!talk["CallEnable"].isNull()) {
            h.stuTalkback.bCallEnable = talk["CallEnable"].asBool() ? 1 : 0;
        }
        if (talk["Caller"].asString() == "Device") {
            h.stuTalkback.emCaller = 0;
        }
        if (talk["CallProtocol"].asString() == "Cellular") {
            h.stuTalkback.emCallProtocol = 0;
        }
    }
    const Json::Value& pstn = json["PSTNAlarmServer"];
    if (!pstn.isNull()) {
        h.bPSTNAlarmServerValid = 1;
        if (!pstn["NeedReport"].isNull()) {
            h.stuPSTNAlarmServer.bNeedReport = pstn["NeedReport"].asBool() ? 1 : 0;
        }
        const Json::Value& dest = pstn["Destination"];
        if (dest.type() == Json::arrayValue) {
            h.stuPSTNAlarmServer.nDestinationNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(dest.size(), 8));
            for (int32_t i = 0; i < h.stuPSTNAlarmServer.nDestinationNum; ++i) {
                h.stuPSTNAlarmServer.byDestination[i] =
                    static_cast<uint8_t>(dest[static_cast<Json::ArrayIndex>(i)].asUInt64() & 0xFF);
            }
        }
    }
    return 1;
}

int BuildEventHandletoF6Str(const H* in, Json::Value& json)
{
    if (in == nullptr) {
        return 0;
    }
    const H& h = *in;
    if (json.type() != Json::objectValue) {
        json = Json::Value(Json::objectValue);
    }
    Linkage::WriteRows(Linkage::Dialect::Full, reinterpret_cast<const uint8_t*>(in), json);
    Linkage::WritePtzLinks(Linkage::Dialect::Full, reinterpret_cast<const uint8_t*>(in), json);
    if (h.bSnapshotTitleValid) {
        writeTitles(h.stuSnapshotTitle, h.nSnapshotTitleNum, 256, json["SnapshotTitle"]);
    }
    if (h.bMailDetailValid) {
        Json::Value& mail = json["MailDetail"];
        if (h.stuMailDetail.emAttachmentType == 0 || h.stuMailDetail.emAttachmentType == 1) {
            mail["AttachmentType"] = h.stuMailDetail.emAttachmentType == 1 ? "video" : "picture";
        }
        mail["MaxSize"] = h.stuMailDetail.nMaxSize;
        mail["MaxTimeLength"] = h.stuMailDetail.nMaxTimeLength;
    }
    if (h.bVideoTitleValid) {
        writeTitles(h.stuVideoTitle, h.nVideoTitleNum, 256, json["VideoTitle"]);
    }
    if (h.bMonitorTourValid) {
        Json::Value& list = json["MonitorTour"];
        list = Json::Value(Json::arrayValue);
        for (int32_t i = 0; i < h.nMonitorTourNum && i < 256; ++i) {
            const tagCFG_LINK_MONITOR_TOUR& t = h.stuMonitorTour[i];
            Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
            e["Enable"] = t.bEnable != 0;
            std::string split;
            if (ConvertSplitModeToString(t.emSplit, split) && !split.empty()) {
                e["Split"] = split;
            }
            Json::Value& channels = e["Channels"];
            channels = Json::Value(Json::arrayValue);
            for (int32_t c = 0; c < t.nChannelNum && c < 256; ++c) {
                channels.append(t.nChannels[c]);
            }
        }
    }
    if (h.bDBValid) {
        Json::Value& list = json["DB"];
        list = Json::Value(Json::arrayValue);
        for (int32_t i = 0; i < h.nDBNum && i < 64; ++i) {
            cfgfix::packText(list[static_cast<Json::ArrayIndex>(i)], h.szDB[i], sizeof h.szDB[i]);
        }
    }
    if (h.bJpegSummaryValid) {
        cfgfix::packText(json["JpegSummary"], h.szJpegSummary, sizeof h.szJpegSummary);
    }
    if (h.bAccessControlsValid) {
        Json::Value& list = json["AccessControls"];
        list = Json::Value(Json::arrayValue);
        for (int32_t i = 0; i < h.nAccessControlNum && i < 8; ++i) {
            const int32_t op = h.emAccessControlOperation[i];
            if (op >= 1 && op <= 5) {
                list[static_cast<Json::ArrayIndex>(i)]["Operation"] = kDoorOperations[op];
            } else if (op == 0) {
                list[static_cast<Json::ArrayIndex>(i)]["Operation"] = Json::Value();
            } else {
                list[static_cast<Json::ArrayIndex>(i)] = Json::Value();
            }
        }
    }
    if (h.bVoiceValid) {
        cfgfix::packText(json["Voice"]["AudioFileName"], h.szAudioFileName, sizeof h.szAudioFileName);
    }
    if (h.bTalkbackValid) {
        Json::Value& talk = json["Talkback"];
        talk["CallEnable"] = h.stuTalkback.bCallEnable != 0;
        talk["Caller"] = h.stuTalkback.emCaller == 0 ? Json::Value("Device") : Json::Value();
        talk["CallProtocol"] = h.stuTalkback.emCallProtocol == 0 ? Json::Value("Cellular") : Json::Value();
    }
    if (h.bPSTNAlarmServerValid) {
        Json::Value& pstn = json["PSTNAlarmServer"];
        pstn["NeedReport"] = h.stuPSTNAlarmServer.bNeedReport != 0;
        for (int32_t i = 0; i < h.stuPSTNAlarmServer.nDestinationNum && i < 8; ++i) {
            pstn["Destination"][static_cast<Json::ArrayIndex>(i)] = h.stuPSTNAlarmServer.byDestination[i];
        }
    }
    return 1;
}

int ParseEventHandler(const Json::Value& json, H& handler, tagCFG_TIME_SECTION (&sections)[7][6])
{
    std::memset(&handler, 0, sizeof handler);
    std::memset(sections, 0, sizeof sections);
    return ParseClearedEventHandler(json, handler, sections);
}

int ParseClearedEventHandler(const Json::Value& json, H& handler, tagCFG_TIME_SECTION (&sections)[7][6])
{
    readSections(json, sections);
    return ParseF6StrtoEventHandle(json, &handler);
}

int PacketEventHandler(const H& handler, const tagCFG_TIME_SECTION (&sections)[7][6], Json::Value& json)
{
    Json::Value& week = json["TimeSection"];
    week = Json::Value(Json::arrayValue);
    for (Json::ArrayIndex d = 0; d < 7; ++d) {
        for (Json::ArrayIndex s = 0; s < 6; ++s) {
            Json::Value& text = week[d][s];
            if (!Kit::WriteUsualSection(sections[d][s], text)) {
                SetTimeSection(text, sections[d][s]);
            }
        }
    }
    return BuildEventHandletoF6Str(&handler, json);
}

int ParseEventHandler(const Json::Value& json, __CFG_UNION_EVENT_HANDLE* out)
{
    return out == nullptr ? 0 : ParseEventHandler(json, out->stuEventHandler, out->stuTimeSection);
}

int PacketEventHandler(const __CFG_UNION_EVENT_HANDLE* in, Json::Value& json)
{
    return in == nullptr ? 0 : PacketEventHandler(in->stuEventHandler, in->stuTimeSection, json);
}

// --- classic form

void ParseStrtoEventHandle(const Json::Value& json, H* out)
{
    if (out == nullptr) {
        return;
    }
    H& h = *out;
    std::memset(out, 0, sizeof *out);
    Linkage::ReadRows(Linkage::Dialect::Classic, json, reinterpret_cast<uint8_t*>(out));
    Linkage::ReadPtzLinks(Linkage::Dialect::Classic, json, reinterpret_cast<uint8_t*>(out));
    const Json::Value& split = json["TourSplit"];
    if (!split.isNull()) {
        h.bTourSplitValid = 1;
        h.emTourSplit = equalNoCase(split.asString(), "Split8") ? 1 : 0;
    }
    const Json::Value& titles = json["SnapshotTitle"];
    if (titles.type() == Json::arrayValue) {
        readTitles(titles, h.stuSnapshotTitle, 256, h.nSnapshotTitleNum);
    }
    const Json::Value& week = json["TimeSection"];
    if (week.type() == Json::arrayValue) {
        GetJsonTimeSchedule(week, h.stuTimeSchedule);
    }
}

void BuildEventHandletoStr(const H* in, Json::Value& json)
{
    if (in == nullptr) {
        return;
    }
    const H& h = *in;
    if (json.type() != Json::objectValue) {
        json = Json::Value(Json::objectValue);
    }
    Linkage::WriteRows(Linkage::Dialect::Classic, reinterpret_cast<const uint8_t*>(in), json);
    Linkage::WritePtzLinks(Linkage::Dialect::Classic, reinterpret_cast<const uint8_t*>(in), json);
    for (int32_t i = 0; i < h.nSnapshotTitleNum && i < 256; ++i) {
        const tagCFG_LINK_TITLE& t = h.stuSnapshotTitle[i];
        Json::Value& e = json["SnapshotTitle"][static_cast<Json::ArrayIndex>(i)];
        SetJsonColor(e["FrontColor"], t.stuFrontColor);
        SetJsonColor(e["BackColor"], t.stuBackColor);
        SetJsonSize(e["Size"], t.stuSize);
        SetJsonPoint(e["Point"], t.stuPoint);
        cfgfix::packText(e["Text"], t.szText, sizeof t.szText);
    }
}

}  // namespace ConfigSdk
