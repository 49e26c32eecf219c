// A seeded UDP shim for deterministic transport tests: two UDP ports, side A
// and side B; what arrives on one is sent on from the other towards the
// other side's peer, after per-datagram decisions on loss, duplication,
// reordering and delay drawn from a seeded generator (one per direction), so
// a run with the same seed and the same datagram order makes the same
// decisions. Each side's peer is fixed by the options or learned from the
// latest datagram that arrived on that side (so a peer behind a NAT primes
// the shim by sending first).
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

namespace talvo::udpshim {

// splitmix64: a small seeded generator that gives the same numbers on every
// machine (the shim's decisions, and the tests' seeded inputs).
class SeededRandom {
public:
    explicit SeededRandom(uint64_t seed) : m_state(seed) {}
    uint64_t next()
    {
        uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // True with chance p.
    bool chance(double p) { return p > 0 && static_cast<double>(next() >> 11) * 0x1.0p-53 < p; }
    // A value in [0, n); 0 for n = 0.
    uint32_t below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(next() % n); }

private:
    uint64_t m_state;
};

struct Endpoint {
    std::string ip;  // dotted IPv4
    uint16_t port = 0;
};

struct ShimOptions {
    uint64_t seed = 1;
    double loss = 0;       // chance of dropping a datagram, 0..1
    double duplicate = 0;  // chance of sending a datagram twice
    double reorder = 0;    // chance of holding a datagram back until the next one has gone
    unsigned delayMs = 0;   // added to every datagram
    unsigned jitterMs = 0;  // plus 0..jitterMs, drawn per datagram
    unsigned maxHoldMs = 50;  // a held-back datagram goes after this at the latest
    Endpoint peerA;         // fixed peer of side A (port 0: learned)
    Endpoint peerB;
};

struct DirectionStats {
    uint64_t received = 0;
    uint64_t sent = 0;
    uint64_t dropped = 0;
    uint64_t duplicated = 0;
    uint64_t reordered = 0;
    uint64_t unroutable = 0;  // the other side's peer was not known yet
};

struct ShimStats {
    DirectionStats aToB;
    DirectionStats bToA;
};

class UdpShim {
public:
    explicit UdpShim(const ShimOptions& options);
    ~UdpShim();
    UdpShim(const UdpShim&) = delete;
    UdpShim& operator=(const UdpShim&) = delete;

    // Binds side A and side B on ip (port 0: the system chooses) and starts
    // the forwarding thread. The sockets belong to the calling thread's
    // network namespace. False (with a message in error()) on failure.
    bool start(const std::string& ip = "127.0.0.1", uint16_t portA = 0, uint16_t portB = 0);
    void stop();

    uint16_t portA() const { return m_portA; }
    uint16_t portB() const { return m_portB; }
    ShimStats stats();
    const std::string& error() const { return m_error; }

private:
    void run();

    ShimOptions m_options;
    int m_fdA = -1;
    int m_fdB = -1;
    int m_wake[2] = {-1, -1};
    uint16_t m_portA = 0;
    uint16_t m_portB = 0;
    std::string m_error;
    std::thread m_thread;
    std::mutex m_statsLock;
    ShimStats m_stats;
};

}  // namespace talvo::udpshim
