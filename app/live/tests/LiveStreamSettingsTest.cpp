// The live page's stream settings against the demo device: the encode
// panel's edit buttons open the live stream settings of the selected
// window's channel in portrait, read them without showing anything in
// landscape, and refuse the built-in demo device by its address. The
// device that may be edited listens on a second loopback address.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "app/config/LivePreviewView/QXLiveStreamConfigViewController.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/EncodePanel.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/video/PlayWindow.h"
#include "platform/ui/Navigation.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoRemoteConfig.h"

namespace talvo::app::test {
namespace {

constexpr char kStreamUser[] = "viewer";
constexpr char kStreamPassword[] = "pw-Stream-4";
constexpr char kOtherAddress[] = "127.0.0.2";

class LiveStreamSettingsTest : public LiveDemoTest {
protected:
    LiveStreamSettingsTest()
        : LiveDemoTest({.channels = 3, .user = kStreamUser, .password = kStreamPassword, .startAtSetUp = false})
    {
    }
    // The device on `address`, its remote configuration served, and the
    // live page with its channel `channel` playing in window 0.
    void start(const std::string& address, int channel)
    {
        m_setUp.address = address;
        ASSERT_NO_FATAL_FAILURE(startDemo());
        addDemo("live-stream-demo");
        ASSERT_TRUE(playInFirstWindow(page(), m_demo->m_Channels[static_cast<size_t>(channel)]));
    }
    void installServices(talvo::demo::DemoDevice& device) override
    {
        talvo::demo::installRemoteConfig(device, &m_rc);
        m_rc.setObserver([this](const std::string& method, const std::string& name) { m_reads.note(method, name); });
    }

    // The settings page the last edit made, once it has been read.
    QXLiveStreamConfigViewController* settings()
    {
        const auto& navigation = page().streamConfigNavigation();
        if (!navigation || navigation->viewControllers().empty()) return nullptr;
        return dynamic_cast<QXLiveStreamConfigViewController*>(navigation->viewControllers().front().get());
    }
    bool settingsShown()
    {
        const auto& navigation = page().streamConfigNavigation();
        const auto& mask = page().panelMaskView();
        return navigation && mask && !mask->isHidden() && navigation->view().superview() == mask.get();
    }

    talvo::demo::RemoteConfigDevice m_rc;
    LiveConfigReads m_reads;
};

TEST_F(LiveStreamSettingsTest, EditButtonsShowTheWindowsStreamInPortrait)
{
    start(kOtherAddress, 2);
    struct Case {
        bool extra;
        int type;
    };
    for (const Case c : {Case{false, 0}, Case{true, 1}}) {
        SCOPED_TRACE(c.type);
        page().hidePanelView();
        const size_t before = m_reads.count("Encode");
        auto& panel = *page().encodePanel();
        press(c.extra ? *panel.btnBitExtraConfig : *panel.btnBitMainConfig);
        ASSERT_TRUE(waitLive([&] { return settingsShown(); }, 20));
        EXPECT_TRUE(waitLive(liveOverlayGone, 10));
        auto* shown = settings();
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->type, c.type);
        EXPECT_EQ(shown->m_channel, m_demo->m_Channels[2]) << "the selected window's channel";
        EXPECT_GT(m_reads.count("Encode"), before);
        EXPECT_TRUE(page().streamConfigNavigation()->isNavigationBarHidden());
        EXPECT_FALSE(shown->rowText(0).empty()) << "the resolution row is filled";
    }
}

TEST_F(LiveStreamSettingsTest, LandscapeReadsButShowsNothing)
{
    start(kOtherAddress, 1);
    run("rotate landscape-left");
    press(*page().encodePanel()->btnBitMainConfig);
    ASSERT_TRUE(waitLive([&] { return settings() != nullptr; }, 20)) << "the settings were read";
    EXPECT_TRUE(waitLive(liveOverlayGone, 10));
    EXPECT_GE(m_reads.count("Encode"), 1u);
    EXPECT_EQ(settings()->m_channel, m_demo->m_Channels[1]);
    EXPECT_FALSE(settingsShown());
    EXPECT_EQ(page().streamConfigNavigation()->view().superview(), nullptr);
}

TEST_F(LiveStreamSettingsTest, TheDemoDeviceIsRefused)
{
    start(QXConfigration::demoAddress(), 0);
    press(*page().encodePanel()->btnBitMainConfig);
    EXPECT_NE(driver.screen().find("\"common_msg_no_permission\""), std::string::npos) << driver.screen();
    EXPECT_TRUE(waitLive(liveOverlayGone, 10));
    EXPECT_EQ(m_reads.count("Encode"), 0u) << "nothing is read from the demo device";
    EXPECT_FALSE(page().streamConfigNavigation());
    EXPECT_FALSE(settingsShown());
}

}  // namespace
}  // namespace talvo::app::test
