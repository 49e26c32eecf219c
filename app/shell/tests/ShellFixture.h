// The phone app launched as the system would, in a fresh sandbox whose
// bundle is the app's resources, with the driver to work it; texts show as
// their keys. A second launch keeps the sandbox.
#pragma once

#include <cstdlib>
#include <string>

#include "app/core/QXConfigration.h"
#include "app/shell/PhoneMain.h"
#include "app/shell/iVelmoAppDelegate_Phone.h"
#include "p2p/namesolution/NameSolution.h"
#include "tools/testsupport/AppTest.h"
#include "platform/foundation/Data.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

namespace fd = platform::foundation;

class ShellTest : public platform::driver::test::AppTest {
protected:
    // The pre-login list and service belong to the process: none is left
    // for the next test.
    void TearDown() override
    {
        NameSolution::stopPreLoginService();
        NameSolution::setPreLoginDevice(nullptr, 0);
        stopApp();
    }

    void launch(fd::DeviceProfile device = fd::DeviceProfile(), const fd::Value& launchOptions = fd::Value())
    {
        ASSERT_TRUE(installAppBundle(bundlePath()));
        if (m_demoPort != 0) pointDemoEntryAt(m_demoPort);
        startApp(makePhoneAppDelegate(), std::move(device), launchOptions);
    }

    // A launch past the first-run splash: the chooser (or the remembered
    // mode) is on screen.
    void launchPastSplash(fd::DeviceProfile device = fd::DeviceProfile())
    {
        launch(device);
        if (driver.find("image:splashscreen_body_skip_n")) run("tap image:splashscreen_body_skip_n");
    }

    static iVelmoAppDelegate_Phone& app() { return *iVelmoAppDelegate_Phone::current(); }
    static QXConfigration& settings() { return QXConfigration::shareInstance(); }

    // Compares with a file under app/shell/tests/golden; with
    // TALVO_UPDATE_GOLDEN=1 in the environment the file is written instead.
    static void expectGolden(const std::string& name, const std::string& actual)
    {
        std::string path = talvo::test::sourceDir() + "/app/shell/tests/golden/" + name;
        if (const char* update = std::getenv("TALVO_UPDATE_GOLDEN"); update && std::string(update) == "1") {
            ASSERT_TRUE(fd::writeFileBytes(path, actual, false));
            return;
        }
        std::string expected = talvo::test::readFile(path);
        ASSERT_FALSE(expected.empty()) << "missing golden file " << path;
        EXPECT_EQ(actual, expected) << "golden file " << path;
    }

    // A file of the test's folder with the text.
    std::string writeFile(const std::string& name, const std::string& text) const
    {
        std::string path = m_dir.file(name);
        EXPECT_TRUE(talvo::test::writeFile(path, text));
        return path;
    }

    bool onScreen(const std::string& target) const { return driver.find(target) != nullptr; }

    // The bundle's default "Demo" entry names 127.0.0.1:`port` instead of
    // the app's 37777, where other programs on the machine may listen (a
    // test whose pages log in to it reached them and disturbed their
    // counts). Set before the launch; 0 keeps the bundle's port.
    uint16_t m_demoPort = 0;

private:
    void pointDemoEntryAt(uint16_t port)
    {
        const std::string path = bundlePath() + "/Defaults.plist";
        std::string text = talvo::test::readFile(path);
        const std::string key = "<key>DemoDevicePort</key>";
        const auto at = text.find(key);
        ASSERT_NE(at, std::string::npos) << path;
        const auto open = text.find("<integer>", at);
        const auto close = text.find("</integer>", at);
        ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << path;
        const auto begin = open + std::string("<integer>").size();
        text.replace(begin, close - begin, std::to_string(port));
        ASSERT_TRUE(fd::writeFileBytes(path, text, false));
    }
};

}  // namespace talvo::app::test
