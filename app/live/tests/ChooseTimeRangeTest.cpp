// The chooser's period rules: the default period ending now (also in the
// first hour or minute, where the start stays within the day), the
// normalisation after either time was edited, and the button titles.
#include <gtest/gtest.h>

#include "app/live/ChooseTimeRange.h"

namespace talvo::app {
namespace {

using Talvo::Mobile::TimeInfo;

// Builds a time from its fields, seconds included, so that the cases can show what happens to
// them.
TimeInfo at(int y, int mo, int d, int h, int mi, int s)
{
    TimeInfo t;
    t.year = y, t.month = mo, t.day = d, t.hour = h, t.minute = mi, t.second = s;
    return t;
}

// Compares times as titles with the seconds shown; a wrong second would otherwise go unseen.
std::string text(const TimeInfo& t) { return ChooseTimeRange::title(t, true); }

// Mode 1 starts an hour before now and mode 2 a minute before, both with the seconds dropped. At
// 00:20 mode 1 starts at 00:00, and the period is only twenty minutes long.
TEST(ChooseTimeRangeTest, DefaultsEndNowAndStartWithinTheDay)
{
    struct Case {
        TimeInfo now;
        int mode;
        const char* start;
        const char* end;
    } cases[] = {
        {at(2026, 3, 14, 10, 30, 45), 1, "  2026-03-14 09:30:00", "  2026-03-14 10:30:00"},
        {at(2026, 3, 14, 10, 30, 45), 2, "  2026-03-14 10:29:00", "  2026-03-14 10:30:00"},
        {at(2026, 3, 14, 0, 20, 0), 1, "  2026-03-14 00:00:00", "  2026-03-14 00:20:00"},  // no hour -1
        {at(2026, 3, 14, 10, 0, 30), 2, "  2026-03-14 09:59:00", "  2026-03-14 10:00:00"},  // borrows
        {at(2026, 3, 14, 0, 0, 10), 2, "  2026-03-14 00:00:00", "  2026-03-14 00:00:00"},
    };
    for (const auto& c : cases) {
        TimeInfo start, end;
        ChooseTimeRange::defaults(c.now, c.mode, start, end);
        EXPECT_EQ(text(start), c.start) << c.mode;
        EXPECT_EQ(text(end), c.end) << c.mode;
    }
    // Without the seconds flag the title prints 00 whatever the second is, here in place of 42.
    EXPECT_EQ(ChooseTimeRange::title(at(2026, 3, 14, 9, 5, 42), false), "  2026-03-14 09:05:00");
}

// The edited time stays and the other one gives way. With the end edited to 11:10, a start of
// 12:30 becomes 11:10, but 12:05 becomes 11:05, since taking over the hour is enough. Two equal
// minutes give an end second of 59.
TEST(ChooseTimeRangeTest, NormalisationKeepsOneDayInOrder)
{
    struct Case {
        const char* name;
        TimeInfo start, end;
        // Tells which side is kept: in mode 2, 10:00 to 12:00 with the start edited ends at 10:10,
        // because that mode allows ten minutes.
        bool startEdited;
        int mode;
        const char* wantStart;
        const char* wantEnd;
    } cases[] = {
        {"end before start, same minute range", at(2026, 3, 14, 12, 30, 0), at(2026, 3, 14, 11, 10, 0), false, 1,
         "  2026-03-14 11:10:00", "  2026-03-14 11:10:59"},
        {"end earlier hour, later minute", at(2026, 3, 14, 12, 5, 0), at(2026, 3, 14, 11, 10, 0), false, 1,
         "  2026-03-14 11:05:00", "  2026-03-14 11:10:00"},
        {"start on another day", at(2026, 3, 20, 8, 0, 0), at(2026, 3, 14, 11, 10, 0), true, 1,
         "  2026-03-20 08:00:00", "  2026-03-20 11:10:00"},
        {"video has no limit", at(2026, 3, 14, 1, 0, 0), at(2026, 3, 14, 23, 0, 0), true, 1,
         "  2026-03-14 01:00:00", "  2026-03-14 23:00:00"},
        {"pictures: a short period stays", at(2026, 3, 14, 23, 55, 0), at(2026, 3, 14, 23, 59, 0), true, 2,
         "  2026-03-14 23:55:00", "  2026-03-14 23:59:00"},
        {"pictures: start edited pulls the end", at(2026, 3, 14, 10, 0, 0), at(2026, 3, 14, 12, 0, 0), true, 2,
         "  2026-03-14 10:00:00", "  2026-03-14 10:10:00"},
        {"pictures: end edited pulls the start", at(2026, 3, 14, 0, 0, 0), at(2026, 3, 14, 0, 20, 0), false, 2,
         "  2026-03-14 00:10:00", "  2026-03-14 00:20:00"},
        {"the end's second is cleared", at(2026, 3, 14, 8, 0, 0), at(2026, 3, 14, 9, 0, 59), true, 1,
         "  2026-03-14 08:00:00", "  2026-03-14 09:00:00"},
    };
    for (const auto& c : cases) {
        // Copies, because normalise() changes both times in place.
        TimeInfo start = c.start, end = c.end;
        ChooseTimeRange::normalise(start, end, c.startEdited, c.mode);
        EXPECT_EQ(text(start), c.wantStart) << c.name;
        EXPECT_EQ(text(end), c.wantEnd) << c.name;
    }
}

}  // namespace
}  // namespace talvo::app
