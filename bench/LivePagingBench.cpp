// Paging the live grid against a demo device (32 channels of a 320x180 clip
// at real time, on loopback):
// - ours: the live page's manager plays the device in 16-split (windows 0-15
//   on page 1, 16-31 on page 2); the page change (the grid's next- or
//   previous-page task, what a swipe's end runs) to all 16 windows of the
//   new page having shown a first picture and the 16 streams of the old page
//   closed at the device (its live stream count back to 16 with every new
//   window shown); this device runs in this process, where its stream count
//   can be read;
// - direct: 16 live starts launched together from 16 waiting threads on one
//   login done before (each a PLAY_ port into an offscreen view of the cell's
//   size and CLIENT_StartRealPlay into it) to all 16 first shown pictures,
//   against the same device in a child process (16 starts launched together
//   against the device in this process time out at the device's answer).
// The two alternate, 20 timed flips and 20 direct rounds after one untimed
// of each; between them the other side's streams are all closed, so neither
// runs beside the other's load. Target: ours median <= 1.1 x direct median +
// 30 ms. Also reported: the main thread's longest stall during a flip (the
// page change call and every later turn of the main loop until the flip is
// done, each timed whole; target: median under 16 ms, p95 under 33 ms).
//   build/release/bench/bench_live_paging
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/core/Models.h"
#include "app/live/QXLivePreviewViewController.h"
#include "bench/BarePort.h"
#include "bench/BenchSupport.h"
#include "bench/LiveBenchScreen.h"
#include "bench/PairRatio.h"
#include "components/login/LoginManager.h"
#include "components/player/Player.h"
#include "components/player/WindowAdapter.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/namesolution/DeviceHandle.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/ReadbackView.h"
#include "platform/media/DrawableLayer.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"
#include "play/media/graph/PlayApi.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/MainLoopTurns.h"

namespace {

namespace fd = ::talvo::platform::foundation;
namespace ui = ::talvo::platform::ui;
using Clock = std::chrono::steady_clock;
using talvo::platform::gl::OffscreenView;
using talvo::bench::BarePort;

constexpr int kSplit = 16;
constexpr int kChannels = 32;
constexpr int kFlips = 20;
constexpr double kWaitSeconds = 30;

Clock::rep nowTicks()
{
    return Clock::now().time_since_epoch().count();
}

double ticksToSeconds(Clock::rep ticks)
{
    return std::chrono::duration<double>(Clock::duration(ticks)).count();
}

// The first picture each window shows after the flip began, heard through the
// players' test tap on the engine's shown-picture callback.
std::array<std::atomic<Clock::rep>, kChannels> g_firstShown{};
std::atomic<int> g_watchFirst{0};  // first window of the page being waited for
std::atomic<int> g_shown{0};       // windows of that page shown so far

void onShown(int index, const FRAME_DECODE_INFO&)
{
    if (index < 0 || index >= kChannels) return;
    const int first = g_watchFirst.load();
    if (index < first || index >= first + kSplit) return;
    Clock::rep none = 0;
    if (g_firstShown[size_t(index)].compare_exchange_strong(none, nowTicks())) ++g_shown;
}

// Main-loop turns, each timed: the virtual clock follows real time.
using Turns = talvo::test::MainLoopTurns;

bool turnUntil(const std::function<bool()>& done, double seconds = kWaitSeconds)
{
    Turns turns;
    return turns.turnUntil(done, seconds);
}

using talvo::bench::LiveScreen;

struct FlipTimes {
    std::vector<double> lastPicture;  // page change to the 16th new first picture
    std::vector<double> stall;        // longest main-thread turn
    std::vector<double> changeCall;   // the page change call alone
};

// One flip: the page's 16 windows playing (opened anew, untimed), the page
// change, and the wait for the new page's pictures and the old page's
// streams closed at the device. Leaves everything closed. -1 on failure.
double flipOurs(LiveScreen& s, talvo::demo::DemoDevice& device, const std::shared_ptr<talvo::app::QXDevice>& d,
                FlipTimes& times)
{
    auto* manager = s.page->getLivemanager();
    auto* grid = s.page->playWindow();
    g_watchFirst = kChannels;  // nothing watched while the page opens
    manager->previewWithDevice(d);
    const int from = grid->getCurrentPage();
    const int oldFirst = from * kSplit;
    if (!turnUntil([&] {
            for (int w = oldFirst; w < oldFirst + kSplit; ++w)
                if (!grid->isStreamPlayed(w)) return false;
            return device.liveStreamCount() == size_t(kSplit);
        })) {
        std::fprintf(stderr, "page %d did not play (%zu streams at the device)\n", from + 1, device.liveStreamCount());
        return -1;
    }
    turnUntil([] { return false; }, 0.3);  // the page at rest

    const int newFirst = from == 0 ? kSplit : 0;
    for (auto& t : g_firstShown) t = 0;
    g_shown = 0;
    g_watchFirst = newFirst;
    // The device's side, watched off the main thread: the first moment every
    // new window has shown a picture and only the 16 new streams remain.
    std::atomic<bool> stop{false};
    std::atomic<Clock::rep> doneAt{0};
    std::thread watcher([&] {
        while (!stop) {
            if (g_shown.load() == kSplit && device.liveStreamCount() == size_t(kSplit)) {
                doneAt = nowTicks();
                return;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(100));
        }
    });

    Turns turns;
    const auto t0 = Clock::now();
    const double change = turns.time([&] {
        if (from == 0) doNextPageTask(grid->getPageHandle());
        else doPrePageTask(grid->getPageHandle());
    });
    const bool done = turns.turnUntil([&] { return doneAt != 0; }, kWaitSeconds);
    stop = true;
    watcher.join();
    g_watchFirst = kChannels;
    double t = -1;
    if (!done || grid->getCurrentPage() == from)
        std::fprintf(stderr, "the flip from page %d did not end: page %d, %d new windows shown, %zu streams\n",
                     from + 1, grid->getCurrentPage() + 1, g_shown.load(), device.liveStreamCount());
    if (done && grid->getCurrentPage() != from) {
        t = ticksToSeconds(doneAt.load()) - std::chrono::duration<double>(t0.time_since_epoch()).count();
        Clock::rep last = 0;
        for (int w = newFirst; w < newFirst + kSplit; ++w) last = std::max(last, g_firstShown[size_t(w)].load());
        times.lastPicture.push_back(ticksToSeconds(last) - std::chrono::duration<double>(t0.time_since_epoch()).count());
        times.stall.push_back(turns.longest());
        times.changeCall.push_back(change);
    }
    manager->closeAll();
    turnUntil([&] { return device.liveStreamCount() == 0; });
    turnUntil([] { return false; }, 0.2);
    return t;
}

// 16 threads that wait for the go, then each opens a port and starts its
// channel's live stream into it.
double startsDirect(LLONG login, int firstChannel, int streamType, std::vector<std::unique_ptr<OffscreenView>>& views)
{
    std::array<BarePort, kSplit> ports;
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    int ready = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kSplit; ++i)
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lk(m);
                ++ready;
                cv.notify_all();
                cv.wait(lk, [&] { return go; });
            }
            BarePort& p = ports[size_t(i)];
            if (!talvo::bench::openBarePort(p, views[size_t(i)].get())) {
                std::fprintf(stderr, "direct: no free port\n");
                return;
            }
            p.play = CLIENT_StartRealPlay(login, firstChannel + i, nullptr, streamType, &BarePort::data, nullptr,
                                          reinterpret_cast<LLONG>(&p), 10000);
            if (p.play == 0) std::fprintf(stderr, "direct: live start %d failed (%x)\n", i, CLIENT_GetLastError());
        });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return ready == kSplit; });
    }
    const auto t0 = Clock::now();
    {
        std::lock_guard<std::mutex> lk(m);
        go = true;
    }
    cv.notify_all();
    const bool shown = turnUntil([&] {
        for (auto& p : ports)
            if (p.firstFrame == 0) return false;
        return true;
    });
    for (auto& t : threads) t.join();
    double t = -1;
    if (!shown) {
        int started = 0, pictures = 0;
        for (auto& p : ports) started += p.play != 0, pictures += p.firstFrame != 0;
        std::fprintf(stderr, "direct: %d of 16 started, %d showed a picture\n", started, pictures);
    }
    if (shown) {
        Clock::rep last = 0;
        for (auto& p : ports) last = std::max(last, p.firstFrame.load());
        t = ticksToSeconds(last) - std::chrono::duration<double>(t0.time_since_epoch()).count();
    }
    for (auto& p : ports)
        if (p.play != 0) CLIENT_StopRealPlay(p.play);
    for (auto& p : ports) talvo::bench::closeBarePort(p);
    turnUntil([] { return false; }, 0.3);
    return t;
}

void BM_Pair_LivePaging(benchmark::State& state)
{
    const std::string clip = talvo::bench::tempClip("live-paging", 320, 180, 25, 250);
    if (clip.empty()) {
        state.SkipWithError("no clip (ffmpeg?)");
        return;
    }
    talvo::demo::DeviceOptions o;
    o.channelCount = kChannels;
    o.mainClip = {clip, 320, 180, 25};
    o.subClip = o.mainClip;
    o.livePace = 1.0;
    o.mediaPacketSize = 8192;
    talvo::demo::DemoDevice device(o);
    if (!device.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    // The direct side's device: the same, in a child process.
    talvo::bench::DeviceProcess twin;
    if (!twin.start(o)) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    talvo::bench::PairTimes t;
    FlipTimes flips;
    {
        LiveScreen screen("live-paging-bench");
        auto* grid = screen.page->playWindow();
        grid->setSplitMode(kSplit);
        fd::MainLoop::settle();
        const auto [w, h] = screen.cellPixels();
        std::vector<std::unique_ptr<OffscreenView>> views;
        for (int i = 0; i < kSplit; ++i) views.push_back(std::make_unique<OffscreenView>(std::max(1, w), std::max(1, h)));

        auto d = std::make_shared<talvo::app::QXDevice>();
        d->m_szUUID = "live-paging-bench";
        d->m_szDeviceName = "Demo32";
        d->m_szIP = "127.0.0.1";
        d->m_nPort = device.port();
        d->m_szUser = "admin";
        d->m_szPassword = "admin";
        d->m_ddnsType = 3;
        for (int i = 0; i < kChannels; ++i) {
            auto ch = std::make_shared<talvo::app::QXChannel>();
            ch->m_pDevice = d;
            ch->m_nChannel = i;
            ch->m_szName = "Cam" + std::to_string(i + 1);
            d->m_Channels.push_back(ch);
        }
        // The stream the page asks for.
        const int streamType = d->m_emPreviewStream == 0 ? 2 : 3;

        // The direct side's login, done once like the page's cached one.
        ::CLoginManager::instance();  // the SDK started as the players have it
        int loginError = 0;
        LoginHandle login;
        login.handle = CLIENT_LoginEx2("127.0.0.1", twin.port(), "admin", "admin", EM_LOGIN_SPEC_CAP_MOBILE, nullptr,
                                       nullptr, &loginError);
        login.errorCode = loginError;

        if (login.handle == 0) std::fprintf(stderr, "the direct login failed (%d)\n", login.errorCode);
        Talvo::Mobile::Player::setDecodeTap(&onShown);
        int round = 0;
        auto ours = [&] { return flipOurs(screen, device, d, flips); };
        auto direct = [&] { return startsDirect(login.handle, (round++ % 2) * kSplit, streamType, views); };
        for (auto _ : state) {
            FlipTimes warm;
            if (login.handle == 0 || direct() < 0 || flipOurs(screen, device, d, warm) < 0 ||
                !talvo::bench::alternate(kFlips, ours, direct, t)) {
                state.SkipWithError("a page or a direct start showed no picture");
                break;
            }
        }
        Talvo::Mobile::Player::setDecodeTap(nullptr);
        if (login.handle != 0) CLIENT_Logout(login.handle);
        screen.page->getLivemanager()->closeAll();
        turnUntil([&] { return device.liveStreamCount() == 0; }, 10);
        d->m_Channels.clear();
    }
    const double ours = talvo::bench::medianOf(t.ours), direct = talvo::bench::medianOf(t.theirs);
    const double allowed = 1.1 * direct + 0.030;
    const double stall = talvo::bench::medianOf(flips.stall);
    const double worstStall = flips.stall.empty() ? -1 : *std::max_element(flips.stall.begin(), flips.stall.end());
    state.counters["ours_median_ms"] = ours * 1e3;
    state.counters["direct_median_ms"] = direct * 1e3;
    state.counters["allowed_ms"] = allowed * 1e3;
    state.counters["stall_max_ms"] = worstStall * 1e3;
    state.counters["stall_p95_ms"] = talvo::bench::percentileOf(flips.stall, 95) * 1e3;
    talvo::bench::printPair("Paging a 16-window live grid",
                            "page change to 16 new first pictures and the 16 old streams closed at the device",
                            "16 CLIENT_StartRealPlay + PLAY_ ports launched together to 16 first pictures", t);
    std::printf("  ours median %.1f ms (last new picture alone %.1f ms), direct median %.1f ms, allowed 1.1 x direct "
                "+ 30 ms = %.1f ms: %s\n",
                ours * 1e3, talvo::bench::medianOf(flips.lastPicture) * 1e3, direct * 1e3, allowed * 1e3,
                ours <= allowed ? "met" : "MISSED");
    const double p95Stall = talvo::bench::percentileOf(flips.stall, 95);
    std::printf("  main thread's longest stall in a flip: median %.2f ms, p95 %.2f ms, worst %.2f ms over %zu flips "
                "(target: median < 16 ms, p95 < 33 ms): %s\n",
                stall * 1e3, p95Stall * 1e3, worstStall * 1e3, flips.stall.size(),
                stall >= 0 && stall < 0.016 && p95Stall < 0.033 ? "met" : "MISSED");
    std::printf("  of which the page change call itself: median %.2f ms\n", talvo::bench::medianOf(flips.changeCall) * 1e3);
    std::fflush(stdout);
}

}  // namespace

BENCHMARK(BM_Pair_LivePaging)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
