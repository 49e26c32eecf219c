// Split and spot matrix tours: slots, the groups' periods under both
// spellings, counts at the room and past it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_ptz.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Checks the tour sets behind "SplitTour" and "SpotMatrix", which share one record type but use
// different key names. The text is an object keyed by the name itself, without the params and
// table envelope. The first test parses lists that are too long, have gaps or use either spelling
// of the period, then packs the sets to see that the kept values survive. The second checks what
// each call clears and which answers it refuses. The helper repeats one element n times to overrun
// the limits.
std::string tourList(int n, const std::string& element)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += (i ? "," : "") + element;
    }
    return s + "]";
}

TEST(PtzMatrixTour, SupportedSlotsGroupsAndSteps)
{
    struct Case {
        std::string supported;
        int count;
        int slots[3];
    };
    // A null is skipped and the next value moves up, so [1,null,4] gives two slots, 1 and 4.
    // Twenty values are cut to 16. A slot is one byte, so 260 is stored as 260 - 256 = 4.
    const Case cases[] = {
        {"[1,4,9]", 3, {1, 4, 9}},
        {"[1,null,4]", 2, {1, 4, 0}},
        {tourList(20, "16"), 16, {16, 16, 16}},
        {"[260]", 1, {4, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.supported);
        tagCFG_MATRIX_TOUR_SET s{};
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData("SplitTour", (R"({"SplitTour":{"SupportSplit":)" + c.supported + "}}").c_str(), &s,
                                   sizeof s, &ret),
                  1);
        EXPECT_EQ(ret, sizeof s);
        EXPECT_EQ(s.nSupportNum, c.count);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(s.bySupport[i], c.slots[i]) << i;
        }
        // Every value read is packed back: nothing lost to a null slot.
        const Json::Value v = dt::valueOf(dt::packed("SplitTour", &s, sizeof s));
        EXPECT_EQ(static_cast<int>(v["SplitTour"]["SupportSplit"].size()), c.count);
    }

    // The second key ends in a space, which must be kept. It is used only when the plain key is
    // absent: with both present 5 wins over 10, and with neither the period is 0.
    struct Period {
        const char* group;
        int period;
    };
    for (const Period& p : {Period{R"({"TourPeriod ":10})", 10}, Period{R"({"TourPeriod":5,"TourPeriod ":10})", 5},
                            Period{R"({"Enable":true})", 0}}) {
        SCOPED_TRACE(p.group);
        tagCFG_MATRIX_TOUR_SET s{};
        ASSERT_EQ(CLIENT_ParseData("SpotMatrix",
                                   (std::string(R"({"SpotMatrix":{"SpotMatrixInfo":[)") + p.group + "]}}").c_str(), &s,
                                   sizeof s, nullptr),
                  1);
        EXPECT_EQ(s.nGroupNum, 1);
        EXPECT_EQ(s.stuGroups[0].nTourPeriod, p.period);
    }

    tagCFG_MATRIX_TOUR_SET s{};
    const std::string group = std::string(R"({"TourPeriod":3,"SplitTourQueue":)") +
                              tourList(20, R"({"ViewMode":2,"ViewParam":4000000000})") + "}";
    ASSERT_EQ(CLIENT_ParseData("SplitTour",
                               (std::string(R"({"SplitTour":{"SplitTourInfo":)") + tourList(6, group) + "}}").c_str(),
                               &s, sizeof s, nullptr),
              1);
    // Six groups are cut to 4 and the 20 views in each to 16. The checks look at the last group
    // and its last view, so a cut made too early would show.
    EXPECT_EQ(s.nGroupNum, 4);
    EXPECT_EQ(s.stuGroups[3].nViewNum, 16);
    EXPECT_EQ(s.stuGroups[3].stuViews[15].nViewParam, 4000000000u);
    // The period is written under both keys; counts past the room write the room.
    s.nGroupNum = 9;
    s.stuGroups[0].nViewNum = 99;
    const Json::Value v = dt::valueOf(dt::packed("SplitTour", &s, sizeof s));
    const Json::Value& groups = v["SplitTour"]["SplitTourInfo"];
    EXPECT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[0]["SplitTourQueue"].size(), 16u);
    EXPECT_EQ(groups[0]["TourPeriod"].asInt(), 3);
    EXPECT_EQ(groups[0]["TourPeriod "].asInt(), 3);
    EXPECT_EQ(groups[0]["SplitTourQueue"][0]["ViewParam"].asUInt(), 4000000000u);

    // A spot answer read as a split tour: no member of that name, a zero set.
    tagCFG_MATRIX_TOUR_SET z{};
    // The 5 would survive if the parse left the set alone when it finds no matching member.
    z.nGroupNum = 5;
    ASSERT_EQ(CLIENT_ParseData("SplitTour", R"({"SpotMatrix":{"SpotSupportMatrix":[1]}})", &z, sizeof z, nullptr), 1);
    EXPECT_EQ(z.nGroupNum, 0);
    EXPECT_EQ(z.nSupportNum, 0);
    // A set with neither slots nor groups is packed as null, not as an object with empty lists.
    EXPECT_EQ(dt::packed("SplitTour", &z, sizeof z), "null\n");
}

// Parse zeroes the caller's whole buffer before it reads the text; packet
// zeroes its whole text buffer; an error answer is refused, not read as an
// empty set.
TEST(PtzMatrixTour, BuffersAreClearedAndErrorAnswersRefused)
{
    struct Case {
        const char* text;
        int result;
        int supported;
    };
    // An object without the expected member is accepted as an empty set. Only the explicit false
    // result and the text that is not JSON fail.
    const Case cases[] = {
        {R"({"SplitTour":{"SupportSplit":[2]}})", 1, 1},
        {"not json", 0, 0},
        {R"({"result":false})", 0, 0},
        {R"({"result":true})", 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // The 16 extra bytes lie past the record and start as 0xAB, so zeros there show that
        // clearing follows the buffer length. This holds for the refused texts too.
        std::vector<uint8_t> out(sizeof(tagCFG_MATRIX_TOUR_SET) + 16, 0xAB);
        EXPECT_EQ(CLIENT_ParseData("SplitTour", c.text, out.data(), static_cast<unsigned>(out.size()), nullptr),
                  c.result);
        const auto& s = *reinterpret_cast<const tagCFG_MATRIX_TOUR_SET*>(out.data());
        EXPECT_EQ(s.nSupportNum, c.supported);
        EXPECT_EQ(std::vector<uint8_t>(out.begin() + sizeof s, out.end()), std::vector<uint8_t>(16, 0));
    }
    tagCFG_MATRIX_TOUR_SET s{};
    s.nSupportNum = 1;
    s.bySupport[0] = 4;
    std::vector<char> text(128, 'q');
    ASSERT_EQ(CLIENT_PacketData("SpotMatrix", &s, sizeof s, text.data(), static_cast<unsigned>(text.size())), 1);
    // The comparison is exact, including spaces and the final newline. The group list is absent
    // because the set has no groups.
    EXPECT_STREQ(text.data(), "{ \"SpotMatrix\" : { \"SpotSupportMatrix\" : [ 4 ] } }\n");
    EXPECT_EQ(text.back(), '\0');
}

}  // namespace
