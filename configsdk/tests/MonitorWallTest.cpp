// Monitor walls, composite screens, monitor tours, the collection tree and
// wall collections: edge cases per name, the tree walk, the mended faults
// and round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <vector>

#include "configsdk/DisplayFamily.h"
#include "configsdk/ParamCopy.h"
#include "configsdk/tests/ConvertTestKit.h"
#include "netsdk/include/qxconfigsdk_display.h"

namespace {

using namespace convert_test;

// Sends JSON answers through the monitor wall family's parsers into caller-owned C structures,
// packs such structures back into text, and compares names, counts and shapes on both sides. The
// text going in is built by Answer and read by Parse; the text coming out is made by Pack, which
// yields "!" where no text is produced, and is opened by Doc. Many tests carry one structure
// through several steps, so a later check relies on what an earlier parse left there. Standalone
// walls come from preparedWall, which zero-fills the large record on the heap and runs
// ParamCopy::Prepare on it before its first use.
std::unique_ptr<AV_CFG_MonitorWall> preparedWall()
{
    auto wall = std::make_unique<AV_CFG_MonitorWall>();
    ParamCopy::Prepare(ParamCopy::kMonitorWall, wall.get());
    return wall;
}

// One wall is carried through three parses, and their order matters: the object form fills it, the
// table without "Blocks" must leave it alone, and the array form then replaces the blocks that are
// packed at the end.
TEST(MonitorWall, ShapesBlocksOutputsAndSchedules)
{
    auto wall = preparedWall();
    unsigned int ret = 0;
    // A bare object is taken as one wall here, while the parse further down wraps it in an array;
    // both forms are accepted. "Enable" is stored inverted, so false becomes bDisable 1.
    ASSERT_EQ(Parse("MonitorWall", Answer(R"({"Name":"w","Enable":false,"Blocks":[]})"), *wall, &ret), 1);
    EXPECT_EQ(ret, sizeof *wall);
    EXPECT_STREQ(wall->szName, "w");
    EXPECT_EQ(wall->bDisable, 1);
    EXPECT_EQ(wall->nBlockCount, 0);
    // A wall of no blocks keeps its empty list in the text, so it reads back
    // (without the list the wall would be skipped and its name lost).
    const std::string emptyText = Pack("MonitorWall", wall.get(), sizeof *wall);
    const auto empty = Doc(emptyText);
    EXPECT_TRUE(empty[0]["Blocks"].isArray());
    EXPECT_EQ(empty[0]["Blocks"].size(), 0u);
    {
        auto back = preparedWall();
        ASSERT_EQ(Parse("MonitorWall", Answer(emptyText), *back), 1);
        EXPECT_STREQ(back->szName, "w");
        EXPECT_EQ(back->bDisable, 1);
    }

    // Without "Blocks" the wall is skipped and the caller's stays.
    std::strcpy(wall->szName, "old");
    // The parse reports success even though the wall is skipped, so a return of 1 does not prove
    // that the structure was filled.
    ASSERT_EQ(Parse("MonitorWall", Answer(R"({"Name":"new"})"), *wall, &ret), 1);
    EXPECT_STREQ(wall->szName, "old");

    // Builds 200 outputs with channels 0 to 199. The block takes the first 128, so nTVCount is 128
    // and the packed "VideoOutputs" has 128 entries as well.
    std::string outputs = "[";
    for (int i = 0; i < 200; ++i) outputs += std::string(i ? "," : "") + R"({"Channel":)" + std::to_string(i) + "}";
    outputs += "]";
    ASSERT_EQ(Parse("MonitorWall",
                    Answer(R"([{"Blocks":[{"Rect":[1,2,3,4],"VideoOutputs":)" + outputs +
                           R"(,"PowerSchedule":[["1 08:00:00-18:00:00"]]},{"Name":"b"}]}])"),
                    *wall, &ret),
              1);
    EXPECT_EQ(wall->nBlockCount, 2);
    EXPECT_EQ(wall->stuBlocks[0].nTVCount, 128);
    EXPECT_EQ(wall->stuBlocks[0].stuRect.nBottom, 4);
    // The first section is copied out as raw bytes, so the check does not depend on how
    // stuTimeSection is declared. The text "1 08:00:00-18:00:00" gives mask 1, begin hour 8 and
    // end hour 18.
    tagCFG_TIME_SECTION first;
    std::memcpy(&first, wall->stuBlocks[0].stuTimeSection, sizeof first);
    EXPECT_EQ(first.nEndHour, 18);

    const auto v = Doc(Pack("MonitorWall", wall.get(), sizeof *wall));
    ASSERT_TRUE(v.isArray());
    ASSERT_EQ(v.size(), 1u);
    EXPECT_FALSE(v[0]["Enable"].asBool());
    // Block "b" came without a "PowerSchedule", yet a full one is written: 7 rows, with index 5 as
    // the last slot looked at. Its zeroed sections become "0 00:00:00-00:00:00", so a reader gets
    // a schedule with nothing enabled instead of a missing member.
    EXPECT_EQ(v[0]["Blocks"][1]["PowerSchedule"].size(), 7u);
    EXPECT_EQ(v[0]["Blocks"][1]["PowerSchedule"][6][5].asString(), "0 00:00:00-00:00:00");
    EXPECT_EQ(v[0]["Blocks"][0]["VideoOutputs"].size(), 128u);
    // a block without outputs is written without "VideoOutputs"
    EXPECT_FALSE(v[0]["Blocks"][1].isMember("VideoOutputs"));
    EXPECT_TRUE(v[0]["Blocks"][1].isMember("PowerSchedule"));
}

TEST(MonitorWall, RoundTripOfAFullWall)
{
    // The fixed seed makes the generator give the same numbers on each run, so a failing wall can
    // be reproduced.
    std::mt19937 rng(121);
    auto wall = preparedWall();
    std::snprintf(wall->szName, sizeof wall->szName, "wall");
    wall->nBlockCount = 128;
    for (int i = 0; i < 128; ++i) {
        AV_CFG_MonitorWallBlock& b = wall->stuBlocks[i];
        b.nLine = static_cast<int32_t>(rng() % 8);
        // Between 1 and 4 outputs, never 0, so each block writes a "VideoOutputs" list and the
        // round trip exercises it in all 128 blocks.
        b.nTVCount = 1 + static_cast<int32_t>(rng() % 4);
        for (int j = 0; j < b.nTVCount; ++j) {
            std::snprintf(b.stuTVs[j].szDeviceID, 64, "dev%u", static_cast<unsigned>(rng() % 100));
            b.stuTVs[j].nVideoChannel = static_cast<int32_t>(rng() % 16);
        }
        // 42 sections are the 7 rows of 6 slots laid out flat. One random slot gets mask 1 from
        // 08:00:00 to 20:30:00 and the other 41 stay zero, so a section read back into the wrong
        // row or slot shows up in the comparison.
        tagCFG_TIME_SECTION sections[42] = {};
        sections[rng() % 42] = {1, 8, 0, 0, 20, 30, 0};
        std::memcpy(b.stuTimeSection, sections, sizeof sections);
    }
    // The text needs far more room than usual. The schedules alone hold 128 * 42 = 5376 sections
    // of 19 characters, over 100,000 characters before quotes and commas, so the limit is raised
    // to 8 MiB.
    const std::string text = Pack("MonitorWall", wall.get(), sizeof *wall, 8 << 20);
    ASSERT_NE(text, "!");
    auto back = preparedWall();
    ASSERT_EQ(Parse("MonitorWall", Answer(text), *back), 1);
    // The comparison covers each byte, including size words and unused array entries. It works
    // because both walls start from the same prepared state and snprintf leaves the zeroed tail of
    // a string alone. A new member that is set above but not carried by the text would fail here.
    EXPECT_EQ(std::memcmp(wall.get(), back.get(), sizeof *wall), 0);
}

// Unlike a monitor wall, a composite screen table must be an array: the bare object makes the
// parse return 0. Packing follows the same rule, so a single screen is still written as an array
// of one.
TEST(VideoOutputComposite, OnlyArraysAndAlwaysArrays)
{
    AV_CFG_SpliceScreen s[2] = {};
    // The screen and the rectangle inside it each carry a size word, and the empty initialiser
    // leaves both at 0, so both levels have to be set before the first parse.
    s[0].nStructSize = s[1].nStructSize = sizeof s[0];
    s[0].stuRect.nStructSize = s[1].stuRect.nStructSize = sizeof(AV_CFG_Rect);
    EXPECT_EQ(Parse("VideoOutputComposite", Answer(R"({"Name":"x"})"), s), 0);
    unsigned int ret = 0;
    ASSERT_EQ(Parse("VideoOutputComposite", Answer(R"([{"Name":"x","BlockIndex":2,"Rect":[0,0,5,5]}])"), s, &ret), 1);
    // The returned length covers the one screen that was read, not the two the caller made room
    // for.
    EXPECT_EQ(ret, sizeof s[0]);
    EXPECT_EQ(s[0].stuRect.nRight, 5);
    const auto v = Doc(Pack("VideoOutputComposite", s, sizeof s[0]));
    ASSERT_TRUE(v.isArray());
    EXPECT_EQ(v[0]["BlockIndex"].asInt(), 2);
}

TEST(MonitorTour, MasksInMemberOrderAndCaps)
{
    auto tour = std::make_unique<AV_CFG_MonitorTour>();
    tour->nStructSize = sizeof *tour;
    // Each mask has a size word of its own besides the tour's, so setting the outer one is not
    // enough.
    for (auto& m : tour->stuSplitMask) m.nStructSize = sizeof m;
    std::string hundred = "[";
    for (int i = 0; i < 100; ++i) hundred += (i ? "," : "") + std::to_string(i);
    hundred += "]";
    ASSERT_EQ(Parse("MonitorTour", Answer(R"({"Enable":true,"Mask":{"Split4":[1,2],"Split1":[3],"Split9":)" + hundred +
                                          R"(},"Collections":["a","b"]})"),
                    *tour),
              1);
    // The text lists Split4 before Split1, but the masks arrive sorted by member name: Split1,
    // Split4, Split9. Code that looks up a mask by position must not assume the order of the text.
    ASSERT_EQ(tour->nSplitMaskNum, 3);
    EXPECT_EQ(tour->stuSplitMask[0].emSplitMode, 1);
    EXPECT_EQ(tour->stuSplitMask[0].nCollections[0], 3);
    EXPECT_EQ(tour->stuSplitMask[1].emSplitMode, 4);
    // Split9 offers 100 collections, 0 to 99, and the mask keeps 64 of them.
    EXPECT_EQ(tour->stuSplitMask[2].nCollectionNum, 64);
    EXPECT_EQ(tour->nCollectionNum, 2);
    const auto v = Doc(Pack("MonitorTour", tour.get(), sizeof *tour));
    EXPECT_EQ(v["Mask"]["Split4"][1].asInt(), 2);
    EXPECT_EQ(v["Collections"][1].asString(), "b");
    // a mask without channels is not written
    tour->stuSplitMask[1].nCollectionNum = 0;
    EXPECT_FALSE(Doc(Pack("MonitorTour", tour.get(), sizeof *tour))["Mask"].isMember("Split4"));

    // Names Split1 to Split40, each with an empty list. A mask without channels still takes a slot
    // when read, so the count reaches its limit of 32, although such a mask is left out when
    // written.
    std::string forty = "{";
    for (int i = 0; i < 40; ++i) forty += std::string(i ? "," : "") + "\"Split" + std::to_string(i + 1) + "\":[]";
    ASSERT_EQ(Parse("MonitorTour", Answer(R"({"Mask":)" + forty + "}}"), *tour), 1);
    EXPECT_EQ(tour->nSplitMaskNum, 32);
    // The size word bounds the input, not the output: a tour larger than the
    // text's room is still written (not "null", which would clear the tours).
    EXPECT_EQ(Pack("MonitorTour", tour.get(), sizeof *tour - 1), "!");
    // A value other than zero lets the next check tell a written tour from an empty or null text,
    // whose "Interval" would read as 0.
    tour->nInterval = 9;
    EXPECT_EQ(Doc(Pack("MonitorTour", tour.get(), sizeof *tour, sizeof *tour - 1))["Interval"].asInt(), 9);
}

// Exactly one tour (its size word) is one object; any other length an array
// of the whole tours it holds.
TEST(MonitorTour, OneTourIsAnObjectAnyOtherLengthAnArray)
{
    auto tours = std::make_unique<AV_CFG_MonitorTour[]>(2);
    for (int i = 0; i < 2; ++i) {
        tours[i].nStructSize = sizeof(AV_CFG_MonitorTour);
        for (auto& m : tours[i].stuSplitMask) m.nStructSize = sizeof m;
        // The intervals 7 and 9 show which tour ended up in which entry.
        tours[i].nInterval = 7 + 2 * i;
    }
    struct Case {
        std::size_t length;
        bool object;
        unsigned int entries;
    };
    constexpr std::size_t T = sizeof(AV_CFG_MonitorTour);
    // The three lengths are one tour, one and a half, and two. The half tour is dropped, but the
    // length no longer equals a single tour, so the result is an array with one entry.
    for (const Case& c : {Case{T, true, 0}, Case{T + T / 2, false, 1}, Case{2 * T, false, 2}}) {
        SCOPED_TRACE(c.length);
        const auto v = Doc(Pack("MonitorTour", tours.get(), c.length));
        ASSERT_EQ(v.isObject(), c.object);
        if (c.object) {
            EXPECT_EQ(v["Interval"].asInt(), 7);
            continue;
        }
        ASSERT_TRUE(v.isArray());
        ASSERT_EQ(v.size(), c.entries);
        // Checks the last entry: with two entries the index is 1 and 7 + 2 * 1 = 9, with one entry
        // it is 0 and the value is 7.
        EXPECT_EQ(v[c.entries - 1]["Interval"].asInt(), 7 + 2 * static_cast<int>(c.entries - 1));
    }
}

// Holds the favourites array together with the collection that points into it. The vector owns the
// memory, so it must not be resized between a parse and a later use of the collection, or
// pstuFavorite would dangle.
class CollectionTree : public ::testing::Test {
protected:
    std::vector<AV_CFG_MonitorFavorite> favorites;
    AV_CFG_MonitorCollection collection{};

    // Rebuilds both structures for each call, so nothing from an earlier tree survives. The
    // pointer is taken after assign, which may move the vector's storage, and a capacity of 0
    // passes a null pointer.
    int parse(const std::string& table, std::size_t capacity)
    {
        favorites.assign(capacity, AV_CFG_MonitorFavorite{});
        for (auto& f : favorites) f.nStructSize = sizeof f;
        collection = AV_CFG_MonitorCollection{};
        collection.nStructSize = sizeof collection;
        collection.pstuFavorite = favorites.empty() ? nullptr : favorites.data();
        collection.nMaxCount = static_cast<int32_t>(capacity);
        return Parse("MonitorCollection", Answer(table), collection);
    }
};

TEST_F(CollectionTree, PreorderWithPathsAndACutAtTheCapacity)
{
    const std::string tree =
        R"({"A":{"Directory":true,"B":{"Mode":"Split4","Windows":[{"Enable":1,"Source":{"Device":"d0"}},null,
           {"Source":{"VideoStream":"Main","VideoChannel":3}}]},"C":{"Directory":1,"D":{"Directory":1,"E":{"Mode":"Split1"}}}},
           "Z":{"Mode":"Split9"}})";
    ASSERT_EQ(parse(tree, 10), 1);
    // Directories count as favourites too: A, C and D are directories, while B, E and Z carry a
    // mode. A parent comes before its children, and its path is the dotted chain of names above
    // it, empty at the top level.
    ASSERT_EQ(collection.nRetCount, 6);
    const char* const names[] = {"A", "B", "C", "D", "E", "Z"};
    const char* const paths[] = {"", "A", "A", "A.C", "A.C.D", ""};
    for (int i = 0; i < 6; ++i) {
        EXPECT_STREQ(favorites[i].szName, names[i]);
        EXPECT_STREQ(favorites[i].szPath, paths[i]);
    }
    // The null in the middle of "Windows" is not counted, but it keeps its position: the third
    // entry becomes the second window and has nWindowID 2, its zero-based place in the list.
    EXPECT_EQ(favorites[1].nWindowNum, 2);
    EXPECT_EQ(favorites[1].stuWindows[1].nWindowID, 2);
    EXPECT_EQ(favorites[1].stuWindows[1].nVideoChannel, 3);

    // Packed back: the same tree, the gap in "Windows" null.
    const auto v = Doc(Pack("MonitorCollection", &collection, sizeof collection));
    // The nesting is rebuilt from the flat list by szPath: E with path "A.C.D" goes back under A,
    // C and D. Window IDs serve as array positions again, which is why index 1 comes out null.
    EXPECT_TRUE(v["A"]["C"]["D"]["Directory"].asBool());
    EXPECT_EQ(v["A"]["C"]["D"]["E"]["Mode"].asString(), "Split1");
    EXPECT_TRUE(v["A"]["B"]["Windows"][1].isNull());
    EXPECT_EQ(v["A"]["B"]["Windows"][0]["Source"]["Device"].asString(), "d0");

    // With room for two, the walk stops after A and B and the count is 2, not the 6 the tree
    // holds.
    ASSERT_EQ(parse(tree, 2), 1);
    EXPECT_EQ(collection.nRetCount, 2);
    EXPECT_STREQ(favorites[1].szName, "B");
    // A table that is an array holds no named nodes: the parse succeeds and reports no favourites.
    ASSERT_EQ(parse("[1,2]", 4), 1);
    EXPECT_EQ(collection.nRetCount, 0);
}

// An element of another version is left as it was, though counted; without
// the caller's array the count is still the favourites the tree offers.
TEST_F(CollectionTree, OtherVersionsAreLeftButCountedAndNumbersAreBounded)
{
    favorites.clear();
    ASSERT_EQ(parse(R"({"A":{"Mode":"Split1"},"B":{"Mode":"Split1"}})", 2), 1);
    favorites[1].nStructSize = 12;  // another version
    std::strcpy(favorites[1].szName, "old");
    // Parse is called directly here. The fixture's own parse would rebuild the array and wipe out
    // the changed size word and the name "old" before the test could see them.
    ASSERT_EQ(Parse("MonitorCollection", Answer(R"({"A":{"Mode":"Split1"},"B":{"Mode":"Split1"}})"), collection), 1);
    EXPECT_EQ(collection.nRetCount, 2);
    EXPECT_STREQ(favorites[1].szName, "old");
    // a favourite read is cleared but for its own size word
    EXPECT_EQ(favorites[0].stuWindows[5].nStructSize, 0);
    {
        // The favourites pointer stays null while the capacity is 5, so the two entries can be
        // counted but not stored.
        AV_CFG_MonitorCollection counting{};
        counting.nStructSize = sizeof counting;
        counting.nMaxCount = 5;
        ASSERT_EQ(Parse("MonitorCollection", Answer(R"({"A":{"Mode":"Split1"},"B":{"Mode":"Split1"}})"), counting), 1);
        EXPECT_EQ(counting.nRetCount, 2);
    }

    favorites[1].nStructSize = sizeof favorites[1];
    favorites[0].nWindowNum = 1;
    favorites[0].stuWindows[0].nStructSize = sizeof favorites[0].stuWindows[0];
    // A window ID becomes a position in the written array, so this one would call for 100,000 null
    // entries before it. The window is dropped instead, and with no other window left the
    // "Windows" member is missing.
    favorites[0].stuWindows[0].nWindowID = 100000;
    const auto v = Doc(Pack("MonitorCollection", &collection, sizeof collection));
    EXPECT_FALSE(v["A"].isMember("Windows"));
}

TEST(NodeByPath, EmptyPiecesAndTheRoot)
{
    NetSDK::Json::Value root;
    // Comparing addresses shows that the root itself is returned, not a copy or a new child under
    // an empty name.
    EXPECT_EQ(&ConfigSdk::GetNodeByPath(root, "."), &root);
    EXPECT_EQ(&ConfigSdk::GetNodeByPath(root, ""), &root);
    // The empty piece between the two dots is skipped, so "a..b" leads to the same node as "a.b".
    // The result is a reference into the tree, and assigning through it changes root.
    NetSDK::Json::Value& node = ConfigSdk::GetNodeByPath(root, "a..b");
    node = 5;
    EXPECT_EQ(root["a"]["b"].asInt(), 5);
}

TEST(WallCollection, ThreeLevelsOfCallerListsAndFilledCounts)
{
    std::vector<tagCFG_BLOCK_WINDOW_ITEM> windows(2);
    std::vector<tagCFG_BLOCK_COLLECTION> blocks(3);
    for (auto& b : blocks) {
        // All blocks share one window array, and below both items share one block array. That
        // works because just one collection in the text has blocks and just one block has windows;
        // another would overwrite the same entries.
        b.pstuWnds = windows.data();
        b.nMaxWndsCount = 2;
    }
    blocks[2].pstuWnds = nullptr;
    auto items = std::make_unique<tagCFG_MONITORWALL_COLLECTION_ITEM[]>(2);
    for (int i = 0; i < 2; ++i) {
        items[i].pstuBlockCollections = blocks.data();
        items[i].nMaxBlockCollectionsCount = 3;
    }
    tagCFG_MONITORWALL_COLLECTION_LIST list{items.get(), 2, 0};
    // Four limits meet in this text. The collections are listed as c3, c1, c2 but taken in name
    // order, so with room for two c3 drops out. Block b1 offers three windows for two places. The
    // wall in c1 has an empty "Blocks" list, which is enough for its name to be read.
    const std::string entry =
        R"({"c3":{},"c1":{"ControlID":"k","MonitorWall":{"Name":"w","Blocks":[]},"Blocks":{
           "b1":{"CompositeScene":{"Windows":[{"Enable":1,"WindowID":4,"FreePosition":{"Rect":[1,2,3,4],"Zorder":2},
                 "Source":{"Device":"d","DeviceInfo":{}}},{"Enable":0},{"Enable":1}]}},
           "b2":{"CompositeScene":null}}},"c2":{}})";
    unsigned int ret = 0;
    ASSERT_EQ(Parse("MonitorWallCollection", Answer("[" + entry + "]"), list, &ret), 1);
    EXPECT_EQ(ret, sizeof list);
    EXPECT_EQ(list.nRetCollectionsCount, 2);
    EXPECT_STREQ(items[0].szName, "c1");
    EXPECT_STREQ(items[1].szName, "c2");
    EXPECT_STREQ(items[0].stuMonitorWall.szName, "w");
    // The null scene of b2 leaves that block as it was, yet it is counted:
    // the count is what the text offered within the capacity.
    EXPECT_EQ(items[0].nRetBlockCollectionsCount, 2);
    EXPECT_STREQ(blocks[1].szName, "");
    EXPECT_EQ(blocks[0].emSplitMode, 1);  // no "Mode"
    EXPECT_EQ(blocks[0].nRetWndsCount, 2);
    EXPECT_EQ(windows[0].nWindowID, 4);
    EXPECT_EQ(windows[0].stuRect.bottom, 4);
    // An empty "DeviceInfo" object still sets the flag, and the flag brings the member back when
    // packing, so its presence survives the round trip even without content.
    EXPECT_EQ(windows[0].stuSource.bDeviceInfoValid, 1);

    const auto v = Doc(Pack("MonitorWallCollection", &list, sizeof list, 16 << 20));
    ASSERT_TRUE(v.isArray());
    const auto& scene = v[0]["c1"]["Blocks"]["b1"]["CompositeScene"];
    EXPECT_TRUE(scene["Windows"][0]["Source"].isMember("DeviceInfo"));
    EXPECT_FALSE(scene["Windows"][1].isMember("Source"));
    // The collections are expected inside an array. An empty object instead still returns 1, but
    // with a length of 0, so here the length shows that nothing was read.
    EXPECT_EQ(Parse("MonitorWallCollection", Answer("{}"), list, &ret), 1);
    EXPECT_EQ(ret, 0u);
}

// Filled counts report what the text offered within the capacity, also where
// the caller gave no list to read the entries into (nothing is written there).
TEST(WallCollection, CountsWithoutCallerLists)
{
    tagCFG_BLOCK_COLLECTION blocks[2] = {};
    blocks[0].nMaxWndsCount = 4;  // no window list
    std::strcpy(blocks[1].szName, "old");
    auto items = std::make_unique<tagCFG_MONITORWALL_COLLECTION_ITEM[]>(2);
    items[0].pstuBlockCollections = blocks;
    items[0].nMaxBlockCollectionsCount = 2;
    items[1].nMaxBlockCollectionsCount = 5;  // no block list
    tagCFG_MONITORWALL_COLLECTION_LIST list{items.get(), 2, 0};
    // Each count is the smaller of offer and capacity: item a offers x, y and z for 2 places and
    // gets 2, its block x offers 3 windows for 4 and gets 3, and item b offers 3 blocks for 5 and
    // gets 3.
    const std::string entry = R"({"a":{"Blocks":{"x":{"CompositeScene":{"Windows":[{},{},{}]}},"y":{"CompositeScene":null},
                                  "z":{}}},"b":{"Blocks":{"p":{},"q":{},"r":{}}}})";
    unsigned int ret = 0;
    ASSERT_EQ(Parse("MonitorWallCollection", Answer("[" + entry + "]"), list, &ret), 1);
    EXPECT_EQ(items[0].nRetBlockCollectionsCount, 2);
    EXPECT_EQ(blocks[0].nRetWndsCount, 3);
    EXPECT_STREQ(blocks[1].szName, "old");
    EXPECT_EQ(items[1].nRetBlockCollectionsCount, 3);
}

// The packets write only the text and its zero: the caller's bytes after the
// text, and all of them when the text does not fit, stay as they were.
TEST(WallFamilies, PacketsKeepTheBufferAroundTheText)
{
    auto wall = preparedWall();
    AV_CFG_SpliceScreen screen{};
    ParamCopy::Prepare(ParamCopy::kSpliceScreen, &screen);
    tagCFG_MONITORWALL_COLLECTION_LIST list{};
    tagCFG_MONITORWALL_COLLECTION_TOUR_INFO tour{};
    struct Case {
        const char* name;
        const void* in;
        std::size_t size;
    } const cases[] = {{"MonitorWall", wall.get(), sizeof *wall},
                       {"VideoOutputComposite", &screen, sizeof screen},
                       {"MonitorWallCollection", &list, sizeof list},
                       {"MonitorWallCollectionTour", &tour, sizeof tour}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<char> out(1 << 16, 'x');
        // Calls the interface directly, because the test needs to see the bytes of the output
        // buffer and not just the resulting text.
        ASSERT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.size), out.data(),
                                    static_cast<unsigned>(out.size())),
                  1);
        const std::size_t len = std::strlen(out.data());
        EXPECT_EQ(out[len - 1], '\n');
        // The range starts one past the terminating zero: text takes positions 0 to len - 1, the
        // zero is at len, and from len + 1 on the filler must be intact.
        EXPECT_TRUE(std::all_of(out.begin() + static_cast<std::ptrdiff_t>(len) + 1, out.end(),
                                [](char ch) { return ch == 'x'; }));
        std::vector<char> small(4, 'x');
        EXPECT_EQ(CLIENT_PacketData(c.name, c.in, static_cast<unsigned>(c.size), small.data(), 4), 0);
        EXPECT_EQ(std::string(small.data(), 4), "xxxx");
        // No whole record (or a size word that does not count): no text, not
        // "null" reported as success.
        EXPECT_EQ(CLIENT_PacketData(c.name, nullptr, static_cast<unsigned>(c.size), out.data(),
                                    static_cast<unsigned>(out.size())),
                  0);
        std::vector<uint8_t> zero(c.size, 0);
        EXPECT_EQ(CLIENT_PacketData(c.name, zero.data(), static_cast<unsigned>(c.size - 1), out.data(),
                                    static_cast<unsigned>(out.size())),
                  0);
    }
}

TEST(WallCollectionTour, OneTourIsAnObjectAnyOtherLengthAnArray)
{
    // These tours are packed without any size word being set; the input length alone decides
    // between object and array.
    tagCFG_MONITORWALL_COLLECTION_TOUR_INFO tours[2] = {};
    tours[0].nInterval = 7;
    tours[1].nInterval = 9;
    EXPECT_TRUE(Doc(Pack("MonitorWallCollectionTour", tours, sizeof tours[0])).isObject());
    const auto half = Doc(Pack("MonitorWallCollectionTour", tours, sizeof tours[0] + sizeof tours[0] / 2));
    ASSERT_TRUE(half.isArray());
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0]["Interval"].asInt(), 7);
    const auto two = Doc(Pack("MonitorWallCollectionTour", tours, sizeof tours));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[1]["Interval"].asInt(), 9);
}

TEST(WallCollectionTour, GroupsAndTables)
{
    tagCFG_MONITORWALL_COLLECTION_TOUR_INFO tour{};
    // A null table is a failure here, not an empty tour.
    EXPECT_EQ(Parse("MonitorWallCollectionTour", Answer("null"), tour), 0);
    std::string group = "[";
    for (int i = 0; i < 80; ++i) group += std::string(i ? "," : "") + "\"g" + std::to_string(i) + "\"";
    ASSERT_EQ(Parse("MonitorWallCollectionTour", Answer(R"({"Interval":30,"Group":)" + group + "]}"), tour), 1);
    EXPECT_EQ(tour.nCollectionCount, 64);
    const auto v = Doc(Pack("MonitorWallCollectionTour", &tour, sizeof tour));
    EXPECT_EQ(v["Group"].size(), 64u);
    EXPECT_EQ(v["Interval"].asInt(), 30);
    // With a count of 0 the "Group" member is left out altogether instead of being written as an
    // empty list.
    tour.nCollectionCount = 0;
    EXPECT_FALSE(Doc(Pack("MonitorWallCollectionTour", &tour, sizeof tour)).isMember("Group"));
}

}  // namespace
