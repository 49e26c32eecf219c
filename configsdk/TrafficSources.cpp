// Where analysis channels take their video from ("VideoAnalyseSource",
// "SnapSource"), the analysis channel count, the wiper schedule
// ("RainBrush") and which remote devices are online.
#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/JsonHelpers.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

const char* const kAnalyseStream[6] = {"Snapshot", "Main", "Extra1", "Extra2", "Extra3", "Object"};

int32_t sourceWord(const Json::Value& v, const char* const* words, int count, int32_t first)
{
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(v.asCString(), words[i]) == 0) {
            return first + i;
        }
    }
    return 0;
}

// "result" is not looked at while "params"."table" is there; an error answer
// without it is refused (read as the reset record it would report the
// device's failure as success).
bool sourceAnswer(const char* text, void* out, unsigned int outLength, std::size_t size, Json::Value& root)
{
    return text != nullptr && out != nullptr && outLength >= size && ReadAnswer(text, root) &&
           !(AnswerTable(root).isNull() && detail::ErrorAnswer(root));
}

void readSnapSource(const Json::Value& v, tagCFG_SNAPSOURCE_ENTRY& e)
{
    if (detail::Present(v["Enable"])) {
        e.bEnable = v["Enable"].asBool() ? 1 : 0;
    }
    detail::TextIfPresent(v["Device"], e.szDevice);
    if (detail::Present(v["Channel"])) {
        e.nChannel = v["Channel"].asInt();
    }
    if (detail::Present(v["LinkVideoChannel"])) {
        e.nLinkVideoChannel = v["LinkVideoChannel"].asInt();
    }
}

void writeSnapSource(const tagCFG_SNAPSOURCE_ENTRY& e, Json::Value& v)
{
    v["Enable"] = e.bEnable != 0;
    v["Device"] = detail::Str(e.szDevice);
    v["Channel"] = e.nChannel;
    v["LinkVideoChannel"] = e.nLinkVideoChannel;
}

void readRainBrush(const Json::Value& t, tagCFG_RAINBRUSH_INFO& r)
{
    if (detail::Present(t["Enable"])) {
        r.bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    if (detail::Present(t["SpeedRate"])) {
        r.bSpeedRate = static_cast<uint8_t>(t["SpeedRate"].asUInt() & 0xff);
    }
    const Json::Value& days = t["TimeSchedule"];
    for (Json::ArrayIndex i = 0; i < days.size() && i < 7; ++i) {
        for (Json::ArrayIndex j = 0; j < days[i].size() && j < 6; ++j) {
            if (days[i][j].isString()) {
                getTimeScheduleFromStr(r.stuTimeSchedule[i][j], days[i][j].asCString());
            }
        }
    }
}

// An array table gives its entries (at most 256), any other table one entry:
// read as one entry, an array the packet wrote for two sources or more lost
// every source.
void readSnapSources(const Json::Value& t, tagCFG_SNAPSOURCE_INFO& s)
{
    if (t.type() == Json::arrayValue) {
        s.nSnapSourceNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(t.size(), 256));
        for (int i = 0; i < s.nSnapSourceNum; ++i) {
            readSnapSource(t[i], s.stuSnapSource[i]);
        }
    } else if (detail::Present(t)) {
        s.nSnapSourceNum = 1;
        readSnapSource(t, s.stuSnapSource[0]);
    }
}

}  // namespace

// Built in a copy that keeps the caller's video-input array; the caller's
// record changes only on success.
int VideoAnalyse_Source_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!sourceAnswer(text, out, outLength, sizeof(tagCFG_ANALYSESOURCE_INFO), root)) {
        return 0;
    }
    auto& caller = *static_cast<tagCFG_ANALYSESOURCE_INFO*>(out);
    auto s = std::make_unique<tagCFG_ANALYSESOURCE_INFO>();
    std::memset(s.get(), 0, sizeof *s);
    s->stuRemoteDevice.pstVideoInputs = caller.stuRemoteDevice.pstVideoInputs;
    s->stuRemoteDevice.nMaxVideoInputs = caller.stuRemoteDevice.nMaxVideoInputs;
    const Json::Value& t = AnswerTable(root);
    if (detail::Present(t["Enable"])) {
        s->bEnable = t["Enable"].asBool() ? 1 : 0;
    }
    if (detail::Present(t["Channel"])) {
        s->nChannel = t["Channel"].asInt();
    }
    if (detail::Present(t["Stream"])) {
        s->emStream = sourceWord(t["Stream"], kAnalyseStream, 6, 0);
    }
    detail::TextIfPresent(t["Device"], s->szDevice);
    if (detail::Present(t["DeviceInfo"])) {
        s->bRemoteDeviceValid = 1;
        ParseRemoteDevice(t["DeviceInfo"], s->stuRemoteDevice);
    }
    if (detail::Present(t["SourceType"])) {
        const char* const types[2] = {"RealStream", "FileStream"};
        s->emSourceType = sourceWord(t["SourceType"], types, 2, 0);
    }
    const Json::Value& file = t["FileStreamInfo"];
    detail::TextIfPresent(file["FilePath"], s->szFilePath);
    if (detail::Present(file["FileStreamType"])) {
        const char* const types[2] = {"Record", "Picture"};
        s->emFileStreamType = sourceWord(file["FileStreamType"], types, 2, 1);
    }
    std::memcpy(&caller, s.get(), sizeof caller);
    detail::SetReturned(returnedLength, sizeof caller);
    return 1;
}

int VideoAnalyse_Source_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_ANALYSESOURCE_INFO)) {
        return 0;
    }
    const auto& s = *static_cast<const tagCFG_ANALYSESOURCE_INFO*>(in);
    Json::Value doc;
    doc["Enable"] = s.bEnable != 0;
    doc["Channel"] = s.nChannel;
    if (s.emStream >= 0 && s.emStream < 6) {
        doc["Stream"] = kAnalyseStream[s.emStream];
    }
    doc["Device"] = detail::Str(s.szDevice);
    if (s.bRemoteDeviceValid != 0) {
        PacketRemoteDevice(s.stuRemoteDevice, doc["DeviceInfo"]);
    }
    if (s.emSourceType == 0) {
        doc["SourceType"] = "RealStream";
    } else if (s.emSourceType == 1) {
        doc["SourceType"] = "FileStream";
        Json::Value& file = doc["FileStreamInfo"];
        file["FilePath"] = detail::Str(s.szFilePath);
        if (s.emFileStreamType == 1) {
            file["FileStreamType"] = "Record";
        } else if (s.emFileStreamType == 2) {
            file["FileStreamType"] = "Picture";
        }
    }
    return WriteText(doc, out, outLength);
}

// "result" is not looked at (an error answer without a table is refused:
// read as a record of zeros it would report the device's failure as
// success); the whole buffer is cleared first; no returned length.
CONFIGSDK_OBJECT_ANSWER_RULE(VideoAnalyse_RainBrush_Parse, tagCFG_RAINBRUSH_INFO,
                             (AnswerRule{.missing = Missing::ReadAsRecord,
                                         .untested = true,
                                         .clear = true,
                                         .keepReturnedLength = true}),
                             readRainBrush)

int VideoAnalyse_RainBrush_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_RAINBRUSH_INFO)) {
        return 0;
    }
    const auto& r = *static_cast<const tagCFG_RAINBRUSH_INFO*>(in);
    Json::Value doc;
    doc["Enable"] = r.bEnable != 0;
    doc["SpeedRate"] = r.bSpeedRate;
    SetJsonTimeSchedule(doc["TimeSchedule"], &r.stuTimeSchedule[0][0], 7, 6);
    return WriteText(doc, out, outLength);
}

// The whole buffer is cleared first; a signed "result" is the count, which
// "params"."channels" overrides. A "result" of false without "channels" is
// refused (read as a count of 0 it would report the device's failure as
// success). No returned length is written.
int VideoAnalyse_Device_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(int32_t)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const bool channels = detail::Present(AnswerChannels(root));
    if (!channels && root["result"].isBool() && !root["result"].asBool()) {
        return 0;
    }
    auto& c = *static_cast<tagCFG_VIDEOANALYSE_DEVICE_CHANNELS*>(out);
    if (root["result"].isInt()) {
        c.nChannelNum = root["result"].asInt();
    }
    if (channels) {
        c.nChannelNum = AnswerChannels(root).asInt();
    }
    (void)returnedLength;
    return 1;
}

// "result" is not looked at (an error answer without a table is refused);
// the whole buffer is cleared first; no returned length.
CONFIGSDK_OBJECT_ANSWER_RULE(VideoAnalyse_SnapSource_Parse, tagCFG_SNAPSOURCE_INFO,
                             (AnswerRule{.missing = Missing::ReadAsRecord,
                                         .untested = true,
                                         .clear = true,
                                         .keepReturnedLength = true}),
                             readSnapSources)

int VideoAnalyse_SnapSource_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_SNAPSOURCE_INFO)) {
        return 0;
    }
    const auto& s = *static_cast<const tagCFG_SNAPSOURCE_INFO*>(in);
    if (s.nSnapSourceNum > 256) {
        return 0;
    }
    Json::Value doc;
    if (s.nSnapSourceNum == 1) {
        writeSnapSource(s.stuSnapSource[0], doc);
    } else {
        for (int i = 0; i < s.nSnapSourceNum; ++i) {
            writeSnapSource(s.stuSnapSource[i], doc[i]);
        }
    }
    return WriteText(doc, out, outLength);
}

int VideoAnalyse_RemoteDeviceStatus_Parse(const char* text, void* out, unsigned int outLength,
                                          unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_REMOTE_DEVICE_STATUS)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    Json::Value root;
    if (!ReadAnswer(text, root) || (detail::Present(root["result"]) && !root["result"].asBool())) {
        return 0;
    }
    auto& s = *static_cast<tagCFG_REMOTE_DEVICE_STATUS*>(out);
    const Json::Value& status = AnswerParam(root, "status");
    if (detail::Present(root["result"])) {
        s.nDevNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(detail::SizeOf(status), 256));
        for (int i = 0; i < s.nDevNum; ++i) {
            if (status[i]["Online"].isNull()) {
                return 0;
            }
            s.stuStatus[i].bOnline = status[i]["Online"].asBool() ? 1 : 0;
            if (status[i]["Device"].isNull()) {
                return 0;
            }
            detail::Text(Json::Value(status[i]["Device"].asString()), s.stuStatus[i].szDevice);
        }
    }
    (void)returnedLength;  // never written
    return 1;
}

}  // namespace ConfigSdk
