// The proxy client end to end through the NAT test network:
//
//   phone (proxy client, network SDK) -- NAT A -- net (P2P server, relay
//   agents, tcpdump) -- NAT B -- device (p2p-device program, demo device)
//
// Port-preserving NATs give a direct channel that carries a real login and a
// live view; symmetric NATs (random ports) make the check fail and the relay
// channel carry the stream. These tests need root (they skip otherwise).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/p2p-device/tests/NatPath.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"

using namespace proxytest;
using talvo::test::NatMode;
using talvo::test::NamespaceProcess;
using talvo::test::TestNetwork;
using talvo::test::TestNetworkOptions;

namespace {

// The filter of datagrams to or from net's own addresses other than the P2P
// server's port: relay server and agents.
const std::string kRelayTraffic = std::string("udp and (host ") + TestNetwork::kNetIpA + " or host " +
                                  TestNetwork::kNetIpB + ") and not port " + std::to_string(kServerPort);
// Datagrams between the two routers' public addresses: the direct path.
const std::string kDirectTraffic = std::string("udp and host ") + TestNetwork::kRouterAWanIp + " and host " +
                                   TestNetwork::kRouterBWanIp;

}  // namespace

// Both NATs keep ports: the channel is direct (state 1) and nothing passes a
// relay. Through the mapped port the network SDK logs in at 127.0.0.1 and
// receives a live view, byte for byte what the demo device sent.
TEST(ProxyThroughNats, DirectChannelCarriesLoginAndLiveView)
{
    if (!talvo::test::haveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
    const std::string clip = liveClip();
    ASSERT_FALSE(clip.empty());
    NatPath path(TestNetworkOptions{});
    const std::string why = path.start("CAM-NAT-DIRECT");
    if (!path.net().ok()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;

    std::unique_ptr<talvo::demo::DemoDevice> device;
    path.net().runIn(TestNetwork::Device, [&] {
        talvo::demo::DeviceOptions o;
        o.authenticate = true;
        o.user = kUser;
        o.password = kPassword;
        o.channelCount = 4;
        o.mainClip = {clip, 640, 360, 25};
        o.subClip = o.mainClip;
        o.livePace = 0;
        o.liveFramesPerOpen = 50;
        o.mediaPacketSize = 1000;
        device = std::make_unique<talvo::demo::DemoDevice>(o);
        if (!device->start()) device.reset();
    });
    ASSERT_TRUE(device);
    std::string sent;
    for (const std::string& frame : device->clip(0).containerFrames) sent += frame;
    ASSERT_FALSE(sent.empty());

    std::string received;
    path.net().runIn(TestNetwork::Phone, [&] {
        void* client = startPhone(nullptr);
        ASSERT_NE(client, nullptr);
        int local = 0;
        ASSERT_EQ(QXProxyClientAddPort(client, "CAM-NAT-DIRECT", device->port(), &local), 0);
        int state = -1;
        for (int polls = 0; polls < 200 && state != Talvo::Tou::PortChannelConnected; ++polls) {
            std::this_thread::sleep_for(100ms);
            ASSERT_EQ(QXProxyClientChannelstate(client, local, &state), 0);
        }
        ASSERT_EQ(state, Talvo::Tou::PortChannelConnected);
        NET_DEVICEINFO_Ex info{};
        int32_t error = 0;
        const LLONG login = CLIENT_LoginEx2("127.0.0.1", local, kUser, kPassword, EM_LOGIN_SPEC_CAP_P2P, nullptr,
                                            &info, &error);
        ASSERT_NE(login, 0) << std::hex << CLIENT_GetLastError();
        EXPECT_EQ(info.nChannels, 4);
        LiveSink sink;
        const LLONG live = CLIENT_StartRealPlay(login, 0, nullptr, 0, LiveSink::data, nullptr,
                                                reinterpret_cast<LLONG>(&sink), 5000);
        ASSERT_NE(live, 0) << std::hex << CLIENT_GetLastError();
        EXPECT_TRUE(waitFor([&] { return sink.size() >= sent.size(); }, 15000ms));
        {
            std::lock_guard<std::mutex> lock(sink.mutex);
            received = sink.bytes;
        }
        EXPECT_EQ(CLIENT_StopRealPlay(live), 1);
        EXPECT_EQ(CLIENT_Logout(login), 1);
        CLIENT_Cleanup();
        EXPECT_EQ(QXProxyClientDelPort(client, local), 0);
        EXPECT_EQ(QXProxyClientUninit(client), 0);
    });
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
    EXPECT_EQ(device->loginsAccepted(), 1u);
    // Every byte went the direct way (at least one datagram per 1292 bytes,
    // seen on both of net's links), none to a relay.
    EXPECT_GE(path.captured(kDirectTraffic), static_cast<int>(2 * sent.size() / 1292)) << sent.size();
    EXPECT_EQ(path.captured(kRelayTraffic), 0);
}

// Both NATs give every mapping a random port: the check fails, the relay
// flow starts, and the stream runs through the agent.
TEST(ProxyThroughNats, SymmetricNatsFallBackToTheRelay)
{
    TestNetworkOptions options;
    options.natA = NatMode::RandomFully;
    options.natB = NatMode::RandomFully;
    NatPath path(options);
    const std::string why = path.start("CAM-NAT-RELAY");
    if (!path.net().ok()) GTEST_SKIP() << why;
    ASSERT_TRUE(why.empty()) << why;

    std::unique_ptr<TcpService> service;
    path.net().runIn(TestNetwork::Device, [&] { service = std::make_unique<TcpService>(TcpService::echo); });
    EventLog events;
    std::unique_ptr<Talvo::Tou::CProxyClient> client;
    unsigned short local = 0;
    path.net().runIn(TestNetwork::Phone, [&] {
        client = std::make_unique<Talvo::Tou::CProxyClient>(TestNetwork::kNetIpA, kServerPort,
                                                            talvo::p2pserver::kDefaultPassword, events.callback(),
                                                            nullptr);
        ASSERT_TRUE(client->addPort("CAM-NAT-RELAY", service->port(), local));
    });
    ASSERT_NE(local, 0);
    Talvo::Tou::MapPortStat stat{};
    ASSERT_TRUE(waitFor([&] { return client->query(local, stat) == Talvo::Tou::PortChannelConnected; }, 30000ms))
        << path.deviceLog() << "\n" << path.dump(kRelayTraffic);
    EXPECT_TRUE(events.has(Talvo::Tou::EventChannelTrouble, "ice check fail, start relay flow"));
    EXPECT_STREQ(stat.peerAddr, TestNetwork::kNetIpA);  // the agent
    path.net().runIn(TestNetwork::Phone, [&] {
        const int fd = connectLocal(local);
        ASSERT_GE(fd, 0);
        EXPECT_TRUE(echoesBack(fd, pattern(1 << 20, 7)));
        ::close(fd);
    });
    client.reset();
    // 1 MiB each way in packets of at most 1292 bytes, through the agent.
    EXPECT_GT(path.captured(kRelayTraffic), 1600);
}
