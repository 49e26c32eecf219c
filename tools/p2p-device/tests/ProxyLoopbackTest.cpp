// The proxy client end to end on 127.0.0.1: our P2P server, the device end
// (DeviceAgent) and a TCP service, all in this process.
#include <gtest/gtest.h>

#include <memory>

#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/p2p-server/P2PServer.h"

using namespace proxytest;
using Talvo::Tou::CProxyClient;
using Talvo::Tou::MapPortStat;

namespace {

constexpr const char* kDeviceId = "CAM-LOOP1";

class LoopbackPath : public ::testing::Test {
protected:
    void SetUp() override
    {
        talvo::p2pserver::Options o;
        o.bindIp = "127.0.0.1";
        o.port = 0;
        m_server = std::make_unique<talvo::p2pserver::P2PServer>(o);
        ASSERT_TRUE(m_server->start()) << m_server->error();
        talvo::p2pdevice::Options d;
        d.deviceId = kDeviceId;
        d.serverHost = "127.0.0.1";
        d.serverPort = m_server->port();
        d.password = talvo::p2pserver::kDefaultPassword;
        m_device = std::make_unique<talvo::p2pdevice::DeviceAgent>(d);
        ASSERT_TRUE(m_device->start());
        ASSERT_TRUE(waitFor([&] { return m_device->registered(); }, 5000ms));
        m_client = std::make_unique<CProxyClient>("127.0.0.1", m_server->port(), talvo::p2pserver::kDefaultPassword,
                                                  m_events.callback(), nullptr);
    }
    void TearDown() override
    {
        m_client.reset();
        m_device.reset();
        if (m_server) m_server->stop();
    }
    int state(unsigned short port)
    {
        MapPortStat stat{};
        return m_client->query(port, stat);
    }
    // Maps the service port and waits for the channel.
    unsigned short mapConnected(uint16_t servicePort)
    {
        unsigned short local = 0;
        EXPECT_TRUE(m_client->addPort(kDeviceId, servicePort, local));
        EXPECT_TRUE(waitFor([&] { return state(local) == Talvo::Tou::PortChannelConnected; }, 8000ms));
        return local;
    }

    EventLog m_events;
    std::unique_ptr<talvo::p2pserver::P2PServer> m_server;
    std::unique_ptr<talvo::p2pdevice::DeviceAgent> m_device;
    std::unique_ptr<CProxyClient> m_client;
};

}  // namespace

TEST_F(LoopbackPath, EchoThroughTheMappedPort)
{
    TcpService service(TcpService::echo);
    unsigned short local = 0;
    ASSERT_TRUE(m_client->addPort(kDeviceId, service.port(), local));
    EXPECT_NE(local, 0);
    EXPECT_EQ(state(local), Talvo::Tou::PortChannelConnecting);
    ASSERT_TRUE(waitFor([&] { return state(local) == Talvo::Tou::PortChannelConnected; }, 8000ms));
    EXPECT_TRUE(m_events.has(Talvo::Tou::EventMapped, "add port sucess"));
    const int fd = connectLocal(local);
    ASSERT_GE(fd, 0);
    const std::string data = pattern(1 << 20, 1);
    std::thread writer([&] { sendAll(fd, data); });
    const std::string back = recvBytes(fd, data.size());
    writer.join();
    EXPECT_EQ(back.size(), data.size());
    EXPECT_TRUE(back == data);
    ::close(fd);
}
