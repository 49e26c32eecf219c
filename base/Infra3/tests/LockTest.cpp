/*
 * Runs the mutexes, the semaphore and the per-thread slot with real threads. To show that a call
 * blocks, a worker stores its thread id just before the call; the test waits for that id, then for
 * the thread to sleep, and only then reads the flag set after the call. Workers capture the test's
 * locals by reference, so they must be joined before those locals end.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/Infra3/Mutex.h"
#include "base/Infra3/Semaphore.h"
#include "base/Infra3/ThreadSpecific.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Infra;

using talvo::test::waitFor;

TEST(Mutex, ExcludesOtherThreads) {
    CMutex m;
    // A plain long, so only the mutex keeps the increments whole; a lost one would leave the sum
    // below 4 * 20000 = 80000.
    long counter = 0;
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t) {
        ts.emplace_back([&] {
            for (int i = 0; i < 20000; ++i) {
                CGuard g(m);
                ++counter;
            }
        });
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(counter, 80000);
}

TEST(RecursiveMutex, ReleasedToOthersOnlyAfterLastLeave) {
    CRecursiveMutex m;
    std::atomic<bool> other{false};
    ASSERT_TRUE(m.enter());
    ASSERT_TRUE(m.enter());
    ASSERT_TRUE(m.enter());
    std::atomic<int> tid{0};
    std::thread t([&] {
        tid = talvo::test::currentThreadId();
        m.enter();
        other = true;
        m.leave();
    });
    // Three enters less two leaves keep one level, so the worker is still shut out until the third
    // leave below.
    m.leave();
    m.leave();
    // The other thread blocks in enter(): one level is still held.
    EXPECT_TRUE(waitFor([&] { return tid.load() != 0; }));
    EXPECT_TRUE(talvo::test::waitUntilAsleep(tid.load()));
    EXPECT_FALSE(other.load());
    m.leave();
    EXPECT_TRUE(waitFor([&] { return other.load(); }));
    t.join();
}

TEST(Semaphore, InitialCountLetsThatManyPass) {
    CSemaphore s(2);
    EXPECT_EQ(s.pend(), 0);
    EXPECT_EQ(s.pend(), 0);
    std::atomic<bool> passed{false};
    std::atomic<int> tid{0};
    std::thread t([&] {
        tid = talvo::test::currentThreadId();
        s.pend();
        passed = true;
    });
    // The third pend blocks: the count is spent.
    EXPECT_TRUE(waitFor([&] { return tid.load() != 0; }));
    EXPECT_TRUE(talvo::test::waitUntilAsleep(tid.load()));
    EXPECT_FALSE(passed.load());
    EXPECT_EQ(s.post(), 0);
    EXPECT_TRUE(waitFor([&] { return passed.load(); }));
    t.join();
}

TEST(Semaphore, PostBeforePendIsRemembered) {
    CSemaphore s(0);
    s.post();
    s.post();
    EXPECT_EQ(s.pend(), 0);
    EXPECT_EQ(s.pend(), 0);
}

TEST(Semaphore, WakesWaitersInArrivalOrder) {
    CSemaphore s(0);
    CMutex orderLock;
    std::vector<int> order;
    std::atomic<int> tid{0};
    std::vector<std::thread> ts;
    for (int i = 0; i < 5; ++i) {
        // Back to zero, or the wait below would pass on the previous waiter's id and watch the
        // wrong thread.
        tid = 0;
        ts.emplace_back([&, i] {
            tid = talvo::test::currentThreadId();
            s.pend();
            CGuard g(orderLock);
            order.push_back(i);
        });
        // Each waiter is asleep in pend() before the next one starts.
        ASSERT_TRUE(waitFor([&] { return tid.load() != 0; }));
        ASSERT_TRUE(talvo::test::waitUntilAsleep(tid.load()));
    }
    for (int i = 0; i < 5; ++i) {
        s.post();
        // Waiting for each push before the next post keeps one woken thread at a time; with
        // several, the race for orderLock could decide the order instead of the semaphore.
        ASSERT_TRUE(waitFor([&] {
            CGuard g(orderLock);
            return static_cast<int>(order.size()) == i + 1;
        }));
    }
    for (auto& t : ts) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(ThreadSpecific, ValuesArePerThread) {
    CThreadSpecific slot;
    int a = 1, b = 2;
    ASSERT_TRUE(slot.setValue(&a));
    std::thread t([&] {
        // The main thread has already stored &a, so null here shows that a new thread starts with
        // its own empty value.
        EXPECT_EQ(slot.getValue(), nullptr);
        slot.setValue(&b);
        EXPECT_EQ(slot.getValue(), &b);
    });
    t.join();
    EXPECT_EQ(slot.getValue(), &a);
}
