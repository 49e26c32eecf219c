/*
 * Runs the flash light and password pages against a demo device, and asks three portrait pages
 * which orientations they accept. The flash light tests read the setting with GetConfig before
 * showing the page, edit days and times, save, and compare the device's stored table. The password
 * tests type into the page's fields and follow a new password into the device entry, the secret
 * store and a fresh login. Tests that need the device call startRemote first, and they look for a
 * tip before settleAll, while it is still on screen.
 */
#include <gtest/gtest.h>

#include "app/config/DeviceManageView/QXDeviceStreamConfigViewController.h"
#include "app/config/RemoteConfigView/QXFlashLightConfigViewController.h"
#include "app/config/RemoteConfigView/QXRegionEditViewController.h"
#include "app/config/RemoteConfigView/QXModifyPasscodeViewController.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/config/tests/ConfigPagesFixture.h"
#include "app/core/QXHudPrecess.h"
#include "platform/foundation/SecretStore.h"
#include "app/core/Models.h"
#include "app/core/Palette.h"
#include "components/login/LoginManager.h"

namespace talvo::app::test {
namespace {

// Also the base of PasswordPageTest, which takes tipShows from here.
class FlashPasswordPagesTest : public ConfigPagesTest {
protected:
    // Waits (virtual clock) for a tip with the key's text.
    bool tipShows(const std::string& key)
    {
        // At most 80 steps of 0.1, that is 8 seconds, with a look before each step so that a tip
        // already up costs no time.
        for (int i = 0; i < 80; ++i) {
            if (screen().find(key) != std::string::npos) return true;
            advance(0.1);
        }
        return false;
    }
    // Python's reading of the stored "FlashLight": enable, brightness and
    // the sections asked for ("day/section"), one per line.
    std::string storedFlash(const std::string& sections)
    {
        // The sections reach Python as one shell word, so the list must hold no blanks. "5/1" is
        // split at the slash and prints TimeSection[5][1], day 5 counted from Sunday as 0.
        const std::string path = m_dirOf.file("flash.json");
        talvo::test::writeFile(path, m_rc.manager.table("FlashLight"));
        auto r = talvo::test::runCommand(talvo::test::python3() +
                                         " -c 'import json,sys\nt=json.load(open(sys.argv[1]))\n"
                                         "print(t[\"Enable\"], t[\"Brightness\"])\n"
                                         "for p in sys.argv[2].split(\",\"):\n d,s=p.split(\"/\"); print(t[\"TimeSection\"][int(d)][int(s)])' " +
                                         path + " " + sections);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
};

TEST_F(FlashPasswordPagesTest, FlashLightDaysAndTimesReachSectionZero)
{
    startRemote();
    auto page = std::make_shared<QXFlashLightConfigViewController>();
    EXPECT_EQ(page->title(), "remote_type_alarm_light");
    // The setting is read before the page is shown; showOnStack then finds the values in place.
    ASSERT_TRUE(page->GetConfig(m_device));
    showOnStack(page);
    EXPECT_EQ(page->selectedWeekDesc(), "sun_week,mon_week,tue_week,wed_week,thu_week,fri_week,sat_week");
    EXPECT_TRUE(onScreen("00:00  ~")) << screen();

    // Monday and Friday only.
    run("tap common_title_date");
    // All seven days are on at this point, so this tap clears them; the next two then turn on just
    // Monday and Friday.
    run("tap whole_all");
    run("tap mon_week");
    run("tap fri_week");
    run("tap image:common_nav_save_n");
    EXPECT_EQ(top(), page);
    EXPECT_EQ(page->selectedWeekDesc(), "mon_week,fri_week");
    EXPECT_TRUE(onScreen("mon_week,fri_week")) << screen();

    // The chooser edits the shown times in place and reports.
    page->startTime()->hour = 7;
    page->startTime()->minute = 15;
    page->didChooseTime();
    page->endTime()->hour = 21;
    page->endTime()->minute = 30;
    // The end time is reported by the other route, a tap on the chooser's background, so both ways
    // of finishing are covered.
    page->ChooseTimeBackgroundTap();
    settleAll();
    EXPECT_TRUE(onScreen("07:15  ~"));
    EXPECT_TRUE(onScreen("21:30"));

    ASSERT_TRUE(driver.execute("tap image:common_nav_save_n").ok);
    EXPECT_TRUE(tipShows("common_msg_save_cfg_success")) << screen();
    settleAll();
    EXPECT_EQ(top(), page);
    // Section 0 of every day carries the times, on for Monday and Friday;
    // section 1 and the brightness stay as the device had them.
    EXPECT_EQ(storedFlash("0/0,1/0,2/0,5/0,6/0,5/1"),
              "True 60\n0 07:15:00-21:30:00\n1 07:15:00-21:30:00\n0 07:15:00-21:30:00\n1 07:15:00-21:30:00\n"
              "0 07:15:00-21:30:00\n1 19:00:00-23:00:00\n");
    // Each changed path must begin with the time sections, so a save that altered enable or
    // brightness fails here.
    for (const std::string& p : changedPaths("FlashLight")) EXPECT_EQ(p.rfind("/TimeSection/", 0), 0u) << p;
}

// A failed read shows no values (no defaults that look like the device's)
// and offers nothing to save: the page names the cause where its rows were.
TEST_F(FlashPasswordPagesTest, FlashLightAfterAFailedReadSaysSoAndOffersNoSaving)
{
    startRemote();
    talvo::demo::RemoteConfigDevice::Fault fail;
    fail.resultFalse = true;
    m_rc.setFault("FlashLight", fail);
    auto page = std::make_shared<QXFlashLightConfigViewController>();
    EXPECT_FALSE(page->GetConfig(m_device));
    const std::string note = "common_msg_get_cfg_failed: remote_cfg_not_sent";
    // Popping takes the message out of the centre, so the note found on screen below is the page's
    // own text and not this one shown as a tip.
    EXPECT_EQ(QXMsgCenter::PopMsg().value_or(""), note);
    // Lifted before the page appears: the note must come from the failed read, and a save would
    // now succeed if the page offered one.
    m_rc.setFault("FlashLight", {});
    showOnStack(page);
    EXPECT_TRUE(onScreen(note)) << screen();
    EXPECT_FALSE(onScreen("00:00  ~"));
    EXPECT_FALSE(onScreen("image:common_nav_save_n")) << screen();
    EXPECT_FALSE(driver.execute("tap image:common_nav_save_n").ok);
    settleAll();
    EXPECT_TRUE(m_rc.writes().empty());
}

// A save that finds no login removes the overlay and shows no tip.
TEST_F(FlashPasswordPagesTest, FlashLightSaveWithoutALoginShowsNoTip)
{
    startRemote();
    auto page = std::make_shared<QXFlashLightConfigViewController>();
    ASSERT_TRUE(page->GetConfig(m_device));
    showOnStack(page);
    // Stopped before the logout, so the save has no login and no device to get a new one from.
    m_dev->stop();
    CLoginManager::instance()->logout(m_device->m_szUUID.c_str());
    settle();
    ASSERT_TRUE(driver.execute("tap image:common_nav_save_n").ok);
    // Looks at every step instead of once at the end, since a tip that came and went in between
    // would otherwise be missed. The prefix "common_msg_save_cfg_" covers both the success and the
    // failure text.
    for (int i = 0; i < 80; ++i) {
        EXPECT_EQ(screen().find("dev_state_disconnected"), std::string::npos) << screen();
        EXPECT_EQ(screen().find("common_msg_save_cfg_"), std::string::npos) << screen();
        advance(0.1);
    }
    settleAll();
    EXPECT_FALSE(onScreen("common_msg_save_cfg")) << screen();
    EXPECT_EQ(top(), page);
}

// The flash light, region editor and channel stream pages stay in portrait
// but, asked per orientation, accept it either way up.
TEST(PortraitPages, AcceptUpsideDownWhenAskedPerOrientation)
{
    using platform::ui::InterfaceOrientation;
    // Built without a device or a loaded setting, as the answers must not depend on either.
    const std::vector<std::shared_ptr<platform::ui::ViewController>> pages = {
        std::make_shared<QXFlashLightConfigViewController>(), std::make_shared<QXRegionEditViewController>(),
        std::make_shared<QXDeviceStreamConfigViewController>()};
    for (const auto& page : pages) {
        EXPECT_FALSE(page->shouldAutorotate());
        EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::Portrait));
        EXPECT_TRUE(page->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::PortraitUpsideDown));
        EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeLeft));
        EXPECT_FALSE(page->shouldAutorotateToInterfaceOrientation(InterfaceOrientation::LandscapeRight));
    }
}

class PasswordPageTest : public FlashPasswordPagesTest {
protected:
    void fill(const std::string& current, const std::string& fresh, const std::string& confirm)
    {
        // Points inside the three rows, 44 apart from top to bottom: current, new and repeated
        // password.
        const char* rows[3] = {"200,88", "200,132", "200,176"};
        const std::string texts[3] = {current, fresh, confirm};
        for (int i = 0; i < 3; ++i) {
            run(std::string("tap ") + rows[i]);
            // An empty text still taps the row but types nothing, so the field stays as it was.
            // Typing adds to what a field holds, so callers start from a freshly opened page.
            if (!texts[i].empty()) run("type " + texts[i]);
        }
    }
};

TEST_F(PasswordPageTest, MismatchEmptyAndSuccess)
{
    startRemote();
    auto page = std::make_shared<QXModifyPasscodeViewController>();
    page->setDevice(m_device);
    showOnStack(page);

    struct Case {
        const char* current;
        const char* fresh;
        const char* confirm;
        const char* tip;
    };
    EXPECT_EQ(page->view().backgroundColor(), HexColor::colour_app_background_n());
    // In the first case the new passwords agree, so only the wrong current one can cause the
    // refusal. In the second, "s3cret" and "s3creT" differ in the case of one letter, so the
    // comparison must heed case.
    const Case refused[] = {
        {"wrong", "s3cret", "s3cret", "common_msg_pwd_modify_pwd_error"},
        {"admin", "s3cret", "s3creT", "common_msg_pwd_modify_dif_pwd"},
    };
    for (const Case& c : refused) {
        // The same page object is taken off and pushed again, so each case starts with empty
        // fields.
        navigation->popViewControllerAnimated(false);
        navigation->pushViewController(page, false);
        settleAll();
        fill(c.current, c.fresh, c.confirm);
        auto o = driver.execute("tap image:common_nav_save_n");
        ASSERT_TRUE(o.ok) << o.text;
        EXPECT_TRUE(tipShows(c.tip)) << c.tip << screen();
        settleAll();
    }
    // Neither refusal may have changed the password on the device.
    EXPECT_EQ(m_rc.passwordChanges(), 0);

    navigation->popViewControllerAnimated(false);
    navigation->pushViewController(page, false);
    settleAll();
    // Emptied just before typing, so the search for passwords further down covers the whole of
    // this change.
    clearLog();
    fill(" admin ", "N3w-pass", "N3w-pass");  // blanks are trimmed
    auto o = driver.execute("tap image:common_nav_save_n");
    ASSERT_TRUE(o.ok) << o.text;
    EXPECT_TRUE(tipShows("common_msg_pwd_modify_success")) << screen();
    settleAll();
    EXPECT_EQ(m_rc.passwordChanges(), 1);
    // The new password must reach both the entry in memory and the secret store, or the next login
    // would use the old one.
    EXPECT_EQ(m_device->m_szPassword, "N3w-pass");
    EXPECT_EQ(fd::SecretStore::get("device", std::to_string(m_device->m_nDeviceID)).value_or(""), "N3w-pass");
    EXPECT_TRUE(page->tempValues().empty());
    // A fresh login with the new password works.
    m_hold.release();
    // The fixture's hold is released and the login ended first, so the handle asked for next needs
    // a new login with the changed password.
    CLoginManager::instance()->logout(m_device->m_szUUID.c_str());
    settle();
    DeviceHandleHold fresh = QXRemoteConfigHelper::getDeviceHandle(*m_device);
    EXPECT_TRUE(fresh);
    fresh.release();
    // No password in the log or on the screen.
    for (const std::string& line : log()) {
        EXPECT_EQ(line.find("N3w-pass"), std::string::npos) << line;
        // The old password is looked for with the blank typed after it.
        EXPECT_EQ(line.find("admin "), std::string::npos) << line;
    }
    EXPECT_EQ(screen().find("N3w-pass"), std::string::npos);

    // No other check: an empty new password goes to the device.
    navigation->popViewControllerAnimated(false);
    navigation->pushViewController(page, false);
    settleAll();
    clearLog();
    // Two empty texts agree, so the mismatch check lets them through, and the current password is
    // now the changed one.
    fill("N3w-pass", "", "");
    ASSERT_TRUE(driver.execute("tap image:common_nav_save_n").ok);
    settleAll();
    // (this device refuses it, and says so)
    EXPECT_TRUE(logHolds("find accountName!"));
    EXPECT_TRUE(logHolds("device modify password failed!"));
}

TEST_F(PasswordPageTest, FieldsStopAt62Bytes)
{
    startRemote();
    auto page = std::make_shared<QXModifyPasscodeViewController>();
    page->setDevice(m_device);
    showOnStack(page);
    run("tap 200,132");
    // The limit counts bytes, not characters: 61 are in, the two-byte letter would make 63 and is
    // dropped whole, "b" makes 62 and fits, and "c" is refused.
    run("type " + std::string(61, 'a'));
    run("type \xC3\xA9");  // two bytes would make 63
    run("type b");
    run("type c");  // the 63rd byte
    // Moving to another field ends the editing, after which the text is read from the pending
    // values; key 1 is the new password.
    run("tap 200,88");
    auto it = page->tempValues().find(1);
    ASSERT_NE(it, page->tempValues().end());
    EXPECT_EQ(it->second, std::string(61, 'a') + "b");

    // The replaced range is not subtracted: a full field's selection cannot
    // be overtyped, only deleted.
    platform::ui::TextField* field = nullptr;
    // The field is found through its cell, by the tag 1 that also keys its pending value.
    for (auto* cell : page->tableView().visibleCells())
        for (const auto& sub : cell->contentView().subviews())
            if (auto* f = dynamic_cast<platform::ui::TextField*>(sub.get()); f && f->tag() == 1) field = f;
    ASSERT_TRUE(field);
    field->setText(std::string(61, 'a') + "b");
    // 62 bytes held plus 1 typed gives 63, refused even though the selection covers the whole
    // field. Deleting adds 0 and stays at 62, so it passes.
    EXPECT_FALSE(page->textField(*field, platform::ui::Range{0, 62}, "x"));
    EXPECT_TRUE(page->textField(*field, platform::ui::Range{61, 1}, ""));
    field->setText(std::string(61, 'a'));
    // One byte below the limit the same overtyping is accepted: 61 plus 1 is 62.
    EXPECT_TRUE(page->textField(*field, platform::ui::Range{0, 61}, "x"));
}

}  // namespace
}  // namespace talvo::app::test
