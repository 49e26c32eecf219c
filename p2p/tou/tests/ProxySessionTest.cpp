// The proxy channel's framing and one session's write queue, with the
// session's local socket one end of a socket pair.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/Infra3/Time.h"
#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/tou/Proxy/ProxyChannel.h"
#include "p2p/tou/tests/LocalTcpPair.h"

namespace Talvo {
namespace Tou {
namespace {

using Memory::CPacket;

std::string bytesOf(const CPacket& p) { return std::string(reinterpret_cast<const char*>(p.getBuffer()), p.size()); }

// Stands in for the channel: records what the session sends.
struct Sink {
    std::vector<CPacket> packets;
    int freeSpace = 1 << 20;
    int acceptBatch = -1;  // packets a batch send takes (-1: all)

    int sendData(CPacket& p)
    {
        packets.push_back(p);
        return static_cast<int>(p.size());
    }
    int queryBuf() { return freeSpace; }
    int writev(CPacket* p, int& count)
    {
        if (acceptBatch >= 0 && acceptBatch < count) count = acceptBatch;
        int bytes = 0;
        for (int i = 0; i < count; ++i) {
            packets.push_back(p[i]);
            bytes += static_cast<int>(p[i].size());
        }
        return bytes;
    }
    // Payload bytes of the data packets, in order.
    std::string payload() const
    {
        std::string out;
        for (const CPacket& p : packets) {
            const TouHeader h = readTouHeader(p.getBuffer());
            if (h.type == TouData) out.append(reinterpret_cast<const char*>(p.getBuffer()) + kTouHeaderSize, h.length);
        }
        return out;
    }
};

CPacket dataPacket(const std::string& payload) { return makeTouPacket(TouData, 0x01020304, payload.data(), payload.size()); }

std::string pattern(size_t n, unsigned seed)
{
    std::string s(n, '\0');
    uint32_t x = seed;
    for (char& c : s) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

// A session in state 6 whose local socket is one end of a socket pair (or of
// a TCP connection on 127.0.0.1); the test plays the application on the
// other end.
struct PairedSession {
    Sink sink;
    int app = -1;
    std::unique_ptr<CProxySession> session;

    explicit PairedSession(int mtu = 0, bool tcp = false)
    {
        int sv[2] = {-1, -1};
        if (tcp) {
            LocalTcpPair pair;
            sv[0] = pair.session;
            sv[1] = ::dup(pair.app);
        } else {
            EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv), 0);
        }
        app = sv[1];
        session = std::make_unique<CProxySession>(0x01020304, makeSessionHandler(&sink), "127.0.0.1", 37777, mtu);
        session->setSessionFd(sv[0]);
        session->setState(SessionStateConnSuccess);
    }
    ~PairedSession()
    {
        session.reset();
        ::close(app);
    }
    // Queues packets the application does not read until the queue passes
    // its limit; the bytes sent.
    std::string fillQueue()
    {
        std::string sent;
        for (unsigned i = 0; !session->queueFull() && i < 4096; ++i) {
            const size_t before = session->queuedBytes();
            EXPECT_LE(before, CTcpPacketBuffer::kLimit);
            const std::string chunk = pattern(8192, i);
            CPacket p = dataPacket(chunk);
            session->onData(p);
            sent += chunk;
        }
        return sent;
    }
    // Reads what the application end has, without waiting.
    std::string drainApp()
    {
        std::string out;
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(app, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n <= 0) break;
            out.append(buffer, static_cast<size_t>(n));
        }
        return out;
    }
};

}  // namespace

TEST(TouPacket, BytesOfEveryKind)
{
    const uint8_t data[] = {0xAA, 0xBB, 0xCC};
    EXPECT_EQ(bytesOf(makeTouPacket(TouData, 0x11223344, data, 3)),
              std::string("\x10\x00\x00\x03\x11\x22\x33\x44\x00\x00\x00\x00\xAA\xBB\xCC", 15));
    EXPECT_EQ(bytesOf(makeTouSyn(7, "127.0.0.1", 37777)),
              std::string("\x11\x00\x00\x00\x00\x00\x00\x07\x00\x00\x00\x00\x00\x00\x93\x91\x7F\x00\x00\x01", 20));
    EXPECT_FALSE(makeTouSyn(7, "localhost", 80).valid());
    EXPECT_EQ(bytesOf(makeTouAnswer(9, TouStateConn)), std::string("\x12\x00\x00\x00\x00\x00\x00\x09\0\0\0\0CONN", 16));
    EXPECT_EQ(bytesOf(makeTouAnswer(9, TouStateSessionInvalid)).substr(12), "SINV");
    EXPECT_EQ(bytesOf(makeTouAnswer(9, TouStateDisconnect)).substr(12), "DISC");
    EXPECT_EQ(bytesOf(makeTouPacket(TouKeepLive, 0)), std::string("\x13\0\0\0\0\0\0\0\0\0\0\0", 12));
}

TEST(TouPacket, ExpectedLengths)
{
    struct Row {
        uint8_t first;
        uint16_t lengthField;
        int expected;
    } rows[] = {
        {0x10, 0, 12}, {0x10, 1280, 1292}, {0x11, 0, 20}, {0x12, 0, 16}, {0x13, 0, 12},
        {0x14, 0, 12}, {0x15, 0, -1},      {0xF3, 0, 12},  // only the low nibble counts
    };
    for (const Row& r : rows) {
        uint8_t header[kTouHeaderSize] = {r.first};
        NATTraver::storeBE16(header + 2, r.lengthField);
        EXPECT_EQ(expectedTouLength(readTouHeader(header)), r.expected) << std::hex << int(r.first);
    }
}

TEST(CProxySession, ReadCutsIntoPacketsOfTheMtuWithinTheFreeSpace)
{
    PairedSession s;
    // 131072 bytes of room: 101 whole packets of 1292 bytes, then 568 payload
    // bytes after one more header.
    s.sink.freeSpace = 131072;
    const std::string data = pattern(200000, 3);
    ASSERT_EQ(::send(s.app, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
    bool blocked = false;
    // One pass with a fixed room: the first receive asks for 101 x 1280 + 568.
    s.sink.freeSpace = 131072;
    ASSERT_TRUE(s.session->read(blocked));
    ASSERT_GE(s.sink.packets.size(), 102u);
    for (size_t i = 0; i < 101; ++i) EXPECT_EQ(s.sink.packets[i].size(), 1292u);
    EXPECT_EQ(s.sink.packets[101].size(), 12u + 568u);
    EXPECT_EQ(readTouHeader(s.sink.packets[0].getBuffer()).sessionId, 0x01020304u);
    EXPECT_TRUE(s.sink.payload() == data.substr(0, s.sink.payload().size()));
}

TEST(CProxySession, TooLittleRoomMeansBlocked)
{
    PairedSession s;
    ASSERT_EQ(::send(s.app, "hello", 5, 0), 5);
    s.sink.freeSpace = 12 + 639;  // less than half an MTU after the header
    bool blocked = false;
    ASSERT_TRUE(s.session->read(blocked));
    EXPECT_TRUE(blocked);
    EXPECT_TRUE(s.sink.packets.empty());
    s.sink.freeSpace = 12 + 640;
    blocked = false;
    ASSERT_TRUE(s.session->read(blocked));
    EXPECT_FALSE(blocked);
    EXPECT_EQ(s.sink.payload(), "hello");
}

// A batch the stream takes only in part keeps its rest for the next read,
// ahead of newer bytes: nothing is lost or reordered.
TEST(CProxySession, PartOfABatchWaitsForTheNextRead)
{
    PairedSession s(1000);
    const std::string data = pattern(5000, 4);
    ASSERT_EQ(::send(s.app, data.data(), data.size(), 0), 5000);
    s.sink.acceptBatch = 2;
    bool blocked = false;
    ASSERT_TRUE(s.session->read(blocked));
    EXPECT_TRUE(blocked);
    EXPECT_EQ(s.sink.packets.size(), 2u);
    const std::string more = pattern(700, 5);
    ASSERT_EQ(::send(s.app, more.data(), more.size(), 0), 700);
    s.sink.acceptBatch = -1;
    blocked = false;
    ASSERT_TRUE(s.session->read(blocked));
    ASSERT_TRUE(s.session->read(blocked));
    EXPECT_TRUE(s.sink.payload() == data + more);
}

// The queue's counter falls as the local socket takes its bytes: a long-lived
// session whose reader pauses now and then stays up however much has passed
// through the queue, and the queued tail is written without waiting for more
// packets from the stream.
TEST(CProxySession, QueueDrainsAndItsCounterFalls)
{
    PairedSession s;
    std::string sent;
    std::string received;
    size_t lifetimeQueued = 0;
    for (int cycle = 0; cycle < 6; ++cycle) {
        // Fill the socket, then queue about 128 KiB behind it.
        size_t queuedThisCycle = 0;
        for (int i = 0; queuedThisCycle < 128 * 1024; ++i) {
            const std::string chunk = pattern(16384, static_cast<unsigned>(cycle * 1000 + i));
            CPacket p = dataPacket(chunk);
            const size_t before = s.session->queuedBytes();
            s.session->onData(p);
            sent += chunk;
            ASSERT_EQ(s.session->getState(), SessionStateConnSuccess) << "cycle " << cycle;
            if (s.session->queuedBytes() > before) queuedThisCycle += s.session->queuedBytes() - before;
        }
        lifetimeQueued += queuedThisCycle;
        // The reader catches up; the heartbeat writes the tail.
        for (int i = 0; i < 1000 && (s.session->queuedBytes() > 0 || received.size() < sent.size()); ++i) {
            received += s.drainApp();
            s.session->heartbeat();
        }
        ASSERT_EQ(s.session->queuedBytes(), 0u);
    }
    received += s.drainApp();
    EXPECT_GT(lifetimeQueued, CTcpPacketBuffer::kLimit * 2);
    EXPECT_EQ(s.session->getState(), SessionStateConnSuccess);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

// A reader that stops: past 256 KiB the queue says it is full (the channel
// then stops taking packets from the stream) but keeps every byte and the
// session stays up; once the reader takes them the queue drains, and the
// channel may take packets again below half the limit.
TEST(CProxySession, AFullQueueKeepsEveryByteForTheReader)
{
    PairedSession s;
    std::string sent = s.fillQueue();
    ASSERT_TRUE(s.session->queueFull());
    EXPECT_GT(s.session->queuedBytes(), CTcpPacketBuffer::kLimit);
    EXPECT_FALSE(s.session->canResume());
    EXPECT_EQ(s.session->getState(), SessionStateConnSuccess);
    // Packets that were on their way when the queue filled are kept too.
    const std::string late = pattern(1280, 9999);
    CPacket p = dataPacket(late);
    s.session->onData(p);
    sent += late;
    std::string received;
    bool resumedBelowHalf = false;
    for (int i = 0; i < 2000 && received.size() < sent.size(); ++i) {
        received += s.drainApp();
        s.session->heartbeat();
        if (!resumedBelowHalf && s.session->canResume()) {
            resumedBelowHalf = true;
            EXPECT_LT(s.session->queuedBytes(), CTcpPacketBuffer::kResume);
        }
    }
    EXPECT_TRUE(resumedBelowHalf);
    EXPECT_EQ(s.session->getState(), SessionStateConnSuccess);
    EXPECT_EQ(received.size(), sent.size());
    EXPECT_TRUE(received == sent);
}

// A reader that takes nothing of its queue for the stall limit is gone: the
// session resets the connection (the application reads what its socket
// held, then an error, not an end of stream). One that took a little within
// the limit stays.
TEST(CProxySession, AReaderStalledForTheLimitGetsAReset)
{
    PairedSession s(0, true);
    s.fillQueue();
    const uint64_t filled = Infra::CTime::getCurrentMilliSecond();
    s.session->heartbeat(filled + CProxySession::kReaderStallMs - 1000);
    ASSERT_EQ(s.session->getState(), SessionStateConnSuccess);
    // The reader takes a little: the limit counts from then.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const size_t queued = s.session->queuedBytes();
    char buffer[65536];
    for (int i = 0; i < 100 && s.session->queuedBytes() == queued; ++i) {
        ASSERT_GT(::recv(s.app, buffer, sizeof buffer, 0), 0);
        s.session->flushQueue();
    }
    ASSERT_LT(s.session->queuedBytes(), queued);
    const uint64_t took = Infra::CTime::getCurrentMilliSecond();
    s.session->heartbeat(filled + CProxySession::kReaderStallMs + 50);
    ASSERT_EQ(s.session->getState(), SessionStateConnSuccess);
    ASSERT_GT(s.session->queuedBytes(), 0u);
    s.session->heartbeat(took + CProxySession::kReaderStallMs);
    EXPECT_EQ(s.session->getState(), SessionStateDisConnect);
    EXPECT_EQ(s.session->queuedBytes(), 0u);
    s.session.reset();
    const ReadEnd end = readToEnd(s.app);
    EXPECT_EQ(end.error, ECONNRESET);
}

TEST(CProxySession, AnswersMoveTheState)
{
    struct Row {
        int from;
        TouState answer;
        int to;
    } rows[] = {
        {SessionStateInit, TouStateConn, kSessionStateConnAcked},
        {SessionStateInit, TouStateSessionInvalid, SessionStateConnRepeatId},
        {SessionStateInit, TouStateDisconnect, SessionStateDisConnect},
        {SessionStateConnSuccess, TouStateDisconnect, SessionStateDisConnect},
        // A late "CONN" does not bring an ended session back, nor does a
        // "SINV" re-open a connected one.
        {SessionStateDisConnect, TouStateConn, SessionStateDisConnect},
        {SessionStateConnSuccess, TouStateSessionInvalid, SessionStateConnSuccess},
    };
    for (const Row& r : rows) {
        PairedSession s;
        s.session->setState(r.from);
        CPacket answer = makeTouAnswer(0x01020304, r.answer);
        s.session->onData(answer);
        EXPECT_EQ(s.session->getState(), r.to) << r.from << " " << r.answer;
    }
    // Letters that are none of the three change nothing.
    PairedSession s;
    s.session->setState(SessionStateInit);
    CPacket odd = makeTouPacket(TouConnAck, 0x01020304, "WHAT", 4);
    s.session->onData(odd);
    EXPECT_EQ(s.session->getState(), SessionStateInit);
}

// "DISC" comes after the peer's last bytes: those still queued for the
// local socket are written first, and the session ends once they are
// (an application that goes away meanwhile ends it at once). Data after the
// "DISC" is not written.
TEST(CProxySession, DiscEndsTheSessionAfterItsQueuedBytes)
{
    for (const bool appLeaves : {false, true}) {
        SCOPED_TRACE(appLeaves ? "the application leaves" : "the application reads");
        PairedSession s;
        std::string sent;
        for (unsigned i = 0; s.session->queuedBytes() == 0; ++i) {
            const std::string chunk = pattern(16384, i);
            CPacket p = dataPacket(chunk);
            s.session->onData(p);
            sent += chunk;
        }
        CPacket disc = makeTouAnswer(0x01020304, TouStateDisconnect);
        s.session->onData(disc);
        EXPECT_NE(s.session->getState(), SessionStateDisConnect);
        const size_t queued = s.session->queuedBytes();
        EXPECT_GT(queued, 0u);
        CPacket late = dataPacket("late");
        s.session->onData(late);
        EXPECT_EQ(s.session->queuedBytes(), queued);
        std::string received;
        if (appLeaves) ::shutdown(s.app, SHUT_RDWR);
        for (int i = 0; i < 1000 && s.session->getState() != SessionStateDisConnect; ++i) {
            if (!appLeaves) received += s.drainApp();
            s.session->heartbeat();
        }
        EXPECT_EQ(s.session->getState(), SessionStateDisConnect);
        if (appLeaves) continue;
        received += s.drainApp();
        EXPECT_EQ(received.size(), sent.size());
        EXPECT_TRUE(received == sent);
        // The application's connection ends with the session.
        s.session.reset();
        char byte;
        EXPECT_EQ(::recv(s.app, &byte, 1, 0), 0);
    }
}

TEST(CProxySession, HeartbeatPromotesAndTheEndSaysDisc)
{
    PairedSession s;
    s.session->setState(kSessionStateConnAcked);
    s.session->heartbeat();
    EXPECT_EQ(s.session->getState(), SessionStateConnSuccess);
    // The end of a session says "DISC" for its id.
    s.sink.packets.clear();
    s.session.reset();
    ASSERT_EQ(s.sink.packets.size(), 1u);
    EXPECT_EQ(bytesOf(s.sink.packets[0]).substr(4), std::string("\x01\x02\x03\x04\0\0\0\0DISC", 12));
}

// Session windows. The peer's "CONN" grants 64 KiB: what the session sends
// stays within it (the rest waits, without counting as blocked) until the
// peer reports more taken; this end tells its own grant at the next
// heartbeat, and what its application took each time an eighth of that
// grant was. A peer whose "CONN" grants nothing speaks no windows: nothing
// limits what is sent, and it never gets a report.
TEST(CProxySession, TheWindowBoundsWhatIsSentAndWhatIsTakenIsReported)
{
    constexpr uint32_t kId = 0x01020304;
    const auto reports = [](const Sink& sink) {
        std::vector<TouHeader> out;
        for (const CPacket& p : sink.packets) {
            const TouHeader h = readTouHeader(p.getBuffer());
            if (h.type == TouData && h.length == 0) out.push_back(h);
        }
        return out;
    };
    for (const unsigned grantKiB : {64u, 0u}) {
        SCOPED_TRACE(grantKiB);
        PairedSession s;
        s.session->setWindow(512u << 10);
        s.session->setState(SessionStateInit);
        CPacket conn = makeTouAnswer(kId, TouStateConn);
        NATTraver::storeBE16(conn.getBuffer() + 8, static_cast<uint16_t>(grantKiB));
        s.session->onData(conn);
        s.session->heartbeat();
        ASSERT_EQ(s.session->getState(), SessionStateConnSuccess);
        EXPECT_EQ(s.session->peerWindow(), grantKiB << 10);
        std::vector<TouHeader> told = reports(s.sink);
        ASSERT_EQ(told.size(), grantKiB > 0 ? 1u : 0u);
        if (grantKiB > 0) {
            EXPECT_EQ(told[0].windowKiB, 512u);
            EXPECT_EQ(told[0].consumedKiB, 0u);
            EXPECT_EQ(s.sink.packets.back().size(), kTouHeaderSize);
        }
        s.sink.packets.clear();

        const std::string data = pattern(150000, 7);
        ASSERT_EQ(::send(s.app, data.data(), data.size(), 0), static_cast<ssize_t>(data.size()));
        bool blocked = false;
        ASSERT_TRUE(s.session->read(blocked));
        ASSERT_TRUE(s.session->read(blocked));
        EXPECT_FALSE(blocked);
        EXPECT_EQ(s.sink.payload().size(), grantKiB > 0 ? 65536u : data.size());
        if (grantKiB > 0) {
            CPacket taken = makeTouWindowReport(kId, grantKiB, 32);
            s.session->onData(taken);
            ASSERT_TRUE(s.session->read(blocked));
            EXPECT_EQ(s.sink.payload().size(), 98304u);
        }
        EXPECT_TRUE(s.sink.payload() == data.substr(0, s.sink.payload().size()));

        // The application takes 60 KiB, then 10 KiB more.
        s.sink.packets.clear();
        std::string delivered;
        const auto deliver = [&](size_t bytes, unsigned seed) {
            const std::string chunk = pattern(bytes, seed);
            for (size_t at = 0; at < chunk.size(); at += 1280) {
                CPacket p = dataPacket(chunk.substr(at, 1280));
                s.session->onData(p);
            }
            delivered += s.drainApp();
            s.session->heartbeat();
        };
        deliver(60 << 10, 8);
        EXPECT_TRUE(reports(s.sink).empty()) << "a report before an eighth of the window was taken";
        deliver(10 << 10, 9);
        told = reports(s.sink);
        ASSERT_EQ(told.size(), grantKiB > 0 ? 1u : 0u);
        if (grantKiB > 0) {
            EXPECT_EQ(told[0].windowKiB, 512u);
            // As soon as the packet that made it 64 KiB or more was written
            // (52 of 1280 bytes: 65 KiB).
            EXPECT_EQ(told[0].consumedKiB, 65u);
        }
        EXPECT_EQ(delivered.size(), 70u << 10);
    }
}

// Past the 5-s connect limit every session not carrying data times out
// (one "DISC", state 4), one that has already ended before the channel
// removes it included; a connected one, or one whose "CONN" came, does not.
TEST(CProxySession, PastTheConnectLimitASessionNotConnectedTimesOut)
{
    struct Row {
        int state;
        bool timesOut;
    } rows[] = {
        {SessionStateInit, true},           {SessionStateConn, true},
        {SessionStateDisConnect, true},     {SessionStateConnRepeatId, true},
        {SessionStateConnFail, true},       {SessionStateConnTimeout, true},
        {SessionStateConnSuccess, false},   {kSessionStateConnAcked, false},
    };
    auto after = [](const Row& r) {
        if (r.timesOut) return static_cast<int>(SessionStateConnTimeout);
        return r.state == kSessionStateConnAcked ? static_cast<int>(SessionStateConnSuccess) : r.state;
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.state);
        PairedSession s;
        s.session->setState(r.state);
        s.sink.packets.clear();
        s.session->heartbeat(Infra::CTime::getCurrentMilliSecond() + CProxySession::kConnectTimeoutMs + 1000);
        EXPECT_EQ(s.session->getState(), after(r));
        EXPECT_EQ(s.sink.packets.size(), r.timesOut ? 1u : 0u);
        s.session.reset();
        size_t discs = 0;
        for (const CPacket& p : s.sink.packets) discs += bytesOf(p).substr(12) == "DISC";
        EXPECT_EQ(discs, r.timesOut ? 2u : 1u) << "DISC packets in all";
    }
}

}  // namespace Tou
}  // namespace Talvo
