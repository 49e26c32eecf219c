#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/player/Player.h"
#include "components/player/Task.h"
#include "components/player/TaskThreadPool.h"
#include "components/player/tests/FakeAdapter.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Mobile;
using Talvo::Memory::TSharedPtr;

namespace {

// A shared log of what the players did, in the order it happened.
struct CallLog {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> calls;

    // Notifies under the lock: a waiter that saw the call may then destroy
    // the log, the worker no longer touches it.
    void add(const std::string& call)
    {
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back(call);
        changed.notify_all();
    }
    bool waitFor(size_t n, int ms = 3000)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(ms), [&] { return calls.size() >= n; });
    }
    std::vector<std::string> snapshot()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// A player that records the calls the tasks make; play can be held at a gate.
class FakePlayer : public Player {
public:
    FakePlayer(CallLog& log, std::string name, bool async = false) : m_log(log), m_name(std::move(name)), m_async(async)
    {}
    int getPlayerType() override { return 0; }
    bool isAsyncPlayer() override { return m_async; }
    int play() override
    {
        // The gate is taken before the call is logged: a test that sees the
        // call and then lifts the gate for later plays still holds this one.
        std::shared_future<void> gate;
        {
            std::lock_guard<std::mutex> lock(m_gateLock);
            gate = m_gate;
        }
        m_log.add(m_name + ":play");
        if (gate.valid()) gate.wait();
        return 1;
    }
    int stop() override
    {
        m_log.add(m_name + ":stop");
        return 1;
    }
    int seekByTime(int64_t time) override
    {
        m_log.add(m_name + ":seek" + std::to_string(time));
        return 1;
    }
    int pause() override
    {
        m_log.add(m_name + ":pause");
        return 1;
    }
    int resume() override
    {
        m_log.add(m_name + ":resume");
        return 1;
    }
    void holdPlay(std::shared_future<void> gate)
    {
        std::lock_guard<std::mutex> lock(m_gateLock);
        m_gate = std::move(gate);
    }

private:
    CallLog& m_log;
    std::string m_name;
    bool m_async;
    std::mutex m_gateLock;
    std::shared_future<void> m_gate;
};

template <typename T>
Task* task(const TSharedPtr<IPlayer>& player, const std::string& key, void* parameter = nullptr, bool notify = false)
{
    Task* t = new T;
    t->bind(player, key, parameter, notify);
    return t;
}

Task* seek(const TSharedPtr<IPlayer>& player, const std::string& key, int64_t time)
{
    return task<SeekTask>(player, key, new int64_t(time));
}

TaskPoolSettings fast()
{
    TaskPoolSettings s;
    s.idleLimitMs = 60000;
    s.reaperMs = 20;
    return s;
}

}  // namespace

// While the key's worker is busy, queued seeks collapse into the newest; other
// kinds keep their places.
TEST(TaskPoolTest, OutdatedSeeksAreDropped)
{
    const struct {
        const char* name;
        std::vector<std::string> queued;  // after a held play
        std::vector<std::string> ran;
    } cases[] = {
        {"stop play seek seek seek", {"stop", "play", "seek1", "seek2", "seek3"}, {"stop", "play", "seek3"}},
        {"pause between seeks", {"seek1", "pause", "seek2"}, {"pause", "seek2"}},
        {"resume after seeks", {"seek1", "seek2", "resume"}, {"seek2", "resume"}},
    };
    for (const auto& c : cases) {
        CallLog log;
        CTaskThreadPool pool(fast());
        auto* raw = new FakePlayer(log, "p");
        TSharedPtr<IPlayer> player(raw);
        std::promise<void> open;
        raw->holdPlay(open.get_future().share());
        pool.addTask(task<PlayTask>(player, "k"));
        ASSERT_TRUE(log.waitFor(1));
        raw->holdPlay({});
        for (const std::string& q : c.queued) {
            if (q == "stop") pool.addTask(task<StopTask>(player, "k"));
            if (q == "play") pool.addTask(task<PlayTask>(player, "k"));
            if (q == "pause") pool.addTask(task<PauseTask>(player, "k", new bool(false)));
            if (q == "resume") pool.addTask(task<ResumeTask>(player, "k", new bool(false)));
            if (q.rfind("seek", 0) == 0) pool.addTask(seek(player, "k", std::stoi(q.substr(4))));
        }
        open.set_value();
        ASSERT_TRUE(log.waitFor(1 + c.ran.size())) << c.name;
        std::this_thread::sleep_for(std::chrono::milliseconds(30));  // nothing more comes
        std::vector<std::string> expected{"p:play"};
        for (const std::string& r : c.ran) expected.push_back("p:" + r);
        EXPECT_EQ(log.snapshot(), expected) << c.name;
    }
}

TEST(TaskPoolTest, ChoosingWorkers)
{
    CallLog log;
    TaskPoolSettings settings = fast();
    settings.maxThreads = 6;
    CTaskThreadPool pool(settings);
    TSharedPtr<IPlayer> player(new FakePlayer(log, "p"));
    const struct {
        const char* key;
        int owner;
        int threads;
    } steps[] = {
        {"k0", 0, 4}, {"k1", 1, 4}, {"k2", 2, 4}, {"k3", 3, 4},  // the permanent workers first
        {"k4", 4, 5}, {"k5", 5, 6},                              // then new ones up to the limit
        {"k6", 0, 6}, {"k7", 1, 6}, {"k8", 2, 6},                // then the least loaded, lowest id
        {"k0", 0, 6}, {"k6", 0, 6},                              // a known key keeps its worker
    };
    for (const auto& s : steps) {
        pool.addTask(task<StopTask>(player, s.key));
        EXPECT_EQ(pool.ownerOf(s.key), s.owner) << s.key;
        EXPECT_EQ(pool.threadCount(), s.threads) << s.key;
    }
    ASSERT_TRUE(log.waitFor(std::size(steps)));
}

TEST(TaskPoolTest, KeysSharingAWorkerTakeTurns)
{
    CallLog log;
    TaskPoolSettings settings = fast();
    settings.initialThreads = 1;
    settings.maxThreads = 1;
    CTaskThreadPool pool(settings);
    auto* a = new FakePlayer(log, "a");
    TSharedPtr<IPlayer> playerA(a);
    TSharedPtr<IPlayer> playerB(new FakePlayer(log, "b"));
    std::promise<void> open;
    a->holdPlay(open.get_future().share());
    pool.addTask(task<PlayTask>(playerA, "A"));
    ASSERT_TRUE(log.waitFor(1));
    a->holdPlay({});
    for (int i = 1; i <= 3; ++i) {
        pool.addTask(task<PauseTask>(playerA, "A", new bool(false)));
        pool.addTask(task<ResumeTask>(playerB, "B", new bool(false)));
    }
    for (int i = 1; i <= 3; ++i) pool.addTask(task<StopTask>(playerB, "B"));
    open.set_value();
    ASSERT_TRUE(log.waitFor(10));
    EXPECT_EQ(log.snapshot(), (std::vector<std::string>{"a:play", "a:pause", "b:resume", "a:pause", "b:resume",
                                                        "a:pause", "b:resume", "b:stop", "b:stop", "b:stop"}));
}

TEST(TaskPoolTest, RetiredWorkerFreesItsKeys)
{
    CallLog log;
    TaskPoolSettings settings;
    settings.initialThreads = 1;
    settings.maxThreads = 4;
    settings.idleLimitMs = 100;
    settings.reaperMs = 20;
    CTaskThreadPool pool(settings);
    TSharedPtr<IPlayer> player(new FakePlayer(log, "p"));
    pool.addTask(task<StopTask>(player, "permanent"));
    pool.addTask(task<StopTask>(player, "extra"));
    EXPECT_EQ(pool.ownerOf("extra"), 1);
    ASSERT_TRUE(log.waitFor(2));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (pool.threadCount() != 1 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(pool.threadCount(), 1);
    EXPECT_EQ(pool.ownerOf("extra"), -1);
    EXPECT_EQ(pool.ownerOf("permanent"), 0);  // permanent workers keep their keys
    pool.addTask(task<StopTask>(player, "extra"));
    EXPECT_EQ(pool.ownerOf("extra"), 2);
    EXPECT_TRUE(log.waitFor(3));
}

// A worker that is running or holding tasks is never retired, however short
// the idle limit: its queued tasks all run.
TEST(TaskPoolTest, BusyWorkerIsNotRetired)
{
    CallLog log;
    TaskPoolSettings settings;
    settings.initialThreads = 1;
    settings.maxThreads = 2;
    settings.idleLimitMs = 20;
    settings.reaperMs = 5;
    CTaskThreadPool pool(settings);
    TSharedPtr<IPlayer> player(new FakePlayer(log, "p"));
    pool.addTask(task<StopTask>(player, "first"));
    for (int round = 0; round < 5; ++round) {
        auto* held = new FakePlayer(log, "h");
        TSharedPtr<IPlayer> heldPlayer(held);
        std::promise<void> open;
        held->holdPlay(open.get_future().share());
        const size_t before = log.snapshot().size();
        pool.addTask(task<PlayTask>(heldPlayer, "extra"));
        ASSERT_TRUE(log.waitFor(before + 1));
        pool.addTask(task<StopTask>(heldPlayer, "extra"));
        std::this_thread::sleep_for(std::chrono::milliseconds(60));  // several reaper looks while it runs
        open.set_value();
        EXPECT_TRUE(log.waitFor(before + 2)) << "the stop queued behind a running task was lost";
        std::this_thread::sleep_for(std::chrono::milliseconds(40));  // now idle: retired
    }
}

TEST(TaskPoolTest, ResultsReachTheListenerOnlyWhenAsked)
{
    const struct {
        bool notify;
        bool listener;
        bool async;
        int expected;
    } cases[] = {
        {true, true, false, 1},
        {false, true, false, 0},
        {true, false, false, 0},
        {true, true, true, 0},
    };
    CTaskThreadPool pool(fast());
    for (const auto& c : cases) {
        CallLog log;
        playertest::RecordingAdapter adapter;
        auto* raw = new FakePlayer(log, "p", c.async);
        raw->setIndex(7);
        if (c.listener) raw->setListener(&adapter);
        TSharedPtr<IPlayer> player(raw);
        pool.addTask(task<SeekTask>(player, "n", new int64_t(5), c.notify));
        ASSERT_TRUE(log.waitFor(1));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        EXPECT_EQ(adapter.results.load(), c.expected);
        if (c.expected == 1) EXPECT_EQ(adapter.events().front(), "result 7 1 4");
        EXPECT_EQ(raw->getPlayerStatus(), PLAYER_PLAYING);
        raw->removeListenerIfExist();
    }
}

// The listener can be removed while results are being reported.
TEST(TaskPoolTest, ListenerRemovedWhileResultsArrive)
{
    CallLog log;
    CTaskThreadPool pool(fast());
    auto* raw = new FakePlayer(log, "p");
    TSharedPtr<IPlayer> player(raw);
    for (int round = 0; round < 50; ++round) {
        auto adapter = std::make_unique<playertest::RecordingAdapter>();
        raw->setListener(adapter.get());
        pool.addTask(task<StopTask>(player, "r", nullptr, true));
        std::this_thread::sleep_for(std::chrono::microseconds(50 * (round % 7)));
        raw->removeListenerIfExist();
        adapter.reset();
    }
    EXPECT_TRUE(log.waitFor(50));
}

// A task queued for an idle worker wakes it: the worker's idle poll is
// longer than the test, so the task runs only when it is woken.
TEST(TaskPoolTest, IdleWorkerStartsAQueuedTaskAtOnce)
{
    // The worker of a key, as seen from a task it runs.
    class WorkerPlayer : public FakePlayer {
    public:
        using FakePlayer::FakePlayer;
        std::atomic<int> worker{0};
        int play() override
        {
            worker = talvo::test::currentThreadId();
            return FakePlayer::play();
        }
    };
    CallLog log;
    TaskPoolSettings settings = fast();
    settings.idleTickMs = 3600000;
    CTaskThreadPool pool(settings);
    auto* raw = new WorkerPlayer(log, "p");
    TSharedPtr<IPlayer> player(raw);
    pool.addTask(task<PlayTask>(player, "quick"));
    ASSERT_TRUE(log.waitFor(1, 30000)) << "the first task did not run";
    // Its worker back in its idle wait, the next task of the key comes.
    ASSERT_TRUE(talvo::test::waitUntilAsleep(raw->worker.load(), std::chrono::seconds(30)));
    pool.addTask(task<StopTask>(player, "quick"));
    EXPECT_TRUE(log.waitFor(2, 30000)) << "the idle worker was not woken by the task queued for it";
}
