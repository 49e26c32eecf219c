/*
 * Checks the helpers of QXPublicFun, and QXMutex, against tables of cases and, for text cuts,
 * emoji removal and times, against python3 as an independent reference. For that the cases go out
 * one per line, a small program prints one line for each, and the lines are compared by index. The
 * TEST cases call the helpers directly, while the TEST_F ones use the fixture's window and clock
 * or its bundle to see what appears on the screen and which sounds start.
 */
#include <atomic>
#include <sstream>
#include <thread>

#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/core/tests/AppCoreFixture.h"
#include "platform/driver/ScreenDump.h"
#include "platform/foundation/Audio.h"
#include "platform/ui/Image.h"

namespace talvo::app::test {
namespace {

using PublicFunTest = AppCoreTest;

// Runs a python3 program on lines of input; its output lines.
std::vector<std::string> python(const std::string& program, const std::vector<std::string>& lines,
                                const std::string& env = "")
{
    // The program finds its input through sys.argv[1]. env goes straight in front of the
    // interpreter, so it has to end with a space, as in "TZ=UTC ". A failed run is recorded but
    // the output is still returned, which is why callers assert the number of lines before they
    // index into them.
    talvo::test::TempDir dir("pyoracle");
    std::ostringstream in;
    for (const auto& l : lines) in << l << '\n';
    EXPECT_TRUE(talvo::test::writeFile(dir.file("in.txt"), in.str()));
    EXPECT_TRUE(talvo::test::writeFile(dir.file("p.py"), program));
    auto r = talvo::test::runCommand(env + talvo::test::python3() + " " + dir.file("p.py") + " " + dir.file("in.txt"));
    EXPECT_EQ(r.status, 0) << r.output;
    std::vector<std::string> out;
    std::istringstream s(r.output);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

// Milliseconds are printed unpadded, so 250 ends in ".250" but 0 in ".0", as the expected texts
// have it.
std::string hms(const AVTime& t)
{
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d %02d:%02d:%02d.%d", t.nYear, t.nMonth, t.nDay, t.nHour, t.nMinute,
                  t.nSecond, t.nMillisecond);
    return b;
}

TEST(PushPlayback, PeriodStaysInTheEventsDay)
{
    struct Case {
        AVTime at;
        int pushTime;
        const char* begin;
        const char* end;
    };
    // The setting picks the reach on each side of the event: 1 and 3 give 15 s, 2 gives 30 s, 4
    // one minute, 8 two and 16 five. A side that would leave the day stops at its edge: 00:00:10
    // less 30 s becomes 00:00:00, and 23:59:50 plus 5 minutes becomes 23:59:59. The milliseconds
    // stay even when the begin is moved, hence 00:00:00.250.
    const Case cases[] = {
        {{2024, 5, 6, 0, 0, 10, 250}, 2, "2024-05-06 00:00:00.250", "2024-05-06 00:00:40.250"},
        {{2024, 5, 6, 23, 59, 50, 0}, 16, "2024-05-06 23:54:50.0", "2024-05-06 23:59:59.0"},
        {{2024, 5, 6, 12, 0, 0, 0}, 3, "2024-05-06 11:59:45.0", "2024-05-06 12:00:15.0"},
        {{2024, 5, 6, 12, 0, 0, 0}, 1, "2024-05-06 11:59:45.0", "2024-05-06 12:00:15.0"},
        {{2024, 5, 6, 12, 0, 0, 0}, 4, "2024-05-06 11:59:00.0", "2024-05-06 12:01:00.0"},
        {{2024, 5, 6, 12, 0, 0, 0}, 8, "2024-05-06 11:58:00.0", "2024-05-06 12:02:00.0"},
        {{2024, 5, 6, 0, 0, 16, 0}, 1, "2024-05-06 00:00:01.0", "2024-05-06 00:00:31.0"},
        {{2024, 5, 6, 0, 0, 15, 0}, 1, "2024-05-06 00:00:00.0", "2024-05-06 00:00:30.0"},  // 0 is below 1
    };
    for (const auto& c : cases) {
        QXEvent e;
        e.m_stTime = c.at;
        QXConfigration::shareInstance().setEmPushTime(c.pushTime);
        auto p = QXPublicFun::pushPlayBackTime(e);
        EXPECT_EQ(hms(p->beginAVTime), c.begin) << hms(c.at) << " " << c.pushTime;
        EXPECT_EQ(hms(p->endAVTime), c.end) << hms(c.at) << " " << c.pushTime;
    }
    // The push time was set on the shared instance; dropping it keeps the last case's value from
    // staying in memory for later tests.
    QXConfigration::resetShareInstance();
}

TEST(TextCuts, WholeCharactersUnderTheLimitDecodeStrictly)
{
    if (auto missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    std::string chinese;
    // Each character takes 3 bytes, so a limit of 16 bytes has room for five whole ones, which is
    // 15.
    for (int i = 0; i < 10; ++i) chinese += "\u76d1";
    EXPECT_EQ(QXPublicFun::subString(chinese, 16), chinese.substr(0, 15));
    // The emoji takes 4 bytes after the 4 of "Door": at 6 it would be split and is left out whole,
    // at 8 it just fits.
    EXPECT_EQ(QXPublicFun::subString("Door\U0001F600", 6), "Door");
    EXPECT_EQ(QXPublicFun::subString("Door\U0001F600", 8), "Door\U0001F600");
    EXPECT_EQ(QXPublicFun::subString("", 0), "");
    EXPECT_EQ(QXPublicFun::subString("abc", 0), "");

    struct Case {
        std::string text;
        size_t limit;
    };
    // "Gate " and the first emoji make 9 bytes and the joiner after it 3 more, so 12 may end on
    // the joiner: a whole character is a code point, not the joined picture. These cases ask only
    // for a valid prefix within the limit; exact lengths are pinned above.
    const std::vector<Case> cases = {
        {chinese, 16},
        {"Gate \U0001F468\u200D\U0001F469\u200D\U0001F467 cam", 9},
        {"Gate \U0001F468\u200D\U0001F469\u200D\U0001F467 cam", 12},
        {"caf\u00e9 \u00e9t\u00e9", 5},
        {"\U0001F600\U0001F600\U0001F600", 7},
        {"\u0416\u0416\u0416", 3},
        {"plain", 3},
    };
    std::vector<std::string> hex;
    for (const auto& c : cases) {
        std::string cut = QXPublicFun::subString(c.text, c.limit);
        EXPECT_LE(cut.size(), c.limit);
        EXPECT_EQ(c.text.compare(0, cut.size(), cut), 0);
        std::string h;
        for (unsigned char b : cut) {
            char x[3];
            std::snprintf(x, sizeof x, "%02x", b);
            h += x;
        }
        // An empty cut travels as "-", because split() in the program would drop an empty line and
        // shift the results against the cases.
        hex.push_back(h.empty() ? "-" : h);
    }
    auto out = python(
        "import sys\n"
        "for h in open(sys.argv[1]).read().split():\n"
        "    b = bytes.fromhex('' if h == '-' else h)\n"
        "    try:\n"
        "        b.decode('utf-8', 'strict'); print('ok')\n"
        "    except UnicodeDecodeError as e:\n"
        "        print('bad', e)\n",
        hex);
    ASSERT_EQ(out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(out[i], "ok") << cases[i].text;
}

TEST(TextCuts, EmojiRemovalAgreesWithPython)
{
    if (auto missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    // Several texts sit on the edges of the kept ranges: U+00BE stays and U+00BF goes, U+201D
    // stays and U+2020 goes, U+A4CF stays and U+A4D0 goes. A tab is removed but a carriage return
    // kept, and the Cyrillic word vanishes entirely.
    const std::vector<std::string> cases = {
        "Front Door 12 \u524d\u95e8",
        "smile \U0001F600 please",
        "R\u00e9ception",
        "wait\u2026",
        "\u041a\u0430\u043c\u0435\u0440\u0430",
        "\u0643\u0627\u0645\u064a\u0631\u0627",
        "\uce74\uba54\ub77c",
        "tab\there\rcr",
        "\u00a0nbsp \u00be \u00bf",
        "\u2018quoted\u2019 \u201cdouble\u201d \u2020",
        "\uff21\uff22 \ufe30 \uf900",
        "\u2e80\ua4cf\ua4d0",
    };
    // One line per case, written with escapes so line ends travel safely.
    std::vector<std::string> escaped;
    for (const auto& c : cases) {
        std::string e;
        // Writes each code point as hex with a comma behind it, so "ab" becomes "61,62,". The last
        // comma leaves an empty item, which the program skips.
        for (size_t pos = 0; pos < c.size();) {
            Utf8Char ch = utf8At(c, pos);
            char b[16];
            std::snprintf(b, sizeof b, "%x,", static_cast<unsigned>(ch.code));
            e += b;
            pos += ch.length;
        }
        escaped.push_back(e);
    }
    // The class in the pattern lists what is kept, and re.sub deletes the rest. Results come back
    // as hex, the form the loop below gives its own result, with "-" when nothing is left.
    auto out = python(
        "import re, sys\n"
        "p = re.compile('[^\\u0020-\\u007E\\u00A0-\\u00BE\\u2E80-\\uA4CF\\uF900-\\uFAFF"
        "\\uFE30-\\uFE4F\\uFF00-\\uFFEF\\u0080-\\u009F\\u2000-\\u201f\\r\\n]')\n"
        "for line in open(sys.argv[1]).read().split():\n"
        "    s = ''.join(chr(int(x, 16)) for x in line.split(',') if x)\n"
        "    print(re.sub(p, '', s).encode('utf-8').hex() or '-')\n",
        escaped);
    ASSERT_EQ(out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        std::string mine = QXPublicFun::disableEmojiInString(cases[i]);
        std::string h;
        for (unsigned char b : mine) {
            char x[3];
            std::snprintf(x, sizeof x, "%02x", b);
            h += x;
        }
        EXPECT_EQ(h.empty() ? "-" : h, out[i]) << cases[i];
    }
    EXPECT_EQ(QXPublicFun::disableEmojiInString("Front Door 12 \u524d\u95e8"), "Front Door 12 \u524d\u95e8");
    EXPECT_EQ(QXPublicFun::disableEmojiInString("R\u00e9ception"), "Rception");
    EXPECT_EQ(QXPublicFun::disableEmojiInString(std::string("ab\xff\xc3", 4)), "ab");  // broken bytes go too
}

TEST(ToolBar, ButtonFrames)
{
    struct Case {
        long index;
        int64_t count;
        float margin, width;
        double x;
    };
    // The gap is what the bar leaves after both margins and all 44-wide buttons, shared among the
    // spaces: (320 - 20 - 220) / 4 = 20, so button 2 of 5 starts at 10 + 2 * (44 + 20) = 138. A
    // negative gap makes the buttons overlap: 0 + 44 - 16 = 28.
    const Case cases[] = {
        {2, 5, 10, 320, 138}, {0, 5, 10, 320, 10},
        {4, 5, 10, 320, 266}, {0, 1, 12, 320, 12},  // one button: at the margin, no division by zero
        {0, 0, 12, 320, 12},  {1, 3, 0, 100, 28},   // a bar too narrow: gap (100 - 132) / 2 = -16
    };
    for (const auto& c : cases) {
        auto r = QXPublicFun::toolBarBtnFrameWithCurNum(c.index, c.count, c.margin, c.width);
        EXPECT_EQ(r.x(), c.x) << c.index << "/" << c.count;
        EXPECT_EQ(r.y(), 1);
        EXPECT_EQ(r.size.width, 44);
        EXPECT_EQ(r.size.height, 44);
    }
    // The gap is cut to a whole number: (320 - 20 - 4 * 44) / 3 = 41.33.
    EXPECT_EQ(QXPublicFun::toolBarBtnFrameWithCurNum(1, 4, 10, 320).x(), 10 + 41 + 44);
}

TEST(NetTimes, SecondsAgreeWithPythonInPinnedZones)
{
    if (auto missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    // Several lie close to clock changes in Berlin and New York, but never in an hour that is
    // skipped or occurs twice, so each has one answer in every zone. The one in 2038 is 2147483648
    // in UTC, one more than a signed 32-bit count can hold.
    const std::vector<NET_TIME> times = {
        {2024, 3, 31, 0, 30, 0},  {2024, 3, 31, 3, 30, 0},  {2024, 3, 31, 12, 0, 0},   {2024, 10, 27, 0, 30, 0},
        {2024, 10, 27, 3, 30, 0}, {2024, 3, 10, 1, 59, 59}, {2024, 3, 10, 3, 0, 0},    {2016, 5, 2, 9, 30, 0},
        {2000, 1, 1, 0, 0, 0},    {2038, 1, 19, 3, 14, 8},  {2024, 2, 29, 23, 59, 59},
    };
    std::vector<std::string> lines;
    for (const auto& t : times) {
        char b[64];
        std::snprintf(b, sizeof b, "%u,%u,%u,%u,%u,%u", t.dwYear, t.dwMonth, t.dwDay, t.dwHour, t.dwMinute, t.dwSecond);
        lines.push_back(b);
    }
    // The final -1 leaves it to the zone's rules whether daylight saving time is in force; a 0
    // there would put summer times one hour off.
    const std::string program =
        "import sys, time\n"
        "for line in open(sys.argv[1]).read().split():\n"
        "    y, mo, d, h, mi, s = map(int, line.split(','))\n"
        "    print(int(time.mktime((y, mo, d, h, mi, s, 0, 0, -1))))\n";
    for (const char* zone : {"UTC", "Europe/Berlin", "America/New_York", "Asia/Shanghai"}) {
        talvo::test::ScopedTimeZone tz(zone);
        auto want = python(program, lines, std::string("TZ=") + zone + " ");
        ASSERT_EQ(want.size(), times.size()) << zone;
        for (size_t i = 0; i < times.size(); ++i)
            EXPECT_EQ(static_cast<long long>(QXPublicFun::nsTimeConvertFromNetTime(&times[i])), std::stoll(want[i]))
                << zone << " " << lines[i];
    }
    talvo::test::ScopedTimeZone tz("Europe/Berlin");
    // Month 13 is refused rather than carried into the next year, and gives 0 just like a null
    // pointer.
    NET_TIME bad{2024, 13, 1, 0, 0, 0};
    EXPECT_EQ(QXPublicFun::nsTimeConvertFromNetTime(&bad), 0);
    EXPECT_EQ(QXPublicFun::nsTimeConvertFromNetTime(nullptr), 0);
    // The hour text of an instant, and back through the network time.
    AVTime at{2024, 10, 27, 3, 30, 0, 999};
    // The 999 ms fall away, so dwSecond is 0 and not rounded up to 1, and the way back ends at the
    // same local time, 03:30:00.
    auto net = QXPublicFun::netTimeConvertFromAVtime(at);
    EXPECT_EQ(net->dwYear, 2024u);
    EXPECT_EQ(net->dwSecond, 0u);
    double seconds = QXPublicFun::nsTimeConvertFromNetTime(net.get());
    EXPECT_EQ(QXPublicFun::stringBeginWithHourOfTime(seconds), "03:30:00");
}

TEST_F(PublicFunTest, ErrorTextsAndTips)
{
    fd::Bundle::setStringsMode(fd::StringsMode::Keys);
    for (const auto& c : kErrorTextCases) EXPECT_EQ(QXPublicFun::getErrDescription(c.code), c.key) << std::hex << c.code;

    // A tip asked for from a worker shows 0.4 s later for one second.
    showWindow();
    std::thread worker([] { QXPublicFun::showMsgTip("login_timeout"); });
    // Joining first makes sure the request has been made; settle() stays short of the delay, so
    // the tip must still be absent.
    worker.join();
    settle();
    EXPECT_EQ(platform::driver::dumpScreen().find("login_timeout"), std::string::npos);
    advance(0.4);
    EXPECT_NE(platform::driver::dumpScreen().find("\"login_timeout\""), std::string::npos)
        << platform::driver::dumpScreen();
    advance(1.4);
    EXPECT_EQ(platform::driver::dumpScreen().find("login_timeout"), std::string::npos)
        << platform::driver::dumpScreen();
    QXPublicFun::showMsg("");
    settle();
    EXPECT_EQ(platform::driver::dumpScreen().find("progress-overlay"), std::string::npos);
}

TEST_F(PublicFunTest, PushEventChannels)
{
    fd::Bundle::setStringsMode(fd::StringsMode::Keys);
    showWindow();
    auto device = std::make_shared<QXDevice>();
    // The numbers start at -1, so channel n sits at index n + 1: event channel 1 has to find
    // m_Channels[2], which fails if the number is used as an index.
    for (int n : {-1, 0, 1, 2}) {
        auto c = std::make_shared<QXChannel>();
        c->m_nChannel = n;
        c->m_nID = 100 + n;
        device->m_Channels.push_back(c);
    }
    auto event = std::make_shared<QXEvent>();
    event->m_pDevice = device;
    event->m_nChannel = 1;
    EXPECT_EQ(QXPublicFun::getPushPlayChannel(event), device->m_Channels[2]);
    EXPECT_TRUE(event->m_bChecked);
    event->m_nChannel = 9;  // a channel the device no longer has: its last one
    EXPECT_EQ(QXPublicFun::getPushPlayChannel(event), device->m_Channels[3]);

    QXMultiFavor group;
    group.m_pChannels = {device->m_Channels[1]};
    EXPECT_TRUE(QXPublicFun::isFavoritedChannel(*device->m_Channels[1], group));
    EXPECT_FALSE(QXPublicFun::isFavoritedChannel(*device->m_Channels[2], group));
    // The channel asked for next is not in the group, so the search has to get past the null entry
    // to the end.
    group.m_pChannels.push_back(nullptr);
    EXPECT_FALSE(QXPublicFun::isFavoritedChannel(*device->m_Channels[3], group));

    auto bare = std::make_shared<QXEvent>();
    bare->m_pDevice = std::make_shared<QXDevice>();
    EXPECT_EQ(QXPublicFun::getPushPlayChannel(bare), nullptr);
    device->m_Channels.clear();  // the channels hold their device

    EXPECT_EQ(QXPublicFun::getPushPlayChannel(nullptr), nullptr);
    settle();
    EXPECT_NE(platform::driver::dumpScreen().find("\"common_msg_checkout_event_failed\""), std::string::npos)
        << platform::driver::dumpScreen();
}

TEST_F(PublicFunTest, ButtonsImagesSoundAndDisk)
{
    auto b = QXPublicFun::generateButton();
    EXPECT_EQ(b->titleColorForState(ui::kControlStateNormal), HexColor::common_button_text22_black());
    EXPECT_EQ(b->titleColorForState(ui::kControlStateHighlighted), HexColor::common_button_text22_white());
    ASSERT_TRUE(b->backgroundImageForState(ui::kControlStateNormal));
    EXPECT_EQ(b->backgroundImageForState(ui::kControlStateNormal)->name(), "common_body_button_n");
    EXPECT_TRUE(b->backgroundImageForState(ui::kControlStateNormal)->isResizable());
    EXPECT_EQ(b->backgroundImageForState(ui::kControlStateHighlighted)->name(), "common_body_button_h");
    EXPECT_TRUE(b->isExclusiveTouch());

    ui::View parent(ui::Rect{0, 0, 100, 100});
    int taps = 0;
    // The handler holds taps by reference, so taps must outlive any event sent to the button. It
    // runs for a release outside as well as inside, which is why two events count 2.
    auto c = QXPublicFun::createButton(
        ui::Rect{5, 6, 30, 20}, "common_body_button_n", "common_body_button_h", [&](ui::Control&) { ++taps; }, &parent);
    EXPECT_EQ(c->superview(), &parent);
    EXPECT_EQ(c->frame().x(), 5);
    EXPECT_EQ(c->imageForState(ui::kControlStateSelected)->name(), "common_body_button_h");
    c->sendActionsForControlEvents(ui::kControlEventTouchUpOutside);
    c->sendActionsForControlEvents(ui::kControlEventTouchUpInside);
    EXPECT_EQ(taps, 2);

    auto image = ui::Image::imageNamed("common_body_button_n");
    ASSERT_TRUE(image);
    auto half = QXPublicFun::scaleImage(*image, 0.5f);
    EXPECT_EQ(half->size().width, image->size().width / 2);
    EXPECT_EQ(half->size().height, image->size().height / 2);

    // Starts from another category, so that the check for Ambient shows playSnapShotSound set it
    // itself.
    fd::AudioSession::shared().setCategory(fd::AudioCategory::Playback);
    QXPublicFun::playSnapShotSound();
    advance(0.5);  // the 0.2 s sound is over; the same player plays it again
    QXPublicFun::playSnapShotSound();
    EXPECT_EQ(fd::AudioSession::shared().category(), fd::AudioCategory::Ambient);
    EXPECT_EQ(fd::AudioSession::shared().categoryOptions(), unsigned{fd::kAudioCategoryOptionDefaultToSpeaker});
    auto started = fd::AudioPlayer::startedSounds();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(fd::lastPathComponent(started[0]), "capture.wav");

    EXPECT_GT(QXPublicFun::freeDiskSpace(), 0);
    uint64_t t0 = QXPublicFun::getTickCount();
    EXPECT_GE(QXPublicFun::getTickCount(), t0);
}

TEST_F(PublicFunTest, MissingSnapshotSoundStillSetsTheSession)
{
    // Without the file no player starts, but the session is set up all the same. With system
    // version 6.1 it becomes PlayAndRecord, where the test above, which sets no version, ends with
    // Ambient.
    std::filesystem::remove(bundlePath() + "/capture.wav");
    fd::Device::setSystemVersion("6.1");
    QXPublicFun::playSnapShotSound();
    EXPECT_EQ(fd::AudioSession::shared().category(), fd::AudioCategory::PlayAndRecord);
    EXPECT_TRUE(fd::AudioPlayer::startedSounds().empty());
}

TEST(CoreLock, SerialisesItsUsers)
{
    // counter is a plain int, so threads adding at once could lose steps; the lock is what makes 4
    // * 10000 additions come out as 40000.
    QXMutex lock;
    int counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                lock.Lock();
                ++counter;
                lock.Unlock();
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, 40000);
}

}  // namespace
}  // namespace talvo::app::test
