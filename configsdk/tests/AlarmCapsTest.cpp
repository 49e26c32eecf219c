// "alarm.getAlarmCaps", "FlashLight" and "CQDTSet".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_alarm.h"

namespace {

namespace Json = NetSDK::Json;

// Packs into 64 KiB and reads the text back, so the tests compare values and not the layout of the
// text.
Json::Value packedValue(const char* name, const void* in, std::size_t size)
{
    std::vector<char> text(1 << 16);
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1);
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    return v;
}

TEST(AlarmCaps, ReplyCheckAndLists)
{
    struct Case {
        const char* text;
        int result;
    };
    // The check goes by the value of "result": false and the number 1 are refused, the string
    // "TRUE" passes, and so does a reply with no "result" at all, even without caps.
    const Case cases[] = {
        {R"({"result":false,"params":{"caps":{"Flash":true}}})", 0},
        {R"({"result":"TRUE","params":{"caps":{"Flash":true}}})", 1},
        {R"({"result":1,"params":{"caps":{"Flash":true}}})", 0},
        {R"({"id":3})", 1},
    };
    for (const Case& c : cases) {
        // The buffer is four bytes longer than the record and filled with 0xEE. Its last byte lies
        // outside the record, so finding it zero shows that clearing goes by the length given, on
        // refusal too.
        std::vector<uint8_t> buf(sizeof(tagCFG_CAP_ALARM_INFO) + 4, 0xEE);
        unsigned int ret = 0;
        EXPECT_EQ(CLIENT_ParseData("alarm.getAlarmCaps", c.text, buf.data(), static_cast<unsigned>(buf.size()), &ret),
                  c.result)
            << c.text;
        EXPECT_EQ(buf[buf.size() - 1], 0) << c.text;  // cleared either way
    }
    tagCFG_CAP_ALARM_INFO caps{};
    const char* text = R"({"result":true,"params":{"caps":{"AlarmPir":true,"MaxDelay":30,
        "DefenceAreaTypes":["Intime","Fire","Delay","Fullday","x","x","x","x","Delay","Delay"],
        "SupportSenseMethod":[["DoorMagnetism","Smoke"],null,["OtherSensor"]]}}})";
    ASSERT_EQ(CLIENT_ParseData("alarm.getAlarmCaps", text, &caps, sizeof caps, nullptr), 1);
    EXPECT_EQ(caps.bAlarmPir, 1);
    EXPECT_EQ(caps.nMaxDelay, 30);
    // Ten names were sent; the list stops at eight.
    EXPECT_EQ(caps.nDefenceAreaTypeNum, 8);
    EXPECT_EQ(caps.emDefenceAreaTypes[1], 0);  // "Fire" is not a capability name
    EXPECT_EQ(caps.emDefenceAreaTypes[3], 3);
    // The null row still counts, with no methods of its own, so the row after it keeps index 2.
    EXPECT_EQ(caps.nSupportSenseMethodNum, 3);
    EXPECT_EQ(caps.stuSupportSenseMethod[0].nMethodNum, 2);
    // "Smoke" becomes -1 here, whereas the unmatched area type above becomes 0.
    EXPECT_EQ(caps.stuSupportSenseMethod[0].emMethods[1], -1);
    EXPECT_EQ(caps.stuSupportSenseMethod[1].nMethodNum, 0);
    EXPECT_EQ(caps.stuSupportSenseMethod[2].emMethods[0], 20);
}

TEST(FlashLight, SectionsAndSwitch)
{
    tagCFG_FLASH_LIGHT f{};
    unsigned int ret = 0;
    // There is no "result" member, and the second section is a number in place of text; it must
    // read as an empty section, packed as "0 00:00:00-00:00:00".
    const char* text = R"({"params":{"table":{"Enable":true,"Brightness":60,
        "TimeSection":[["1 06:00:00-18:00:00",5]]}}})";
    ASSERT_EQ(CLIENT_ParseData("FlashLight", text, &f, sizeof f, &ret), 1);
    EXPECT_EQ(ret, sizeof f);
    EXPECT_EQ(f.bEnable, 1);
    EXPECT_EQ(f.stuTimeSection[0][0].nEndHour, 18);
    EXPECT_EQ(f.stuTimeSection[0][1].dwRecordMask, 0u);
    const Json::Value v = packedValue("FlashLight", &f, sizeof f);
    EXPECT_EQ(v["TimeSection"][0][1].asString(), "0 00:00:00-00:00:00");
    EXPECT_EQ(v["TimeSection"][6].size(), 6u);
    EXPECT_EQ(v["Brightness"].asInt(), 60);
    // An answer without a table still succeeds; the zero length is what tells the caller that no
    // record came.
    ASSERT_EQ(CLIENT_ParseData("FlashLight", R"({"params":{}})", &f, sizeof f, &ret), 1);
    EXPECT_EQ(ret, 0u);
}

TEST(GoodsWeight, WeightsAreUnsigned)
{
    tagCFG_GOODS_WEIGHT_INFO g{};
    ASSERT_EQ(CLIENT_ParseData("CQDTSet", R"({"result":true,"params":{"table":{"MaxGoodsWeight":9,"CheckTime":-2}}})",
                               &g, sizeof g, nullptr),
              1);
    EXPECT_EQ(g.nMaxGoodsWeight, 9);
    EXPECT_EQ(g.nCheckTime, -2);
    g.nMaxGoodsWeight = -1;
    const Json::Value v = packedValue("CQDTSet", &g, sizeof g);
    // The weight is written as unsigned, so -1 turns into 4294967295 (2^32 - 1), while CheckTime
    // keeps its sign both ways.
    EXPECT_EQ(v["MaxGoodsWeight"].asUInt(), 4294967295u);
    EXPECT_EQ(v["CheckTime"].asInt(), -2);
    EXPECT_EQ(CLIENT_ParseData("CQDTSet", R"({"result":false,"params":{"table":{}}})", &g, sizeof g, nullptr), 0);
}

}  // namespace
