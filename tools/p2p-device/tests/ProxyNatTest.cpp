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

constexpr uint16_t kServerPort = 8800;
constexpr const char* kUser = "operator";
constexpr const char* kPassword = "s3cret-pass";

// Server in "net", p2p-device in the device's namespace, tcpdump in "net".
class NatPath {
public:
    explicit NatPath(const TestNetworkOptions& options) : m_net(options) {}
    ~NatPath()
    {
        m_device.stop();
        m_capture.stop();
        if (m_server) m_server->stop();
    }

    // Empty when everything runs, else why the test must skip or fail.
    std::string start(const std::string& deviceId)
    {
        if (!m_net.ok()) return m_net.error();
        if (!talvo::test::haveProgram("tcpdump")) return "tcpdump is not installed (run scripts/setup)";
        m_pcap = m_dir.file("net.pcap");
        if (!m_capture.start(m_net.name(TestNetwork::Net),
                             {"tcpdump", "-i", "any", "-n", "-U", "-s", "128", "-w", m_pcap, "udp"},
                             m_dir.file("tcpdump.log"))) {
            return "cannot start tcpdump";
        }
        m_net.runIn(TestNetwork::Net, [&] {
            talvo::p2pserver::Options o;
            o.port = kServerPort;
            o.advertiseIp = TestNetwork::kNetIpA;
            m_server = std::make_unique<talvo::p2pserver::P2PServer>(o);
            if (!m_server->start()) m_server.reset();
        });
        if (!m_server) return "the P2P server did not start";
        if (!waitFor([&] { return talvo::test::fileExists(m_pcap); }, 3000ms)) return "tcpdump wrote nothing";
        std::this_thread::sleep_for(300ms);  // the capture is running
        if (!m_device.start(m_net.name(TestNetwork::Device),
                            {P2P_DEVICE_PROGRAM, "--id", deviceId, "--server", TestNetwork::kNetIpB, "--port",
                             std::to_string(kServerPort)},
                            m_dir.file("p2p-device.log"))) {
            return "cannot start p2p-device";
        }
        if (!waitFor([&] { return m_server->deviceOnline(deviceId); }, 8000ms)) {
            return "the device did not register: " + talvo::test::readFile(m_dir.file("p2p-device.log"));
        }
        return {};
    }

    // Datagrams of the capture that match a tcpdump filter (each forwarded
    // datagram is seen on both of net's links).
    int captured(const std::string& filter)
    {
        stopCapture();
        const auto r = talvo::test::runCommand("tcpdump -r '" + m_pcap + "' -n '" + filter + "' 2>/dev/null | wc -l");
        return r.status == 0 ? std::atoi(r.output.c_str()) : -1;
    }

    TestNetwork& net() { return m_net; }
    // Lets tcpdump read what the kernel still holds, then ends it.
    void stopCapture()
    {
        if (!m_capture.running()) return;
        std::this_thread::sleep_for(300ms);
        m_capture.stop();
    }
    std::string deviceLog() { return talvo::test::readFile(m_dir.file("p2p-device.log")); }
    std::string dump(const std::string& filter)
    {
        stopCapture();
        return talvo::test::runCommand("tcpdump -r '" + m_pcap + "' -n '" + filter + "' 2>/dev/null | head -120").output;
    }
    talvo::p2pserver::P2PServer& server() { return *m_server; }

private:
    TestNetwork m_net;
    talvo::test::TempDir m_dir{"p2p-nat"};
    std::string m_pcap;
    NamespaceProcess m_capture;
    NamespaceProcess m_device;
    std::unique_ptr<talvo::p2pserver::P2PServer> m_server;
};

std::string liveClip()
{
    // About 1 MB: 2 s of a noisy picture at 4 Mbit/s.
    return talvo::test::mediaFixture("p2p-live-640x360.h264",
                                     "-f lavfi -i testsrc2=size=640x360:rate=25,noise=alls=30:allf=t -frames:v 50 "
                                     "-c:v libx264 -pix_fmt yuv420p -g 25 -bf 0 -b:v 4M -maxrate 4M -bufsize 2M "
                                     "-f h264");
}

struct LiveSink {
    std::mutex mutex;
    std::string bytes;
    static void data(LLONG, uint32_t type, unsigned char* buffer, uint32_t size, int32_t, LLONG user)
    {
        auto* s = reinterpret_cast<LiveSink*>(user);
        std::lock_guard<std::mutex> lock(s->mutex);
        if (type == 0) s->bytes.append(reinterpret_cast<const char*>(buffer), size);
    }
    size_t size()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return bytes.size();
    }
};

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
        ASSERT_EQ(CLIENT_Init(nullptr, 0), 1);
        NET_PARAM p{};
        p.nLoginWaitMs = 5000;
        p.nConnectTimeoutMs = 3000;
        p.nConnectTries = 1;
        CLIENT_SetNetworkParam(&p);
        void* client = QXProxyClientInit(TestNetwork::kNetIpA, kServerPort, talvo::p2pserver::kDefaultPassword);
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
