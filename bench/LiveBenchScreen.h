// The live page on a platform of its own (home, and a bundle of the app's
// resources, under a folder of the run), shown in a window through a
// navigation controller, for the benchmarks that drive the live page
// against the demo device.
#pragma once

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>

#include "app/live/QXLivePreviewViewController.h"
#include "bench/AppBundle.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/media/DrawableLayer.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::bench {

struct LiveScreen {
    // `folder` names the run's folder under TMPDIR (the process id is added).
    explicit LiveScreen(const std::string& folder)
    {
        namespace fd = ::talvo::platform::foundation;
        const char* tmp = std::getenv("TMPDIR");
        const std::string root = std::string(tmp ? tmp : "/tmp") + "/" + folder + "-" + std::to_string(::getpid());
        fd::PlatformConfig config;
        config.home = root + "/home";
        config.bundle = root + "/App.app";
        copyAppResources(config.bundle);
        platform = std::make_unique<fd::ScopedPlatform>(config);
        page = std::make_shared<talvo::app::QXLivePreviewViewController>();
        navigation = std::make_shared<platform::ui::NavigationController>(page);
        window = std::make_shared<platform::ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        fd::MainLoop::settle();
    }
    ~LiveScreen()
    {
        namespace fd = ::talvo::platform::foundation;
        if (auto* m = page->getLivemanager()) m->closeAll();
        fd::MainLoop::settle();
        window.reset();
        navigation.reset();
        page.reset();
        fd::MainLoop::settle();
        platform.reset();
    }
    // Window 0's picture size in pixels.
    std::pair<int, int> cellPixels()
    {
        auto* grid = page->playWindow();
        const platform::ui::Rect area = grid->getPageWindow()->cellAt(0)->getDispalyView()->bounds();
        const double scale = talvo::platform::media::displayScale();
        return {int(std::lround(area.width() * scale)), int(std::lround(area.height() * scale))};
    }
    std::unique_ptr<platform::foundation::ScopedPlatform> platform;
    std::shared_ptr<talvo::app::QXLivePreviewViewController> page;
    std::shared_ptr<platform::ui::NavigationController> navigation;
    std::shared_ptr<platform::ui::Window> window;
};

}  // namespace talvo::bench
