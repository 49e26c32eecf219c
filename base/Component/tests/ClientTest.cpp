// The client road: components reached through a server, the client list and
// its idle check.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <chrono>

#include "base/Component/ComPtr.h"
#include "base/Component/Component.h"
#include "base/Infra3/Error.h"
#include "base/Infra3/Timer.h"
#include "TestComponents.h"

using namespace Talvo::Component;
using componenttest::CTestClient;
using componenttest::CTestClientFactory;
using componenttest::CThingFactory;
using componenttest::IThing;
using componenttest::knobs;
using Talvo::Infra::getLastError;
using Talvo::Infra::setLastError;

namespace {

// Exercises components reached through a server, from the factory lookup down to the destruction
// of the client behind them. The fixture registers one client factory and two thing factories. The
// tests then create things through make() and read the outcome from the thread's last error, from
// getRefCount and getClientCount, and from the shared knobs() counters and switches. Time comes
// from g_now, so a test ages clients by adding milliseconds. The registry, client list and knobs
// are process-wide, so each fixture test has to start and end with an empty client list.
std::atomic<uint64_t> g_now{1000000};
// Also read by the timer thread that runs the periodic idle check, which is why g_now is atomic.
uint64_t fakeClock() { return g_now.load(); }

class ClientRoad : public ::testing::Test {
protected:
    // The order matters: the fake clock is in place before a client can be made, so idle times are
    // measured on g_now from the start. Because g_now stands still unless a test moves it, the
    // background idle check cannot drop a client merely because a test runs slowly.
    void SetUp() override {
        knobs().reset();
        g_now = 1000000;
        Detail::setClientIdleClock(&fakeClock);
        Detail::setClientIdleTime(300000);
        // A client left over from an earlier test would be shared by the next request for the same
        // server and would spoil the login and creation counts, so the test stops here.
        ASSERT_EQ(Detail::getClientCount(), 0);
        clientFactory.registerFactory("Client");
        thingFactory.registerFactory(IThing::iid());
        localThings.registerFactory(IThing::iid());
        // ServerInfo borrows its texts. Literals live for the whole run, so copies of server can
        // be changed and passed around freely.
        server.address = "10.1.2.3";
        server.port = 37777;
        server.userName = "admin";
        server.password = "secret";
    }
    // Runs after the test body's own TComPtr objects are gone, so a non-zero client count here
    // means an unbalanced reference. The factories are fixture members that die after this, hence
    // their entries are cleared first.
    void TearDown() override {
        thingFactory.unregisterFactory(IThing::iid());
        localThings.unregisterFactory(IThing::iid());
        clientFactory.unregisterFactory("Client");
        EXPECT_EQ(Detail::getClientCount(), 0);
        Detail::setClientIdleClock(nullptr);
    }

    // The class name is used twice on the client road: "TestSrv", the part before the dot, selects
    // the client factory, and the full "TestSrv.Thing" selects the thing factory once the client
    // has logged in.
    TComPtr<IThing> make(const ServerInfo& s, const char* cls = "TestSrv.Thing") {
        return createComponentObject<IThing>("n1", "n2", ClassID(cls), s);
    }

    CTestClientFactory clientFactory;
    CThingFactory thingFactory{"TestSrv.Thing"};
    CThingFactory localThings{"Local"};
    ServerInfo server;
};

// Pins down that ServerInfo::none is recognised by its address and not by its content.
TEST_F(ClientRoad, CopyOfNoneTakesTheClientRoad) {
    // The very object: no client, the local factory answers.
    TComPtr<IThing> local = createComponentObject<IThing>("a", "b", ClassID::local, ServerInfo::none);
    ASSERT_TRUE(local);
    EXPECT_EQ(local.getClient(), nullptr);

    // A copy with the same (empty) content asks for a client of class "Local",
    // and there is no client factory of that class.
    const ServerInfo copy = ServerInfo::none;
    // Cleared first so that a code left by an earlier call cannot satisfy the check below.
    setLastError(0);
    EXPECT_FALSE(createComponentObject<IThing>("a", "b", ClassID::local, copy));
    EXPECT_EQ(getLastError(), 0x10030002);
    EXPECT_EQ(knobs().created, 0);
}

TEST_F(ClientRoad, NoClientFactoryGivesClientNotFound) {
    setLastError(0);
    EXPECT_FALSE(make(server, "Nobody.Thing"));
    EXPECT_EQ(getLastError(), 0x10030002);

    // The class part before the first '.' selects the client factory: the
    // whole name when there is no dot.
    setLastError(0);
    // With no dot the client factory is looked up as "TestSrvThing"; the registered "TestSrv" must
    // not match as a mere prefix.
    EXPECT_FALSE(make(server, "TestSrvThing"));
    EXPECT_EQ(getLastError(), 0x10030002);

    // Without any "Client" interface at all the answer is the same.
    clientFactory.unregisterFactory("Client");
    // unregisterFactory leaves a cleared entry whose lookup gives null without an error code, so
    // the 0x10030002 expected here has to come from the client road itself.
    setLastError(0);
    EXPECT_FALSE(make(server));
    EXPECT_EQ(getLastError(), 0x10030002);
    EXPECT_EQ(knobs().created, 0);
}

TEST_F(ClientRoad, ClientFactoryMakingNothingGivesClientNotExist) {
    knobs().createNull = true;
    setLastError(0);
    EXPECT_FALSE(make(server));
    EXPECT_EQ(getLastError(), 0x10030003);
    EXPECT_EQ(knobs().created, 1);
    // The client step comes before the component factory is used, so a missing client means no
    // thing is created.
    EXPECT_EQ(thingFactory.created, 0);
}

// Follows the reference count of a shared client through its life. A new client carries an extra
// reference for the list, which is dropped at first use, so afterwards the count equals the number
// of TComPtr holders: 1 after first, 2 after second, 3 with copy.
TEST_F(ClientRoad, LoginOnceAndShareTheClient) {
    TComPtr<IThing> first = make(server);
    ASSERT_TRUE(first);
    IClient* client = first.getClient();
    ASSERT_NE(client, nullptr);
    EXPECT_EQ(knobs().logins, 1);
    EXPECT_EQ(first->names(), "n1|n2");
    EXPECT_EQ(getRefCount(client), 1);  // the holder's reference
    EXPECT_EQ(Detail::getClientCount(), 1);
    EXPECT_EQ(Detail::getCurrentUserID(), 77);

    // Fields outside the server's identity do not matter.
    ServerInfo again = server;
    again.sessionTag = "tag";
    again.connectTimeout = 5000;
    again.comment = "note";
    again.extra = "";  // null and empty are the same text
    TComPtr<IThing> second = make(again);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.getClient(), client);
    EXPECT_EQ(knobs().logins, 1);
    EXPECT_EQ(getRefCount(client), 2);

    // Copying shares the same thing but takes a further client reference, so the final tally of
    // destroyed things is three (first, second, third) and not four.
    TComPtr<IThing> copy(second);
    EXPECT_EQ(getRefCount(client), 3);
    copy.reset();
    EXPECT_EQ(getRefCount(client), 2);

    // Another port is another server: a second client with its own login.
    ServerInfo otherPort = server;
    otherPort.port = 37778;
    TComPtr<IThing> third = make(otherPort);
    ASSERT_TRUE(third);
    EXPECT_NE(third.getClient(), client);
    EXPECT_EQ(knobs().logins, 2);
    EXPECT_EQ(Detail::getClientCount(), 2);

    // The count goes from 2 to 1, so the client stays alive for second.
    first.reset();
    EXPECT_EQ(knobs().destroyed, 0);
    second.reset();
    EXPECT_EQ(knobs().beforeDestroy, 1);
    // beforeDestroy() runs after the last reference has been dropped, so code in it sees a count
    // of 0 and must not treat the client as still held.
    EXPECT_EQ(knobs().countAtBeforeDestroy, 0);
    EXPECT_EQ(knobs().destroyed, 1);
    // The client for port 37778 has its own count, and this was its single holder.
    third.reset();
    EXPECT_EQ(knobs().destroyed, 2);
    EXPECT_EQ(thingFactory.destroyed, 3);
}

TEST_F(ClientRoad, ArrowMakesTheClientCurrentUser) {
    TComPtr<IThing> p = make(server);
    ASSERT_TRUE(p);
    // Built on the stack and never made by the factory wrapper, so it is not in the client list.
    // That is enough here, since setAsCurrentUser needs just the user id.
    CTestClient other(server);
    other.userId = 5;
    CComponentHelper::setAsCurrentUser(&other);
    EXPECT_EQ(Detail::getCurrentUserID(), 5);
    // The call through the arrow is what switches the thread's current user from 5 back to the id
    // of p's client, 77.
    p->names();
    EXPECT_EQ(Detail::getCurrentUserID(), 77);

    // A client that has no user id writes -1.
    struct NoUser : CTestClient {
        using CTestClient::CTestClient;
        // Leaves id untouched, so the value that setAsCurrentUser started with, -1, shows through.
        void getUserID(int&) override {}
    } none(server);
    CComponentHelper::setAsCurrentUser(&none);
    EXPECT_EQ(Detail::getCurrentUserID(), -1);
}

TEST_F(ClientRoad, NewLoginWhenClientAsksForIt) {
    TComPtr<IThing> first = make(server);
    ASSERT_TRUE(first);
    // The client is already logged in, but its needLogin() answer makes the next request log in
    // again on the same client instead of creating another.
    knobs().needLogin = true;
    TComPtr<IThing> second = make(server);
    ASSERT_TRUE(second);
    EXPECT_EQ(second.getClient(), first.getClient());
    EXPECT_EQ(knobs().logins, 2);

    // A failing new login gives nothing and leaves the client to its holders.
    knobs().loginOk = false;
    setLastError(0);
    EXPECT_FALSE(make(server));
    // The counter includes failed attempts: this is the third call of login().
    EXPECT_EQ(knobs().logins, 3);
    // The failed request gives back the reference it took while looking the client up, leaving
    // those of first and second.
    EXPECT_EQ(getRefCount(first.getClient()), 2);

    // Once it logs in again the client is shared as before.
    knobs().loginOk = true;
    knobs().needLogin = false;
    TComPtr<IThing> third = make(server);
    ASSERT_TRUE(third);
    // needLogin is off by now, yet a fourth login happens: the failure before it left the client
    // marked as not logged in, and that alone forces a new attempt.
    EXPECT_EQ(knobs().logins, 4);
    EXPECT_EQ(getRefCount(first.getClient()), 3);
}

TEST_F(ClientRoad, FailedLoginClientIsDroppedWhenIdle) {
    knobs().loginOk = false;
    EXPECT_FALSE(make(server));
    EXPECT_EQ(knobs().logins, 1);
    // The list keeps the new client (state new, one reference).
    EXPECT_EQ(Detail::getClientCount(), 1);
    EXPECT_EQ(knobs().destroyed, 0);

    // The next request finds it and tries again.
    EXPECT_FALSE(make(server));
    // Still one creation but two logins: the retry reuses the listed client instead of adding a
    // second one for the same server.
    EXPECT_EQ(knobs().created, 1);
    EXPECT_EQ(knobs().logins, 2);

    g_now += 300000;  // exactly the idle time: kept
    Detail::runClientIdleCheck();
    EXPECT_EQ(Detail::getClientCount(), 1);

    // The limit is strict: last used at 1000000, the client survives at 1300000 and is dropped at
    // 1300001. The timer may reach it before the direct call below, but the two checks are
    // serialised and the outcome is the same.
    g_now += 1;
    Detail::runClientIdleCheck();
    EXPECT_EQ(Detail::getClientCount(), 0);
    EXPECT_EQ(knobs().beforeDestroy, 1);
    EXPECT_EQ(knobs().destroyed, 1);
}

TEST_F(ClientRoad, ClientCheckTimerRunsTheIdleCheck) {
    Detail::getClientCount();  // the list and its timer exist from first use
    EXPECT_NE(Talvo::Infra::Detail::timerListNames().find("ClientCheck"), std::string::npos);

    knobs().loginOk = false;
    EXPECT_FALSE(make(server));
    ASSERT_EQ(Detail::getClientCount(), 1);
    g_now += 300001;
    // The periodic check on the timer thread drops the idle client; wait for
    // it (bounded) rather than running the check here.
    for (int i = 0; i < 500 && knobs().destroyed.load() == 0; ++i) {
        // At most 500 waits of 10 ms, so a timer that never fires fails the test after about five
        // seconds instead of hanging it.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(knobs().destroyed, 1);
    EXPECT_EQ(Detail::getClientCount(), 0);
}

// Sets up three clients that must outlive the idle time, each for a different reason: one in use,
// one not logged in but with an outside reference, and one made directly through the wrapper.
TEST_F(ClientRoad, IdleCheckSparesUsedAndHeldClients) {
    // A logged-in client (state 1) held by a pointer.
    TComPtr<IThing> held = make(server);
    ASSERT_TRUE(held);

    // A failed login that someone still holds a reference to.
    ServerInfo other = server;
    other.address = "10.1.2.4";
    knobs().loginOk = false;
    EXPECT_FALSE(make(other));
    knobs().loginOk = true;
    ASSERT_EQ(Detail::getClientCount(), 2);
    IClient* fresh = Detail::ClientFactory::getAndMakeClientInstance(ClassID("TestSrv"), other);
    ASSERT_NE(fresh, nullptr);
    // One reference belongs to the list and one to this test. The second is what protects the
    // client from the idle check.
    EXPECT_EQ(getRefCount(fresh), 2);

    // A client made directly through the wrapper.
    IClient* unused = nullptr;
    auto* wrap = dynamic_cast<Detail::IClientFactoryWrap*>(
        CComponentHelper::getComponentFactory("Client", ClassID("TestSrv"), ServerInfo::none, unused));
    ASSERT_NE(wrap, nullptr);
    EXPECT_STREQ(wrap->clsid(), "TestSrv");
    ServerInfo third = server;
    third.address = "10.1.2.5";
    IClient* direct = wrap->create(third);
    ASSERT_NE(direct, nullptr);
    // create() adds no reference for the list, so the caller holds the only one and releasing it
    // destroys the client.
    EXPECT_EQ(getRefCount(direct), 1);
    EXPECT_EQ(Detail::getClientCount(), 3);

    g_now += 10 * 300000;
    Detail::runClientIdleCheck();
    EXPECT_EQ(Detail::getClientCount(), 3);
    EXPECT_EQ(knobs().destroyed, 0);

    EXPECT_EQ(CComponentHelper::release(direct), 0);
    // Back to the list's reference alone, which makes the client, long past its idle time,
    // eligible for the check on the next line.
    EXPECT_EQ(CComponentHelper::release(fresh), 1);
    Detail::runClientIdleCheck();
    held.reset();
    EXPECT_EQ(Detail::getClientCount(), 0);
    EXPECT_EQ(knobs().destroyed, 3);
    EXPECT_EQ(knobs().beforeDestroy, 3);
}

// Four threads keep making and dropping clients for two servers, so a client's last release often
// races with a lookup of the same server. How many clients get created depends on timing; the
// checks therefore compare created with destroyed and fix just the number of things, 4 * 200 =
// 800.
TEST_F(ClientRoad, ConcurrentRequestsBalanceTheirReferences) {
    const char* hosts[] = {"10.0.0.1", "10.0.0.2"};
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            ServerInfo s = server;
            for (int i = 0; i < 200; ++i) {
                // Threads with even and odd t start on different hosts and swap on each round, so
                // both servers are contended.
                s.address = hosts[(i + t) % 2];
                TComPtr<IThing> p = make(s);
                if (!p) {
                    ++failures;
                    continue;
                }
                TComPtr<IThing> copy = p;
                // From here copy alone keeps the thing and its client alive, so the call below
                // fails if copying did not take its own references.
                p.reset();
                copy->names();
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures, 0);
    EXPECT_EQ(Detail::getClientCount(), 0);
    EXPECT_EQ(knobs().destroyed.load(), knobs().created.load());
    EXPECT_EQ(knobs().beforeDestroy.load(), knobs().created.load());
    EXPECT_EQ(thingFactory.destroyed.load(), 800);
}

// The client is found and logged in before the component class is looked up, so a wrong class
// still costs a login and leaves the client in the list.
TEST_F(ClientRoad, ClassNotFoundKeepsTheLoggedInClientForReuse) {
    setLastError(0);
    EXPECT_FALSE(make(server, "TestSrv.Missing"));
    EXPECT_EQ(getLastError(), 0x10030001);
    EXPECT_EQ(knobs().logins, 1);
    ASSERT_EQ(Detail::getClientCount(), 1);

    // The logged-in client serves the next request without a new login, and
    // its first user takes over the list's reference.
    TComPtr<IThing> p = make(server);
    ASSERT_TRUE(p);
    EXPECT_EQ(knobs().logins, 1);
    // The lookup raises the count from 1 to 2, and marking the client as used drops the list's
    // share, leaving p's reference.
    EXPECT_EQ(getRefCount(p.getClient()), 1);
    p.reset();
    EXPECT_EQ(knobs().destroyed, 1);
}

TEST_F(ClientRoad, WrapperIsMadeOncePerFactory) {
    IClient* unused = nullptr;
    // Passes a real server on purpose, while the next call passes none; both must give the same
    // wrapper and leave the client pointer null.
    IFactoryUnknown* a = CComponentHelper::getComponentFactory("Client", ClassID("TestSrv"), server, unused);
    IFactoryUnknown* b = CComponentHelper::getComponentFactory("Client", ClassID("TestSrv"), ServerInfo::none, unused);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a, b);  // the "Client" interface never takes the client road itself
    EXPECT_EQ(unused, nullptr);
    EXPECT_NE(a, static_cast<IFactoryUnknown*>(&clientFactory));

    // An unregistered client factory gives null rather than a wrapper of nothing.
    clientFactory.unregisterFactory("Client");
    EXPECT_EQ(CComponentHelper::getComponentFactory("Client", ClassID("TestSrv"), ServerInfo::none, unused),
              nullptr);
}

TEST_F(ClientRoad, StatusReportsReachAttachedProcedures) {
    struct Listener {
        void onStatus(void* user, const ClassID& cls, IClient* client, int status, int value) {
            seen.push_back(std::string(cls.name()) + ":" + std::to_string(status) + ":" + std::to_string(value));
            lastUser = user;
            lastClient = client;
        }
        std::vector<std::string> seen;
        void* lastUser = nullptr;
        IClient* lastClient = nullptr;
    } listener;

    CTestClient unmade(server);
    // The same procedure value is used for attaching and detaching. It points at listener, which
    // therefore has to outlive the attachment.
    IClient::StatusProc proc(&Listener::onStatus, &listener);
    EXPECT_EQ(unmade.attachStatus(proc), -1);

    TComPtr<IThing> p = make(server);
    ASSERT_TRUE(p);
    // Valid because the clients in this fixture are made by CTestClientFactory.
    auto* client = static_cast<CTestClient*>(p.getClient());
    EXPECT_EQ(client->attachStatus(proc), 1);
    int user = 0;
    client->report(&user, 3, 9);
    // The reported class is the client's own, "TestSrv", not the "TestSrv.Thing" that was asked
    // for.
    EXPECT_EQ(listener.seen, std::vector<std::string>{"TestSrv:3:9"});
    EXPECT_EQ(listener.lastUser, &user);
    EXPECT_EQ(listener.lastClient, client);
    // The result is the number of procedures left, and the report after it must no longer reach
    // listener.
    EXPECT_EQ(client->detachStatus(proc), 0);
    client->report(&user, 4, 0);
    EXPECT_EQ(listener.seen.size(), 1u);
}

// clientIsSameAs compares every field except sessionTag (11th),
// connectTimeout (16th) and comment (19th).
TEST_F(ClientRoad, SameServerFieldTable) {
    IClient* unused = nullptr;
    auto* wrap = dynamic_cast<Detail::IClientFactoryWrap*>(
        CComponentHelper::getComponentFactory("Client", ClassID("TestSrv"), ServerInfo::none, unused));
    ASSERT_NE(wrap, nullptr);
    // Made directly, so no login is involved and the reference has to be released by hand further
    // down, or TearDown finds a listed client.
    IClient* client = wrap->create(server);
    ASSERT_NE(client, nullptr);

    const struct {
        const char* field;
        std::function<void(ServerInfo&)> change;
        bool same;
    } table[] = {
        {"address", [](ServerInfo& s) { s.address = "10.1.2.9"; }, false},
        {"port", [](ServerInfo& s) { s.port = 1; }, false},
        {"userName", [](ServerInfo& s) { s.userName = "root"; }, false},
        {"password", [](ServerInfo& s) { s.password = "other"; }, false},
        {"serverName", [](ServerInfo& s) { s.serverName = "x"; }, false},
        {"encrypted", [](ServerInfo& s) { s.encrypted = true; }, false},
        {"useProxy", [](ServerInfo& s) { s.useProxy = true; }, false},
        {"proxyAddress", [](ServerInfo& s) { s.proxyAddress = "x"; }, false},
        {"proxyUser", [](ServerInfo& s) { s.proxyUser = "x"; }, false},
        {"proxyPassword", [](ServerInfo& s) { s.proxyPassword = "x"; }, false},
        {"sessionTag", [](ServerInfo& s) { s.sessionTag = "x"; }, true},
        {"proxyPort", [](ServerInfo& s) { s.proxyPort = 1080; }, false},
        {"deviceId", [](ServerInfo& s) { s.deviceId = "x"; }, false},
        {"loginMode", [](ServerInfo& s) { s.loginMode = 2; }, false},
        {"protocolVersion", [](ServerInfo& s) { s.protocolVersion = 2; }, false},
        {"connectTimeout", [](ServerInfo& s) { s.connectTimeout = 2; }, true},
        {"clientType", [](ServerInfo& s) { s.clientType = "x"; }, false},
        {"extra", [](ServerInfo& s) { s.extra = "x"; }, false},
        {"comment", [](ServerInfo& s) { s.comment = "x"; }, true},
        {"empty text for null", [](ServerInfo& s) { s.deviceId = ""; }, true},
    };
    for (const auto& row : table) {
        // A fresh copy for each row, so exactly one field differs from the client's server at a
        // time.
        ServerInfo s = server;
        row.change(s);
        EXPECT_EQ(clientIsSameAs(client, ClassID("TestSrv.Any"), s), row.same) << row.field;
    }
    EXPECT_TRUE(clientIsSameAs(client, ClassID("TestSrv"), server));
    // Class names are cut at the first dot and then compared whole: "TestSrvX" is not "TestSrv",
    // and "Other.TestSrv" counts as "Other".
    EXPECT_FALSE(clientIsSameAs(client, ClassID("TestSrvX.Any"), server));
    EXPECT_FALSE(clientIsSameAs(client, ClassID("Other.TestSrv"), server));

    CComponentHelper::release(client);

    // The client keeps its own copy of the texts it was made with.
    auto host = std::make_unique<std::string>("10.9.9.9");
    ServerInfo temp = server;
    temp.address = host->c_str();
    IClient* copyHolder = wrap->create(temp);
    ASSERT_NE(copyHolder, nullptr);
    // Frees the text that temp.address pointed to. Had the client kept the borrowed pointer, the
    // comparison below would read freed memory.
    host.reset();
    ServerInfo expect = server;
    expect.address = "10.9.9.9";
    EXPECT_TRUE(clientIsSameAs(copyHolder, ClassID("TestSrv"), expect));
    CComponentHelper::release(copyHolder);
}

TEST(ClientRoadDeathTest, BrokenInvariantsAreFatal) {
    // The threadsafe style starts the test program anew for each death check instead of just
    // forking, which matters in a process that may already run a timer thread. The child repeats
    // the test body up to its own check, so the set-up lines before it run there too.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(Detail::ClientFactory::releaseClientObject(nullptr), "client != NULL");
    // Its m_internal stays null because it did not come from the factory wrapper.
    CTestClient unmade(ServerInfo::none);
    EXPECT_DEATH(clientIsSameAs(&unmade, ClassID::local, ServerInfo::none), "client->m_internal != NULL");
    // A non-client factory registered under "Client".
    CThingFactory notAClientFactory("Wrong");
    notAClientFactory.registerFactory("Client");
    IClient* unused = nullptr;
    // The wrapper finds no IClient::IFactory in the registered factory and stops. This happens in
    // the child process, so the parent goes on with its registry intact.
    EXPECT_DEATH(CComponentHelper::getComponentFactory("Client", ClassID("Wrong"), ServerInfo::none, unused),
                 "m_original != NULL");
    // The factory is a local object, so its entry must be cleared before it goes out of scope.
    notAClientFactory.unregisterFactory("Client");
}

}  // namespace
