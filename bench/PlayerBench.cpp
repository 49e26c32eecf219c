// The player component beside bare loops, in one run:
// - task dispatch: the time from addTask on one thread to the task's work
//   starting on a task thread, against a condition variable that wakes a
//   waiting thread, with the same number of hand-offs spaced alike (p50 and
//   p99 in microseconds);
// - sixteen live players fed by the demo device (in a child process, at real
//   time) against sixteen bare CLIENT_StartRealPlay -> PLAY_InputData loops
//   on ports opened the same way and the same offscreen views: client CPU
//   microseconds per MB received.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bench/BenchSupport.h"
#include "components/player/Camera.h"
#include "components/player/DirectPlayers.h"
#include "components/player/IVideoAdapter.h"
#include "components/player/Player.h"
#include "components/player/Task.h"
#include "components/player/TaskThreadPool.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/gl/ReadbackView.h"

namespace {

using namespace Talvo::Mobile;
using Clock = std::chrono::steady_clock;

// Five iterations of 400 hand-offs give 2000 samples, and the 500 microsecond pauses alone take at
// least 0.2 s of each iteration.
constexpr int kHandOffs = 400;
constexpr auto kSpacing = std::chrono::microseconds(500);

struct Samples {
    std::vector<double> us;
    // Sorts the samples in place and picks by index: of 2000 samples, p50 is us[1000] and p99 is
    // us[1980]. The empty case must return first, as index 0 would already be out of range.
    void report(benchmark::State& state)
    {
        std::sort(us.begin(), us.end());
        if (us.empty()) return;
        state.counters["p50_us"] = us[us.size() / 2];
        state.counters["p99_us"] = us[us.size() * 99 / 100];
    }
};

// A player whose play records when the task thread reached it.
class StampPlayer : public Player {
public:
    int getPlayerType() override { return 0; }
    int play() override
    {
        // The release store pairs with the acquire load in BM_TaskDispatch's loop. The stamp is
        // taken first thing in play, so it marks the start of the work and not its end.
        started.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        return 1;
    }
    int stop() override { return 1; }
    // Ticks of the steady clock; 0 means that play has not been reached since the last reset.
    std::atomic<Clock::rep> started{0};
};

void BM_TaskDispatch(benchmark::State& state)
{
    CTaskThreadPool pool;
    // Kept beside the shared pointer because started belongs to StampPlayer and not to the IPlayer
    // interface. It is used only while player is in scope.
    auto* raw = new StampPlayer;
    Talvo::Memory::TSharedPtr<IPlayer> player(raw);
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < kHandOffs; ++i) {
            std::this_thread::sleep_for(kSpacing);  // the worker is idle again
            // Must come before addTask: a reset after it could wipe out a stamp already written,
            // and the loop below would spin forever.
            raw->started = 0;
            auto* task = new PlayTask;
            task->bind(player, "bench-key", nullptr, false);
            // Taken after the task is made and bound, so that work stays out of the figure, while
            // the cost of addTask itself is in it.
            const auto sent = Clock::now();
            pool.addTask(task);
            Clock::rep started = 0;
            while ((started = raw->started.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
            // Both values count from the same clock's epoch, so they can be subtracted across
            // threads. With nanosecond ticks, 5012500 - 5000000 = 12500 becomes 12.5 microseconds.
            samples.us.push_back(
                std::chrono::duration<double, std::micro>(Clock::duration(started) - sent.time_since_epoch()).count());
        }
    }
    samples.report(state);
}

void BM_BareHandOff(benchmark::State& state)
{
    std::mutex m;
    std::condition_variable cv;
    // Both flags are read and written only under m. The stamp is atomic instead, because the
    // measuring thread polls it without the lock.
    bool posted = false, quit = false;
    std::atomic<Clock::rep> started{0};
    std::thread worker([&] {
        std::unique_lock<std::mutex> lock(m);
        for (;;) {
            // The predicate covers a post made before the worker is back in the wait, as well as
            // spurious wake-ups. The wait gives up m while it blocks; without that the poster
            // could not set posted.
            cv.wait(lock, [&] { return posted || quit; });
            if (quit) return;
            posted = false;
            started.store(Clock::now().time_since_epoch().count(), std::memory_order_release);
        }
    });
    Samples samples;
    for (auto _ : state) {
        for (int i = 0; i < kHandOffs; ++i) {
            std::this_thread::sleep_for(kSpacing);
            // Cleared before the post for the same reason as in BM_TaskDispatch: the worker's
            // stamp must not be overwritten.
            started = 0;
            const auto sent = Clock::now();
            {
                // The inner scope drops the lock before notify_one, so the woken worker does not
                // run straight into a mutex still held here.
                std::lock_guard<std::mutex> lock(m);
                posted = true;
            }
            cv.notify_one();
            Clock::rep s = 0;
            while ((s = started.load(std::memory_order_acquire)) == 0) std::this_thread::yield();
            samples.us.push_back(
                std::chrono::duration<double, std::micro>(Clock::duration(s) - sent.time_since_epoch()).count());
        }
    }
    {
        // Set under the lock so that the change cannot fall between the worker's predicate check
        // and its sleep. The notification would then be lost and join would never return.
        std::lock_guard<std::mutex> lock(m);
        quit = true;
    }
    cv.notify_one();
    worker.join();
    samples.report(state);
}

// Sixteen live streams ------------------------------------------------------------

constexpr int kStreams = 16;
constexpr double kWindowSeconds = 3.0;

// The device starts on the first call and is shared by both live benchmarks. The start result is
// not passed on, so callers test for port 0 instead.
talvo::bench::DeviceProcess& device()
{
    static talvo::bench::DeviceProcess d;
    static const bool started = talvo::bench::startLiveDevice(d, "player16", kStreams, 1.0);
    (void)started;
    return d;
}

// Made once, on first use, and shared by both live benchmarks, so stream i draws to the same view
// in each. The entries are owned through pointers held for the rest of the process.
std::vector<std::unique_ptr<talvo::platform::gl::OffscreenView>>& views()
{
    static std::vector<std::unique_ptr<talvo::platform::gl::OffscreenView>> v = [] {
        std::vector<std::unique_ptr<talvo::platform::gl::OffscreenView>> made;
        for (int i = 0; i < kStreams; ++i) made.push_back(std::make_unique<talvo::platform::gl::OffscreenView>(640, 360));
        return made;
    }();
    return v;
}

// Counts what the players receive.
class CountingAdapter : public IVideoAdapter {
public:
    // Only a reference is kept, so the counter has to outlive the adapter.
    explicit CountingAdapter(std::atomic<uint64_t>& bytes) : m_bytes(bytes) {}
    // No view is offered here, as BM_LivePlayers gives each player its view through attachWindow.
    void* getWinIndexView(int) override { return nullptr; }
    void notifyPlay(int) override {}
    void notifyStop(int) override {}
    void onPlayerResult(int, int, int) override {}
    void onResolutionChanged(int, int, int, bool) override {}
    void onFrameLost(int) override {}
    void onStreamPlayed(int) override {}
    void onRecordStop(int, int) override {}
    void onStreamStartRequest(int) override {}
    // One counter serves all sixteen players, whatever the index. Relaxed order is enough because
    // only the sum matters.
    void onReceiveData(int, int length) override { m_bytes.fetch_add(length, std::memory_order_relaxed); }
    void onPlayFinished(int) override {}
    void onFileTime(int, int64_t, int64_t) override {}
    void onPlayerTime(int, int64_t, bool) override {}
    void onNetworkDisconnected(int) override {}
    void onBadFile(int) override {}

private:
    std::atomic<uint64_t>& m_bytes;
};

void BM_LivePlayers(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    // The order of these declarations matters: locals are destroyed in reverse, so the players go
    // first, while the adapter they were given and its counter still exist.
    std::atomic<uint64_t> bytes{0};
    CountingAdapter adapter(bytes);
    std::vector<std::unique_ptr<DirectRTPlayer>> players;
    bool ready = true;
    for (int i = 0; i < kStreams; ++i) {
        auto* camera = new CDirectRTCamera;
        camera->m_channel = i;
        camera->m_loginInfo.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
        camera->m_loginInfo.strDeviceID = "bench-player16";
        camera->m_loginInfo.strDomain = "127.0.0.1";
        camera->m_loginInfo.strUser = "admin";
        camera->m_loginInfo.strPassword = "admin";
        camera->m_loginInfo.nPort = device().port();
        auto player = std::make_unique<DirectRTPlayer>();
        player->setListener(&adapter);
        player->setIndex(i);
        player->setCamera(camera);
        player->attachWindow(views()[i].get());
        // After the first failure the short circuit keeps the remaining players from being
        // started. They are still created and stored, so the loop after the measurement stops and
        // detaches them as well.
        ready = ready && player->play() == 1;
        players.push_back(std::move(player));
    }
    const talvo::bench::Throughput t = talvo::bench::measureStreams(state, bytes, ready, kWindowSeconds);
    for (auto& player : players) {
        player->stop();
        player->detachWindow();
    }
    talvo::bench::reportThroughput(state, t);
}

// State of one bare stream, found again by the data callback through the user value. A port of -1
// marks an entry that never got one, which the teardown skips.
struct BarePort {
    long port = -1;
    std::atomic<uint64_t>* bytes = nullptr;
    static void data(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, int32_t, LLONG user)
    {
        auto* p = reinterpret_cast<BarePort*>(user);
        // Only data of type 0 is counted and fed to the port. The bytes are counted before
        // PLAY_InputData, whose result is ignored, so the figure is bytes received and not bytes
        // accepted.
        if (type != 0) return;
        p->bytes->fetch_add(size, std::memory_order_relaxed);
        PLAY_InputData(p->port, buffer, size);
    }
};

void BM_BareLoops(benchmark::State& state)
{
    if (device().port() == 0) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    CLoginManager::instance();  // the SDK started as the players have it
    int error = 0;
    const LLONG login = CLIENT_LoginEx2("127.0.0.1", device().port(), "admin", "admin", EM_LOGIN_SPEC_CAP_MOBILE,
                                       nullptr, nullptr, &error);
    std::atomic<uint64_t> bytes{0};
    // Sized once and never grown: each stream's callback holds the address of its element, and a
    // reallocation would leave those addresses dangling.
    std::vector<BarePort> ports(kStreams);
    std::vector<LLONG> plays;
    bool ready = login != 0;
    for (int i = 0; i < kStreams && ready; ++i) {
        BarePort& p = ports[i];
        p.bytes = &bytes;
        ready = PLAY_GetFreePort(&p.port) == 1;
        if (!ready) break;
        PLAY_SetPlayMethod(p.port, 240, 0, 2000, 0);
        PLAY_OpenStream(p.port, nullptr, 0, 2097152);
        PLAY_SetStreamOpenMode(p.port, 0);
        // The port is already playing on its view before the stream is requested, so the first
        // data callback finds a valid port number in p.
        PLAY_Play(p.port, views()[i].get());
        const LLONG play = CLIENT_StartRealPlay(login, i, nullptr, 0, &BarePort::data, nullptr,
                                                reinterpret_cast<LLONG>(&p), 10000);
        ready = play != 0;
        // Stored even when it is 0, the value that ends the loop through ready; the stop loop
        // below passes over it.
        plays.push_back(play);
    }
    const talvo::bench::Throughput t = talvo::bench::measureStreams(state, bytes, ready, kWindowSeconds);
    // Streams are stopped before their ports are released, because the data callback feeds the
    // port for as long as the stream runs.
    for (LLONG play : plays)
        if (play != 0) CLIENT_StopRealPlay(play);
    for (BarePort& p : ports) {
        if (p.port == -1) continue;
        PLAY_Stop(p.port);
        PLAY_CloseStream(p.port);
        PLAY_ReleasePort(p.port);
    }
    if (login != 0) CLIENT_Logout(login);
    talvo::bench::reportThroughput(state, t);
}

}  // namespace

// The iteration count is fixed, so the library does not choose it from the measured time. Wall
// time is used because much of the work is done on other threads.
BENCHMARK(BM_LivePlayers)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareLoops)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TaskDispatch)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareHandOff)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
