// A started platform whose bundle is a copy of the app's resources (the
// tests add files of their own), with a key window for overlays and taps.
#pragma once

#include <gtest/gtest.h>
#include <algorithm>
#include <vector>
#include <sstream>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/foundation/Bundle.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/TestSupport.h"
#include "app/core/AppResources.h"

namespace talvo::app::test {

namespace fd = platform::foundation;
namespace ui = platform::ui;

class AppCoreTest : public ::testing::Test {
protected:
    void SetUp() override { start(); }
    void TearDown() override
    {
        m_window.reset();
        m_platform.reset();
    }

    void start(fd::DeviceProfile device = fd::DeviceProfile())
    {
        m_window.reset();
        m_platform.reset();
        std::filesystem::remove_all(bundlePath());
        std::filesystem::create_directories(bundlePath());
        std::filesystem::copy(TALVO_APP_RESOURCES, bundlePath(), std::filesystem::copy_options::recursive);
        fd::PlatformConfig config;
        config.home = m_dir.file("home");
        config.bundle = bundlePath();
        config.device = std::move(device);
        m_platform = std::make_unique<fd::ScopedPlatform>(config);
    }

    std::string bundlePath() const { return m_dir.file("App.app"); }
    std::string homePath() const { return m_dir.file("home"); }

    void putBundleFile(const std::string& relative, const std::string& bytes) const
    {
        std::string path = bundlePath() + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        ASSERT_TRUE(talvo::test::writeFile(path, bytes));
    }

    // A key window with a plain screen; the loop has settled after.
    ui::Window& showWindow()
    {
        m_screen = std::make_shared<ui::ViewController>();
        m_window = std::make_shared<ui::Window>();
        m_window->makeKeyAndVisible();
        m_window->setRootViewController(m_screen);
        settle();
        return *m_window;
    }

    // Whether a square of the picture around a screen point (`half` points
    // each way) holds the colour ("R,G,B"), as ffmpeg decodes it: an icon's
    // own colour, wherever its strokes fall in the square.
    static bool pngBoxHas(const std::string& png, double x, double y, double half, const std::string& colour,
                          double screenWidth = 320)
    {
        auto width = talvo::test::runCommand(
            "ffprobe -v error -select_streams v -show_entries stream=width -of csv=p=0 '" + png + "'");
        if (width.status != 0 || width.output.empty()) return false;
        const double scale = std::stod(width.output) / screenWidth;
        const int side = int(2 * half * scale) + 1;
        std::string crop = "crop=" + std::to_string(side) + ":" + std::to_string(side) + ":" +
                           std::to_string(std::max(0, int((x - half) * scale))) + ":" +
                           std::to_string(std::max(0, int((y - half) * scale)));
        auto px = talvo::test::runCommand("ffmpeg -v error -i '" + png + "' -vf " + crop +
                                          " -f rawvideo -pix_fmt rgb24 - | od -An -v -tu1");
        std::vector<int> values;
        std::istringstream in(px.output);
        for (int v; in >> v;) values.push_back(v);
        for (size_t i = 0; i + 2 < values.size(); i += 3) {
            if (std::to_string(values[i]) + "," + std::to_string(values[i + 1]) + "," +
                    std::to_string(values[i + 2]) == colour)
                return true;
        }
        return false;
    }

    // The colour of a screen point of a picture the driver made, as ffmpeg
    // decodes it ("R,G,B"); the picture may be drawn at the screen's scale.
    // Empty when ffmpeg cannot read it.
    static std::string pngPixel(const std::string& png, double x, double y, double screenWidth = 320)
    {
        auto width = talvo::test::runCommand(
            "ffprobe -v error -select_streams v -show_entries stream=width -of "
            "csv=p=0 '" +
            png + "'");
        if (width.status != 0 || width.output.empty()) return {};
        double scale = std::stod(width.output) / screenWidth;
        std::string crop = "crop=1:1:" + std::to_string(int(x * scale)) + ":" + std::to_string(int(y * scale));
        auto px = talvo::test::runCommand("ffmpeg -v error -i '" + png + "' -vf " + crop +
                                          " -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
        std::string out;
        for (char c : px.output) {
            if (c == ' ' || c == '\n') {
                if (!out.empty() && out.back() != ',') out += ',';
            } else {
                out += c;
            }
        }
        while (!out.empty() && out.back() == ',') out.pop_back();
        return out;
    }

    static void settle() { ASSERT_TRUE(fd::MainLoop::settle()); }
    static void advance(double seconds) { ASSERT_TRUE(fd::MainLoop::advance(seconds)); }

    talvo::test::TempDir m_dir{"appcore"};
    std::unique_ptr<fd::ScopedPlatform> m_platform;
    std::shared_ptr<ui::ViewController> m_screen;
    std::shared_ptr<ui::Window> m_window;
};

// The device error codes and the text key each shows (one table for every
// error-text function).
struct ErrorTextCase {
    int64_t code;
    const char* key;
};
inline constexpr ErrorTextCase kErrorTextCases[] = {
    {0x80000015, "pb_no_record"},
    {0x80000018, "pb_no_record"},
    {0x80000019, "common_msg_no_permission"},
    {0x8000017B, "common_msg_no_permission"},
    {0x80000064, "common_msg_pwd_modify_login_error"},
    {0x80000065, "common_msg_pwd_modify_login_error"},
    {0x80000066, "login_timeout"},
    {0x8000006B, "login_connect_refused"},
    {0x80000067, "login_user_logined"},
    {0x80000068, "login_user_locked"},
    {0x80000069, "login_user_in_black_list"},
    {0x8000006A, "login_system_busy"},
    {0x8000006C, "common_connect_failed"},
    {0x8000006E, "login_out_of_max_con"},
    {0x80000190, "common_msg_dev_not_supported"},
    {255, "common_msg_dev_not_supported"},
    {-1, "common_connect_failed"},
    {0x80000123, "common_connect_failed"},
    {0, "common_connect_failed"},
    {0x8000006D, "common_connect_failed"},
};

}  // namespace talvo::app::test
