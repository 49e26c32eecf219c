/*
 * Answers device searches on two UDP sockets, one for binary broadcast requests and one for JSON
 * requests sent to a multicast group, and records what it was asked. A single thread waits on both
 * sockets and a wake pipe, hands each datagram to the handler of its socket, and replies straight
 * to the sender. The counters and logs are shared with the accessors under a mutex. start() opens
 * the sockets before it launches the thread, and stop() joins the thread before it closes them.
 */
#include "tools/demo-device/DemoLan.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <thread>

#include "tools/demo-device/DemoDevice.h"

namespace talvo::demo {

namespace {
constexpr uint16_t kHttpPort = 80;  // the web port the search answer reports
}  // namespace

struct DemoLanResponder::Impl {
    LanOptions options;
    int bcast = -1;
    int mcast = -1;
    // The loop polls the read end [0], and stop() writes to [1] to end a wait that has no
    // time-out.
    int wake[2] = {-1, -1};
    std::thread thread;
    std::atomic<bool> running{false};
    // Guards the counters and lists below. The options and descriptors need no lock, because they
    // are set before the thread starts and the descriptors are closed only after it is joined.
    mutable std::mutex mutex;
    std::size_t broadcastSearches = 0;
    std::size_t multicastSearches = 0;
    std::vector<LanModify> modifications;
    std::vector<std::string> multicastRequests;

    static int udp(uint16_t port)
    {
        int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        if (fd < 0) return -1;
        // Address reuse lets another socket on this host, a client under test for instance, bind
        // the same port if it sets the option as well.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        // Bound to the wildcard address, since a socket bound to one unicast address would not
        // receive broadcast or group datagrams on Linux.
        a.sin_addr.s_addr = htonl(INADDR_ANY);
        if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    std::string description() const
    {
        return "{\"method\":\"client.notifyDevInfo\",\"params\":{\"deviceInfo\":{\"IPv4Address\":{\"IPAddress\":\"" +
               options.address + "\"},\"Port\":" + std::to_string(options.servicePort) + ",\"SerialNo\":\"" +
               options.serial + "\",\"DeviceType\":\"DemoNVR\"}}}";
    }

    // Puts a 32-byte header before the text: the header size at byte 0, the mark at 4 and the text
    // length at both 16 and 24. A text of 100 bytes makes a datagram of 132. onMulticast() reads
    // requests by the same layout.
    static std::string qxip(const std::string& text)
    {
        std::string p(32, '\0');
        auto* b = reinterpret_cast<uint8_t*>(p.data());
        putU32(b, 32);
        std::memcpy(b + 4, "QXIP", 4);
        putU32(b + 16, static_cast<uint32_t>(text.size()));
        putU32(b + 24, static_cast<uint32_t>(text.size()));
        return p + text;
    }

    // Serves two commands by the first header byte: 0xA3 is a search and 0xC1 a change of
    // settings. Anything else, or a datagram shorter than the 32-byte header, is dropped without
    // an answer.
    void onBroadcast(const std::string& d, const sockaddr_in& from)
    {
        if (d.size() < 32) return;
        const auto* h = reinterpret_cast<const uint8_t*>(d.data());
        if (h[0] == 0xA3) {
            {
                // Counted before the answer goes out, so a client that holds the answer already
                // finds its search in the count. The inner scope releases the lock before sending.
                std::lock_guard<std::mutex> lock(mutex);
                ++broadcastSearches;
            }
            // The zero fill pads a short serial number and leaves the unset fields at 0. Offsets
            // into this block are 32 less than those in the datagram.
            std::string ext(88, '\0');
            std::memcpy(ext.data(), options.serial.data(), std::min<std::size_t>(options.serial.size(), 48));
            in_addr ip{};
            ::inet_pton(AF_INET, options.address.c_str(), &ip);
            std::memcpy(ext.data() + 48, &ip, 4);
            putU16(reinterpret_cast<uint8_t*>(ext.data()) + 52, options.servicePort);
            // The block also carries the address where searchers read it
            // (with address flag 2 at byte 16), and the text after it the
            // serial number.
            std::memcpy(ext.data() + 24, &ip, 4);
            const in_addr mask{htonl(0xFFFFFF00u)};
            std::memcpy(ext.data() + 28, &mask, 4);
            putU16(reinterpret_cast<uint8_t*>(ext.data()) + 62, kHttpPort);
            putU16(reinterpret_cast<uint8_t*>(ext.data()) + 66, options.servicePort);
            const std::string text = "SerialNo:" + options.serial + "\r\n";
            std::string answer = Packet::make(0xB3, ext + text).bytes();
            auto* a = reinterpret_cast<uint8_t*>(answer.data());
            // Byte 4 is set to the length of the block alone, and the text has its own length at
            // byte 20. With the serial number "ABC" the text is 14 bytes, so the two fields hold
            // 88 and 14.
            putU32(a + 4, 88);
            a[16] = 2;
            putU16(a + 20, static_cast<uint16_t>(text.size()));
            ::sendto(bcast, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        } else if (h[0] == 0xC1 && d.size() >= 120) {
            // Bounded by what the datagram holds.
            const std::size_t u = h[2];
            // This length counts one trailing byte that is not kept. With u = 5 and p = 7, the
            // user is bytes 120 to 124 and the password the six bytes 125 to 130, and the datagram
            // must hold at least 132. A part that does not fit is left unset, but the change is
            // still logged and acknowledged.
            const std::size_t p = getU16(h + 20);
            LanModify m;
            m.settings = d.substr(32, 88);
            m.byte17 = h[17];
            if (120 + u <= d.size()) m.user = d.substr(120, u);
            if (120 + u + p <= d.size() && p > 0) m.password = d.substr(120 + u, p - 1);
            {
                std::lock_guard<std::mutex> lock(mutex);
                modifications.push_back(m);
            }
            std::string ack = Packet::make(0xC1).bytes();
            ::sendto(bcast, ack.data(), ack.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
        }
    }

    void onMulticast(const std::string& d, const sockaddr_in& from)
    {
        if (d.size() < 32 || d.compare(4, 4, "QXIP") != 0) return;
        const uint32_t n = getU32(reinterpret_cast<const uint8_t*>(d.data()) + 16);
        // The announced length is capped at what arrived, so a header claiming 500 bytes over a
        // 40-byte text yields those 40.
        std::string text = d.substr(32, std::min<std::size_t>(n, d.size() - 32));
        if (text.find("QXDiscover.search") == std::string::npos) return;  // not a search (our own answer, say)
        {
            std::lock_guard<std::mutex> lock(mutex);
            ++multicastSearches;
            multicastRequests.push_back(text);
        }
        std::string answer = qxip(description());
        ::sendto(mcast, answer.data(), answer.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
    }

    void loop()
    {
        // Larger than any UDP datagram over IPv4, so nothing is cut off on receipt.
        char buf[65536];
        while (running) {
            pollfd fds[3] = {{wake[0], POLLIN, 0}, {bcast, POLLIN, 0}, {mcast, POLLIN, 0}};
            // A failed wait, such as one interrupted by a signal, goes back to the test of the
            // running flag.
            if (::poll(fds, 3, -1) < 0) continue;
            // Starts at 1 because the wake pipe carries no data of interest: its byte only ends
            // the wait, and the flag is already false by then.
            for (int i = 1; i < 3; ++i) {
                if ((fds[i].revents & POLLIN) == 0) continue;
                sockaddr_in from{};
                socklen_t len = sizeof from;
                ssize_t r = ::recvfrom(fds[i].fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
                if (r <= 0) continue;
                std::string d(buf, static_cast<std::size_t>(r));
                if (i == 1) onBroadcast(d, from);
                else onMulticast(d, from);
            }
        }
    }
};

DemoLanResponder::DemoLanResponder(LanOptions options) : m(std::make_unique<Impl>()) { m->options = std::move(options); }

// A std::thread destroyed while still joinable ends the program, so the loop is stopped here if
// the owner did not do it.
DemoLanResponder::~DemoLanResponder() { stop(); }

// Returns true at once when already running. Each failure goes through stop(), which closes
// whatever was opened, so a later start() begins afresh.
bool DemoLanResponder::start()
{
    if (m->running) return true;
    m->bcast = Impl::udp(m->options.broadcastPort);
    m->mcast = Impl::udp(m->options.multicastPort);
    if (m->bcast < 0 || m->mcast < 0 || ::pipe(m->wake) != 0) {
        stop();
        return false;
    }
    ip_mreq mreq{};
    ::inet_pton(AF_INET, m->options.group.c_str(), &mreq.imr_multiaddr);
    // The system chooses the interface. A group address that does not parse stays 0, which is no
    // multicast address, so joining fails and start() returns false.
    mreq.imr_interface.s_addr = htonl(INADDR_ANY);
    if (::setsockopt(m->mcast, IPPROTO_IP, IP_ADD_MEMBERSHIP, &mreq, sizeof mreq) != 0) {
        stop();
        return false;
    }
    // Set before the thread exists, because the loop tests it first and would otherwise end at
    // once.
    m->running = true;
    m->thread = std::thread([this] { m->loop(); });
    return true;
}

void DemoLanResponder::stop()
{
    // The exchange lets only a call that finds the loop running wake and join it, so stop() also
    // serves a failed start and repeated calls. The flag is cleared before the byte is written, so
    // the woken loop sees it.
    if (m->running.exchange(false)) {
        char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m->wake[1], &c, 1);
        m->thread.join();
    }
    // Resetting each descriptor to -1 keeps a second stop() from closing a number the system may
    // have reused. The counters and logs are kept and can still be read.
    for (int* fd : {&m->bcast, &m->mcast, &m->wake[0], &m->wake[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
}

std::size_t DemoLanResponder::broadcastSearches() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->broadcastSearches;
}

std::size_t DemoLanResponder::multicastSearches() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->multicastSearches;
}

// Returns a copy taken under the lock, so the caller can walk it while the loop adds more.
std::vector<LanModify> DemoLanResponder::modifications() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->modifications;
}

std::vector<std::string> DemoLanResponder::multicastRequests() const
{
    std::lock_guard<std::mutex> lock(m->mutex);
    return m->multicastRequests;
}

}  // namespace talvo::demo
