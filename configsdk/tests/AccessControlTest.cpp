// The access-control names: door records with their flags, methods, name
// tables of two case rules and 7 x 4 opening sections; the general settings
// with the interlock groups; work modes; the time schedule; capabilities;
// open-door groups and routes at capacity and one above.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_access.h"

namespace {

namespace Json = NetSDK::Json;

// Wraps a table's JSON text in the envelope of a successful answer. The text is pasted in
// unparsed, so the caller must pass valid JSON; "null" is as good as an object and gives an answer
// whose table is null.
std::string accessAnswer(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

// Parses into n records at out and returns the call's result with the returned length. n must not
// exceed the records out really has, since the length handed over is sizeof(T) * n.
template <typename T>
std::pair<int, unsigned> accessParse(const char* name, const std::string& table, T* out, std::size_t n = 1)
{
    // Starts at a value no test expects, so a parse that leaves the returned length alone shows up
    // in the comparison.
    unsigned int ret = 0xBEEF;
    const int r = CLIENT_ParseData(name, accessAnswer(table).c_str(), out, static_cast<unsigned>(sizeof(T) * n), &ret);
    return {r, ret};
}

// Packs size bytes of records and reads the text back, so tests compare JSON values and not
// spelling or spacing. The size is in bytes, not records, which lets a test pass one and a half
// records. Use it where the packet must succeed; refusals call CLIENT_PacketData directly.
Json::Value accessPack(const char* name, const void* in, std::size_t size)
{
    std::vector<char> text(1 << 20);
    // EXPECT, not ASSERT: a fatal assertion returns without a value and does not compile in a
    // function that returns one. After a failure the test goes on with whatever could be read.
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              1);
    Json::Value v;
    EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    return v;
}

using Door = tagCFG_ACCESS_EVENT_INFO;

// An accepted code is stored one higher, which leaves 0 free for none, and packing subtracts one
// again: 7 is stored as 8 and written as 7, while 8 is stored as 0 and written as -1.
TEST(AccessDoor, MethodCodesAcceptedOrNone)
{
    struct Case {
        const char* method;
        int stored;
        int back;
    };
    // Codes the door does not take (8, 9, above 11, negative) read as none
    // (0) and are written back as -1.
    const Case cases[] = {
        {"0", 1, 0},   {"7", 8, 7},   {"8", 0, -1},  {"9", 0, -1},
        {"10", 11, 10}, {"11", 12, 11}, {"12", 0, -1}, {"-3", 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method);
        Door d{};
        ASSERT_EQ(accessParse("AccessControl", std::string(R"({"Method":)") + c.method + "}", &d).first, 1);
        EXPECT_EQ(d.abMethod, 1);
        EXPECT_EQ(d.emMethod, c.stored);
        const Json::Value v = accessPack("AccessControl", &d, sizeof d);
        ASSERT_TRUE(v.isMember("Method"));
        EXPECT_EQ(v["Method"].asInt(), c.back);
    }
    // In a zeroed record emMethod is 0 as well, which the loop above saw written as -1; here
    // abMethod is 0, and that flag decides whether the member appears at all.
    Door none{};
    EXPECT_FALSE(accessPack("AccessControl", &none, sizeof none).isMember("Method"));  // no flag: left out
}

// "State" and "Mode" match in any case, "FirstEnter"."Status" only as spelled: "openalways" gives
// 2 and "SAFEROOM" gives 1, but "keepopen" leaves the status at its earlier value. An unknown
// state becomes -1, so it does not keep the old one.
TEST(AccessDoor, NameTablesByTheirCaseRules)
{
    struct Case {
        const char* table;
        int state, mode, status;
        const char* stateBack;  // null: an empty text
    };
    const Case cases[] = {
        {R"({"State":"openalways","Mode":"SAFEROOM","FirstEnter":{"Status":"KeepOpen"}})", 2, 1, 1, "OpenAlways"},
        {R"({"State":"Ajar","Mode":"Other","FirstEnter":{"Status":"keepopen"}})", -1, 2, 7, nullptr},
        {R"({"State":"Normal","FirstEnter":{"Status":"Normal"}})", 0, 5, 2, "Normal"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        Door d{};
        // 5 and 7 are values that none of the names in the cases reads as, so finding them after
        // the parse proves the member was left alone: the mode in the third case, which has no
        // "Mode", and the status in the second.
        d.emMode = 5;
        d.stuFirstEnter.emStatus = 7;
        ASSERT_EQ(accessParse("AccessControl", c.table, &d).first, 1);
        EXPECT_EQ(d.emState, c.state);
        EXPECT_EQ(d.emMode, c.mode);
        EXPECT_EQ(d.stuFirstEnter.emStatus, c.status);
        const Json::Value v = accessPack("AccessControl", &d, sizeof d);
        // A value without a name is written as an empty text.
        EXPECT_EQ(v["State"].asString(), c.stateBack != nullptr ? c.stateBack : "");
        ASSERT_TRUE(v.isMember("Mode"));
        // This is the third case: the kept mode 5 has no name, yet "Mode" is still written, with
        // an empty text.
        if (c.mode < 0 || c.mode > 2) {
            EXPECT_EQ(v["Mode"].asString(), "");
        }
        // Unlike "State" and "Mode", a status without a name is left out altogether, as with the
        // kept 7 of the second case.
        EXPECT_EQ(v["FirstEnter"].isMember("Status"), c.status == 1 || c.status == 2);
    }
}

TEST(AccessDoor, WeekOfSevenByFourSections)
{
    Door d{};
    // Marks the last section of the last day, which the answer below does not reach, to show that
    // the parse does not clear the week first.
    d.stuTimeSchedule[6][3].nEndHour = 23;
    // Day 0 offers five sections where a day holds four, day 1 is a text instead of an array and
    // day 2 is empty; none of this may fail the parse.
    const std::string table = R"({"TimeSchedule":[[{"TimeSection":"08:30:00-17:45:00","Method":2},
        {"TimeSection":"9:5","Method":6},{},{},{"TimeSection":"01:00:00-02:00:00"}],"not a day",[]]})";
    ASSERT_EQ(accessParse("AccessControl", table, &d).first, 1);
    EXPECT_EQ(d.abTimeSchedule, 1);
    const tagCFG_DOOR_TIME_SECTION& s = d.stuTimeSchedule[0][0];
    EXPECT_EQ(s.nBeginHour, 8);
    EXPECT_EQ(s.nBeginMin, 30);
    EXPECT_EQ(s.nEndHour, 17);
    EXPECT_EQ(s.nEndMin, 45);
    // Section methods are shifted by one like the door's own: 2 in the answer is stored as 3 and
    // comes back as 2 below.
    EXPECT_EQ(s.emMethod, 3);
    EXPECT_EQ(d.stuTimeSchedule[0][1].nBeginHour, 9);
    EXPECT_EQ(d.stuTimeSchedule[0][1].nBeginMin, 5);
    EXPECT_EQ(d.stuTimeSchedule[0][1].emMethod, 0);   // 6 is no section method: none
    EXPECT_EQ(d.stuTimeSchedule[6][3].nEndHour, 23);  // beyond the answer: kept
    const Json::Value v = accessPack("AccessControl", &d, sizeof d);
    // The packet writes the full week of seven days by four sections however little the answer
    // held, so untouched sections appear as zero times with method -1.
    ASSERT_EQ(v["TimeSchedule"].size(), 7u);
    for (const Json::Value& day : v["TimeSchedule"]) {
        EXPECT_EQ(day.size(), 4u);
    }
    EXPECT_EQ(v["TimeSchedule"][0][0]["TimeSection"].asString(), "08:30:00-17:45:00");
    EXPECT_EQ(v["TimeSchedule"][0][0]["Method"].asInt(), 2);
    EXPECT_EQ(v["TimeSchedule"][0][1]["Method"].asInt(), -1);
    EXPECT_EQ(v["TimeSchedule"][2][2]["TimeSection"].asString(), "00:00:00-00:00:00");
    EXPECT_EQ(v["TimeSchedule"][2][2]["Method"].asInt(), -1);
}

// Three doors are offered to two records: the third is dropped and the returned length covers two.
// The values put in beforehand separate a member that is read even when absent from one that is
// kept.
TEST(AccessDoor, FlagsKeptMembersAndShapes)
{
    std::vector<Door> two(2);
    std::strcpy(two[0].szName, "old");
    two[0].bSnapshotEnable = 1;
    const std::string table = R"([{"CloseTimeout":30,"RemoteDetail":{"TimeOut":5,"TimeOutDoorStatus":"OPEN"},
        "Handicap":{"CloseTimeout":9},"AutoRemoteCheck":{"Enable":true,"Time":3}},{"Name":"b"},{"Name":"c"}])";
    auto [r, ret] = accessParse("AccessControl", table, two.data(), 2);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, 2 * sizeof(Door));
    EXPECT_STREQ(two[0].szName, "");       // "Name" always read
    EXPECT_EQ(two[0].bSnapshotEnable, 1);  // absent: kept
    EXPECT_EQ(two[0].abCloseTimeout, 1);
    // The flag of a member missing from the answer is 0, and the packet below leaves that member
    // out because of it.
    EXPECT_EQ(two[0].abUnlockHoldInterval, 0);
    // The door status is matched ignoring case, and the packet writes its own spelling: "OPEN" is
    // stored as 1 and returns as "Open".
    EXPECT_EQ(two[0].stuRemoteDetail.bTimeOutDoorStatus, 1);
    EXPECT_EQ(two[0].stuHandicap.nCloseTimeout, 9);
    const Json::Value one = accessPack("AccessControl", two.data(), sizeof(Door));
    ASSERT_TRUE(one.isObject());
    EXPECT_EQ(one["RemoteDetail"]["TimeOutDoorStatus"].asString(), "Open");
    EXPECT_FALSE(one.isMember("UnlockHoldInterval"));
    EXPECT_FALSE(one.isMember("TimeSchedule"));
    // One and a half records: an array of one door.
    const Json::Value half = accessPack("AccessControl", two.data(), sizeof(Door) * 3 / 2);
    ASSERT_TRUE(half.isArray());
    EXPECT_EQ(half.size(), 1u);
    // A null or short record is refused: a "null" table would wipe the door.
    char out[64];
    EXPECT_EQ(CLIENT_PacketData("AccessControl", nullptr, sizeof(Door), out, sizeof out), 0);
    EXPECT_EQ(CLIENT_PacketData("AccessControl", two.data(), sizeof(Door) - 1, out, sizeof out), 0);
    // A null table counts as success here, with nothing filled and so a length of 0.
    // "AccessWorkMode" refuses the same table, so the two names cannot share this expectation.
    auto [r2, ret2] = accessParse("AccessControl", "null", two.data());
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(ret2, 0u);
}

// Covers the interlock limits of eight groups with four doors each, a property name with and
// without a match, and how the packet treats the caller's text buffer.
TEST(AccessGeneral, PropertyInterlockGroupsAndSounds)
{
    auto g = std::make_unique<tagCFG_ACCESS_GENERAL_INFO>();
    std::memset(g.get(), 0, sizeof *g);
    std::string groups = "[";
    // Builds ten groups, two above capacity. Group 1 lists six doors and the others one, so a
    // single parse cuts both levels: 10 groups to 8, and 6 doors to 4.
    for (int i = 0; i < 10; ++i) {
        groups += std::string(i ? "," : "") + (i == 1 ? "[1,2,3,4,5,6]" : "[" + std::to_string(i) + "]");
    }
    groups += "]";
    const std::string table = R"({"AccessProperty":"Bidirect","Sound":{"OpenDoor":"open.wav"},"UnlockHoldInterval":3,
        "ProjectPassword":"123456","ABLock":{"Enable":true,"Doors":)" +
                              groups + "}}";
    auto [r, ret] = accessParse("AccessControlGeneral", table, g.get());
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof *g);
    EXPECT_EQ(g->emAccessProperty, 1);
    EXPECT_EQ(g->stuABLock.nDoors, 8);
    EXPECT_EQ(g->stuABLock.stuDoors[1].nDoorCount, 4);
    EXPECT_STREQ(g->szSoundOpenDoor, "open.wav");
    Json::Value v = accessPack("AccessControlGeneral", g.get(), sizeof *g);
    // Read from "Bidirect" but written in lower case: the packet uses the table's spelling, not
    // the one the answer had.
    EXPECT_EQ(v["AccessProperty"].asString(), "bidirect");
    EXPECT_EQ(v["ABLock"]["Doors"].size(), 8u);
    EXPECT_EQ(v["ABLock"]["Doors"][1].size(), 4u);
    EXPECT_EQ(v["Sound"]["OpenDoor"].asString(), "open.wav");
    EXPECT_EQ(v["ProjectPassword"].asString(), "123456");

    // Parses into the same record, whose property is still 1 from the first answer. The 0 below
    // therefore shows that an unknown name resets the value, while the flag still says the member
    // was present.
    ASSERT_EQ(accessParse("AccessControlGeneral", R"({"AccessProperty":"sideways","ABLock":{}})", g.get()).first, 1);
    EXPECT_EQ(g->abAccessProperty, 1);
    EXPECT_EQ(g->emAccessProperty, 0);
    EXPECT_EQ(g->abABLock, 1);
    v = accessPack("AccessControlGeneral", g.get(), sizeof *g);
    // A set flag alone is not enough to write the property; the value 0 keeps it out.
    EXPECT_FALSE(v.isMember("AccessProperty"));
    // The record is read whole: a shorter input is refused, not overread.
    char out[64];
    EXPECT_EQ(CLIENT_PacketData("AccessControlGeneral", g.get(), sizeof *g - 1, out, sizeof out), 0);
    // The packet leaves the text buffer around its text, and on failure, as it was.
    std::vector<char> big(1 << 16, 'x');
    ASSERT_EQ(CLIENT_PacketData("AccessControlGeneral", g.get(), sizeof *g, big.data(),
                                static_cast<unsigned>(big.size())),
              1);
    const std::size_t length = std::strlen(big.data());
    // The terminator stands at length, so the first byte that must still hold the filler is the
    // one after it.
    EXPECT_EQ(big[length + 1], 'x');
    std::vector<char> small(16, 'y');
    // 16 bytes cannot hold this record's text. The call has to fail without leaving a cut-off text
    // behind, hence the comparison of the whole buffer.
    EXPECT_EQ(CLIENT_PacketData("AccessControlGeneral", g.get(), sizeof *g, small.data(), 16), 0);
    EXPECT_EQ(std::string(small.data(), 16), std::string(16, 'y'));
}

TEST(AccessWorkMode, ExactNamesRoomAndShapes)
{
    // 9 is a mode that neither name in the answer reads as ("normal" is 0, "Clean" is 2), so it
    // marks a record the parse did not touch.
    tagCFG_ACCESS_WORK_MODE_INFO three[3] = {{9}, {9}, {9}};
    auto [r, ret] = accessParse("AccessWorkMode", R"([{"Mode":"normal"},{"Mode":"Clean"},null,{},{}])", three, 3);
    ASSERT_EQ(r, 1);
    // Five elements meet room for three. The null element counts towards the length although its
    // record is left as it was.
    EXPECT_EQ(ret, 3 * sizeof three[0]);
    EXPECT_EQ(three[0].emMode, 0);
    EXPECT_EQ(three[1].emMode, 2);
    EXPECT_EQ(three[2].emMode, 9);  // a null element leaves its record
    EXPECT_TRUE(accessPack("AccessWorkMode", three, sizeof three[0]).isNull());
    const Json::Value two = accessPack("AccessWorkMode", three, 2 * sizeof three[0]);
    ASSERT_TRUE(two.isArray());
    EXPECT_EQ(two[1]["Mode"].asString(), "Clean");
    EXPECT_EQ(accessParse("AccessWorkMode", "null", three).first, 0);
}

TEST(AccessTimeSchedule, PartialWeeksAndTheReturnedLength)
{
    tagCFG_ACCESS_TIMESCHEDULE_INFO s{};
    // Lies in the third day, while the answer has two, and must survive the parse.
    s.stuTime[2][0].nBeginHour = 4;
    auto [r, ret] =
        accessParse("AccessTimeSchedule",
                    R"({"Enable":true,"TimeSchedule":[["1 08:00:00-12:00:00"],["", "2 13:00:00-18:00:00"]]})", &s);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof s);  // the bytes filled (never written before)
    EXPECT_EQ(s.stuTime[0][0].nEndHour, 12);
    // The number before the times is the section's record mask. The empty text ahead of it holds
    // its place, so this section lands at index 1 of its day and not at 0.
    EXPECT_EQ(s.stuTime[1][1].dwRecordMask, 2u);
    EXPECT_EQ(s.stuTime[2][0].nBeginHour, 4);
    const Json::Value v = accessPack("AccessTimeSchedule", &s, sizeof s);
    EXPECT_EQ(v["TimeSchedule"].size(), 7u);
    EXPECT_EQ(v["TimeSchedule"][6].size(), 4u);
    EXPECT_EQ(v["TimeSchedule"][0][0].asString(), "1 08:00:00-12:00:00");
}

TEST(AccessCaps, ChannelsAndPageSize)
{
    // These answers carry "caps" instead of "table", so accessParse does not fit and the calls are
    // made directly. Empty caps still succeed with the full four bytes returned, and the value
    // stays 42.
    int32_t value = 42;
    unsigned int ret = 0;
    EXPECT_EQ(CLIENT_ParseData("RecordFinder.getCaps", R"({"result":true,"params":{"caps":{}}})", &value, 4, &ret), 1);
    EXPECT_EQ(ret, 4u);
    EXPECT_EQ(value, 42);
    // Without "result" the answer is refused, even though the capability itself is there.
    EXPECT_EQ(CLIENT_ParseData("RecordFinder.getCaps", R"({"params":{"caps":{"MaxPageSize":5}}})", &value, 4, &ret), 0);
    EXPECT_EQ(CLIENT_ParseData("accessControlManager.getCaps",
                               R"({"result":true,"params":{"caps":{"AccessControlChannels":4}}})", &value, 4, &ret),
              1);
    EXPECT_EQ(value, 4);
}

// Groups hold 4 entries of 64 details, routes 16 entries of 4 readers. Anything above is cut
// without failing the parse, and the counts in the record are those after the cut, so packing
// stays within the arrays.
TEST(OpenDoor, GroupsAndRoutesAtCapacityAndOneAbove)
{
    struct Case {
        int groups, details, expectGroups, expectDetails;
    };
    const Case cases[] = {{4, 64, 4, 64}, {5, 65, 4, 64}, {6, 70, 4, 64}, {1, 0, 1, 0}};
    for (const Case& c : cases) {
        // Puts both counts into one number for the failure message: 5 groups with 65 details show
        // as 5065.
        SCOPED_TRACE(c.groups * 1000 + c.details);
        std::string detail = "[";
        for (int j = 0; j < c.details; ++j) {
            detail +=
                std::string(j ? "," : "") + R"({"UserID":"u)" + std::to_string(j) + R"(","Method":"fingerprint"})";
        }
        detail += "]";
        std::string table = R"({"Group":[)";
        for (int i = 0; i < c.groups; ++i) {
            table += std::string(i ? "," : "") + R"({"Count":2,"Detail":)" + detail + "}";
        }
        table += "]}";
        auto g = std::make_unique<tagCFG_OPEN_DOOR_GROUP_INFO>();
        std::memset(g.get(), 0, sizeof *g);
        ASSERT_EQ(accessParse("OpenDoorGroup", table, g.get()).first, 1);
        EXPECT_EQ(g->nGroup, c.expectGroups);
        EXPECT_EQ(g->stuGroupInfo[0].nDetail, c.expectDetails);
        const Json::Value v = accessPack("OpenDoorGroup", g.get(), sizeof *g);
        EXPECT_EQ(v["Group"].size(), static_cast<unsigned>(c.expectGroups));
        if (c.expectDetails > 0) {
            EXPECT_EQ(v["Group"][0]["Detail"].size(), static_cast<unsigned>(c.expectDetails));
            EXPECT_EQ(v["Group"][0]["Detail"][0]["Method"].asString(), "Fingerprint");
        }
    }
    auto g = std::make_unique<tagCFG_OPEN_DOOR_GROUP_INFO>();
    std::memset(g.get(), 0, sizeof *g);
    // Set beforehand so that the two odd methods can be told apart: an empty text reads as 0,
    // while the unknown "Iris" leaves the 2 in place.
    g->stuGroupInfo[0].stuDetail[1].emMethod = 2;
    ASSERT_EQ(
        accessParse("OpenDoorGroup", R"({"Group":[{"Detail":[{"Method":""},{"Method":"Iris"}]}]})", g.get()).first, 1);
    EXPECT_EQ(g->stuGroupInfo[0].stuDetail[0].emMethod, 0);
    EXPECT_EQ(g->stuGroupInfo[0].stuDetail[1].emMethod, 2);
    // 4 has no name, so its "Method" is left out, whereas 0 is written as an empty text.
    g->stuGroupInfo[0].stuDetail[1].emMethod = 4;
    const Json::Value v = accessPack("OpenDoorGroup", g.get(), sizeof *g);
    EXPECT_EQ(v["Group"][0]["Detail"][0]["Method"].asString(), "");
    EXPECT_FALSE(v["Group"][0]["Detail"][1].isMember("Method"));

    std::string routes = R"({"DoorList":[)";
    // Twenty entries with five readers each exceed both limits of a route, 16 and 4.
    for (int i = 0; i < 20; ++i) {
        routes +=
            std::string(i ? "," : "") +
            R"({"Doors":[{"ReaderID":"r1"},{"ReaderID":"r2"},{"ReaderID":"r3"},{"ReaderID":"r4"},{"ReaderID":"r5"}]})";
    }
    routes += R"(]})";
    std::vector<tagCFG_OPEN_DOOR_ROUTE_INFO> two(2);
    // Three routes for two records; the checks on the last entry of the second record show that it
    // was filled up to its own limits too.
    auto [r, ret] = accessParse("OpenDoorRoute", "[" + routes + "," + routes + "," + routes + "]", two.data(), 2);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, 2 * sizeof two[0]);
    EXPECT_EQ(two[0].nDoorList, 16);
    EXPECT_EQ(two[1].stuDoorList[15].nDoors, 4);
    EXPECT_STREQ(two[1].stuDoorList[15].szReaderID[3], "r4");
    const Json::Value both = accessPack("OpenDoorRoute", two.data(), 2 * sizeof two[0]);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1]["DoorList"].size(), 16u);
    EXPECT_TRUE(accessPack("OpenDoorRoute", two.data(), sizeof two[0]).isObject());
    // Any input longer than one record is an array, also of one whole record.
    const Json::Value partial = accessPack("OpenDoorRoute", two.data(), sizeof two[0] + 1);
    ASSERT_TRUE(partial.isArray());
    EXPECT_EQ(partial.size(), 1u);
    // The longer input needs a buffer of its own: passing g with a larger size would read beyond
    // its block. Eight bytes past one record are enough to turn the object into an array.
    std::vector<unsigned char> groups(sizeof *g + 8, 0);
    std::memcpy(groups.data(), g.get(), sizeof *g);
    EXPECT_TRUE(accessPack("OpenDoorGroup", groups.data(), groups.size()).isArray());
    char out[64];
    EXPECT_EQ(CLIENT_PacketData("OpenDoorRoute", nullptr, sizeof two[0], out, sizeof out), 0);
    EXPECT_EQ(CLIENT_PacketData("OpenDoorGroup", g.get(), sizeof *g - 1, out, sizeof out), 0);
    // Written out by hand because accessAnswer puts a "table" into every answer, and this case
    // needs one without it.
    EXPECT_EQ(CLIENT_ParseData("OpenDoorRoute", R"({"result":true,"params":{}})", two.data(), sizeof two[0], &ret), 0);
}

}  // namespace
