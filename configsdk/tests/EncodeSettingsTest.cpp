// Regions of interest, the encode plan, encode adaptation and compressed
// play: limits, refused answers, picture size names and the packet forms.
#include <gtest/gtest.h>

#include <utility>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/EncodeFamily.h"
#include "configsdk/qxconfigsdk.h"

namespace {

namespace Json = NetSDK::Json;

// Tests compare the parsed values instead of the text, so member order and spacing make no
// difference. A parse failure marks the test as failed but still returns v, so the caller carries
// on with whatever was read.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

// Writes into a 64 KiB buffer (1 << 16 = 65536) and returns the text up to its first zero. Any
// return but 1 becomes "<failed>", which is not JSON, so passing it on to read() fails the test
// too. The byte count matters as much as the pointer, because the packet functions work out the
// number of records from it.
std::string packet(const char* name, const void* in, std::size_t bytes)
{
    std::vector<char> text(1 << 16);
    if (CLIENT_PacketData(name, in, static_cast<unsigned int>(bytes), text.data(), text.size()) != 1) {
        return "<failed>";
    }
    return text.data();
}

TEST(EncodeSettings, RegionsOfInterest)
{
    std::string regions = "[";
    // Region i is [i,1,2,3], so the first number tells which region landed where. Region 1 is the
    // exception, [1,1,2], with its fourth number left out.
    for (int i = 0; i < 10; ++i) {
        regions += std::string(i ? "," : "") + "[" + std::to_string(i) + ",1,2" + (i == 1 ? "" : ",3") + "]";
    }
    regions += "]";
    const std::string text =
        R"({"params":{"table":{"Quality":260,"Main":true,"Snapshot":true,"Regions":)" + regions + "}}}";
    tagCFG_VIDEO_ENCODE_ROI_INFO roi{};
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("VideoEncodeROI", text.c_str(), &roi, sizeof roi, &ret), 1) << "no result: accepted";
    EXPECT_EQ(ret, sizeof roi);
    // Ten regions go in and eight are kept, so index 7 is the last one and its left is still 7.
    EXPECT_EQ(roi.nRegionCount, 8);
    EXPECT_EQ(roi.stRegions[7].left, 7);
    EXPECT_EQ(roi.stRegions[1].bottom, 0) << "a short region reads 0 for what it lacks";
    // The quality field keeps the low byte only: 260 is 256 + 4, so 4 is stored.
    EXPECT_EQ(roi.byQuality, 260 & 0xFF);
    EXPECT_TRUE(roi.bMain);
    EXPECT_FALSE(roi.bExtra1);
    const Json::Value back = read(packet("VideoEncodeROI", &roi, sizeof roi));
    EXPECT_EQ(back["Regions"].size(), 8u);
    EXPECT_EQ(back["Regions"][2], read("[2,1,2,3]"));

    // "result" is not looked at where the answer carries its table; an error
    // answer without one is refused, not read as a record of zeros to write
    // back.
    ASSERT_EQ(CLIENT_ParseData("VideoEncodeROI", R"({"result":false,"params":{"table":{"Quality":4}}})", &roi,
                               sizeof roi, &ret),
              1);
    EXPECT_EQ(roi.byQuality, 4);
    // The call before left byQuality at 4, so the 0 checked next shows that even a refused answer
    // wipes the record.
    EXPECT_EQ(CLIENT_ParseData("VideoEncodeROI", R"({"result":false})", &roi, sizeof roi, &ret), 0);
    EXPECT_EQ(roi.byQuality, 0);  // the output is cleared first
    ASSERT_EQ(CLIENT_ParseData("VideoEncodeROI", R"({"result":"no","params":{"table":{"Quality":3}}})", &roi,
                               sizeof roi, &ret),
              1);
    EXPECT_EQ(roi.byQuality, 3);
    // With "result" true a missing table is accepted and gives an empty record, unlike the same
    // answer with false above.
    ASSERT_EQ(CLIENT_ParseData("VideoEncodeROI", R"({"result":true})", &roi, sizeof roi, &ret), 1);
    EXPECT_EQ(roi.nRegionCount, 0);
    // A count of 0 leaves the member out of the text altogether; it is not written as an empty
    // array.
    EXPECT_FALSE(read(packet("VideoEncodeROI", &roi, sizeof roi)).isMember("Regions"));
    EXPECT_EQ(packet("VideoEncodeROI", &roi, sizeof roi - 1), "<failed>");
}

TEST(EncodeSettings, EncodePlan)
{
    tagCFG_ENCODE_PLAN_INFO plans[3]{};
    unsigned int ret = 0;
    const char* text =
        R"({"params":{"table":[null,{"BitRate":512},{"ExpectTime":60,"Resolution":"1080","BitRate":2048}]}})";
    // The position in the array is the position in plans: the null entry uses up slot 0 and only
    // leaves bValid false, and ret still counts all three records.
    ASSERT_EQ(CLIENT_ParseData("EncodePlan", text, plans, sizeof plans, &ret), 1);
    EXPECT_EQ(ret, sizeof plans);
    EXPECT_FALSE(plans[0].bValid);
    EXPECT_TRUE(plans[1].bValid);
    EXPECT_EQ(plans[1].nBitRate, 512u);
    EXPECT_EQ(plans[1].emResolution, IMAGE_SIZE_NR) << "no size given";
    EXPECT_EQ(plans[2].emResolution, 18);
    // The invalid slot goes back out as null, so the later plans keep their positions. ExpectTime
    // is written as 0 though the answer lacked it, while IMAGE_SIZE_NR makes Resolution disappear.
    EXPECT_EQ(read(packet("EncodePlan", plans, sizeof plans)),
              read(R"([null,{"ExpectTime":0,"BitRate":512},{"ExpectTime":60,"BitRate":2048,"Resolution":"1080"}])"));
    tagCFG_ENCODE_PLAN_INFO none[2]{};
    // When no record is valid the text is an empty array, not one null per record.
    EXPECT_EQ(read(packet("EncodePlan", none, sizeof none)), Json::Value(Json::arrayValue));

    // An object where the array belongs is accepted but fills nothing. ret held the size of three
    // plans before this call, so here the length is set, not added to.
    ASSERT_EQ(CLIENT_ParseData("EncodePlan", R"({"params":{"table":{"BitRate":1}}})", plans, sizeof plans, &ret), 1);
    EXPECT_EQ(ret, 0u);
    ASSERT_EQ(CLIENT_ParseData("EncodePlan", R"({"result":false,"params":{"table":[{"BitRate":1}]}})", plans,
                               sizeof plans, &ret),
              1);
    EXPECT_EQ(plans[0].nBitRate, 1u);
    EXPECT_EQ(CLIENT_ParseData("EncodePlan", R"({"result":false,"params":{}})", plans, sizeof plans, &ret), 0);
    // A numeric 0 as "result" is refused in the same way as false when there is no table.
    EXPECT_EQ(CLIENT_ParseData("EncodePlan", R"({"result":0})", plans, sizeof plans, &ret), 0);
}

TEST(EncodeSettings, AdaptAndCompressedPlay)
{
    struct Case {
        const char* name;
        std::string table;
        int result;
    };
    tagCFG_ENCODE_ADAPT_INFO adapt[2]{};
    unsigned int ret = 0;
    auto answer = [](const std::string& t) { return R"({"result":true,"params":{"table":)" + t + "}}"; };
    ASSERT_EQ(CLIENT_ParseData("EncodeAdapt", answer(R"({"Policy":"Quality","FluencyMode":"Slowsync"})").c_str(), adapt,
                               sizeof adapt, &ret),
              1);
    // A single object fills one record although there is room for two, and ret reports just that
    // one.
    EXPECT_EQ(ret, sizeof adapt[0]);
    EXPECT_EQ(adapt[0].emPolicy, 2);
    EXPECT_EQ(adapt[0].emFluencyMode, 4);
    ASSERT_EQ(CLIENT_ParseData("EncodeAdapt", answer(R"([{"Policy":"quality"},{"Policy":"None"}])").c_str(), adapt,
                               sizeof adapt, &ret),
              1);
    EXPECT_EQ(ret, sizeof adapt);
    // Names match by exact case: "quality" is unknown and reads 0, while "None" is a name of its
    // own with value 1.
    EXPECT_EQ(adapt[0].emPolicy, 0);
    EXPECT_EQ(adapt[1].emPolicy, 1);
    // The second answer had no FluencyMode, so the 4 from the first parse is still in the record
    // and is written as "Slowsync". This parse does not clear its output. Policy 0 is left out.
    EXPECT_EQ(read(packet("EncodeAdapt", adapt, sizeof adapt[0])), read(R"({"FluencyMode":"Slowsync"})"));
    // 9 has no name either, so both members drop out and an empty object remains.
    adapt[0].emFluencyMode = 9;
    EXPECT_EQ(read(packet("EncodeAdapt", adapt, sizeof adapt[0])), Json::Value(Json::objectValue));
    EXPECT_EQ(read(packet("EncodeAdapt", adapt, sizeof adapt)).size(), 2u);

    // The two names differ on a table that is a plain number: adaptation refuses 5, compressed
    // play accepts it. Both refuse an answer without a table, and an empty object or array is
    // enough for success.
    const Case failures[] = {{"EncodeAdapt", "", 0},   {"EncodeAdapt", "5", 0},  {"CompressPlay", "", 0},
                             {"CompressPlay", "5", 1}, {"EncodeAdapt", "{}", 1}, {"CompressPlay", "[]", 1}};
    for (const Case& c : failures) {
        tagCFG_COMPRESS_PLAY_INFO room[2]{};
        // An empty table text means that the answer has no "table" member at all, which differs
        // from a table with nothing in it.
        const std::string text = c.table.empty() ? R"({"result":true,"params":{}})" : answer(c.table);
        EXPECT_EQ(CLIENT_ParseData(c.name, text.c_str(), room, sizeof room, &ret), c.result) << c.name << c.table;
    }

    tagCFG_COMPRESS_PLAY_INFO play{};
    ASSERT_EQ(CLIENT_ParseData("CompressPlay", answer(R"({"Enable":true,"Resolution":"1080","BitRate":256})").c_str(),
                               &play, sizeof play, &ret),
              1);
    EXPECT_EQ(play.emResolution, 18);
    EXPECT_EQ(read(packet("CompressPlay", &play, sizeof play)),
              read(R"({"Enable":true,"Resolution":"1080","BitRate":256})"));
    play.emResolution = 40;
    EXPECT_EQ(read(packet("CompressPlay", &play, sizeof play))["Resolution"].asString(), "");

    // Any length other than one record is an array of the whole records (one
    // and a half: an array of one); the adaptation packet writes only its
    // text and its zero, compressed play clears the buffer first.
    std::vector<uint8_t> halfAdapt(sizeof(tagCFG_ENCODE_ADAPT_INFO) * 3 / 2, 0);
    std::vector<uint8_t> halfPlay(sizeof(tagCFG_COMPRESS_PLAY_INFO) * 3 / 2, 0);
    for (const auto& [name, bytes] : {std::pair<const char*, std::vector<uint8_t>*>{"EncodeAdapt", &halfAdapt},
                                      {"CompressPlay", &halfPlay}}) {
        SCOPED_TRACE(name);
        // The text is far shorter than 256 bytes, so the last byte shows whether the whole buffer
        // was cleared: it stays 'x' if not and is 0 if so.
        std::vector<char> text(256, 'x');
        ASSERT_EQ(CLIENT_PacketData(name, bytes->data(), static_cast<unsigned>(bytes->size()), text.data(),
                                    static_cast<unsigned>(text.size())),
                  1);
        const Json::Value v = read(text.data());
        ASSERT_TRUE(v.isArray());
        EXPECT_EQ(v.size(), 1u);
        EXPECT_EQ(text[255], std::string(name) == "EncodeAdapt" ? 'x' : '\0');
    }
}

}  // namespace
