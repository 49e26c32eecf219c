// The whole grid against the demo device: 16 windows on a 16-split playing
// at once, each cell's frames rising in the screen dump and its picture
// matching ffmpeg's decode of the clip; a 4-split paged by a swipe moving
// the device's streams; maximising stopping or pausing the other windows
// as the strategies say, restoring resuming them; and a play window going
// with 16 plays in flight and frames arriving.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "components/player/Camera.h"
#include "components/player/PlatformCamera.h"
#include "components/player/Strategy.h"
#include "components/video/tests/PlayWindowSupport.h"
#include "platform/driver/Driver.h"
#include "platform/media/DrawableLayer.h"
#include "platform/gl/GLContext.h"
#include "tools/demo-device/DemoDevice.h"

namespace videotest {
namespace {

using talvo::test::captureStdout;

bool liveHaveGL()
{
    static const bool have = talvo::platform::gl::GLContext::create() != nullptr;
    return have;
}

constexpr char kUser[] = "viewer";
constexpr char kPassword[] = "pw-Grid-16";

// Counts frames of every window that plays; results and first plays.
class LiveListener : public RecordingListener {
public:
    // chatty: also the play times, data blocks and resolutions.
    explicit LiveListener(bool chatty = false)
        : RecordingListener({GridCallback::onPlayerResult, GridCallback::onStreamPlayed})
    {
        if (chatty) answers({GridCallback::onPlayerTime, GridCallback::onReceiveData, GridCallback::onResolutionChanged});
    }
};

class VideoGridLiveTest : public PlayWindowTest {
protected:
    void SetUp() override
    {
        PlayWindowTest::SetUp();
        if (!liveHaveGL()) GTEST_SKIP() << "no OpenGL ES 2.0 context (Mesa's surfaceless EGL)";
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
    }
    void TearDown() override
    {
        if (playWin) captureStderr([&] {
            playWin->removeFromSuperview();
            playWin.reset();
        });
        // The players' stop tasks end their streams before the device goes:
        // a device closing under a playback that is being stopped is another
        // matter than the grid's.
        if (m_device) {
            talvo::test::waitFor([&] { return m_device->liveStreamCount() == 0; }, std::chrono::seconds(10));
            uint64_t sent = 0;
            for (int quiet = 0, i = 0; quiet < 3 && i < 100; ++i) {
                const uint64_t now = m_device->bytesSent();
                quiet = now == sent ? quiet + 1 : 0;
                sent = now;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            m_device->stop();
        }
        PlayWindowTest::TearDown();
    }
    static std::string captureStderr(const std::function<void()>& fn) { return talvo::test::captureStderr(fn); }

    // The device with one clip on all its channels, sent at real time.
    void startDevice(const std::string& clip, uint32_t width, uint32_t height, int channels)
    {
        talvo::demo::DeviceOptions o;
        o.authenticate = true;
        o.user = kUser;
        o.password = kPassword;
        o.channelCount = static_cast<uint16_t>(channels);
        o.mainClip = {clip, width, height, 25};
        o.subClip = {clip, width, height, 25};
        o.livePace = 1;
        o.mediaPacketSize = 4000;
        m_device = std::make_unique<talvo::demo::DemoDevice>(o);
        ASSERT_TRUE(m_device->start());
    }
    // A play window of the split on the screen with cameras on windows
    // 0 .. windows - 1 (window i on channel i).
    void makeLiveWindow(int split, int windows, ui::Rect frame, bool chatty = false)
    {
        playWin = std::make_shared<PlayWindow>(frame);
        screen->view().addSubview(playWin);
        live = std::make_shared<LiveListener>(chatty);
        listener = live;
        playWin->setWindowListener(live);
        ASSERT_TRUE(playWin->setSplitMode(split));
        static int serial = 0;
        const std::string id = "grid-live-" + std::to_string(++serial);
        for (int i = 0; i < windows; ++i) {
            DirectRTCamera camera;
            camera.loginDeviceInfo.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
            camera.loginDeviceInfo.strDeviceID = id;
            camera.loginDeviceInfo.strDomain = "127.0.0.1";
            camera.loginDeviceInfo.strUser = kUser;
            camera.loginDeviceInfo.strPassword = kPassword;
            camera.loginDeviceInfo.nPort = m_device->port();
            camera.channel = i;
            playWin->addCamera(&camera, i);
        }
        playWin->setWindowFrame(frame);
        settle();
    }
    int frames(int winIndex)
    {
        CellWindow* cell = playWin->getWindow(winIndex);
        auto* layer = cell ? talvo::platform::media::drawableLayerOf(*cell->getDispalyView()) : nullptr;
        return layer ? layer->frameCount() : -1;
    }
    // Waits on real time while the main loop turns.
    bool waitLive(const std::function<bool()>& done, double seconds = 20)
    {
        for (int i = 0; i < seconds * 20; ++i) {
            if (done()) return true;
            captureStdout([] { settle(); });
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return done();
    }
    // The device layer takes one record query of a device at a time: a
    // window whose query met another window's still open would be refused
    // with "channel already open".
    static constexpr int kChannelAlreadyOpen = int(0x90001003u);
    // Failed plays of the window (a result other than 1 for a play); with
    // `collisions` only those that met another window's query, else only the
    // others.
    int failures(int winIndex, bool collisions = false) const
    {
        int n = 0;
        const std::string tail = "," + std::to_string(winIndex) + ",0)";
        const std::string collision = "onPlayerResult(" + std::to_string(kChannelAlreadyOpen) + ",";
        for (const auto& c : live->calls())
            if (c.rfind("onPlayerResult(", 0) == 0 && c.rfind("onPlayerResult(1,", 0) != 0 && c.size() > tail.size() &&
                c.compare(c.size() - tail.size(), tail.size(), tail) == 0 && (c.rfind(collision, 0) == 0) == collisions)
                ++n;
        return n;
    }
    // The results of the window's plays.
    int playResults(int winIndex) const
    {
        int n = 0;
        const std::string tail = "," + std::to_string(winIndex) + ",0)";
        for (const auto& c : live->calls())
            if (c.rfind("onPlayerResult(", 0) == 0 && c.size() > tail.size() &&
                c.compare(c.size() - tail.size(), tail.size(), tail) == 0)
                ++n;
        return n;
    }
    // Waits until the windows play, each on the one play asked for it: no
    // window is played again, as a person would with its refresh control;
    // a window that fails or is refused fails the test at once.
    void expectAllPlay(const std::vector<int>& windows, double seconds = 30)
    {
        bool failed = false;
        const bool all = waitLive(
            [&] {
                bool playing = true;
                for (int w : windows) {
                    failed = failed || failures(w) + failures(w, true) > 0;
                    playing = playing && played(w);
                }
                return playing || failed;
            },
            seconds);
        for (int w : windows) {
            EXPECT_EQ(failures(w, true), 0) << "window " << w << " was refused: its record query met another's";
            EXPECT_EQ(failures(w), 0) << "window " << w << " failed";
            EXPECT_LE(playResults(w), 1) << "window " << w << " was played more than once";
        }
        ASSERT_TRUE(all && !failed) << live->joined();
    }
    bool played(int winIndex) const { return live->only("onPlayerResult(1," + std::to_string(winIndex) + ",0)") != ""; }

    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    std::shared_ptr<LiveListener> live;
};

// The frame counts of the video views in a screen dump, in dump order.
std::vector<int> dumpCounts(const std::string& dump)
{
    std::vector<int> out;
    for (size_t at = dump.find("frames="); at != std::string::npos; at = dump.find("frames=", at + 7))
        out.push_back(std::atoi(dump.c_str() + at + 7));
    return out;
}

// Raw RGB frames of a picture or clip as ffmpeg decodes them (the chroma
// interpolated in full, as a GPU's texture sampling does).
std::string rawRgb(const std::string& input, const std::string& out)
{
    const auto r = talvo::test::runCommand("ffmpeg -hide_banner -loglevel error -y -i '" + input +
                                               "' -sws_flags bicubic+full_chroma_int+accurate_rnd"
                                               " -f rawvideo -pix_fmt rgb24 '" + out + "'",
                                           true);
    return r.status == 0 ? talvo::test::readFile(out) : std::string();
}

double psnr(const std::string& a, const char* b, size_t n)
{
    double sum = 0;
    for (size_t i = 0; i < n; ++i) {
        const double d = double(uint8_t(a[i])) - double(uint8_t(b[i]));
        sum += d * d;
    }
    const double mse = sum / double(n);
    return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

TEST_F(VideoGridLiveTest, SixteenWindowsPlayTheirChannels)
{
    // A 16-split over the whole screen: each render area's pixel size is the
    // clip's, so the picture is the decoded frame itself.
    // The play window's height is picked so that the area's pixels are even
    // in both directions (the clip's 4:2:0 needs it).
    const double scale = talvo::platform::media::displayScale();
    ui::Rect frame;
    long w = 0, h = 0;
    frame = screen->view().bounds();
    for (int tries = 0; tries < 16 && (w == 0 || (w | h) & 1); ++tries) {
        if (w & 1) frame.size.width -= 1;
        if (h & 1) frame.size.height -= 1;
        playWin = std::make_shared<PlayWindow>(frame, 16);
        screen->view().addSubview(playWin);
        settle();
        const ui::Rect area = playWin->getPageWindow()->cellAt(0)->getDispalyView()->bounds();
        w = std::lround(area.width() * scale);
        h = std::lround(area.height() * scale);
        captureStderr([&] {
            playWin->removeFromSuperview();
            playWin.reset();
        });
    }
    ASSERT_FALSE((w | h) & 1) << w << "x" << h;
    ASSERT_GT(w, 16);
    const std::string clip = talvo::test::mediaFixture(
        "grid-live-" + std::to_string(w) + "x" + std::to_string(h) + ".h264",
        "-f lavfi -i testsrc2=size=" + std::to_string(w) + "x" + std::to_string(h) +
            ":rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
    ASSERT_FALSE(clip.empty());
    startDevice(clip, uint32_t(w), uint32_t(h), 16);
    makeLiveWindow(16, 16, frame);

    captureStdout([&] { playWin->playCurPageAsync(); });
    std::vector<int> all;
    for (int i = 0; i < 16; ++i) all.push_back(i);
    ASSERT_NO_FATAL_FAILURE(expectAllPlay(all));
    ASSERT_TRUE(waitLive([&] {
        for (int i = 0; i < 16; ++i)
            if (frames(i) < 3) return false;
        return true;
    })) << live->joined();
    EXPECT_EQ(m_device->liveStreamCount(), 16u);
    talvo::platform::driver::Driver driver;
    const std::vector<int> first = dumpCounts(driver.screen());
    ASSERT_EQ(first.size(), 16u);
    ASSERT_TRUE(waitLive([&] {
        const std::vector<int> now = dumpCounts(driver.screen());
        for (size_t i = 0; i < 16; ++i)
            if (now.size() != 16 || now[i] <= first[i]) return false;
        return true;
    }, 10)) << "every cell's frame count rises in the dump";
    // Each cell's last picture against the clip's frames: the best match.
    const std::string dir = m_dir.file("frames");
    auto outcome = driver.frames(dir);
    ASSERT_TRUE(outcome.ok) << outcome.text;
    const std::string reference = rawRgb(clip, m_dir.file("clip.rgb"));
    const size_t frameBytes = size_t(w) * size_t(h) * 3;
    ASSERT_EQ(reference.size() % frameBytes, 0u);
    ASSERT_GE(reference.size() / frameBytes, 50u);
    // The 16 pictures in one decode, in cell order.
    const std::string pictures = rawRgb(dir + "/cell-%02d.png", m_dir.file("cells.rgb"));
    ASSERT_EQ(pictures.size(), 16 * frameBytes);
    for (int i = 0; i < 16; ++i) {
        const std::string name = "cell " + std::to_string(i);
        const std::string picture = pictures.substr(size_t(i) * frameBytes, frameBytes);
        // The frame shown: the nearest on a sample of the pixels, then
        // judged on all of them.
        size_t shown = 0;
        double nearest = -1;
        for (size_t f = 0; f + frameBytes <= reference.size(); f += frameBytes) {
            double sum = 0;
            for (size_t b = 0; b < frameBytes; b += 61) {
                const double d = double(uint8_t(picture[b])) - double(uint8_t(reference[f + b]));
                sum += d * d;
            }
            if (nearest < 0 || sum < nearest) nearest = sum, shown = f;
        }
        const double best = psnr(picture, reference.data() + shown, frameBytes);
        EXPECT_GE(best, 30.0) << name;
    }
}

TEST_F(VideoGridLiveTest, ASwipeMovesTheStreamsToTheNextPage)
{
    const std::string clip = talvo::test::mediaFixture(
        "grid-live-page.h264",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
    ASSERT_FALSE(clip.empty());
    startDevice(clip, 160, 120, 16);
    makeLiveWindow(4, 8, ui::Rect(0, 64, 320, 240));
    captureStdout([&] { playWin->playCurPageAsync(); });
    ASSERT_NO_FATAL_FAILURE(expectAllPlay({0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(waitLive([&] { return frames(i) >= 2; })) << i;
    EXPECT_LE(m_device->liveStreamCount(), 4u);

    talvo::platform::driver::Driver driver;
    std::string printed = captureStdout([&] { ASSERT_TRUE(driver.execute("swipe 160,184 left").ok); });
    EXPECT_EQ(playWin->getCurrentPage(), 1);
    ASSERT_NO_FATAL_FAILURE(expectAllPlay({4, 5, 6, 7}));
    ASSERT_TRUE(waitLive([&] {
        for (int i = 0; i < 4; ++i)
            if (live->only("onPlayerResult(1," + std::to_string(i) + ",1)").empty()) return false;
        return m_device->liveStreamCount() <= 4;
    })) << live->joined();
    for (int i = 0; i < 4; ++i) EXPECT_EQ(playWin->getPlayerStatus(i), playWin->getPlayerManager()->getPlayerStatus(i));
    for (int i = 4; i < 8; ++i) EXPECT_TRUE(waitLive([&] { return frames(i) >= 2; })) << i;
    EXPECT_GE(m_device->liveStreamCount(), 1u);
}

TEST_F(VideoGridLiveTest, MaximisingStopsOrPausesTheOthers)
{
    const std::string clip = talvo::test::mediaFixture(
        "grid-live-page.h264",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
    ASSERT_FALSE(clip.empty());
    startDevice(clip, 160, 120, 4);
    makeLiveWindow(4, 4, ui::Rect(0, 64, 320, 240));
    captureStdout([&] { playWin->playCurPageAsync(); });
    ASSERT_NO_FATAL_FAILURE(expectAllPlay({0, 1, 2, 3}));
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(waitLive([&] { return frames(i) >= 2; })) << i;

    // Default strategies: the other three stop, and play again on restore.
    captureStdout([&] { playWin->maximizeWindow(1); });
    ASSERT_TRUE(waitLive([&] {
        for (int i : {0, 2, 3})
            if (live->only("onPlayerResult(1," + std::to_string(i) + ",1)").empty()) return false;
        return m_device->liveStreamCount() <= 1;
    })) << m_device->liveStreamCount() << " " << live->joined();
    const int maxed = frames(1);
    EXPECT_TRUE(waitLive([&] { return frames(1) > maxed + 2; })) << "the maximised window plays on";
    live->clear();
    captureStdout([&] { playWin->resumeWindow(1); });
    ASSERT_NO_FATAL_FAILURE(expectAllPlay({0, 2, 3}));
    for (int i : {0, 2, 3}) {
        const int before = frames(i);
        EXPECT_TRUE(waitLive([&] { return frames(i) > before + 2; })) << i;
    }
}

// The grid goes while 16 plays are in flight and frames arrive: nothing
// reaches the listener or the freed parts afterwards, and the device's
// streams close.
TEST_F(VideoGridLiveTest, TornDownWithSixteenPlaysInFlight)
{
    const std::string clip = talvo::test::mediaFixture(
        "grid-live-page.h264",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
    ASSERT_FALSE(clip.empty());
    startDevice(clip, 160, 120, 16);
    makeLiveWindow(16, 16, ui::Rect(0, 64, 320, 240), true);
    captureStdout([&] { playWin->playCurPageAsync(); });
    ASSERT_TRUE(waitLive([&] {
        int arriving = 0;
        for (int i = 0; i < 16; ++i) arriving += frames(i) > 0 ? 1 : 0;
        return arriving >= 2;
    })) << live->joined();
    const std::string logged = captureStderr([&] {
        playWin->removeFromSuperview();
        playWin.reset();
    });
    EXPECT_NE(logged.find("Play window dealloced :)"), std::string::npos);
    const size_t heard = live->calls().size();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(live->calls().size(), heard) << "nothing after the grid went";
    EXPECT_TRUE(talvo::test::waitFor([&] { return m_device->liveStreamCount() == 0; }, std::chrono::seconds(15)))
        << m_device->liveStreamCount();
}

// The playback screen's strategies over playback by time: maximising pauses
// the other windows, restoring resumes them.
TEST_F(VideoGridLiveTest, PlaybackStrategiesPauseAndResumeTheOthers)
{
    talvo::test::ScopedTimeZone zone("UTC");  // the device's record times are UTC
    const std::string clip = talvo::test::mediaFixture(
        "grid-live-page.h264",
        "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 50 -c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -f h264");
    ASSERT_FALSE(clip.empty());
    talvo::demo::DeviceOptions o;
    o.authenticate = true;
    o.user = kUser;
    o.password = kPassword;
    o.channelCount = 4;
    o.mainClip = {clip, 160, 120, 25};
    o.recordings = std::vector<talvo::demo::ClipSource>(4, {clip, 160, 120, 25});
    o.recordSpacingSeconds = 0;
    o.recordDurationSeconds = 120;
    m_device = std::make_unique<talvo::demo::DemoDevice>(o);
    // The recorder takes its time over the first record query, as one that
    // looks through its disk does: the windows started with the first one
    // ask while its query is still open (an empty piece due later goes
    // first, and the answer queues behind it).
    auto queries = std::make_shared<std::atomic<int>>(0);
    m_device->addFilter(0xA5, [queries](talvo::demo::DemoDevice& d, talvo::demo::DemoDevice::ConnId conn,
                                        const talvo::demo::Packet&) {
        if (queries->fetch_add(1) == 0) d.sendLater(conn, std::string(), std::chrono::milliseconds(1500));
        return false;
    });
    ASSERT_TRUE(m_device->start());
    std::tm t{};
    t.tm_year = 2026 - 1900, t.tm_mon = 2, t.tm_mday = 14, t.tm_hour = 9;
    const int64_t start = int64_t(timegm(&t));

    const ui::Rect frame(0, 64, 320, 240);
    playWin = std::make_shared<PlayWindow>(frame);
    screen->view().addSubview(playWin);
    live = std::make_shared<LiveListener>();
    listener = live;
    playWin->setWindowListener(live);
    ASSERT_TRUE(playWin->setSplitMode(4));
    for (int i = 0; i < 4; ++i) {
        DirectPBCamera camera;
        camera.loginDeviceInfo.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
        camera.loginDeviceInfo.strDeviceID = "grid-playback";
        camera.loginDeviceInfo.strDomain = "127.0.0.1";
        camera.loginDeviceInfo.strUser = kUser;
        camera.loginDeviceInfo.strPassword = kPassword;
        camera.loginDeviceInfo.nPort = m_device->port();
        camera.channel = i;
        camera.startTime = start;
        camera.endTime = start + 100;
        playWin->addCamera(&camera, i);
    }
    playWin->addStrategy(1002, 0, kActionPause);
    playWin->addStrategy(1003, 0, kActionResume);
    playWin->setWindowFrame(frame);
    settle();
    captureStdout([&] { playWin->playCurPageAsync(); });
    ASSERT_NO_FATAL_FAILURE(expectAllPlay({0, 1, 2, 3}));
    EXPECT_EQ(m_device->recordSearches(), 4) << "one record query for each window, none asked again";
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(waitLive([&] { return frames(i) >= 2; })) << i;

    captureStdout([&] { playWin->maximizeWindow(1); });
    ASSERT_TRUE(waitLive([&] {
        for (int i : {0, 2, 3})
            if (playWin->getPlayerStatus(i) != 2) return false;
        return true;
    })) << live->joined();
    std::vector<int> paused;
    for (int i : {0, 2, 3}) paused.push_back(frames(i));
    const int maxed = frames(1);
    EXPECT_TRUE(waitLive([&] { return frames(1) > maxed + 3; })) << "the maximised window plays on";
    for (int k = 0; k < 3; ++k) EXPECT_LE(frames(k == 0 ? 0 : k + 1), paused[size_t(k)] + 1) << "paused: " << k;

    captureStdout([&] { playWin->resumeWindow(1); });
    for (int i : {0, 2, 3}) {
        EXPECT_TRUE(waitLive([&] { return playWin->getPlayerStatus(i) == 0; })) << i;
        const int before = frames(i);
        EXPECT_TRUE(waitLive([&] { return frames(i) > before + 2; })) << "resumed: " << i;
    }
    // The screen stops its page before it goes.
    live->clear();
    captureStdout([&] { playWin->stopCurPageAsync(); });
    EXPECT_TRUE(waitLive([&] {
        for (int i = 0; i < 4; ++i)
            if (live->only("onPlayerResult(1," + std::to_string(i) + ",1)").empty()) return false;
        return true;
    })) << live->joined();
}

}  // namespace
}  // namespace videotest
