#include "base/Infra3/Timer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"
#include "tools/testsupport/TestSupport.h"

using Talvo::Infra::CThread;
using Talvo::Infra::CTime;
using Talvo::Infra::CTimer;
namespace Detail = Talvo::Infra::Detail;

namespace {

using talvo::test::waitFor;

// Waits until the manager has made n more ticks.
bool waitTicks(uint64_t n) {
    const uint64_t start = Detail::timerManagerTicks();
    return waitFor([&] { return Detail::timerManagerTicks() >= start + n; });
}

// Waits for `returned` after a call that may never return (a timer waiting
// for its own callback, say). Such a thread cannot be ended from here and the
// timer's destructor would wait for it too, so a failed wait ends the process
// with a clear failure instead of running into the test's time-out.
void returnsOrEnd(const std::atomic<bool>& returned, const char* call,
                  const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    if (waitFor([&] { return returned.load(); }, std::chrono::seconds(5))) return;
    ADD_FAILURE_AT(file, line) << call << " did not return within 5 s";
    std::fflush(stdout);
    std::_Exit(1);
}

// A callback target recording its calls; its callback can be held at a gate.
struct Target {
    std::atomic<int> calls{0};
    std::atomic<unsigned long> lastParam{0};
    std::atomic<int> threadId{0};
    std::atomic<bool> hold{false};
    std::atomic<bool> inside{false};
    void onTimer(unsigned long p) {
        inside = true;
        lastParam = p;
        threadId = CThread::getCurrentThreadID();
        while (hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++calls;
        inside = false;
    }
    CTimer::Proc proc() { return CTimer::Proc(&Target::onTimer, this); }
};

// A manager clock the test moves by hand.
std::atomic<uint64_t> g_fakeNow{1000000};
uint64_t fakeClock() { return g_fakeNow.load(); }

class FakeClockTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Detail::setTimerClock(&fakeClock);
        ASSERT_TRUE(waitTicks(2));
        m_base = Detail::timerManagerNow();
    }
    void TearDown() override { Detail::setTimerClock(nullptr); }
    // Moves the manager's time to base + offset and waits for it to tick.
    void advanceTo(uint64_t offset) {
        g_fakeNow += m_base + offset - Detail::timerManagerNow();
        ASSERT_TRUE(waitFor([&] { return Detail::timerManagerNow() == m_base + offset; }));
    }
    uint64_t m_base = 0;
};

TEST(TimerTest, OneShotFiresOnceOnPooledThread) {
    Target target;
    CTimer timer("oneshot");
    EXPECT_STREQ(timer.getName(), "oneshot");
    EXPECT_FALSE(timer.isStarted());
    ASSERT_TRUE(timer.start(target.proc(), 20, 0, 77));
    EXPECT_TRUE(timer.isStarted());
    ASSERT_TRUE(waitFor([&] { return target.calls.load() == 1; }));
    EXPECT_EQ(target.lastParam.load(), 77u);
    EXPECT_NE(target.threadId.load(), CThread::getCurrentThreadID());
    EXPECT_FALSE(timer.isStarted());
    EXPECT_TRUE(waitTicks(5));
    EXPECT_EQ(target.calls.load(), 1);
}

TEST(TimerTest, NameKeepsThirtyOneCharacters) {
    CTimer timer("0123456789012345678901234567890123456789");
    EXPECT_EQ(std::string(timer.getName()), "0123456789012345678901234567890");
    CTimer unnamed(nullptr);
    EXPECT_STREQ(unnamed.getName(), "");
}

TEST(TimerTest, DelayZeroDispatchesAtOnceAndRefusesWhileRunning) {
    Target target;
    target.hold = true;
    CTimer timer("zero");
    EXPECT_TRUE(timer.start(target.proc(), 0, 0, 1));
    ASSERT_TRUE(waitFor([&] { return target.inside.load(); }));
    EXPECT_NE(target.threadId.load(), CThread::getCurrentThreadID());
    // The previous callback still runs: this dispatch is dropped.
    EXPECT_FALSE(timer.start(target.proc(), 0, 0, 2));
    target.hold = false;
    ASSERT_TRUE(waitFor([&] { return target.calls.load() == 1 && !target.inside.load(); }));
    EXPECT_EQ(target.lastParam.load(), 1u);
    EXPECT_TRUE(timer.stopAndWait());
    EXPECT_TRUE(timer.start(target.proc(), 0, 0, 3));
    ASSERT_TRUE(waitFor([&] { return target.calls.load() == 2; }));
    EXPECT_EQ(target.lastParam.load(), 3u);
    EXPECT_TRUE(timer.stopAndWait());
}

TEST(TimerTest, StopAndCallNow) {
    Target target;
    CTimer timer("stopper");
    EXPECT_FALSE(timer.stop(false));  // idle
    EXPECT_FALSE(timer.stop(true));
    ASSERT_TRUE(timer.start(target.proc(), 3600000, 0, 5));
    EXPECT_TRUE(timer.stop(true));  // fires now
    EXPECT_FALSE(timer.isStarted());
    ASSERT_TRUE(waitFor([&] { return target.calls.load() == 1; }));
    EXPECT_EQ(target.lastParam.load(), 5u);

    ASSERT_TRUE(timer.start(target.proc(), 3600000));
    EXPECT_TRUE(timer.stop(false));
    EXPECT_FALSE(timer.stop(true));
    EXPECT_TRUE(waitTicks(3));
    EXPECT_EQ(target.calls.load(), 1);

    // A periodic timer is not fired by stop(true).
    ASSERT_TRUE(timer.start(target.proc(), 3600000, 1000));
    EXPECT_TRUE(timer.stop(true));
    EXPECT_TRUE(waitTicks(3));
    EXPECT_EQ(target.calls.load(), 1);
    EXPECT_TRUE(timer.stopAndWait());
}

TEST(TimerTest, StopAndWaitWaitsForRunningCallback) {
    Target target;
    target.hold = true;
    CTimer timer("waiter");
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.start(target.proc(), 0, 50));
    ASSERT_TRUE(waitFor([&] { return target.inside.load(); }));
    const auto heldFrom = std::chrono::steady_clock::now();
    std::atomic<bool> calling{false};
    std::atomic<bool> returned{false};
    std::atomic<int> callsAtReturn{-1};
    std::thread stopper([&] {
        calling = true;
        EXPECT_TRUE(timer.stopAndWait());
        EXPECT_FALSE(target.inside.load()) << "stopAndWait returned while a callback ran";
        callsAtReturn = target.calls.load();
        returned = true;
    });
    ASSERT_TRUE(waitFor([&] { return calling.load(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(returned.load());  // the callback is held
    const auto heldUntil = std::chrono::steady_clock::now();
    target.hold = false;
    returnsOrEnd(returned, "stopAndWait after the callback let go");
    stopper.join();
    // The held call ended before stopAndWait returned, and none came after
    // it. (Usually that one call was the only one; on a loaded machine the
    // stopper may come to stopAndWait after the next period began.)
    EXPECT_GE(callsAtReturn.load(), 1);
    EXPECT_TRUE(waitTicks(3));
    EXPECT_EQ(target.calls.load(), callsAtReturn.load());
    EXPECT_FALSE(timer.isStarted());
    // The callback's time counts whole: at least the time it was held (seen
    // inside until let go), at most the test's, to a tick of the timer's
    // clock (the process times' clock).
    const auto us = [](auto d) { return uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(d).count()); };
    const uint64_t tick = 1000000 / uint64_t(::sysconf(_SC_CLK_TCK));
    EXPECT_GE(timer.getBusyTime() + tick, us(heldUntil - heldFrom));
    EXPECT_LE(timer.getBusyTime(), us(std::chrono::steady_clock::now() - started) + tick);
}

TEST(TimerTest, DestroyingTimerWhoseOneShotCallbackRuns) {
    Target target;
    target.hold = true;
    auto* timer = new CTimer("dying");
    ASSERT_TRUE(timer->start(target.proc(), 0));
    ASSERT_TRUE(waitFor([&] { return target.inside.load(); }));
    EXPECT_FALSE(timer->isStarted());  // the one-shot is no longer started
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        delete timer;  // waits for the pooled thread to let go of the record
        deleted = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(deleted.load());
    target.hold = false;
    returnsOrEnd(deleted, "deleting a timer after its callback let go");
    deleter.join();
    EXPECT_EQ(target.calls.load(), 1);
    // The pooled thread went back to the pool after touching the record
    // (AddressSanitizer reports a use after free otherwise).
    EXPECT_TRUE(waitFor([&] { return !target.inside.load(); }));
}

// Callbacks that act on their own timer.
struct SelfActing {
    CTimer* timer = nullptr;
    std::atomic<int> calls{0};
    std::atomic<int> waitResult{-1};
    std::atomic<bool> restarted{false};
    std::atomic<bool> done{false};
    void stopSelf(unsigned long) {
        ++calls;
        waitResult = timer->stopAndWait() ? 1 : 0;  // must not wait for itself
        done = true;
    }
    void restartSelf(unsigned long n) {
        ++calls;
        if (n < 3) restarted = timer->start(CTimer::Proc(&SelfActing::restartSelf, this), 10, 0, n + 1);
        if (n == 3) done = true;
    }
    void deleteSelf(unsigned long) {
        delete timer;  // the record stays until this callback returns
        timer = nullptr;
        done = true;
    }
};

TEST(TimerTest, CallbackMayStopRestartAndDeleteItsTimer) {
    {
        SelfActing s;
        CTimer timer("selfstop");
        s.timer = &timer;
        ASSERT_TRUE(timer.start(CTimer::Proc(&SelfActing::stopSelf, &s), 10, 20));
        returnsOrEnd(s.done, "stopAndWait from the timer's own callback");
        EXPECT_EQ(s.waitResult.load(), 1);
        EXPECT_FALSE(timer.isStarted());
        timer.stopAndWait();
        EXPECT_EQ(s.calls.load(), 1);
    }
    {
        SelfActing s;
        CTimer timer("selfrestart");
        s.timer = &timer;
        ASSERT_TRUE(timer.start(CTimer::Proc(&SelfActing::restartSelf, &s), 10, 0, 1));
        returnsOrEnd(s.done, "start from the timer's own callback");
        EXPECT_EQ(s.calls.load(), 3);
        EXPECT_TRUE(s.restarted.load());
        timer.stopAndWait();
    }
    {
        SelfActing s;
        s.timer = new CTimer("selfdelete");
        ASSERT_TRUE(s.timer->start(CTimer::Proc(&SelfActing::deleteSelf, &s), 10));
        returnsOrEnd(s.done, "deleting the timer from its own callback");
        // Give the pooled thread the chance to free the record.
        EXPECT_TRUE(waitTicks(3));
    }
}

TEST(TimerTest, ManyTimersOnePool) {
    std::vector<std::unique_ptr<Target>> targets;
    std::vector<std::unique_ptr<CTimer>> timers;
    for (int i = 0; i < 12; ++i) {
        targets.push_back(std::make_unique<Target>());
        timers.push_back(std::make_unique<CTimer>("many"));
        ASSERT_TRUE(timers.back()->start(targets.back()->proc(), 5 + i, 15));
    }
    for (auto& t : targets) ASSERT_TRUE(waitFor([&] { return t->calls.load() >= 2; }));
    for (auto& t : timers) EXPECT_TRUE(t->stopAndWait());
    timers.clear();
    EXPECT_GT(Detail::timerIdleThreads(), 0);
}

// --- Deterministic tests on a hand-moved manager clock ---------------------

TEST_F(FakeClockTimerTest, PeriodicTimerKeepsRhythmAfterMissedTicks) {
    Target target;
    CTimer timer("rhythm");
    ASSERT_TRUE(timer.start(target.proc(), 100, 100));
    EXPECT_EQ(Detail::timerDue(timer), m_base + 100);
    advanceTo(100);  // due is not below now: nothing yet
    ASSERT_TRUE(waitTicks(2));
    EXPECT_EQ(target.calls.load(), 0);

    // The manager misses 350 ms: one firing, next due the next step of the
    // rhythm after now.
    advanceTo(450);
    ASSERT_TRUE(waitFor([&] { return target.calls.load() == 1; }));
    EXPECT_EQ(Detail::timerDue(timer), m_base + 500);
    ASSERT_TRUE(waitTicks(3));
    EXPECT_EQ(target.calls.load(), 1);

    advanceTo(501);
    ASSERT_TRUE(waitFor([&] { return target.calls.load() == 2; }));
    EXPECT_EQ(Detail::timerDue(timer), m_base + 600);

    // A firing while the callback still runs is dropped; the rhythm goes on.
    target.hold = true;
    advanceTo(601);
    ASSERT_TRUE(waitFor([&] { return target.inside.load(); }));
    advanceTo(701);
    ASSERT_TRUE(waitFor([&] { return Detail::timerDue(timer) == m_base + 800; }));
    target.hold = false;
    ASSERT_TRUE(waitFor([&] { return target.calls.load() == 3; }));
    ASSERT_TRUE(waitTicks(3));
    EXPECT_EQ(target.calls.load(), 3);
    EXPECT_TRUE(timer.stopAndWait());
}

TEST_F(FakeClockTimerTest, EqualDueFiresLastStartedFirstAndOrderIsByDue) {
    Target ta, tb, tc;
    CTimer a("A"), b("B"), c("C");
    ASSERT_TRUE(a.start(ta.proc(), 50));
    ASSERT_TRUE(b.start(tb.proc(), 50));
    ASSERT_TRUE(c.start(tc.proc(), 20));
    EXPECT_EQ(Detail::timerListNames(), "C,B,A");
    // Restarting moves a timer to its new place.
    ASSERT_TRUE(c.start(tc.proc(), 60));
    EXPECT_EQ(Detail::timerListNames(), "B,A,C");
    advanceTo(55);
    ASSERT_TRUE(waitFor([&] { return ta.calls.load() == 1 && tb.calls.load() == 1; }));
    EXPECT_EQ(Detail::timerListNames(), "C");
    EXPECT_EQ(tc.calls.load(), 0);
    ASSERT_TRUE(c.stopAndWait());
    EXPECT_EQ(Detail::timerListNames(), "");
}

TEST_F(FakeClockTimerTest, StartCountsFromManagersLatestTick) {
    Target target;
    CTimer timer("fromtick");
    g_fakeNow += 1000;  // the clock moved, the manager has not ticked yet
    const uint64_t now = Detail::timerManagerNow();
    ASSERT_TRUE(timer.start(target.proc(), 30));
    const uint64_t due = Detail::timerDue(timer);
    EXPECT_TRUE(due == now + 30 || due == Detail::timerManagerNow() + 30);
    timer.stopAndWait();
}

}  // namespace
