// The run-queue delay measure (RunQueueDelay.h) beside busy loops: a call
// that waits on a timer shows (almost) none however busy the machine, a
// call that computes on a shared core shows the time the other work took
// the core from it, on its own thread or on the threads it waits for.
#include "tools/testsupport/RunQueueDelay.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <thread>
#include <vector>

using talvo::test::RunQueueDelay;
using Clock = std::chrono::steady_clock;

namespace {

// The niceness the test runner gives the shards beside a real-time one
// (scripts/gtest-shard's NICE_OTHERS).
constexpr int kRunnerNiceness = 8;

// Processes that spin until the set ends, at a niceness, on one processor
// or on any.
class BusyLoops {
public:
    BusyLoops(int count, int niceness, std::optional<int> cpu = std::nullopt)
    {
        for (int i = 0; i < count; ++i) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                ::setpriority(PRIO_PROCESS, 0, niceness);
                if (cpu) {
                    cpu_set_t set;
                    CPU_ZERO(&set);
                    CPU_SET(*cpu, &set);
                    ::sched_setaffinity(0, sizeof set, &set);
                }
                volatile unsigned long n = 0;
                for (;;) {
                    n = n + 1;
                }
            }
            if (pid > 0) m_pids.push_back(pid);
        }
        // Each has started spinning.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ~BusyLoops()
    {
        for (pid_t pid : m_pids) ::kill(pid, SIGKILL);
        for (pid_t pid : m_pids) ::waitpid(pid, nullptr, 0);
    }
    std::size_t count() const { return m_pids.size(); }

private:
    std::vector<pid_t> m_pids;
};

int ownNiceness() { return ::getpriority(PRIO_PROCESS, 0); }

int processors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// The first processor this process may use.
int firstProcessor()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    ::sched_getaffinity(0, sizeof set, &set);
    for (int c = 0; c < CPU_SETSIZE; ++c)
        if (CPU_ISSET(c, &set)) return c;
    return 0;
}

// Keeps the calling thread on one processor until the end of the scope.
class PinnedThread {
public:
    explicit PinnedThread(int cpu)
    {
        ::pthread_getaffinity_np(::pthread_self(), sizeof m_saved, &m_saved);
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set);
    }
    ~PinnedThread() { ::pthread_setaffinity_np(::pthread_self(), sizeof m_saved, &m_saved); }

private:
    cpu_set_t m_saved;
};

double threadCpuMs()
{
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

// Computes for `ms` of the calling thread's own processor time.
void computeFor(double ms)
{
    const double until = threadCpuMs() + ms;
    while (threadCpuMs() < until) {
    }
}

double msSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

class RunQueueDelayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!RunQueueDelay::available())
            GTEST_SKIP() << "the kernel keeps no scheduler statistics (/proc/thread-self/schedstat)";
    }
};

}  // namespace

// A pure 2 s timer wait beside more busy loops than processors, at the
// runner's niceness (or the test's own, when that is nicer still): the
// waiting thread gathers only the delay of its wake-up, and so does the
// whole process.
TEST_F(RunQueueDelayTest, ATimerWaitBesideBusyLoopsGathersAlmostNothing)
{
    BusyLoops loops(processors() + 2, std::max(kRunnerNiceness, ownNiceness()));
    ASSERT_EQ(loops.count(), std::size_t(processors() + 2));
    RunQueueDelay process(RunQueueDelay::Threads::Process);
    RunQueueDelay calling;
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const auto t1 = Clock::now();
    const double callingMs = calling.ms(), processMs = process.ms();
    const double betweenMs = process.msBetween(t0, t1);
    const double took = std::chrono::duration<double, std::milli>(t1 - t0).count();
    RecordProperty("calling_ms", std::to_string(callingMs));
    RecordProperty("process_ms", std::to_string(processMs));
    EXPECT_GE(took, 2000);
    // A wake-up's worth and the readings' own (a loaded machine may keep a
    // thread tens of milliseconds from a core each time it wakes or uses up
    // its turn; 0 to 20 ms on a quiet one, up to 131 ms seen at a load of
    // 40 on eight processors): at most a tenth of the wait, where a watch
    // of the machine's stalls meanwhile counts a third of it or more.
    EXPECT_LT(callingMs, 200) << "of a wait of " << took << " ms";
    EXPECT_LT(processMs, 200) << "of a wait of " << took << " ms";
    EXPECT_LT(betweenMs, 200) << "of a wait of " << took << " ms";
}

// A call that computes on a processor shared with two busy loops of its
// own niceness gets a third of it: the rest of its time it stood ready,
// and the measure shows that much (a call's time less the measure is its
// own work). Measured on the calling thread, and on a worker the caller
// waits for, which has ended when the measure is read (the caller's own
// measure then shows nothing); two workers ready at once count no more
// than the time passed.
TEST_F(RunQueueDelayTest, ABusyCriticalPathShowsItsDelay)
{
    constexpr double kWorkMs = 300;
    const int cpu = firstProcessor();
    BusyLoops loops(2, ownNiceness(), cpu);
    {
        SCOPED_TRACE("on the calling thread");
        PinnedThread pinned(cpu);
        RunQueueDelay calling;
        const auto t0 = Clock::now();
        computeFor(kWorkMs);
        const double took = msSince(t0);
        const double ready = calling.ms(), onCore = calling.onCoreMs();
        RecordProperty("calling_took_ms", std::to_string(took));
        RecordProperty("calling_ready_ms", std::to_string(ready));
        // Two loops beside it: about twice its work, never less than once.
        EXPECT_GE(ready, kWorkMs) << "of " << took << " ms";
        EXPECT_GE(onCore, kWorkMs * 0.95);
        // The thread never slept: its time is its work and its delay.
        EXPECT_NEAR(took, onCore + ready, took * 0.05 + 10);
    }
    {
        SCOPED_TRACE("on a worker the caller waits for");
        RunQueueDelay calling;
        RunQueueDelay others(RunQueueDelay::Threads::Others);
        RunQueueDelay process(RunQueueDelay::Threads::Process);
        std::optional<RunQueueDelay> listed;
        std::promise<pid_t> tid;
        std::promise<void> go;
        const auto t0 = Clock::now();
        std::thread worker([&] {
            tid.set_value(RunQueueDelay::currentTid());
            go.get_future().wait();
            PinnedThread pinned(cpu);
            computeFor(kWorkMs);
        });
        listed.emplace(RunQueueDelay::ThreadIds{{tid.get_future().get()}});
        // The call's time runs from here: before it the worker only waited,
        // while the named measure's reading thread started (on a loaded
        // machine that start alone took over 100 ms).
        const auto called = Clock::now();
        go.set_value();
        worker.join();
        const double took = msSince(called);
        const double ready = others.ms();
        RecordProperty("worker_took_ms", std::to_string(took));
        RecordProperty("worker_ready_ms", std::to_string(ready));
        // (The worker was last read up to a reading's step, and the reading
        // thread's own lateness, before it ended.)
        EXPECT_GE(ready, kWorkMs) << "of " << took << " ms";
        EXPECT_GE(others.onCoreMs(), kWorkMs * 0.8);
        // The caller only waited (its wake-up may find no free core): the
        // process's threads gathered the caller's delay and the worker's.
        const double callerMs = calling.ms();
        EXPECT_LT(callerMs, ready / 4);
        // The worker's time from the call on is its work and its delay, as
        // the measure naming it (made when the worker only waited) reads
        // them; the caller's wake-up from the join adds its own delay.
        EXPECT_NEAR(took, listed->onCoreMs() + listed->ms(), took * 0.1 + 20 + callerMs);
        // (Each measure last read the ended worker up to a reading's step
        // and its own lateness before it ended.)
        EXPECT_NEAR(process.ms(), callerMs + ready, ready * 0.1);
        EXPECT_NEAR(others.msBetween(t0, Clock::now()), ready, 1);
        // The worker named: as much (each measure reads it on its own).
        EXPECT_NEAR(listed->ms(), ready, ready * 0.1);
    }
    {
        SCOPED_TRACE("on two workers at once");
        // Each stands ready most of the time, mostly while the other does:
        // together more than the time passed, of which the path through
        // them stood ready most and no more than all.
        const auto t0 = Clock::now();
        RunQueueDelay others(RunQueueDelay::Threads::Others);
        std::vector<std::thread> workers;
        for (int i = 0; i < 2; ++i)
            workers.emplace_back([&] {
                PinnedThread pinned(cpu);
                computeFor(kWorkMs);
            });
        for (std::thread& w : workers) w.join();
        const double ready = others.ms();
        const double took = msSince(t0);
        RecordProperty("two_workers_took_ms", std::to_string(took));
        RecordProperty("two_workers_ready_ms", std::to_string(ready));
        EXPECT_LE(ready, took);
        EXPECT_GE(ready, took / 2);
    }
}
