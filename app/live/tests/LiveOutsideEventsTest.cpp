// The live page's outside events against two demo devices: a device whose
// connections drop (its windows stop with the state text, the other
// device's keep playing, the owner hears the last window and the device's
// row id, that window's panels close), a talk to it ("DeviceListChanged"
// with its change type), the background and foreground on the platform
// clock with and without the app lock, the door station's calls, the
// disconnect posted from a network thread while the main thread pages, and
// a device restarted on its port: its windows say how to play again.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/door/DoorCallingViewController.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

constexpr int kRowA = 41;
constexpr int kRowB = 42;

// Hears what the manager tells its owner about lost devices and passes
// everything the page needs on to it.
class OwnerSpy : public liveManagerCallback {
public:
    explicit OwnerSpy(QXLivePreviewViewController& page) : m_page(page) {}
    void onDeviceDisconnect_WinIndex(const std::string& deviceId, int winIndex) override
    {
        told.emplace_back(deviceId, winIndex);
        m_page.onDeviceDisconnect_WinIndex(deviceId, winIndex);
    }
    void onTalkStateChange(bool on) override { m_page.onTalkStateChange(on); }
    void onCameraBinded() override { m_page.onCameraBinded(); }
    void splitModeChanged(int split) override { m_page.splitModeChanged(split); }
    std::vector<std::pair<std::string, int>> told;

private:
    QXLivePreviewViewController& m_page;
};

// Every "DeviceListChanged" with its change type (-1 without one).
class ListChanges {
public:
    ListChanges()
    {
        m_token = fd::NotificationCenter::defaultCenter().addObserver(
            "DeviceListChanged", fd::Value(), [this](const fd::Notification& n) {
                std::lock_guard<std::mutex> lock(m_mutex);
                const fd::Value& type = n.userInfo["deviceListChangeType"];
                m_types.push_back(type.isNumber() ? int(type.intValue()) : -1);
            });
    }
    ~ListChanges() { fd::NotificationCenter::defaultCenter().removeObserver(m_token); }
    std::vector<int> types()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_types;
    }

private:
    std::mutex m_mutex;
    std::vector<int> m_types;
    fd::NotificationCenter::Token m_token = nullptr;
};

// m_device is device A with eight channels (a talk format served), m_b
// device B with one.
class LiveOutsideEventsTest : public LiveDemoTest {
protected:
    LiveOutsideEventsTest()
        : LiveDemoTest({.channels = 8,
                        .user = "admin",
                        .password = "admin",
                        .checkLogin = false,
                        .recordingPage = true,
                        .talks = true})
    {
    }
    void SetUp() override
    {
        LiveDemoTest::SetUp();
        if (!demoUp()) return;
        m_b = std::make_unique<talvo::demo::DemoDevice>(liveDemoOptions(m_clip, 1));
        ASSERT_TRUE(m_b->start());
        auto& config = QXConfigration::shareInstance();
        config.createSupportFolder();
        ASSERT_TRUE(QXDataBaseOperation::shareInstance().createDevicesSQL());
        config.pMemoryFavors_.clear();
        config.setBPswProtect(false);
        m_devA = addDemo("live-out-a");
        m_devA->m_nDeviceID = kRowA;
        m_devB = addLiveDemo("live-out-b", m_b->port(), "admin", "admin", 1);
        m_devB->m_nDeviceID = kRowB;
        m_devB->m_szDeviceName = "Other";
    }
    void installServices(talvo::demo::DemoDevice& device) override
    {
        m_config.setSystemInfo(10, liveAlawFormats());
        talvo::demo::installConfigServices(device, &m_config);
    }
    void TearDown() override
    {
        if (demoUp()) manager().setCallback(&page());
        LiveDemoTest::TearDown();
        if (m_b) m_b->stop();
    }
    void resetStore() override
    {
        QXConfigration::shareInstance().setBPswProtect(false);
        QXConfigration::shareInstance().pMemoryFavors_.clear();
        QXDataBaseOperation::resetShareInstance();
    }
    std::size_t streams() override { return m_device->liveStreamCount() + (m_b ? m_b->liveStreamCount() : 0); }
    bool playing(int w) { return grid().isStreamPlayed(w) && grid().getPlayerStatus(w) == 0; }
    // A's channels 0 and 1 in windows 1 and 6 of a 9-split, B's channel 0
    // in window 3.
    void openThree()
    {
        manager().switchWindowMode(9);
        ASSERT_EQ(grid().getSplitNumber(), 9);
        manager().openVideo_atWindow(m_devA->m_Channels[0], 1);
        manager().openVideo_atWindow(m_devA->m_Channels[1], 6);
        manager().openVideo_atWindow(m_devB->m_Channels[0], 3);
        ASSERT_TRUE(windowsBound()) << "the three windows were not bound to their views";
        ASSERT_TRUE(waitLive([&] {
            return playing(1) && playing(6) && playing(3) && m_device->liveStreamCount() == 2 &&
                   m_b->liveStreamCount() == 1;
        })) << states();
    }
    // Each of the three windows' player state and first picture, and the
    // devices' stream counts.
    std::string states()
    {
        std::string out;
        for (int w : {1, 6, 3})
            out += "window " + std::to_string(w) + ": status " + std::to_string(grid().getPlayerStatus(w)) +
                   (grid().isStreamPlayed(w) ? ", shown; " : ", nothing shown; ");
        return out + "streams " + std::to_string(m_device->liveStreamCount()) + " and " +
               std::to_string(m_b->liveStreamCount());
    }
    std::string overlays(int w) { return grid().getWindow(w)->getPlayWindow()->shownOverlays(); }
    // Moves the platform clock, then gives the devices real time to see
    // whatever it started.
    void advanceAndLook(double seconds)
    {
        talvo::test::captureStdout([&] { fd::MainLoop::advance(seconds); });
        waitLive([] { return false; }, 0.6);
    }
    bool talkOnShown()
    {
        return vbar().btnTalk_->imageForState(ui::kControlStateNormal)->name() == "livepreview_softkey_talkon_n.png";
    }

    talvo::demo::ConfigServices m_config;
    std::unique_ptr<talvo::demo::DemoDevice> m_b;
    std::shared_ptr<QXDevice> m_devA, m_devB;
};

// The device itself drops every connection and refuses to take the login
// back: the app's login listener posts "DeviceDisconnect" on the network
// library's thread.
TEST_F(LiveOutsideEventsTest, DroppedDeviceStopsItsWindowsOnlyAndClosesThePanelsOfTheLastOne)
{
    // The app's login listener, served for this test only (as while the app runs).
    const auto listener = GlobalLoginCallback::init();
    openThree();
    OwnerSpy spy(page());
    manager().setCallback(&spy);
    page().lightPanel()->showPanel(6);
    page().colorPanel()->showPanel(1);
    fd::MainLoop::advance(0.5);
    ASSERT_TRUE(page().lightPanel()->isPannelOpen());

    m_device->setForcedRefusal(1);
    m_device->closeAll();
    ASSERT_TRUE(waitLive([&] { return !spy.told.empty(); }));
    waitLive([] { return false; }, 1.0);
    ASSERT_EQ(spy.told.size(), 1u);
    EXPECT_EQ(spy.told[0], std::make_pair(std::to_string(kRowA), 6)) << "the last window in position order";
    // Each window puts its refresh button up when its own player reports
    // the lost stream, which a loaded machine may take longer for.
    waitLive([&] {
        return overlays(1).find("refresh") != std::string::npos && overlays(6).find("refresh") != std::string::npos;
    });

    for (int w : {1, 6}) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(grid().isCameraExist(w)) << "the camera is kept for the refresh button";
        EXPECT_NE(grid().getPlayerStatus(w), 0);
        // The channel names are the ones the login gave the channels.
        const std::string text = grid().getToolbarText(w);
        EXPECT_EQ(text.rfind("dev_state_disconnected - Demo-", 0), 0u) << text;
        EXPECT_EQ(text.back(), w == 1 ? '1' : '2') << text;
        EXPECT_NE(overlays(w).find("refresh"), std::string::npos) << overlays(w);
    }
    EXPECT_TRUE(playing(3)) << "another device's window keeps playing";
    EXPECT_EQ(grid().getToolbarText(3), "Other-Cam01 ");
    EXPECT_EQ(m_b->liveStreamCount(), 1u);
    EXPECT_EQ(m_device->liveStreamCount(), 0u);
    EXPECT_FALSE(page().lightPanel()->isPannelOpen()) << "the panel of window 6 closes";
    EXPECT_TRUE(page().colorPanel()->isPannelOpen()) << "window 1 was not the one told";

    // Once the device takes logins again, the refresh button plays it.
    m_device->setForcedRefusal(-1);
    manager().onControlClick(6, 1);
    EXPECT_TRUE(waitLive([&] { return playing(6) && m_device->liveStreamCount() == 1; }));
}

// A player reports its first picture from its decoding thread and a start
// request from the main thread, both heard on the main queue later; on a
// loaded machine they may come after the device's drop stopped the window.
// Late as they are, they leave each stopped window's refresh button up (the
// order forced here), while the same reports still take a playing window's
// overlays down.
TEST_F(LiveOutsideEventsTest, LateReportsOfADroppedDevicesWindowsLeaveTheirRefreshButtons)
{
    const auto listener = GlobalLoginCallback::init();
    openThree();
    m_device->setForcedRefusal(1);
    m_device->closeAll();
    ASSERT_TRUE(waitLive([&] {
        return overlays(1).find("refresh") != std::string::npos && overlays(6).find("refresh") != std::string::npos;
    })) << overlays(1) << " / " << overlays(6);
    ASSERT_TRUE(waitLive([&] { return m_device->liveStreamCount() == 0; }));

    // The reports a player sends, from a thread of its own as the decoder
    // would, for the two stopped windows and the playing one.
    std::thread late([&] {
        for (int w : {1, 6, 3}) {
            manager().onStreamStartRequest(w);
            manager().onStreamPlayed(w);
        }
    });
    late.join();
    waitLive([] { return false; }, 0.5);
    for (int w : {1, 6}) {
        SCOPED_TRACE(w);
        EXPECT_NE(grid().getPlayerStatus(w), 0);
        EXPECT_NE(overlays(w).find("refresh"), std::string::npos) << overlays(w);
        EXPECT_EQ(overlays(w).find("spinner"), std::string::npos) << overlays(w);
    }
    EXPECT_TRUE(playing(3));
    EXPECT_EQ(overlays(3).find("refresh"), std::string::npos) << overlays(3);
    m_device->setForcedRefusal(-1);
}

// The device goes away (its program ends, every connection closes) and
// comes back on the same port. The app registers no reconnection with the
// network library, so its windows stay stopped with their cameras; each
// says in words, under its refresh button, how to get the picture back, and
// a tap on those words plays the channel again from the new device.
TEST_F(LiveOutsideEventsTest, ARestartedDeviceLeavesItsWindowsSayingHowToPlayAgain)
{
    const auto listener = GlobalLoginCallback::init();
    // The words come from the strings table (the dumps here show its keys).
    fd::Bundle::setStringsMode(fd::StringsMode::Texts);
    EXPECT_EQ(QXPubfun::DPLocalizedString("preview_refresh_hint"), "Tap to play again");
    fd::Bundle::setStringsMode(fd::StringsMode::Keys);
    const std::string hint = "preview_refresh_hint";
    // A 4-split: A's channels 0 and 1 in windows 1 and 2, B's in window 3.
    manager().switchWindowMode(4);
    manager().openVideo_atWindow(m_devA->m_Channels[0], 1);
    manager().openVideo_atWindow(m_devA->m_Channels[1], 2);
    manager().openVideo_atWindow(m_devB->m_Channels[0], 3);
    ASSERT_TRUE(waitLive([&] { return playing(1) && playing(2) && playing(3) && streams() == 3; }));
    const std::string before = driver.screen();
    EXPECT_EQ(before.find(hint), std::string::npos) << "no hint while the windows play";

    const uint16_t port = m_device->port();
    m_device->stop();
    ASSERT_TRUE(waitLive([&] { return !playing(1) && !playing(2); }));
    for (int w : {1, 2}) {
        SCOPED_TRACE(w);
        EXPECT_TRUE(waitLive([&] { return grid().getToolbarText(w).rfind("dev_state_disconnected - Demo-", 0) == 0; }))
            << grid().getToolbarText(w);
        EXPECT_NE(overlays(w).find("refresh"), std::string::npos) << overlays(w);
    }
    EXPECT_TRUE(playing(3)) << "the other device's window plays on";

    // The same device program again, on the same port.
    talvo::demo::DeviceOptions options = liveDemoOptions(m_clip, 8);
    options.port = port;
    auto again = std::make_unique<talvo::demo::DemoDevice>(options);
    installServices(*again);
    ASSERT_TRUE(again->start()) << "port " << port;
    m_device = std::move(again);

    // Both windows say it in words, on the screen as a person sees it.
    const std::string s = driver.screen();
    std::size_t shown = 0;
    for (std::size_t at = s.find("\"" + hint + "\""); at != std::string::npos; at = s.find("\"" + hint + "\"", at + 1))
        ++shown;
    EXPECT_EQ(shown, 2u) << s;

    // A tap on the words of the last window plays it again, from the new device.
    run("tap \"" + hint + "\"[1]");
    EXPECT_TRUE(waitLive([&] { return playing(2) && m_device->liveStreamCount() == 1; }));
    // (The login through the app's listener may have renamed the channels.)
    // The bar follows the device's state, which the listener posts to the
    // main thread, so it may come a pass after the picture.
    EXPECT_TRUE(waitLive([&] { return grid().getToolbarText(2).rfind("Demo-", 0) == 0; }))
        << grid().getToolbarText(2);
    EXPECT_EQ(driver.screen().find("\"" + hint + "\"", 0) != std::string::npos, true) << "window 1 still says it";
    manager().refreshAt(1);
    EXPECT_TRUE(waitLive([&] { return playing(1) && m_device->liveStreamCount() == 2; }));
    EXPECT_EQ(driver.screen().find(hint), std::string::npos);
}

// With a talk to the device "DeviceListChanged" comes without user
// information (change type -1 here) and the bars show the talk off; without, nothing is posted. The posting
// thread (a network thread in the app) touches no window.
TEST_F(LiveOutsideEventsTest, DisconnectWithATalkPostsTheListChangeWithoutUserInformation)
{
    openThree();
    OwnerSpy spy(page());
    manager().setCallback(&spy);
    fd::Permissions::setStatus(fd::Permission::Microphone, fd::AuthorizationStatus::Authorized);
    struct Case {
        bool talk;
        std::vector<int> posted;
    } cases[] = {{false, {}}, {true, {-1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.talk);
        spy.told.clear();
        if (!playing(1)) {
            manager().refreshAt(1);
            ASSERT_TRUE(waitLive([&] { return playing(1); }));
        }
        if (c.talk) {
            tapWindow(1);
            ASSERT_EQ(grid().getSelectedWindowIndex(), 1);
            manager().switchTalk();
            ASSERT_TRUE(waitLive([&] {
                return QXDeviceManager::instance().isTalking() && talkOnShown() && noHud();
            }));
        }
        ListChanges changes;
        std::thread([] { fd::NotificationCenter::defaultCenter().post("DeviceDisconnect", fd::Value("live-out-a")); })
            .join();
        EXPECT_TRUE(playing(1)) << "nothing of the grid is touched on the posting thread";
        EXPECT_TRUE(spy.told.empty());
        run("advance 0.1");
        ASSERT_EQ(spy.told.size(), 1u);
        EXPECT_EQ(spy.told[0], std::make_pair(std::to_string(kRowA), 6));
        EXPECT_EQ(changes.types(), c.posted);
        EXPECT_FALSE(talkOnShown());
        // (A login through the app's listener may have renamed the channels.)
        EXPECT_EQ(grid().getToolbarText(1).rfind("dev_state_disconnected - Demo-", 0), 0u) << grid().getToolbarText(1);
        EXPECT_TRUE(playing(3));
    }
    // A device not in the list: the owner hears row id 0 and no window.
    spy.told.clear();
    ListChanges changes;
    manager().onDeviceDisconnect("live-out-unknown");
    run("advance 0.1");
    ASSERT_EQ(spy.told.size(), 1u);
    EXPECT_EQ(spy.told[0], std::make_pair(std::string("0"), -1));
    EXPECT_TRUE(changes.types().empty());
}

// Background stops every window and keeps the cameras; the return restarts
// them 0.3 s later on the platform clock, with the app lock only 0.3 s
// after the passcode; going away again before the restart cancels it.
TEST_F(LiveOutsideEventsTest, BackgroundAndForegroundOnThePlatformClock)
{
    openThree();
    struct Case {
        const char* name;
        bool locked;
        bool leaveAgain;
    } cases[] = {{"plain", false, false}, {"app lock", true, false}, {"away again", false, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QXConfigration::shareInstance().setBPswProtect(c.locked);
        auto& app = fd::Application::shared();
        app.enterBackground();
        ASSERT_TRUE(waitLive([&] { return streams() == 0; }));
        for (int w : {1, 3, 6}) {
            EXPECT_TRUE(grid().isCameraExist(w));
            EXPECT_NE(grid().getPlayerStatus(w), 0);
        }
        app.enterForeground();
        advanceAndLook(0.29);
        EXPECT_EQ(streams(), 0u) << "not before 0.3 s";
        if (c.leaveAgain) {
            app.enterBackground();
            advanceAndLook(1.0);
            EXPECT_EQ(streams(), 0u) << "the restart of the earlier return is cancelled";
            app.enterForeground();
            advanceAndLook(0.29);
        }
        if (c.locked) {
            advanceAndLook(2.0);
            EXPECT_EQ(streams(), 0u) << "nothing before the passcode";
            fd::NotificationCenter::defaultCenter().post("pswProtectConfirm");
            advanceAndLook(0.29);
            EXPECT_EQ(streams(), 0u) << "not before 0.3 s after the passcode";
        }
        advanceAndLook(0.02);
        EXPECT_TRUE(waitLive([&] { return playing(1) && playing(3) && playing(6) && streams() == 3; })) << states();
    }
}

// A door-station call stops the windows and ends the talk, a hang-up (the
// ring screen posts it itself) restarts them 0.3 s later; an answered call
// closes every window as the memory button does, and the memory button
// brings them back.
TEST_F(LiveOutsideEventsTest, DoorCallsStopRestartAndCloseLikeTheMemoryButton)
{
    openThree();
    // A talk runs when the call comes: it ends with the windows.
    fd::Permissions::setStatus(fd::Permission::Microphone, fd::AuthorizationStatus::Authorized);
    tapWindow(1);
    ASSERT_EQ(grid().getSelectedWindowIndex(), 1);
    manager().switchTalk();
    ASSERT_TRUE(waitLive([&] { return QXDeviceManager::instance().isTalking() && talkOnShown() && noHud(); }));
    auto& centre = fd::NotificationCenter::defaultCenter();
    centre.post("door_callingNotify");
    EXPECT_FALSE(QXDeviceManager::instance().isTalking()) << "ended on the main thread without the overlay";
    EXPECT_FALSE(QXHudPrecess::sharedInstance().HUD());
    EXPECT_FALSE(talkOnShown());
    ASSERT_TRUE(waitLive([&] { return streams() == 0; }));
    EXPECT_TRUE(grid().isCameraExist(1) && grid().isCameraExist(3) && grid().isCameraExist(6));
    {
        // The ring screen's hang-up, as the user taps it.
        auto calling = std::make_shared<DoorCallingViewController>();
        calling->hangup();
    }
    advanceAndLook(0.29);
    EXPECT_EQ(streams(), 0u) << "not before 0.3 s";
    advanceAndLook(0.02);
    ASSERT_TRUE(waitLive([&] { return playing(1) && playing(3) && playing(6) && streams() == 3; }));

    centre.post("door_callingNotify");
    ASSERT_TRUE(waitLive([&] { return streams() == 0; }));
    centre.post("door_answerCallingNotify");
    EXPECT_FALSE(manager().hasCameras()) << "every window closed";
    ASSERT_EQ(QXConfigration::shareInstance().pMemoryFavors_.size(), 1u) << "the view is remembered";
    EXPECT_EQ(QXConfigration::shareInstance().pMemoryFavors_[0]->m_pChannels.size(), 3u);
    centre.post("door_hangUpCallingNotify");
    advanceAndLook(0.5);
    EXPECT_EQ(streams(), 0u) << "after an answered call nothing is left to restart";

    manager().closeAndOpen(false);
    EXPECT_TRUE(waitLive([&] { return playing(1) && playing(3) && playing(6) && streams() == 3; }));
}

// A grid whose windows keep their cameras but start and stop no player:
// paging it is the grid's own work only.
class QuietGrid : public Talvo::Mobile::PlayWindow {
public:
    QuietGrid() : PlayWindow(ui::Rect{0, 0, 320, 240}) {}
    void playVideoAsync(int) override {}
    void stopVideoAsync(int) override {}
};

// "DeviceDisconnect" from a network-like thread while the main thread
// pages through a 4-split with eight windows and changes the split (built
// for ThreadSanitizer too): the grid is only read and changed on the main
// thread.
TEST_F(LiveOutsideEventsTest, DisconnectFromANetworkThreadWhileTheMainThreadPages)
{
    auto grid = std::make_shared<QuietGrid>();
    ASSERT_TRUE(grid->setSplitMode(4));
    auto manager = QXLivePreviewManager::create();
    manager->setMPlayWindow(grid.get());
    for (int w = 0; w < 8; ++w) manager->openVideo_atWindow(m_devA->m_Channels[static_cast<size_t>(w)], w);
    OwnerSpy spy(page());
    manager->setCallback(&spy);
    // The network thread posts all the while the main thread turns the
    // pages, at least 20 times.
    std::atomic<bool> paged{false};
    std::atomic<int> posts{0};
    std::thread network([&] {
        while (!paged || posts < 20) {
            fd::NotificationCenter::defaultCenter().post("DeviceDisconnect",
                                                         fd::Value(posts % 2 ? "live-out-a" : "live-out-b"));
            ++posts;
            std::this_thread::sleep_for(std::chrono::milliseconds(40));
        }
    });
    for (int turn = 0; turn < 2; ++turn) {
        grid->switchToPage(turn % 2 ? 0 : 4);
        EXPECT_EQ(grid->getCurrentPage(), turn % 2 ? 0 : 1);
        talvo::test::captureStdout([] { fd::MainLoop::settle(0.01); });
        // A 9-split holds all eight on one page, a 4-split on two.
        ASSERT_TRUE(grid->setSplitMode(9));
        talvo::test::captureStdout([] { fd::MainLoop::settle(0.01); });
        ASSERT_TRUE(grid->setSplitMode(4));
    }
    paged = true;
    network.join();
    const int kPosts = posts;
    run("advance 0.1");
    ASSERT_EQ(spy.told.size(), std::size_t(kPosts));
    int toldA = 0;
    for (const auto& [id, w] : spy.told) {
        if (id == std::to_string(kRowA)) {
            ++toldA;
            EXPECT_EQ(w, 7);
        } else {
            EXPECT_EQ(id, std::to_string(kRowB));
            EXPECT_EQ(w, -1);
        }
    }
    EXPECT_EQ(toldA, kPosts / 2);
    for (int w = 0; w < 8; ++w) {
        EXPECT_TRUE(grid->isCameraExist(w));
        EXPECT_EQ(grid->getToolbarText(w).rfind("dev_state_disconnected - Demo-", 0), 0u)
            << w << " " << grid->getToolbarText(w);
    }
    manager.reset();
    grid->clearCameras();
}

}  // namespace
}  // namespace talvo::app::test
