// The console over the demo app: reads driver commands from a script file
// (the first argument) or from standard input and prints what each did.
// The app runs in a temporary sandbox on the virtual clock. Its options are
// listed by `talvo-ui-console --help`, its commands by the command "help".
//
//   talvo-ui-console [script]     e.g.   echo "screen" | talvo-ui-console
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

#include "platform/driver/Console.h"
#include "platform/driver/demo/DemoApp.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "tools/cli/CommandLine.h"

namespace fd = talvo::platform::foundation;
namespace drv = talvo::platform::driver;

int main(int argc, char** argv)
{
    std::string scriptPath;
    talvo::cli::CommandLine cli("talvo-ui-console",
                                "Runs the demo app on the virtual clock and works it with driver commands, one per\n"
                                "line, from SCRIPT or standard input; each is echoed with \"> \" and followed by\n"
                                "its output or \"error: ...\". The command \"help\" lists the commands. The exit\n"
                                "status is 1 when a command failed.");
    cli.positional("SCRIPT", "a file of commands (\"#\" starts a comment line)", scriptPath);
    cli.example("echo \"screen\" | talvo-ui-console");
    if (int status = cli.parse(argc, argv); status >= 0) return status;
    std::ifstream script;
    if (!scriptPath.empty()) {
        script.open(scriptPath);
        if (!script) return cli.fail("cannot read " + scriptPath + ": " + std::strerror(errno));
    }

    std::string tmp = std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp";
    std::string root = tmp + "/talvo-ui-console-XXXXXX";
    if (!mkdtemp(root.data())) return cli.fail("cannot make a sandbox under " + tmp + ": " + std::strerror(errno));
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
        failures = drv::runConsole(scriptPath.empty() ? std::cin : script, std::cout, driver);
    }
    fd::FileManager::defaultManager().removeItem(root);
    return failures == 0 ? 0 : 1;
}
