// The render timer with fake clients on a clock the test moves.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tools/testsupport/RunQueueDelay.h"
#include "tools/testsupport/TestSupport.h"
#include "play/core/PlayTimer.h"

using talvo::test::waitFor;
using namespace Talvo::Play;

namespace {

std::atomic<uint64_t> g_now{1000000000};

uint64_t fakeClock()
{
    return g_now.load();
}

// The same clock, counting its reads: every pass of a render thread reads it
// once (and once more for each client it calls), so the count is a measure
// of the passes made.
std::atomic<uint64_t> g_clockReads{0};

uint64_t countingClock()
{
    g_clockReads.fetch_add(1);
    return g_now.load();
}

void advance(int64_t us)
{
    g_now.fetch_add(static_cast<uint64_t>(us));
}

// Records its calls; answers `answer` (or writes nothing when it is unset).
class FakeClient : public IPlayTimer {
public:
    explicit FakeClient(int answer = 40000, bool writes = true) : m_answer(answer), m_writes(writes) {}

    int OnTime(int catchUp, int* nextInterval) override
    {
        {
            std::lock_guard<std::mutex> g(m_lock);
            m_catchUps.push_back(catchUp);
            m_threads.insert(std::this_thread::get_id());
        }
        if (m_gate) {
            m_gate();
        }
        if (m_writes) {
            *nextInterval = m_answer;
        }
        ++m_calls;
        return 0;
    }

    int calls() const { return m_calls; }
    std::vector<int> catchUps()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_catchUps;
    }
    std::set<std::thread::id> threads()
    {
        std::lock_guard<std::mutex> g(m_lock);
        return m_threads;
    }
    void setGate(std::function<void()> gate) { m_gate = std::move(gate); }

private:
    int m_answer;
    bool m_writes;
    std::atomic<int> m_calls{0};
    std::mutex m_lock;
    std::vector<int> m_catchUps;
    std::set<std::thread::id> m_threads;
    std::function<void()> m_gate;
};


// A few passes of the render threads.
void somePasses()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
}

}  // namespace

TEST(PlayTimer, ThreadsStartWithTheFirstSlotAndStopWithTheLast)
{
    CPlayTimer timer(&fakeClock, 2);
    FakeClient a, b;
    EXPECT_EQ(timer.GetThreadCount(), 0);
    EXPECT_EQ(timer.Create(&a), 0);
    EXPECT_EQ(timer.GetThreadCount(), 2);
    EXPECT_EQ(timer.Create(&b), 1);
    EXPECT_EQ(timer.Destory(0), 1);
    EXPECT_EQ(timer.GetThreadCount(), 2);
    EXPECT_EQ(timer.Create(&a), 0);  // the lowest free slot
    EXPECT_EQ(timer.Destory(1), 1);
    EXPECT_EQ(timer.Destory(0), 1);
    EXPECT_EQ(timer.GetThreadCount(), 0);
    EXPECT_EQ(timer.GetUserCount(), 0);
    EXPECT_EQ(timer.Create(&b), 0);
    EXPECT_EQ(timer.GetThreadCount(), 2);
    EXPECT_EQ(timer.Destory(0), 1);

    CPlayTimer six(&fakeClock, 6);
    EXPECT_EQ(six.Create(&a), 0);
    EXPECT_EQ(six.GetThreadCount(), 6);
    EXPECT_EQ(six.Destory(0), 1);
    CPlayTimer many(&fakeClock, 40);
    EXPECT_EQ(many.Create(&a), 0);
    EXPECT_EQ(many.GetThreadCount(), kSFMaxRenderThreads);
    EXPECT_EQ(many.Destory(0), 1);
}

TEST(PlayTimer, SlotNumbersAndRefusals)
{
    CPlayTimer timer(&fakeClock, 1);
    std::vector<std::unique_ptr<FakeClient>> clients;
    for (int i = 0; i < kSFTimerSlots; ++i) {
        clients.push_back(std::make_unique<FakeClient>());
        ASSERT_EQ(timer.Create(clients.back().get()), i);
    }
    FakeClient extra;
    EXPECT_EQ(timer.Create(&extra), -1);
    EXPECT_EQ(timer.Create(nullptr), -1);
    EXPECT_EQ(timer.Destory(512), -1);
    EXPECT_EQ(timer.Destory(-1), -1);
    EXPECT_EQ(timer.Destory(100), 1);
    EXPECT_EQ(timer.Destory(100), -1);  // free now
    EXPECT_EQ(timer.Create(&extra), 100);
    for (int i = 0; i < kSFTimerSlots; ++i) {
        EXPECT_EQ(timer.Destory(i), 1);
    }
    EXPECT_EQ(timer.GetThreadCount(), 0);
}

TEST(PlayTimer, CatchUpAfterAJumpBelow80SecondsAndResyncAbove)
{
    g_now = 5000000000;
    CPlayTimer timer(&fakeClock, 2);
    FakeClient client(40000);
    ASSERT_EQ(timer.Create(&client), 0);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 1; }));
    somePasses();
    EXPECT_EQ(client.calls(), 1);  // next due in 40 ms of the frozen clock

    // 2 s behind: called at once for every 40 ms missed, catch-up 1 after the first.
    advance(2000000);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 51; }));
    somePasses();
    std::vector<int> c = client.catchUps();
    ASSERT_EQ(c.size(), 51u);
    EXPECT_EQ(c[0], 0);
    EXPECT_EQ(c[1], 0);
    for (size_t i = 2; i < c.size(); ++i) {
        EXPECT_EQ(c[i], 1) << i;
    }

    // 100 s behind: the due time is set to now; one call with catch-up 0.
    advance(100000000);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 52; }));
    somePasses();
    c = client.catchUps();
    ASSERT_EQ(c.size(), 52u);
    EXPECT_EQ(c.back(), 0);

    // 10 s back: the client waits until its due time comes again.
    advance(-10000000);
    somePasses();
    EXPECT_EQ(client.calls(), 52);
    advance(10000000 + 40000);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 53; }));

    // 100 s back: resynchronised at once.
    advance(-100000000);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 54; }));
    EXPECT_EQ(client.catchUps().back(), 0);
    EXPECT_EQ(timer.Destory(0), 1);
}

TEST(PlayTimer, SilentClientIsCalled8msLaterAndZeroMeansEveryPass)
{
    g_now = 7000000000;
    CPlayTimer timer(&fakeClock, 1);
    FakeClient silent(0, false);
    FakeClient eager(0, true);
    ASSERT_EQ(timer.Create(&silent), 0);
    ASSERT_EQ(timer.Create(&eager), 1);
    ASSERT_TRUE(waitFor([&] { return silent.calls() == 1; }));
    somePasses();
    EXPECT_EQ(silent.calls(), 1);
    advance(7999);
    somePasses();
    EXPECT_EQ(silent.calls(), 1);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return silent.calls() == 2; }));

    // An answer of 0 leaves the due time: called again at every pass, and
    // never as a catch-up.
    ASSERT_TRUE(waitFor([&] { return eager.calls() >= 5; }));
    for (int c : eager.catchUps()) {
        EXPECT_EQ(c, 0);
    }
    timer.Destory(0);
    timer.Destory(1);
}

// A woken client is called at the next pass although its due time lies
// ahead (the clock stands still), once, not as a catch-up, and its pace
// goes on from that call; a wake of a number outside the table is refused.
TEST(PlayTimer, WakeCallsTheClientAtTheNextPassOnce)
{
    g_now = 9000000000;
    CPlayTimer timer(&fakeClock, 1);
    FakeClient client(40000);
    ASSERT_EQ(timer.Create(&client), 0);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 1; }));
    somePasses();
    ASSERT_EQ(client.calls(), 1);  // due 40 ms ahead of a clock that stands

    EXPECT_EQ(timer.Wake(0), 1);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 2; }));
    somePasses();
    EXPECT_EQ(client.calls(), 2);
    EXPECT_EQ(client.catchUps(), (std::vector<int>{0, 0}));
    // The pace starts again at the woken call: due 40 ms after it.
    advance(39999);
    somePasses();
    EXPECT_EQ(client.calls(), 2);
    advance(1);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 3; }));

    EXPECT_EQ(timer.Wake(-1), -1);
    EXPECT_EQ(timer.Wake(kSFTimerSlots), -1);
    timer.Destory(0);
    // A wake left on a slot given back is not carried to its next client.
    EXPECT_EQ(timer.Wake(0), 1);
    FakeClient next(40000);
    ASSERT_EQ(timer.Create(&next), 0);
    ASSERT_TRUE(waitFor([&] { return next.calls() == 1; }));
    somePasses();
    EXPECT_EQ(next.calls(), 1);
    timer.Destory(0);
}

class PlayTimerClients : public ::testing::TestWithParam<int> {};

// Every client is called once per 40 ms step of the clock, never late, on a
// fixed set of threads.
TEST_P(PlayTimerClients, EachClientOncePerStep)
{
    const int n = GetParam();
    g_now = 9000000000;
    CPlayTimer timer(&fakeClock, 4);
    std::vector<std::unique_ptr<FakeClient>> clients;
    for (int i = 0; i < n; ++i) {
        clients.push_back(std::make_unique<FakeClient>(40000));
        ASSERT_EQ(timer.Create(clients.back().get()), i);
    }
    constexpr int kSteps = 5;
    for (int step = 1; step <= kSteps; ++step) {
        ASSERT_TRUE(waitFor([&] {
            for (auto& c : clients) {
                if (c->calls() < step) {
                    return false;
                }
            }
            return true;
        })) << "step " << step;
        advance(40000);
    }
    std::set<std::thread::id> threads;
    for (auto& c : clients) {
        EXPECT_LE(c->calls(), kSteps + 1);
        for (int u : c->catchUps()) {
            EXPECT_EQ(u, 0);
        }
        for (auto id : c->threads()) {
            threads.insert(id);
        }
    }
    EXPECT_LE(threads.size(), 4u);
    if (n >= 4) {
        EXPECT_EQ(threads.size(), 4u);  // the work is spread
    }
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(timer.Destory(i), 1);
    }
    EXPECT_EQ(timer.GetThreadCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Counts, PlayTimerClients, ::testing::Values(1, 64, 512));

TEST(PlayTimer, DestoryWaitsForARunningCallAndEndsTheCalls)
{
    CPlayTimer timer(nullptr, 2);
    FakeClient client(0);
    std::atomic<bool> inside{false};
    std::atomic<bool> release{false};
    client.setGate([&] {
        inside = true;
        while (!release) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    ASSERT_EQ(timer.Create(&client), 0);
    ASSERT_TRUE(waitFor([&] { return inside.load(); }));
    std::atomic<bool> destroyed{false};
    std::thread stopper([&] {
        timer.Destory(0);
        destroyed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(destroyed);
    release = true;
    stopper.join();
    EXPECT_TRUE(destroyed);
    const int calls = client.calls();
    somePasses();
    EXPECT_EQ(client.calls(), calls);
}

// The last slot given back from its own client's call: the render thread
// cannot wait for itself, so the threads stay and serve the next client; the
// last Destory from another thread stops them.
TEST(PlayTimer, LastDestoryFromItsOwnCallKeepsTheThreads)
{
    CPlayTimer timer(&fakeClock, 2);
    FakeClient a(0);
    std::atomic<int> slot{-1};
    std::atomic<int> result{0};
    std::atomic<int> callsBefore{0};
    // A call may come before Create has returned the slot number.
    a.setGate([&] {
        if (slot.load() >= 0 && result.load() == 0) {
            callsBefore.store(a.calls());
            result.store(timer.Destory(slot.load()));
        }
    });
    slot.store(timer.Create(&a));
    ASSERT_EQ(slot.load(), 0);
    ASSERT_TRUE(waitFor([&] { return result.load() != 0; }));
    EXPECT_EQ(result.load(), 1);
    somePasses();
    EXPECT_EQ(a.calls(), callsBefore.load() + 1) << "no call after the slot went";
    EXPECT_EQ(timer.GetUserCount(), 0);
    EXPECT_EQ(timer.GetThreadCount(), 2);
    FakeClient b(0);
    ASSERT_EQ(timer.Create(&b), 0);
    ASSERT_TRUE(waitFor([&] { return b.calls() > 2; }));
    EXPECT_EQ(timer.Destory(0), 1);
    EXPECT_EQ(timer.GetThreadCount(), 0);
}

// A Create racing the Destory of the last slot must not lose its client to
// the stop of the threads.
TEST(PlayTimer, CreateRacingTheLastDestoryKeepsItsClient)
{
    CPlayTimer timer(nullptr, 2);
    for (int round = 0; round < 100; ++round) {
        FakeClient first(0), second(0);
        const int a = timer.Create(&first);
        ASSERT_GE(a, 0);
        int b = -1;
        std::thread creator([&] { b = timer.Create(&second); });
        timer.Destory(a);
        creator.join();
        ASSERT_GE(b, 0);
        EXPECT_GT(timer.GetThreadCount(), 0) << "round " << round;
        ASSERT_TRUE(waitFor([&] { return second.calls() > 0; }, std::chrono::milliseconds(2000))) << "client lost in round " << round;
        EXPECT_EQ(timer.Destory(b), 1);
    }
    EXPECT_EQ(timer.GetThreadCount(), 0);
}

// Each render thread walks the slots from its own counter, 512 / threads a
// pass: every thread visits every slot in turn. Clients answering 0 on a
// clock that stands are served only by the walks (they are never overdue),
// so with 6 threads the clients of slots 0 and 100 (0 and 4 modulo 6) are
// each called by several threads, and some thread calls both.
TEST(PlayTimer, EveryThreadWalksEverySlot)
{
    g_now = 11000000000;
    CPlayTimer timer(&fakeClock, 6);
    std::vector<std::unique_ptr<FakeClient>> clients;
    for (int i = 0; i <= 100; ++i) {
        // Between the two, clients due once and then an hour later.
        clients.push_back(std::make_unique<FakeClient>(i == 0 || i == 100 ? 0 : 3600000000));
        ASSERT_EQ(timer.Create(clients.back().get()), i);
    }
    FakeClient& first = *clients.front();
    FakeClient& last = *clients.back();
    ASSERT_TRUE(waitFor([&] {
        std::set<std::thread::id> both;
        for (auto id : first.threads()) {
            if (last.threads().count(id) != 0) {
                both.insert(id);
            }
        }
        return first.threads().size() >= 2 && last.threads().size() >= 2 && !both.empty();
    })) << "slot 0 by " << first.threads().size() << " threads, slot 100 by " << last.threads().size();
    for (int i = 0; i <= 100; ++i) {
        EXPECT_EQ(timer.Destory(i), 1);
    }
}

// A thread that has served a due client ends its pass: with one thread, two
// clients due at the same moment are called in two passes, one tick apart.
TEST(PlayTimer, APassEndsWithTheFirstDueClientItServes)
{
    g_now = 13000000000;
    CPlayTimer timer(&fakeClock, 1);
    FakeClient a(40000), b(40000);
    std::chrono::steady_clock::time_point at[2];
    a.setGate([&] { at[0] = std::chrono::steady_clock::now(); });
    b.setGate([&] { at[1] = std::chrono::steady_clock::now(); });
    ASSERT_EQ(timer.Create(&a), 0);
    ASSERT_EQ(timer.Create(&b), 1);
    ASSERT_TRUE(waitFor([&] { return a.calls() == 1 && b.calls() == 1; }));
    somePasses();
    // Both due again at the same moment of the clock.
    advance(40000);
    ASSERT_TRUE(waitFor([&] { return a.calls() == 2 && b.calls() == 2; }));
    const auto apart = std::chrono::duration_cast<std::chrono::microseconds>(at[1] - at[0]);
    EXPECT_GE(apart.count(), 3000) << "the second client waited for the next pass";
    EXPECT_EQ(timer.Destory(0), 1);
    EXPECT_EQ(timer.Destory(1), 1);
}

// A client overdue by more than a tick is served at the next pass, wherever
// the threads' walks are: the walks of 16 threads move together and reach a
// slot only every 16 passes (a 25 frames-per-second port called every 64 ms
// was always late). Counted in clock reads, not time: a pass of the 16
// threads reads the clock about 16 times; each round's limit is four passes,
// and one more for each tick a render thread stood ready without a core
// (the thread that took the client's slot may have been one of them: the
// others pass meanwhile).
TEST(PlayTimer, AnOverdueClientIsServedAtTheNextPass)
{
    using talvo::test::RunQueueDelay;
    g_now = 17000000000;
    constexpr int kThreads = 16;
    const std::vector<pid_t> before = RunQueueDelay::threadsNow();
    CPlayTimer timer(&countingClock, kThreads);
    FakeClient client(40000);
    ASSERT_EQ(timer.Create(&client), 0);
    ASSERT_TRUE(waitFor([&] { return client.calls() == 1; }));
    std::vector<pid_t> renderThreads;
    for (pid_t tid : RunQueueDelay::threadsNow())
        if (std::find(before.begin(), before.end(), tid) == before.end()) renderThreads.push_back(tid);
    ASSERT_EQ(renderThreads.size(), static_cast<std::size_t>(kThreads));
    const auto readyNs = [&] {
        std::vector<long long> ns;
        for (pid_t tid : renderThreads) ns.push_back(RunQueueDelay::readyNsOf(tid));
        return ns;
    };
    for (int round = 0; round < 6; ++round) {
        SCOPED_TRACE(round);
        somePasses();  // the walks move on to another phase
        const int calls = client.calls();
        const std::vector<long long> readyBefore = readyNs();
        const uint64_t reads = g_clockReads.load();
        advance(50000);  // due 10 ms ago
        ASSERT_TRUE(waitFor([&] { return client.calls() > calls; }));
        const uint64_t taken = g_clockReads.load() - reads;
        const std::vector<long long> readyAfter = readyNs();
        long long longest = 0;
        for (std::size_t i = 0; i < readyAfter.size(); ++i) longest = std::max(longest, readyAfter[i] - readyBefore[i]);
        const uint64_t excused = static_cast<uint64_t>(longest / (kSFRenderTickMs * 1000000LL)) + (longest > 0 ? 1 : 0);
        EXPECT_LT(taken, (4u + excused) * kThreads)
            << "clock reads before the overdue client was served; a render thread stood ready " << longest / 1000
            << " us";
    }
    EXPECT_EQ(timer.Destory(0), 1);
}

// Cleanup frees every slot: their clients are not called again, giving one
// back finds it free, and the next Create starts the threads again.
TEST(PlayTimer, CleanupFreesEverySlot)
{
    CPlayTimer timer(&fakeClock, 2);
    FakeClient a(0), b(0), c(0);
    ASSERT_EQ(timer.Create(&a), 0);
    ASSERT_EQ(timer.Create(&b), 1);
    ASSERT_EQ(timer.Create(&c), 2);
    ASSERT_TRUE(waitFor([&] { return a.calls() > 0 && b.calls() > 0 && c.calls() > 0; }));
    EXPECT_EQ(timer.Cleanup(), 1);
    EXPECT_EQ(timer.GetThreadCount(), 0);
    EXPECT_EQ(timer.GetUserCount(), 0);
    EXPECT_EQ(timer.Cleanup(), -1) << "no threads left";
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_EQ(timer.Destory(slot), -1) << slot;
    }
    FakeClient d(0);
    const int calls = a.calls();
    ASSERT_EQ(timer.Create(&d), 0);
    EXPECT_EQ(timer.GetThreadCount(), 2);
    ASSERT_TRUE(waitFor([&] { return d.calls() > 2; }));
    EXPECT_EQ(a.calls(), calls);
    EXPECT_EQ(timer.Destory(0), 1);
}

TEST(PlayTimer, InstanceIsOneAndServesOnTheMonotonicClock)
{
    CPlayTimer* instance = CPlayTimer::Instance();
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(CPlayTimer::Instance(), instance);
    FakeClient client(10000);
    const int slot = instance->Create(&client);
    ASSERT_GE(slot, 0);
    ASSERT_TRUE(waitFor([&] { return client.calls() >= 5; }));
    EXPECT_EQ(instance->Destory(slot), 1);
}
