// The traffic camera's device-wide settings: violation codes and speeding
// bands, the gated members, and the three tables of the 69 traffic events.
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

// Parses device-wide settings into a heap record, checks members and their "given" flags, and
// packs the record again to see which members return. The event names drive one test: their
// position serves as the index into the mask table, so their order must stay that of the struct's
// entries. Most records come from a helper that dirties the memory first, so a zero seen
// afterwards was put there by the parse. Several tests then change a parsed record by hand before
// packing, to reach counts and bounds that parsing would not produce.
const char* const kEvents[69] = {
    "TrafficGate", "TrafficJunction", "TrafficTollGate", "TrafficRunRedLight", "TrafficRunYellowLight",
    "TrafficOverLine", "TrafficOverYellowLine", "TrafficRetrograde", "TrafficTurnLeft", "TrafficTurnRight",
    "TrafficU_Turn", "TrafficCrossLane", "TrafficParking", "TrafficJam", "TrafficIdle", "TrafficWaitingArea",
    "TrafficUnderSpeed", "TrafficOverSpeed", "TrafficWrongRoute", "TrafficYellowInRoute", "TrafficVehicleInRoute",
    "TrafficControl", "TrafficObjectAlarm", "TrafficAccident", "TrafficStay", "TrafficPedestrainPriority",
    "TrafficPedestrain", "TrafficThrow", "TrafficVehicleInBusRoute", "TrafficBacking", "TrafficOverStopLine",
    "TrafficParkingOnYellowBox", "TrafficParkingSpaceParking", "TrafficParkingSpaceNoParking",
    "TrafficParkingSpaceOverLine", "ParkingSpaceDetection", "TrafficRestrictedPlate", "TrafficWithoutSafeBelt",
    "TrafficNoPassing", "VehicleAnalyse", "CrossLineDetection", "CrossFenceDetection", "CrossRegionDetection",
    "PasteDetection", "LeftDetection", "Preservation", "TakenAwayDetection", "StayDetection", "ParkingDetection",
    "WanderDetection", "MoveDetection", "TailDetection", "RioterDetection", "FightDetection", "RetrogradeDetection",
    "FireDetection", "SmokeDetection", "NumberStat", "VideoAbnormalDetection", "PrisonerRiseDetection",
    "FaceDetection", "FaceRecognition", "DensityDetection", "QueueDetection", "ClimbDetection", "LeaveDetection",
    "VehicleOnPoliceCar", "VehicleOnBus", "VehicleOnSchoolBus"};

// Fills the record with 0x5a before the call, so a member that reads as 0 was cleared by the parse
// and was not zero by chance. The record is returned also when the call is expected to fail, and
// the 77 in ret shows that the length is left alone in both cases.
std::unique_ptr<tagCFG_TRAFFICGLOBAL_INFO> globalParse(const std::string& table, int expect = 1)
{
    auto g = std::make_unique<tagCFG_TRAFFICGLOBAL_INFO>();
    std::memset(g.get(), 0x5a, sizeof *g);
    unsigned int ret = 77;
    EXPECT_EQ(CLIENT_ParseData("TrafficGlobal", dt::answerOf(table).c_str(), g.get(), sizeof *g, &ret), expect);
    EXPECT_EQ(ret, 77u) << "the returned length is never written";
    return g;
}

TEST(TrafficGlobal, ViolationCodesAndBands)
{
    auto g = globalParse(R"({"ViolationCode":{"RunRedLight":"1625","RunRedLightDesc":"Red light","U-TurnShowName":"U",)"
                         R"("Backing":true,"WithoutSafeBelt":7,"ParkingSpaceParking":"9","OverSpeedConfig":[)"
                         R"({"SpeedingPercentage":[0,20],"Code":"A"},{"SpeedingPercentage":[20,50]},{},{},{},)"
                         R"({"Code":"F"},{"Code":"G"}]}})");
    EXPECT_STREQ(g->szRunRedLight, "1625");
    EXPECT_STREQ(g->szRunRedLightDesc, "Red light");
    EXPECT_STREQ(g->szUTurnShowName, "U");
    EXPECT_STREQ(g->szBacking, "true") << "the string read of a boolean";
    EXPECT_STREQ(g->szWithoutSafeBelt, "") << "a number under the text rule";
    EXPECT_STREQ(g->szParkingSpaceParking, "") << "only ever written";
    EXPECT_EQ(g->stOverSpeedConfig[1].nSpeedingPercentageUpper, 50);
    EXPECT_STREQ(g->stOverSpeedConfig[0].szCode, "A");
    // "Priority" was not in the answer, so its flag is 0 in spite of the 0x5a fill.
    EXPECT_EQ(g->abPriority, 0);

    auto z = globalParse("{}");
    // A band's upper bound is packed from the next band's lower one: lower bounds 0, 20, 50 give
    // [0,20], [20,50], [50,-1], with -1 for the open end. The 999 set as an upper bound therefore
    // does not show up in the text.
    z->stOverSpeedConfig[1].nSpeedingPercentageLower = 20;
    z->stOverSpeedConfig[2].nSpeedingPercentageLower = 50;
    z->stOverSpeedConfig[0].nSpeedingPercentageUpper = 999;
    const Json::Value v = dt::valueOf(dt::packed("TrafficGlobal", z.get(), sizeof *z));
    EXPECT_EQ(v["ViolationCode"]["OverSpeedConfig"],
              dt::valueOf(R"([{"Code":"","Description":"","SpeedingPercentage":[0,20]},)"
                          R"({"Code":"","Description":"","SpeedingPercentage":[20,50]},)"
                          R"({"Code":"","Description":"","SpeedingPercentage":[50,-1]}])"));
    // With no band set at all, one open band from 0 is still written.
    EXPECT_EQ(v["ViolationCode"]["UnderSpeedConfig"],
              dt::valueOf(R"([{"Code":"","Description":"","SpeedingPercentage":[0,-1]}])"));
    // An all-zero record: the 28 kinds, the red-list switch and nothing else.
    EXPECT_EQ(v.size(), 2u);
    EXPECT_EQ(v["ViolationCode"].size(), 28u + 28u + 11u + 3u);
    EXPECT_FALSE(v["EnableRedList"].asBool());
}

TEST(TrafficGlobal, GatedMembers)
{
    auto g = globalParse(R"({"TransferPolicy":"realtimepriority","Priority":[],"VideoNamingFormat":{"Format":"%y"},)"
                         R"("Calibration":{"Unit":"Bureau","PeriodOfValidity":["2026-01-01 00:00:00"]},)"
                         R"("IsEnableLightState":{"Enable":true}})");
    // The word is matched without regard to case, and packing writes it back in its own spelling,
    // "RealtimePriority".
    EXPECT_EQ(g->emTransferPolicy, 1);
    // An empty list is enough to set the flag, but it gives no value, and the packet then has no
    // "Priority".
    EXPECT_EQ(g->abPriority, 1);
    EXPECT_EQ(g->nPriority, 0);
    // The format text is read although this flag stays 0, so the flag does not tell whether
    // szVideoNamingFormat was filled.
    EXPECT_EQ(g->abNamingFormat, 0);
    EXPECT_STREQ(g->szVideoNamingFormat, "%y");
    EXPECT_STREQ(g->szCalibrationUnit, "Bureau");
    // The period needs both of its dates. With one date given, neither entry is touched, and even
    // nStructSize stays 0; the two dates further down fill both entries.
    EXPECT_EQ(g->stuPeriodOfValidity[0].nYear, 0);
    EXPECT_EQ(g->stuPeriodOfValidity[0].nStructSize, 0);
    Json::Value v = dt::valueOf(dt::packed("TrafficGlobal", g.get(), sizeof *g));
    EXPECT_FALSE(v.isMember("Priority"));
    EXPECT_EQ(v["TransferPolicy"].asString(), "RealtimePriority");
    EXPECT_TRUE(v["IsEnableLightState"]["Enable"].asBool());
    // An unknown word sets abTransferPolicy but leaves the value 0. Packing has no word for 0 and
    // drops the member, so flag and value must both be right for it to be written.
    g = globalParse(R"({"TransferPolicy":"Fastest","Calibration":{"PeriodOfValidity":["2026-01-01 00:00:00","2027-01-01 00:00:00"]}})");
    EXPECT_EQ(g->abTransferPolicy, 1);
    EXPECT_EQ(g->emTransferPolicy, 0);
    EXPECT_EQ(g->stuPeriodOfValidity[1].nYear, 2027);
    EXPECT_EQ(g->stuPeriodOfValidity[1].nStructSize, 28);
    v = dt::valueOf(dt::packed("TrafficGlobal", g.get(), sizeof *g));
    EXPECT_FALSE(v.isMember("TransferPolicy"));
    EXPECT_EQ(v["Calibration"]["PeriodOfValidity"][1].asString(), "2027-01-01 00:00:00");
    globalParse("", 0);
    auto t = std::make_unique<tagCFG_TRAFFICGLOBAL_INFO>();
    EXPECT_EQ(CLIENT_ParseData("TrafficGlobal", R"({"params":{}})", t.get(), sizeof *t, nullptr), 0);
}

TEST(TrafficGlobal, EventTablesWithAllKeysAndGaps)
{
    // Each event gets its own mask, index + 1, so two swapped or shifted entries would show up as
    // wrong numbers.
    std::string masks = "{";
    for (int i = 0; i < 69; ++i) {
        masks += std::string(i ? "," : "") + "\"" + kEvents[i] + "\":" + std::to_string(i + 1);
    }
    masks += "}";
    auto g = globalParse(R"({"SupportModeMaskConfig":)" + masks + "}");
    // Reads the table of named members as a plain array. This holds as long as the struct is 69
    // entries of this type back to back, in the order of kEvents.
    const auto* m = reinterpret_cast<const tagTrafficEventCheckMaskEntry*>(&g->stSupportModeMaskConfig);
    for (int i = 0; i < 69; ++i) {
        EXPECT_EQ(m[i].bValid, 1) << kEvents[i];
        EXPECT_EQ(m[i].nMask, i + 1) << kEvents[i];
    }
    Json::Value v = dt::valueOf(dt::packed("TrafficGlobal", g.get(), sizeof *g));
    EXPECT_EQ(v["SupportModeMaskConfig"], dt::valueOf(masks));

    // Sparse tables: an event that is named but has an unusable value must stay apart from one
    // that is not named at all.
    g = globalParse(R"({"SupportModeMaskConfig":{"TrafficGate":5,"FaceDetection":"x"},"MixModeConfig":{"TrafficJam":1,)"
                    R"("TrafficIdle":2,"Lane":[{"TrafficJam":0},{}]},"ViolationTimeSchedule":{"TrafficParking":{}}})");
    EXPECT_EQ(g->stSupportModeMaskConfig.stTrafficGate.nMask, 5);
    // "x" is no number, yet the key was there: bValid is 1 and the mask 0. TrafficJunction, which
    // was not named, has bValid 0.
    EXPECT_EQ(g->stSupportModeMaskConfig.stFaceDetection.bValid, 1);
    EXPECT_EQ(g->stSupportModeMaskConfig.stFaceDetection.nMask, 0);
    EXPECT_EQ(g->stSupportModeMaskConfig.stTrafficJunction.bValid, 0);
    EXPECT_EQ(g->stMixModeConfig.nLaneNum, 2);
    // The stored check is the JSON number plus one: 0 reads as 1 and 1 as 2, which leaves 0 for an
    // unknown value. "TrafficIdle":2 is such a value, so it is flagged valid with emCheck 0 and is
    // missing from the packet below.
    EXPECT_EQ(g->stMixModeConfig.stuLaneCheck[0].stTrafficJam.emCheck, 1);
    EXPECT_EQ(g->stMixModeConfig.stuRoadCheck.stTrafficJam.emCheck, 2);
    EXPECT_EQ(g->stMixModeConfig.stuRoadCheck.stTrafficIdle.bValid, 1);
    EXPECT_EQ(g->stMixModeConfig.stuRoadCheck.stTrafficIdle.emCheck, 0);
    v = dt::valueOf(dt::packed("TrafficGlobal", g.get(), sizeof *g));
    // The second lane named no event; it is written as null so that the lanes keep their
    // positions.
    EXPECT_EQ(v["MixModeConfig"], dt::valueOf(R"({"LaneDiffEnable":false,"TrafficJam":1,"Lane":[{"TrafficJam":0},null]})"));
    const Json::Value& s = v["ViolationTimeSchedule"]["TrafficParking"];
    // The empty schedule object still packs a full week of seven days, with zero sections written
    // out in the usual text form.
    EXPECT_EQ(s["TimeSchedule"].size(), 7u);
    EXPECT_EQ(s["TimeSchedule"][6][5].asString(), "0 00:00:00-00:00:00");
    EXPECT_FALSE(s["Enable"].asBool());

    std::string lanes = "[";
    // 40 lanes, 8 days and 9 sections a day each go past the room of the record, which holds 32, 7
    // and 6.
    for (int i = 0; i < 40; ++i) {
        lanes += std::string(i ? "," : "") + "{}";
    }
    lanes += "]";
    std::string days = "[";
    for (int d = 0; d < 8; ++d) {
        days += std::string(d ? "," : "") +
                R"(["1 01:00:00-02:00:00",3,"1 03:00:00-04:00:00","1 04:00:00-05:00:00","1 05:00:00-06:00:00","1 06:00:00-07:00:00","1 07:00:00-08:00:00","1 08:00:00-09:00:00","1 09:00:00-10:00:00"])";
    }
    days += "]";
    g = globalParse(R"({"SupportModeMaskConfig":{},"MixModeConfig":{"Lane":)" + lanes +
                    R"(},"ViolationTimeSchedule":{"TrafficJam":{"Enable":true,"TimeSchedule":)" + days + "}}}");
    EXPECT_EQ(g->stMixModeConfig.nLaneNum, 32);
    const tagTimeScheduleInfo& j = g->stViolationTimeSchedule.stTrafficJam.stuSchedule;
    // Sections keep the index they have in the JSON. The number 3 at index 1 leaves that section
    // zero without moving the later ones up, so index 5 is "1 06:00:00-07:00:00" and begins at 6.
    EXPECT_EQ(j.stuTimeSection[6][5].nBeginHour, 6);
    EXPECT_EQ(j.stuTimeSection[6][1].dwRecordMask, 0u);
    v = dt::valueOf(dt::packed("TrafficGlobal", g.get(), sizeof *g));
    EXPECT_TRUE(v.isMember("SupportModeMaskConfig"));
    EXPECT_TRUE(v["SupportModeMaskConfig"].isNull()) << "a flagged table without entries is null";
    // A count set by the caller is cut to the 32 lanes held, so packing does not read past the
    // array.
    g->stMixModeConfig.nLaneNum = 1000;
    v = dt::valueOf(dt::packed("TrafficGlobal", g.get(), sizeof *g));
    EXPECT_EQ(v["MixModeConfig"]["Lane"].size(), 32u);
    // The count is taken as unsigned: a negative one writes the 32 too.
    g->stMixModeConfig.nLaneNum = -1;
    v = dt::valueOf(dt::packed("TrafficGlobal", g.get(), sizeof *g));
    EXPECT_EQ(v["MixModeConfig"]["Lane"].size(), 32u);
}

}  // namespace

namespace {

// "result" is not looked at; the whole buffer is cleared before the text is
// read, also when the text is refused.
TEST(TrafficGlobal, ResultNotLookedAtAndBufferCleared)
{
    auto g = std::make_unique<tagCFG_TRAFFICGLOBAL_INFO>();
    std::memset(g.get(), 0x5a, sizeof *g);
    ASSERT_EQ(CLIENT_ParseData("TrafficGlobal", R"({"result":false,"params":{"table":{"EnableRedList":true}}})",
                               g.get(), sizeof *g, nullptr),
              1);
    EXPECT_EQ(g->bEnableRedList, 1);
    // The fill is repeated because the first call left bEnableRedList at 1; the 0 after the
    // refused text can then come from clearing alone.
    std::memset(g.get(), 0x5a, sizeof *g);
    EXPECT_EQ(CLIENT_ParseData("TrafficGlobal", "not json", g.get(), sizeof *g, nullptr), 0);
    EXPECT_EQ(g->bEnableRedList, 0);
}

}  // namespace
