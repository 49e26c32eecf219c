// The NAT test network of the proxy tests with the servers and programs on
// it: the P2P server in "net", tcpdump in "net", and the p2p-device program in
// the device's namespace. Plus a live-view sink and the clip it plays.
#pragma once

#include <signal.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "tools/p2p-device/tests/ProxyTestUtil.h"
#include "tools/p2p-server/P2PServer.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"

namespace proxytest {

using talvo::test::NamespaceProcess;
using talvo::test::NatMode;
using talvo::test::TestNetwork;
using talvo::test::TestNetworkOptions;
using talvo::test::programPath;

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
                             // Handed each datagram as it comes: in blocks,
                             // tcpdump may be a second behind and lose the
                             // last ones when it is stopped.
                             {"tcpdump", "-i", "any", "-n", "-U", "--immediate-mode", "-s", "128", "-w", m_pcap,
                              "udp"},
                             m_dir.file("tcpdump.log"))) {
            return "cannot start tcpdump";
        }
        m_net.runIn(TestNetwork::Net, [&] {
            talvo::p2pserver::Options o;
            o.bindIp = "0.0.0.0";  // the phone and the device reach it from their own networks
            o.port = kServerPort;
            o.advertiseIp = TestNetwork::kNetIpA;
            m_server = std::make_unique<talvo::p2pserver::P2PServer>(o);
            if (!m_server->start()) m_server.reset();
        });
        if (!m_server) return "the P2P server did not start";
        if (!waitFor([&] { return talvo::test::fileExists(m_pcap); }, 3000ms)) return "tcpdump wrote nothing";
        std::this_thread::sleep_for(300ms);  // the capture is running
        return startDevice(deviceId);
    }

    // Starts the p2p-device program (again); empty once it registered, else
    // why not.
    std::string startDevice(const std::string& deviceId)
    {
        const int before = registrations();
        if (!m_device.start(m_net.name(TestNetwork::Device),
                            {programPath("p2p-device"), "--id", deviceId, "--server", TestNetwork::kNetIpB, "--port",
                             std::to_string(kServerPort)},
                            m_dir.file("p2p-device.log." + std::to_string(++m_deviceRuns)))) {
            return "cannot start p2p-device";
        }
        // A set-up the tests do not time: a loaded machine may take seconds
        // to start the program and carry its first registrations.
        if (!waitFor([&] { return registrations() > before && m_server->deviceOnline(deviceId); }, 30000ms)) {
            return "the device did not register: " + deviceLog();
        }
        return {};
    }
    // Ends the p2p-device program with sig (SIGKILL: a crash, SIGTERM: a
    // graceful stop) and reaps it.
    void stopDevice(int sig)
    {
        if (!m_device.running()) return;
        ::kill(m_device.pid(), sig);
        m_device.stop();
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
    // The p2p-device program's process (-1 when it does not run).
    pid_t devicePid() const { return m_device.running() ? m_device.pid() : -1; }
    // Lets tcpdump read what the kernel still holds, then ends it.
    void stopCapture()
    {
        if (!m_capture.running()) return;
        std::this_thread::sleep_for(300ms);
        m_capture.stop();
    }
    std::string deviceLog() { return talvo::test::readFile(m_dir.file("p2p-device.log." + std::to_string(m_deviceRuns))); }
    // "registered" lines of every run of the p2p-device program so far.
    int registrations()
    {
        int n = 0;
        for (int run = 1; run <= m_deviceRuns; ++run) {
            const std::string log = talvo::test::readFile(m_dir.file("p2p-device.log." + std::to_string(run)));
            for (size_t at = log.find("registered"); at != std::string::npos; at = log.find("registered", at + 1)) ++n;
        }
        return n;
    }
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
    int m_deviceRuns = 0;
    std::unique_ptr<talvo::p2pserver::P2PServer> m_server;
};

// In the phone's namespace: the network SDK set for logins through a mapped
// port (one connect try of 3 s, a 5-s login wait) and a proxy client towards
// the server in "net"; null when either did not start.
inline void* startPhone(fDisConnect onDisconnect)
{
    if (CLIENT_Init(onDisconnect, 0) != 1) return nullptr;
    NET_PARAM p{};
    p.nLoginWaitMs = 5000;
    p.nConnectTimeoutMs = 3000;
    p.nConnectTries = 1;
    CLIENT_SetNetworkParam(&p);
    return QXProxyClientInit(TestNetwork::kNetIpA, kServerPort, talvo::p2pserver::kDefaultPassword);
}

inline std::string liveClip()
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

}  // namespace proxytest
