#include "app/shell/tests/ShellFixture.h"

#include "app/shell/MMMenuViewController.h"
#include "app/shell/MMRootViewController.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Window.h"

namespace talvo::app::test {
namespace {

TEST_F(ShellTest, FirstLaunchShowsTheSplashThenTheChooser)
{
    launch();
    expectGolden("splash-page0.txt", driver.screen());
    EXPECT_FALSE(onScreen("image:splashscreen_body_btn_n"));
    run("swipe 160,300 left");
    run("swipe 160,300 left");
    EXPECT_FALSE(onScreen("image:splashscreen_body_btn_n"));
    run("swipe 160,300 left");
    EXPECT_TRUE(onScreen("image:splashscreen_body_btn_n"));
    run("swipe 160,300 right");
    EXPECT_FALSE(onScreen("image:splashscreen_body_btn_n"));
    run("swipe 160,300 left");
    run("tap image:splashscreen_body_btn_n");
    expectGolden("chooser.txt", driver.screen());
}

TEST_F(ShellTest, SkipLeavesTheSplashFromAnyPage)
{
    launch();
    run("tap image:splashscreen_body_skip_n");
    EXPECT_TRUE(onScreen("image:door_mainmenu_camera_n"));
}

// Every entry into the background begins a task; when the platform takes the
// time back, each task's handler ends that task, also one begun before a
// return to the foreground.
TEST_F(ShellTest, ExpiredBackgroundTasksAreAllEnded)
{
    launchPastSplash();
    auto& application = fd::Application::shared();
    const size_t before = application.backgroundTaskCount();
    run("background");
    run("foreground");
    run("background");
    EXPECT_EQ(application.backgroundTaskCount(), before + 2);
    application.expireBackgroundTasks();
    EXPECT_EQ(application.backgroundTaskCount(), before);
}

}  // namespace
}  // namespace talvo::app::test
