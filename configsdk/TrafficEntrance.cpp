// Vehicle entrance and parking equipment: the barrier gate with its two
// linkages ("TrafficStrobe"), voice broadcasts ("TrafficVoiceBroadcast"), the
// entrance control unit ("ECKConfig") and guidance screens ("GuideScreen").
#include <strings.h>

#include <algorithm>
#include <cstring>

#include "configsdk/AlarmLinkage.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/SingleRecord.h"
#include "configsdk/TrafficFamily.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// Converts four entrance and parking configurations between the device's JSON text and fixed C
// records. A parse takes the answer's table out of the text and hands it to a read helper that
// fills the record; a packet checks the buffers, builds a Json::Value document and passes it to
// WriteText. Both directions share these word tables: a record stores the index of a word, so
// reordering a table changes the meaning of stored numbers. Slot 0 is the empty name, which the
// strobe and voice lists use for an unknown word.
const char* const kStrobeControlType[4] = {"", "TrafficTrustList", "AllSnapCar", "Order"};
const char* const kPlateEnableType[3] = {"", "Tips", "Plate"};
const char* const kEckWorkMode[3] = {"", "Import", "Export"};
const char* const kEckStrobeMode[4] = {"", "On", "Off", "Auto"};
const char* const kEckLedSpeed[4] = {"", "Slow", "Normal", "Fast"};
const char* const gs_szDirect[9] = {"", "Left", "UpLeft", "Up", "UpRight", "Right", "DownRight", "Down", "DownLeft"};
const char* const kGuidePosition[3] = {"", "Left", "Right"};
const char* const kGuideRoll[3] = {"", "Disable", "Enable"};

// The index of a name in words[1 ..] ignoring case; 0 for anything else.
int entranceWord(const Json::Value& v, const char* const* words, int count)
{
    // Anything but a string counts as unknown, which also keeps asCString away from numbers,
    // objects and null.
    if (!v.isString()) {
        return 0;
    }
    // Starts at 1, so index 0 is left to mean "no known name": "order" gives 3 in
    // kStrobeControlType, while "Other" and an empty text both give 0.
    for (int i = 1; i < count; ++i) {
        if (strcasecmp(v.asCString(), words[i]) == 0) {
            return i;
        }
    }
    return 0;
}

// The first entry of the whole table (the empty name included) that matches;
// -1 when none does.
int entranceWordOrNone(const char* text, const char* const* words, int count)
{
    // Starts at 0, unlike entranceWord, so an empty text is a real match with index 0 and can be
    // told from an unknown one: in kEckStrobeMode "" gives 0, "auto" gives 3 and "Fast" gives -1.
    for (int i = 0; i < count; ++i) {
        if (strcasecmp(text, words[i]) == 0) {
            return i;
        }
    }
    return -1;
}

// Reverse of entranceWord. The range test keeps a bad number in the record from indexing outside
// the table; 0, negatives and values from count upwards all become the empty name.
const char* entranceName(int32_t v, const char* const* words, int count)
{
    return v >= 1 && v < count ? words[v] : "";
}

// Fills one strobe record from one JSON object. Keys are tested one by one, so a partial object
// changes just the members it names.
void readStrobe(const Json::Value& v, tagCFG_TRAFFICSTROBE_INFO& s)
{
    if (detail::Present(v["Enable"])) {
        s.bEnable = v["Enable"].asBool() ? 1 : 0;
    }
    const Json::Value& types = v["ControlType"];
    if (types.type() == Json::arrayValue) {
        // The count is cut to 16 before the loop, which keeps the writes inside emCtrlType: a list
        // of 20 names stores 16. An unknown name still takes its place as 0, so positions match
        // the JSON list.
        s.nCtrlTypeCount = static_cast<int32_t>(std::min<Json::ArrayIndex>(types.size(), 16));
        for (int i = 0; i < s.nCtrlTypeCount; ++i) {
            s.emCtrlType[i] = entranceWord(types[i], kStrobeControlType, 4);
        }
    }
    if (detail::Present(v["EventHandler"])) {
        ParseF6StrtoEventHandle(v["EventHandler"], &s.stuEventHandler);
    }
    if (detail::Present(v["EventHandlerClose"])) {
        ParseF6StrtoEventHandle(v["EventHandlerClose"], &s.stuEventHandlerClose);
    }
}

void writeStrobe(const tagCFG_TRAFFICSTROBE_INFO& s, Json::Value& v)
{
    v["Enable"] = s.bEnable != 0;
    // The ControlType key comes into being with the first indexed write, so a record with a count
    // of 0 produces no such key.
    for (int i = 0; i < detail::Capped(s.nCtrlTypeCount, 16); ++i) {
        v["ControlType"][i] = entranceName(s.emCtrlType[i], kStrobeControlType, 4);
    }
    // Indexing a non-const Json::Value creates the member and returns a reference to it, so the
    // builder writes straight into the document.
    BuildEventHandletoF6Str(&s.stuEventHandler, v["EventHandler"]);
    BuildEventHandletoF6Str(&s.stuEventHandlerClose, v["EventHandlerClose"]);
}

// Here "Enable" is a list of plate announcement names rather than a switch, hence the array test
// in place of a boolean read. Another type leaves both the count and the list alone.
void readVoice(const Json::Value& v, tagCFG_TRAFFICVOICE_ENTRY& e)
{
    const Json::Value& types = v["Enable"];
    if (types.type() == Json::arrayValue) {
        e.nEnableTypeCount = static_cast<int32_t>(std::min<Json::ArrayIndex>(types.size(), 16));
        for (int i = 0; i < e.nEnableTypeCount; ++i) {
            e.emEnableType[i] = entranceWord(types[i], kPlateEnableType, 3);
        }
    }
    detail::TextIfPresent(v["NormalCar"], e.szNormalCar);
    detail::TextIfPresent(v["TrustCar"], e.szTrustCar);
    detail::TextIfPresent(v["SuspiciousCar"], e.szSuspiciousCar);
}

void writeVoice(const tagCFG_TRAFFICVOICE_ENTRY& e, Json::Value& v)
{
    // Creates the key before the loop, so an entry without types still writes "Enable" as null;
    // the first indexed write turns that null into an array.
    v["Enable"] = Json::Value();
    for (int i = 0; i < detail::Capped(e.nEnableTypeCount, 16); ++i) {
        v["Enable"][i] = entranceName(e.emEnableType[i], kPlateEnableType, 3);
    }
    v["NormalCar"] = detail::Str(e.szNormalCar);
    v["TrustCar"] = detail::Str(e.szTrustCar);
    v["SuspiciousCar"] = detail::Str(e.szSuspiciousCar);
}

// A name of the table, the empty one included, replaces the member; another
// text leaves it.
void eckMode(const Json::Value& v, int32_t& member, const char* const* words, int count)
{
    char text[32];
    detail::Text(v, text);
    const int i = entranceWordOrNone(text, words, count);
    // A miss assigns nothing, so a caller that wants a default for an absent key has to set it
    // itself, as readEckConfig does.
    if (i >= 0) {
        member = i;
    }
}

// Writes index 0 as the empty text, which eckMode reads back as 0. A value outside the table
// writes no key at all, so the text never carries a made-up name.
void eckName(Json::Value& v, const char* key, int32_t member, const char* const* words, int count)
{
    if (member >= 0 && member < count) {
        v[key] = words[member];
    }
}

// Absent and unknown differ for the modes: without "StrobeMode" the member becomes 0, with "Auto"
// it becomes 3, and with a word outside the table it keeps its former value.
void readEckConfig(const Json::Value& t, tagCFG_ECKCONFIG_INFO& e)
{
    if (detail::Present(t["WorkMode"])) {
        eckMode(t["WorkMode"], e.emWorkMode, kEckWorkMode, 3);
    } else {
        e.emWorkMode = 0;
    }
    if (detail::Present(t["StrobeMode"])) {
        eckMode(t["StrobeMode"], e.emStrobeMode, kEckStrobeMode, 4);
    } else {
        e.emStrobeMode = 0;
    }
    // Accepts a real JSON boolean and nothing else: a number such as 1 leaves the member as it
    // was. The same holds for LoopSense.
    if (t["ForceOffline"].isBool()) {
        e.bForceOffline = t["ForceOffline"].asBool() ? 1 : 0;
    }
    if (t["LoopSense"].isBool()) {
        e.bLoopSense = t["LoopSense"].asBool() ? 1 : 0;
    }
    // Without an "LED" object both LED members stay; with one that lacks "Speed", the speed is
    // reset to 0 while the custom text is replaced if its key is there.
    const Json::Value& led = t["LED"];
    if (detail::Present(led)) {
        if (detail::Present(led["Speed"])) {
            eckMode(led["Speed"], e.emLEDSpeed, kEckLedSpeed, 4);
        } else {
            e.emLEDSpeed = 0;
        }
        detail::TextIfPresent(led["CustomData"], e.szLEDCustomData);
    }
}

void readGuideScreen(const Json::Value& t, tagCFG_GUIDESCREEN_INFO& g)
{
    detail::Text(t["Text"], g.szText);
    const Json::Value& arrows = t["Arrow"];
    // The count is limited to the 8 arrows of the record before it bounds the loop; further arrows
    // in the list are dropped.
    g.nArrowNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(detail::SizeOf(arrows), 8));
    for (int i = 0; i < g.nArrowNum; ++i) {
        tagCFG_GUIDESCREEN_ARROW& a = g.stuArrows[i];
        // max turns the miss value -1 into 0, so an unknown direction is stored like the empty
        // one; "downleft" gives 8. Position and roll follow the same rule.
        a.emDirection = std::max(0, entranceWordOrNone(arrows[i]["Direction"].asCString(), gs_szDirect, 9));
        a.emPosition = std::max(0, entranceWordOrNone(arrows[i]["Position"].asCString(), kGuidePosition, 3));
        a.emRoll = std::max(0, entranceWordOrNone(arrows[i]["Roll"].asCString(), kGuideRoll, 3));
    }
}

}  // namespace

// Accepts either one object or a list of them, and treats the output buffer as an array of records
// whose length follows from outLength.
int TrafficStrobeParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!detail::OpenFixed(text, out, outLength, sizeof(tagCFG_TRAFFICSTROBE_INFO), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    auto* records = static_cast<tagCFG_TRAFFICSTROBE_INFO*>(out);
    std::size_t filled = 0;
    if (t.type() == Json::objectValue) {
        readStrobe(t, records[0]);
        filled = 1;
    } else if (t.type() == Json::arrayValue) {
        // Whole records that fit in the buffer. With 5 entries and room for 3, the first 3 are
        // filled and the call still succeeds; an empty list succeeds with 0 records.
        const std::size_t room = outLength / sizeof(tagCFG_TRAFFICSTROBE_INFO);
        for (; filled < t.size() && filled < room; ++filled) {
            readStrobe(t[static_cast<Json::ArrayIndex>(filled)], records[filled]);
        }
    } else {
        return 0;
    }
    // Reports the bytes actually filled, so dividing by the record size gives the number of
    // records.
    detail::SetReturned(returnedLength, filled * sizeof(tagCFG_TRAFFICSTROBE_INFO));
    return 1;
}

int TrafficStrobePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    constexpr std::size_t size = sizeof(tagCFG_TRAFFICSTROBE_INFO);
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < size) {
        return 0;
    }
    const auto* records = static_cast<const tagCFG_TRAFFICSTROBE_INFO*>(in);
    Json::Value doc;
    // The input length picks the shape: exactly one record writes a plain object, any larger
    // length an array. A length of two and a half records writes an array of 2, since the division
    // drops the remainder.
    if (inLength == size) {
        writeStrobe(records[0], doc);
    } else {
        doc = Json::Value(Json::arrayValue);
        for (std::size_t i = 0; i < inLength / size; ++i) {
            writeStrobe(records[i], doc[static_cast<Json::ArrayIndex>(i)]);
        }
    }
    return WriteText(doc, out, outLength);
}

int TrafficVoiceParse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    Json::Value root;
    if (!detail::OpenFixed(text, out, outLength, sizeof(tagCFG_TRAFFICVOICE_INFO), root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // The 8 entries share one record, so a list is required here; a single object is refused,
    // unlike in TrafficStrobeParse.
    if (t.type() != Json::arrayValue) {
        return 0;
    }
    auto& info = *static_cast<tagCFG_TRAFFICVOICE_INFO*>(out);
    info.nTrafficVoiceNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(t.size(), 8));
    for (int i = 0; i < info.nTrafficVoiceNum; ++i) {
        readVoice(t[i], info.stuTrafficVoices[i]);
    }
    // The length is that of the whole record however many entries were read; nTrafficVoiceNum
    // tells how many are in use.
    detail::SetReturned(returnedLength, sizeof info);
    return 1;
}

// A count past the 8 entries writes the 8.
int TrafficVoicePacket(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_TRAFFICVOICE_INFO)) {
        return 0;
    }
    const auto& info = *static_cast<const tagCFG_TRAFFICVOICE_INFO*>(in);
    // Starts as null and becomes an array with the first indexed entry, so a count of 0 hands
    // WriteText a null document, not an empty list.
    Json::Value doc;
    for (int i = 0; i < detail::Capped(info.nTrafficVoiceNum, 8); ++i) {
        writeVoice(info.stuTrafficVoices[i], doc[i]);
    }
    return WriteText(doc, out, outLength);
}

// "params"."table" of one object (a reply whose "result" is true): a null
// table stores 0 as the bytes filled and fails.
CONFIGSDK_OBJECT_ANSWER_RULE(ECK_Config_Parse, tagCFG_ECKCONFIG_INFO,
                             (AnswerRule{.missing = Missing::FailsZeroLength, .readEmpty = true, .objectOnly = true}),
                             readEckConfig)

int ECK_Config_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_ECKCONFIG_INFO)) {
        return 0;
    }
    const auto& e = *static_cast<const tagCFG_ECKCONFIG_INFO*>(in);
    Json::Value doc;
    eckName(doc, "WorkMode", e.emWorkMode, kEckWorkMode, 3);
    eckName(doc, "StrobeMode", e.emStrobeMode, kEckStrobeMode, 4);
    doc["ForceOffline"] = e.bForceOffline != 0;
    doc["LoopSense"] = e.bLoopSense != 0;
    // The first access creates the "LED" object, so it is written with its custom text even when
    // the speed is outside the table and gets no key.
    eckName(doc["LED"], "Speed", e.emLEDSpeed, kEckLedSpeed, 4);
    doc["LED"]["CustomData"] = detail::Str(e.szLEDCustomData);
    return WriteText(doc, out, outLength);
}

// Works under the same rule as ECK_Config_Parse, with readGuideScreen as the reader that receives
// the table.
CONFIGSDK_OBJECT_ANSWER_RULE(Guide_Screen_Config_Parse, tagCFG_GUIDESCREEN_INFO,
                             (AnswerRule{.missing = Missing::FailsZeroLength, .readEmpty = true, .objectOnly = true}),
                             readGuideScreen)

// Values outside a name table write no key. The arrow count is taken as
// unsigned: a negative one writes the 8 arrows.
int Guide_Screen_Config_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || outLength == 0 || inLength < sizeof(tagCFG_GUIDESCREEN_INFO)) {
        return 0;
    }
    const auto& g = *static_cast<const tagCFG_GUIDESCREEN_INFO*>(in);
    Json::Value doc;
    doc["Text"] = detail::Str(g.szText);
    const int n = static_cast<int>(std::min<uint32_t>(static_cast<uint32_t>(g.nArrowNum), 8));
    for (int i = 0; i < n; ++i) {
        const tagCFG_GUIDESCREEN_ARROW& a = g.stuArrows[i];
        Json::Value& o = doc["Arrow"][i];
        // Made an object up front, so an arrow whose three values all lie outside their tables is
        // written as {} and not as null.
        o = Json::Value(Json::objectValue);
        eckName(o, "Direction", a.emDirection, gs_szDirect, 9);
        eckName(o, "Position", a.emPosition, kGuidePosition, 3);
        eckName(o, "Roll", a.emRoll, kGuideRoll, 3);
    }
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
