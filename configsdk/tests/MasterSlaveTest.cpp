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

// Gives each case a zeroed record that declares its full size. The converter goes by nStructSize
// when it fills or reads the record, so a test that needs another size changes that field
// afterwards.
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
    // The first two columns are raw JSON, quotes included, so a row can also hold a number or
    // null. Names match by exact case: "ivsadaptive" gives -1. An unknown tracking mode gives 0
    // instead, and so do a number for the zoom type and a null for the mode.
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
        // A zoom type of -1 has no name to write, so the member is left out. Type 0 is a real
        // value and is written.
        EXPECT_EQ(v.isMember("ZoomType"), c.zoomType >= 0);
        EXPECT_EQ(v["TrackingMode"].asString(), c.trackingMode == 0 ? "AlarmTrack" : v["TrackingMode"].asString());
        // Reading a missing member of a constant value also yields null, so isMember is what tells
        // a written null from an absent one.
        EXPECT_TRUE(v["CameraInfo"].isMember("Camera"));
        EXPECT_TRUE(v["CameraInfo"]["Camera"].isNull()) << "an empty list is written as null";
    }
    // A missing or false result and a missing table fail.
    auto g = globalRecord();
    // This table needs "result" to be there: the first answer has a table but no result, the
    // second a result but no table.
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
    // Eight bytes are the 4-byte size field and the 4-byte fMaxZoom behind it.
    const int32_t small = 8;
    // The buffer is plain bytes, so the size is copied into its first four instead of being set
    // through a record pointer.
    std::memcpy(buf.data(), &small, 4);
    const std::string answer = dt::answerOf(R"({"MaxZoom":3,"MinZoom":1,"TrackZoomLevel":4})");
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", answer.c_str(), buf.data(), buf.size(), &ret), 1);
    // The length handed back is the caller's declared 8, not the size of the full record.
    EXPECT_EQ(ret, 8u);
    float f = 0;
    std::memcpy(&f, buf.data() + 4, 4);
    EXPECT_EQ(f, 3.0f);
    // "MinZoom" and "TrackZoomLevel" are in the answer too, but their fields lie past byte 8, so
    // the 0xEE fill has to survive there.
    for (std::size_t i = 8; i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], 0xEE) << i;
    }
    // The caller's size past the buffer: the full record, never past its end.
    const uint32_t past = static_cast<uint32_t>(buf.size()) + 1;
    std::memcpy(buf.data(), &past, 4);
    ASSERT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", answer.c_str(), buf.data(), buf.size(), &ret), 1);
    // The returned length repeats the declared size, here one more than the buffer holds, so it is
    // no count of the bytes written.
    EXPECT_EQ(ret, past);
    int32_t level = 0;
    // This field lies beyond the first eight bytes, so the 4 shows that the longer copy took
    // place.
    std::memcpy(&level, buf.data() + offsetof(tagCFG_MASTERSLAVE_GLOBAL_INFO, nTrackZoomLevel), 4);
    EXPECT_EQ(level, 4);
    // A size of 0 receives nothing and still succeeds, with 0 returned; a
    // buffer short of the full record is refused whatever the size says.
    const uint32_t none = 0;
    std::memcpy(buf.data(), &none, 4);
    // The parse before this one wrote fMaxZoom here. The mark is put back, and ret is set to 9, so
    // that a write to the record and a missing write to the length would both show.
    buf[4] = 0xEE;
    ret = 9;
    ASSERT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", answer.c_str(), buf.data(), buf.size(), &ret), 1);
    EXPECT_EQ(ret, 0u);
    EXPECT_EQ(buf[4], 0xEE);
    std::memcpy(buf.data(), &small, 4);
    // Room is measured against the full record: a declared size of 8 would fit, yet one byte less
    // than the full record fails.
    EXPECT_EQ(CLIENT_ParseData("MasterSlaveTrackerGlobal", answer.c_str(), buf.data(), buf.size() - 1, &ret), 0);
    // The packet of a size of 0 writes every default; one past inLen is refused.
    auto g = globalRecord();
    // These two values lie past a declared size of 0, so they must not reach the text: 7 comes out
    // as 0.0, and zoom type 2 as the name of type 0.
    g->fMaxZoom = 7;
    g->emZoomType = 2;
    g->nStructSize = 0;
    const Json::Value defaults = dt::valueOf(dt::packed("MasterSlaveTrackerGlobal", g.get(), sizeof *g));
    EXPECT_EQ(defaults["MaxZoom"].asDouble(), 0.0);
    EXPECT_EQ(defaults["ZoomType"].asString(), "StationaryExpectMultiple");
    EXPECT_EQ(defaults["TrackingMode"].asString(), "AlarmTrack");
    EXPECT_FALSE(defaults["ReturnPtzPreset"].asBool());
    EXPECT_TRUE(defaults["CameraInfo"]["Camera"].isNull());
    g->nStructSize = sizeof *g + 4;
    dt::packed("MasterSlaveTrackerGlobal", g.get(), sizeof *g, 0);
    // The text buffer is not cleared around the text.
    g->nStructSize = sizeof *g;
    // The fill is far longer than the text, so its last byte shows whether the rest of the buffer
    // was wiped.
    std::vector<char> text(64 * 1024, 'q');
    ASSERT_EQ(CLIENT_PacketData("MasterSlaveTrackerGlobal", g.get(), sizeof *g, text.data(),
                                static_cast<unsigned>(text.size())),
              1);
    EXPECT_EQ(text.back(), 'q');

    tagCFG_MASTERSLAVETRACKER_INFO c{static_cast<uint32_t>(sizeof c), 0};
    // No "result" here, and the call succeeds, unlike the global table above. Only an explicit
    // false is refused.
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
    // Ten types with seven scene types each make 70 pairs, more than the 64 that a list holds.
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
    // Each type is stored once per scene type, so "T" with two scenes takes two entries. "U" has
    // no scenes and still takes one, with an empty scene name, which makes three entries for
    // "Camera".
    ASSERT_EQ(CLIENT_ParseData("capsManager.get&MasterSlaveTracker", answer.c_str(), c.get(), sizeof *c, &ret), 1);
    EXPECT_EQ(ret, 4u);
    // The index is the tracking mode's number: "AlarmTrack" sets entry 0 and "MixTrack" entry 4.
    // The unknown name and the number 3 set nothing.
    const uint8_t flags[6] = {1, 0, 0, 0, 1, 0};
    EXPECT_EQ(std::memcmp(c->bSupportedTrackingMode, flags, 6), 0);
    ASSERT_EQ(c->stuCamera.nCount, 3);
    EXPECT_STREQ(c->stuCamera.stuTypes[1].szType, "T");
    EXPECT_STREQ(c->stuCamera.stuTypes[1].szSceneType, "S2");
    EXPECT_STREQ(c->stuCamera.stuTypes[2].szType, "U");
    EXPECT_STREQ(c->stuCamera.stuTypes[2].szSceneType, "");
    EXPECT_EQ(c->stuDome.nCount, 64) << "70 pairs keep 64";
    // Success without "caps" empties the record: the three cameras from the parse before are gone.
    ASSERT_EQ(CLIENT_ParseData("capsManager.get&MasterSlaveTracker", R"({"result":true})", c.get(), sizeof *c, &ret),
              1);
    EXPECT_EQ(c->stuCamera.nCount, 0);
    // "result" is not looked at while "caps" is there; an error answer
    // without it is no set of empty capabilities.
    ASSERT_EQ(CLIENT_ParseData("capsManager.get&MasterSlaveTracker",
                               R"({"result":false,"params":{"caps":{"SupportedTrackingMode":["MixTrack"]}}})", c.get(),
                               sizeof *c, &ret),
              1);
    EXPECT_EQ(c->bSupportedTrackingMode[4], 1);
    EXPECT_EQ(CLIENT_ParseData("capsManager.get&MasterSlaveTracker", R"({"result":false})", c.get(), sizeof *c, &ret),
              0);
    // The refused answer leaves the record as it was, so the flag set by the previous call is
    // still there.
    EXPECT_EQ(c->bSupportedTrackingMode[4], 1);
}

TEST(MasterSlave, CalibrationMatrices)
{
    // Three records, but the first call is told of two only, so the third has to stay empty
    // although the answer has an entry for it.
    tagCFG_CALIBRATE_MATRIX_INFO m[3]{};
    unsigned int ret = 0;
    const std::string three =
        dt::answerOf(R"([{"SlaveSN":"A","Matrix":[1,2]},{"SlaveSN":"B","Matrix":[4294967295,2147483648,-1,3,4,5,6,7,8,9]},{"SlaveSN":"C"}])");
    ASSERT_EQ(CLIENT_ParseData("CalibrateMatrix", three.c_str(), m, 2 * sizeof m[0], &ret), 1);
    EXPECT_EQ(ret, 4u) << "an array returns 4";
    EXPECT_STREQ(m[2].szSlaveSN, "");
    // Ten numbers were sent and eight are kept. The elements are 32-bit patterns: 4294967295 and
    // -1 are both stored as 4294967295.
    EXPECT_EQ(m[1].nMatrixNum, 8u);
    EXPECT_EQ(m[1].dwMatrix[0], 4294967295u);
    EXPECT_EQ(m[1].dwMatrix[1], 2147483648u);
    EXPECT_EQ(m[1].dwMatrix[2], 4294967295u);
    // Signed on the way back, and read back as the same bits.
    const std::string text = dt::packed("CalibrateMatrix", &m[1], sizeof m[1]);
    // The raw text is searched because the sign is the point here: 2147483648 has its top bit set
    // and is written as -2147483648.
    EXPECT_NE(text.find("\"Matrix\" : [ -1, -2147483648, -1, 3,"), std::string::npos) << text;
    const Json::Value v = dt::valueOf(text);
    EXPECT_EQ(v["Matrix"].size(), 8u);
    tagCFG_CALIBRATE_MATRIX_INFO back{};
    ASSERT_EQ(CLIENT_ParseData("CalibrateMatrix", dt::answerOf(text).c_str(), &back, sizeof back, nullptr), 1);
    EXPECT_EQ(std::memcmp(back.dwMatrix, m[1].dwMatrix, sizeof back.dwMatrix), 0);
    // Two records and five bytes over: the remainder is ignored and two matrices are written as an
    // array.
    EXPECT_EQ(dt::valueOf(dt::packed("CalibrateMatrix", m, sizeof m[0] * 2 + 5)).size(), 2u);
    // A table that is an object fills one record and returns that record's size, unlike the array
    // above. The count of 2 checked below is left from the first parse, where "A" had two numbers.
    ASSERT_EQ(CLIENT_ParseData("CalibrateMatrix", dt::answerOf(R"({"SlaveSN":"Z"})").c_str(), m, sizeof m, &ret), 1);
    EXPECT_EQ(ret, sizeof m[0]);
    EXPECT_STREQ(m[0].szSlaveSN, "Z");
    EXPECT_EQ(m[0].nMatrixNum, 2u) << "no \"Matrix\": the count untouched";
    // A table of another kind: 1, nothing filled, the returned length untouched.
    ret = 77;
    // A table that is a plain number is not an error, so the caller can tell that nothing arrived
    // only by the length it set itself.
    ASSERT_EQ(CLIENT_ParseData("CalibrateMatrix", dt::answerOf("5").c_str(), m, sizeof m, &ret), 1);
    EXPECT_EQ(ret, 77u);
    // Input short of one record is written as "null"; the text buffer is not
    // cleared around the text.
    std::vector<char> out(64, 'q');
    ASSERT_EQ(CLIENT_PacketData("CalibrateMatrix", m, sizeof m[0] - 1, out.data(), 64), 1);
    EXPECT_STREQ(out.data(), "null\n");
    EXPECT_EQ(out.back(), 'q');
    // A null input fails even with a full record's length, whereas the short input above succeeds
    // with "null".
    EXPECT_EQ(CLIENT_PacketData("CalibrateMatrix", nullptr, sizeof m[0], std::vector<char>(64).data(), 64), 0);
}

}  // namespace
