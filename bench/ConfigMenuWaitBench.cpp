// The configuration menu while the device holds its capability answer for
// 2 s: the main loop is driven in step with real time, a repeating 16 ms
// main-queue timer records how late each firing comes, and every turn of the
// loop is timed. Beside it the same loop and timer with nothing else to do.
// Reported: the timer's worst lateness, the longest turn, whether the
// waiting overlay showed, and how long after the held answer the menu's rows
// appeared (an upper bound: it includes the login).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/AppBundle.h"
#include "PairRatio.h"
#include "app/config/RemoteConfigView/QXRemoteConfigViewController.h"
#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXHudPrecess.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoRemoteConfig.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using namespace talvo;

constexpr double kTick = 0.016;
constexpr int kHoldMs = 2000;
constexpr double kRunSeconds = 3.0;

double realNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

struct LoopFigures {
    double worstLateness = 0;  // seconds
    double longestTurn = 0;    // seconds
    int firings = 0;
    std::vector<std::pair<double, double>> slowTurns;  // (when, how long) of turns over 16 ms
    std::vector<std::pair<double, double>> turns;      // (when, how long), every turn
    std::vector<std::pair<double, double>> lateness;   // (when, how late), every firing
    // The worst of both within [from, to) seconds of the run.
    void within(double from, double to, double& late, double& turn) const
    {
        late = turn = 0;
        for (const auto& [when, v] : lateness)
            if (when >= from && when < to) late = std::max(late, v);
        for (const auto& [when, v] : turns)
            if (when >= from && when < to) turn = std::max(turn, v);
    }
};

// Drives the main loop in step with real time for `seconds`, with a 16 ms
// repeating timer; `each` runs after every turn.
LoopFigures driveLoop(double seconds, const std::function<void(double)>& each)
{
    LoopFigures f;
    const double start = realNow();
    int fired = 0;
    // The slot each firing was meant for: the one after the previous
    // firing's; a late firing makes the timer skip the slots already passed.
    double slot = start;
    auto timer = fd::Timer::scheduled(kTick, true, {}, [&](fd::Timer&) {
        ++fired;
        const double now = realNow();
        const double due = slot + kTick;
        const double late = now - due;
        f.worstLateness = std::max(f.worstLateness, late);
        f.lateness.emplace_back(due - start, late);
        slot = late > 0 ? due + std::floor(late / kTick) * kTick : due;
    });
    double last = start;
    while (realNow() - start < seconds) {
        const double now = realNow();
        const double t0 = now;
        fd::MainLoop::advance(now - last, 0.0005);
        last = now;
        const double turn = realNow() - t0;
        f.longestTurn = std::max(f.longestTurn, turn);
        if (turn > kTick) f.slowTurns.emplace_back(t0 - start, turn);
        f.turns.emplace_back(t0 - start, turn);
        each(realNow() - start);
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    timer->invalidate();
    f.firings = fired;
    return f;
}

void BM_ConfigMenuWhileTheAnswerIsHeld(benchmark::State& state)
{
    talvo::test::TempDir dir("config-menu-wait-bench");
    fd::ScopedPlatform platform(talvo::bench::appBundleConfig(dir));
    app::QXConfigration::shareInstance().createSupportFolder();
    app::QXDataBaseOperation::shareInstance().createDevicesSQL();

    talvo::demo::DeviceOptions options;
    options.authenticate = true;
    talvo::demo::DemoDevice demo(options);
    talvo::demo::RemoteConfigDevice rc;
    talvo::demo::installRemoteConfig(demo, &rc);
    rc.setAlarmCaps(true, true, kHoldMs);
    if (!demo.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto device = std::make_shared<app::QXDevice>();
    device->m_szIP = "127.0.0.1";
    device->m_nPort = demo.port();
    device->m_ddnsType = 3;
    device->m_szUser = "admin";
    device->m_szPassword = "admin";
    app::QXDataBaseOperation::shareInstance().addDevice(device);

    LoopFigures ours, theirs;
    bool overlayShown = false;
    double rowsAt = -1;
    double requestAt = -1;  // when the device had the capability request
    for (auto _ : state) {
        // Theirs: the same loop and timer with nothing else to do.
        theirs = driveLoop(kRunSeconds, [](double) {});
        // Ours: the menu shown, its capabilities asked behind the overlay.
        auto window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        auto menu = std::make_shared<app::QXRemoteConfigViewController>();
        menu->setM_pDevice(device);
        auto navigation = std::make_shared<ui::NavigationController>(menu);
        window->setRootViewController(navigation);
        ours = driveLoop(kRunSeconds, [&](double elapsed) {
            if (app::QXHudPrecess::sharedInstance().HUD()) overlayShown = true;
            if (rowsAt < 0 && !menu->rows().empty()) rowsAt = elapsed;
            if (requestAt < 0)
                for (const auto& r : demo.jsonRequests())
                    if (r.method == "alarm.getAlarmCaps") requestAt = elapsed;
        });
        fd::MainLoop::settle(2.0);
        window.reset();
    }
    const double answerAt = requestAt >= 0 ? requestAt + kHoldMs / 1000.0 : -1;
    // Rows against the answer: the request is seen at the end of a turn, so
    // this is late by at most one turn.
    const double afterAnswer = rowsAt >= 0 && answerAt >= 0 ? rowsAt - answerAt : -1;
    double holdLate = 0, holdTurn = 0, baseLate = 0, baseTurn = 0;
    ours.within(requestAt, answerAt, holdLate, holdTurn);
    theirs.within(requestAt, answerAt, baseLate, baseTurn);
    state.counters["hold_timer_worst_late_ms"] = holdLate * 1e3;
    state.counters["hold_longest_turn_ms"] = holdTurn * 1e3;
    state.counters["rows_after_answer_ms"] = afterAnswer * 1e3;
    std::printf("config menu, while the capability answer is held (%.3f s to %.3f s of the run): ours timer worst "
                "late %.2f ms, longest turn %.2f ms | theirs (the same loop and timer alone, same window) worst late "
                "%.2f ms, longest turn %.2f ms | ratio = ours / theirs (lower is better) = %.3f (worst lateness), %.3f "
                "(longest turn)\n",
                requestAt, answerAt, holdLate * 1e3, holdTurn * 1e3, baseLate * 1e3, baseTurn * 1e3,
                baseLate > 0 ? holdLate / baseLate : -1.0, baseTurn > 0 ? holdTurn / baseTurn : -1.0);
    std::printf("config menu, whole run: ours (menu, login and held query behind the "
                "overlay) timer worst late %.2f ms, longest turn %.2f ms, %d firings, overlay %s, rows %.1f ms after "
                "the answer | theirs (the same loop and 16 ms timer alone) worst late "
                "%.2f ms, longest turn %.2f ms, %d firings | ratio = ours / theirs (lower is better) = %.3f (worst "
                "lateness), %.3f (longest turn)\n",
                ours.worstLateness * 1e3, ours.longestTurn * 1e3, ours.firings, overlayShown ? "shown" : "not shown",
                afterAnswer * 1e3, theirs.worstLateness * 1e3, theirs.longestTurn * 1e3, theirs.firings,
                theirs.worstLateness > 0 ? ours.worstLateness / theirs.worstLateness : -1.0,
                theirs.longestTurn > 0 ? ours.longestTurn / theirs.longestTurn : -1.0);
    for (const auto& [when, turn] : ours.slowTurns)
        std::printf("  a turn of %.1f ms at %.3f s after the menu was shown\n", turn * 1e3, when);
    std::fflush(stdout);
    app::QXDataBaseOperation::resetShareInstance();
    app::QXConfigration::resetShareInstance();
}
BENCHMARK(BM_ConfigMenuWhileTheAnswerIsHeld)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
