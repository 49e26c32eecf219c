#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <deque>
#include <string>
#include <thread>
#include <vector>

#include "base/Infra3/PrintLog.h"
#include "p2p/tou/tests/PtcpTestUtil.h"
#include "tools/testsupport/TestSupport.h"

using namespace Talvo::Tou;
using namespace Talvo::Tou::test;
using Access = PhonyTcpTestAccess;
using Talvo::Memory::CPacket;

namespace {

// A packet of len bytes whose content tells its number.
std::string numbered(size_t n, size_t len)
{
    std::string s(len, '\0');
    for (size_t i = 0; i < len; ++i) s[i] = static_cast<char>((n * 131 + i * 7) & 0xFF);
    return s;
}

// Queues packets as room allows while running the pipe; true when every
// packet arrived, in order and whole.
bool transfer(EnginePipe& pipe, const std::vector<std::string>& packets, uint32_t maxMs = 900000)
{
    size_t next = 0;
    const bool done = pipe.runUntil(
        [&] {
            while (next < packets.size()) {
                CPacket p = makePacket(packets[next]);
                if (pipe.a().tcp().send(p) < 0) break;
                ++next;
            }
            return pipe.b().received.size() >= packets.size();
        },
        maxMs);
    return done && pipe.b().received == packets;
}

std::vector<std::string> randomPackets(uint64_t seed, size_t count, size_t maxLen)
{
    SeededRandom r(seed);
    std::vector<std::string> out;
    for (size_t i = 0; i < count; ++i) out.push_back(numbered(i, 1 + r.below(static_cast<uint32_t>(maxLen))));
    return out;
}

}  // namespace

// The two connect messages and one further segment from the active side open
// the stream; the 4 control bytes of each side are acknowledged but never
// reach a receive queue.
TEST(PhonyTcp, HandshakeOpensBothEnds)
{
    EnginePipe pipe;
    ASSERT_EQ(pipe.a().tcp().connect(), 0);
    EXPECT_EQ(pipe.a().tcp().getState(), TCP_SYN_SENT);
    ASSERT_EQ(pipe.a().written.size(), 1u);
    const Datagram& syn = pipe.a().written[0];
    EXPECT_EQ(syn.flags(), PtcpFlagControl);
    EXPECT_EQ(syn.seq(), 0u);
    EXPECT_EQ(std::vector<uint8_t>(syn.bytes.begin() + kPtcpHeaderSize, syn.bytes.end()),
              (std::vector<uint8_t>{0, 3, 1, 0}));
    EXPECT_EQ(std::string(syn.bytes.begin(), syn.bytes.begin() + 4), "PTCP");

    pipe.deliver();
    EXPECT_EQ(pipe.b().tcp().getState(), TCP_SYN_RECEIVED);
    pipe.deliver();
    EXPECT_EQ(pipe.a().tcp().getState(), TCP_ESTABLISHED);
    EXPECT_EQ(pipe.a().opened, 1);
    EXPECT_EQ(pipe.b().tcp().getState(), TCP_SYN_RECEIVED);
    ASSERT_TRUE(pipe.open());
    EXPECT_EQ(pipe.a().written.size(), 2u);  // connect message, then its acknowledgement
    EXPECT_EQ(pipe.b().written.size(), 1u);
    EXPECT_EQ(pipe.b().opened, 1);
    for (PipeEnd* e : {&pipe.a(), &pipe.b()}) {
        EXPECT_EQ(Access::mss(e->tcp()), 1428u);
        EXPECT_EQ(Access::rcvNxt(e->tcp()), 4u);
        EXPECT_EQ(Access::sndUna(e->tcp()), 4u);
        CPacket p;
        EXPECT_EQ(e->tcp().recv(p), -1);
        EXPECT_EQ(e->tcp().getError(), EWOULDBLOCK);
    }
}

// Packets of every size come out exactly as they went in, whatever the pipe
// loses, reorders or repeats.
TEST(PhonyTcp, PacketsArriveWholeAndInOrderOverALossyPipe)
{
    struct Case {
        double loss, reorder, duplicate;
        uint64_t seed;
    };
    const Case cases[] = {
        {0, 0, 0, 1}, {0.05, 0, 0, 2}, {0, 0.3, 0, 3}, {0, 0, 0.2, 4}, {0.03, 0.2, 0.05, 5}, {0.2, 0.2, 0.1, 6},
    };
    for (const Case& c : cases) {
        PipeOptions o;
        o.seed = c.seed;
        o.loss = c.loss;
        o.reorder = c.reorder;
        o.duplicate = c.duplicate;
        EnginePipe pipe(o);
        ASSERT_TRUE(pipe.open()) << c.seed;
        const std::vector<std::string> packets = randomPackets(c.seed, 600, 1400);
        EXPECT_TRUE(transfer(pipe, packets)) << "seed " << c.seed << ": " << pipe.b().received.size() << " of "
                                             << packets.size();
        EXPECT_EQ(pipe.a().closed + pipe.b().closed, 0) << c.seed;
    }
}

// Segments 3 and 5 of 1..5 arrive, 2 and 4 are lost: the acknowledgements
// name the bytes of segment 2, then of 2 and 4; the sender resends exactly
// those, at most once per min(srtt, 200) ms each.
TEST(PhonyTcp, HoleListsNameTheMissingSegments)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    int sentData = 0;
    pipe.filter = [&](int from, std::vector<uint8_t>& bytes) {
        if (from != 0 || bytes.size() <= kPtcpHeaderSize) return true;
        ++sentData;
        return sentData != 2 && sentData != 4;
    };
    const size_t bFirst = pipe.b().written.size();
    for (int i = 0; i < 5; ++i) {
        CPacket p = makePacket(std::string(100, static_cast<char>('1' + i)));
        ASSERT_EQ(pipe.a().tcp().send(p), 100);
    }
    ASSERT_EQ(sentData, 5);
    pipe.deliver();  // B takes 1, 3 and 5
    std::vector<Datagram> acks(pipe.b().written.begin() + static_cast<long>(bFirst), pipe.b().written.end());
    ASSERT_EQ(acks.size(), 2u);  // segment 1 is acknowledged later (delayed)
    const uint32_t base = 4 + 100;
    ASSERT_EQ(acks[0].holes().size(), 1u);
    EXPECT_EQ(acks[0].holes()[0].low, base);
    EXPECT_EQ(acks[0].holes()[0].high, base + 99);
    ASSERT_EQ(acks[1].holes().size(), 2u);
    EXPECT_EQ(acks[1].holes()[1].low, base + 200);
    EXPECT_EQ(acks[1].holes()[1].high, base + 299);
    for (const Datagram& d : acks) {
        EXPECT_EQ(d.ack(), base);
        EXPECT_EQ(d.payload(), d.bytes[24] + 1u);  // a bare acknowledgement: only the option area
    }

    pipe.filter = nullptr;
    const size_t aFirst = pipe.a().written.size();
    pipe.deliver();  // A reads the hole lists; segment 1 is acknowledged
    auto& retrans = Access::retransList(pipe.a().tcp());
    ASSERT_EQ(retrans.size(), 4u);
    EXPECT_TRUE(retrans[0].resendRequested);
    EXPECT_TRUE(retrans[2].resendRequested);
    EXPECT_FALSE(retrans[1].resendRequested || retrans[3].resendRequested);
    Access::rxSrtt(pipe.a().tcp()) = 50;
    pipe.tick();
    std::vector<uint32_t> resent;
    for (size_t i = aFirst; i < pipe.a().written.size(); ++i) {
        if (pipe.a().written[i].payload() > 0) resent.push_back(pipe.a().written[i].seq());
    }
    EXPECT_EQ(resent, (std::vector<uint32_t>{base, base + 200}));

    // A repeated request within 50 ms is not served; after it, it is.
    retrans[0].resendRequested = true;
    const size_t before = pipe.a().written.size();
    pipe.a().tcp().notifyClock(pipe.now() + 40);
    EXPECT_EQ(pipe.a().written.size(), before);
    retrans[0].resendRequested = true;
    pipe.a().tcp().notifyClock(pipe.now() + 60);
    EXPECT_EQ(pipe.a().written.size(), before + 1);

    ASSERT_TRUE(pipe.runUntil([&] { return pipe.b().received.size() == 5; }));
    EXPECT_EQ(pipe.b().received[1], std::string(100, '2'));
}

TEST(PhonyTcp, ThreeDuplicateAcknowledgementsStartFastRetransmit)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    pipe.filter = [](int from, std::vector<uint8_t>&) { return from != 0; };
    CPhonyTcp& a = pipe.a().tcp();
    for (int i = 0; i < 3; ++i) {
        CPacket p = makePacket(std::string(500, 'x'));
        ASSERT_EQ(a.send(p), 500);
    }
    const uint32_t una = Access::sndUna(a);
    const uint32_t mss = Access::mss(a);
    const auto dup = rawHeader(Access::rcvNxt(a), una, 0, 0, 0xFFFF);
    feed(a, dup);
    feed(a, dup);
    EXPECT_FALSE(Access::retransList(a).front().resendRequested);
    feed(a, dup);
    EXPECT_EQ(Access::dupAcks(a), 3);
    EXPECT_TRUE(Access::retransList(a).front().resendRequested);
    EXPECT_EQ(Access::ssthresh(a), std::max(1500u, 8 * mss));
    EXPECT_EQ(Access::cwnd(a), Access::ssthresh(a) + 8 * mss);
    const uint32_t cwnd = Access::cwnd(a);
    feed(a, dup);
    EXPECT_EQ(Access::cwnd(a), cwnd + std::max(mss * mss / cwnd, mss / 4));
    // The next tick resends the oldest segment.
    const size_t before = pipe.a().written.size();
    pipe.tick();
    ASSERT_GT(pipe.a().written.size(), before);
    EXPECT_EQ(pipe.a().written[before].seq(), una);
}

// A lost connect message costs a short wait: the first resend goes 300 ms
// after the first send, each later wait doubles, and none exceeds 3 s.
TEST(PhonyTcp, ConnectMessageResendsBackOffFromThreeHundredMilliseconds)
{
    for (int side : {0, 1}) {
        EnginePipe pipe;
        // Side 1: the passive end's connect message (the answer) is what goes
        // missing.
        int passed = 0;
        pipe.filter = [side, &passed](int from, std::vector<uint8_t>&) {
            return side == 1 && from == 0 && passed++ == 0;
        };
        pipe.a().tcp().connect();
        if (side == 1) pipe.deliver();
        std::vector<uint32_t> times;
        const uint32_t start = pipe.now();
        for (int i = 0; i < 1200; ++i) {
            const size_t before = pipe.end[side]->written.size();
            pipe.tick();
            if (pipe.end[side]->written.size() > before) times.push_back(pipe.now() - start);
            if (side == 1) pipe.deliver();
        }
        ASSERT_GE(times.size(), 6u) << side;
        const std::vector<uint32_t> expected = {300, 900, 2100, 4500, 7500, 10500};
        for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(times[i], expected[i]) << side << " resend " << i;
    }
}

// While the connect message waits for its answer, a segment without the
// control flag (here what the peer of an earlier stream on the same socket
// sent: an acknowledgement of its own stream's connect message, bare or with
// data) acknowledges nothing: the lost connect message is still resent after
// 300 ms and the stream opens.
TEST(PhonyTcp, ASegmentBeforeTheConnectAnswerLeavesTheConnectMessageToItsResend)
{
    for (const std::string& data : {std::string(), std::string("left from the stream before")}) {
        EnginePipe pipe;
        int sent = 0;
        pipe.filter = [&sent](int from, std::vector<uint8_t>&) { return from != 0 || sent++ != 0; };
        ASSERT_EQ(pipe.a().tcp().connect(), 0);
        std::vector<uint8_t> stale = rawHeader(4, 4, 0, 0, 100);
        stale.insert(stale.end(), data.begin(), data.end());
        EXPECT_EQ(feed(pipe.a().tcp(), stale), 1);
        EXPECT_EQ(pipe.a().tcp().getState(), TCP_SYN_SENT);
        EXPECT_EQ(pipe.a().tcp().droppedSegments(), 1u);
        EXPECT_EQ(Access::sndUna(pipe.a().tcp()), 0u) << data.size();
        const uint32_t start = pipe.now();
        ASSERT_TRUE(pipe.runUntil([&] { return pipe.a().written.size() == 2; }, 1000)) << data.size();
        EXPECT_EQ(pipe.now() - start, 300u);
        EXPECT_EQ(pipe.a().written[1].flags(), PtcpFlagControl);
        EXPECT_EQ(pipe.a().written[1].seq(), 0u);
        ASSERT_TRUE(pipe.runUntil([&] {
            return pipe.a().tcp().getState() == TCP_ESTABLISHED && pipe.b().tcp().getState() == TCP_ESTABLISHED;
        }, 5000));
        EXPECT_EQ(pipe.b().received.size(), 0u);  // nothing of the stale segment reached a queue
    }
}

// After the stream is up, time-outs double up to 60 s.
TEST(PhonyTcp, RetransmissionTimeoutBacksOff)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    pipe.filter = [](int from, std::vector<uint8_t>&) { return from != 0; };
    CPacket p = makePacket("data");
    ASSERT_EQ(pipe.a().tcp().send(p), 4);
    const uint32_t rto = Access::rxRto(pipe.a().tcp());
    EXPECT_GE(rto, CPhonyTcp::kMinRto);
    std::vector<uint32_t> times;
    const uint32_t start = pipe.now();
    while (pipe.now() - start < 300000) {
        const size_t before = pipe.a().written.size();
        pipe.tick();
        for (size_t i = before; i < pipe.a().written.size(); ++i) {
            if (pipe.a().written[i].payload() > 0) times.push_back(pipe.now() - start);
        }
    }
    ASSERT_GE(times.size(), 6u);
    for (size_t i = 2; i < times.size(); ++i) {
        const uint32_t gap = times[i] - times[i - 1];
        const uint32_t previous = times[i - 1] - (i >= 2 ? times[i - 2] : 0);
        EXPECT_EQ(gap, std::min<uint32_t>(2 * previous, CPhonyTcp::kMaxRto)) << i;
    }
    EXPECT_EQ(times.back() - times[times.size() - 2], CPhonyTcp::kMaxRto);
    EXPECT_EQ(pipe.a().closed, 0);  // no give-up: the proxy channel's keep-alive decides
}

// The receiver's window fills; the sender probes; once the user reads, the
// reopened window sends no bare window update by itself: the sender learns
// of it from the answer to its next probe, and the data moves again.
TEST(PhonyTcp, ZeroWindowThenUpdate)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    pipe.b().autoRead = false;
    // 51 packets of 1285 bytes fill the 65535-byte receive buffer exactly.
    const std::string chunk(1285, 'w');
    size_t queued = 0;
    ASSERT_TRUE(pipe.runUntil(
        [&] {
            CPacket p = makePacket(chunk);
            while (pipe.a().tcp().send(p) > 0) ++queued;
            return Access::sndWnd(pipe.a().tcp()) == 0;
        },
        60000));
    // Probes go out at doubling intervals while the window stays shut.
    std::vector<uint32_t> probes;
    const uint32_t shut = pipe.now();
    const size_t mark = pipe.a().written.size();
    pipe.runUntil([&] { return pipe.now() - shut > 5000; });
    for (size_t i = mark; i < pipe.a().written.size(); ++i) {
        const Datagram& d = pipe.a().written[i];
        if (d.payload() == 0 && d.seq() == Access::sndNxt(pipe.a().tcp()) - 1) probes.push_back(d.seq());
    }
    EXPECT_GE(probes.size(), 2u);
    EXPECT_LE(probes.size(), 6u);
    EXPECT_EQ(pipe.a().closed, 0);

    // The user reads: no datagram leaves the receiver by itself.
    const size_t bMark = pipe.b().written.size();
    CPacket got;
    ASSERT_GT(pipe.b().tcp().recv(got), 0);
    ASSERT_GT(pipe.b().tcp().recv(got), 0);
    EXPECT_EQ(pipe.b().written.size(), bMark);
    EXPECT_EQ(Access::sndWnd(pipe.a().tcp()), 0u);
    pipe.b().autoRead = true;
    pipe.b().drain();
    EXPECT_EQ(pipe.b().written.size(), bMark);
    // The next probe's answer carries the window; the rest then flows.
    const uint32_t reopened = pipe.now();
    const uint32_t probeSeq = Access::sndNxt(pipe.a().tcp()) - 1;
    const size_t aMark = pipe.a().written.size();
    ASSERT_TRUE(pipe.runUntil([&] { return Access::sndWnd(pipe.a().tcp()) > 0; }, CPhonyTcp::kMaxRto + 1000));
    ASSERT_GT(pipe.a().written.size(), aMark);
    EXPECT_EQ(pipe.a().written[aMark].payload(), 0u);
    EXPECT_EQ(pipe.a().written[aMark].seq(), probeSeq);
    ASSERT_TRUE(pipe.runUntil([&] { return pipe.b().received.size() + 2 >= queued; }, 20000));
    EXPECT_LT(pipe.now() - reopened, CPhonyTcp::kMaxRto + 2000);
}

// With the peer's window shut and nothing heard for 15 s, the stream closes.
TEST(PhonyTcp, ProbeGivesUpAfterFifteenSecondsOfSilence)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    feed(pipe.a().tcp(), rawHeader(Access::rcvNxt(pipe.a().tcp()), Access::sndUna(pipe.a().tcp()), 0, 0, 0));
    EXPECT_EQ(Access::sndWnd(pipe.a().tcp()), 0u);
    pipe.filter = [](int, std::vector<uint8_t>&) { return false; };
    ASSERT_TRUE(pipe.runUntil([&] { return pipe.a().closed > 0; }, 120000));
    EXPECT_EQ(pipe.a().closedError, static_cast<unsigned>(ECONNABORTED));
    EXPECT_EQ(pipe.a().tcp().getState(), TCP_CLOSED);
}

TEST(PhonyTcp, ResetClosesWithConnectionReset)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    EXPECT_EQ(feed(pipe.a().tcp(), rawHeader(4, 4, 0, PtcpFlagReset, 0)), 0);
    EXPECT_EQ(pipe.a().closedError, static_cast<unsigned>(ECONNRESET));
    EXPECT_EQ(pipe.a().tcp().getError(), ECONNRESET);
    CPacket p = makePacket("x");
    EXPECT_EQ(pipe.a().tcp().send(p), -1);
    EXPECT_EQ(pipe.a().tcp().getError(), ENOTCONN);
    // Closed: datagrams and ticks are ignored.
    EXPECT_EQ(feed(pipe.a().tcp(), rawHeader(4, 4, 0, 0, 100)), 0);
    pipe.tick();
    EXPECT_EQ(pipe.a().closed, 1);
}

// A data segment for which no packet can be had (the packet pool is full and
// nothing is reserved beyond it) ends the stream with ENOBUFS: the peer would
// otherwise resend it forever while the stream stands still.
TEST(PhonyTcp, SegmentWithoutMemoryClosesWithNoBuffers)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    std::vector<CPacket> held;
    for (int i = 0; i < 8192; ++i) {
        CPacket p(900, 0);
        if (!p.valid()) break;
        held.push_back(p);
    }
    ASSERT_FALSE(CPacket(100, 0).valid());
    std::vector<uint8_t> segment = rawHeader(4, 4, 0, 0, 100);
    segment.resize(segment.size() + 100, 0x33);
    EXPECT_EQ(feed(pipe.a().tcp(), segment), 0);
    EXPECT_EQ(pipe.a().closedError, static_cast<unsigned>(ENOBUFS));
    EXPECT_EQ(pipe.a().tcp().getError(), ENOBUFS);
    EXPECT_EQ(pipe.a().closed, 1);
}

// Malformed datagrams are dropped and the stream stays open; the option area
// and hole blocks are never read beyond the datagram.
TEST(PhonyTcp, MalformedDatagramsAreDropped)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    CPhonyTcp& a = pipe.a().tcp();
    std::vector<uint8_t> shortOne = rawHeader(4, 4, 0, 0, 100);
    shortOne.pop_back();
    EXPECT_EQ(feed(a, shortOne), 1);
    std::vector<uint8_t> wrongMagic = rawHeader(4, 4, 0, 0, 100);
    wrongMagic[0] = 'X';
    EXPECT_EQ(feed(a, wrongMagic), 1);
    // An option area that claims 200 bytes in a datagram that has 10.
    std::vector<uint8_t> overlong = rawHeader(4, 4, 1, 0, 100);
    overlong.push_back(200);
    overlong.insert(overlong.end(), {0, 8, 4, 0, 0, 0, 0, 0, 10, 0});
    EXPECT_EQ(feed(a, overlong), 1);
    // A hole option whose value length runs past the area: not read.
    std::vector<uint8_t> badHole = rawHeader(4, 4, 1, 0, 100);
    badHole.insert(badHole.end(), {6, 0, 50, 4, 0, 0, 0});
    EXPECT_EQ(feed(a, badHole), 1);
    std::vector<uint8_t> huge(CPhonyTcp::kMaxDatagram, 0);
    EXPECT_EQ(a.notifyPacket(reinterpret_cast<const char*>(huge.data()), CPhonyTcp::kMaxDatagram), 0);
    EXPECT_EQ(a.getState(), TCP_ESTABLISHED);
    EXPECT_EQ(pipe.a().closed, 0);
    EXPECT_TRUE(transfer(pipe, randomPackets(9, 20, 500)));
}

// A control segment without a known code cannot be used: it is dropped and
// counted, and the stream (opening or open) goes on.
TEST(PhonyTcp, UnknownOrMissingControlCodesAreDropped)
{
    for (const std::vector<uint8_t>& data : {std::vector<uint8_t>{}, std::vector<uint8_t>{0}, std::vector<uint8_t>{7, 0}}) {
        EnginePipe pipe;
        std::vector<uint8_t> d = rawHeader(0, 0, 0, PtcpFlagControl, 100);
        d.insert(d.end(), data.begin(), data.end());
        EXPECT_EQ(feed(pipe.b().tcp(), d), 1);
        EXPECT_EQ(pipe.b().tcp().getState(), TCP_LISTEN);
        EXPECT_EQ(pipe.b().tcp().droppedSegments(), 1u);
        ASSERT_TRUE(pipe.open());
        EXPECT_EQ(feed(pipe.a().tcp(), d), 1);
        EXPECT_EQ(pipe.a().closed, 0);
        EXPECT_TRUE(transfer(pipe, randomPackets(3, 20, 500)));
    }
}

// Bytes waiting for an acknowledgement count as unanswered until a usable
// segment of the peer arrives; datagrams dropped as unusable do not count as
// an answer (a forger cannot keep a dead peer alive).
TEST(PhonyTcp, UnansweredTimeIgnoresUnusableDatagrams)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    CPhonyTcp& a = pipe.a().tcp();
    EXPECT_EQ(a.unansweredFor(pipe.now()), 0);
    pipe.filter = [](int from, std::vector<uint8_t>&) { return from == 0; };  // b's answers are lost
    CPacket p = makePacket("keep-alive");
    ASSERT_EQ(a.send(p), 10);
    for (int i = 0; i < 100; ++i) {
        pipe.deliver();
        pipe.tick();
    }
    EXPECT_EQ(feed(a, rawHeader(Access::rcvNxt(a) + 100000, 0, 0, PtcpFlagReset, 0)), 1);
    EXPECT_LT(a.silentFor(pipe.now()), 20);
    EXPECT_GE(a.unansweredFor(pipe.now()), 1000);
    pipe.filter = nullptr;
    EXPECT_TRUE(pipe.runUntil([&] { return a.unansweredFor(pipe.now()) == 0; }, 10000));
}

// A reset closes only at exactly rcv_nxt; elsewhere in the window it draws an
// acknowledgement of the true rcv_nxt, outside it nothing.
TEST(PhonyTcp, ResetOutsideRcvNxtKeepsTheStream)
{
    struct Case {
        int32_t offset;  // from rcv_nxt
        bool closes;
        bool answered;
    };
    for (const Case& c : {Case{0, true, false}, Case{1, false, true}, Case{60000, false, true},
                          Case{70000, false, false}, Case{-1, false, false}, Case{INT32_MIN, false, false}}) {
        EnginePipe pipe;
        ASSERT_TRUE(pipe.open());
        CPhonyTcp& a = pipe.a().tcp();
        const uint32_t rcvNxt = Access::rcvNxt(a);
        const size_t before = pipe.a().written.size();
        EXPECT_EQ(feed(a, rawHeader(rcvNxt + static_cast<uint32_t>(c.offset), 0x9E3779B9u, 0, PtcpFlagReset, 0)),
                  c.closes ? 0 : 1)
            << c.offset;
        EXPECT_EQ(pipe.a().closed, c.closes ? 1 : 0) << c.offset;
        EXPECT_EQ(pipe.a().written.size() - before, c.answered ? 1u : 0u) << c.offset;
        if (c.answered) {
            Segment ack;
            ASSERT_EQ(parseSegment(pipe.a().written.back().bytes.data(), pipe.a().written.back().bytes.size(), ack),
                      SegmentOk);
            EXPECT_EQ(ack.ack, rcvNxt);
            EXPECT_EQ(ack.flags, 0);
        }
        if (!c.closes) {
            EXPECT_EQ(a.droppedSegments(), 1u);
            EXPECT_TRUE(transfer(pipe, randomPackets(4, 20, 500))) << c.offset;
        }
    }
}

// Forged segments from the peer's address during a bulk transfer (resets,
// control segments, connect messages, data with random numbers): every packet
// arrives whole and in order and neither end closes.
TEST(PhonyTcp, ForgedSegmentsDuringATransferChangeNothing)
{
    EnginePipe pipe(PipeOptions{.seed = 21, .loss = 0.02, .reorder = 0.02});
    ASSERT_TRUE(pipe.open());
    SeededRandom r(77);
    int forged = 0;
    pipe.filter = [&](int from, std::vector<uint8_t>&) {
        if (r.below(8) != 0) return true;
        std::vector<uint8_t> d;
        const uint32_t seq = static_cast<uint32_t>(r.next());
        const uint32_t ack = static_cast<uint32_t>(r.next());
        switch (r.below(5)) {
            case 0: d = rawHeader(seq, ack, 0, PtcpFlagReset, 0xFFFF); break;
            case 1: d = rawHeader(seq, ack, 0, PtcpFlagControl, 0xFFFF); break;
            case 2:
                d = rawHeader(seq, ack, 0, PtcpFlagControl, 0xFFFF);
                d.push_back(static_cast<uint8_t>(1 + r.below(255)));
                break;
            case 3:
                d = rawHeader(0, 4, 0, PtcpFlagControl, 0xFFFF);
                d.insert(d.end(), {0, 3, 1, 14});
                break;
            default:
                d = rawHeader(seq, ack, 0, 0, 0xFFFF);
                d.insert(d.end(), 100, 'F');
                break;
        }
        pipe.queue(1 - from).push_back(d);
        ++forged;
        return true;
    };
    const std::vector<std::string> packets = randomPackets(5, 400, 1400);
    EXPECT_TRUE(transfer(pipe, packets)) << pipe.b().received.size() << " of " << packets.size();
    EXPECT_GT(forged, 50);
    EXPECT_EQ(pipe.a().closed + pipe.b().closed, 0);
    EXPECT_GT(pipe.a().tcp().droppedSegments() + pipe.b().tcp().droppedSegments(), 0u);
}

// Forged segments arrive on one thread (the receive worker) while another
// sends and hands the peer's data in, as the worker and the user do: the
// engine reports each forgery with its numbers, and those are read under its
// lock (the ThreadSanitizer build checks it), and the stream goes on.
TEST(PhonyTcp, ForgedSegmentsOnAnotherThreadWhileSendingAndReceiving)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    pipe.deliver();
    CPhonyTcp& a = pipe.a().tcp();
    // What b sends is held back and handed to a below, beside the forger.
    const std::vector<std::string> packets = randomPackets(9, 30, 100);
    for (const std::string& text : packets) {
        CPacket p = makePacket(text);
        ASSERT_GT(pipe.b().tcp().send(p), 0);
    }
    std::deque<std::vector<uint8_t>> fromB;
    fromB.swap(pipe.queue(0));
    ASSERT_FALSE(fromB.empty());
    const uint32_t farAway = Access::rcvNxt(a) + 0x80000000u;  // a reset far outside the window
    const uint32_t unsent = Access::sndUna(a) + 0x40000000u;   // an acknowledgement of bytes never sent
    constexpr int kRounds = 500;
    std::thread forger([&] {
        for (int i = 0; i < kRounds; ++i) {
            feed(a, rawHeader(farAway, 0, 0, PtcpFlagReset, 0xFFFF));
            feed(a, rawHeader(farAway, unsent, 0, 0, 0xFFFF));
        }
    });
    for (int i = 0; i < kRounds; ++i) {
        if (!fromB.empty()) {
            feed(a, fromB.front());
            fromB.pop_front();
        }
        CPacket p = makePacket(numbered(static_cast<size_t>(i), 20));
        a.send(p);
    }
    forger.join();
    EXPECT_EQ(pipe.a().closed, 0);
    EXPECT_EQ(a.getState(), TCP_ESTABLISHED);
    EXPECT_GE(a.droppedSegments(), 2u * kRounds);
    ASSERT_FALSE(pipe.a().received.empty());
    ASSERT_LE(pipe.a().received.size(), packets.size());
    EXPECT_TRUE(std::equal(pipe.a().received.begin(), pipe.a().received.end(), packets.begin()));
}

TEST(PhonyTcp, AcknowledgementInsideAPacketCloses)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    pipe.filter = [](int from, std::vector<uint8_t>&) { return from != 0; };
    CPacket p = makePacket(std::string(100, 'x'));
    ASSERT_EQ(pipe.a().tcp().send(p), 100);
    const uint32_t una = Access::sndUna(pipe.a().tcp());
    EXPECT_EQ(feed(pipe.a().tcp(), rawHeader(4, una + 50, 0, 0, 1000)), 0);
    EXPECT_EQ(pipe.a().closedError, static_cast<unsigned>(ECONNABORTED));
}

// An echo from the future (a stepped clock or a forged echo) is not a
// measurement: the stream stays open and the old estimate stays.
TEST(PhonyTcp, NegativeRoundTripSampleIsIgnored)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    pipe.filter = [](int from, std::vector<uint8_t>&) { return from != 0; };
    CPacket p = makePacket(std::string(100, 'x'));
    ASSERT_EQ(pipe.a().tcp().send(p), 100);
    const uint32_t rto = Access::rxRto(pipe.a().tcp());
    const uint32_t una = Access::sndUna(pipe.a().tcp());
    EXPECT_EQ(feed(pipe.a().tcp(), rawHeader(4, una + 100, 0, 0, 1000, 0, pipe.now() + 5000)), 1);
    EXPECT_EQ(pipe.a().tcp().getState(), TCP_ESTABLISHED);
    EXPECT_EQ(Access::sndUna(pipe.a().tcp()), una + 100);
    EXPECT_EQ(Access::rxRto(pipe.a().tcp()), rto);
}

// The stream carries on across the 4 GiB wrap of its sequence space.
TEST(PhonyTcp, SequenceNumbersWrapAtFourGibibytes)
{
    PipeOptions o;
    o.seed = 11;
    o.loss = 0.05;
    o.reorder = 0.2;
    EnginePipe pipe(o);
    ASSERT_TRUE(pipe.open());
    ASSERT_TRUE(pipe.runUntil([&] { return pipe.queued(0) + pipe.queued(1) == 0; }));
    const uint32_t start = 0xFFFFFFFFu - 200000;
    Access::moveSendSequence(pipe.a().tcp(), start);
    Access::moveReceiveSequence(pipe.b().tcp(), start);
    const std::vector<std::string> packets = randomPackets(12, 800, 1300);
    EXPECT_TRUE(transfer(pipe, packets));
    const uint32_t end = Access::sndNxt(pipe.a().tcp());
    EXPECT_LT(end, start);  // wrapped
    EXPECT_EQ(Access::rcvNxt(pipe.b().tcp()), end);
    EXPECT_EQ(pipe.a().closed + pipe.b().closed, 0);
}

// Tiny, overlapping and far-ahead segments cannot make the receiver park
// more than its window; what a gap's data passes is dropped.
TEST(PhonyTcp, ParkedSegmentsStayWithinTheWindow)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    CPhonyTcp& b = pipe.b().tcp();
    const uint32_t next = Access::rcvNxt(b);
    auto data = [&](uint32_t seq, size_t len, char c) {
        std::vector<uint8_t> d = rawHeader(seq, Access::sndUna(b), 0, 0, 0xFFFF);
        d.insert(d.end(), len, static_cast<uint8_t>(c));
        return feed(b, d);
    };
    // Overlapping segments ahead of a gap: only the first of each overlap is kept.
    EXPECT_EQ(data(next + 100, 100, 'a'), 1);
    EXPECT_EQ(data(next + 150, 100, 'b'), 1);
    EXPECT_EQ(data(next + 50, 100, 'c'), 1);
    EXPECT_EQ(data(next + 100, 100, 'a'), 1);  // the same packet again
    EXPECT_EQ(Access::rcvBuf(b).parkedCount(), 1u);
    EXPECT_EQ(Access::outOfOrderCount(b), 1u);
    // Beyond the window: dropped.
    EXPECT_EQ(data(next + 70000, 10, 'z'), 1);
    EXPECT_EQ(Access::rcvBuf(b).parkedCount(), 1u);
    // Many one-byte segments: parked bytes never pass the free space.
    for (uint32_t off = 300; off < 66000; off += 97) data(next + off, 1, 'q');
    EXPECT_LE(Access::rcvBuf(b).parkedBytes(), Access::rcvBuf(b).getWriteRemaining());
    // In-order data of 150 bytes passes the parked segment at +100: it is
    // dropped, not delivered as if it followed.
    pipe.b().autoRead = false;
    EXPECT_EQ(data(next, 150, 'i'), 1);
    CPacket p;
    ASSERT_EQ(b.recv(p), 150);
    EXPECT_EQ(b.recv(p), -1);
    EXPECT_EQ(Access::rcvNxt(b), next + 150);
    EXPECT_EQ(b.getState(), TCP_ESTABLISHED);
}

TEST(PhonyTcp, WindowScaleFromTheReceiveBufferSize)
{
    EnginePipe pipe;
    ASSERT_EQ(pipe.a().tcp().setOption(PtcpOptRecvBuf, 200001), 0);
    EXPECT_EQ(Access::rcvWndScale(pipe.a().tcp()), 2);
    EXPECT_EQ(Access::rcvBufLen(pipe.a().tcp()), 200000u);
    ASSERT_EQ(pipe.a().tcp().connect(), 0);
    EXPECT_EQ(pipe.a().written[0].window(), 50000);
    EXPECT_EQ(pipe.a().written[0].bytes.back(), 2);  // its connect message names scale 2
    ASSERT_TRUE(pipe.open());
    EXPECT_EQ(Access::sndWndScale(pipe.b().tcp()), 2);
    // Not in TCP_LISTEN any more: refused.
    EXPECT_EQ(pipe.a().tcp().setOption(PtcpOptRecvBuf, 1000), -1);
    EXPECT_EQ(pipe.a().tcp().setOption(PtcpOptSendBuf, 1000), -1);
}

TEST(PhonyTcp, PeerWithoutWindowScalingShrinksAScaledReceiver)
{
    for (int scaled = 0; scaled < 2; ++scaled) {
        EnginePipe pipe;
        if (scaled) {
            ASSERT_EQ(pipe.b().tcp().setOption(PtcpOptRecvBuf, 200000), 0);
        }
        std::vector<uint8_t> d = rawHeader(0, 0, 0, PtcpFlagControl, 100);
        d.insert(d.end(), {PtcpControlConnect, PtcpConnectOptionNoop, PtcpConnectOptionMss, 2, 5, 0xB4});
        EXPECT_EQ(feed(pipe.b().tcp(), d), 1);
        EXPECT_EQ(pipe.b().tcp().getState(), TCP_SYN_RECEIVED);
        EXPECT_EQ(Access::rcvBufLen(pipe.b().tcp()), scaled ? 65535u : 65535u);
        EXPECT_EQ(Access::rcvWndScale(pipe.b().tcp()), 0);
        EXPECT_EQ(Access::sndWndScale(pipe.b().tcp()), 0);
    }
}

// A peer that names a shift beyond 14 gets 14: no shift overflows the window.
TEST(PhonyTcp, WindowScaleFromThePeerIsBounded)
{
    EnginePipe pipe;
    std::vector<uint8_t> d = rawHeader(0, 0, 0, PtcpFlagControl, 0xFFFF);
    d.insert(d.end(), {PtcpControlConnect, PtcpConnectOptionWindowScale, 1, 200});
    EXPECT_EQ(feed(pipe.b().tcp(), d), 1);
    EXPECT_EQ(Access::sndWndScale(pipe.b().tcp()), CPhonyTcp::kMaxWindowScale);
    // A bad option length stops the parsing but keeps the segment.
    EnginePipe other;
    std::vector<uint8_t> bad = rawHeader(0, 0, 0, PtcpFlagControl, 100);
    bad.insert(bad.end(), {PtcpControlConnect, PtcpConnectOptionWindowScale, 9, 1});
    EXPECT_EQ(feed(other.b().tcp(), bad), 1);
    EXPECT_EQ(other.b().tcp().getState(), TCP_SYN_RECEIVED);
}

// Packets are never split: one larger than the window goes out whole.
TEST(PhonyTcp, LargePacketGoesOutWhole)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    const size_t before = pipe.a().written.size();
    CPacket p = makePacket(std::string(2000, 'L'));
    ASSERT_EQ(pipe.a().tcp().send(p), 2000);
    ASSERT_EQ(pipe.a().written.size(), before + 1);
    EXPECT_EQ(pipe.a().written.back().bytes.size(), 2024u);
    ASSERT_TRUE(pipe.runUntil([&] { return pipe.b().received.size() == 1; }));
    EXPECT_EQ(pipe.b().received[0], std::string(2000, 'L'));
}

TEST(PhonyTcp, FullSendBufferRefusesThenTellsWhenWritable)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    pipe.b().autoRead = false;
    CPhonyTcp& a = pipe.a().tcp();
    const std::string chunk(1000, 'f');
    int accepted = 0;
    for (;;) {
        CPacket p = makePacket(chunk);
        if (a.send(p) < 0) break;
        ++accepted;
    }
    EXPECT_EQ(a.getError(), EWOULDBLOCK);
    EXPECT_EQ(accepted, static_cast<int>(CPhonyTcp::kDefaultSndBufLen / 1000));
    // writev stops at the first packet that does not fit.
    CPacket more[2] = {makePacket("ab"), makePacket(std::string(5000, 'c'))};
    int count = 2;
    const int bytes = a.writev(more, &count);
    EXPECT_EQ(count, static_cast<int>(CPhonyTcp::kDefaultSndBufLen % 1000 >= 2 ? 1 : 0));
    EXPECT_EQ(bytes, count == 1 ? 2 : 0);
    EXPECT_EQ(pipe.a().writeable, 0);
    pipe.b().autoRead = true;
    pipe.b().drain();
    ASSERT_TRUE(pipe.runUntil([&] { return pipe.a().writeable > 0; }));
}

TEST(PhonyTcp, OperationsOutsideTheirStates)
{
    EnginePipe pipe;
    CPacket p = makePacket("x");
    EXPECT_EQ(pipe.a().tcp().send(p), -1);
    EXPECT_EQ(pipe.a().tcp().getError(), ENOTCONN);
    EXPECT_EQ(pipe.a().tcp().recv(p), -1);
    EXPECT_EQ(pipe.a().tcp().getError(), ENOTCONN);
    int count = 1;
    EXPECT_EQ(pipe.a().tcp().writev(&p, &count), -1);
    ASSERT_EQ(pipe.a().tcp().connect(), 0);
    EXPECT_EQ(pipe.a().tcp().connect(), -1);
    EXPECT_EQ(pipe.a().tcp().getError(), EINVAL);
}

TEST(PhonyTcp, OptionsAndNextClock)
{
    EnginePipe pipe;
    CPhonyTcp& a = pipe.a().tcp();
    int v = -1;
    EXPECT_EQ(a.setOption(PtcpOptNoDelay, 1), 0);
    EXPECT_EQ(a.getOption(PtcpOptNoDelay, &v), 0);
    EXPECT_EQ(v, 1);
    EXPECT_EQ(a.setOption(PtcpOptAckDelay, 25), 0);
    EXPECT_EQ(a.getOption(PtcpOptAckDelay, &v), 0);
    EXPECT_EQ(v, 25);
    EXPECT_EQ(a.getOption(PtcpOptSendSpaceFree, &v), 0);
    EXPECT_EQ(v, static_cast<int>(CPhonyTcp::kDefaultSndBufLen));
    EXPECT_EQ(a.getOption(PtcpOptRecvDataWaiting, &v), 0);
    EXPECT_EQ(v, 0);
    EXPECT_EQ(a.setOption(PtcpOptPacketMode, 1), 0);
    EXPECT_EQ(a.getOption(PtcpOptPacketMode, &v), -1);
    EXPECT_EQ(a.setOption(PtcpOptSendSpaceFree, 1), -1);
    EXPECT_EQ(a.setOption(99, 1), -1);
    int next = 0;
    EXPECT_TRUE(a.getNextClock(pipe.now(), next));
    EXPECT_EQ(next, 4000);
    a.connect();
    EXPECT_TRUE(a.getNextClock(pipe.now(), next));
    EXPECT_EQ(next, static_cast<int>(CPhonyTcp::kOpeningRto));  // the connect message's time-out
    EXPECT_EQ(feed(a, rawHeader(0, 0, 0, PtcpFlagReset, 0)), 0);
    EXPECT_TRUE(a.getNextClock(pipe.now(), next));
    EXPECT_EQ(next, 60000);
}

// A segment that the owner keeps calling too large is given up, not offered
// for ever; a hard send failure of data closes the stream.
TEST(PhonyTcp, FailedWritesCloseTheStream)
{
    for (int result : {static_cast<int>(WritePacketTooLarge), static_cast<int>(WritePacketFailed)}) {
        EnginePipe pipe;
        ASSERT_TRUE(pipe.open());
        pipe.a().writeResult = result;
        const size_t before = pipe.a().written.size();
        CPacket p = makePacket("payload");
        pipe.a().tcp().send(p);
        EXPECT_EQ(pipe.a().closedError, static_cast<unsigned>(ECONNABORTED)) << result;
        EXPECT_LE(pipe.a().written.size() - before, 3u);
    }
}

TEST(PhonyTcp, StatisticsRecordCountsBytes)
{
    EnginePipe pipe;
    ASSERT_TRUE(pipe.open());
    ASSERT_TRUE(transfer(pipe, {std::string(300, 'a'), std::string(200, 'b')}));
    EXPECT_EQ(pipe.a().tcp().debugRecord().bytesQueued, 500u);
    EXPECT_EQ(pipe.b().tcp().debugRecord().bytesReceived, 500u);
    EXPECT_GT(pipe.a().tcp().debugRecord().createTime, 0u);
}
