#include "base/Infra3/Thread.h"

#include <errno.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Infra3/Time.h"
#include "tools/testsupport/TestSupport.h"

using Talvo::Infra::CThread;
using Talvo::Infra::CTime;
using Talvo::Infra::ThreadManagerInternal;
namespace Detail = Talvo::Infra::Detail;

namespace {

using talvo::test::waitFor;

// A thread that counts its passes until asked to stop.
class LoopThread : public CThread {
public:
    explicit LoopThread(const char* name = "loop", int priority = 64, int policy = 0) : CThread(name, priority, policy) {}
    ~LoopThread() override { destroyThread(); }
    void threadProc() override {
        idInBody = getCurrentThreadID();
        niceInBody = getpriority(PRIO_PROCESS, static_cast<id_t>(idInBody));
        int policy = -1;
        sched_param param{};
        pthread_getschedparam(pthread_self(), &policy, &param);
        policyInBody = policy;
        prioInBody = param.sched_priority;
        started = true;
        while (looping()) {
            ++passes;
            CThread::sleep(1);
        }
        ++bodiesEnded;
    }
    std::atomic<int> passes{0};
    std::atomic<bool> started{false};
    std::atomic<int> bodiesEnded{0};
    std::atomic<int> idInBody{0};
    std::atomic<int> niceInBody{-100};
    std::atomic<int> policyInBody{-1};
    std::atomic<int> prioInBody{-1};
};

// A body that ends on its own after one pass.
class OneShotThread : public CThread {
public:
    OneShotThread() : CThread("oneshot") {}
    ~OneShotThread() override { destroyThread(); }
    void threadProc() override { ++runs; }
    std::atomic<int> runs{0};
};

TEST(ThreadTest, NameIdsAndLifecycle) {
    LoopThread t(nullptr);
    EXPECT_STREQ(t.getThreadName(), "Nonamed");
    t.setThreadName("0123456789012345678901234567890123456789");
    EXPECT_EQ(std::strlen(t.getThreadName()), 31u);
    EXPECT_EQ(std::string(t.getThreadName()), std::string("0123456789012345678901234567890"));
    t.setThreadName(nullptr);
    EXPECT_STREQ(t.getThreadName(), "Nonamed");

    EXPECT_EQ(t.getThreadID(), -1);
    EXPECT_TRUE(t.isThreadOver());
    EXPECT_FALSE(t.looping());
    EXPECT_GT(CThread::getCurrentThreadID(), 0);

    ASSERT_TRUE(t.createThread());
    EXPECT_TRUE(t.looping());
    EXPECT_FALSE(t.isThreadOver());
    EXPECT_FALSE(t.createThread());  // still looping
    ASSERT_TRUE(waitFor([&] { return t.started.load(); }));
    EXPECT_EQ(t.getThreadID(), t.idInBody.load());
    EXPECT_NE(t.getThreadID(), CThread::getCurrentThreadID());

    EXPECT_TRUE(t.destroyThread());
    // destroyThread returned only after the body ended.
    EXPECT_EQ(t.bodiesEnded.load(), 1);
    EXPECT_FALSE(t.looping());
    EXPECT_TRUE(waitFor([&] { return t.isThreadOver(); }));
    EXPECT_FALSE(t.destroyThread());  // second request refused

    // A finished thread starts again.
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.passes.load() > 0 && t.bodiesEnded.load() == 1; }));
    EXPECT_TRUE(t.destroyThread());
    EXPECT_EQ(t.bodiesEnded.load(), 2);
}

TEST(ThreadTest, DestroyOnNeverStartedThreadDoesNotBlock) {
    LoopThread t;
    EXPECT_TRUE(t.destroyThread());
    EXPECT_FALSE(t.destroyThread());
    // createThread clears the request; the thread still works afterwards.
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.started.load(); }));
    EXPECT_TRUE(t.destroyThread());
    EXPECT_EQ(t.bodiesEnded.load(), 1);
}

TEST(ThreadTest, BodyEndingOnItsOwnAndRestart) {
    OneShotThread t;
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.isThreadOver(); }));
    EXPECT_EQ(t.runs.load(), 1);
    // The body's post is still there: returns at once.
    EXPECT_TRUE(t.destroyThread());

    // Ends on its own twice without anyone waiting; a later destroyThread on a
    // running body must still wait for that body, not take an old post.
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.isThreadOver(); }));
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.isThreadOver(); }));
    EXPECT_EQ(t.runs.load(), 3);
}

// A body that waits for a gate, so the test controls when it ends.
class GateThread : public CThread {
public:
    GateThread() : CThread("gate") {}
    ~GateThread() override { destroyThread(); }
    void threadProc() override {
        entered = true;
        while (!gate) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        ++ended;
    }
    std::atomic<bool> entered{false};
    std::atomic<bool> gate{false};
    std::atomic<int> ended{0};
};

TEST(ThreadTest, DestroyWaitsForBodyNotForStaleExitPost) {
    GateThread t;
    t.gate = true;
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.isThreadOver(); }));  // ended, post not taken
    t.gate = false;
    t.entered = false;
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.entered.load(); }));
    std::atomic<bool> destroyed{false};
    std::thread stopper([&] {
        EXPECT_TRUE(t.destroyThread());
        EXPECT_EQ(t.ended.load(), 2);
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(destroyed.load());  // the body is still held at the gate
    t.gate = true;
    stopper.join();
    EXPECT_TRUE(destroyed.load());
}

class SelfStopThread : public CThread {
public:
    SelfStopThread() : CThread("selfstop") {}
    ~SelfStopThread() override { destroyThread(); }
    void threadProc() override {
        selfResult = destroyThread() ? 1 : 0;  // must not wait for itself
        loopingAfter = looping();
        ++ended;
    }
    std::atomic<int> selfResult{-1};
    std::atomic<bool> loopingAfter{true};
    std::atomic<int> ended{0};
};

TEST(ThreadTest, DestroyFromInsideBodyReturnsAtOnce) {
    SelfStopThread t;
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.isThreadOver(); }));
    EXPECT_EQ(t.selfResult.load(), 1);
    EXPECT_FALSE(t.loopingAfter.load());
    EXPECT_FALSE(t.destroyThread());  // already requested
    // The body posted nothing; a restart and stop still work.
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.isThreadOver(); }));
    EXPECT_EQ(t.ended.load(), 2);
}

TEST(ThreadTest, DeletingStartedThreadStopsAndWaits) {
    auto* t = new LoopThread("deleted");
    ASSERT_TRUE(t->createThread());
    ASSERT_TRUE(waitFor([&] { return t->started.load(); }));
    delete t;  // ASan reports a body that outlives its object
}

class DeleteSelfThread : public CThread {
public:
    explicit DeleteSelfThread(std::atomic<bool>* done) : CThread("deleteself"), m_done(done) {}
    ~DeleteSelfThread() override { destroyThread(); }
    void threadProc() override {
        std::atomic<bool>* done = m_done;
        delete this;  // must neither deadlock nor free the record under the body
        *done = true;
    }

private:
    std::atomic<bool>* m_done;
};

TEST(ThreadTest, ThreadDeletingItselfFromItsBody) {
    std::atomic<bool> done{false};
    const int base = ThreadManagerInternal::instance()->count();
    auto* t = new DeleteSelfThread(&done);
    ASSERT_TRUE(t->createThread());
    ASSERT_TRUE(waitFor([&] { return done.load(); }));
    // The record is freed by the ending body; let it finish before the test
    // ends (LeakSanitizer runs at exit).
    EXPECT_TRUE(waitFor([&] { return ThreadManagerInternal::instance()->count() == base; }));
}

TEST(ThreadTest, ManagerListsRunningBodies) {
    ThreadManagerInternal* m = ThreadManagerInternal::instance();
    EXPECT_EQ(m, ThreadManagerInternal::instance());
    const int base = m->count();
    {
        LoopThread a("a");
        LoopThread b("b");
        LoopThread c("c");
        ASSERT_TRUE(a.createThread());
        ASSERT_TRUE(b.createThread());
        ASSERT_TRUE(c.createThread());
        ASSERT_TRUE(waitFor([&] { return m->count() == base + 3; }));
        b.destroyThread();  // unlink from the middle or an end
        EXPECT_EQ(m->count(), base + 2);
        a.destroyThread();
        c.destroyThread();
        EXPECT_EQ(m->count(), base);
        ASSERT_TRUE(a.createThread());
        ASSERT_TRUE(waitFor([&] { return m->count() == base + 1; }));
    }
    EXPECT_EQ(m->count(), base);
}

TEST(ThreadTest, NiceValueOfNormalThreadsIsPerThread) {
    // Priority 127 asks for nice 20 (the kernel keeps 19); raising the nice
    // value needs no privilege. The calling thread keeps its own.
    errno = 0;
    const int mine = getpriority(PRIO_PROCESS, 0);
    ASSERT_EQ(errno, 0);
    LoopThread low("low", 127, 0);
    ASSERT_TRUE(low.createThread());
    ASSERT_TRUE(waitFor([&] { return low.started.load(); }));
    EXPECT_EQ(low.niceInBody.load(), 19);
    EXPECT_EQ(low.policyInBody.load(), SCHED_OTHER);
    low.destroyThread();
    EXPECT_EQ(getpriority(PRIO_PROCESS, 0), mine);

    if (mine <= 1) {
        LoopThread mid("mid", 64, 0);
        ASSERT_TRUE(mid.createThread());
        ASSERT_TRUE(waitFor([&] { return mid.started.load(); }));
        EXPECT_EQ(mid.niceInBody.load(), 1);
    }
}

TEST(ThreadTest, PriorityZeroAndOutOfRangeAreAccepted) {
    for (int prio : {0, -5, 200}) {
        LoopThread t("p", prio, 0);
        ASSERT_TRUE(t.createThread());
        ASSERT_TRUE(waitFor([&] { return t.started.load(); }));
        EXPECT_TRUE(t.destroyThread());
    }
}

std::vector<std::pair<int, int>> g_createCalls;
int g_failRealTimeWith = 0;
int createHook(int policy, int priority) {
    g_createCalls.push_back({policy, priority});
    if (policy == SCHED_FIFO && g_failRealTimeWith != 0) return g_failRealTimeWith;
    return 0;
}

struct HookGuard {
    HookGuard() { Detail::setThreadCreateHook(&createHook); }
    ~HookGuard() { Detail::setThreadCreateHook(nullptr); }
};

TEST(ThreadTest, RealTimeWithoutRightFallsBackToNormalScheduling) {
    HookGuard guard;
    g_createCalls.clear();
    g_failRealTimeWith = EPERM;
    LoopThread t("rt", 1, 1);
    std::string out = talvo::test::captureStdout([&] { ASSERT_TRUE(t.createThread()); });
    ASSERT_TRUE(waitFor([&] { return t.started.load(); }));
    EXPECT_EQ(t.policyInBody.load(), SCHED_OTHER);
    ASSERT_EQ(g_createCalls.size(), 2u);
    EXPECT_EQ(g_createCalls[0].first, SCHED_FIFO);
    EXPECT_EQ(g_createCalls[1].first, SCHED_OTHER);
    EXPECT_NE(out.find("may not use real-time scheduling"), std::string::npos) << out;
    EXPECT_TRUE(t.destroyThread());
    g_failRealTimeWith = 0;
}

TEST(ThreadTest, RealTimePriorityMapping) {
    HookGuard guard;
    const int min = sched_get_priority_min(SCHED_FIFO);
    const int max = sched_get_priority_max(SCHED_FIFO);
    struct Case {
        int priority;
        int expected;
    };
    // 200 would map below the platform's lowest priority (an assertion that
    // ends the process): it is taken as 127.
    const Case cases[] = {{1, max}, {127, min}, {0, max}, {64, max - (63 * (max - min)) / 126}, {200, min}};
    g_failRealTimeWith = EPERM;  // keep the test threads at normal scheduling
    for (const Case& c : cases) {
        g_createCalls.clear();
        LoopThread t("rtmap", c.priority, 1);
        ASSERT_TRUE(t.createThread());
        ASSERT_FALSE(g_createCalls.empty());
        EXPECT_EQ(g_createCalls[0].first, SCHED_FIFO);
        EXPECT_EQ(g_createCalls[0].second, c.expected) << c.priority;
        ASSERT_TRUE(waitFor([&] { return t.started.load(); }));
    }
    g_failRealTimeWith = 0;
}

// Whether this process may start a thread with first-in first-out scheduling
// at `priority`, asked of the system directly.
// Starts a first-in first-out thread at `priority` on `body`; the creation's
// result.
int createRealTimeThread(pthread_t* thread, int priority, void* (*body)(void*)) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
    pthread_attr_setschedpolicy(&attr, SCHED_FIFO);
    sched_param param{};
    param.sched_priority = priority;
    pthread_attr_setschedparam(&attr, &param);
    const int r = pthread_create(thread, &attr, body, nullptr);
    pthread_attr_destroy(&attr);
    return r;
}

bool mayUseRealTime(int priority) {
    pthread_t probe;
    const int r = createRealTimeThread(&probe, priority, [](void*) -> void* { return nullptr; });
    if (r == 0) pthread_join(probe, nullptr);
    return r == 0;
}

TEST(ThreadTest, RealTimeThreadRunsWithTheSchedulingTheSystemAllows) {
    // With the right the body runs with first-in first-out scheduling;
    // without it, with normal scheduling.
    const int min = sched_get_priority_min(SCHED_FIFO);
    const int max = sched_get_priority_max(SCHED_FIFO);
    const bool allowed = mayUseRealTime(max - (99 * (max - min)) / 126);  // what priority 100 maps to
    LoopThread t("rtreal", 100, 1);
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.started.load(); }));
    EXPECT_EQ(t.policyInBody.load(), allowed ? SCHED_FIFO : SCHED_OTHER) << "real-time allowed: " << allowed;
    EXPECT_TRUE(t.destroyThread());
}

// A normal thread started by a real-time thread runs with normal scheduling,
// not with the one of the thread that started it.
TEST(ThreadTest, NormalThreadStartedByARealTimeThreadIsNormal) {
    const int min = sched_get_priority_min(SCHED_FIFO);
    if (!mayUseRealTime(min)) GTEST_SKIP() << "this process may not use real-time scheduling";
    static std::atomic<int> childPolicy{-1};
    childPolicy = -1;
    pthread_t starter;
    ASSERT_EQ(createRealTimeThread(&starter, min,
                                   [](void*) -> void* {
                                       LoopThread t("normal", 64, 0);
                                       if (t.createThread() && waitFor([&] { return t.started.load(); })) {
                                           childPolicy = t.policyInBody.load();
                                       }
                                       t.destroyThread();
                                       return nullptr;
                                   }),
              0);
    pthread_join(starter, nullptr);
    EXPECT_EQ(childPolicy.load(), SCHED_OTHER);
}

TEST(ThreadTest, UnknownPolicyIsNormal) {
    HookGuard guard;
    g_createCalls.clear();
    LoopThread t("pol", 64, 7);
    ASSERT_TRUE(t.createThread());
    ASSERT_TRUE(waitFor([&] { return t.started.load(); }));
    ASSERT_EQ(g_createCalls.size(), 1u);
    EXPECT_EQ(g_createCalls[0].first, SCHED_OTHER);
    EXPECT_EQ(t.policyInBody.load(), SCHED_OTHER);
}

TEST(ThreadTest, SleepAndTimeout) {
    // Non-positive times only yield.
    CThread::sleep(0);
    CThread::sleep(-5);
    const uint64_t a = CTime::getCurrentMilliSecond();
    CThread::sleep(30);
    EXPECT_GE(CTime::getCurrentMilliSecond() - a, 20u);  // a clock tick at each end

    LoopThread t;
    EXPECT_EQ(t.getTimeout(), 0u);
    const uint64_t before = CTime::getCurrentMilliSecond();
    t.setTimeout(5000);
    EXPECT_GE(t.getTimeout(), before + 5000);
    EXPECT_LE(t.getTimeout(), CTime::getCurrentMilliSecond() + 5000);
    t.setTimeout(0);
    EXPECT_EQ(t.getTimeout(), 0u);
}

TEST(ThreadTest, ManyThreadsStartAndStop) {
    std::vector<std::unique_ptr<LoopThread>> threads;
    for (int i = 0; i < 16; ++i) {
        threads.push_back(std::make_unique<LoopThread>("many"));
        ASSERT_TRUE(threads.back()->createThread());
    }
    for (auto& t : threads) ASSERT_TRUE(waitFor([&] { return t->started.load(); }));
    std::vector<int> ids;
    for (auto& t : threads) ids.push_back(t->getThreadID());
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(std::unique(ids.begin(), ids.end()), ids.end());
    threads.clear();
}

}  // namespace
