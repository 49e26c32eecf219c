// Snapshots, fast playback and recording of the live page, in-process
// against a demo device on loopback (a 320x180 clip at real time), with the
// channel playing in window 0 of the page:
// - snapshot: the snapshot button's press (one shot) to the JPEG on disk,
//   that is to the return of the engine's PLAY_CatchPicEx the page's
//   snapshot manager makes, beside PLAY_CatchPicEx on the same port called
//   directly in the same run (the floor). The port is learnt through a wrap
//   of PLAY_CatchPicEx. Target: at most the floor + 10 ms.
// - fast playback: the press to the first replayed picture shown in the
//   window (a port opened in file mode, heard through wraps of the engine's
//   open mode and shown-picture callback), beside the same record search
//   (record-stream mode, one-entry CLIENT_QueryRecordFile) and the playback
//   by time into a play port of our own, done directly on the same cached
//   login, to its first shown picture. Each replay is ended (the window live
//   again) before the next round. Target: at most 1.2x.
// - recording: the process CPU over the same seconds with window 0 playing,
//   without then with a recording into the videos folder; the difference is
//   what the recording adds. Beside `ffmpeg -re -i CLIP -c copy -f null -`
//   over the same seconds (its CPU as a child process).
// Rounds alternate ours and the direct side; medians printed side by side.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "bench/AppBundle.h"
#include "PairRatio.h"
#include "app/core/GlobalLoginCallback.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/live/QXSnapshotManager.h"
#include "components/login/LoginManager.h"
#include "components/player/PlatformCamera.h"
#include "components/video/PlayWindow.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/gl/ReadbackView.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"
#include "play/media/graph/PlayApi.h"
#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/demo-device/DemoRecordStreams.h"
#include "tools/testsupport/TestSupport.h"

using Clock = std::chrono::steady_clock;

// --- Wraps of the engine calls the benchmark listens through ------------------

namespace {

std::atomic<long> g_catchPort{-1};
std::atomic<Clock::rep> g_catchDone{0};

constexpr size_t kPorts = 1024;
std::array<std::atomic<unsigned>, kPorts> g_openMode{};
// Armed: the first picture shown by a port opened in file mode is noted.
std::atomic<bool> g_replayArmed{false};
std::atomic<Clock::rep> g_replayShown{0};

struct Shown {
    fVisibleDecodeCBFun callback;
    void* user;
};
std::mutex g_shownLock;
std::map<long, Shown> g_shown;

void onShownTrampoline(long port, FRAME_DECODE_INFO* decode, FRAME_INFO_EX* info, void*)
{
    if (g_replayArmed && port >= 0 && size_t(port) < kPorts && g_openMode[size_t(port)] == 1 &&
        (info == nullptr || info->nFrameType != 1)) {
        Clock::rep none = 0;
        g_replayShown.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    }
    Shown s{nullptr, nullptr};
    {
        std::lock_guard<std::mutex> guard(g_shownLock);
        auto it = g_shown.find(port);
        if (it != g_shown.end()) s = it->second;
    }
    if (s.callback) s.callback(port, decode, info, s.user);
}

}  // namespace

extern "C" {
int __real_PLAY_CatchPicEx(long port, char* fileName, __tPicFormats format);
int __real_PLAY_SetStreamOpenMode(long port, unsigned int mode);
int __real_PLAY_SetVisibleDecodeCallBack(long port, fVisibleDecodeCBFun callback, void* user);

int __wrap_PLAY_CatchPicEx(long port, char* fileName, __tPicFormats format)
{
    g_catchPort = port;
    const int r = __real_PLAY_CatchPicEx(port, fileName, format);
    g_catchDone = Clock::now().time_since_epoch().count();
    return r;
}

int __wrap_PLAY_SetStreamOpenMode(long port, unsigned int mode)
{
    if (port >= 0 && size_t(port) < kPorts) g_openMode[size_t(port)] = mode;
    return __real_PLAY_SetStreamOpenMode(port, mode);
}

int __wrap_PLAY_SetVisibleDecodeCallBack(long port, fVisibleDecodeCBFun callback, void* user)
{
    {
        std::lock_guard<std::mutex> guard(g_shownLock);
        if (callback) g_shown[port] = {callback, user};
        else g_shown.erase(port);
    }
    if (!callback) return __real_PLAY_SetVisibleDecodeCallBack(port, nullptr, nullptr);
    return __real_PLAY_SetVisibleDecodeCallBack(port, &onShownTrampoline, nullptr);
}
}

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using namespace talvo;

constexpr int kSnapshotRounds = 20;
constexpr int kFastRounds = 10;
constexpr int kCpuRounds = 5;
constexpr double kCpuSeconds = 8.0;

// Turns the main loop until the condition holds.
bool turnUntil(const std::function<bool()>& done, double seconds = 20)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < end) {
        if (done()) return true;
        fd::MainLoop::settle(0.001);
        fd::MainLoop::advance(0.001);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

double since(Clock::time_point t0, Clock::rep t1)
{
    return std::chrono::duration<double>(Clock::time_point(Clock::duration(t1)) - t0).count();
}

bool completeJpeg(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.size() > 4 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xD8 &&
           uint8_t(bytes[bytes.size() - 2]) == 0xFF && uint8_t(bytes.back()) == 0xD9;
}

double processCpu()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double childrenCpu()
{
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// A play port of our own for the direct playback by time.
struct BarePort {
    std::mutex lock;
    long port = -1;
    std::atomic<Clock::rep> firstShown{0};
    static int32_t dataCallback(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, LLONG user)
    {
        if (type != 0) return 1;
        auto* p = reinterpret_cast<BarePort*>(user);
        std::lock_guard<std::mutex> guard(p->lock);
        if (p->port != -1) PLAY_InputData(p->port, buffer, size);
        return 1;
    }
    static void shown(long, FRAME_DECODE_INFO*, FRAME_INFO_EX* info, void* user)
    {
        auto* p = static_cast<BarePort*>(user);
        if (info != nullptr && info->nFrameType == 1) return;
        Clock::rep none = 0;
        p->firstShown.compare_exchange_strong(none, Clock::now().time_since_epoch().count());
    }
};

// The live page on a screen with the demo channel playing in window 0.
struct Stand {
    test::TempDir dir{"live-media-bench"};
    std::unique_ptr<fd::ScopedPlatform> platform;
    std::unique_ptr<demo::DemoDevice> device;
    std::unique_ptr<demo::RecordStreamSearch> search;
    std::shared_ptr<app::QXDevice> dev;
    std::shared_ptr<app::QXChannel> channel;
    std::shared_ptr<app::QXLivePreviewViewController> page;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
    std::unique_ptr<platform::gl::OffscreenView> view;
    std::string clip;
    std::string error;

    bool start()
    {
        platform = std::make_unique<fd::ScopedPlatform>(talvo::bench::appBundleConfig(dir));
        fd::Application::shared().launch();
        app::QXConfigration::shareInstance().createSupportFolder();
        static auto callback = app::GlobalLoginCallback::init();

        clip = dir.file("clip.h264");
        if (!demo::makeClip(clip, 320, 180, 25, 250)) return error = "no clip (ffmpeg?)", false;
        demo::DeviceOptions o;
        o.channelCount = 4;
        o.mainClip = {clip, 320, 180, 25};
        o.subClip = o.mainClip;
        o.livePace = 1;
        o.mediaPacketSize = 4000;
        o.recordings = {{clip, 320, 180, 25}};
        device = std::make_unique<demo::DemoDevice>(o);
        if (!device->start()) return error = "the demo device did not start", false;

        dev = std::make_shared<app::QXDevice>();
        dev->m_szUUID = "live-media-bench";
        dev->m_szDeviceName = "Demo";
        dev->m_szIP = "127.0.0.1";
        dev->m_nPort = device->port();
        dev->m_szUser = "admin";
        dev->m_szPassword = "admin";
        dev->m_ddnsType = 3;
        channel = std::make_shared<app::QXChannel>();
        channel->m_pDevice = dev;
        channel->m_nChannel = 0;
        channel->m_szName = "Cam01";
        dev->m_Channels.push_back(channel);
        app::QXConfigration::shareInstance().pDevicesArray_.push_back(dev);

        page = std::make_shared<app::QXLivePreviewViewController>();
        navigation = std::make_shared<ui::NavigationController>(page);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
        fd::MainLoop::settle();
        grid().setCellSeleted(0);
        page->getLivemanager()->previewWithChannel(channel);
        if (!live()) return error = "the channel did not play", false;
        view = std::make_unique<platform::gl::OffscreenView>(320, 180);
        return true;
    }
    ~Stand()
    {
        if (page) {
            page->getLivemanager()->closeAll();
            turnUntil([&] { return device->liveStreamCount() == 0; }, 10);
        }
        search.reset();
        if (dev) {
            CLoginManager::instance()->release(dev->m_szUUID.c_str());
            dev->m_Channels.clear();
        }
        app::QXConfigration::shareInstance().pDevicesArray_.clear();
        window.reset();
        navigation.reset();
        page.reset();
        fd::MainLoop::settle();
        if (device) device->stop();
    }
    Talvo::Mobile::PlayWindow& grid() { return *page->playWindow(); }
    bool live()
    {
        return turnUntil([&] {
            return std::dynamic_pointer_cast<Talvo::Mobile::DirectRTCamera>(grid().getCamera(0)) != nullptr &&
                   grid().isStreamPlayed(0) && grid().getPlayerStatus(0) == 0 &&
                   page->getLivemanager()->currentWindowPlaying() && !app::QXHudPrecess::sharedInstance().HUD();
        });
    }
    static bool idle() { return !app::QXHudPrecess::sharedInstance().HUD(); }
};

// --- Snapshot -------------------------------------------------------------------

void BM_SnapshotPressToJpeg(benchmark::State& state)
{
    Stand s;
    if (!s.start()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    app::QXConfigration::shareInstance().setNSnapshot(1);
    // The page makes its snapshot manager at the first press.
    auto shots = [&] { return s.page->getLivemanager()->snapshotManager(); };
    const std::string captures = app::QXFolderPath::capturesFolder();
    const std::string floorPath = s.dir.file("floor.jpg");

    auto ours = [&]() -> double {
        g_catchDone = 0;
        const auto t0 = Clock::now();
        if (!s.page->onClickSnapshotButton()) return -1;
        if (!turnUntil([] { return g_catchDone != 0; })) return -1;
        const double t = since(t0, g_catchDone.load());
        if (!turnUntil([&] { return Stand::idle() && shots() && shots()->snapshotsLeft() == 0; }))
            return -1;
        const std::string path = shots()->lastPath();
        if (!completeJpeg(path)) return -1;
        std::filesystem::remove(path);
        return t;
    };
    auto floor = [&]() -> double {
        std::string path = floorPath;
        const auto t0 = Clock::now();
        const int r = PLAY_CatchPicEx(g_catchPort, path.data(), PicFormat_JPEG);
        const double t = std::chrono::duration<double>(Clock::now() - t0).count();
        if (r == 0 || !completeJpeg(floorPath)) return -1;
        std::filesystem::remove(floorPath);
        return t;
    };
    bench::PairTimes times;
    for (auto _ : state) {
        // One untimed shot of the page teaches the port.
        if (ours() < 0 || g_catchPort < 0 || floor() < 0 ||
            !bench::alternate(kSnapshotRounds, ours, floor, times)) {
            state.SkipWithError("a snapshot failed");
            break;
        }
    }
    std::filesystem::remove_all(captures);
    const double o = bench::medianOf(times.ours) * 1e3, f = bench::medianOf(times.theirs) * 1e3;
    state.counters["press_median_ms"] = o;
    state.counters["floor_median_ms"] = f;
    bench::printPair("live snapshot", "snapshot button press to the JPEG on disk",
                     "PLAY_CatchPicEx on the same port (floor)", times);
    std::printf("live snapshot: press median %.2f ms, floor median %.2f ms, target <= floor + 10 ms (%.2f ms): %s\n",
                o, f, f + 10, o <= f + 10 ? "met" : "missed");
}

// --- Fast playback --------------------------------------------------------------

void BM_FastPlaybackPressToPicture(benchmark::State& state)
{
    Stand s;
    if (!s.start()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    auto shownNow = [&]() -> int64_t {
        auto t = s.grid().getCurTime(0);
        return t ? static_cast<int64_t>(t->toSeconds()) : 0;
    };
    const int64_t at = shownNow();
    if (at == 0) {
        state.SkipWithError("no shown time");
        return;
    }
    // Recordings on both streams: the first search (the window's sub-stream)
    // finds one.
    s.search = std::make_unique<demo::RecordStreamSearch>(
        *s.device, demo::RecordStreamSearch::kMain | demo::RecordStreamSearch::kSub, at - 86400, at + 86400);
    const int span = app::QXConfigration::shareInstance().nFastPlayBackTime();
    LoginHandle cached = CLoginManager::instance()->getLoginHandle(s.dev->m_szUUID.c_str());
    if (cached.handle == 0) {
        state.SkipWithError("no cached login");
        return;
    }

    auto ours = [&]() -> double {
        if (!s.live()) return -1;
        g_replayShown = 0;
        g_replayArmed = true;
        const auto t0 = Clock::now();
        s.page->fastPlayback();
        const bool shown = turnUntil([] { return g_replayShown != 0; });
        g_replayArmed = false;
        const double t = shown ? since(t0, g_replayShown.load()) : -1;
        // A second press returns the window to live.
        s.page->fastPlayback();
        if (!s.live()) return -1;
        return t;
    };
    auto direct = [&]() -> double {
        const int64_t x = shownNow();
        BarePort p;
        const auto t0 = Clock::now();
        int32_t m = 2;
        CLIENT_SetDeviceMode(cached.handle, 6, &m);
        auto from = app::QXPublicFun::netTimeConvertFromTimeInfo(
            *app::QXPublicFun::timeInfoConvertFromNSTime(double(x - span)));
        auto to = app::QXPublicFun::netTimeConvertFromTimeInfo(*app::QXPublicFun::timeInfoConvertFromNSTime(double(x)));
        NET_RECORDFILE_INFO info;
        std::memset(&info, 0, sizeof info);
        int32_t count = 0;
        if (!CLIENT_QueryRecordFile(cached.handle, 0, 0, from.get(), to.get(), nullptr, &info, int32_t(sizeof info),
                                    &count, 5000, 0) ||
            count <= 0)
            return -1;
        if (!PLAY_GetFreePort(&p.port)) return -1;
        PLAY_OpenStream(p.port, nullptr, 0, 8 * 1024 * 1024);
        PLAY_SetStreamOpenMode(p.port, 1);
        PLAY_SetVisibleDecodeCallBack(p.port, &BarePort::shown, &p);
        PLAY_Play(p.port, s.view.get());
        int zero = 0;
        CLIENT_SetDeviceMode(cached.handle, 8, &zero);
        CLIENT_SetDeviceMode(cached.handle, 6, &m);
        const LLONG play = CLIENT_PlayBackByTimeEx(cached.handle, 0, from.get(), to.get(), nullptr, nullptr, 0,
                                                   &BarePort::dataCallback, reinterpret_cast<LLONG>(&p));
        const bool shown = play != 0 && turnUntil([&] { return p.firstShown != 0; });
        const double t = shown ? since(t0, p.firstShown.load()) : -1;
        if (play != 0) CLIENT_StopPlayBack(play);
        {
            std::lock_guard<std::mutex> guard(p.lock);
            PLAY_SetVisibleDecodeCallBack(p.port, nullptr, nullptr);
            PLAY_Stop(p.port);
            PLAY_CloseStream(p.port);
            PLAY_ReleasePort(p.port);
            p.port = -1;
        }
        return t;
    };
    bench::PairTimes times;
    for (auto _ : state) {
        // One untimed round of each: the engine and the device warm.
        if (ours() < 0 || direct() < 0 || !bench::alternate(kFastRounds, ours, direct, times)) {
            state.SkipWithError("a replay showed no picture");
            break;
        }
    }
    CLoginManager::instance()->release(s.dev->m_szUUID.c_str());
    const double o = bench::medianOf(times.ours) * 1e3, d = bench::medianOf(times.theirs) * 1e3;
    state.counters["press_median_ms"] = o;
    state.counters["direct_median_ms"] = d;
    bench::printPair("live fast playback", "fast-playback press to the first replayed picture",
                     "record search + playback by time on the same cached login to the first picture", times);
    std::printf("live fast playback: press median %.1f ms, direct median %.1f ms, ratio %.3f, target <= 1.2x: %s\n",
                o, d, d > 0 ? o / d : -1.0, d > 0 && o <= 1.2 * d ? "met" : "missed");
}

// --- Recording CPU --------------------------------------------------------------

void BM_RecordingCpu(benchmark::State& state)
{
    Stand s;
    if (!s.start()) {
        state.SkipWithError(s.error.c_str());
        return;
    }
    const int loops = int(kCpuSeconds / 10.0) + 1;
    const std::string ffmpeg = "ffmpeg -hide_banner -loglevel error -stream_loop " + std::to_string(loops) +
                               " -re -i '" + s.clip + "' -t " + std::to_string(int(kCpuSeconds)) +
                               " -c copy -f null - </dev/null";
    std::vector<double> playing, recording, added, tool;
    // The main loop turned every 20 ms (the platform clock kept with real
    // time), so that the waiting itself costs little beside the streams.
    auto window = [&] {
        const double c0 = processCpu();
        const auto t0 = Clock::now();
        const auto end = t0 + std::chrono::duration<double>(kCpuSeconds);
        auto last = t0;
        while (Clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const auto now = Clock::now();
            fd::MainLoop::advance(std::chrono::duration<double>(now - last).count());
            fd::MainLoop::settle(0.001);
            last = now;
        }
        return processCpu() - c0;
    };
    for (auto _ : state) {
        for (int round = 0; round < kCpuRounds; ++round) {
            // ffmpeg runs on a thread of its own over the recording's
            // seconds, so that the main loop never stops turning; the order
            // of the two windows alternates from round to round.
            double base = 0, rec = 0, ff = 0, wall = 1;
            auto recorded = [&] {
                if (!s.page->onClickRecordVideoButton() || !s.grid().isRecording(0)) return false;
                const double c0 = childrenCpu();
                const auto t0 = Clock::now();
                std::thread runner([&] { [[maybe_unused]] const int rc = std::system(ffmpeg.c_str()); });
                rec = window();
                runner.join();
                wall = std::chrono::duration<double>(Clock::now() - t0).count();
                ff = childrenCpu() - c0;
                s.page->onClickRecordVideoButton();
                return turnUntil([&] { return !s.grid().isRecording(0) && Stand::idle(); }, 5);
            };
            bool ok = true;
            if (round % 2 == 0) {
                base = window();
                ok = recorded();
            } else {
                ok = recorded();
                base = window();
            }
            if (!ok) {
                state.SkipWithError("the recording did not start or stop");
                return;
            }
            playing.push_back(base / kCpuSeconds * 1e3);
            recording.push_back(rec / kCpuSeconds * 1e3);
            added.push_back((rec - base) / kCpuSeconds * 1e3);
            tool.push_back(ff / wall * 1e3);
        }
    }
    std::printf("live recording CPU per round (ms per second, playing / playing + recording / ffmpeg):");
    for (size_t i = 0; i < added.size(); ++i) std::printf(" %.0f/%.0f/%.0f", playing[i], recording[i], tool[i]);
    std::printf("\n");
    const double a = bench::medianOf(added), f = bench::medianOf(tool);
    state.counters["added_ms_per_s"] = a;
    state.counters["ffmpeg_ms_per_s"] = f;
    std::printf("live recording CPU (ms of CPU per second, medians of %d rounds of %.0f s): playing %.1f, playing + "
                "recording %.1f, added by the recording %.1f | ffmpeg -re -c copy -f null over the same seconds %.1f | "
                "ratio added / ffmpeg = %.3f\n",
                kCpuRounds, kCpuSeconds, bench::medianOf(playing), bench::medianOf(recording), a, f,
                f > 0 ? a / f : -1.0);
}

}  // namespace

BENCHMARK(BM_SnapshotPressToJpeg)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FastPlaybackPressToPicture)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RecordingCpu)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
