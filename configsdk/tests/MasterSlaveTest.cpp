// The master-slave tracker: name tables, the flattened capability lists,
// versioned records at the caller's size, and the calibration matrices.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

std::unique_ptr<tagCFG_MASTERSLAVE_GLOBAL_INFO> globalRecord()
{
    auto g = std::make_unique<tagCFG_MASTERSLAVE_GLOBAL_INFO>();
    std::memset(g.get(), 0, sizeof *g);
    g->nStructSize = sizeof *g;
    return g;
}

TEST(MasterSlave, GlobalNamesAndLists)
{
    struct Case {
        const char* zoom;
        const char* mode;
        int zoomType, trackingMode;
    };
    const Case cases[] = {
        {R"("IVSAdaptive")", R"("MixTrack")", 1, 4},
        {R"("ivsadaptive")", R"("Unknown")", -1, 0},
        {"7", "null", 0, 0},
        {R"("ExpectMultipleAdaptive")", R"("SlaveCameraSelfControl")", 2, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        auto g = globalRecord();
        const std::string answer = dt::answerOf(std::string(R"({"MaxZoom":2.5,"ZoomType":)") + c.zoom +
                                                R"(,"TrackingMode":)" + c.mode + "}");
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", answer.c_str(), g.get(), sizeof *g, &ret), 1);
        EXPECT_EQ(ret, sizeof *g);
        EXPECT_EQ(g->emZoomType, c.zoomType);
        EXPECT_EQ(g->emTrackingMode, c.trackingMode);
        EXPECT_FLOAT_EQ(g->fMaxZoom, 2.5f);
        const Json::Value v = dt::valueOf(dt::packed("MasterSlaveTrackerGlobal", g.get(), sizeof *g));
        EXPECT_EQ(v.isMember("ZoomType"), c.zoomType >= 0);
        EXPECT_EQ(v["TrackingMode"].asString(), c.trackingMode == 0 ? "AlarmTrack" : v["TrackingMode"].asString());
        EXPECT_TRUE(v["CameraInfo"].isMember("Camera"));
        EXPECT_TRUE(v["CameraInfo"]["Camera"].isNull()) << "an empty list is written as null";
    }
    // A missing or false result and a missing table fail.
    auto g = globalRecord();
    EXPECT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", R"({"params":{"table":{}}})", g.get(), sizeof *g, nullptr),
              0);
    EXPECT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", R"({"result":true,"params":{}})", g.get(), sizeof *g,
                               nullptr),
              0);
}

TEST(MasterSlave, VersionedAtTheCallersSize)
{
    // A caller whose record ends after the first real receives that real only;
    // the bytes beyond its size are never touched.
    std::vector<uint8_t> buf(sizeof(tagCFG_MASTERSLAVE_GLOBAL_INFO), 0xEE);
    const int32_t small = 8;
    std::memcpy(buf.data(), &small, 4);
    const std::string answer = dt::answerOf(R"({"MaxZoom":3,"MinZoom":1,"TrackZoomLevel":4})");
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", answer.c_str(), buf.data(), buf.size(), &ret), 1);
    EXPECT_EQ(ret, 8u);
    float f = 0;
    std::memcpy(&f, buf.data() + 4, 4);
    EXPECT_EQ(f, 3.0f);
    for (std::size_t i = 8; i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], 0xEE) << i;
    }
    // The caller's size past the buffer: refused, nothing written.
    const int32_t past = static_cast<int32_t>(buf.size()) + 1;
    std::memcpy(buf.data(), &past, 4);
    EXPECT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", answer.c_str(), buf.data(), buf.size(), &ret), 0);
    EXPECT_EQ(buf[4], 0);
    // Packets refuse a size of 0 (defaults over the device's settings) and one past inLen.
    auto g = globalRecord();
    g->nStructSize = 0;
    dt::packed("MasterSlaveTrackerGlobal", g.get(), sizeof *g, 0);
    g->nStructSize = sizeof *g + 4;
    dt::packed("MasterSlaveTrackerGlobal", g.get(), sizeof *g, 0);

    tagCFG_MASTERSLAVETRACKER_INFO c{static_cast<int32_t>(sizeof c), 0};
    ASSERT_EQ(CLIENT_ParseData("masterSlaveTracker.factory.getCollect", R"({"params":{"channels":6}})", &c, sizeof c,
                               &ret),
              1);
    EXPECT_EQ(c.nChannelNum, 6);
    EXPECT_EQ(CLIENT_ParseData("masterSlaveTracker.factory.getCollect", R"({"result":false,"params":{"channels":6}})",
                               &c, sizeof c, &ret),
              0);
}

TEST(MasterSlave, CapabilityListsFlattened)
{
    auto c = std::make_unique<tagCFG_CAP_MASTERSLAVE_INFO>();
    std::memset(c.get(), 0, sizeof *c);
    c->nStructSize = sizeof *c;
    std::string many = "[";
    for (int i = 0; i < 10; ++i) {
        many += std::string(i ? "," : "") + R"({"Type":"D","SceneType":["a","b","c","d","e","f","g"]})";
    }
    many += "]";
    const std::string answer =
        R"({"result":true,"params":{"caps":{"SupportedTrackingMode":["MixTrack","AlarmTrack","Other",3],)"
        R"("SupportedCameraInfo":{"Camera":[{"Type":"T","SceneType":["S1","S2"]},{"Type":"U"}],"Dome":)" +
        many + "}}}}";
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("capsManager.get&MasterSlaveTracker", answer.c_str(), c.get(), sizeof *c, &ret), 1);
    EXPECT_EQ(ret, sizeof *c);
    const uint8_t flags[6] = {1, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(c->bSupportedTrackingMode, flags, 6), 0);
    ASSERT_EQ(c->stuCamera.nCount, 3);
    EXPECT_STREQ(c->stuCamera.stuTypes[1].szType, "T");
    EXPECT_STREQ(c->stuCamera.stuTypes[1].szSceneType, "S2");
    EXPECT_STREQ(c->stuCamera.stuTypes[2].szType, "U");
    EXPECT_STREQ(c->stuCamera.stuTypes[2].szSceneType, "");
    EXPECT_EQ(c->stuDome.nCount, 64) << "70 pairs keep 64";
    ASSERT_EQ(CLIENT_ParseData("capsManager.get&MasterSlaveTracker", R"({"result":true})", c.get(), sizeof *c, &ret),
              1);
    EXPECT_EQ(c->stuCamera.nCount, 0);
}

TEST(MasterSlave, CalibrationMatrices)
{
    tagCFG_CALIBRATE_MATRIX_INFO m[3]{};
    unsigned int ret = 0;
    const std::string three =
        dt::answerOf(R"([{"SlaveSN":"A","Matrix":[1,2]},{"SlaveSN":"B","Matrix":[4294967295,2147483648,-1,3,4,5,6,7,8,9]},{"SlaveSN":"C"}])");
    ASSERT_EQ(CLIENT_ParseData("CalibrateMatrix", three.c_str(), m, 2 * sizeof m[0], &ret), 1);
    EXPECT_EQ(ret, 2 * sizeof m[0]) << "the bytes filled";
    EXPECT_STREQ(m[2].szSlaveSN, "");
    EXPECT_EQ(m[1].nMatrixNum, 8u);
    EXPECT_EQ(m[1].dwMatrix[0], 4294967295u);
    EXPECT_EQ(m[1].dwMatrix[1], 2147483648u);
    EXPECT_EQ(m[1].dwMatrix[2], 4294967295u);
    // Unsigned on the way back: bit 31 keeps its sign.
    const Json::Value v = dt::valueOf(dt::packed("CalibrateMatrix", &m[1], sizeof m[1]));
    EXPECT_EQ(v["Matrix"].size(), 8u);
    EXPECT_EQ(v["Matrix"][0].asUInt(), 4294967295u);
    EXPECT_EQ(v["Matrix"][1].asUInt(), 2147483648u);
    EXPECT_EQ(dt::valueOf(dt::packed("CalibrateMatrix", m, sizeof m[0] * 2 + 5)).size(), 2u);
    ASSERT_EQ(CLIENT_ParseData("CalibrateMatrix", dt::answerOf(R"({"SlaveSN":"Z"})").c_str(), m, sizeof m, &ret), 1);
    EXPECT_EQ(ret, sizeof m[0]);
    EXPECT_STREQ(m[0].szSlaveSN, "Z");
    EXPECT_EQ(m[0].nMatrixNum, 2u) << "no \"Matrix\": the count untouched";
    // Short input is refused rather than written as "null".
    dt::packed("CalibrateMatrix", m, sizeof m[0] - 1, 0);
    EXPECT_EQ(CLIENT_PacketData("CalibrateMatrix", nullptr, sizeof m[0], std::vector<char>(64).data(), 64), 0);
}

}  // namespace
