/*
 * Walks from the launch into the camera or door mode and back, checking the controllers on the
 * stack and the mode index kept in the settings: 0 for the chooser, 1 for camera, 2 for door. The
 * shared root holds the chooser with one mode above it. The camera mode is a drawer, with the home
 * menu at its left and a navigation controller in its centre that starts with the live page. An
 * answered door call arrives as a notification, brings up the door root at once and is handed to
 * it about two seconds later.
 */
#include "app/shell/tests/ShellFixture.h"

#include <memory>
#include <sstream>

#include "app/door/DoorRootViewController.h"
#include "app/shell/MMHelpWindow.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/QXFavoritesViewController.h"
#include "app/shell/QXHomeViewController.h"
#include "app/live/ControlPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "platform/ui/Drawer.h"
#include "tools/demo-device/DemoDevice.h"

namespace talvo::app::test {
namespace {

namespace ui = platform::ui;

class HomeJourneyTest : public ShellTest {
protected:
    // The pages log in to the bundle's demo entry (the devices page asks
    // its state): here a demo device of the test's own on a free port, with
    // the bundle's demo account, not whatever listens at 127.0.0.1:37777.
    void SetUp() override
    {
        talvo::demo::DeviceOptions options;
        options.authenticate = true;
        options.user = "guest";
        options.password = "vomar";
        options.channelCount = 4;
        m_device = std::make_unique<talvo::demo::DemoDevice>(options);
        // Started before the port is read, and the port is stored before a test launches the
        // application, so that the demo entry leads to this device.
        ASSERT_TRUE(m_device->start());
        m_demoPort = m_device->port();
    }
    void TearDown() override
    {
        // The base fixture is taken down while the device still answers. The null check covers a
        // setup that ended before the device was made.
        ShellTest::TearDown();
        if (m_device) m_device->stop();
    }

    std::unique_ptr<talvo::demo::DemoDevice> m_device;

    // Past the splash, into the camera mode.
    void openCameraMode()
    {
        launchPastSplash();
        run("tap image:door_mainmenu_camera_n");
    }
    // Null unless the root holds exactly two controllers and the second is a drawer. centre(),
    // live() and home() use the result unchecked, so they may be called only in camera mode.
    static std::shared_ptr<ui::DrawerController> drawer()
    {
        auto stack = MMRootViewController::shareInstance()->viewControllers();
        return stack.size() == 2 ? std::dynamic_pointer_cast<ui::DrawerController>(stack[1]) : nullptr;
    }
    static ui::NavigationController& centre()
    {
        return *dynamic_cast<ui::NavigationController*>(drawer()->centerViewController());
    }
    static QXLivePreviewViewController& live()
    {
        // The live page is the front of the centre stack, so it is found even while another screen
        // covers it.
        return *dynamic_cast<QXLivePreviewViewController*>(centre().viewControllers().front().get());
    }
    static QXHomeViewController& home()
    {
        return *dynamic_cast<QXHomeViewController*>(drawer()->leftDrawerViewController());
    }
};

TEST_F(HomeJourneyTest, CameraModeShowsTheLivePageAndTheMenuButtonOpensTheHomeMenu)
{
    openCameraMode();
    ASSERT_TRUE(drawer());
    EXPECT_EQ(settings().nCurrentControllerIndex(), 1);
    EXPECT_TRUE(MMRootViewController::shareInstance()->isNavigationBarHidden());
    run("tap 160,300");  // the live page's first-use help
    expectGolden("camera-mode.txt", driver.screen());
    run("tap image:common_nav_menu_n");
    EXPECT_EQ(drawer()->openSide(), ui::DrawerSide::Left);
    expectGolden("home-menu.txt", driver.screen());
}

TEST_F(HomeJourneyTest, EveryRowOpensItsScreenOverTheLivePage)
{
    openCameraMode();
    run("tap 160,300");
    const char* titles[] = {"fun_playback", "fun_dev_manage",    "fun_local_files", "E-Map",
                            "fun_favorite", "fun_alarm_manager", "fun_more"};
    for (int row = 1; row <= 7; ++row) {
        SCOPED_TRACE(row);
        // Cleared in every round, so that the true value checked at the end comes from this row
        // and not from the one before.
        live().controlPanel()->notifyCloseAllState(false);
        run("tap image:common_nav_menu_n");
        // The menu's table (the favourites page has a table of its own).
        run("row 0/" + std::to_string(row) + " in fun_more");
        EXPECT_EQ(drawer()->openSide(), ui::DrawerSide::None);
        // The size is 2 in each round, so a chosen screen replaces the last one above the live
        // page and does not pile up on it.
        ASSERT_EQ(centre().viewControllers().size(), 2u);
        // The menu's row 0 is the live page itself and has no entry in controllers, so row 1
        // matches entry 0 and row 7 entry 6.
        EXPECT_EQ(centre().topViewController(), home().controllers[static_cast<size_t>(row - 1)].get());
        EXPECT_EQ(centre().topViewController()->title(), titles[row - 1]);
        EXPECT_TRUE(live().controlPanel()->closeAllState());  // the live module was left
    }
    auto* favorites = dynamic_cast<QXFavoritesViewController*>(home().controllers[4].get());
    ASSERT_TRUE(favorites);
    EXPECT_FALSE(favorites->m_bLivePreview);
    EXPECT_EQ(favorites->rowImage->name(), "menu_body_favorites_n");
}

TEST_F(HomeJourneyTest, RowZeroReturnsToTheLivePageWithoutExitAndARowTwicePushesTheSameScreen)
{
    openCameraMode();
    run("tap 160,300");
    run("tap image:common_nav_menu_n");
    run("row 0/3 in fun_more");
    // Kept only to compare identity. The home menu's controllers list holds the screen, so the
    // pointer stays good after the screen is popped.
    auto* first = centre().topViewController();
    EXPECT_TRUE(live().controlPanel()->closeAllState());  // the live module was left
    // Set back by hand, so that a true value after row 0 could only come from leaving the live
    // module a second time.
    live().controlPanel()->notifyCloseAllState(false);
    run("tap image:common_nav_menu_n");
    run("row 0/0 in fun_more");
    EXPECT_EQ(centre().viewControllers().size(), 1u);
    EXPECT_FALSE(live().controlPanel()->closeAllState());  // not left again
    run("tap image:common_nav_menu_n");
    run("row 0/3 in fun_more");
    EXPECT_EQ(centre().topViewController(), first);
    EXPECT_TRUE(live().controlPanel()->closeAllState());
}

TEST_F(HomeJourneyTest, HomeButtonGoesBackToTheChooserAndRemembersIt)
{
    openCameraMode();
    run("tap 160,300");
    run("tap image:common_nav_menu_n");
    run("tap image:menu_body_home_n");
    EXPECT_EQ(MMRootViewController::shareInstance()->viewControllers().size(), 1u);
    EXPECT_EQ(settings().nCurrentControllerIndex(), 0);
    EXPECT_TRUE(onScreen("image:door_mainmenu_camera_n"));
    // Launching again shows that index 0 was saved and not just held in memory.
    launch();
    EXPECT_TRUE(onScreen("image:door_mainmenu_camera_n"));
}

TEST_F(HomeJourneyTest, RememberedCameraModeOpensWithoutAnimationOrChooserBar)
{
    openCameraMode();
    launch();  // the second launch: no splash, the drawer at once
    ASSERT_TRUE(drawer());
    // Asked straight after the launch, with no settling in between, so a push still being animated
    // would show up here.
    EXPECT_EQ(drawer()->appearance(), ui::ViewController::Appearance::Appeared);
    EXPECT_TRUE(MMRootViewController::shareInstance()->isNavigationBarHidden());
    // The controller's own state and the bar view are separate values, and both must say hidden
    // for the bar to stay off the screen.
    EXPECT_TRUE(MMRootViewController::shareInstance()->navigationBar().isHidden());
    EXPECT_FALSE(onScreen("image:splashscreen_body_skip_n"));
    EXPECT_FALSE(MMHelpWindow::shareInstance().shouldShowPage(0));  // shown once
}

TEST_F(HomeJourneyTest, DoorModeIsRememberedToo)
{
    launchPastSplash();
    run("tap image:door_mainmenu_door_n");
    EXPECT_EQ(settings().nCurrentControllerIndex(), 2);
    // The door root has to be the second controller right after this launch, without a tap on the
    // chooser.
    launch();
    auto stack = MMRootViewController::shareInstance()->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    EXPECT_TRUE(std::dynamic_pointer_cast<DoorRootViewController>(stack[1]));
}

TEST_F(HomeJourneyTest, PicturesOfTheChooserAndTheDrawerAreFullScreensWithContent)
{
    // The script that reads the pictures needs numpy, so a machine without it skips the test.
    if (auto missing = talvo::test::missingPython("numpy"); !missing.empty()) GTEST_SKIP() << missing;
    launchPastSplash();
    std::string chooser = m_dir.file("chooser.png");
    run("picture " + chooser);
    run("tap image:door_mainmenu_camera_n");
    run("tap 160,300");
    run("tap image:common_nav_menu_n");
    std::string drawerPicture = m_dir.file("drawer.png");
    run("picture " + drawerPicture);
    // The script prints width, height and number of colours for each picture in the order of its
    // arguments, and the loop below reads them back in that order.
    auto r = talvo::test::runCommand(talvo::test::python3() + " " + talvo::test::sourceDir() +
                                         "/app/shell/tests/png_colours.py '" + chooser + "' '" + drawerPicture + "'",
                                     true);
    ASSERT_EQ(r.status, 0) << r.output;
    std::istringstream lines(r.output);
    for (const auto& path : {chooser, drawerPicture}) {
        int width = 0, height = 0, colours = 0;
        ASSERT_TRUE(lines >> width >> height >> colours) << r.output;
        EXPECT_EQ(width, 640) << path;
        EXPECT_EQ(height, 1136) << path;
        // More than 8 colours rules out a blank picture or one that shows only a plain background.
        EXPECT_GT(colours, 8) << path;
    }
}

}  // namespace
}  // namespace talvo::app::test

namespace talvo::app::test {
namespace {

TEST_F(HomeJourneyTest, AnsweredDoorCallReplacesTheCameraModeAndReachesTheDoorRoot)
{
    openCameraMode();
    run("tap 160,300");
    fd::NotificationCenter::defaultCenter().post("door_answerCallingNotify", fd::Value("call-1"));
    auto root = MMRootViewController::shareInstance();
    // Read before any time is advanced: the drawer has already given way to the door root, and
    // only the hand-over of the call waits.
    auto stack = root->viewControllers();
    ASSERT_EQ(stack.size(), 2u);
    auto door = std::dynamic_pointer_cast<DoorRootViewController>(stack[1]);
    ASSERT_TRUE(door);
    // Nothing has arrived at 1.9 seconds and one call at 2.1, which holds the delay to about two
    // seconds on the driver's clock.
    run("advance 1.9");
    EXPECT_TRUE(door->calls().empty());
    run("advance 0.2");
    ASSERT_EQ(door->calls().size(), 1u);
    EXPECT_EQ(door->calls()[0].stringValue(), "call-1");
    EXPECT_EQ(settings().nCurrentControllerIndex(), 1);  // this path remembers nothing
}

TEST_F(HomeJourneyTest, DoorCallWithPagesAboveTheDoorRootPopsBackToIt)
{
    launchPastSplash();
    run("tap image:door_mainmenu_door_n");
    auto root = MMRootViewController::shareInstance();
    auto door = std::dynamic_pointer_cast<DoorRootViewController>(root->viewControllers()[1]);
    // Makes the stack three deep: chooser, door root and a plain page.
    root->pushViewController(std::make_shared<platform::ui::ViewController>(), false);
    fd::NotificationCenter::defaultCenter().post("door_answerCallingNotify", fd::Value("call-2"));
    ASSERT_EQ(root->viewControllers().size(), 2u);
    // It must be the same door root, not a new one, or whatever it held before the call would be
    // lost.
    EXPECT_EQ(root->viewControllers()[1], door);
    run("advance 2");
    EXPECT_EQ(door->calls().size(), 1u);
}

TEST_F(HomeJourneyTest, ACallHandedOverAfterTheStackChangedReachesOnlyADoorRoot)
{
    launchPastSplash();
    fd::NotificationCenter::defaultCenter().post("door_answerCallingNotify", fd::Value("call-3"));
    auto root = MMRootViewController::shareInstance();
    // This shared pointer keeps the door root alive after the pop, so that it can still be asked
    // for its calls.
    auto door = std::dynamic_pointer_cast<DoorRootViewController>(root->viewControllers()[1]);
    ASSERT_TRUE(door);
    // Changes the stack inside the two-second wait. The hand-over must look at what is second in
    // the stack when it runs, not at what was there when the call came in.
    root->popToRootViewControllerAnimated(false);
    auto other = std::make_shared<platform::ui::ViewController>();
    root->pushViewController(other, false);
    run("advance 2.5");  // the second page is no door root now: nobody gets the call, nothing breaks
    EXPECT_TRUE(door->calls().empty());
    EXPECT_EQ(root->topViewController(), other.get());
}

}  // namespace
}  // namespace talvo::app::test
