// The camera mode's More page reached as a person would: past the splash,
// into the camera mode, the live page's help tapped away, the home menu's
// last row. The settings files are read back with python's plistlib.
#pragma once

#include <filesystem>
#include <string>

#include "app/shell/MMRootViewController.h"
#include "app/shell/tests/ShellFixture.h"
#include "platform/ui/Drawer.h"
#include "platform/ui/Navigation.h"

namespace talvo::app::test {

namespace ui = platform::ui;

class MoreTest : public ShellTest {
protected:
    // A fresh installation each time (a running app is stopped and its
    // sandbox removed first).
    void openMore(fd::DeviceProfile device = fd::DeviceProfile())
    {
        stopApp();
        std::filesystem::remove_all(homePath());
        launchPastSplash(device);
        run("tap image:door_mainmenu_camera_n");
        run("tap 160,300");  // the live page's first-use help
        run("tap image:common_nav_menu_n");
        run("row 0/7");
    }
    // The drawer's centre stack.
    static ui::NavigationController* centre()
    {
        auto stack = MMRootViewController::shareInstance()->viewControllers();
        if (stack.size() != 2) return nullptr;
        auto drawer = std::dynamic_pointer_cast<ui::DrawerController>(stack[1]);
        return drawer ? dynamic_cast<ui::NavigationController*>(drawer->centerViewController()) : nullptr;
    }
    static ui::ViewController* top()
    {
        auto* navigation = centre();
        return navigation ? navigation->topViewController() : nullptr;
    }
    static size_t depth()
    {
        auto* navigation = centre();
        return navigation ? navigation->viewControllers().size() : 0;
    }
    template <class Page>
    static Page* topAs()
    {
        return dynamic_cast<Page*>(top());
    }

    // The settings file's root as python decodes it ([kind, value] per leaf).
    static std::string pythonSettings(const std::string& name)
    {
        auto r = talvo::test::runCommand(talvo::test::python3() + " " + talvo::test::sourceDir() +
                                             "/app/core/tests/settings_archive.py read '" +
                                             QXConfigration::configFilePath(name) + "'",
                                         true);
        EXPECT_EQ(r.status, 0) << r.output;
        return r.output;
    }
    static bool hasPython() { return talvo::test::missingPython().empty(); }

    // The text of the first element of the short dump showing the key's
    // line (the whole line), or "".
    std::string lineOf(const std::string& text) const
    {
        std::string s = driver.screen();
        size_t at = s.find(text);
        if (at == std::string::npos) return "";
        size_t begin = s.rfind('\n', at);
        size_t end = s.find('\n', at);
        begin = begin == std::string::npos ? 0 : begin + 1;
        return s.substr(begin, end - begin);
    }
};

}  // namespace talvo::app::test
