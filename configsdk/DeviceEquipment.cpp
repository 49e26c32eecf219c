// Equipment a device controls or watches besides its cameras: air
// conditioners, the fuel tank, the supplementary lights and the emergency
// recordings kept for retrieval.
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_device.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

// Records store a position in this table and not the text: "Cold" is 3. Reordering the words
// changes what stored values mean, and a new word also needs the array size here and in the
// header, and the counts of 6 passed to wordIndex and wordOf.
const char* const g_szAirConditionMode[6] = {"", "Auto", "Hot", "Cold", "Wet", "Wind"};
// Positions here are independent of the mode table: "Auto" is 2 in this one and 1 in that one.
const char* const g_szAirConditionWindMode[6] = {"", "Stop", "Auto", "High", "Middle", "Low"};
const char* const g_szLightMode[3] = {"", "Manual", "ZoomPrio"};

namespace {

// The index of text in words[1 .. count - 1] ignoring case; 0 when none.
int wordIndex(const Json::Value& v, const char* const* words, int count)
{
    // asCString needs a string value, so a number, a null or an object ends here as 0, the "not
    // set" position.
    if (!v.isString()) {
        return 0;
    }
    for (int i = 1; i < count; ++i) {
        if (strcasecmp(v.asCString(), words[i]) == 0) {
            return i;
        }
    }
    return 0;
}

// The reverse of wordIndex, in the table's own spelling: a received "COLD" is stored as 3 and
// written back as "Cold". Zero, a negative index and one at or past count give an empty text.
const char* wordOf(int32_t index, const char* const* words, int count)
{
    return index >= 1 && index < count ? words[index] : "";
}

// A lighting mode by its name (ignoring case; 0 for another text) and back.
int TransLightMode(const Json::Value& name) { return wordIndex(name, g_szLightMode, 3); }
const char* PacketLightMode(int32_t mode) { return wordOf(mode, g_szLightMode, 3); }

void readLights(const Json::Value& list, int32_t& num, tagCFG_LIGHT_INFO* lights)
{
    if (list.type() != Json::arrayValue || list.size() == 0) {
        return;
    }
    // The count is cut to 16 before it bounds the loop, so a list of 20 lights fills 16 and num
    // says 16.
    num = std::min<int>(static_cast<int>(list.size()), 16);
    for (int j = 0; j < num; ++j) {
        const Json::Value& l = list[j];
        // The type is tested and not just the presence, so a member of the wrong kind, such as a
        // text, leaves its field as it was. Light and Angle follow the same rule.
        if (l["Enable"].isBool()) {
            lights[j].bEnable = l["Enable"].asBool() ? 1 : 0;
        }
        if (l["Light"].isIntegral()) {
            lights[j].nLight = l["Light"].asInt();
        }
        if (l["Angle"].isIntegral()) {
            lights[j].nAngle = l["Angle"].asInt();
        }
    }
}

void writeLights(int32_t num, const tagCFG_LIGHT_INFO* lights, Json::Value& out)
{
    const int n = detail::Capped(num, 16);
    for (int j = 0; j < n; ++j) {
        // Indexing with a number turns a null value into an array and adds the element. With n at
        // 0 this does not happen and out stays as it was passed in.
        Json::Value& l = out[j];
        l["Enable"] = lights[j].bEnable != 0;
        l["Light"] = lights[j].nLight;
        l["Angle"] = lights[j].nAngle;
    }
}

// Fills one channel from its array of groups, at most 16 of them. False means that there were no
// groups and that info was left untouched; LightInfo_Parse relies on this to know which channels
// to clear.
bool ParseCFG_LIGHTING_INFO(const Json::Value& groups, tagCFG_LIGHTING_INFO& info)
{
    if (groups.type() != Json::arrayValue || groups.size() == 0) {
        return false;
    }
    info.nLightingDetailNum = std::min<int>(static_cast<int>(groups.size()), 16);
    for (int a = 0; a < info.nLightingDetailNum; ++a) {
        const Json::Value& g = groups[a];
        tagCFG_LIGHTING_DETAIL& d = info.stLightingDetail[a];
        if (g["Correction"].isIntegral()) {
            d.nCorrection = g["Correction"].asInt();
        }
        if (g["Sensitive"].isIntegral()) {
            d.nSensitive = g["Sensitive"].asInt();
        }
        // A text outside the table sets emMode to 0, while a member that is not a text leaves it
        // alone.
        if (g["Mode"].isString()) {
            d.emMode = TransLightMode(g["Mode"]);
        }
        readLights(g["NearLight"], d.nNearLightNum, d.stNearLights);
        readLights(g["FarLight"], d.nFarLightNum, d.stFarLights);
    }
    return true;
}

void PacketCFG_LIGHTING_INFO(const tagCFG_LIGHTING_INFO& info, Json::Value& out)
{
    const int n = detail::Capped(info.nLightingDetailNum, 16);
    for (int a = 0; a < n; ++a) {
        const tagCFG_LIGHTING_DETAIL& d = info.stLightingDetail[a];
        Json::Value& g = out[a];
        g["Correction"] = d.nCorrection;
        g["Sensitive"] = d.nSensitive;
        g["Mode"] = PacketLightMode(d.emMode);
        // g["NearLight"] creates the member as soon as it is evaluated, so the count is tested
        // first. Without the test a group with no lights would carry a null member. The same goes
        // for FarLight.
        if (detail::Capped(d.nNearLightNum, 16) > 0) {
            writeLights(d.nNearLightNum, d.stNearLights, g["NearLight"]);
        }
        if (detail::Capped(d.nFarLightNum, 16) > 0) {
            writeLights(d.nFarLightNum, d.stFarLights, g["FarLight"]);
        }
    }
}

void readAirConditions(const Json::Value& t, tagCFG_AIRCONDITION_INFO& info)
{
    if (t.type() == Json::arrayValue) {
        // An empty array sets the count to 0, whereas a table of another kind leaves the whole
        // record unchanged.
        info.nAirConditionNum = std::min<int>(static_cast<int>(t.size()), 16);
        for (int i = 0; i < info.nAirConditionNum; ++i) {
            const Json::Value& e = t[i];
            tagCFG_AIRCONDITION_DETAIL& d = info.stAirConditions[i];
            detail::TextIfPresent(e["DeviceID"], d.szDeviceID);
            detail::TextIfPresent(e["Name"], d.szName);
            detail::TextIfPresent(e["Brand"], d.szBrand);
            // A member looked up in a constant null value is null again, so an entry without Comm
            // simply fails the array test below and keeps the addresses the record had.
            const Json::Value& address = e["Comm"]["Address"];
            if (address.type() == Json::arrayValue) {
                d.nAddressNum = std::min<int>(static_cast<int>(address.size()), 16);
                for (int k = 0; k < d.nAddressNum; ++k) {
                    d.nAddress[k] = address[k].asInt();
                }
            }
            if (detail::Present(e["State"])) {
                // "Open" in any letter case gives 1. Another present value gives 0, which
                // writeAirConditions writes as "Close".
                d.emState = e["State"].isString() && strcasecmp(e["State"].asCString(), "Open") == 0 ? 1 : 0;
            }
            // A present but unknown word sets 0, whereas a missing member keeps the old value.
            // WindMode works the same way with its own table.
            if (detail::Present(e["Mode"])) {
                d.emMode = wordIndex(e["Mode"], g_szAirConditionMode, 6);
            }
            if (detail::Present(e["WindMode"])) {
                d.emWindMode = wordIndex(e["WindMode"], g_szAirConditionWindMode, 6);
            }
            if (detail::Present(e["Range"])) {
                d.nRange = e["Range"].asInt();
            }
        }
    }
}

void readOilMass(const Json::Value& t, tagCFG_OIL_MASS_INFO& o)
{
    // Each key is paired with the address of its field in o, so the loop writes straight into the
    // record. A new field needs a row here and a line in writeOilMass.
    const std::pair<const char*, int32_t*> members[] = {
        {"TankVolume", &o.nTankVolume},
        {"NotifyInterval", &o.nNotifyInterval},
        {"LowOil", &o.nLowOil},
        {"AlarmInterval", &o.nAlarmInterval},
    };
    for (const auto& [key, member] : members) {
        if (detail::Present(t[key])) {
            *member = t[key].asInt();
        }
    }
}

void readEmergencyRecords(const Json::Value& t, tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO& info)
{
    // The record starts empty because nItemNum serves as the running index below and must begin at
    // 0. Slots that get no item end up zeroed as well.
    info = tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO{};
    // The table is an object whose member names are the item names, not an array. Of ten members,
    // the first eight that getMemberNames returns are kept.
    for (const std::string& name : t.getMemberNames()) {
        if (info.nItemNum >= 8) {
            break;
        }
        tagCFG_EMERGENCY_RECORD_ITEM& item = info.stItems[info.nItemNum++];
        // Text takes a JSON value, so the key is wrapped in one. A key too long for szName is cut
        // to fit.
        detail::Text(Json::Value(name), item.szName);
        item.bEnable = t[name]["Enable"].asBool() ? 1 : 0;
        item.nMaxTime = t[name]["MaxTime"].asInt();
    }
}

void writeAirConditions(const tagCFG_AIRCONDITION_INFO& info, Json::Value& doc)
{
    for (int i = 0; i < detail::Capped(info.nAirConditionNum, 16); ++i) {
        const tagCFG_AIRCONDITION_DETAIL& d = info.stAirConditions[i];
        Json::Value& e = doc[i];
        e["DeviceID"] = detail::Str(d.szDeviceID);
        e["Name"] = detail::Str(d.szName);
        e["Brand"] = detail::Str(d.szBrand);
        for (int k = 0; k < detail::Capped(d.nAddressNum, 16); ++k) {
            // Comm and Address come into being with the first assignment, so a unit without
            // addresses is written without Comm.
            e["Comm"]["Address"][k] = d.nAddress[k];
        }
        e["State"] = d.emState == 0 ? "Close" : (d.emState == 1 ? "Open" : "");
        e["Range"] = d.nRange;
        e["Mode"] = wordOf(d.emMode, g_szAirConditionMode, 6);
        e["WindMode"] = wordOf(d.emWindMode, g_szAirConditionWindMode, 6);
    }
}

void writeOilMass(const tagCFG_OIL_MASS_INFO& o, Json::Value& doc)
{
    doc["TankVolume"] = o.nTankVolume;
    doc["NotifyInterval"] = o.nNotifyInterval;
    doc["LowOil"] = o.nLowOil;
    doc["AlarmInterval"] = o.nAlarmInterval;
}

}  // namespace

CONFIGSDK_OBJECT_ANSWER(Device_AirCondition_Parse, tagCFG_AIRCONDITION_INFO, Fails, readAirConditions)

CONFIGSDK_OBJECT_PACKET(Device_AirCondition_Packet, tagCFG_AIRCONDITION_INFO, writeAirConditions)

int OilMassInfo_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    // the returned length is left as the caller set it
    constexpr Descriptor kEntry =
        objectAnswer(sizeof(tagCFG_OIL_MASS_INFO), AnswerRule{.missing = Missing::Fails, .keepReturnedLength = true});
    return ParseWith(kEntry, readRecordAs<tagCFG_OIL_MASS_INFO, readOilMass>, text, out, outLength, returnedLength);
}

CONFIGSDK_OBJECT_PACKET(OilMassInfo_Packet, tagCFG_OIL_MASS_INFO, writeOilMass)

int LightInfo_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    // This demands room for at least one record, which lets the single-channel branch write
    // channels[0] without another size test.
    if (!detail::OpenFixed(text, out, outLength, sizeof(tagCFG_LIGHTING_INFO), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    if (t.type() != Json::arrayValue || t.size() == 0) {
        return 0;
    }
    auto* channels = static_cast<tagCFG_LIGHTING_INFO*>(out);
    std::size_t count = 0;
    // The first element settles the form of the whole table. An array there means one group list
    // per channel; otherwise the table itself is the group list of a single channel. The emptiness
    // test above is what makes t[0] valid.
    if (t[0].type() == Json::arrayValue) {
        // One group array per channel: as many channels as the table has and
        // fit, each counted. The count stops at the table's end and a channel
        // without groups is cleared: counting the slots past the table, or
        // leaving a channel of no groups as it was, would report the caller's
        // old records as the device's channels.
        const std::size_t n = std::min<std::size_t>(t.size(), outLength / sizeof(tagCFG_LIGHTING_INFO));
        for (std::size_t b = 0; b < n; ++b) {
            if (!ParseCFG_LIGHTING_INFO(t[static_cast<Json::ArrayIndex>(b)], channels[b])) {
                channels[b] = tagCFG_LIGHTING_INFO{};
            }
        }
        count = n;
    } else {
        // The result needs no check, because t is already known to be an array with at least one
        // element.
        ParseCFG_LIGHTING_INFO(t, channels[0]);
        count = 1;
    }
    detail::SetReturned(returnedLength, count * sizeof(tagCFG_LIGHTING_INFO));
    return 1;
}

int LightInfo_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_LIGHTING_INFO) || outLength == 0) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto* channels = static_cast<const tagCFG_LIGHTING_INFO*>(in);
    Json::Value doc;
    // With less than two whole records the groups stand at the top level; from two records on, the
    // document is an array of channels. These are the two forms LightInfo_Parse tells apart. An
    // input of 3.5 records gives three channels, as the division drops the rest.
    if (inLength < 2 * sizeof(tagCFG_LIGHTING_INFO)) {
        PacketCFG_LIGHTING_INFO(channels[0], doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / sizeof(tagCFG_LIGHTING_INFO); ++i) {
            // Indexing creates element i even for a channel without groups, so later channels keep
            // their positions.
            PacketCFG_LIGHTING_INFO(channels[i], doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

CONFIGSDK_OBJECT_ANSWER(EmergencyRecordForPull_Parse, tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO, ReadAsRecord,
                        readEmergencyRecords)

int EmergencyRecordForPull_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO) || outLength == 0) {
        return 0;
    }
    std::memset(out, 0, outLength);
    const auto& info = *static_cast<const tagCFG_EMERGENCY_RECORD_FOR_PULL_INFO*>(in);
    Json::Value doc;
    for (int i = 0; i < detail::Capped(info.nItemNum, 8); ++i) {
        const std::string name = detail::Str(info.stItems[i].szName);
        // The name becomes the JSON key, so one counted slot without a name fails the whole call,
        // with out already cleared.
        if (name.empty()) {
            return 0;
        }
        // Two items of the same name share one member, and the values of the later one remain.
        doc[name]["Enable"] = info.stItems[i].bEnable != 0;
        doc[name]["MaxTime"] = info.stItems[i].nMaxTime;
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
