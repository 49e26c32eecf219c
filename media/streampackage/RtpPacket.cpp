/*
 * Turns one encoded frame at a time into RTP packets, written back to back into a single buffer
 * and handed to the output in one call. Both InputData overloads go through Encode, which picks
 * plain cutting or H.264 NAL splitting by frame type and codec; each packet is then written by
 * PutPacket. Prefix and header extension take their bytes out of the unit size, so the payload
 * room is worked out anew for each frame. Sequence number and RTP timestamp are packer state that
 * carries over from frame to frame.
 */
#include "media/streampackage/RtpPacket.h"

#include <cstring>
#include <random>

#include "base/Memory/Packet.h"

namespace Talvo {
namespace StreamPackage {

namespace {
uint32_t randomSsrc()
{
    std::random_device rd;
    return (static_cast<uint32_t>(rd()) << 16) ^ static_cast<uint32_t>(rd());
}
}  // namespace

CRtpPacket::CRtpPacket(const SGCreateParam* param) : CPackage(SG_PACKET_RTP, param), m_ssrc(randomSsrc())
{
    m_buffer.setFunctions(m_alloc, m_release);
}

CRtpPacket::~CRtpPacket() = default;

// Sets the extension for the packets that follow; HeaderSize grows with it and leaves less payload
// room.
int CRtpPacket::SetParam(const void* data, int length)
{
    if (data == nullptr || length <= 0) {
        m_ext.clear();
        return 0;
    }
    // GetParam and GetPackageParam hand out this very storage; assigning a vector from its own
    // bytes is undefined, so passing it back changes nothing.
    if (data == m_ext.data()) return 0;
    // The extension length travels as a 16-bit count of 4-byte words.
    if (length > 4 * 0xFFFF) return SG_ERR_PARAM;
    const auto* p = static_cast<const uint8_t*>(data);
    m_ext.assign(p, p + length);
    return 0;
}

// The pointer leads into the packer's own storage and holds only until the extension is next
// changed.
int CRtpPacket::GetParam(void*& data, int& length)
{
    data = m_ext.empty() ? nullptr : m_ext.data();
    length = static_cast<int>(m_ext.size());
    return 0;
}

// A refused prefix leaves the old one in place; length 0 clears it.
int CRtpPacket::AppendHeader(const uint8_t* data, int length)
{
    if (length < 0 || length > 127 || (length > 0 && data == nullptr)) return 0;
    m_prefix.assign(data, data + length);
    return 1;
}

// Takes no length, so the caller must hold the whole header. A first byte of 0x91 with an
// extension of 2 words gives 16 + 4 + 8 = 28.
uint32_t CRtpPacket::GetHeaderSize(const uint8_t* packet)
{
    uint32_t n = 12 + 4 * (packet[0] & 0x0F);
    if (packet[0] & 0x10) {
        const uint32_t words = (static_cast<uint32_t>(packet[n + 2]) << 8) | packet[n + 3];
        n += 4 + 4 * words;
    }
    return n;
}

uint32_t CRtpPacket::HeaderSize() const
{
    // The extension is rounded up to whole words: 5 bytes take 4 + 8, making a header of 24.
    // PutPacket must pad to the same size.
    return kRtpHeaderSize + (m_ext.empty() ? 0 : 4 + 4 * ((static_cast<uint32_t>(m_ext.size()) + 3) / 4));
}

// A unit of 1000 without prefix leaves 998 bytes; 0 makes the encoders refuse the frame.
uint32_t CRtpPacket::PacketLimit() const
{
    const uint32_t unit = m_maxUnit != 0 ? m_maxUnit : kRtpDefaultUnit;
    const uint32_t overhead = 2 + static_cast<uint32_t>(m_prefix.size());
    return unit > overhead ? unit - overhead : 0;
}

// All checks come before the first assignment, so refused parameters leave the packer as it was.
int CRtpPacket::SetPackageParam(const SGRtpPackageParam& p)
{
    const int prefixLen = static_cast<int8_t>(p.prefix_length & 0xFF);
    if (prefixLen < 0 || (prefixLen > 0 && p.prefix_data == nullptr)) return SG_ERR_PARAM;
    if (p.ext_length > 4 * 0xFFFF || (p.ext_length > 0 && p.ext_data == nullptr)) return SG_ERR_PARAM;
    // The unit must hold length, prefix, header (with extension) and at least
    // the 2 FU-A bytes plus one payload byte.
    const uint32_t unit = p.max_packet != 0 ? p.max_packet : kRtpDefaultUnit;
    const uint32_t header = kRtpHeaderSize + (p.ext_length == 0 ? 0 : 4 + 4 * ((p.ext_length + 3) / 4));
    // The upper bound keeps the RTP length within its 16-bit field. Without prefix and extension
    // the smallest unit is 2 + 12 + 3 = 17.
    if (unit > 65535 + 2 + static_cast<uint32_t>(prefixLen) ||
        unit < 2 + static_cast<uint32_t>(prefixLen) + header + 3) {
        return SG_ERR_PARAM;
    }
    m_maxUnit = p.max_packet;
    // PutPacket counts up before it writes, so the first packet carries p.sequence itself; 0 is
    // stored as 65535 and wraps back.
    m_seq = static_cast<uint16_t>(p.sequence - 1);
    m_initialTs = p.initial_timestamp;
    m_ssrc = p.ssrc;
    m_audioClock = p.audio_clock;
    m_payloadType = p.payload_type & 0x7F;
    SetParam(p.ext_data, static_cast<int>(p.ext_length));
    AppendHeader(p.prefix_data, prefixLen);
    return 0;
}

void CRtpPacket::GetPackageParam(SGRtpPackageParam& p) const
{
    std::memset(&p, 0, sizeof p);
    p.size = sizeof(SGRtpPackageParam);
    p.max_packet = m_maxUnit != 0 ? m_maxUnit : kRtpDefaultUnit;
    p.sequence = m_seq;
    p.initial_timestamp = m_initialTs;
    p.ssrc = m_ssrc;
    p.audio_clock = m_audioClock;
    p.payload_type = m_payloadType;
    p.ext_data = m_ext.empty() ? nullptr : const_cast<uint8_t*>(m_ext.data());
    p.ext_length = static_cast<uint32_t>(m_ext.size());
    p.prefix_data = m_prefix.empty() ? nullptr : const_cast<uint8_t*>(m_prefix.data());
    p.prefix_length = static_cast<uint32_t>(m_prefix.size());
}

bool CRtpPacket::PutPacket(ByteWriter& w, bool marker, const uint8_t* pre, size_t preLen, const uint8_t* body,
                           size_t bodyLen)
{
    const size_t rtpLen = HeaderSize() + preLen + bodyLen;
    // Checked before anything is written, so a packet that does not fit neither leaves a part
    // behind nor uses up a sequence number.
    if (rtpLen > 0xFFFF || m_prefix.size() + 2 + rtpLen > w.room()) return false;
    w.bytes(m_prefix.data(), m_prefix.size());
    w.be16(static_cast<uint32_t>(rtpLen));
    ++m_seq;
    // Version 2, with the extension bit (0x10) when there is one.
    w.be8(m_ext.empty() ? 0x80 : 0x90);
    w.be8((marker ? 0x80 : 0) | (m_payloadType & 0x7F));
    w.be16(m_seq);
    w.be32(m_rtpTs);
    w.be32(m_ssrc);
    if (!m_ext.empty()) {
        const uint32_t words = (static_cast<uint32_t>(m_ext.size()) + 3) / 4;
        w.be16(0);
        w.be16(words);
        w.bytes(m_ext.data(), m_ext.size());
        w.zeros(4 * words - m_ext.size());
    }
    w.bytes(pre, preLen);
    w.bytes(body, bodyLen);
    return w.ok();
}

bool CRtpPacket::MultiRtpEncode(ByteWriter& w, const uint8_t* data, size_t len)
{
    const size_t limit = PacketLimit();
    const size_t header = HeaderSize();
    // With no payload room the loop below would never advance.
    if (limit <= header) return false;
    const size_t room = limit - header;
    size_t pos = 0;
    for (;;) {
        const size_t left = len - pos;
        // Strictly less, so a full packet never carries the marker. With 986 bytes of room, a
        // 2000-byte frame goes out as 986, 986 and 28, the last one marked.
        if (header + left < limit) {
            return PutPacket(w, true, nullptr, 0, data + pos, left);
        }
        if (!PutPacket(w, false, nullptr, 0, data + pos, room)) return false;
        pos += room;
        if (header + left == limit) {
            // The frame filled the packet exactly: an empty packet marks its end.
            return PutPacket(w, true, nullptr, 0, nullptr, 0);
        }
    }
}

// Fills m_nals with offsets into data, which hold for this frame only. 00 00 00 01 67 42 00 00 01
// 68 gives units (4, 2) and (9, 1).
void CRtpPacket::AnalyseH264Nal(const uint8_t* data, size_t len)
{
    m_nals.clear();
    std::vector<std::pair<size_t, size_t>> codes;  // position, code length
    size_t i = 0;
    while (i + 3 <= len) {
        // The 4-byte code is tried first, or its leading zero would be counted to the unit before
        // it.
        if (i + 4 <= len && data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 0 && data[i + 3] == 1) {
            codes.push_back({i, 4});
            i += 4;
        } else if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1) {
            codes.push_back({i, 3});
            i += 3;
        } else {
            // Skip ahead: a start code needs a zero at i + 2 or later.
            i += data[i + 2] != 0 ? 3 : 1;
        }
    }
    if (codes.empty()) {
        m_nals.push_back({0, len});
        return;
    }
    for (size_t k = 0; k < codes.size(); ++k) {
        const size_t begin = codes[k].first + codes[k].second;
        const size_t end = k + 1 < codes.size() ? codes[k + 1].first : len;
        // Two start codes back to back hold no unit: sent, it was a packet
        // without a NAL header, which no receiver can take.
        if (end > begin) m_nals.push_back({begin, end - begin});
    }
}

bool CRtpPacket::H264MultiRtpEncodeVideo(ByteWriter& w, const uint8_t* data, size_t len)
{
    AnalyseH264Nal(data, len);
    const size_t limit = PacketLimit();
    const size_t header = HeaderSize();
    // Leaves each fragment at least one payload byte after the two FU-A bytes.
    if (limit < header + 3) return false;
    for (size_t k = 0; k < m_nals.size(); ++k) {
        const uint8_t* nal = data + m_nals[k].first;
        const size_t n = m_nals[k].second;
        const bool lastNal = k + 1 == m_nals.size();
        if (header + n <= limit) {
            if (!PutPacket(w, lastNal, nullptr, 0, nal, n)) return false;
            continue;
        }
        // FU-A: the NAL header byte travels in the FU indicator and header.
        const size_t chunk = limit - header - 2;
        size_t pos = 1;
        bool first = true;
        while (pos < n) {
            const size_t take = n - pos > chunk ? chunk : n - pos;
            const bool last = pos + take == n;
            // Start bit 0x80, end bit 0x40. A NAL header of 0x65 gives indicator 0x7C and headers
            // 0x85, 0x05 and 0x45. A unit too big for one packet yields at least two fragments, so
            // both bits never meet in one.
            const uint8_t fu[2] = {static_cast<uint8_t>((nal[0] & 0xE0) | 28),
                                   static_cast<uint8_t>((nal[0] & 0x1F) | (first ? 0x80 : 0) | (last ? 0x40 : 0))};
            if (!PutPacket(w, last && lastNal, fu, 2, nal + pos, take)) return false;
            pos += take;
            first = false;
        }
    }
    return true;
}

int CRtpPacket::Encode(SGFrameInfo* frame, uint8_t* out, size_t capacity, size_t& produced)
{
    produced = 0;
    if (frame == nullptr || frame->data == nullptr || frame->length == 0) return SG_ERR_PARAM;
    if (m_rtpTs == 0) m_rtpTs = m_initialTs;
    if (!m_havePrev) {
        m_prevMs = frame->timestamp;
        m_havePrev = true;
    }
    ByteWriter w(out, capacity);
    const uint16_t seqBefore = m_seq;
    bool ok;
    switch (frame->frame_type) {
    case SG_FRAME_VIDEO:
        if (frame->encode_type == SG_ENC_MPEG4 || frame->encode_type == SG_ENC_MJPEG) {
            ok = MultiRtpEncode(w, frame->data, frame->length);
        } else if (frame->encode_type == SG_ENC_H264 || frame->encode_type == SG_ENC_H264_EX) {
            ok = H264MultiRtpEncodeVideo(w, frame->data, frame->length);
        } else {
            return SG_ERR_PARAM;
        }
        break;
    case SG_FRAME_AUDIO:
    case SG_FRAME_EXT:
        ok = MultiRtpEncode(w, frame->data, frame->length);
        break;
    default:
        m_prevMs = frame->timestamp;
        return SG_ERR_PARAM;
    }
    if (!ok) {
        // Nothing of a frame that does not fit goes out.
        m_seq = seqBefore;
        // m_prevMs is left alone too, so the next accepted frame's delta spans this one.
        return SG_ERR_PARAM;
    }
    // Milliseconds modulo 65536. At 90 ticks each, 40 ms of video adds 3600; audio at 8000 Hz adds
    // 320.
    const uint32_t delta = (frame->timestamp - m_prevMs) & 0xFFFF;
    if (frame->frame_type == SG_FRAME_AUDIO) {
        m_rtpTs += static_cast<uint32_t>(static_cast<uint64_t>(delta) * m_audioClock / 1000);
    } else {
        m_rtpTs += delta * 90;
    }
    m_prevMs = frame->timestamp;
    produced = w.pos();
    return 0;
}

int CRtpPacket::InputData(SGFrameInfo* frame, unsigned)
{
    if (frame == nullptr || frame->data == nullptr || frame->length == 0) return SG_ERR_PARAM;
    // The work buffer is taken at the first frame and kept for later ones.
    if (!m_buffer.valid() && !m_buffer.take(kRtpBufferSize)) return SG_ERR_PARAM;
    size_t produced = 0;
    const int rc = Encode(frame, m_buffer.data(), m_buffer.size(), produced);
    if (rc != 0) return rc;
    Output(m_buffer.data(), produced, 1, 0);
    return 0;
}

int CRtpPacket::InputData(SGFrameInfo* frame, Memory::CPacket& packet)
{
    if (!packet.valid()) return SG_ERR_PARAM;
    size_t produced = 0;
    const int rc = Encode(frame, packet.getBuffer(), packet.capacity(), produced);
    if (rc != 0) return rc;
    // Resized only on success; a refused frame may still have overwritten bytes in the buffer.
    packet.resize(produced);
    Output(packet.getBuffer(), produced, 1, 0);
    return 0;
}

}  // namespace StreamPackage
}  // namespace Talvo
