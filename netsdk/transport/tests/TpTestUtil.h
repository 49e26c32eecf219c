// Helpers of the transport tests: an engine per test, waiting for a
// condition, plain loopback sockets as peers, a recording listener and a pair
// of network namespaces joined by a veth pair for multicast and broadcast.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sched.h>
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
#include "tools/testsupport/TestSupport.h"

namespace tptest {

using namespace std::chrono_literals;

// Polls cond every millisecond until it holds or the time-out passes.
inline bool waitFor(const std::function<bool()>& cond, std::chrono::milliseconds timeout = 3000ms)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (!cond()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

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
        if (::geteuid() != 0 || !talvo::test::haveProgram("ip")) return;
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
        m_ok = talvo::test::runCommand(script, true).status == 0;
    }
    ~NetnsPair()
    {
        if (m_made) talvo::test::runCommand("ip netns del " + m_a + " ; ip netns del " + m_b, true);
    }
    NetnsPair(const NetnsPair&) = delete;
    NetnsPair& operator=(const NetnsPair&) = delete;

    bool ok() const { return m_ok; }
    // Runs fn on a thread that has entered namespace A or B; sockets made
    // there belong to that namespace for good.
    bool runInA(const std::function<void()>& fn) { return runIn(m_a, fn); }
    bool runInB(const std::function<void()>& fn) { return runIn(m_b, fn); }

private:
    static bool runIn(const std::string& name, const std::function<void()>& fn)
    {
        bool entered = false;
        std::thread t([&] {
            int fd = ::open(("/var/run/netns/" + name).c_str(), O_RDONLY | O_CLOEXEC);
            if (fd < 0) return;
            entered = ::setns(fd, CLONE_NEWNET) == 0;
            ::close(fd);
            if (entered) fn();
        });
        t.join();
        return entered;
    }

    static inline std::atomic<int> s_counter{0};
    std::string m_a;
    std::string m_b;
    bool m_made = false;
    bool m_ok = false;
};

}  // namespace tptest
