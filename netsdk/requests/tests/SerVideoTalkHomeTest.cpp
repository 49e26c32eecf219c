// "TSPoint" and "VTHNumberInfo": fixtures of the JSON forms and round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "netsdk/requests/SerVideoTalkHome.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

using NetSDK::Json::Value;
using reqtest::parse;

namespace vthtest {

TEST(SerVideoTalkHomeTest, PointsNeedExactlySixEntriesAndComeBackEqual)
{
    tagCFG_TSPOINT_INFO p{};
    // The 9s are markers: a "Display" of five or seven numbers must leave them in place, although
    // the call still returns true.
    p.stuDisplay[0] = {9, 9};
    ASSERT_TRUE(deserialize(parse(R"({"Display":[1,2,3,4,5],"Screen":[10,20,30,40,50,60]})"), p));
    EXPECT_EQ(p.stuDisplay[0].nX, 9u);
    // Six numbers are read as three x, y pairs, so the last one, 60, is the y of the third point.
    EXPECT_EQ(p.stuScreen[2].nY, 60u);
    ASSERT_TRUE(deserialize(parse(R"({"Display":[1,2,3,4,5,6,7]})"), p));
    EXPECT_EQ(p.stuDisplay[0].nX, 9u);

    Value v;
    ASSERT_TRUE(serialize(p, v));
    EXPECT_EQ(v["Display"].size(), 6u);
    // Read into a zeroed record and compared byte by byte, so a point lost in either direction
    // shows up.
    tagCFG_TSPOINT_INFO back{};
    ASSERT_TRUE(deserialize(v, back));
    EXPECT_EQ(std::memcmp(&back, &p, sizeof p), 0);
}

TEST(SerVideoTalkHomeTest, NumbersFollowTheirWordsAndTheSubUnitRule)
{
    tagCFG_VTH_NUMBER_INFO n{};
    const std::string seventy(70, '1');
    ASSERT_TRUE(deserialize(parse(R"({"ShortNumber":"101","Type":"sub","AppType":"Manager","MainDeviceIP":")" +
                                  seventy + R"("})"),
                            n));
    // "sub" in lower case matches no word and gives 0, while "Manager" gives 2. The 70-digit
    // address is cut to 63 characters and a terminator.
    EXPECT_EQ(n.emVthNumberType, 0);
    EXPECT_EQ(n.emVthAppType, 2);
    EXPECT_EQ(std::strlen(n.szMainDeviceIP), 63u);
    ASSERT_TRUE(deserialize(parse(R"({"Type":"Sub"})"), n));
    EXPECT_EQ(n.emVthNumberType, 2);

    // A main unit writes no main-unit numbers; app type 5 writes "".
    tagCFG_VTH_NUMBER_INFO main{};
    std::strcpy(main.szShortNumber, "101");
    // Filled in on purpose: "MainNumber" must be absent because of the unit type 1, not because
    // its field is empty.
    std::strcpy(main.szMainNumber, "9901");
    main.emVthNumberType = 1;
    main.emVthAppType = 5;
    Value v;
    ASSERT_TRUE(serialize(main, v));
    EXPECT_FALSE(v.isMember("MainNumber") || v.isMember("SubNumber") || v.isMember("MainDeviceIP"));
    EXPECT_EQ(v["AppType"].asString(), "");
    EXPECT_EQ(v["Type"].asString(), "Main");

    // A sub unit comes back equal.
    tagCFG_VTH_NUMBER_INFO sub{};
    std::strcpy(sub.szShortNumber, "102");
    std::strcpy(sub.szMainNumber, "9901");
    std::strcpy(sub.szMainDeviceIP, "127.0.0.1");
    sub.emVthNumberType = 2;
    sub.emVthAppType = 1;
    Value w;
    ASSERT_TRUE(serialize(sub, w));
    tagCFG_VTH_NUMBER_INFO back{};
    ASSERT_TRUE(deserialize(w, back));
    // The whole record is compared, so the main number and device address must have been written
    // for type 2 and read back.
    EXPECT_EQ(std::memcmp(&back, &sub, sizeof sub), 0);
}

}  // namespace vthtest
