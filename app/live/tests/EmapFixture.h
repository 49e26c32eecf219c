// E-map pages in a fresh sandbox whose bundle is the app's resources, texts
// shown as their keys: a map view alone on a page of a navigation
// controller (EmapViewTest), or any page pushed onto one (EmapPageTest);
// a demo device "Demo" with channels "Cam01".. in the settings store, and
// album pictures made by ffmpeg.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXPubfun.h"
#include "app/live/QXEmapView.h"
#include "app/shell/PhoneMain.h"
#include "app/shell/ShellSupport.h"
#include "tools/testsupport/AppTest.h"
#include "platform/ui/ImagePicker.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::app::test {

namespace fd = platform::foundation;
namespace ui = platform::ui;

// A window whose root is a navigation controller over the given page.
class EmapHostDelegate : public fd::ApplicationDelegate {
public:
    explicit EmapHostDelegate(std::shared_ptr<ui::ViewController> root) : page(std::move(root)) {}
    bool didFinishLaunching(fd::Application&, const fd::Value&) override
    {
        navigation = std::make_shared<ui::NavigationController>(page);
        styleNavigationBar(*navigation);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        return true;
    }
    std::shared_ptr<ui::ViewController> page;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

class EmapTestBase : public platform::driver::test::AppTest {
protected:
    void TearDown() override
    {
        auto& c = QXConfigration::shareInstance();
        for (auto& d : c.pDevicesArray_) d->m_Channels.clear();
        c.pDevicesArray_.clear();
        c.pEMapsArray_.clear();
        QXDataBaseOperation::resetShareInstance();
        QXConfigration::resetShareInstance();
        stopApp();
    }
    void launch(std::shared_ptr<ui::ViewController> root)
    {
        ASSERT_TRUE(installAppBundle(bundlePath()));
        auto delegate = std::make_shared<EmapHostDelegate>(std::move(root));
        m_host = delegate;
        startApp(delegate);
        // The start-up's store: the support folder and the database's tables.
        QXDataBaseOperation::resetShareInstance();
        QXConfigration::resetShareInstance();
        QXConfigration::shareInstance().createSupportFolder();
        ASSERT_TRUE(QXDataBaseOperation::shareInstance().createDevicesSQL());
    }
    ui::NavigationController& navigation() { return *m_host.lock()->navigation; }

    // "Demo" with channels 0 .. count - 1 named "Cam01", "Cam02", ...
    static std::shared_ptr<QXDevice> addDevice(int id, int count = 4, const std::string& name = "Demo")
    {
        auto d = std::make_shared<QXDevice>();
        d->m_nDeviceID = id;
        d->m_szUUID = name + "-" + std::to_string(id);
        d->m_szDeviceName = name;
        for (int i = 0; i < count; ++i) {
            auto ch = std::make_shared<QXChannel>();
            ch->m_pDevice = d;
            ch->m_nChannel = i;
            char label[16];
            std::snprintf(label, sizeof label, "Cam%02d", i + 1);
            ch->m_szName = label;
            d->m_Channels.push_back(ch);
        }
        QXConfigration::shareInstance().pDevicesArray_.push_back(d);
        return d;
    }

    // A test picture of w x h pixels made by ffmpeg (PNG or JPEG by name),
    // once per machine, and copied to path.
    std::string makePicture(const std::string& path, int w, int h) const
    {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        const std::string made =
            talvo::test::mediaFixture("emap-" + size + std::filesystem::path(path).extension().string(),
                                      "-f lavfi -i testsrc2=size=" + size + " -frames:v 1");
        std::error_code ec;
        if (made.empty() ||
            !std::filesystem::copy_file(made, path, std::filesystem::copy_options::overwrite_existing, ec))
            return {};
        return path;
    }

    // Width, height and codec of a picture file, by ffprobe ("" when none).
    static std::string probe(const std::string& path)
    {
        auto r = talvo::test::runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                         "stream=width,height,codec_name -of csv=p=0 '" + path + "'");
        std::string out = r.output;
        while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
        return out;
    }

    // Centres of the dump lines showing an image whose name starts with
    // `prefix`, in dump order.
    std::vector<ui::Point> dumpCentres(const std::string& prefix) const
    {
        std::vector<ui::Point> out;
        const std::string dump = driver.tree();
        std::regex line("\\((-?[0-9.]+),(-?[0-9.]+) ([0-9.]+)x([0-9.]+)\\)[^\\n]*image=" + prefix);
        for (auto it = std::sregex_iterator(dump.begin(), dump.end(), line); it != std::sregex_iterator(); ++it) {
            const auto& m = *it;
            out.push_back({std::stod(m[1]) + std::stod(m[3]) / 2, std::stod(m[2]) + std::stod(m[4]) / 2});
        }
        return out;
    }

private:
    std::weak_ptr<EmapHostDelegate> m_host;
};

}  // namespace talvo::app::test
