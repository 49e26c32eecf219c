/*
 * Runs CPtcp streams against real UDP sockets and checks what the user sees: return codes,
 * callbacks, received bytes, and the jobs and timer subscribers a stream holds. A test makes a
 * socket with udpSocket(), hands it to bind(), then calls listen() on one stream and connect() on
 * the other; packets go out through sendAll() and come back through User::onReadEnable(), while
 * waitFor() polls until the expected state is reached. The worker pool and the timer are shared by
 * the whole process, so the tests that check exact job or subscriber counts need every earlier
 * stream to be closed. Streams are closed before their sockets.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/Infra3/PrintLog.h"
#include "p2p/tou/PTCP/Ptcp.h"
#include "p2p/tou/tests/PtcpTestUtil.h"
#include "tools/testsupport/TestNetwork.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/udp-shim/UdpShim.h"

using namespace Talvo::Tou;
using Talvo::Memory::CPacket;
using Talvo::Tou::test::makePacket;
using Talvo::Tou::test::packetText;
using Talvo::Tou::test::SeededRandom;
using talvo::test::TestNetwork;

namespace {

using namespace std::chrono_literals;

using talvo::test::waitFor;

// A UDP socket bound to ip with a port the system chooses.
int udpSocket(const char* ip, uint16_t& port)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    // The zeroed address leaves sin_port at 0, which is what makes bind() pick a free port.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, ip, &a.sin_addr);
    // The fd test comes first, so bind() is not tried on a failed socket. On failure the result is
    // -1 and port keeps the caller's value.
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return -1;
    // getsockname() reads back the port the system chose, which the peer needs as its target. It
    // comes in network byte order, hence ntohs().
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
    return fd;
}

// A stream's user: counts callbacks and reads every packet it is told of.
class User : public IPtcpNotify {
public:
    void onConnect(int) override { ++connects; }
    void onException(int) override { ++exceptions; }
    void onClose() override {}
    void onReadEnable() override
    {
        // Counted before anything is read, so the count also rises for a User whose ptcp is null.
        ++readables;
        CPacket p;
        // Held over the whole read loop, so the packets are stored in the order recv() hands them
        // out and count() or received() can't look at the vector while it grows.
        std::lock_guard<std::mutex> lock(m_lock);
        CPtcp* self = ptcp.load();
        while (self != nullptr && self->recv(p) > 0) m_received.push_back(packetText(p));
    }
    void onWriteEnable() override { ++writables; }

    size_t count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received.size();
    }
    // Returns a copy made under the lock, so a test can compare it while callbacks go on.
    std::vector<std::string> received()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_received;
    }

    // The stream to read from. It is set by the test after the stream is built; while it is null,
    // callbacks are counted but nothing is read.
    std::atomic<CPtcp*> ptcp{nullptr};
    std::atomic<int> connects{0};
    std::atomic<int> exceptions{0};
    std::atomic<int> readables{0};
    std::atomic<int> writables{0};

private:
    std::mutex m_lock;
    std::vector<std::string> m_received;
};

// Sends every packet, waiting while the send buffer is full.
bool sendAll(CPtcp& p, const std::vector<std::string>& packets)
{
    // Each packet is built once and offered again at every poll until send() returns more than 0.
    // The first packet that is not accepted in time ends the loop, so the later ones are not
    // tried. True means accepted for sending, not delivered.
    for (const std::string& s : packets) {
        CPacket packet = makePacket(s);
        if (!waitFor([&] { return p.send(packet) > 0; })) return false;
    }
    return true;
}

// Makes count packets of random bytes from a seed; the same seed gives the same packets. Lengths
// run from 1 to maxLen, so with maxLen 1400 below() yields 0 to 1399 and the 1 is added. No packet
// is empty, which matters because send() and recv() are checked for a result above 0. maxLen must
// be at least 1.
std::vector<std::string> numberedPackets(uint64_t seed, size_t count, size_t maxLen)
{
    SeededRandom r(seed);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) {
        std::string s(1 + r.below(static_cast<uint32_t>(maxLen)), '\0');
        for (size_t j = 0; j < s.size(); ++j) s[j] = static_cast<char>(r.next());
        out.push_back(s);
    }
    return out;
}

// Two streams over real UDP on 127.0.0.1.
struct LoopbackPair {
    // Declared before the streams, because members are initialised in this order and each stream
    // is given its user's address.
    User userA, userB;
    CPtcp* a = new CPtcp(&userA, PTCP_THREAD_DEFAULT_NUM);
    CPtcp* b = new CPtcp(&userB, PTCP_THREAD_DEFAULT_NUM);
    int fdA = -1, fdB = -1;
    uint16_t portA = 0, portB = 0;

    LoopbackPair()
    {
        // Set before open(), so the first readable callback already finds its stream.
        userA.ptcp = a;
        userB.ptcp = b;
        fdA = udpSocket("127.0.0.1", portA);
        fdB = udpSocket("127.0.0.1", portB);
        const int ackDelay = 10;
        a->setsockopt(PtcpSockOptAckDelay, &ackDelay, sizeof ackDelay);
        b->setsockopt(PtcpSockOptAckDelay, &ackDelay, sizeof ackDelay);
    }
    bool open()
    {
        // The order matters: both ends are bound and b listens before a connects, so a's first
        // datagram finds a waiting peer. Each side is given the other's port, also for listen().
        // The chain stops at the first call that fails.
        return a->bind(fdA) == 0 && b->bind(fdB) == 0 && b->listen("127.0.0.1", portA) == 0 &&
               a->connect("127.0.0.1", portB) == 0 &&
               waitFor([&] { return userA.connects == 1 && userB.connects == 1; });
    }
    ~LoopbackPair()
    {
        // A test that closes a stream itself must set the pointer to null, or it would be closed
        // twice here. No delete follows close(), which is the last use of a stream.
        if (a != nullptr) a->close();
        if (b != nullptr) b->close();
        ::close(fdA);
        ::close(fdB);
    }
};

}  // namespace

TEST(CPtcp, BindRefusesWhatIsNotASocket)
{
    User u;
    CPtcp* p = new CPtcp(&u, 1);
    talvo::test::TempDir dir;
    // An open descriptor of a plain file: a valid fd, so the refusal must come from its not being
    // a socket. The -1 further down covers the invalid fd.
    const int file = ::open(dir.file("plain").c_str(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
    // The log level belongs to the process, so it is saved and put back for the tests that follow.
    const int before = Talvo::Infra::getPrintLogLevel();
    Talvo::Infra::setPrintLogLevel(6);
    const std::string out = talvo::test::captureStdout([&] { EXPECT_EQ(p->bind(file), -1); });
    Talvo::Infra::setPrintLogLevel(before);
    EXPECT_NE(out.find("this fd is not a valid sockfd."), std::string::npos) << out;
    EXPECT_EQ(p->bind(-1), -1);
    ::close(file);
    p->close();
}

TEST(CPtcp, StartNeedsABoundSocketAndAValidPeer)
{
    User u;
    CPtcp* p = new CPtcp(&u, 1);
    EXPECT_EQ(p->listen("127.0.0.1", 5000), -1);  // before bind
    EXPECT_EQ(p->connect("127.0.0.1", 5000), -1);
    uint16_t port = 0;
    const int fd = udpSocket("127.0.0.1", port);
    ASSERT_EQ(p->bind(fd), 0);
    // From here the socket is bound, so each refusal is due to the peer: ports 0, -1 and 70000 lie
    // outside 1 to 65535, then a null host and a host that is not a numeric address.
    EXPECT_EQ(p->connect("127.0.0.1", 0), -1);
    EXPECT_EQ(p->listen("127.0.0.1", -1), -1);
    EXPECT_EQ(p->connect("127.0.0.1", 70000), -1);
    EXPECT_EQ(p->connect(nullptr, 5000), -1);
    EXPECT_EQ(p->connect("no.such.host", 5000), -1);  // never a broadcast
    // None of the refused calls may have started the engine; it still has the state it had before
    // any start.
    EXPECT_EQ(p->engine()->getState(), TCP_LISTEN);
    p->close();
    ::close(fd);
}

TEST(CPtcp, OptionsReachTheEngineAndTheSocket)
{
    User u;
    CPtcp* p = new CPtcp(&u, 1);
    uint16_t port = 0;
    const int fd = udpSocket("127.0.0.1", port);
    ASSERT_EQ(p->bind(fd), 0);
    int v = 10;
    EXPECT_EQ(p->setsockopt(PtcpSockOptAckDelay, &v, sizeof v), 0);
    // Cleared so that the 10 read back must come from getsockopt() and not from the value just
    // set.
    v = 0;
    EXPECT_EQ(p->getsockopt(PtcpSockOptAckDelay, &v, sizeof v), 0);
    EXPECT_EQ(v, 10);
    v = 1;
    EXPECT_EQ(p->setsockopt(PtcpSockOptPacketMode, &v, sizeof v), 0);
    EXPECT_EQ(p->setsockopt(PtcpSockOptNoDelay, &v, sizeof v), 0);
    EXPECT_EQ(p->getsockopt(PtcpSockOptNoDelay, &v, sizeof v), 0);
    EXPECT_EQ(v, 1);
    // Nothing has been sent, so the free space equals the whole default buffer.
    EXPECT_EQ(p->getsockopt(PtcpSockOptSendFree, &v, sizeof v), 0);
    EXPECT_EQ(v, static_cast<int>(CPhonyTcp::kDefaultSndBufLen));
    EXPECT_EQ(p->getsockopt(PtcpSockOptRecvWaiting, &v, sizeof v), 0);
    EXPECT_EQ(v, 0);
    v = 300000;
    EXPECT_EQ(p->setsockopt(PtcpSockOptSysRecvBuf, &v, sizeof v), 0);
    int sys = 0;
    socklen_t len = sizeof sys;
    ::getsockopt(fd, SOL_SOCKET, SO_RCVBUF, &sys, &len);
    // Linux keeps twice the size asked for, after limiting it to a system maximum, so the value
    // read back is compared with "at least" and not for equality.
    EXPECT_GE(sys, 300000);
    v = 200000;
    EXPECT_EQ(p->setsockopt(PtcpSockOptSendBuf, &v, sizeof v), 0);
    EXPECT_EQ(p->getsockopt(PtcpSockOptSendBuf, &v, sizeof v), 0);
    EXPECT_EQ(v, 200000);
    // The refusals: an option that can't be read, two option numbers that are not accepted, a null
    // value, and the free space, which can be read but not set.
    EXPECT_EQ(p->getsockopt(PtcpSockOptSysSendBuf, &v, sizeof v), -1);
    EXPECT_EQ(p->setsockopt(9, &v, sizeof v), -1);
    EXPECT_EQ(p->getsockopt(8, &v, sizeof v), -1);
    EXPECT_EQ(p->setsockopt(PtcpSockOptAckDelay, nullptr, 0), -1);
    EXPECT_EQ(p->setsockopt(PtcpSockOptSendFree, &v, sizeof v), -1);
    p->close();
    ::close(fd);
}

TEST(CPtcp, StreamOverLoopback)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.open());
    const std::vector<std::string> there = numberedPackets(1, 1500, 1400);
    const std::vector<std::string> back = numberedPackets(2, 300, 900);
    // The other direction sends at the same time, so data and acknowledgements cross in both
    // streams.
    std::thread reverse([&] { EXPECT_TRUE(sendAll(*pair.b, back)); });
    ASSERT_TRUE(sendAll(*pair.a, there));
    reverse.join();
    // sendAll() returns once the last packet is accepted, not when it has arrived, so the counts
    // are awaited before the contents are compared.
    ASSERT_TRUE(waitFor([&] { return pair.userB.count() == there.size() && pair.userA.count() == back.size(); }));
    // Comparing the vectors checks content, order and packet boundaries at once: two packets
    // joined or one split would fail.
    EXPECT_EQ(pair.userB.received(), there);
    EXPECT_EQ(pair.userA.received(), back);
    EXPECT_EQ(pair.userA.exceptions + pair.userB.exceptions, 0);
}

// Packets up to the largest UDP payload arrive whole: the receive buffer
// holds any datagram.
TEST(CPtcp, LargePacketsArriveWhole)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.open());
    // The last packet fills a datagram exactly: 65535 less 20 bytes of IP header and 8 of UDP
    // header is 65507, and the engine's own header takes its share of that.
    const std::vector<std::string> packets = {std::string(3000, 'a'), std::string(20000, 'b'),
                                              std::string(65507 - kPtcpHeaderSize, 'c')};
    ASSERT_TRUE(sendAll(*pair.a, packets));
    ASSERT_TRUE(waitFor([&] { return pair.userB.count() == packets.size(); }));
    EXPECT_EQ(pair.userB.received(), packets);
}

// A datagram that no resend can carry is a hard error: the stream breaks
// instead of resending it for ever.
TEST(CPtcp, HardSendErrorBreaksTheStream)
{
    LoopbackPair pair;
    ASSERT_TRUE(pair.open());
    CPacket tooLarge = makePacket(std::string(70000, 'x'));
    // The result is not checked; the failure is expected to show as an exception callback.
    pair.a->send(tooLarge);
    ASSERT_TRUE(waitFor([&] { return pair.userA.exceptions > 0; }));
    EXPECT_EQ(pair.a->engine()->getState(), TCP_CLOSED);
    EXPECT_EQ(pair.a->engine()->getError(), ECONNABORTED);
}

// A peer port that answers with "refused" (nobody listens yet) is loss, not
// the end of the stream.
TEST(CPtcp, RefusedPeerCountsAsLoss)
{
    User u;
    CPtcp* p = new CPtcp(&u, 1);
    uint16_t port = 0, closedPort = 0;
    const int fd = udpSocket("127.0.0.1", port);
    // Binding and closing a socket yields a port that was free a moment ago, so nobody should be
    // listening there.
    const int gone = udpSocket("127.0.0.1", closedPort);
    ::close(gone);
    ASSERT_EQ(p->bind(fd), 0);
    // A 0 here means only that the handshake has started; no peer has answered.
    ASSERT_EQ(p->connect("127.0.0.1", closedPort), 0);
    // The refusal arrives as an error on the socket; sends go on.
    std::this_thread::sleep_for(300ms);
    // Still waiting for an answer: the refusal has neither closed the engine nor reached the user.
    EXPECT_EQ(p->engine()->getState(), TCP_SYN_SENT);
    EXPECT_EQ(u.exceptions, 0);
    p->close();
    ::close(fd);
}

// Streams go to the least loaded worker: four streams take the four
// threads, a fifth joins the first.
TEST(CPhonyTcpThreadPool, StreamsSpreadOverTheWorkers)
{
    CPhonyTcpThreadPool* pool = CPhonyTcpThreadPool::instance(PTCP_THREAD_DEFAULT_NUM);
    // The pool exists by now, so another thread count changes nothing and the same pool comes
    // back.
    EXPECT_EQ(CPhonyTcpThreadPool::instance(9), pool);
    ASSERT_EQ(pool->size(), PTCP_THREAD_DEFAULT_NUM);
    for (unsigned i = 0; i < pool->size(); ++i) {
        EXPECT_NE(dynamic_cast<CPhonyTcpSingleThread*>(pool->thread(i)), nullptr);
        EXPECT_STREQ(pool->thread(i)->getThreadName(), "Phony Tcp Thread");
    }
    std::vector<CPtcp*> streams;
    std::vector<int> fds;
    User u;
    for (int i = 0; i < 5; ++i) {
        uint16_t port = 0;
        fds.push_back(udpSocket("127.0.0.1", port));
        CPtcp* p = new CPtcp(&u, PTCP_THREAD_DEFAULT_NUM);
        ASSERT_EQ(p->bind(fds.back()), 0);
        // listen() is enough to give the stream a worker and a timer subscription; no peer is
        // needed.
        ASSERT_EQ(p->listen("127.0.0.1", 9), 0);
        streams.push_back(p);
    }
    EXPECT_EQ(pool->jobsOn(0), 2);
    for (unsigned i = 1; i < 4; ++i) EXPECT_EQ(pool->jobsOn(i), 1);
    EXPECT_EQ(CPhonyTcpTimer::instance()->subscribers(), 5);
    for (CPtcp* p : streams) p->close();
    // Checked straight after the loop without waiting, so close() must have given up the job and
    // the subscription by the time it returns.
    for (unsigned i = 0; i < 4; ++i) EXPECT_EQ(pool->jobsOn(i), 0);
    EXPECT_EQ(CPhonyTcpTimer::instance()->subscribers(), 0);
    for (int fd : fds) ::close(fd);
}

namespace {
struct TickCounter {
    std::atomic<int> ticks{0};
    void tick(unsigned long long) { ++ticks; }
};
}  // namespace

// There is no 32-subscriber limit: the 33rd stream and later ones are ticked too.
TEST(CPhonyTcpTimer, TicksEverySubscriber)
{
    CPhonyTcpTimer* timer = CPhonyTcpTimer::instance();
    // Sized once and never grown: the timer holds the address of each counter, and an atomic can't
    // be moved. The vector must outlive the detach calls below.
    std::vector<TickCounter> counters(40);
    for (TickCounter& c : counters) EXPECT_TRUE(timer->attach(PtcpTick(&TickCounter::tick, &c)));
    // A subscriber is known by its method and object together, so an equal PtcpTick built anew
    // counts as the same one; the detach calls below rely on this too.
    EXPECT_FALSE(timer->attach(PtcpTick(&TickCounter::tick, &counters[0])));  // already attached
    EXPECT_FALSE(timer->attach(PtcpTick()));
    EXPECT_TRUE(waitFor([&] {
        for (TickCounter& c : counters) {
            if (c.ticks < 3) return false;
        }
        return true;
    }));
    for (TickCounter& c : counters) EXPECT_TRUE(timer->detach(PtcpTick(&TickCounter::tick, &c)));
    EXPECT_FALSE(timer->detach(PtcpTick(&TickCounter::tick, &counters[0])));
    // Taken after the last detach. Equal counts 50 ms later show that no detached subscriber is
    // still ticked.
    std::vector<int> after;
    for (TickCounter& c : counters) after.push_back(c.ticks);
    std::this_thread::sleep_for(50ms);
    for (size_t i = 0; i < counters.size(); ++i) EXPECT_EQ(counters[i].ticks, after[i]);
}

// After close no callback reaches the user, even with datagrams waiting.
TEST(CPtcp, NoCallbackAfterClose)
{
    auto pair = std::make_unique<LoopbackPair>();
    ASSERT_TRUE(pair->open());
    // B goes; its user is destroyed right after, so a late callback would be
    // a use after free.
    pair->b->close();
    // Keeps the destructor of the pair from closing this stream again. fdB stays open, so what A
    // sends still reaches a socket.
    pair->b = nullptr;
    const int readables = pair->userB.readables;
    // At most 20 packets of 100 bytes, 2000 bytes in all, which the send buffer must take without
    // an acknowledgement since B's stream is gone.
    ASSERT_TRUE(sendAll(*pair->a, numberedPackets(3, 20, 100)));
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(pair->userB.readables, readables);
}

// A stream closed right after its last packet arrived still acknowledges it
// (the delayed acknowledgement would have come 5 s later, from a stream no
// longer there): the sender's buffer empties within a round trip. This is how
// a device's graceful stop learns that the phone has its close packet.
TEST(CPtcp, CloseSendsTheAcknowledgementStillOwed)
{
    LoopbackPair pair;
    const int lateAck = 5000;
    // Replaces the 10 ms set by the pair, and is set before open() so that it holds from the first
    // packet.
    pair.b->setsockopt(PtcpSockOptAckDelay, &lateAck, sizeof lateAck);
    ASSERT_TRUE(pair.open());
    int size = 0;
    ASSERT_EQ(pair.a->getsockopt(PtcpSockOptSendBuf, &size, sizeof size), 0);
    auto sendFree = [&] {
        int free = 0;
        pair.a->getsockopt(PtcpSockOptSendFree, &free, sizeof free);
        return free;
    };
    // The baseline: with the buffer entirely free, space missing later can only belong to the
    // packet sent next.
    ASSERT_TRUE(waitFor([&] { return sendFree() == size; }));
    ASSERT_TRUE(sendAll(*pair.a, {"the last packet before the end"}));
    ASSERT_TRUE(waitFor([&] { return pair.userB.count() == 1; }));
    EXPECT_LT(sendFree(), size);  // not acknowledged yet
    // Cleared before close(), so that a late readable callback does not use a stream that is going
    // away.
    pair.userB.ptcp = nullptr;
    pair.b->close();
    pair.b = nullptr;
    // The limit of 1500 ms lies well under the 5000 ms delay, so a pass can't come from the
    // delayed acknowledgement, only from the one sent by close().
    EXPECT_TRUE(waitFor([&] { return sendFree() == size; }, 1500ms)) << "the packet was never acknowledged";
}

// Destroying a stream without close() still stops it.
TEST(CPtcp, DestroyWithoutCloseStopsTheStream)
{
    User u;
    uint16_t port = 0;
    const int fd = udpSocket("127.0.0.1", port);
    CPtcp* p = new CPtcp(&u, PTCP_THREAD_DEFAULT_NUM);
    ASSERT_EQ(p->bind(fd), 0);
    ASSERT_EQ(p->connect("127.0.0.1", 9), 0);
    // The one subscriber is this stream, subscribed by connect(). The destructor must have removed
    // it when delete returns, as the next check does not wait.
    EXPECT_EQ(CPhonyTcpTimer::instance()->subscribers(), 1);
    delete p;
    EXPECT_EQ(CPhonyTcpTimer::instance()->subscribers(), 0);
    ::close(fd);
}

// A phone behind a port-preserving NAT and a device behind a symmetric one
// (random port per mapping) reach each other through the UDP shim in the
// public network, which loses, repeats, reorders and delays datagrams.
TEST(CPtcp, StreamBetweenNamespacesThroughTheShim)
{
    talvo::test::TestNetworkOptions netOptions;
    netOptions.natB = talvo::test::NatMode::RandomFully;
    TestNetwork network(netOptions);
    // Without the network the test is skipped, not failed.
    if (!network.ok()) GTEST_SKIP() << network.error();

    talvo::udpshim::ShimOptions shimOptions;
    shimOptions.seed = 27;
    shimOptions.loss = 0.02;
    shimOptions.duplicate = 0.01;
    shimOptions.reorder = 0.05;
    shimOptions.delayMs = 2;
    shimOptions.jitterMs = 3;
    talvo::udpshim::UdpShim shim(shimOptions);
    bool started = false;
    // A socket stays in the network namespace it was created in. Only the creation therefore has
    // to run inside runIn(); the descriptors are used from the test's own thread and the streams'
    // workers afterwards.
    ASSERT_TRUE(network.runIn(TestNetwork::Net, [&] { started = shim.start("0.0.0.0"); }));
    ASSERT_TRUE(started) << shim.error();

    int phoneFd = -1, deviceFd = -1;
    uint16_t phonePort = 0, devicePort = 0;
    ASSERT_TRUE(network.runIn(TestNetwork::Phone, [&] { phoneFd = udpSocket("0.0.0.0", phonePort); }));
    ASSERT_TRUE(network.runIn(TestNetwork::Device, [&] { deviceFd = udpSocket("0.0.0.0", devicePort); }));
    ASSERT_GE(phoneFd, 0);
    ASSERT_GE(deviceFd, 0);

    // The device opens its NAT towards the shim first, as a traversal check
    // would; the shim learns the mapped address.
    sockaddr_in shimB{};
    shimB.sin_family = AF_INET;
    shimB.sin_port = htons(shim.portB());
    ::inet_pton(AF_INET, TestNetwork::kNetIpB, &shimB.sin_addr);
    ASSERT_EQ(::sendto(deviceFd, "hello", 5, 0, reinterpret_cast<sockaddr*>(&shimB), sizeof shimB), 5);
    // The phone must not connect earlier: until this datagram has arrived, the shim has no address
    // to forward to on the device's side.
    ASSERT_TRUE(waitFor([&] { return shim.stats().bToA.received == 1; }));

    User phoneUser, deviceUser;
    CPtcp* phone = new CPtcp(&phoneUser, PTCP_THREAD_DEFAULT_NUM);
    CPtcp* device = new CPtcp(&deviceUser, PTCP_THREAD_DEFAULT_NUM);
    phoneUser.ptcp = phone;
    deviceUser.ptcp = device;
    const int ackDelay = 10;
    phone->setsockopt(PtcpSockOptAckDelay, &ackDelay, sizeof ackDelay);
    device->setsockopt(PtcpSockOptAckDelay, &ackDelay, sizeof ackDelay);
    ASSERT_EQ(device->bind(deviceFd), 0);
    // Each stream names the shim as its peer, the device through side B and the phone through side
    // A, since neither can address the other directly.
    ASSERT_EQ(device->listen(TestNetwork::kNetIpB, shim.portB()), 0);
    ASSERT_EQ(phone->bind(phoneFd), 0);
    ASSERT_EQ(phone->connect(TestNetwork::kNetIpA, shim.portA()), 0);
    ASSERT_TRUE(waitFor([&] { return phoneUser.connects == 1 && deviceUser.connects == 1; }));

    const std::vector<std::string> up = numberedPackets(4, 800, 1280);
    const std::vector<std::string> down = numberedPackets(5, 1500, 1280);
    std::thread deviceSends([&] { EXPECT_TRUE(sendAll(*device, down)); });
    ASSERT_TRUE(sendAll(*phone, up));
    deviceSends.join();
    // Lost datagrams have to be sent again, so this wait gets a full minute.
    ASSERT_TRUE(waitFor([&] { return phoneUser.count() == down.size() && deviceUser.count() == up.size(); }, 60000ms));
    EXPECT_EQ(phoneUser.received(), down);
    EXPECT_EQ(deviceUser.received(), up);
    const talvo::udpshim::ShimStats st = shim.stats();
    // Makes sure the shim really dropped and reordered datagrams; otherwise the equal contents
    // above would prove nothing about recovery.
    EXPECT_GT(st.aToB.dropped + st.bToA.dropped, 0u);
    EXPECT_GT(st.aToB.reordered + st.bToA.reordered, 0u);
    phone->close();
    device->close();
    ::close(phoneFd);
    ::close(deviceFd);
}
