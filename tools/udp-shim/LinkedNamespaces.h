// Two network namespaces of the test's own joined only by a TunLink (delay
// and loss in user space, for UDP and kernel TCP alike): A is 10.203.0.1, B
// is 10.203.0.2. Nothing leaves the machine. ok() is false, with the reason
// in error(), without root, the ip tool or /dev/net/tun: tests then skip.
//
// addBehindB() adds a third namespace C (10.204.0.2) joined to B alone by a
// plain virtual link. A and C route to each other through B, which drops
// whatever passes between them without a word (as a NAT drops what it has
// no mapping for), so they cannot reach each other: a host in C talks to A
// only through a relay in B.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>

#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/udp-shim/TunLink.h"

namespace talvo::udpshim {

class LinkedNamespaces {
public:
    static constexpr const char* kIpA = "10.203.0.1";
    static constexpr const char* kIpB = "10.203.0.2";
    static constexpr const char* kIpC = "10.204.0.2";

    explicit LinkedNamespaces(const TunLinkOptions& options) : m_link(options)
    {
        if (::geteuid() != 0) {
            m_error = "network namespaces need root";
            return;
        }
        if (!talvo::test::haveProgram("ip")) {
            m_error = "network namespaces need the ip tool (run scripts/setup)";
            return;
        }
        const std::string tag = std::to_string(::getpid()) + "_" + std::to_string(s_counter++);
        m_a = "tlA" + tag;
        m_b = "tlB" + tag;
        m_made = true;
        const talvo::test::CommandResult r =
            talvo::test::runCommand("set -e; ip netns add " + m_a + "; ip netns add " + m_b + "; ip -n " + m_a +
                                        " link set lo up; ip -n " + m_b + " link set lo up",
                                    true);
        if (r.status != 0) {
            m_error = "the namespaces could not be made: " + r.output;
            return;
        }
        if (!m_link.start(m_a, kIpA, m_b, kIpB)) {
            m_error = "the link could not be made: " + m_link.error();
            return;
        }
        m_ok = true;
    }
    ~LinkedNamespaces()
    {
        m_link.stop();
        if (!m_c.empty()) talvo::test::runCommand("ip netns del " + m_c, true);
        if (m_made) talvo::test::runCommand("ip netns del " + m_a + " ; ip netns del " + m_b, true);
    }
    // Makes namespace C behind B (once); empty when it is there, else why not.
    std::string addBehindB()
    {
        if (!m_ok) return m_error;
        if (!m_c.empty()) return {};
        m_c = "tlC" + m_a.substr(3);
        const std::string vb = "tlb" + m_a.substr(3);
        const talvo::test::CommandResult r = talvo::test::runCommand(
            "set -e; ip netns add " + m_c + "; ip -n " + m_c + " link set lo up; ip link add " + vb +
                " netns " + m_b + " type veth peer name tlc netns " + m_c + "; ip -n " + m_b + " link set " + vb +
                " name tlc; ip -n " + m_b + " addr add 10.204.0.1/24 dev tlc; ip -n " + m_b +
                " link set tlc up; ip -n " + m_c + " addr add " + kIpC + "/24 dev tlc; ip -n " + m_c +
                " link set tlc up; ip -n " + m_c + " route add default via 10.204.0.1; ip -n " + m_a +
                " route add 10.204.0.0/24 dev tl0; ip netns exec " + m_b +
                " sysctl -qw net.ipv4.ip_forward=1; ip -n " + m_b + " rule add iif tl0 lookup 204; ip -n " + m_b +
                " rule add iif tlc lookup 204; ip -n " + m_b + " route add blackhole default table 204",
            true);
        if (r.status != 0) return "namespace C could not be made: " + r.output;
        return {};
    }
    const std::string& nameC() const { return m_c; }
    bool runInC(const std::function<void()>& fn) { return talvo::test::runInNamespace(m_c, fn); }
    LinkedNamespaces(const LinkedNamespaces&) = delete;
    LinkedNamespaces& operator=(const LinkedNamespaces&) = delete;

    bool ok() const { return m_ok; }
    const std::string& error() const { return m_error; }
    TunLink& link() { return m_link; }
    const std::string& nameA() const { return m_a; }
    const std::string& nameB() const { return m_b; }
    bool runInA(const std::function<void()>& fn) { return talvo::test::runInNamespace(m_a, fn); }
    bool runInB(const std::function<void()>& fn) { return talvo::test::runInNamespace(m_b, fn); }

private:
    static inline std::atomic<int> s_counter{0};
    TunLink m_link;
    std::string m_a;
    std::string m_b;
    std::string m_c;
    bool m_made = false;
    bool m_ok = false;
    std::string m_error;
};

}  // namespace talvo::udpshim
