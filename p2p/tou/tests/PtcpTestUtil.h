// Helpers of the phony-TCP tests: a look inside an engine, and two engines
// joined by an in-memory pipe with a simulated clock and seeded loss,
// reordering and duplication.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/Memory/Packet.h"
#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/tou/PTCP/PhonyTcp.h"
#include "p2p/tou/PTCP/PtcpBuffer.h"
#include "tools/testsupport/TestSupport.h"
#include "tools/udp-shim/UdpShim.h"

namespace Talvo {
namespace Tou {

// Reads and sets an engine's private state.
struct PhonyTcpTestAccess {
    static uint32_t& sndUna(CPhonyTcp& t) { return t.m_sndUna; }
    static uint32_t& sndNxt(CPhonyTcp& t) { return t.m_sndNxt; }
    static uint32_t& sndWnd(CPhonyTcp& t) { return t.m_sndWnd; }
    static uint32_t& rcvNxt(CPhonyTcp& t) { return t.m_rcvNxt; }
    static uint32_t& rcvWnd(CPhonyTcp& t) { return t.m_rcvWnd; }
    static uint32_t& rcvBufLen(CPhonyTcp& t) { return t.m_rcvBufLen; }
    static uint8_t& rcvWndScale(CPhonyTcp& t) { return t.m_rcvWndScale; }
    static uint8_t& sndWndScale(CPhonyTcp& t) { return t.m_sndWndScale; }
    static uint32_t& tsLastAck(CPhonyTcp& t) { return t.m_tsLastAck; }
    static uint32_t mss(CPhonyTcp& t) { return t.m_mss; }
    static uint32_t& cwnd(CPhonyTcp& t) { return t.m_cwnd; }
    static uint32_t& ssthresh(CPhonyTcp& t) { return t.m_ssthresh; }
    static uint8_t dupAcks(CPhonyTcp& t) { return t.m_dupAcks; }
    static uint32_t& rxRto(CPhonyTcp& t) { return t.m_rxRto; }
    static uint32_t& rxSrtt(CPhonyTcp& t) { return t.m_rxSrtt; }
    static uint32_t& tsRecent(CPhonyTcp& t) { return t.m_tsRecent; }
    static std::deque<SSegment>& retransList(CPhonyTcp& t) { return t.m_retransList; }
    static std::deque<SSegment>& sendList(CPhonyTcp& t) { return t.m_sendList; }
    static CReceiverBuffer& rcvBuf(CPhonyTcp& t) { return *t.m_rcvBuf; }
    static CUdpSendBuffer& sndBuf(CPhonyTcp& t) { return *t.m_sndBuf; }
    static size_t outOfOrderCount(CPhonyTcp& t) { return t.m_outOfOrder.size(); }
    // Moves an idle, established engine's sequence space to start: nothing
    // may be queued, in flight or parked.
    static void moveSendSequence(CPhonyTcp& t, uint32_t start)
    {
        t.m_sndUna = t.m_sndNxt = start;
    }
    static void moveReceiveSequence(CPhonyTcp& t, uint32_t start)
    {
        t.m_rcvNxt = start;
        t.m_tsLastAck = start;
    }
};

namespace test {

// A datagram as the engine wrote it.
struct Datagram {
    std::vector<uint8_t> bytes;
    Segment seg() const
    {
        Segment s;
        parseSegment(bytes.data(), bytes.size(), s);
        return s;
    }
    uint32_t seq() const { return NATTraver::loadBE32(bytes.data() + 4); }
    uint32_t ack() const { return NATTraver::loadBE32(bytes.data() + 8); }
    uint8_t flags() const { return bytes[13]; }
    uint16_t window() const { return NATTraver::loadBE16(bytes.data() + 14); }
    size_t payload() const { return bytes.size() - kPtcpHeaderSize; }
    bool hasHoleList() const { return bytes[12] == 1; }
    // The hole blocks as absolute (low, high) pairs.
    std::vector<HoleBlock> holes() const
    {
        std::vector<HoleBlock> out;
        Segment s = seg();
        if (s.options == 1) forEachHoleBlock(s.optionArea, s.optionLength, [&](const HoleBlock& b) { out.push_back(b); });
        return out;
    }
};

inline Memory::CPacket makePacket(const std::string& bytes)
{
    Memory::CPacket p(bytes.size(), 0);
    if (p.valid() && !bytes.empty()) std::memcpy(p.getBuffer(), bytes.data(), bytes.size());
    return p;
}

inline std::string packetText(const Memory::CPacket& p)
{
    return std::string(reinterpret_cast<const char*>(p.getBuffer()), p.size());
}

using SeededRandom = talvo::udpshim::SeededRandom;

using talvo::test::waitFor;

// Up to three random edits of s: a changed byte, a cut, a repeated piece.
inline void mutateText(std::string& s, SeededRandom& r)
{
    for (uint32_t n = r.below(4); n > 0 && !s.empty(); --n) {
        const uint32_t at = r.below(static_cast<uint32_t>(s.size()));
        switch (r.below(3)) {
            case 0: s[at] = static_cast<char>(r.next()); break;
            case 1: s.erase(at, r.below(8)); break;
            default: s.insert(at, s.substr(r.below(static_cast<uint32_t>(s.size())), r.below(16))); break;
        }
    }
}

// A header as a peer would write it.
inline std::vector<uint8_t> rawHeader(uint32_t seq, uint32_t ack, uint8_t options, uint8_t flags, uint16_t window,
                                      uint32_t ts = 0, uint32_t echo = 0)
{
    std::vector<uint8_t> h(kPtcpHeaderSize);
    Segment s;
    s.conversation = kPtcpConversation;
    s.seq = seq;
    s.ack = ack;
    s.options = options;
    s.flags = flags;
    s.window = window;
    s.timestamp = ts;
    s.timestampEcho = echo;
    writeSegmentHeader(h.data(), s);
    return h;
}

// Hands a datagram to an engine.
inline int feed(CPhonyTcp& tcp, const std::vector<uint8_t>& d)
{
    return tcp.notifyPacket(reinterpret_cast<const char*>(d.data()), static_cast<unsigned>(d.size()));
}

struct PipeOptions {
    uint64_t seed = 1;
    double loss = 0;
    double reorder = 0;    // chance that a datagram is queued behind later ones
    double duplicate = 0;
    unsigned ackDelay = 10;  // what the proxy channel sets
};

class EnginePipe;

// One end: the engine, its callbacks and what it received.
class PipeEnd : public IPhonyTcpNotify {
public:
    PipeEnd(EnginePipe& pipe, int side);
    CPhonyTcp& tcp() { return *m_tcp; }

    void OnTcpOpen(CPhonyTcp*) override { ++opened; }
    void OnTcpReadable(CPhonyTcp*) override;
    void OnTcpWriteable(CPhonyTcp*) override { ++writeable; }
    void OnTcpClosed(CPhonyTcp*, unsigned error) override { closedError = error; ++closed; }
    int TcpWritePacket(CPhonyTcp*, iovec* iov, int count) override;

    bool autoRead = true;
    int opened = 0;
    int writeable = 0;
    int closed = 0;
    unsigned closedError = 0;
    int writeResult = WritePacketOk;
    std::vector<std::string> received;
    std::vector<Datagram> written;  // every datagram this end wrote

    // Reads every waiting packet.
    void drain();

private:
    EnginePipe& m_pipe;
    int m_side;
    std::unique_ptr<CPhonyTcp> m_tcp;
};

// Two engines (0 and 1) joined by queues; datagrams move only in deliver(),
// never from inside an engine's call.
class EnginePipe {
public:
    explicit EnginePipe(const PipeOptions& options = {}) : m_options(options), m_random(options.seed)
    {
        end[0] = std::make_unique<PipeEnd>(*this, 0);
        end[1] = std::make_unique<PipeEnd>(*this, 1);
        for (auto& e : end) e->tcp().setOption(PtcpOptAckDelay, static_cast<int>(options.ackDelay));
    }

    uint32_t now() const { return m_clock; }
    PipeEnd& a() { return *end[0]; }
    PipeEnd& b() { return *end[1]; }

    // A datagram from side `from` enters the pipe (loss, duplication and
    // reordering are decided here); a filter may drop it first.
    void push(int from, std::vector<uint8_t> bytes)
    {
        if (filter && !filter(from, bytes)) return;
        if (m_random.chance(m_options.loss)) return;
        auto& q = m_queue[1 - from];
        const int copies = m_random.chance(m_options.duplicate) ? 2 : 1;
        for (int i = 0; i < copies; ++i) {
            if (!q.empty() && m_random.chance(m_options.reorder)) {
                q.insert(q.end() - 1 - m_random.below(static_cast<uint32_t>(std::min<size_t>(q.size(), 4))), bytes);
            } else {
                q.push_back(bytes);
            }
        }
    }

    // Hands every queued datagram to its engine (those written meanwhile wait
    // for the next call).
    void deliver()
    {
        for (int side = 0; side < 2; ++side) {
            std::deque<std::vector<uint8_t>> batch;
            batch.swap(m_queue[side]);
            for (auto& d : batch) {
                end[side]->tcp().notifyPacket(reinterpret_cast<const char*>(d.data()), static_cast<unsigned>(d.size()));
            }
        }
    }

    // Advances the clock and ticks both engines.
    void tick(uint32_t ms = 10)
    {
        m_clock += ms;
        for (auto& e : end) e->tcp().notifyClock(m_clock);
    }

    // deliver + tick until done() or the simulated time runs out. True when
    // done() held.
    bool runUntil(const std::function<bool()>& done, uint32_t maxMs = 600000)
    {
        const uint32_t start = m_clock;
        while (!done()) {
            if (m_clock - start > maxMs) return false;
            deliver();
            tick();
        }
        return true;
    }

    // Connects a to b (a active) and runs until both are established.
    bool open()
    {
        a().tcp().connect();
        return runUntil([this] {
            return a().tcp().getState() == TCP_ESTABLISHED && b().tcp().getState() == TCP_ESTABLISHED;
        }, 60000);
    }

    size_t queued(int toSide) const { return m_queue[toSide].size(); }
    std::deque<std::vector<uint8_t>>& queue(int toSide) { return m_queue[toSide]; }

    std::function<bool(int from, std::vector<uint8_t>& bytes)> filter;
    std::unique_ptr<PipeEnd> end[2];

private:
    PipeOptions m_options;
    SeededRandom m_random;
    uint32_t m_clock = 100000;
    std::deque<std::vector<uint8_t>> m_queue[2];
};

inline PipeEnd::PipeEnd(EnginePipe& pipe, int side)
    : m_pipe(pipe), m_side(side), m_tcp(std::make_unique<CPhonyTcp>(this, Infra::TFunction0<uint32_t>(&EnginePipe::now, &pipe)))
{
}

inline void PipeEnd::drain()
{
    Memory::CPacket p;
    while (m_tcp->recv(p) > 0) received.push_back(packetText(p));
}

inline void PipeEnd::OnTcpReadable(CPhonyTcp*)
{
    if (autoRead) drain();
}

inline int PipeEnd::TcpWritePacket(CPhonyTcp*, iovec* iov, int count)
{
    std::vector<uint8_t> bytes;
    for (int i = 0; i < count; ++i) {
        const uint8_t* p = static_cast<const uint8_t*>(iov[i].iov_base);
        bytes.insert(bytes.end(), p, p + iov[i].iov_len);
    }
    written.push_back(Datagram{bytes});
    if (writeResult == WritePacketOk) m_pipe.push(m_side, std::move(bytes));
    return writeResult;
}

}  // namespace test
}  // namespace Tou
}  // namespace Talvo
