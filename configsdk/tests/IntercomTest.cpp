// The video intercom names: building numbers as decimal texts, begin numbers
// and forwarding groups at their limits, dialling separators, the accepted
// call time, device lists and shortcut calls in caller-owned arrays at
// capacity, and the talk phone's time limits.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "configsdk/Contract.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxconfigsdk_intercom.h"

namespace {

namespace Json = NetSDK::Json;

// Wraps a table in the envelope of a successful answer. The table is spliced in as raw text, so it
// must itself be valid JSON, be it an object, an array or null.
std::string talkAnswer(const std::string& table)
{
    return R"({"result":true,"params":{"table":)" + table + "}}";
}

// Parses a table into one T and gives back the result with the returned length. The length starts
// at 0xCAFE, so a test can tell a call that set it to 0 from one that never touched it. It asserts
// nothing itself: the caller must check the first member.
template <typename T>
std::pair<int, unsigned> talkParse(const char* name, const std::string& table, T* out)
{
    unsigned int ret = 0xCAFE;
    const int r = CLIENT_ParseData(name, talkAnswer(table).c_str(), out, sizeof(T), &ret);
    return {r, ret};
}

// Packs a record and parses the text back, so tests compare values and not spelling. When a
// refusal is expected the text is not read and a null value is returned. The checks are EXPECT
// because gtest's fatal assertions need a function returning void.
Json::Value talkPack(const char* name, const void* in, std::size_t size, int expect = 1)
{
    std::vector<char> text(1 << 20);
    EXPECT_EQ(CLIENT_PacketData(name, in, static_cast<unsigned>(size), text.data(), static_cast<unsigned>(text.size())),
              expect);
    Json::Value v;
    if (expect == 1) {
        EXPECT_TRUE(ConfigSdk::ReadAnswer(text.data(), v));
    }
    return v;
}

// Repeats one item n times as a JSON array: 3 gives three items with two commas, and 0 gives "[]".
std::string list(int n, const std::string& item)
{
    std::string s = "[";
    for (int i = 0; i < n; ++i) {
        s += std::string(i ? "," : "") + item;
    }
    return s + "]";
}

TEST(Intercom, BuildingNumbersAndSystemType)
{
    tagCFG_BUILDING_NUMBERING b{};
    // A system type of 3 is read as 0, and 0 is packed by leaving the member out. The 2 tried next
    // survives the round trip.
    ASSERT_EQ(talkParse("Building", R"({"SystemType":3,"IssueNumber":"01","CreateRoom":true})", &b).first, 1);
    EXPECT_EQ(b.emSystemType, 0);
    EXPECT_FALSE(talkPack("Building", &b, sizeof b).isMember("SystemType"));
    ASSERT_EQ(talkParse("Building", R"({"SystemType":2})", &b).first, 1);
    EXPECT_EQ(talkPack("Building", &b, sizeof b)["SystemType"].asInt(), 2);
    EXPECT_STREQ(b.szIssueNumber, "01");  // absent: kept

    auto x = std::make_unique<tagCFG_BUILDING_EXTERNAL_NUMBERING>();
    std::memset(x.get(), 0, sizeof *x);
    x->nRoomCount = 5;
    // RoomCount has a leading blank and trailing letters, which the decimal reading skips and
    // stops at, giving -7. The 200 begin numbers exceed the 128 the record keeps.
    const std::string table = R"({"FloorCount":12,"RoomCount":" -7rooms","TotalBuildingNumber":"12","BeginNumber":)" +
                              list(200, R"("0101")") + "}";
    ASSERT_EQ(talkParse("BuildingExternal", table, x.get()).first, 1);
    EXPECT_EQ(x->nFloorCount, 0);  // a JSON number is not the decimal text
    EXPECT_EQ(x->nRoomCount, -7);
    EXPECT_EQ(x->nTotalBuildingNumber, 12);
    EXPECT_EQ(x->nBeginNumberCount, 128);
    const Json::Value v = talkPack("BuildingExternal", x.get(), sizeof *x);
    EXPECT_EQ(v["TotalBuildingNumber"].asString(), "12");
    // Written back from the number, so the blank and the letters of the original text are gone.
    EXPECT_EQ(v["RoomCount"].asString(), "-7");
    EXPECT_EQ(v["BeginNumber"].size(), 128u);
}

TEST(Intercom, ForwardingGroupsAtTheirLimits)
{
    // The first pair is what the answer holds, the second what the record should keep: at most 32
    // groups with 8 numbers each. The rows stand at the limit, one past it, well past it, and at a
    // group without numbers.
    struct Case {
        int groups, numbers, expectGroups, expectNumbers;
    };
    // 40 groups used to give a count of 40 beside 32 groups read.
    const Case cases[] = {{32, 8, 32, 8}, {33, 9, 32, 8}, {40, 10, 32, 8}, {1, 0, 1, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.groups);
        auto f = std::make_unique<tagCFG_VT_NOANSWER_FORWARD_SET>();
        std::memset(f.get(), 0, sizeof *f);
        const std::string group = R"({"RoomNumber":"101","ForwardNumbers":)" + list(c.numbers, R"("9901")") + "}";
        ASSERT_EQ(
            talkParse("VTNoAnswerForward", R"({"Enable":true,"Groups":)" + list(c.groups, group) + "}", f.get()).first,
            1);
        EXPECT_EQ(f->nGroupCount, c.expectGroups);
        EXPECT_EQ(f->stuGroups[0].nForwardNumberCount, c.expectNumbers);
        // Packing the parsed record shows that the stored counts and the stored groups agree.
        const Json::Value v = talkPack("VTNoAnswerForward", f.get(), sizeof *f);
        EXPECT_EQ(v["Groups"].size(), static_cast<unsigned>(c.expectGroups));
        EXPECT_EQ(v["Groups"][0]["ForwardNumbers"].size(), static_cast<unsigned>(c.expectNumbers));
    }
}

TEST(Intercom, DialRulesAndCallTime)
{
    // The separator is JSON source, quotes included, so a row can also give a bare number. The
    // other two are the character stored and the text packed from it.
    struct Case {
        const char* separator;
        char stored;
        const char* back;
    };
    // "#*" keeps its first character alone. An empty string and the number 5 both store 0, which
    // is packed as an empty text.
    const Case cases[] = {{R"("#*")", '#', "#"}, {R"("")", 0, ""}, {"5", 0, ""}, {R"("-")", '-', "-"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.separator);
        tagCFG_DIAL_RULE_SET d{};
        // Preset so that a stored 0 proves the reader wrote it.
        d.chSeperator = 'x';
        ASSERT_EQ(
            talkParse("DialRule", std::string(R"({"UnitModeEnable":true,"Seperator":)") + c.separator + "}", &d).first,
            1);
        EXPECT_EQ(d.chSeperator, c.stored);
        EXPECT_EQ(talkPack("DialRule", &d, sizeof d)["Seperator"].asString(), c.back);
    }
    tagCFG_TIME_SECTION s{};
    // A marker to show what an empty table leaves alone. A null table succeeds with a returned
    // length of 0, while an empty object succeeds with the full size and keeps the 9.
    s.nEndHour = 9;
    auto [r, ret] = talkParse("VTSCallInfo", "null", &s);
    EXPECT_EQ(r, 1);
    EXPECT_EQ(ret, 0u);
    auto [r2, ret2] = talkParse("VTSCallInfo", "{}", &s);
    EXPECT_EQ(r2, 1);
    EXPECT_EQ(ret2, sizeof s);
    EXPECT_EQ(s.nEndHour, 9);
    ASSERT_EQ(talkParse("VTSCallInfo", R"({"CalledEnable":"1 07:00:00-22:00:00"})", &s).first, 1);
    EXPECT_EQ(talkPack("VTSCallInfo", &s, sizeof s)["CalledEnable"].asString(), "1 07:00:00-22:00:00");
}

TEST(Intercom, DeviceListsAtCapacity)
{
    // The returned count is the number of devices in the table, not the number stored: a capacity
    // of 2 with 5 devices gives 5. A caller has to bound its loop by the capacity as well.
    struct Case {
        uint32_t capacity;
        int devices;
        uint32_t ret;
    };
    const Case cases[] = {{2, 5, 5}, {5, 5, 5}, {6, 5, 5}, {1, 1, 1}};
    for (const Case& c : cases) {
        // Folds both numbers into one trace value: capacity 2 with 5 devices shows as 205.
        SCOPED_TRACE(c.capacity * 100 + c.devices);
        // One entry more than the parser is told of. The extra one carries a name that must
        // survive.
        std::vector<tagCFG_DEV_LIST> entries(c.capacity + 1);
        std::strcpy(entries[c.capacity].szDevName, "guard");
        tagCFG_DEV_LIST_SET s{entries.data(), c.capacity, 0};
        const std::string device = R"({"DevType":"VTO","DevName":"gate","IP":"192.0.2.1","Port":37777})";
        ASSERT_EQ(talkParse("DevList", list(c.devices, device), &s).first, 1);
        EXPECT_EQ(s.nRetCount, c.ret);
        // The last entry that should be filled: index 1 for capacity 2, index 4 for capacity 6,
        // with 5 devices in each.
        EXPECT_EQ(entries[std::min<uint32_t>(c.capacity, c.devices) - 1].nPort, 37777);
        EXPECT_STREQ(entries[c.capacity].szDevName, "guard");
        // Packing goes by the capacity and not by nRetCount, so 6 entries with 5 devices give 6
        // elements. Entries the parse did not fill must therefore be initialised.
        EXPECT_EQ(talkPack("DevList", &s, sizeof s).size(), c.capacity);
    }
    std::vector<tagCFG_DEV_LIST> three(3);
    tagCFG_DEV_LIST_SET s{three.data(), 3, 0};
    // A single object in place of an array counts as one device.
    ASSERT_EQ(talkParse("DevList", R"({"DevName":"one"})", &s).first, 1);
    EXPECT_EQ(s.nRetCount, 1u);
    EXPECT_EQ(talkPack("DevList", &s, sizeof s).size(), 3u);
    // Without an array both directions are refused, even for an empty table that has nothing to
    // store.
    s.pstuDevList = nullptr;
    EXPECT_EQ(talkParse("DevList", "[]", &s).first, 0);
    talkPack("DevList", &s, sizeof s, 0);
}

TEST(Intercom, TalkPhoneTimeLimits)
{
    tagCFG_VIDEO_TALK_PHONE_SETTINGS p{};
    // The answer below lists one limit, so this third one must keep its value. Packing still
    // writes three.
    p.stuTimeLimit[2].nMaxRingingTime = 77;
    const std::string table = R"({"RingFile":"ring.pcm","RingVolume":80,"DisableRingStartTime":"2026-01-02 22:00:00",
        "TimeLimit":[{"MaxRingingTime":30,"MaxConnectingTime":120}],"SnapEnable":true})";
    auto [r, ret] = talkParse("VideoTalkPhoneGeneral", table, &p);
    ASSERT_EQ(r, 1);
    EXPECT_EQ(ret, sizeof p);
    EXPECT_EQ(p.stuDisableRingStartTime.nYear, 2026);
    // The record started zeroed, so the size of the nested time was filled in by the parser.
    EXPECT_EQ(p.stuDisableRingStartTime.nStructSize, static_cast<int32_t>(sizeof(tagCFG_NET_TIME)));
    EXPECT_EQ(p.stuTimeLimit[0].nMaxConnectingTime, 120);
    EXPECT_EQ(p.stuTimeLimit[2].nMaxRingingTime, 77);
    const Json::Value v = talkPack("VideoTalkPhoneGeneral", &p, sizeof p);
    EXPECT_EQ(v["TimeLimit"].size(), 3u);
    EXPECT_EQ(v["DisableRingStartTime"].asString(), "2026-01-02 22:00:00");
    auto [r2, ret2] = talkParse("VideoTalkPhoneGeneral", "null", &p);
    EXPECT_EQ(r2, 1);
    // Here a null table succeeds and leaves the returned length as it was. VTSCallInfo sets it to
    // 0 in the same situation.
    EXPECT_EQ(ret2, 0xCAFEu);
}

TEST(Intercom, ShortcutCallsOnTheGenericPath)
{
    // Five entries, of which the parser is told of four. The fifth is the guard.
    tagCFG_SHORTCUT_CALL calls[5] = {};
    std::strcpy(calls[4].szCallNumber, "guard");
    tagCFG_SHORTCUT_CALL_INFO info{4, calls, 0};
    const std::string table =
        R"([{"CallNumber":"1","PositionType":"hospital"},{"CallNumber":"2","PositionType":"Hospital"},
        {"CallNumber":"3","PositionType":"Custom"},{},{"CallNumber":"5"},{"CallNumber":"6"}])";
    ASSERT_EQ(talkParse("ShortcutCall", table, &info).first, 1);
    // Six elements are cut to the capacity, so this count can bound a loop over the array, unlike
    // that of DevList.
    EXPECT_EQ(info.nRetNum, 4);
    // The texts are matched with their case: "hospital" gives 0 and "Hospital" gives 3.
    EXPECT_EQ(calls[0].emPositionType, 0);
    EXPECT_EQ(calls[1].emPositionType, 3);
    EXPECT_STREQ(calls[4].szCallNumber, "guard");
    // A position type without a text is packed as an empty string and does not fail the call.
    calls[2].emPositionType = 7;
    const Json::Value v = talkPack("ShortcutCall", &info, sizeof info);
    ASSERT_EQ(v.size(), 4u);
    EXPECT_EQ(v[1]["PositionType"].asString(), "Hospital");
    EXPECT_EQ(v[2]["PositionType"].asString(), "");
    // More entries than the array holds, or no array: refused (it used to
    // write "null" and succeed); no entries writes the null table.
    info.nRetNum = 5;
    talkPack("ShortcutCall", &info, sizeof info, 0);
    info.nRetNum = 0;
    char out[16];
    // Called directly to compare the exact text, line feed included.
    ASSERT_EQ(CLIENT_PacketData("ShortcutCall", &info, sizeof info, out, sizeof out), 1);
    EXPECT_STREQ(out, "null\n");
    info.pShortcutCallInfo = nullptr;
    // nRetNum is still 0 here, so it is the missing array alone that causes the refusal.
    talkPack("ShortcutCall", &info, sizeof info, 0);

    // The count is that of the table's elements (an object's members), within
    // the array; a capacity below 0 is no room.
    info.pShortcutCallInfo = calls;
    ASSERT_EQ(talkParse("ShortcutCall", R"({"a":1,"b":2})", &info).first, 1);
    EXPECT_EQ(info.nRetNum, 2);
    // The members are numbers and not objects, so the call number "1" from the first parse is
    // replaced by an empty text.
    EXPECT_STREQ(calls[0].szCallNumber, "");
    info.nMaxNum = -1;
    ASSERT_EQ(talkParse("ShortcutCall", table, &info).first, 1);
    // The call succeeds and hands the negative capacity back as the count, so a caller has to
    // expect a count below 0.
    EXPECT_EQ(info.nRetNum, -1);
}

}  // namespace
