// The proxy channel over a real phony-TCP stream on 127.0.0.1: a phone end
// and a device end, or one of them against a scripted raw stream.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/tou/Proxy/ProxyChannel.h"
#include "p2p/tou/Proxy/ProxyClient.h"
#include "p2p/tou/tests/LocalTcpPair.h"
#include "p2p/tou/tests/PtcpTestUtil.h"
#include "tools/testsupport/TestSupport.h"

namespace Talvo {
namespace Tou {
namespace {

using namespace std::chrono_literals;
using Memory::CPacket;
using Memory::TSharedPtr;
using NATTraver::Socket;
using test::waitFor;
// The worker count the proxy client gives its streams.
constexpr int kWorkers = static_cast<int>(PTCP_THREAD_DEFAULT_NUM);

TSharedPtr<Socket> udpSocket(uint16_t& port)
{
    TSharedPtr<Socket> s(new Socket(NATTraver::SockFamilyIPv4, NATTraver::SOCKET_TYPE_DGRAM));
    NATTraver::Address local("127.0.0.1", 0);
    s->bind(local);
    port = local.getPort();
    return s;
}

NATTraver::ConnectionInfo towards(uint16_t port)
{
    NATTraver::ConnectionInfo info{};
    std::snprintf(info.peerAddr, sizeof info.peerAddr, "127.0.0.1");
    info.peerPort = port;
    return info;
}

// A scripted end of the stream: every packet it receives is queued for the
// test, which answers as it likes.
class RawEnd : public IPtcpNotify {
public:
    explicit RawEnd(uint16_t& port) : m_socket(udpSocket(port)), m_ptcp(new CPtcp(this, kWorkers)) {}
    ~RawEnd() override
    {
        CPtcp* stream;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            stream = m_ptcp;
            m_ptcp = nullptr;
        }
        if (stream != nullptr) stream->close();  // waits for a callback in progress
    }
    // The device end dies: its stream goes without a word.
    void die()
    {
        CPtcp* stream;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            stream = m_ptcp;
            m_ptcp = nullptr;
        }
        if (stream != nullptr) stream->close();
    }
    CPtcp* stream() { return m_ptcp; }
    bool start(uint16_t peerPort, bool active)
    {
        int one = 1;
        m_ptcp->setsockopt(PtcpSockOptPacketMode, &one, sizeof one);
        if (m_ptcp->bind(m_socket->getHandle()) < 0) return false;
        return (active ? m_ptcp->connect("127.0.0.1", peerPort) : m_ptcp->listen("127.0.0.1", peerPort)) == 0;
    }
    bool connected() const { return m_connected; }
    void send(CPacket p)
    {
        ASSERT_TRUE(waitFor([&] { return m_ptcp->send(p) > 0; }));
    }
    // The next packet (of a type other than keep-alive unless asked).
    CPacket next(bool keepAlives = false, std::chrono::milliseconds timeout = 5000ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;) {
            if (!m_cv.wait_for(lock, timeout, [&] { return !m_packets.empty(); })) return CPacket();
            CPacket p = m_packets.front();
            m_packets.pop_front();
            if (keepAlives || readTouHeader(p.getBuffer()).type != TouKeepLive) return p;
        }
    }
    int keepAlives() const { return m_keepAlives; }

    void onConnect(int) override { m_connected = true; }
    void onException(int) override {}
    void onClose() override {}
    void onWriteEnable() override {}
    void onReadEnable() override
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (;;) {
            CPacket p;
            if (m_ptcp == nullptr || m_ptcp->recv(p) <= 0) break;
            if (p.size() >= kTouHeaderSize && readTouHeader(p.getBuffer()).type == TouKeepLive) ++m_keepAlives;
            m_packets.push_back(p);
            m_cv.notify_all();
        }
    }

private:
    TSharedPtr<Socket> m_socket;
    CPtcp* m_ptcp;
    std::atomic<bool> m_connected{false};
    std::atomic<int> m_keepAlives{0};
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<CPacket> m_packets;
};

// Calls the channels' heartbeat every 10 ms, as their owners do.
class Ticker {
public:
    explicit Ticker(std::vector<CProxyChannel*> channels) : m_channels(std::move(channels))
    {
        m_thread = std::thread([this] {
            while (m_running) {
                for (CProxyChannel* c : m_channels) c->heartbeat();
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~Ticker()
    {
        m_running = false;
        m_thread.join();
    }

private:
    std::vector<CProxyChannel*> m_channels;
    std::atomic<bool> m_running{true};
    std::thread m_thread;
};

// A TCP listener on 127.0.0.1 whose connections the test takes.
struct Listener {
    uint16_t port = 0;
    int fd = talvo::test::listenLoopback(port, 8);
    ~Listener() { ::close(fd); }
    int accept(int ms = 5000)
    {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, ms) <= 0) return -1;
        return ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
    }
};

// The phone's local connection: one end goes to the session, the test keeps
// the other.
struct LocalPair {
    int session = -1;
    int app = -1;
    LocalPair()
    {
        int sv[2];
        ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
        session = sv[0];
        app = sv[1];
        timeval tv{5, 0};
        ::setsockopt(app, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~LocalPair() { ::close(app); }
};

std::string answerLetters(const CPacket& p) { return std::string(reinterpret_cast<const char*>(p.getBuffer()) + 12, 4); }

// A phone end and a device end joined on 127.0.0.1.
struct ChannelPair {
    uint16_t phonePort = 0;
    uint16_t devicePort = 0;
    TSharedPtr<Socket> phoneSocket = udpSocket(phonePort);
    TSharedPtr<Socket> deviceSocket = udpSocket(devicePort);
    CProxyChannel phone{ProxyChannelModeClient, "127.0.0.1", 0, 0, kWorkers};
    CProxyChannel device{ProxyChannelModeServer, "127.0.0.1", 0, 0, kWorkers};

    bool connect()
    {
        return device.startConnect(towards(phonePort), deviceSocket) &&
               phone.startConnect(towards(devicePort), phoneSocket) && waitFor([&] {
                   return phone.getState() == ProxyChannelStateConnected &&
                          device.getState() == ProxyChannelStateConnected;
               });
    }
};

// One end of the given mode against a scripted raw end on 127.0.0.1; the
// phone's end connects, the device's end listens.
struct AgainstRawEnd {
    uint16_t rawPort = 0;
    uint16_t channelPort = 0;
    RawEnd raw{rawPort};
    TSharedPtr<Socket> socket = udpSocket(channelPort);
    CProxyChannel channel;

    explicit AgainstRawEnd(int mode) : channel(mode, "", 0, 0, kWorkers) {}
    bool connect()
    {
        const bool started = channel.mode() == ProxyChannelModeClient
                                 ? raw.start(channelPort, false) && channel.startConnect(towards(rawPort), socket)
                                 : channel.startConnect(towards(rawPort), socket) && raw.start(channelPort, true);
        return started && waitFor([&] { return channel.getState() == ProxyChannelStateConnected && raw.connected(); });
    }
};

}  // namespace

TEST(CProxyChannel, SessionsConnectToTheDeviceServiceAndCarryBothWays)
{
    ChannelPair pair;
    ASSERT_TRUE(pair.connect());
    Ticker ticker({&pair.phone, &pair.device});
    Listener service;
    LocalPair local;
    ASSERT_TRUE(pair.phone.createSession(local.session, "127.0.0.1", service.port));
    const int served = service.accept();
    ASSERT_GE(served, 0);
    ASSERT_TRUE(waitFor([&] { return pair.device.sessionCount() == 1 && pair.phone.sessionIds().size() == 1; }));
    EXPECT_EQ(pair.device.sessionIds(), pair.phone.sessionIds());
    const std::string up(300000, 'u');
    std::thread writer([&] { ::send(local.app, up.data(), up.size(), MSG_NOSIGNAL); });
    EXPECT_EQ(talvo::test::recvBytes(served, up.size()), up);
    writer.join();
    const std::string down = "answer from the device service";
    ASSERT_EQ(::send(served, down.data(), down.size(), MSG_NOSIGNAL), static_cast<ssize_t>(down.size()));
    EXPECT_EQ(talvo::test::recvBytes(local.app, down.size()), down);
    // The service ends the connection: "DISC" reaches the phone, whose local
    // connection ends too.
    ::close(served);
    EXPECT_EQ(talvo::test::recvBytes(local.app, 1), "");
    EXPECT_TRUE(waitFor([&] { return pair.phone.sessionCount() == 0 && pair.device.sessionCount() == 0; }));
}

TEST(CProxyChannel, ThePhoneEndingASessionClosesTheServiceConnection)
{
    ChannelPair pair;
    ASSERT_TRUE(pair.connect());
    Ticker ticker({&pair.phone, &pair.device});
    Listener service;
    auto* local = new LocalPair;
    ASSERT_TRUE(pair.phone.createSession(local->session, "127.0.0.1", service.port));
    const int served = service.accept();
    ASSERT_GE(served, 0);
    ASSERT_TRUE(waitFor([&] { return pair.device.sessionCount() == 1; }));
    ASSERT_EQ(::send(local->app, "x", 1, 0), 1);
    timeval tv{5, 0};
    ::setsockopt(served, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    EXPECT_EQ(talvo::test::recvBytes(served, 1), "x");
    delete local;  // the application closes its connection
    EXPECT_EQ(talvo::test::recvBytes(served, 1), "");
    EXPECT_TRUE(waitFor([&] { return pair.phone.sessionCount() == 0 && pair.device.sessionCount() == 0; }));
    ::close(served);
}

// The device's "DISC" comes after the last bytes of its connection. When the
// phone's application reads slowly, some of those bytes still wait in the
// session's queue as the "DISC" arrives: the application gets every one of
// them before its connection ends, and nothing that came after the "DISC".
TEST(CProxyChannel, DiscEndsTheConnectionAfterTheBytesStillQueued)
{
    AgainstRawEnd ends(ProxyChannelModeClient);
    ASSERT_TRUE(ends.connect());
    RawEnd& device = ends.raw;
    CProxyChannel& phone = ends.channel;
    // The slow reader's connection, and one whose byte shows how far the
    // phone has read the stream.
    LocalPair slow;
    LocalPair marker;
    ASSERT_TRUE(phone.createSession(slow.session, "127.0.0.1", 37777));
    ASSERT_TRUE(phone.createSession(marker.session, "127.0.0.1", 37778));
    uint32_t slowId = 0;
    uint32_t markerId = 0;
    for (int i = 0; i < 2; ++i) {
        CPacket open = device.next();
        ASSERT_EQ(open.size(), kTouSynSize);
        const uint32_t id = readTouHeader(open.getBuffer()).sessionId;
        (NATTraver::loadBE16(open.getBuffer() + 14) == 37777 ? slowId : markerId) = id;
        device.send(makeTouAnswer(id, TouStateConn));
    }
    ASSERT_NE(slowId, 0u);
    ASSERT_NE(markerId, 0u);
    // The slow connection's socket holds a few packets; the rest of 100 KiB
    // waits in the queue (well below its limit).
    const int small = 4096;
    ASSERT_EQ(::setsockopt(slow.session, SOL_SOCKET, SO_SNDBUF, &small, sizeof small), 0);
    constexpr unsigned kPayload = 1280;
    std::string data(80 * kPayload, '\0');
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 131 + (i >> 9));
    for (size_t at = 0; at < data.size(); at += kPayload) {
        device.send(makeTouPacket(TouData, slowId, data.data() + at, kPayload));
    }
    device.send(makeTouAnswer(slowId, TouStateDisconnect));
    device.send(makeTouPacket(TouData, slowId, "late", 4));
    device.send(makeTouPacket(TouData, markerId, "m", 1));
    ASSERT_EQ(talvo::test::recvBytes(marker.app, 1), "m");
    // The channel's passes go on while the application is away.
    for (int i = 0; i < 5; ++i) phone.heartbeat();
    // The application reads again; the passes write it the rest, then end
    // its connection.
    std::string got;
    bool ended = false;
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!ended && std::chrono::steady_clock::now() < deadline) {
        char buffer[65536];
        const ssize_t n = ::recv(slow.app, buffer, sizeof buffer, MSG_DONTWAIT);
        if (n > 0) {
            got.append(buffer, static_cast<size_t>(n));
        } else if (n == 0) {
            ended = true;
        } else {
            phone.heartbeat();
            std::this_thread::sleep_for(1ms);
        }
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(got.size(), data.size());
    EXPECT_TRUE(got == data);
    EXPECT_EQ(phone.sessionIds(), std::vector<uint32_t>{markerId});
}

// The device end answers each open: "CONN" once its service took the
// connection, "SINV" for an id in use, "DISC" for a host other than its own
// and for a connect that was refused (not "CONN" and a broken session).
TEST(CProxyChannel, DeviceEndAnswersEachOpen)
{
    AgainstRawEnd ends(ProxyChannelModeServer);
    ASSERT_TRUE(ends.connect());
    RawEnd& phone = ends.raw;
    CProxyChannel& device = ends.channel;
    Ticker ticker({&device});
    Listener service;
    uint16_t unusedPort = 0;
    {
        Listener gone;
        unusedPort = gone.port;
    }
    struct Row {
        uint32_t id;
        const char* address;
        uint16_t port;
        const char* answer;
    } rows[] = {
        {42, "127.0.0.1", service.port, "CONN"},
        {42, "127.0.0.1", service.port, "SINV"},
        {43, "198.18.7.7", service.port, "DISC"},
        {44, "127.0.0.1", unusedPort, "DISC"},
    };
    for (const Row& r : rows) {
        phone.send(makeTouSyn(r.id, r.address, r.port));
        CPacket answer = phone.next();
        ASSERT_TRUE(answer.valid()) << r.id;
        EXPECT_EQ(readTouHeader(answer.getBuffer()).sessionId, r.id);
        EXPECT_EQ(answerLetters(answer), r.answer) << r.id << " " << r.address;
    }
    const int served = service.accept();
    EXPECT_GE(served, 0);
    EXPECT_TRUE(waitFor([&] { return device.sessionIds() == std::vector<uint32_t>{42}; }));
    ::close(served);
}

// The device answers "SINV": the phone opens the same connection again under
// a new id (and says "DISC" for the old one), and data flows under the new id.
TEST(CProxyChannel, SinvMakesThePhoneRecreateTheSession)
{
    AgainstRawEnd ends(ProxyChannelModeClient);
    ASSERT_TRUE(ends.connect());
    RawEnd& device = ends.raw;
    CProxyChannel& phone = ends.channel;
    Ticker ticker({&phone});
    LocalPair local;
    ASSERT_TRUE(phone.createSession(local.session, "127.0.0.1", 37777));
    CPacket open1 = device.next();
    ASSERT_EQ(open1.size(), kTouSynSize);
    const uint32_t first = readTouHeader(open1.getBuffer()).sessionId;
    EXPECT_NE(first, 0u);
    EXPECT_EQ(NATTraver::loadBE16(open1.getBuffer() + 14), 37777);
    device.send(makeTouAnswer(first, TouStateSessionInvalid));
    // The old id's "DISC" and the new open, in either order.
    uint32_t second = 0;
    bool oldEnded = false;
    for (int i = 0; i < 2; ++i) {
        CPacket p = device.next();
        ASSERT_TRUE(p.valid());
        const TouHeader h = readTouHeader(p.getBuffer());
        if (h.type == TouSyn) {
            second = h.sessionId;
            EXPECT_EQ(NATTraver::loadBE16(p.getBuffer() + 14), 37777);
        } else {
            EXPECT_EQ(h.sessionId, first);
            EXPECT_EQ(answerLetters(p), "DISC");
            oldEnded = true;
        }
    }
    EXPECT_TRUE(oldEnded);
    ASSERT_NE(second, 0u);
    EXPECT_NE(second, first);
    device.send(makeTouAnswer(second, TouStateConn));
    ASSERT_TRUE(waitFor([&] { return phone.sessionIds() == std::vector<uint32_t>{second}; }));
    // The connection survived the swap: bytes flow under the new id.
    device.send(makeTouPacket(TouData, second, "ping", 4));
    EXPECT_EQ(talvo::test::recvBytes(local.app, 4), "ping");
    std::this_thread::sleep_for(50ms);  // the read job takes the session once it is up
    ASSERT_EQ(::send(local.app, "pong", 4, 0), 4);
    CPacket data = device.next();
    ASSERT_EQ(data.size(), 16u);
    EXPECT_EQ(readTouHeader(data.getBuffer()).sessionId, second);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.getBuffer()) + 12, 4), "pong");
}

TEST(CProxyChannel, MalformedPacketsAreDroppedAndCloseEndsTheStream)
{
    AgainstRawEnd ends(ProxyChannelModeClient);
    ASSERT_TRUE(ends.connect());
    RawEnd& device = ends.raw;
    CProxyChannel& phone = ends.channel;
    const uint8_t shortOne[5] = {0x10, 0, 0, 0, 0};
    CPacket tooShort(sizeof shortOne, 0);
    std::memcpy(tooShort.getBuffer(), shortOne, sizeof shortOne);
    device.send(tooShort);
    CPacket longKeepAlive = makeTouPacket(TouKeepLive, 0, "x", 1);  // 13 bytes
    device.send(longKeepAlive);
    CPacket unknown = makeTouPacket(TouKeepLive, 0);
    unknown.getBuffer()[0] = 0x15;
    device.send(unknown);
    CPacket wrongLength = makeTouPacket(TouData, 1, "abc", 3);
    NATTraver::storeBE16(wrongLength.getBuffer() + 2, 4);
    device.send(wrongLength);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(phone.getState(), ProxyChannelStateConnected);
    device.send(makeTouPacket(TouClose, 0));
    EXPECT_TRUE(waitFor([&] { return phone.getState() == ProxyChannelStateLost; }));
    EXPECT_FALSE(phone.longTimeTaskDeal(Infra::CTime::getCurrentMilliSecond()));
}

// Keep-alives every fifth pass; more than 30 s without a packet is a lost
// stream, but a gap of more than 60 s starts the silence anew.
TEST(CProxyChannel, KeepAliveAndSilence)
{
    AgainstRawEnd ends(ProxyChannelModeClient);
    ASSERT_TRUE(ends.connect());
    RawEnd& device = ends.raw;
    CProxyChannel& phone = ends.channel;
    uint64_t now = Infra::CTime::getCurrentMilliSecond();
    for (int pass = 0; pass < 11; ++pass) ASSERT_TRUE(phone.longTimeTaskDeal(now));
    EXPECT_TRUE(waitFor([&] { return device.keepAlives() == 3; }));
    CPacket keepAlive = device.next(true);
    ASSERT_TRUE(keepAlive.valid());
    EXPECT_EQ(keepAlive.size(), kTouHeaderSize);
    EXPECT_EQ(keepAlive.getBuffer()[0], 0x13);
    // A packet from the device moves the receive time.
    const uint64_t before = phone.lastReceiveTime();
    std::this_thread::sleep_for(20ms);
    device.send(makeTouPacket(TouKeepLive, 0));
    ASSERT_TRUE(waitFor([&] { return phone.lastReceiveTime() > before; }));
    now = phone.lastReceiveTime();
    EXPECT_TRUE(phone.longTimeTaskDeal(now + CProxyChannel::kKeepAliveLossMs));
    EXPECT_TRUE(phone.longTimeTaskDeal(now + 61000));
    EXPECT_EQ(phone.lastReceiveTime(), now + 61000);
    EXPECT_TRUE(phone.longTimeTaskDeal(now + 61000 + CProxyChannel::kKeepAliveLossMs));
    EXPECT_FALSE(phone.longTimeTaskDeal(now + 61001 + CProxyChannel::kKeepAliveLossMs));
    EXPECT_EQ(phone.getState(), ProxyChannelStateLost);
}

// A quiet stream is probed; a peer that answers stays, one that died is
// found within the keep-alive interval of its last answer, long before the
// 30-s silence limit.
TEST(CProxyChannel, DeadPeerIsFoundWithinTheKeepAliveInterval)
{
    AgainstRawEnd ends(ProxyChannelModeClient);
    ASSERT_TRUE(ends.connect());
    CProxyChannel& phone = ends.channel;
    auto pass = [&] { return phone.longTimeTaskDeal(Infra::CTime::getCurrentMilliSecond()); };
    ASSERT_TRUE(pass());  // the first keep-alive
    ASSERT_TRUE(waitFor([&] { return ends.raw.keepAlives() == 1; }));
    // Alive but quiet: the phone's keep-alives are acknowledged and the
    // channel stays.
    const auto quietEnd = std::chrono::steady_clock::now() + 1000ms;
    while (std::chrono::steady_clock::now() < quietEnd) {
        ASSERT_TRUE(pass());
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_GE(ends.raw.keepAlives(), 2);
    EXPECT_EQ(phone.getState(), ProxyChannelStateConnected);
    ends.raw.die();
    const auto died = std::chrono::steady_clock::now();
    while (pass()) {
        ASSERT_LT(std::chrono::steady_clock::now() - died, 9000ms);
        std::this_thread::sleep_for(100ms);
    }
    const auto took = std::chrono::steady_clock::now() - died;
    EXPECT_EQ(phone.getState(), ProxyChannelStateLost);
    // The next keep-alive goes unanswered for 5 s.
    EXPECT_GE(took, 4500ms);
    EXPECT_LT(took, 8000ms);
}

// A graceful stop: the close packet ends the phone's channel at once, and
// the sender learns when the phone has acknowledged it.
TEST(CProxyChannel, CloseMessageEndsThePeersChannel)
{
    ChannelPair pair;
    ASSERT_TRUE(pair.connect());
    pair.device.sendClose();
    EXPECT_TRUE(waitFor([&] { return pair.phone.getState() == ProxyChannelStateLost; }, 2000ms));
    EXPECT_TRUE(waitFor([&] { return pair.device.sendQueueEmpty(); }, 2000ms));
    EXPECT_FALSE(pair.phone.longTimeTaskDeal(Infra::CTime::getCurrentMilliSecond()));
}

// A graceful stop during a flow from the device: once the close is queued the
// device's channel reads its sessions no more, so the close is the stream's
// last packet. The phone, which drops its channel on the close (as the proxy
// client does), has then acknowledged everything the device sent, and the
// device's wait for that ends within a round trip, instead of waiting for
// acknowledgements of bytes sent after the close, which never come.
TEST(CProxyChannel, TheCloseIsTheLastPacketOfTheStream)
{
    uint16_t phonePort = 0;
    uint16_t devicePort = 0;
    TSharedPtr<Socket> phoneSocket = udpSocket(phonePort);
    TSharedPtr<Socket> deviceSocket = udpSocket(devicePort);
    auto phone = std::make_unique<CProxyChannel>(ProxyChannelModeClient, "127.0.0.1", 0, 0, kWorkers);
    CProxyChannel device(ProxyChannelModeServer, "127.0.0.1", 0, 0, kWorkers);
    ASSERT_TRUE(device.startConnect(towards(phonePort), deviceSocket));
    ASSERT_TRUE(phone->startConnect(towards(devicePort), phoneSocket));
    ASSERT_TRUE(waitFor([&] {
        return phone->getState() == ProxyChannelStateConnected && device.getState() == ProxyChannelStateConnected;
    }));
    auto ticker = std::make_unique<Ticker>(std::vector<CProxyChannel*>{phone.get(), &device});
    Listener service;
    LocalTcpPair local;
    ASSERT_TRUE(phone->createSession(local.session, "127.0.0.1", service.port));
    const int served = service.accept();
    ASSERT_GE(served, 0);
    // The device's service writes without a pause; the phone's app reads
    // until its connection ends.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        const std::string chunk(16384, 'v');
        while (writing) {
            if (::send(served, chunk.data(), chunk.size(), MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
                if (errno != EAGAIN && errno != EWOULDBLOCK) break;
                std::this_thread::sleep_for(1ms);
            }
        }
    });
    std::atomic<size_t> read{0};
    std::thread reader([&] {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(local.app, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            read += static_cast<size_t>(n);
        }
    });
    EXPECT_TRUE(waitFor([&] { return read.load() > (256u << 10); }));
    EXPECT_TRUE(waitFor([&] { return device.sendClose(); }, 2000ms));
    EXPECT_TRUE(waitFor([&] { return phone->getState() == ProxyChannelStateLost; }, 5000ms));
    ticker.reset();
    phone.reset();
    EXPECT_TRUE(waitFor([&] { return device.sendQueueEmpty(); }, 1500ms))
        << "the device waits for acknowledgements that never come";
    writing = false;
    writer.join();
    reader.join();
    ::close(served);
}

// The stream buffers come from the process-wide setting: a 1 MiB receive
// buffer is advertised with a window scale of 5 (the 16-bit field carries
// 32768 units of 32 bytes), and the peer's window follows.
TEST(CProxyChannel, StreamBuffersComeFromTheSetting)
{
    const ProxyStreamBuffers defaults = proxyStreamBuffers();
    EXPECT_EQ(defaults.receive, 524288);
    EXPECT_EQ(defaults.send, 524288);
    ASSERT_TRUE(setProxyStreamBuffers(ProxyStreamBuffers{1 << 20, 2 << 20}));
    {
        AgainstRawEnd ends(ProxyChannelModeClient);
        ASSERT_TRUE(ends.connect());
        CPhonyTcp& raw = *ends.raw.stream()->engine();
        EXPECT_EQ(PhonyTcpTestAccess::sndWndScale(raw), 5);
        // The socket's own receive buffer holds two windows (as far as the
        // system's cap allows; the system reports twice what it keeps).
        int rcvbuf = 0;
        socklen_t len = sizeof rcvbuf;
        ASSERT_EQ(::getsockopt(ends.socket->getHandle(), SOL_SOCKET, SO_RCVBUF, &rcvbuf, &len), 0);
        const long cap = std::atol(talvo::test::readFile("/proc/sys/net/core/rmem_max").c_str());
        EXPECT_GE(rcvbuf, std::min<long>(2l << 20, cap)) << cap;
        // The first window the raw end learns comes with the phone's first
        // acknowledgement.
        ends.raw.send(makeTouPacket(TouKeepLive, 0));
        EXPECT_TRUE(waitFor([&] { return PhonyTcpTestAccess::sndWnd(raw) == (1u << 20); }, 2000ms))
            << PhonyTcpTestAccess::sndWnd(raw);
    }
    ASSERT_TRUE(setProxyStreamBuffers(defaults));
}

// Sizes out of range are refused and leave the setting as it was.
TEST(CProxyChannel, StreamBufferSizesOutOfRangeAreRefused)
{
    const ProxyStreamBuffers before = proxyStreamBuffers();
    const struct {
        int receive, send;
    } cases[] = {{0, 65536}, {65536, 0}, {-1, 65536}, {4095, 65536}, {65536, (64 << 20) + 1}, {(64 << 20) + 1, 4096}};
    for (const auto& c : cases) {
        EXPECT_FALSE(setProxyStreamBuffers(ProxyStreamBuffers{c.receive, c.send})) << c.receive << " " << c.send;
        EXPECT_EQ(proxyStreamBuffers().receive, before.receive);
        EXPECT_EQ(proxyStreamBuffers().send, before.send);
    }
    EXPECT_TRUE(setProxyStreamBuffers(ProxyStreamBuffers{4096, 64 << 20}));
    EXPECT_TRUE(setProxyStreamBuffers(before));
}

// Against a device end without session windows, a local reader that falls
// behind holds the stream instead of losing its session: once its queue is
// full the phone takes no more packets (the stream's window closes and the
// device's service waits), and it takes them again as the reader catches
// up. A reader that pauses and one that reads at
// 1 MB/s each get the device service's whole pattern, then the end of the
// connection. Both begin once the stream is held (on a loaded machine the
// channel may carry less than 1 MB/s, and a reader that kept up would never
// fill its queue): the paced one then catches up slowly, the queue filling
// and draining again and again.
TEST(CProxyChannel, AFullQueueHoldsTheStreamUntilItsReaderCatchesUp)
{
    struct Reader {
        const char* name;
        size_t bytes;
        bool paced;  // 1 MB/s once the stream is held, else a pause of 1 s, then at full speed
    } readers[] = {{"pause", 3u << 20, false}, {"1 MB/s", 2u << 20, true}};
    for (const Reader& r : readers) {
        SCOPED_TRACE(r.name);
        ChannelPair pair;
        pair.device.setSessionWindow(0);
        ASSERT_TRUE(pair.connect());
        Ticker ticker({&pair.phone, &pair.device});
        Listener service;
        LocalTcpPair local;
        const int small = 65536;
        ::setsockopt(local.app, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        ASSERT_TRUE(pair.phone.createSession(local.session, "127.0.0.1", service.port));
        const int served = service.accept();
        ASSERT_GE(served, 0);
        std::string data(r.bytes, '\0');
        for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>((i * 2654435761u) >> 13);
        std::thread writer([&] {
            talvo::test::sendAll(served, data);
            ::close(served);
        });
        std::atomic<bool> held{false};
        std::atomic<bool> reading{true};
        std::thread watch([&] {
            while (reading) {
                if (pair.phone.holding()) held = true;
                std::this_thread::sleep_for(1ms);
            }
        });
        ReadEnd end;
        EXPECT_TRUE(waitFor([&] { return held.load(); }, 10000ms));
        if (r.paced) {
            const auto start = std::chrono::steady_clock::now();
            char buffer[16384];
            for (;;) {
                const auto due = start + std::chrono::microseconds(end.bytes.size());  // 1 byte per microsecond
                std::this_thread::sleep_until(due);
                const ssize_t n = ::recv(local.app, buffer, sizeof buffer, 0);
                if (n <= 0) {
                    end.error = n < 0 ? errno : 0;
                    break;
                }
                end.bytes.append(buffer, static_cast<size_t>(n));
            }
        } else {
            std::this_thread::sleep_for(1000ms);
            end = readToEnd(local.app);
        }
        reading = false;
        watch.join();
        writer.join();
        EXPECT_TRUE(held.load());
        EXPECT_EQ(end.error, 0);
        EXPECT_EQ(end.bytes.size(), data.size());
        EXPECT_TRUE(end.bytes == data);
        EXPECT_FALSE(pair.phone.holding());
    }
}

// Two connections on one channel, both ends speaking session windows: the
// reader of one takes nothing, and only its own session waits (its device
// service blocked once the window and the buffers are full); the other's
// whole pattern comes meanwhile, and the stream is never held. The stalled
// reader then gets its whole pattern too. A device end without windows
// holds the whole stream instead (the test before).
TEST(CProxyChannel, AStalledConnectionHoldsOnlyItself)
{
    ChannelPair pair;
    ASSERT_TRUE(pair.connect());
    Ticker ticker({&pair.phone, &pair.device});
    Listener service;
    LocalTcpPair stalled;
    LocalTcpPair healthy;
    constexpr size_t kStalledBytes = 16u << 20;
    constexpr size_t kHealthyBytes = 8u << 20;
    const auto pattern = [](size_t n, unsigned seed) {
        std::string s(n, '\0');
        for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>(((i + seed) * 2654435761u) >> 13);
        return s;
    };
    const std::string stalledData = pattern(kStalledBytes, 1);
    const std::string healthyData = pattern(kHealthyBytes, 2);
    ASSERT_TRUE(pair.phone.createSession(stalled.session, "127.0.0.1", service.port));
    const int servedStalled = service.accept();
    ASSERT_GE(servedStalled, 0);
    ASSERT_TRUE(pair.phone.createSession(healthy.session, "127.0.0.1", service.port));
    const int servedHealthy = service.accept();
    ASSERT_GE(servedHealthy, 0);
    std::atomic<bool> stalledWritten{false};
    std::thread writeStalled([&] {
        talvo::test::sendAll(servedStalled, stalledData);
        stalledWritten = true;
        ::close(servedStalled);
    });
    // The stalled session's window fills first.
    ASSERT_TRUE(waitFor([&] { return !pair.phone.sessionIds().empty(); }));
    std::this_thread::sleep_for(500ms);
    std::thread writeHealthy([&] {
        talvo::test::sendAll(servedHealthy, healthyData);
        ::close(servedHealthy);
    });
    std::atomic<bool> held{false};
    std::atomic<bool> watching{true};
    std::thread watch([&] {
        while (watching) {
            if (pair.phone.holding()) held = true;
            std::this_thread::sleep_for(1ms);
        }
    });
    const ReadEnd healthyEnd = readToEnd(healthy.app);
    EXPECT_EQ(healthyEnd.error, 0);
    EXPECT_EQ(healthyEnd.bytes.size(), kHealthyBytes);
    EXPECT_TRUE(healthyEnd.bytes == healthyData);
    // The stalled reader's service still waits: its data was held back at
    // the device end, not piled up at the phone's.
    EXPECT_FALSE(stalledWritten.load());
    const ReadEnd stalledEnd = readToEnd(stalled.app);
    watching = false;
    watch.join();
    writeHealthy.join();
    writeStalled.join();
    EXPECT_EQ(stalledEnd.error, 0);
    EXPECT_EQ(stalledEnd.bytes.size(), kStalledBytes);
    EXPECT_TRUE(stalledEnd.bytes == stalledData);
    EXPECT_FALSE(held.load()) << "the stream was held";
}

// The end of a channel reaches its local connections as the peer ended it: a
// close packet ends them after their bytes, a peer lost without one (the
// keep-alive or the unanswered bytes found it gone) resets them, so that the
// reader sees an error, not the end of a complete stream.
TEST(CProxyChannel, ALostPeerResetsTheLocalConnections)
{
    for (const bool lost : {false, true}) {
        SCOPED_TRACE(lost ? "lost" : "closed");
        auto ends = std::make_unique<AgainstRawEnd>(ProxyChannelModeClient);
        ASSERT_TRUE(ends->connect());
        LocalTcpPair local;
        ASSERT_TRUE(ends->channel.createSession(local.session, "127.0.0.1", 37777));
        CPacket open = ends->raw.next();
        ASSERT_EQ(open.size(), kTouSynSize);
        const uint32_t id = readTouHeader(open.getBuffer()).sessionId;
        ends->raw.send(makeTouAnswer(id, TouStateConn));
        const std::string before = "the bytes before the end";
        ends->raw.send(makeTouPacket(TouData, id, before.data(), static_cast<unsigned>(before.size())));
        ASSERT_EQ(talvo::test::recvBytes(local.app, before.size()), before);
        if (lost) {
            ends->raw.die();
            ends->channel.setState(ProxyChannelStateLost);
        } else {
            ends->raw.send(makeTouPacket(TouClose, 0));
            ASSERT_TRUE(waitFor([&] { return ends->channel.getState() == ProxyChannelStateLost; }));
        }
        ends.reset();
        const ReadEnd end = readToEnd(local.app);
        EXPECT_EQ(end.bytes, "");
        EXPECT_EQ(end.error, lost ? ECONNRESET : 0);
    }
}

// The channels' read jobs run on the process's "ProxyChannel Thread"
// workers; every caller asks for one.
TEST(CProxyThreadPool, WorkersAreProxyChannelThreads)
{
    CProxyThreadPool* pool = CProxyThreadPool::instance(1);
    ASSERT_EQ(CProxyThreadPool::instance(3), pool);
    ASSERT_GE(pool->size(), 1u);
    EXPECT_NE(dynamic_cast<CProxySingleThread*>(pool->thread(0)), nullptr);
    EXPECT_STREQ(pool->thread(0)->getThreadName(), "ProxyChannel Thread");
    EXPECT_EQ(pool->thread(pool->size()), nullptr);
}

}  // namespace Tou
}  // namespace Talvo
