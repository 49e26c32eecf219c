// The configuration pages on a navigation stack in a key window, worked by
// the console driver against the demo device; texts show as their keys.
#pragma once

#include <cstdlib>
#include <memory>
#include <string>

#include "app/config/tests/RemoteConfigFixture.h"
#include "app/shell/ShellSupport.h"
#include "platform/driver/Driver.h"
#include "platform/driver/ScreenDump.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app::test {

class ConfigPagesTest : public RemoteConfigTest {
protected:
    void SetUp() override
    {
        RemoteConfigTest::SetUp();
        fd::Bundle::setStringsMode(fd::StringsMode::Keys);
    }
    void TearDown() override
    {
        navigation.reset();
        m_window.reset();
        RemoteConfigTest::TearDown();
    }

    // A navigation stack with a plain first page, the page pushed on it.
    void showOnStack(const std::shared_ptr<ui::ViewController>& page)
    {
        auto first = std::make_shared<ui::ViewController>();
        navigation = std::make_shared<ui::NavigationController>(first);
        styleNavigationBar(*navigation);
        m_window = std::make_shared<ui::Window>();
        m_window->makeKeyAndVisible();
        m_window->setRootViewController(navigation);
        navigation->pushViewController(page, false);
        settleAll();
    }
    // Lets workers, overlays and tips finish (virtual clock).
    static void settleAll()
    {
        settle();
        advance(3);
        settle();
    }

    void run(const std::string& line)
    {
        auto o = driver.execute(line);
        ASSERT_TRUE(o.ok) << line << ": " << o.text << "\n" << screen();
        settleAll();
    }
    static std::string screen() { return platform::driver::dumpScreen(); }
    bool onScreen(const std::string& target) const { return driver.find(target) != nullptr; }
    std::shared_ptr<ui::ViewController> top() const { return navigation->viewControllers().back(); }

    // Compares with a file under app/config/tests/golden; with
    // TALVO_UPDATE_GOLDEN=1 the file is written instead.
    static void expectGolden(const std::string& name, const std::string& actual)
    {
        std::string path = talvo::test::sourceDir() + "/app/config/tests/golden/" + name;
        if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
            std::filesystem::create_directories(std::filesystem::path(path).parent_path());
            ASSERT_TRUE(talvo::test::writeFile(path, actual));
            return;
        }
        std::string expected = talvo::test::readFile(path);
        ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
        EXPECT_EQ(actual, expected) << "golden file " << path;
    }

    // A tip with the key's text was shown (the key window's overlays).
    std::shared_ptr<ui::NavigationController> navigation;
    platform::driver::Driver driver;
};

}  // namespace talvo::app::test
