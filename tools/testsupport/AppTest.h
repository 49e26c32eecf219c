// A GoogleTest fixture that runs an app delegate as the system would: the
// platform started in a fresh sandbox (a home folder and an app bundle
// folder the test fills) on the virtual clock, the delegate launched, and a
// driver to work the screens.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::driver::test {

class AppTest : public ::testing::Test {
protected:
    void TearDown() override { stopApp(); }

    // The bundle folder exists from the start; files go in before launch.
    std::string bundlePath() const { return m_dir.file("App.app"); }
    std::string homePath() const { return m_dir.file("home"); }
    void putBundleFile(const std::string& relative, const std::string& bytes) const
    {
        std::string path = bundlePath() + "/" + relative;
        foundation::FileManager::defaultManager().createDirectory(foundation::deletingLastPathComponent(path), true);
        ASSERT_TRUE(foundation::writeFileBytes(path, bytes, false));
    }

    // Starts the platform (texts as their keys, so dumps do not depend on a
    // language) and launches the delegate; the loop has settled after.
    void startApp(std::shared_ptr<foundation::ApplicationDelegate> delegate,
                  foundation::DeviceProfile device = foundation::DeviceProfile(),
                  const foundation::Value& launchOptions = foundation::Value())
    {
        stopApp();
        foundation::PlatformConfig config;
        config.home = homePath();
        config.bundle = bundlePath();
        config.device = std::move(device);
        foundation::FileManager::defaultManager().createDirectory(config.bundle, true);
        m_platform = std::make_unique<foundation::ScopedPlatform>(config);
        foundation::Bundle::setStringsMode(foundation::StringsMode::Keys);
        foundation::Application::shared().setDelegate(std::move(delegate));
        foundation::Application::shared().launch(launchOptions);
        ASSERT_TRUE(foundation::MainLoop::settle());
    }

    void stopApp() { m_platform.reset(); }

    // Runs a command and expects it to work.
    void run(const std::string& line)
    {
        Outcome o = driver.execute(line);
        ASSERT_TRUE(o.ok) << line << ": " << o.text;
    }

    Driver driver;
    talvo::test::TempDir m_dir{"app"};
    std::unique_ptr<foundation::ScopedPlatform> m_platform;
};

}  // namespace talvo::platform::driver::test
