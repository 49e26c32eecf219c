// Fast playback of the live page against the demo device: the record
// search of the last seconds per stream (sub-stream window: the sub-stream
// first, then the main one), the replay on the stream that has recordings
// with a span of the fast-playback setting, the tool strips following it,
// a second press returning the window to live, no recordings tipping
// "pb_no_record", an unknown device "local_file_play_failed" and a failed
// login its cause.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "app/core/MMPublicFun.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/player/PlatformCamera.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoRecordStreams.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

using talvo::demo::RecordStreamSearch;

class LiveFastPlaybackTest : public LivePageTest {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed for the demo clip";
        m_clip = m_dir.file("clip.h264");
        ASSERT_TRUE(talvo::demo::makeClip(m_clip, 320, 180, 25, 100));
        talvo::demo::DeviceOptions o = liveDemoOptions(m_clip);
        o.recordings = {{m_clip, 320, 180, 25}};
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
    // The replay opens: the strips mark the window.
    ASSERT_TRUE(waitLive([&] { return vbar().nFastPlaybackIndex == 0; })) << vbar().nFastPlaybackIndex;
    EXPECT_EQ(hbar().nFastPlaybackIndex, 0);

    // A second press during the replay returns the window to live; the end
    // of the range coming as well stops nothing more.
    press();
    ASSERT_TRUE(waitLive([&] { return liveCamera() != nullptr && vbar().nFastPlaybackIndex == -1; }));
    EXPECT_EQ(hbar().nFastPlaybackIndex, -1);
    EXPECT_FALSE(grid().getBrotherCamera(0));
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

}  // namespace
}  // namespace talvo::app::test
