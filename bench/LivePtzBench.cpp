// PTZ latency from the live page, in-process on loopback: the wall time from
// the float button's touch-down (the page's panel event) to the start packet
// at the demo device, with the channel playing in the selected window and
// the PTZ panel open. Beside it in the same run, alternating: a direct
// CLIENT_QXPTZControl start on the same cached login. Each press is
// released (and its stop seen at the device) before the next.
// Target: at most the direct call plus 5 ms.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "bench/LiveDemoApp.h"
#include "PairRatio.h"
#include "app/live/QXLivePreviewViewController.h"
#include "components/login/LoginManager.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "tools/demo-device/DemoCoreServices.h"

namespace {

using namespace talvo;

constexpr int kPresses = 30;

void BM_LivePtzTouchToPacket(benchmark::State& state)
{
    bench::DemoApp run("live-ptz-bench");

    demo::DeviceOptions options;
    if (!bench::useDemoClip(run.dir, options)) {
        state.SkipWithError("no clip (ffmpeg?)");
        return;
    }
    options.livePace = 1;
    demo::CoreServicesLog log;  // outlives the device, whose thread writes it
    demo::DemoDevice device(options);
    demo::installCoreServices(device, &log);
    if (!device.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto dev = bench::addDemoDevice("ptz-bench", device.port());
    auto ch = dev->m_Channels[0];

    bench::LivePageWindow shownPage;
    auto& page = shownPage.page;
    auto& manager = *page->getLivemanager();
    auto& grid = *page->playWindow();
    manager.openVideo_atWindow(ch, 0);
    if (!bench::turnUntil([&] { return grid.isStreamPlayed(0); }) || !page->onClickPTZButton()) {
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
                    return bench::spinUntil([&] { return log.ptzCount() > before; });
                });
                page->onPanelEvent_Value(64, 0);
                if (!bench::spinUntil([&] { return log.ptzCount() > before && log.ptz().back().stop; })) return -1.0;
                return t;
            },
            [&] {
                const size_t before = log.ptzCount();
                const double t = bench::timed([&] {
                    CLIENT_QXPTZControl(cached.handle, 0, 4, 0, 5, 0, 0, nullptr);
                    return bench::spinUntil([&] { return log.ptzCount() > before; });
                });
                CLIENT_QXPTZControl(cached.handle, 0, 4, 0, 0, 0, 1, nullptr);
                if (!bench::spinUntil([&] { return log.ptz().back().stop; })) return -1.0;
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
    bench::turnUntil([&] { return device.liveStreamCount() == 0; });
    bench::forgetDemoDevices();
}
BENCHMARK(BM_LivePtzTouchToPacket)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
