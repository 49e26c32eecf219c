// The generic path's thermal and door-station names: per-channel lists
// (an array of arrays) into consecutive records, single objects into one
// record, and packets that read back to the same records.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_radiometry.h"
#include "netsdk/include/qxconfigsdk_thermo.h"
#include "netsdk/include/qxconfigsdk_vth.h"

namespace {

namespace Json = NetSDK::Json;

// Parses JSON answers into raw records, packs the records again and parses the packed text into a
// second buffer, which must match the first byte for byte. Both buffers come from make_unique,
// which zeroes them, so bytes that the parse does not write compare equal. The first test gives an
// array of records less room than the answer has channels; the second takes one record per name
// and also offers one byte too few. The length left in ret tells how much was filled.
TEST(GenericThermo, PerChannelRuleListsFillConsecutiveRecordsUpToTheRoom)
{
    const std::string rule = R"({"Enable":true,"Type":"Area","RuleId":1,"Name":"r"})";
    const std::string answer = devtest::answerOf("[[" + rule + "," + rule + "],[" + rule + "],[" + rule + "]]");
    // Room for two records against three channels of two, one and one rules.
    auto records = std::make_unique<tagCFG_RADIOMETRY_RULE_INFO[]>(2);
    unsigned int ret = 0;
    ASSERT_EQ(CLIENT_ParseData("ThermometryRule", answer.c_str(), records.get(), 2 * sizeof records[0], &ret), 1);
    EXPECT_EQ(ret, 2 * sizeof records[0]) << "two channels fit, the third is left out";
    EXPECT_EQ(records[0].nCount, 2);
    EXPECT_EQ(records[1].nCount, 1);

    // Two records pack as an array of two lists, which parse back the same.
    const Json::Value v = devtest::valueOf(devtest::packed("ThermometryRule", records.get(), 2 * sizeof records[0]));
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.size(), 2u);
    // One inner list per record, as long as its nCount, here 2.
    EXPECT_EQ(v[0].size(), 2u);
    auto back = std::make_unique<tagCFG_RADIOMETRY_RULE_INFO[]>(2);
    Json::FastWriter w;
    ASSERT_EQ(CLIENT_ParseData("ThermometryRule", devtest::answerOf(w.write(v)).c_str(), back.get(),
                               2 * sizeof back[0], &ret),
              1);
    EXPECT_EQ(std::memcmp(back.get(), records.get(), 2 * sizeof records[0]), 0);
}

TEST(GenericThermo, EveryNameParsesItsAnswerAndPacksItBack)
{
    struct Case {
        const char* name;
        std::size_t size;
        const char* table;
    };
    const Case cases[] = {
        {"ThermographyOptions", sizeof(tagCFG_THERMOGRAPHY_INFO), R"([[{"Colorization":"Ironbow2","EZoom":2}]])"},
        {"TemperatureStatistics", sizeof(tagCFG_TEMP_STATISTICS_INFO), R"([[{"Enable":true,"Type":"Line","Period":5}]])"},
        {"HeatImagingThermometry", sizeof(tagCFG_THERMOMETRY_INFO), R"({"RelativeHumidity":40,"ObjectDistance":3})"},
        {"TSPoint", sizeof(tagCFG_TSPOINT_INFO), R"({"Display":[1,2,3,4,5,6],"Screen":[10,20,30,40,50,60]})"},
        {"VTHNumberInfo", sizeof(tagCFG_VTH_NUMBER_INFO), R"({"ShortNumber":"101","Type":"Sub"})"},
    };
    for (const Case& c : cases) {
        // An ASSERT that fails ends the whole test, so the names after it in the table are not
        // tried.
        SCOPED_TRACE(c.name);
        // Plain bytes let one loop serve five record types; the size in each row stands in for the
        // type.
        auto record = std::make_unique<unsigned char[]>(c.size);
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData(c.name, devtest::answerOf(c.table).c_str(), record.get(),
                                   static_cast<unsigned>(c.size), &ret),
                  1);
        // One record is filled whether the table is a list of lists or a single object.
        EXPECT_EQ(ret, c.size);
        const std::string text = devtest::packed(c.name, record.get(), c.size);
        auto back = std::make_unique<unsigned char[]>(c.size);
        ASSERT_EQ(CLIENT_ParseData(c.name, devtest::answerOf(text).c_str(), back.get(), static_cast<unsigned>(c.size),
                                   &ret),
                  1)
            << text;
        EXPECT_EQ(std::memcmp(back.get(), record.get(), c.size), 0) << text;
        // Less than one record: refused.
        EXPECT_EQ(CLIENT_ParseData(c.name, devtest::answerOf(c.table).c_str(), back.get(),
                                   static_cast<unsigned>(c.size - 1), &ret),
                  0);
    }
}

}  // namespace
