/*
 * Checks formatting and parsing of dates by pattern, the calendar's split into components, and
 * fresh UUID texts. Results depend on the local time zone, so the date tests pin one with
 * ScopedTimeZone before they use a formatter or the calendar. Most start from the fixed moment
 * kWhen, whose quarter second shows where fractions are kept.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <regex>
#include <set>

#include "platform/foundation/DateFormat.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::foundation {
namespace {

using talvo::test::ScopedTimeZone;

// 2016-05-02 09:30:05.25 UTC
constexpr Date kWhen{1462181405.25};

// Formats one moment in several zones, then parses the text back where the pattern allows it.
TEST(DateFormatTest, PatternsInPinnedZones)
{
    struct Case {
        const char* zone;
        const char* pattern;
        const char* text;
    } cases[] = {
        {"UTC", "yyyy-MM-dd HH:mm:ss", "2016-05-02 09:30:05"},
        {"Asia/Shanghai", "yyyy-MM-dd HH:mm:ss", "2016-05-02 17:30:05"},
        {"America/Sao_Paulo", "yyyy-MM-dd HH:mm:ss", "2016-05-02 06:30:05"},
        {"Europe/Berlin", "HH:mm:ss", "11:30:05"},
        {"Asia/Shanghai", "yyyyMMddHHmmss", "20160502173005"},
        {"UTC", "YYYYMMddHHmmss", "20160502093005"},
        {"UTC", "yyyy-MM-dd'T'HH:mm:ss.SSS", "2016-05-02T09:30:05.250"},
        {"UTC", "M/d/yy", "5/2/16"},
    };
    for (const auto& c : cases) {
        ScopedTimeZone tz(c.zone);
        DateFormatter f(c.pattern);
        EXPECT_EQ(f.format(kWhen), c.text) << c.zone << " " << c.pattern;
        // Patterns with the week-based year "Y" are only formatted: without a week, that year does
        // not settle a calendar date.
        if (std::string(c.pattern).find('Y') == std::string::npos) {
            auto back = f.parse(c.text);
            ASSERT_TRUE(back) << c.pattern;
            // Compares texts and not moments, because a pattern can drop information: "HH:mm:ss"
            // loses the day, and patterns without "SSS" lose the quarter second.
            EXPECT_EQ(DateFormatter(c.pattern).format(*back), c.text);
        }
    }
    ScopedTimeZone tz("Asia/Shanghai");
    auto parsed = DateFormatter("yyyy-MM-dd HH:mm:ss").parse("2016-05-02 17:30:05");
    ASSERT_TRUE(parsed);
    // 17:30:05 in Shanghai is 09:30:05 UTC, the moment of kWhen without its fraction.
    EXPECT_EQ(parsed->since1970, 1462181405.0);
}

TEST(DateFormatTest, WeekBasedYearDiffersAroundNewYear)
{
    ScopedTimeZone tz("UTC");
    // Tuesday 2024-12-31 lies in the week of 2025-01-01; Friday 2021-01-01
    // lies in week 1 of 2021; Saturday 2022-12-31 stays in 2022.
    struct Case {
        double since1970;
        const char* week;
        const char* calendar;
    } cases[] = {
        {1735646400, "20241231", "20241231"},
        {1735646400, "2025", "2024"},
        {1609502400, "2021", "2021"},
        {1672488000, "2022", "2022"},
    };
    for (const auto& c : cases) {
        // The length of the expected text picks the pattern. Eight characters check the day itself
        // with "yyyyMMdd"; four compare "YYYY" with "yyyy", which differ for 2024-12-31: 2025
        // against 2024.
        std::string pattern = std::strlen(c.week) == 8 ? "yyyyMMdd" : "YYYY";
        std::string calendarPattern = std::strlen(c.week) == 8 ? "yyyyMMdd" : "yyyy";
        EXPECT_EQ(DateFormatter(pattern).format(Date{c.since1970}), c.week);
        EXPECT_EQ(DateFormatter(calendarPattern).format(Date{c.since1970}), c.calendar);
    }
    // The subscription id: "YYYYMMddHHmmss" without its first four characters.
    std::string id = DateFormatter("YYYYMMddHHmmss").format(kWhen).substr(4);
    EXPECT_EQ(id, "0502093005");
}

TEST(DateFormatTest, ParseRefusesWhatDoesNotFit)
{
    ScopedTimeZone tz("UTC");
    DateFormatter f("yyyy-MM-dd HH:mm:ss");
    // An empty text, a missing time, month 13, 30 February, hour 24, trailing text and wrong
    // separators. Values out of range must be refused, not carried over into the next month or
    // day.
    for (const char* bad : {"", "2016-05-02", "2016-13-02 00:00:00", "2016-02-30 00:00:00", "2016-05-02 24:00:00",
                            "2016-05-02 09:30:05 extra", "2016/05/02 09:30:05"})
        EXPECT_FALSE(f.parse(bad)) << bad;
    // Thirteen digits for a pattern of fourteen: the seconds are left with a single digit.
    EXPECT_FALSE(DateFormatter("yyyyMMddHHmmss").parse("2016050209300"));
}

TEST(DateFormatTest, CalendarComponents)
{
    ScopedTimeZone tz("Asia/Shanghai");
    DateComponents c = Calendar::components(kWhen);
    EXPECT_EQ(c.year, 2016);
    EXPECT_EQ(c.month, 5);
    EXPECT_EQ(c.day, 2);
    EXPECT_EQ(c.hour, 17);
    EXPECT_EQ(c.second, 5);
    EXPECT_EQ(c.weekday, 2);  // Monday
    // A quarter has an exact binary form, so the nanoseconds can be compared without a tolerance.
    EXPECT_EQ(c.nanosecond, 250000000);
    c.hour = 0;
    c.minute = 0;
    c.second = 0;
    c.nanosecond = 0;
    // With the time fields cleared, the components mean midnight in Shanghai, which is 16:00 UTC
    // on the day before.
    auto midnight = Calendar::date(c);
    ASSERT_TRUE(midnight);
    EXPECT_EQ(midnight->since1970, 1462118400.0);
    // April has 30 days; the calendar must refuse the 31st and not roll it over to 1 May.
    c.day = 31;
    c.month = 4;
    EXPECT_FALSE(Calendar::date(c));
}

TEST(DateFormatTest, UuidTextsAreCanonicalAndFresh)
{
    // Upper-case hex with the version digit 4 and a variant digit from 8 to B, the form of a
    // random UUID.
    std::regex canonical("^[0-9A-F]{8}-[0-9A-F]{4}-4[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}$");
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string u = makeUuidString();
        EXPECT_TRUE(std::regex_match(u, canonical)) << u;
        seen.insert(u);
    }
    // The set swallows duplicates, so 100 entries mean that no text came twice.
    EXPECT_EQ(seen.size(), 100u);
}

}  // namespace
}  // namespace talvo::platform::foundation
