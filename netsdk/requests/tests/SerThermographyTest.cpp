// Thermography settings: palette and gain words, the optimiser's region
// (at most 80), the options (at most 16, no brightness written) and round
// trips.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "netsdk/requests/SerThermography.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace thermotest {

// Clears padding too, which the memcmp in the options test relies on.
template <typename T>
std::unique_ptr<T> zeroed()
{
    auto p = std::make_unique<T>();
    std::memset(p.get(), 0, sizeof(T));
    return p;
}

// Covers numbers without a word, values marked as not set, and the limit of 80 regions in both
// directions.
TEST(SerThermographyTest, WordsRegionsAndUnsetValues)
{
    auto info = zeroed<tagNET_THERMO_GRAPHY_INFO>();
    ASSERT_TRUE(deserialize(parse(R"({"Colorization":"Ironbow2","Brightness":50})"), *info));
    EXPECT_EQ(info->emColorization, 3);
    EXPECT_EQ(info->nBrightness, 50);
    EXPECT_EQ(info->stuOptimizedRegion.nRegionNum, 0);  // no region: untouched

    // A number without a palette word is written as an empty text, whereas QX_THERMO_NOT_SET
    // leaves its member out altogether.
    info->emColorization = 5;
    info->nSharpness = QX_THERMO_NOT_SET;
    Value v;
    ASSERT_TRUE(serialize(*info, v));
    EXPECT_EQ(v["Colorization"].asString(), "");
    EXPECT_FALSE(v.isMember("Sharpness"));
    EXPECT_EQ(v["Brightness"].asInt(), 50);
    EXPECT_FALSE(v["OptimizedRegion"].isMember("Regions"));

    std::string many = "[";
    // The fourth number is the region's index, so stuRegions[79][3] being 79 shows that the first
    // 80 regions are kept, in order.
    for (int i = 0; i < 100; ++i) many += std::string(i ? "," : "") + "[1,2,3," + std::to_string(i) + "]";
    auto region = zeroed<tagNET_THERMO_GRAPHY_OPT_REGION>();
    ASSERT_TRUE(deserialize(parse(R"({"Enable":true,"Type":"Custom","Regions":)" + many + "]}"), *region));
    EXPECT_EQ(region->nRegionNum, 80);
    EXPECT_EQ(region->stuRegions[79][3], 79);
    EXPECT_EQ(region->emType, 8);
    region->nRegionNum = 500;  // never written past 80
    Value r;
    ASSERT_TRUE(serialize(*region, r));
    EXPECT_EQ(r["Regions"].size(), 80u);

    // "Regions" that is an object gives no region.
    ASSERT_TRUE(deserialize(parse(R"({"Enable":true,"Regions":{"a":[1,2,3,4],"b":[5,6,7,8]}})"), *region));
    // The count was 500 before this call, so the 0 shows that a malformed list resets it.
    EXPECT_EQ(region->nRegionNum, 0);
}

// Both the count and the array stop at 16, so nModeCount can be used to walk stuOptions.
TEST(SerThermographyTest, OptionsStopAt16AndComeBackWithoutBrightness)
{
    std::string options = "[";
    for (int i = 0; i < 20; ++i)
        options += std::string(i ? "," : "") +
                   R"({"Brightness":50,"EZoom":2,"Colorization":"IceFire","Mode":"Auto","Auto":{"LowToHigh":7,"HLROI":3},)"
                   R"("OptimizedRegion":{"Enable":true,"Type":"Sky","Regions":[[1,2,3,4]]}})";
    auto cfg = zeroed<tagCFG_THERMOGRAPHY_INFO>();
    ASSERT_TRUE(deserialize(parse(options + "]"), *cfg));
    EXPECT_EQ(cfg->nModeCount, 16);
    // "Auto" is stored as 3 and "IceFire" as 4.
    EXPECT_EQ(cfg->stuOptions[15].emGainMode, 3);
    EXPECT_EQ(cfg->stuOptions[15].emColorization, 4);
    EXPECT_EQ(cfg->stuOptions[15].stuAutoGain.nLowToHigh, 7);
    EXPECT_EQ(cfg->stuOptions[0].stuOptimizedRegion.stuRegions[0][3], 4);

    Value list;
    ASSERT_TRUE(serialize(*cfg, list));
    ASSERT_EQ(list.size(), 16u);
    EXPECT_FALSE(list[0u].isMember("Brightness"));
    EXPECT_EQ(list[0u]["Mode"].asString(), "Auto");
    auto back = zeroed<tagCFG_THERMOGRAPHY_INFO>();
    ASSERT_TRUE(deserialize(list, *back));
    // Byte equality holds although the list has no "Brightness": reading an option without it
    // leaves the same bytes as reading one with 50.
    EXPECT_EQ(std::memcmp(back.get(), cfg.get(), sizeof *cfg), 0);

    auto untouched = zeroed<tagCFG_THERMOGRAPHY_INFO>();
    untouched->nModeCount = 3;
    // A refused value leaves the earlier count of 3 alone, so a failed read does not wipe the
    // caller's settings.
    EXPECT_FALSE(deserialize(parse(R"({"a":1})"), *untouched));
    EXPECT_EQ(untouched->nModeCount, 3);
}

}  // namespace thermotest
