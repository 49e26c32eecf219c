// What this library lends the libraries under it once installLivePages has
// run (the test program runs it first, as the app's main does): the
// configuration pages' region editor plays its channel with the live
// manager, in its own grid, and closes it when it leaves.
#include <gtest/gtest.h>

#include <memory>

#include "app/config/RemoteConfigView/ChannelVideo.h"
#include "app/config/RemoteConfigView/QXRegionEditViewController.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/video/PlayWindow.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

class LivePagesTest : public LiveTestBase {
protected:
    void SetUp() override
    {
        if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is needed for the demo clip";
        m_clip = liveDemoClip("live-pages-320x180.h264");
        ASSERT_FALSE(m_clip.empty());
        m_device = std::make_unique<talvo::demo::DemoDevice>(liveDemoOptions(m_clip, 2));
        ASSERT_TRUE(m_device->start());
        ASSERT_TRUE(installAppBundle(bundlePath()));
        auto delegate = std::make_shared<PlainLivePageDelegate>();
        m_delegate = delegate;
        startApp(delegate, profile(fd::kScreenTall));
        dismissHelp();
    }
    void TearDown() override
    {
        forgetLiveDevices();
        LiveTestBase::TearDown();
        if (m_device) m_device->stop();
    }
    ui::NavigationController& navigation() { return *m_delegate.lock()->navigation; }

    std::string m_clip;
    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    std::weak_ptr<PlainLivePageDelegate> m_delegate;
};

TEST_F(LivePagesTest, RegionEditorPlaysItsChannelInItsOwnGridUntilItLeaves)
{
    auto device = addLiveDemo("live-pages-demo", m_device->port(), "", "", 2);
    auto editor = std::make_shared<QXRegionEditViewController>();
    editor->m_pChannel = device->m_Channels[1];
    navigation().pushViewController(editor, false);
    ASSERT_TRUE(editor->channelVideo());
    Talvo::Mobile::PlayWindow& grid = *editor->playWindow();
    ASSERT_TRUE(waitLive([&] { return grid.isStreamPlayed(0) && grid.getPlayerStatus(0) == 0; }));
    EXPECT_EQ(m_device->liveStreamCount(), 1);
    // The live page under it plays nothing.
    EXPECT_FALSE(m_delegate.lock()->page->playWindow()->isStreamPlayed(0));

    navigation().popViewControllerAnimated(false);
    EXPECT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 0; }, 10));
    EXPECT_FALSE(grid.isStreamPlayed(0));
}

}  // namespace
}  // namespace talvo::app::test
