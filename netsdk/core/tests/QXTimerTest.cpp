// The core's periodic timer: on its own thread, and on the hand-moved clock
// the PTZ repeat tests use.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "netsdk/core/Manager.h"
#include "netsdk/core/SmallModules.h"
#include "tools/testsupport/TestSupport.h"

namespace {

// Tests a periodic timer that calls back either from a thread of its own or, in manual mode, from
// inside the call that advances the clock. Calls is passed as the user pointer and records how
// often, and on which thread, the callback ran. The clock mode is static, shared by all timers, so
// the fixture turns it on before a test and off afterwards. The last test covers stopping a listen
// server by handle and the release of its clients.
struct Calls {
    std::atomic<int> count{0};
    std::atomic<std::thread::id> thread{};
    static void callback(void* user)
    {
        auto* self = static_cast<Calls*>(user);
        // Stored before the count goes up, so a test that has seen the count rise reads the id of
        // a thread that really called.
        self->thread = std::this_thread::get_id();
        ++self->count;
    }
};

class QXTimerManualClock : public ::testing::Test {
protected:
    void SetUp() override { CQXTimer::UseManualClock(true); }
    void TearDown() override { CQXTimer::UseManualClock(false); }
};

}  // namespace

TEST(QXTimer, ThreadTimerCallsUntilKilled)
{
    // Declared before the timer so that it outlives it: the callback writes here through a raw
    // pointer, and this test ends with the timer set.
    Calls calls;
    CQXTimer timer;
    EXPECT_EQ(timer.SetTimer(10, nullptr, &calls), 0) << "no callback";
    ASSERT_EQ(timer.SetTimer(10, Calls::callback, &calls), 1);
    EXPECT_EQ(timer.SetTimer(10, Calls::callback, &calls), 0) << "already running";
    EXPECT_TRUE(timer.IsRunning());
    ASSERT_TRUE(talvo::test::waitFor([&] { return calls.count.load() >= 3; }));
    EXPECT_NE(calls.thread.load(), std::this_thread::get_id());
    timer.KillTimer();
    EXPECT_FALSE(timer.IsRunning());
    const int atKill = calls.count.load();  // the thread has ended: no call comes after
    ASSERT_EQ(timer.SetTimer(10, Calls::callback, &calls), 1) << "set again after a kill";
    // The count is not reset by the kill, so only a value above atKill proves that the second
    // setting fires.
    ASSERT_TRUE(talvo::test::waitFor([&] { return calls.count.load() > atKill; }));
}

TEST_F(QXTimerManualClock, TimersFireAtTheirPeriodOnTheCallersThread)
{
    Calls calls;
    CQXTimer timer;
    const unsigned start = CQXTimer::Now();
    ASSERT_EQ(timer.SetTimer(100, Calls::callback, &calls), 1);
    EXPECT_TRUE(timer.IsRunning());
    CQXTimer::AdvanceManualClock(99);
    EXPECT_EQ(calls.count.load(), 0);
    CQXTimer::AdvanceManualClock(1);
    EXPECT_EQ(calls.count.load(), 1);
    EXPECT_EQ(calls.thread.load(), std::this_thread::get_id());
    EXPECT_EQ(CQXTimer::Now() - start, 100u);
    // Late by half a period: one call, and the next period counts from it.
    CQXTimer::AdvanceManualClock(150);
    // The clock stands at 250, so the next call is due at 350. Were it still due at 300, the
    // advance to 349 would already make it.
    EXPECT_EQ(calls.count.load(), 2);
    CQXTimer::AdvanceManualClock(99);
    EXPECT_EQ(calls.count.load(), 2);
    CQXTimer::AdvanceManualClock(1);
    EXPECT_EQ(calls.count.load(), 3);
    timer.KillTimer();
    EXPECT_FALSE(timer.IsRunning());
    CQXTimer::AdvanceManualClock(1000);
    EXPECT_EQ(calls.count.load(), 3) << "nothing after the kill";
}

TEST_F(QXTimerManualClock, ATimerSetBeforeKeepsItsThread)
{
    Calls calls;
    CQXTimer timer;
    // Undoes the fixture's setting, since the mode in force when SetTimer runs decides how the
    // timer is driven. The switch after it must not affect the running timer.
    CQXTimer::UseManualClock(false);
    ASSERT_EQ(timer.SetTimer(10, Calls::callback, &calls), 1);
    CQXTimer::UseManualClock(true);
    ASSERT_TRUE(talvo::test::waitFor([&] { return calls.count.load() >= 2; }));
    EXPECT_NE(calls.thread.load(), std::this_thread::get_id());
    timer.KillTimer();
}

namespace {

// A listen-server module whose server and clients a test sets up (no
// operation of the system starts one).
class RunningServerSet : public CServerSet {
public:
    RunningServerSet() : CServerSet(nullptr) {}
    void Start(long handle, int clients, int* destroyed)
    {
        m_lListenHandle = handle;
        for (int i = 0; i < clients; ++i) m_mapAlarmClients[i] = std::make_unique<Client>(destroyed);
    }

private:
    struct Client : CAlarmClient {
        explicit Client(int* destroyed) : m_destroyed(destroyed) {}
        // Counts deletions. As an override it relies on the base destructor being virtual, so
        // deleting through a base pointer also ends here.
        ~Client() override { ++*m_destroyed; }
        int* m_destroyed;
    };
};

}  // namespace

TEST(ServerSet, StoppingTheServerDropsItsClientsAndAnotherHandleIsRefused)
{
    int destroyed = 0;
    RunningServerSet servers;
    // Cleared first, so that the code read afterwards can only come from this stop.
    CManager::SetLastError(0);
    EXPECT_EQ(servers.StopServer(7), 0) << "no server runs";
    EXPECT_EQ(CManager::GetLastError(), 0x80000004u);
    // Handle 0 is the listen handle of a module with no server: the stop
    // goes through and succeeds.
    CManager::SetLastError(0);
    EXPECT_EQ(servers.StopServer(0), 1);
    EXPECT_EQ(CManager::GetLastError(), 0u);
    EXPECT_EQ(servers.ListenHandle(), 0);
    servers.Start(7, 3, &destroyed);
    CManager::SetLastError(0);
    EXPECT_EQ(servers.StopServer(8), 0) << "not the running server";
    EXPECT_EQ(CManager::GetLastError(), 0x80000004u);
    EXPECT_EQ(servers.ClientCount(), 3u);
    EXPECT_EQ(destroyed, 0);
    EXPECT_EQ(servers.StopServer(7), 1);
    EXPECT_EQ(destroyed, 3) << "every client is deleted through its own destructor";
    EXPECT_EQ(servers.ClientCount(), 0u);
    EXPECT_EQ(servers.ListenHandle(), 0);
}
