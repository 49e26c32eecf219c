// Video analysis capabilities ("devVideoAnalyse.getCaps"): the scene and
// rule lists, calibration planes, limits and the answer's own verdict.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_analyse.h"

namespace analyse_caps_test {

// The record is kept on the heap, and make_unique zeroes it, so a member the answer does not fill
// reads 0 or empty.
struct Parsed {
    std::unique_ptr<tagCFG_VIDEOANALYSE_CAPS> caps = std::make_unique<tagCFG_VIDEOANALYSE_CAPS>();
    int result = 0;
    unsigned int ret = 0;
};

Parsed parse(const std::string& text)
{
    Parsed p;
    p.result = CLIENT_ParseData("devVideoAnalyse.getCaps", text.c_str(), p.caps.get(), sizeof *p.caps, &p.ret);
    return p;
}

// One answer covers the lists and the scenes. Null, a number among texts and an unknown rule name
// are mixed in to show which of them still take a slot.
TEST(AnalyseCaps, ScenesRulesPlanesAndLimits)
{
    const Parsed p = parse(convert_test::Caps(R"({
        "SupportedScene":["Normal",null,"Traffic"],"MaxModules":4,"SupportedObjectType":["Human","Vehicle"],
        "SupportedRules":["CrossLineDetection","TrafficYellowPlateInLane",null,"NoSuchRule"],
        "MaxExcludeRegions":[3,7],"SupportedVideoChannelType":["digital","Both"],
        "SupportedSpecialDetectRegionProperty":["Highlight","RegularBlink","IrregularBlink","Highlight","Highlight"],
        "SupportedSceneSubType":{"Normal":["Indoor","Outdoor"]},
        "SupportedScenes":{
          "Normal":{"SupportedObjectTypes":["Human",7],
            "SupportedRules":{"StayDetection":{"SupportedActions":["Appear"],"TriggerPosition":true},
                              "CrossLineDetection":{"SupportedHumanFaceTypes":[]}},
            "SupportedCalibrateParams":{"Vertical":{"HorizontalStaffs":[2,5]},"Any":{},"MaxCelibateAreas":3},
            "SupportedModuleParams":{"Shadow":true,"ContourAssistantTrack":true,"SizeFilter":{"MeasureMode":{"Metric":true}}},
            "SupportedSceneParams":{"Jitter":true}},
          "FaceDetection":{}}})"));
    ASSERT_EQ(p.result, 1);
    EXPECT_EQ(p.ret, sizeof(tagCFG_VIDEOANALYSE_CAPS));
    const tagCFG_VIDEOANALYSE_CAPS& c = *p.caps;
    // The null between the two names counts and leaves an empty name at its index.
    EXPECT_EQ(c.nSupportedSceneNum, 3u);
    EXPECT_STREQ(c.szSceneName[1], "");
    // All four elements count: the null reads as rule 0, and the unknown name keeps its slot as
    // well.
    EXPECT_EQ(c.nSupportedRulesNum, 4u);
    EXPECT_EQ(c.dwSupportedRules[0], 2);
    EXPECT_EQ(c.dwSupportedRules[1], 270);
    EXPECT_EQ(c.dwSupportedRules[2], 0);
    // A list of two is taken as a pair of limits, the first in A and the second in B, and the
    // plain number stays 0.
    EXPECT_EQ(c.nMaxExcludeRegionNum, 0);
    EXPECT_EQ(c.nMaxExcludeRegionLimitB, 7);
    EXPECT_EQ(c.nMaxExcludeRegionLimitA, 3);
    // The channel types are merged into one value, not kept as a list.
    EXPECT_EQ(c.nSupportedVideoChannelType, 5u);
    // The answer has no such key, so this is the default; the next test shows that a given 0 is
    // kept.
    EXPECT_EQ(c.nSupportedTimeSectionNum, 6u);
    // Five names come in and four are kept. Repeats are not merged, or there would be three.
    EXPECT_EQ(c.nSpecialDetectPropertyNum, 4);
    EXPECT_EQ(c.nSupportedSpecialDetectPropertys[2], 3);
    // Scenes are stored in the order of their names, not of the text, so "FaceDetection" comes
    // before "Normal".
    ASSERT_EQ(c.nSupportScenes, 2);
    EXPECT_STREQ(c.stSupportScenes[0].szSceneName, "FaceDetection");
    const tagCFG_VIDEOANALYSE_SCENE_CAPS& normal = c.stSupportScenes[1];
    EXPECT_STREQ(normal.szSceneName, "Normal");
    EXPECT_EQ(normal.nSupportedObjectTypeNum, 2);
    EXPECT_STREQ(normal.szObjectTypeName[1], "");
    ASSERT_EQ(normal.nSupportRules, 2);
    EXPECT_EQ(normal.stSpportRules[0].dwRuleType, 2);  // names in byte order
    EXPECT_EQ(normal.stSpportRules[1].dwRuleType, 6);
    EXPECT_EQ(normal.stSpportRules[1].bTriggerPosition, 1);
    EXPECT_STREQ(normal.stSpportRules[1].szSupportedActions[0], "Appear");
    // The planes do not follow name order: "Vertical", with its staffs, comes before "Any". The
    // area limit inside the same object is not counted as a plane.
    ASSERT_EQ(normal.nCalibratePlaneNum, 2);
    EXPECT_EQ(normal.stuCalibratePlanes[0].emType, 3);
    // The two staff limits are stored the other way round: [2,5] puts 5 at index 0 and 2 at index
    // 1.
    EXPECT_EQ(normal.stuCalibratePlanes[0].szSupportHorizontalStaffs[0], 5);
    EXPECT_EQ(normal.stuCalibratePlanes[0].szSupportHorizontalStaffs[1], 2);
    EXPECT_EQ(normal.stuCalibratePlanes[1].emType, 4);
    EXPECT_EQ(normal.nMaxCalibrateAreaNum, 3u);
    EXPECT_EQ(normal.bShadow, 1);
    EXPECT_EQ(normal.bContourAssistantTrack, 1);
    EXPECT_EQ(normal.bBacklight, 0);
    EXPECT_EQ(normal.bMetric, 1);
    EXPECT_EQ(normal.bJitter, 1);
    // Sub types stand in an object of their own beside the scenes and are matched by scene name,
    // so the scene it does not name has none.
    ASSERT_EQ(normal.nSubTypeNum, 2);
    EXPECT_STREQ(normal.szSubType[1], "Outdoor");
    EXPECT_EQ(c.stSupportScenes[0].nSubTypeNum, 0);
}

TEST(AnalyseCaps, TheAnswersVerdictAndTheBuffer)
{
    struct Case {
        const char* text;
        int result;
        uint32_t sections;
    };
    // A missing verdict and the text "TRUE" both pass, and false fails although its 4 is still
    // stored. The default of 6 needs a "caps" object: without one the member stays 0.
    const Case cases[] = {
        {R"({"params":{"caps":{"SupportedTimeSectionNum":0}}})", 1, 0},
        {R"({"result":"TRUE","params":{"caps":{}}})", 1, 6},
        {R"({"result":false,"params":{"caps":{"SupportedTimeSectionNum":4}}})", 0, 4},
        {R"({"result":true})", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Parsed p = parse(c.text);
        EXPECT_EQ(p.result, c.result);
        EXPECT_EQ(p.ret, sizeof(tagCFG_VIDEOANALYSE_CAPS));  // filled whatever the verdict
        EXPECT_EQ(p.caps->nSupportedTimeSectionNum, c.sections);
    }
    EXPECT_EQ(parse("{").result, 0);
    auto caps = std::make_unique<tagCFG_VIDEOANALYSE_CAPS>();
    unsigned int ret = 0;
    // One byte less than the record is refused outright; a capabilities buffer is not filled in
    // part.
    EXPECT_EQ(CLIENT_ParseData("devVideoAnalyse.getCaps", R"({"params":{"caps":{}}})", caps.get(),
                               sizeof *caps - 1, &ret),
              0);
}

}  // namespace analyse_caps_test
