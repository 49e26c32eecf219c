#include "configsdk/AlarmLinkage.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "configsdk/ConfigTable.h"
#include "configsdk/FieldKit.h"
#include "configsdk/JsonHelpers.h"
#include "netsdk/requests/ConfigFixWalker.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;
using H = tagCFG_ALARM_MSG_HANDLE;

namespace {

// --- the scalar and channel-list members of the linkage, one row each, with
// what each form does with them

enum Kind : uint8_t { Switch, Integer, Mask };
enum Mode : uint8_t {
    Read = 1,            // read when present, setting the valid flag
    ReadAlways = 2,      // flag set and value read whether present or not
    Write = 4,           // written when the valid flag is set
    AsNumber = 8,        // a switch read as a number: its integer is not 0
    NullWhenEmpty = 16,  // a list with no channel written as null (else left out)
};

struct LinkRow {
    const char* key;
    uint32_t member;
    uint32_t flag;
    Kind kind;
    uint8_t full;     // modes of the full form
    uint8_t classic;  // modes of the classic form
};

#define LINK(key, member, flag, kind, full, classic)                     \
    LinkRow                                                              \
    {                                                                    \
        key, offsetof(H, member), offsetof(H, flag), kind, full, classic \
    }

constexpr uint8_t RW = Read | Write;
constexpr uint8_t RWN = Read | Write | AsNumber;

// Masks first, in the order the classic form writes them.
const LinkRow kLinkRows[] = {
    LINK("RecordChannels", dwRecordChannels, bRecordChannelsValid, Mask, RW, RW),
    LINK("TourChannels", dwTourChannels, bTourChannelsValid, Mask, 0, RW),
    LINK("SnapshotChannels", dwSnapshotChannels, bSnapshotChannelsValid, Mask, RW, RW),
    LINK("MatrixChannels", dwMatrixChannels, bMatrixChannelsValid, Mask, 0, RW),
    LINK("AlarmOutChannels", dwAlarmOutChannels, bAlarmOutChannelsValid, Mask, RW | NullWhenEmpty, RW),
    LINK("ExAlarmOutChannels", dwExAlarmOutChannels, bExAlarmOutChannelsValid, Mask, RW | NullWhenEmpty, Write),
    LINK("RecordEnable", bRecordEnable, bRecordEnableValid, Switch, ReadAlways | Write, RWN),
    LINK("RecordLatch", nRecordLatch, bRecordLatchValid, Integer, RW, RW),
    LINK("AlarmOutEnable", bAlarmOutEnable, bAlarmOutEnableValid, Switch, ReadAlways | Write, RWN),
    LINK("ExAlarmOutEnable", bExAlarmOutEnable, bExAlarmOutEnableValid, Switch, RW, Write),
    LINK("AlarmOutLatch", nAlarmOutLatch, bAlarmOutLatchValid, Integer, RW, RW),
    LINK("PtzLinkEnable", bPtzLinkEnable, bPtzLinkEnableValid, Switch, RW, RW),
    LINK("TourEnable", bTourEnable, bTourEnableValid, Switch, 0, RW),
    LINK("SnapshotEnable", bSnapshotEnable, bSnapshotEnableValid, Switch, RW, RW),
    LINK("SnapshotPeriod", nSnapshotPeriod, bSnapshotPeriodValid, Integer, RW, RW),
    LINK("SnapshotTimes", nSnapshotTimes, bSnapshotTimesValid, Integer, RW, RW),
    LINK("SnapshotTitleEnable", bSnapshotTitleEnable, bSnapshotTitleEnableValid, Switch, RW, RWN),
    LINK("TipEnable", bTipEnable, bTipEnableValid, Switch, RW, RWN),
    LINK("MailEnable", bMailEnable, bMailEnableValid, Switch, RW, RWN),
    LINK("MessageEnable", bMessageEnable, bMessageEnableValid, Switch, RW, RWN),
    LINK("BeepEnable", bBeepEnable, bBeepEnableValid, Switch, RW, RWN),
    LINK("VoiceEnable", bVoiceEnable, bVoiceEnableValid, Switch, RW, RWN),
    LINK("MatrixEnable", bMatrixEnable, bMatrixEnableValid, Switch, 0, RWN),
    LINK("Dejitter", nDejitter, bDejitterValid, Integer, RW, RW),
    LINK("LogEnable", bLogEnable, bLogEnableValid, Switch, RW, RWN),
    LINK("Delay", nDelay, bDelayValid, Integer, RW, RW),
    LINK("OnVideoMessageEn", bOnVideoMessageEn, bOnVideoMessageEnValid, Switch, 0, Write),
    LINK("VideoTitleEnable", bVideoTitleEnable, bVideoTitleEnableValid, Switch, RW, Read | AsNumber),
    LINK("MMSEnable", bMMSEnable, bMMSEnableValid, Switch, RW, RWN),
    LINK("MessageToNetEnable", bMessageToNetEnable, bMessageToNetEnableValid, Switch, 0, RWN),
    LINK("FlashEnable", bFlashEnable, bFlashEnableValid, Switch, RW, 0),
    LINK("FlashLatch", nFlashLatch, bFlashLatchValid, Integer, RW, 0),
    LINK("AlarmBellEnable", bAlarmBellEnable, bAlarmBellEnableValid, Switch, RW, 0),
    LINK("AlarmBellLatch", nAlarmBellLatch, bAlarmBellLatchValid, Integer, RW, 0),
    LINK("AccessControlEnable", bAccessControlEnable, bAccessControlEnableValid, Switch, RW, 0),
};
#undef LINK

constexpr int kMaskChannels = 512;

void readMask(const Json::Value& list, uint32_t* words, int channels)
{
    if (list.type() != Json::arrayValue) {
        return;
    }
    const Json::ArrayIndex n = std::min<Json::ArrayIndex>(list.size(), static_cast<Json::ArrayIndex>(channels));
    for (Json::ArrayIndex i = 0; i < n; ++i) {
        const int64_t c = list[i].asInt64();
        if (c >= 0 && c < channels) {
            words[c / 32] |= 1u << (c % 32);
        }
    }
}

// The channels whose bits are set, ascending; false when none.
bool writeMask(const uint32_t* words, int channels, Json::Value& out)
{
    Json::Value list(Json::arrayValue);
    for (int w = 0; w < channels / 32; ++w) {
        for (uint32_t bits = words[w]; bits != 0; bits &= bits - 1) {
            list.append(Json::Value(static_cast<Json::UInt>(32 * w + std::countr_zero(bits))));
        }
    }
    if (list.size() == 0) {
        return false;
    }
    out = std::move(list);
    return true;
}

void readRows(const Json::Value& json, uint8_t* h, bool classic)
{
    for (const LinkRow& r : kLinkRows) {
        const uint8_t mode = classic ? r.classic : r.full;
        const Json::Value& v = json[r.key];
        if (mode & ReadAlways) {
            h[r.flag] = 1;
            h[r.member] = v.asBool() ? 1 : 0;
            continue;
        }
        if (!(mode & Read) || v.isNull()) {
            continue;
        }
        if (r.kind == Mask) {
            if (!classic && v.type() != Json::arrayValue) {
                continue;  // the full form reads only a list
            }
            h[r.flag] = 1;
            uint32_t words[16];
            std::memcpy(words, h + r.member, sizeof words);
            readMask(v, words, kMaskChannels);
            std::memcpy(h + r.member, words, sizeof words);
            continue;
        }
        h[r.flag] = 1;
        if (r.kind == Integer) {
            const int32_t n = v.asInt();
            std::memcpy(h + r.member, &n, sizeof n);
        } else {
            h[r.member] = ((mode & AsNumber) ? v.asInt() != 0 : v.asBool()) ? 1 : 0;
        }
    }
}

void writeRows(const uint8_t* h, Json::Value& json, bool classic)
{
    for (const LinkRow& r : kLinkRows) {
        const uint8_t mode = classic ? r.classic : r.full;
        if (!(mode & Write) || h[r.flag] == 0) {
            continue;
        }
        if (r.kind == Mask) {
            uint32_t words[16];
            std::memcpy(words, h + r.member, sizeof words);
            Json::Value list;
            if (writeMask(words, kMaskChannels, list)) {
                json[r.key] = std::move(list);
            } else if (mode & NullWhenEmpty) {
                json[r.key] = Json::Value();
            }
        } else if (r.kind == Integer) {
            int32_t n = 0;
            std::memcpy(&n, h + r.member, sizeof n);
            json[r.key] = n;
        } else {
            json[r.key] = h[r.member] != 0;
        }
    }
}

// --- names

const char* const kPtzTypes[] = {"None", "Preset", "Tour", "Pattern"};
const char* const kDoorOperations[] = {"", "Auto", "Open", "Close", "OpenAlways", "CloseAlways"};

bool equalNoCase(const std::string& a, const char* b)
{
    return EqualNoCase(a.c_str(), b);
}

int ptzTypeOf(const Json::Value& v, bool noneCounts)
{
    const std::string name = v.asString();
    for (int t = noneCounts ? 0 : 1; t < 4; ++t) {
        if (equalNoCase(name, kPtzTypes[t])) {
            return t;
        }
    }
    return 0;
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
    readRows(json, reinterpret_cast<uint8_t*>(out), false);
    if (!json["SDK_RecordChannel"].isNull()) {
        readInt(json["SDK_RecordChannel"], h.nChannelCount);
    }
    if (!json["SDK_AlarmOutChannel"].isNull()) {
        readInt(json["SDK_AlarmOutChannel"], h.nAlarmOutCount);
    }
    const Json::Value& ptz = json["PtzLink"];
    if (ptz.type() == Json::arrayValue) {
        h.bPtzLinkExValid = 1;
        h.nPtzLinkExNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(ptz.size(), 256));
        for (int32_t i = 0; i < h.nPtzLinkExNum; ++i) {
            const Json::Value& e = ptz[static_cast<Json::ArrayIndex>(i)];
            if (e.type() != Json::arrayValue || e.size() != 5) {
                continue;
            }
            tagCFG_LINK_PTZ_EX_ITEM& l = h.stuPtzLinkEx[i];
            l.nType = ptzTypeOf(e[0], false);
            readInt(e[1], l.nValue1);
            readInt(e[2], l.nValue2);
            readInt(e[3], l.nValue3);
            readInt(e[4], l.nValue4);
        }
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
    writeRows(reinterpret_cast<const uint8_t*>(in), json, false);
    if (h.bPtzLinkExValid) {
        Json::Value& list = json["PtzLink"];
        list = Json::Value(Json::arrayValue);
        for (int32_t i = 0; i < h.nPtzLinkExNum && i < 256; ++i) {
            const tagCFG_LINK_PTZ_EX_ITEM& l = h.stuPtzLinkEx[i];
            if (l.nType < 0 || l.nType > 3) {
                continue;
            }
            Json::Value& e = list[static_cast<Json::ArrayIndex>(i)];
            e[0] = kPtzTypes[l.nType];
            e[1] = l.nValue1;
            e[2] = l.nValue2;
            e[3] = l.nValue3;
            e[4] = l.nValue4;
        }
    }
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
    readRows(json, reinterpret_cast<uint8_t*>(out), true);
    const Json::Value& split = json["TourSplit"];
    if (!split.isNull()) {
        h.bTourSplitValid = 1;
        h.emTourSplit = equalNoCase(split.asString(), "Split8") ? 1 : 0;
    }
    const Json::Value& ptz = json["PtzLink"];
    h.nChannelCount =
        ptz.type() == Json::arrayValue ? static_cast<int32_t>(std::min<Json::ArrayIndex>(ptz.size(), 256)) : 0;
    for (int32_t i = 0; i < h.nChannelCount; ++i) {
        const Json::Value& e = ptz[static_cast<Json::ArrayIndex>(i)];
        if (e[0].isNull()) {
            continue;
        }
        h.stuPtzLink[i].nType = ptzTypeOf(e[0], true);
        readInt(e[1], h.stuPtzLink[i].nValue);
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
    writeRows(reinterpret_cast<const uint8_t*>(in), json, true);
    for (int32_t i = 0; i < h.nChannelCount && i < 256; ++i) {
        const tagCFG_LINK_PTZ_ITEM& l = h.stuPtzLink[i];
        if (l.nType < 0 || l.nType > 3) {
            continue;
        }
        Json::Value& e = json["PtzLink"][static_cast<Json::ArrayIndex>(i)];
        e[0] = kPtzTypes[l.nType];
        e[1] = l.nValue;
    }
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
