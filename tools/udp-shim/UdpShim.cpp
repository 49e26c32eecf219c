/*
 * Relays UDP datagrams between two bound sockets, adding delay, jitter, loss, duplication and
 * reordering. What arrives at socket A leaves from socket B towards B's peer, and the reverse.
 * start() binds the sockets and starts run(), which alone owns the peers, the generators and the
 * queue of pending datagrams, so only the counters need the lock. In run() a datagram is read, its
 * fate is drawn, and it is then dropped, held back or scheduled, to be sent once due. stop() wakes
 * the thread through a pipe and joins it before closing the descriptors.
 */
#include "tools/udp-shim/UdpShim.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <queue>
#include <vector>

namespace talvo::udpshim {

namespace {

using Clock = std::chrono::steady_clock;

// Empty for port 0 or an address that is not a dotted IPv4 literal; run() then learns that peer
// from the traffic.
std::optional<sockaddr_in> toSockaddr(const Endpoint& e)
{
    if (e.port == 0) return std::nullopt;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(e.port);
    if (::inet_pton(AF_INET, e.ip.c_str(), &a.sin_addr) != 1) return std::nullopt;
    return a;
}

// Port 0 lets the kernel choose; the port really taken is read back into `bound`. Returns -1 with
// the reason in `error`, and leaves no socket open.
int bindUdp(const std::string& ip, uint16_t port, uint16_t& bound, std::string& error)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = "socket: " + std::string(std::strerror(errno));
        return -1;
    }
    // Asks for 4 MiB each way, so that bursts can wait in the kernel while the thread is busy. The
    // kernel may grant less, which is not treated as an error.
    int size = 4 << 20;
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    if (::inet_pton(AF_INET, ip.c_str(), &a.sin_addr) != 1 ||
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        error = "bind " + ip + ":" + std::to_string(port) + ": " + std::string(std::strerror(errno));
        ::close(fd);
        return -1;
    }
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    bound = ntohs(a.sin_port);
    return fd;
}

}  // namespace

// One direction: its generator, its held-back datagram and its peer.
struct Direction {
    explicit Direction(uint64_t seed) : random(seed) {}
    SeededRandom random;
    // At most one datagram is held back per direction; heldUntil means something only while this
    // is set.
    std::optional<std::vector<char>> held;
    Clock::time_point heldUntil;
};

// A datagram with its sending socket and destination already settled, so a peer that changes later
// does not redirect it.
struct Pending {
    Clock::time_point due;
    uint64_t order;
    int fd;
    sockaddr_in to;
    std::vector<char> bytes;
    // With std::greater this puts the earliest due time on top of the queue. Equal times go by
    // order, so datagrams due together leave in the order they were scheduled.
    bool operator>(const Pending& o) const { return due != o.due ? due > o.due : order > o.order; }
};

UdpShim::UdpShim(const ShimOptions& options) : m_options(options) {}

UdpShim::~UdpShim() { stop(); }

// A call while the thread runs changes nothing and returns true.
bool UdpShim::start(const std::string& ip, uint16_t portA, uint16_t portB)
{
    if (m_thread.joinable()) return true;
    m_fdA = bindUdp(ip, portA, m_portA, m_error);
    if (m_fdA < 0) return false;
    m_fdB = bindUdp(ip, portB, m_portB, m_error);
    if (m_fdB < 0 || ::pipe2(m_wake, O_CLOEXEC) != 0) {
        // A failed bind has already left its own reason, which is kept.
        if (m_error.empty()) m_error = "pipe failed";
        stop();
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

void UdpShim::stop()
{
    // The thread uses the descriptors without a lock, so it must have ended before they are
    // closed.
    if (m_thread.joinable()) {
        char c = 0;
        [[maybe_unused]] ssize_t w = ::write(m_wake[1], &c, 1);
        m_thread.join();
    }
    for (int* fd : {&m_fdA, &m_fdB, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

ShimStats UdpShim::stats()
{
    std::lock_guard<std::mutex> lock(m_statsLock);
    return m_stats;
}

void UdpShim::run()
{
    std::optional<sockaddr_in> peer[2] = {toSockaddr(m_options.peerA), toSockaddr(m_options.peerB)};
    const bool fixed[2] = {peer[0].has_value(), peer[1].has_value()};
    // Seed 1 gives 3 and 4, seed 2 gives 5 and 6: the directions differ, and neighbouring seeds
    // share no generator.
    Direction dir[2] = {Direction(m_options.seed * 2 + 1), Direction(m_options.seed * 2 + 2)};
    std::priority_queue<Pending, std::vector<Pending>, std::greater<Pending>> pending;
    uint64_t order = 0;
    const int fds[2] = {m_fdA, m_fdB};
    std::vector<char> buffer(65536);

    // Sends (or schedules) one datagram from side `from` to the other side.
    auto schedule = [&](int from, std::vector<char> bytes, Clock::time_point now) {
        const int to = 1 - from;
        DirectionStats& st = from == 0 ? m_stats.aToB : m_stats.bToA;
        // A side without a configured peer has none until it has sent something itself. schedule()
        // takes m_statsLock here, so it must not be called with the lock held.
        if (!peer[to]) {
            std::lock_guard<std::mutex> lock(m_statsLock);
            ++st.unroutable;
            return;
        }
        const auto due = now + std::chrono::milliseconds(m_options.delayMs + dir[from].random.below(m_options.jitterMs + 1));
        pending.push(Pending{due, order++, fds[to], *peer[to], std::move(bytes)});
    };

    for (;;) {
        auto now = Clock::now();
        // Held-back datagrams that waited long enough go now.
        for (int d = 0; d < 2; ++d) {
            // Reached when no later datagram released it. The usual delay still comes on top: with
            // a hold of 50 ms and a delay of 20 ms it leaves after about 70 ms.
            if (dir[d].held && now >= dir[d].heldUntil) {
                std::vector<char> b = std::move(*dir[d].held);
                dir[d].held.reset();
                schedule(d, std::move(b), now);
            }
        }
        while (!pending.empty() && pending.top().due <= now) {
            const Pending& p = pending.top();
            if (::sendto(p.fd, p.bytes.data(), p.bytes.size(), 0, reinterpret_cast<const sockaddr*>(&p.to),
                         sizeof p.to) >= 0) {
                std::lock_guard<std::mutex> lock(m_statsLock);
                // Leaving through socket B means it came in at A. A failed send is not counted and
                // not tried again.
                ++(p.fd == m_fdB ? m_stats.aToB : m_stats.bToA).sent;
            }
            pending.pop();
        }
        // With nothing waiting, poll sleeps until a datagram or the wake-up byte arrives.
        int timeout = -1;
        auto consider = [&](Clock::time_point t) {
            // The cast cuts off the fraction, so 1 is added: 2.4 ms gives 3. Without it the loop
            // would spin through the last part of a millisecond.
            const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count() + 1;
            const int v = ms < 0 ? 0 : static_cast<int>(ms);
            if (timeout < 0 || v < timeout) timeout = v;
        };
        if (!pending.empty()) consider(pending.top().due);
        for (int d = 0; d < 2; ++d) {
            if (dir[d].held) consider(dir[d].heldUntil);
        }
        pollfd pfd[3] = {{m_fdA, POLLIN, 0}, {m_fdB, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        // A signal only interrupts the wait; other poll errors end the thread.
        if (::poll(pfd, 3, timeout) < 0 && errno != EINTR) return;
        if (pfd[2].revents != 0) return;
        now = Clock::now();
        for (int from = 0; from < 2; ++from) {
            if ((pfd[from].revents & POLLIN) == 0) continue;
            for (;;) {
                sockaddr_in src{};
                socklen_t len = sizeof src;
                const ssize_t n =
                    ::recvfrom(fds[from], buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&src), &len);
                if (n < 0) break;
                // A learned peer is the latest sender, so the shim follows a client that changes
                // its port.
                if (!fixed[from]) peer[from] = src;
                DirectionStats& st = from == 0 ? m_stats.aToB : m_stats.bToA;
                Direction& d = dir[from];
                // Decisions are drawn in a fixed order for every datagram, so
                // that the same seed gives the same run.
                const bool drop = d.random.chance(m_options.loss);
                const bool dup = d.random.chance(m_options.duplicate);
                const bool hold = d.random.chance(m_options.reorder);
                {
                    std::lock_guard<std::mutex> lock(m_statsLock);
                    ++st.received;
                    if (drop) ++st.dropped;
                    if (!drop && dup) ++st.duplicated;
                    // Drawing a hold while the slot is taken does not count: that datagram goes on
                    // normally and releases the held one.
                    if (!drop && hold && !d.held) ++st.reordered;
                }
                if (drop) continue;
                std::vector<char> bytes(buffer.begin(), buffer.begin() + n);
                // The copy is scheduled at once with its own jitter, even when the original is
                // held back below.
                if (dup) schedule(from, bytes, now);
                if (hold && !d.held) {
                    d.held = std::move(bytes);
                    d.heldUntil = now + std::chrono::milliseconds(m_options.maxHoldMs);
                    // Skips the release below, which would otherwise let this datagram go at once.
                    continue;
                }
                schedule(from, std::move(bytes), now);
                // The held datagram is scheduled after the one that just passed it. If 1 was held
                // and 2 arrives, both with the same due time, the order counter sends 2 and then
                // 1; jitter may still change that.
                if (d.held) {
                    std::vector<char> b = std::move(*d.held);
                    d.held.reset();
                    schedule(from, std::move(b), now);
                }
            }
        }
    }
}

}  // namespace talvo::udpshim
