/*
 * Drives the remote configuration menu against a demo device and checks which rows it builds,
 * which page an entry opens and what it shows when the device is gone or refuses a read. Each test
 * starts the demo services first, then opens the menu through the fixture helper, which gives it a
 * device and puts it on the navigation stack. Capabilities are set before the menu opens, while
 * faults and disconnections come before or after it, depending on whether the first build or a
 * later tap is meant to meet them. Taps and screen checks go by string keys, not translated texts.
 */
#include <gtest/gtest.h>

#include "app/config/RemoteConfigView/QXDaysGraphViewController.h"
#include "app/config/RemoteConfigView/QXModifyPasscodeViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/config/DeviceManageView/QXDeviceManagerChannelListViewController.h"
#include "app/core/Models.h"
#include "app/core/QXHudPrecess.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app::test {
namespace {

// Adds to the shared fixture a way to open the menu and a text form of its rows; the navigation
// stack, the demo device and the driver are inherited.
class MenuTest : public ConfigPagesTest {
protected:
    // The device is set before the menu is shown, so the first build already has one to ask. The
    // caller shares ownership, which lets a test pop the menu and still inspect it or push it
    // again.
    std::shared_ptr<QXRemoteConfigViewController> openMenu(const std::shared_ptr<QXDevice>& device)
    {
        auto menu = std::make_shared<QXRemoteConfigViewController>();
        menu->setM_pDevice(device);
        showOnStack(menu);
        return menu;
    }
    // Turns the rows into one string, so that a single comparison covers their order, nesting and
    // numbers. A group (type 3) stands at the margin, other rows are indented by two spaces, and
    // an entry (type 2) also gets its number, as in "  remote_type_camera_stream=4".
    static std::string rowsOf(const QXRemoteConfigViewController& menu)
    {
        std::string out;
        for (const auto& node : menu.rows()) {
            out += node->type() == 3 ? "" : "  ";
            out += node->title();
            // The cast throws std::bad_any_cast unless the entry's data holds exactly an int.
            if (node->type() == 2) out += "=" + std::to_string(std::any_cast<int>(node->data()));
            out += "\n";
        }
        return out;
    }

    // A second device's services; a member so that they outlive the device,
    // which the fixture stops only at tear-down.
    talvo::demo::RemoteConfigDevice m_second;
};

TEST_F(MenuTest, GroupsAndEntriesFollowTheCapabilities)
{
    startRemote();
    struct Case {
        bool flash;
        bool alarmInputs;
        const char* rows;
    };
    const char* head =
        "remote_type_video_detect\n  remote_type_video_detect_motion=0\n  remote_type_video_detect_blind=1\n";
    const char* tail =
        "remote_type_camera\n  remote_type_camera_stream=4\nremote_type_storage\n  remote_type_storage_time=5\n"
        "remote_type_account\n  remote_type_account_pwd_modify=6\n";
    // The entry numbers are fixed and not positions: without the alarm rows the stream entry is
    // still 4. With neither capability the alarm group's own row goes too, so no empty group is
    // left.
    const Case cases[] = {
        {true, true, "remote_type_alarm\n  remote_type_alarm_light=2\n  remote_type_alarm_linkage=3\n"},
        {true, false, "remote_type_alarm\n  remote_type_alarm_light=2\n"},
        {false, true, "remote_type_alarm\n  remote_type_alarm_linkage=3\n"},
        {false, false, ""},
    };
    for (const Case& c : cases) {
        // The second argument stays true in all the cases, so the linkage row can only follow the
        // list of alarm states set next: four states give the row, an empty list removes it.
        m_rc.setAlarmCaps(c.flash, true);
        if (c.alarmInputs)
            m_rc.config.setAlarmStates(false, {0, 0, 0, 0});
        else
            m_rc.config.setAlarmStates(false, {});
        auto menu = openMenu(m_device);
        EXPECT_EQ(rowsOf(*menu), std::string(head) + c.rows + tail) << c.flash << c.alarmInputs;
        EXPECT_EQ(menu->isSupportFlashlight(), c.flash);
        EXPECT_EQ(menu->isSupportAlarmin(), c.alarmInputs);
        // What the table shows.
        EXPECT_TRUE(onScreen("remote_type_account_pwd_modify")) << screen();
        EXPECT_EQ(onScreen("remote_type_alarm_light"), c.flash);
        EXPECT_EQ(onScreen("remote_type_alarm_linkage"), c.alarmInputs);
        EXPECT_EQ(onScreen("remote_type_alarm"), c.flash || c.alarmInputs);
    }
}

TEST_F(MenuTest, AGroupRowFoldsAndUnfolds)
{
    startRemote();
    auto menu = openMenu(m_device);
    ASSERT_TRUE(onScreen("remote_type_storage_time")) << screen();
    const std::size_t all = menu->rows().size();
    run("tap remote_type_storage");
    EXPECT_FALSE(onScreen("remote_type_storage_time"));
    // Folding takes exactly one row away, because the storage group holds a single entry; the
    // group's own row stays and can be tapped again.
    EXPECT_EQ(menu->rows().size(), all - 1);
    run("tap remote_type_storage");
    EXPECT_TRUE(onScreen("remote_type_storage_time"));
    EXPECT_EQ(menu->rows().size(), all);
}

TEST_F(MenuTest, ReturningToTheForegroundFlashesTheConnectingOverlay)
{
    startRemote();
    auto menu = openMenu(m_device);
    auto& centre = fd::NotificationCenter::defaultCenter();
    centre.post(fd::kApplicationWillEnterForegroundNotification);
    // No time is advanced between the post and this check, so the overlay must come up within the
    // post itself.
    EXPECT_TRUE(QXHudPrecess::sharedInstance().HUD());
    settleAll();
    EXPECT_FALSE(QXHudPrecess::sharedInstance().HUD());
    EXPECT_TRUE(onScreen("remote_type_storage_time"));
    // After the back button the menu no longer listens.
    run("tap image:common_nav_back_n");
    // The local pointer still keeps the menu alive here, so it is leaving the page, not
    // destruction, that must end the listening.
    centre.post(fd::kApplicationWillEnterForegroundNotification);
    EXPECT_FALSE(QXHudPrecess::sharedInstance().HUD());
}

TEST_F(MenuTest, TheKeptMenuShowsTheSecondDevicesEntries)
{
    startRemote();
    m_rc.setAlarmCaps(true, false);
    auto menu = openMenu(m_device);
    EXPECT_TRUE(onScreen("remote_type_alarm_light"));

    // A second device without a flash light, shown by the same menu.
    talvo::demo::RemoteConfigDevice& second = m_second;
    second.setAlarmCaps(false, false);
    talvo::demo::DeviceOptions o;
    o.authenticate = true;
    o.user = "admin";
    o.password = "admin";
    auto& dev2 = startDevice(o, [&](talvo::demo::DemoDevice& d) { talvo::demo::installRemoteConfig(d, &second); });
    second.config.setAlarmStates(false, {});
    auto device2 = addDevice(dev2, "second");
    // The menu is off the stack while its device is swapped, so pushing it again has to replace
    // the rows kept from the first device.
    navigation->popViewControllerAnimated(false);
    settleAll();
    menu->setM_pDevice(device2);
    navigation->pushViewController(menu, false);
    settleAll();
    EXPECT_FALSE(menu->isSupportFlashlight());
    EXPECT_FALSE(onScreen("remote_type_alarm_light")) << screen();
    EXPECT_FALSE(onScreen("remote_type_alarm"));
    EXPECT_EQ(menu->title(), "second");
}

TEST_F(MenuTest, PasswordEntryOpensAtOnceAndAnUnreachableDeviceShowsNoPage)
{
    startRemote();
    auto menu = openMenu(m_device);
    run("tap remote_type_account_pwd_modify");
    EXPECT_EQ(top(), menu->modifyPasswordController());
    navigation->popViewControllerAnimated(false);
    settleAll();

    // The device goes away: the entry shows the tip and no page.
    m_dev->stop();
    CLoginManager::instance()->logout(m_device->m_szUUID.c_str());
    settle();
    // The tip is only passing, so the screen is polled in steps of 0.25, at most 80 of them, and
    // settleAll waits until the search is over.
    auto o = driver.execute("tap remote_type_storage_time");
    ASSERT_TRUE(o.ok) << o.text;
    bool tipSeen = false;
    for (int i = 0; i < 80 && !tipSeen; ++i) {
        advance(0.25);
        tipSeen = screen().find("dev_state_disconnected") != std::string::npos;
    }
    EXPECT_TRUE(tipSeen) << screen();
    settleAll();
    EXPECT_EQ(top(), menu);
}

// A device that cannot be logged in leaves no empty page: the first build's
// rows are missing and the page names the cause in their place.
TEST_F(MenuTest, AnUnreachableDeviceSaysWhyInPlaceOfTheRows)
{
    startRemote();
    m_dev->stop();
    CLoginManager::instance()->logout(m_device->m_szUUID.c_str());
    // Unlike in the test before, the device is already gone when the menu opens, so there are no
    // earlier rows to fall back on.
    auto menu = openMenu(m_device);
    settleAll();
    EXPECT_TRUE(menu->rows().empty());
    const std::string dump = screen();
    // The opening quote and the colon demand a text that starts with this key and goes on to a
    // cause; which cause is left open.
    EXPECT_NE(dump.find("\"common_msg_get_cfg_failed: "), std::string::npos) << dump;
}

TEST_F(MenuTest, RecordPlanEntryOpensTheGraphOfChannelZero)
{
    startRemote();
    auto menu = openMenu(m_device);
    run("tap remote_type_storage_time");
    ASSERT_TRUE(menu->daysGraphController());
    EXPECT_EQ(top(), menu->daysGraphController());
    EXPECT_TRUE(menu->daysGraphController()->planLoaded());
    EXPECT_EQ(menu->daysGraphController()->title(), "remote_type_storage_time");
    // Channel 0's seeded plan: section 1 of Sunday is on.
    InterTimeSheet plan = menu->daysGraphController()->DaysConfig();
    // The first index is the day with Sunday as 0, the second the section counted from 0, so this
    // is Sunday's second section. A mask other than 0 means it is on.
    EXPECT_NE(plan.timeSheet[0][1].mask, 0);
    EXPECT_EQ(plan.timeSheet[0][1].startHour, 8);
}

TEST_F(MenuTest, AFailedReadShowsItsTipAndTheStreamEntryOpensTheChannelList)
{
    startRemote();
    auto menu = openMenu(m_device);
    talvo::demo::RemoteConfigDevice::Fault fail;
    fail.resultFalse = true;
    m_rc.setFault("Record", fail);
    ASSERT_TRUE(driver.execute("tap remote_type_storage_time").ok);
    bool tip = false;
    for (int i = 0; i < 80 && !tip; ++i) {
        advance(0.1);
        tip = screen().find("common_msg_get_cfg_failed") != std::string::npos;
    }
    EXPECT_TRUE(tip) << screen();
    settleAll();
    // A refused read still opens the page, whereas an unreachable device leaves the menu on top.
    ASSERT_TRUE(menu->daysGraphController());
    EXPECT_FALSE(menu->daysGraphController()->planLoaded());  // its editor refuses to save
    // No empty graph that looks like the device's plan, and no editing.
    EXPECT_TRUE(onScreen("common_msg_get_cfg_failed: remote_cfg_not_sent")) << screen();
    EXPECT_FALSE(onScreen("image:common_nav_edit_n")) << screen();
    navigation->popViewControllerAnimated(false);
    settleAll();

    // The fault on "Record" is still set, so this entry must open without that table.
    run("tap remote_type_camera_stream");
    ASSERT_TRUE(menu->channelConfigViewController());
    EXPECT_EQ(top(), menu->channelConfigViewController());
    EXPECT_EQ(top()->title(), "demo");
    ASSERT_FALSE(m_device->m_Channels.empty());
    // A channel without a name is expected under its number, here "0".
    EXPECT_TRUE(onScreen(m_device->m_Channels[0]->m_szName.str().empty() ? "0" : m_device->m_Channels[0]->m_szName.str()))
        << screen();
}

}  // namespace
}  // namespace talvo::app::test
