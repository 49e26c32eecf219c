/*
 * Walks from the More page into the pages behind its rows and back, checking the navigation depth,
 * the titles and the settings changed on the way. openMore starts from an empty sandbox, whereas
 * launch restarts the app on the existing one, so tests about lasting state change it after
 * openMore and then call launch. Where python is present, the settings file is read as well, which
 * shows that a switch was saved at once and not at some later point.
 */
#include "app/shell/tests/MoreFixture.h"

#include "app/core/QXFolderPath.h"
#include "app/shell/AppInfo.h"
#include "app/shell/QXAboutViewController.h"
#include "app/shell/QXConfigurationViewController.h"
#include "app/shell/QXExperienceViewController.h"
#include "app/shell/QXHelpViewcontroller.h"
#include "app/shell/QXHelpsViewController.h"
#include "app/shell/QXMoreViewController.h"
#include "app/shell/QXPasscodeViewController.h"
#include "app/shell/SplashViewController.h"
#include "base/Log/MobileLog.h"
#include "platform/foundation/Analytics.h"
#include "platform/foundation/FileManager.h"
#include "platform/ui/Window.h"

namespace talvo::app::test {
namespace {

class MoreJourneyTest : public MoreTest {
protected:
    static void logLine(const std::string& marker)
    {
        // The marker goes in as an argument to %s, so a percent sign in it can't be taken for a
        // format.
        MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_INFO, "MoreJourneyTest", "%s", marker.c_str());
    }
    // Whether one of the mobile log's files holds the text (the file of a
    // run is complete once the next start has replaced it).
    static bool logFilesHold(const std::string& marker)
    {
        // Both names are searched because the caller doesn't know which of them holds the earlier
        // run's lines.
        for (const char* file : {"mobileLog.txt_0.log", "mobileLog.txt_1.log"}) {
            std::string path = fd::appendingPathComponent(QXFolderPath::supportFolder(), file);
            if (talvo::test::readFile(path).find(marker) != std::string::npos) return true;
        }
        return false;
    }
};

TEST_F(MoreJourneyTest, EveryItemPushesItsPageWithTheTrimmedTitle)
{
    openMore();
    ASSERT_TRUE(topAs<QXMoreViewController>());
    expectGolden("more-page.txt", driver.screen());
    struct Item {
        const char* row;
        const char* title;
        // A lambda without captures converts to a plain function pointer, which lets each row of
        // the table carry its own type check.
        bool (*isPage)(ui::ViewController*);
    };
    const Item items[] = {
        {"0/0", "fun_local_config",
         [](ui::ViewController* p) { return !!dynamic_cast<QXConfigurationViewController*>(p); }},
        {"0/1", "local_cfg_pwd_protect",
         [](ui::ViewController* p) { return !!dynamic_cast<QXPasscodeViewController*>(p); }},
        {"1/0", "fun_help", [](ui::ViewController* p) { return !!dynamic_cast<QXHelpsViewController*>(p); }},
        {"1/1", "help_title_about", [](ui::ViewController* p) { return !!dynamic_cast<QXAboutViewController*>(p); }},
        {"1/2", "fun_feedback", [](ui::ViewController* p) { return !!dynamic_cast<QXHelpViewcontroller*>(p); }},
    };
    for (const Item& item : items) {
        SCOPED_TRACE(item.row);
        run(std::string("row ") + item.row);
        // The More page sits at depth 2 in the drawer's centre stack, so a pushed page makes 3 and
        // going back must return to 2.
        ASSERT_EQ(depth(), 3u);
        EXPECT_TRUE(item.isPage(top()));
        EXPECT_EQ(top()->title(), item.title);
        run("back");
        EXPECT_EQ(depth(), 2u);
        EXPECT_TRUE(topAs<QXMoreViewController>());
    }
}

TEST_F(MoreJourneyTest, LockStatusIsFreshAfterTheLockPage)
{
    openMore();
    // The quotes belong to the search text, so the key has to be the complete text of an element.
    // lineOf gives an empty string when it is not on screen.
    EXPECT_NE(lineOf("\"local_cfg_close\""), "");
    EXPECT_EQ(lineOf("\"local_cfg_open\""), "");
    run("row 0/1");
    run("tap #20");             // the lock's switch: no password stored, the change page
    run("tap common_confirm");  // two empty entries
    ASSERT_TRUE(topAs<QXPasscodeViewController>());
    EXPECT_TRUE(settings().bPswProtect());
    run("advance 1");  // the tip goes
    run("back");
    EXPECT_NE(lineOf("\"local_cfg_open\""), "");
    EXPECT_EQ(lineOf("\"local_cfg_close\""), "");
}

TEST_F(MoreJourneyTest, FeedbackFailsWithoutNetworkAndShowsTheFailureView)
{
    struct Case {
        const char* language;
        const char* address;
    };
    // Simplified Chinese gets the lang=cn address with or without a region code; Traditional
    // Chinese and English share the address without a parameter.
    for (const Case& c : {Case{"zh-Hans-CN", "http://feedback.invalid/feedback/feedback.jsp?lang=cn"},
                          Case{"zh-Hans", "http://feedback.invalid/feedback/feedback.jsp?lang=cn"},
                          Case{"zh-Hant-TW", "http://feedback.invalid/feedback/feedback.jsp"},
                          Case{"en-US", "http://feedback.invalid/feedback/feedback.jsp"}}) {
        SCOPED_TRACE(c.language);
        fd::DeviceProfile device;
        device.preferredLanguages = {c.language};
        // The language is part of the device profile given at launch, so every case needs a new
        // start.
        openMore(device);
        EXPECT_EQ(QXMoreViewController::feedbackAddress(), c.address);
        run("row 1/2");
        auto* page = topAs<QXHelpViewcontroller>();
        ASSERT_TRUE(page);
        EXPECT_TRUE(onScreen("image:common_body_fail_n"));
        EXPECT_TRUE(onScreen("The Internet connection appears to be offline."));
        ASSERT_TRUE(page->helpWebView);
        // The web view still exists after the failure but is fully transparent, and the waiting
        // view is gone.
        EXPECT_EQ(page->helpWebView->alpha(), 0);
        EXPECT_FALSE(page->waitview);
        run("back");
        EXPECT_TRUE(topAs<QXMoreViewController>());
    }
}

TEST_F(MoreJourneyTest, AnAppWithoutAVersionShowsTheVersionWordsAlone)
{
    stopApp();
    std::filesystem::remove_all(homePath());
    // The bundle is installed and edited by hand before startApp, so the app starts with the
    // changed Info.plist. openMore doesn't fit here because it launches without a pause for the
    // edit.
    ASSERT_TRUE(installAppBundle(bundlePath()));
    const std::string info = bundlePath() + "/Info.plist";
    std::string text = talvo::test::readFile(info);
    const std::string key = "<key>CFBundleShortVersionString</key>";
    const auto at = text.find(key);
    ASSERT_NE(at, std::string::npos) << info;
    // Searching from the key finds the end of its own value. Key and value are erased together,
    // since a key left without a value would break the property list.
    const auto end = text.find("</string>", at);
    ASSERT_NE(end, std::string::npos) << info;
    text.erase(at, end + std::string("</string>").size() - at);
    ASSERT_TRUE(fd::writeFileBytes(info, text, false));
    startApp(makePhoneAppDelegate(), fd::DeviceProfile(), fd::Value());
    // The skip button is tapped if the splash shows it, as a command for an element that isn't
    // there would fail.
    if (driver.find("image:splashscreen_body_skip_n")) run("tap image:splashscreen_body_skip_n");
    run("tap image:door_mainmenu_camera_n");
    run("tap 160,300");  // the live page's first-use help
    run("tap image:common_nav_menu_n");
    run("row 0/7");
    EXPECT_FALSE(QXAppVersionChecker::getLocalAppVersion());
    run("row 1/1");
    ASSERT_TRUE(topAs<QXAboutViewController>());
    EXPECT_TRUE(onScreen("\"help_version_code\""));
    EXPECT_FALSE(onScreen("(null)"));
}

TEST_F(MoreJourneyTest, FiveTapsOnTheIconSwitchTheLogWritingAndSurviveARestart)
{
    openMore();
    run("row 1/1");
    ASSERT_TRUE(topAs<QXAboutViewController>());
    expectGolden("about-page.txt", driver.screen());
    // The two texts differ by the V before the version, which the page shows while log writing is
    // on. The version is dereferenced, so this test needs a bundle that has one.
    std::string plain = "\"help_version_code" + *QXAppVersionChecker::getLocalAppVersion() + "\"";
    std::string marked = "\"help_version_codeV" + *QXAppVersionChecker::getLocalAppVersion() + "\"";
    EXPECT_TRUE(onScreen(plain));
    EXPECT_FALSE(settings().bLogWrite());

    // Four taps stay below the threshold and must change nothing.
    run("tap image:icon.phone.png times 4");
    EXPECT_FALSE(settings().bLogWrite());
    run("tap image:icon.phone.png times 5");
    EXPECT_TRUE(settings().bLogWrite());
    EXPECT_TRUE(onScreen(marked));
    // Logged now but looked for after the relaunch, when this run's file is complete.
    logLine("written while on");
    if (hasPython()) EXPECT_NE(pythonSettings("configFile2").find("\"logWrite\": [\"bool\", true]"), std::string::npos);

    launch();  // the state survives a restart
    EXPECT_TRUE(logFilesHold("written while on"));
    EXPECT_TRUE(settings().bLogWrite());
    run("tap image:common_nav_menu_n");
    run("row 0/7");
    run("row 1/1");
    EXPECT_TRUE(onScreen(marked));
    run("tap image:icon.phone.png times 5");
    EXPECT_FALSE(settings().bLogWrite());
    EXPECT_TRUE(onScreen(plain));
    if (hasPython())
        EXPECT_NE(pythonSettings("configFile2").find("\"logWrite\": [\"bool\", false]"), std::string::npos);
    // The marker differs from the earlier one, so lines written while logging was on can't be
    // mistaken for it.
    logLine("written while off");
    launch();
    EXPECT_FALSE(settings().bLogWrite());
    EXPECT_FALSE(logFilesHold("written while off"));
}

TEST_F(MoreJourneyTest, IntroductionPagesReturnToAboutOnTopOfTheDrawer)
{
    openMore();
    run("row 1/1");
    // Kept to show later that the same page object is on top again, not a new one of the same
    // type.
    auto* about = top();
    run("row 0/1");
    // The introduction replaces the window's root controller instead of being pushed, so the
    // drawer's stack keeps its depth of 3 meanwhile.
    auto window = iVelmoAppDelegate_Phone::current()->window;
    ASSERT_TRUE(dynamic_cast<SplashViewController*>(window->rootViewController()));
    // Three swipes lead from the first page to the fourth, where the closing button is.
    for (int page = 1; page < 4; ++page) run("swipe 160,300 left");
    run("tap image:splashscreen_body_btn_n");
    EXPECT_EQ(window->rootViewController(), MMRootViewController::shareInstance().get());
    EXPECT_EQ(top(), about);
    EXPECT_EQ(depth(), 3u);
    EXPECT_TRUE(onScreen("image:icon.phone.png"));
    // Once more, left by the skip button.
    run("row 0/1");
    run("tap image:splashscreen_body_skip_n");
    EXPECT_EQ(top(), about);
    run("back");
    EXPECT_EQ(depth(), 2u);
}

TEST_F(MoreJourneyTest, ExperienceSwitchSavesAtOnceAndAnalyticsWaitForTheNextLaunch)
{
    openMore();
    // Noted before the switch is touched, because the later checks compare against this state:
    // turning the switch off must neither stop analytics nor start them again.
    bool started = fd::Analytics::isStarted();
    ASSERT_TRUE(settings().bJoinExperience());
    run("row 1/1");
    run("row 0/2");
    ASSERT_TRUE(topAs<QXExperienceViewController>());
    EXPECT_EQ(top()->title(), "user_experience");
    run("tap #" + std::to_string(QXExperienceViewController::kSwitchTag));
    EXPECT_FALSE(settings().bJoinExperience());
    if (hasPython())
        EXPECT_NE(pythonSettings("configFile2").find("\"joinExperience\": [\"bool\", false]"), std::string::npos);
    EXPECT_EQ(fd::Analytics::isStarted(), started);
    size_t starts = 0;
    // Adds one for each record of a start call, so a second start in this run would show up as 2.
    for (const auto& record : fd::Analytics::records()) starts += record.call == "start";
    EXPECT_EQ(starts, started ? 1u : 0u);

    // The switch is turned on and off again before the restart; the last state, off, is the one
    // the next launch must follow.
    run("tap #" + std::to_string(QXExperienceViewController::kSwitchTag));
    EXPECT_TRUE(settings().bJoinExperience());
    run("tap #" + std::to_string(QXExperienceViewController::kSwitchTag));
    EXPECT_FALSE(settings().bJoinExperience());
    launch();
    EXPECT_FALSE(fd::Analytics::isStarted());
}

}  // namespace
}  // namespace talvo::app::test
