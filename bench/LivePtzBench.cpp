// PTZ latency from the live page, in-process on loopback: the wall time from
// the float button's touch-down (the page's panel event) to the start packet
// at the demo device, with the channel playing in the selected window and
// the PTZ panel open. Beside it in the same run, alternating: a direct
// CLIENT_QXPTZControl start on the same cached login. Each press is
// released (and its stop seen at the device) before the next.
// Target: at most the direct call plus 5 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/AppBundle.h"
#include "PairRatio.h"
#include "app/core/GlobalLoginCallback.h"
#include "app/core/QXConfigration.h"
#include "app/live/QXLivePreviewViewController.h"
#include "components/login/LoginManager.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoCoreServices.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using namespace talvo;

constexpr int kPresses = 30;

// Turns the main loop until the condition holds (10 s bound).
bool turnUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        fd::MainLoop::settle(0.001);
        fd::MainLoop::advance(0.001);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// Spins (no main-loop turn) until the condition holds (5 s bound).
bool spinUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::microseconds(50));
    return done();
}

void BM_LivePtzTouchToPacket(benchmark::State& state)
{
    test::TempDir dir("live-ptz-bench");
    fd::ScopedPlatform platform(talvo::bench::appBundleConfig(dir));
    fd::Application::shared().launch();
    app::QXConfigration::shareInstance().createSupportFolder();
    static auto callback = app::GlobalLoginCallback::init();

    demo::DeviceOptions options;
    options.subClip = {dir.file("sub.h264"), 320, 180, 25};
    options.mainClip = options.subClip;
    if (!demo::makeClip(options.subClip.path, 320, 180, 25, 50)) {
        state.SkipWithError("no clip (ffmpeg?)");
        return;
    }
    options.livePace = 1;
    demo::DemoDevice device(options);
    demo::CoreServicesLog log;
    demo::installCoreServices(device, &log);
    if (!device.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto dev = std::make_shared<app::QXDevice>();
    dev->m_szUUID = "ptz-bench";
    dev->m_szDeviceName = "Demo";
    dev->m_szIP = "127.0.0.1";
    dev->m_nPort = device.port();
    dev->m_szUser = "admin";
    dev->m_szPassword = "admin";
    dev->m_ddnsType = 3;
    auto ch = std::make_shared<app::QXChannel>();
    ch->m_pDevice = dev;
    ch->m_nChannel = 0;
    dev->m_Channels.push_back(ch);
    app::QXConfigration::shareInstance().pDevicesArray_.push_back(dev);

    auto page = std::make_shared<app::QXLivePreviewViewController>();
    auto navigation = std::make_shared<ui::NavigationController>(page);
    auto window = std::make_shared<ui::Window>();
    window->setRootViewController(navigation);
    window->makeKeyAndVisible();
    fd::MainLoop::settle();
    auto& manager = *page->getLivemanager();
    auto& grid = *page->playWindow();
    manager.openVideo_atWindow(ch, 0);
    if (!turnUntil([&] { return grid.isStreamPlayed(0); }) || !page->onClickPTZButton()) {
        state.SkipWithError("the channel did not play");
        return;
    }
    // The same cached login the page's requests use.
    LoginHandle cached = CLoginManager::instance()->getLoginHandle(dev->m_szUUID.c_str());
    if (cached.handle == 0) {
        state.SkipWithError("no cached login");
        return;
    }

    bench::PairTimes times;
    for (auto _ : state) {
        times = {};
        const bool ok = bench::alternate(
            kPresses,
            [&] {
                const size_t before = log.ptzCount();
                const double t = bench::timed([&] {
                    page->onPanelEvent_Value(48, 1);
                    return spinUntil([&] { return log.ptzCount() > before; });
                });
                page->onPanelEvent_Value(64, 0);
                if (!spinUntil([&] { return log.ptzCount() > before && log.ptz().back().stop; })) return -1.0;
                return t;
            },
            [&] {
                const size_t before = log.ptzCount();
                const double t = bench::timed([&] {
                    CLIENT_QXPTZControl(cached.handle, 0, 4, 0, 5, 0, 0, nullptr);
                    return spinUntil([&] { return log.ptzCount() > before; });
                });
                CLIENT_QXPTZControl(cached.handle, 0, 4, 0, 0, 0, 1, nullptr);
                if (!spinUntil([&] { return log.ptz().back().stop; })) return -1.0;
                return t;
            },
            times);
        if (!ok) {
            state.SkipWithError("a press did not reach the device");
            break;
        }
    }
    CLoginManager::instance()->release(dev->m_szUUID.c_str());
    const double ours = bench::medianOf(times.ours) * 1e3;
    const double direct = bench::medianOf(times.theirs) * 1e3;
    state.counters["touch_median_ms"] = ours;
    state.counters["direct_median_ms"] = direct;
    bench::printPair("live ptz", "float button touch-down to the start packet at the device",
                     "direct CLIENT_QXPTZControl on the same cached login", times);
    std::printf("live ptz: target touch <= direct + 5 ms (%.3f ms): %s\n", direct + 5,
                ours <= direct + 5 ? "met" : "missed");
    manager.closeAll();
    turnUntil([&] { return device.liveStreamCount() == 0; });
    for (auto& d : app::QXConfigration::shareInstance().pDevicesArray_) d->m_Channels.clear();
    app::QXConfigration::shareInstance().pDevicesArray_.clear();
}
BENCHMARK(BM_LivePtzTouchToPacket)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
