// Record mode, record source and the snapshot schedule: table shapes, older
// callers, the first-element-only source packet and whole-record packets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/ParamCopy.h"
#include "configsdk/RecordFamily.h"
#include "configsdk/qxconfigsdk.h"

namespace {

namespace Json = NetSDK::Json;

// Runs small JSON tables through CLIENT_ParseData and CLIENT_PacketData and checks the records,
// the returned byte counts and the text that comes back. A table is wrapped as a device answer,
// parsed into records whose size members were set first where the type has one, then packed again
// and compared as a parsed document, so spacing and key order do not matter. The tests share no
// state: each owns its records, and several parse repeatedly into the same ones, so the order of
// the calls inside a test matters.
std::string answer(const std::string& table)
{
    return "{\"result\":true,\"params\":{\"table\":" + table + "}}";
}

// A text that does not parse is reported with EXPECT, so the caller still gets a value back and
// its own comparison runs as well.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

// The failure text is not valid JSON, so passing it on to read() fails the test there and shows
// the marker. The result ends at the first null in the 65536-byte buffer.
std::string packet(const char* name, const void* in, std::size_t bytes)
{
    std::vector<char> text(1 << 16);
    if (CLIENT_PacketData(name, in, static_cast<unsigned int>(bytes), text.data(), text.size()) != 1) {
        return "<failed>";
    }
    return text.data();
}

TEST(RecordSettings, RecordModeShapes)
{
    AV_CFG_RecordMode modes[2] = {{sizeof(AV_CFG_RecordMode), 0, 0}, {sizeof(AV_CFG_RecordMode), 0, 0}};
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("RecordMode", answer(R"({"Mode":1,"ModeExtra1":2})").c_str(), modes, sizeof modes, &ret),
              1);
    // A bare object fills one record, so the count is one record's size although there was room
    // for two.
    EXPECT_EQ(ret, sizeof modes[0]);
    EXPECT_EQ(modes[0].nModeExtra1, 2);
    // A length of exactly one record packs as a bare object, not as an array of one.
    EXPECT_EQ(read(packet("RecordMode", modes, sizeof modes[0])), read(R"({"Mode":1,"ModeExtra1":2})"));
    ASSERT_EQ(CLIENT_ParseData("RecordMode", answer(R"([{"Mode":3},{"Mode":4},{"Mode":5}])").c_str(), modes,
                               sizeof modes, &ret),
              1);
    // Three entries meet room for two: the third is dropped and the count covers the two that were
    // filled.
    EXPECT_EQ(ret, sizeof modes);
    EXPECT_EQ(modes[1].nMode, 4);
    EXPECT_EQ(read(packet("RecordMode", modes, sizeof modes)).size(), 2u);
    EXPECT_EQ(CLIENT_ParseData("RecordMode", answer("\"x\"").c_str(), modes, sizeof modes, &ret), 0);
    // An answer without a table still succeeds but reports zero bytes, unlike the string table
    // above, which is refused.
    ASSERT_EQ(CLIENT_ParseData("RecordMode", R"({"result":true,"params":{}})", modes, sizeof modes, &ret), 1);
    EXPECT_EQ(ret, 0u);
    // An older caller that knows the mode only.
    struct Old {
        int32_t nStructSize;
        int32_t nMode;
        int32_t guard;
    } old{8, 0, 0x5A5A};
    // Both the size member and the buffer length say 8, which ends right before guard; a write of
    // ModeExtra1 past that would change it.
    ASSERT_EQ(CLIENT_ParseData("RecordMode", answer(R"({"Mode":6,"ModeExtra1":7})").c_str(), &old, 8, &ret), 1);
    EXPECT_EQ(old.nMode, 6);
    EXPECT_EQ(old.guard, 0x5A5A);
}

TEST(RecordSettings, RecordSourceWritesTheFirstElementOnly)
{
    AV_CFG_RecordSource src[2]{};
    src[0].nStructSize = src[1].nStructSize = sizeof(AV_CFG_RecordSource);
    unsigned int ret = 0;
    const std::string text =
        answer(R"([{"Enable":true,"Device":")" + std::string(80, 'd') +
               R"(","VideoChannel":3,"VideoStream":"Extra1","AudioChannel":1,"AudioStream":"Main"},7])");
    // The second entry of the table is the number 7, so this preset value shows whether the parse
    // touched its element.
    src[1].nVideoChannel = 42;
    ASSERT_EQ(CLIENT_ParseData("RecordSource", text.c_str(), src, sizeof src, &ret), 1);
    EXPECT_EQ(ret, sizeof src);
    EXPECT_EQ(src[0].bEnable, 1);
    // The 80 characters sent are cut to 63 and the text still ends in a null.
    EXPECT_EQ(std::strlen(src[0].szDevice), 63u);
    EXPECT_EQ(src[0].nVideoChannel, 3);
    EXPECT_EQ(src[1].nVideoChannel, 42) << "an entry that is not an object leaves its element alone";
    const Json::Value doc = read(packet("RecordSource", src, sizeof src));
    ASSERT_TRUE(doc.isObject());
    EXPECT_EQ(doc["VideoChannel"].asInt(), 3);
    EXPECT_EQ(doc["VideoStream"].asString(), "Extra1");
    EXPECT_EQ(doc["AudioStream"].asString(), "Main");
}

TEST(RecordSettings, SnapSchedule)
{
    tagCFG_TIME_SCHEDULE s;
    // The fill is not zero, so a zero found later must have been written by the parse.
    std::memset(&s, 0x5A, sizeof s);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("Snap", answer("{}").c_str(), &s, sizeof s, &ret), 1);
    EXPECT_EQ(ret, sizeof s);
    EXPECT_EQ(s.stuTimeSection[7][5].nEndSec, 0) << "no sections: a cleared schedule";
    // Eight rows, the first and last with one section each. A section reads as mask, space, start
    // and end: "2 01:00:00-02:00:00" gives mask 2.
    const std::string text =
        answer(R"({"TimeSection":[["1 00:00:00-23:59:59"],[],[],[],[],[],[],["2 01:00:00-02:00:00"]]})");
    ASSERT_EQ(CLIENT_ParseData("Snap", text.c_str(), &s, sizeof s, &ret), 1);
    EXPECT_EQ(s.stuTimeSection[0][0].nEndHour, 23);
    EXPECT_EQ(s.stuTimeSection[7][0].dwRecordMask, 2u);
    const Json::Value back = read(packet("Snap", &s, sizeof s));
    EXPECT_EQ(back["TimeSection"].size(), 8u);
    EXPECT_EQ(back["TimeSection"][7][0].asString(), "2 01:00:00-02:00:00");
    // Here a false result refuses the answer even though a table is present.
    EXPECT_EQ(CLIENT_ParseData("Snap", R"({"result":false,"params":{"table":{}}})", &s, sizeof s, &ret), 0);
    std::vector<char> out(64, 'x');
    EXPECT_EQ(CLIENT_PacketData("Snap", &s, sizeof s - 1, out.data(), out.size()), 0)
        << "less than one schedule writes no null over the device's";
    EXPECT_EQ(out[0], 'x');
}

// Any length other than one record packs as an array of the whole records
// (one and a half: an array of one); "result" is read by the converter's
// boolean read.
TEST(RecordSettings, ModePacketLengthsAndTheResultRead)
{
    std::vector<AV_CFG_RecordMode> modes(2);
    std::memset(modes.data(), 0, sizeof(AV_CFG_RecordMode) * 2);
    for (auto& m : modes) {
        m.nStructSize = sizeof m;
    }
    modes[0].nMode = 2;
    std::vector<char> text(4096);
    ASSERT_EQ(CLIENT_PacketData("RecordMode", modes.data(), sizeof(AV_CFG_RecordMode) * 3 / 2, text.data(), 4096), 1);
    Json::Value v;
    Json::Reader reader;
    ASSERT_TRUE(reader.parse(std::string(text.data()), v, false));
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_EQ(v[0]["Mode"].asInt(), 2);
    tagCFG_TIME_SCHEDULE schedule{};
    unsigned int ret = 0;
    // The result is the number 1 rather than true, and is still accepted.
    EXPECT_EQ(CLIENT_ParseData("Snap", R"({"result":1,"params":{"table":{}}})", &schedule, sizeof schedule, &ret), 1);
    EXPECT_EQ(ret, sizeof schedule);
}

}  // namespace
