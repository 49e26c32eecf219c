// Video diagnosis: the server's capabilities, the profiles keyed by name with
// their detection records, the global project choice and the channel count.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "configsdk/AlarmHostFamily.h"
#include "configsdk/ConfigTable.h"
#include "configsdk/Contract.h"
#include "configsdk/SingleRecord.h"
#include "netsdk/include/qxconfigsdk_diagnosis.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

using namespace detail;

// The number read (an integer beyond int32 reads 0), its low eight bits.
uint8_t thresholdByte(const Json::Value& v)
{
    // Nothing is clamped: 300 is stored as 44 and -1 as 255.
    return static_cast<uint8_t>(v.asInt() & 0xFF);
}

// Each key of a detection record that is present; absent keys keep the
// caller's members.
template <typename R>
void readDetection(const Json::Value& o, R& r)
{
    // A key set to JSON null is treated like an absent one, here and below.
    if (!o["Enable"].isNull()) {
        r.enable = o["Enable"].asBool() ? 1 : 0;
    }
    if (!o["MinDuration"].isNull()) {
        r.minDuration = o["MinDuration"].asInt();
    }
    // Which members a record type has is settled at compile time, so one template serves all
    // kinds. threshold1 stands for the pair: a type that has it must have threshold2 too, or this
    // does not compile.
    if constexpr (requires { r.threshold1; }) {
        if (!o["Threshold1"].isNull()) {
            r.threshold1 = thresholdByte(o["Threshold1"]);
        }
        if (!o["Threshold2"].isNull()) {
            r.threshold2 = thresholdByte(o["Threshold2"]);
        }
    }
    if constexpr (requires { r.uvDetection; }) {
        if (!o["UVDetection"].isNull()) {
            r.uvDetection = o["UVDetection"].asBool() ? 1 : 0;
        }
    }
    if constexpr (requires { r.lowerThreshold1; }) {
        // The two arrays are paired by index, so keys and members must stay in the same order.
        const char* const keys[] = {"LowerThreshold1", "LowerThreshold2", "UpperThreshold1", "UpperThreshold2"};
        uint8_t* const members[] = {&r.lowerThreshold1, &r.lowerThreshold2, &r.upperThreshold1, &r.upperThreshold2};
        for (int i = 0; i < 4; ++i) {
            if (!o[keys[i]].isNull()) {
                *members[i] = thresholdByte(o[keys[i]]);
            }
        }
    }
}

// Unlike readDetection, which skips absent keys, this writes every member it knows for the type. A
// threshold that was read as 300 goes out as 44.
template <typename R>
void writeDetection(const R& r, Json::Value& o)
{
    o["Enable"] = r.enable != 0;
    o["MinDuration"] = r.minDuration;
    if constexpr (requires { r.threshold1; }) {
        o["Threshold1"] = static_cast<Json::Int>(r.threshold1);
        o["Threshold2"] = static_cast<Json::Int>(r.threshold2);
    }
    if constexpr (requires { r.uvDetection; }) {
        o["UVDetection"] = r.uvDetection != 0;
    }
    if constexpr (requires { r.lowerThreshold1; }) {
        o["LowerThreshold1"] = static_cast<Json::Int>(r.lowerThreshold1);
        o["LowerThreshold2"] = static_cast<Json::Int>(r.lowerThreshold2);
        o["UpperThreshold1"] = static_cast<Json::Int>(r.upperThreshold1);
        o["UpperThreshold2"] = static_cast<Json::Int>(r.upperThreshold2);
    }
}

// The eleven kinds in the order of the profile's pointers.
template <typename Fn>
void eachKind(const tagCFG_VIDEODIAGNOSIS_PROFILE& p, Fn&& fn)
{
    // The parse and the packet of profiles both go through this list, so a key changed here
    // changes for reading and writing together. fn gets each pointer as it stands, null included,
    // and has to test it. The const profile fixes only the pointers: the records behind them stay
    // writable, which is how the parse fills them.
    fn("VideoDitherDetection", p.dither);
    fn("VideoStriationDetection", p.striation);
    fn("VideoLossDetection", p.loss);
    fn("VideoCoverDetection", p.cover);
    fn("VideoFrozenDetection", p.frozen);
    fn("VideoBrightnessDetection", p.brightness);
    fn("VideoContrastDetection", p.contrast);
    fn("VideoUnbalanceDetection", p.unbalance);
    fn("VideoNoiseDetection", p.noise);
    fn("VideoBlurDetection", p.blur);
    fn("VideoSceneChangeDetection", p.sceneChange);
}

}  // namespace

// The capabilities: "result" compared as text with "true" without regard to
// case (absent passes); the record is built whole and copied, with its
// length, whatever the result.
int VideoDiagnosis_Caps_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    using Caps = tagCFG_VIDEODIAGNOSIS_CAPS_INFO;
    // The length must match exactly; a larger buffer is refused like a smaller one. A 0 returned
    // here or for unreadable text leaves the buffer untouched, while a 0 that comes from "result"
    // goes with a filled record.
    if (text == nullptr || out == nullptr || outLength != sizeof(Caps)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const bool object = root.type() == Json::objectValue;
    // The type is tested first, so that isMember is asked only of an object. The text "TRUE" gives
    // 1 and "false" gives 0.
    const int result = !object || !root.isMember("result") || EqualNoCase(root["result"].asString().c_str(), "true");
    // Starts from zeros, so a limit the answer lacks is reported as 0 and not as whatever the
    // caller's buffer held.
    Caps c{};
    const Json::Value& caps = AnswerParam(std::as_const(root), "caps");
    if (!caps.isNull()) {
        const Json::Value& types = caps["SupportedType"];
        c.supportedTypeCount = detail::clampCount(types.size(), 11);
        for (int i = 0; i < c.supportedTypeCount; ++i) {
            readRaw(types[static_cast<Json::ArrayIndex>(i)], c.supportedTypes[i]);
        }
        const char* const keys[] = {"MaxProfiles", "MaxTasks", "MaxSourcesOfTask", "MaxProjects"};
        int32_t* const members[] = {&c.maxProfiles, &c.maxTasks, &c.maxSourcesOfTask, &c.maxProjects};
        for (int i = 0; i < 4; ++i) {
            if (!caps[keys[i]].isNull()) {
                *members[i] = caps[keys[i]].asInt();
            }
        }
    }
    detail::setLength(returnedLength, sizeof c);
    std::memcpy(out, &c, sizeof c);
    return result;
}

int VideoDiagnosis_Caps_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    using Caps = tagCFG_VIDEODIAGNOSIS_CAPS_INFO;
    if (in == nullptr || out == nullptr || inLength != sizeof(Caps)) {
        return 0;
    }
    const auto& c = *static_cast<const Caps*>(in);
    Json::Value t;
    t["MaxProjects"] = c.maxProjects;
    t["MaxSourcesOfTask"] = c.maxSourcesOfTask;
    t["MaxTasks"] = c.maxTasks;
    t["MaxProfiles"] = c.maxProfiles;
    // The count comes from the caller and is limited before it indexes supportedTypes. With no
    // kinds the loop does not run and the "SupportedType" key is left out.
    const int n = detail::clampCount(c.supportedTypeCount, 11);
    for (int i = 0; i < n; ++i) {
        writeRaw(t["SupportedType"][static_cast<Json::ArrayIndex>(i)], c.supportedTypes[i]);
    }
    return diagnosisOut(t, out, outLength);
}

// Profiles are walked in ascending byte order of their names; more profiles
// than the caller's capacity fail with only the returned count (0) written.
int VideoDiagnosis_Profile_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    using Table = tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE;
    if (text == nullptr || out == nullptr || outLength != sizeof(Table)) {
        return 0;
    }
    auto& table = *static_cast<Table*>(out);
    // The caller supplies the profile array and the records its pointers lead to; the parse
    // allocates none of them.
    if (table.profiles == nullptr || table.totalCount == 0) {
        return 0;
    }
    Json::Value root;
    int result = 0;
    if (!diagnosisAnswer(text, root, result)) {
        return 0;
    }
    // Cleared before the table is looked at, so a null table and the overflow below both leave 0
    // and not a count from an earlier call.
    table.returnCount = 0;
    const Json::Value& t = AnswerTable(std::as_const(root));
    if (t.isNull()) {
        detail::setLength(returnedLength, sizeof table);
        return result;
    }
    Json::Value::Members names = t.getMemberNames();
    // The slot of a profile follows from the names, not from their order in the answer. "P10"
    // comes before "P2", because the byte '1' is lower than '2'.
    std::sort(names.begin(), names.end());
    // Compared as signed 64-bit numbers: 5 names against a capacity of 4 fail, and a negative
    // capacity fails even without names.
    if (static_cast<long long>(names.size()) > table.totalCount) {
        return 0;
    }
    table.returnCount = static_cast<int32_t>(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        tagCFG_VIDEODIAGNOSIS_PROFILE& p = table.profiles[i];
        // Cleared first and then filled up to one byte less than the field, so the name ends in a
        // zero byte; a longer one is cut.
        std::memset(p.name, 0, sizeof p.name);
        std::strncpy(p.name, names[i].c_str(), sizeof p.name - 1);
        // Looked up by the full name from the answer, since p.name may have been cut and would
        // then miss its key.
        const Json::Value& o = t[names[i]];
        eachKind(p, [&](const char* key, auto* record) {
            // A null pointer means the caller has no record for this kind, and the kind is passed
            // over.
            if (record != nullptr && !o[key].isNull()) {
                readDetection(o[key], *record);
            }
        });
    }
    detail::setLength(returnedLength, sizeof table);
    return result;
}

// Walks all totalCount slots without regard to returnCount: after a parse that filled 3 of 10
// slots, the other 7 are written as well unless their names are empty.
int VideoDiagnosis_Profile_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    using Table = tagCFG_VIDEODIAGNOSIS_PROFILE_TABLE;
    if (in == nullptr || out == nullptr || inLength != sizeof(Table)) {
        return 0;
    }
    const auto& table = *static_cast<const Table*>(in);
    if (table.profiles == nullptr || table.totalCount == 0) {
        return 0;
    }
    Json::Value root;
    for (int32_t i = 0; i < table.totalCount; ++i) {
        const tagCFG_VIDEODIAGNOSIS_PROFILE& p = table.profiles[i];
        const std::string name(p.name, strnlen(p.name, sizeof p.name));
        if (name.empty()) {
            continue;
        }
        // Slots with the same name share one object, where the later values replace the earlier
        // ones. A profile whose pointers are all null still leaves its name with a null value.
        Json::Value& o = root[name];
        eachKind(p, [&](const char* key, auto* record) {
            if (record != nullptr) {
                writeDetection(*record, o[key]);
            }
        });
    }
    return diagnosisOut(root, out, outLength);
}

int VideoDiagnosis_Global_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    using Table = tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE;
    if (text == nullptr || out == nullptr || outLength != sizeof(Table)) {
        return 0;
    }
    auto& table = *static_cast<Table*>(out);
    if (table.globals == nullptr || table.totalCount == 0) {
        return 0;
    }
    Json::Value root;
    int result = 0;
    if (!diagnosisAnswer(text, root, result)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(std::as_const(root));
    // Anything but an array ends here, with returnCount and the returned length as the caller left
    // them.
    if (t.type() != Json::arrayValue) {
        return result;
    }
    // Entries beyond the capacity are dropped, not refused as surplus profiles are: 5 entries for
    // a capacity of 3 give a returnCount of 3.
    table.returnCount = static_cast<int32_t>(std::min<long long>(t.size(), table.totalCount));
    for (int32_t i = 0; i < table.returnCount; ++i) {
        const Json::Value& e = t[static_cast<Json::ArrayIndex>(i)];
        tagCFG_VIDEODIAGNOSIS_GLOBAL& g = table.globals[i];
        // The flag is only ever set here. Where the key is absent, flag and value keep what the
        // caller had, so the flags describe this answer only if they were 0 before the call.
        if (!e["TourProject"].isNull()) {
            g.tourProjectValid = 1;
            readRaw(e["TourProject"], g.tourProject);
        }
        if (!e["RealTimeProject"].isNull()) {
            g.realTimeProjectValid = 1;
            readRaw(e["RealTimeProject"], g.realTimeProject);
        }
    }
    detail::setLength(returnedLength, sizeof table);
    return result;
}

int VideoDiagnosis_Global_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    using Table = tagCFG_VIDEODIAGNOSIS_GLOBAL_TABLE;
    if (in == nullptr || out == nullptr || inLength != sizeof(Table)) {
        return 0;
    }
    const auto& table = *static_cast<const Table*>(in);
    if (table.globals == nullptr || table.totalCount == 0) {
        return 0;
    }
    Json::Value root;
    // The test keeps a negative count from being cast to a huge array size.
    if (table.totalCount > 0) {
        root = Json::Value(Json::arrayValue);
        root.resize(static_cast<Json::ArrayIndex>(table.totalCount));
    }
    for (int32_t i = 0; i < table.totalCount; ++i) {
        const tagCFG_VIDEODIAGNOSIS_GLOBAL& g = table.globals[i];
        Json::Value& e = root[static_cast<Json::ArrayIndex>(i)];
        // An entry with neither flag set stays null but keeps its place: with 3 entries of which
        // only the middle one is valid, the array is null, object, null.
        if (g.realTimeProjectValid) {
            writeRaw(e["RealTimeProject"], g.realTimeProject);
        }
        if (g.tourProjectValid) {
            writeRaw(e["TourProject"], g.tourProject);
        }
    }
    return diagnosisOut(root, out, outLength);
}

// The channel count of "params"."channels" (0 where absent), written with
// its length whatever the result.
int VideoDiagnosis_GetCollect_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    using Collect = tagCFG_VIDEODIAGNOSIS_COLLECT;
    if (text == nullptr || out == nullptr || outLength != sizeof(Collect)) {
        return 0;
    }
    Json::Value root;
    int result = 0;
    if (!diagnosisAnswer(text, root, result)) {
        return 0;
    }
    // A reported count of 0 and an absent key look the same to the caller.
    const Collect c{AnswerParam(std::as_const(root), "channels").asInt()};
    std::memcpy(out, &c, sizeof c);
    detail::setLength(returnedLength, sizeof c);
    return result;
}

}  // namespace ConfigSdk
