// Automatic scene tracking of a PTZ camera ("IntelliTrackScene"): a
// versioned record whose nested records and scene arrays reach the caller
// through the size-aware copy.
#include <algorithm>
#include <cstring>
#include <memory>

#include "configsdk/CodecEntries.h"
#include "configsdk/Contract.h"
#include "configsdk/DeviceFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/TrafficFamily.h"

namespace ConfigSdk {

namespace Json = NetSDK::Json;

namespace {

// A word's position is the number stored in the record: "OutDoor" is 2. Slot 0 stands for no known
// word; sceneWord never matches it and the writer never writes it. Reordering a table changes the
// meaning of stored records.
const char* const kTrackMode[4] = {"", "InDoor", "OutDoor", "Classroom"};
const char* const kPriorMode[3] = {"", "Detect", "Switch"};
const char* const kSceneDirection[9] = {"",           "Approach",   "Leave",        "Both",        "EastToWest",
                                        "WestToEast", "SouthToNorth", "NorthToSouth", "Other"};

// Letter case significant; anything else 0.
int32_t sceneWord(const Json::Value& v, const char* const* words, int count)
{
    // The position of the word in its table, so "Leave" with kSceneDirection gives 2. The count
    // passed in must not exceed the table's length, as it is the only bound on the loop.
    if (!v.isString()) {
        return 0;
    }
    for (int i = 1; i < count; ++i) {
        if (std::strcmp(v.asCString(), words[i]) == 0) {
            return i;
        }
    }
    return 0;
}

// Stores the number only when the key is present; otherwise the member keeps what the working
// record held. A template, so that it serves members of different integer types.
template <typename T>
void sceneInt(const Json::Value& v, const char* key, T& member)
{
    if (detail::Present(v[key])) {
        member = v[key].asInt();
    }
}

// Reads one element of "Scene" into its slot of the working record. Numbers that are absent keep
// the slot's value, while the direction is always assigned and falls back to 0.
void readScene(const Json::Value& v, tagCFG_SCENE& s)
{
    s.emDirection = sceneWord(v["Direction"], kSceneDirection, 9);
    sceneInt(v, "PresetID", s.nScenePresetID);
    parseStrtoUtf8(v["Name"], s.szSceneName, sizeof s.szSceneName);
    sceneInt(v, "Duration", s.nSceneDuration);
    if (detail::Present(v["MaxZoom"])) {
        s.dSceneMaxZoom = v["MaxZoom"].asDouble();
    }
    // The limit object is not tested itself: each of its members is tested, so a scene without
    // "PositionLimit" leaves the whole nested record as it was.
    const Json::Value& limit = v["PositionLimit"];
    tag_CFG_POSITION_LIMIT& l = s.stuPositionLimit;
    if (detail::Present(limit["Enable"])) {
        l.bEnable = limit["Enable"].asBool() ? 1 : 0;
    }
    sceneInt(limit, "Type", l.nType);
    sceneInt(limit, "Top", l.nTop);
    sceneInt(limit, "Bottom", l.nBottom);
    sceneInt(limit, "Left", l.nLeft);
    sceneInt(limit, "Right", l.nRight);
    sceneInt(v, "Regression", s.nRegression);
}

// Fills a working record that Intelligent_SceneTrack_Parse has already zeroed and prepared; the
// members skipped here rely on that for their defaults.
void readTrackScene(const Json::Value& t, tagCFG_INTELLITRACKSCENE_INFO& info)
{
    if (detail::Present(t["Enable"])) {
        info.bEnableTrack = t["Enable"].asBool() ? 1 : 0;
    }
    sceneInt(t, "Type", info.nTrackType);
    if (detail::Present(t["MaxZoom"])) {
        info.dMaxZoom = t["MaxZoom"].asDouble();
    }
    parseStrtoUtf8(t["Category"], info.szCategory, sizeof info.szCategory);
    // Height and idle delay are assigned without the presence test used for the members above, so
    // an absent one overwrites the prepared value.
    info.dCameraHeight = t["CameraHeight"].asDouble();
    info.nIdleDelay = t["IdleDelay"].asInt();
    info.emTrackMode = sceneWord(t["TrackMode"], kTrackMode, 4);
    sceneInt(t["SingleScene"], "AlarmDelay", info.stuSingleTrack.nSingleAlarmDelay);
    sceneInt(t["SingleScene"], "PresetID", info.stuSingleTrack.nSinglePresetID);
    const Json::Value& multi = t["MultiScene"];
    if (detail::Present(multi)) {
        tagCFG_MULTISCENE& m = info.stuMultiTrack;
        m.emPriorMode = sceneWord(multi["PriorMode"], kPriorMode, 3);
        sceneInt(multi, "AlarmDelay", m.nMultiAlarmDelay);
        const Json::Value& path = multi["TourPath"];
        if (detail::Present(path)) {
            // The limit is applied to the unsigned size before the cast, so a huge list cannot
            // turn into a negative count. A path of 13 stops gives 10, and the rest are dropped.
            m.nTourPathNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(path.size(), 10));
            for (int i = 0; i < m.nTourPathNum; ++i) {
                sceneInt(path[i], "PresetID", m.stuMultiTourPath[i].nMultiPresetID);
                sceneInt(path[i], "Duration", m.stuMultiTourPath[i].nMultiDuration);
            }
        }
    }
    sceneInt(t["FullScene"], "PresetID", info.stuFullTrack.nFullPresetID);
    sceneInt(t["FullScene"], "AlarmDelay", info.stuFullTrack.nFullAlarmDelay);
    sceneInt(t["FullScene"], "Duration", info.stuFullTrack.nFullDuration);
    const Json::Value& scenes = t["Scene"];
    // Without a "Scene" member the count keeps its prepared value and no slot is read. With one,
    // at most ten scenes are taken, in the device's order.
    if (detail::Present(scenes)) {
        info.nSceneNum = static_cast<int32_t>(std::min<Json::ArrayIndex>(scenes.size(), 10));
        for (int i = 0; i < info.nSceneNum; ++i) {
            readScene(scenes[i], info.stuScene[i]);
        }
    }
}

// The counterpart of readTrackScene. It reads a full-size record, so the caller's possibly shorter
// one must first go through the size-aware copy.
void writeTrackScene(const void* p, Json::Value& t)
{
    const auto& info = *static_cast<const tagCFG_INTELLITRACKSCENE_INFO*>(p);
    t["Enable"] = info.bEnableTrack != 0;
    t["Type"] = info.nTrackType;
    t["MaxZoom"] = info.dMaxZoom;
    t["CameraHeight"] = info.dCameraHeight;
    t["IdleDelay"] = info.nIdleDelay;
    // The range test guards the table lookup. A mode outside 1 to 3 leaves the member out of the
    // text instead of writing a made-up word.
    if (info.emTrackMode >= 1 && info.emTrackMode <= 3) {
        t["TrackMode"] = kTrackMode[info.emTrackMode];
    }
    t["Category"] = detail::Str(info.szCategory);
    t["SingleScene"]["AlarmDelay"] = info.stuSingleTrack.nSingleAlarmDelay;
    t["SingleScene"]["PresetID"] = info.stuSingleTrack.nSinglePresetID;
    const tagCFG_MULTISCENE& m = info.stuMultiTrack;
    Json::Value& multi = t["MultiScene"];
    multi["AlarmDelay"] = m.nMultiAlarmDelay;
    if (m.emPriorMode >= 1 && m.emPriorMode <= 2) {
        multi["PriorMode"] = kPriorMode[m.emPriorMode];
    }
    // A negative count leaves "TourPath" out altogether, 0 writes an empty array, and 12 writes
    // the ten stops the loop allows. Assigning the array value first is what makes a count of 0 an
    // empty list rather than null.
    if (m.nTourPathNum >= 0) {
        Json::Value& path = multi["TourPath"];
        path = Json::Value(Json::arrayValue);
        for (int i = 0; i < std::min(m.nTourPathNum, 10); ++i) {
            path[i]["PresetID"] = m.stuMultiTourPath[i].nMultiPresetID;
            path[i]["Duration"] = m.stuMultiTourPath[i].nMultiDuration;
        }
    }
    t["FullScene"]["PresetID"] = info.stuFullTrack.nFullPresetID;
    t["FullScene"]["AlarmDelay"] = info.stuFullTrack.nFullAlarmDelay;
    t["FullScene"]["Duration"] = info.stuFullTrack.nFullDuration;
    // The same rule as for the tour path: negative omits "Scene", 0 writes an empty list, more
    // than ten is cut to ten.
    if (info.nSceneNum >= 0) {
        Json::Value& scenes = t["Scene"];
        scenes = Json::Value(Json::arrayValue);
        for (int i = 0; i < std::min(info.nSceneNum, 10); ++i) {
            const tagCFG_SCENE& s = info.stuScene[i];
            Json::Value& o = scenes[i];
            // Direction 4 is written as "EastToWest"; 0 or 9 writes no "Direction" for this scene.
            if (s.emDirection >= 1 && s.emDirection <= 8) {
                o["Direction"] = kSceneDirection[s.emDirection];
            }
            o["PresetID"] = s.nScenePresetID;
            o["Name"] = detail::Str(s.szSceneName);
            o["Duration"] = s.nSceneDuration;
            o["MaxZoom"] = s.dSceneMaxZoom;
            const tag_CFG_POSITION_LIMIT& l = s.stuPositionLimit;
            o["PositionLimit"]["Enable"] = l.bEnable != 0;
            o["PositionLimit"]["Type"] = l.nType;
            o["PositionLimit"]["Top"] = l.nTop;
            o["PositionLimit"]["Bottom"] = l.nBottom;
            o["PositionLimit"]["Left"] = l.nLeft;
            o["PositionLimit"]["Right"] = l.nRight;
            o["Regression"] = s.nRegression;
        }
    }
}

}  // namespace

// The record is read into a full working copy that reaches the caller
// through the size-aware copy at the caller's own size (0: nothing is
// copied), never past the full declaration, which the buffer holds; a missing
// table copies the empty working record. "result" is not looked at; an error
// answer without a table is refused (read as an empty configuration it would
// report the device's failure as success). The returned length is the full
// declaration's size.
int Intelligent_SceneTrack_Parse(const char* text, void* out, unsigned int outLength, unsigned int* returnedLength)
{
    if (text == nullptr || out == nullptr || outLength < sizeof(tagCFG_INTELLITRACKSCENE_INFO)) {
        return 0;
    }
    Json::Value root;
    if (!ReadAnswer(text, root)) {
        return 0;
    }
    const Json::Value& t = AnswerTable(root);
    // A null table alone is not a failure: only together with an error answer is it refused,
    // before the output is touched.
    if (t.isNull() && detail::ErrorAnswer(root)) {
        return 0;
    }
    auto local = std::make_unique<tagCFG_INTELLITRACKSCENE_INFO>();
    std::memset(local.get(), 0, sizeof *local);
    // Prepare has to come after the clearing, which would wipe whatever it sets, and before the
    // copy, which works on the prepared record.
    ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, local.get());
    if (detail::Present(t)) {
        readTrackScene(t, *local);
    }
    ParamCopy::Copy(ParamCopy::kIntelliTrackScene, local.get(), sizeof *local, out, outLength);
    // Reports the working record's size, which stays the same when outLength is larger.
    detail::SetReturned(returnedLength, sizeof *local);
    return 1;
}

// The caller's record at its own size into a zeroed full copy (a size of 0
// gives every default), never read past inLen; the text buffer is cleared.
int Intelligent_SceneTrack_Packet(const void* in, unsigned int inLength, char* out, unsigned int outLength)
{
    if (in == nullptr || out == nullptr || inLength < sizeof(tagCFG_INTELLITRACKSCENE_INFO)) {
        return 0;
    }
    std::memset(out, 0, outLength);
    auto local = std::make_unique<tagCFG_INTELLITRACKSCENE_INFO>();
    std::memset(local.get(), 0, sizeof *local);
    ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, local.get());
    // From here on only the working copy is read, so writeTrackScene can use each member of the
    // full declaration even where the caller's record declares a smaller size.
    ParamCopy::Copy(ParamCopy::kIntelliTrackScene, in, inLength, local.get(), sizeof *local);
    Json::Value doc;
    writeTrackScene(local.get(), doc);
    return WriteText(doc, out, outLength);
}

}  // namespace ConfigSdk
