// The demo device's answers on the local network: a UDP socket on the
// broadcast port that answers search requests (0xA3) with a description of
// the device (0xB3) and records modification requests (0xC1), and a socket
// on the multicast port, joined to 239.255.255.251, that answers "QXIP"
// search requests (multicast or addressed) with a JSON description. Tests
// start it on a thread inside a network namespace they made themselves, so
// nothing leaves the machine.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvo::demo {

struct LanOptions {
    uint16_t broadcastPort = 5050;  // where search requests arrive
    uint16_t multicastPort = 37810;
    std::string group = "239.255.255.251";
    std::string address;            // the device's own address, reported in answers
    uint16_t servicePort = 37777;   // the TCP port it reports
    std::string serial = "DEMO0000SN0001";
};

// One modification request as received.
struct LanModify {
    std::string settings;  // the 88-byte record
    std::string user;
    std::string password;
    uint8_t byte17 = 0;
};

class DemoLanResponder {
public:
    explicit DemoLanResponder(LanOptions options = {});
    ~DemoLanResponder();
    DemoLanResponder(const DemoLanResponder&) = delete;
    DemoLanResponder& operator=(const DemoLanResponder&) = delete;

    // Binds both sockets (in the calling thread's network namespace) and
    // starts answering. False when a socket cannot be made.
    bool start();
    void stop();

    std::size_t broadcastSearches() const;
    std::size_t multicastSearches() const;
    std::vector<LanModify> modifications() const;
    std::vector<std::string> multicastRequests() const;  // request texts

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};

}  // namespace talvo::demo
