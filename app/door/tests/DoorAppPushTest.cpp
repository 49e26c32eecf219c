/*
 * Starts the phone app in a temporary directory, makes a station known to it and delivers calls in
 * two ways: one payload file pushed by command, then files appearing in a watched folder. The
 * window's root controller is the evidence throughout: the calling screen while a call rings, the
 * main root controller otherwise.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "app/door/DoorCallingViewController.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "app/door/tests/RingLength.h"
#include "app/shell/MMRootViewController.h"
#include "app/shell/PhoneMain.h"
#include "platform/driver/Driver.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoPush.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {
namespace {

namespace fd = platform::foundation;
namespace ui = platform::ui;

// The whole app: a call payload through the driver's push, and through a
// watched push folder that the demo device's push service writes into.
TEST(DoorAppPushTest, CallsThroughTheAppDelegateRingTheStation)
{
    talvo::test::TempDir dir("door-app-push");
    fd::PlatformConfig config;
    config.home = dir.file("home");
    config.bundle = dir.file("App.app");
    auto app = startPhoneApp(config);
    auto station = std::make_shared<DoorDevice>();
    station->m_szDeviceName = "Front gate";
    // The same value as DevID in the push configuration below, so change both together.
    station->m_szSubscribeTime = "1213200000";
    ASSERT_TRUE(DoorDataBaseOperation::shareInstance().addDeviceForDoor(station));
    DoorDataCenter::shareInstance().doorDevices().push_back(station);

    talvo::demo::ConfigManager configs;
    configs.setTable("MobilePushNotificationCfg",
                     R"({"phone+app":{"DevID":"1213200000","DevName":"Front gate","Subscribes":[{"Code":"CallNoAnswered"}]}})");
    std::filesystem::create_directories(dir.file("push"));
    std::filesystem::create_directories(dir.file("one"));
    // Writes into a folder that is never watched, so this payload arrives through the push command
    // alone.
    talvo::demo::DemoPush single(dir.file("one"), configs);
    auto files = single.ring("77", 0, "2026-12-13 20:00:00");
    ASSERT_EQ(files.size(), 1u);

    platform::driver::Driver driver;
    ASSERT_TRUE(driver.execute("push " + files[0]).ok);
    ASSERT_TRUE(fd::MainLoop::settle());
    auto window = ui::Window::keyWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_NE(dynamic_cast<DoorCallingViewController*>(window->rootViewController()), nullptr) << driver.screen();
    // Moves the clock half a second past the ring's length. Nobody answers or hangs up, so the
    // return to the main root shows that the ring ends by itself.
    ASSERT_TRUE(fd::MainLoop::advance(ringSeconds() + 0.5));
    EXPECT_EQ(window->rootViewController(), MMRootViewController::shareInstance().get());

    // The folder: a file that was there before is not delivered; a new one is.
    talvo::demo::DemoPush push(dir.file("push"), configs);
    // Call 78 is written before the watch begins. The half second after push-folder gives it time
    // to arrive wrongly, and the unchanged root shows that it did not.
    ASSERT_EQ(push.ring("78", 0, "2026-12-13 20:00:01").size(), 1u);
    ASSERT_TRUE(driver.execute("push-folder " + dir.file("push")).ok);
    ASSERT_TRUE(fd::MainLoop::advance(0.5));
    EXPECT_EQ(window->rootViewController(), MMRootViewController::shareInstance().get());
    ASSERT_EQ(push.ring("79", 0, "2026-12-13 20:00:02").size(), 1u);
    ASSERT_TRUE(fd::MainLoop::advance(0.3));
    auto* calling = dynamic_cast<DoorCallingViewController*>(window->rootViewController());
    ASSERT_NE(calling, nullptr) << driver.screen();
    // Each call has its own id, so 79 proves that the new file rang and not the older 78 in the
    // same folder.
    EXPECT_EQ(calling->pEvent()->m_szCallID, "79");
    ASSERT_TRUE(driver.execute("push-folder off").ok);
    EXPECT_FALSE(driver.execute("push-folder " + dir.file("missing")).ok);
    // Unlike the first call, this one is ended by hand, since the clock has moved only 0.3 seconds
    // since it was written.
    calling->hangup();
    ASSERT_TRUE(fd::MainLoop::settle());
    // Drops the shared database object before the temporary directory goes out of scope, so that
    // later tests do not inherit it.
    DoorDataBaseOperation::resetShareInstance();
}

}  // namespace
}  // namespace talvo::app::test
