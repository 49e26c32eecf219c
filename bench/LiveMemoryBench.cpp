// The live page's remembered view.
//
// - Storing it: QXLivePreviewManager::updateMemory with 16 windows of a
//   16-split grid open (one view, 16 entries), timed on the main thread,
//   beside the sqlite3 shell running the same statements (the selection of
//   the old memories, their two deletes, the view's row and its 16 entry
//   rows, with the connection's secure_delete) in one BEGIN IMMEDIATE ...
//   COMMIT on the same database file, alternating in the same run. The
//   shell is timed twice: kept running on the file (as ours keeps its
//   connection), from writing the statements to its input until a marker
//   query after them answers; and as a whole process per round. Targets:
//   ours at most 1.5 x the running shell and under 5 ms. Run with TMPDIR on
//   a memory file system to leave out the disk's flushes.
// - Launching with it: from the start of the database load (devices, then
//   groups, saved views and the remembered view, as a restarted app reads
//   them) through building the live page in a window and its memory button
//   restoring the 16-window view, to all 16 windows having shown a first
//   picture; beside a login (the players' own login path) and 16 direct live starts launched together
//   from 16 waiting threads (each a PLAY_ port into an offscreen view of the
//   cell's size and CLIENT_StartRealPlay into it) to 16 first pictures. Both
//   against one demo device in a child process (16 channels of a 320x180
//   clip at real time); each round of ours loads the device anew, with a new
//   identity and so a login of its own. Target: ours median <= 1.1 x direct
//   median + 50 ms. Also reported: the main thread's longest turn from the
//   tap until the 16 pictures (target: median under 16 ms, p95 under 33 ms).
//   build/release/bench/bench_live_memory
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXWindowMemory.h"
#include "app/live/ControlPanel.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/live/QXLivePreviewViewController.h"
#include "bench/AppBundle.h"
#include "bench/BarePort.h"
#include "bench/BenchSupport.h"
#include "bench/PairRatio.h"
#include "bench/ProcessRun.h"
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
#include "tools/testsupport/MainLoopTurns.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace app = ::talvo::app;
namespace fd = ::talvo::platform::foundation;
namespace ui = ::talvo::platform::ui;
namespace tb = ::talvo::bench;
using Clock = std::chrono::steady_clock;
using talvo::platform::gl::OffscreenView;
using talvo::bench::BarePort;

constexpr int kWindows = 16;
constexpr int kStoreRounds = 30;
constexpr int kLaunchRounds = 10;
constexpr double kWaitSeconds = 30;

// A platform of its own (home, and a bundle of the app's resources, under a
// folder of the run) with the support folder and an empty device database.
struct BenchPlatform {
    explicit BenchPlatform(const std::string& stem) : dir(stem)
    {
        fd::PlatformConfig config;
        config.home = dir.file("home");
        config.bundle = dir.file("App.app");
        talvo::bench::copyAppResources(config.bundle);
        platform = std::make_unique<fd::ScopedPlatform>(config);
        app::QXConfigration::shareInstance().createSupportFolder();
        ok = app::QXDataBaseOperation::shareInstance().createDevicesSQL();
    }
    ~BenchPlatform()
    {
        auto& c = app::QXConfigration::shareInstance();
        for (auto& d : c.pDevicesArray_)
            if (d) d->m_Channels.clear();
        c.pDevicesArray_.clear();
        c.pMemoryFavors_.clear();
        app::QXDataBaseOperation::resetShareInstance();
        fd::MainLoop::settle();
        platform.reset();
    }
    talvo::test::TempDir dir;
    std::unique_ptr<fd::ScopedPlatform> platform;
    bool ok = false;
};

// A device of 16 channels at the address, stored in the database.
std::shared_ptr<app::QXDevice> storedDevice(uint16_t port)
{
    auto d = std::make_shared<app::QXDevice>();
    d->m_szDeviceName = "Demo16";
    d->m_szIP = "127.0.0.1";
    d->m_nPort = port;
    d->m_szUser = "admin";
    d->m_szPassword = "admin";
    d->m_ddnsType = 3;
    for (int i = 0; i < kWindows; ++i) {
        auto ch = std::make_shared<app::QXChannel>();
        ch->m_pDevice = d;
        ch->m_nChannel = i;
        ch->m_szName = "Cam" + std::to_string(i + 1);
        d->m_Channels.push_back(ch);
    }
    if (!app::QXDataBaseOperation::shareInstance().addDevice(d)) return nullptr;
    return d;
}

// --- storing the remembered view ----------------------------------------------------------

// A grid whose windows are never started: only the cameras count here.
class QuietGrid : public Talvo::Mobile::PlayWindow {
public:
    QuietGrid() : PlayWindow(ui::Rect{0, 0, 640, 480}) {}
    void playVideoAsync(int) override {}
    void stopVideoAsync(int) override {}
};

// The shell's script: what updateMemorys runs for one stored memory `oldID`
// replaced by `view` under `newID`, with the statement texts it uses.
std::string storeScript(const app::QXMultiFavor& view, int oldID, int newID)
{
    std::ostringstream s;
    s << "BEGIN IMMEDIATE;\n"
      << "SELECT FAVORID  FROM MULTIFAVOR WHERE TYPE = 2;\n"
      << "DELETE  FROM MULTIFAVOR WHERE FAVORID = " << oldID << ";\n"
      << "DELETE  FROM R_FAVOR_CHANNEL WHERE FAVORID = " << oldID << ";\n"
      << "INSERT INTO MULTIFAVOR (FAVORID ,  NAME  ,WNDMOD, TYPE) VALUES(" << newID << ",''," << view.m_nWndMod
      << ",2);\n";
    for (const auto& member : view.m_pChannels) {
        auto memory = std::dynamic_pointer_cast<app::QXWindowMemory>(member);
        if (!memory || !memory->pChannel) continue;
        s << "INSERT INTO R_FAVOR_CHANNEL (FAVORID ,  DEVICEID , CHANNELID ,WNDID,STREAMTYPE) VALUES(" << newID << ","
          << memory->pChannel->m_pDevice->m_nDeviceID << "," << memory->pChannel->m_nChannel << ","
          << memory->nWindowID << "," << memory->nStreamType << ");\n";
    }
    s << "COMMIT;\n";
    return s.str();
}

// The sqlite3 shell kept running on the file, as ours keeps its connection:
// a script is written to its input followed by a marker query, and timed
// until the marker comes back on its output.
class Shell {
public:
    bool start(const std::string& dbFile)
    {
        int toShell[2], fromShell[2];
        if (::pipe(toShell) != 0) return false;
        if (::pipe(fromShell) != 0) return false;
        m_pid = ::fork();
        if (m_pid < 0) return false;
        if (m_pid == 0) {
            ::dup2(toShell[0], 0);
            ::dup2(fromShell[1], 1);
            ::close(toShell[1]);
            ::close(fromShell[0]);
            ::execlp("sqlite3", "sqlite3", "-batch", dbFile.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(toShell[0]);
        ::close(fromShell[1]);
        m_in = toShell[1];
        m_out = ::fdopen(fromShell[0], "r");
        return m_out != nullptr && run("PRAGMA secure_delete = ON;\n") >= 0;
    }
    ~Shell()
    {
        if (m_in >= 0) ::close(m_in);
        if (m_out) std::fclose(m_out);
        if (m_pid > 0) ::waitpid(m_pid, nullptr, 0);
    }
    // Seconds from writing the script to the marker's return; -1 on failure.
    double run(const std::string& script)
    {
        const std::string marker = "done-" + std::to_string(++m_marks);
        const std::string text = script + "SELECT '" + marker + "';\n";
        const auto t0 = Clock::now();
        for (size_t at = 0; at < text.size();) {
            const ssize_t n = ::write(m_in, text.data() + at, text.size() - at);
            if (n <= 0) return -1;
            at += size_t(n);
        }
        char line[256];
        while (std::fgets(line, sizeof line, m_out))
            if (std::string(line) == marker + "\n") return std::chrono::duration<double>(Clock::now() - t0).count();
        return -1;
    }

private:
    pid_t m_pid = -1;
    int m_in = -1;
    FILE* m_out = nullptr;
    int m_marks = 0;
};

void BM_Pair_UpdateMemory16(benchmark::State& state)
{
    BenchPlatform p("talvo-live-memory");
    auto device = p.ok ? storedDevice(1) : nullptr;
    if (!device) {
        state.SkipWithError("no device database");
        return;
    }
    auto& config = app::QXConfigration::shareInstance();
    config.pDevicesArray_ = {device};
    auto grid = std::make_shared<QuietGrid>();
    grid->setSplitMode(kWindows);
    auto manager = app::QXLivePreviewManager::create();
    manager->setMPlayWindow(grid.get());
    for (int w = 0; w < kWindows; ++w) manager->openVideo_atWindow_streamType(device->m_Channels[size_t(w)], w, 3);
    const std::string dbFile = app::QXDataBaseOperation::databaseFilePath();
    const std::string script = p.dir.file("store.sql");

    // The identifier of the one stored memory, whichever side wrote it last.
    int storedID = 0;
    auto ours = [&] {
        const double t = tb::timed([&] {
            manager->updateMemory();
            return config.pMemoryFavors_.size() == 1;
        });
        if (t >= 0) storedID = config.pMemoryFavors_[0]->m_nFavorID;
        return t;
    };
    auto nextScript = [&] {
        const int newID = storedID + 1000;
        std::string text = storeScript(*config.pMemoryFavors_[0], storedID, newID);
        storedID = newID;
        return text;
    };
    Shell session;
    if (!session.start(dbFile)) {
        state.SkipWithError("no sqlite3 shell");
        return;
    }
    auto shell = [&] { return session.run(nextScript()); };
    auto shellProcess = [&] {
        std::ofstream(script) << "PRAGMA secure_delete = ON;\n" << nextScript();
        return tb::runProcess("sqlite3 -batch " + tb::quoted(dbFile) + " < " + tb::quoted(script) + " >/dev/null")
            .seconds;
    };
    tb::PairTimes t, whole;
    for (auto _ : state) {
        // One untimed round of each: the file's pages and the shell warm.
        if (ours() < 0 || shell() < 0 || !tb::alternate(kStoreRounds, ours, shell, t) ||
            !tb::alternate(kStoreRounds / 3, ours, shellProcess, whole)) {
            state.SkipWithError("a side failed");
            break;
        }
    }
    // The rows a last round of ours left: 1 view, 16 entries.
    auto check = tb::runProcess("sqlite3 -batch " + tb::quoted(dbFile) +
                                " 'SELECT COUNT(*) FROM MULTIFAVOR WHERE TYPE = 2; SELECT COUNT(*) FROM R_FAVOR_CHANNEL "
                                "R JOIN MULTIFAVOR M ON M.FAVORID = R.FAVORID WHERE M.TYPE = 2;'");
    const double ours_ = tb::medianOf(t.ours), theirs = tb::medianOf(t.theirs);
    state.counters["ours_median_ms"] = ours_ * 1e3;
    state.counters["shell_median_ms"] = theirs * 1e3;
    tb::printPair("Storing a 16-window remembered view", "updateMemory on the main thread",
                  "a running sqlite3 shell, the same statements in one transaction, written to it until its answer", t);
    tb::printPair("Storing a 16-window remembered view", "updateMemory on the main thread",
                  "sqlite3 shell, the same statements in one transaction, whole process", whole);
    std::printf("  ours median %.3f ms, running shell median %.3f ms: ratio %.2f (target <= 1.5: %s), under 5 ms: "
                "%s; rows after ours: %s",
                ours_ * 1e3, theirs * 1e3, theirs > 0 ? ours_ / theirs : -1.0,
                theirs > 0 && ours_ <= 1.5 * theirs ? "met" : "MISSED", ours_ < 0.005 ? "met" : "MISSED",
                check.output.c_str());
    std::fflush(stdout);
    grid->clearCameras();
}

// --- launching with it ------------------------------------------------------------------------

Clock::rep nowTicks()
{
    return Clock::now().time_since_epoch().count();
}

double secondsBetween(Clock::time_point t0, Clock::rep t1)
{
    return std::chrono::duration<double>(Clock::time_point(Clock::duration(t1)) - t0).count();
}

std::array<std::atomic<Clock::rep>, kWindows> g_firstShown{};
std::atomic<int> g_shown{0};

void onShown(int index, const FRAME_DECODE_INFO&)
{
    if (index < 0 || index >= kWindows) return;
    Clock::rep none = 0;
    if (g_firstShown[size_t(index)].compare_exchange_strong(none, nowTicks())) ++g_shown;
}

bool turnUntil(const std::function<bool()>& done, double seconds = kWaitSeconds)
{
    const auto end = Clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (Clock::now() > end) return false;
        fd::MainLoop::settle(0.001);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return true;
}

// The live page in a window, as the camera mode shows it.
struct Page {
    Page()
    {
        page = std::make_shared<app::QXLivePreviewViewController>();
        navigation = std::make_shared<ui::NavigationController>(page);
        window = std::make_shared<ui::Window>();
        window->setRootViewController(navigation);
        window->makeKeyAndVisible();
    }
    ~Page()
    {
        if (auto* m = page->getLivemanager()) m->closeAll();
        window->setHidden(true);
        fd::MainLoop::settle();
        window.reset();
        navigation.reset();
        page.reset();
        fd::MainLoop::settle();
    }
    std::shared_ptr<app::QXLivePreviewViewController> page;
    std::shared_ptr<ui::NavigationController> navigation;
    std::shared_ptr<ui::Window> window;
};

// What a restarted app holds before its database is read.
void forgetLoadedLists()
{
    auto& c = app::QXConfigration::shareInstance();
    for (auto& d : c.pDevicesArray_)
        if (d) d->m_Channels.clear();
    c.pDevicesArray_.clear();
    c.pMemoryFavors_.clear();
    c.pMultiFavorsArray_.clear();
    c.pMultiChannelsArray_.clear();
    app::QXDataBaseOperation::resetShareInstance();
}

// Ours on the main thread: the database load, the page built, the memory
// button's tap.
std::vector<double> g_oursLoad, g_oursPage, g_oursTap;
// The main thread's longest turn from the memory button's tap until the 16
// windows showed pictures (the tap's own turn included).
std::vector<double> g_oursStall;
// Of each such turn, the time the main thread ran on a core and the time it
// stood ready while other threads had the cores.
std::vector<double> g_stallOnCore, g_stallReady;

// Ours: the load, the page, the memory button, the 16 first pictures.
double launchOurs(std::pair<int, int>* cellPixels, bool record = true)
{
    forgetLoadedLists();
    for (auto& t : g_firstShown) t = 0;
    g_shown = 0;
    double t = -1;
    {
        const auto t0 = Clock::now();
        auto& db = app::QXDataBaseOperation::shareInstance();
        if (!db.GetDevicesFromSql() || !db.GetChannelRelatedObjectsFromSql()) return -1;
        const auto loaded = Clock::now();
        Page page;
        // The page on screen (its first layout and drawing) before the tap,
        // as a person sees it before tapping.
        talvo::test::MainLoopTurns onScreen;
        onScreen.turn();
        const auto built = Clock::now();
        auto panel = page.page->controlPanel();
        if (!panel || !panel->btnCloseOpen_ || !panel->closeAllState()) {
            std::fprintf(stderr, "launch: the page offers no restore\n");
            return -1;
        }
        talvo::test::MainLoopTurns turns;
        const double tap =
            turns.time([&] { panel->btnCloseOpen_->sendActionsForControlEvents(ui::kControlEventTouchUpInside); });
        const bool shown = turns.turnUntil([] { return g_shown.load() == kWindows; }, kWaitSeconds);
        if (record) {
            g_oursLoad.push_back(std::chrono::duration<double>(loaded - t0).count());
            g_oursPage.push_back(std::chrono::duration<double>(built - loaded).count());
            g_oursTap.push_back(tap);
            g_oursStall.push_back(turns.longest());
            const auto& lengths = turns.lengths();
            const size_t at = size_t(std::max_element(lengths.begin(), lengths.end()) - lengths.begin());
            if (at < lengths.size()) {
                g_stallOnCore.push_back(turns.onCore()[at]);
                g_stallReady.push_back(turns.readyWithoutCore()[at]);
            }
        }
        if (shown) {
            Clock::rep last = 0;
            for (auto& s : g_firstShown) last = std::max(last, s.load());
            t = secondsBetween(t0, last);
        } else {
            std::fprintf(stderr, "launch: %d of 16 windows showed a picture\n", g_shown.load());
        }
        if (cellPixels) {
            auto* grid = page.page->playWindow();
            const ui::Rect area = grid->getPageWindow()->cellAt(0)->getDispalyView()->bounds();
            const double scale = talvo::platform::media::displayScale();
            *cellPixels = {int(std::lround(area.width() * scale)), int(std::lround(area.height() * scale))};
        }
    }
    turnUntil([] { return false; }, 0.5);
    return t;
}

int g_directRound = 0;
std::vector<double> g_directLogin;  // the direct side's login alone

// Direct: a login, then 16 threads that wait for the go and each open a
// port and start their channel's live stream into it.
double launchDirect(uint16_t port, int streamType, std::vector<std::unique_ptr<OffscreenView>>& views)
{
    std::array<BarePort, kWindows> ports;
    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    int ready = 0;
    LLONG login = 0;
    std::vector<std::thread> threads;
    for (int i = 0; i < kWindows; ++i)
        threads.emplace_back([&, i] {
            {
                std::unique_lock<std::mutex> lk(m);
                ++ready;
                cv.notify_all();
                cv.wait(lk, [&] { return go; });
            }
            if (login == 0) return;
            BarePort& p = ports[size_t(i)];
            if (!tb::openBarePort(p, views[size_t(i)].get())) return;
            p.play = CLIENT_StartRealPlay(login, i, nullptr, streamType, &BarePort::data, nullptr,
                                          reinterpret_cast<LLONG>(&p), 10000);
            if (p.play == 0) std::fprintf(stderr, "direct: live start %d failed (%x)\n", i, CLIENT_GetLastError());
        });
    {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return ready == kWindows; });
    }
    const auto t0 = Clock::now();
    // The players' own login path, for a device never logged in before.
    TagLoginDeviceInfo info;
    info.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
    info.strDeviceID = "live-memory-direct-" + std::to_string(++g_directRound);
    info.strDomain = "127.0.0.1";
    info.strUser = "admin";
    info.strPassword = "admin";
    info.nPort = port;
    info.useThread = true;
    std::string server;
    LoginHandle loginHandle = GetDeviceHandle(info, server);
    const LLONG handle = loginHandle.handle;
    g_directLogin.push_back(std::chrono::duration<double>(Clock::now() - t0).count());
    {
        std::lock_guard<std::mutex> lk(m);
        login = handle;
        go = true;
    }
    cv.notify_all();
    const bool shown = handle != 0 && turnUntil([&] {
        for (auto& p : ports)
            if (p.firstFrame == 0) return false;
        return true;
    });
    for (auto& t : threads) t.join();
    double t = -1;
    if (shown) {
        Clock::rep last = 0;
        for (auto& p : ports) last = std::max(last, p.firstFrame.load());
        t = secondsBetween(t0, last);
    } else {
        int started = 0, pictures = 0;
        for (auto& p : ports) started += p.play != 0, pictures += p.firstFrame != 0;
        std::fprintf(stderr, "direct: login %s, %d of 16 started, %d showed a picture\n", handle ? "made" : "failed",
                     started, pictures);
    }
    for (auto& p : ports)
        if (p.play != 0) CLIENT_StopRealPlay(p.play);
    for (auto& p : ports) tb::closeBarePort(p);
    if (handle != 0) ReleaseDeviceHandle(loginHandle);
    turnUntil([] { return false; }, 0.5);
    return t;
}

void BM_Pair_LaunchWithRememberedView16(benchmark::State& state)
{
    const std::string clip = tb::tempClip("live-memory", 320, 180, 25, 250);
    if (clip.empty()) {
        state.SkipWithError("no clip (ffmpeg?)");
        return;
    }
    talvo::demo::DeviceOptions o;
    o.channelCount = kWindows;
    o.mainClip = {clip, 320, 180, 25};
    o.subClip = o.mainClip;
    o.livePace = 1.0;
    o.mediaPacketSize = 8192;
    tb::DeviceProcess device;
    if (!device.start(o)) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    BenchPlatform p("talvo-live-launch");
    auto stored = p.ok ? storedDevice(device.port()) : nullptr;
    if (!stored) {
        state.SkipWithError("no device database");
        return;
    }
    // The remembered view: channel i in window i of a 16-split grid, on the
    // stream the page gives the device's channels.
    const int streamType = app::QXLivePreviewManager::defaultStreamType(*stored->m_Channels[0]);
    {
        auto view = std::make_shared<app::QXMultiFavor>();
        view->m_nType = 3;
        view->m_nWndMod = kWindows;
        for (int i = 0; i < kWindows; ++i) {
            auto entry = std::make_shared<app::QXWindowMemory>();
            entry->pChannel = stored->m_Channels[size_t(i)];
            entry->nWindowID = i;
            entry->nStreamType = streamType;
            view->m_pChannels.push_back(entry);
        }
        app::QXConfigration::shareInstance().pMemoryFavors_ = {view};
        app::QXDataBaseOperation::shareInstance().updateMemorys();
        stored->m_Channels.clear();
    }
    ::CLoginManager::instance();  // the SDK started as the players have it
    Talvo::Mobile::Player::setDecodeTap(&onShown);
    tb::PairTimes t;
    for (auto _ : state) {
        // One untimed round of each: the engine and the SDK warm.
        std::pair<int, int> cell{160, 90};
        if (launchOurs(&cell, false) < 0) {
            state.SkipWithError("the restored windows showed no picture");
            break;
        }
        std::vector<std::unique_ptr<OffscreenView>> views;
        for (int i = 0; i < kWindows; ++i)
            views.push_back(std::make_unique<OffscreenView>(std::max(1, cell.first), std::max(1, cell.second)));
        if (launchDirect(device.port(), streamType, views) < 0 || (g_directLogin.clear(), false) ||
            !tb::alternate(kLaunchRounds, [] { return launchOurs(nullptr); },
                           [&] { return launchDirect(device.port(), streamType, views); }, t)) {
            state.SkipWithError("a launch or a direct start showed no picture");
            break;
        }
    }
    Talvo::Mobile::Player::setDecodeTap(nullptr);
    const double ours = tb::medianOf(t.ours), direct = tb::medianOf(t.theirs);
    const double allowed = 1.1 * direct + 0.050;
    state.counters["ours_median_ms"] = ours * 1e3;
    state.counters["direct_median_ms"] = direct * 1e3;
    state.counters["allowed_ms"] = allowed * 1e3;
    tb::printPair("Launch with a 16-window remembered view",
                  "database load, live page, memory button to 16 first pictures",
                  "login + 16 CLIENT_StartRealPlay + PLAY_ ports launched together to 16 first pictures", t);
    std::printf("  ours median %.1f ms, direct median %.1f ms (its login alone %.1f ms), ours' load %.1f ms, page %.1f ms, memory button's tap %.1f ms; allowed 1.1 x direct + 50 ms "
                "= %.1f ms: %s\n",
                ours * 1e3, direct * 1e3, tb::medianOf(g_directLogin) * 1e3,
                tb::medianOf(g_oursLoad) * 1e3, tb::medianOf(g_oursPage) * 1e3, tb::medianOf(g_oursTap) * 1e3,
                allowed * 1e3,
                ours <= allowed ? "met" : "MISSED");
    const double stall = tb::medianOf(g_oursStall), p95Stall = tb::percentileOf(g_oursStall, 95);
    std::printf("  main thread's longest turn from the tap to the 16 pictures: median %.2f ms, p95 %.2f ms, worst %.2f ms "
                "over %zu restores (target: median < 16 ms, p95 < 33 ms): %s\n",
                stall * 1e3, p95Stall * 1e3,
                g_oursStall.empty() ? -1.0 : *std::max_element(g_oursStall.begin(), g_oursStall.end()) * 1e3,
                g_oursStall.size(), stall >= 0 && stall < 0.016 && p95Stall < 0.033 ? "met" : "MISSED");
    if (talvo::test::MainLoopTurns::haveSchedulerStatistics())
        std::printf("  of those turns, on a core: median %.2f ms, p95 %.2f ms; ready without a core: median %.2f ms, p95 %.2f ms\n",
                    tb::medianOf(g_stallOnCore) * 1e3, tb::percentileOf(g_stallOnCore, 95) * 1e3,
                    tb::medianOf(g_stallReady) * 1e3, tb::percentileOf(g_stallReady, 95) * 1e3);
    std::fflush(stdout);
}

}  // namespace

BENCHMARK(BM_Pair_UpdateMemory16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Pair_LaunchWithRememberedView16)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
