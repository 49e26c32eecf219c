// Helpers of the proxy client tests: a TCP service on 127.0.0.1 that echoes
// or streams, a recorder of the client's events, plain TCP client calls and
// waiting for a condition.
#pragma once

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/tou/Proxy/ProxyClientImpl.h"
#include "tools/testsupport/TestSupport.h"

namespace proxytest {

using namespace std::chrono_literals;

using talvo::test::waitFor;

// A listening TCP socket on 127.0.0.1 with a thread that serves every
// connection with handler(fd) on a thread of its own.
class TcpService {
public:
    using Handler = std::function<void(int fd)>;

    explicit TcpService(Handler handler) : m_handler(std::move(handler))
    {
        m_fd = talvo::test::listenLoopback(m_port);
        m_thread = std::thread([this] { acceptLoop(); });
    }
    ~TcpService()
    {
        m_running = false;
        m_thread.join();
        ::close(m_fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::thread& t : m_workers) t.join();
    }
    uint16_t port() const { return m_port; }
    int accepted() const { return m_accepted; }

    // Echoes everything until the peer closes.
    static void echo(int fd)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            for (ssize_t at = 0; at < n;) {
                const ssize_t w = ::send(fd, buffer + at, static_cast<size_t>(n - at), MSG_NOSIGNAL);
                if (w <= 0) return;
                at += w;
            }
        }
    }

private:
    void acceptLoop()
    {
        while (m_running) {
            pollfd p{m_fd, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int c = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            ++m_accepted;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_workers.emplace_back([this, c] {
                m_handler(c);
                ::close(c);
            });
        }
    }

    Handler m_handler;
    int m_fd = -1;
    uint16_t m_port = 0;
    std::atomic<bool> m_running{true};
    std::atomic<int> m_accepted{0};
    std::thread m_thread;
    std::mutex m_mutex;
    std::vector<std::thread> m_workers;
};

// The client's events, in order.
class EventLog {
public:
    struct Event {
        unsigned short port;
        int type;
        std::string text;
    };
    static void record(EventLog* log, unsigned short port, Talvo::Tou::EventType type, const char* text)
    {
        std::lock_guard<std::mutex> lock(log->m_mutex);
        log->m_events.push_back(Event{port, type, text});
    }
    void onEvent(unsigned short port, Talvo::Tou::EventType type, const char* text) { record(this, port, type, text); }
    Talvo::Tou::ProxyEventCallback callback() { return Talvo::Tou::ProxyEventCallback(&EventLog::onEvent, this); }
    std::vector<Event> events()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_events;
    }
    bool has(int type, const std::string& text)
    {
        for (const Event& e : events()) {
            if (e.type == type && e.text == text) return true;
        }
        return false;
    }

private:
    std::mutex m_mutex;
    std::vector<Event> m_events;
};

// A blocking TCP connection to 127.0.0.1:port; -1 when refused.
inline int connectLocal(uint16_t port, int receiveBuffer = 0)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

using talvo::test::recvBytes;
using talvo::test::sendAll;

// Sends data on fd from another thread while reading as many bytes back;
// true when they are the same bytes.
inline bool echoesBack(int fd, const std::string& data)
{
    std::thread writer([&] { sendAll(fd, data); });
    const std::string back = recvBytes(fd, data.size());
    writer.join();
    return back == data;
}

// Deterministic bytes of a connection.
inline std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed * 2654435761u + 1;
    for (size_t i = 0; i < n; ++i) {
        x = x * 1664525u + 1013904223u;
        s[i] = static_cast<char>(x >> 24);
    }
    return s;
}

// How a reader's connection ended, and how long the reading took.
struct SlowRead {
    std::string bytes;  // everything read
    int error = 0;      // errno of the failed receive; 0 for an end of stream
    double seconds = 0;
};

// Reads fd to its end: pausing once after the first MiB (when pause is
// given), at bytesPerSecond throughout (when given), else as fast as it
// comes.
inline SlowRead readSlowly(int fd, std::chrono::milliseconds pause, double bytesPerSecond)
{
    SlowRead r;
    const auto start = std::chrono::steady_clock::now();
    std::vector<char> buffer(bytesPerSecond > 0 ? 16384 : 65536);
    bool paused = false;
    for (;;) {
        if (!paused && pause.count() > 0 && r.bytes.size() >= (1u << 20)) {
            std::this_thread::sleep_for(pause);
            paused = true;
        }
        if (bytesPerSecond > 0) {
            std::this_thread::sleep_until(start + std::chrono::microseconds(static_cast<int64_t>(
                                                      static_cast<double>(r.bytes.size()) * 1e6 / bytesPerSecond)));
        }
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), 0);
        if (n <= 0) {
            r.error = n < 0 ? errno : 0;
            break;
        }
        r.bytes.append(buffer.data(), static_cast<size_t>(n));
    }
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    return r;
}

// A service's handler: for the seed byte and the 4-byte big-endian size
// the peer sends first, that much of the seed's pattern, then the end.
inline void streamPattern(int fd)
{
    const std::string ask = recvBytes(fd, 5);
    if (ask.size() != 5) return;
    const uint32_t size = Talvo::NATTraver::loadBE32(reinterpret_cast<const uint8_t*>(ask.data()) + 1);
    sendAll(fd, pattern(size, static_cast<unsigned char>(ask[0])));
}

// What a connection sends to ask streamPattern for size bytes of seed's
// pattern.
inline std::string askForPattern(unsigned char seed, size_t size)
{
    std::string ask(5, static_cast<char>(seed));
    Talvo::NATTraver::storeBE32(reinterpret_cast<uint8_t*>(ask.data()) + 1, static_cast<uint32_t>(size));
    return ask;
}

}  // namespace proxytest
