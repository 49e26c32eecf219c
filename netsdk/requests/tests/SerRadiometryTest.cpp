// Radiometric configurations: the rule list capped at 512 with the capped
// count, points, alarm words, statistics and the thermometry object, with
// round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "netsdk/requests/EventDecoder.h"
#include "netsdk/requests/SerRadiometry.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace radiotest {

// The clearing matters for the byte comparisons below: padding and fields that are never read must
// be equal on both sides.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// The count and the stored rules can differ: 600 rules arrive, 512 are stored and nCount still
// says 600. Code that walks stuRules by nCount therefore has to apply the limit of 512 itself.
TEST(SerRadiometryTest, RulesAreReadUpTo512AndKeepTheDevicesCount)
{
    std::string rules = "[";
    for (int i = 0; i < 600; ++i)
        rules += std::string(i ? "," : "") +
                 R"({"Enable":true,"Type":"Area","RuleId":)" + std::to_string(i) +
                 R"(,"AlarmSetting":[{"AlarmCondition":"Above","Result":"Max","Threshold":60.5,"Id":1}],)"
                 R"("MeterRegion":{"Coordinates":[[1,2],[3,4]]},"LocalParameters":{"Enable":true,"ObjectEmissivity":0.95}})";
    auto info = zeroed<tagCFG_RADIOMETRY_RULE_INFO>();
    ASSERT_TRUE(deserialize(parse(rules + "]"), *info));
    EXPECT_EQ(info->nCount, 600);  // the device's count
    EXPECT_EQ(info->stuRules[511].nRuleId, 511);
    // The word "Above" is stored as 3.
    EXPECT_EQ(info->stuRules[0].stuAlarmSetting[0].nAlarmCondition, 3);
    EXPECT_EQ(info->stuRules[0].nCoordinateCnt, 2);
    Value back;
    // The writer applies the limit on its own, so a count of 600 gives 512 entries, and reading
    // those back gives a count of 512. Only the counts differ; the rule arrays match byte for
    // byte.
    ASSERT_TRUE(serialize(*info, back));
    EXPECT_EQ(back.size(), 512u);
    auto again = zeroed<tagCFG_RADIOMETRY_RULE_INFO>();
    ASSERT_TRUE(deserialize(back, *again));
    EXPECT_EQ(again->nCount, 512);
    EXPECT_EQ(std::memcmp(again->stuRules, info->stuRules, sizeof info->stuRules), 0);

    // No points: "Coordinates": null; conditions 0 and 4 write "".
    auto one = zeroed<tagCFG_RADIOMETRY_RULE_INFO>();
    one->nCount = 1;
    // Two settings, one number from each end of the range that has no word. The member is still
    // written, as an empty text.
    one->stuRules[0].nAlarmSettingCnt = 2;
    one->stuRules[0].stuAlarmSetting[0].nAlarmCondition = 0;
    one->stuRules[0].stuAlarmSetting[1].nAlarmCondition = 4;
    Value v;
    ASSERT_TRUE(serialize(*one, v));
    EXPECT_TRUE(v[0u]["MeterRegion"].isMember("Coordinates") && v[0u]["MeterRegion"]["Coordinates"].isNull());
    EXPECT_EQ(v[0u]["AlarmSetting"][0u]["AlarmCondition"].asString(), "");
    EXPECT_EQ(v[0u]["AlarmSetting"][1u]["AlarmCondition"].asString(), "");
    // An object in place of the list is refused and the structure keeps what it had.
    EXPECT_FALSE(deserialize(parse(R"({"a":1})"), *one));
    EXPECT_EQ(one->nCount, 1);
}

// Points and alarm settings that are objects read as none.
TEST(SerRadiometryTest, PointsAndAlarmsOnlyFromLists)
{
    auto rules = zeroed<tagCFG_RADIOMETRY_RULE_INFO>();
    ASSERT_TRUE(deserialize(parse(R"([{"MeterRegion":{"Coordinates":{"a":[1,2],"b":[3,4]}},
        "AlarmSetting":{"a":{"Enable":true}},"Name":"r"}])"),
                            *rules));
    // The rule itself still counts; only its malformed parts are dropped.
    EXPECT_EQ(rules->nCount, 1);
    EXPECT_EQ(rules->stuRules[0].nCoordinateCnt, 0);
    EXPECT_EQ(rules->stuRules[0].nAlarmSettingCnt, 0);
}

// A heat-image alarm's name keeps 63 characters and its terminator.
TEST(SerRadiometryTest, HeatImageAlarmNameIsTerminated)
{
    tagALARM_HEATIMG_TEMPER_INFO info{};
    // A nonzero fill, so a missing terminator would show up as extra characters instead of being
    // hidden by zeros.
    std::memset(&info, 0x7F, sizeof info);
    ASSERT_TRUE(NetSdkEvents::DeserializeHeatImgTemper(parse("{\"Name\":\"" + std::string(70, 'n') + "\",\"AlarmId\":-1}"), info));
    EXPECT_EQ(std::string(info.szName), std::string(63, 'n'));
    EXPECT_EQ(info.nAlarmId, -1);
}

// Unlike the rules above, the statistics count is limited as well: 70 entries give 64.
TEST(SerRadiometryTest, StatisticsAndThermometry)
{
    std::string list = "[";
    for (int i = 0; i < 70; ++i) list += std::string(i ? "," : "") + R"({"Enable":true,"Type":"Line","Period":5,"Name":"s"})";
    auto stats = zeroed<tagCFG_TEMP_STATISTICS_INFO>();
    ASSERT_TRUE(deserialize(parse(list + "]"), *stats));
    EXPECT_EQ(stats->nCount, 64);
    EXPECT_EQ(stats->stuStatistics[63].nMeterType, 2);
    stats->nCount = 1000;  // never written past 64
    Value out;
    ASSERT_TRUE(serialize(*stats, out));
    EXPECT_EQ(out.size(), 64u);
    stats->nCount = -1;  // no entry below a negative count
    Value none;
    // Still a success, although nothing was written and the value stays null.
    ASSERT_TRUE(serialize(*stats, none));
    EXPECT_TRUE(none.isNull());
    EXPECT_FALSE(deserialize(parse(R"({"Enable":true})"), *stats));

    auto t = zeroed<tagCFG_THERMOMETRY_INFO>();
    ASSERT_TRUE(deserialize(parse(R"({"Isotherm":{"Enable":true,"Rect":[1,2,3],"MaxLimitTemp":80},
        "TemperatureUnit":"Kelvin","HighCTMakerColor":[255,0,0,128],"ObjectEmissivity":0.5})"),
                            *t));
    // Four numbers make a rectangle. The list has three, so none of them is taken and the
    // rectangle stays zero.
    EXPECT_EQ(t->stuIsothermRect.left, 0);
    EXPECT_EQ(t->stuIsothermRect.bottom, 0);
    // An unknown unit such as "Kelvin" reads as 0.
    EXPECT_EQ(t->nTemperatureUnit, 0);
    EXPECT_EQ(t->nMaxLimitTemp, 80);
    EXPECT_EQ(t->stuHighCTMakerColor.alpha, 128);
    t->nTemperatureUnit = 2;
    Value o;
    ASSERT_TRUE(serialize(*t, o));
    EXPECT_EQ(o["TemperatureUnit"].asString(), "Fahrenheit");
    // The zero rectangle is left out of the text. Reading it back into a cleared structure gives
    // zeros again, so the byte comparison below still holds.
    EXPECT_FALSE(o["Isotherm"].isMember("Rect"));
    auto back = zeroed<tagCFG_THERMOMETRY_INFO>();
    ASSERT_TRUE(deserialize(o, *back));
    EXPECT_EQ(std::memcmp(back.get(), t.get(), sizeof *t), 0);
}

}  // namespace radiotest
