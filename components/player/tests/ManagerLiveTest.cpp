// The player manager against the demo device: a live window played as a
// task, a page change moving the streams, and a brother switched out and
// dropped.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/player/Camera.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/PlayerManager.h"
#include "components/player/WindowAdapter.h"
#include "components/player/tests/PlayerTestSupport.h"
#include "platform/gl/ReadbackView.h"

using namespace Talvo::Mobile;
using namespace playertest;
using pmtest::haveGL;

namespace {

// Records each call with whether it came on the test's (main) thread.
class ThreadListener : public IVideoAdapter {
public:
    explicit ThreadListener(std::vector<talvo::platform::gl::OffscreenView*> views)
        : m_main(std::this_thread::get_id()),
          m_views(std::move(views))
    {}
    void rec(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_events.push_back(s + (std::this_thread::get_id() == m_main ? " main" : " task"));
    }
    bool has(const std::string& s)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& e : m_events)
            if (e == s) return true;
        return false;
    }
    void* getWinIndexView(int index) override
    {
        return index >= 0 && index < static_cast<int>(m_views.size()) ? m_views[index] : nullptr;
    }
    void notifyPlay(int i) override { rec("notifyPlay " + std::to_string(i)); }
    void notifyStop(int) override {}
    void onPlayerResult(int i, int r, int s) override
    {
        rec("result " + std::to_string(i) + " " + std::to_string(r) + " " + std::to_string(s));
    }
    void onResolutionChanged(int, int, int, bool) override {}
    void onFrameLost(int) override {}
    void onStreamPlayed(int) override {}
    void onRecordStop(int, int) override {}
    void onStreamStartRequest(int i) override { rec("startRequest " + std::to_string(i)); }
    void onReceiveData(int, int) override {}
    void onPlayFinished(int) override {}
    void onFileTime(int, int64_t, int64_t) override {}
    void onPlayerTime(int, int64_t, bool) override {}
    void onNetworkDisconnected(int) override {}
    void onBadFile(int) override {}

private:
    std::thread::id m_main;
    std::vector<talvo::platform::gl::OffscreenView*> m_views;
    std::mutex m_mutex;
    std::vector<std::string> m_events;
};

class ManagerLiveTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        REQUIRE_GL();
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed";
        const std::string clip = liveClip();
        ASSERT_FALSE(clip.empty());
        m_device = std::make_unique<talvo::demo::DemoDevice>(deviceOptions(clip));
        ASSERT_TRUE(m_device->start());
        m_id = deviceId("manager");
    }
    CCamera* camera(int channel)
    {
        auto* c = new CDirectRTCamera;
        c->m_loginInfo = loginInfo(*m_device, m_id);
        c->m_channel = channel;
        return c;
    }

    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    std::string m_id;
};

TEST_F(ManagerLiveTest, PlayPageChangeAndBrother)
{
    talvo::platform::gl::OffscreenView v0(160, 120), v1(160, 120);
    auto* listener = new ThreadListener({&v0, &v1});
    void* page = initVideoWindow(nullptr);
    ASSERT_EQ(onPreSetSpllitWindow(1, page), 1);
    {
        PlayerManager pm;
        pm.setWindowListener(listener);
        pm.setVideoHandle(page);
        for (int i = 0; i < 2; ++i) {
            pm.addCamera(i, camera(i));
            addCamera(i, page);
        }
        pm.playAsync(0);
        EXPECT_TRUE(listener->has("notifyPlay 0 main"));
        EXPECT_TRUE(listener->has("startRequest 0 main"));
        ASSERT_TRUE(waitUntil([&] { return listener->has("result 0 1 0 task"); }));
        EXPECT_EQ(pm.getPlayerStatus(0), PLAYER_PLAYING);
        EXPECT_TRUE(waitUntil([&] { return m_device->liveStreamCount() == 1; }));

        // The grid turns to page 1: window 0's stream closes, window 1's opens.
        ASSERT_EQ(switchPage(1, page), 1);
        pm.onChangePage(1, 0, 0);
        ASSERT_TRUE(
            waitUntil([&] { return listener->has("result 0 1 1 task") && listener->has("result 1 1 0 task"); }));
        EXPECT_TRUE(waitUntil([&] { return m_device->liveStreamCount() == 1; }));
        EXPECT_EQ(pm.getPlayerStatus(0), PLAYER_STOPPED);

        // Window 1's brother plays while window 1 keeps streaming; dropping
        // the switched-out player closes its stream.
        ASSERT_TRUE(pm.addBrotherCamera(1, 10000, camera(2)));
        ASSERT_TRUE(pm.switchPlayer(1, false));
        pm.playAsync(1);
        ASSERT_TRUE(waitUntil([&] { return listener->has("result 10001 1 0 task"); }));
        EXPECT_TRUE(waitUntil([&] { return m_device->liveStreamCount() == 2; }));
        pm.removeBrotherCamera(1);
        EXPECT_TRUE(waitUntil([&] { return m_device->liveStreamCount() == 1; }));

        pm.clearCameras();
        EXPECT_TRUE(waitUntil([&] { return m_device->liveStreamCount() == 0; }));
        pm.uninit();
    }
    uninitVideoWindow(page);
}

// A window's live player switched out for a replay and back (the live
// page's fast playback): once the live player plays again its pictures make
// the window count as played, and a brother switched back without a stop
// keeps counting as played.
TEST_F(ManagerLiveTest, SwitchedBackPlayerCountsAsPlayed)
{
    talvo::platform::gl::OffscreenView v0(160, 120);
    auto* listener = new ThreadListener({&v0});
    void* page = initVideoWindow(nullptr);
    ASSERT_EQ(onPreSetSpllitWindow(1, page), 1);
    {
        PlayerManager pm;
        pm.setWindowListener(listener);
        pm.setVideoHandle(page);
        pm.addCamera(0, camera(0));
        addCamera(0, page);
        pm.playAsync(0);
        ASSERT_TRUE(waitUntil([&] { return pm.isStreamPlayed(0) && pm.getPlayerStatus(0) == PLAYER_PLAYING; }));

        // Out with a stop, the brother plays in the window, stops, and the
        // live player comes back and plays again.
        ASSERT_TRUE(pm.addBrotherCamera(0, 10000, camera(1)));
        ASSERT_TRUE(pm.switchPlayer(0, true));
        pm.playAsync(0);
        ASSERT_TRUE(waitUntil([&] { return listener->has("result 10000 1 0 task") && pm.isStreamPlayed(0); }));
        pm.stopAsync(0);
        ASSERT_TRUE(waitUntil([&] { return listener->has("result 10000 1 1 task"); }));
        EXPECT_FALSE(pm.isStreamPlayed(0));
        ASSERT_TRUE(pm.switchPlayer(0, false));
        pm.removeBrotherCamera(0);
        pm.playAsync(0);
        EXPECT_TRUE(waitUntil([&] { return pm.isStreamPlayed(0) && pm.getPlayerStatus(0) == PLAYER_PLAYING; }))
            << "status " << pm.getPlayerStatus(0);

        // Out without a stop and straight back: the live player never
        // stopped presenting.
        ASSERT_TRUE(pm.addBrotherCamera(0, 10000, camera(1)));
        ASSERT_TRUE(pm.switchPlayer(0, false));
        EXPECT_FALSE(pm.isStreamPlayed(0)) << "the brother has not played";
        ASSERT_TRUE(pm.switchPlayer(0, false));
        EXPECT_TRUE(pm.isStreamPlayed(0));
        EXPECT_EQ(pm.getPlayerStatus(0), PLAYER_PLAYING);
        pm.removeBrotherCamera(0);

        pm.clearCameras();
        EXPECT_TRUE(waitUntil([&] { return m_device->liveStreamCount() == 0; }));
        pm.uninit();
    }
    uninitVideoWindow(page);
}

}  // namespace
