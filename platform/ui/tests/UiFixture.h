// A started platform for one test of the views layer: a fresh home folder
// and bundle folder, the clock at its fixed start, and helpers to put a
// screen into a key window and to move the loop.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::platform::ui::test {

namespace fd = foundation;

class UiTest : public ::testing::Test {
protected:
    void SetUp() override { startPlatform(); }
    void TearDown() override
    {
        m_window.reset();
        m_platform.reset();
    }

    void startPlatform(fd::DeviceProfile device = fd::DeviceProfile())
    {
        m_window.reset();
        m_platform.reset();
        fd::PlatformConfig config;
        config.home = m_dir.file("home");
        config.bundle = m_dir.file("App.app");
        config.device = std::move(device);
        fd::FileManager::defaultManager().createDirectory(config.bundle, true);
        m_platform = std::make_unique<fd::ScopedPlatform>(config);
    }

    void putBundleFile(const std::string& relative, const std::string& bytes) const
    {
        std::string path = m_dir.file("App.app/" + relative);
        fd::FileManager::defaultManager().createDirectory(fd::deletingLastPathComponent(path), true);
        ASSERT_TRUE(fd::writeFileBytes(path, bytes, false));
    }
    std::string bundleFile(const std::string& relative) const { return m_dir.file("App.app/" + relative); }

    // A key window showing the screen; the loop has settled after.
    Window& show(std::shared_ptr<ViewController> root)
    {
        m_window = std::make_shared<Window>();
        m_window->makeKeyAndVisible();
        m_window->setRootViewController(std::move(root));
        settle();
        return *m_window;
    }

    static void settle() { ASSERT_TRUE(fd::MainLoop::settle()); }
    static void advance(double seconds) { ASSERT_TRUE(fd::MainLoop::advance(seconds)); }

    talvo::test::TempDir m_dir{"ui"};
    std::unique_ptr<fd::ScopedPlatform> m_platform;
    std::shared_ptr<Window> m_window;
};

// A key window showing a plain screen.
class ScreenTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        screen = std::make_shared<ViewController>();
        show(screen);
    }
    std::shared_ptr<ViewController> screen;
};

// Records calls as text lines, in order.
struct CallLog {
    std::vector<std::string> lines;
    void operator()(std::string s) { lines.push_back(std::move(s)); }
    std::string joined() const
    {
        std::string out;
        for (const auto& l : lines) out += l + "\n";
        return out;
    }
    void clear() { lines.clear(); }
};

}  // namespace talvo::platform::ui::test
