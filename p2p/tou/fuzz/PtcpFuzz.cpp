#include "p2p/tou/fuzz/PtcpFuzz.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "p2p/nattraver/Net/WireBytes.h"
#include "p2p/tou/PTCP/PhonyTcp.h"
#include "p2p/tou/PTCP/PtcpBuffer.h"
#include "p2p/tou/tests/PtcpTestUtil.h"

using namespace Talvo::Tou;
using Talvo::Tou::test::feed;
using Talvo::Tou::test::rawHeader;
using Talvo::Memory::CPacket;

namespace {

// Reads the input front to back; zeros once it is used up.
struct Input {
    const uint8_t* p;
    size_t left;
    uint8_t u8()
    {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    uint16_t u16() { return static_cast<uint16_t>(u8() | (u8() << 8)); }
    uint32_t u32() { return u16() | (static_cast<uint32_t>(u16()) << 16); }
};

struct Sink : IPhonyTcpNotify {
    uint32_t clock = 1000;
    int closed = 0;
    void OnTcpOpen(CPhonyTcp*) override {}
    void OnTcpReadable(CPhonyTcp*) override {}
    void OnTcpWriteable(CPhonyTcp*) override {}
    void OnTcpClosed(CPhonyTcp*, unsigned) override { ++closed; }
    int TcpWritePacket(CPhonyTcp*, iovec* iov, int count) override
    {
        // A datagram must be one header plus at most one option area or payload.
        if (count < 1 || count > 2 || iov[0].iov_len != kPtcpHeaderSize) std::abort();
        if (count == 2 && (iov[1].iov_base == nullptr || iov[1].iov_len == 0)) std::abort();
        return WritePacketOk;
    }
    uint32_t now() { return clock; }
};

}  // namespace

int PtcpSegmentFuzzOneInput(const uint8_t* data, size_t size)
{
    Sink sink;
    CPhonyTcp tcp(&sink, Talvo::Infra::TFunction0<uint32_t>(&Sink::now, &sink));
    // Handshake as the passive end: the peer's connect message, then its
    // acknowledgement of ours.
    std::vector<uint8_t> connect = rawHeader(0, 0, 0, PtcpFlagControl, 0xFFFF);
    connect.insert(connect.end(), {PtcpControlConnect, PtcpConnectOptionWindowScale, 1, 0});
    feed(tcp, connect);
    feed(tcp, rawHeader(4, 4, 0, 0, 0xFFFF));
    if (tcp.getState() != TCP_ESTABLISHED) std::abort();
    for (unsigned i = 0; i < 6; ++i) {
        CPacket p(100 + i * 300, 0);
        if (p.valid()) tcp.send(p);
    }

    Input in{data, size};
    while (in.left > 0 && tcp.getState() != TCP_CLOSED) {
        const uint8_t kind = in.u8();
        std::vector<uint8_t> d;
        if (kind & 0x80) {
            // A header with fields from the input, relative to the stream.
            const uint32_t seq = 4 + (in.u8() & 1 ? in.u32() : in.u16());
            const uint32_t ack = 4 + (in.u8() & 1 ? in.u32() : in.u16());
            d = rawHeader(seq, ack, in.u8() & 3, in.u8() & 0x07, in.u16());
            const size_t tail = in.u8();
            for (size_t i = 0; i < tail && in.left > 0; ++i) d.push_back(in.u8());
        } else {
            const size_t len = static_cast<size_t>(kind) * 4 + (in.u8() & 3);
            for (size_t i = 0; i < len && in.left > 0; ++i) d.push_back(in.u8());
        }
        Segment seg;
        if (parseSegment(d.data(), d.size(), seg) == SegmentOk && seg.options == 1) {
            forEachHoleBlock(seg.optionArea, seg.optionLength, [](const HoleBlock&) {});
        }
        feed(tcp, d);
        sink.clock += in.u8();
        tcp.notifyClock(sink.clock);
        CPacket out;
        while (tcp.recv(out) > 0) {
        }
    }
    return 0;
}

int ReceiverBufferFuzzOneInput(const uint8_t* data, size_t size)
{
    Input in{data, size};
    const unsigned capacity = 256 + in.u16() % 8192;
    CReceiverBuffer buffer(capacity);
    // A model of the stream: byte i has the value i mod 251, so every packet
    // read back can be checked against its position, and the parked packets
    // the buffer should hold (stream position -> length).
    std::map<uint32_t, uint32_t> parked;
    uint32_t nextExpected = 0;  // stream position of the next in-order byte
    uint32_t nextRead = 0;      // stream position of the next byte read
    while (in.left > 0) {
        const uint8_t op = in.u8() % 3;
        if (op != 1) {
            // op 0 writes anywhere; op 2 only within the free space, as the
            // engine does.
            unsigned offset = in.u16() % (capacity + 64);
            const unsigned len = 1 + in.u8() % 200;
            if (op == 2) {
                const unsigned free = buffer.getWriteRemaining();
                if (free <= len) continue;
                offset %= free - len + 1;
            }
            CPacket p(len, 0);
            if (!p.valid()) continue;
            const uint32_t at = nextExpected + offset;
            for (unsigned i = 0; i < len; ++i) p.getBuffer()[i] = static_cast<uint8_t>((at + i) % 251);
            unsigned written = 0;
            const int r = buffer.writeOffset(p, offset, &written);
            if (r != FifoOk) continue;
            if (offset > 0) {
                parked[at] = len;
                continue;
            }
            // In order: parked packets that now follow move along, those the
            // new data passed are dropped.
            uint32_t pos = at + len;
            for (auto it = parked.find(pos); it != parked.end(); it = parked.find(pos)) {
                pos += it->second;
                parked.erase(it);
            }
            parked.erase(parked.begin(), parked.lower_bound(pos));
            const uint32_t queued = pos - nextExpected;
            // The engine's own capacity check keeps it from counting more than
            // the free space; a raw write here may, so the model stops.
            if (buffer.getWriteRemaining() < queued) return 0;
            if (!buffer.consumeWriteBuffer(queued)) std::abort();
            nextExpected = pos;
        } else {
            CPacket p;
            const int r = buffer.read(p);
            if (r == FifoFailed) std::abort();
            if (r == FifoOk) {
                for (size_t i = 0; i < p.size(); ++i) {
                    if (p.getBuffer()[i] != static_cast<uint8_t>((nextRead + i) % 251)) std::abort();
                }
                nextRead += static_cast<uint32_t>(p.size());
            }
        }
        uint64_t parkedBytes = 0;
        for (const auto& [at, len] : parked) parkedBytes += len;
        if (parkedBytes != buffer.parkedBytes() || parked.size() != buffer.parkedCount()) std::abort();
        if (buffer.parkedBytes() > buffer.getCapacity()) std::abort();
        if (buffer.getDataLength() > buffer.getCapacity()) std::abort();
    }
    return 0;
}
