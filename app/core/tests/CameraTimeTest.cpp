// The player component's calendar times from and to the app's times, judged
// by python3's time module in pinned zones (daylight-saving change days
// included), and the way from a live camera back to its channel and names.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/Camera2Channel.h"
#include "app/core/MMPublicFun.h"
#include "app/core/QXPublicFun.h"
#include "app/core/tests/StoreFixture.h"
#include "components/player/PlatformCamera.h"

namespace talvo::app::test {
namespace {

using Talvo::Mobile::TimeInfo;

// Runs a Python program in the given zone over a file of input lines and gives back its output
// lines. Failures are recorded without stopping the test, so a caller must compare the count
// before it indexes the result.
std::vector<std::string> pythonLines(const std::string& program, const std::vector<std::string>& lines,
                                     const std::string& zone)
{
    talvo::test::TempDir dir("timeoracle");
    std::ostringstream in;
    for (const auto& l : lines) in << l << '\n';
    EXPECT_TRUE(talvo::test::writeFile(dir.file("in.txt"), in.str()));
    EXPECT_TRUE(talvo::test::writeFile(dir.file("p.py"), program));
    // TZ is set for the child process alone; the test's own zone is changed separately with
    // ScopedTimeZone, and both must name the same zone.
    auto r = talvo::test::runCommand("TZ=" + zone + " " + talvo::test::python3() + " " + dir.file("p.py") + " " +
                                     dir.file("in.txt"));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> out;
    std::istringstream s(r.output);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// Numbers are written without leading zeros, as Python's %d prints them: 1:30 on 31 March 2024 is
// "2024,3,31,1,30,0". The same text also serves as input to Python.
std::string fields(const TimeInfo& t)
{
    return std::to_string(t.year) + "," + std::to_string(t.month) + "," + std::to_string(t.day) + "," +
           std::to_string(t.hour) + "," + std::to_string(t.minute) + "," + std::to_string(t.second);
}

const char* const kZones[] = {"UTC", "Europe/Berlin", "America/New_York", "Asia/Shanghai", "Australia/Sydney"};

// Instants to calendar times: python's localtime gives the same fields,
// around the changes of 2024 (Europe: 31 March and 27 October; New York:
// 10 March and 3 November; Sydney: 7 April and 6 October).
TEST(TimeInfoConversions, InstantsAgreeWithPython)
{
    if (auto missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    // Neighbours such as 1711846799 and 1711846800 stand on both sides of a change: in Berlin the
    // clock goes from 01:59:59 to 03:00:00. The values ending in .75 and .5 check that part
    // seconds are dropped.
    const std::vector<double> instants = {
        0,          1711846799, 1711846800, 1711850400.75, 1729990799, 1729990800, 1729994400,
        1710053999, 1710054000, 1730613599, 1730613600,    1712419199, 1712419200, 1728143999,
        1728144000, 951825600,  2147483647, 1709251199.5,
    };
    std::vector<std::string> lines;
    for (double s : instants) lines.push_back(std::to_string(static_cast<long long>(std::floor(s))));
    const std::string program =
        "import sys, time\n"
        "for line in open(sys.argv[1]).read().split():\n"
        "    t = time.localtime(int(line))\n"
        "    print('%d,%d,%d,%d,%d,%d' % (t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec))\n";
    for (const char* zone : kZones) {
        talvo::test::ScopedTimeZone tz(zone);
        const auto want = pythonLines(program, lines, zone);
        ASSERT_EQ(want.size(), instants.size()) << zone;
        for (size_t i = 0; i < instants.size(); ++i) {
            SCOPED_TRACE(std::string(zone) + " " + lines[i]);
            EXPECT_EQ(fields(*QXPublicFun::timeInfoConvertFromNSTime(instants[i])), want[i]);
            EXPECT_EQ(fields(*QXPublicFun::timeInfoConvertFromNSDate(platform::foundation::Date{instants[i]})),
                      want[i]);
            // And back: the same whole seconds (no instant here falls in a
            // repeated hour).
            const auto back = QXPublicFun::nsTimeConvertFromTimeInfo(*QXPublicFun::timeInfoConvertFromNSTime(instants[i]));
            // When clocks go back, an hour comes twice: in New York 1730613600 reads 01:00:00, and
            // so does the instant 3600 seconds earlier, so the fields cannot tell which was meant.
            // The zone and instant pairs listed here skip the way back; their forward conversion
            // was compared above.
            if (!(std::string(zone) == "Europe/Berlin" && (instants[i] == 1729990800 || instants[i] == 1729994400)) &&
                !(std::string(zone) == "America/New_York" && instants[i] == 1730613600) &&
                !(std::string(zone) == "Australia/Sydney" && instants[i] == 1712419200))
                EXPECT_EQ(back, std::floor(instants[i]));
        }
    }
}

// Calendar times to seconds since 1970: python's mktime agrees; fields that
// name no date give 0; the app's record and the network time carry the
// same fields.
TEST(TimeInfoConversions, FieldsAgreeWithPython)
{
    if (auto missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    // No row falls in an hour that one of the zones skips or repeats, so every row names a single
    // instant in each zone. Rows such as 01:59:59 and 03:00:00 on 10 March lie just beside New
    // York's missing hour.
    const std::vector<std::vector<int>> times = {
        {2024, 3, 31, 1, 30, 0}, {2024, 3, 31, 3, 30, 0},   {2024, 10, 27, 1, 30, 0}, {2024, 10, 27, 3, 30, 0},
        {2024, 3, 10, 1, 59, 59}, {2024, 3, 10, 3, 0, 0},   {2024, 11, 3, 3, 0, 0},   {2024, 4, 7, 4, 0, 0},
        {2024, 10, 6, 3, 0, 0},  {2000, 1, 1, 0, 0, 0},     {2038, 1, 19, 3, 14, 7},  {2024, 2, 29, 23, 59, 59},
    };
    std::vector<std::string> lines;
    std::vector<TimeInfo> infos;
    for (const auto& t : times) {
        TimeInfo i;
        i.year = t[0];
        i.month = t[1];
        i.day = t[2];
        i.hour = t[3];
        i.minute = t[4];
        i.second = t[5];
        infos.push_back(i);
        lines.push_back(fields(i));
    }
    // The last three values are weekday, day of the year and the daylight-saving flag; -1 leaves
    // it to mktime to work out the flag from the zone.
    const std::string program =
        "import sys, time\n"
        "for line in open(sys.argv[1]).read().split():\n"
        "    y, mo, d, h, mi, s = map(int, line.split(','))\n"
        "    print(int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1))))\n";
    for (const char* zone : kZones) {
        talvo::test::ScopedTimeZone tz(zone);
        const auto want = pythonLines(program, lines, zone);
        ASSERT_EQ(want.size(), infos.size()) << zone;
        for (size_t i = 0; i < infos.size(); ++i)
            EXPECT_EQ(static_cast<long long>(QXPublicFun::nsTimeConvertFromTimeInfo(infos[i])), std::stoll(want[i]))
                << zone << " " << lines[i];
    }
    talvo::test::ScopedTimeZone tz("Europe/Berlin");
    // One field is wrong at a time: month 13 first, then month 3 again with day -1. The result is
    // 0, where C's mktime would carry month 13 over into the next year.
    TimeInfo bad = infos[0];
    bad.month = 13;
    EXPECT_EQ(QXPublicFun::nsTimeConvertFromTimeInfo(bad), 0);
    bad.month = 3;
    bad.day = -1;
    EXPECT_EQ(QXPublicFun::nsTimeConvertFromTimeInfo(bad), 0);

    const AVTime av{2024, 10, 27, 3, 30, 15, 640};
    const auto fromAv = QXPublicFun::timeInfoConvertFromAVTime(av);
    EXPECT_EQ(fields(*fromAv), "2024,10,27,3,30,15");
    const auto net = QXPublicFun::netTimeConvertFromTimeInfo(*fromAv);
    EXPECT_EQ(net->dwYear, 2024u);
    EXPECT_EQ(net->dwMonth, 10u);
    EXPECT_EQ(net->dwDay, 27u);
    EXPECT_EQ(net->dwHour, 3u);
    EXPECT_EQ(net->dwMinute, 30u);
    EXPECT_EQ(net->dwSecond, 15u);
    // The two routes to seconds, through the network time and straight from the fields, must meet.
    EXPECT_EQ(QXPublicFun::nsTimeConvertFromNetTime(net.get()), QXPublicFun::nsTimeConvertFromTimeInfo(*fromAv));
}

class CameraChannelTest : public StoreTest {
protected:
    // The camera is given login data and not the device object, so the way back to a channel needs
    // the configured device list.
    std::shared_ptr<Talvo::Mobile::DirectRTCamera> camera(const QXDevice& d, int channel, int streamType)
    {
        auto c = std::make_shared<Talvo::Mobile::DirectRTCamera>();
        c->loginDeviceInfo = MMPublicFun::getLoginDevice(d);
        c->channel = channel;
        c->streamType = streamType;
        return c;
    }
    // A device with channels 0 to 7 and the multi-picture channels -1 (of 4)
    // to -3.
    std::shared_ptr<QXDevice> listed()
    {
        auto d = makeDevice("yard", 8, "x");
        for (int i = 1; i <= 3; ++i) {
            auto c = std::make_shared<QXChannel>();
            c->m_nChannel = -i;
            c->m_nZeroChannelSize = 4;
            c->m_pDevice = d;
            c->m_szName = "multi-" + std::to_string(i);
            d->m_Channels.push_back(c);
        }
        // Lookups go through this list; once a test clears it, the same camera maps to nothing.
        config().pDevicesArray_.push_back(d);
        return d;
    }
};

TEST_F(CameraChannelTest, CamerasMapBackToTheirChannels)
{
    auto d = listed();
    struct Case {
        int channel;
        int streamType;
        int expected;  // INT32_MIN: none
    };
    // With stream type 7 the negative rows fit size / 4 - 1, rounded down: -12 gives 2, -10 gives
    // 1, -4 gives 0 and -1 gives -1. With type 10 the divisor that fits is 16: -48 gives 2 and 0
    // gives -1. -40 with type 7 gives 9, which the device lacks, as it lacks plain channel 9.
    const Case cases[] = {
        {-12, 7, 2}, {-48, 10, 2}, {-10, 7, 1}, {3, 2, 3}, {5, 3, 5}, {-4, 7, 0}, {-1, 7, -1},
        {0, 10, -1}, {-20, 7, 4}, {9, 2, INT32_MIN}, {-40, 7, INT32_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + "/" + std::to_string(c.streamType));
        const auto cam = camera(*d, c.channel, c.streamType);
        const auto channel = Camera2Channel::camera2channel(cam.get());
        // INT32_MIN is the marker for no channel because -1 is a real result.
        if (c.expected == INT32_MIN) {
            EXPECT_EQ(channel, nullptr);
            EXPECT_FALSE(Camera2Channel::isZeroCamera(cam.get()));
            continue;
        }
        ASSERT_NE(channel, nullptr);
        EXPECT_EQ(channel->m_nChannel, c.expected);
        EXPECT_EQ(channel->m_pDevice, d);
        EXPECT_EQ(Camera2Channel::isZeroCamera(cam.get()), c.expected < 0);
    }
    EXPECT_EQ(Camera2Channel::camera2channel(nullptr), nullptr);
    EXPECT_FALSE(Camera2Channel::isZeroCamera(nullptr));
    Talvo::Mobile::FileCamera file;
    // A file camera has no device channel, so it maps to null just as a null pointer does.
    EXPECT_EQ(Camera2Channel::camera2channel(&file), nullptr);

    // A multi-picture camera of a deleted device: no channel, not multi-picture.
    const auto zero = camera(*d, -1, 7);
    // Checked first so that the false below comes from the emptied list and not from the camera
    // itself.
    ASSERT_TRUE(Camera2Channel::isZeroCamera(zero.get()));
    config().pDevicesArray_.clear();
    EXPECT_EQ(Camera2Channel::camera2channel(zero.get()), nullptr);
    EXPECT_FALSE(Camera2Channel::isZeroCamera(zero.get()));
}

TEST_F(CameraChannelTest, NamesOfACamera)
{
    auto d = listed();
    std::vector<std::pair<std::string, std::string>> got;
    // Each call must report exactly once, even for a null camera, or the list below would not
    // match.
    auto note = [&](const std::string& device, const std::string& channel) { got.emplace_back(device, channel); };
    QXPublicFun::getDeviceNameInfo(note, camera(*d, 2, 3).get());
    QXPublicFun::getDeviceNameInfo(note, camera(*d, 30, 3).get());
    QXPublicFun::getDeviceNameInfo(note, nullptr);
    const auto gone = camera(*d, 1, 3);
    config().pDevicesArray_.clear();
    QXPublicFun::getDeviceNameInfo(note, gone.get());
    // Channel 30 keeps its device name and loses the channel name alone. The device fallback is
    // spelled "unkown" and is compared letter for letter.
    const std::vector<std::pair<std::string, std::string>> want = {
        {"yard", "yard-2"}, {"yard", "unknown"}, {"unkown", "unknown"}, {"unkown", "unknown"}};
    EXPECT_EQ(got, want);
}

}  // namespace
}  // namespace talvo::app::test
