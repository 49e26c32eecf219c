// The phone app in the console driver: starts the platform on a sandbox and
// a bundle, launches the app through its entry function, lets it settle and
// works it with driver commands from SCRIPT or standard input. At a
// terminal the short screen dump comes first and follows every command.
// Relative file names of the commands are taken in the folder the program
// was started in. Its options are listed by `talvo-app --help`, its
// commands by the command "help".
//
//   talvo-app --home out/home --bundle out/App.app [--lang keys] [SCRIPT]
//
// Besides the driver's commands it takes "wait-pictures N [SECONDS]
// [WINDOW]" and, with --device-console, "device TEXT" (a command line for
// the demo device: "device ring 1" rings the phones subscribed to it).
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "app/config/ConfigPages.h"
#include "app/run/DeviceConsole.h"
#include "app/run/FrameDigest.h"
#include "app/door/DoorMode.h"
#include "app/live/LivePages.h"
#include "app/shell/LocalFileViewers.h"
#include "app/shell/PhoneMain.h"
#include "platform/driver/Console.h"
#include "platform/foundation/Bundle.h"
#include "platform/foundation/Platform.h"
#include "tools/cli/CommandLine.h"

namespace fd = talvo::platform::foundation;
namespace drv = talvo::platform::driver;

namespace {

// The commands this program adds to the driver's, as "help" lists them.
constexpr const char* kOwnCommands =
    "  wait-pictures N [SECONDS] [WINDOW] (turns the app in real time until the window, 0 when not given, decoded N more pictures, at most SECONDS, 30 when not given)\n"
    "  device TEXT (gives the demo device a command: \"device ring 1\" rings the phones, \"device hangup 1\")\n";

std::string absolute(const std::string& path, const std::string& folder)
{
    return !path.empty() && path[0] == '/' ? path : folder + "/" + path;
}

}  // namespace

int main(int argc, char** argv)
{
    std::string home, bundle, lang = "texts", scriptPath, frameDigest;
    talvo::cli::CommandLine cli(
        "talvo-app",
        "Starts the phone app with HOME as its sandbox and BUNDLE as its package (filled from the\n"
        "app's resources when it holds no \"Info.plist\") and works it with driver commands, one per\n"
        "line, from SCRIPT or standard input; each is echoed with \"> \" and followed by its output\n"
        "or \"error: ...\". At a terminal the short screen dump follows every command. The command\n"
        "\"help\" lists the commands. The exit status is 1 when a command failed.");
    cli.text("--home", "DIR", "the app's sandbox (made when missing)", home);
    cli.text("--bundle", "DIR", "the app's bundle", bundle);
    cli.custom("--lang", "texts|keys", "show the texts of the strings tables, or their keys",
               [&](const std::string& v) {
                   if (v != "texts" && v != "keys") return std::string("texts or keys");
                   lang = v;
                   return std::string();
               }, lang);
    cli.text("--frame-md5", "FILE",
             "write the MD5 of each of the first 50 pictures window 0 decodes (I420) to FILE", frameDigest);
    std::string replayDigest;
    cli.text("--replay-md5", "FILE",
             "write the MD5 of each of the first 50 pictures window 0's fast playback decodes (I420) to FILE",
             replayDigest);
    std::string pushFolder;
    cli.text("--push-folder", "DIR",
             "deliver each JSON file that appears in DIR as a push notification (the driver's push-folder)",
             pushFolder);
    std::string deviceConsole;
    cli.text("--device-console", "FILE",
             "the demo device's command input (a named pipe): the command \"device TEXT\" writes TEXT to it",
             deviceConsole);
    cli.positional("SCRIPT", "a file of commands (\"#\" starts a comment line)", scriptPath);
    cli.example("echo screen | talvo-app --home out/home --bundle out/App.app");
    if (int status = cli.parse(argc, argv); status >= 0) return status;
    if (home.empty() || bundle.empty()) return cli.refuse("--home and --bundle are needed");

    char cwd[PATH_MAX];
    if (!::getcwd(cwd, sizeof cwd)) return cli.fail(std::string("cannot read the working folder: ") + std::strerror(errno));
    const std::string start = cwd;
    std::ifstream script;
    if (!scriptPath.empty()) {
        script.open(scriptPath);
        if (!script) return cli.fail("cannot read " + scriptPath + ": " + std::strerror(errno));
    }

    // Every platform start resets the strings mode; the hook runs after.
    const bool keys = lang == "keys";
    fd::Platform::addResetHook([keys] {
        if (keys) fd::Bundle::setStringsMode(fd::StringsMode::Keys);
    });
    fd::PlatformConfig config;
    config.home = absolute(home, start);
    config.bundle = absolute(bundle, start);
    int failures = 0;
    if (!talvo::run::startFrameDigest(frameDigest.empty() ? std::string() : absolute(frameDigest, start), 50,
                                      replayDigest.empty() ? std::string() : absolute(replayDigest, start)))
        return cli.fail("cannot write " + frameDigest + " " + replayDigest + ": " + std::strerror(errno));
    talvo::app::installLivePages();
    talvo::app::installConfigPages();
    talvo::app::installDoorFileViewers();
    talvo::app::installDoorMode();
    {
        auto app = talvo::app::startPhoneApp(config);
        drv::Driver driver;
        drv::ConsoleOptions options;
        options.fileFolder = start;
        options.dumpAfterEach = scriptPath.empty() && ::isatty(STDIN_FILENO) == 1;
        if (!pushFolder.empty()) {
            const drv::Outcome watch = driver.execute("push-folder \"" + absolute(pushFolder, start) + "\"");
            if (!watch.ok) return cli.fail("--push-folder " + pushFolder + ": " + watch.text);
        }
        if (options.dumpAfterEach) std::cout << driver.screen() << std::flush;  // what the person sees first
        // Line by line, so that the run's own command can wait in real time
        // for the pictures of a window between the driver's commands.
        std::istream& in = scriptPath.empty() ? std::cin : script;
        std::string line;
        while (std::getline(in, line)) {
            const size_t first = line.find_first_not_of(" \t\r");
            const size_t last = line.find_last_not_of(" \t\r");
            const std::string word = first == std::string::npos ? "" : line.substr(first, last - first + 1);
            if (word == "quit" || word == "exit") break;
            if (word == "help") {
                // The driver's commands with this program's own before "quit".
                std::string text = drv::Driver::commandHelp() + "\n";
                const size_t quit = text.find("  quit");
                text.insert(quit == std::string::npos ? text.size() : quit, kOwnCommands);
                std::cout << "> help\n" << text << std::flush;
                if (options.dumpAfterEach) std::cout << driver.screen() << std::flush;
                continue;
            }
            if (word.rfind("wait-pictures", 0) == 0) {
                std::string text;
                const bool ok = talvo::run::waitPictures(word, text);
                std::cout << "> " << word << "\n" << (ok ? "" : "error: ") << text << "\n" << std::flush;
                if (!ok) ++failures;
                continue;
            }
            if (word == "device" || word.rfind("device ", 0) == 0) {
                std::string text;
                const bool ok = talvo::run::tellDevice(deviceConsole.empty() ? "" : absolute(deviceConsole, start),
                                                       word.size() > 7 ? word.substr(7) : "", text);
                std::cout << "> " << word << "\n" << (ok ? "" : "error: ") << text << "\n" << std::flush;
                if (!ok) ++failures;
                continue;
            }
            std::istringstream one(line + "\n");
            failures += drv::runConsole(one, std::cout, driver, options);
        }
    }
    talvo::run::stopFrameDigest();
    return failures == 0 ? 0 : 1;
}
