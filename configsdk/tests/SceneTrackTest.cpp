// Automatic scene tracking: names compared with letter case, counts at the
// room, the caller's sizes on both sides (older records, zero-sized scenes,
// hostile strides) and round trips of the full record.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Checks the scene tracking converter by parsing answers into a large nested record and packing
// that record again. trackRecord() supplies the starting point: the record is zeroed first and
// then prepared, which sets the size members that parsing and packing go by, so a test that wants
// an odd size overwrites it afterwards. The zeroed start also matters to the round trips, which
// compare whole records byte by byte. One test covers names and counts, one the sizes a caller may
// claim, and the last feeds packed text back through the parser.
std::unique_ptr<tagCFG_INTELLITRACKSCENE_INFO> trackRecord()
{
    auto r = std::make_unique<tagCFG_INTELLITRACKSCENE_INFO>();
    std::memset(r.get(), 0, sizeof *r);
    ParamCopy::Prepare(ParamCopy::kIntelliTrackScene, r.get());
    return r;
}

// Repeats one element n times with commas between: a count of 2 and "{}" give "[{},{}]", and a
// count of 0 gives "[]". The tests use it to send more entries than the record holds.
std::string sceneList(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + element;
    }
    return s + "]";
}

TEST(SceneTrack, NamesCountsAndDefaults)
{
    auto r = trackRecord();
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene",
                               dt::answerOf(R"({"TrackMode":"indoor","Scene":)" +
                                            sceneList(12, R"({"Direction":"Leave","Name":"S","MaxZoom":2.5})") +
                                            R"(,"MultiScene":{"PriorMode":"Switch","TourPath":)" +
                                            sceneList(11, R"({"PresetID":3})") + "}}")
                                   .c_str(),
                               r.get(), sizeof *r, &ret),
              1);
    EXPECT_EQ(ret, sizeof *r);
    // "indoor" in lower case matches no known mode, so the value stays 0, and packing a mode of 0
    // leaves the key out below.
    EXPECT_EQ(r->emTrackMode, 0);
    // Twelve scenes were sent and ten fit; the count is cut to the room, so it can be used as a
    // loop bound over the array. The eleven tour entries are cut the same way.
    EXPECT_EQ(r->nSceneNum, 10);
    EXPECT_EQ(r->stuScene[9].emDirection, 2);
    EXPECT_EQ(r->stuScene[9].dSceneMaxZoom, 2.5);
    EXPECT_EQ(r->stuMultiTrack.nTourPathNum, 10);
    EXPECT_EQ(r->stuMultiTrack.emPriorMode, 2);
    Json::Value v = dt::valueOf(dt::packed("IntelliTrackScene", r.get(), sizeof *r));
    EXPECT_FALSE(v.isMember("TrackMode"));
    EXPECT_EQ(v["Scene"].size(), 10u);
    EXPECT_EQ(v["MultiScene"]["PriorMode"].asString(), "Switch");

    // The null entry keeps its place and is counted, so the object after it is the second scene
    // and not the first.
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", dt::answerOf(R"({"Scene":[null,{"PresetID":4}]})").c_str(),
                               r.get(), sizeof *r, &ret),
              1);
    EXPECT_EQ(r->nSceneNum, 2);
    EXPECT_EQ(r->stuScene[0].nScenePresetID, 0);
    EXPECT_STREQ(r->stuScene[0].szSceneName, "") << "each parse starts from a cleared record";
    v = dt::valueOf(dt::packed("IntelliTrackScene", r.get(), sizeof *r));
    // The earlier "Switch" and the ten tour entries are gone: a prior mode of 0 writes no key,
    // while an empty tour is still written as an empty array.
    EXPECT_EQ(v["MultiScene"], dt::valueOf(R"({"AlarmDelay":0,"TourPath":[]})"));

    // No table: the covered members are cleared, and the size is told.
    std::strcpy(r->szCategory, "Person");
    // Reset so that the size checked below has to come from this call and not from the one before.
    ret = 0;
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", R"({"params":{}})", r.get(), sizeof *r, &ret), 1);
    EXPECT_EQ(ret, sizeof *r);
    EXPECT_STREQ(r->szCategory, "");
    EXPECT_EQ(r->nSceneNum, 0);
}

TEST(SceneTrack, CallerSizesOnBothSides)
{
    const std::string answer = dt::answerOf(R"({"Enable":true,"Type":2,"MaxZoom":4,"Category":"Car","CameraHeight":3.5,)"
                                            R"("Scene":[{"PresetID":7,"Name":"Gate"}]})");
    // An older caller whose record ends after "Type": the rest of its buffer
    // is never touched.
    std::vector<uint8_t> buf(sizeof(tagCFG_INTELLITRACKSCENE_INFO), 0xCD);
    // Twelve bytes hold the size, the enable flag and the type, four bytes each, which puts the
    // type at offset 8.
    const int32_t older = 12;
    std::memcpy(buf.data(), &older, 4);
    unsigned int ret = 0;
    // The buffer length passed is the full one, as a shorter one would be refused; the size member
    // inside the record is what limits the copy to 12 bytes.
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", answer.c_str(), buf.data(), buf.size(), &ret), 1);
    EXPECT_EQ(ret, sizeof(tagCFG_INTELLITRACKSCENE_INFO)) << "the returned length is the full record's";
    int32_t type = 0;
    std::memcpy(&type, buf.data() + 8, 4);
    EXPECT_EQ(type, 2);
    for (std::size_t i = 12; i < buf.size(); ++i) {
        ASSERT_EQ(buf[i], 0xCD) << i;
    }
    // A first scene of size 0 takes the count but no scene members.
    auto r = trackRecord();
    r->stuScene[0].nStructSize = 0;
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", answer.c_str(), r.get(), sizeof *r, &ret), 1);
    EXPECT_EQ(r->nSceneNum, 1);
    EXPECT_EQ(r->stuScene[0].nScenePresetID, 0);
    // The category is governed by the record's own size, so a scene size of 0 does not hold it
    // back.
    EXPECT_STREQ(r->szCategory, "Car");
    // Hostile strides: a first scene claiming more than the record holds.
    for (int32_t stride : {0x7fffffff, 100000, -5, 3}) {
        SCOPED_TRACE(stride);
        auto h = trackRecord();
        h->stuScene[0].nStructSize = stride;
        h->stuMultiTrack.stuMultiTourPath[0].nStructSize = stride;
        EXPECT_EQ(CLIENT_ParseData("IntelliTrackScene", answer.c_str(), h.get(), sizeof *h, &ret), 1);
        // The parse leaves the caller's size member as it found it, even when the value is
        // unusable.
        EXPECT_EQ(h->stuScene[0].nStructSize, stride);
        dt::packed("IntelliTrackScene", h.get(), sizeof *h);
    }
    // A size of 0 receives nothing and packs every default; a size past the
    // buffer never takes the copy past the full record. A buffer short of
    // the full record is refused.
    auto z = trackRecord();
    z->nStructSize = 0;
    // Set to 1 so that a packed Enable of false proves the default was used and the member was not
    // read.
    z->bEnableTrack = 1;
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", answer.c_str(), z.get(), sizeof *z, &ret), 1);
    EXPECT_STREQ(z->szCategory, "");
    EXPECT_FALSE(dt::valueOf(dt::packed("IntelliTrackScene", z.get(), sizeof *z))["Enable"].asBool());
    // One byte more than the full record: the parse and the packet both treat it as a full record,
    // and the category goes through in both directions.
    z->nStructSize = sizeof *z + 1;
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", answer.c_str(), z.get(), sizeof *z, &ret), 1);
    EXPECT_STREQ(z->szCategory, "Car");
    EXPECT_EQ(dt::valueOf(dt::packed("IntelliTrackScene", z.get(), sizeof *z))["Category"].asString(), "Car");
    EXPECT_EQ(CLIENT_ParseData("IntelliTrackScene", answer.c_str(), z.get(), sizeof *z - 1, &ret), 0);
    dt::packed("IntelliTrackScene", z.get(), sizeof *z - 1, 0);
    // "result" is not looked at while the table is there; an error answer
    // without it is refused.
    ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", R"({"result":false,"params":{"table":{"Category":"Bus"}}})",
                               z.get(), sizeof *z, &ret),
              1);
    EXPECT_STREQ(z->szCategory, "Bus");
    EXPECT_EQ(CLIENT_ParseData("IntelliTrackScene", R"({"result":false})", z.get(), sizeof *z, &ret), 0);
    // The refused answer leaves the record as the previous parse filled it.
    EXPECT_STREQ(z->szCategory, "Bus");
}

TEST(SceneTrack, RoundTripsOfRandomRecords)
{
    // A fixed seed gives the same records on every run, so a failing round number can be
    // reproduced.
    std::mt19937 rng(143);
    for (int round = 0; round < 30; ++round) {
        auto a = trackRecord();
        a->bEnableTrack = rng() % 2;
        a->nTrackType = static_cast<int32_t>(rng() % 5);
        // Eighths, and the sixteenths and quarters further down, are exact in binary: 999 / 8 is
        // 124.875. The byte comparison at the end needs the doubles to come back bit for bit.
        a->dMaxZoom = static_cast<double>(rng() % 1000) / 8;
        std::strcpy(a->szCategory, "Category");
        a->stuSingleTrack.nSinglePresetID = static_cast<int32_t>(rng());
        // The remainder gives 0 to 10, so both the empty list and the full array occur and the
        // loop stays inside the array.
        a->stuMultiTrack.nTourPathNum = static_cast<int32_t>(rng() % 11);
        for (int i = 0; i < a->stuMultiTrack.nTourPathNum; ++i) {
            a->stuMultiTrack.stuMultiTourPath[i].nMultiPresetID = static_cast<int32_t>(rng() % 256);
        }
        a->stuMultiTrack.emPriorMode = static_cast<int32_t>(rng() % 3);
        a->stuFullTrack.nFullDuration = static_cast<int32_t>(rng());
        a->nSceneNum = static_cast<int32_t>(rng() % 11);
        for (int i = 0; i < a->nSceneNum; ++i) {
            tagCFG_SCENE& s = a->stuScene[i];
            s.nScenePresetID = static_cast<int32_t>(rng() % 256);
            std::snprintf(s.szSceneName, sizeof s.szSceneName, "scene %d", i);
            s.dSceneMaxZoom = static_cast<double>(rng() % 4096) / 16;
            s.stuPositionLimit.bEnable = rng() % 2;
            s.stuPositionLimit.nRight = static_cast<int32_t>(rng());
            s.nRegression = static_cast<int32_t>(rng() % 3);
            s.emDirection = static_cast<int32_t>(rng() % 9);
        }
        a->dCameraHeight = static_cast<double>(rng() % 100) / 4;
        a->nIdleDelay = static_cast<int32_t>(rng() % 600);
        // The range includes 0, which is packed without a key and must come back as 0 from the
        // cleared record.
        a->emTrackMode = static_cast<int32_t>(rng() % 4);
        const std::string text = dt::packed("IntelliTrackScene", a.get(), sizeof *a);
        // Prepared the same way as the first record, because the size members are part of the
        // comparison too.
        auto b = trackRecord();
        ASSERT_EQ(CLIENT_ParseData("IntelliTrackScene", dt::answerOf(text).c_str(), b.get(), sizeof *b, nullptr), 1);
        // Compares every byte, including padding, the text after each terminator and the scenes
        // past the count; these match because both records started zeroed and the unused parts
        // were left alone.
        ASSERT_EQ(std::memcmp(a.get(), b.get(), sizeof *a), 0) << "round " << round << ": " << text;
    }
}

}  // namespace
