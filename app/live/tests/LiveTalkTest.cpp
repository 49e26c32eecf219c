// Talk and stream sound of the live page against the demo device: the
// microphone permission table, talk and sound never both at once (a talk
// turns the sound off, the sound ends a talk behind the overlay), a
// zero-channel window talking with channel -1, the app-wide talk reaction
// handled on the main queue, and a talk the device cuts off.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "platform/audio/Audio.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

using fd::AuthorizationStatus;

class LiveTalkTest : public LiveDemoTest {
protected:
    LiveTalkTest()
        : LiveDemoTest({.user = "admin", .password = "admin", .checkLogin = false, .recordingPage = true, .talks = true})
    {
    }
    void installServices(talvo::demo::DemoDevice& device) override
    {
        m_config.setSystemInfo(10, liveAlawFormats());
        talvo::demo::installConfigServices(device, &m_config);
    }
    std::shared_ptr<QXDevice> addDemo() { return LiveDemoTest::addDemo("live-talk-demo", 2); }
    void play(const std::shared_ptr<QXChannel>& channel)
    {
        grid().setCellSeleted(0);
        manager().previewWithChannel(channel);
        ASSERT_TRUE(waitLive([&] { return grid().isStreamPlayed(0) && grid().getPlayerStatus(0) == 0; }));
    }
    static bool talking() { return QXDeviceManager::instance().isTalking(); }
    // The first channel plays and its talk runs, shown on both bars.
    void talkOnFirstChannel(const std::shared_ptr<QXDevice>& demo)
    {
        play(demo->m_Channels[0]);
        fd::Permissions::setStatus(fd::Permission::Microphone, AuthorizationStatus::Authorized);
        manager().switchTalk();
        ASSERT_TRUE(waitLive([&] { return talking() && talkOnShown() && noHud(); }));
    }
    // The pictures of both bars' talk and sound buttons.
    static std::string picture(ui::Button& b) { return b.imageForState(ui::kControlStateNormal)->name(); }
    bool talkOnShown()
    {
        const bool v = picture(*vbar().btnTalk_) == "livepreview_softkey_talkon_n.png";
        EXPECT_EQ(v, picture(*hbar().btnTalk) == "horizontal_livepreview_talkon_n.png");
        return v;
    }
    bool soundOnShown()
    {
        const bool v = picture(*vbar().btnSound_) == "livepreview_softkey_audioon_n.png";
        EXPECT_EQ(v, picture(*hbar().btnVoice) == "horizontal_livepreview_soundon_n.png");
        return v;
    }

    talvo::demo::ConfigServices m_config;
};

// Microphone status x window playing x sound on: the tip, nothing, or the
// talk with the sound turned off first.
TEST_F(LiveTalkTest, MicrophoneTableAndTalkTurnsTheSoundOff)
{
    // The channel is kept: once the phone app's login reaction is in place
    // (any earlier test in the process that launched the app), a login
    // rebuilds the device's channel list with its multi-picture channels
    // first.
    const auto first = addDemo()->m_Channels[0];
    struct Case {
        AuthorizationStatus mic;
        bool playing, soundOn;
        bool tip, talks;
    } cases[] = {
        {AuthorizationStatus::Denied, true, true, true, false},
        {AuthorizationStatus::Restricted, true, false, true, false},
        {AuthorizationStatus::Denied, false, false, true, false},
        {AuthorizationStatus::Authorized, false, false, false, false},
        {AuthorizationStatus::NotDetermined, false, true, false, false},
        {AuthorizationStatus::NotDetermined, true, false, false, true},
        {AuthorizationStatus::Authorized, true, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.mic)) + " playing " + std::to_string(c.playing) + " sound " +
                     std::to_string(c.soundOn));
        if (c.playing && !grid().isStreamPlayed(0)) play(first);
        if (!c.playing && grid().isCameraExist(0)) {
            manager().closeAll();
            ASSERT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 0; }));
        }
        if (c.soundOn != manager().bAudioOpened()) manager().switchAudio();
        ASSERT_EQ(soundOnShown(), c.soundOn) << driver.screen();
        fd::Permissions::setStatus(fd::Permission::Microphone, c.mic);
        const size_t audioBefore = m_device->talkAudioReceived().size();

        page().QXLivePreviewViewController::onClickTalkerButton();
        run("advance 0.1");
        EXPECT_EQ(driver.screen().find("\"access_deny_microphone\"") != std::string::npos, c.tip) << driver.screen();
        ASSERT_TRUE(waitLive([&] { return noHud(); }));
        run("advance 1.5");
        EXPECT_EQ(talking(), c.talks);
        if (c.talks) {
            EXPECT_FALSE(manager().bAudioOpened()) << "talk and sound are not used together";
            EXPECT_FALSE(soundOnShown());
            EXPECT_TRUE(talkOnShown()) << driver.screen();
            EXPECT_EQ(QXDeviceManager::instance().getTalkerWinIndex(), 0);
            // The microphone reaches the device.
            EXPECT_TRUE(waitLive([&] { return m_device->talkAudioReceived().size() >= audioBefore + 2048; }));
            // A second press ends the talk.
            page().QXLivePreviewViewController::onClickTalkerButton();
            ASSERT_TRUE(waitLive([&] { return !talking() && noHud(); }));
            EXPECT_FALSE(talkOnShown()) << driver.screen();
        } else {
            EXPECT_EQ(manager().bAudioOpened(), c.soundOn);
        }
    }
}

TEST_F(LiveTalkTest, SoundPressedWhileTalkingEndsTheTalkFirst)
{
    auto demo = addDemo();
    ASSERT_NO_FATAL_FAILURE(talkOnFirstChannel(demo));
    page().QXLivePreviewViewController::onClickAudioButton();
    // Behind the waiting overlay.
    EXPECT_TRUE(QXHudPrecess::sharedInstance().HUD());
    ASSERT_TRUE(waitLive([&] { return !talking() && manager().bAudioOpened() && noHud(); }));
    run("advance 0.1");
    EXPECT_TRUE(soundOnShown());
    EXPECT_FALSE(talkOnShown());
    // The sound button again: off.
    page().QXLivePreviewViewController::onClickAudioButton();
    EXPECT_FALSE(manager().bAudioOpened());
    EXPECT_FALSE(soundOnShown());
}

// Channels started from the chooser end a running talk as the manager's
// stop does: behind the waiting overlay, the bars told the talk is off.
TEST_F(LiveTalkTest, ChannelsStartedFromTheChooserEndTheTalk)
{
    auto demo = addDemo();
    ASSERT_NO_FATAL_FAILURE(talkOnFirstChannel(demo));
    page().didSelectChannels({demo->m_Channels[1]});
    EXPECT_TRUE(QXHudPrecess::sharedInstance().HUD());
    ASSERT_TRUE(waitLive([&] { return !talking() && noHud(); }));
    run("advance 0.2");
    EXPECT_FALSE(talkOnShown());
    EXPECT_TRUE(waitLive([&] { return grid().isCameraExist(0); }));
}

TEST_F(LiveTalkTest, ZeroChannelWindowTalksWithChannelMinusOne)
{
    auto demo = addDemo();
    demo->m_Channels[1]->m_nZeroChannelSize = 4;
    grid().setCellSeleted(0);
    manager().previewWithChannel(demo->m_Channels[1]);
    ASSERT_TRUE(grid().isCameraExist(0));
    manager().doStartTalkEvent(0);
    ASSERT_TRUE(waitLive([&] { return talking() && noHud(); }));
    ASSERT_TRUE(QXDeviceManager::instance().mTalker);
    EXPECT_EQ(QXDeviceManager::instance().mTalker->nChannelID, -1);
    EXPECT_EQ(QXDeviceManager::instance().getTalkerWinIndex(), 0);
}

// "talkStateChangeNotification" comes on a worker; the page's whole
// reaction, the manager's sound flag included, runs on the main queue.
TEST_F(LiveTalkTest, AppWideTalkReactionRunsOnTheMainQueue)
{
    auto demo = addDemo();
    play(demo->m_Channels[0]);
    manager().openAudio();
    ASSERT_TRUE(soundOnShown());
    std::thread worker([] { QXDeviceManager::instance().notifyTalkState(true); });
    worker.join();
    EXPECT_TRUE(manager().bAudioOpened()) << "not touched on the posting thread";
    run("advance 0.1");
    EXPECT_FALSE(manager().bAudioOpened());
    EXPECT_FALSE(soundOnShown());
    EXPECT_TRUE(talkOnShown());
    std::thread stop([] { QXDeviceManager::instance().notifyTalkState(false); });
    stop.join();
    run("advance 0.1");
    EXPECT_FALSE(talkOnShown());
}

// The device cuts the talk: the talk ends and the bars show it off.
TEST_F(LiveTalkTest, TalkCutByTheDeviceEnds)
{
    // The app's login listener, served for this test only (as while the app runs).
    const auto listener = GlobalLoginCallback::init();
    auto demo = addDemo();
    ASSERT_NO_FATAL_FAILURE(talkOnFirstChannel(demo));
    bool cut = false;
    for (auto conn : m_device->connections()) {
        talvo::demo::Packet p = talvo::demo::Packet::make(0x1E);
        p.header[8] = 3;
        cut = m_device->sendPacket(conn, p) || cut;
    }
    ASSERT_TRUE(cut);
    ASSERT_TRUE(waitLive([&] { return !talking(); }));
    EXPECT_TRUE(waitLive([&] { return !talkOnShown(); }));
}

}  // namespace
}  // namespace talvo::app::test
