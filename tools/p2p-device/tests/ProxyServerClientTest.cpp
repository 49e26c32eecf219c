// The proxy's hold on the P2P server (CP2PClient) and the relay channel's
// flow against our server on 127.0.0.1.
#include <gtest/gtest.h>

#include <memory>

#include "base/Infra3/Time.h"
#include "p2p/tou/Proxy/ProxyP2PClient.h"
#include "p2p/tou/Proxy/RelayChannel.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/RunQueueDelay.h"

using namespace proxytest;
using namespace Talvo::Tou;

namespace {

constexpr const char* kDeviceId = "CAM-RELAY1";
// The worker count the proxy client gives its streams.
constexpr int kWorkers = static_cast<int>(PTCP_THREAD_DEFAULT_NUM);

struct LocalServer {
    std::unique_ptr<talvo::p2pserver::P2PServer> server;
    LocalServer()
    {
        talvo::p2pserver::Options o;
        o.bindIp = "127.0.0.1";
        o.port = 0;
        server = std::make_unique<talvo::p2pserver::P2PServer>(o);
        EXPECT_TRUE(server->start()) << server->error();
    }
    ServerInfo info(const std::string& password = talvo::p2pserver::kDefaultPassword) const
    {
        return ServerInfo("127.0.0.1", server->port(), "P2PClient", password);
    }
};

std::unique_ptr<talvo::p2pdevice::DeviceAgent> registeredDevice(const LocalServer& local,
                                                                const std::string& publicAddress = "")
{
    talvo::p2pdevice::Options d;
    d.publicAddress = publicAddress;
    d.deviceId = kDeviceId;
    d.serverHost = "127.0.0.1";
    d.serverPort = local.server->port();
    d.password = talvo::p2pserver::kDefaultPassword;
    auto device = std::make_unique<talvo::p2pdevice::DeviceAgent>(d);
    EXPECT_TRUE(device->start());
    EXPECT_TRUE(waitFor([&] { return device->registered(); }, 5000ms));
    return device;
}

// Ticks a relay channel as the proxy client does until cond holds.
bool tickUntil(CRelayChannel& relay, const std::function<bool()>& cond, std::chrono::milliseconds timeout)
{
    return waitFor(
        [&] {
            relay.heartbeat(Talvo::Infra::CTime::getCurrentMilliSecond());
            return cond();
        },
        timeout);
}

}  // namespace

TEST(CP2PClient, StatesAndQueries)
{
    LocalServer local;
    auto device = registeredDevice(local);
    CP2PClient client(P2PModeClient);
    EXPECT_EQ(client.getState(), P2PStateInit);
    client.setConfig(local.info(), nullptr);
    // Online from configuration on, before any answer.
    EXPECT_EQ(client.getState(), P2PStateOnline);
    EXPECT_TRUE(client.isServerOnline(3000));
    EXPECT_TRUE(client.isDeviceOnline(kDeviceId, 3000));
    EXPECT_FALSE(client.isDeviceOnline("NOT-THERE", 3000));
    Response untouched;
    untouched.cseq = 77;
    EXPECT_FALSE(client.getResponse(untouched));
    EXPECT_EQ(untouched.cseq, 77);

    Request request;
    request.operation = "/probe/p2psrv";
    ASSERT_TRUE(client.sendRequest(5, request));
    EXPECT_NE(request.cseq, 0);
    EXPECT_EQ(client.pendingSequences(), 1u);
    Response answer;
    ASSERT_TRUE(waitFor([&] { return client.getResponse(answer); }, 3000ms));
    EXPECT_EQ(answer.cseq, request.cseq);
    EXPECT_EQ(answer.status, P2PStatusOk);
    client.delSeq(static_cast<uint32_t>(request.cseq));
    EXPECT_EQ(client.pendingSequences(), 0u);
    // A request the endpoint refuses to send (a malformed device id) is
    // reported as not sent and leaves no sequence waiting.
    Request refused;
    refused.operation = "p2p-channel";
    refused.deviceId = "a/../b";
    EXPECT_FALSE(client.sendRequest(5, refused));
    EXPECT_EQ(client.pendingSequences(), 0u);

    // Refused credentials: requests and device questions stop, the server
    // question still goes out.
    client.onEvent(P2PEventUnauthorized);
    EXPECT_EQ(client.getState(), P2PStateUnauthorized);
    EXPECT_FALSE(client.sendRequest(5, request));
    EXPECT_FALSE(client.isDeviceOnline(kDeviceId, 3000));
    EXPECT_TRUE(client.isServerOnline(3000));

    // Forwarded requests have no reader in the client role; answers are
    // bounded.
    for (int i = 0; i < 300; ++i) client.onRequest(Request());
    EXPECT_EQ(client.queuedRequests(), 0u);
    for (int i = 0; i < 300; ++i) {
        Response r;
        r.cseq = i;
        client.onResponse(r);
    }
    ASSERT_TRUE(client.getResponse(answer));
    EXPECT_EQ(answer.cseq, 300 - static_cast<int>(CP2PClient::kMaxQueued));

    CP2PClient disabled(P2PModeDisabled);
    disabled.setConfig(local.info(), nullptr);
    EXPECT_EQ(disabled.getState(), P2PStateConfig);
    EXPECT_FALSE(disabled.sendRequest(1, request));
    EXPECT_FALSE(disabled.isServerOnline(1000));
    EXPECT_FALSE(disabled.isDeviceOnline(kDeviceId, 1000));
}

// The whole relay flow: relay server, agent and token, start from the
// channel socket, the device's candidates, the check and the stream through
// the agent, one request per step. (The device names a dead address as its
// own, so that the check can only pass through the agent.)
TEST(CRelayChannel, FlowReachesTheDevice)
{
    LocalServer local;
    auto device = registeredDevice(local, "127.0.0.1:9");
    MapPortStat port{};
    std::snprintf(port.deviceId, sizeof port.deviceId, "%s", kDeviceId);
    CRelayChannel relay(local.info(), port, 0, kWorkers, RelayStreamNone);
    // The relay, server and device all run in this process: an answer later
    // than the first resend only by the time their threads stood ready
    // without a core draws a resend that loses nothing.
    talvo::test::RunQueueDelay ready(talvo::test::RunQueueDelay::Threads::Process);
    ASSERT_TRUE(tickUntil(relay, [&] { return relay.getState() == RelayChannelStateConnectSuccess; }, 8000ms))
        << "state " << relay.getState();
    const int excused = static_cast<int>(ready.ms() / CRelayChannel::kFirstResendMs);
    EXPECT_EQ(relay.relayServer().port, local.server->relayPort());
    EXPECT_FALSE(relay.agent().token.empty());
    EXPECT_GE(relay.requestsSent(), 4);
    EXPECT_LE(relay.requestsSent(), 4 + excused) << "the threads stood ready " << ready.ms() << " ms";
    EXPECT_EQ(relay.getProxyChannel()->getState(), ProxyChannelStateConnected);
    MapPortStat stat{};
    relay.query(stat);
    EXPECT_STREQ(stat.deviceId, kDeviceId);
    EXPECT_STREQ(stat.peerAddr, relay.agent().addr.c_str());
    EXPECT_TRUE(waitFor([&] { return device->counters().connected == 1; }, 3000ms));
    EXPECT_TRUE(relay.longTimeTaskDeal(Talvo::Infra::CTime::getCurrentMilliSecond()));
    relay.setState(RelayChannelStateDisconnect);
    relay.setState(RelayChannelStateIceWaitConfig);
    EXPECT_EQ(relay.getState(), RelayChannelStateDisconnect);
    EXPECT_FALSE(relay.longTimeTaskDeal(Talvo::Infra::CTime::getCurrentMilliSecond()));
}

// Refusals (401) are asked again at the doubling resend interval, not at
// every 10 ms tick; after 10 s the flow gives up.
TEST(CRelayChannel, RefusalsWaitForTheResendInterval)
{
    LocalServer local;
    MapPortStat port{};
    std::snprintf(port.deviceId, sizeof port.deviceId, "%s", kDeviceId);
    CRelayChannel relay(local.info("wrong password"), port, 0, kWorkers, RelayStreamNone);
    const auto start = std::chrono::steady_clock::now();
    tickUntil(relay, [] { return false; }, 2000ms);
    // Sends at 0, 0.1, 0.3, 0.7 and 1.5 s.
    EXPECT_LE(local.server->counters().unauthorized, 6);
    EXPECT_GE(local.server->counters().unauthorized, 4);
    // Still asking: waiting for the answer, or, when a tick came late and a
    // resend fell due just before the check, set to ask again at the next.
    const auto asking = relay.getState();
    EXPECT_TRUE(asking == RelayChannelStateGetRelayStart || asking == RelayChannelStateInit) << "state " << asking;
    ASSERT_TRUE(tickUntil(relay, [&] { return relay.getState() == RelayChannelStateDisconnect; }, 10000ms));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 9900ms);
    EXPECT_LE(local.server->counters().unauthorized, 8);
}
