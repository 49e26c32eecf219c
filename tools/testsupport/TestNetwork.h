// The test network of the P2P tests: five network namespaces made by the test
// itself, nothing of it reachable from or leaving the machine.
//
//   phone --lan-- routerA (NAT) --wan-- net --wan-- routerB (NAT) --lan-- device
//
// "net" stands for the public network and holds the servers; each router
// masquerades its LAN behind its WAN address, either port-preserving or with
// random ports for every mapping (a symmetric NAT). A router can drop a share
// of what it forwards at random (nft numgen). Names resolve through
// /etc/netns/<namespace>/hosts for programs started with "ip netns exec".
//
// ok() is false, with the reason in error(), when the namespaces cannot be
// made (not root, no ip or iptables tool, no NAT support): tests then skip
// and say why.
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/testsupport/TestSupport.h"

namespace talvo::test {

// Runs fn on a thread that has entered the named network namespace (one made
// with "ip netns add"); sockets made there belong to it for good (any thread
// may use them afterwards). False when the namespace could not be entered.
bool runInNamespace(const std::string& name, const std::function<void()>& fn);

enum class NatMode {
    PortPreserving,  // MASQUERADE keeps the source port when it is free
    RandomFully,     // MASQUERADE --random-fully: a random port per mapping
};

struct TestNetworkOptions {
    NatMode natA = NatMode::PortPreserving;
    NatMode natB = NatMode::PortPreserving;
    double lossPercentA = 0;  // forwarded packets dropped by router A
    double lossPercentB = 0;
    // Each router drops unsolicited datagrams to its public address, as a home
    // router's firewall does, so that they leave no connection-tracking entry
    // that would block the hole a LAN host punches to the same peer later.
    bool routerFirewall = true;
};

class TestNetwork {
public:
    enum Node { Phone = 0, RouterA, Net, RouterB, Device, NodeCount };

    // Addresses (benchmark range 198.18.0.0/15, never routed on any network).
    static constexpr const char* kPhoneIp = "198.18.1.2";
    static constexpr const char* kRouterALanIp = "198.18.1.1";
    static constexpr const char* kRouterAWanIp = "198.18.10.1";
    static constexpr const char* kNetIpA = "198.18.10.100";  // net, on router A's side
    static constexpr const char* kNetIpB = "198.18.20.100";  // net, on router B's side
    static constexpr const char* kRouterBWanIp = "198.18.20.1";
    static constexpr const char* kRouterBLanIp = "198.18.2.1";
    static constexpr const char* kDeviceIp = "198.18.2.2";

    explicit TestNetwork(const TestNetworkOptions& options = {});
    ~TestNetwork();
    TestNetwork(const TestNetwork&) = delete;
    TestNetwork& operator=(const TestNetwork&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    // The namespace's name (for "ip netns exec").
    const std::string& name(Node node) const { return m_names[node]; }

    // runInNamespace for the node's namespace.
    bool runIn(Node node, const std::function<void()>& fn) const;
    // Runs a shell command inside the node's namespace.
    CommandResult exec(Node node, const std::string& command) const;
    // Changes a router's random loss (RouterA or RouterB); 0 removes it.
    bool setLoss(Node router, double percent);
    // Makes name resolve to ip in every namespace (programs started with
    // "ip netns exec").
    bool addHost(const std::string& hostName, const std::string& ip);

private:
    bool build(const TestNetworkOptions& options);

    std::string m_names[NodeCount];
    std::vector<std::string> m_hosts;
    bool m_made = false;
    bool m_ok = false;
    std::string m_error;
};

// A program running inside a namespace ("ip netns exec <ns> argv..."),
// stopped (SIGTERM, then SIGKILL after 2 s) and reaped on destruction.
class NamespaceProcess {
public:
    NamespaceProcess() = default;
    ~NamespaceProcess();
    NamespaceProcess(const NamespaceProcess&) = delete;
    NamespaceProcess& operator=(const NamespaceProcess&) = delete;

    // Starts the program with its standard output and error sent to logPath
    // ("" discards them). False when it could not be started.
    bool start(const std::string& ns, const std::vector<std::string>& argv, const std::string& logPath = "");
    // Stops it; the exit status, or -1.
    int stop();
    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

private:
    pid_t m_pid = -1;
};

}  // namespace talvo::test
