/*
 * Checks how three video-analysis configuration records turn into JSON and back: light colour
 * levels, the snapshot mosaic and the per-scene snapshot rules. Each test fills a C struct,
 * serializes it into a Value and compares the JSON, then gives that Value or a hand-written text
 * to deserialize. A return of 0 does not mean that nothing was stored: fields beside the
 * unsuitable part can still be filled, so the tests look at the return and the fields separately.
 */
#include "netsdk/requests/SerVideoAnalyse.h"

#include "netsdk/transport/platform/SdkTables.h"

#include "netsdk/requests/tests/JsonTestUtil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

using NetSDK::Json::Value;

namespace {

using reqtest::parse;

// The rule type is quoted here, but snapTypes is pasted in as raw JSON, so a caller passes a whole
// array and decides its length, such as three entries where the record has four slots.
std::string ruleJson(const char* type, const std::string& snapTypes)
{
    return std::string("{\"RuleType\": \"") + type + "\", \"RepeatInterval\": 5, \"SnapShotType\": " + snapTypes +
           ", \"SingleInterval\": [1, 2, 3, 4]}";
}

}  // namespace

TEST(VideoAnalyseSerializers, LightColourBothWays)
{
    tagCFG_ADJUST_LIGHT_COLOR info{};
    info.nMode = 2;
    info.bEnable = 1;
    info.nLevel = 40;
    info.stuLevelSeparate[0] = {1, 2, 10};
    // Type 3 has no word, so it is written as "" while its entry stays in the list; type 1 and
    // time 2 of the entry before give "Video" and "Night".
    info.stuLevelSeparate[1] = {3, 0, 20};
    Value out;
    EXPECT_EQ(VideoAnalyse::serialize(info, out), 1);
    EXPECT_EQ(out["LevelSeparate"][0].toFastString(), "{ \"Level\" : 10, \"Time\" : \"Night\", \"Type\" : \"Video\" }\n");
    EXPECT_EQ(out["LevelSeparate"][1]["Type"].asString(), "");
    EXPECT_TRUE(out["Enable"].asBool());
    EXPECT_FALSE(out["VideoEnable"].asBool());

    tagCFG_ADJUST_LIGHT_COLOR back{};
    EXPECT_EQ(VideoAnalyse::deserialize(out, back), 1);
    EXPECT_EQ(back.stuLevelSeparate[0].emType, 1);
    EXPECT_EQ(back.stuLevelSeparate[0].emTime, 2);
    EXPECT_EQ(back.nLevel, 40);

    // A list of three empty entries makes the return 0, yet the plain members beside the list are
    // stored.
    tagCFG_ADJUST_LIGHT_COLOR partial{};
    EXPECT_EQ(VideoAnalyse::deserialize(parse("{\"Enable\": true, \"VideoEnable\": true, \"Level\": 3, \"Mode\": 1, "
                                              "\"LevelSeparate\": [{}, {}, {}]}"),
                                        partial),
              0);
    EXPECT_EQ(partial.bEnable, 1);
    EXPECT_EQ(partial.bVideoEnable, 1);
    EXPECT_EQ(partial.nMode, 1);
    // Words are matched with their case: "video" is not "Video", so the type stays 0.
    tagCFG_ADJUST_LIGHT_COLOR lower{};
    VideoAnalyse::deserialize(parse("{\"LevelSeparate\": [{\"Type\": \"video\"}, {}, {}, {}]}"), lower);
    EXPECT_EQ(lower.stuLevelSeparate[0].emType, 0);
}

TEST(VideoAnalyseSerializers, Mosaic)
{
    tagCFG_TRAFFIC_SNAP_MOSAIC_INFO info{1, 70, 0};
    Value out;
    EXPECT_EQ(serialize(info, out), 1);
    EXPECT_EQ(out.toFastString(), "{ \"Enable\" : true, \"PicCompressRate\" : 70, \"UploadNormalSnap\" : false }\n");
    // Starting from non-zero values shows that absent members are written as 0 rather than left
    // alone; an empty object still returns 1.
    tagCFG_TRAFFIC_SNAP_MOSAIC_INFO back{0, 5, 1};
    EXPECT_EQ(deserialize(parse("{}"), back), 1);
    EXPECT_EQ(back.bEnable, 0);
    EXPECT_EQ(back.nPicCompressRate, 0);
    EXPECT_EQ(back.bUploadNormalSnap, 0);
}

TEST(VideoAnalyseSerializers, SceneSnapshotRules)
{
    auto info = std::make_unique<tagCFG_SCENE_SNAPSHOT_RULE_INFO>();
    std::memset(static_cast<void*>(info.get()), 0, sizeof(*info));
    // The scene count is limited to 32: 40 goes in, 32 elements come out, and nScene is 32 after
    // reading back.
    info->nScene = 40;
    info->stuSceneSnapShotWithRule[0].nPresetID = 9;
    info->stuSceneSnapShotWithRule[0].nRetSnapShotRuleNum = 1;
    tagCFG_SNAPSHOT_RULE& rule = info->stuSceneSnapShotWithRule[0].stuSnapShotRule[0];
    rule.dwRuleType = static_cast<int32_t>(AlarmTypeToInt("CrossLineDetection"));
    rule.nRepeatInterval = 5;
    // Types 1 and 2 have words; 7 has none and the unset fourth slot is 0, so both are written as
    // "" to keep four entries.
    rule.nSnapShotType[0] = 1;
    rule.nSnapShotType[1] = 2;
    rule.nSnapShotType[2] = 7;
    rule.nSingleInterval[3] = 11;
    Value out;
    EXPECT_EQ(serialize(*info, out), 1);
    EXPECT_EQ(out.size(), 32u);
    EXPECT_EQ(out[0]["SnapShotWithRule"][0]["SnapShotType"].toFastString(), "[ \"Near\", \"Far\", \"\", \"\" ]\n");
    EXPECT_EQ(out[0]["SnapShotWithRule"][0]["RuleType"].asString(), "CrossLineDetection");
    // Scene 1 has a rule count of 0 and therefore gets no rule list at all.
    EXPECT_FALSE(out[1].isMember("SnapShotWithRule"));
    // With no scenes the output is not touched: it stays null instead of becoming an empty array.
    Value none;
    auto empty = std::make_unique<tagCFG_SCENE_SNAPSHOT_RULE_INFO>();
    std::memset(static_cast<void*>(empty.get()), 0, sizeof(*empty));
    serialize(*empty, none);
    EXPECT_TRUE(none.isNull());

    auto back = std::make_unique<tagCFG_SCENE_SNAPSHOT_RULE_INFO>();
    std::memset(static_cast<void*>(back.get()), 0, sizeof(*back));
    EXPECT_EQ(deserialize(out, *back), 1);
    EXPECT_EQ(back->nScene, 32);
    EXPECT_EQ(back->stuSceneSnapShotWithRule[0].stuSnapShotRule[0].dwRuleType, rule.dwRuleType);
    EXPECT_EQ(back->stuSceneSnapShotWithRule[0].stuSnapShotRule[0].nSnapShotType[1], 2);
    EXPECT_EQ(back->stuSceneSnapShotWithRule[0].stuSnapShotRule[0].nSingleInterval[3], 11);

    const std::string three = "[{\"PresetID\": 1, \"Other\": 5, \"SnapShotWithRule\": [" +
                              ruleJson("NoSuchRule", "[\"Near\", \"near\", \"Far\", \"\"]") + ", " +
                              ruleJson("CrossLineDetection", "[\"\", \"\", \"\", \"\"]") + ", " +
                              ruleJson("CrossLineDetection", "[\"\", \"\", \"\", \"\"]") + "]}, {\"PresetID\": 2, "
                              "\"SnapShotWithRule\": [" +
                              ruleJson("CrossLineDetection", "[\"Near\", \"Far\", \"Near\"]") + "]}]";
    // Cleared before reuse, because values left from the round trip, such as the first rule's
    // type, could otherwise hide a field that was not written.
    std::memset(static_cast<void*>(back.get()), 0, sizeof(*back));
    EXPECT_EQ(deserialize(parse(three), *back), 0);
    EXPECT_EQ(back->stuSceneSnapShotWithRule[0].nRetSnapShotRuleNum, 3);
    // An unknown rule name gives type 0 but keeps its place among the three rules; "near" in lower
    // case likewise gives 0.
    EXPECT_EQ(back->stuSceneSnapShotWithRule[0].stuSnapShotRule[0].dwRuleType, 0);
    EXPECT_EQ(back->stuSceneSnapShotWithRule[0].stuSnapShotRule[0].nSnapShotType[1], 0);
    EXPECT_EQ(back->stuSceneSnapShotWithRule[1].nPresetID, 2);
    // This record is an array at its top level, so an empty object returns 0, unlike the mosaic's.
    EXPECT_EQ(deserialize(parse("{}"), *back), 0);
}
