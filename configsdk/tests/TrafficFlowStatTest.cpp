// Traffic flow statistics: 8 entries in the record plus the caller's
// overflow array, entries written only when flagged, regions and sections at
// their room.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// A zeroed record has no overflow room. A test that wants some must set both nMaxExTrafficFlowstat
// and pstuExTrafficFlowstat, and keep the array alive for as long as the record is parsed or
// packed.
std::unique_ptr<tagCFG_TRAFFIC_FLOWSTAT_INFO> flowRecord()
{
    auto r = std::make_unique<tagCFG_TRAFFIC_FLOWSTAT_INFO>();
    std::memset(r.get(), 0, sizeof *r);
    return r;
}

// Each PresetID equals its index in the list, so an entry can still be recognised after the list
// is split between the record and the overflow array.
std::string flowConfig(int n)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += std::string(i ? "," : "") + R"({"Enable":true,"PresetID":)" + std::to_string(i) + "}";
    }
    return s + "]";
}

TEST(TrafficFlowStat, EntriesAndOverflow)
{
    std::vector<tagCFG_TRAFFIC_FLOWSTAT_INFO_CHNL> extra(5);
    auto r = flowRecord();
    r->nMaxExTrafficFlowstat = 5;
    r->pstuExTrafficFlowstat = extra.data();
    unsigned int ret = 7;
    // An answer with no table and no "result" is accepted, while the false "result" in the next
    // call is refused.
    ASSERT_EQ(CLIENT_ParseData("TrafficFlowStat", R"({"params":{}})", r.get(), sizeof *r, &ret), 1);
    EXPECT_EQ(ret, 7u) << "the returned length is never written";
    EXPECT_EQ(CLIENT_ParseData("TrafficFlowStat", R"({"result":false})", r.get(), sizeof *r, &ret), 0)
        << "an error answer without a table";
    ASSERT_EQ(CLIENT_ParseData("TrafficFlowStat", dt::answerOf(R"({"Period":5,"Config":)" + flowConfig(10) + "}").c_str(),
                               r.get(), sizeof *r, &ret),
              1);
    EXPECT_EQ(ret, 7u);
    // Of ten entries, 0 to 7 fill the record and 8 and 9 go to extra[0] and extra[1]. The overflow
    // count is therefore 2 and extra[2] stays untouched.
    EXPECT_EQ(r->nTrafficFlowstatNum, 8);
    EXPECT_EQ(r->nRetExTrafficFlowstat, 2);
    EXPECT_EQ(extra[1].nPresetID, 9);
    EXPECT_EQ(extra[2].bEnableValid, 0);
    Json::Value v = dt::valueOf(dt::packed("TrafficFlowStat", r.get(), sizeof *r));
    // Packing joins the two parts again, so index 9 of the output comes from extra[1].
    EXPECT_EQ(v["Config"].size(), 10u);
    EXPECT_EQ(v["Config"][9]["PresetID"].asInt(), 9);
    EXPECT_EQ(v["Period"].asInt(), 5);

    auto c = flowRecord();
    c->nRetExTrafficFlowstat = 33;
    ASSERT_EQ(CLIENT_ParseData("TrafficFlowStat", dt::answerOf(R"({"Config":)" + flowConfig(10) + "}").c_str(), c.get(),
                               sizeof *c, &ret),
              1);
    EXPECT_EQ(c->nRetExTrafficFlowstat, 33) << "no room: the caller's count stays";
    c->nMaxExTrafficFlowstat = -1;
    ASSERT_EQ(CLIENT_ParseData("TrafficFlowStat", dt::answerOf(R"({"Config":)" + flowConfig(10) + "}").c_str(), c.get(),
                               sizeof *c, &ret),
              1);
    // Two entries are left over, and the smaller of 2 and -1 is -1, so the negative capacity
    // itself ends up as the count.
    EXPECT_EQ(c->nRetExTrafficFlowstat, -1) << "a capacity other than 0 bounds the count";

    // Entries 0 and 2 flagged: element 1 stays null. Five entries write no overflow.
    auto w = flowRecord();
    // Five is below the eight places in the record, so the overflow is ignored although its count
    // is 3. Entry 2 is the last flagged one, which makes the array three long; entries 3 and 4 add
    // nothing.
    w->nTrafficFlowstatNum = 5;
    w->stuTrafficFlowstat[0].bEnableValid = 1;
    w->stuTrafficFlowstat[2].bEnableValid = 1;
    w->nMaxExTrafficFlowstat = 5;
    w->nRetExTrafficFlowstat = 3;
    w->pstuExTrafficFlowstat = extra.data();
    v = dt::valueOf(dt::packed("TrafficFlowStat", w.get(), sizeof *w));
    ASSERT_EQ(v["Config"].size(), 3u);
    EXPECT_TRUE(v["Config"][1].isNull());
    // A Period of 0 is left out, whereas the 5 parsed earlier was written.
    EXPECT_FALSE(v.isMember("Period"));
    // The time table is written in full, seven days of ten sections, even when nothing in it was
    // set.
    const Json::Value& upper = v["Config"][0]["FlowUpperAlarm"]["EventHandler"]["TimeSection"];
    ASSERT_EQ(upper.size(), 7u);
    EXPECT_EQ(upper[6].size(), 10u);
    EXPECT_EQ(upper[6][9].asString(), "0 00:00:00-00:00:00");
    ASSERT_TRUE(v["Config"][0].isMember("DetectRegion"));
    EXPECT_TRUE(v["Config"][0]["DetectRegion"].isNull()) << "no points: the region is written as null";
    // extra[0] and extra[1] are still flagged from the first parse and land at indexes 8 and 9.
    // The overflow count of 3 also covers extra[2], but it is not flagged, so the array ends at
    // ten.
    w->nTrafficFlowstatNum = 99;
    v = dt::valueOf(dt::packed("TrafficFlowStat", w.get(), sizeof *w));
    EXPECT_EQ(v["Config"].size(), 10u) << "a count past the room: the 8, then the overflow";
    EXPECT_TRUE(v["Config"][7].isNull());
}

TEST(TrafficFlowStat, RegionsAndSections)
{
    auto r = flowRecord();
    // 25 points meet room for 20, and each x equals its index, so the last one kept must have x
    // 19.
    std::string points = "[";
    for (int i = 0; i < 25; ++i) {
        points += std::string(i ? "," : "") + "[" + std::to_string(i) + ",1]";
    }
    points += "]";
    std::string day = "[";
    // Twelve sections meet room for ten. The remainder keeps the hour to one digit after the fixed
    // 0, so section 9 starts at 09 and is the last one kept.
    for (int s = 0; s < 12; ++s) {
        day += std::string(s ? "," : "") + "\"1 0" + std::to_string(s % 10) + ":00:00-10:00:00\"";
    }
    day += "]";
    // Set before parsing so that an overwrite of day 1 would show; the answer gives the number 5
    // in place of that day's list.
    r->stuTrafficFlowstat[0].stuAlarmLowerInfo.stuTimeSection[1][0].nEndHour = 23;
    const std::string answer = dt::answerOf(R"({"Config":[{"DetectRegion":)" + points +
                                            R"(,"FlowLowerAlarm":{"Limit":4,"EventHandler":{"TimeSection":[)" + day +
                                            R"(,5]}}}]})");
    ASSERT_EQ(CLIENT_ParseData("TrafficFlowStat", answer.c_str(), r.get(), sizeof *r, nullptr), 1);
    const tagCFG_TRAFFIC_FLOWSTAT_INFO_CHNL& e = r->stuTrafficFlowstat[0];
    EXPECT_EQ(e.nDetectRegionPoint, 20);
    EXPECT_EQ(e.stuDetectRegion[19].nX, 19);
    EXPECT_EQ(e.stuAlarmLowerInfo.nLimit, 4);
    EXPECT_EQ(e.stuAlarmLowerInfo.stuTimeSection[0][9].nBeginHour, 9);
    EXPECT_EQ(e.stuAlarmLowerInfo.stuTimeSection[1][0].nEndHour, 23) << "a day given as a number is left";
    // The entry carries no "Enable", so it is not flagged even though its region and limit were
    // read.
    EXPECT_EQ(e.bEnableValid, 0);
}

}  // namespace
