// The phony-TCP segment on the wire: a 24-byte big-endian header that begins
// with "PTCP", then either an option area or the data.
//
//   0  conversation "PTCP"        12 options present (0 or 1)
//   4  seq                        13 flags (0x02 control, 0x04 reset)
//   8  ack (next expected)        14 window >> receive scale (16 bits)
//   16 timestamp (sender's ms)    20 timestamp echo
//
// With options present, byte 24 is L and bytes 25..24+L are options as kind,
// length (of the value) and value. The only option is the hole list (kind
// 0), written on bare acknowledgements: base (the writer's next expected
// sequence number) as a little-endian 32-bit value, then blocks of two
// little-endian 16-bit offsets (low, high) from the base naming missing bytes,
// both ends included. The whole option buffer, byte 24 included, is at most
// 255 bytes, so a hole list has at most 62 blocks.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Talvo {
namespace Tou {

constexpr uint32_t kPtcpConversation = 0x50544350;  // "PTCP"
constexpr unsigned kPtcpHeaderSize = 24;
constexpr unsigned kPtcpMaxOptionBuffer = 255;
constexpr unsigned kHoleListHead = 3 + 4;  // L, kind, length, base
constexpr unsigned kHoleBlockSize = 4;
constexpr unsigned kMaxHoleBlocks = (kPtcpMaxOptionBuffer - kHoleListHead) / kHoleBlockSize;
static_assert(kMaxHoleBlocks == 62, "a hole list carries at most 62 blocks");

enum PtcpFlag : uint8_t {
    PtcpFlagControl = 0x02,
    PtcpFlagReset = 0x04,
};

enum PtcpOptionKind : uint8_t {
    PtcpOptionHoleList = 0,
};

// Control codes and connect options of a control segment's data.
enum PtcpControlCode : uint8_t {
    PtcpControlConnect = 0,
};
enum PtcpConnectOption : uint8_t {
    PtcpConnectOptionEnd = 0,
    PtcpConnectOptionNoop = 1,
    PtcpConnectOptionMss = 2,
    PtcpConnectOptionWindowScale = 3,
};

// A parsed datagram; data points into the datagram, after any option area.
struct Segment {
    uint32_t conversation = 0;
    uint32_t seq = 0;
    uint32_t ack = 0;
    uint8_t options = 0;
    uint8_t flags = 0;
    uint16_t window = 0;
    uint32_t timestamp = 0;
    uint32_t timestampEcho = 0;
    const uint8_t* optionArea = nullptr;  // the L bytes after byte 24
    uint32_t optionLength = 0;
    const uint8_t* data = nullptr;
    uint32_t len = 0;
};

enum SegmentParse {
    SegmentOk = 0,
    SegmentTooShort,        // below the header size
    SegmentBadConversation,  // not "PTCP"
    SegmentBadOptionArea,    // the option area claims more than the datagram holds
};

// Reads the header and finds the option area and the data, never beyond size.
SegmentParse parseSegment(const uint8_t* datagram, size_t size, Segment& out);
// Writes the 24 header bytes of seg.
void writeSegmentHeader(uint8_t* out, const Segment& seg);

// A hole block made absolute: sequence numbers low..high, both included.
struct HoleBlock {
    uint32_t low;
    uint32_t high;
};
// Calls fn(block) for each hole block of each hole-list option in the option
// area; options and blocks are read only within the area. Returns the number
// of blocks.
template <typename Fn>
unsigned forEachHoleBlock(const uint8_t* area, uint32_t length, Fn fn);

}  // namespace Tou
}  // namespace Talvo

#include "p2p/nattraver/Net/WireBytes.h"

namespace Talvo {
namespace Tou {

template <typename Fn>
unsigned forEachHoleBlock(const uint8_t* area, uint32_t length, Fn fn)
{
    unsigned blocks = 0;
    uint32_t i = 0;
    while (i + 2 <= length) {
        const uint8_t kind = area[i];
        const uint8_t valueLength = area[i + 1];
        i += 2;
        if (valueLength > length - i) break;
        const uint8_t* value = area + i;
        i += valueLength;
        if (kind != PtcpOptionHoleList || valueLength < 4) continue;
        const uint32_t base = NATTraver::loadLE32(value);
        for (uint32_t b = 4; b + kHoleBlockSize <= valueLength; b += kHoleBlockSize) {
            fn(HoleBlock{base + NATTraver::loadLE16(value + b), base + NATTraver::loadLE16(value + b + 2)});
            ++blocks;
        }
    }
    return blocks;
}

}  // namespace Tou
}  // namespace Talvo
