// The walker's rows for presence pairs, doubles, time sections and
// schedules, date-times, and word maps with values for unknown and absent
// names and a policy for unnamed values.
#include <gtest/gtest.h>

#include <cstring>

#include "netsdk/requests/ConfigFixWalker.h"
#include "netsdk/requests/tests/JsonTestUtil.h"

namespace {

namespace Json = NetSDK::Json;

// Holds the parsed form of a text such as "1 08:00:00-18:30:05": the leading number goes to mask,
// and f takes start hour, minute, second and then end hour, minute, second, here 8, 0, 0, 18, 30,
// 5.
struct Section {
    uint32_t mask;
    int32_t f[6];
};

// The walker reaches these fields by byte offset through a uint8_t pointer, so the struct has to
// stay plain enough for offsetof. A field added here is ignored until it gets a row in kRows.
struct Record {
    uint8_t hasLevel;
    int32_t level;
    double zoom;
    int32_t mode;
    int32_t strict;
    Section one;
    Section week[2][3];
    int32_t when[6];
};

const cfgfix::Word kModeWords[] = {{"Auto", 1}, {"Manual", 2}};
// The last two arguments are what Parse stores for a name it does not know (-1) and for an absent
// member (9). Unnamed::Empty makes Pack write "" for a number that has no word.
const cfgfix::WordMap kModes = cfgfix::wordsWith(kModeWords, false, cfgfix::Unnamed::Empty, -1, 9);
const cfgfix::WordMap kStrict = cfgfix::words(kModeWords, false);
// The count of 2 is written by hand and has to follow kModeWords.
const cfgfix::WordMap kNullPolicy =
    cfgfix::WordMap{kModeWords, 2, false, nullptr, cfgfix::Unnamed::Null, false, 0, false, 0};

// The arg of 3 on the "Week" row is the inner dimension of week, so the member is read and written
// as two rows of three sections. Change both together.
const cfgfix::Row kRows[] = {
    cfgfix::withPresence(CFGFIX_ROW(Record, level, "Level", Int), offsetof(Record, hasLevel), 1),
    CFGFIX_ROW(Record, zoom, "Zoom", Double),
    CFGFIX_ROW(Record, mode, "Mode", Enum, .map = &kModes),
    CFGFIX_ROW(Record, strict, "Strict", Enum, .map = &kStrict),
    CFGFIX_ROW(Record, one, "Section", Section),
    CFGFIX_ROW(Record, week, "Week", Section, .arg = 3),
    CFGFIX_ROW(Record, when, "When", DateTime),
};
const cfgfix::Table kTable = cfgfix::table(kRows, sizeof(Record));

using reqtest::parse;

TEST(ConfigFixWalkerOps, TableIsSound)
{
    // Pack and Parse use raw offsets, so a row past the end of Record would touch foreign memory,
    // and two overlapping rows would overwrite each other's values.
    EXPECT_LE(cfgfix::TableEnd(kTable), sizeof(Record));
    EXPECT_TRUE(cfgfix::RowsDisjoint(kTable));
}

TEST(ConfigFixWalkerOps, PresencePairsFollowTheMember)
{
    Record r{};
    // 7 is neither 0 nor 1, so both results below must have been written by Parse.
    r.hasLevel = 7;
    r.level = 5;
    cfgfix::Parse(kTable, parse(R"({"Zoom":1.5})"), reinterpret_cast<uint8_t*>(&r));
    EXPECT_EQ(r.hasLevel, 0);
    EXPECT_EQ(r.level, 5);  // read only when present
    cfgfix::Parse(kTable, parse(R"({"Level":12})"), reinterpret_cast<uint8_t*>(&r));
    EXPECT_EQ(r.hasLevel, 1);
    EXPECT_EQ(r.level, 12);

    Json::Value out;
    // level still holds 12 here, so the member's absence from the output is decided by the flag
    // alone.
    r.hasLevel = 0;
    cfgfix::Pack(kTable, reinterpret_cast<const uint8_t*>(&r), out);
    EXPECT_FALSE(out.isMember("Level"));
    r.hasLevel = 1;
    cfgfix::Pack(kTable, reinterpret_cast<const uint8_t*>(&r), out);
    EXPECT_EQ(out["Level"].asInt(), 12);
}

TEST(ConfigFixWalkerOps, WordMapsWithUnknownAbsentAndUnnamedValues)
{
    struct Case {
        const char* json;
        int mode;    // with unknown -1, absent 9
        int strict;  // plain map: kept (3) unless named
    };
    // Names are compared with their case, so "manual" is unknown and gives -1. A null Mode counts
    // as absent and gives 9, while the number 4 counts as unknown.
    const Case cases[] = {
        {R"({"Mode":"Manual","Strict":"Auto"})", 2, 1},
        {R"({"Mode":"manual","Strict":"manual"})", -1, 3},
        {R"({})", 9, 3},
        {R"({"Mode":null})", 9, 3},
        {R"({"Mode":4})", -1, 3},
    };
    for (const Case& c : cases) {
        Record r{};
        // 3 has no word in kModeWords and differs from -1 and 9, so a kept value can be told from
        // a stored one.
        r.mode = 3;
        r.strict = 3;
        cfgfix::Parse(kTable, parse(c.json), reinterpret_cast<uint8_t*>(&r));
        EXPECT_EQ(r.mode, c.mode) << c.json;
        EXPECT_EQ(r.strict, c.strict) << c.json;
    }
    Record r{};
    // 42 has no word, so each policy shows itself: kModes writes "", the plain kStrict writes no
    // member, and kNullPolicy further down writes null.
    r.mode = 42;
    r.strict = 42;
    Json::Value out;
    cfgfix::Pack(kTable, reinterpret_cast<const uint8_t*>(&r), out);
    EXPECT_TRUE(out["Mode"].isString());
    EXPECT_EQ(out["Mode"].asString(), "");
    EXPECT_FALSE(out.isMember("Strict"));

    const cfgfix::Row nullRow[] = {CFGFIX_ROW(Record, mode, "Mode", Enum, .map = &kNullPolicy)};
    Json::Value nulled(Json::objectValue);
    cfgfix::Pack(cfgfix::table(nullRow, sizeof(Record)), reinterpret_cast<const uint8_t*>(&r), nulled);
    // isMember is asked first because operator[] on a name that does not exist also yields a null
    // value.
    EXPECT_TRUE(nulled.isMember("Mode"));
    EXPECT_TRUE(nulled["Mode"].isNull());
}

TEST(ConfigFixWalkerOps, DoublesSectionsSchedulesAndDateTimes)
{
    // The fields may have one digit, as in "1:2:3". The third "Week" row has no place in
    // week[2][3], and the second of 60 is taken as it stands.
    const char* text = R"({"Zoom":2.25,"Section":"1 08:00:00-18:30:05",
        "Week":[["2 1:2:3-4:5:6","3 00:00:00-23:59:59","x"],"not a row",["5 10:00"]],
        "When":"2016-02-29 23:59:60"})";
    Record r{};
    r.week[1][0].mask = 77;
    cfgfix::Parse(kTable, parse(text), reinterpret_cast<uint8_t*>(&r));
    EXPECT_EQ(r.zoom, 2.25);
    EXPECT_EQ(r.one.mask, 1u);
    EXPECT_EQ(r.one.f[0], 8);
    EXPECT_EQ(r.one.f[4], 30);
    EXPECT_EQ(r.one.f[5], 5);
    EXPECT_EQ(r.week[0][0].mask, 2u);
    EXPECT_EQ(r.week[0][0].f[5], 6);
    EXPECT_EQ(r.week[0][1].f[3], 23);
    EXPECT_EQ(r.week[0][2].mask, 0u);   // a text that does not match changes nothing
    EXPECT_EQ(r.week[1][0].mask, 77u);  // a row that is not an array is skipped
    EXPECT_EQ(r.when[0], 2016);
    EXPECT_EQ(r.when[5], 60);

    Json::Value out;
    cfgfix::Pack(kTable, reinterpret_cast<const uint8_t*>(&r), out);
    EXPECT_TRUE(out["Zoom"].isDouble());
    EXPECT_EQ(out["Section"].asString(), "1 08:00:00-18:30:05");
    ASSERT_EQ(out["Week"].size(), 2u);
    ASSERT_EQ(out["Week"][1].size(), 3u);
    // Packing pads each time field to two digits, so the text differs from the "2 1:2:3-4:5:6"
    // that was read.
    EXPECT_EQ(out["Week"][0][0].asString(), "2 01:02:03-04:05:06");
    // This section was never written, and an all-zero section still packs as a full text instead
    // of being left out.
    EXPECT_EQ(out["Week"][1][2].asString(), "0 00:00:00-00:00:00");
    EXPECT_EQ(out["When"].asString(), "2016-02-29 23:59:60");

    // A date without its time leaves the fields as they were.
    cfgfix::Parse(kTable, parse(R"({"When":"2020-01-01"})"), reinterpret_cast<uint8_t*>(&r));
    EXPECT_EQ(r.when[0], 2016);
}

}  // namespace
