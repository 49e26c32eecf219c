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
#include "tools/testsupport/NetnsPair.h"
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

using talvo::test::NetnsPair;

}  // namespace tptest
