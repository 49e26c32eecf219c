// Alarm-output switching from the live page, in-process on loopback: the
// wall time from a switch of the alarm-output panel (its value-changed
// event) to the last output's state at the demo device, with the panel
// shown for a device of four outputs. Beside it in the same run,
// alternating: a direct CLIENT_IOControl with the same entries on the same
// cached login. Also the longest main-thread stall of a switch: the press
// itself, and the main-queue work once the device has answered.
// Targets: at most the direct call plus 5 ms; the stall under 16 ms.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/LiveDemoApp.h"
#include "PairRatio.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "app/live/QXAlarmoutConfigViewController.h"
#include "app/live/QXLivePreviewViewController.h"
#include "components/login/LoginManager.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Controls.h"
#include "tools/demo-device/DemoAlarmOutputs.h"

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using namespace talvo;

constexpr int kPresses = 30;
constexpr std::size_t kOutputs = 4;

ui::Switch* rowSwitch(app::QXAlarmoutConfigViewController& page, long row)
{
    auto* cell = page.myTable()->cellForRowAtIndexPath(ui::IndexPath::forRow(row, 0));
    return cell ? dynamic_cast<ui::Switch*>(cell->accessoryView().get()) : nullptr;
}

void BM_LiveAlarmOutputSwitchToDevice(benchmark::State& state)
{
    bench::DemoApp run("live-alarm-out-bench");
    app::QXDataBaseOperation::shareInstance().createDevicesSQL();

    demo::DeviceOptions options;
    if (!bench::useDemoClip(run.dir, options)) {
        state.SkipWithError("no clip (ffmpeg?)");
        return;
    }
    options.livePace = 1;
    demo::DemoDevice device(options);
    demo::AlarmOutputs outputs;
    outputs.setStates(std::vector<uint8_t>(kOutputs, 0));
    demo::installAlarmOutputs(device, &outputs);
    if (!device.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto dev = bench::addDemoDevice("alarm-out-bench", device.port());
    dev->m_nDeviceID = 1;
    auto ch = dev->m_Channels[0];

    bench::LivePageWindow shownPage;
    auto& page = shownPage.page;
    auto& manager = *page->getLivemanager();
    auto& grid = *page->playWindow();
    manager.openVideo_atWindow(ch, 0);
    if (!bench::turnUntil([&] { return grid.isStreamPlayed(0); })) {
        state.SkipWithError("the channel did not play");
        return;
    }
    page->onShowAlarmPanel();
    const auto shown = [&] {
        auto alarmPage = page->alarmOutViewController();
        return alarmPage && alarmPage->view().superview() != nullptr && !app::QXHudPrecess::sharedInstance().HUD();
    };
    if (!bench::turnUntil(shown)) {
        state.SkipWithError("the alarm-output panel did not open");
        return;
    }
    auto& alarmPage = *page->alarmOutViewController();
    // The same cached login the page's requests use.
    LoginHandle cached = CLoginManager::instance()->getLoginHandle(dev->m_szUUID.c_str());
    if (cached.handle == 0) {
        state.SkipWithError("no cached login");
        return;
    }

    double stall = 0;
    // One switch of output 0 to the other position: the press, the four
    // states at the device, then the main queue's part once the worker ended.
    const auto press = [&]() -> double {
        ui::Switch* s = rowSwitch(alarmPage, 0);
        if (!s) return -1;
        const std::size_t before = outputs.writes().size();
        const double t0 = bench::wallSeconds();
        s->setOn(!s->isOn());
        s->sendActionsForControlEvents(ui::kControlEventValueChanged);
        stall = std::max(stall, bench::wallSeconds() - t0);
        if (!bench::spinUntil([&] { return outputs.writes().size() >= before + kOutputs; })) return -1;
        const double t = bench::wallSeconds() - t0;
        if (!bench::spinUntil([] { return fd::MainLoop::busyWorkers() == 0; })) return -1;
        const double m0 = bench::wallSeconds();
        fd::MainLoop::settle();
        stall = std::max(stall, bench::wallSeconds() - m0);
        if (!bench::turnUntil([] { return !app::QXHudPrecess::sharedInstance().HUD(); })) return -1;
        return t;
    };
    // Warm: the first switch also reads the device's attribute once.
    if (press() < 0) {
        state.SkipWithError("a switch did not reach the device");
        return;
    }
    stall = 0;

    bench::PairTimes times;
    for (auto _ : state) {
        times = {};
        const bool ok = bench::alternate(
            kPresses, press,
            [&] {
                std::vector<QX_ALARM_CONTROL> entries = alarmPage.alarmManager()->alarmStates();
                const std::size_t before = outputs.writes().size();
                return bench::timed([&] {
                    if (!CLIENT_IOControl(cached.handle, QX_ALARMOUTPUT, entries.data(),
                                          static_cast<int32_t>(entries.size() * sizeof(QX_ALARM_CONTROL))))
                        return false;
                    return bench::spinUntil([&] { return outputs.writes().size() >= before + kOutputs; });
                });
            },
            times);
        if (!ok) {
            state.SkipWithError("a switch did not reach the device");
            break;
        }
    }
    CLoginManager::instance()->release(dev->m_szUUID.c_str());
    const double ours = bench::medianOf(times.ours) * 1e3;
    const double direct = bench::medianOf(times.theirs) * 1e3;
    state.counters["switch_median_ms"] = ours;
    state.counters["direct_median_ms"] = direct;
    state.counters["main_stall_max_ms"] = stall * 1e3;
    bench::printPair("live alarm output", "panel switch to the four states at the device",
                     "direct CLIENT_IOControl with the same entries on the same cached login", times);
    std::printf("live alarm output: target switch <= direct + 5 ms (%.3f ms): %s\n", direct + 5,
                ours <= direct + 5 ? "met" : "missed");
    std::printf("live alarm output: longest main-thread stall %.3f ms (target < 16 ms): %s\n", stall * 1e3,
                stall * 1e3 < 16 ? "met" : "missed");
    page->hidePanelView();
    manager.closeAll();
    bench::turnUntil([&] { return device.liveStreamCount() == 0; });
    bench::forgetDemoDevices();
}
BENCHMARK(BM_LiveAlarmOutputSwitchToDevice)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
