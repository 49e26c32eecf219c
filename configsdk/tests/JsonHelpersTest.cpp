// The field helpers' shapes as case tables: what each reader takes, what it
// leaves, and the texts the writers make.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "configsdk/JsonHelpers.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace NJ = NetSDK::Json;
using ConfigSdk::ConvertSplitModeToInt;
using ConfigSdk::ConvertSplitModeToString;
using ConfigSdk::ConvertStreamTypeToInt;
using ConfigSdk::ConvertStreamTypeToString;
using ConfigSdk::GetJsonColor;
using ConfigSdk::GetJsonNetTimeByUTC;
using ConfigSdk::GetJsonPoint;
using ConfigSdk::GetJsonRect;
using ConfigSdk::GetJsonSize;
using ConfigSdk::GetJsonTime;
using ConfigSdk::GetJsonTimeGroup;
using ConfigSdk::GetJsonTimeSchedule;
using ConfigSdk::GetTimeSection;
using ConfigSdk::SetJsonColor;
using ConfigSdk::SetJsonPoint;
using ConfigSdk::SetJsonRect;
using ConfigSdk::SetJsonSize;
using ConfigSdk::SetJsonTime;
using ConfigSdk::SetJsonTimeGroup;
using ConfigSdk::SetJsonTimeSchedule;
using ConfigSdk::SetTimeSection;

// Parses a literal without collecting comments. A bad literal fails the test but does not stop it,
// and the text is shown in the message.
NJ::Value parse(const char* text)
{
    NJ::Value v;
    NJ::Reader reader;
    EXPECT_TRUE(reader.parse(text, v, false)) << text;
    return v;
}

// Writes without blanks or a closing line feed, so that results can be compared with literals such
// as "[1,2,3,4]".
std::string tight(const NJ::Value& v)
{
    NJ::FastWriter w;
    w.setTight(true);
    w.omitEndingLineFeed();
    return w.write(v);
}

TEST(JsonHelpers, ColoursReadUpToFourEntriesAndKeepTheRest)
{
    // The four numbers are the expected state after the read. Each record starts at 1, 2, 3, 4, so
    // a preset value in a row means that the entry was left alone.
    struct Case {
        const char* json;
        int result;
        int rgba[4];
    };
    // Two entries change red and green and keep the rest, an empty array succeeds without a
    // change, and a fifth entry is ignored. Text reads as 0 and true as 1. Values that are not
    // arrays are refused.
    const Case cases[] = {
        {"[10, 20]", 1, {10, 20, 3, 4}},    {"[]", 1, {1, 2, 3, 4}}, {"[5, 6, 7, 8, 9]", 1, {5, 6, 7, 8}},
        {"[\"x\", true]", 1, {0, 1, 3, 4}}, {"7", 0, {1, 2, 3, 4}},  {"null", 0, {1, 2, 3, 4}},
        {"{\"a\":1}", 0, {1, 2, 3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        AV_CFG_Color av{0, 1, 2, 3, 4};
        EXPECT_EQ(GetJsonColor(parse(c.json), av), c.result);
        // The size is filled in even when the colour is refused: it starts at 0 and is checked for
        // the failing rows too.
        EXPECT_EQ(av.nStructSize, static_cast<int>(sizeof(AV_CFG_Color)));
        EXPECT_EQ(av.nRed, c.rgba[0]);
        EXPECT_EQ(av.nGreen, c.rgba[1]);
        EXPECT_EQ(av.nBlue, c.rgba[2]);
        EXPECT_EQ(av.nAlpha, c.rgba[3]);
        tagCFG_RGBA plain{1, 2, 3, 4};
        EXPECT_EQ(GetJsonColor(parse(c.json), plain), c.result);
        EXPECT_EQ(plain.red, c.rgba[0]);
        EXPECT_EQ(plain.alpha, c.rgba[3]);
    }
    NJ::Value out;
    // The leading 20 is the struct size, which is not written. The -2 goes out as it is, so the
    // writer does not clamp.
    SetJsonColor(out, AV_CFG_Color{20, 1, -2, 3, 255});
    EXPECT_EQ(tight(out), "[1,-2,3,255]");
}

TEST(JsonHelpers, RectanglesSizesAndPointsNeedTheirExactLength)
{
    // Expected results of the three readers for one text. Four entries make a rectangle and two
    // make a size or a point; other lengths are refused.
    struct Case {
        const char* json;
        int rect;
        int size;
        int point;
    };
    const Case cases[] = {
        {"[1, 2, 3, 4]", 1, 0, 0}, {"[1, 2, 3]", 0, 0, 0}, {"[1, 2, 3, 4, 5]", 0, 0, 0},
        {"[8, 9]", 0, 1, 1},       {"[]", 0, 0, 0},        {"{}", 0, 0, 0},
        {"null", 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const NJ::Value v = parse(c.json);
        // Preset to 9 because a refused rectangle is set to zero and not left alone, in contrast
        // to the colours above. Sizes and points are cleared in the same way.
        AV_CFG_Rect av{0, 9, 9, 9, 9};
        tagCFG_RECT plain{9, 9, 9, 9};
        EXPECT_EQ(GetJsonRect(v, av), c.rect);
        EXPECT_EQ(GetJsonRect(v, plain), c.rect);
        EXPECT_EQ(av.nStructSize, static_cast<int>(sizeof(AV_CFG_Rect)));
        EXPECT_EQ(av.nLeft, c.rect ? 1 : 0);
        EXPECT_EQ(av.nBottom, c.rect ? 4 : 0);
        EXPECT_EQ(plain.bottom, c.rect ? 4 : 0);
        tagAV_CFG_Size sz{0, 7, 7};
        EXPECT_EQ(GetJsonSize(v, sz), c.size);
        EXPECT_EQ(sz.nWidth, c.size ? 8u : 0u);
        EXPECT_EQ(sz.nStructSize, static_cast<int>(sizeof(tagAV_CFG_Size)));
        tagCFG_POLYGON pt{7, 7};
        EXPECT_EQ(GetJsonPoint(v, pt), c.point);
        EXPECT_EQ(pt.nY, c.point ? 9 : 0);
    }
    // A fractional size loses its fraction; the writer gives real numbers.
    tagCFG_SIZE fs{};
    EXPECT_EQ(GetJsonSize(parse("[1.9, 2]"), fs), 1);
    EXPECT_EQ(fs.nWidth, 1.0f);
    EXPECT_EQ(fs.nHeight, 2.0f);
    NJ::Value out;
    SetJsonSize(out, fs);
    EXPECT_TRUE(out[0].isDouble());
    EXPECT_TRUE(out[1].isDouble());
    NJ::Value rect;
    SetJsonRect(rect, tagCFG_RECT{1, 2, 3, 4});
    EXPECT_EQ(tight(rect), "[1,2,3,4]");
    NJ::Value point;
    // The 12 is the struct size and stays out of the text, so just the two coordinates are
    // written.
    SetJsonPoint(point, tagAV_CFG_Point{12, -5, 6});
    EXPECT_EQ(tight(point), "[-5,6]");
}

TEST(JsonHelpers, TimeSectionsReadSevenFields)
{
    // The fields are mask, begin time and end time. A -1 means the field kept its preset.
    struct Case {
        const char* text;
        int result;
        int fields[7];
    };
    // A text that stops early is refused, yet the fields matched before the stop stay written: "1
    // 08:00:00" returns 0 and leaves 1, 8, 0, 0 behind. A caller must not take a 0 for an
    // unchanged record. Single digits are read as well as padded ones.
    const Case cases[] = {
        {"1 08:00:00-18:00:00", 1, {1, 8, 0, 0, 18, 0, 0}},
        {"3 8:5:1-9:7:2", 1, {3, 8, 5, 1, 9, 7, 2}},
        {"1 08:00:00", 0, {1, 8, 0, 0, -1, -1, -1}},
        {"", 0, {-1, -1, -1, -1, -1, -1, -1}},
        {"x", 0, {-1, -1, -1, -1, -1, -1, -1}},
        {"127 00:00:00-23:59:59", 1, {127, 0, 0, 0, 23, 59, 59}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        AV_CFG_TimeSection s{0, -1, -1, -1, -1, -1, -1, -1};
        EXPECT_EQ(GetTimeSection(c.text, s), c.result);
        EXPECT_EQ(s.nStructSize, static_cast<int>(sizeof(AV_CFG_TimeSection)));
        const int got[7] = {s.nMask,    s.nBeginHour, s.nBeginMinute, s.nBeginSecond,
                            s.nEndHour, s.nEndMinute, s.nEndSecond};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(got[i], c.fields[i]) << "field " << i;
        }
    }
    tagCFG_TIME_SECTION s{};
    // A null text is refused and not followed.
    EXPECT_EQ(GetTimeSection(nullptr, s), 0);
    NJ::Value out;
    SetTimeSection(out, tagCFG_TIME_SECTION{1, 0, 0, 0, 23, 59, 59});
    EXPECT_EQ(out.asString(), "1 00:00:00-23:59:59");
}

TEST(JsonHelpers, WeekSchedulesReadRowsOfSectionsAndWriteAllOfThem)
{
    // 7 rows; row 1 has 8 texts, row 2 is not an array, row 3 has a partly
    // matching text and a number.
    std::string json = "[";
    for (int r = 0; r < 7; ++r) {
        if (r) {
            json += ",";
        }
        if (r == 1) {
            json += "[";
            for (int c = 0; c < 8; ++c) {
                // The end second is the column number, so the checks can tell which of the eight
                // texts landed where.
                json += (c ? "," : "") + std::string("\"1 01:00:00-02:00:0") + std::to_string(c) + "\"";
            }
            json += "]";
        } else if (r == 2) {
            json += "\"1 01:00:00-02:00:00\"";
        } else if (r == 3) {
            json += "[\"4 05:06\", 12]";
        } else {
            json += "[\"" + std::to_string(r) + " 10:00:00-11:00:00\"]";
        }
    }
    json += "]";
    tagCFG_TIME_SCHEDULE sched;
    // Filled with a pattern so that each zero found later must have been written by the reader.
    std::memset(&sched, 0x7F, sizeof(sched));
    ASSERT_EQ(GetJsonTimeSchedule(parse(json.c_str()), sched), 1);
    // The text of row 0 has mask 0, which looks like a cleared section. The begin hour of 10 shows
    // that it was read.
    EXPECT_EQ(sched.stuTimeSection[0][0].dwRecordMask, 0u);
    EXPECT_EQ(sched.stuTimeSection[0][0].nBeginHour, 10);
    // A row holds six sections, so the texts with end seconds 6 and 7 are dropped.
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(sched.stuTimeSection[1][c].nEndSec, c);
    }
    // A row that is not an array is cleared, even though its text would be a valid section by
    // itself.
    EXPECT_EQ(sched.stuTimeSection[2][0].dwRecordMask, 0u);
    EXPECT_EQ(sched.stuTimeSection[3][0].dwRecordMask, 4u);
    // "4 05:06" matches three fields, which are kept. The unmatched second is 0 and not the fill
    // pattern, so the section was cleared before it was read.
    EXPECT_EQ(sched.stuTimeSection[3][0].nBeginMin, 6);
    EXPECT_EQ(sched.stuTimeSection[3][0].nBeginSec, 0);
    // The number 12 in this place is not a text and leaves a zero section.
    EXPECT_EQ(sched.stuTimeSection[3][1].dwRecordMask, 0u);
    EXPECT_EQ(sched.stuTimeSection[6][0].dwRecordMask, 6u);
    // The answer has seven rows and the schedule eight. The last one is cleared and does not keep
    // the fill pattern.
    for (int c = 0; c < 6; ++c) {
        EXPECT_EQ(sched.stuTimeSection[7][c].nEndHour, 0);
    }
    EXPECT_EQ(GetJsonTimeSchedule(parse("[]"), sched), 0);
    EXPECT_EQ(GetJsonTimeSchedule(parse("{}"), sched), 0);

    tagCFG_TIME_SCHEDULE zero{};
    NJ::Value out;
    // Zero sections are written out and not skipped, so even an empty schedule gives 8 rows of 6
    // texts.
    ASSERT_EQ(SetJsonTimeSchedule(out, zero), 1);
    ASSERT_EQ(out.size(), 8u);
    for (NJ::ArrayIndex r = 0; r < 8; ++r) {
        ASSERT_EQ(out[r].size(), 6u);
        EXPECT_EQ(out[r][5].asString(), "0 00:00:00-00:00:00");
    }
    tagCFG_TIME_SECTION sections[2] = {};
    // A null array, a count of 0 and a count below 0 are each refused with 0.
    EXPECT_EQ(GetJsonTimeSchedule(parse("[[\"1 1:1:1-1:1:1\"]]"), nullptr, 1, 1), 0);
    EXPECT_EQ(GetJsonTimeSchedule(parse("[[\"1 1:1:1-1:1:1\"]]"), sections, 0, 1), 0);
    EXPECT_EQ(SetJsonTimeSchedule(out, sections, 1, -1), 0);
    // Three texts for two sections: the first is read, "bad" leaves a zero section without failing
    // the call, and the third finds no room.
    EXPECT_EQ(GetJsonTimeGroup(parse("[\"2 1:2:3-4:5:6\", \"bad\", \"3 0:0:0-0:0:1\"]"), sections, 2), 1);
    EXPECT_EQ(sections[0].dwRecordMask, 2u);
    EXPECT_EQ(sections[0].nEndSec, 6);
    EXPECT_EQ(sections[1].dwRecordMask, 0u);
    NJ::Value group;
    EXPECT_EQ(SetJsonTimeGroup(group, sections, 2), 1);
    EXPECT_EQ(tight(group), "[\"2 01:02:03-04:05:06\",\"0 00:00:00-00:00:00\"]");
    EXPECT_EQ(SetJsonTimeGroup(group, sections, 0), 0);
}

TEST(JsonHelpers, DateTimesReadSixFieldsUnchecked)
{
    tagCFG_NET_TIME_EX ex{};
    // The text has no milliseconds, so this value must come through the read unchanged.
    ex.dwMillisecond = 77;
    // The second of 60 is stored as it stands: the fields are not checked against clock or
    // calendar ranges.
    EXPECT_EQ(GetJsonTime(parse("\"2016-02-29 23:59:60\""), ex), 1);
    EXPECT_EQ(ex.dwYear, 2016u);
    EXPECT_EQ(ex.dwMonth, 2u);
    EXPECT_EQ(ex.dwDay, 29u);
    EXPECT_EQ(ex.dwSecond, 60u);
    EXPECT_EQ(ex.dwMillisecond, 77u);
    EXPECT_EQ(GetJsonTime(parse("\"2016-02-29\""), ex), 0);
    EXPECT_EQ(GetJsonTime(parse("12"), ex), 0);

    // This reader leaves the struct size at 99, where the colour and rectangle readers fill theirs
    // in. A caller who needs the size must set it.
    tagCFG_NET_TIME t{99, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(GetJsonTime(parse("\"2024-01-02 03:04:05\""), t), 1);
    EXPECT_EQ(t.nStructSize, 99);
    EXPECT_EQ(t.nMinute, 4);
    NJ::Value out;
    SetJsonTime(out, t);
    EXPECT_EQ(out.asString(), "2024-01-02 03:04:05");

    tagCFG_TIME tod{};
    EXPECT_EQ(GetJsonTime(parse("\"07:08:09\""), tod), 1);
    EXPECT_EQ(tod.dwSecond, 9);
    // All three fields are needed; hour and minute alone are refused.
    EXPECT_EQ(GetJsonTime(parse("\"07:08\""), tod), 0);
    SetJsonTime(out, tod);
    EXPECT_EQ(out.asString(), "07:08:09");
}

// Seconds less eight hours, broken down in the local zone (pinned to UTC
// here). Numbers no calendar can hold are refused with the record unchanged.
TEST(JsonHelpers, UtcSecondsBreakDownOrAreRefused)
{
    // The breakdown uses the local zone, so without this pin the expected hours and dates would
    // depend on the machine running the test.
    talvo::test::ScopedTimeZone zone("UTC");
    // The fields run from year to millisecond. They are not looked at when the result is 0, where
    // the loop expects the presets instead.
    struct Case {
        double seconds;
        int result;
        unsigned fields[7];
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Eight hours are 28800 seconds, so 28800.25 leaves 0.25 and gives the start of 1970 with 250
    // milliseconds. 28799.5 leaves -0.5 and is refused, as times before 1970 are. 9.3e18 lies just
    // above the largest signed 64-bit number, about 9.22e18, and must be refused before any
    // conversion to an integer.
    const Case cases[] = {
        {28799.5, 0, {}},
        {28800.25, 1, {1970, 1, 1, 0, 0, 0, 250}},
        {28800 + 86399.75, 1, {1970, 1, 1, 23, 59, 59, 750}},
        {1700000000.0 + 28800, 1, {2023, 11, 14, 22, 13, 20, 0}},
        {-5.0, 0, {}},
        {1e300, 0, {}},
        {-1e300, 0, {}},
        {nan, 0, {}},
        {inf, 0, {}},
        {9.3e18, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        // Numbered 1 to 9 in field order, so a refused call can be checked by expecting i + 1 in
        // field i.
        tagCFG_NET_TIME_EX t{1, 2, 3, 4, 5, 6, 7, 8, 9};
        NJ::Value v(c.seconds);
        EXPECT_EQ(GetJsonNetTimeByUTC(v, t), c.result);
        const unsigned got[7] = {t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond, t.dwMillisecond};
        for (int i = 0; i < 7; ++i) {
            EXPECT_EQ(got[i], c.result ? c.fields[i] : static_cast<unsigned>(i + 1)) << "field " << i;
        }
        // These two fields stay as they were after a successful call too; the reader does not fill
        // in dwUTC.
        EXPECT_EQ(t.dwUTC, 8u);
        EXPECT_EQ(t.dwReserved, 9u);
    }
}

TEST(JsonHelpers, SplitModesAndStreamTypes)
{
    struct ToInt {
        const char* text;
        int mode;
    };
    // The mode is a base plus the count behind the name: PIP is 1000, Free 2000 and CompositeSplit
    // 3000, so "PIP3" gives 1003 and "PIP-3" gives 997. A bare name gives its base. "Mosaic" and
    // the empty text give 1, and a count too large for an int ends at 2147483647.
    const ToInt toInt[] = {{"Split9", 9}, {"Split", 0},   {"PIP3", 1003},
                           {"PIP", 1000}, {"Free", 2000}, {"CompositeSplit2", 3002},
                           {"Mosaic", 1}, {"", 1},        {"Split99999999999999", 2147483647},
                           // a count after the base is taken with its sign, as the split requests take it
                           {"PIP-3", 997}};
    for (const ToInt& c : toInt) {
        // Preset to a value no row expects, so a conversion that returned 1 without storing a mode
        // would fail.
        tagCFG_SPLITMODE mode = -7;
        EXPECT_EQ(ConvertSplitModeToInt(c.text, mode), 1) << c.text;
        EXPECT_EQ(mode, c.mode) << c.text;
    }
    tagCFG_SPLITMODE untouched = -7;
    EXPECT_EQ(ConvertSplitModeToInt(nullptr, untouched), 0);
    EXPECT_EQ(untouched, -7);

    struct ToText {
        int mode;
        int result;
        const char* text;
    };
    // The reverse direction: the thousands choose the name and the remainder is the count, left
    // out when it is 0. So 999 is still "Split999" and 1000 is a plain "PIP".
    const ToText toText[] = {
        {0, 1, "Split"},   {4, 1, "Split4"},   {999, 1, "Split999"},        {1000, 1, "PIP"},
        {1001, 1, "PIP1"}, {2004, 1, "Free4"}, {3000, 1, "CompositeSplit"}, {3007, 1, "CompositeSplit7"},
        {-1, 0, ""}};
    for (const ToText& c : toText) {
        // Starts with old text because a refused mode must empty the string and not leave it: -1
        // returns 0 and gives "".
        std::string text = "old";
        EXPECT_EQ(ConvertSplitModeToString(c.mode, text), c.result) << c.mode;
        EXPECT_EQ(text, c.text) << c.mode;
    }

    // The match minds the case, so "extra1" falls back to 0, the value of "Main", as does the
    // empty text. The call still returns 1, so its result does not tell a caller that the text was
    // unknown.
    const struct {
        const char* text;
        int type;
    } streams[] = {{"Auto", -1},  {"Main", 0}, {"Extra1", 1},  {"extra1", 0},
                   {"Extra3", 3}, {"@", 4},    {"Preview", 5}, {"", 0}};
    for (const auto& c : streams) {
        int type = 42;
        EXPECT_EQ(ConvertStreamTypeToInt(c.text, type), 1) << c.text;
        EXPECT_EQ(type, c.type) << c.text;
    }
    int type = 42;
    // A null pointer is the one input here that is refused, and it leaves the type alone.
    EXPECT_EQ(ConvertStreamTypeToInt(nullptr, type), 0);
    EXPECT_EQ(type, 42);
    // Types outside the known ones are written as "Auto" and still return 1. Such a type does not
    // survive a round trip: 6 becomes "Auto", which reads back as -1.
    const struct {
        int type;
        const char* text;
    } names[] = {{-1, "Auto"}, {0, "Main"}, {2, "Extra2"}, {4, "@"}, {5, "Preview"}, {6, "Auto"}, {-2, "Auto"}};
    for (const auto& c : names) {
        std::string text;
        EXPECT_EQ(ConvertStreamTypeToString(c.type, text), 1);
        EXPECT_EQ(text, c.text) << c.type;
    }
}

}  // namespace
