// Phony-TCP streams between two network namespaces joined by a user-space
// link with delay and loss, against a forger that can put the peer's address
// and port on its datagrams; and the stream's opening when datagrams of the
// handshake are lost. Root only (the tests skip without it).
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "p2p/tou/PTCP/PhonyTcp.h"
#include "p2p/tou/PTCP/Ptcp.h"
#include "p2p/tou/tests/PtcpTestUtil.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/udp-shim/LinkedNamespaces.h"

using namespace Talvo::Tou;
using Talvo::Memory::CPacket;
using Talvo::Tou::test::makePacket;
using Talvo::Tou::test::packetText;
using Talvo::Tou::test::rawHeader;
using Talvo::Tou::test::SeededRandom;
using talvo::udpshim::Endpoint;
using talvo::udpshim::LinkedNamespaces;
using talvo::udpshim::TunLinkOptions;

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using talvo::test::waitFor;

int udpSocket(const char* ip, uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

class User : public IPtcpNotify {
public:
    void onConnect(int) override { ++connects; }
    void onException(int) override { ++exceptions; }
    void onClose() override {}
    void onReadEnable() override
    {
        CPacket p;
        std::lock_guard<std::mutex> lock(m_lock);
        CPtcp* self = ptcp.load();
        while (self != nullptr && self->recv(p) > 0) m_received.push_back(packetText(p));
    }
    void onWriteEnable() override {}
    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received.size();
    }
    std::vector<std::string> received()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }
    std::atomic<CPtcp*> ptcp{nullptr};
    std::atomic<int> connects{0};
    std::atomic<int> exceptions{0};

private:
    std::mutex m_lock;
    std::vector<std::string> m_received;
};

// A stream in namespace A (active) and one in B (passive), over the link.
struct LinkedStreams {
    explicit LinkedStreams(LinkedNamespaces& ns) : net(ns)
    {
        userA.ptcp = a;
        userB.ptcp = b;
        ns.runInA([&] { fdA = udpSocket(LinkedNamespaces::kIpA, portA); });
        ns.runInB([&] { fdB = udpSocket(LinkedNamespaces::kIpB, portB); });
        const int ackDelay = 10;
        a->setsockopt(PtcpSockOptAckDelay, &ackDelay, sizeof ackDelay);
        b->setsockopt(PtcpSockOptAckDelay, &ackDelay, sizeof ackDelay);
    }
    // Starts both ends; true once both are open (within the limit).
    bool open(std::chrono::milliseconds limit = 10000ms)
    {
        return fdA >= 0 && fdB >= 0 && a->bind(fdA) == 0 && b->bind(fdB) == 0 &&
               b->listen(LinkedNamespaces::kIpA, portA) == 0 && a->connect(LinkedNamespaces::kIpB, portB) == 0 &&
               waitFor([&] { return userA.connects == 1 && userB.connects == 1; }, limit);
    }
    ~LinkedStreams()
    {
        a->close();
        b->close();
        ::close(fdA);
        ::close(fdB);
    }
    Endpoint endA() const { return Endpoint{LinkedNamespaces::kIpA, portA}; }
    Endpoint endB() const { return Endpoint{LinkedNamespaces::kIpB, portB}; }

    LinkedNamespaces& net;
    User userA, userB;
    CPtcp* a = new CPtcp(&userA, PTCP_THREAD_DEFAULT_NUM);
    CPtcp* b = new CPtcp(&userB, PTCP_THREAD_DEFAULT_NUM);
    int fdA = -1, fdB = -1;
    uint16_t portA = 0, portB = 0;
};

std::vector<std::string> numberedPackets(uint64_t seed, size_t count, size_t maxLen)
{
    SeededRandom r(seed);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string s(1 + r.below(static_cast<uint32_t>(maxLen)), '\0');
        for (char& c : s) c = static_cast<char>(r.next());
        out.push_back(s);
    }
    return out;
}

// One forged datagram of the kinds a blind attacker sends: resets and data
// with random numbers, control segments without or with an unknown code,
// a late connect message.
std::vector<uint8_t> forgedSegment(SeededRandom& r)
{
    const uint32_t seq = static_cast<uint32_t>(r.next());
    const uint32_t ack = static_cast<uint32_t>(r.next());
    std::vector<uint8_t> d;
    switch (r.below(5)) {
        case 0: return rawHeader(seq, ack, 0, PtcpFlagReset, 0xFFFF);
        case 1: return rawHeader(seq, ack, 0, PtcpFlagControl, 0xFFFF);
        case 2:
            d = rawHeader(seq, ack, 0, PtcpFlagControl, 0xFFFF);
            d.push_back(static_cast<uint8_t>(1 + r.below(255)));
            return d;
        case 3:
            d = rawHeader(0, 4, 0, PtcpFlagControl, 0xFFFF);
            d.insert(d.end(), {0, 3, 1, 14});
            return d;
        default:
            d = rawHeader(seq, ack, 0, 0, 0xFFFF);
            d.insert(d.end(), 200, 'F');
            return d;
    }
}

double percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5));
    return v[i];
}

}  // namespace

// Forged resets and unusable segments that carry the peer's address and port
// arrive at both ends during a bulk transfer over a lossy link: the transfer
// completes, every byte checked, and neither end closes.
TEST(PtcpHostileLink, ForgedSegmentsDuringABulkTransferChangeNothing)
{
    LinkedNamespaces ns(TunLinkOptions{.seed = 5, .loss = 0.01, .delayMs = 5});
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    LinkedStreams s(ns);
    ASSERT_TRUE(s.open());
    const std::vector<std::string> packets = numberedPackets(11, 2000, 1280);  // about 1.3 MB
    std::atomic<bool> sending{true};
    std::atomic<int> forged{0};
    std::thread forger([&] {
        SeededRandom r(99);
        while (sending) {
            // To B as if from A, and to A as if from B.
            const int side = static_cast<int>(r.below(2));
            const bool ok = side == 1 ? ns.link().injectUdp(1, s.endA(), s.endB(), forgedSegment(r))
                                      : ns.link().injectUdp(0, s.endB(), s.endA(), forgedSegment(r));
            if (ok) ++forged;
            std::this_thread::sleep_for(2ms);
        }
    });
    for (const std::string& text : packets) {
        CPacket p = makePacket(text);
        if (!waitFor([&] { return s.a->send(p) > 0 || s.userA.exceptions > 0; }, 10000ms)) break;
        if (s.userA.exceptions > 0) break;
    }
    const bool all = waitFor([&] { return s.userB.count() >= packets.size() || s.userB.exceptions > 0; }, 20000ms);
    sending = false;
    forger.join();
    EXPECT_TRUE(all);
    EXPECT_EQ(s.userA.exceptions.load(), 0);
    EXPECT_EQ(s.userB.exceptions.load(), 0);
    EXPECT_TRUE(s.userB.received() == packets) << s.userB.count() << " of " << packets.size();
    EXPECT_GT(forged.load(), 100);
    // The forgeries reached the engines and were dropped there.
    EXPECT_GT(s.a->engine()->droppedSegments() + s.b->engine()->droppedSegments(), 50u);
}

// An exact reset (at the next expected sequence number) from the peer still
// ends the stream, as a peer that follows the protocol expects.
TEST(PtcpHostileLink, ExactResetStillEndsTheStream)
{
    LinkedNamespaces ns(TunLinkOptions{.seed = 6});
    if (!ns.ok()) GTEST_SKIP() << ns.error();
    LinkedStreams s(ns);
    ASSERT_TRUE(s.open());
    // After the opening both ends expect sequence number 4 and have nothing
    // in flight.
    ASSERT_TRUE(ns.link().injectUdp(1, s.endA(), s.endB(), rawHeader(4, 4, 0, PtcpFlagReset, 0xFFFF)));
    EXPECT_TRUE(waitFor([&] { return s.userB.exceptions > 0; }, 3000ms));
    EXPECT_EQ(s.b->engine()->getError(), ECONNRESET);
}

// Opening over 50 ms of round trip with 1 % and 5 % of the datagrams lost:
// a lost connect message costs its 300 ms resend, not 3 s. The median and the
// 95th percentile of the repetitions are printed; the benchmark runs more.
TEST(PtcpHostileLink, OpeningUnderLossCostsFractionsOfASecond)
{
    struct Case {
        double loss;
        int repetitions;
    };
    for (const Case& c : {Case{0.01, 10}, Case{0.05, 10}}) {
        LinkedNamespaces ns(TunLinkOptions{.seed = 40, .loss = c.loss, .delayMs = 25});
        if (!ns.ok()) GTEST_SKIP() << ns.error();
        std::vector<double> ms;
        for (int i = 0; i < c.repetitions; ++i) {
            LinkedStreams s(ns);
            const Clock::time_point t0 = Clock::now();
            ASSERT_TRUE(s.open(10000ms)) << "loss " << c.loss << " repetition " << i;
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
        const double median = percentile(ms, 0.5);
        const double p95 = percentile(ms, 0.95);
        std::printf("opening at %.0f %% loss, 50 ms round trip: median %.0f ms, 95th percentile %.0f ms\n",
                    c.loss * 100, median, p95);
        // The opening takes one round trip and a bit; every loss adds 300 ms
        // (600 ms for a second loss of the same message).
        EXPECT_LT(median, 500) << c.loss;
        EXPECT_LT(*std::max_element(ms.begin(), ms.end()), 2500) << c.loss;
    }
}
