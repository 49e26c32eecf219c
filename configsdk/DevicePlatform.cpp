// Access to a public-security video platform over SIP ("VSP_GAYS") and the
// alarms raised from the sound of an audio input ("AudioDetect").
#include <algorithm>
#include <cstring>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// The array is taken by reference so that its length N travels with it to detail::Text. A value of
// another type, or a missing one, leaves the text as it was.
template <std::size_t N>
void textIfString(const Json::Value& v, char (&out)[N])
{
    if (v.isString()) {
        detail::Text(v, out);
    }
}

// Only integer values are accepted, so a port sent as the string "5060" leaves the member
// unchanged. Going through 64 bits lets one template serve signed and unsigned members: 4294967295
// passes intact into an unsigned 32-bit one.
template <typename T>
void numberIfInteger(const Json::Value& v, T& out)
{
    if (v.isIntegral()) {
        out = static_cast<T>(v.asInt64());
    }
}

// Strict about type: a number 1 is not taken as true and leaves the flag as it was.
void boolIfBool(const Json::Value& v, uint8_t& out)
{
    if (v.isBool()) {
        out = v.asBool() ? 1 : 0;
    }
}

// Entry i always lands in items[i], so positions match the device's list even after a null entry.
// The result is the number of slots covered, at most cap: a list of 300 with a cap of 256 gives
// 256, and anything but an array gives 0.
uint16_t readItems(const Json::Value& list, tagCFG_VSP_GAYS_ITEM* items, int cap)
{
    const int count = std::min<int>(static_cast<int>(list.type() == Json::arrayValue ? list.size() : 0), cap);
    for (int i = 0; i < count; ++i) {
        const Json::Value& e = list[i];
        if (e.isNull()) {
            continue;
        }
        textIfString(e["id"], items[i].szId);
        numberIfInteger(e["alarmLevel"], items[i].nAlarmLevel);
    }
    return static_cast<uint16_t>(count);
}

// The sum is capped before it is written, so the number under sumName always equals the entries
// that follow. A sum of 300 with a cap of 256 writes 256 and 256 entries; a sum of 0 writes no
// list member at all.
void writeItems(const char* sumName, const char* listName, uint16_t sum, int cap, const tagCFG_VSP_GAYS_ITEM* items,
                Json::Value& doc)
{
    const int count = std::min<int>(sum, cap);
    doc[sumName] = static_cast<Json::UInt>(count);
    for (int i = 0; i < count; ++i) {
        doc[listName][i]["id"] = detail::Str(items[i].szId);
        doc[listName][i]["alarmLevel"] = items[i].nAlarmLevel;
    }
}

// Fills the caller's record in place; a missing or wrongly typed member keeps its earlier value.
// False means the entry was null and nothing was touched, which AudioDetect_Parse uses to decide
// whether to clear the slot.
bool parseAudioDetect(const Json::Value& c, tagCFG_AUDIO_DETECT_INFO& info)
{
    if (c.isNull()) {
        return false;
    }
    boolIfBool(c["Enable"], info.bEnable);
    boolIfBool(c["AnomalyDetect"], info.bAnomalyDetect);
    boolIfBool(c["MutationDetect"], info.bMutationDetect);
    numberIfInteger(c["MinVolume"], info.nMinVolume);
    numberIfInteger(c["MaxVolume"], info.nMaxVolume);
    numberIfInteger(c["AnomalySensitive"], info.nAnomalySensitive);
    // The key is spelled the same way in packetAudioDetect. Changing one side alone would stop a
    // written threshold from being read back.
    numberIfInteger(c["MutationThreold"], info.nMutationThreshold);
    if (detail::Present(c["EventHandler"])) {
        ParseStrtoEventHandle(c["EventHandler"], &info.stEventHandler);
    }
    return true;
}

void packetAudioDetect(const tagCFG_AUDIO_DETECT_INFO& info, Json::Value& c)
{
    c["Enable"] = info.bEnable != 0;
    c["AnomalyDetect"] = info.bAnomalyDetect != 0;
    c["MutationDetect"] = info.bMutationDetect != 0;
    c["MinVolume"] = info.nMinVolume;
    c["MaxVolume"] = info.nMaxVolume;
    c["AnomalySensitive"] = info.nAnomalySensitive;
    c["MutationThreold"] = info.nMutationThreshold;
    BuildEventHandletoStr(&info.stEventHandler, c["EventHandler"]);
}

// The sums are taken from the lengths of the two lists; the "channelSum" and "alarmInSum" members
// that writeVspGays produces are not consulted. The caps 256 and 32 must stay within the record's
// arrays and equal to those in the writer.
void readVspGays(const Json::Value& t, tagCFG_VSP_GAYS_INFO& v)
{
    boolIfBool(t["Enable"], v.bEnable);
    textIfString(t["sipSvrId"], v.szSipSvrId);
    textIfString(t["domain"], v.szDomain);
    textIfString(t["sipSvrIp"], v.szSipSvrIp);
    textIfString(t["deviceId"], v.szDeviceId);
    textIfString(t["password"], v.szPassword);
    textIfString(t["civilCode"], v.szCivilCode);
    textIfString(t["intervideoID"], v.szIntervideoID);
    numberIfInteger(t["localSipPort"], v.nLocalSipPort);
    numberIfInteger(t["sipSvrPort"], v.nSipSvrPort);
    numberIfInteger(t["sipRegExpires"], v.nSipRegExpires);
    numberIfInteger(t["keepAliveCircle"], v.nKeepAliveCircle);
    numberIfInteger(t["maxTimeoutTimes"], v.nMaxTimeoutTimes);
    v.nChannelSum = readItems(t["channelInfo"], v.stChannelInfo, 256);
    v.nAlarmInSum = readItems(t["alarmInfo"], v.stAlarmInfo, 32);
}

void writeVspGays(const tagCFG_VSP_GAYS_INFO& v, Json::Value& doc)
{
    doc["Enable"] = v.bEnable != 0;
    doc["sipSvrId"] = detail::Str(v.szSipSvrId);
    doc["domain"] = detail::Str(v.szDomain);
    doc["sipSvrIp"] = detail::Str(v.szSipSvrIp);
    doc["deviceId"] = detail::Str(v.szDeviceId);
    doc["password"] = detail::Str(v.szPassword);
    doc["localSipPort"] = v.nLocalSipPort;
    doc["sipSvrPort"] = v.nSipSvrPort;
    doc["sipRegExpires"] = v.nSipRegExpires;
    doc["keepAliveCircle"] = v.nKeepAliveCircle;
    doc["maxTimeoutTimes"] = v.nMaxTimeoutTimes;
    doc["civilCode"] = detail::Str(v.szCivilCode);
    doc["intervideoID"] = detail::Str(v.szIntervideoID);
    writeItems("channelSum", "channelInfo", v.nChannelSum, 256, v.stChannelInfo, doc);
    writeItems("alarmInSum", "alarmInfo", v.nAlarmInSum, 32, v.stAlarmInfo, doc);
}

}  // namespace

CONFIGSDK_OBJECT_ANSWER(VSPGAYS_Parse, tagCFG_VSP_GAYS_INFO, Fails, readVspGays)

CONFIGSDK_OBJECT_PACKET(VSPGAYS_Packet, tagCFG_VSP_GAYS_INFO, writeVspGays)

int AudioDetect_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!detail::OpenFixed(text, out, outLength, sizeof(tagCFG_AUDIO_DETECT_INFO), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // A null table is a failure here, unlike in ParseOneVersioned, where it succeeds with length
    // 0.
    if (t.isNull()) {
        return 0;
    }
    auto* channels = static_cast<tagCFG_AUDIO_DETECT_INFO*>(out);
    // Stays 0 when the table is neither an array nor an object; the call then succeeds with a
    // returned length of 0.
    std::size_t count = 0;
    if (t.type() == Json::arrayValue) {
        // One channel per entry, as many as the table has and fit, each
        // counted. The count stops at the table's end and a null entry clears
        // its slot: counting the slots past the table, or leaving a null
        // entry's slot as it was, would report the caller's old records as
        // the device's channels.
        const std::size_t n = std::min<std::size_t>(t.size(), outLength / sizeof(tagCFG_AUDIO_DETECT_INFO));
        // With three entries and room for two records, two are filled and counted, and the third
        // is left out.
        for (std::size_t b = 0; b < n; ++b) {
            if (!parseAudioDetect(t[static_cast<Json::ArrayIndex>(b)], channels[b])) {
                std::memset(&channels[b], 0, sizeof channels[b]);
            }
        }
        count = n;
    } else if (t.type() == Json::objectValue) {
        parseAudioDetect(t, channels[0]);
        count = 1;
    }
    detail::SetReturned(returnedLength, count * sizeof(tagCFG_AUDIO_DETECT_INFO));
    return 1;
}

int AudioDetect_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_AUDIO_DETECT_INFO) || outLength == 0) {
        return 0;
    }
    // The whole output is cleared before the input is read, so the two buffers must not overlap.
    std::memset(out, 0, outLength);
    const auto* channels = static_cast<const tagCFG_AUDIO_DETECT_INFO*>(in);
    Json::Value doc;
    // One record becomes a bare object and two or more become an array, the two shapes
    // AudioDetect_Parse accepts. Bytes after the last whole record are ignored: 1.5 records give
    // an object, 2.5 give an array of two.
    if (inLength < 2 * sizeof(tagCFG_AUDIO_DETECT_INFO)) {
        packetAudioDetect(channels[0], doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / sizeof(tagCFG_AUDIO_DETECT_INFO); ++i) {
            packetAudioDetect(channels[i], doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
