// The P2P client, the device role and the signalling path against our P2P
// server: on 127.0.0.1, and between namespaces behind NATs.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>
#include <tuple>
#include <vector>

#include "p2p/nattraver/ICEAgent.h"
#include "p2p/nattraver/StunPro/StunMsg.h"
#include "p2p/tou/P2PSDK/P2PClient.h"
#include "p2p/tou/P2PSDK/P2PDevice.h"
#include "p2p/tou/P2PSDK/P2PProtocol.h"
#include "tools/p2p-server/P2PPeers.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/RunQueueDelay.h"
#include "tools/testsupport/TestNetwork.h"

using namespace Talvo::Tou;
using talvo::p2pserver::Counters;
using talvo::p2pserver::DevicePeer;
using talvo::p2pserver::Faults;
using talvo::p2pserver::Options;
using talvo::p2pserver::P2PServer;
using talvo::p2pserver::PhoneChannel;

namespace {

struct LocalServer {
    P2PServer server;
    explicit LocalServer(Options o = local()) : server(o) { EXPECT_TRUE(server.start()) << server.error(); }
    static Options local()
    {
        Options o;
        o.bindIp = "127.0.0.1";
        o.port = 0;
        return o;
    }
    ServerInfo info(const std::string& user = "P2PClient", const std::string& password = talvo::p2pserver::kDefaultPassword)
    {
        return ServerInfo("127.0.0.1", server.port(), user, password);
    }
};

using talvo::test::waitFor;

// The owner of a client endpoint: collects what it is told.
struct Owner : INotify {
    std::mutex mutex;
    std::vector<Response> responses;
    std::vector<Request> requests;
    std::vector<int> events;
    void onEvent(P2PSDKEventType e) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(e);
    }
    void onRequest(const Request& r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        requests.push_back(r);
    }
    void onResponse(const Response& r) override
    {
        std::lock_guard<std::mutex> lock(mutex);
        responses.push_back(r);
    }
    size_t count()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return responses.size();
    }
};

// A device owner that answers each request through the endpoint itself.
struct AnsweringOwner : Owner {
    IP2PDevice* device = nullptr;
    std::string identify = "1 2 3";
    void onRequest(const Request& r) override
    {
        Owner::onRequest(r);
        Response answer;
        answer.cseq = r.cseq;
        answer.status = 200;
        answer.reason = "OK";
        answer.body = {{"Identify", identify}, {"LocalAddr", "10.1.2.3:4000"}};
        device->sendResponse(answer);
    }
};

struct ClientHandle {
    Owner owner;
    IP2PClient* client = IP2PClient::create(&owner);
    ~ClientHandle() { client->destroy(); }
};

// Asks the server for a relay agent (with the CSeq given, or a new one);
// its port and token (port 0 when none came).
std::pair<int, std::string> requestAgent(LocalServer& local, ClientHandle& h, int cseq = 0)
{
    Request agentRequest;
    agentRequest.operation = "/relay/agent";
    agentRequest.cseq = cseq;
    const size_t before = h.owner.count();
    if (!h.client->sendRequest(ServerInfo("127.0.0.1", local.server.relayPort(), "",
                                          talvo::p2pserver::kDefaultPassword),
                               agentRequest, true) ||
        !waitFor([&] { return h.owner.count() == before + 1; })) {
        return {0, ""};
    }
    std::lock_guard<std::mutex> lock(h.owner.mutex);
    const std::string agent = h.owner.responses[before].body["Agent"];
    const size_t colon = agent.find(':');
    if (colon == std::string::npos) return {0, ""};
    return {std::atoi(agent.c_str() + colon + 1), h.owner.responses[before].body["Token"]};
}

// The descriptor of this process's UDP socket bound to port; -1 when none.
int udpSocketOnPort(int port)
{
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        const int fd = std::atoi(entry.path().filename().c_str());
        sockaddr_in a{};
        socklen_t len = sizeof a;
        int type = 0;
        socklen_t typeLen = sizeof type;
        if (::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0 && a.sin_family == AF_INET &&
            ntohs(a.sin_port) == port && ::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeLen) == 0 &&
            type == SOCK_DGRAM) {
            return fd;
        }
    }
    return -1;
}

}  // namespace

TEST(P2PClient, ServerOnlineAndCredentials)
{
    LocalServer local;
    ClientHandle h;
    EXPECT_TRUE(h.client->isServerOnline(local.info(), 3000));
    EXPECT_FALSE(h.client->isServerOnline(local.info("P2PClient", "wrong"), 600));
    EXPECT_GE(local.server.counters().unauthorized, 1);
    EXPECT_FALSE(h.client->isServerOnline(ServerInfo("127.0.0.1", 1, "P2PClient", "x"), 300));
    EXPECT_EQ(IP2PClient::create(nullptr), nullptr);
    EXPECT_EQ(phttp_safemode(), 1);
}

// A server whose clock runs 120 s ahead refuses the first request with its
// Date; the query retries with it, and an endpoint keeps the offset so that
// later requests pass at once.
TEST(P2PClient, SkewedServerClock)
{
    LocalServer local;
    Faults skew;
    skew.skewSeconds = 1000;  // beyond the accepted window
    local.server.setFaults(skew);
    ClientHandle h;
    EXPECT_TRUE(h.client->isServerOnline(local.info(), 3000));
    EXPECT_EQ(local.server.counters().unauthorized, 1);

    Request request;
    request.operation = "/probe/p2psrv";
    ASSERT_TRUE(h.client->sendRequest(local.info(), request, true));
    ASSERT_TRUE(waitFor([&] { return h.owner.count() == 1; }));
    EXPECT_EQ(h.owner.responses[0].status, 401);
    EXPECT_NEAR(static_cast<CP2PClientImpl*>(h.client)->timeOffset(), -1000, 2);
    Request again;
    again.operation = "/probe/p2psrv";
    ASSERT_TRUE(h.client->sendRequest(local.info(), again, true));
    ASSERT_TRUE(waitFor([&] { return h.owner.count() == 2; }));
    EXPECT_EQ(h.owner.responses[1].status, 200);
    EXPECT_EQ(h.owner.responses[1].cseq, again.cseq);
    EXPECT_EQ(local.server.counters().unauthorized, 2);
}

TEST(P2PClient, AsynchronousAnswersOnlyFromTheServerAskedAndOnce)
{
    LocalServer local;
    ClientHandle h;
    // The first answer is lost on the way, as a datagram may be: the resend
    // keeps its sequence number and its answer is taken, once. (With both
    // answers sent, a loaded machine may take the first before the resend
    // is made, which makes the resend a new request with an answer of its
    // own; answers given twice to one request are the duplicate case below.)
    Faults lose;
    lose.dropAnswers = 1;
    local.server.setFaults(lose);
    Request request;
    request.operation = "/online/relay";
    ASSERT_TRUE(h.client->sendRequest(local.info(), request, true));
    EXPECT_NE(request.cseq, 0);
    const int cseq = request.cseq;
    ASSERT_TRUE(waitFor([&] { return local.server.counters().dropped == 1; }));
    ASSERT_TRUE(h.client->sendRequest(local.info(), request, true));
    EXPECT_EQ(request.cseq, cseq);  // a resend keeps it
    ASSERT_TRUE(waitFor([&] { return h.owner.count() >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(h.owner.count(), 1u);
    EXPECT_EQ(h.owner.responses[0].cseq, cseq);
    EXPECT_EQ(h.owner.responses[0].body["Address"], "127.0.0.1:" + std::to_string(local.server.relayPort()));

    Faults faults;
    faults.wrongSource = true;
    local.server.setFaults(faults);
    Request other;
    other.operation = "/probe/p2psrv";
    ASSERT_TRUE(h.client->sendRequest(local.info(), other, true));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(h.owner.count(), 1u);

    faults.wrongSource = false;
    faults.duplicate = true;
    local.server.setFaults(faults);
    other.cseq = 0;
    ASSERT_TRUE(h.client->sendRequest(local.info(), other, true));
    ASSERT_TRUE(waitFor([&] { return h.owner.count() == 2; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(h.owner.count(), 2u);

    Request bad;
    bad.deviceId = "ABC\r\nCSeq: 1";
    bad.operation = "p2p-channel";
    const int before = local.server.counters().requests;
    EXPECT_FALSE(h.client->sendRequest(local.info(), bad, true));
    EXPECT_FALSE(h.client->isDeviceOnline(local.info(), "A B", 300));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(local.server.counters().requests, before);
}

TEST(P2PDevice, RegistersAndIsFoundOnline)
{
    LocalServer local;
    ClientHandle h;
    EXPECT_FALSE(h.client->isDeviceOnline(local.info(), "CAM1", 3000));
    Owner owner;
    IP2PDevice* device = IP2PDevice::create("CAM1", &owner);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(IP2PDevice::create("CAM 1", &owner), nullptr);
    ASSERT_TRUE(device->start(local.info("CAM1")));
    ASSERT_TRUE(waitFor([&] { return device->isWoring(); }));
    EXPECT_FALSE(device->start(local.info("CAM1")));
    EXPECT_TRUE(h.client->isDeviceOnline(local.info(), "CAM1", 3000));
    EXPECT_EQ(local.server.deviceAddress("CAM1"),
              "127.0.0.1:" + std::to_string(static_cast<CP2PDeviceImpl*>(device)->localPort()));
    ASSERT_TRUE(device->stop());
    ASSERT_TRUE(waitFor([&] { return !device->isWoring(); }));
    device->destroy();
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.events, (std::vector<int>{P2PEventRegistered, P2PEventOffline, P2PEventDestroyed}));
}

TEST(P2PDevice, WrongPasswordIsReportedAndRetried)
{
    LocalServer local;
    Owner owner;
    IP2PDevice* device = IP2PDevice::create("CAM2", &owner);
    ASSERT_TRUE(device->start(local.info("CAM2", "wrong")));
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard<std::mutex> lock(owner.mutex);
        return !owner.events.empty();
    }, std::chrono::milliseconds(5000)));
    EXPECT_FALSE(device->isWoring());
    device->destroy();
    EXPECT_EQ(owner.events.front(), P2PEventUnauthorized);
}

// Heartbeats on the P2P clock, moved forward instead of waited for: one per
// 21 s while answered; three 1 s apart then 20 s of rest while unanswered;
// 75 s without an answer registers again. Each step of the clock waits until
// the device has taken the timer that came due, so its next deadline is read
// from that step's clock however slow the machine is.
TEST(P2PDevice, HeartbeatCadenceAndReRegistration)
{
    struct FrozenClock {
        FrozenClock() { p2pFreezeClock(true); }
        ~FrozenClock() { p2pFreezeClock(false); }
    } frozen;
    LocalServer local;
    Owner owner;
    IP2PDevice* device = IP2PDevice::create("CAM3", &owner);
    auto* impl = static_cast<CP2PDeviceImpl*>(device);
    ASSERT_TRUE(device->start(local.info("CAM3")));
    ASSERT_TRUE(waitFor([&] { return device->isWoring(); }));
    auto sent = [&] { return impl->heartbeatsSent(); };
    auto settled = [&] { return waitFor([&] { return impl->timerAhead(); }); };
    auto step = [&](int ms) {
        p2pAdvanceClock(ms);
        return settled();
    };
    auto answered = [&] { return waitFor([&] { return impl->heartbeatAnswered(); }); };
    auto arrived = [&](int n) { return waitFor([&] { return local.server.counters().heartbeats == n; }); };
    ASSERT_TRUE(settled());
    ASSERT_EQ(sent(), 1);
    ASSERT_TRUE(arrived(1));
    ASSERT_TRUE(answered());
    // Answered: the next one comes 21 s later.
    ASSERT_TRUE(step(1000));
    EXPECT_EQ(sent(), 1);
    ASSERT_TRUE(step(19000));
    EXPECT_EQ(sent(), 1);
    ASSERT_TRUE(step(1000));
    EXPECT_EQ(sent(), 2);
    ASSERT_TRUE(arrived(2));
    ASSERT_TRUE(answered());

    Faults drop;
    drop.dropPathPrefix = "/heartbeat/";
    local.server.setFaults(drop);
    // The second one was answered: 20 s of rest. Then, unanswered, three
    // heartbeats 1 s apart and 20 s of rest again.
    std::vector<int> expected(26, 5);
    for (int i = 0; i < 20; ++i) expected[i] = 2;
    expected[20] = 3;
    expected[21] = 4;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(step(1000)) << "second " << i + 1;
        EXPECT_EQ(sent(), expected[i]) << "second " << i + 1;
    }
    EXPECT_TRUE(arrived(5));
    const int setups = local.server.counters().setups;
    // 75 s after the last answer the device registers again.
    for (int i = 0; i < 150 && local.server.counters().setups == setups; ++i) ASSERT_TRUE(step(1000)) << i;
    EXPECT_EQ(local.server.counters().setups, setups + 1);
    EXPECT_TRUE(waitFor([&] { return device->isWoring(); }));
    device->destroy();
    std::lock_guard<std::mutex> lock(owner.mutex);
    EXPECT_EQ(owner.events, (std::vector<int>{P2PEventRegistered, P2PEventOffline, P2PEventRegistered,
                                              P2PEventDestroyed}));
}

// Two device endpoints of one process keep their own heartbeat cycles: each
// sends its first heartbeat as soon as it is registered. (One retry counter
// for the whole process let the second endpoint take the first one's count
// and wait 20 s before its first heartbeat.)
TEST(P2PDevice, EveryEndpointKeepsItsOwnHeartbeatCycle)
{
    struct FrozenClock {
        FrozenClock() { p2pFreezeClock(true); }
        ~FrozenClock() { p2pFreezeClock(false); }
    } frozen;
    LocalServer local;
    Owner first;
    Owner second;
    IP2PDevice* a = IP2PDevice::create("CAM4", &first);
    IP2PDevice* b = IP2PDevice::create("CAM5", &second);
    auto* implA = static_cast<CP2PDeviceImpl*>(a);
    auto* implB = static_cast<CP2PDeviceImpl*>(b);
    ASSERT_TRUE(a->start(local.info("CAM4")));
    ASSERT_TRUE(waitFor([&] { return a->isWoring(); }));
    ASSERT_TRUE(waitFor([&] { return implA->timerAhead(); }));
    ASSERT_TRUE(b->start(local.info("CAM5")));
    ASSERT_TRUE(waitFor([&] { return b->isWoring(); }));
    ASSERT_TRUE(waitFor([&] { return implB->timerAhead(); }));
    EXPECT_EQ(implA->heartbeatsSent(), 1);
    EXPECT_EQ(implB->heartbeatsSent(), 1);
    a->destroy();
    b->destroy();
}

// A channel request repeated with its CSeq gets the cached answer without
// reaching the owner again; after 20 s it is handed on again.
TEST(P2PDevice, RepeatedRequestsGetTheCachedAnswer)
{
    LocalServer local;
    AnsweringOwner owner;
    IP2PDevice* device = IP2PDevice::create("CAM4", &owner);
    owner.device = device;
    ASSERT_TRUE(device->start(local.info("CAM4")));
    ASSERT_TRUE(waitFor([&] { return device->isWoring(); }));

    Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket> socket(
        new Talvo::NATTraver::Socket(Talvo::NATTraver::SockFamilyIPv4, Talvo::NATTraver::SOCKET_TYPE_DGRAM));
    CP2PChannelClient channel(socket);
    Request request;
    request.deviceId = "CAM4";
    request.operation = "p2p-channel";
    request.body = {{"Identify", "9 9 9"}, {"LocalAddr", "10.0.0.1:5"}};
    auto roundTrip = [&](Response& out) {
        if (!channel.sendRequest(local.info(), request, true)) return false;
        return waitFor([&] {
            channel.onPacket();
            return channel.getResponse(out);
        });
    };
    Response first;
    ASSERT_TRUE(roundTrip(first));
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(first.cseq, request.cseq);
    EXPECT_EQ(first.body["Identify"], "1 2 3");
    EXPECT_EQ(first.body["PubAddr"], local.server.deviceAddress("CAM4"));
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        ASSERT_EQ(owner.requests.size(), 1u);
        EXPECT_EQ(owner.requests[0].operation, "p2p-channel");
        EXPECT_EQ(owner.requests[0].deviceId, "CAM4");
        EXPECT_EQ(owner.requests[0].body.at("Identify"), "9 9 9");
        EXPECT_FALSE(owner.requests[0].body.at("PubAddr").empty());  // added by the server
    }
    Response second;
    ASSERT_TRUE(roundTrip(second));
    EXPECT_EQ(second.body, first.body);
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        EXPECT_EQ(owner.requests.size(), 1u);
    }
    p2pAdvanceClock(21000);
    Response third;
    ASSERT_TRUE(roundTrip(third));
    {
        std::lock_guard<std::mutex> lock(owner.mutex);
        EXPECT_EQ(owner.requests.size(), 2u);
    }
    device->destroy();
}

// The channel client takes a 100 and still waits for the 200 of its CSeq;
// answers from another address are dropped.
TEST(P2PChannelClient, ProvisionalThenFinalAnswer)
{
    LocalServer local;
    DevicePeer device("CAM5");
    ASSERT_TRUE(device.start(local.info("CAM5")));
    ASSERT_TRUE(device.waitRegistered(3000));
    Faults faults;
    faults.provisional = true;
    local.server.setFaults(faults);
    Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket> socket(
        new Talvo::NATTraver::Socket(Talvo::NATTraver::SockFamilyIPv4, Talvo::NATTraver::SOCKET_TYPE_DGRAM));
    CP2PChannelClient channel(socket);
    Request request;
    request.deviceId = "CAM5";
    request.operation = "p2p-channel";
    request.body = {{"Identify", "1 1 1 1 1 1 1 1"}, {"LocalAddr", "127.0.0.1:9"}};
    ASSERT_TRUE(channel.sendRequest(local.info(), request, true));
    std::vector<int> statuses;
    ASSERT_TRUE(waitFor([&] {
        channel.onPacket();
        Response r;
        while (channel.getResponse(r)) statuses.push_back(r.status);
        return statuses.size() >= 2;
    }));
    EXPECT_EQ(statuses, (std::vector<int>{100, 200}));
}

// The whole path on 127.0.0.1: the phone asks for the device's candidates,
// both ends check the path.
TEST(SignallingPath, PhoneAndDeviceCheckEachOtherOnLoopback)
{
    LocalServer local;
    DevicePeer device("CAM6");
    ASSERT_TRUE(device.start(local.info("CAM6")));
    ASSERT_TRUE(device.waitRegistered(3000));
    PhoneChannel phone;
    // Every thread of the path (phone, server, device) runs in this process.
    talvo::test::RunQueueDelay ready(talvo::test::RunQueueDelay::Threads::Process);
    ASSERT_TRUE(phone.connect(local.info(), "CAM6", false, 6000));
    const double readyMs = ready.ms();
    const auto deviceSide = device.waitCheck(3000);
    EXPECT_TRUE(deviceSide.ok);
    // Nothing is lost on loopback: the answer comes before the first resend
    // at 100 ms, later only by the time the path's threads stood ready
    // without a core, and then the phone resent as its schedule says (at
    // 100, 300, 700 ... ms) and the server forwarded each.
    const PhoneChannel::Timing& t = phone.timing();
    const double answerMs = static_cast<double>(t.answerUs - t.firstRequestUs) / 1000.0;
    constexpr double firstResendMs = PhoneChannel::kFirstResendMs;
    EXPECT_LT(answerMs, firstResendMs + readyMs) << "the path's threads stood ready " << readyMs << " ms";
    int due = 1;
    for (double at = firstResendMs, step = 2 * firstResendMs; at < answerMs; at += step, step *= 2) ++due;
    EXPECT_GE(t.requestsSent, due - 1) << "answer after " << answerMs << " ms";
    EXPECT_LE(t.requestsSent, due) << "answer after " << answerMs << " ms";
    EXPECT_EQ(local.server.counters().forwarded, t.requestsSent);
    if (t.requestsSent == 1) EXPECT_EQ(local.server.counters().deviceAnswers, 1);
    EXPECT_GE(local.server.counters().deviceAnswers, 1);
    EXPECT_LE(local.server.counters().deviceAnswers, t.requestsSent);
}

// A request for an agent sent again (its answer came late or was lost) gets
// the agent the first got, not one more; another request gets its own.
TEST(RelayAgent, AResentRequestGetsTheSameAgent)
{
    LocalServer local;
    ClientHandle h;
    const auto first = requestAgent(local, h, 4242);
    ASSERT_NE(first.first, 0);
    EXPECT_EQ(requestAgent(local, h, 4242), first);
    EXPECT_EQ(local.server.counters().agents, 1);
    const auto other = requestAgent(local, h, 4343);
    ASSERT_NE(other.first, 0);
    EXPECT_NE(other, first);
    EXPECT_EQ(local.server.counters().agents, 2);
}

namespace {

using SocketPtr = Talvo::Memory::TSharedPtr<Talvo::NATTraver::Socket>;

SocketPtr udpSocket(const char* ip)
{
    SocketPtr s(new Talvo::NATTraver::Socket(Talvo::NATTraver::SockFamilyIPv4, Talvo::NATTraver::SOCKET_TYPE_DGRAM));
    Talvo::NATTraver::Address any(ip, 0);
    s->bind(any);
    return s;
}

// A check message (a STUN binding request) that carries id as its sender's
// identifier.
std::vector<uint8_t> checkMessage(const uint8_t* id)
{
    Talvo::NATTraver::CStunMSG m;
    m.createBindingRequest();
    m.addICEControling(id, 8);
    return m.serialize();
}

// A relay agent's flow on 127.0.0.1 as the relay channel runs it: the phone
// asks for the relay server and an agent, starts at the agent from its
// channel socket, and asks the device (registered from its own socket) for
// its candidates with the agent as its public address; the device answers
// with its identifier.
struct RelayFlow {
    static constexpr uint8_t kDeviceId[8] = {11, 12, 13, 14, 15, 16, 17, 18};
    LocalServer local;
    ClientHandle h;
    AnsweringOwner owner;
    IP2PDevice* device = nullptr;
    SocketPtr phone = udpSocket("127.0.0.1");
    CP2PChannelClient channel{phone};
    int agentPort = 0;
    std::string token;
    std::string relayAddress;

    ~RelayFlow()
    {
        if (device != nullptr) device->destroy();
    }
    // A request from the channel socket; its answer's status (0: none came).
    int ask(CP2PChannelClient& client, const ServerInfo& to, Request request)
    {
        Response r;
        if (!client.sendRequest(to, request, true)) return 0;
        if (!waitFor([&] {
                client.onPacket();
                return client.getResponse(r);
            })) {
            return 0;
        }
        return r.status;
    }
    Talvo::NATTraver::Address agent() const { return {"127.0.0.1", static_cast<uint16_t>(agentPort)}; }
    ServerInfo agentServer() const
    {
        return ServerInfo("127.0.0.1", agentPort, "P2PClient", talvo::p2pserver::kDefaultPassword);
    }
    // A channel request for deviceId naming the agent, from client.
    int requestCandidates(CP2PChannelClient& client, const std::string& deviceId)
    {
        Request request;
        request.deviceId = deviceId;
        request.operation = "p2p-channel";
        request.body = {{"Identify", "1 1 1 1 1 1 1 1"},
                        {"PubAddr", "127.0.0.1:" + std::to_string(agentPort)}};
        return ask(client, local.info(), request);
    }
    // Empty when the flow reached the device's answer, else where it stopped.
    std::string start()
    {
        owner.identify = "11 12 13 14 15 16 17 18";
        device = IP2PDevice::create("CAM-RELAY", &owner);
        owner.device = device;
        if (!device->start(local.info("CAM-RELAY")) || !waitFor([&] { return device->isWoring(); })) {
            return "the device did not register";
        }
        Request relay;
        relay.operation = "/online/relay";
        if (!h.client->sendRequest(local.info(), relay, true) || !waitFor([&] { return h.owner.count() == 1; })) {
            return "no relay server";
        }
        relayAddress = h.owner.responses[0].body["Address"];
        std::tie(agentPort, token) = requestAgent(local, h);
        if (agentPort == 0 || token.empty()) return "no agent";
        Request start;
        start.operation = "/relay/start/" + token;
        start.body = {{"Client", ":0"}};
        if (ask(channel, agentServer(), start) != 200) return "the agent refused the start";
        if (requestCandidates(channel, "CAM-RELAY") != 200) return "the device did not answer";
        return {};
    }
};

// One datagram on s within ms; empty when none came.
std::string receiveOne(Talvo::NATTraver::Socket& s, int ms, Talvo::NATTraver::Address* from = nullptr)
{
    char buffer[2048];
    Talvo::NATTraver::Address sender;
    const int n = s.recvFrom(buffer, sizeof buffer, sender, ms);
    if (from != nullptr) *from = sender;
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

std::string bytesOf(const std::vector<uint8_t>& v) { return std::string(v.begin(), v.end()); }

}  // namespace

// The relay flow's messages: relay server, agent and token, start from the
// channel socket, the device known by the identifier of its answer; then
// the agent carries datagrams both ways.
TEST(RelayAgent, HandsOutAgentsAndRelays)
{
    RelayFlow flow;
    const std::string why = flow.start();
    ASSERT_TRUE(why.empty()) << why;
    EXPECT_EQ(flow.relayAddress, "127.0.0.1:" + std::to_string(flow.local.server.relayPort()));
    EXPECT_EQ(flow.local.server.counters().agents, 1);

    SocketPtr device = udpSocket("127.0.0.1");
    const std::vector<uint8_t> check = checkMessage(RelayFlow::kDeviceId);
    ASSERT_GT(device->sendTo(check.data(), static_cast<unsigned>(check.size()), flow.agent()), 0);
    Talvo::NATTraver::Address from;
    EXPECT_EQ(receiveOne(*flow.phone, 2000, &from), bytesOf(check));
    EXPECT_EQ(from, flow.agent());
    ASSERT_GT(device->sendTo("to-phone", 8, flow.agent()), 0);
    EXPECT_EQ(receiveOne(*flow.phone, 2000), "to-phone");
    ASSERT_GT(flow.phone->sendTo("to-device", 9, flow.agent()), 0);
    EXPECT_EQ(receiveOne(*device, 2000, &from), "to-device");
    EXPECT_EQ(from, flow.agent());
    EXPECT_EQ(flow.local.server.counters().strays, 0);
}

// Hosts other than the agent's two peers, from another address or from the
// peers' own, before and after the device is known: garbage, check messages
// with a wrong identifier, the device's identifier from a channel request
// that another host sent naming the agent, the right identifier once the
// device is known. None of it reaches a peer, diverts a peer's datagrams or
// gets anything back.
TEST(RelayAgent, OnlyItsTwoPeersUseTheAgent)
{
    RelayFlow flow;
    const std::string why = flow.start();
    ASSERT_TRUE(why.empty()) << why;
    SocketPtr strangers[] = {udpSocket("127.0.0.1"), udpSocket("127.0.0.2")};
    SocketPtr device = udpSocket("127.0.0.1");
    int sent = 0;
    const auto spray = [&](const std::vector<uint8_t>& bytes) {
        for (SocketPtr& s : strangers) sent += s->sendTo(bytes.data(), static_cast<unsigned>(bytes.size()), flow.agent()) > 0;
    };
    // Another host's own device, asked from that host with the agent as the
    // public address: its identifier does not make it the agent's device.
    AnsweringOwner otherOwner;
    otherOwner.identify = "21 22 23 24 25 26 27 28";
    IP2PDevice* other = IP2PDevice::create("CAM-OTHER", &otherOwner);
    otherOwner.device = other;
    ASSERT_TRUE(other->start(flow.local.info("CAM-OTHER")));
    ASSERT_TRUE(waitFor([&] { return other->isWoring(); }));
    CP2PChannelClient strangerChannel(strangers[1]);
    EXPECT_EQ(flow.requestCandidates(strangerChannel, "CAM-OTHER"), 200);
    const uint8_t otherId[8] = {21, 22, 23, 24, 25, 26, 27, 28};
    const uint8_t wrongId[8] = {11, 12, 13, 14, 15, 16, 17, 19};
    spray({'x'});
    spray(checkMessage(wrongId));
    spray(checkMessage(otherId));
    ASSERT_TRUE(waitFor([&] { return flow.local.server.counters().strays == sent; })) << flow.local.server.counters().strays;
    ASSERT_GT(flow.phone->sendTo("early", 5, flow.agent()), 0);  // no device yet: dropped
    // The device's check is the first datagram the phone gets.
    const std::vector<uint8_t> check = checkMessage(RelayFlow::kDeviceId);
    ASSERT_GT(device->sendTo(check.data(), static_cast<unsigned>(check.size()), flow.agent()), 0);
    EXPECT_EQ(receiveOne(*flow.phone, 2000), bytesOf(check));
    // Known peers: the device's identifier from a stranger, and garbage.
    spray(check);
    spray({'y'});
    ASSERT_TRUE(waitFor([&] { return flow.local.server.counters().strays == sent; })) << flow.local.server.counters().strays;
    ASSERT_GT(flow.phone->sendTo("to-device", 9, flow.agent()), 0);
    EXPECT_EQ(receiveOne(*device, 2000), "to-device");
    ASSERT_GT(device->sendTo("to-phone", 8, flow.agent()), 0);
    EXPECT_EQ(receiveOne(*flow.phone, 2000), "to-phone");
    for (SocketPtr& s : strangers) EXPECT_EQ(receiveOne(*s, 200), "") << "a stranger got a datagram";
    EXPECT_EQ(receiveOne(*device, 0), "");
    other->destroy();
}

// An agent's socket holds a window's burst: its buffers are the setting's
// (4 MiB unless set), beyond the system's default of about 208 KiB, which
// dropped a tenth of a relayed stream's datagrams.
TEST(RelayAgent, SocketBuffersFollowTheSetting)
{
    for (const int bytes : {Options::kDefaultAgentBuffer, 1 << 20}) {
        SCOPED_TRACE(bytes);
        Options o = LocalServer::local();
        if (bytes != Options::kDefaultAgentBuffer) o.agentBuffer = bytes;
        LocalServer local(o);
        ClientHandle h;
        const int port = requestAgent(local, h).first;
        ASSERT_NE(port, 0);
        const int fd = udpSocketOnPort(port);
        ASSERT_GE(fd, 0);
        for (const int option : {SO_RCVBUF, SO_SNDBUF}) {
            int size = 0;
            socklen_t len = sizeof size;
            ASSERT_EQ(::getsockopt(fd, SOL_SOCKET, option, &size, &len), 0);
            // The system reports twice what was set (its bookkeeping share);
            // without the right to pass its cap, the cap bounds it.
            int cap = 0;
            if (::geteuid() != 0) {
                cap = std::atoi(talvo::test::readFile(option == SO_RCVBUF ? "/proc/sys/net/core/rmem_max"
                                                                         : "/proc/sys/net/core/wmem_max")
                                    .c_str());
            }
            EXPECT_GE(size, cap > 0 ? std::min(bytes, cap) : bytes) << option;
            EXPECT_LE(size, 2 * bytes) << option;
        }
    }
}

// Phone and device in their own namespaces behind port-preserving NATs,
// the server in "net": the check finds the device's public address.
TEST(SignallingPath, ThroughTwoPortPreservingNats)
{
    using talvo::test::TestNetwork;
    TestNetwork net;
    if (!net.ok()) GTEST_SKIP() << net.error();
    std::unique_ptr<P2PServer> server;
    net.runIn(TestNetwork::Net, [&] {
        Options o;
        o.bindIp = "0.0.0.0";
        o.port = 8800;
        o.advertiseIp = TestNetwork::kNetIpA;
        server = std::make_unique<P2PServer>(o);
        ASSERT_TRUE(server->start()) << server->error();
    });
    ASSERT_TRUE(server);
    std::unique_ptr<DevicePeer> device;
    net.runIn(TestNetwork::Device, [&] { device = std::make_unique<DevicePeer>("CAM7"); });
    ASSERT_TRUE(device->start(ServerInfo(TestNetwork::kNetIpB, 8800, "CAM7", talvo::p2pserver::kDefaultPassword)));
    ASSERT_TRUE(device->waitRegistered(5000));
    EXPECT_EQ(server->deviceAddress("CAM7").rfind(TestNetwork::kRouterBWanIp, 0), 0u);
    std::unique_ptr<PhoneChannel> phone;
    net.runIn(TestNetwork::Phone, [&] { phone = std::make_unique<PhoneChannel>(); });
    const ServerInfo info(TestNetwork::kNetIpA, 8800, "P2PClient", talvo::p2pserver::kDefaultPassword);
    ASSERT_TRUE(phone->connect(info, "CAM7", true, 8000));
    EXPECT_STREQ(phone->result().info.peerAddr, TestNetwork::kRouterBWanIp);
    EXPECT_STREQ(phone->result().info.localAddr, TestNetwork::kRouterAWanIp);
    const auto deviceSide = device->waitCheck(4000);
    EXPECT_TRUE(deviceSide.ok);
    EXPECT_STREQ(deviceSide.info.peerAddr, TestNetwork::kRouterAWanIp);
    device.reset();
    server->stop();
}
