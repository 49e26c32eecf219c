// The player manager against the demo device (in a child process, live
// streams at real time on loopback), each figure beside the bare work in the
// same run:
// - tap to first frame: PlayerManager::playAsync to the listener's
//   onStreamPlayed for one window, against the bare sequence on the main
//   thread (a PLAY_ port on a view of the same size, GetDeviceHandle,
//   CLIENT_StartRealPlay into the port, the first displayed-frame callback);
//   20 alternating rounds, each with a device id of its own, so that both
//   sides log in every round; median and minimum, ours / bare;
// - split change 16 -> 4 -> 16 with 16 live windows: the main thread's time
//   in the two changes (the page model and the manager, as the grid drives
//   them), against the engine calls the two changes must make (12 port
//   releases, 12 port attaches, 8 PLAY_SurfaceChange) timed alone on 16 bare
//   live ports; 20 alternating rounds, wall and thread CPU time. The CLIENT_
//   calls the main thread makes during the changes are counted (every
//   CLIENT_ function the player and login components call is wrapped at link
//   time, bench/CMakeLists.txt), as are its port releases, attaches and
//   surface changes.
//   build/release/bench/bench_player_manager
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "bench/BarePort.h"
#include "bench/BenchSupport.h"
#include "bench/PairRatio.h"
#include "components/player/Camera.h"
#include "components/player/IPlayer.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/IWindowAdapter.h"
#include "components/player/PlayerManager.h"
#include "components/player/WindowAdapter.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/namesolution/DeviceHandle.h"
#include "platform/gl/ReadbackView.h"
#include "play/media/graph/PlayApi.h"

// Calls counted on the main thread -------------------------------------------------

namespace counted {

// Static initialisation runs on the main thread.
const std::thread::id g_main = std::this_thread::get_id();
std::atomic<bool> g_on{false};
std::atomic<int> g_client{0};
std::atomic<int> g_attach{0};
std::atomic<int> g_release{0};
std::atomic<int> g_surface{0};

inline void count(std::atomic<int>& counter)
{
    if (g_on.load(std::memory_order_relaxed) && std::this_thread::get_id() == g_main) ++counter;
}

void reset()
{
    g_client = g_attach = g_release = g_surface = 0;
}

}  // namespace counted

// One wrapper per function: counts, then calls the real one.
#define TALVO_COUNTED(counter, ret, name, params, args) \
    extern "C" ret __real_##name params;                \
    extern "C" ret __wrap_##name params;                \
    ret __wrap_##name params                            \
    {                                                   \
        counted::count(counted::counter);               \
        return __real_##name args;                      \
    }

TALVO_COUNTED(g_client, uint32_t, CLIENT_GetLastError, (), ())
TALVO_COUNTED(g_client, BOOL, CLIENT_Init, (fDisConnect cb, LLONG user), (cb, user))
TALVO_COUNTED(g_client, LLONG, CLIENT_LoginEx2,
              (const char* ip, int32_t port, const char* user, const char* password, int32_t cap, void* capParam,
               NET_DEVICEINFO_Ex* info, int32_t* error),
              (ip, port, user, password, cap, capParam, info, error))
TALVO_COUNTED(g_client, BOOL, CLIENT_Logout, (LLONG login), (login))
TALVO_COUNTED(g_client, BOOL, CLIENT_SetOptimizeMode, (int32_t type, void* param), (type, param))
TALVO_COUNTED(g_client, BOOL, CLIENT_SetDeviceMode, (LLONG login, int32_t type, void* value), (login, type, value))
TALVO_COUNTED(g_client, LLONG, CLIENT_StartRealPlay,
              (LLONG login, int32_t channel, void* view, int32_t type, fRealDataCallBackEx data,
               fRealPlayDisConnect disconnect, LLONG user, uint32_t wait),
              (login, channel, view, type, data, disconnect, user, wait))
TALVO_COUNTED(g_client, BOOL, CLIENT_StopRealPlay, (LLONG play), (play))
TALVO_COUNTED(g_client, BOOL, CLIENT_PausePlayBack, (LLONG play, BOOL pause), (play, pause))
TALVO_COUNTED(g_client, BOOL, CLIENT_StopPlayBack, (LLONG play), (play))
TALVO_COUNTED(g_client, LLONG, CLIENT_PlayBackByTimeEx,
              (LLONG login, int32_t channel, NET_TIME* start, NET_TIME* stop, void* view, fDownLoadPosCallBack pos,
               LLONG posUser, fDataCallBack data, LLONG dataUser),
              (login, channel, start, stop, view, pos, posUser, data, dataUser))
TALVO_COUNTED(g_attach, int, PLAY_GetFreePort, (long* port), (port))
TALVO_COUNTED(g_release, int, PLAY_ReleasePort, (long port), (port))
TALVO_COUNTED(g_surface, int, PLAY_SurfaceChange, (long port, void* view), (port, view))

#undef TALVO_COUNTED

namespace {

using namespace Talvo::Mobile;
using Clock = std::chrono::steady_clock;
using talvo::platform::gl::OffscreenView;
using talvo::bench::BarePort;

constexpr int kWindows = 16;
constexpr int kTapRounds = 20;
constexpr int kSplitRounds = 20;
constexpr int kViewWidth = 320;
constexpr int kViewHeight = 240;
constexpr auto kWaitLimit = std::chrono::seconds(20);

double secondsSince(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double>(t1 - t0).count();
}

bool waitFor(const std::function<bool()>& done)
{
    const auto end = Clock::now() + kWaitLimit;
    while (!done()) {
        if (Clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The device: 16 channels of a 320x240 clip at 25 frames per second (a key
// frame every second), sent at real time; every live stream starts at a key
// frame.
// The bare grid has a device of its own: the demo device tells the stream
// sub-connections apart by their number alone, whichever login made them.
talvo::bench::DeviceProcess& device(int which = 0)
{
    static talvo::bench::DeviceProcess d[2];
    static const bool started = [] {
        const std::string clip = talvo::bench::tempClip("player-manager", kViewWidth, kViewHeight, 25, 250);
        if (clip.empty()) return false;
        talvo::demo::DeviceOptions o;
        o.channelCount = kWindows;
        o.mainClip = {clip, kViewWidth, kViewHeight, 25};
        o.subClip = o.mainClip;
        o.livePace = 1.0;
        o.mediaPacketSize = 8192;
        return d[0].start(o) && d[1].start(o);
    }();
    (void)started;
    return d[which];
}

TagLoginDeviceInfo loginInfo(const std::string& id, int which = 0)
{
    TagLoginDeviceInfo d;
    d.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
    d.strDeviceID = id;
    d.strDomain = "127.0.0.1";
    d.strUser = "admin";
    d.strPassword = "admin";
    d.nPort = device(which).port();
    return d;
}

CCamera* camera(const std::string& id, int channel)
{
    auto* c = new CDirectRTCamera;
    c->m_loginInfo = loginInfo(id);
    c->m_channel = channel;
    return c;
}

std::vector<std::unique_ptr<OffscreenView>> makeViews(int n)
{
    std::vector<std::unique_ptr<OffscreenView>> v;
    for (int i = 0; i < n; ++i) v.push_back(std::make_unique<OffscreenView>(kViewWidth, kViewHeight));
    return v;
}

// The grid's listener: the views, when each window first showed a frame, how
// many play and stop results each has had and the bytes it received.
class BenchListener : public IVideoAdapter {
public:
    explicit BenchListener(std::vector<OffscreenView*> views) : m_views(std::move(views)) {}
    void* getWinIndexView(int index) override
    {
        return index >= 0 && index < static_cast<int>(m_views.size()) ? m_views[index] : nullptr;
    }
    void notifyPlay(int) override {}
    void notifyStop(int) override {}
    void onPlayerResult(int index, int result, int source) override
    {
        if (!valid(index)) return;
        if (source == 1) ++stops[index];
        if (source == 0 && result == 1) ++plays[index];
    }
    void onResolutionChanged(int, int, int, bool) override {}
    void onFrameLost(int) override {}
    void onStreamPlayed(int index) override
    {
        if (valid(index)) played[index] = Clock::now().time_since_epoch().count();
    }
    void onRecordStop(int, int) override {}
    void onStreamStartRequest(int) override {}
    void onReceiveData(int index, int length) override
    {
        if (valid(index)) received[index] += length;
    }
    void onPlayFinished(int) override {}
    void onFileTime(int, int64_t, int64_t) override {}
    void onPlayerTime(int, int64_t, bool) override {}
    void onNetworkDisconnected(int) override {}
    void onBadFile(int) override {}

    std::array<std::atomic<Clock::rep>, kWindows> played{};
    std::array<std::atomic<int>, kWindows> stops{};
    std::array<std::atomic<int>, kWindows> plays{};
    std::array<std::atomic<int64_t>, kWindows> received{};

private:
    static bool valid(int index) { return index >= 0 && index < kWindows; }
    std::vector<OffscreenView*> m_views;
};

// Tap to first frame -----------------------------------------------------------

int g_round = 0;

// Ours: playAsync on a window bound to a camera no login knows yet, until
// the listener hears onStreamPlayed; then the window is stopped and emptied.
double tapOurs(PlayerManager& pm, BenchListener& listener)
{
    pm.addCamera(0, camera("tap-ours-" + std::to_string(++g_round), 0));
    listener.played[0] = 0;
    const int stops = listener.stops[0];
    const auto t0 = Clock::now();
    pm.playAsync(0);
    if (!waitFor([&] { return listener.played[0] != 0; })) return -1;
    const double t = secondsSince(t0, Clock::time_point(Clock::duration(listener.played[0].load())));
    pm.stopAsync(0);
    if (!waitFor([&] { return listener.stops[0] > stops; })) return -1;
    pm.removeCamera(0);
    return t;
}

// Bare: the same work on the main thread.
double tapBare(OffscreenView& view)
{
    BarePort p;
    const auto t0 = Clock::now();
    if (!talvo::bench::openBarePort(p, &view)) return -1;
    TagLoginDeviceInfo info = loginInfo("tap-bare-" + std::to_string(++g_round));
    info.useThread = true;
    std::string server;
    LoginHandle login = GetDeviceHandle(info, server);
    LLONG play = 0;
    if (login.handle != 0)
        play = CLIENT_StartRealPlay(login.handle, 0, nullptr, 0, &BarePort::data, nullptr, reinterpret_cast<LLONG>(&p),
                                    10000);
    const bool shown = play != 0 && waitFor([&] { return p.firstFrame != 0; });
    const double t = shown ? secondsSince(t0, Clock::time_point(Clock::duration(p.firstFrame.load()))) : -1;
    if (play != 0) CLIENT_StopRealPlay(play);
    if (login.handle != 0) ReleaseDeviceHandle(login);
    talvo::bench::closeBarePort(p);
    return t;
}

void BM_Pair_TapToFirstFrame(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto views = makeViews(2);
    auto* listener = new BenchListener({views[0].get()});
    PlayerManager pm;
    pm.setWindowListener(listener);
    talvo::bench::PairTimes t;
    for (auto _ : state) {
        // A first round of each, untimed: the engine and the SDK warm.
        if (tapOurs(pm, *listener) < 0 || tapBare(*views[1]) < 0 ||
            !talvo::bench::alternate(
                kTapRounds, [&] { return tapOurs(pm, *listener); }, [&] { return tapBare(*views[1]); }, t)) {
            state.SkipWithError("a window showed no frame");
            break;
        }
    }
    pm.clearCameras();
    const double ours = talvo::bench::medianOf(t.ours), bare = talvo::bench::medianOf(t.theirs);
    state.counters["ours_median_ms"] = ours * 1e3;
    state.counters["bare_median_ms"] = bare * 1e3;
    state.counters["allowed_ms"] = (1.1 * bare + 0.005) * 1e3;
    talvo::bench::printPair("Tap to first frame, one live window", "PlayerManager::playAsync to onStreamPlayed",
                            "bare port + GetDeviceHandle + CLIENT_StartRealPlay to the first displayed frame", t);
    for (const auto* side : {&t.ours, &t.theirs}) {
        std::vector<double> sorted = *side;
        std::sort(sorted.begin(), sorted.end());
        std::printf("  %s, sorted (ms):", side == &t.ours ? "ours" : "bare");
        for (double v : sorted) std::printf(" %.0f", v * 1e3);
        std::printf("\n");
    }
    std::printf("  target: ours median at most 1.1 x bare + 5 ms = %.2f ms; ours %.2f ms -> %s\n",
                (1.1 * bare + 0.005) * 1e3, ours * 1e3, ours <= 1.1 * bare + 0.005 ? "met" : "MISSED");
    std::fflush(stdout);
}

// Split change 16 -> 4 -> 16 -----------------------------------------------------

// The grid as the page model drives it: a split change reaches the manager.
class SplitGrid : public IWindowAdapter {
public:
    explicit SplitGrid(PlayerManager& pm) : m_pm(pm) {}
    bool doMaxCell(int) override { return true; }
    bool doResumeCell(int) override { return true; }
    bool doShowFocusCell(int) override { return true; }
    bool doHideFocusCell(int) override { return true; }
    bool doShowPTZPic(int, int) override { return true; }
    bool doSetToolbarText(int, const char*) override { return true; }
    bool doResetCellPosition(int, int) override { return true; }
    bool doPageChange(int, int, int, int) override { return true; }
    bool onLongClickMoveBegin(int, float, float) override { return true; }
    bool onLongClickMoving(int, float, float) override { return true; }
    bool onLongClickMoveEnd(int, float, float) override { return true; }
    bool onMoveWindowBegin(int) override { return true; }
    bool onSplitNumber(int split, int page, int preSplit, int prePage) override
    {
        m_pm.onChangeSplit(split, page, preSplit, prePage);
        return true;
    }
    bool onSelectWinIndexChange(int, int) override { return true; }
    bool onNomorePage(bool) override { return true; }

private:
    PlayerManager& m_pm;
};

struct Counts {
    int client = 0, attach = 0, release = 0, surface = 0;
    void add()
    {
        client += counted::g_client;
        attach += counted::g_attach;
        release += counted::g_release;
        surface += counted::g_surface;
    }
};

struct SplitTimes {
    talvo::bench::PairTimes wall, cpu;
};

// Wall time of each change alone: ours 16 -> 4, ours 4 -> 16, bare the same.
std::vector<double> g_changeWall[4];

// One split change on the main thread through the page model; its wall and
// CPU time are added to the round's.
void timedSplit(int split, void* page, double& wall, double& cpu)
{
    counted::g_on = true;
    const double c0 = talvo::bench::threadCpuSeconds();
    const auto t0 = Clock::now();
    onPreSetSpllitWindow(split, page);
    onAfterSetSpllitWindow(split, page);
    const auto t1 = Clock::now();
    cpu += talvo::bench::threadCpuSeconds() - c0;
    wall += secondsSince(t0, t1);
    counted::g_on = false;
    g_changeWall[split == kWindows ? 1 : 0].push_back(secondsSince(t0, t1));
}

// Ours: 16 -> 4, wait for the 12 windows left to stop, 4 -> 16, wait for
// the 12 to play and all 16 to receive again. (The demo device stamps every
// frame with one time, and a player reports onStreamPlayed at the first new
// frame time after an attach: a window played again does not report it.)
bool splitOurs(BenchListener& listener, void* page, double& wall, double& cpu, Counts& counts)
{
    wall = cpu = 0;
    int stops[kWindows];
    for (int i = 0; i < kWindows; ++i) stops[i] = listener.stops[i];
    counted::reset();
    timedSplit(4, page, wall, cpu);
    counts.add();
    if (!waitFor([&] {
            for (int i = 4; i < kWindows; ++i)
                if (listener.stops[i] <= stops[i]) return false;
            return true;
        }))
        return false;
    int plays[kWindows];
    int64_t received[kWindows];
    for (int i = 0; i < kWindows; ++i) {
        plays[i] = listener.plays[i];
        received[i] = listener.received[i];
    }
    counted::reset();
    timedSplit(kWindows, page, wall, cpu);
    counts.add();
    const bool playing = waitFor([&] {
        for (int i = 0; i < kWindows; ++i)
            if ((i >= 4 && listener.plays[i] <= plays[i]) || listener.received[i] <= received[i]) return false;
        return true;
    });
    // As long as the bare grid's ports are given to settle.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    return playing;
}

// The engine calls alone: what a player's attach and release make, on 12 of
// 16 bare live ports, and a surface change on the other 4, both ways.
struct BareGrid {
    std::array<BarePort, kWindows> ports;
    std::vector<std::unique_ptr<OffscreenView>> views = makeViews(kWindows);
    LoginHandle login{};
    std::vector<LLONG> plays;

    static void noDecode(long, FRAME_DECODE_INFO*, FRAME_INFO_EX*, void*) {}
    static void noDemux(long, char*, long, void*, void*, void*) {}
    static void noFishEye(long, unsigned char, unsigned short, unsigned short, unsigned short, unsigned int,
                          unsigned int, unsigned char, unsigned char, unsigned char, void*)
    {}

    bool attach(int i)
    {
        BarePort& p = ports[i];
        std::lock_guard<std::mutex> guard(p.lock);
        long port = -1;
        if (!PLAY_GetFreePort(&port)) return false;
        PLAY_SetPlayMethod(port, 240, 0, 2000, 0);
        if (!PLAY_OpenStream(port, nullptr, 0, 2097152)) return false;
        PLAY_SetStreamOpenMode(port, 0);
        PLAY_SetVisibleDecodeCallBack(port, &noDecode, &p);
        PLAY_SetDemuxCallBack(port, &noDemux, &p);
        PLAY_SetFishEyeInfoCallBack(port, &noFishEye, &p);
        if (!PLAY_Play(port, views[i].get())) return false;
        PLAY_CleanScreen(port, 0, 0, 0, 255, 0);
        p.port = port;
        return true;
    }
    void release(int i)
    {
        BarePort& p = ports[i];
        std::lock_guard<std::mutex> guard(p.lock);
        PLAY_SetVisibleDecodeCallBack(p.port, nullptr, nullptr);
        PLAY_SetDemuxCallBack(p.port, nullptr, nullptr);
        PLAY_SetFishEyeInfoCallBack(p.port, nullptr, nullptr);
        PLAY_CleanScreen(p.port, 0, 0, 0, 255, 0);
        PLAY_Stop(p.port);
        PLAY_CloseStream(p.port);
        PLAY_ReleasePort(p.port);
        p.port = -1;
    }
    void surface(int i) { PLAY_SurfaceChange(ports[i].port, views[i].get()); }

    bool open()
    {
        for (int i = 0; i < kWindows; ++i)
            if (!attach(i)) return false;
        TagLoginDeviceInfo info = loginInfo("split-bare", 1);
        std::string server;
        login = GetDeviceHandle(info, server);
        if (login.handle == 0) return false;
        for (int i = 0; i < kWindows; ++i) {
            plays.push_back(CLIENT_StartRealPlay(login.handle, i, nullptr, 0, &BarePort::data, nullptr,
                                                 reinterpret_cast<LLONG>(&ports[i]), 10000));
            if (plays.back() == 0) return false;
        }
        return true;
    }
    void close()
    {
        for (LLONG play : plays)
            if (play != 0) CLIENT_StopRealPlay(play);
        plays.clear();
        if (login.handle != 0) ReleaseDeviceHandle(login);
        for (int i = 0; i < kWindows; ++i)
            if (ports[i].port != -1) release(i);
    }

    bool round(double& wall, double& cpu, Counts& counts)
    {
        wall = cpu = 0;
        bool ok = true;
        for (int way = 0; way < 2; ++way) {
            counted::reset();
            counted::g_on = true;
            const double c0 = talvo::bench::threadCpuSeconds();
            const auto t0 = Clock::now();
            for (int i = 0; i < 4; ++i) surface(i);
            for (int i = 4; i < kWindows; ++i) {
                if (way == 0) release(i);
                else ok = attach(i) && ok;
            }
            const auto t1 = Clock::now();
            cpu += talvo::bench::threadCpuSeconds() - c0;
            wall += secondsSince(t0, t1);
            counted::g_on = false;
            counts.add();
            g_changeWall[2 + way].push_back(secondsSince(t0, t1));
            // The players' streams start again at a key frame; the bare
            // ports, attached to running streams, wait for the next one (a
            // second apart) so that they decode as the players' do.
            std::this_thread::sleep_for(std::chrono::milliseconds(way == 0 ? 100 : 1500));
        }
        return ok;
    }
};

void printSplit(const char* clock, const talvo::bench::PairTimes& t)
{
    const double ours = talvo::bench::medianOf(t.ours), bare = talvo::bench::medianOf(t.theirs);
    talvo::bench::printPair(std::string("Split change 16 -> 4 -> 16, main-thread ") + clock,
                            "page model + PlayerManager::onChangeSplit, both changes",
                            "12 port releases + 12 port attaches + 8 PLAY_SurfaceChange alone", t);
    std::printf("  target: ours median at most 1.3 x bare = %.3f ms; ours %.3f ms -> %s\n", 1.3 * bare * 1e3,
                ours * 1e3, ours <= 1.3 * bare ? "met" : "MISSED");
}

void BM_Pair_SplitChange(benchmark::State& state)
{
    if (device(0).port() == 0 || device(1).port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto views = makeViews(kWindows);
    std::vector<OffscreenView*> raw;
    for (auto& v : views) raw.push_back(v.get());
    auto* listener = new BenchListener(raw);
    PlayerManager pm;
    pm.setWindowListener(listener);
    SplitGrid grid(pm);
    void* page = initVideoWindow(&grid);
    pm.setVideoHandle(page);
    onPreSetSpllitWindow(kWindows, page);
    onAfterSetSpllitWindow(kWindows, page);
    for (int i = 0; i < kWindows; ++i) {
        pm.addCamera(i, camera("split-ours", i));
        addCamera(i, page);
    }
    pm.playCurPageAsync();
    BareGrid bare;
    const auto allPlayed = [&] {
        for (int i = 0; i < kWindows; ++i)
            if (listener->played[i] == 0) return false;
        return true;
    };
    bool ready = bare.open() && waitFor(allPlayed);
    SplitTimes t;
    Counts oursCounts, bareCounts;
    int rounds = 0;
    for (auto _ : state) {
        if (!ready) {
            state.SkipWithError("the 16 windows did not all play");
            break;
        }
        for (int r = 0; r < kSplitRounds && ready; ++r) {
            double ow = 0, oc = 0, bw = 0, bc = 0;
            ready = splitOurs(*listener, page, ow, oc, oursCounts) && bare.round(bw, bc, bareCounts);
            if (!ready) {
                state.SkipWithError("a split change did not settle");
                break;
            }
            t.wall.ours.push_back(ow);
            t.wall.theirs.push_back(bw);
            t.cpu.ours.push_back(oc);
            t.cpu.theirs.push_back(bc);
            ++rounds;
        }
    }
    pm.clearCameras();
    bare.close();
    // The manager's tasks end before the page model goes.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    pm.setVideoHandle(nullptr);
    uninitVideoWindow(page);
    if (rounds == 0) return;
    printSplit("wall time", t.wall);
    printSplit("CPU time", t.cpu);
    std::printf(
        "  per round on the main thread, ours: %.1f port attaches, %.1f port releases, %.1f surface changes, "
        "%.1f CLIENT_ calls; bare: %.1f, %.1f, %.1f, %.1f\n",
        double(oursCounts.attach) / rounds, double(oursCounts.release) / rounds, double(oursCounts.surface) / rounds,
        double(oursCounts.client) / rounds, double(bareCounts.attach) / rounds, double(bareCounts.release) / rounds,
        double(bareCounts.surface) / rounds, double(bareCounts.client) / rounds);
    std::printf(
        "  wall medians per change: ours 16 -> 4 %.1f ms, 4 -> 16 %.1f ms; bare releases %.1f ms, "
        "attaches %.1f ms\n",
        talvo::bench::medianOf(g_changeWall[0]) * 1e3, talvo::bench::medianOf(g_changeWall[1]) * 1e3,
        talvo::bench::medianOf(g_changeWall[2]) * 1e3, talvo::bench::medianOf(g_changeWall[3]) * 1e3);
    std::fflush(stdout);
    state.counters["ours_wall_median_ms"] = talvo::bench::medianOf(t.wall.ours) * 1e3;
    state.counters["bare_wall_median_ms"] = talvo::bench::medianOf(t.wall.theirs) * 1e3;
    state.counters["main_thread_CLIENT_calls"] = oursCounts.client;
}

}  // namespace

BENCHMARK(BM_Pair_TapToFirstFrame)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pair_SplitChange)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
