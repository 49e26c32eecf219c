#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <time.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include "base/Infra3/Time.h"
#include "p2p/nattraver/ICEAgent.h"
#include "p2p/nattraver/StunPro/SCLink.h"
#include "p2p/nattraver/StunPro/StunMsg.h"
#include "p2p/nattraver/tests/StunTestUtil.h"
#include "tools/testsupport/RunQueueDelay.h"

using namespace Talvo::NATTraver;
using namespace stuntest;

namespace {

using Clock = std::chrono::steady_clock;

struct Result {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;
    bool ok = false;
    ConnectionInfo info{};
    Clock::time_point at;
    void handle(bool success, const ConnectionInfo& i, void*)
    {
        std::lock_guard<std::mutex> lock(mutex);
        done = true;
        ok = success;
        info = i;
        at = Clock::now();
        cv.notify_all();
    }
    bool wait(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        return cv.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done; });
    }
};

CandidateInfo candidates(int fd, const uint8_t* own, const uint8_t* peer, const char* ip, uint16_t port,
                         uint32_t timeout = 3000, uint32_t extraPorts = 0)
{
    CandidateInfo c{};
    c.fd = static_cast<uint32_t>(fd);
    std::memcpy(c.ownId, own, 8);
    std::memcpy(c.peerId, peer, 8);
    c.timeout = timeout;
    std::snprintf(c.addrs[0].addr, sizeof c.addrs[0].addr, "%s", ip);
    c.addrs[0].port = c.addrs[0].startPort = port;
    c.addrs[0].endPort = port + extraPorts;
    c.count = 1;
    return c;
}

const uint8_t kIdA[8] = {1, 2, 3, 4, 5, 6, 7, 8};
const uint8_t kIdB[8] = {11, 12, 13, 14, 15, 16, 17, 254};

// A socket playing the peer by hand.
struct HandPeer {
    int fd;
    uint16_t port = 0;
    explicit HandPeer(const char* ip = "127.0.0.1") { fd = udpSocket(port, ip); }
    ~HandPeer() { ::close(fd); }
    // The next message (false after ms).
    bool receive(std::vector<uint8_t>& out, Address& from, int ms)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        uint8_t buffer[2048];
        sockaddr_in a{};
        socklen_t len = sizeof a;
        const ssize_t n = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&a), &len);
        if (n <= 0) return false;
        out.assign(buffer, buffer + n);
        from.setSockAddr(reinterpret_cast<sockaddr*>(&a), len);
        return true;
    }
    // The next message and when the kernel took it in (false after ms):
    // a time the receiving thread's own scheduling does not move.
    bool receiveStamped(std::vector<uint8_t>& out, int ms, Clock::time_point& arrived)
    {
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        uint8_t buffer[2048];
        iovec io{buffer, sizeof buffer};
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(timespec))];
        msghdr m{};
        m.msg_iov = &io;
        m.msg_iovlen = 1;
        m.msg_control = control;
        m.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(fd, &m, 0);
        if (n <= 0) return false;
        out.assign(buffer, buffer + n);
        const cmsghdr* c = CMSG_FIRSTHDR(&m);
        if (c == nullptr || c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) return false;
        timespec kernel{};
        std::memcpy(&kernel, CMSG_DATA(c), sizeof kernel);
        // The stamp is on the real-time clock: moved onto the steady one by
        // the two clocks' difference now.
        timespec real{};
        ::clock_gettime(CLOCK_REALTIME, &real);
        const auto steadyNow = Clock::now();
        const auto ago = std::chrono::seconds(real.tv_sec - kernel.tv_sec) +
                         std::chrono::nanoseconds(real.tv_nsec - kernel.tv_nsec);
        arrived = steadyNow - std::chrono::duration_cast<Clock::duration>(ago);
        return true;
    }
    void send(CStunMSG& msg, const Address& to)
    {
        const auto bytes = msg.serialize();
        ::sendto(fd, bytes.data(), bytes.size(), 0, to.sockAddr(), to.length());
    }
};

// Runs two agents against each other until both have reported.
void runPair(const CandidateInfo& forA, const CandidateInfo& forB, Result& ra, Result& rb, bool checkRefusals = false)
{
    CICEAgent a;
    CICEAgent b;
    ASSERT_EQ(a.setConfig(forA), 1);
    ASSERT_EQ(b.setConfig(forB), 1);
    ASSERT_EQ(a.setConnInfoHandler(ConnInfoHandler(&Result::handle, &ra), nullptr), 1);
    ASSERT_EQ(b.setConnInfoHandler(ConnInfoHandler(&Result::handle, &rb), nullptr), 1);
    ASSERT_EQ(a.startConnectCheck(), 1);
    ASSERT_EQ(b.startConnectCheck(), 1);
    if (checkRefusals) {
        EXPECT_EQ(a.setConfig(forA), 0);
        EXPECT_EQ(a.startConnectCheck(), 0);
    }
    ASSERT_TRUE(ra.wait(3000));
    ASSERT_TRUE(rb.wait(3000));
}

}  // namespace

TEST(CICEAgent, TwoAgentsCheckEachOther)
{
    uint16_t portA = 0;
    uint16_t portB = 0;
    const int fdA = udpSocket(portA, "127.0.0.1");
    const int fdB = udpSocket(portB, "127.0.0.1");
    Result ra;
    Result rb;
    runPair(candidates(fdA, kIdA, kIdB, "127.0.0.1", portB), candidates(fdB, kIdB, kIdA, "127.0.0.1", portA), ra, rb,
            true);
    ::close(fdA);
    ::close(fdB);
    EXPECT_TRUE(ra.ok);
    EXPECT_TRUE(rb.ok);
    EXPECT_STREQ(ra.info.peerAddr, "127.0.0.1");
    EXPECT_EQ(ra.info.peerPort, portB);
    EXPECT_STREQ(ra.info.localAddr, "127.0.0.1");
    EXPECT_EQ(ra.info.localPort, portA);
    EXPECT_EQ(rb.info.peerPort, portA);
}

TEST(CICEAgent, AWrongIdentifierIsIgnored)
{
    uint16_t portA = 0;
    uint16_t portB = 0;
    const int fdA = udpSocket(portA, "127.0.0.1");
    const int fdB = udpSocket(portB, "127.0.0.1");
    const uint8_t notA[8] = {1, 2, 3, 4, 5, 6, 7, 9};
    Result ra;
    Result rb;
    runPair(candidates(fdA, kIdA, kIdB, "127.0.0.1", portB, 600), candidates(fdB, kIdB, notA, "127.0.0.1", portA, 600),
            ra, rb);
    ::close(fdA);
    ::close(fdB);
    EXPECT_FALSE(ra.ok);
    EXPECT_FALSE(rb.ok);
}

// A SYN-ACK or an ACK counts only with the transaction id of the SYN or
// SYN-ACK it answers; the identifier alone is not enough.
TEST(CICEAgent, AnswersNeedTheSentTransactionId)
{
    for (bool viaAck : {false, true}) {
        HandPeer peer;
        uint16_t portA = 0;
        const int fdA = udpSocket(portA, "127.0.0.1");
        const Address agentAddress("127.0.0.1", portA);
        Result ra;
        {
            CICEAgent a;
            a.setConfig(candidates(fdA, kIdA, kIdB, "127.0.0.1", peer.port, 3000));
            a.setConnInfoHandler(ConnInfoHandler(&Result::handle, &ra), nullptr);
            a.startConnectCheck();
            std::vector<uint8_t> syn;
            Address from;
            ASSERT_TRUE(peer.receive(syn, from, 1000));
            CStunMSG synMsg;
            ASSERT_EQ(synMsg.parseMessage(syn.data(), syn.size()), 0);
            uint8_t synId[12];
            synMsg.getMessageId(synId);
            uint8_t ackId[12];
            if (viaAck) {
                // The peer opens with its own SYN; the agent answers SYN-ACK.
                CStunMSG own;
                own.createBindingRequest();
                own.addICEControling(kIdB, 8);
                own.addSourceAddress(agentAddress.sockAddr());
                own.getMessageId(ackId);
                peer.send(own, agentAddress);
                std::vector<uint8_t> m;
                bool gotSynAck = false;
                while (!gotSynAck && peer.receive(m, from, 1000)) {
                    CStunMSG r;
                    gotSynAck = r.parseMessage(m.data(), m.size()) == 0 && r.getRawType() == 0x0101;
                }
                ASSERT_TRUE(gotSynAck);
            }
            for (bool right : {false, true}) {
                CStunMSG answer;
                uint8_t id[12];
                std::memcpy(id, viaAck ? ackId : synId, 12);
                if (!right) id[3] ^= 0x40;
                answer.createBindingResponse(id);
                answer.addICEControled(kIdB, 8);
                if (!viaAck) answer.addSourceAddress(agentAddress.sockAddr());
                peer.send(answer, agentAddress);
                const bool done = ra.wait(right ? 2000 : 400);
                EXPECT_EQ(done, right) << (viaAck ? "ACK" : "SYN-ACK") << (right ? " right id" : " wrong id");
            }
        }
        ::close(fdA);
        EXPECT_TRUE(ra.ok);
        EXPECT_EQ(ra.info.peerPort, peer.port);
        if (!viaAck) {
            EXPECT_EQ(ra.info.localPort, portA);
        }
    }
}

// A peer whose messages come from an address not among the candidates (a NAT
// that changed it) gets a session of its own.
TEST(CICEAgent, ASenderOutsideTheCandidatesGetsASession)
{
    uint16_t portA = 0;
    uint16_t portB = 0;
    const int fdA = udpSocket(portA, "127.0.0.1");
    const int fdB = udpSocket(portB, "127.0.0.2");
    Result ra;
    Result rb;
    runPair(candidates(fdA, kIdA, kIdB, "127.0.0.3", portB, 2000), candidates(fdB, kIdB, kIdA, "127.0.0.1", portA, 2000),
            ra, rb);
    ::close(fdA);
    ::close(fdB);
    EXPECT_TRUE(ra.ok);
    EXPECT_STREQ(ra.info.peerAddr, "127.0.0.2");
    EXPECT_EQ(ra.info.peerPort, portB);
    EXPECT_TRUE(rb.ok);
}

TEST(CICEAgent, PortRangesBecomeSessions)
{
    uint16_t port = 0;
    const int fd = udpSocket(port, "127.0.0.1");
    CICEAgent agent;
    agent.setConfig(candidates(fd, kIdA, kIdB, "127.0.0.9", 40000));
    struct Case {
        uint32_t first;
        uint32_t last;
        size_t sessions;
    };
    for (const Case& c : {Case{40000, 40000, 1}, Case{40000, 40016, 17}, Case{65530, 65546, 6}, Case{5, 4, 0}}) {
        CandidateAddr cand{};
        std::snprintf(cand.addr, sizeof cand.addr, "127.0.0.9");
        cand.port = cand.startPort = c.first;
        cand.endPort = c.last;
        std::vector<int> ports;
        if (c.last >= c.first) ports.push_back(static_cast<int>(c.first));
        const int r = agent.detectLocal(ports, cand);
        EXPECT_EQ(r, c.last + 1 < c.first ? -1 : 0);
        ASSERT_EQ(ports.size(), c.sessions) << c.first << ".." << c.last;
        if (ports.empty()) continue;
        EXPECT_EQ(ports.front(), static_cast<int>(c.first));
        std::set<int> unique(ports.begin(), ports.end());
        EXPECT_EQ(unique.size(), ports.size());
        EXPECT_LE(*unique.rbegin(), 65535);
    }
    // The phone's own address with the agent's own port is left out.
    std::set<std::string> ips;
    Address::getLocalIP(ips);
    if (!ips.empty()) {
        uint16_t ownPort = 0;
        const int own = udpSocket(ownPort, ips.begin()->c_str());
        CICEAgent local;
        local.setConfig(candidates(own, kIdA, kIdB, ips.begin()->c_str(), ownPort));
        CandidateAddr cand{};
        std::snprintf(cand.addr, sizeof cand.addr, "%s", ips.begin()->c_str());
        cand.startPort = static_cast<uint32_t>(ownPort) - 1;
        cand.endPort = static_cast<uint32_t>(ownPort) + 1;
        std::vector<int> ports{static_cast<int>(cand.startPort)};
        local.detectLocal(ports, cand);
        EXPECT_EQ(ports.size(), 2u);
        EXPECT_EQ(std::count(ports.begin(), ports.end(), ownPort), 0);
        ::close(own);
    }
    ::close(fd);
}

// Without an answer a session sends SYNs at about 0, 100, 300, 700 and
// 1500 ms and gives up at its time-out.
TEST(CICEAgent, UnansweredSynsBackOffUntilTheTimeOut)
{
    HandPeer peer;
    uint16_t portA = 0;
    const int fdA = udpSocket(portA, "127.0.0.1");
    Result ra;
    std::vector<Clock::time_point> syns;
    // The agent's passes (its own threads, not this one) send the SYNs.
    std::optional<talvo::test::RunQueueDelay> agentThreads;
    agentThreads.emplace(talvo::test::RunQueueDelay::Threads::Others);
    const auto start = Clock::now();
    {
        CICEAgent a;
        a.setConfig(candidates(fdA, kIdA, kIdB, "127.0.0.1", peer.port, 3000));
        a.setConnInfoHandler(ConnInfoHandler(&Result::handle, &ra), nullptr);
        a.startConnectCheck();
        std::vector<uint8_t> m;
        Clock::time_point arrived;
        while (peer.receiveStamped(m, 2500, arrived)) syns.push_back(arrived);
        ASSERT_TRUE(ra.wait(3000));
    }
    ::close(fdA);
    EXPECT_FALSE(ra.ok);
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    ASSERT_EQ(syns.size(), 5u);
    // Each wait doubles; a late 10-ms pass delays a resend (and the ones after
    // it), never brings it forward. The SYNs are timed as the kernel took
    // them in, whenever this thread read them. A resend is due a wait after
    // the start of the pass that sent the last SYN: a pass the machine kept
    // from a core between its start and its send (after the SYN before,
    // which an earlier pass of the same thread sent) shortens the gap after
    // it by as much; a pass that ran late lengthens its own gap by as much,
    // beyond the pass's step (10 ms) and its work.
    const int gaps[4] = {100, 200, 400, 800};
    for (size_t i = 1; i < syns.size(); ++i) {
        const double gap = ms(syns[i] - syns[i - 1]);
        const double before = agentThreads->msBetween(i >= 2 ? syns[i - 2] : start, syns[i - 1]);
        const double during = agentThreads->msBetween(syns[i - 1], syns[i]);
        EXPECT_GE(gap, gaps[i - 1] - 15 - before) << "SYN " << i << ", " << before << " ms ready without a core";
        EXPECT_LE(gap, gaps[i - 1] + 30 + during) << "SYN " << i << ", " << during << " ms ready without a core";
    }
    EXPECT_GE(ms(ra.at - start), 3000);
}

// A late pass that finds a resend and the time-out both due sends the resend
// and then times the session out (the session is driven by a hand clock).
TEST(CICESession, ALatePassSendsItsResendAndTimesOut)
{
    HandPeer peer;
    uint16_t ownPort = 0;
    const int fd = udpSocket(ownPort, "127.0.0.1");
    Talvo::Memory::TSharedPtr<Socket> socket(new Socket(fd, false));
    socket->setSockType(SOCKET_TYPE_DGRAM);
    Talvo::Memory::TSharedPtr<CSCLink> link(new CSCLink());
    link->setSocketFd(fd);
    link->setId(kIdA);
    const auto before = static_cast<unsigned long long>(Talvo::Infra::CTime::getCurrentMilliSecond());
    CICESession session("127.0.0.1", peer.port, 0, socket, link, 3000, kIdA, kIdB);
    std::vector<uint8_t> m;
    Address from;
    // The first SYN, then the resends at +100, +300 and +700 ms.
    unsigned long long t = before + 50;
    for (int step : {0, 101, 201, 401}) {
        t += static_cast<unsigned long long>(step);
        ASSERT_TRUE(session.heartbeat(t));
        ASSERT_TRUE(peer.receive(m, from, 1000)) << "at +" << t - before;
        EXPECT_EQ(session.getState(), IceSessionSynSent);
    }
    // The next resend is due at +1500, the time-out at +3000: a pass at
    // +3900 finds both due.
    ASSERT_TRUE(session.heartbeat(before + 3900));
    EXPECT_TRUE(peer.receive(m, from, 1000)) << "the resend due at +1500";
    EXPECT_EQ(session.getState(), IceSessionTimedOut);
    EXPECT_FALSE(session.heartbeat(before + 3910));
    ::close(fd);
}

TEST(CICEAgent, ComponentAndIdentifiers)
{
    initICEAgentComponentLibrary();
    auto agent = Talvo::Component::createComponentObject<IICEAgent>();
    ASSERT_TRUE(agent);
    EXPECT_STREQ(agent->getVersion().name, "ICEAgent");
    uint8_t id[16];
    EXPECT_EQ(IICEAgent::generateID(id, 7), 0);
    EXPECT_EQ(IICEAgent::generateID(id, 16), 1);
}
