// "Judicature": the channel list under "ExChannels" or the table itself, the
// custom cases against the six case items, and the packet's two places.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/RecordFamily.h"
#include "configsdk/qxconfigsdk.h"

namespace {

namespace Json = NetSDK::Json;
using Info = tagCFG_JUDICATURE_INFO;

// Wraps a table in the "params" envelope the converter reads and leaves out "result", so the
// successful parses below also show that "Judicature" does not ask for one.
std::string answer(const std::string& table)
{
    return "{\"params\":{\"table\":" + table + "}}";
}

// A text that does not parse is recorded as a failure, but the helper still returns, so the
// caller's later checks run on whatever value is there.
Json::Value read(const std::string& text)
{
    Json::Value v;
    Json::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

TEST(Judicature, ChannelsAndCases)
{
    std::vector<Info> out(2);
    unsigned int ret = 0;
    // Three channels go into room for two records: the third is dropped and the returned length is
    // two records. "OsdEnable" appears once as 1 and once as true, because both have to read as
    // set.
    const std::string three =
        answer(R"({"DiskPassword":"root","ExChannels":[{"Password":"a","Case":{"CaseNo":{"Text":"C-1","OsdEnable":1},)"
               R"("OfficialMan":{"Text":"J","OsdEnable":true}},"StartTime":"2026-03-04 05:06:07","Period":9},)"
               R"({"Password":"b"},{"Password":"c"}]})");
    ASSERT_EQ(CLIENT_ParseData("Judicature", three.c_str(), out.data(), sizeof(Info) * 2, &ret), 1);
    EXPECT_EQ(ret, 2 * sizeof(Info));
    EXPECT_STREQ(out[0].szDiskPassword, "") << "the table's own members are not read";
    EXPECT_STREQ(out[0].szCaseNo, "C-1");
    EXPECT_TRUE(out[0].bCaseNoOsdEn);
    EXPECT_TRUE(out[0].bOfficerOsdEn);
    EXPECT_EQ(out[0].stuStartTime.nSecond, 7);
    EXPECT_STREQ(out[1].szPassword, "b");

    // With an empty "ExChannels" the table itself is the one record. The returned length is then
    // one record, although there is room for two.
    ASSERT_EQ(CLIENT_ParseData("Judicature", answer(R"({"DiskPassword":"root","ExChannels":[]})").c_str(), out.data(),
                               sizeof(Info) * 2, &ret),
              1);
    EXPECT_EQ(ret, sizeof(Info));
    EXPECT_STREQ(out[0].szDiskPassword, "root");
    EXPECT_EQ(CLIENT_ParseData("Judicature", R"({"params":{}})", out.data(), sizeof(Info), &ret), 0);

    // Twenty cases for sixteen slots: "t0" to "t15" are kept and the last four are dropped.
    std::string custom = "[";
    for (int i = 0; i < 20; ++i) {
        custom += std::string(i ? "," : "") + R"({"Title":"t)" + std::to_string(i) + R"(","OsdEnable":1})";
    }
    custom += "]";
    ASSERT_EQ(CLIENT_ParseData("Judicature", answer(R"({"CustomCase":)" + custom + "}").c_str(), out.data(),
                               sizeof(Info), &ret),
              1);
    EXPECT_TRUE(out[0].bCustomCase);
    EXPECT_EQ(out[0].nCustomCase, 16);
    EXPECT_STREQ(out[0].stuCustomCases[15].szCaseTitle, "t15");
    // The flag follows the presence of "CustomCase", not its content: a string still sets it, with
    // a count of 0. The packet below is made from this same record.
    ASSERT_EQ(CLIENT_ParseData("Judicature", answer(R"({"CustomCase":"x"})").c_str(), out.data(), sizeof(Info), &ret),
              1);
    EXPECT_TRUE(out[0].bCustomCase);
    EXPECT_EQ(out[0].nCustomCase, 0);
    std::vector<char> text(1 << 16);
    ASSERT_EQ(CLIENT_PacketData("Judicature", out.data(), sizeof(Info), text.data(), text.size()), 1);
    const Json::Value doc = read(text.data());
    EXPECT_FALSE(doc.isMember("Case"));
    // a count of 0 sets no custom case: no "CustomCase" member either
    EXPECT_FALSE(doc.isMember("CustomCase"));
}

TEST(Judicature, PacketWritesTheFirstChannelTwice)
{
    std::vector<Info> in(2);
    // Clears whole records, padding included, because the last comparison is made byte by byte.
    std::memset(in.data(), 0, sizeof(Info) * 2);
    std::strcpy(in[0].szCaseNo, "C-7");
    in[0].bCaseNoOsdEn = true;
    std::strcpy(in[1].szPassword, "p2");
    in[0].stuStartTime = {sizeof(tagCFG_NET_TIME), 2026, 1, 2, 3, 4, 5};
    std::vector<char> text(1 << 16);
    ASSERT_EQ(CLIENT_PacketData("Judicature", in.data(), sizeof(Info) * 2, text.data(), text.size()), 1);
    const Json::Value doc = read(text.data());
    EXPECT_EQ(doc["Case"]["CaseNo"], read(R"({"Text":"C-7","OsdEnable":true})"));
    EXPECT_EQ(doc["StartTime"].asString(), "2026-01-02 03:04:05");
    ASSERT_EQ(doc["ExChannels"].size(), 2u);
    Json::Value root = doc;
    // Without the list, what is left at the root are the first channel's own members, which have
    // to equal entry 0 of the list. The second channel is found in the list only.
    root.removeMember("ExChannels");
    EXPECT_EQ(doc["ExChannels"][0], root);
    EXPECT_EQ(doc["ExChannels"][1]["Password"].asString(), "p2");
    // Read back: the same records.
    std::vector<Info> back(2);
    // The packet is fed back as the table. Its "ExChannels" has two entries, so both records come
    // from the list and not from the members at the root.
    const std::string again = answer(text.data());
    ASSERT_EQ(CLIENT_ParseData("Judicature", again.c_str(), back.data(), sizeof(Info) * 2, nullptr), 1);
    back[0].stuStartTime.nStructSize = in[0].stuStartTime.nStructSize;  // not carried by the text
    EXPECT_EQ(std::memcmp(back.data(), in.data(), sizeof(Info) * 2), 0);
    // Less than one whole record is refused.
    EXPECT_EQ(CLIENT_PacketData("Judicature", in.data(), sizeof(Info) - 1, text.data(), text.size()), 0);
}

}  // namespace
