// The window binder: a player's attach and detach run on the binder's own
// worker in the order asked, whichever player and view; the caller never
// waits for them (one that waits for a player's work runs it); a player's
// device work waits for its bind work; the manager's async calls leave the
// binding to the binder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "ManagerFakes.h"
#include "components/player/Task.h"
#include "components/player/WindowAdapter.h"
#include "components/player/WindowBinder.h"

using namespace Talvo::Mobile;

namespace bindertest {

using namespace managertest;
using Clock = std::chrono::steady_clock;

// A gate the fake players' bind calls can be held at.
class Gate {
public:
    void close()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = false;
    }
    void open()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_open = true;
        }
        m_cv.notify_all();
    }
    // While closed, lets `n` more calls through.
    void allow(int n)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_allowed += n;
        }
        m_cv.notify_all();
    }
    void pass()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waiting;
        m_cv.notify_all();
        m_cv.wait(lock, [&] { return m_open || m_allowed > 0; });
        if (!m_open) --m_allowed;
        --m_waiting;
    }
    // Until `n` wait at the gate (false after 10 s).
    bool someoneWaits(int n = 1)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_waiting >= n; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = true;
    int m_allowed = 0;
    int m_waiting = 0;
};

// A fake player whose bind calls record the thread they ran on and can be
// held at a gate.
class BindPlayer : public FakePlayer {
public:
    BindPlayer(Log* log, Gate* gate) : FakePlayer(log), m_gate(gate) {}
    void attachWindow(void* view) override
    {
        m_gate->pass();
        bindThread = std::this_thread::get_id();
        FakePlayer::attachWindow(view);
    }
    void detachWindow() override
    {
        m_gate->pass();
        bindThread = std::this_thread::get_id();
        FakePlayer::detachWindow();
    }
    std::atomic<std::thread::id> bindThread{};

private:
    Gate* m_gate;
};

std::string joinedOf(Log& log)
{
    std::lock_guard<std::mutex> lock(logMutex());
    std::string out;
    for (const auto& s : log) out += (out.empty() ? "" : " | ") + s;
    log.clear();
    return out;
}

WindowBinder::PlayerPtr makePlayer(Log* log, Gate* gate, int index)
{
    auto* p = new BindPlayer(log, gate);
    p->setIndex(index);
    return WindowBinder::PlayerPtr(p);
}

TEST(WindowBinderTest, BindWorkRunsOffTheCallersThreadInTheOrderAskedAcrossPlayers)
{
    Log log;
    Gate gate;
    auto& binder = WindowBinder::instance();
    auto old = makePlayer(&log, &gate, 0);
    auto fresh = makePlayer(&log, &gate, 16);
    int cell = 0;
    binder.attach(old, &cell);
    binder.flush();
    joinedOf(log);
    // Held at the first step: every call still returns at once.
    gate.close();
    const auto t0 = Clock::now();
    binder.detach(old);
    binder.attach(fresh, &cell);
    binder.detach(fresh);
    binder.attach(old, &cell);
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2)) << "a bind call waited for the bind work";
    ASSERT_TRUE(gate.someoneWaits());
    EXPECT_TRUE(binder.busy(old.get()));
    EXPECT_TRUE(binder.busy(fresh.get()));
    EXPECT_FALSE(binder.waitFor(fresh.get(), 50));
    gate.open();
    binder.flush();
    EXPECT_FALSE(binder.busy(old.get()));
    EXPECT_FALSE(binder.busy(fresh.get()));
    EXPECT_TRUE(binder.waitFor(old.get(), 0));
    // One view shared by two windows, as a grid's cell is by its pages: each
    // detach from it ends before the next attach to it.
    EXPECT_EQ(joinedOf(log), "0:detach | 16:detach | 16:attach | 16:detach | 0:detach | 0:attach");
    EXPECT_NE(static_cast<BindPlayer*>(old.get())->bindThread.load(), std::this_thread::get_id());
}

TEST(WindowBinderTest, WorkOnOtherViewsRunsBesideHeldWorkAndWorkOnTheSameViewWaits)
{
    Log log;
    Gate held, free;
    auto& binder = WindowBinder::instance();
    auto leaving = makePlayer(&log, &held, 0);
    auto elsewhere = makePlayer(&log, &free, 5);
    auto coming = makePlayer(&log, &free, 16);
    int cell0 = 0, cell5 = 0;
    binder.attach(leaving, &cell0);
    binder.flush();
    joinedOf(log);
    held.close();
    binder.detach(leaving);
    ASSERT_TRUE(held.someoneWaits());
    binder.attach(elsewhere, &cell5);
    binder.attach(coming, &cell0);
    EXPECT_TRUE(binder.waitFor(elsewhere.get(), 10000)) << "work on another view waited for the held one";
    EXPECT_FALSE(binder.waitFor(coming.get(), 100)) << "an attach to the cell ran before its detach";
    EXPECT_EQ(joinedOf(log), "5:detach | 5:attach");
    held.open();
    binder.flush();
    EXPECT_EQ(joinedOf(log), "0:detach | 16:detach | 16:attach");
}

TEST(WindowBinderTest, APlayersTaskWaitsForItsBindWorkAndAnotherPlayersDoesNot)
{
    Log log;
    Gate held, free;
    auto& binder = WindowBinder::instance();
    auto slow = makePlayer(&log, &held, 1);
    auto other = makePlayer(&log, &free, 2);
    int cell = 0;
    binder.attach(other, &cell);
    binder.flush();
    joinedOf(log);
    held.close();
    binder.attach(slow, &cell);
    ASSERT_TRUE(held.someoneWaits());
    // The held player's play waits on a task thread; the other player's
    // task (its bind work done) runs meanwhile.
    auto slowPlay = std::async(std::launch::async, [&] {
        PlayTask task;
        task.bind(slow, "slow", nullptr, false);
        task.execute();
    });
    {
        PlayTask task;
        task.bind(other, "other", nullptr, false);
        task.execute();
    }
    EXPECT_EQ(slowPlay.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    EXPECT_EQ(joinedOf(log), "2:play");
    held.open();
    slowPlay.get();
    EXPECT_EQ(joinedOf(log), "1:detach | 1:attach | 1:play");
    EXPECT_EQ(slow->getPlayerStatus(), PLAYER_PLAYING);
}

// A task's device work starts on its bound port however long the binding
// runs (a process's first renders took over half a minute on a loaded
// machine): not after the synchronous callers' bound, on a port not yet
// there.
TEST(WindowBinderTest, ATaskWaitsForItsBindWorkPastTheCallersBound)
{
    Log log;
    Gate gate;
    auto& binder = WindowBinder::instance();
    auto player = makePlayer(&log, &gate, 1);
    int cell = 0;
    gate.close();
    binder.attach(player, &cell);
    ASSERT_TRUE(gate.someoneWaits());
    gate.allow(1);  // the detach before the attach
    ASSERT_TRUE(gate.someoneWaits());
    auto played = std::async(std::launch::async, [&] {
        PlayTask task;
        task.bind(player, "slow", nullptr, false);
        task.execute();
    });
    EXPECT_EQ(played.wait_for(std::chrono::milliseconds(WindowBinder::kWaitMs + 1000)), std::future_status::timeout)
        << "the play started while its port was still being bound";
    gate.open();
    played.get();
    EXPECT_EQ(joinedOf(log), "1:detach | 1:attach | 1:play");
}

// Bind work that never ends (an engine call stuck on the player's port):
// past the task's bound the play gives up, without device work, in a
// failure the window's listener hears, the player marked failed; a stop
// still closes the stream. The work's late end changes neither.
TEST(WindowBinderTest, AStuckBindEndsTheTaskInAFailureAfterTheBound)
{
    struct RestoreBound {
        ~RestoreBound() { WindowBinder::setTaskWaitMs(WindowBinder::kTaskWaitMs); }
    } restore;
    WindowBinder::setTaskWaitMs(300);
    Log log;
    Gate gate;
    LogListener listener(&log);
    auto& binder = WindowBinder::instance();
    auto player = makePlayer(&log, &gate, 1);
    player->setListener(&listener);
    int cell = 0;
    gate.close();
    binder.attach(player, &cell);
    ASSERT_TRUE(gate.someoneWaits());
    gate.allow(1);  // the detach before the attach
    ASSERT_TRUE(gate.someoneWaits());
    auto run = [&](Task* task) {
        auto done = std::async(std::launch::async, [&] {
            task->bind(player, "stuck", nullptr, true);
            task->execute();
        });
        const bool ended = done.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
        if (!ended) gate.open();  // let it end, to fail rather than hang
        done.get();
        return ended;
    };
    PlayTask play;
    EXPECT_TRUE(run(&play)) << "the play waited for its stuck bind work without end";
    EXPECT_EQ(joinedOf(log), "1:detach | result 1 -1 0");
    EXPECT_EQ(player->getPlayerStatus(), PLAYER_FAILED);
    StopTask stop;
    EXPECT_TRUE(run(&stop));
    EXPECT_EQ(joinedOf(log), "1:stop | result 1 1 1");
    EXPECT_EQ(player->getPlayerStatus(), PLAYER_STOPPED);
    gate.open();
    binder.flush();
    EXPECT_EQ(joinedOf(log), "1:attach");
    player->removeListenerIfExist();
}

// A task waits for the bind work asked before it, not for work asked after
// it: flips asked one after another keep each start on the attach asked
// with it.
TEST(WindowBinderTest, ATaskDoesNotWaitForBindWorkAskedAfterIt)
{
    Log log;
    Gate gate;
    auto& binder = WindowBinder::instance();
    auto player = makePlayer(&log, &gate, 1);
    int cell = 0;
    gate.close();
    binder.attach(player, &cell);
    PlayTask play;
    play.bind(player, "flips", nullptr, false);
    binder.detach(player);  // the next flip's, asked after the play
    gate.allow(2);          // the attach's detach and attach calls
    auto done = std::async(std::launch::async, [&] { play.execute(); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(10)), std::future_status::ready)
        << "the play waited for the detach asked after it";
    EXPECT_EQ(joinedOf(log), "1:detach | 1:attach | 1:play");
    gate.open();
    binder.flush();
    EXPECT_EQ(joinedOf(log), "1:detach");
}

// A synchronous start waits for its player's attach: the waiting thread runs
// it itself, even while every worker is held by other work.
TEST(WindowBinderTest, ACallerWaitingForAPlayersWorkRunsItWhenNothingHoldsItBack)
{
    Log log;
    Gate held, free;
    auto& binder = WindowBinder::instance();
    std::vector<WindowBinder::PlayerPtr> others;
    std::vector<int> cells(WindowBinder::kWorkers);
    for (int i = 0; i < WindowBinder::kWorkers; ++i) others.push_back(makePlayer(&log, &held, i));
    auto player = makePlayer(&log, &free, 16);
    // The binder knows each player's view by its address, which a player of
    // an earlier test may have had: each starts detached.
    for (const auto& p : others) binder.detach(p);
    binder.detach(player);
    binder.flush();
    joinedOf(log);
    held.close();
    // The held work goes on, whatever the assertions below say.
    struct Release {
        Gate& gate;
        ~Release()
        {
            gate.open();
            WindowBinder::instance().flush();
        }
    } release{held};
    for (int i = 0; i < WindowBinder::kWorkers; ++i) binder.attach(others[size_t(i)], &cells[size_t(i)]);
    ASSERT_TRUE(held.someoneWaits(WindowBinder::kWorkers));
    int cell = 0;
    binder.attach(player, &cell);
    EXPECT_TRUE(binder.waitFor(player.get(), 10000)) << "the wait depended on a free worker";
    EXPECT_EQ(static_cast<BindPlayer*>(player.get())->bindThread.load(), std::this_thread::get_id());
    EXPECT_EQ(joinedOf(log), "16:detach | 16:attach");
    // Once the work is done the caller is no bind work any more: the status
    // it sets counts again.
    EXPECT_FALSE(WindowBinder::binding());
}

TEST(WindowBinderTest, TheLastReferenceMayBeTheBindWorks)
{
    Log log;
    Gate gate;
    auto& binder = WindowBinder::instance();
    int cameras = 0;
    {
        auto p = makePlayer(&log, &gate, 3);
        p->setCamera(new FakeCamera(CAMERA_DIRECT_RT, "cam3", &cameras));
        gate.close();
        binder.detach(p);
        ASSERT_TRUE(gate.someoneWaits());
    }
    EXPECT_EQ(cameras, 1) << "the queued work keeps the player";
    gate.open();
    binder.flush();
    EXPECT_EQ(cameras, 0);
    EXPECT_EQ(joinedOf(log), "3:detach");
}

// The manager with the real binder: the async calls return while the bind
// work is held, the windows show opening or stopped at once, and the play
// task runs on the port attached before it.
class BinderManager : public TestManager {
public:
    explicit BinderManager(Log* log, Gate* gate) : TestManager(log), m_log(log), m_gate(gate) { realBinder = true; }

protected:
    IPlayer* createPlayer(CCamera* camera, int index) override
    {
        auto* p = new BindPlayer(m_log, m_gate);
        PlayerFactory::configure(p, camera, listener(), networkWait(), index);
        made[index] = p;
        return p;
    }

private:
    Log* m_log;
    Gate* m_gate;
};

TEST(WindowBinderTest, TheManagersPageChangeAsksAndReturnsWhileTheBindingIsHeld)
{
    Log log;
    Gate gate;
    int alive = 0;
    void* page = initVideoWindow(nullptr);
    {
        BinderManager manager(&log, &gate);
        manager.setVideoHandle(page);
        manager.setWindowListener(new LogListener(&log));
        onPreSetSpllitWindow(4, page);
        for (int i = 0; i < 8; ++i) {
            manager.addCamera(i, new FakeCamera(CAMERA_DIRECT_RT, "cam" + std::to_string(i), &alive));
            addCamera(i, page);
        }
        for (int w = 0; w < 4; ++w) manager.playAsync(w);
        manager.runTasks();
        WindowBinder::instance().flush();
        joinedOf(log);

        gate.close();
        const auto t0 = Clock::now();
        manager.onChangePage(1, 0, 0);
        EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2)) << "the page change waited for the bind work";
        ASSERT_TRUE(gate.someoneWaits());
        for (int w = 0; w < 4; ++w) EXPECT_EQ(manager.getPlayerStatus(w), PLAYER_STOPPED) << w;
        for (int w = 4; w < 8; ++w) EXPECT_EQ(manager.getPlayerStatus(w), PLAYER_OPENING) << w;
        const std::string asked = joinedOf(log);
        EXPECT_EQ(asked.find("detach"), std::string::npos) << asked;
        EXPECT_EQ(asked.find("attach"), std::string::npos) << asked;
        gate.open();
        manager.runTasks();  // each waits for its player's bind work
        WindowBinder::instance().flush();
        std::vector<std::string> lines;
        for (int w = 4; w < 8; ++w) EXPECT_EQ(manager.getPlayerStatus(w), PLAYER_PLAYING) << w;
        const std::string done = joinedOf(log);
        for (int w = 4; w < 8; ++w) {
            const std::string n = std::to_string(w);
            const auto attach = done.find(n + ":attach"), play = done.find(n + ":play");
            ASSERT_NE(attach, std::string::npos) << done;
            ASSERT_NE(play, std::string::npos) << done;
            EXPECT_LT(attach, play) << done;
        }
        for (int w = 0; w < 4; ++w) {
            const std::string n = std::to_string(w);
            EXPECT_LT(done.find(n + ":detach"), done.find(n + ":stop")) << done;
        }
        manager.clearCameras();
        manager.runTasks();
    }
    EXPECT_EQ(alive, 0);
    uninitVideoWindow(page);
}

}  // namespace bindertest
