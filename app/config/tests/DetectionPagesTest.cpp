/*
 * Drives the motion, video blind and alarm linkage pages against a demo device and judges them by
 * the screen, the page's own values and the tables the device holds afterwards. A test calls
 * startRemote first, then sets abilities or faults where it needs them, and opens a page directly
 * or through the remote configuration menu. Taps become pending values on the page, a save sends
 * them to the device, and changedPaths and stored read back what arrived. Sections after the
 * second are shown only once the switch tagged 1002 is on, so tests that edit there tap it first.
 */
#include <gtest/gtest.h>

#include "app/config/RemoteConfigView/QXAlarmLinkageViewController.h"
#include "app/config/RemoteConfigView/QXMotionDetectViewController.h"
#include "app/config/RemoteConfigView/QXRangViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"
#include "app/config/RemoteConfigView/QXVideoBlindViewController.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/core/Models.h"
#include "app/core/QXHudPrecess.h"
#include "app/shell/QXOptionViewController.h"

namespace talvo::app::test {
namespace {

using Page = QXAlarmComplexConfigViewController;

// m_device is the entry the app works with, while m_rc is the device's side: its tables,
// abilities, faults and the list of tables written. Tests compare the two to see that a page
// changed only what it should.
class DetectionPagesTest : public ConfigPagesTest {
protected:
    // The note of a read the device answered without the setting.
    static constexpr const char* kReadFailed = "common_msg_get_cfg_failed: remote_cfg_not_sent";
    bool tipShows(const std::string& key)
    {
        // Looks before each step of 0.1, so a tip already up is found at once and the search gives
        // up after 80 steps, 8 seconds of the test's clock. A tip that fades is caught while it
        // lasts, so call this before settleAll.
        for (int i = 0; i < 80; ++i) {
            if (screen().find(key) != std::string::npos) return true;
            advance(0.1);
        }
        return false;
    }
    // The device's channel list: channels 0 to n - 1 named "Camera 1"...
    void setChannels(int n)
    {
        // The list is replaced rather than extended, so successive cases do not add up.
        m_device->m_Channels.clear();
        for (int k = 0; k < n; ++k) {
            auto c = std::make_shared<QXChannel>();
            c->m_nChannel = k;
            c->m_szName = "Camera " + std::to_string(k + 1);
            m_device->m_Channels.push_back(c);
        }
    }
    std::shared_ptr<Page> makePage(int type)
    {
        // The numbers are the codes also given to getConfig and detectionPage; whatever is neither
        // 0 nor 1 yields the alarm page, whose code in these tests is 3.
        if (type == 0) return std::make_shared<QXMotionDetectViewController>();
        if (type == 1) return std::make_shared<QXVideoBlindViewController>();
        return std::make_shared<QXAlarmLinkageViewController>();
    }
    // Row types section by section: "1000 1001 | 1002 | ...".
    static std::string rowsOf(const Page& page)
    {
        // Each row leaves a blank behind it, so an expected string ends in one. The bar is written
        // only when something precedes it: {1001}, {1002} gives "1001 | 1002 ", and an empty first
        // section would leave no bar.
        std::string out;
        for (const auto& section : page.nodes()) {
            if (!out.empty()) out += "| ";
            for (const ACNode& row : section) out += std::to_string(row.type) + " ";
        }
        return out;
    }
    // Opens the menu for the device and chooses an entry; the login names
    // the device's channels "remote_chn_num1"...
    std::shared_ptr<Page> openFromMenu(const std::string& entry, int code)
    {
        // Kept in the member because the menu is asked for its page by code after the tap, and a
        // test may ask it again.
        m_menu = std::make_shared<QXRemoteConfigViewController>();
        m_menu->setM_pDevice(m_device);
        showOnStack(m_menu);
        run("tap " + entry);
        auto page = m_menu->detectionPage(code);
        // EXPECT rather than ASSERT, which gtest allows only in functions returning void; callers
        // therefore check the returned page themselves before using it.
        EXPECT_TRUE(page);
        EXPECT_EQ(top(), page) << screen();
        return page;
    }
    // python3's reading of members of a stored table: `expr` over t.
    std::string stored(const std::string& name, const std::string& expr)
    {
        // The table is written to a file and its path passed as an argument, so its contents need
        // no quoting in the shell. The program itself stands in single quotes, so expr may use
        // double quotes only. Values joined by commas print with blanks between them, and booleans
        // come out in Python's spelling, "True".
        const std::string path = m_dirOf.file("stored.json");
        talvo::test::writeFile(path, m_rc.manager.table(name));
        auto r = talvo::test::runCommand(talvo::test::python3() + " -c 'import json,sys\nt=json.load(open(sys.argv[1]))\nprint(" +
                                         expr + ")' " + path);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    void saveAndExpect(const std::string& tip)
    {
        // A missing save button makes the command fail here. ASSERT leaves only this helper, not
        // the test that called it.
        auto o = driver.execute("tap image:common_nav_save_n");
        ASSERT_TRUE(o.ok) << o.text;
        EXPECT_TRUE(tipShows(tip)) << tip << "\n" << screen();
        settleAll();
    }

    std::shared_ptr<QXRemoteConfigViewController> m_menu;
};

TEST_F(DetectionPagesTest, RowSetsFollowThePageAndTheDevice)
{
    struct Case {
        int type;
        int channels;
        bool flash;
        int outputs;
        int deviceType;
        const char* rows;
        int dejitterMin, dejitterMax;  // 0/0: no dejitter row
    };
    // Codes absent from a row string are rows the page must leave out. With one channel the motion
    // and blind pages lose 1000, yet the alarm page keeps 1017, its input choice. Rows 1007 and
    // 1008 come with the flash ability but not on the blind page, and the section starting with
    // 1012 needs at least one output. Device type 20 moves the dejitter range from 5 to 600 to 0
    // to 100.
    const Case cases[] = {
        {0, 8, true, 2, 0, "1000 1001 | 1002 | 1003 1004 1005 1006 | 1007 1008 | 1009 1011 1010 | 1012 1014 1013 | 1015 ", 5, 600},
        {0, 1, false, 2, 20, "1001 | 1002 | 1003 1004 1005 1006 | 1009 1010 | 1012 1013 | 1015 ", 0, 100},
        {0, 8, false, 0, 0, "1000 1001 | 1002 | 1003 1004 1005 1006 | 1009 1011 1010 | 1015 ", 5, 600},
        {1, 8, true, 2, 0, "1000 1001 | 1002 | 1003 | 1009 1011 1010 | 1012 1014 1013 | 1015 ", 0, 0},
        {1, 1, false, 0, 0, "1001 | 1002 | 1003 | 1009 1010 | 1015 ", 0, 0},
        {3, 8, true, 2, 20, "1017 1001 | 1002 | 1003 1004 1016 | 1007 1008 | 1009 1011 1010 | 1012 1014 1013 | 1015 ", 0, 100},
        {3, 1, false, 0, 0, "1017 1001 | 1002 | 1003 1004 1016 | 1009 1010 | 1015 ", 5, 600},
    };
    startRemote();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rows);
        setChannels(c.channels);
        m_device->m_deviceType = c.deviceType;
        m_rc.setAlarmCaps(c.flash, false);
        // The number of outputs is the length of the state list, so an empty list stands for a
        // device without outputs.
        m_rc.config.setAlarmStates(true, std::vector<uint8_t>(std::size_t(c.outputs), 0));
        auto page = makePage(c.type);
        ASSERT_TRUE(page->getConfig(m_device, c.type));
        showOnStack(page);
        // nodes() holds the full layout even while the table shows just two sections, so it can be
        // compared before the advanced switch is touched.
        EXPECT_EQ(rowsOf(*page), c.rows);
        // Only the first two sections until the advanced switch is on.
        EXPECT_FALSE(onScreen("remote_detect_time")) << screen();
        run("tap #1002");
        EXPECT_TRUE(onScreen("remote_detect_time")) << screen();
        // Row 2/1 is type 1004, which the blind page lacks: its section 2 holds 1003 alone.
        if (c.dejitterMax > 0) {
            run("row 2/1");
            auto slider = std::dynamic_pointer_cast<QXRangViewController>(top());
            ASSERT_TRUE(slider) << screen();
            EXPECT_EQ(slider->nMinValue, c.dejitterMin);
            EXPECT_EQ(slider->nMaxVaulue, c.dejitterMax);
        }
    }
}

TEST_F(DetectionPagesTest, MotionLoadAndSaveKeepWhatThePageDoesNotShow)
{
    startRemote();
    auto page = openFromMenu("remote_type_video_detect_motion", 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->title(), "remote_type_video_detect_motion");
    // 1 marks the form of the table that has detection windows; TheOlderMotionFormRoundTrips sees
    // 0 for the form without them.
    EXPECT_EQ(page->motionDetectConfig().abDetectRegion, 1);
    run("tap #1002");
    // Record channels 40 and 511 and output 33 lie beyond the rows shown.
    EXPECT_EQ(page->valueText(Page::kRecordChannels), "remote_chn_num1; ");
    EXPECT_EQ(page->valueText(Page::kAlarmOutChannels), "01 ");

    // Saving without a change writes back what was read.
    saveAndExpect("common_msg_save_cfg_success");
    // The write must happen even though nothing was edited; the empty list of changed paths then
    // shows that reading and writing lose no member.
    EXPECT_EQ(m_rc.writes(), std::vector<std::string>{"MotionDetect"});
    EXPECT_TRUE(changedPaths("MotionDetect").empty());

    // A new sensitivity changes window 0 only.
    run("row 2/2");
    auto list = std::dynamic_pointer_cast<QXOptionViewController>(top());
    ASSERT_TRUE(list) << screen();
    // One option for each level from 0 to 100, so an option's index is the value itself: index 60
    // is the level read, and row 0/75 stores 75.
    ASSERT_EQ(list->options().size(), 101u);
    EXPECT_EQ(list->selectIndexes()->front(), 60);
    run("row 0/75");
    // Choosing a row closes the list by itself, with no tap on the back button.
    EXPECT_EQ(top(), page);
    EXPECT_TRUE(onScreen("75")) << screen();
    saveAndExpect("common_msg_save_cfg_success");
    EXPECT_EQ(changedPaths("MotionDetect"), std::vector<std::string>{"/0/MotionDetectWindow/0/Sensitive"});
    // Window 1 held 61 before and must still hold it, although the page offers a single
    // sensitivity row.
    EXPECT_EQ(stored("MotionDetect", "t[0][\"MotionDetectWindow\"][0][\"Sensitive\"], t[0][\"MotionDetectWindow\"][1][\"Sensitive\"]"),
              "75 61\n");
}

// The switches stand 80 points from the right edge on system versions above
// 6.9 and 110 otherwise, the version compared as a number ("10.0" is above).
TEST_F(DetectionPagesTest, SwitchPlaceFollowsTheSystemVersionAsANumber)
{
    startRemote();
    // The version is shared by the whole process, so it is put back at the end for the tests that
    // follow.
    const std::string kept = platform::foundation::Device::systemVersion();
    // "10.0" is the telling case: compared as text it would sort below "6.9" and give 110. On a
    // table 320 wide, 80 puts the switch at x = 240 and 110 at x = 210.
    const struct {
        const char* version;
        double fromRight;
    } cases[] = {{"6.1", 110}, {"6.9", 110}, {"7.0", 80}, {"10.0", 80}, {"17.4", 80}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.version);
        platform::foundation::Device::setSystemVersion(c.version);
        auto page = makePage(0);
        ASSERT_TRUE(page->getConfig(m_device, 0));
        showOnStack(page);
        platform::ui::View* control = driver.find("#1001");
        ASSERT_TRUE(control) << screen();
        EXPECT_EQ(control->frame().x(), page->tableView().frame().width() - c.fromRight);
    }
    platform::foundation::Device::setSystemVersion(kept);
}

// A save that cannot log in says that the save failed.
TEST_F(DetectionPagesTest, ASaveWithoutALoginSaysTheSaveFailed)
{
    startRemote();
    auto page = openFromMenu("remote_type_video_detect_blind", 1);
    ASSERT_TRUE(page);
    // The page was read while the login still stood. The device stops before the logout, so the
    // save finds nothing to log in to again.
    m_dev->stop();
    CLoginManager::instance()->logout(m_device->m_szUUID.c_str());
    settle();
    saveAndExpect("common_msg_save_cfg_failed");
    EXPECT_FALSE(onScreen("dev_state_disconnected")) << screen();
}

TEST_F(DetectionPagesTest, TheOlderMotionFormRoundTrips)
{
    startRemote();
    m_rc.setMotionWindows(false);
    // Taken after the change of form, so that only what the save does can show up as a difference.
    const std::string before = m_rc.manager.table("MotionDetect");
    auto page = openFromMenu("remote_type_video_detect_motion", 0);
    ASSERT_TRUE(page);
    EXPECT_EQ(page->motionDetectConfig().abDetectRegion, 0);
    run("tap #1002");
    run("row 2/2");
    auto list = std::dynamic_pointer_cast<QXOptionViewController>(top());
    ASSERT_TRUE(list);
    // This form has six levels, where the form with windows offers 101.
    EXPECT_EQ(list->options(), (std::vector<std::string>{"1", "2", "3", "4", "5", "6"}));
    run("tap image:common_nav_back_n");  // confirms the marked level
    saveAndExpect("common_msg_save_cfg_success");
    EXPECT_TRUE(jsonDiffPaths(before, m_rc.manager.table("MotionDetect")).empty());
}

TEST_F(DetectionPagesTest, ChosenChannelsAndOutputsJoinThoseBeyondTheRows)
{
    startRemote();
    auto page = openFromMenu("remote_type_video_detect_blind", 1);
    ASSERT_TRUE(page);
    run("tap #1002");
    // Section numbers shift with the layout: the blind page has no section for 1007 and 1008, so
    // record channels stand in section 3 and outputs in section 4.
    run("row 3/1");  // record channels
    run("tap \"remote_chn_num3\"");
    run("tap image:common_nav_back_n");
    EXPECT_EQ(page->valueText(Page::kRecordChannels), "remote_chn_num1; remote_chn_num3; ");
    run("row 4/1");  // alarm outputs
    run("tap remote_alarm_out02");
    // Output 01 was on when the page was read, so this tap turns it off, leaving 02 as the only
    // one shown.
    run("tap remote_alarm_out01");
    run("tap image:common_nav_back_n");
    EXPECT_EQ(page->valueText(Page::kAlarmOutChannels), "02 ");
    // Section 5 holds the single row 1015 here; it is scrolled into view before its switch is
    // tapped.
    page->tableView().scrollToRowAtIndexPath(ui::IndexPath{5, 0}, ui::TableViewScrollPosition::Bottom, false);
    settleAll();
    run("tap #1015");
    saveAndExpect("common_msg_save_cfg_success");
    // Stored numbers count from 0: the third channel joins as 2, between 0 and the unseen 40 and
    // 511. Output 02 is stored as 1, 0 is gone, and 33 stays though no row shows it.
    EXPECT_EQ(stored("BlindDetect", "t[0][\"EventHandler\"][\"RecordChannels\"], t[0][\"EventHandler\"][\"AlarmOutChannels\"], "
                                    "t[0][\"EventHandler\"][\"SnapshotEnable\"]"),
              "[0, 2, 40, 511] [1, 33] True\n");
    // rfind with position 0 matches only at the start, so this demands that each changed path lies
    // under the first channel's event handler.
    for (const std::string& p : changedPaths("BlindDetect")) EXPECT_EQ(p.rfind("/0/EventHandler/", 0), 0u) << p;
}

TEST_F(DetectionPagesTest, AlarmInputSensorTypeDejitterAndInputChange)
{
    startRemote();
    m_rc.setAlarmCaps(true, false);
    auto page = openFromMenu("remote_type_alarm_linkage", 3);
    ASSERT_TRUE(page);
    EXPECT_TRUE(onScreen("remote_alarm_in01")) << screen();
    // Input 2 (the third): pending values go, the advanced switch stays.
    run("tap #1002");
    // Gives the page a pending record value, so there is something for the input change to drop.
    run("tap #1009");
    run("row 0/0");
    run("tap remote_alarm_in03");
    EXPECT_EQ(page->m_nCurChannel(), 2);
    EXPECT_TRUE(onScreen("remote_alarm_in03")) << screen();
    EXPECT_EQ(page->tempValues().count(Page::kRecord), 0u);
    EXPECT_EQ(page->tempValues().count(Page::kAdvanced), 1u);
    EXPECT_TRUE(onScreen("remote_detect_time"));

    EXPECT_EQ(page->valueText(Page::kSensorType), "remote_sensor_type_nc");
    run("row 2/2");
    run("tap remote_sensor_type_no");
    // Dejitter 3 lies below 5: the slider hands back 5 untouched.
    EXPECT_EQ(page->valueText(Page::kDejitter), "3 remote_second");
    run("row 2/1");
    run("tap image:common_nav_back_n");
    EXPECT_EQ(page->valueText(Page::kDejitter), "5 remote_second");
    saveAndExpect("common_msg_save_cfg_success");
    // Input 2 gets both edits, the sensor type and the dejitter raised from 3 to 5, while input 0
    // keeps NC.
    EXPECT_EQ(stored("Alarm", "t[2][\"SensorType\"], t[2][\"EventHandler\"][\"Dejitter\"], t[0][\"SensorType\"]"), "NO 5 NC\n");
    for (const std::string& p : changedPaths("Alarm")) EXPECT_EQ(p.rfind("/2/", 0), 0u) << p;
}

TEST_F(DetectionPagesTest, AFailedChannelChangeKeepsTheChannelSaysWhyAndOffersNoSaving)
{
    startRemote();
    auto page = openFromMenu("remote_type_video_detect_blind", 1);
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->configLoaded());
    // With this fault the device does answer, but without the setting, which differs from a lost
    // connection.
    talvo::demo::RemoteConfigDevice::Fault fail;
    fail.resultFalse = true;
    m_rc.setFault("BlindDetect", fail);
    run("row 0/0");
    ASSERT_TRUE(driver.execute("tap \"remote_chn_num3\"").ok) << screen();
    EXPECT_TRUE(tipShows("common_msg_get_cfg_failed")) << screen();
    settleAll();
    EXPECT_EQ(top(), page);
    // Both the page's channel and the channel inside its loaded configuration must stay at 0; if
    // they parted, a later save could address the wrong channel.
    EXPECT_EQ(page->m_nCurChannel(), 0);
    EXPECT_EQ(page->videoBlindConfig().channelID, 0);
    EXPECT_TRUE(onScreen("remote_chn_num1")) << screen();
    // The fault is lifted before saving is tried, so the empty list of writes comes from the page
    // offering no save and not from the device refusing one.
    m_rc.setFault("BlindDetect", {});
    // The page names the cause under the channel row and offers no saving.
    EXPECT_TRUE(onScreen(kReadFailed)) << screen();
    EXPECT_FALSE(onScreen("remote_enable")) << screen();
    EXPECT_FALSE(driver.execute("tap image:common_nav_save_n").ok) << screen();
    settleAll();
    EXPECT_TRUE(m_rc.writes().empty());
    EXPECT_TRUE(changedPaths("BlindDetect").empty());
    // A channel that loads makes saving possible again.
    run("row 0/0");
    run("tap \"remote_chn_num2\"");
    EXPECT_EQ(page->m_nCurChannel(), 1);
    EXPECT_FALSE(onScreen(kReadFailed)) << screen();
    saveAndExpect("common_msg_save_cfg_success");
    // A single entry for the whole test: the failed channel change added no write of its own.
    EXPECT_EQ(m_rc.writes(), std::vector<std::string>{"BlindDetect"});
}

TEST_F(DetectionPagesTest, AFailedLoadFromTheMenuSaysWhyInsteadOfDefaultsAndOffersNoSaving)
{
    startRemote();
    talvo::demo::RemoteConfigDevice::Fault fail;
    fail.resultFalse = true;
    m_rc.setFault("MotionDetect", fail);
    // The same steps as openFromMenu, with the tip looked for between the tap and the checks on
    // the page.
    m_menu = std::make_shared<QXRemoteConfigViewController>();
    m_menu->setM_pDevice(m_device);
    showOnStack(m_menu);
    ASSERT_TRUE(driver.execute("tap remote_type_video_detect_motion").ok);
    EXPECT_TRUE(tipShows("common_msg_get_cfg_failed")) << screen();
    settleAll();
    auto page = m_menu->detectionPage(0);
    ASSERT_TRUE(page);
    // The page opens although its read failed; configLoaded is what tells it apart from a page
    // with values.
    EXPECT_EQ(top(), page);
    EXPECT_FALSE(page->configLoaded());
    m_rc.setFault("MotionDetect", {});
    EXPECT_TRUE(onScreen(kReadFailed)) << screen();
    EXPECT_FALSE(onScreen("remote_enable")) << screen();
    EXPECT_FALSE(onScreen("remote_advanced_option")) << screen();
    EXPECT_FALSE(driver.execute("tap image:common_nav_save_n").ok) << screen();
    settleAll();
    EXPECT_TRUE(m_rc.writes().empty());
}

}  // namespace
}  // namespace talvo::app::test
