// The console over the demo app: reads driver commands from a script file
// (the first argument) or from standard input and prints what each did.
// The app runs in a temporary sandbox on the virtual clock.
//
//   talvo-ui-console [script]     e.g.   echo "screen" | talvo-ui-console
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/driver/Console.h"
#include "platform/driver/demo/DemoApp.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"

namespace fd = talvo::platform::foundation;
namespace drv = talvo::platform::driver;

int main(int argc, char** argv)
{
    std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string root = tmp + "/talvo-ui-console-XXXXXX";
    if (!mkdtemp(root.data())) {
        std::cerr << "cannot make a sandbox under " << tmp << "\n";
        return 2;
    }
    fd::PlatformConfig config;
    config.home = root + "/home";
    config.bundle = root + "/Demo.app";
    drv::demo::writeDemoBundle(config.bundle);
    int failures = 0;
    {
        fd::ScopedPlatform platform(config);
        fd::Application::shared().setDelegate(drv::demo::makeDemoApp());
        fd::Application::shared().launch();
        fd::MainLoop::settle();
        drv::Driver driver;
        if (argc > 1) {
            std::ifstream script(argv[1]);
            if (!script) {
                std::cerr << "cannot read " << argv[1] << "\n";
                failures = 1;
            } else {
                failures = drv::runConsole(script, std::cout, driver);
            }
        } else {
            failures = drv::runConsole(std::cin, std::cout, driver);
        }
    }
    fd::FileManager::defaultManager().removeItem(root);
    return failures == 0 ? 0 : 1;
}
