// Fast playback of the live page against the demo device: the record
// search of the last seconds per stream (sub-stream window: the sub-stream
// first, then the main one), the replay on the stream that has recordings
// with a span of the fast-playback setting, the tool strips following it,
// a second press returning the window to live, no recordings tipping
// "pb_no_record", an unknown device "local_file_play_failed" and a failed
// login its cause; a search beside another window's replay start on the
// recorder waiting for its record query; and the replay of the device's own recording of the last
// seconds it streamed, its pictures judged against ffmpeg's decode of the
// clip.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/MMPublicFun.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "app/run/PictureMd5.h"
#include "components/player/PlatformCamera.h"
#include "components/player/Player.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoRecordServices.h"
#include "tools/demo-device/DemoRecordStreams.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

using talvo::demo::RecordStreamSearch;

// Seconds since 1970 as the phone's clock shows them ("12:00:30").
std::string clockOf(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local{};
    localtime_r(&t, &local);
    char text[16];
    std::strftime(text, sizeof text, "%H:%M:%S", &local);
    return text;
}

class LiveFastPlaybackTest : public LivePageTest {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed for the demo clip";
        m_clip = talvo::test::clipFixture(320, 180, 25, 100);
        ASSERT_FALSE(m_clip.empty());
        talvo::demo::DeviceOptions o = liveDemoOptions(m_clip);
        o.recordings = {{m_clip, 320, 180, 25}};
        adjust(o);
        m_device = std::make_unique<talvo::demo::DemoDevice>(o);
        ASSERT_TRUE(m_device->start());
        show();
        m_up = true;
    }
    void TearDown() override
    {
        if (m_up) {
            page().getLivemanager()->closeAll();
            waitLive([&] { return m_device->liveStreamCount() == 0; }, 10);
        }
        m_search.reset();
        forgetLiveDevices();
        LivePageTest::TearDown();
        if (m_device) m_device->stop();
    }
    // What a suite's device does differently.
    virtual void adjust(talvo::demo::DeviceOptions&) {}
    void play()
    {
        const auto ch = addLiveDemo("live-fast-demo", m_device->port(), "admin", "admin", 1)->m_Channels[0];
        grid().setCellSeleted(0);
        manager().previewWithChannel(ch);
        ASSERT_TRUE(waitLive([&] { return grid().isStreamPlayed(0) && grid().getPlayerStatus(0) == 0; }));
    }
    QXLivePreviewManager& manager() { return *page().getLivemanager(); }
    // The overlay gone; its animated hiding runs on the platform clock.
    static bool noHud()
    {
        if (!QXHudPrecess::sharedInstance().HUD()) return true;
        talvo::test::captureStdout([] { fd::MainLoop::advance(0.5); });
        return !QXHudPrecess::sharedInstance().HUD();
    }
    void press() { page().QXLivePreviewViewController::fastPlayback(); }
    bool tipShown(const std::string& key) { return driver.screen().find("\"" + key + "\"") != std::string::npos; }
    std::shared_ptr<Talvo::Mobile::DirectRTCamera> liveCamera()
    {
        return std::dynamic_pointer_cast<Talvo::Mobile::DirectRTCamera>(grid().getCamera(0));
    }
    std::shared_ptr<Talvo::Mobile::DirectPBCamera> replayCamera()
    {
        return std::dynamic_pointer_cast<Talvo::Mobile::DirectPBCamera>(grid().getCamera(0));
    }

    std::string m_clip;
    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    std::unique_ptr<RecordStreamSearch> m_search;
    bool m_up = false;
};

TEST_F(LiveFastPlaybackTest, SubStreamWindowFindsTheMainStreamRecordingAndReturnsToLive)
{
    play();
    ASSERT_EQ(liveCamera()->streamType, 3) << "a new device previews the sub-stream";
    // Recordings on the main stream around the time of the picture shown.
    const auto shown = grid().getCurTime(0);
    ASSERT_TRUE(shown);
    const auto at = static_cast<int64_t>(shown->toSeconds());
    m_search = std::make_unique<RecordStreamSearch>(*m_device, RecordStreamSearch::kMain, at - 86400, at + 86400);
    press();
    ASSERT_TRUE(waitLive([&] { return noHud() && replayCamera() != nullptr; }));
    const auto searches = m_search->searches();
    ASSERT_GE(searches.size(), 2u);
    EXPECT_EQ(searches[0], 2) << "the sub-stream first";
    EXPECT_EQ(searches[1], 1) << "then the main stream";
    auto replay = replayCamera();
    EXPECT_EQ(replay->streamType, 1);
    EXPECT_EQ(replay->channel, 0);
    EXPECT_EQ(replay->endTime - replay->startTime, 30);
    EXPECT_EQ(replay->loginDeviceInfo.strDeviceID, "live-fast-demo");
    auto partner = std::dynamic_pointer_cast<Talvo::Mobile::DirectRTCamera>(grid().getBrotherCamera(0));
    ASSERT_TRUE(partner) << "the live camera waits as the partner";
    // The replay opens: the strips mark the window, and the window says it
    // shows a replay, and of when.
    ASSERT_TRUE(waitLive([&] { return vbar().nFastPlaybackIndex == 0; })) << vbar().nFastPlaybackIndex;
    EXPECT_EQ(hbar().nFastPlaybackIndex, 0);
    const std::string caption = "preview_replay " + clockOf(replay->startTime) + "\u2013" + clockOf(replay->endTime);
    EXPECT_EQ(grid().getWindowCaption(0), caption);
    EXPECT_NE(driver.screen().find("\"" + caption + "\""), std::string::npos) << driver.screen();

    // A second press during the replay returns the window to live; the end
    // of the range coming as well stops nothing more.
    press();
    ASSERT_TRUE(waitLive([&] { return liveCamera() != nullptr && vbar().nFastPlaybackIndex == -1; }));
    EXPECT_EQ(hbar().nFastPlaybackIndex, -1);
    EXPECT_FALSE(grid().getBrotherCamera(0));
    EXPECT_EQ(grid().getWindowCaption(0), "");
    EXPECT_EQ(driver.screen().find("preview_replay"), std::string::npos) << driver.screen();
    ASSERT_TRUE(waitLive([&] { return grid().getPlayerStatus(0) == 0 && m_device->liveStreamCount() == 1; }))
        << "live again: status " << grid().getPlayerStatus(0);
    // The live pictures make the window count as playing again, so that a
    // fast playback can start on it once more.
    EXPECT_TRUE(waitLive([&] { return grid().isStreamPlayed(0); }));
    EXPECT_TRUE(manager().currentWindowPlaying());
    waitLive([] { return false; }, 5);
    EXPECT_EQ(grid().getPlayerStatus(0), 0) << "still live after the range's end";
    EXPECT_EQ(m_device->liveStreamCount(), 1u);
    EXPECT_TRUE(manager().currentWindowPlaying());
}

TEST_F(LiveFastPlaybackTest, EndOfTheRecordedRangeReturnsToLive)
{
    play();
    const auto shown = grid().getCurTime(0);
    ASSERT_TRUE(shown);
    const auto at = static_cast<int64_t>(shown->toSeconds());
    m_search = std::make_unique<RecordStreamSearch>(*m_device, RecordStreamSearch::kSub, at - 86400, at + 86400);
    press();
    ASSERT_TRUE(waitLive([&] { return noHud() && replayCamera() != nullptr; }));
    EXPECT_EQ(replayCamera()->streamType, 2) << "the sub-stream's recording";
    EXPECT_EQ(m_search->searches().front(), 2);
    ASSERT_TRUE(waitLive([&] { return vbar().nFastPlaybackIndex == 0; }));
    // The recording lasts 4 seconds: its end brings the live camera back.
    ASSERT_TRUE(waitLive([&] { return liveCamera() != nullptr && vbar().nFastPlaybackIndex == -1; }));
    EXPECT_FALSE(grid().getBrotherCamera(0));
    EXPECT_EQ(grid().getWindowCaption(0), "") << "no replay said once it ended";
    ASSERT_TRUE(waitLive([&] { return grid().getPlayerStatus(0) == 0 && m_device->liveStreamCount() == 1; }));
    EXPECT_TRUE(waitLive([&] { return manager().currentWindowPlaying(); })) << "the window plays live again";
}

TEST_F(LiveFastPlaybackTest, NoRecordingOnEitherStreamTipsAfterASecond)
{
    m_search = std::make_unique<RecordStreamSearch>(*m_device, 0u, 0, 0);
    play();
    QXConfigration::shareInstance().setNFastPlayBackTime(30);
    const auto shown = grid().getCurTime(0);
    ASSERT_TRUE(shown);
    press();
    ASSERT_TRUE(waitLive([&] { return m_search->searches().size() == 2 && noHud(); }));
    EXPECT_EQ(m_search->searches(), (std::vector<int>{2, 1}));
    EXPECT_FALSE(tipShown("pb_no_record"));
    run("advance 1.1");
    EXPECT_TRUE(tipShown("pb_no_record")) << driver.screen();
    EXPECT_TRUE(liveCamera()) << "the window stays live";
    EXPECT_EQ(vbar().nFastPlaybackIndex, -1);
}

TEST_F(LiveFastPlaybackTest, UnknownDeviceTipsThePlayFailure)
{
    m_search = std::make_unique<RecordStreamSearch>(*m_device, RecordStreamSearch::kMain | RecordStreamSearch::kSub, 0,
                                                    0);
    play();
    // The window's device leaves the list: no login for the search.
    auto devices = QXConfigration::shareInstance().pDevicesArray_;
    QXConfigration::shareInstance().pDevicesArray_.clear();
    press();
    ASSERT_TRUE(waitLive(noHud));
    run("advance 1.1");
    EXPECT_TRUE(tipShown("local_file_play_failed")) << driver.screen();
    EXPECT_TRUE(m_search->searches().empty());
    EXPECT_TRUE(liveCamera());
    QXConfigration::shareInstance().pDevicesArray_ = devices;
}

// A search of the recorder while another window's replay starts on it:
// the device layer takes one record query of a device at a time and the
// record stream searched is the login's mode. The recorder answers the
// replay's record query late, as one that looks through its disk; the
// search asked meanwhile for window 1 waits for it instead of being refused
// (which read as no recording on either stream), and both find what they
// asked for, each on its own stream.
TEST_F(LiveFastPlaybackTest, ASearchBesideAnotherWindowsReplayStartWaitsForItsQuery)
{
    play();
    const auto shown = grid().getCurTime(0);
    ASSERT_TRUE(shown);
    const auto at = static_cast<int64_t>(shown->toSeconds());
    auto live = liveCamera();
    ASSERT_TRUE(live);
    // The first search from here on is answered 1.5 s late, with the
    // recording the others find; the connection's other answers keep
    // coming meanwhile.
    std::atomic<bool> armed{true};
    std::atomic<int> heldStream{-1};
    std::thread late;
    const int hold = m_device->addFilter(0xA5, [&](talvo::demo::DemoDevice& d, talvo::demo::DemoDevice::ConnId conn,
                                                   const talvo::demo::Packet& p) {
        if (!armed.exchange(false)) return false;
        late = std::thread([&d, conn, at] {
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            uint8_t e[24] = {};
            e[0] = 0x10;
            talvo::demo::putU32(e + 4, talvo::demo::packDemoTime(at - 86400));
            talvo::demo::putU32(e + 8, talvo::demo::packDemoTime(at + 86400));
            talvo::demo::putU32(e + 12, 1);
            talvo::demo::putU32(e + 16, 1);
            d.sendPacket(conn, talvo::demo::Packet::make(0xB6, std::string(reinterpret_cast<char*>(e), sizeof e)));
        });
        heldStream = p.header[17];
        return true;
    });
    struct Unhold {
        talvo::demo::DemoDevice& device;
        int filter;
        std::thread& late;
        ~Unhold()
        {
            device.removeFilter(filter);
            if (late.joinable()) late.join();
        }
    } unhold{*m_device, hold, late};
    m_search = std::make_unique<RecordStreamSearch>(*m_device, RecordStreamSearch::kMain | RecordStreamSearch::kSub,
                                                    at - 86400, at + 86400);
    Talvo::Mobile::DirectRTCamera other;
    other.loginDeviceInfo = live->loginDeviceInfo;
    other.channel = 0;
    other.streamType = live->streamType;
    grid().addCamera(&other, 1);

    // Window 0 replays the main stream's recording.
    ASSERT_TRUE(manager().fastPlaybackFromTime_at_streamType(shown.get(), 0, 1));
    ASSERT_TRUE(waitLive([&] { return heldStream != -1; })) << "the replay's record query never came";
    grid().setCellSeleted(1);
    std::atomic<int> answer{-9};
    std::thread worker([&] { answer = manager().queryRecordByTime(shown.get()); });
    const bool done = waitLive([&] { return answer != -9; });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(answer, live->streamType == 2 ? 1 : 2) << "the search met the replay's query";
    EXPECT_EQ(heldStream, 1) << "the replay searched another stream";
    EXPECT_EQ(m_search->searches(), (std::vector<int>{live->streamType == 2 ? 1 : 2}))
        << "the search asked again or on another stream";
    EXPECT_TRUE(waitLive([&] { return vbar().nFastPlaybackIndex == 0; })) << "window 0's replay did not open";
    EXPECT_TRUE(replayCamera()) << "window 0's replay failed";
    grid().removeCamera(1);
    grid().setCellSeleted(0);
    press();
    EXPECT_TRUE(waitLive([&] { return liveCamera() != nullptr && vbar().nFastPlaybackIndex == -1; }))
        << "window 0 did not return to live";
}

// A search whose login fails gives the failure's cause, which the tip
// shows after the play failure's text: here the window's device is at a
// port nothing listens at.
TEST_F(LiveFastPlaybackTest, FailedLoginOfTheSearchGivesItsCause)
{
    auto gone = addLiveDemo("live-fast-gone", talvo::test::freePort(), "admin", "admin", 1);
    Talvo::Mobile::DirectRTCamera camera;
    camera.loginDeviceInfo = MMPublicFun::getLoginDevice(*gone);
    camera.channel = 0;
    grid().setCellSeleted(0);
    grid().addCamera(&camera, 0);
    const auto now = QXPublicFun::timeInfoConvertFromNSTime(1.7e9);
    std::string reason;
    std::atomic<int> answer{-9};
    std::thread worker([&] { answer = manager().queryRecordByTime(now.get(), &reason); });
    const bool done = waitLive([&] { return answer != -9; });
    worker.join();
    ASSERT_TRUE(done);
    EXPECT_EQ(answer, -1);
    EXPECT_EQ(reason, QXPubfun::DPLocalizedString("login_connect_refused"));
    grid().removeCamera(0);
}

// The MD5 of every picture decoded, by player index, as I420 (the planes
// row by row without padding, as ffmpeg's framemd5 of yuv420p).
class DecodedPictures {
public:
    DecodedPictures() { Talvo::Mobile::Player::setDecodeTap(&tap); }
    ~DecodedPictures()
    {
        Talvo::Mobile::Player::setDecodeTap(nullptr);
        std::lock_guard<std::mutex> hold(s_lock);
        s_md5.clear();
    }
    static std::vector<std::string> of(int index)
    {
        std::lock_guard<std::mutex> hold(s_lock);
        return s_md5[index];
    }

private:
    static void tap(int index, const FRAME_DECODE_INFO& d)
    {
        const std::string hex = talvo::run::pictureMd5(d);
        std::lock_guard<std::mutex> hold(s_lock);
        s_md5[index].push_back(hex);
    }
    static inline std::mutex s_lock;
    static inline std::map<int, std::vector<std::string>> s_md5;
};

// ffmpeg's framemd5 of a clip, one MD5 per picture.
std::vector<std::string> ffmpegPictures(const std::string& clip)
{
    const auto text = talvo::test::judgeOutput("ffmpeg -v error -i '" + clip +
                                              "' -f framemd5 -pix_fmt yuv420p - 2>/dev/null")
                          .output;
    std::vector<std::string> out;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (!line.empty() && line[0] != '#') out.push_back(line.substr(line.find_first_not_of(' ', line.rfind(',') + 1)));
    return out;
}

// The device keeps what it streamed: no recordings of its own, the live
// frames dated with its clock and the last ten minutes of every channel's
// clips listed as files one clip (4 s) long.
class LiveFastPlaybackRecentTest : public LiveFastPlaybackTest {
protected:
    // The replay's player: window 0's partner.
    static constexpr int kFastPlaybackIndex = QXLivePreviewManager::kFastPlaybackIndexBase;
    void adjust(talvo::demo::DeviceOptions& o) override
    {
        o.recordings.clear();
        o.liveDatedNow = true;
        o.recentRecordingSeconds = 600;
    }
    void TearDown() override
    {
        QXConfigration::shareInstance().setNFastPlayBackTime(30);
        LiveFastPlaybackTest::TearDown();
    }
};

TEST_F(LiveFastPlaybackRecentTest, ReplaysTheSecondsBeforeThePictureAsFfmpegDecodesTheClip)
{
    DecodedPictures pictures;
    QXConfigration::shareInstance().setNFastPlayBackTime(5);
    play();
    const auto shown = grid().getCurTime(0);
    ASSERT_TRUE(shown);
    const auto at = static_cast<int64_t>(shown->toSeconds());
    // The picture carries the moment the device sent it (its clock is this
    // machine's; a generous bound for a loaded machine).
    EXPECT_LT(std::llabs(at - static_cast<int64_t>(std::time(nullptr))), 120) << "the live picture's date";
    press();
    ASSERT_TRUE(waitLive([&] { return noHud() && replayCamera() != nullptr; })) << driver.screen();
    EXPECT_FALSE(tipShown("pb_no_record"));
    auto replay = replayCamera();
    EXPECT_EQ(replay->streamType, 2) << "the sub-stream window's own stream has the recording";
    EXPECT_EQ(replay->endTime - replay->startTime, 5);
    EXPECT_GE(replay->endTime, at - 1);
    ASSERT_TRUE(waitLive([&] { return vbar().nFastPlaybackIndex == 0; }));
    // The replay's player (the window's partner index) shows 40 pictures.
    ASSERT_TRUE(waitLive([&] { return DecodedPictures::of(kFastPlaybackIndex).size() >= 40; }, 30))
        << DecodedPictures::of(kFastPlaybackIndex).size() << " pictures replayed";
    // Dated as recorded: the replayed picture is of the seconds before the
    // one the replay started from.
    const auto during = grid().getCurTime(0);
    ASSERT_TRUE(during);
    const auto replayed = static_cast<int64_t>(during->toSeconds());
    EXPECT_LE(replayed, at) << "a replayed picture from after the picture shown";
    EXPECT_GE(replayed, at - 5 - 4) << "a replayed picture from before the span's file";

    // The first 40 replayed pictures are the clip's, in the clip's order
    // from its first picture on (a file of the recording starts with it);
    // those decoded too late to show are left out, on a loaded machine
    // many, but the 40 still lie within the first file and a half.
    const auto reference = ffmpegPictures(m_clip);
    ASSERT_EQ(reference.size(), 100u);
    auto app = DecodedPictures::of(kFastPlaybackIndex);
    app.resize(40);
    ASSERT_EQ(app.front(), reference.front()) << "the replay starts with the recording's first picture";
    std::size_t k = 0, skipped = 0;
    for (const std::string& md5 : app) {
        std::size_t steps = 0;
        while (reference[k % reference.size()] != md5 && steps < reference.size()) ++k, ++steps;
        ASSERT_LT(steps, reference.size()) << "a replayed picture that is not the clip's: " << md5;
        skipped += steps;
        ++k;
    }
    EXPECT_LE(skipped, reference.size() / 2) << "pictures left out before the 40 shown";

    // A second press returns the window to live.
    press();
    ASSERT_TRUE(waitLive([&] { return liveCamera() != nullptr && vbar().nFastPlaybackIndex == -1; }));
    EXPECT_TRUE(waitLive([&] { return manager().currentWindowPlaying(); }));
}

}  // namespace
}  // namespace talvo::app::test
