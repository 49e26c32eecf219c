/*
 * Checks the time code against hand-worked values, gmtime and Python's zoneinfo, from the raw tick
 * count up to setting the system clock. Three things are replaceable so that results do not depend
 * on the machine: the tick source, the process time zone and the step that sets the clock. The
 * fakes talk to the tests through globals, so a test has to set these before the call under test,
 * and the SetTimeTest fixture resets its own before each test. Conversion tests hold a scoped time
 * zone for as long as they call time_to_utc, since the result depends on it.
 */
#include "base/Infra3/Time.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/Infra3/Thread.h"
#include "tools/testsupport/TestSupport.h"

using Talvo::Infra::CThread;
using Talvo::Infra::CTime;
using Talvo::Infra::SystemTime;
using Talvo::Infra::normalize_time;
using Talvo::Infra::time_to_utc;
namespace Detail = Talvo::Infra::Detail;

namespace {

// ---------------------------------------------------------------------------
// Millisecond clock

long g_fakeTicks = 0;
// Stands in for the system's tick counter: a test stores the next count in g_fakeTicks, and -1
// plays a failing read.
long fakeSource() { return g_fakeTicks; }

TEST(TickClockTest, CarriesWrapAndIgnoresFailedAndLateReads) {
    // At 100 ticks a second one tick is 10 ms, which is the factor 10 in the expectations below.
    Detail::CTickClock clock(&fakeSource, 100);
    g_fakeTicks = 1000;
    // The first read lifts a count below 2^31 - 1 above 2^32.
    const uint64_t first = clock.milliSeconds();
    EXPECT_EQ(first, 10 * (1000 + 0x100000000ULL));

    g_fakeTicks = 1005;
    EXPECT_EQ(clock.milliSeconds() - first, 50u);

    g_fakeTicks = -1;  // failing read: previous value
    EXPECT_EQ(clock.milliSeconds() - first, 50u);

    // Walk the 32-bit count up to its wrap in steps below 2^31.
    uint64_t prev = clock.milliSeconds();
    // The steps from 1005 are just under 0x70000000, then 0x70000000, then 0x1FFFFFF0. Each stays
    // below 2^31, so it counts as forward movement; a larger step would look like a read from
    // behind.
    for (long t : {0x70000000L, 0xE0000000L, 0xFFFFFFF0L}) {
        g_fakeTicks = t;
        const uint64_t v = clock.milliSeconds();
        EXPECT_GT(v, prev);
        prev = v;
    }
    // Modulo 2^32, 0x10 - 0xFFFFFFF0 is 0x20, so 32 ticks or 320 ms have passed although the raw
    // count fell.
    g_fakeTicks = 0x10;  // wrapped: 0x20 ticks later
    EXPECT_EQ(clock.milliSeconds() - prev, 10u * 0x20);
    prev = clock.milliSeconds();

    // A read a tick behind the stored count (another thread stored a newer
    // one) is not a wrap: no jump of 2^32 ticks.
    g_fakeTicks = 0xF;
    EXPECT_EQ(clock.milliSeconds(), prev);
    // One tick past the stored 0x10, hence 10 ms: the late read has not disturbed the count.
    g_fakeTicks = 0x11;
    EXPECT_EQ(clock.milliSeconds() - prev, 10u);

    // Behind by the wrap exactly once more.
    EXPECT_EQ(clock.ticks() >> 32, 2u);
}

TEST(TickClockTest, FirstReadAboveStartCountKeepsIt) {
    Detail::CTickClock clock(&fakeSource, 100);
    // 0x90000000 is above 2^31 - 1, so this first read is used as it is, without the lift by 2^32
    // seen in the test before.
    g_fakeTicks = 0x90000000L;
    EXPECT_EQ(clock.milliSeconds(), 10ULL * 0x90000000ULL);
    g_fakeTicks = -1;
    EXPECT_EQ(clock.milliSeconds(), 10ULL * 0x90000000ULL);
}

TEST(TickClockTest, FailingFirstReadKeepsStartCount) {
    Detail::CTickClock clock(&fakeSource, 100);
    g_fakeTicks = -1;
    // A failing read repeats the previous count, and before any good read that is initialTicks.
    EXPECT_EQ(clock.milliSeconds(), 10ULL * Detail::CTickClock::initialTicks);
}

TEST(TickClockTest, TickRateScales) {
    g_fakeTicks = 0x90000000L;
    Detail::CTickClock c1000(&fakeSource, 1000);
    EXPECT_EQ(c1000.milliSeconds(), 0x90000000ULL);
    Detail::CTickClock c60(&fakeSource, 60);
    EXPECT_EQ(c60.milliSeconds(), 16ULL * 0x90000000ULL);  // 1000 / 60 truncated first
    // For rates above 1000, 1000 / rate would truncate to 0, so the count itself has to be
    // divided: the 2000 extra ticks at 2000 a second give the 1000 ms expected below.
    g_fakeTicks = 0x90000000L + 2000;
    Detail::CTickClock c2000(&fakeSource, 2000);
    EXPECT_EQ(c2000.milliSeconds(), 0x90000000ULL / 2 + 1000);
}

TEST(ClockTest, MonotonicAcrossThreadsAndAdvancesWithSleep) {
    std::atomic<bool> bad{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < 4; ++i) {
        threads.emplace_back([&] {
            uint64_t prev = CTime::getCurrentMilliSecond();
            // Each thread compares only with its own previous reading, so no order between threads
            // is assumed. What is tested is that updates by the other threads never make a later
            // reading smaller.
            for (int n = 0; n < 20000; ++n) {
                const uint64_t v = CTime::getCurrentMilliSecond();
                if (v < prev) bad = true;
                prev = v;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_FALSE(bad.load());

    const uint64_t a = CTime::getCurrentMilliSecond();
    // With ticks of 10 ms, a sleep of 50 ms may show as little as 50 - 2 * 10 = 30 ms.
    CThread::sleep(50);
    const uint64_t b = CTime::getCurrentMilliSecond();
    // One tick of resolution at each end.
    EXPECT_GE(b - a, 30u);
    // Read after b, so in whole milliseconds it may not be lower. This holds only while both
    // functions count from the same origin.
    EXPECT_EQ(CTime::getCurrentMicroSecond() / 1000 >= b, true);
}

// ---------------------------------------------------------------------------
// normalize_time

struct NormCase {
    // Fields run year, month, day, wday, hour, minute, second. The wday given here has no
    // influence, as normalize_time works it out anew.
    SystemTime in;
    SystemTime out;  // wday of out is checked
};

TEST(NormalizeTimeTest, ClampsFields) {
    // Values out of range are clamped, not carried over. The day is limited by the length of the
    // month in the already clamped year, so 2023-02-29 becomes the 28th. An hour above 23 moves
    // the whole time to 23:59:59, whereas a minute of 75 becomes 59 and leaves the second at 30.
    const NormCase cases[] = {
        {{2023, 2, 30, 0, 25, 10, 10}, {2023, 2, 28, 2, 23, 59, 59}},
        {{2024, 2, 29, 0, 12, 0, 0}, {2024, 2, 29, 4, 12, 0, 0}},
        {{2023, 2, 29, 0, 12, 0, 0}, {2023, 2, 28, 2, 12, 0, 0}},
        {{2000, 2, 30, 0, 0, 0, 0}, {2000, 2, 29, 2, 0, 0, 0}},  // 2000 is a leap year
        {{1969, 12, 31, 0, 23, 59, 59}, {1970, 12, 31, 4, 23, 59, 59}},
        {{2040, 1, 1, 0, 0, 0, 0}, {2038, 1, 1, 5, 0, 0, 0}},
        {{1970, 1, 1, 0, 0, 0, 0}, {1970, 1, 1, 4, 0, 0, 0}},
        {{2020, 0, 0, 9, -1, -5, -7}, {2020, 1, 1, 3, 0, 0, 0}},
        {{2020, 13, 32, 9, 5, 60, 61}, {2020, 12, 31, 4, 5, 59, 59}},
        {{2021, 4, 31, 9, 24, 0, 0}, {2021, 4, 30, 5, 23, 59, 59}},
        {{2021, 6, 15, 9, 10, 75, 30}, {2021, 6, 15, 2, 10, 59, 30}},
    };
    for (const NormCase& c : cases) {
        // normalize_time changes its argument, so it works on a copy and the trace can still print
        // the input.
        SystemTime t = c.in;
        normalize_time(t);
        SCOPED_TRACE(testing::Message() << c.in.year << "-" << c.in.month << "-" << c.in.day << " " << c.in.hour);
        EXPECT_EQ(t.year, c.out.year);
        EXPECT_EQ(t.month, c.out.month);
        EXPECT_EQ(t.day, c.out.day);
        EXPECT_EQ(t.wday, c.out.wday);
        EXPECT_EQ(t.hour, c.out.hour);
        EXPECT_EQ(t.minute, c.out.minute);
        EXPECT_EQ(t.second, c.out.second);
    }
}

TEST(NormalizeTimeTest, WeekdayMatchesCalendarForEveryDay) {
    // Every day from 1970-01-01 to 2038-12-31, judged by gmtime.
    for (time_t t = 0; t < 2177452800; t += 86400) {
        struct tm g;
        ASSERT_NE(gmtime_r(&t, &g), nullptr);
        // A wday of -1 matches no real weekday, so the check fails if normalize_time leaves the
        // field alone.
        SystemTime s{g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, -1, 12, 0, 0};
        normalize_time(s);
        ASSERT_EQ(s.wday, g.tm_wday) << s.year << "-" << s.month << "-" << s.day;
        ASSERT_EQ(s.day, g.tm_mday);
    }
}

TEST(CTimeTest, ConstantsOrderingAndCurrentTime) {
    EXPECT_EQ(CTime::minTime.year, 2000);
    EXPECT_EQ(CTime::minTime.wday, 6);  // a Saturday
    EXPECT_EQ(CTime::maxTime.year, 2038);
    EXPECT_EQ(CTime::maxTime.wday, 5);  // a Friday
    EXPECT_STREQ(CTime::defaultFormat, "yyyy-MM-dd HH:mm:ss");

    CTime a(2020, 5, 6, 7, 8, 9);
    CTime b = a;
    b.wday = 0;  // ignored by the comparison
    EXPECT_FALSE(a < b);
    EXPECT_FALSE(b < a);
    EXPECT_TRUE(a == b);
    // Raising any one field by 1 must make the time later. The start value leaves room for that in
    // every field, so no sum goes out of range.
    int CTime::*fields[] = {&CTime::second, &CTime::minute, &CTime::hour, &CTime::day, &CTime::month,
                                  &CTime::year};
    for (auto f : fields) {
        CTime c = a;
        c.*f += 1;
        EXPECT_TRUE(a < c);
        EXPECT_FALSE(c < a);
    }
    // A later field loses to an earlier one.
    CTime d(2020, 5, 6, 23, 59, 59);
    // The day decides before the hour is looked at, although 23:59:59 is greater than 00:00:00 in
    // all three lower fields.
    CTime e(2020, 5, 7, 0, 0, 0);
    EXPECT_TRUE(d < e);

    // Tokyo is nine hours ahead of UTC, so mixing up local time and UTC would miss the
    // before/after bracket by 32400 seconds. The zone must be set before getCurrentTime and stay
    // set for time_to_utc.
    talvo::test::ScopedTimeZone tz("Asia/Tokyo");
    const time_t before = std::time(nullptr);
    const CTime now = CTime::getCurrentTime();
    const time_t after = std::time(nullptr);
    const int64_t utc = time_to_utc(now);
    EXPECT_GE(utc, before);
    EXPECT_LE(utc, after);
    SystemTime n = now;
    normalize_time(n);
    EXPECT_EQ(n.wday, now.wday);
}

// ---------------------------------------------------------------------------
// time_to_utc

TEST(TimeToUtcTest, UtcZoneEqualsUnixTimeForEveryDay) {
    talvo::test::ScopedTimeZone tz("UTC");
    EXPECT_EQ(time_to_utc(SystemTime{1970, 1, 1, 0, 0, 0, 0}), 0);
    int hour = 0;
    for (time_t t = 0; t < 2177452800; t += 86400) {
        struct tm g;
        gmtime_r(&t, &g);
        // 7 and 24 have no common factor, so 24 days in a row pass through all 24 hours. The first
        // day gets hour 7, minute 91 % 60 = 31 and second 203 % 60 = 23, which is 27083 seconds
        // after midnight.
        hour = (hour + 7) % 24;
        const int minute = (hour * 13) % 60;
        const int second = (hour * 29) % 60;
        SystemTime s{g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, 0, hour, minute, second};
        ASSERT_EQ(time_to_utc(s), static_cast<int64_t>(t) + hour * 3600 + minute * 60 + second)
            << s.year << "-" << s.month << "-" << s.day;
    }
}

TEST(TimeToUtcTest, ClampsLikeNormalizeWithoutChangingArgument) {
    talvo::test::ScopedTimeZone tz("UTC");
    // Clamps to 2023-02-28 23:59:59. The checks on copy show that time_to_utc does this without
    // writing to its argument.
    const SystemTime in{2023, 2, 30, 3, 25, 10, 10};
    SystemTime copy = in;
    const int64_t v = time_to_utc(copy);
    EXPECT_EQ(copy.day, 30);
    EXPECT_EQ(copy.hour, 25);
    SystemTime n = in;
    normalize_time(n);
    EXPECT_EQ(v, time_to_utc(n));
    // The year is raised to 1970 and the hour to 0, which lands exactly on the epoch.
    EXPECT_EQ(time_to_utc(SystemTime{1960, 1, 1, 0, -3, 0, 0}), 0);
    EXPECT_EQ(time_to_utc(SystemTime{2050, 12, 31, 0, 23, 59, 59}), time_to_utc(SystemTime{2038, 12, 31, 0, 23, 59, 59}));
}

struct LocalCase {
    int y, mo, d, h, mi, s;
};

// Writes one case per line as six numbers. The Python script unpacks exactly six values from each
// line, in this order, so both must change together.
std::string casesText(const std::vector<LocalCase>& cases) {
    std::ostringstream out;
    for (const LocalCase& c : cases) out << c.y << ' ' << c.mo << ' ' << c.d << ' ' << c.h << ' ' << c.mi << ' ' << c.s << '\n';
    return out.str();
}

// The instants of the given local times in a zone as computed by Python's
// zoneinfo (a repeated local time takes its earlier instant, fold=0).
std::vector<long long> pythonInstants(const char* zone, const std::vector<LocalCase>& cases,
                                      const talvo::test::TempDir& dir) {
    // The file name uses the address of the zone string, because a name such as Asia/Tokyo
    // contains a slash and would point into another folder.
    const std::string input = dir.file(std::string("in_") + std::to_string(reinterpret_cast<uintptr_t>(zone)));
    EXPECT_TRUE(talvo::test::writeFile(input, casesText(cases)));
    const std::string script =
        "import sys, datetime, zoneinfo\n"
        "z = zoneinfo.ZoneInfo(sys.argv[1])\n"
        "for line in open(sys.argv[2]):\n"
        "    y, mo, d, h, mi, s = map(int, line.split())\n"
        "    print(int(datetime.datetime(y, mo, d, h, mi, s, tzinfo=z).timestamp()))\n";
    const std::string scriptPath = dir.file("conv.py");
    EXPECT_TRUE(talvo::test::writeFile(scriptPath, script));
    const auto r = talvo::test::runCommand(talvo::test::python3() + " " + scriptPath + " " + zone + " " + input);
    // EXPECT and not ASSERT, since gtest's ASSERT macros return without a value and cannot be used
    // in a function that returns one. After a failure the result may be too short, which the
    // caller has to check.
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<long long> out;
    std::istringstream in(r.output);
    long long v;
    while (in >> v) out.push_back(v);
    return out;
}

TEST(TimeToUtcTest, MatchesZoneInfoInSeveralZones) {
    if (const std::string missing = talvo::test::missingPython("zoneinfo"); !missing.empty()) GTEST_SKIP() << missing;
    if (!talvo::test::fileExists("/usr/share/zoneinfo/Europe/Berlin")) GTEST_SKIP() << "tzdata is missing";
    // All cases run in every zone, so a time that is special in one is ordinary in another. For a
    // skipped time, zoneinfo with fold=0 applies the offset from before the change: Berlin's 02:30
    // on 2023-03-26 is taken at +1 and gives 01:30 UTC.
    std::vector<LocalCase> cases = {
        {1970, 1, 1, 0, 0, 0},     {1975, 6, 15, 12, 30, 0},  {1980, 4, 6, 1, 59, 59},
        {1996, 10, 27, 2, 30, 0},  {2000, 2, 29, 23, 59, 59}, {2000, 3, 1, 0, 0, 0},
        // Berlin: 2023-03-26 02:00 -> 03:00 (02:30 is skipped), 2023-10-29
        // 03:00 -> 02:00 (02:30 happens twice).
        {2023, 3, 26, 1, 59, 59},  {2023, 3, 26, 2, 30, 0},   {2023, 3, 26, 3, 0, 0},
        {2023, 10, 29, 1, 59, 59}, {2023, 10, 29, 2, 30, 0},  {2023, 10, 29, 3, 0, 0},
        // New York: 2023-03-12 02:00 -> 03:00, 2023-11-05 02:00 -> 01:00.
        {2023, 3, 12, 2, 15, 0},   {2023, 3, 12, 3, 15, 0},   {2023, 11, 5, 1, 30, 0},
        {2023, 11, 5, 2, 0, 0},    {2023, 7, 4, 12, 0, 0},    {2023, 12, 25, 18, 45, 5},
        {2037, 7, 1, 12, 0, 0},    {2038, 1, 19, 3, 14, 7},   {2038, 12, 31, 23, 59, 59},
    };
    // And one day of each month of a few years at varying hours.
    for (int y : {1971, 1988, 2004, 2019, 2031}) {
        // The day stays within 1 to 28 and so exists in every month. For m = 12 this gives day 9
        // at 12:24:12.
        for (int m = 1; m <= 12; ++m) cases.push_back({y, m, (m * 3) % 28 + 1, (m * 5) % 24, (m * 7) % 60, m});
    }
    talvo::test::TempDir dir("timeutc");
    for (const char* zone : {"UTC", "Asia/Tokyo", "America/New_York", "Europe/Berlin"}) {
        SCOPED_TRACE(zone);
        const std::vector<long long> expected = pythonInstants(zone, cases, dir);
        // Must stop here on a mismatch, because the loop below indexes expected by the position in
        // cases.
        ASSERT_EQ(expected.size(), cases.size());
        talvo::test::ScopedTimeZone tz(zone);
        for (size_t i = 0; i < cases.size(); ++i) {
            const LocalCase& c = cases[i];
            EXPECT_EQ(time_to_utc(SystemTime{c.y, c.mo, c.d, 0, c.h, c.mi, c.s}), expected[i])
                << c.y << "-" << c.mo << "-" << c.d << " " << c.h << ":" << c.mi << ":" << c.s;
        }
    }
}

// Local midnight comes earlier than UTC midnight in zones east of Greenwich, so the result may be
// negative: -32400 for Tokyo, 18000 for New York.
TEST(TimeToUtcTest, EpochIsZoneOffset) {
    {
        talvo::test::ScopedTimeZone tz("Asia/Tokyo");
        EXPECT_EQ(time_to_utc(SystemTime{1970, 1, 1, 0, 0, 0, 0}), -9 * 3600);
    }
    {
        talvo::test::ScopedTimeZone tz("America/New_York");
        EXPECT_EQ(time_to_utc(SystemTime{1970, 1, 1, 0, 0, 0, 0}), 5 * 3600);
    }
}

// ---------------------------------------------------------------------------
// setSysCurrentTimeEx (the real clock is never touched: the platform step is
// replaced in every test)

std::vector<int64_t> g_setCalls;
// What the fake reports: 1 when everything was set, 0 when the system clock was set but the
// hardware clock was not, -1 when the system clock refused.
int g_setResult = 1;
int fakeSetter(int64_t seconds) {
    g_setCalls.push_back(seconds);
    return g_setResult;
}

std::vector<CTime> g_hookCalls;
bool g_hookResult = true;
bool timeHook(const CTime& t) {
    g_hookCalls.push_back(t);
    return g_hookResult;
}

// Puts the recording setter in place of the real one for each test and restores the previous one
// afterwards. A test here must not bypass SetUp, or setSysCurrentTimeEx would reach the machine's
// clock.
class SetTimeTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_old = Detail::setClockSetter(&fakeSetter);
        g_setCalls.clear();
        g_hookCalls.clear();
        g_setResult = 1;
        g_hookResult = true;
        // A default-constructed hook means that none is installed.
        Talvo::Infra::setTimeSetHook(Talvo::Infra::TimeSetHook());
    }
    void TearDown() override {
        Talvo::Infra::setTimeSetHook(Talvo::Infra::TimeSetHook());
        Detail::setClockSetter(m_old);
    }
    // As a member it is in force before SetUp and until after TearDown, so the seconds written as
    // constants in the tests can be read as UTC.
    talvo::test::ScopedTimeZone m_tz{"UTC"};
    Detail::ClockSetter m_old = nullptr;
};

TEST_F(SetTimeTest, SetsClampedTimeWithoutHook) {
    const CTime t(2021, 3, 4, 5, 6, 7);
    std::string out = talvo::test::captureStdout([&] { EXPECT_TRUE(Talvo::Infra::setSysCurrentTime(t, 0)); });
    ASSERT_EQ(g_setCalls.size(), 1u);
    EXPECT_EQ(g_setCalls[0], time_to_utc(t));
    EXPECT_NE(out.find("CTime::setCurrentTime() success without callback function"), std::string::npos) << out;

    g_setCalls.clear();
    // The time is limited as a whole, not field by field: 1999-12-31 23:00 becomes 2000-01-01
    // 00:00:00, where raising only the year would give 2000-12-31. The next call is one second
    // over the upper limit.
    EXPECT_TRUE(Talvo::Infra::setSysCurrentTimeEx(CTime(1999, 12, 31, 23, 0, 0), 0));
    EXPECT_TRUE(Talvo::Infra::setSysCurrentTimeEx(CTime(2038, 1, 1, 0, 0, 1), 0));
    ASSERT_EQ(g_setCalls.size(), 2u);
    EXPECT_EQ(g_setCalls[0], 946684800);   // 2000-01-01 00:00:00
    EXPECT_EQ(g_setCalls[1], 2145916800);  // 2038-01-01 00:00:00
}

TEST_F(SetTimeTest, ToleranceKeepsClockThatIsCloseEnough) {
    const CTime now = CTime::getCurrentTime();
    // False here means that nothing had to be done, not that setting failed; the empty call list
    // tells the two apart.
    EXPECT_FALSE(Talvo::Infra::setSysCurrentTimeEx(now, 3600));
    EXPECT_TRUE(g_setCalls.empty());
    // Far off: set.
    const CTime far(2001, 1, 1, 0, 0, 0);
    EXPECT_TRUE(Talvo::Infra::setSysCurrentTimeEx(far, 3600));
    EXPECT_EQ(g_setCalls.size(), 1u);
}

TEST_F(SetTimeTest, FailuresAndHook) {
    const CTime t(2022, 8, 9, 10, 11, 12);
    Talvo::Infra::setTimeSetHook(Talvo::Infra::TimeSetHook(&timeHook));

    // The system clock refuses: failure, hook not told.
    g_setResult = -1;
    EXPECT_FALSE(Talvo::Infra::setSysCurrentTimeEx(t, 0));
    EXPECT_TRUE(g_hookCalls.empty());

    // Clock set, no hardware clock: warned, still success.
    g_setResult = 0;
    // A result of 0 counts as set, so the hook is still called; only the negative result above
    // stops before it.
    std::string out = talvo::test::captureStdout([&] { EXPECT_TRUE(Talvo::Infra::setSysCurrentTimeEx(t, 0)); });
    EXPECT_NE(out.find("CTime::setCurrentTime() rtc failed"), std::string::npos) << out;
    ASSERT_EQ(g_hookCalls.size(), 1u);
    EXPECT_TRUE(g_hookCalls[0] == t);

    // The hook refuses: failure reported.
    g_setResult = 1;
    g_hookResult = false;
    // The setter runs before the hook, so false here does not mean that the clock was left
    // unchanged.
    out = talvo::test::captureStdout([&] { EXPECT_FALSE(Talvo::Infra::setSysCurrentTimeEx(t, 0)); });
    EXPECT_NE(out.find("CTime::setCurrentTime()  callback function failed"), std::string::npos) << out;
    // One call from the case without a hardware clock and one from this refusal.
    EXPECT_EQ(g_hookCalls.size(), 2u);

    // Removing the hook returns the installed one.
    const Talvo::Infra::TimeSetHook old = Talvo::Infra::setTimeSetHook(Talvo::Infra::TimeSetHook());
    // Hooks made from the same function compare equal, which is how the returned one is
    // recognised.
    EXPECT_TRUE(old == Talvo::Infra::TimeSetHook(&timeHook));
}

}  // namespace
