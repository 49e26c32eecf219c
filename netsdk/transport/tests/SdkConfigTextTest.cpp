/*
 * Checks the helpers that turn device settings and times into text or numbers and back. The time
 * tests compare results with a Python script, run once per test, whose printed lines are read back
 * in the order the cases were generated, so both loops must keep one order. The configuration
 * tests mostly build a record into text, compare it byte for byte, parse it again, then probe
 * lengths, field counts and null input. Text lengths travel beside the pointers, so many cases
 * pass a length that is zero, negative or shorter than the text. The address tests read the
 * machine's real interfaces or a temporary network namespace.
 */
#include "netsdk/transport/platform/SdkConfigText.h"

#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace {

using talvo::test::ScopedTimeZone;
using talvo::test::runCommand;

// Leaves out-of-range values as given, so the tests can also make impossible times such as month 0
// or hour 99. Omitted time fields mean midnight.
NET_TIME T(uint32_t y, uint32_t mo, uint32_t d, uint32_t h = 0, uint32_t mi = 0, uint32_t s = 0)
{
    return NET_TIME{y, mo, d, h, mi, s};
}

// Uses the same layout as the strftime pattern in the Python script below, zero padding included,
// so results can be compared as plain strings.
std::string str(const NET_TIME& t)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", t.dwYear, t.dwMonth, t.dwDay, t.dwHour,
                  t.dwMinute, t.dwSecond);
    return buf;
}

TEST(SdkTimeTest, Comparisons)
{
    NET_TIME a = T(2024, 5, 1, 10, 0, 0);
    NET_TIME b = T(2024, 5, 1, 10, 0, 1);
    EXPECT_TRUE(b > a);
    EXPECT_TRUE(a < b);
    EXPECT_TRUE(a <= b);
    EXPECT_FALSE(a >= b);
    EXPECT_TRUE(a >= a);
    EXPECT_FALSE(a > a);
    // The later date has the smaller time of day, so this fails if the hours are compared before
    // the day.
    NET_TIME laterDate = T(2024, 5, 2, 0, 0, 0);
    NET_TIME lateTime = T(2024, 5, 1, 23, 59, 59);
    EXPECT_TRUE(laterDate > lateTime);
    EXPECT_TRUE(IsTimeValid(a, b));
    // Month 0 makes a time invalid, yet the next line accepts 99:99:99: the time of day in the
    // first argument is not range-checked.
    EXPECT_FALSE(IsTimeValid(a, T(2024, 0, 1)));
    EXPECT_TRUE(IsTimeValid(T(2024, 1, 1, 99, 99, 99), a));

    // Hour 24 stands for the end of the day and compares equal to 23:59:59. Equality is shown by
    // >= holding in both directions, and 23:59:58 is already smaller.
    qxtime q24{};
    q24.year = 24;
    q24.month = 5;
    q24.day = 1;
    q24.hour = 24;
    qxtime end{};
    end.year = 24;
    end.month = 5;
    end.day = 1;
    end.hour = 23;
    end.minute = 59;
    end.second = 59;
    EXPECT_TRUE(q24 >= end);
    EXPECT_TRUE(end >= q24);
    qxtime before = end;
    before.second = 58;
    EXPECT_FALSE(before >= q24);
    // The bit positions of the packed form.
    uint32_t raw = 0;
    std::memcpy(&raw, &end, 4);
    // The widths are 6, 4, 5, 5, 6 and 6 bits from the year down to the second, 32 in all. The
    // year is held as two digits (24 for 2024), since six bits reach only 63.
    EXPECT_EQ(raw, (24u << 26) | (5u << 22) | (1u << 17) | (23u << 12) | (59u << 6) | 59u);
}

TEST(SdkTimeTest, SeekTimeCarriesThroughMonthsAndYears)
{
    // One second reaches midnight and the other 00:00:01. 2024 is a leap year, so the day becomes
    // 29 February, while the same step in 2023 lands on 1 March.
    EXPECT_EQ(str(GetSeekTimeByOffsetTime(T(2024, 2, 28, 23, 59, 59), 2)), "2024-02-29 00:00:01");
    EXPECT_EQ(str(GetSeekTimeByOffsetTime(T(2023, 2, 28, 23, 59, 59), 2)), "2023-03-01 00:00:01");
    EXPECT_EQ(str(GetSeekTimeByOffsetTime(T(2023, 12, 31, 23, 0, 0), 3600)), "2024-01-01 00:00:00");
    // 1900 divides by 100 but not by 400, so it has no 29 February; 2000 divides by 400 and has
    // one. A plain divide-by-four rule would fail here.
    EXPECT_EQ(str(GetSeekTimeByOffsetTime(T(1900, 2, 28, 12, 0, 0), 86400)), "1900-03-01 12:00:00");
    EXPECT_EQ(str(GetSeekTimeByOffsetTime(T(2000, 2, 28, 12, 0, 0), 86400)), "2000-02-29 12:00:00");

    // Against python's calendar arithmetic for a spread of offsets.
    std::ostringstream script;
    script << "import datetime as d\n";
    std::vector<std::pair<NET_TIME, unsigned>> cases;
    const NET_TIME starts[] = {T(2023, 1, 31, 23, 59, 59), T(2024, 2, 29, 0, 0, 0), T(2019, 12, 31, 12, 30, 30)};
    // The offsets sit on the edges of a minute, an hour and a day, then 31 days (2678400) and 366
    // days (31622400). The last, 4000000000, is above 2147483647 and would turn negative in a
    // signed 32-bit integer.
    const unsigned offsets[] = {0u, 1u, 59u, 3600u, 86399u, 86400u, 2678400u, 31622400u, 123456789u, 4000000000u};
    for (const NET_TIME& s : starts) {
        for (unsigned o : offsets) {
            cases.emplace_back(s, o);
            script << "print((d.datetime(" << s.dwYear << "," << s.dwMonth << "," << s.dwDay << "," << s.dwHour << ","
                   << s.dwMinute << "," << s.dwSecond << ")+d.timedelta(seconds=" << o
                   << ")).strftime('%Y-%m-%d %H:%M:%S'))\n";
        }
    }
    talvo::test::TempDir dir("sdktime");
    ASSERT_TRUE(talvo::test::writeFile(dir.file("t.py"), script.str()));
    auto result = runCommand(talvo::test::python3() + " '" + dir.file("t.py") + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    // Each case takes one output line, so line n belongs to case n only while the script prints
    // exactly one line per case.
    for (const auto& [start, offset] : cases) {
        std::string expected;
        std::getline(lines, expected);
        EXPECT_EQ(str(GetSeekTimeByOffsetTime(start, offset)), expected) << str(start) << " + " << offset;
    }
}

// Seconds between two local times, judged by python's own time-zone database.
TEST(SdkTimeTest, OffsetTimeFollowsTheLocalZone)
{
    struct Case {
        NET_TIME from;
        NET_TIME to;
    };
    // Noon to noon is not always 86400 seconds. In Berlin the March pair spans 23 hours, 82800
    // seconds, and the October pair 25 hours, 90000 seconds; in UTC both give 86400.
    const Case cases[] = {
        {T(2024, 3, 30, 12, 0, 0), T(2024, 3, 31, 12, 0, 0)},   // spring forward in Europe
        {T(2024, 10, 26, 12, 0, 0), T(2024, 10, 27, 12, 0, 0)}, // fall back in Europe
        {T(2024, 3, 9, 12, 0, 0), T(2024, 3, 10, 12, 0, 0)},    // spring forward in America
        {T(2023, 12, 31, 23, 59, 0), T(2024, 1, 1, 0, 1, 0)},
        {T(2024, 1, 1, 0, 0, 10), T(2024, 1, 1, 0, 0, 0)},      // backwards wraps as unsigned
    };
    const char* zones[] = {"UTC", "Europe/Berlin", "America/New_York", "Asia/Kolkata", "Australia/Lord_Howe"};
    std::ostringstream script;
    script << "import datetime as d, zoneinfo as z\n";
    for (const char* zone : zones) {
        for (const Case& c : cases) {
            // Each time is turned into a timestamp before subtracting, because Python ignores
            // clock changes when it subtracts two datetimes sharing one tzinfo object. The modulo
            // maps a negative gap to its unsigned 32-bit form: -10 becomes 4294967286.
            script << "t=z.ZoneInfo('" << zone << "')\n"
                   << "a=d.datetime(" << c.from.dwYear << "," << c.from.dwMonth << "," << c.from.dwDay << ","
                   << c.from.dwHour << "," << c.from.dwMinute << "," << c.from.dwSecond << ",tzinfo=t).timestamp()\n"
                   << "b=d.datetime(" << c.to.dwYear << "," << c.to.dwMonth << "," << c.to.dwDay << "," << c.to.dwHour
                   << "," << c.to.dwMinute << "," << c.to.dwSecond << ",tzinfo=t).timestamp()\n"
                   << "print(int(b-a) % 2**32)\n";
        }
    }
    talvo::test::TempDir dir("sdkzone");
    ASSERT_TRUE(talvo::test::writeFile(dir.file("z.py"), script.str()));
    auto result = runCommand(talvo::test::python3() + " '" + dir.file("z.py") + "'");
    ASSERT_EQ(result.status, 0) << result.output;
    std::istringstream lines(result.output);
    for (const char* zone : zones) {
        // GetOffsetTime takes no zone argument, so the process's local zone has to be switched
        // before the cases of that zone run. The loops nest as in the script, zone outside and
        // case inside.
        ScopedTimeZone tz(zone);
        for (const Case& c : cases) {
            std::string expected;
            std::getline(lines, expected);
            EXPECT_EQ(std::to_string(GetOffsetTime(c.from, c.to)), expected)
                << zone << " " << str(c.from) << " -> " << str(c.to);
        }
    }
}

TEST(SdkConfigTextTest, ChannelNamesVersionAndAddresses)
{
    char names[64 * 2];
    std::memset(names, 0, sizeof names);
    const char text[] = "front&&back&&garden";
    // The buffer has two slots of 64 bytes, so the third name, "garden", is dropped and the result
    // counts only the names stored.
    EXPECT_EQ(ParseChannelNameBuf(text, static_cast<int>(std::strlen(text)), names, sizeof names), 2);
    EXPECT_STREQ(names, "front");
    EXPECT_STREQ(names + 64, "back");

    char big[64 * 4];
    std::memset(big, 0, sizeof big);
    std::string longName(100, 'n');
    std::string t2 = longName + "&&b&&";
    // The 100-character name is cut to 63 to leave room for its terminator. The separator at the
    // end opens a third, empty name, which is counted too.
    EXPECT_EQ(ParseChannelNameBuf(t2.c_str(), static_cast<int>(t2.size()), big, sizeof big), 3);
    EXPECT_EQ(std::string(big), std::string(63, 'n'));
    EXPECT_STREQ(big + 128, "");
    // Only the name and each slot's last byte are written: the caller
    // zero-fills the slots.
    std::memset(big, 'x', sizeof big);
    EXPECT_EQ(ParseChannelNameBuf("ab&&cd", 6, big, sizeof big), 2);
    EXPECT_EQ(std::string(big, 64), "ab" + std::string(61, 'x') + '\0');
    EXPECT_EQ(std::string(big + 64, 64), "cd" + std::string(61, 'x') + '\0');
    EXPECT_EQ(big[128], 'x');
    // A null text and a zero length are errors, but a negative length is accepted as a text
    // without names and gives 0.
    EXPECT_EQ(ParseChannelNameBuf(nullptr, 3, big, sizeof big), -1);
    EXPECT_EQ(ParseChannelNameBuf(text, 0, big, sizeof big), -1);
    EXPECT_EQ(ParseChannelNameBuf(text, -1, big, sizeof big), 0);

    unsigned v = 99;
    EXPECT_EQ(ParseVersionString("2.34", 4, &v), 0);
    // The major number goes into the upper 16 bits and the minor into the lower, so "2.34" becomes
    // 131072 + 34 = 131106. Anything from a second dot on is ignored, as "3.1.7" shows.
    EXPECT_EQ(v, (2u << 16) | 34u);
    EXPECT_EQ(ParseVersionString("3.1.7", 5, &v), 0);
    EXPECT_EQ(v, (3u << 16) | 1u);
    EXPECT_EQ(ParseVersionString("2.34", 3, &v), 0);  // only len bytes count
    EXPECT_EQ(v, (2u << 16) | 3u);
    // Without a dot the call still succeeds but yields 0, so callers cannot rely on the return
    // value alone to know that a version was found.
    EXPECT_EQ(ParseVersionString("234", 3, &v), 0);
    EXPECT_EQ(v, 0u);
    std::string longMajor = std::string(32, '1') + ".2";
    EXPECT_EQ(ParseVersionString(longMajor.c_str(), static_cast<int>(longMajor.size()), &v), -1);
    EXPECT_EQ(ParseVersionString("1.2", 0, &v), -1);

    unsigned ip = Str2Ip("10.0.0.1");
    EXPECT_EQ(ip & 0xFF, 10u);
    EXPECT_EQ(ip >> 24, 1u);
    // The longest dotted address has 15 characters, which with the terminator fills this buffer
    // exactly.
    char out[16];
    EXPECT_STREQ(Ip2Str(ip, out), "10.0.0.1");
    EXPECT_STREQ(Ip2Str(Str2Ip("192.168.255.7"), out), "192.168.255.7");
    // The expected value works out as 0x04030205: 5 | 1 is still 5, and the bytes above hold 2, 3
    // and 4.
    EXPECT_EQ(Str2Ip("1.2.3.4.5"), Str2Ip("5.2.3.4") | 1u);  // a fifth number wraps to the lowest byte
}

TEST(SdkConfigTextTest, ThreeGTimeSectionAndResultWords)
{
    QX_3G_TIMESECT sect;
    // The fill value makes untouched bytes visible: byEnable and byReserved must still hold 0xAA
    // after the parse, so the caller has to set them itself.
    std::memset(&sect, 0xAA, sizeof sect);
    const char* text = "8:30:0-17:45:59";
    EXPECT_EQ(Convert3GDateType(text, static_cast<int>(std::strlen(text)), &sect), 0);
    EXPECT_EQ(sect.byEnable, 0xAA);
    EXPECT_EQ(sect.byBeginHour, 8);
    EXPECT_EQ(sect.byBeginMin, 30);
    EXPECT_EQ(sect.byBeginSec, 0);
    EXPECT_EQ(sect.byEndHour, 17);
    EXPECT_EQ(sect.byEndMin, 45);
    EXPECT_EQ(sect.byEndSec, 59);
    EXPECT_EQ(sect.byReserved, 0xAA);
    QX_3G_TIMESECT before = sect;
    // Only four of the six numbers are present. The refusal must leave the whole record as it was,
    // which the byte comparison with the earlier copy proves.
    EXPECT_EQ(Convert3GDateType("8:30:0-17", 9, &sect), -1);
    EXPECT_EQ(0, std::memcmp(&before, &sect, sizeof sect));
    EXPECT_EQ(Convert3GDateType(text, 0, &sect), -1);

    EXPECT_EQ(ParseDynamicResponseCode("OK"), 0);
    // Words match without regard to case. An unknown word and a null pointer both give -1, so the
    // two cannot be told apart by the result.
    EXPECT_EQ(ParseDynamicResponseCode("previewopened"), 14);
    EXPECT_EQ(ParseDynamicResponseCode("CompressOpened"), 15);
    EXPECT_EQ(ParseDynamicResponseCode("Read_Limit"), 13);
    EXPECT_EQ(ParseDynamicResponseCode("Unknown"), -1);
    EXPECT_EQ(ParseDynamicResponseCode(nullptr), -1);
}

TEST(SdkConfigTextTest, RecordFilesSortStablyByStartTime)
{
    std::vector<NET_RECORDFILE_INFO> files(5);
    std::memset(files.data(), 0, files.size() * sizeof(NET_RECORDFILE_INFO));
    files[0].startTime = T(2024, 1, 2, 0, 0, 0);
    files[1].startTime = T(2024, 1, 1, 12, 0, 0);
    files[2].startTime = T(2024, 1, 2, 0, 0, 0);
    files[3].startTime = T(2023, 12, 31, 23, 59, 59);
    files[4].startTime = T(2024, 1, 1, 12, 0, 0);
    // The list points into the vector, so the vector must not grow while the list is in use.
    std::list<NET_RECORDFILE_INFO*> list;
    for (auto& f : files) {
        list.push_back(&f);
    }
    SortRecordFileList(list);
    std::vector<NET_RECORDFILE_INFO*> order(list.begin(), list.end());
    // Files 1 and 4 share a start time, as do 0 and 2; each pair must keep its original order.
    // Comparing pointers rather than times is what exposes a swap.
    std::vector<NET_RECORDFILE_INFO*> expected = {&files[3], &files[1], &files[4], &files[0], &files[2]};
    EXPECT_EQ(order, expected);
}

TEST(SdkConfigTextTest, LocalMacAddressMatchesTheSystem)
{
    macaddr_node_t mac;
    ASSERT_EQ(GetLocalMacAddr(&mac, nullptr), 0);
    char text[18];
    std::snprintf(text, sizeof text, "%02x:%02x:%02x:%02x:%02x:%02x", mac.addr[0], mac.addr[1], mac.addr[2],
                  mac.addr[3], mac.addr[4], mac.addr[5]);
    // Which interface gets picked depends on the machine, so the address only has to appear among
    // those of all interfaces. The kernel prints lower-case hex, hence the %02x format above.
    auto result = runCommand("cat /sys/class/net/*/address 2>/dev/null");
    if (std::string(text) == "00:00:00:00:00:00") {
        // No interface other than loopback: nothing to compare with.
        return;
    }
    EXPECT_NE(result.output.find(text), std::string::npos) << text << " not in " << result.output;
    EXPECT_EQ(GetLocalMacAddr(nullptr, nullptr), -1);
}

// In a namespace of its own holding only the loopback interface (whose
// 6-byte address is all zeros) and one interface of a known address, the
// address read is that interface's.
TEST(SdkConfigTextTest, LocalMacAddressPassesOverTheLoopback)
{
    // The process id keeps test runs going on at the same time from colliding on one namespace
    // name.
    const std::string ns = "sdkmac" + std::to_string(getpid());
    if (runCommand("ip netns add " + ns, true).status != 0) {
        GTEST_SKIP() << "cannot make a network namespace (needs root and the ip tool)";
    }
    // A pair of virtual ends, both given the one address.
    const std::string in = "ip -n " + ns + " link ";
    // A veth interface comes only in pairs. Giving both ends the same address makes the expected
    // result independent of which end is read.
    auto made = runCommand(in + "set lo up && " + in + "add m0 type veth peer name m1 && " + in +
                               "set m0 address 02:11:22:33:44:55 && " + in + "set m1 address 02:11:22:33:44:55",
                           true);
    macaddr_node_t mac{};
    // Starts at a value other than the 0 and -1 seen from GetLocalMacAddr, so a call that never
    // ran cannot pass for a result.
    int result = -2;
    bool entered = made.status == 0 && talvo::test::runInNamespace(ns, [&] { result = GetLocalMacAddr(&mac, nullptr); });
    // Deletion comes before the skip and the assertions, since each of those can leave the test
    // early and would otherwise leave the namespace behind.
    runCommand("ip netns del " + ns, true);
    if (made.status != 0) {
        GTEST_SKIP() << "cannot add a virtual interface: " << made.output;
    }
    ASSERT_TRUE(entered);
    EXPECT_EQ(result, 0);
    const unsigned char expected[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
    EXPECT_EQ(std::memcmp(mac.addr, expected, 6), 0);
}

QX_DDNS_SERVER_CFG server(uint32_t id, const char* protocol, const char* domain)
{
    QX_DDNS_SERVER_CFG s;
    // Clearing the whole record also zeroes padding and the bytes behind each string, which the
    // round-trip test needs because it compares records with memcmp.
    std::memset(&s, 0, sizeof s);
    s.dwId = id;
    s.byEnable = 1;
    std::strcpy(s.szProtocol, protocol);
    std::strcpy(s.szServerAddress, "ddns.example.org");
    s.dwPort = 8080;
    std::strcpy(s.szDomainName, domain);
    std::strcpy(s.szUserName, "user");
    std::strcpy(s.szPassword, "secret");
    std::strcpy(s.szExtra, "alias");
    s.dwKeepAlive = 300;
    s.byDefaultHost = 1;
    std::strcpy(s.szDefaultHostName, "host");
    std::strcpy(s.szEmail, "mail@example.org");
    return s;
}

TEST(SdkDdnsTest, BuildAndParseRoundTrip)
{
    QXDEV_MULTI_DDNS_CFG cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.dwServerCount = 2;
    cfg.stServers[0] = server(1, "NO-IP", "cam\xc3\xa9.example.org");
    cfg.stServers[1] = server(2, "Dyndns", "second.example.org");
    cfg.stServers[1].byDefaultHost = 0;
    char text[4000];
    // Goes in as the buffer's capacity and comes back as the length written, so it must be set
    // again before each build.
    int len = sizeof text;
    // The mask selects optional fields: 0x08 is the keep-alive time, and 0x10 and 0x20 come with
    // the mail address and default host. byDefaultHost is written as the word "Default" for 1 and
    // "Manual" for 0.
    ASSERT_EQ(BuildMultiDdnsString(&cfg, text, &len, 0x38), 0);
    std::string built(text, static_cast<std::size_t>(len));
    EXPECT_EQ(built,
              "1&&1&&NO-IP&&ddns.example.org&&8080&&cam\xc3\xa9.example.org&&user&&secret&&alias&&300&&"
              "mail@example.org&&Default&&host::"
              "2&&1&&Dyndns&&ddns.example.org&&8080&&second.example.org&&user&&secret&&alias&&300&&"
              "mail@example.org&&Manual&&host");

    // Deliberately not cleared: the memcmp checks below pass only if the parser itself zeroes what
    // it does not fill.
    QXDEV_MULTI_DDNS_CFG back;
    unsigned bits = 0;
    ASSERT_EQ(ParseMultiDdnsString(text, len, &back, &bits), 0);
    EXPECT_EQ(bits, 0x38u);
    EXPECT_EQ(back.dwSize, sizeof back);
    ASSERT_EQ(back.dwServerCount, 2u);
    EXPECT_EQ(0, std::memcmp(&back.stServers[0], &cfg.stServers[0], sizeof cfg.stServers[0]));
    EXPECT_EQ(0, std::memcmp(&back.stServers[1], &cfg.stServers[1], sizeof cfg.stServers[1]));

    // Only the mandatory fields.
    len = sizeof text;
    ASSERT_EQ(BuildMultiDdnsString(&cfg, text, &len, 0), 0);
    EXPECT_EQ(std::string(text, static_cast<std::size_t>(len)),
              "1&&1&&NO-IP&&ddns.example.org&&8080&&cam\xc3\xa9.example.org&&user&&secret&&alias::"
              "2&&1&&Dyndns&&ddns.example.org&&8080&&second.example.org&&user&&secret&&alias");

    QXDEV_MULTI_DDNS_CFG none;
    std::memset(&none, 0, sizeof none);
    len = 10;
    // With no servers a tiny buffer is enough: the call succeeds and reports length 0.
    EXPECT_EQ(BuildMultiDdnsString(&none, text, &len, 0x38), 0);
    EXPECT_EQ(len, 0);
    EXPECT_EQ(BuildMultiDdnsString(nullptr, text, &len, 0), -1);
}

// A server with every field full is longer than the old 400-byte work buffer:
// it is built whole, and a buffer that is too small is refused, not overrun.
TEST(SdkDdnsTest, LongServersAreBuiltWithinTheirBounds)
{
    QXDEV_MULTI_DDNS_CFG cfg;
    // Filling with 'z' leaves every text field without a terminator, so the builder has to stop at
    // each field's size instead of looking for a zero byte.
    std::memset(&cfg, 'z', sizeof cfg);
    cfg.dwSize = sizeof cfg;
    cfg.dwServerCount = 1;
    cfg.stServers[0].dwId = 4294967295u;
    cfg.stServers[0].byEnable = 255;
    cfg.stServers[0].dwPort = 4294967295u;
    cfg.stServers[0].dwKeepAlive = 4294967295u;
    std::vector<char> text(4000, '\0');
    int len = static_cast<int>(text.size());
    ASSERT_EQ(BuildMultiDdnsString(&cfg, text.data(), &len, 0x38), 0);
    EXPECT_GT(len, 800);
    EXPECT_LE(len, QX_DDNS_ITEM_MAX_LEN);

    std::vector<char> small(300, '\0');
    int itemLen = -5;
    // A single item takes its capacity as the last argument, unlike BuildMultiDdnsString, which
    // reads it from the length pointer.
    EXPECT_EQ(BuildDdnsItem(&cfg.stServers[0], small.data(), &itemLen, 0x38, static_cast<int>(small.size())), -1);
    len = 500;
    EXPECT_EQ(BuildMultiDdnsString(&cfg, text.data(), &len, 0x38), -1);
    // A refused build sets the length to 0, so a caller that ignores the result does not send a
    // partial text.
    EXPECT_EQ(len, 0);

    // A count beyond the array is held to ten servers.
    cfg.dwServerCount = 1000;
    len = 4000;
    std::vector<char> huge(20000, '\0');
    len = static_cast<int>(huge.size());
    EXPECT_EQ(BuildMultiDdnsString(&cfg, huge.data(), &len, 0), 0);
    EXPECT_LT(len, 10 * QX_DDNS_ITEM_MAX_LEN);
}

TEST(SdkDdnsTest, ParseLimitsAndLastField)
{
    QX_DDNS_SERVER_CFG item;
    unsigned bits = 99;
    std::memset(&item, 0, sizeof item);
    // The last field is kept only as field 8, 9 or 12.
    const char* eight = "1&&1&&T&&A&&80&&D&&U&&P&&alias";
    // Fields count from 0, so "alias" is field 8. The bits go from 99 to 0, which shows they are
    // rewritten even when no optional field is present.
    ASSERT_EQ(ParseDdnsItem(eight, static_cast<int>(std::strlen(eight)), &item, &bits), 0);
    EXPECT_STREQ(item.szExtra, "alias");
    EXPECT_EQ(bits, 0u);
    const char* seven = "1&&1&&T&&A&&80&&D&&U&&pw";
    std::memset(&item, 0, sizeof item);
    ASSERT_EQ(ParseDdnsItem(seven, static_cast<int>(std::strlen(seven)), &item, &bits), 0);
    // The password is field 7 and last here, so it is dropped although the call reports success.
    // It is kept as soon as another field follows.
    EXPECT_STREQ(item.szPassword, "");
    const char* nine = "1&&1&&T&&A&&80&&D&&U&&P&&X&&60";
    ASSERT_EQ(ParseDdnsItem(nine, static_cast<int>(std::strlen(nine)), &item, &bits), 0);
    EXPECT_EQ(item.dwKeepAlive, 60u);
    EXPECT_EQ(bits, 0x08u);
    const char* ten = "1&&1&&T&&A&&80&&D&&U&&P&&X&&60&&mail";
    ASSERT_EQ(ParseDdnsItem(ten, static_cast<int>(std::strlen(ten)), &item, &bits), 0);
    EXPECT_EQ(bits, 0x08u);  // a last field 10 is dropped
    // Now the mail address is followed by more fields and is kept, unlike in the text before.
    // "DEFAULT" matches in any case, "h" is field 12, and the two fields after it are ignored.
    const char* more = "1&&1&&T&&A&&80&&D&&U&&P&&X&&60&&mail&&DEFAULT&&h&&extra&&more";
    std::memset(&item, 0, sizeof item);
    ASSERT_EQ(ParseDdnsItem(more, static_cast<int>(std::strlen(more)), &item, &bits), 0);
    EXPECT_EQ(bits, 0x38u);
    EXPECT_EQ(item.byDefaultHost, 1);
    EXPECT_STREQ(item.szDefaultHostName, "h");
    EXPECT_STREQ(item.szEmail, "mail");

    std::string longType = "1&&1&&" + std::string(32, 't') + "&&A";
    // Overlong input is treated by field: a 32-character protocol or a 40-digit keep-alive time
    // refuses the item, while mail and host name are cut to 63 and 59 characters.
    EXPECT_EQ(ParseDdnsItem(longType.c_str(), static_cast<int>(longType.size()), &item, &bits), -1);
    std::string longMail = "1&&1&&T&&A&&80&&D&&U&&P&&X&&60&&" + std::string(100, 'm') + "&&Manual&&" +
                           std::string(100, 'h');
    ASSERT_EQ(ParseDdnsItem(longMail.c_str(), static_cast<int>(longMail.size()), &item, &bits), 0);
    EXPECT_EQ(std::string(item.szEmail), std::string(63, 'm'));
    EXPECT_EQ(std::string(item.szDefaultHostName), std::string(59, 'h'));
    EXPECT_EQ(item.byDefaultHost, 0);
    std::string longKeepAlive = "1&&1&&T&&A&&80&&D&&U&&P&&X&&" + std::string(40, '9') + "&&m";
    EXPECT_EQ(ParseDdnsItem(longKeepAlive.c_str(), static_cast<int>(longKeepAlive.size()), &item, &bits), -1);
    EXPECT_EQ(ParseDdnsItem(nine, 0, &item, &bits), -1);
    // A negative length counts as nothing to parse and succeeds, whereas a length of 0 is an
    // error.
    EXPECT_EQ(ParseDdnsItem(nine, -3, &item, &bits), 0);
    EXPECT_EQ(ParseDdnsItem(nullptr, 5, &item, &bits), -1);
}

TEST(SdkDdnsTest, MultiParseStopsAtTenAndRefusesEmptyServers)
{
    std::string one = "1&&1&&T&&A&&80&&D&&U&&P&&X";
    std::string eleven;
    for (int i = 0; i < 11; ++i) {
        if (i != 0) {
            eleven += "::";
        }
        eleven += one;
    }
    QXDEV_MULTI_DDNS_CFG cfg;
    unsigned bits = 0;
    EXPECT_EQ(ParseMultiDdnsString(eleven.c_str(), static_cast<int>(eleven.size()), &cfg, &bits), 0);
    // The eleventh server is ignored without an error, so success does not mean that the whole
    // text was taken.
    EXPECT_EQ(cfg.dwServerCount, 10u);
    std::string trailing = one + "::";
    // The closing separator announces a server that is empty, which is an error; the count still
    // tells how many were read before it.
    EXPECT_EQ(ParseMultiDdnsString(trailing.c_str(), static_cast<int>(trailing.size()), &cfg, &bits), -1);
    EXPECT_EQ(cfg.dwServerCount, 1u);
    EXPECT_EQ(ParseMultiDdnsString(trailing.c_str(), -1, &cfg, &bits), 0);
    // The count was 1 from the previous call, so 0 shows that the record is reset even when there
    // is nothing to parse.
    EXPECT_EQ(cfg.dwServerCount, 0u);
    EXPECT_EQ(cfg.dwSize, sizeof cfg);
}

TEST(SdkUrlTest, BuildAndParse)
{
    QXDEV_URL_CFG cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.byEnable = 1;
    cfg.nValue1 = -5;
    std::strcpy(cfg.szAddress, "192.168.100.200");
    cfg.wPort = 65535;
    cfg.nValue2 = 77;
    std::strcpy(cfg.szText1, "first");
    std::strcpy(cfg.szText2, "second");
    std::strcpy(cfg.szText3, "third");
    char out[QX_URL_CFG_MAX_LEN];
    int len = 0;
    ASSERT_EQ(BuildUrlCfgString(&cfg, out, &len), 0);
    // Ten fields are written, and fields 7 and 8, between the second and third text, are always
    // empty; that is why six colons stand in a row.
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)), "1::-5::192.168.100.200::65535::77::first::second::::::third");
    QXDEV_URL_CFG back;
    std::memset(&back, 0, sizeof back);
    ASSERT_EQ(ParseUrlCfgString(out, len, &back), 0);
    EXPECT_EQ(0, std::memcmp(&back, &cfg, sizeof cfg));
    // A null record gives this code, not the -1 that the other builders here return, so callers
    // should not test for -1 alone.
    EXPECT_EQ(BuildUrlCfgString(nullptr, out, &len), static_cast<int>(0x80000007));

    // A completely full record stays within the documented size.
    std::memset(&cfg, 'q', sizeof cfg);
    // Written as a subtraction because 2147483648 does not fit an int. With its sign this is the
    // longest an int can print, 11 characters.
    cfg.nValue1 = -2147483647 - 1;
    cfg.nValue2 = -2147483647 - 1;
    ASSERT_EQ(BuildUrlCfgString(&cfg, out, &len), 0);
    EXPECT_LE(len, QX_URL_CFG_MAX_LEN);

    const char* tooMany = "1::2::a::3::4::b::c::::::d::e";
    // Eleven fields, one more than the builder writes, are refused rather than cut off.
    EXPECT_EQ(ParseUrlCfgString(tooMany, static_cast<int>(std::strlen(tooMany)), &back), -1);
    // The address field holds 15 characters and a terminator, so 16 characters are one too many.
    std::string longAddr = "1::2::" + std::string(16, '1') + "::3";
    EXPECT_EQ(ParseUrlCfgString(longAddr.c_str(), static_cast<int>(longAddr.size()), &back), -1);
    std::memset(&back, 0, sizeof back);
    const char* shortText = "1::2::a::3";
    ASSERT_EQ(ParseUrlCfgString(shortText, static_cast<int>(std::strlen(shortText)), &back), 0);
    EXPECT_STREQ(back.szAddress, "a");
    EXPECT_EQ(back.wPort, 0);  // the last field 3 is dropped
}

TEST(SdkStrategyTest, TransferAndDownload)
{
    QXDEV_TRANSFER_STRATEGY_CFG t{};
    char out[64];
    int len = 0;
    t.byEnable = 1;
    t.nStrategy = 7;
    // The length is output only here: it enters as 0 and the build succeeds, so the caller must
    // supply a large enough buffer.
    ASSERT_EQ(BuildTransStrategyCfgString(&t, out, &len), 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)), "1::ImgQlty-First");
    t.nStrategy = 2;
    BuildTransStrategyCfgString(&t, out, &len);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)), "1::Auto");

    QXDEV_TRANSFER_STRATEGY_CFG p{};
    p.nStrategy = 9;
    EXPECT_EQ(ParseTransStrategyCfgString("1::fluency-first", 16, &p), 0);
    EXPECT_EQ(p.byEnable, 1);
    EXPECT_EQ(p.nStrategy, 1);
    EXPECT_EQ(ParseTransStrategyCfgString("0::Unknown::x", 13, &p), 0);
    EXPECT_EQ(p.byEnable, 0);
    // The enable flag has already changed to 0 at this point, so an unknown word leaves a partly
    // updated record, with a success result.
    EXPECT_EQ(p.nStrategy, 1);  // unknown word: unchanged
    p.byEnable = 1;
    EXPECT_EQ(ParseTransStrategyCfgString("0", 1, &p), 0);
    EXPECT_EQ(p.byEnable, 1);  // a single field is ignored
    std::string longWord = "1::" + std::string(32, 'x');
    EXPECT_EQ(ParseTransStrategyCfgString(longWord.c_str(), static_cast<int>(longWord.size()), &p), -1);
    EXPECT_EQ(BuildTransStrategyCfgString(nullptr, out, &len), -1);

    QXDEV_DOWNLOAD_STRATEGY_CFG d{};
    d.byEnable = 1;
    ASSERT_EQ(BuildDownloadStrategyCfgString(&d, out, &len), 0);
    EXPECT_EQ(std::string(out, static_cast<std::size_t>(len)), "1");
    EXPECT_EQ(ParseDownloadStrategyCfgString("0::1", 4, &d), 0);
    EXPECT_EQ(d.byEnable, 0);
    EXPECT_EQ(ParseDownloadStrategyCfgString("5", 1, &d), 0);
    // Any non-zero number switches the flag on and is stored as 1. Fields after the first have no
    // effect, as "0::1" shows.
    EXPECT_EQ(d.byEnable, 1);
    EXPECT_EQ(ParseDownloadStrategyCfgString("5", -1, &d), 0);
    // A negative length reads as an empty text and clears the flag with a success result, while
    // length 0 is refused.
    EXPECT_EQ(d.byEnable, 0);
    EXPECT_EQ(ParseDownloadStrategyCfgString("5", 0, &d), -1);
    std::string longFlag(40, '1');
    EXPECT_EQ(ParseDownloadStrategyCfgString(longFlag.c_str(), 40, &d), -1);
}

}  // namespace
