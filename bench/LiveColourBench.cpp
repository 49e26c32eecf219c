// Colour write latency from the live page, in-process on loopback: the wall
// time from the colour panel's brightness step (the page's panel event) to
// the "VideoColor" write at the demo device, with the channel playing in
// the selected window and the colour panel open. Beside it in the same run,
// alternating: the same record packed and written by a direct
// CLIENT_SetNewDevConfig on the same cached login. Both sides are timed to
// the request's arrival at the device. Each write is answered (and the
// page's waiting overlay gone) before the next.
// Targets: at most the direct write plus 5 ms; the main thread never waits
// on the network (the longest main-thread step, press included, below 16 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "PairRatio.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/ColorPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "bench/LiveDemoApp.h"
#include "components/login/LoginManager.h"
#include "components/video/PlayWindow.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoRemoteConfig.h"

namespace {

namespace fd = talvo::platform::foundation;
using namespace talvo;

constexpr int kPresses = 30;
constexpr uint32_t kColourText = 32768;
constexpr int kColourWaitMs = 5000;
constexpr char kColourTable[] =
    R"([[{"Brightness":50,"Contrast":50,"Saturation":50,"Hue":50,"Gamma":50,"TimeSection":"1 00:00:00-24:00:00"}]])";

double nowSeconds() { return bench::wallSeconds(); }

// The longest single main-thread step seen, and the longest press alone.
double g_longestStep = 0;
double g_longestPress = 0;

// One main-loop turn, timed as a main-thread step.
void turnOnce()
{
    const double t0 = nowSeconds();
    fd::MainLoop::settle(0.001);
    fd::MainLoop::advance(0.001);
    g_longestStep = std::max(g_longestStep, nowSeconds() - t0);
}

// Turns the main loop until the condition holds (10 s bound).
bool turnUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        turnOnce();
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// Spins (no main-loop turn) until the condition holds (5 s bound).
bool spinUntil(const std::function<bool()>& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) std::this_thread::yield();
    return done();
}

void BM_LiveColourWrite(benchmark::State& state)
{
    bench::DemoApp run("live-colour-bench");

    demo::DeviceOptions options;
    if (!bench::useDemoClip(run.dir, options)) {
        state.SkipWithError("no clip (ffmpeg?)");
        return;
    }
    options.livePace = 1;
    demo::DemoDevice device(options);
    demo::RemoteConfigDevice rc;
    demo::installRemoteConfig(device, &rc);
    rc.manager.setTable("VideoColor", kColourTable);
    // The arrival of each colour write at the device.
    std::atomic<int> arrivals{0};
    std::atomic<double> arrivedAt{0};
    rc.setObserver([&](const std::string& method, const std::string& name) {
        if (method != "configManager.setConfig" || name != "VideoColor") return;
        arrivedAt = nowSeconds();
        ++arrivals;
    });
    if (!device.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto dev = bench::addDemoDevice("colour-bench", device.port());
    auto ch = dev->m_Channels[0];

    bench::LivePageWindow shownPage;
    auto& page = shownPage.page;
    auto& manager = *page->getLivemanager();
    auto& grid = *page->playWindow();
    manager.openVideo_atWindow(ch, 0);
    if (!turnUntil([&] { return grid.isStreamPlayed(0) && grid.getPlayerStatus(0) == 0; })) {
        state.SkipWithError("the channel did not play");
        return;
    }
    page->onClickColorButton();
    if (!turnUntil([&] { return page->colorPanel()->isPannelOpen(); })) {
        state.SkipWithError("the colour panel did not open");
        return;
    }
    auto overlayGone = [] { return !app::QXHudPrecess::sharedInstance().HUD(); };
    turnUntil(overlayGone);
    // The same cached login the page's writes use, and the record they carry.
    LoginHandle cached = CLoginManager::instance()->getLoginHandle(dev->m_szUUID.c_str());
    if (cached.handle == 0) {
        state.SkipWithError("no cached login");
        return;
    }
    std::vector<char> text(kColourText, 0);
    int32_t error = 0;
    auto record = std::make_unique<AV_CFG_ChannelVideoColor>();
    record->nStructSize = sizeof *record;
    for (auto& c : record->stuColor) {
        c.nStructSize = sizeof c;
        c.stuTimeSection.nStructSize = sizeof c.stuTimeSection;
    }
    unsigned int length = 0;
    if (!CLIENT_GetNewDevConfig(cached.handle, const_cast<char*>("VideoColor"), 0, text.data(), kColourText, &error,
                                kColourWaitMs) ||
        !CLIENT_ParseData("VideoColor", text.data(), record.get(), sizeof *record, &length)) {
        state.SkipWithError("the colour could not be read directly");
        return;
    }
    g_longestStep = 0;
    g_longestPress = 0;

    bench::PairTimes times;
    int press = 0;
    for (auto _ : state) {
        times = {};
        const bool ok = bench::alternate(
            kPresses,
            [&] {
                // Brightness +10, then -10: the device's value goes 60, 50, 60 ...
                const int direction = press++ % 2 == 0 ? 1 : 0;
                const int before = arrivals.load();
                const double t0 = nowSeconds();
                page->onPanelEvent_Value(53, direction);
                g_longestPress = std::max(g_longestPress, nowSeconds() - t0);
                g_longestStep = std::max(g_longestStep, g_longestPress);
                if (!spinUntil([&] { return arrivals.load() > before; })) return -1.0;
                const double t = arrivedAt.load() - t0;
                if (!turnUntil(overlayGone)) return -1.0;
                return t;
            },
            [&] {
                // The same record the page just wrote, packed and written.
                record->stuColor[0].nBrightness = manager.colorValues().at("brightness");
                const int before = arrivals.load();
                const double t0 = nowSeconds();
                std::vector<char> packed(kColourText, 0);
                if (!CLIENT_PacketData("VideoColor", record.get(), sizeof *record, packed.data(), kColourText))
                    return -1.0;
                if (!CLIENT_SetNewDevConfig(cached.handle, const_cast<char*>("VideoColor"), 0, packed.data(),
                                            kColourText, nullptr, nullptr, kColourWaitMs))
                    return -1.0;
                if (!spinUntil([&] { return arrivals.load() > before; })) return -1.0;
                return arrivedAt.load() - t0;
            },
            times);
        if (!ok) {
            state.SkipWithError("a write did not reach the device");
            break;
        }
    }
    CLoginManager::instance()->release(dev->m_szUUID.c_str());
    const double ours = bench::medianOf(times.ours) * 1e3;
    const double direct = bench::medianOf(times.theirs) * 1e3;
    const double stall = g_longestStep * 1e3;
    state.counters["press_median_ms"] = ours;
    state.counters["direct_median_ms"] = direct;
    state.counters["longest_main_step_ms"] = stall;
    state.counters["longest_press_ms"] = g_longestPress * 1e3;
    bench::printPair("live colour", "brightness step to the VideoColor write at the device",
                     "CLIENT_PacketData + CLIENT_SetNewDevConfig on the same cached login", times);
    std::printf("live colour: target press <= direct + 5 ms (%.3f ms): %s\n", direct + 5,
                ours <= direct + 5 ? "met" : "missed");
    std::printf("live colour: longest main-thread step %.3f ms, longest press %.3f ms (target < 16 ms): %s\n", stall,
                g_longestPress * 1e3, stall < 16 ? "met" : "missed");
    manager.closeAll();
    turnUntil([&] { return device.liveStreamCount() == 0; });
    bench::forgetDemoDevices();
}
BENCHMARK(BM_LiveColourWrite)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
