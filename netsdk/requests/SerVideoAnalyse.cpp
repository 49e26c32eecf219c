/*
 * Converts three kinds of video-analysis records to and from JSON, with a writer and a reader for
 * each that use the same keys. Small word tables turn numbers into texts and back, and 0 stands
 * for an empty or unknown word. Lists are limited to the fixed arrays of the records, and the
 * groups of four must be complete when read. The functions return 1 on success; a reader returns 0
 * for a list of the wrong shape, and by then part of the record may already be filled.
 */
#include "netsdk/requests/SerVideoAnalyse.h"

#include "netsdk/transport/platform/SdkTables.h"

#include <string>

using NetSDK::Json::Value;

namespace {

// Word lists: a member's number is its position.
const char* const kLightType[] = {"", "Video", "Picture"};
const char* const kLightTime[] = {"", "Day", "Night"};
// Used for each of a snapshot rule's four shot types: "Near" is 1 and "Far" is 2.
const char* const kSnapDistance[] = {"", "Near", "Far"};

// Gives the word for a number. Only 1 and 2 have one, so 0, 3 or a negative number gives "" and
// never indexes past the table.
const char* wordOf(const char* const (&list)[3], int n)
{
    return (n == 1 || n == 2) ? list[n] : "";
}

// The inverse of wordOf. The empty text matches entry 0 and an unknown word falls through to the
// same 0, so the two cannot be told apart afterwards.
int positionOf(const char* const (&list)[3], const Value& v)
{
    const std::string text = v.asString();
    for (int i = 0; i < 3; ++i) {
        if (text == list[i]) {
            return i;
        }
    }
    return 0;
}

bool isArray(const Value& v)
{
    return v.type() == NetSDK::Json::arrayValue;
}

}  // namespace

namespace VideoAnalyse {

// Always writes all four "LevelSeparate" entries, used or not, because the reader accepts no other
// number.
int serialize(const tagCFG_ADJUST_LIGHT_COLOR& info, Value& out)
{
    out["Enable"] = info.bEnable != 0;
    out["VideoEnable"] = info.bVideoEnable != 0;
    out["Level"] = info.nLevel;
    out["Mode"] = info.nMode;
    for (unsigned i = 0; i < 4; ++i) {
        Value& e = out["LevelSeparate"][i];
        e["Type"] = wordOf(kLightType, info.stuLevelSeparate[i].emType);
        e["Time"] = wordOf(kLightTime, info.stuLevelSeparate[i].emTime);
        e["Level"] = info.stuLevelSeparate[i].nLevel;
    }
    return 1;
}

// Reads the adjustment; a missing flag or number becomes 0.
int deserialize(const Value& in, tagCFG_ADJUST_LIGHT_COLOR& info)
{
    info.bEnable = in["Enable"].asBool() ? 1 : 0;
    info.bVideoEnable = in["VideoEnable"].asBool() ? 1 : 0;
    info.nLevel = in["Level"].asInt();
    info.nMode = in["Mode"].asInt();
    const Value& levels = in["LevelSeparate"];
    // The list must have exactly four entries. The enable flags, level and mode are already stored
    // at this point, so a return of 0 leaves those new and the separate levels old.
    if (!isArray(levels) || levels.size() != 4) {
        return 0;
    }
    for (unsigned i = 0; i < 4; ++i) {
        info.stuLevelSeparate[i].emType = positionOf(kLightType, levels[i]["Type"]);
        info.stuLevelSeparate[i].emTime = positionOf(kLightTime, levels[i]["Time"]);
        info.stuLevelSeparate[i].nLevel = levels[i]["Level"].asInt();
    }
    return 1;
}

}  // namespace VideoAnalyse

int serialize(const tagCFG_TRAFFIC_SNAP_MOSAIC_INFO& info, Value& out)
{
    out["Enable"] = info.bEnable != 0;
    out["UploadNormalSnap"] = info.bUploadNormalSnap != 0;
    out["PicCompressRate"] = info.nPicCompressRate;
    return 1;
}

// Absent members read as 0, and the result is always 1.
int deserialize(const Value& in, tagCFG_TRAFFIC_SNAP_MOSAIC_INFO& info)
{
    info.bEnable = in["Enable"].asBool() ? 1 : 0;
    info.bUploadNormalSnap = in["UploadNormalSnap"].asBool() ? 1 : 0;
    info.nPicCompressRate = in["PicCompressRate"].asInt();
    return 1;
}

// Writes a list of scenes, each with its own list of rules. With no scenes the output is left as
// it was, not made an empty list.
int serialize(const tagCFG_SCENE_SNAPSHOT_RULE_INFO& info, Value& out)
{
    if (info.nScene == 0) {
        return 1;
    }
    // Limits the count to the 32 scenes handled here, so a count of 40 writes 32; the rules of
    // each scene are limited in the same way.
    const unsigned scenes = static_cast<unsigned>(info.nScene) < 32 ? static_cast<unsigned>(info.nScene) : 32;
    for (unsigned s = 0; s < scenes; ++s) {
        const tagCFG_SCENE_SNAPSHOT_RULE& scene = info.stuSceneSnapShotWithRule[s];
        Value& so = out[s];
        so["PresetID"] = scene.nPresetID;
        // A scene without rules still writes its "PresetID" but gets no "SnapShotWithRule" member,
        // which the reader takes as 0 rules.
        if (scene.nRetSnapShotRuleNum == 0) {
            continue;
        }
        const unsigned rules =
            static_cast<unsigned>(scene.nRetSnapShotRuleNum) < 32 ? static_cast<unsigned>(scene.nRetSnapShotRuleNum) : 32;
        for (unsigned r = 0; r < rules; ++r) {
            const tagCFG_SNAPSHOT_RULE& rule = scene.stuSnapShotRule[r];
            Value& ro = so["SnapShotWithRule"][r];
            // Zeroed so that it holds a terminated, empty text before the type's name is put into
            // it.
            char name[64] = {0};
            AlarmTypeToString(static_cast<unsigned>(rule.dwRuleType), name, sizeof(name), 0);
            ro["RuleType"] = name;
            ro["RepeatInterval"] = rule.nRepeatInterval;
            // The types and the intervals are parallel lists, where entry k of both describes the
            // same shot. All four are always written, as the reader requires.
            for (unsigned k = 0; k < 4; ++k) {
                ro["SnapShotType"][k] = wordOf(kSnapDistance, rule.nSnapShotType[k]);
                ro["SingleInterval"][k] = rule.nSingleInterval[k];
            }
        }
    }
    return 1;
}

// Reads the scene list. Entries past the 32nd scene, or past the 32nd rule of a scene, are
// ignored, and the stored counts are the limited ones.
int deserialize(const Value& in, tagCFG_SCENE_SNAPSHOT_RULE_INFO& info)
{
    if (!isArray(in)) {
        return 0;
    }
    const unsigned scenes = in.size() < 32 ? in.size() : 32;
    info.nScene = static_cast<int32_t>(scenes);
    for (unsigned s = 0; s < scenes; ++s) {
        tagCFG_SCENE_SNAPSHOT_RULE& scene = info.stuSceneSnapShotWithRule[s];
        const Value& so = in[s];
        scene.nPresetID = so["PresetID"].asInt();
        const Value& rules = so["SnapShotWithRule"];
        const unsigned count = rules.size() < 32 ? rules.size() : 32;
        scene.nRetSnapShotRuleNum = static_cast<int32_t>(count);
        for (unsigned r = 0; r < count; ++r) {
            tagCFG_SNAPSHOT_RULE& rule = scene.stuSnapShotRule[r];
            const Value& ro = rules[r];
            // The type is tested first because asCString is meant only for string values; any
            // other kind gives rule type 0.
            rule.dwRuleType = ro["RuleType"].isString() ? static_cast<int32_t>(AlarmTypeToInt(ro["RuleType"].asCString())) : 0;
            rule.nRepeatInterval = ro["RepeatInterval"].asInt();
            const Value& types = ro["SnapShotType"];
            const Value& intervals = ro["SingleInterval"];
            // One rule with a wrong list ends the whole read. The counts are already set and
            // earlier rules filled, while later ones keep old contents, so after a 0 the record
            // must not be used as complete.
            if (!isArray(types) || types.size() != 4 || !isArray(intervals) || intervals.size() != 4) {
                return 0;
            }
            for (unsigned k = 0; k < 4; ++k) {
                rule.nSnapShotType[k] = positionOf(kSnapDistance, types[k]);
                rule.nSingleInterval[k] = intervals[k].asInt();
            }
        }
    }
    return 1;
}
