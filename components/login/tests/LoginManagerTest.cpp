// The login component against a scripted SDK: sharing, idle logout on a
// moved clock, refusals, failures, and the races between users, the idle
// thread and failed logins.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "components/login/LoginManagerImpl.h"
#include "components/login/tests/LoginTestSupport.h"

using namespace logintest;
using Talvo::Mobile::Login::LoginOptions;

namespace {

class LoginManagerTest : public ::testing::Test {
protected:
    void SetUp() override { FakeSdk::current() = &m_sdk; }
    void TearDown() override
    {
        // The manager goes first: its end logs out the logins still held, through FakeSdk::logout,
        // which dereferences current(). Clearing the pointer earlier would leave that call with
        // null.
        m_manager.reset();
        FakeSdk::current() = nullptr;
    }
    // The timeout runs on FakeClock, which stands still until a test adds to it, while the period
    // is real time. A second call replaces the manager, so a reference from the first would
    // dangle.
    CLoginManager& make(int idleTimeoutMs = 60000, int periodMs = 100)
    {
        LoginOptions o;
        o.sdk = m_sdk.table();
        o.clock = FakeClock::read;
        o.idleTimeoutMs = idleTimeoutMs;
        o.periodMs = periodMs;
        m_manager = std::make_unique<CLoginManager>(o);
        return *m_manager;
    }

    // Declared before the manager, so it is destroyed after it.
    FakeSdk m_sdk;
    std::unique_ptr<CLoginManager> m_manager;
};

TEST_F(LoginManagerTest, SharesOneLoginAndCopiesTheDeviceDescription)
{
    CLoginManager& m = make();
    LoginInfo info = request("dev-1", "192.0.2.10", 37777);
    LoginHandle a = m.getLoginHandle(&info);
    LoginHandle b = m.getLoginHandle(&info);
    ASSERT_NE(a.handle, 0);
    // The second request joins the existing login and only adds a reference: one SDK login, count
    // 2.
    EXPECT_EQ(a.handle, b.handle);
    EXPECT_EQ(m_sdk.logins, 1);
    EXPECT_EQ(m.getRefCount("dev-1"), 2);
    EXPECT_EQ(a.errorCode, 0);
    EXPECT_EQ(a.deviceId, info.deviceId);
    // These numbers are the ones FakeSdk::login writes into the device info.
    EXPECT_EQ(a.alarmInNumber, 2);
    EXPECT_EQ(a.alarmOutNumber, 3);
    EXPECT_EQ(a.diskNumber, 1);
    EXPECT_EQ(a.dvrType, 65);
    EXPECT_EQ(a.channelNumber, 8);
    // FakeSdk builds the serial from the handle it hands out. Handles start at 1000, so here it is
    // "SN-1000".
    const std::string serial = "SN-" + std::to_string(a.handle);
    // The serial number is the record's own copy: it outlives the login.
    m.logout("dev-1");
    EXPECT_EQ(std::string(a.serialNumber), serial);
    // Both references go with the logout; the count is 0, not 1.
    EXPECT_EQ(m.getRefCount("dev-1"), 0);
}

TEST_F(LoginManagerTest, LoopbackAddressSelectsTheP2PLoginType)
{
    CLoginManager& m = make();
    struct Case {
        const char* id;
        const char* ip;
        int type;
    } cases[] = {{"a", "127.0.0.1", EM_LOGIN_SPEC_CAP_P2P},
                 {"b", "127.0.0.2", EM_LOGIN_SPEC_CAP_MOBILE},
                 {"c", "localhost", EM_LOGIN_SPEC_CAP_MOBILE},
                 {"d", "127.0.0.1 ", EM_LOGIN_SPEC_CAP_MOBILE}};
    for (const Case& c : cases) {
        // Each case needs its own device id: a repeated one would share the earlier login and add
        // no event to look at.
        LoginInfo info = request(c.id, c.ip, 1);
        ASSERT_NE(m.getLoginHandle(&info).handle, 0);
        EXPECT_EQ(m_sdk.eventList().back(), std::string("login ") + c.ip + " " + std::to_string(c.type));
    }
}

TEST_F(LoginManagerTest, IdleLoginIsReusedThenLoggedOutAfterTheTimeoutWithTheNoticeFirst)
{
    CLoginManager& m = make();
    // With the SDK passed in, the beforeLogout line tells whether any login is still live, which
    // is unambiguous here because there is just one.
    RecordingListener listener("L", &m_sdk);
    m.attachListener(&listener);
    LoginInfo info = request("dev-1", "192.0.2.10", 37777);
    LoginHandle h = m.getLoginHandle(&info);
    ASSERT_NE(h.handle, 0);
    m.release("dev-1");
    EXPECT_EQ(m.getRefCount("dev-1"), 0);

    // Taken back within the timeout: no second SDK login.
    FakeClock::now() += 59'000;
    EXPECT_EQ(m.getLoginHandle(&info).handle, h.handle);
    EXPECT_EQ(m_sdk.logins, 1);
    // The idle time starts anew with this release. Counted from the first one, the next step would
    // reach 119,000 ms and the login would be gone too early.
    m.release("dev-1");

    // Exactly the timeout is not more than it.
    FakeClock::now() += 60'000;
    // Real time, about three periods of 100 ms, so the idle thread has had its chance to log out
    // wrongly.
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(m_sdk.isLive(h.handle));
    FakeClock::now() += 1;
    // The logout happens on the manager's thread, so it is waited for rather than expected at
    // once.
    ASSERT_TRUE(waitFor([&] { return !m_sdk.isLive(h.handle); }));
    EXPECT_EQ(m.getRefCount("dev-1"), 0);
    // Taking the login back is not announced, hence a single login line for two requests. "(still
    // in)" shows that the notice came before the SDK logout.
    EXPECT_EQ(listener.lines(), (std::vector<std::string>{"L: login dev-1 handle=set",
                                                           "L: beforeLogout dev-1 (still in)"}));
    // The next request logs in again.
    LoginHandle again = m.getLoginHandle(&info);
    EXPECT_NE(again.handle, 0);
    // FakeSdk counts its handles upwards and does not reuse one, so a different handle proves a
    // new login.
    EXPECT_NE(again.handle, h.handle);
    EXPECT_EQ(m_sdk.logins, 2);
}

TEST_F(LoginManagerTest, FailedLoginLeavesNoHandler)
{
    CLoginManager& m = make();
    m_sdk.decide = [](const std::string&) { return false; };
    LoginInfo info = request("dev-1", "192.0.2.10", 37777);
    LoginHandle h = m.getLoginHandle(&info);
    EXPECT_EQ(h.handle, 0);
    // The code comes from the SDK's last error; the value 1 that FakeSdk::login puts in its error
    // argument is not what the caller sees.
    EXPECT_EQ(static_cast<uint32_t>(h.errorCode), NET_LOGIN_ERROR_PASSWORD);
    EXPECT_EQ(m.getRefCount("dev-1"), 0);
    // An id alone carries no address or user to log in with, so this call can only join a login
    // that exists.
    LoginHandle byId = m.getLoginHandle("dev-1");
    EXPECT_EQ(byId.handle, 0);
    EXPECT_EQ(byId.errorCode, LOGIN_ERROR_NO_LOGIN);
    EXPECT_STREQ(byId.deviceId, "dev-1");
    // Not cached: the next request tries again.
    m_sdk.decide = nullptr;
    EXPECT_NE(m.getLoginHandle(&info).handle, 0);
    // The failed attempt counts as well: one failure and one success.
    EXPECT_EQ(m_sdk.logins, 2);
}

TEST_F(LoginManagerTest, RefusingListenerLogsTheLoginOutAndLaterListenersSeeNoHandle)
{
    CLoginManager& m = make();
    RecordingListener first("A"), refuser("B"), last("C");
    // RecordingListener writes this code into the handle record and returns false. The value has
    // its top bit set and is negative as int32_t, so it is compared as uint32_t below.
    refuser.refuseCode = static_cast<int32_t>(0x80000190u);
    m.attachListener(&first);
    m.attachListener(&refuser);
    m.attachListener(&last);
    m.attachListener(&first);  // attached once only
    LoginInfo info = request("dev-1", "192.0.2.10", 37777);
    LoginHandle h = m.getLoginHandle(&info);
    EXPECT_EQ(h.handle, 0);
    EXPECT_EQ(static_cast<uint32_t>(h.errorCode), 0x80000190u);
    EXPECT_EQ(first.lines(), std::vector<std::string>{"A: login dev-1 handle=set"});
    EXPECT_EQ(refuser.lines(), std::vector<std::string>{"B: login dev-1 handle=set"});
    // The listeners run in the order attached, and a refusal does not end the round: C is still
    // told, but with the handle already cleared.
    EXPECT_EQ(last.lines(), std::vector<std::string>{"C: login dev-1 handle=0"});
    // The SDK login itself had succeeded, so refusing it has to cost one logout or the handle
    // would leak.
    EXPECT_EQ(m_sdk.logouts, 1);
    EXPECT_EQ(m_sdk.liveCount(), 0u);
    EXPECT_EQ(m.getRefCount("dev-1"), 0);
}

TEST_F(LoginManagerTest, LogoutByIdEndsTheLoginForEveryUser)
{
    CLoginManager& m = make();
    LoginInfo info = request("dev-1", "192.0.2.10", 37777);
    LoginHandle h = m.getLoginHandle(&info);
    m.getLoginHandle(&info);
    m.getLoginHandle(&info);
    // Three references are held at this point, and one logout by id ends the login regardless.
    m.logout("dev-1");
    EXPECT_FALSE(m_sdk.isLive(h.handle));
    m.release("dev-1");  // finds nothing
    m.release("nobody");
    m.logout("nobody");
    EXPECT_EQ(m.getRefCount("dev-1"), 0);
    EXPECT_EQ(m_sdk.badLogouts, 0);
}

TEST_F(LoginManagerTest, UnknownLoginTypeIsRefused)
{
    CLoginManager& m = make();
    LoginInfo info = request("dev-1", "192.0.2.10", 37777);
    info.loginType = static_cast<LoginType>(7);
    LoginHandle h = m.getLoginHandle(&info);
    EXPECT_EQ(h.handle, 0);
    EXPECT_EQ(static_cast<uint32_t>(h.errorCode), NET_ILLEGAL_PARAM);
    // The type is checked before the SDK is called.
    EXPECT_EQ(m_sdk.logins, 0);
    EXPECT_EQ(m.getRefCount("dev-1"), 0);
    // No record, or one without a device id: refused, not read.
    EXPECT_EQ(static_cast<uint32_t>(m.getLoginHandle(static_cast<const LoginInfo*>(nullptr)).errorCode),
              NET_ILLEGAL_PARAM);
    // The type is made valid again, so the missing device id is the only reason left to refuse.
    info.loginType = LOGIN_TYPE_BLOCK;
    info.deviceId = nullptr;
    EXPECT_EQ(m.getLoginHandle(&info).handle, 0);
    EXPECT_EQ(m_sdk.logins, 0);
}

TEST_F(LoginManagerTest, ALoginInProgressStallsOnlyItsOwnDevice)
{
    CLoginManager& m = make();
    // FakeSdk::login now blocks for this address until unhold().
    m_sdk.hold("192.0.2.1");
    LoginInfo slow = request("slow", "192.0.2.1", 37777);
    LoginInfo fast = request("fast", "192.0.2.2", 37777);
    LoginHandle first{}, second{};
    std::thread t1([&] { first = m.getLoginHandle(&slow); });
    // The reference is counted before the login has finished, so a count of 1 shows that the first
    // request is under way.
    ASSERT_TRUE(waitFor([&] { return m.getRefCount("slow") == 1; }));
    std::atomic<bool> secondDone{false};
    std::thread t2([&] {
        // A request by id joins the login in progress and waits for its result.
        second = m.getLoginHandle("slow");
        secondDone = true;
    });
    ASSERT_TRUE(waitFor([&] { return m.getRefCount("slow") == 2; }));
    // The manager's lock is free: other devices log in, counts are read.
    auto start = std::chrono::steady_clock::now();
    // If the manager's lock were held during an SDK login, this call would hang, because unhold()
    // comes only later.
    EXPECT_NE(m.getLoginHandle(&fast).handle, 0);
    EXPECT_EQ(m.getRefCount("slow"), 2);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_FALSE(secondDone.load());
    m_sdk.unhold();
    t1.join();
    t2.join();
    EXPECT_NE(first.handle, 0);
    EXPECT_EQ(second.handle, first.handle);
    // One login for each device; the waiter made none.
    EXPECT_EQ(m_sdk.logins, 2);
}

TEST_F(LoginManagerTest, AFailedLoginFailsEveryWaiterWithoutASecondLogin)
{
    CLoginManager& m = make();
    m_sdk.hold("192.0.2.1");
    m_sdk.decide = [](const std::string&) { return false; };
    LoginInfo info = request("dev-1", "192.0.2.1", 37777);
    constexpr int kUsers = 4;
    std::vector<LoginHandle> results(kUsers);
    std::vector<std::thread> users;
    for (int i = 0; i < kUsers; ++i) users.emplace_back([&, i] { results[i] = m.getLoginHandle(&info); });
    // All four must be counted before the hold ends. A user arriving after the failure would find
    // no entry and start a login of its own, making the total 2.
    ASSERT_TRUE(waitFor([&] { return m.getRefCount("dev-1") == kUsers; }));
    m_sdk.unhold();
    for (auto& t : users) t.join();
    for (const LoginHandle& r : results) {
        EXPECT_EQ(r.handle, 0);
        // FakeSdk::lastError is per thread, so a waiter asking the SDK itself would read 0. The
        // code has to be passed on from the thread that logged in.
        EXPECT_EQ(static_cast<uint32_t>(r.errorCode), NET_LOGIN_ERROR_PASSWORD);
    }
    EXPECT_EQ(m_sdk.logins, 1);
    EXPECT_EQ(m.getRefCount("dev-1"), 0);
}

TEST_F(LoginManagerTest, AFailedLoginDoesNotEvictANewerHandler)
{
    CLoginManager& m = make();
    // The first login is held and fails; meanwhile the device is logged out
    // by id and a new login succeeds; the old failure must not drop it.
    m_sdk.hold("192.0.2.1");
    m_sdk.decide = [](const std::string& ip) { return ip != "192.0.2.1"; };
    LoginInfo info = request("dev-1", "192.0.2.1", 37777);
    LoginHandle old{};
    std::thread t([&] { old = m.getLoginHandle(&info); });
    ASSERT_TRUE(waitFor([&] { return m.getRefCount("dev-1") == 1; }));
    // The logout waits for the login in progress; the table entry goes at once.
    std::thread out([&] { m.logout("dev-1"); });
    // The count drops to 0 while the first login is still held, which leaves room for a new entry
    // under the same id.
    ASSERT_TRUE(waitFor([&] { return m.getRefCount("dev-1") == 0; }));
    LoginInfo other = request("dev-1", "192.0.2.3", 37777);
    LoginHandle fresh{};
    std::thread t2([&] { fresh = m.getLoginHandle(&other); });
    // This 1 belongs to the new entry. It must be in the table before unhold(), or the old failure
    // would have nothing to evict.
    ASSERT_TRUE(waitFor([&] { return m.getRefCount("dev-1") == 1; }));
    m_sdk.unhold();
    t.join();
    t2.join();
    out.join();
    EXPECT_EQ(old.handle, 0);
    ASSERT_NE(fresh.handle, 0);
    // Removing by device id alone, without checking which login failed, would leave 0 here.
    EXPECT_EQ(m.getRefCount("dev-1"), 1);
    EXPECT_EQ(m.getLoginHandle("dev-1").handle, fresh.handle);
}

TEST_F(LoginManagerTest, DisconnectRemovesOnlyTheMatchingHandlerAndLogsItOut)
{
    CLoginManager& m = make();
    RecordingListener listener;
    m.attachListener(&listener);
    LoginInfo a = request("dev-a", "192.0.2.1", 37777);
    LoginInfo b = request("dev-b", "192.0.2.2", 37777);
    LoginHandle ha = m.getLoginHandle(&a);
    LoginHandle hb = m.getLoginHandle(&b);
    char ip[] = "192.0.2.2";
    // Mismatches of handle, address or port change nothing.
    DisConnectFunc(ha.handle, ip, 37777, reinterpret_cast<LLONG>(m.impl()));
    // The test plays the SDK and calls the disconnect callback itself, with the manager's impl as
    // user value. The call above pairs dev-a's handle with dev-b's address; this one is wrong only
    // in the port.
    DisConnectFunc(hb.handle, ip, 37778, reinterpret_cast<LLONG>(m.impl()));
    EXPECT_EQ(m.getRefCount("dev-b"), 1);
    DisConnectFunc(hb.handle, ip, 37777, reinterpret_cast<LLONG>(m.impl()));
    // The entry leaves the table within the callback, so no wait is needed; the SDK logout follows
    // later.
    EXPECT_EQ(m.getRefCount("dev-b"), 0);
    EXPECT_EQ(m.getRefCount("dev-a"), 1);
    EXPECT_EQ(listener.lines().back(), "L: disconnect dev-b 192.0.2.2:37777");
    // The SDK device is logged out by the manager's thread.
    ASSERT_TRUE(waitFor([&] { return !m_sdk.isLive(hb.handle); }));
    EXPECT_TRUE(m_sdk.isLive(ha.handle));
}

// Every way a login ends (logout by id, idle, disconnect, the manager's end)
// tells the logout observers once, after the SDK logout; a failed login
// tells nothing.
TEST_F(LoginManagerTest, LogoutObserversHearEveryEndedLogin)
{
    CLoginManager& m = make();
    std::mutex mutex;
    std::vector<std::string> heard;
    // The observer runs on the thread that ends the login, either the test's or the manager's, so
    // the list needs its lock.
    m.addLogoutObserver([&](const std::string& deviceId, int64_t handle) {
        std::lock_guard<std::mutex> lock(mutex);
        heard.push_back(deviceId + (m_sdk.isLive(handle) ? " live" : " out"));
    });
    auto lines = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return heard;
    };
    LoginInfo a = request("dev-a", "192.0.2.1", 37777);
    LoginInfo b = request("dev-b", "192.0.2.2", 37777);
    LoginInfo c = request("dev-c", "192.0.2.3", 37777);
    LoginInfo d = request("dev-d", "192.0.2.4", 37777);
    ASSERT_NE(m.getLoginHandle(&a).handle, 0);
    LoginHandle hb = m.getLoginHandle(&b);
    ASSERT_NE(m.getLoginHandle(&c).handle, 0);
    ASSERT_NE(m.getLoginHandle(&d).handle, 0);
    m.logout("dev-a");
    // A logout by id tells the observers before it returns; the disconnect and idle cases below
    // have to be waited for.
    EXPECT_EQ(lines(), (std::vector<std::string>{"dev-a out"}));
    char ip[] = "192.0.2.2";
    DisConnectFunc(hb.handle, ip, 37777, reinterpret_cast<LLONG>(m.impl()));
    ASSERT_TRUE(waitFor([&] { return lines().size() == 2; }));
    m.release("dev-c");
    // Only dev-c has been released. dev-d is still referenced, so the same clock step does not
    // expire it.
    FakeClock::now() += 60'001;
    ASSERT_TRUE(waitFor([&] { return lines().size() == 3; }));
    m_sdk.decide = [](const std::string& ip) { return ip != "192.0.2.5"; };
    LoginInfo e = request("dev-e", "192.0.2.5", 37777);
    EXPECT_EQ(m.getLoginHandle(&e).handle, 0);
    m_manager.reset();
    // dev-d was ended by the manager's destruction; dev-e never logged in and is missing.
    EXPECT_EQ(lines(), (std::vector<std::string>{"dev-a out", "dev-b out", "dev-c out", "dev-d out"}));
}

// Users take and drop one device's login while the idle thread expires it
// as soon as it is idle: a user must never hold a handle that is logged
// out, and nothing may be logged out twice.
TEST_F(LoginManagerTest, StressIdleLogoutAgainstUsersTakingTheLoginBack)
{
    // With a timeout of 0, a released login expires as soon as the clock moves, and each round
    // moves it by 10 ms. The thread looks every millisecond.
    CLoginManager& m = make(0, 1);
    constexpr int kThreads = 4;
    constexpr int kRounds = 400;
    std::atomic<int> stale{0};
    std::vector<std::thread> users;
    for (int t = 0; t < kThreads; ++t) {
        users.emplace_back([&] {
            LoginInfo info = request("dev-1", "192.0.2.1", 37777);
            for (int i = 0; i < kRounds; ++i) {
                FakeClock::now() += 10;
                bool byId = i % 3 == 0;
                LoginHandle h = byId ? m.getLoginHandle("dev-1") : m.getLoginHandle(&info);
                if (h.handle == 0) {
                    // By id after an idle logout: no reference was taken.
                    if (!byId) ++stale;
                    // Releasing here would drop a reference that belongs to another user.
                    continue;
                }
                if (!m_sdk.isLive(h.handle)) ++stale;
                std::this_thread::yield();
                // Checked again after the yield, to catch a logout that happens while the
                // reference is held.
                if (!m_sdk.isLive(h.handle)) ++stale;
                m.release("dev-1");
            }
        });
    }
    for (auto& t : users) t.join();
    EXPECT_EQ(stale.load(), 0);
    EXPECT_EQ(m_sdk.badLogouts, 0);
    m_manager.reset();
    // The manager's end logs out what its table still holds, so a handle left live was lost from
    // the table.
    EXPECT_EQ(m_sdk.liveCount(), 0u) << "a login leaked";
}

// Logins that fail at random under many users: every waiter of a failed
// login fails with it, and no login is ever made outside the table.
TEST_F(LoginManagerTest, StressFailedLoginsLeakNothing)
{
    CLoginManager& m = make(0, 1);
    std::mutex rngMutex;
    std::mt19937 rng(7);
    m_sdk.decide = [&](const std::string&) {
        std::lock_guard<std::mutex> lock(rngMutex);
        return rng() % 2 == 0;
    };
    constexpr int kThreads = 4;
    constexpr int kRounds = 300;
    std::atomic<int> made{0};
    std::vector<std::thread> users;
    for (int t = 0; t < kThreads; ++t) {
        users.emplace_back([&, t] {
            for (int i = 0; i < kRounds; ++i) {
                // In round 0 the threads use dev-0, dev-1, dev-2 and dev-0, so with four threads
                // on three ids some always meet on one device.
                std::string id = "dev-" + std::to_string((i + t) % 3);
                LoginInfo info = request(id.c_str(), "192.0.2.1", 37777);
                LoginHandle h = m.getLoginHandle(&info);
                if (h.handle == 0) continue;
                ++made;
                // This may end a login that other threads still hold, so unlike the test above, no
                // handle is checked for being live.
                if (i % 7 == 0) m.logout(id.c_str());
                m.release(id.c_str());
            }
        });
    }
    for (auto& t : users) t.join();
    // Without one successful login the leak check below would prove nothing.
    EXPECT_GT(made.load(), 0);
    EXPECT_EQ(m_sdk.badLogouts, 0);
    m_manager.reset();
    EXPECT_EQ(m_sdk.liveCount(), 0u) << "a login leaked";
}

}  // namespace
