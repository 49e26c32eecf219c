/*
 * Moves raw IP packets between two TUN devices on one background thread. start() opens and
 * addresses a device in each namespace, makes a wake-up pipe and only then starts run(), which
 * reads the descriptors without a lock. run() drops or delays each packet it reads and writes it
 * to the other device, while injectUdp() writes straight to one device and so meets no delay, loss
 * or counter. stop() wakes and joins the thread before it closes anything. The loss rate is atomic
 * and the counters sit under m_statsLock, since other threads may touch both during a run.
 */
#include "tools/udp-shim/TunLink.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <linux/if.h>
#include <linux/if_tun.h>
#include <poll.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace talvo::udpshim {

namespace {

constexpr const char* kDevice = "tl0";
constexpr size_t kMaxPacket = 65536;

// Steady clock, so a change of the wall clock cannot move the due times of held packets.
uint64_t nowUs()
{
    return static_cast<uint64_t>(
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count());
}

// Opens a TUN device on a thread that entered the namespace (the device
// belongs to the namespace it was made in); -1 on failure.
int openTunIn(const std::string& ns, std::string& error)
{
    int fd = -1;
    // setns() changes only the calling thread, so a short-lived thread enters the namespace and
    // the caller stays in its own. The captures by reference hold because the thread is joined
    // before this function returns.
    std::thread t([&] {
        const int nsFd = ::open(("/var/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC);
        if (nsFd < 0) {
            error = "no network namespace " + ns;
            return;
        }
        const bool entered = ::setns(nsFd, CLONE_NEWNET) == 0;
        ::close(nsFd);
        if (!entered) {
            error = "cannot enter " + ns + " (not root?)";
            return;
        }
        // Non-blocking, because run() reads a device until nothing is left and must not get stuck
        // there.
        const int tun = ::open("/dev/net/tun", O_RDWR | O_CLOEXEC | O_NONBLOCK);
        if (tun < 0) {
            error = "cannot open /dev/net/tun";
            return;
        }
        ifreq req{};
        // IFF_NO_PI leaves out the 4-byte prefix, so each read or write is exactly one bare IP
        // packet.
        req.ifr_flags = IFF_TUN | IFF_NO_PI;
        std::strncpy(req.ifr_name, kDevice, IFNAMSIZ - 1);
        if (::ioctl(tun, TUNSETIFF, &req) != 0) {
            error = "cannot make a TUN device in " + ns;
            ::close(tun);
            return;
        }
        // The descriptor stays tied to the device in that namespace, whichever thread uses it
        // later.
        fd = tun;
    });
    t.join();
    return fd;
}

bool configure(const std::string& ns, const std::string& ip, const std::string& peer)
{
    const std::string cmd = "ip -n " + ns + " addr add " + ip + " peer " + peer + " dev " + kDevice + " && ip -n " + ns +
                            " link set " + kDevice + " mtu 1500 up";
    return std::system(cmd.c_str()) == 0;
}

}  // namespace

// The loss goes into the atomic as parts per billion (0.01 becomes 10000000); run() reads it there
// and not in m_options.
TunLink::TunLink(const TunLinkOptions& options) : m_options(options) { setLoss(options.loss); }

TunLink::~TunLink() { stop(); }

// A failure part way leaves the descriptors opened so far in the members, where stop() or the
// destructor closes them.
bool TunLink::start(const std::string& nsA, const std::string& ipA, const std::string& nsB, const std::string& ipB)
{
    m_fd[0] = openTunIn(nsA, m_error);
    if (m_fd[0] < 0) return false;
    m_fd[1] = openTunIn(nsB, m_error);
    if (m_fd[1] < 0) return false;
    if (!configure(nsA, ipA, ipB) || !configure(nsB, ipB, ipA)) {
        m_error = "cannot configure the TUN devices";
        return false;
    }
    if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_error = "pipe";
        return false;
    }
    m_thread = std::thread([this] { run(); });
    return true;
}

// Also works after a failed start() or a second time: there is no thread to join then, and
// descriptors already at -1 are skipped. Packets still held for their delay are discarded with the
// thread.
void TunLink::stop()
{
    if (m_thread.joinable()) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
        m_thread.join();
    }
    for (int* fds : {m_fd, m_wake}) {
        for (int i = 0; i < 2; ++i) {
            if (fds[i] >= 0) ::close(fds[i]);
            fds[i] = -1;
        }
    }
}

// Builds the IPv4 and UDP headers by hand, 20 and 8 bytes, with numbers in network byte order. The
// 1400-byte limit keeps the packet (at most 1428 bytes) under the device's MTU of 1500.
bool TunLink::injectUdp(int toSide, const Endpoint& from, const Endpoint& to, const std::vector<uint8_t>& payload)
{
    if (toSide < 0 || toSide > 1 || m_fd[toSide] < 0 || payload.size() > 1400) return false;
    in_addr src{};
    in_addr dst{};
    if (::inet_pton(AF_INET, from.ip.c_str(), &src) != 1 || ::inet_pton(AF_INET, to.ip.c_str(), &dst) != 1) return false;
    const size_t total = 28 + payload.size();
    std::vector<uint8_t> p(total, 0);
    p[0] = 0x45;
    // A payload of 300 bytes gives a total of 328, 0x0148: 0x01 here and 0x48 in the next byte.
    p[2] = static_cast<uint8_t>(total >> 8);
    p[3] = static_cast<uint8_t>(total);
    p[8] = 64;  // TTL
    p[9] = IPPROTO_UDP;
    std::memcpy(&p[12], &src, 4);
    std::memcpy(&p[16], &dst, 4);
    // The header checksum is summed while its own bytes are still 0, so the other header fields
    // must be set before this. Folding is a loop because a fold can carry again: 0x2FFFE becomes
    // 0x10000, then 1.
    uint32_t sum = 0;
    for (int i = 0; i < 20; i += 2) sum += static_cast<uint32_t>(p[i] << 8 | p[i + 1]);
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    p[10] = static_cast<uint8_t>(~sum >> 8);
    p[11] = static_cast<uint8_t>(~sum);
    const size_t udpLength = 8 + payload.size();
    p[20] = static_cast<uint8_t>(from.port >> 8);
    p[21] = static_cast<uint8_t>(from.port);
    p[22] = static_cast<uint8_t>(to.port >> 8);
    p[23] = static_cast<uint8_t>(to.port);
    p[24] = static_cast<uint8_t>(udpLength >> 8);
    p[25] = static_cast<uint8_t>(udpLength);
    // Checksum 0: none (allowed for UDP over IPv4).
    std::memcpy(&p[28], payload.data(), payload.size());
    return ::write(m_fd[toSide], p.data(), p.size()) == static_cast<ssize_t>(p.size());
}

TunLinkStats TunLink::stats()
{
    std::lock_guard<std::mutex> lock(m_statsLock);
    return m_stats;
}

void TunLink::run()
{
    // Each direction has its own generator, so traffic one way does not shift the drops of the
    // other.
    SeededRandom random[2] = {SeededRandom(m_options.seed), SeededRandom(m_options.seed ^ 0x5A5A5A5A5A5A5A5Aull)};
    std::deque<Held> held[2];  // held[i]: packets read from device i, for the other one
    const uint64_t delayUs = static_cast<uint64_t>(m_options.delayMs) * 1000;
    std::vector<uint8_t> buffer(kMaxPacket);
    for (;;) {
        // Send what is due; sleep until the next packet is due.
        const uint64_t now = nowUs();
        int waitMs = 100;
        for (int side = 0; side < 2; ++side) {
            // The delay is the same for all packets, so each queue is in due order and looking at
            // its front is enough.
            while (!held[side].empty() && held[side].front().dueUs <= now) {
                const std::vector<uint8_t>& p = held[side].front().bytes;
                [[maybe_unused]] const ssize_t w = ::write(m_fd[1 - side], p.data(), p.size());
                held[side].pop_front();
            }
            if (!held[side].empty()) {
                const uint64_t left = held[side].front().dueUs - now;
                // Rounded up, so that poll does not wake just before the packet is due: 1500 us
                // left gives 2 ms. The loop above left only packets due after now, so the
                // subtraction cannot wrap.
                waitMs = std::min<int>(waitMs, static_cast<int>((left + 999) / 1000));
            }
        }
        pollfd fds[3] = {{m_fd[0], POLLIN, 0}, {m_fd[1], POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        if (::poll(fds, 3, waitMs) < 0) continue;
        if (fds[2].revents != 0) return;
        for (int side = 0; side < 2; ++side) {
            if ((fds[side].revents & POLLIN) == 0) continue;
            // At most 64 packets a turn, so a busy side cannot hold up the other one or the
            // packets that fall due. Poll reports the rest again.
            for (int burst = 0; burst < 64; ++burst) {
                const ssize_t n = ::read(m_fd[side], buffer.data(), buffer.size());
                if (n <= 0) break;
                // Loaded for every packet, so setLoss() takes effect at the next one.
                const uint64_t loss = m_lossPerBillion.load();
                const bool drop = loss > 0 && random[side].below(1000000000u) < loss;
                {
                    std::lock_guard<std::mutex> lock(m_statsLock);
                    // Counted when read, so a packet still waiting out its delay is already in
                    // forwarded.
                    ++(drop ? m_stats.dropped : m_stats.forwarded);
                }
                if (drop) continue;
                if (delayUs == 0) {
                    [[maybe_unused]] const ssize_t w = ::write(m_fd[1 - side], buffer.data(), static_cast<size_t>(n));
                } else {
                    held[side].push_back(Held{nowUs() + delayUs, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
                }
            }
        }
    }
}

}  // namespace talvo::udpshim
