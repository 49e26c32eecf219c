// Small answers of the analysis side: the kind of video channels analysed
// ("VideoAnalyseWhole"), the device's services, the linkage actions of event
// handlers, the audio analysis rules, the analysis mode, and the transfer of
// offline traffic records ("TrafficTransferOffline").
#include <strings.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"
#include "netsdk/transport/platform/SdkTables.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

const char* const kVideoChannelType[3] = {"Digital", "Anolog", "Both"};

int32_t capsWord(const Json::Value& v, const char* const* words, int count)
{
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(v.asCString(), words[i]) == 0) {
            return i;
        }
    }
    return 0;
}

template <std::size_t N>
int offlineTexts(const Json::Value& list, char (&texts)[10][N], int32_t& count)
{
    if (list.type() != Json::arrayValue) {
        return 0;
    }
    count = static_cast<int32_t>(std::min<Json::ArrayIndex>(list.size(), 10));
    for (int i = 0; i < count; ++i) {
        detail::Text(list[i], texts[i]);
    }
    return count;
}

void readTransferOffline(const Json::Value& t, tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO& o)
{
    if (detail::Present(t["Enable"])) {
        o.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    if (detail::Present(t["Type"])) {
        char type[32];
        detail::Text(t["Type"], type);
        o.emType = std::strcmp(type, "MAC") == 0 ? 1 : 0;
    }
    offlineTexts(t["Addresses"], o.szAddresses, o.nAddressNum);
    offlineTexts(t["ClientID"], o.szClientID, o.nClientIDNum);
}

void readVideoAnalyseWhole(const Json::Value& t, tagCFG_VIDEOANALYSE_WHOLE& w)
{
    const Json::Value& type = t["VideoChannelType"];
    if (detail::Present(type)) {
        w.emVideoChannelType = capsWord(type, kVideoChannelType, 3);
    }
}

void readEventHandlerCaps(const Json::Value& caps, tagCFG_EVENTHANDLER_CAPS& c)
{
    const std::pair<const char*, uint8_t*> flags[] = {
        {"TimeSectionEnable", &c.bTimeSectionEnable}, {"RecordEnable", &c.bRecordEnable},
        {"AlarmOutEnable", &c.bAlarmOutEnable},       {"PtzLinkEnable", &c.bPtzLinkEnable},
        {"SnapshotEnable", &c.bSnapshotEnable},       {"MailEnable", &c.bMailEnable},
        {"BeepEnable", &c.bBeepEnable},               {"DejitterEnable", &c.bDejitterEnable},
        {"TipEnable", &c.bTipEnable},                 {"MonitorTourEnable", &c.bMonitorTourEnable},
    };
    for (const auto& [key, member] : flags) {
        *member = caps[key].asBool() ? 1 : 0;
    }
}

void readAudioAnalyseCaps(const Json::Value& caps, tagCFG_AUDIOANALYSE_CAPS& c)
{
    const Json::Value& rules = caps["SupportedRules"];
    if (rules.type() == Json::objectValue) {
        for (const std::string& name : rules.getMemberNames()) {
            if (c.nSupportedRulesNum >= 128) {
                break;
            }
            c.dwSupportedRules[c.nSupportedRulesNum++] = AlarmTypeToInt(name.substr(0, 259).c_str());
        }
    }
}

void readAnalyseModeCaps(const Json::Value& caps, tagCFG_ANALYSE_MODE_CAPS& m)
{
    const char* const modes[3] = {"RealStream", "RecordFileStream", "PicFileStream"};
    m.emAnalyseMode = capsWord(caps["AnalyseMode"], modes, 3);
}

}  // namespace

// The whole buffer is cleared before the text is read.
CONFIGSDK_OBJECT_ANSWER_RULE(VideoAnalyse_Whole_Parse, tagCFG_VIDEOANALYSE_WHOLE,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .readEmpty = true, .clear = true}),
                             readVideoAnalyseWhole)

// A type with no name writes no key: the text is "null".
int VideoAnalyse_Whole_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_VIDEOANALYSE_WHOLE)) {
        return 0;
    }
    const auto& w = *static_cast<const tagCFG_VIDEOANALYSE_WHOLE*>(in);
    Json::Value doc;
    if (w.emVideoChannelType >= 0 && w.emVideoChannelType <= 2) {
        doc["VideoChannelType"] = kVideoChannelType[w.emVideoChannelType];
    }
    return WriteText(doc, out, outLength);
}

// Null elements are skipped: the names follow one another, so the count
// says which slots hold them (a name kept in its element's slot behind a null
// one lay past the count and was lost to the caller). "result" is not looked
// at while "service" is there; an error answer without it is refused (read as
// nothing it would report the device's failure as success).
int Dev_Service_List_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_DEV_SERVICE_LIST) || !ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& services = AnswerParam(root, "service");
    if (!detail::Present(services)) {
        return detail::ErrorAnswer(root) ? 0 : 1;
    }
    auto list = std::make_unique<tagCFG_DEV_SERVICE_LIST>();
    std::memset(list.get(), 0, sizeof *list);
    for (Json::ArrayIndex i = 0; i < services.size() && i < 128; ++i) {
        if (!services[i].isNull()) {
            detail::Text(services[i], list->szService[list->nServiceNum++]);
        }
    }
    std::memcpy(out, list.get(), sizeof *list);
    detail::SetReturned(returnedLength, sizeof *list);
    return 1;
}

// "result" is not looked at; an error answer without "caps" is refused
// (read as no capabilities it would report the device's failure as success).
CONFIGSDK_OBJECT_ANSWER_RULE(EventHandler_Caps_Parse, tagCFG_EVENTHANDLER_CAPS,
                             (AnswerRule{.missing = Missing::ReadAsRecord, .member = "caps", .untested = true}),
                             readEventHandlerCaps)

// "result" is not looked at; the whole buffer is cleared before the text is
// read, and a missing "caps" fails.
CONFIGSDK_OBJECT_ANSWER_RULE(AudioAnalyse_Caps_Parse, tagCFG_AUDIOANALYSE_CAPS,
                             (AnswerRule{.missing = Missing::Fails, .member = "caps", .untested = true, .clear = true}),
                             readAudioAnalyseCaps)

// "result" is not looked at (an error answer without "caps" is refused: read
// as a mode of 0 it would report the device's failure as success); the whole
// buffer is cleared before the text is read.
CONFIGSDK_OBJECT_ANSWER_RULE(Analyse_Mode_Parse, tagCFG_ANALYSE_MODE_CAPS,
                             (AnswerRule{
                                 .missing = Missing::ReadAsRecord, .member = "caps", .untested = true, .clear = true}),
                             readAnalyseModeCaps)

// "result" is not looked at; the table must be there; no returned length.
CONFIGSDK_OBJECT_ANSWER_RULE(TrafficTransferOffline_Parse, tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO,
                             (AnswerRule{.missing = Missing::Fails, .untested = true, .keepReturnedLength = true}),
                             readTransferOffline)

int TrafficTransferOffline_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO)) {
        return 0;
    }
    const auto& o = *static_cast<const tagCFG_TRAFFIC_TRANSFER_OFFLINE_INFO*>(in);
    Json::Value doc;
    doc["Enable"] = o.bEnable != 0;
    if (o.emType == 0) {
        doc["Type"] = "IPADDR";
    } else if (o.emType == 1) {
        doc["Type"] = "MAC";
    }
    // The counts are taken as unsigned: a negative one writes all ten.
    for (uint32_t i = 0; i < std::min<uint32_t>(static_cast<uint32_t>(o.nAddressNum), 10); ++i) {
        doc["Addresses"][i] = detail::Str(o.szAddresses[i]);
    }
    for (uint32_t i = 0; i < std::min<uint32_t>(static_cast<uint32_t>(o.nClientIDNum), 10); ++i) {
        doc["ClientID"][i] = detail::Str(o.szClientID[i]);
    }
    return WriteText(doc, out, outLength, Output::Kept);
}

}  // namespace ConfigSdk
