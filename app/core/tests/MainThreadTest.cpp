/*
 * Checks the two ways of handing work to the main thread. Called on that thread, both run the work
 * before they return and leave the queue empty; called from a worker, one leaves the work queued
 * and goes on, while the other returns once it has run there.
 */
#include <atomic>
#include <thread>

#include "app/core/MainThread.h"
#include "app/core/tests/AppCoreFixture.h"

namespace talvo::app::test {
namespace {

using MainThreadTest = AppCoreTest;

TEST_F(MainThreadTest, OnTheMainThreadTheWorkRunsAtOnce)
{
    bool ran = false;
    onMainThread([&] { ran = true; });
    EXPECT_TRUE(ran);
    ran = false;
    onMainThreadAndWait([&] { ran = true; });
    EXPECT_TRUE(ran);
    EXPECT_EQ(fd::MainLoop::pendingItems(), 0u);
}

TEST_F(MainThreadTest, FromAWorkerTheWorkIsQueuedForTheMainThread)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> queued{false};
    std::thread worker([&] {
        onMainThread([&] { ranOnMain = fd::isMainThread(); });
        queued = true;
    });
    worker.join();  // the worker did not wait for the main thread
    EXPECT_TRUE(queued);
    EXPECT_FALSE(ranOnMain);
    // The queued work still refers to this test's locals, so settle() must run it before the test
    // returns.
    EXPECT_EQ(fd::MainLoop::pendingItems(), 1u);
    settle();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(MainThreadTest, TheWaitingFormRunsOnTheMainThreadBeforeTheWorkerGoesOn)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> sawItDone{false};
    fd::dispatchGlobalAsync([&] {
        onMainThreadAndWait([&] { ranOnMain = fd::isMainThread(); });
        sawItDone = ranOnMain.load();
    });
    settle();  // the counted worker keeps the loop turning until it is done
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(sawItDone);
}

}  // namespace
}  // namespace talvo::app::test
