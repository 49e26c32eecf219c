// The video window grid beside bare loops, the demo device in a child
// process sending 16 streams at real time, in one run:
// (a) 16 `ffmpeg -threads 1 -i clip -f null -` decodes of the same clip,
//     as many frames as one window of the streams carries (CPU of the
//     children);
// (b) 16 bare CLIENT_StartRealPlay -> PLAY_InputData ports drawing into
//     offscreen views;
// (c) a 16-split PlayWindow on a screen, its cameras played with
//     playCurPageAsync: the whole component.
// Each row reports client CPU seconds over the window and CPU microseconds
// per MB received. The start-up rows time playCurPageAsync to the 16th
// onStreamPlayed beside 16 bare sequences (StartRealPlay, port, first frame
// drawn) started together.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <utility>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "components/login/LoginManager.h"
#include "components/player/Camera.h"
#include "components/player/PlatformCamera.h"
#include "components/video/IEventListener.h"
#include "components/video/CellPlayWindow.h"
#include "components/video/CellWindow.h"
#include "components/video/PageWindow.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/ReadbackView.h"
#include "platform/media/DrawableLayer.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "play/media/graph/PlayApi.h"

namespace {

using namespace Talvo::Mobile;
namespace fd = ::talvo::platform::foundation;
namespace ui = ::talvo::platform::ui;

constexpr int kStreams = 16;
constexpr double kWindowSeconds = 20.0;

std::string& clipPath()
{
    static std::string clip = talvo::bench::tempClip("grid16", 640, 360, 25, 250);
    return clip;
}

talvo::bench::DeviceProcess& device()
{
    static talvo::bench::DeviceProcess d;
    static const bool started = talvo::bench::startLiveDevice(d, "grid16", kStreams, 1.0);
    (void)started;
    return d;
}

double childrenCpuSeconds()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// (a) The same frames decoded by ffmpeg: a window of 20 s at 25 frames per
// second is the 250-frame clip twice, for each of the 16 streams at once.
void BM_FfmpegDecodes(benchmark::State& state)
{
    if (clipPath().empty()) {
        state.SkipWithError("no clip (ffmpeg)");
        return;
    }
    const int loops = int(kWindowSeconds * 25 / 250) - 1;
    double cpu = 0;
    for (auto _ : state) {
        const double c0 = childrenCpuSeconds();
        std::vector<std::thread> runs;
        for (int i = 0; i < kStreams; ++i)
            runs.emplace_back([&] {
                // A raw H.264 clip cannot be looped by seeking back
                // (-stream_loop fails on it): it is given as one input per
                // pass, every input decoded.
                std::string inputs, maps;
                for (int pass = 0; pass <= loops; ++pass) {
                    inputs += " -threads 1 -i '" + clipPath() + "'";
                    maps += " -map " + std::to_string(pass) + ":v";
                }
                const std::string cmd =
                    "ffmpeg -hide_banner -loglevel error" + inputs + maps + " -f null - </dev/null";
                [[maybe_unused]] int rc = std::system(cmd.c_str());
            });
        for (auto& t : runs) t.join();
        cpu += childrenCpuSeconds() - c0;
    }
    state.counters["cpu_s_per_window"] = cpu / double(state.iterations());
}

// The pixel size of a render area of the grid, so that the bare views
// draw as many pixels as the cells do.
std::pair<int, int> gridRenderPixels();

// (b) Bare loops.
struct BarePort {
    long port = -1;
    std::atomic<uint64_t>* bytes = nullptr;
    static void data(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, int32_t, LLONG user)
    {
        auto* p = reinterpret_cast<BarePort*>(user);
        if (type != 0) return;
        p->bytes->fetch_add(size, std::memory_order_relaxed);
        PLAY_InputData(p->port, buffer, size);
    }
};

struct BareRun {
    BareRun() = default;
    // Over a login made before (kept by its maker), as the grid's players
    // share theirs.
    explicit BareRun(LLONG shared) : login(shared), ownLogin(false) {}
    LLONG login = 0;
    bool ownLogin = true;
    std::vector<BarePort> ports = std::vector<BarePort>(kStreams);
    std::vector<LLONG> plays = std::vector<LLONG>(kStreams, 0);
    std::vector<std::unique_ptr<talvo::platform::gl::OffscreenView>> views;
    std::atomic<uint64_t> bytes{0};

    // The 16 sequences started together; true when all opened.
    bool start()
    {
        if (ownLogin) login = bareLogin();
        if (login == 0) return false;
        const auto [w, h] = gridRenderPixels();
        for (int i = 0; i < kStreams; ++i) views.push_back(std::make_unique<talvo::platform::gl::OffscreenView>(w, h));
        std::vector<std::thread> openers;
        std::atomic<bool> ok{true};
        for (int i = 0; i < kStreams; ++i)
            openers.emplace_back([this, i, &ok] {
                BarePort& p = ports[i];
                p.bytes = &bytes;
                if (PLAY_GetFreePort(&p.port) != 1) {
                    ok = false;
                    return;
                }
                PLAY_SetPlayMethod(p.port, 240, 0, 2000, 0);
                PLAY_OpenStream(p.port, nullptr, 0, 2097152);
                PLAY_SetStreamOpenMode(p.port, 0);
                PLAY_Play(p.port, views[i].get());
                plays[i] = CLIENT_StartRealPlay(login, i, nullptr, 0, &BarePort::data, nullptr,
                                                reinterpret_cast<LLONG>(&p), 10000);
                if (plays[i] == 0) ok = false;
            });
        for (auto& t : openers) t.join();
        return ok;
    }
    bool allDrawn() const
    {
        for (const auto& v : views)
            if (v->presentCount() < 1) return false;
        return true;
    }
    ~BareRun()
    {
        for (LLONG play : plays)
            if (play != 0) CLIENT_StopRealPlay(play);
        for (BarePort& p : ports) {
            if (p.port == -1) continue;
            PLAY_Stop(p.port);
            PLAY_CloseStream(p.port);
            PLAY_ReleasePort(p.port);
        }
        if (login != 0 && ownLogin) CLIENT_Logout(login);
    }
    static LLONG bareLogin()
    {
        ::CLoginManager::instance();  // the SDK started as the players have it
        int error = 0;
        return CLIENT_LoginEx2("127.0.0.1", device().port(), "admin", "admin", EM_LOGIN_SPEC_CAP_MOBILE, nullptr,
                               nullptr, &error);
    }
};

void BM_BareLoops(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    BareRun run;
    const bool ready = run.start();
    const talvo::bench::Throughput t = talvo::bench::measureStreams(state, run.bytes, ready, kWindowSeconds);
    talvo::bench::reportThroughput(state, t);
    state.counters["cpu_s_per_window"] = t.cpu / double(std::max<int64_t>(1, state.iterations()));
}

// (c) The grid on a screen.
class CountingListener : public IEventListener {
public:
    CountingListener() { answer({GridCallback::onReceiveData, GridCallback::onStreamPlayed}); }
    void onReceiveData(int, int length) override { bytes.fetch_add(uint64_t(length), std::memory_order_relaxed); }
    void onStreamPlayed(int) override { played.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<uint64_t> bytes{0};
    std::atomic<int> played{0};
};

struct Screen {
    Screen()
    {
        const char* tmp = std::getenv("TMPDIR");
        const std::string root = std::string(tmp ? tmp : "/tmp") + "/grid-bench-" + std::to_string(::getpid());
        fd::PlatformConfig config;
        config.home = root + "/home";
        config.bundle = root + "/App.app";
        fd::FileManager::defaultManager().createDirectory(config.bundle, true);
        platform = std::make_unique<fd::ScopedPlatform>(config);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        screen = std::make_shared<ui::ViewController>();
        window->setRootViewController(screen);
        fd::MainLoop::settle();
    }
    ~Screen()
    {
        screen.reset();
        window.reset();
        platform.reset();
    }
    std::unique_ptr<fd::ScopedPlatform> platform;
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<ui::ViewController> screen;
};

struct GridRun {
    explicit GridRun(Screen& s) : screen(s)
    {
        playWin = std::make_shared<PlayWindow>(ui::Rect(0, 0, 640, 360), 16);
        screen.screen->view().addSubview(playWin);
        listener = std::make_shared<CountingListener>();
        playWin->setWindowListener(listener);
        for (int i = 0; i < kStreams; ++i) {
            DirectRTCamera camera;
            camera.loginDeviceInfo.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
            camera.loginDeviceInfo.strDeviceID = "bench-grid16";
            camera.loginDeviceInfo.strDomain = "127.0.0.1";
            camera.loginDeviceInfo.strUser = "admin";
            camera.loginDeviceInfo.strPassword = "admin";
            camera.loginDeviceInfo.nPort = device().port();
            camera.channel = i;
            playWin->addCamera(&camera, i);
        }
        fd::MainLoop::settle();
    }
    ~GridRun()
    {
        playWin->removeFromSuperview();
        playWin.reset();
        fd::MainLoop::settle();
    }
    Screen& screen;
    std::shared_ptr<PlayWindow> playWin;
    std::shared_ptr<CountingListener> listener;
};

std::pair<int, int> gridRenderPixels()
{
    static const std::pair<int, int> size = [] {
        Screen screen;
        auto playWin = std::make_shared<PlayWindow>(ui::Rect(0, 0, 640, 360), 16);
        screen.screen->view().addSubview(playWin);
        fd::MainLoop::settle();
        const ui::Rect area = playWin->getPageWindow()->cellAt(0)->getDispalyView()->bounds();
        const double scale = talvo::platform::media::displayScale();
        playWin->removeFromSuperview();
        playWin.reset();
        fd::MainLoop::settle();
        return std::make_pair(int(std::lround(area.width() * scale)), int(std::lround(area.height() * scale)));
    }();
    return size;
}

void BM_PlayWindow(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    Screen screen;
    GridRun grid(screen);
    grid.playWin->playCurPageAsync();
    const talvo::bench::Throughput t = talvo::bench::measureStreams(state, grid.listener->bytes, true, kWindowSeconds);
    talvo::bench::reportThroughput(state, t);
    state.counters["cpu_s_per_window"] = t.cpu / double(std::max<int64_t>(1, state.iterations()));
}

// Start-up: the 16 bare sequences started together to every view drawn,
// beside playCurPageAsync to the 16th onStreamPlayed.
bool waitFor(const std::function<bool()>& done, double seconds = 60)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    return true;
}

void BM_StartBare(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    // One login for all the runs, as the grid's players keep theirs.
    const LLONG login = BareRun::bareLogin();
    for (auto _ : state) {
        auto run = std::make_unique<BareRun>(login);
        const bool ok = run->start() && waitFor([&] { return run->allDrawn(); });
        state.PauseTiming();
        run.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the bare streams did not start");
            break;
        }
    }
    if (login != 0) CLIENT_Logout(login);
}

void BM_StartGrid(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    Screen screen;
    {
        // Its players' shared login made before the runs, as the bare side's.
        GridRun warm(screen);
        warm.playWin->playCurPageAsync();
        waitFor([&] { return warm.listener->played.load() >= kStreams; });
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    for (auto _ : state) {
        state.PauseTiming();
        auto grid = std::make_unique<GridRun>(screen);
        state.ResumeTiming();
        grid->playWin->playCurPageAsync();
        const bool ok = waitFor([&] { return grid->listener->played.load() >= kStreams; });
        state.PauseTiming();
        grid.reset();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        state.ResumeTiming();
        if (!ok) {
            state.SkipWithError("the grid did not start");
            break;
        }
    }
}

}  // namespace

BENCHMARK(BM_FfmpegDecodes)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLoops)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PlayWindow)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartBare)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StartGrid)->Iterations(5)->Repetitions(3)->ReportAggregatesOnly(true)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
