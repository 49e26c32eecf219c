/*
 * Wraps each video, audio or extra-data frame as a header, a list of extension records, the
 * payload and a tail that repeats the total length. Both InputData overloads choose where the
 * bytes go, the work buffer or the caller's packet, and leave that in m_target for the steps after
 * them. Dispatch picks the handler for the frame type, and BuildAndOutput then assembles the
 * extension records, checks the total against the target and writes the frame in one pass. Picture
 * values are kept from the last accepted I-frame, so video has to begin with one.
 */
#include "media/streampackage/DavPacket.h"

#include <cstring>

#include "base/Memory/Packet.h"

namespace Talvo {
namespace StreamPackage {

// The work buffer is not taken here but on the first call that needs it; a packer used only with
// caller packets does without it.
CDavPacket::CDavPacket(const SGCreateParam* param) : CPackage(SG_PACKET_DAV, param)
{
    m_buffer.setFunctions(m_alloc, m_release);
    m_ext.reserve(64);
}

CDavPacket::~CDavPacket()
{
    // The buffer goes back through the release function also when it was
    // never taken (no frame came, or taking it failed): with a null pointer.
    if (!m_buffer.valid()) {
        m_release(nullptr, static_cast<int>(kWorkBufferSize));
    }
}

int CDavPacket::Deinit()
{
    ClearExHeader();
    return 0;
}

// The stored codes differ from the encode types for 3 (stored as 5) and 4 (stored as 8). An
// unlisted type becomes 0.
uint8_t CDavPacket::VideoCodecByte(uint32_t encodeType)
{
    switch (encodeType) {
    case 1: return 1;
    case 2: return 2;
    case 3: return 5;
    case 4: return 8;
    case 12: return 12;
    default: return 0;
    }
}

// The position in the table is the stored code: 8000 gives 2, 16000 gives 4. Reordering the table
// would change the format. An unlisted rate gives 0, the same as a rate of 0.
uint8_t CDavPacket::SampleRateIndex(uint32_t sampleRate)
{
    static const uint32_t kRates[] = {0, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
    for (uint8_t i = 0; i < sizeof(kRates) / sizeof(kRates[0]); ++i) {
        if (kRates[i] == sampleRate) {
            return i;
        }
    }
    return 0;
}

int CDavPacket::AddExHeaderImageSize(uint32_t scanMode, uint32_t width, uint32_t height)
{
    const uint8_t scan = static_cast<uint8_t>(2 - scanMode);
    // The short record holds each side in units of 8 in one byte. 704 x 576 becomes 88 and 72, and
    // the largest side it can take is 2040, stored as 255. Other sizes, such as 2560 x 1440, need
    // the 8-byte record with 16-bit sides.
    if (width % 8 == 0 && height % 8 == 0 && width <= 2047 && height <= 2047) {
        const uint8_t rec[4] = {0x80, scan, static_cast<uint8_t>(width / 8), static_cast<uint8_t>(height / 8)};
        m_ext.insert(m_ext.end(), rec, rec + 4);
        return 4;
    }
    uint8_t rec[8] = {0x82, scan, 0, 0, 0, 0, 0, 0};
    LSB_uint16_to_memory(rec + 4, width);
    LSB_uint16_to_memory(rec + 6, height);
    m_ext.insert(m_ext.end(), rec, rec + 8);
    return 8;
}

int CDavPacket::AddExHeaderPlayBack(uint32_t frameRate, uint32_t encodeType)
{
    const uint8_t rec[4] = {0x81, 0, VideoCodecByte(encodeType), static_cast<uint8_t>(frameRate)};
    m_ext.insert(m_ext.end(), rec, rec + 4);
    return 4;
}

int CDavPacket::AddExHeaderAudioFormat(uint32_t channels, uint32_t encodeType, uint32_t sampleRate)
{
    const uint8_t rec[4] = {0x83, static_cast<uint8_t>(channels), static_cast<uint8_t>(encodeType),
                            SampleRateIndex(sampleRate)};
    m_ext.insert(m_ext.end(), rec, rec + 4);
    return 4;
}

// The check covers the payload alone. Its value sits in bytes 1 to 4 and the method in byte 7, so
// a reader knows how to recompute it; an unknown method is stored with a value of 0.
int CDavPacket::AddExHeaderDataCheck(uint8_t method, const uint8_t* data, uint32_t length)
{
    uint32_t value = 0;
    switch (method) {
    case 0: value = GetSum32(data, length); break;
    case 1: value = GetXor32(data, length); break;
    case 2: value = GetCRC32(data, length); break;
    default: break;
    }
    uint8_t rec[8] = {0x88, 0, 0, 0, 0, 0, 0, method};
    LSB_uint32_to_memory(rec + 1, value);
    m_ext.insert(m_ext.end(), rec, rec + 8);
    return 8;
}

// Returns the bytes added, or 0 when the grid cannot be carried, in which case m_ext is untouched.
// A 2 x 2 grid takes 8 + 16 * 4 = 72 bytes. split_data must hold 16 bytes for each cell.
int CDavPacket::AddExHeaderSplit(const SGFrameInfo* frame)
{
    const uint32_t cells = frame->split_dim1 * frame->split_dim2;
    // Testing both sides as well as the product matters, since the 32-bit product of two huge
    // sides can wrap to a small number.
    if (frame->split_dim1 > 255 || frame->split_dim2 > 255 || cells > 15 ||
        (cells > 0 && frame->split_data == nullptr)) {
        return 0;
    }
    uint8_t rec[8] = {0x99, static_cast<uint8_t>(frame->split_dim1), static_cast<uint8_t>(frame->split_dim2),
                      0, 0, 0, 0, 0};
    LSB_uint16_to_memory(rec + 3, m_width);
    LSB_uint16_to_memory(rec + 5, m_height);
    m_ext.insert(m_ext.end(), rec, rec + 8);
    if (cells > 0) {
        m_ext.insert(m_ext.end(), frame->split_data, frame->split_data + 16 * cells);
    }
    return static_cast<int>(8 + 16 * cells);
}

// Rebuilds m_ext from nothing for this frame and returns its length, or -1 when it cannot be
// carried. For video it reads the member picture values, so InputVideoData has to update those
// first.
int CDavPacket::AddExHeader(const SGFrameInfo* frame)
{
    m_ext.clear();
    switch (frame->frame_type) {
    case SG_FRAME_VIDEO:
        AddExHeaderImageSize(m_scanMode, m_width, m_height);
        AddExHeaderPlayBack(m_frameRate, m_encodeType);
        break;
    case SG_FRAME_AUDIO:
        AddExHeaderAudioFormat(frame->channels, frame->encode_type, frame->sample_rate);
        break;
    default:
        break;
    }
    AddExHeaderDataCheck(m_checkMethod, frame->data, frame->length);
    if (frame->split_flag != 0) {
        // A grid that cannot be carried is refused rather than dropped.
        if (AddExHeaderSplit(frame) == 0) {
            return -1;
        }
    }
    if (frame->ext_8b_value != 0 && frame->sub_type == 0) {
        const uint8_t rec[4] = {0x8B, static_cast<uint8_t>(frame->ext_8b_value), 0, 0};
        m_ext.insert(m_ext.end(), rec, rec + 4);
    }
    // The header stores this length in a single byte, so the area has to be bounded before it is
    // written.
    if (m_ext.size() > kDavMaxExtLength) {
        return -1;
    }
    return static_cast<int>(m_ext.size());
}

int CDavPacket::InputData(SGFrameInfo* frame, unsigned /*flags*/)
{
    if (frame == nullptr) {
        return SG_ERR_PARAM;
    }
    if (!m_buffer.valid() && !m_buffer.take(kWorkBufferSize)) {
        return SG_ERR_PARAM;
    }
    m_target = m_buffer.data();
    m_targetSize = m_buffer.size();
    return Dispatch(frame);
}

// Writes straight into the caller's packet, whose capacity is the limit. m_lastLength carries the
// frame size back from OutputFrame, and the packet is resized only on success. The target is
// cleared afterwards so that no pointer into the packet is kept.
int CDavPacket::InputData(SGFrameInfo* frame, Memory::CPacket& packet)
{
    if (frame == nullptr || !packet.valid()) {
        return SG_ERR_PARAM;
    }
    m_target = packet.getBuffer();
    // Cut to the 32-bit maximum, as a plain cast could turn a huge capacity into a small one.
    m_targetSize = static_cast<uint32_t>(packet.capacity() > 0xFFFFFFFFu ? 0xFFFFFFFFu : packet.capacity());
    m_lastLength = 0;
    const int rc = Dispatch(frame);
    if (rc == 0) {
        packet.resize(m_lastLength);
    }
    m_target = nullptr;
    m_targetSize = 0;
    return rc;
}

int CDavPacket::Dispatch(SGFrameInfo* frame)
{
    switch (frame->frame_type) {
    case SG_FRAME_VIDEO: return InputVideoData(frame);
    case SG_FRAME_AUDIO: return InputAudioData(frame);
    case SG_FRAME_EXT: return InputExtData(frame);
    default: return SG_ERR_PARAM;
    }
}

int CDavPacket::InputVideoData(SGFrameInfo* frame)
{
    if (frame->data == nullptr || frame->length == 0) {
        return SG_ERR_PARAM;
    }
    // Remember the previous picture values so that a refused I-frame leaves
    // the packer as it was.
    const bool hadI = m_haveIFrame;
    const uint32_t saved[5] = {m_encodeType, m_scanMode, m_width, m_height, m_frameRate};
    // Only an I-frame sets the picture values; later frames repeat them in their extension
    // records, whatever their own fields say. A frame that comes before the first I-frame is
    // refused.
    if (frame->sub_type == 0) {
        m_encodeType = frame->encode_type;
        m_scanMode = frame->scan_mode;
        m_width = frame->width;
        m_height = frame->height;
        m_frameRate = frame->frame_rate;
        m_haveIFrame = true;
    } else if (!m_haveIFrame) {
        return SG_ERR_PARAM;
    }
    uint8_t type;
    if (frame->encode_type == SG_ENC_MJPEG) {
        type = 0xFB;
    } else {
        switch (frame->sub_type) {
        case 0: type = 0xFD; break;
        case 1: type = 0xFC; break;
        case 2: type = 0xFE; break;
        default: type = 0x00; break;
        }
    }
    // A timestamp of 0 counts as not given and is replaced by the running value computed from the
    // video frame count.
    const uint32_t timestamp = frame->timestamp != 0 ? frame->timestamp : m_defaultTimestamp;
    const int rc = BuildAndOutput(frame, kVideo, type, 0, m_videoSeq, timestamp);
    // The values had to change before the frame was built, so a failure puts them back, and the
    // sequence number is not used up.
    if (rc != 0) {
        m_haveIFrame = hadI;
        m_encodeType = saved[0];
        m_scanMode = saved[1];
        m_width = saved[2];
        m_height = saved[3];
        m_frameRate = saved[4];
        return rc;
    }
    ++m_videoSeq;
    if (m_frameRate != 0) {
        // 64-bit so that the timestamps stay continuous on very long streams.
        const uint64_t ms = (static_cast<uint64_t>(m_videoSeq) * 1000 - 1000) / m_frameRate;
        // The header has 16 bits for the timestamp, so it wraps after 65,535 ms. With m_videoSeq
        // at 11 and 25 frames a second this gives (11000 - 1000) / 25 = 400.
        m_defaultTimestamp = static_cast<uint32_t>(ms & 0xFFFF);
    }
    return 0;
}

// Needs no I-frame beforehand. Without a timestamp of its own the frame takes the one derived from
// video, which keeps the two streams on one clock.
int CDavPacket::InputAudioData(SGFrameInfo* frame)
{
    if (frame->data == nullptr || frame->length == 0) {
        return SG_ERR_PARAM;
    }
    const uint32_t timestamp = frame->timestamp != 0 ? frame->timestamp : m_defaultTimestamp;
    const int rc = BuildAndOutput(frame, kAudio, 0xF0, 0, m_audioSeq, timestamp);
    if (rc != 0) {
        return rc;
    }
    m_audioEncodeType = frame->encode_type;
    m_audioChannels = frame->channels;
    m_audioSampleRate = frame->sample_rate;
    m_audioBits = frame->bits_per_sample;
    ++m_audioSeq;
    return 0;
}

// Shares the sequence counter with audio, so numbers seen on audio frames alone can have gaps.
int CDavPacket::InputExtData(SGFrameInfo* frame)
{
    if (frame->data == nullptr || frame->length == 0) {
        return SG_ERR_PARAM;
    }
    const uint32_t timestamp = frame->timestamp != 0 ? frame->timestamp : m_defaultTimestamp;
    const int rc = BuildAndOutput(frame, kExt, 0xF1, static_cast<uint8_t>(frame->sub_type), m_audioSeq, timestamp);
    if (rc != 0) {
        return rc;
    }
    ++m_audioSeq;
    return 0;
}

// Expects a payload already checked by the caller. The extension records come first because their
// length enters both the total and the header. Every way out clears them.
int CDavPacket::BuildAndOutput(SGFrameInfo* frame, Kind /*kind*/, uint8_t frameType, uint8_t subType,
                               uint32_t sequence, uint32_t timestamp)
{
    const int extLen = AddExHeader(frame);
    if (extLen < 0) {
        ClearExHeader();
        return SG_ERR_PARAM;
    }
    // Summed in 64 bits so that a huge payload length cannot wrap and pass the size test. A
    // 1,000-byte I-frame of 704 x 576 without a grid or 0x8B record has 16 extension bytes: 24 +
    // 16 + 1000 + 8 = 1048.
    const uint64_t total = static_cast<uint64_t>(kDavHeaderSize) + static_cast<uint64_t>(extLen) +
                           frame->length + kDavTailSize;
    if (m_target == nullptr || total > m_targetSize) {
        ClearExHeader();
        return SG_ERR_PARAM;
    }
    const uint32_t frameLength = static_cast<uint32_t>(total);

    std::memcpy(m_header.magic, "QXAV", 4);
    m_header.frame_type = frameType;
    m_header.sub_type = subType;
    m_header.channel = 1;
    m_header.sub_frame_index = 0;
    m_header.sequence = sequence;
    m_header.frame_length = frameLength;
    m_header.time = frame->dav_time != 0 ? frame->dav_time : get_current_dav_time(0);
    // Keeps the low 16 bits, so a caller's 70000 is stored as 4464.
    m_header.timestamp = static_cast<uint16_t>(timestamp);
    m_header.ext_length = static_cast<uint8_t>(extLen);

    ByteWriter w(m_target, m_targetSize);
    WriteHeader2Memory(w);
    const int r = OutputFrame(w, frame);
    ClearExHeader();
    return r;
}

int CDavPacket::WriteHeader2Memory(ByteWriter& w)
{
    const size_t start = w.pos();
    w.bytes(m_header.magic, 4);
    w.le8(m_header.frame_type);
    w.le8(m_header.sub_type);
    w.le8(m_header.channel);
    w.le8(m_header.sub_frame_index);
    w.le32(m_header.sequence);
    w.le32(m_header.frame_length);
    w.le32(m_header.time);
    w.le16(m_header.timestamp);
    w.le8(m_header.ext_length);
    // Sums the 23 bytes just written, reading them back from the target, so w must write into
    // m_target and these fields must be complete by now. The checksum itself is byte 24.
    m_header.checksum = GetSum8(m_target + start, 23);
    w.le8(m_header.checksum);
    w.bytes(m_ext.data(), m_ext.size());
    return static_cast<int>(w.pos() - start);
}

int CDavPacket::OutputFrame(ByteWriter& w, const SGFrameInfo* frame)
{
    const uint32_t frameLength = m_header.frame_length;
    w.bytes(frame->data, frame->length);
    w.bytes("qxav", 4);
    // The same length as in the header, which lets a reader step backwards from the end of a frame
    // to its start.
    w.le32(frameLength);
    // The position equals the length only if w began at 0 and the header and tail constants match
    // the bytes written. On a mismatch nothing is sent and m_lastLength stays as it was.
    if (!w.ok() || w.pos() != frameLength) {
        return SG_ERR_PARAM;
    }
    m_lastLength = frameLength;
    OutputAppend(m_target, frameLength);
    return 0;
}

}  // namespace StreamPackage
}  // namespace Talvo
