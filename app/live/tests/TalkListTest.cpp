// The talk list over the live page, against the demo device: one switch
// per device with channels, a list change shown the next time the page
// appears, one talk at a time (a second device's switch turns the first
// off), a refused talk leaving its switch off with the tip, switching off
// stopping the talk, the background stopping it and "TalkStateChanged"
// redrawing the switches.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/core/QXConfigration.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/QXTalkListViewController_iPhone.h"
#include "app/live/tests/LiveDemoFixture.h"
#include "app/live/tests/LiveFixture.h"
#include "platform/audio/Audio.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

// Drives the talk list through the live page and compares its switches with the talk state held by
// the device manager, using a demo device served from the same process. A test adds devices to the
// shared configuration, opens the list and flips switches by row; each flip waits for the
// resulting work before anything is read back. Rows are built when the list appears, so a device
// added later stays out until the list appears again. The manager is a process-wide instance, so
// it is reset both before and after each test.
class TalkListTest : public LivePageTest {
protected:
    // A failed assertion leaves at once, and gtest still runs TearDown, so m_up is set last to
    // tell it whether everything here was reached.
    void SetUp() override
    {
        ASSERT_TRUE(liveTalkSound());
        QXDeviceManager::resetInstance();
        m_device = std::make_unique<talvo::demo::DemoDevice>();
        m_config.setSystemInfo(10, liveAlawFormats());
        // The services keep a pointer to m_config, which is filled in before the device starts.
        talvo::demo::installConfigServices(*m_device, &m_config);
        ASSERT_TRUE(m_device->start());
        show();
        m_up = true;
    }
    void TearDown() override
    {
        // A talk left running is ended while the demo device still serves; the device stops only
        // after the page is gone.
        if (m_up && QXDeviceManager::instance().isTalking()) QXDeviceManager::instance().stopTalkToDevice({}, false);
        forgetLiveDevices();
        LivePageTest::TearDown();
        // Null when set-up ended at the sound check, before the device was made.
        if (m_device) m_device->stop();
        QXDeviceManager::resetInstance();
    }
    // A device at the demo's address (or an unused port) with `channels`.
    std::shared_ptr<QXDevice> addDevice(const std::string& uuid, const std::string& name, int channels,
                                        bool reachable = true)
    {
        auto d = std::make_shared<QXDevice>();
        // Ids follow the list size: an empty list gives 1, the next device gets 2.
        d->m_nDeviceID = static_cast<int>(QXConfigration::shareInstance().pDevicesArray_.size()) + 1;
        d->m_szUUID = uuid;
        d->m_szDeviceName = name;
        d->m_szIP = "127.0.0.1";
        d->m_nPort = reachable ? m_device->port() : 1;
        d->m_szUser = "admin";
        d->m_szPassword = "admin";
        d->m_ddnsType = 3;
        for (int i = 0; i < channels; ++i) {
            auto ch = std::make_shared<QXChannel>();
            ch->m_pDevice = d;
            ch->m_nChannel = i;
            d->m_Channels.push_back(ch);
        }
        // Only the shared list changes here. No notification is sent, so an open list learns of
        // the device only if the test posts one.
        QXConfigration::shareInstance().pDevicesArray_.push_back(d);
        return d;
    }
    // Needs a presented list, so open() comes first.
    QXTalkListViewController_iPhone& list()
    {
        auto* shown = page().navigationController()->presentedViewController();
        auto* navigation = dynamic_cast<ui::NavigationController*>(shown);
        EXPECT_TRUE(navigation);
        return *dynamic_cast<QXTalkListViewController_iPhone*>(navigation->viewControllers().front().get());
    }
    void open()
    {
        page().ShowTalkManager(nullptr);
        run("advance 0.5");
        ASSERT_TRUE(page().navigationController()->presentedViewController());
    }
    std::vector<std::string> titles()
    {
        std::vector<std::string> out;
        for (const auto& n : list().nodes()) out.push_back(n->title());
        return out;
    }
    // Looks the cell up afresh on every call, since a reload may put another switch in the row;
    // null when the row has no cell.
    ui::Switch* switchOf(int row)
    {
        run("advance 0.1");
        auto* cell = list().myTable()->cellForRowAtIndexPath({0, row});
        return cell ? dynamic_cast<ui::Switch*>(cell->accessoryView().get()) : nullptr;
    }
    // Sets the state and then sends the value-changed event itself, as a user's tap would, and
    // returns once the talk work has settled.
    void flip(int row, bool on)
    {
        auto* s = switchOf(row);
        ASSERT_TRUE(s);
        s->setOn(on);
        s->sendActionsForControlEvents(ui::kControlEventValueChanged);
        ASSERT_TRUE(settled());
    }
    // The talk work done and the overlay gone (its hiding on the clock).
    bool settled()
    {
        // The limit is real time, while each pass moves the main loop's clock by 0.3 s. With 20 ms
        // of sleep per pass, that is at most about 1000 passes, or 300 s of loop time. The sleep
        // lets worker threads finish; the advance lets the overlay's hiding come due.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < end) {
            talvo::test::captureStdout([] { fd::MainLoop::advance(0.3); });
            if (!QXHudPrecess::sharedInstance().HUD() && fd::MainLoop::busyWorkers() == 0) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }
    // A row without a cell also reads as off.
    bool on(int row)
    {
        auto* s = switchOf(row);
        return s && s->isOn();
    }

    // Declared before m_device so that it is destroyed after the device that uses it.
    talvo::demo::ConfigServices m_config;
    std::unique_ptr<talvo::demo::DemoDevice> m_device;
    bool m_up = false;
};

TEST_F(TalkListTest, OneSwitchPerDeviceWithChannelsAndOneTalkAtATime)
{
    auto a = addDevice("talk-a", "Alpha", 2);
    // Sits between the other two, so Beta, third in the configuration, must appear as row 1.
    addDevice("talk-empty", "Empty", 0);
    auto b = addDevice("talk-b", "Beta", 1);
    open();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha", "Beta"}));
    EXPECT_EQ(list().title(), "preview_talk");
    EXPECT_FALSE(on(0));
    EXPECT_FALSE(on(1));

    flip(0, true);
    EXPECT_TRUE(QXDeviceManager::instance().isTalking("talk-a"));
    EXPECT_EQ(QXDeviceManager::instance().getTalkerWinIndex(), -1) << "a device talk, tied to no window";
    EXPECT_EQ(QXDeviceManager::instance().mTalker->nChannelID, -2);
    EXPECT_TRUE(on(0));
    // Another device: the first talk ends.
    flip(1, true);
    EXPECT_TRUE(QXDeviceManager::instance().isTalking("talk-b"));
    EXPECT_FALSE(on(0));
    EXPECT_TRUE(on(1));
    // Switching off stops the talk.
    flip(1, false);
    EXPECT_FALSE(QXDeviceManager::instance().isTalking());
    EXPECT_FALSE(on(1));
    (void)a;
    (void)b;
}

TEST_F(TalkListTest, RefusedTalkLeavesTheSwitchOffWithTheTip)
{
    addDevice("talk-far", "Far", 1, false);
    open();
    // The flip itself turns the switch on, so reading it off afterwards shows that the list redrew
    // it.
    flip(0, true);
    EXPECT_FALSE(QXDeviceManager::instance().isTalking());
    EXPECT_FALSE(on(0)) << "the reload shows the real state";
}

TEST_F(TalkListTest, ListChangeShowsNextTimeAndBackgroundStopsTheTalk)
{
    addDevice("talk-a", "Alpha", 1);
    open();
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha"}));
    addDevice("talk-b", "Beta", 1);
    fd::NotificationCenter::defaultCenter().post("DeviceListChanged");
    EXPECT_TRUE(list().bNeedToUpdateList());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha"})) << "rebuilt when shown next";
    // Called directly to stand for the list appearing again, which rebuilds the rows.
    list().viewWillAppear(false);
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha", "Beta"}));

    // Row 1 exists only since the rebuild above.
    flip(1, true);
    ASSERT_TRUE(QXDeviceManager::instance().isTalking("talk-b"));
    run("background");
    ASSERT_TRUE(settled());
    EXPECT_FALSE(QXDeviceManager::instance().isTalking());
    run("foreground");
    fd::NotificationCenter::defaultCenter().post("TalkStateChanged");
    ASSERT_TRUE(settled());
    EXPECT_FALSE(on(1));

    // The back button closes the list.
    list().Back();
    run("advance 0.5");
    EXPECT_FALSE(page().navigationController()->presentedViewController());
}

// A long press on the talk button of the vertical strip opens the list
// after 1.5 s; letting go earlier cancels it.
TEST_F(TalkListTest, LongPressOnTheTalkButtonOpensTheList)
{
    addDevice("talk-a", "Alpha", 1);
    auto* button = vbar().btnTalk_.get();
    // The qualified name calls this class's own version, bypassing any override.
    page().QXLivePreviewViewController::onClickTalkDown(button);
    run("advance 1.4");
    page().QXLivePreviewViewController::onClickTalkUp(button);
    // Brings the total to 2.4 s after the press, well past 1.5 s, so a timer that survived the
    // release at 1.4 s would have opened the list.
    run("advance 1");
    EXPECT_FALSE(page().navigationController()->presentedViewController());
    page().QXLivePreviewViewController::onClickTalkDown(button);
    run("advance 1.6");
    ASSERT_TRUE(page().navigationController()->presentedViewController());
    EXPECT_EQ(titles(), (std::vector<std::string>{"Alpha"}));
}

}  // namespace
}  // namespace talvo::app::test
