/*
 * Converts a datagram to a Segment and a Segment's header back to bytes, with the parsed pointers
 * borrowing from the datagram, which must outlive them.
 */
#include "p2p/tou/PTCP/PtcpSegment.h"

namespace Talvo {
namespace Tou {

using NATTraver::loadBE16;
using NATTraver::loadBE32;
using NATTraver::storeBE16;
using NATTraver::storeBE32;

// A failure can leave out partly filled, so its fields count only after SegmentOk.
SegmentParse parseSegment(const uint8_t* datagram, size_t size, Segment& out)
{
    if (datagram == nullptr || size < kPtcpHeaderSize) return SegmentTooShort;
    out.conversation = loadBE32(datagram);
    if (out.conversation != kPtcpConversation) return SegmentBadConversation;
    out.seq = loadBE32(datagram + 4);
    out.ack = loadBE32(datagram + 8);
    out.options = datagram[12];
    out.flags = datagram[13];
    out.window = loadBE16(datagram + 14);
    out.timestamp = loadBE32(datagram + 16);
    out.timestampEcho = loadBE32(datagram + 20);
    size_t dataStart = kPtcpHeaderSize;
    out.optionArea = nullptr;
    out.optionLength = 0;
    if (out.options == 1) {
        if (size < kPtcpHeaderSize + 1) return SegmentBadOptionArea;
        const uint32_t l = datagram[kPtcpHeaderSize];
        // With a 40-byte datagram, L = 5 puts the data at byte 30 with 10 bytes, L = 15 leaves 0
        // bytes, and L = 16 is refused, since 41 exceeds 40.
        if (kPtcpHeaderSize + 1 + static_cast<size_t>(l) > size) return SegmentBadOptionArea;
        out.optionArea = datagram + kPtcpHeaderSize + 1;
        out.optionLength = l;
        dataStart = kPtcpHeaderSize + 1 + l;
    }
    out.data = datagram + dataStart;
    out.len = static_cast<uint32_t>(size - dataStart);
    return SegmentOk;
}

// out must have room for 24 bytes; the option area and the data are not written.
void writeSegmentHeader(uint8_t* out, const Segment& seg)
{
    storeBE32(out, seg.conversation);
    storeBE32(out + 4, seg.seq);
    storeBE32(out + 8, seg.ack);
    out[12] = seg.options;
    out[13] = seg.flags;
    storeBE16(out + 14, seg.window);
    storeBE32(out + 16, seg.timestamp);
    storeBE32(out + 20, seg.timestampEcho);
}

}  // namespace Tou
}  // namespace Talvo
