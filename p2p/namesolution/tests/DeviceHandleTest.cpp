// Device handle resolution and the facade against demo devices, the
// project's name service and a scripted proxy client.
#include <arpa/inet.h>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/namesolution/DeviceHandle.h"
#include "p2p/namesolution/NameSolution.h"
#include "p2p/namesolution/PreLogin.h"
#include "p2p/namesolution/tests/NameTestSupport.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/name-service/NameService.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-server/P2PServer.h"

using namespace nametest;
using namespace Talvo::Mobile;
using talvo::demo::DemoDevice;
using talvo::names::Behaviour;
using talvo::names::NameService;

namespace {

class DeviceHandleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        freshNameSolution();
        m_saved = nameSolutionSettings();
        NameSolutionSettings s = m_saved;
        s.queryBudgetMs = 1500;
        setNameSolutionSettings(s);
        ASSERT_TRUE(m_device.start());
    }
    void TearDown() override
    {
        setPreLoginDeviceList({});
        setNameSolutionSettings(m_saved);
    }
    // A unique id per call, so that tests never share a login.
    static std::string id(const std::string& base)
    {
        static int n = 0;
        return base + "-" + std::to_string(++n);
    }
    TagLoginDeviceInfo addressDevice(const std::string& deviceId, const std::string& domain = "127.0.0.1")
    {
        TagLoginDeviceInfo d;
        d.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
        d.strDeviceID = deviceId;
        d.strDomain = domain;
        d.strUser = kUser;
        d.strPassword = kPassword;
        d.nPort = m_device.port();
        return d;
    }
    TagLoginDeviceInfo serialDevice(const std::string& deviceId, const std::string& serial,
                                    std::vector<std::string> servers)
    {
        TagLoginDeviceInfo d;
        d.nLoginType = DEVICE_LOGIN_BY_SERIAL;
        d.strDeviceID = deviceId;
        d.strDeviceSeq = serial;
        d.strUser = kUser;
        d.strPassword = kPassword;
        d.vecP2PServers = std::move(servers);
        return d;
    }
    static LoginHandle get(TagLoginDeviceInfo& d)
    {
        std::string server;
        return GetDeviceHandle(d, server);
    }
    static int refs(const std::string& deviceId) { return CLoginManager::instance()->getRefCount(deviceId.c_str()); }

    NameSolutionSettings m_saved;
    DemoDevice m_device{account()};
};

TEST_F(DeviceHandleTest, AnAddressDeviceIsSharedWithoutFurtherTraffic)
{
    TagLoginDeviceInfo d = addressDevice(id("addr"));
    LoginHandle first = get(d);
    ASSERT_NE(first.handle, 0);
    // The record keeps the SDK's last error after the login; successful calls
    // leave that code as it was, so a login that worked may carry an earlier
    // failure's code (the handle, not the code, tells success).
    EXPECT_EQ(first.errorCode, static_cast<int32_t>(CLIENT_GetLastError()));
    const std::size_t connections = m_device.acceptedCount();
    LoginHandle second = get(d);
    EXPECT_EQ(second.handle, first.handle);
    EXPECT_EQ(refs(d.strDeviceID), 2);
    EXPECT_EQ(m_device.acceptedCount(), connections);
    EXPECT_EQ(m_device.loginsAccepted(), 1u);
    // The last user leaves an address device idle (logged out 60 s later).
    ReleaseDeviceHandle(second);
    ReleaseDeviceHandle(first);
    EXPECT_EQ(refs(d.strDeviceID), 0);
    EXPECT_TRUE(PreLogin::listedDevices().empty());
    CLoginManager::instance()->logout(d.strDeviceID.c_str());
}

TEST_F(DeviceHandleTest, APortSuffixOfAnAddressOnlyShapesTheLookup)
{
    TagLoginDeviceInfo d = addressDevice(id("suffix"), "localhost:999");
    LoginHandle h = get(d);
    EXPECT_NE(h.handle, 0);
    CLoginManager::instance()->logout(d.strDeviceID.c_str());
}

TEST_F(DeviceHandleTest, UnresolvedDevicesYieldMinusOne)
{
    std::vector<TagLoginDeviceInfo> cases;
    cases.push_back(addressDevice(id("nohost"), "no-such-host.invalid"));
    TagLoginDeviceInfo badType = addressDevice(id("type"));
    badType.nLoginType = 7;
    cases.push_back(badType);
    TagLoginDeviceInfo unset = addressDevice(id("unset"));
    unset.nLoginType = TagLoginDeviceInfo{}.nLoginType;  // a record no address kind filled in
    cases.push_back(unset);
    cases.push_back(serialDevice(id("noservers"), "SN-X", {}));
    TagLoginDeviceInfo nodot = addressDevice(id("nodot"), "nodot");
    nodot.nLoginType = DEVICE_LOGIN_BY_DDNS;
    cases.push_back(nodot);
    for (TagLoginDeviceInfo& d : cases) {
        auto start = std::chrono::steady_clock::now();
        LoginHandle h = get(d);
        EXPECT_EQ(h.handle, 0) << d.strDeviceID;
        EXPECT_EQ(h.errorCode, LOGIN_ERROR_NOT_RESOLVED) << d.strDeviceID;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s) << d.strDeviceID;
    }
    EXPECT_EQ(m_device.loginsAccepted(), 0u);
}

TEST_F(DeviceHandleTest, AFailedLoginKeepsTheSdkError)
{
    TagLoginDeviceInfo d = addressDevice(id("badpw"));
    d.strPassword = "wrong";
    LoginHandle h = get(d);
    EXPECT_EQ(h.handle, 0);
    EXPECT_EQ(static_cast<uint32_t>(h.errorCode), NET_LOGIN_ERROR_PASSWORD);
}

TEST_F(DeviceHandleTest, AfterTheLoginWasDroppedTheDeviceIsResolvedAgain)
{
    TagLoginDeviceInfo d = addressDevice(id("again"));
    ASSERT_NE(get(d).handle, 0);
    CLoginManager::instance()->logout(d.strDeviceID.c_str());
    LoginHandle h = get(d);
    EXPECT_NE(h.handle, 0);
    EXPECT_EQ(m_device.loginsAccepted(), 2u);
    EXPECT_EQ(refs(d.strDeviceID), 1);
    CLoginManager::instance()->logout(d.strDeviceID.c_str());
}

TEST_F(DeviceHandleTest, SerialDeviceFailsCleanlyWithoutAProxyClient)
{
    const ProxyClientApi previous = setProxyClientApi(ProxyClientApi::unsupported());
    struct Restore {
        ProxyClientApi api;
        ~Restore() { setProxyClientApi(api); }
    } restore{previous};
    NameService service;
    service.setSerial("SN-NOP2P", "port:37777,");
    ASSERT_TRUE(service.start());
    CP2PSolution::GetInstance()->addP2PInfo("127.0.0.21", "secret", service.hostText(), 8800);
    TagLoginDeviceInfo d = serialDevice(id("nop2p"), "SN-NOP2P", {"127.0.0.21"});
    auto start = std::chrono::steady_clock::now();
    LoginHandle h = get(d);
    EXPECT_EQ(h.handle, 0);
    EXPECT_EQ(h.errorCode, LOGIN_ERROR_NOT_RESOLVED);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
    EXPECT_EQ(service.requestCount(), 1u);
    EXPECT_EQ(CP2PSolution::GetInstance()->getClient("127.0.0.21"), nullptr);
}

TEST_F(DeviceHandleTest, SerialDeviceIsMappedThroughTheSecondServerWhenTheFirstIsSilent)
{
    ScopedFakeProxy fake;
    fake.proxy.localPort = m_device.port();
    NameService silent, answering;
    silent.setBehaviour(Behaviour::Silent);
    answering.setSerial("SN-TWO", "ip:0.0.0.0,port:37777,");
    ASSERT_TRUE(silent.start());
    ASSERT_TRUE(answering.start());
    CP2PSolution* p2p = CP2PSolution::GetInstance();
    p2p->addP2PInfo("127.0.0.31", "secret-one", silent.hostText(), 8800);
    p2p->addP2PInfo("127.0.0.32", "secret-two", answering.hostText(), 8800);
    TagLoginDeviceInfo d = serialDevice(id("two"), "SN-TWO", {"127.0.0.31", "127.0.0.32"});
    LoginHandle h = get(d);
    ASSERT_NE(h.handle, 0) << h.errorCode;
    auto calls = fake.proxy.callList();
    ASSERT_GE(calls.size(), 2u);
    EXPECT_EQ(calls[0].what, "addPort");
    EXPECT_EQ(calls[0].server, "127.0.0.32");
    EXPECT_EQ(calls[0].value, 37777);
    EXPECT_EQ(fake.proxy.count("delPort"), 0);
    EXPECT_EQ(m_device.loginsAccepted(), 1u);
    EXPECT_EQ(silent.requestCount(), 1u);
    // The login was made at the loopback address on the mapped port.
    LoginHandle again = get(d);
    EXPECT_EQ(again.handle, h.handle);
    EXPECT_EQ(fake.proxy.count("addPort"), 1);
    CLoginManager::instance()->logout(d.strDeviceID.c_str());
}

struct MappingCase {
    const char* name;
    int channelState;
    int deviceState;
    int addPorts;
    int delPorts;
};

TEST_F(DeviceHandleTest, MappingStopsAtOnceWhenItCannotSucceed)
{
    const MappingCase cases[] = {
        {"device offline", PROXY_CHANNEL_NONE, PROXY_STATE_OFFLINE, 1, 0},
    };
    NameService service;
    ASSERT_TRUE(service.start());
    int n = 40;
    for (const MappingCase& c : cases) {
        ScopedFakeProxy fake;
        fake.proxy.channelState = c.channelState;
        fake.proxy.deviceState = c.deviceState;
        const std::string server = "127.0.0." + std::to_string(++n);
        const std::string serial = "SN-" + std::to_string(n);
        service.setSerial(serial, "port:37777,");
        CP2PSolution::GetInstance()->addP2PInfo(server, "secret", service.hostText(), 8800);
        TagLoginDeviceInfo d = serialDevice(id("stop"), serial, {server});
        auto start = std::chrono::steady_clock::now();
        LoginHandle h = get(d);
        EXPECT_EQ(h.errorCode, LOGIN_ERROR_NOT_RESOLVED) << c.name;
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms) << c.name;
        EXPECT_EQ(fake.proxy.count("addPort"), c.addPorts) << c.name;
        EXPECT_EQ(fake.proxy.count("delPort"), c.delPorts) << c.name;
    }
}

// A channel that stays unconnected, also one the P2P server keeps refusing
// (401: state 3), is polled on; here the test's budget ends the mapping.
TEST_F(DeviceHandleTest, AMappingThatNeverConnectsEndsWithTheBudget)
{
    NameService service;
    ASSERT_TRUE(service.start());
    NameSolutionSettings s = nameSolutionSettings();
    s.handleBudgetMs = 800;
    setNameSolutionSettings(s);
    int n = 50;
    for (int state : {PROXY_CHANNEL_CONNECTING, PROXY_CHANNEL_UNAUTHORIZED}) {
        ScopedFakeProxy fake;
        fake.proxy.channelState = state;
        const std::string server = "127.0.0." + std::to_string(++n);
        const std::string serial = "SN-SLOW-" + std::to_string(n);
        service.setSerial(serial, "port:37777,");
        CP2PSolution::GetInstance()->addP2PInfo(server, "secret", service.hostText(), 8800);
        TagLoginDeviceInfo d = serialDevice(id("slow"), serial, {server});
        auto start = std::chrono::steady_clock::now();
        LoginHandle h = get(d);
        EXPECT_EQ(h.errorCode, LOGIN_ERROR_NOT_RESOLVED) << state;
        EXPECT_GE(std::chrono::steady_clock::now() - start, 700ms) << state;
        EXPECT_EQ(fake.proxy.count("addPort"), 1) << state;
        EXPECT_EQ(fake.proxy.count("delPort"), 1) << state;
    }
}

TEST_F(DeviceHandleTest, ReleasedSerialDevicesStayLoggedInOnAListOfFive)
{
    ScopedFakeProxy fake;
    fake.proxy.localPort = m_device.port();
    NameService service;
    ASSERT_TRUE(service.start());
    CP2PSolution::GetInstance()->addP2PInfo("127.0.0.61", "secret", service.hostText(), 8800);
    ASSERT_EQ(startLoginService(5), 0);  // sets the limit
    stopLoginService();
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) {
        const std::string serial = "SN-LIST-" + std::to_string(i);
        service.setSerial(serial, "port:37777,");
        TagLoginDeviceInfo d = serialDevice(id("list"), serial, {"127.0.0.61"});
        ids.push_back(d.strDeviceID);
        LoginHandle h = get(d);
        ASSERT_NE(h.handle, 0);
        ReleaseDeviceHandle(h);
        EXPECT_EQ(refs(d.strDeviceID), 1) << "kept by the list";
    }
    auto listed = PreLogin::listedDevices();
    ASSERT_EQ(listed.size(), 5u);
    EXPECT_EQ(listed.front().first, ids[1]);
    EXPECT_EQ(listed.back().first, ids[5]);
    for (auto& [deviceId, held] : listed) EXPECT_TRUE(held) << deviceId;
    // The oldest was dropped and its reference given back: it is idle now.
    EXPECT_EQ(refs(ids[0]), 0);

    // A listed device taken and released again adds no second entry.
    TagLoginDeviceInfo d = serialDevice(ids[3], "SN-LIST-3", {"127.0.0.61"});
    LoginHandle h = get(d);
    EXPECT_EQ(refs(ids[3]), 2);
    ReleaseDeviceHandle(h);
    EXPECT_EQ(refs(ids[3]), 1);
    EXPECT_EQ(PreLogin::listedDevices().size(), 5u);

    // Deleting an entry, or replacing the list, gives no reference back.
    deleteDevice(ids[3]);
    EXPECT_EQ(refs(ids[3]), 1);
    setPreLoginDeviceList({});
    for (size_t i = 1; i < ids.size(); ++i) {
        EXPECT_EQ(refs(ids[i]), 1) << ids[i];
        CLoginManager::instance()->logout(ids[i].c_str());
    }
    CLoginManager::instance()->logout(ids[0].c_str());
}

// The list gives back only the references it holds: dropping an entry that
// holds none (listed ahead, its device in use by a player) leaves the
// player's reference alone, so its login does not go idle under it.
TEST_F(DeviceHandleTest, ADroppedEntryGivesBackOnlyAReferenceItHolds)
{
    ScopedFakeProxy fake;
    fake.proxy.localPort = m_device.port();
    NameService service;
    ASSERT_TRUE(service.start());
    CP2PSolution::GetInstance()->addP2PInfo("127.0.0.62", "secret", service.hostText(), 8800);
    ASSERT_EQ(startLoginService(2), 0);  // sets the limit
    stopLoginService();
    TagLoginDeviceInfo inUse = addressDevice(id("in-use"));
    setPreLoginDeviceList({inUse});
    LoginHandle player = get(inUse);
    ASSERT_NE(player.handle, 0);
    std::vector<std::string> ids;
    for (int i = 0; i < 2; ++i) {
        const std::string serial = "SN-DROP-" + std::to_string(i);
        service.setSerial(serial, "port:37777,");
        TagLoginDeviceInfo d = serialDevice(id("drop"), serial, {"127.0.0.62"});
        ids.push_back(d.strDeviceID);
        LoginHandle h = get(d);
        ASSERT_NE(h.handle, 0);
        ReleaseDeviceHandle(h);
    }
    auto listed = PreLogin::listedDevices();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.front().first, ids[0]);
    EXPECT_EQ(refs(inUse.strDeviceID), 1) << "the player's reference";
    CLoginManager::instance()->logout(inUse.strDeviceID.c_str());
    for (const std::string& deviceId : ids) CLoginManager::instance()->logout(deviceId.c_str());
}

// The real proxy client against our P2P server and device end on loopback:
// the serial device's service is the demo device.
class RealProxyTest : public DeviceHandleTest {
protected:
    // A P2P server at ip (a loopback address of its own, so that its key is
    // new to the process's P2P solution) with the device registered as serial.
    void startP2P(const std::string& ip, const std::string& serial)
    {
        talvo::p2pserver::Options o;
        o.bindIp = ip;
        o.port = 0;
        m_server = std::make_unique<talvo::p2pserver::P2PServer>(o);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        talvo::p2pdevice::Options d;
        d.deviceId = serial;
        d.serverHost = ip;
        d.serverPort = m_server->port();
        d.password = talvo::p2pserver::kDefaultPassword;
        m_agent = std::make_unique<talvo::p2pdevice::DeviceAgent>(d);
        ASSERT_TRUE(m_agent->start());
        ASSERT_TRUE(waitFor([&] { return m_agent->registered(); }, 5000ms));
    }
    void TearDown() override
    {
        m_agent.reset();
        if (m_server) m_server->stop();
        DeviceHandleTest::TearDown();
    }
    static int channel(const std::string& server, int localPort)
    {
        int state = -1;
        QXProxyClientChannelstate(CP2PSolution::GetInstance()->getClient(server), localPort, &state);
        return state;
    }

    std::unique_ptr<talvo::p2pserver::P2PServer> m_server;
    std::unique_ptr<talvo::p2pdevice::DeviceAgent> m_agent;
};

// Two P2P servers, the first silent (neither its web service nor its UDP
// port answers): mapped through the second, logged in at 127.0.0.1.
TEST_F(RealProxyTest, SerialDeviceIsMappedThroughTheSecondServerWhenTheFirstIsSilent)
{
    // The fixture's query budget: the silent server costs the whole of it,
    // and the answering one must answer within it on a loaded machine.
    const std::string serial = "SN-REAL-TWO";
    ASSERT_NO_FATAL_FAILURE(startP2P("127.0.0.82", serial));
    const int silentUdp = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(0x7f000051);  // 127.0.0.81
    ASSERT_EQ(::bind(silentUdp, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    socklen_t len = sizeof a;
    ::getsockname(silentUdp, reinterpret_cast<sockaddr*>(&a), &len);
    NameService silent, answering;
    silent.setBehaviour(Behaviour::Silent);
    answering.setSerial(serial, "ip:0.0.0.0,port:" + std::to_string(m_device.port()) + ",");
    ASSERT_TRUE(silent.start());
    ASSERT_TRUE(answering.start());
    CP2PSolution* p2p = CP2PSolution::GetInstance();
    p2p->addP2PInfo("127.0.0.81", "secret-one", silent.hostText(), ntohs(a.sin_port));
    p2p->addP2PInfo("127.0.0.82", talvo::p2pserver::kDefaultPassword, answering.hostText(), m_server->port());
    TagLoginDeviceInfo d = serialDevice(id("real"), serial, {"127.0.0.81", "127.0.0.82"});
    LoginHandle h = get(d);
    ASSERT_NE(h.handle, 0) << h.errorCode;
    EXPECT_EQ(m_device.loginsAccepted(), 1u);
    EXPECT_GT(p2p->keptPort(serial, "127.0.0.82"), 0);
    EXPECT_EQ(p2p->keptPort(serial, "127.0.0.81"), 0);
    char byte;
    EXPECT_LT(::recv(silentUdp, &byte, 1, MSG_DONTWAIT), 0) << "the silent server was never asked";
    ::close(silentUdp);
    EXPECT_EQ(m_agent->counters().connected, 1);
    CLoginManager::instance()->logout(d.strDeviceID.c_str());
    EXPECT_EQ(p2p->keptPort(serial, "127.0.0.82"), 0);
}

// A kept mapping serves every login over it while its channel is connected;
// its port goes when the last of them is logged out, or when the device
// closes the connection (disconnect).
TEST_F(RealProxyTest, AMappingIsReusedAndDeletedWhenItsLastLoginEnds)
{
    const std::string serial = "SN-REAL-REUSE";
    const std::string server = "127.0.0.83";
    ASSERT_NO_FATAL_FAILURE(startP2P(server, serial));
    NameService service;
    service.setSerial(serial, "port:" + std::to_string(m_device.port()) + ",");
    ASSERT_TRUE(service.start());
    CP2PSolution* p2p = CP2PSolution::GetInstance();
    p2p->addP2PInfo(server, talvo::p2pserver::kDefaultPassword, service.hostText(), m_server->port());

    TagLoginDeviceInfo first = serialDevice(id("reuse"), serial, {server});
    TagLoginDeviceInfo second = serialDevice(id("reuse"), serial, {server});
    LoginHandle h1 = get(first);
    ASSERT_NE(h1.handle, 0) << h1.errorCode;
    const int port = p2p->keptPort(serial, server);
    ASSERT_GT(port, 0);
    const int forwarded = m_server->counters().forwarded;
    LoginHandle h2 = get(second);
    ASSERT_NE(h2.handle, 0) << h2.errorCode;
    EXPECT_NE(h2.handle, h1.handle);
    EXPECT_EQ(p2p->keptPort(serial, server), port);
    EXPECT_EQ(m_server->counters().forwarded, forwarded) << "no second channel request";
    EXPECT_EQ(m_agent->counters().connected, 1);

    // The first logout leaves the mapping to the second login.
    CLoginManager::instance()->logout(first.strDeviceID.c_str());
    EXPECT_EQ(p2p->keptPort(serial, server), port);
    EXPECT_EQ(channel(server, port), PROXY_CHANNEL_CONNECTED);
    CLoginManager::instance()->logout(second.strDeviceID.c_str());
    EXPECT_EQ(p2p->keptPort(serial, server), 0);
    EXPECT_TRUE(waitFor([&] { return channel(server, port) == PROXY_CHANNEL_NONE; }, 2000ms));

    // Resolved again: one new mapping; the device closing the connection
    // deletes it too.
    LoginHandle h3 = get(first);
    ASSERT_NE(h3.handle, 0) << h3.errorCode;
    const int again = p2p->keptPort(serial, server);
    ASSERT_GT(again, 0);
    m_device.closeAll();
    EXPECT_TRUE(waitFor([&] { return p2p->keptPort(serial, server) == 0; }, 3000ms));
    EXPECT_TRUE(waitFor([&] { return channel(server, again) == PROXY_CHANNEL_NONE; }, 2000ms));
    CLoginManager::instance()->logout(first.strDeviceID.c_str());
}

TEST_F(DeviceHandleTest, FacadeConvertsAndForwards)
{
    TagLoginDeviceInfo d = addressDevice(id("facade"));
    d.useThread = true;
    std::string server = "untouched";
    LoginHandle h = NameSolution::GetDeviceHandle(&d, &server);
    EXPECT_NE(h.handle, 0);
    EXPECT_FALSE(d.useThread);
    EXPECT_EQ(server, "");
    CLoginManager::instance()->logout(d.strDeviceID.c_str());

    EXPECT_TRUE(NameSolution::AddP2PInfo("127.0.0.71", "pw", "first.test", 8800));
    EXPECT_TRUE(NameSolution::AddP2PInfo("127.0.0.71", "pw", "second.test", 8800));
    EXPECT_EQ(CP2PSolution::GetInstance()->getP2PDomian("127.0.0.71"), "first.test");
    EXPECT_EQ(CP2PSolution::GetInstance()->getP2PDomian("unknown"), "");

    TagLoginDeviceInfo five[5];
    for (int i = 0; i < 5; ++i) five[i] = addressDevice("pre-" + std::to_string(i));
    NameSolution::setPreLoginDevice(five, 2);
    auto listed = PreLogin::listedDevices();
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed.front().first, "pre-0");
    EXPECT_EQ(listed.back().first, "pre-1");
    TagLoginDeviceInfo changed = five[1];
    changed.strDomain = "changed";
    NameSolution::updatePreLoginDevice(&changed);
    NameSolution::deletePreLoginDevice("pre-0");
    EXPECT_EQ(PreLogin::listedDevices().size(), 1u);
    NameSolution::setPreLoginDevice(five, 0);
    EXPECT_TRUE(PreLogin::listedDevices().empty());
}

}  // namespace

// A player's task thread may still be inside a lookup while the program
// exits (a login the exit cut short): the tables it then reaches outlive
// the program's static objects.
TEST(DeviceHandleAtExit, ALookupStillRunningWhileTheProgramExitsEndsCleanly)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::atomic<int> lookups{0};
            std::thread([&lookups] {
                TagLoginDeviceInfo d;
                d.strDeviceID = "at-exit";
                d.nLoginType = 7;  // no such kind: resolved to nothing at once
                std::string server;
                for (;;) {
                    GetDeviceHandle(d, server);
                    ++lookups;
                }
            }).detach();
            while (lookups.load() < 100) std::this_thread::sleep_for(1ms);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}
