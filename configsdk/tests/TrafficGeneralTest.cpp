// A device's general identity and the parking-space light rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "configsdk/tests/DeviceTestSupport.h"
#include "netsdk/include/qxconfigsdk_traffic.h"

namespace {

namespace Json = NetSDK::Json;
namespace dt = devtest;

// Hands JSON answers to CLIENT_ParseData, looks at the struct it filled, then packs the struct and
// reads the text back as JSON. The two directions are checked apart because they do not mirror
// each other: a member can be read yet left out of the packet, or be packed without having been
// read. In the first test one record is reused across calls, so its later checks depend on what
// the earlier parse left or reset.
TEST(TrafficGeneral, IdentityMembers)
{
    tagCFG_DEV_GENERAL_INFO g{};
    unsigned int ret = 77;
    ASSERT_EQ(CLIENT_ParseData("General", dt::answerOf(R"({"LocalNo":8,"MachineID":"ID-7"})").c_str(), &g, sizeof g,
                               &ret),
              1);
    EXPECT_EQ(g.nLocalNo, 8);
    EXPECT_STREQ(g.szMachineID, "ID-7");
    EXPECT_STREQ(g.szMachineName, "");
    EXPECT_EQ(ret, 77u) << "the returned length is never written";
    ASSERT_EQ(CLIENT_ParseData("General", dt::answerOf(R"({"MachineID":12})").c_str(), &g, sizeof g, &ret), 1);
    EXPECT_STREQ(g.szMachineID, "");
    std::strcpy(g.szMachineID, "ID-9");
    std::strcpy(g.szMachineName, "Gate 1");
    const Json::Value v = dt::valueOf(dt::packed("General", &g, sizeof g));
    // "ID-9" is in the struct but MachineID is not in the packet. LocalNo is 0 because the second
    // answer did not give it, which reset the 8 of the first.
    EXPECT_EQ(v, dt::valueOf(R"({"LocalNo":0,"MachineName":"Gate 1","MachineAddress":"","MachineGroup":""})"));
    // One byte short of the record is refused, and the fill byte shows the buffer was not written.
    std::vector<unsigned char> small(sizeof g - 1, 0x44);
    EXPECT_EQ(CLIENT_ParseData("General", dt::answerOf("{}").c_str(), small.data(), small.size(), &ret), 0);
    EXPECT_EQ(small[0], 0x44);
    EXPECT_EQ(CLIENT_ParseData("General", R"({"params":{}})", &g, sizeof g, &ret), 0);
}

TEST(TrafficGeneral, ParkingLightRows)
{
    struct Case {
        const char* row;
        int byteIndex;
        int value;
    };
    // Names match without regard to case ("green" fills slot 3). Eight unknown names ahead of
    // "Red" keep its 9 from being read. Values are cut to a byte: 300 - 256 = 44, and -1 becomes
    // 255.
    const Case cases[] = {
        {R"({"green":1,"Red":0})", 3, 1},
        {R"({"A1":1,"A2":1,"A3":1,"A4":1,"A5":1,"A6":1,"A7":1,"A8":1,"Red":9})", 0, 0},
        {R"({"Red":1,"Yellow":2,"Blue":null,"Green":4,"Purple":5,"White":6,"Pink":7})", 6, 7},
        {R"({"White":300})", 5, 44},
        {R"({"Pink":-1})", 6, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        tagCFG_PARKINGSPACE_LIGHT_STATE_INFO s{};
        unsigned int ret = 0;
        ASSERT_EQ(CLIENT_ParseData("ParkingSpaceLightState",
                                   dt::answerOf(std::string(R"({"SpaceFree":)") + c.row + "}").c_str(), &s, sizeof s,
                                   &ret),
                  1);
        EXPECT_EQ(s.bySpaceFree[c.byteIndex], c.value);
        EXPECT_EQ(s.bySpaceFree[2], 0);
        EXPECT_EQ(ret, 0u) << "the returned length is never written";
    }
    tagCFG_PARKINGSPACE_LIGHT_STATE_INFO s{};
    ASSERT_EQ(CLIENT_ParseData("ParkingSpaceLightState",
                               dt::answerOf(R"({"NetworkException":{"NetPortAbort":[{"Red":1},{},{},{},{},{}]}})").c_str(),
                               &s, sizeof s, nullptr),
              1);
    // Six ports are given and four are held; the count is cut to match.
    EXPECT_EQ(s.nNetPortAbortNum, 4);
    EXPECT_EQ(s.byNetPortAbort[0][0], 1);
    // A count of 0 drops the whole "NetworkException" member, not just its list.
    s.nNetPortAbortNum = 0;
    Json::Value v = dt::valueOf(dt::packed("ParkingSpaceLightState", &s, sizeof s));
    EXPECT_FALSE(v.isMember("NetworkException"));
    EXPECT_EQ(v["SpaceOrder"].size(), 7u);
    s.nNetPortAbortNum = 2;
    v = dt::valueOf(dt::packed("ParkingSpaceLightState", &s, sizeof s));
    EXPECT_EQ(v["NetworkException"]["NetPortAbort"].size(), 2u);
    // 9 is past the four rows held, so packing stops at 4 instead of following the count.
    s.nNetPortAbortNum = 9;
    v = dt::valueOf(dt::packed("ParkingSpaceLightState", &s, sizeof s));
    EXPECT_EQ(v["NetworkException"]["NetPortAbort"].size(), 4u);
}

}  // namespace
