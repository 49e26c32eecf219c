// Calibration of analysis scenes ("VideoAnalyseCalibrate"): the caller's
// scene array, the calibration areas and the PTZ position in both directions.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_analyse.h"

namespace analyse_calibrate_test {

namespace Json = NetSDK::Json;
using convert_test::Answer;
using convert_test::Doc;

// The header holds a pointer into the vector, so the vector must not be resized afterwards, and a
// copied Scenes would have a header that still points at the first one's array.
struct Scenes {
    std::vector<tagCFG_CALIBRATE_SCENE_INFO> scenes;
    tagCFG_VIDEOANALYSE_CALIBRATE_INFO header{};
    explicit Scenes(int capacity) : scenes(static_cast<std::size_t>(capacity))
    {
        header.nMaxCalibrateSceneNum = capacity;
        header.pstuCalibrateSceneInfo = scenes.data();
    }
    int parse(const std::string& text)
    {
        // Preset to a value the call has no reason to produce, so that an untouched variable can
        // be told from one set to 0 or to a size.
        unsigned int ret = 77;
        const int r = CLIENT_ParseData("VideoAnalyseCalibrate", text.c_str(), &header, sizeof header, &ret);
        EXPECT_EQ(ret, 77u) << "the returned length is never written";
        return r;
    }
    std::string pack() { return convert_test::Pack("VideoAnalyseCalibrate", &header, sizeof header); }
};

// Pan and tilt scale by 1800, with the tilt's sign turned, and zoom by 128. A pan of 0.25 gives
// 450, and -0.25 gives -450, which wraps by 3600 to 3150; a tilt of -0.5 gives 900.
TEST(AnalyseCalibrate, PositionsBothWays)
{
    struct Case {
        const char* position;
        int32_t pan, tilt, zoom;
    };
    const Case cases[] = {
        {"[0.25,-0.5,1]", 450, 900, 128},
        {"[-0.25,0.5,0]", 3150, -900, 0},
        {"[1.5,2,-1]", 0, 0, 0},
        {"[0.5,-0.5,0.5]", 900, 900, 64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position);
        Scenes s(1);
        ASSERT_EQ(s.parse(Answer(std::string(R"([{"SceneID":2,"Position":)") + c.position + "}]")), 1);
        EXPECT_EQ(s.header.nRetCalibrateSceneNum, 1);
        EXPECT_EQ(s.scenes[0].nPositionX, c.pan);
        EXPECT_EQ(s.scenes[0].nPositionY, c.tilt);
        EXPECT_EQ(s.scenes[0].nZoom, c.zoom);
    }
    // Two elements keep the position; packing writes it back in reals.
    Scenes s(1);
    // Preset values show that a Position of two elements is passed over. Packing then undoes the
    // wrap: 3150 - 3600 = -450, and -450 / 1800 = -0.25.
    s.scenes[0].nPositionX = 3150;
    s.scenes[0].nPositionY = 900;
    s.scenes[0].nZoom = 128;
    ASSERT_EQ(s.parse(Answer(R"([{"Position":[0.1,0.1]}])")), 1);
    EXPECT_EQ(s.scenes[0].nPositionX, 3150);
    EXPECT_EQ(Doc(s.pack())[0]["Position"], Doc("[-0.25,-0.5,1.0]"));
    // Values outside their ranges write the integer 0: pan 3601, a tilt
    // below -18000 or above 1800; tilts down to -18000 are reals.
    struct Tilt {
        int32_t tilt;
        const char* position;
    };
    // The tilt is divided by -1800, so -3600 gives 2.0 and -18000 gives 10.0. The rows one step
    // beyond each limit expect 0.
    for (const Tilt& t : {Tilt{-1801, "[0,1.000555555555556,0]"}, Tilt{-3600, "[0,2.0,0]"},
                          Tilt{-18000, "[0,10.0,0]"}, Tilt{-18001, "[0,0,0]"}, Tilt{1801, "[0,0,0]"}}) {
        SCOPED_TRACE(t.tilt);
        s.scenes[0].nPositionX = 3601;
        s.scenes[0].nPositionY = t.tilt;
        s.scenes[0].nZoom = 0;
        const auto got = Doc(s.pack())[0]["Position"];
        const auto want = Doc(t.position);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_TRUE(got[0].isIntegral());
        EXPECT_DOUBLE_EQ(got[1].asDouble(), want[1].asDouble());
        // The kind of number is compared as well as its value, because an out-of-range tilt must
        // come out as an integer.
        EXPECT_EQ(got[1].isIntegral(), want[1].isIntegral());
        EXPECT_TRUE(got[2].isIntegral());
    }
}

TEST(AnalyseCalibrate, ScenesAndAreasWithinTheCallersArray)
{
    // Room for three scenes against five in the answer: the last two are dropped and the call
    // still succeeds.
    Scenes s(3);
    const std::string text = Answer(R"([
        {"SceneID":1,"PtzPresetID":4,"CalibrateArea":[null,{"Line":[[1,2],[3],[5,6]],"Length":2.5,
          "Area":[[0,0],[9,9]],"Staffs":[{"Start":[1,1],"End":[2,2],"Length":1.5,"Type":"vertical"},null],
          "Type":"groud"}]},
        {"SceneID":2,"CalibrateArea":{}},{"SceneID":3},{"SceneID":4},{"SceneID":5}])");
    ASSERT_EQ(s.parse(text), 1);
    EXPECT_EQ(s.header.nRetCalibrateSceneNum, 3);
    const tagCFG_CALIBRATE_SCENE_INFO& first = s.scenes[0];
    EXPECT_EQ(first.bCalibrateAreaValid, 1);
    // The count covers the objects only, not the null before them, so it is 1 although the area
    // sits at index 1. It cannot be used as the end of a loop over filled areas.
    EXPECT_EQ(first.nCalibrateAreaNum, 1);
    const tagCFG_CALIBRATEAREA_INFO& area = first.stuCalibrateArea[1];  // kept at its index
    // The short point [3] keeps its slot and reads as zero, so the points behind it stay at their
    // own index.
    EXPECT_EQ(area.nLinePoint, 3);
    EXPECT_EQ(area.stuLine[1].nX, 0);
    EXPECT_EQ(area.stuLine[2].nY, 6);
    // A null staff counts too.
    EXPECT_EQ(area.nStaffNum, 2);
    EXPECT_EQ(area.stuStaffs[0].emType, 2);
    EXPECT_EQ(area.emType, 1);
    // An object in place of the list marks the areas as present with a count of 0, while scene 3,
    // without the key, is marked as not present.
    EXPECT_EQ(s.scenes[1].bCalibrateAreaValid, 1);
    EXPECT_EQ(s.scenes[1].nCalibrateAreaNum, 0);
    EXPECT_EQ(s.scenes[2].bCalibrateAreaValid, 0);

    const Json::Value out = Doc(s.pack());
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0]["PtzPresetID"].asInt(), 4);
    // The count of one packs area 0, the empty one, with its length.
    EXPECT_EQ(out[0]["CalibrateArea"], Doc(R"([{"Length":0.0}])"));
    // The count decides what is packed, not the valid flag, which is 1 for this scene.
    EXPECT_FALSE(out[1].isMember("CalibrateArea"));

    // A count above the array is held to it; none writes "null".
    s.header.nRetCalibrateSceneNum = 9;
    EXPECT_EQ(Doc(s.pack()).size(), 3u);
    s.header.nRetCalibrateSceneNum = 0;
    EXPECT_EQ(s.pack(), "null\n");
    s.header.nRetCalibrateSceneNum = 1;
    s.header.pstuCalibrateSceneInfo = nullptr;
    // With a scene counted but no array to read from, the result differs from the "null" of a
    // count of 0.
    EXPECT_EQ(s.pack(), "!");
}

TEST(AnalyseCalibrate, TablesThatFail)
{
    struct Case {
        const char* table;
        int result;
        int count;
    };
    // An empty list succeeds and leaves the caller's 7 in place. An object fails before the count
    // is touched. A list with a wrong element fails as well, but its length 3 has already been
    // written.
    const Case cases[] = {
        {"[]", 1, 7},
        {"{}", 0, 7},
        {R"([{"SceneID":1},[1],{"SceneID":3}])", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Scenes s(3);
        s.header.nRetCalibrateSceneNum = 7;
        EXPECT_EQ(s.parse(Answer(c.table)), c.result);
        EXPECT_EQ(s.header.nRetCalibrateSceneNum, c.count);
    }
    // The capacity says 2 but there is no array, so a table with a scene in it has to fail.
    Scenes none(2);
    none.header.pstuCalibrateSceneInfo = nullptr;
    EXPECT_EQ(none.parse(Answer(R"([{"SceneID":1}])")), 0);
}

}  // namespace analyse_calibrate_test
