// A user-space IP link between two network namespaces, for transport tests
// and benchmarks that need delay and loss on every protocol alike (UDP and
// kernel TCP): each namespace gets a point-to-point TUN device, and a thread
// of this process moves the IP packets between the two devices, dropping a
// seeded random share and holding every packet for a fixed one-way delay.
//
// The namespaces are the caller's (made with "ip netns add"); the devices
// vanish with them or when the link stops.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tools/udp-shim/UdpShim.h"

namespace talvo::udpshim {

struct TunLinkOptions {
    uint64_t seed = 1;
    double loss = 0;        // chance of dropping a packet, each direction, 0..1
    unsigned delayMs = 0;   // one way, each direction
};

struct TunLinkStats {
    uint64_t forwarded = 0;
    uint64_t dropped = 0;
};

class TunLink {
public:
    explicit TunLink(const TunLinkOptions& options);
    ~TunLink();
    TunLink(const TunLink&) = delete;
    TunLink& operator=(const TunLink&) = delete;

    // Makes device "tl0" in namespace nsA with address ipA (peer ipB) and in
    // nsB with ipB (peer ipA), and starts forwarding. False, with the reason
    // in error(), when a device cannot be made (no /dev/net/tun, not root).
    bool start(const std::string& nsA, const std::string& ipA, const std::string& nsB, const std::string& ipB);
    void stop();
    // Writes a UDP datagram into side `toSide`'s device (0: nsA, 1: nsB) as
    // if it had come over the link from `from` to `to`: a forger that can
    // put any source address on its packets. False when the write failed.
    bool injectUdp(int toSide, const Endpoint& from, const Endpoint& to, const std::vector<uint8_t>& payload);
    // Changes the loss while the link runs.
    void setLoss(double loss) { m_lossPerBillion = static_cast<uint64_t>(loss * 1e9); }
    TunLinkStats stats();
    const std::string& error() const { return m_error; }

private:
    struct Held {
        uint64_t dueUs;
        std::vector<uint8_t> bytes;
    };
    void run();

    TunLinkOptions m_options;
    std::atomic<uint64_t> m_lossPerBillion{0};
    int m_fd[2] = {-1, -1};
    int m_wake[2] = {-1, -1};
    std::string m_error;
    std::thread m_thread;
    std::mutex m_statsLock;
    TunLinkStats m_stats;
};

}  // namespace talvo::udpshim
