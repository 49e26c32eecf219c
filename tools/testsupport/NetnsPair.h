// Two network namespaces joined by a veth pair, for the multicast and
// broadcast tests: nothing they send leaves the machine.
#pragma once

#include <unistd.h>

#include <atomic>
#include <functional>
#include <string>

#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"

namespace talvo::test {

// Two network namespaces, A (10.201.0.1/24 on vethA) and B (10.201.0.2/24 on
// vethB), joined by a veth pair, with multicast and broadcast routed to the
// veth. Nothing leaves the machine. ok() is false when they cannot be made
// (not root, no ip tool): tests then skip.
class NetnsPair {
public:
    NetnsPair()
    {
        if (::geteuid() != 0) {
            m_error = "network namespaces need root";
            return;
        }
        if (!haveProgram("ip")) {
            m_error = "network namespaces need the ip tool (run scripts/setup)";
            return;
        }
        std::string tag = std::to_string(::getpid()) + "_" + std::to_string(s_counter++);
        m_a = "tpA" + tag;
        m_b = "tpB" + tag;
        std::string va = "tva" + tag;
        std::string vb = "tvb" + tag;
        const std::string script = "set -e; ip netns add " + m_a + "; ip netns add " + m_b + "; ip link add " + va +
                                   " type veth peer name " + vb + "; ip link set " + va + " netns " + m_a +
                                   "; ip link set " + vb + " netns " + m_b + "; ip -n " + m_a + " addr add 10.201.0.1/24 dev " +
                                   va + "; ip -n " + m_b + " addr add 10.201.0.2/24 dev " + vb + "; ip -n " + m_a +
                                   " link set " + va + " up; ip -n " + m_b + " link set " + vb + " up; ip -n " + m_a +
                                   " link set lo up; ip -n " + m_b + " link set lo up; ip -n " + m_a +
                                   " route add 224.0.0.0/4 dev " + va + "; ip -n " + m_b + " route add 224.0.0.0/4 dev " +
                                   vb + "; ip -n " + m_a + " route add 255.255.255.255/32 dev " + va + "; ip -n " + m_b +
                                   " route add 255.255.255.255/32 dev " + vb;
        m_made = true;
        const CommandResult r = runCommand(script, true);
        m_ok = r.status == 0;
        if (!m_ok) m_error = "the namespace pair could not be made: " + r.output;
    }
    ~NetnsPair()
    {
        if (m_made) runCommand("ip netns del " + m_a + " ; ip netns del " + m_b, true);
    }
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    bool ok() const { return m_ok; }
    // Why the pair could not be made (for the skip message).
    const std::string& error() const { return m_error; }
    // Runs fn on a thread that has entered namespace A or B; sockets made
    // there belong to that namespace for good.
    bool runInA(const std::function<void()>& fn) { return runInNamespace(m_a, fn); }
    bool runInB(const std::function<void()>& fn) { return runInNamespace(m_b, fn); }

private:
    static inline std::atomic<int> s_counter{0};
    std::string m_a;
    std::string m_b;
    bool m_made = false;
    bool m_ok = false;
    std::string m_error;
};

}  // namespace talvo::test
