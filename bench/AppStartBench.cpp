// The phone app's cold start: process start to the first settled dump of
// the mode chooser (a fresh sandbox shows the splash first; the worker
// skips it as a person would), beside the platform's own console doing
// "screen" on its demo app: the layer's floor. Also with a database of
// 1,000 devices of 16 channels each, and the launch in-process.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/door/DoorMode.h"
#include "app/shell/PhoneMain.h"
#include "bench/PairRatio.h"
#include "bench/ProcessRun.h"
#include "platform/driver/Driver.h"
#include "platform/foundation/RunLoop.h"

namespace {

namespace app = talvo::app;
namespace fd = talvo::platform::foundation;
namespace tb = talvo::bench;

constexpr int kDevices = 1000;
constexpr int kChannels = 16;

std::string g_root;
std::string g_bundle;
int g_sandboxes = 0;

std::string freshHome()
{
    return g_root + "/home" + std::to_string(++g_sandboxes);
}

fd::PlatformConfig configFor(const std::string& home)
{
    fd::PlatformConfig config;
    config.home = home;
    config.bundle = g_bundle;
    return config;
}

// Launches, skips the splash when it is up and returns the screen dump.
std::string launchToChooser(const std::string& home, const std::string& bundle)
{
    g_bundle = bundle;
    auto platform = app::startPhoneApp(configFor(home));
    talvo::platform::driver::Driver driver;
    if (driver.find("image:splashscreen_body_skip_n")) driver.tap("image:splashscreen_body_skip_n");
    return driver.screen();
}

// The worker: one cold start, the dump on standard output. The time ends
// with the dump: the process leaves at once, as a person's app is left
// running, without the shutdown of the platform and the libraries.
int startWorker(const std::string& home, const std::string& bundle)
{
    g_bundle = bundle;
    auto platform = app::startPhoneApp(configFor(home)).release();
    (void)platform;
    talvo::platform::driver::Driver driver;
    if (driver.find("image:splashscreen_body_skip_n")) driver.tap("image:splashscreen_body_skip_n");
    std::string dump = driver.screen();
    std::fwrite(dump.data(), 1, dump.size(), stdout);
    std::fflush(stdout);
    std::_Exit(dump.find("screen=MMMenuViewController") == std::string::npos ? 1 : 0);
}

// A sandbox past its first launch with 1,000 stored devices.
std::string bigSandbox()
{
    std::string home = g_root + "/big";
    launchToChooser(home, g_bundle);
    auto platform = std::make_unique<fd::ScopedPlatform>(configFor(home));
    auto& settings = app::QXConfigration::shareInstance();
    settings.createSupportFolder();
    settings.getConfigFile();
    auto& db = app::QXDataBaseOperation::shareInstance();
    db.createDevicesSQL();
    db.GetDevicesFromSql();  // the row numbers go on from the demo device's
    std::vector<std::shared_ptr<app::QXDevice>> devices;
    for (int d = 0; d < kDevices; ++d) {
        auto device = std::make_shared<app::QXDevice>();
        device->m_szDeviceName = "dev" + std::to_string(d);
        device->m_szIP = "10.0.0." + std::to_string(d % 250 + 1);
        device->m_ddnsType = 3;
        for (int c = 0; c < kChannels; ++c) {
            auto channel = std::make_shared<app::QXChannel>();
            channel->m_pDevice = device;
            channel->m_nChannel = c;
            channel->m_szName = "channel " + std::to_string(c);
            device->m_Channels.push_back(channel);
        }
        devices.push_back(device);
    }
    if (!db.addDevices(devices)) {
        std::fprintf(stderr, "cannot store the devices: %s\n", db.lastError().c_str());
        std::exit(1);
    }
    for (auto& d : devices) d->m_Channels.clear();
    app::QXDataBaseOperation::resetShareInstance();
    app::QXConfigration::resetShareInstance();
    return home;
}

void BM_LaunchToChooserDump(benchmark::State& state)
{
    for (auto _ : state) {
        std::string dump = launchToChooser(freshHome(), g_bundle);
        if (dump.find("screen=MMMenuViewController") == std::string::npos) state.SkipWithError("no chooser");
    }
}
BENCHMARK(BM_LaunchToChooserDump)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv)
{
    app::installDoorMode();
    if (argc == 4 && std::string(argv[1]) == "start") return startWorker(argv[2], argv[3]);
    // "prepare ROOT": the bundle (ROOT/App.app) and the 1,000-device sandbox
    // (ROOT/big) alone, to look at a start with a profiler.
    if (argc == 3 && std::string(argv[1]) == "prepare") {
        g_root = argv[2];
        g_bundle = g_root + "/App.app";
        if (!app::installAppBundle(g_bundle)) return 1;
        bigSandbox();
        return 0;
    }

    g_root = std::filesystem::temp_directory_path() / ("talvo-appstart-" + std::to_string(::getpid()));
    g_bundle = g_root + "/App.app";
    std::filesystem::create_directories(g_root);
    if (!app::installAppBundle(g_bundle)) {
        std::fprintf(stderr, "cannot install the bundle\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();

    const std::string console = std::string(TALVO_UI_CONSOLE) + " > /dev/null 2>&1 <<< screen";
    auto demo = [&] { return tb::runProcess("bash -c " + tb::quoted(console)).seconds; };
    auto ours = [&](const std::string& home) {
        return tb::runProcess(tb::quoted(tb::selfPath()) + " start " + tb::quoted(home) + " " + tb::quoted(g_bundle) +
                              " > /dev/null 2>&1")
            .seconds;
    };
    tb::PairTimes fresh;
    if (tb::alternate(
            10, [&] { return ours(freshHome()); }, demo, fresh))
        tb::printPair("cold start, fresh sandbox", "process start to the chooser's settled dump",
                      "talvo-ui-console: screen of its demo app", fresh);
    else std::printf("cold start, fresh sandbox: a side failed\n");

    std::string big = bigSandbox();
    tb::PairTimes loaded;
    if (tb::alternate(
            10, [&] { return ours(big); }, demo, loaded))
        tb::printPair("cold start, 1,000 devices", "process start to the chooser's settled dump",
                      "talvo-ui-console: screen of its demo app", loaded);
    else std::printf("cold start, 1,000 devices: a side failed\n");
    std::filesystem::remove_all(g_root);
    return 0;
}
