/*
 * Drives the main queue, timers, delayed performs, serial queues and workers by hand, with settle
 * and advance taking the place of a running loop. A test queues work, turns the loop, and reads
 * from a log or counter what ran and at which platform time. That clock moves when a test advances
 * it or sleeps on it, so stamps such as @2.50 are exact. Real threads and real sleeps are used
 * where the waiting itself is under test.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "PlatformFixture.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::foundation {
namespace {

using test::PlatformTest;

// Events with their platform time, relative to the start.
class Log {
public:
    // Workers log as well as the main thread, hence the lock. The clock is read while holding it,
    // so a line's time agrees with its place in the text.
    void add(const std::string& what)
    {
        std::lock_guard lk(m_m);
        char buf[32];
        std::snprintf(buf, sizeof buf, "@%.2f ", now().since1970 - PlatformConfig::kDefaultStart);
        m_text += buf + what + "\n";
    }
    // Empties the log while returning it, so each expectation sees only what happened since the
    // previous take.
    std::string take()
    {
        std::lock_guard lk(m_m);
        return std::exchange(m_text, {});
    }

private:
    std::mutex m_m;
    std::string m_text;
};

using RunLoopTest = PlatformTest;

TEST_F(RunLoopTest, MainQueueRunsOnlyWhenTheLoopTurns)
{
    Log log;
    EXPECT_TRUE(isMainThread());
    dispatchAsyncMain([&] { log.add("a"); });
    dispatchAsyncMain([&] {
        log.add("b");
        dispatchAsyncMain([&] { log.add("queued by b"); });
    });
    EXPECT_EQ(log.take(), "");
    // Two and not three: the item queued by b does not exist until b has run.
    EXPECT_EQ(MainLoop::pendingItems(), 2u);
    EXPECT_TRUE(MainLoop::settle());
    // Settling also runs work that was queued while it was under way, and it leaves the clock
    // where it was.
    EXPECT_EQ(log.take(), "@0.00 a\n@0.00 b\n@0.00 queued by b\n");
    EXPECT_EQ(MainLoop::pendingItems(), 0u);
}

TEST_F(RunLoopTest, DueItemsRunInDueOrderTiesFirstInFirstOut)
{
    Log log;
    // The delays the screens use, queued out of order, with ties.
    for (double d : {4.0, 0.5, 2.0, 0.1, 1.5, 0.3, 0.5, 2.0})
        dispatchAfterMain(d, [&log, d] { log.add("after " + std::to_string(d).substr(0, 3)); });
    // Queued after both closures with a delay of 0.5, so it must run behind them: performs and
    // dispatched blocks share one order.
    performAfterDelay(&log, "tie", Value(), 0.5, [&] { log.add("perform 0.5"); });
    EXPECT_TRUE(MainLoop::advance(1.0));
    EXPECT_EQ(log.take(), "@0.10 after 0.1\n@0.30 after 0.3\n@0.50 after 0.5\n@0.50 after 0.5\n@0.50 perform 0.5\n");
    // The step is relative, 1.0 + 3.0 = 4.0, and an item due exactly at the end of the step still
    // runs.
    EXPECT_TRUE(MainLoop::advance(3.0));
    EXPECT_EQ(log.take(), "@1.50 after 1.5\n@2.00 after 2.0\n@2.00 after 2.0\n@4.00 after 4.0\n");
    EXPECT_DOUBLE_EQ(now().since1970, PlatformConfig::kDefaultStart + 4.0);
}

TEST_F(RunLoopTest, CancelPreviousPerformMatchesTargetSelectorAndArgument)
{
    Log log;
    int target = 0, other = 0;
    // Queues a perform that logs its own selector and argument, so the log shows which requests
    // survived a cancel.
    auto arm = [&](const void* t, const char* sel, Value arg, double delay) {
        performAfterDelay(t, sel, arg, delay, [&log, sel, arg] { log.add(std::string(sel) + " " + arg.describe()); });
    };
    // The landscape strip's auto-hide: each touch-up cancels and re-arms.
    arm(&target, "hidePanel", Value(), 4.0);
    arm(&target, "show", Value(1), 1.0);
    arm(&target, "show", Value(2), 1.0);
    arm(&other, "hidePanel", Value(), 4.0);
    EXPECT_TRUE(MainLoop::advance(3.0));
    // The same target and selector with different arguments are two requests; the second does not
    // replace the first.
    EXPECT_EQ(log.take(), "@1.00 show 1\n@1.00 show 2\n");
    // At 3.0 this drops the request due at 4.0, and the next line arms a new one for 3.0 + 4.0 =
    // 7.0. The line logged at 4.00 belongs to the other target, which the cancel must not touch.
    cancelPreviousPerformRequests(&target, "hidePanel", Value());
    arm(&target, "hidePanel", Value(), 4.0);
    arm(&target, "show", Value("1"), 0.5);
    cancelPreviousPerformRequests(&target, "show", Value(1));  // the argument differs: kept
    EXPECT_TRUE(MainLoop::advance(3.0));
    EXPECT_EQ(log.take(), "@3.50 show \"1\"\n@4.00 hidePanel nil\n");
    EXPECT_TRUE(MainLoop::advance(2.0));
    EXPECT_EQ(log.take(), "@7.00 hidePanel nil\n");
    arm(&target, "a", Value(), 1);
    arm(&target, "b", Value(), 1);
    // Without a selector, both requests of the target go, whatever they were armed with.
    cancelPreviousPerformRequests(&target);
    EXPECT_TRUE(MainLoop::advance(2.0));
    EXPECT_EQ(log.take(), "");
}

TEST_F(RunLoopTest, FlashTimersStartAtDistantPastAndParkAtDistantFuture)
{
    Log log;
    // A cell bar's flash timer: repeating every 0.5 s, stopped at once.
    auto timer = Timer::scheduled(0.5, true, Value("button0"), [&](Timer& t) { log.add("tick " + t.userInfo().stringValue()); });
    // Moves the first tick away from 0.5, while the timer stays valid and can be started later.
    timer->setFireDate(Date::distantFuture());
    EXPECT_TRUE(MainLoop::advance(2.0));
    EXPECT_EQ(log.take(), "");
    // Started: fires on the next turn, then every interval from there.
    timer->setFireDate(Date::distantPast());
    EXPECT_TRUE(MainLoop::advance(1.2));
    // The first tick comes at once at 2.00 and the rest follow in steps of 0.5. The one at 3.50
    // lies beyond the end of this step, 2.0 + 1.2 = 3.2.
    EXPECT_EQ(log.take(), "@2.00 tick button0\n@2.50 tick button0\n@3.00 tick button0\n");
    timer->setFireDate(Date::distantFuture());
    EXPECT_TRUE(MainLoop::advance(5.0));
    EXPECT_EQ(log.take(), "");
    // A parked timer is only waiting, whereas an invalidated one is finished: the new fire date
    // given below must not revive it.
    EXPECT_TRUE(timer->isValid());
    timer->invalidate();
    timer->setFireDate(Date::distantPast());
    EXPECT_TRUE(MainLoop::advance(1.0));
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(MainLoop::pendingItems(), 0u);
}

TEST_F(RunLoopTest, RepeatingTimerReArmsAtFireTimePlusInterval)
{
    Log log;
    auto timer = Timer::scheduled(1.0, true, Value(), [&](Timer&) { log.add("tick"); });
    EXPECT_DOUBLE_EQ(timer->fireDate().since1970, PlatformConfig::kDefaultStart + 1.0);
    EXPECT_TRUE(MainLoop::advance(2.5));
    EXPECT_EQ(log.take(), "@1.00 tick\n@2.00 tick\n");
    // The main thread blocks for 2.2 s: one late tick, then back on the grid.
    sleepFor(2.2);
    // A step of zero turns the loop without moving the clock. It stands at 2.5 + 2.2 = 4.7, so the
    // ticks missed at 3.0 and 4.0 come as a single one.
    EXPECT_TRUE(MainLoop::advance(0.0));
    EXPECT_EQ(log.take(), "@4.70 tick\n");
    // The next date is the first grid point after 4.7, which is 5.0, and not 4.7 + 1.0 = 5.7.
    EXPECT_DOUBLE_EQ(timer->fireDate().since1970, PlatformConfig::kDefaultStart + 5.0);
    // One-shot timers fire once and end; a handler may invalidate its timer.
    auto once = Timer::scheduled(0.5, false, Value(), [&](Timer&) { log.add("once"); });
    auto selfStop = Timer::scheduled(0.3, true, Value(), [&](Timer& t) {
        log.add("self stop");
        t.invalidate();
    });
    // Otherwise this timer's own tick at 5.00 would appear in the log. The two new ones are due at
    // 4.7 + 0.3 = 5.00 and 4.7 + 0.5 = 5.20.
    timer->invalidate();
    EXPECT_TRUE(MainLoop::advance(3.0));
    EXPECT_EQ(log.take(), "@5.00 self stop\n@5.20 once\n");
    // Firing once ends a one-shot timer without a call to invalidate.
    EXPECT_FALSE(once->isValid());
    EXPECT_FALSE(selfStop->isValid());
}

TEST_F(RunLoopTest, TimerKeptByTheLoopUntilInvalidated)
{
    int ticks = 0;
    // The test holds just a weak pointer, so the timer lives on only through the loop's own
    // reference.
    std::weak_ptr<Timer> weak = Timer::scheduled(1.0, true, Value(), [&](Timer&) { ++ticks; });
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(MainLoop::advance(2.0));
    EXPECT_EQ(ticks, 2);
    weak.lock()->invalidate();
    // The loop must let go within invalidate itself, since it is not turned again before this
    // check.
    EXPECT_TRUE(weak.expired());
}

TEST_F(RunLoopTest, SyncFromWorkerWaitsForTheMainThread)
{
    std::atomic<int> step{0};
    std::thread::id ranOn;
    dispatchGlobalAsync([&] {
        step = 1;
        // The worker blocks here until the main thread runs the block, so settle has to serve the
        // main queue while it waits for the worker.
        dispatchSyncMain([&] {
            ranOn = std::this_thread::get_id();
            step = 2;
        });
        step = 3;
    });
    EXPECT_TRUE(MainLoop::settle());
    // The value 3 shows that settle waited for the end of the worker and not just for its block on
    // the main thread.
    EXPECT_EQ(step.load(), 3);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
    EXPECT_EQ(MainLoop::busyWorkers(), 0u);
    // On the main thread itself the work runs at once (no deadlock).
    bool inline_ran = false;
    dispatchSyncMain([&] { inline_ran = true; });
    EXPECT_TRUE(inline_ran);
}

TEST_F(RunLoopTest, SerialQueueRunsInOrderAndSettleWaitsForIt)
{
    auto queue = DispatchQueue::serial("myQueue");
    EXPECT_EQ(queue->label(), "myQueue");
    std::vector<int> order;
    std::mutex m;
    std::atomic<int> concurrent{0}, most{0};
    for (int i = 0; i < 20; ++i) {
        queue->async([&, i] {
            int c = ++concurrent;
            // Keeps the highest number of blocks seen inside at one time. The short sleep gives an
            // overlap the chance to show.
            most = std::max(most.load(), c);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            {
                std::lock_guard lk(m);
                order.push_back(i);
            }
            --concurrent;
            // The last block posts to the main queue, so settle must drain the serial queue and
            // then also run what came out of it: 20 + 1 entries.
            if (i == 19) dispatchAsyncMain([&] { order.push_back(100); });
        });
    }
    EXPECT_TRUE(MainLoop::settle());
    ASSERT_EQ(order.size(), 21u);
    for (int i = 0; i < 20; ++i) EXPECT_EQ(order[static_cast<size_t>(i)], i);
    EXPECT_EQ(order.back(), 100);
    EXPECT_EQ(most.load(), 1);
    int value = 0;
    // The block has finished by the time sync returns, so the value can be read on the next line.
    queue->sync([&] { value = 7; });
    EXPECT_EQ(value, 7);
}

TEST_F(RunLoopTest, SettleGivesUpAfterItsRealTimeBound)
{
    std::atomic<bool> release{false};
    detachThread([&] {
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    // This thread sleeps in real time, not on the platform clock, so it counts as busy and settle
    // returns false after 0.1 real seconds.
    EXPECT_FALSE(MainLoop::settle(0.1));
    EXPECT_EQ(MainLoop::busyWorkers(), 1u);
    // The thread reads this flag by reference, so it must be let go and waited for before the test
    // returns.
    release = true;
    EXPECT_TRUE(MainLoop::settle());
}

TEST_F(RunLoopTest, WorkerSleepsOnThePlatformClock)
{
    Log log;
    // A worker holding an overlay for 1 s, then reporting to the main queue.
    dispatchGlobalAsync([&] {
        log.add("worker start");
        sleepFor(1.0);
        log.add("worker woke");
        dispatchAsyncMain([&] { log.add("result on main"); });
    });
    dispatchAfterMain(0.5, [&] { log.add("main 0.5"); });
    // A sleeping worker does not hold up settling.
    EXPECT_TRUE(MainLoop::settle());
    // Settling does not move the clock, so the worker's second has not passed yet.
    EXPECT_EQ(log.take(), "@0.00 worker start\n");
    EXPECT_TRUE(MainLoop::advance(2.0));
    // The step to 2.0 has to stop at 1.0 and let the worker run and post its result; otherwise
    // both lines would carry a later time.
    EXPECT_EQ(log.take(), "@0.50 main 0.5\n@1.00 worker woke\n@1.00 result on main\n");
}

TEST_F(RunLoopTest, MainThreadSleepMovesTheClockWithoutRunningItems)
{
    Log log;
    dispatchAfterMain(0.5, [&] { log.add("due at 0.5"); });
    sleepFor(1.0);
    EXPECT_EQ(log.take(), "");
    EXPECT_DOUBLE_EQ(now().since1970, PlatformConfig::kDefaultStart + 1.0);
    // The item is overdue by half a second and still pending, since a sleeping main thread does
    // not turn the loop.
    EXPECT_EQ(MainLoop::pendingItems(true), 1u);
    EXPECT_TRUE(MainLoop::settle());
    // The stamp is the time at which the item ran, not the 0.50 at which it was due.
    EXPECT_EQ(log.take(), "@1.00 due at 0.5\n");
}

TEST_F(RunLoopTest, MainThreadCheckWarnsOffTheMainThread)
{
    // The count may already be above zero, so only the difference is checked.
    size_t before = mainThreadWarningCount();
    checkMainThread("on main");
    EXPECT_EQ(mainThreadWarningCount(), before);
    std::thread([] { checkMainThread("from a worker"); }).join();
    EXPECT_EQ(mainThreadWarningCount(), before + 1);
}

TEST_F(RunLoopTest, ShutdownDropsQueuedWorkAndReleasesWaitingWorkers)
{
    std::atomic<bool> returned{false};
    auto held = std::make_shared<int>(1);
    dispatchAfterMain(100, [held] {});
    auto timer = Timer::scheduled(1, true, Value(), [held](Timer&) {});
    std::thread outside([&] {
        dispatchSyncMain([] {});
        returned = true;
    });
    // Let the outside thread queue its work, then stop without running it.
    while (MainLoop::pendingItems(true) == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Three owners: the test, the delayed block and the timer's handler. Those two are not due
    // yet, so the loop above waited for the outside thread's block.
    EXPECT_EQ(held.use_count(), 3);
    m_platform.reset();
    // Would hang if the shutdown left the thread waiting for a block that can no longer run.
    outside.join();
    EXPECT_TRUE(returned);
    EXPECT_EQ(held.use_count(), 2);  // the timer object itself still holds its handler
}

}  // namespace
}  // namespace talvo::platform::foundation

namespace talvo::platform::foundation {
namespace {

TEST_F(PlatformTest, TurnObserversRunWhenTheLoopGoesIdleAfterWork)
{
    // Observers stay for the process; this one counts only while armed.
    static std::atomic<int> turns{0};
    static std::atomic<bool> armed{false};
    // The initializer of a function static runs once, so repeating this test in one process does
    // not add a second observer that would count each turn twice.
    static bool added = [] {
        MainLoop::addTurnObserver([] {
            if (armed) ++turns;
        });
        return true;
    }();
    (void)added;
    armed = true;
    turns = 0;
    ASSERT_TRUE(MainLoop::settle());
    EXPECT_EQ(turns, 1);  // once per settle, even with nothing to do
    std::vector<int> order;
    // Each item notes the count it sees; 1 means that the observers have not run again yet.
    dispatchAsyncMain([&] { order.push_back(turns.load()); });
    dispatchAsyncMain([&] { order.push_back(turns.load()); });
    ASSERT_TRUE(MainLoop::settle());
    // Both items ran in one turn, then the observers.
    EXPECT_EQ(order, (std::vector<int>{1, 1}));
    EXPECT_EQ(turns, 2);
    // Work queued by an item runs before the turn ends.
    dispatchAsyncMain([&] { dispatchAsyncMain([&] { order.push_back(turns.load()); }); });
    ASSERT_TRUE(MainLoop::settle());
    // The inner item still sees 2, so the observers did not run between the outer item and the one
    // it queued.
    EXPECT_EQ(order.back(), 2);
    EXPECT_EQ(turns, 3);
    ASSERT_TRUE(MainLoop::advance(1.0));
    // The observer outlives this test, so it is silenced before other tests turn the loop.
    armed = false;
}

}  // namespace
}  // namespace talvo::platform::foundation
