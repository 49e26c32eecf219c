// Helpers of the transport tests: an engine per test, waiting for a
// condition, plain loopback sockets as peers, a recording listener and a pair
// of network namespaces joined by a veth pair for multicast and broadcast.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/transport/TPLayer_Select/TPObject.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"

namespace tptest {

using namespace std::chrono_literals;

using talvo::test::waitFor;

struct Engine {
    explicit Engine(int threads = 2) : handle(NET_TOOL::TPObject::Startup(threads)) {}
    ~Engine() { NET_TOOL::TPObject::Cleanup(handle); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    long handle;
};

inline sockaddr_in loopback(uint16_t port, const char* ip = "127.0.0.1")
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    return a;
}

// A listening TCP socket on 127.0.0.1 that the test drives by hand.
struct RawListener {
    RawListener()
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a = loopback(0);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~RawListener() { ::close(fd); }
    RawListener(const RawListener&) = delete;
    RawListener& operator=(const RawListener&) = delete;
    // The next connection, or -1 after 3 s.
    int accept()
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 3000) <= 0) return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
    int fd = -1;
    uint16_t port = 0;
};

// Reads until n bytes came, the peer closed or 3 s passed without data.
inline std::string readAll(int fd, std::size_t n, int idleMs = 3000)
{
    std::string out;
    std::vector<char> buf(1 << 16);
    while (out.size() < n) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, idleMs) <= 0) break;
        ssize_t r = ::recv(fd, buf.data(), std::min(buf.size(), n - out.size()), 0);
        if (r <= 0) break;
        out.append(buf.data(), static_cast<std::size_t>(r));
    }
    return out;
}

// True when the peer ended the stream (FIN) within 3 s; false on timeout or
// a reset.
inline bool readsEof(int fd)
{
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 3000) <= 0) return false;
    char c;
    return ::recv(fd, &c, 1, 0) == 0;
}

// A transport listener that records what it is told.
struct RecordingListener : NET_TOOL::ITPListener {
    std::mutex mutex;
    std::string data;
    std::vector<int> acks;
    std::atomic<int> disconnects{0};
    std::atomic<int> reconnects{0};
    std::atomic<int> accepts{0};
    std::string acceptIp;
    int acceptPort = 0;
    std::vector<int> acceptedFds;
    int onData(long, int, unsigned char* buffer, int length) override
    {
        std::lock_guard<std::mutex> l(mutex);
        data.append(reinterpret_cast<char*>(buffer), static_cast<std::size_t>(length));
        return 0;
    }
    int onSendDataAck(long, int, int identifier) override
    {
        std::lock_guard<std::mutex> l(mutex);
        acks.push_back(identifier);
        return 0;
    }
    int onDisconnect(long, int) override
    {
        ++disconnects;
        return 0;
    }
    int onReconnect(long, int) override
    {
        ++reconnects;
        return 0;
    }
    int onAccept(long, int fd, const char* ip, int port, int) override
    {
        std::lock_guard<std::mutex> l(mutex);
        acceptIp = ip;
        acceptPort = port;
        acceptedFds.push_back(fd);
        ++accepts;
        return 0;
    }
    std::string received()
    {
        std::lock_guard<std::mutex> l(mutex);
        return data;
    }
    std::vector<int> ackList()
    {
        std::lock_guard<std::mutex> l(mutex);
        return acks;
    }
};

inline QXTools::CReferableObj<CAutoBuffer> buffer(const std::string& bytes)
{
    return QXTools::CReferableObj<CAutoBuffer>(
        CAutoBuffer::CreateBuffer(static_cast<int>(bytes.size()), const_cast<char*>(bytes.data()), true));
}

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
        if (!talvo::test::haveProgram("ip")) {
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
        const talvo::test::CommandResult r = talvo::test::runCommand(script, true);
        m_ok = r.status == 0;
        if (!m_ok) m_error = "the namespace pair could not be made: " + r.output;
    }
    ~NetnsPair()
    {
        if (m_made) talvo::test::runCommand("ip netns del " + m_a + " ; ip netns del " + m_b, true);
    }
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    bool ok() const { return m_ok; }
    // Why the pair could not be made (for the skip message).
    const std::string& error() const { return m_error; }
    // Runs fn on a thread that has entered namespace A or B; sockets made
    // there belong to that namespace for good.
    bool runInA(const std::function<void()>& fn) { return talvo::test::runInNamespace(m_a, fn); }
    bool runInB(const std::function<void()>& fn) { return talvo::test::runInNamespace(m_b, fn); }

private:
    static inline std::atomic<int> s_counter{0};
    std::string m_a;
    std::string m_b;
    bool m_made = false;
    bool m_ok = false;
    std::string m_error;
};

}  // namespace tptest
