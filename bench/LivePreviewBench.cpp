// The live page's manager beside the same steps done directly, against a
// demo device (child process, 4 channels of a 320x180 clip at real time):
// tap to first frame: QXLivePreviewManager::previewWithChannel into window 0
// of the live page on a screen (the chooser's 0.1 s excluded) to the first
// picture the engine shows in that window, beside a login, CLIENT_ live
// start, PLAY_ port into a view of the same size and its first shown picture,
// done on the calling thread. Each round logs in anew on both sides (a device
// of a new identity for the page). Medians of 20 rounds, alternated.
// CPU per window: a 16-channel device's 16 windows played by the page's
// manager (previewWithDevice into the 16-split grid) for 30 s, beside 16
// bare CLIENT_ live starts into PLAY_ ports drawing into offscreen views of
// the cells' size, and 16 `ffmpeg -threads 1 -re -i CLIP -vf scale=W:H -f
// null -` for reference; process CPU seconds per window over the 30 s.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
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

namespace {

namespace fd = ::talvo::platform::foundation;
namespace ui = ::talvo::platform::ui;
using Clock = std::chrono::steady_clock;
using talvo::platform::gl::OffscreenView;
using talvo::bench::BarePort;

// Two measurements share this program: a latency pair against a 4-channel demo device, and three
// CPU runs at 16 windows, two of them against a 16-channel device. Both devices are function-local
// statics started by the first call that needs them, and the benchmarks read a port of 0 as a
// failed start. Waiting code turns the main loop on the calling thread, while picture times arrive
// through atomics written by callbacks. The app CPU run leaves its cell size in g_cellPixels for
// the bare and ffmpeg runs, so it has to come before them.
constexpr int kTapRounds = 20;

talvo::bench::DeviceProcess& device()
{
    // The device is constructed ahead of `started`, whose initializer uses it. That initializer
    // runs once, so a failed start is not tried again by later calls.
    static talvo::bench::DeviceProcess d;
    static const bool started = [] {
        // 250 frames at 25 a second make a clip of 10 s.
        const std::string clip = talvo::bench::tempClip("live-preview", 320, 180, 25, 250);
        if (clip.empty()) return false;
        talvo::demo::DeviceOptions o;
        o.channelCount = 4;
        o.mainClip = {clip, 320, 180, 25};
        // Both streams carry the same clip, so the work is equal whichever stream a side asks for.
        o.subClip = o.mainClip;
        o.livePace = 1.0;
        o.mediaPacketSize = 8192;
        return d.start(o);
    }();
    (void)started;
    return d;
}

// Turns the main loop briefly while waiting, on both sides alike.
bool waitFor(const std::function<bool()>& done, double seconds = 20)
{
    // The condition is tested before the deadline on each pass, so one that already holds succeeds
    // even with no time left.
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        // The caller holds the main thread here, so work posted to the main loop would not run
        // unless the wait turned it.
        fd::MainLoop::settle(0.001);
        // The pause keeps the poll from spinning. It does not coarsen the tap times, because those
        // are stamped in the callbacks and not when this loop notices them.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The atomics hold bare tick counts, so t1 is rebuilt into a time point here. It must come from
// the same steady clock as t0.
double secondsSince(Clock::time_point t0, Clock::rep t1)
{
    return std::chrono::duration<double>(Clock::time_point(Clock::duration(t1)) - t0).count();
}

// The first picture shown in window 0, heard through the players' test tap
// on the engine's shown-picture callback.
std::atomic<Clock::rep> g_firstShown{0};
void onShown(int index, const FRAME_DECODE_INFO&)
{
    if (index != 0) return;
    Clock::rep none = 0;
    // The exchange succeeds only while the value is still 0, so the first picture's time stays and
    // later pictures leave it alone. Zero therefore means "nothing shown yet", and tapOurs puts it
    // back before each tap.
    g_firstShown.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
}

using talvo::bench::LiveScreen;

// Both sides draw from this one counter, so no number repeats: the untimed round uses 1 for the
// page and 2 for the direct side.
int g_round = 0;

// Builds a new device with one channel, under an identity not used before, so no earlier login can
// serve it. Device and channel refer to each other, and tapOurs undoes that by clearing the
// channel list.
std::shared_ptr<talvo::app::QXChannel> demoChannel()
{
    auto d = std::make_shared<talvo::app::QXDevice>();
    d->m_szUUID = "live-preview-bench-" + std::to_string(++g_round);
    d->m_szDeviceName = "Demo";
    d->m_szIP = "127.0.0.1";
    d->m_nPort = device().port();
    d->m_szUser = "admin";
    d->m_szPassword = "admin";
    d->m_ddnsType = 3;
    auto ch = std::make_shared<talvo::app::QXChannel>();
    ch->m_pDevice = d;
    ch->m_nChannel = 0;
    ch->m_szName = "Cam01";
    d->m_Channels.push_back(ch);
    return ch;
}

// Ours: previewWithChannel to the first picture shown in window 0; then all
// closed.
double tapOurs(LiveScreen& s)
{
    auto channel = demoChannel();
    auto* manager = s.page->getLivemanager();
    // previewWithChannel is given no window, so the selection has to be window 0, the only one
    // onShown listens to.
    s.page->playWindow()->setCellSeleted(0);
    // This must be cleared before the preview starts. A time left from the last round would end
    // the wait at once and give a negative result, which callers take as a failure.
    g_firstShown = 0;
    const auto t0 = Clock::now();
    manager->previewWithChannel(channel);
    const bool shown = waitFor([] { return g_firstShown != 0; });
    // -1 marks a round without a picture; callers test for a value below zero.
    const double t = shown ? secondsSince(t0, g_firstShown.load()) : -1;
    manager->closeAll();
    // The condition never holds, so this simply turns the main loop for 0.3 s and lets the closing
    // work run before the next round.
    waitFor([] { return false; }, 0.3);
    // Breaks the ring between device and channel so that both can be freed.
    channel->m_pDevice->m_Channels.clear();
    return t;
}

// Direct: login, CLIENT_ live start, PLAY_ port into a view, first shown
// picture.
double tapDirect(OffscreenView& view)
{
    BarePort p;
    // The clock starts before the port is opened, so opening it counts as part of the direct
    // side's time.
    const auto t0 = Clock::now();
    if (!talvo::bench::openBarePort(p, &view)) return -1;
    TagLoginDeviceInfo info;
    info.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
    info.strDeviceID = "live-preview-direct-" + std::to_string(++g_round);
    info.strDomain = "127.0.0.1";
    info.strUser = "admin";
    info.strPassword = "admin";
    info.nPort = device().port();
    info.useThread = true;
    std::string server;
    LoginHandle login = GetDeviceHandle(info, server);
    LLONG play = 0;
    // A failed login leaves play at 0, and the wait below is then skipped instead of running its
    // full 20 s.
    if (login.handle != 0)
        play = CLIENT_StartRealPlay(login.handle, 0, nullptr, 0, &BarePort::data, nullptr, reinterpret_cast<LLONG>(&p),
                                    10000);
    const bool shown = play != 0 && waitFor([&] { return p.firstFrame != 0; });
    const double t = shown ? secondsSince(t0, p.firstFrame.load()) : -1;
    // The stream stops before its login is released, and the port closes last because the stream's
    // data callback was given the address of p.
    if (play != 0) CLIENT_StopRealPlay(play);
    if (login.handle != 0) ReleaseDeviceHandle(login);
    talvo::bench::closeBarePort(p);
    // The same rest as on the page's side, so neither side starts its round sooner after a close.
    waitFor([] { return false; }, 0.3);
    return t;
}

void BM_Pair_LiveTapToFirstFrame(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    talvo::bench::PairTimes t;
    {
        LiveScreen screen("live-preview-bench");
        const auto [w, h] = screen.cellPixels();
        // The view needs at least one pixel each way, even if the page reports an empty cell.
        OffscreenView view(std::max(1, w), std::max(1, h));
        Talvo::Mobile::Player::setDecodeTap(&onShown);
        // Only one iteration is registered; the 20 alternating rounds all happen inside this
        // single pass.
        for (auto _ : state) {
            // A first round of each, untimed: the engine and the SDK warm.
            if (tapOurs(screen) < 0 || tapDirect(view) < 0 ||
                !talvo::bench::alternate(
                    kTapRounds, [&] { return tapOurs(screen); }, [&] { return tapDirect(view); }, t)) {
                state.SkipWithError("a window showed no picture");
                break;
            }
        }
        // The tap is removed while the screen still exists; the screen goes at the end of this
        // block.
        Talvo::Mobile::Player::setDecodeTap(nullptr);
    }
    const double ours = talvo::bench::medianOf(t.ours), direct = talvo::bench::medianOf(t.theirs);
    state.counters["ours_median_ms"] = ours * 1e3;
    state.counters["direct_median_ms"] = direct * 1e3;
    // The allowance is the direct median plus 30 ms: a direct median of 120 ms allows 150 ms. The
    // verdict is only printed and does not fail the run.
    state.counters["allowed_ms"] = (direct + 0.030) * 1e3;
    talvo::bench::printPair("Tap to first frame, the live page", "previewWithChannel to window 0's first shown picture",
                            "login + CLIENT_StartRealPlay + PLAY_ port to the first shown picture", t);
    std::printf("  ours median %.1f ms, direct median %.1f ms, allowed %.1f ms: %s\n", ours * 1e3, direct * 1e3,
                (direct + 0.030) * 1e3, ours <= direct + 0.030 ? "within" : "OVER");
}

// --- CPU per window ---------------------------------------------------------------

constexpr int kWindows = 16;
constexpr double kCpuWindowSeconds = 30.0;

// Has the clip and pace of device() but one channel for each of the 16 windows. The app run and
// the bare run share this one process.
talvo::bench::DeviceProcess& device16()
{
    static talvo::bench::DeviceProcess d;
    static const bool started = [] {
        const std::string clip = talvo::bench::tempClip("live-preview", 320, 180, 25, 250);
        if (clip.empty()) return false;
        talvo::demo::DeviceOptions o;
        o.channelCount = kWindows;
        o.mainClip = {clip, 320, 180, 25};
        o.subClip = o.mainClip;
        o.livePace = 1.0;
        o.mediaPacketSize = 8192;
        return d.start(o);
    }();
    (void)started;
    return d;
}

// The size of one grid cell, set by the app run. The starting value serves when that run is
// filtered out or skipped before its layout.
std::pair<int, int> g_cellPixels{160, 90};

void BM_CpuPerWindow_App(benchmark::State& state)
{
    if (device16().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    LiveScreen screen("live-preview-bench");
    auto* grid = screen.page->playWindow();
    grid->setSplitMode(kWindows);
    // The new split has to be laid out before the cell size is read, or the other two runs would
    // draw at the size of the old cells.
    fd::MainLoop::settle();
    g_cellPixels = screen.cellPixels();
    auto d = std::make_shared<talvo::app::QXDevice>();
    d->m_szUUID = "live-preview-bench-16";
    d->m_szDeviceName = "Demo16";
    d->m_szIP = "127.0.0.1";
    d->m_nPort = device16().port();
    d->m_szUser = "admin";
    d->m_szPassword = "admin";
    d->m_ddnsType = 3;
    for (int i = 0; i < kWindows; ++i) {
        auto ch = std::make_shared<talvo::app::QXChannel>();
        ch->m_pDevice = d;
        ch->m_nChannel = i;
        ch->m_szName = "Cam" + std::to_string(i + 1);
        d->m_Channels.push_back(ch);
    }
    screen.page->getLivemanager()->previewWithDevice(d);
    // All 16 windows must be playing before any CPU is counted, which keeps login and stream start
    // out of the figure.
    const bool playing = waitFor([&] {
        for (int w = 0; w < kWindows; ++w)
            if (!grid->isStreamPlayed(w)) return false;
        return true;
    }, 30);
    double cpu = 0;
    for (auto _ : state) {
        if (!playing) {
            state.SkipWithError("the 16 windows did not play");
            break;
        }
        // This thread sleeps through the window, so the difference is the work of the process's
        // other threads. The demo device is a child process and its sending is not part of it.
        const double c0 = talvo::bench::cpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(kCpuWindowSeconds));
        cpu += talvo::bench::cpuSeconds() - c0;
    }
    screen.page->getLivemanager()->closeAll();
    d->m_Channels.clear();
    // For example, 24 CPU seconds over 16 windows and 30 s come to 50 ms per window-second. The
    // sum is divided by one window's length, so it holds for a single iteration only.
    state.counters["cpu_ms_per_window_s"] = cpu / kWindows / kCpuWindowSeconds * 1e3;
    std::printf("CPU per window, the live page: %.1f ms per window-second (%dx%d cells)\n",
                cpu / kWindows / kCpuWindowSeconds * 1e3, g_cellPixels.first, g_cellPixels.second);
}

void BM_CpuPerWindow_Bare(benchmark::State& state)
{
    if (device16().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    ::CLoginManager::instance();
    int error = 0;
    // One login carries all 16 streams, each on its own channel number.
    const LLONG login = CLIENT_LoginEx2("127.0.0.1", device16().port(), "admin", "admin", EM_LOGIN_SPEC_CAP_MOBILE,
                                        nullptr, nullptr, &error);
    // Each port is allocated on its own because its address goes to the data callback. Growing a
    // vector of plain ports would move them under running streams.
    std::vector<std::unique_ptr<BarePort>> ports;
    std::vector<std::unique_ptr<OffscreenView>> views;
    std::vector<LLONG> plays;
    for (int i = 0; i < kWindows && login != 0; ++i) {
        ports.push_back(std::make_unique<BarePort>());
        views.push_back(std::make_unique<OffscreenView>(g_cellPixels.first, g_cellPixels.second));
        BarePort& p = *ports.back();
        if (!talvo::bench::openBarePort(p, views.back().get())) break;
        plays.push_back(
            CLIENT_StartRealPlay(login, i, nullptr, 0, &BarePort::data, nullptr, reinterpret_cast<LLONG>(&p), 10000));
    }
    // A failed login or port leaves fewer than 16 entries and fails at once. A stream that did not
    // start is still listed as 0, and shows up as a port that never gets its first frame.
    const bool playing = plays.size() == size_t(kWindows) && waitFor([&] {
        for (auto& p : ports)
            if (p->firstFrame == 0) return false;
        return true;
    }, 30);
    double cpu = 0;
    for (auto _ : state) {
        if (!playing) {
            state.SkipWithError("the 16 bare streams did not play");
            break;
        }
        const double c0 = talvo::bench::cpuSeconds();
        std::this_thread::sleep_for(std::chrono::duration<double>(kCpuWindowSeconds));
        cpu += talvo::bench::cpuSeconds() - c0;
    }
    // All streams are stopped before any port is closed, since the callbacks write into the ports;
    // the shared login ends last.
    for (LLONG play : plays)
        if (play != 0) CLIENT_StopRealPlay(play);
    for (auto& p : ports) talvo::bench::closeBarePort(*p);
    if (login != 0) CLIENT_Logout(login);
    state.counters["cpu_ms_per_window_s"] = cpu / kWindows / kCpuWindowSeconds * 1e3;
    std::printf("CPU per window, bare ports: %.1f ms per window-second\n", cpu / kWindows / kCpuWindowSeconds * 1e3);
}

// RUSAGE_CHILDREN counts only children that have ended and been waited for, so a running ffmpeg or
// demo device adds nothing yet.
double childrenCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    // User and system time are added: 3 s and 1 s with 500000 and 250000 microseconds give 4.75 s.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void BM_CpuPerWindow_Ffmpeg(benchmark::State& state)
{
    const std::string clip = talvo::bench::tempClip("live-preview", 320, 180, 25, 250);
    if (clip.empty()) {
        state.SkipWithError("no clip (ffmpeg)");
        return;
    }
    // The raw clip (10 s) given three times for 30 s at real time.
    std::string inputs, maps;
    for (int pass = 0; pass < 3; ++pass) {
        inputs += " -threads 1 -re -i '" + clip + "'";
        maps += " -map " + std::to_string(pass) + ":v";
    }
    // ffmpeg reads key commands from standard input, so it is pointed at /dev/null to keep the 16
    // runs off the terminal.
    const std::string cmd = "ffmpeg -hide_banner -loglevel error" + inputs + maps + " -vf scale=" +
                            std::to_string(g_cellPixels.first) + ":" + std::to_string(g_cellPixels.second) +
                            " -f null - </dev/null";
    double cpu = 0, wall = 0;
    for (auto _ : state) {
        const double c0 = childrenCpuSeconds();
        const auto t0 = Clock::now();
        std::vector<std::thread> runs;
        // std::system blocks until its command ends, so each run needs a thread of its own. The
        // threads share cmd by reference, which is sound because they are joined before it goes.
        for (int i = 0; i < kWindows; ++i)
            runs.emplace_back([&] { [[maybe_unused]] int rc = std::system(cmd.c_str()); });
        // Every run has to be finished before the CPU time is read again, as unfinished children
        // are not counted.
        for (auto& t : runs) t.join();
        cpu += childrenCpuSeconds() - c0;
        wall += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    // Per second of the runs' own length (ffmpeg's -re paces each input).
    const double perWindowSecond = wall > 0 ? cpu / kWindows / wall * 1e3 : 0;
    state.counters["cpu_ms_per_window_s"] = perWindowSecond;
    std::printf("CPU per window, ffmpeg -threads 1 -re: %.1f ms per window-second over %.1f s\n", perWindowSecond,
                wall);
}

}  // namespace

// Benchmarks run in the order they are registered, so this one stays first to set the cell size
// for the next two.
BENCHMARK(BM_CpuPerWindow_App)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuPerWindow_Bare)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CpuPerWindow_Ffmpeg)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pair_LiveTapToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
