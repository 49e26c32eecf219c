// The analysis-global configuration ("VideoAnalyseGlobal"): a golden answer
// judged by python3, numbered periods, groups and scenes, the union of scene
// details, the traffic detail at its capacities and the mended faults.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_analyse_global.h"
#include "tools/testsupport/TestSupport.h"

namespace analyse_global_test {

namespace Json = NetSDK::Json;
using convert_test::Answer;
using convert_test::Doc;

std::string golden(const std::string& file)
{
    return talvo::test::sourceDir() + "/configsdk/tests/golden/" + file;
}

// A zeroed record with the caller's arrays of periods and area groups.
struct Global {
    // The record stores plain pointers into the two vectors, so neither may grow after
    // construction.
    std::unique_ptr<tagCFG_ANALYSEGLOBAL_INFO> info = std::make_unique<tagCFG_ANALYSEGLOBAL_INFO>();
    std::vector<tagCFG_TIME_PERIOD_INFO> periods;
    std::vector<tagCFG_CALIBRATEAREA_GROUP> groups;
    explicit Global(uint32_t periodRoom = 5, uint32_t groupRoom = 5) : periods(periodRoom), groups(groupRoom)
    {
        info->nTimePeriodCapacity = periodRoom;
        // An empty vector's data() need not be null, so a room of 0 sets the null pointer
        // explicitly.
        info->pstuTimePeriod = periodRoom ? periods.data() : nullptr;
        info->nCalibrateGroupCapacity = groupRoom;
        info->pstuCalibrateGroup = groupRoom ? groups.data() : nullptr;
    }
    int parse(const std::string& text, unsigned int* ret = nullptr)
    {
        unsigned int local = 0;
        // The caller's ret is passed on when given; the local one only serves the tests that do
        // not look at the length.
        return CLIENT_ParseData("VideoAnalyseGlobal", text.c_str(), info.get(), sizeof *info, ret ? ret : &local);
    }
    std::string pack() const { return convert_test::Pack("VideoAnalyseGlobal", info.get(), sizeof *info); }
};

// The answer is parsed, some members are checked in place, and the packed text is then handed to a
// script that compares it with the expected table. The member checks matter because an error made
// alike in both directions would leave the packed text looking right.
TEST(AnalyseGlobal, GoldenAnswerPacksAsTheTable)
{
    if (!talvo::test::missingPython().empty()) {
        GTEST_SKIP() << "python3 is missing";
    }
    const std::string answer = talvo::test::readFile(golden("VideoAnalyseGlobal.answer.json"));
    // Stops here if the golden text could not be read, instead of failing later with a less clear
    // message.
    ASSERT_FALSE(answer.empty());
    Global g;
    unsigned int ret = 0;
    ASSERT_EQ(g.parse(answer, &ret), 1);
    EXPECT_EQ(ret, sizeof(tagCFG_ANALYSEGLOBAL_INFO));
    const tagCFG_ANALYSEGLOBAL_INFO& i = *g.info;
    EXPECT_STREQ(i.szSceneType, "Traffic");
    // 6.5 has an exact binary form, so a plain comparison is enough.
    EXPECT_EQ(i.cameraHeight, 6.5);
    EXPECT_EQ(i.laneCount, 2);
    EXPECT_STREQ(i.lanes[0].directionNames[1], "TurnLeft");
    EXPECT_EQ(i.lanes[1].direction, 3);
    EXPECT_EQ(i.lanes[1].drivingDirection, 1);
    EXPECT_EQ(i.judgment, 2);
    EXPECT_EQ(i.reportMode, 2);
    EXPECT_EQ(i.compatibleModeValid, 1);
    EXPECT_EQ(i.compatibleMode, 0);
    EXPECT_EQ(i.bJitterValid, 1);
    EXPECT_EQ(i.nJitter, 3);
    ASSERT_EQ(i.nCustomDataLen, 3);
    EXPECT_EQ(std::memcmp(i.byCustomData, "\x01\x02\x03", 3), 0);
    EXPECT_EQ(i.nTimePeriodNum, 2u);
    EXPECT_EQ(i.nCalibrateGroupNum, 1u);
    EXPECT_EQ(i.nSceneNum, 5u);
    // The scene details share storage in a union, so each check reads the member that belongs to
    // that scene's type. This scene's mode is 1 while the main scene's is 0, which shows that they
    // are stored apart.
    EXPECT_EQ(i.stuScenes[4].stuDetail.stuTraffic.compatibleMode, 1);
    EXPECT_EQ(i.stuScenes[4].stuDetail.stuTraffic.cameraHeight, 5.5f);
    EXPECT_EQ(i.stuScenes[0].stuDetail.stuFace.emDetectType, 2);
    EXPECT_EQ(i.stuScenes[0].stuDetail.stuFace.nFaceAngleDown, -10);
    EXPECT_EQ(i.stuScenes[1].stuDetail.stuNormal.stuLandLine[1].nX, 100);
    // The directory object has to outlive the script's run, since the packed file lies in it.
    talvo::test::TempDir dir("configsdk");
    const std::string ours = dir.file("VideoAnalyseGlobal.ours.json");
    ASSERT_TRUE(talvo::test::writeFile(ours, g.pack()));
    const talvo::test::CommandResult judged = talvo::test::runCommand(
        talvo::test::python3() + " " + golden("judge.py") + " " + ours + " " + golden("VideoAnalyseGlobal.table.json"),
        true);
    // The script reports agreement by exit status 0; its output is shown only on a failure.
    EXPECT_EQ(judged.status, 0) << judged.output;
}

TEST(AnalyseGlobal, CallerValuesStayWhereKeysAreMissing)
{
    // Both capacities are 0 and both pointers null, so parsing has no place for periods or groups.
    Global g(0, 0);
    // Each preset differs from what a zeroed record or a default would give, so a value that is
    // still there was left alone and not rewritten.
    g.info->nJitter = 77;
    g.info->nTimePeriodNum = 9;  // capacity 0: the count is the caller's
    g.info->emSwitchMode = 2;
    std::strcpy(g.info->szSceneType, "Normal");
    ASSERT_EQ(g.parse(Answer(R"({"TimePeriod":{"SwitchMode":"bycolor"}})")), 1);
    EXPECT_EQ(g.info->nJitter, 77);
    EXPECT_EQ(g.info->bJitterValid, 0);
    EXPECT_EQ(g.info->nTimePeriodNum, 9u);
    EXPECT_EQ(g.info->emSwitchMode, 1);  // case ignored
    EXPECT_STREQ(g.info->szSceneType, "Normal");
    // No table at all: success, scenes counted 0.
    g.info->nSceneNum = 4;
    unsigned int ret = 0;
    EXPECT_EQ(g.parse(R"({"params":{}})", &ret), 1);
    EXPECT_EQ(ret, sizeof(tagCFG_ANALYSEGLOBAL_INFO));
    EXPECT_EQ(g.info->nSceneNum, 0u);
}

// Number N goes to slot N - 1 whether or not the numbers before it count. The counts therefore do
// not say which slots are filled: two scenes are counted here, and they sit in slots 1 and 2.
TEST(AnalyseGlobal, NumberedKeysCountUpToTheFirstGap)
{
    Global g;
    ASSERT_EQ(g.parse(Answer(R"({"TimePeriod1":{"SwitchMode":"ByColor"},"TimePeriod3":{"SwitchMode":"ByBrightness"},
        "Scene1":{"Type":"Normal"},"Scene2":{"Type":"Normal","Detail":{"CameraAngle":30}},
        "Scene3":{"Type":"Normal","Detail":{}},"Scene5":{"Type":"Normal","Detail":{}}})")),
              1);
    EXPECT_EQ(g.info->nTimePeriodNum, 1u);
    EXPECT_EQ(g.periods[0].emSwitchMode, 1);
    EXPECT_EQ(g.periods[2].emSwitchMode, 2);  // read, though not counted
    // Scene 1 has no detail: not counted, its slot unwritten; scene 2 keeps
    // slot 1; scene 5 lies behind the gap.
    EXPECT_EQ(g.info->nSceneNum, 2u);
    EXPECT_STREQ(g.info->stuScenes[0].szSceneType, "");
    EXPECT_EQ(g.info->stuScenes[1].stuDetail.stuNormal.fCameraAngle, 30.0f);
    EXPECT_STREQ(g.info->stuScenes[3].szSceneType, "");
}

TEST(AnalyseGlobal, SceneThirtyTwoIsReadAsWritten)
{
    Global g;
    // The count is set above the array on purpose, so packing has to stop at the last slot.
    g.info->nSceneNum = 40;  // written 1 to 32
    for (auto& s : g.info->stuScenes) {
        // The type chooses which union member is packed, so each slot needs one before its detail
        // can be written.
        std::strcpy(s.szSceneType, "TrafficPatrol");
    }
    std::strcpy(g.info->stuScenes[31].stuDetail.stuPatrol.szPlateHints[0], "last");
    // The hint text alone is not enough, as the list is written up to this count.
    g.info->stuScenes[31].stuDetail.stuPatrol.nPlateHintNum = 1;
    const std::string text = g.pack();
    const Json::Value doc = Doc(text);
    EXPECT_TRUE(doc.isMember("Scene32"));
    EXPECT_FALSE(doc.isMember("Scene33"));
    // A second record takes the packed text, so the last scene has to survive both directions at
    // the same index.
    Global back;
    ASSERT_EQ(back.parse(Answer(text)), 1);
    EXPECT_EQ(back.info->nSceneNum, 32u);
    EXPECT_STREQ(back.info->stuScenes[31].stuDetail.stuPatrol.szPlateHints[0], "last");
}

TEST(AnalyseGlobal, EmptyAreaGroupIsWrittenAsNull)
{
    Global g;
    // Two groups are counted but only the first has an area; the second must still appear, to keep
    // the numbering whole.
    g.info->nCalibrateGroupNum = 2;
    g.groups[0].nCalibrateAreaNum = 1;
    g.groups[0].stuCalibrateArea[0].fLenth = 2.0f;
    const Json::Value doc = Doc(g.pack());
    ASSERT_TRUE(doc.isMember("CalibrateArea2"));
    EXPECT_TRUE(doc["CalibrateArea2"].isNull());
    EXPECT_EQ(doc["CalibrateArea1"][0]["Length"].asDouble(), 2.0);
    // A group count above the caller's capacity writes no groups.
    g.info->nCalibrateGroupNum = 6;
    EXPECT_FALSE(Doc(g.pack()).isMember("CalibrateArea1"));
}

// The scene detail union: every type, an unknown type and the case rules.
TEST(AnalyseGlobal, SceneDetailsByType)
{
    struct Case {
        const char* scene;
        const char* expectDetail;  // the packed "Detail" of Scene1
    };
    // The type is compared with case, so "normal" is treated like an unknown type and packs no
    // detail. Nine plate hints are held to eight, and a text in place of the list gives none.
    const Case cases[] = {
        {R"({"Type":"normal","Detail":{"CameraAngle":3}})", "null"},
        {R"({"Type":"Odd","Detail":{"X":1}})", "null"},
        {R"({"Type":"TrafficPatrol","Detail":{"PlateHints":["a","b","c","d","e","f","g","h","i"]}})",
         R"({"PlateHints":["a","b","c","d","e","f","g","h"]})"},
        {R"({"Type":"TrafficPatrol","Detail":{"PlateHints":"a"}})", "{}"},
        {R"({"Type":"FaceRecognition","Detail":{"MainDirection":[[1,2],null,[5,6]],"DetectType":"smallface"}})",
         R"({"CameraHeight":0.0,"CameraDistance":0.0,"MainDirection":[[1,2],[5,6]],"FaceAngleDown":0,"FaceAngleUp":0,
             "FaceAngleLeft":0,"FaceAngleRight":0})"},
        {R"({"Type":"Normal","Detail":{"Landline":[[1,2],[3]]}})",
         R"({"CameraHeight":0.0,"CameraDistance":0.0,"CameraAngle":0.0,"Landline":[[1,2],[0,0]]})"},
        {R"({"Type":"Traffic","Detail":{"CameraDistance":4}})",
         R"({"CameraHeight":0.0,"CameraDistance":4.0,"NearDetectPoint":[0,0],"FarDetectPoint":[0,0],"NearDistance":0,
             "FarDistance":0,"Type":"","YellowPlateLetter":false,"HangingWordPlate":false,"NonStdPolicePlate":false,
             "Judgment":"","ReportMode":"","PlateMatch":0,"LeftDivisionLine":null,"RightDivisionLine":null,
             "AdjustLightColor":{"Enable":false,"VideoEnable":false,"Level":0,"Mode":0,"LevelSeparate":[
             {"Type":"","Time":"","Level":0},{"Type":"","Time":"","Level":0},{"Type":"","Time":"","Level":0},
             {"Type":"","Time":"","Level":0}]}})"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scene);
        // A new zeroed record for each row keeps one type's bytes in the union from showing
        // through in the next.
        Global g;
        ASSERT_EQ(g.parse(Answer(std::string(R"({"Scene1":)") + c.scene + "}")), 1);
        // A scene counts once it has a detail, even if its type is unknown.
        EXPECT_EQ(g.info->nSceneNum, 1u);
        const Json::Value doc = Doc(g.pack());
        EXPECT_EQ(doc["Scene1"]["Detail"], Doc(c.expectDetail)) << doc["Scene1"]["Detail"].toStyledString();
    }
}

// The traffic detail at its capacities and one above, and the lane rules.
TEST(AnalyseGlobal, TrafficDetailCapacitiesAndLanes)
{
    // Each list is built one element longer than its array: nine lanes, nine light groups with
    // nine attributes each, seven parking spaces and seventeen shield areas.
    std::string lanes = "[";
    for (int i = 0; i < 9; ++i) {
        lanes += std::string(i ? "," : "") + R"({"Number":)" + std::to_string(i) + "}";
    }
    lanes += "]";
    std::string groups = "[";
    for (int i = 0; i < 9; ++i) {
        groups += std::string(i ? "," : "") +
                  R"({"Number":1,"LightAttribute":[{},{},{},{},{},{},{},{},{"Types":["x"]}]})";
    }
    groups += "]";
    std::string spaces = "[";
    for (int i = 0; i < 7; ++i) {
        spaces += std::string(i ? "," : "") + R"({"Number":)" + std::to_string(i) + "}";
    }
    spaces += "]";
    std::string shields = "[";
    for (int i = 0; i < 17; ++i) {
        shields += std::string(i ? "," : "") + "[[1,1],[2,2]]";
    }
    shields += "]";
    const std::string detail = R"({"Lanes":)" + lanes + R"(,"LightGroups":)" + groups + R"(,"ParkingSpace":)" + spaces +
                               "}";
    Global g;
    // The extra elements are cut off without failing the call.
    ASSERT_EQ(g.parse(Answer(R"({"Scene":{"Type":"Traffic","Detail":)" + detail + "}}")), 1);
    EXPECT_EQ(g.info->laneCount, 8);
    EXPECT_EQ(g.info->lanes[7].number, 7);
    EXPECT_EQ(g.info->lightGroupCount, 8);
    EXPECT_EQ(g.info->lightGroups[7].attributeCount, 8);
    EXPECT_EQ(g.info->parkingSpaceCount, 6);

    // A second record takes the lane rules, so nothing from the full lists can stand in for a
    // value the next answer should set.
    Global s;
    ASSERT_EQ(s.parse(Answer(R"({"Scene":{"Type":"Traffic","Detail":{"ParkingSpace":[{"ShieldArea":)" + shields +
                             R"(}],"Lanes":[
        {"DrivingDirection":["Leave"],"Number":4,"LeftLine":[[1,2],[3],[5,6]]},
        {"DrivingDirection":"Leave","Number":5,"Direction":["a",null,"b"]},
        {"Number":6,"LeftLineType":"yellow","RightLineType":"Yellow","DetectLine":[]}],
        "NearDetectPoint":[5],"NearDistance":-12.9,"Judgment":"both","ReportMode":"plate",
        "CompatibleModeOfTrafficRule":"Other","Type":")" + std::string(200, 'T') + R"("}}})")),
              1);
    const tagCFG_ANALYSEGLOBAL_INFO& i = *s.info;
    EXPECT_EQ(i.parkingSpaces[0].shieldAreaCount, 16);
    // A lane with a short driving direction is read whole.
    EXPECT_EQ(i.lanes[0].drivingDirection, 1);
    EXPECT_EQ(i.lanes[0].number, 4);
    ASSERT_EQ(i.lanes[0].leftLineCount, 2);
    EXPECT_EQ(i.lanes[0].leftLine[1].nX, 5);  // the short point takes no slot
    EXPECT_EQ(i.lanes[1].number, 5);
    // The flag says that the direction came as names and not as a number. The null among the names
    // is skipped, so "b" moves to index 1.
    EXPECT_EQ(i.lanes[1].directionByName, 1);
    ASSERT_EQ(i.lanes[1].directionNameCount, 2);
    EXPECT_STREQ(i.lanes[1].directionNames[1], "b");
    EXPECT_EQ(i.lanes[2].leftLineType, 0);  // names compare with case
    EXPECT_EQ(i.lanes[2].rightLineType, 3);
    // An empty list still marks the line as present. That is what lets packing write null for it
    // and leave out PreLine, which was not given.
    EXPECT_EQ(i.lanes[2].detectLineValid, 1);
    // A point needs both numbers; with only the 5 given neither is taken.
    EXPECT_EQ(i.nearDetectPoint.nX, 0);
    // The fraction is cut off toward zero: -12.9 becomes -12, not -13.
    EXPECT_EQ(i.nearDistance, -12);
    // "both" matches no judgment and reads 0, which packs as an empty text, while "plate" is a
    // known report mode.
    EXPECT_EQ(i.judgment, 0);
    EXPECT_EQ(i.reportMode, 2);
    // An unknown name gives -1, and packing then leaves the key out.
    EXPECT_EQ(i.compatibleMode, -1);
    // 200 characters are cut to 127, which leaves the last of the 128 bytes for the terminator.
    EXPECT_EQ(std::strlen(i.subType), 127u);

    const Json::Value doc = Doc(s.pack());
    const Json::Value& d = doc["Scene"]["Detail"];
    EXPECT_FALSE(d.isMember("CompatibleModeOfTrafficRule"));
    EXPECT_EQ(d["Lanes"][0]["LeftLine"], Doc("[[1,2],[5,6]]"));
    EXPECT_EQ(d["Lanes"][1]["Direction"], Doc(R"(["a","b"])"));
    EXPECT_TRUE(d["Lanes"][2].isMember("DetectLine"));
    EXPECT_TRUE(d["Lanes"][2]["DetectLine"].isNull());
    EXPECT_FALSE(d["Lanes"][2].isMember("PreLine"));
    EXPECT_EQ(d["ParkingSpace"][0]["ShieldArea"].size(), 16u);
    EXPECT_EQ(d["NearDistance"].asInt(), -12);
    EXPECT_EQ(d["Judgment"].asString(), "");

    // Counts above their arrays are written bounded.
    s.info->laneCount = 50;
    s.info->lanes[0].leftLineCount = 99;
    s.info->parkingSpaceCount = 9;
    s.info->lightGroupCount = 9;
    s.info->lightGroups[0].attributeCount = 9;
    s.info->lightGroups[0].attributes[0].typeCount = 9;
    const Json::Value big = Doc(s.pack());
    const Json::Value& b = big["Scene"]["Detail"];
    EXPECT_EQ(b["Lanes"].size(), 8u);
    EXPECT_EQ(b["Lanes"][0]["LeftLine"].size(), 20u);
    EXPECT_EQ(b["ParkingSpace"].size(), 6u);
    EXPECT_EQ(b["LightGroups"].size(), 8u);
    EXPECT_EQ(b["LightGroups"][0]["LightAttribute"].size(), 8u);
    EXPECT_EQ(b["LightGroups"][0]["LightAttribute"][0]["Types"].size(), 8u);
}

// The main scene's traffic members and a numbered scene's record read the
// same detail alike and write it back alike.
TEST(AnalyseGlobal, TrafficDetailAlikeInBothRecords)
{
    const std::string detail =
        R"({"CompatibleModeOfTrafficRule":"OldTrafficRule","NearDetectPoint":[1,2],"Type":"T","PlateHints":["p"],)"
        R"("Lanes":[{"Number":3,"DrivingDirection":["Leave","a","b"],"StopLine":[[1,1],[2,2]],"PreLine":[[3,3]]}],)"
        R"("LightGroups":[{"Number":2,"Direction":"Horizontal","LightAttribute":[{"Types":[1,"Red"]}]}],)"
        R"("Judgment":"Lane","ReportMode":"all","PlateMatch":4,"ParkingSpace":[{"Number":1,"Area":[[1,1]]}]})";
    Global g;
    g.info->nJitter = 6;
    // The same text goes to "Scene" and to "Scene1" in one answer, so a difference between the
    // records comes from how they are read.
    ASSERT_EQ(g.parse(Answer(R"({"Scene":{"Type":"Traffic","Detail":)" + detail + R"(},"Scene1":{"Type":"Traffic","Detail":)" +
                             detail + "}}")),
              1);
    const tagCFG_TRAFFIC_SCENE_INFO& t = g.info->stuScenes[0].stuDetail.stuTraffic;
    EXPECT_EQ(g.info->compatibleModeValid, 1);
    EXPECT_EQ(g.info->compatibleMode, 0);
    EXPECT_EQ(g.info->nJitter, 6);  // the jitter beside the pair is left alone
    EXPECT_EQ(g.info->bJitterValid, 0);
    EXPECT_EQ(t.compatibleMode, 0);
    // Whole elements are compared byte by byte, so members not named in this test count too. This
    // works because the record starts zeroed.
    EXPECT_EQ(std::memcmp(&t.lanes[0], &g.info->lanes[0], sizeof t.lanes[0]), 0);
    EXPECT_EQ(std::memcmp(&t.lightGroups[0], &g.info->lightGroups[0], sizeof t.lightGroups[0]), 0);
    EXPECT_EQ(std::memcmp(&t.parkingSpaces[0], &g.info->parkingSpaces[0], sizeof t.parkingSpaces[0]), 0);
    // A number is no text, but its slot stays, empty and counted, and "Red" keeps index 1.
    EXPECT_STREQ(t.lightGroups[0].attributes[0].types[0], "");
    EXPECT_STREQ(t.lightGroups[0].attributes[0].types[1], "Red");
    EXPECT_EQ(t.lightGroups[0].attributes[0].typeCount, 2);
    EXPECT_EQ(t.judgment, 1);
    Json::Value doc = Doc(g.pack());
    // These are copies, so removing keys below leaves doc as it was.
    Json::Value main = doc["Scene"]["Detail"];
    Json::Value numbered = doc["Scene1"]["Detail"];
    EXPECT_TRUE(main.isMember("CameraHeight"));
    // The camera keys are taken off both sides, so the comparison is about the traffic members
    // alone.
    for (Json::Value* d : {&main, &numbered}) {
        d->removeMember("CameraHeight");
        d->removeMember("CameraDistance");
    }
    EXPECT_EQ(main, numbered);
    EXPECT_EQ(main["Lanes"][0]["PreLine"], Doc("[[3,3]]"));
}

// The caller's record is read over in place: texts end at their own
// terminator, attribute texts are cleared slots and their count is the
// elements read; any value's size counts a list's elements.
TEST(AnalyseGlobal, TrafficDetailReadOverTheCallersRecord)
{
    Global g;
    tagCFG_ANALYSEGLOBAL_INFO& i = *g.info;
    // The presets stand for values from earlier use of the record. Each differs from the expected
    // result, so a member that parsing skips is noticed.
    std::strcpy(i.subType, "LONGER TEXT");
    i.lightGroups[0].attributes[0].typeCount = 7;
    // The fill stops one byte short of the slot's 128, so the stale text is still terminated.
    std::memset(i.lightGroups[0].attributes[0].types[0], 'x', 127);
    i.lanes[0].direction = 9;
    i.lanes[1].leftLineCount = 5;
    // Several members have an unexpected kind: a boolean among texts, an integer above 2147483647,
    // and objects where lists belong.
    ASSERT_EQ(g.parse(Answer(R"({"Scene":{"Type":"Traffic","Detail":{"Type":"AB",)"
                             R"("LightGroups":[{"LightAttribute":[{"Types":[true,"Red"]}]}],)"
                             R"("Lanes":[{"Direction":3000000000},{"Direction":{"a":"x"},"LeftLine":[{"x":1,"y":2},[3,4]]}],)"
                             R"("ParkingSpace":{"a":1,"b":2}}}})")),
              1);
    EXPECT_STREQ(i.subType, "AB");
    const tagCFG_TRAFFIC_LIGHT_ATTRIBUTE_INFO& a = i.lightGroups[0].attributes[0];
    EXPECT_EQ(a.typeCount, 2);
    // All 128 bytes are compared, because a text comparison would stop at the first zero and miss
    // leftovers behind it.
    EXPECT_EQ(std::string(a.types[0], 128), std::string(128, '\0')) << "a boolean is no text";
    EXPECT_STREQ(a.types[1], "Red");
    EXPECT_EQ(i.lanes[0].direction, 0) << "an integer beyond int32 reads 0";
    // An object is taken as the form with names, but its member is not read as one.
    EXPECT_EQ(i.lanes[1].directionByName, 1);
    EXPECT_EQ(i.lanes[1].directionNameCount, 0);
    ASSERT_EQ(i.lanes[1].leftLineCount, 2) << "an object of two members is a point";
    EXPECT_EQ(i.lanes[1].leftLine[0].nX, 0);
    EXPECT_EQ(i.lanes[1].leftLine[1].nX, 3);
    // The object's two members are counted as if they were two spaces.
    EXPECT_EQ(i.parkingSpaceCount, 2);
}

TEST(AnalyseGlobal, DamagedInputAndShortBuffers)
{
    Global g;
    g.info->nJitter = 5;
    // The text breaks off after a key, so it fails in the reader and the preset jitter is left
    // alone, as checked below.
    EXPECT_EQ(g.parse("{\"params\":"), 0);
    // "result" is not looked at while the table is there; an error answer
    // without it is refused.
    EXPECT_EQ(g.parse(R"({"result":false})"), 0);
    EXPECT_EQ(g.info->nJitter, 5);
    ASSERT_EQ(g.parse(R"({"result":false,"params":{"table":{"Scene":{"Jitter":1}}}})"), 1);
    EXPECT_EQ(g.info->nJitter, 1);
    // Wrong types read leniently.
    ASSERT_EQ(g.parse(Answer(R"({"Scene":{"Type":"Traffic","Jitter":"x","CustomData":17,"Staffs":{"a":1},
        "Detail":{"Lanes":{"a":1},"PlateHints":"p","LightGroups":"g","ParkingSpace":3,"LeftDivisionLine":[[1]]}},
        "TimePeriod":{"Day":["bad","7:"]},"CalibrateArea":"x"})")),
              1);
    EXPECT_EQ(g.info->nJitter, 0);
    EXPECT_EQ(g.info->nCustomDataLen, 0);
    // An object in place of the lanes gives none, unlike the parking spaces in the test before,
    // where an object's members are counted.
    EXPECT_EQ(g.info->laneCount, 0);
    EXPECT_EQ(g.info->leftDivisionLineCount, 0);
    // Packet: short in, no room.
    std::string out(64, '\0');
    // A record one byte short is refused although the pointer leads to a full one; the next call
    // has the full size and fails for lack of room in the output.
    EXPECT_EQ(CLIENT_PacketData("VideoAnalyseGlobal", g.info.get(), sizeof(tagCFG_ANALYSEGLOBAL_INFO) - 1, out.data(),
                                64),
              0);
    EXPECT_EQ(CLIENT_PacketData("VideoAnalyseGlobal", g.info.get(), sizeof(tagCFG_ANALYSEGLOBAL_INFO), out.data(), 64),
              0);
}

TEST(AnalyseGlobal, RecordAtAnOddAddress)
{
    const std::string answer = Answer(R"({"Scene":{"Type":"FaceDetection","Detail":{"CameraHeight":2.5}}})");
    // One byte more than the record, so that it can start at offset 1, where its wider members are
    // not aligned.
    std::vector<unsigned char> bytes(sizeof(tagCFG_ANALYSEGLOBAL_INFO) + 1, 0);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("VideoAnalyseGlobal", answer.c_str(), bytes.data() + 1,
                               sizeof(tagCFG_ANALYSEGLOBAL_INFO), &ret),
              1);
    // Members of the shifted bytes cannot be read directly without breaking alignment rules, so
    // they are copied into a proper record first.
    auto info = std::make_unique<tagCFG_ANALYSEGLOBAL_INFO>();
    std::memcpy(info.get(), bytes.data() + 1, sizeof *info);
    EXPECT_EQ(info->stuFaceDetectionScene.bValid, 1);
    EXPECT_EQ(info->stuFaceDetectionScene.dCameraHeight, 2.5);
    // Packing reads from the odd address too, not from the aligned copy.
    const std::string text = convert_test::Pack("VideoAnalyseGlobal", bytes.data() + 1, sizeof *info);
    EXPECT_EQ(Doc(text)["Scene"]["Detail"]["CameraHeight"].asDouble(), 2.5);
}

}  // namespace analyse_global_test
