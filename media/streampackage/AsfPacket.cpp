/*
 * Wraps video and audio frames into ASF, either as a file with an index or as a stream without
 * one. InputData passes each frame on by kind; the first key frame brings out the header, and from
 * then on WritePackets cuts frames into packets of one fixed size and counts them in m_packets.
 * Pieces are built in one shared work buffer, so sizes are checked before anything is written. For
 * a file, CreateTailer has to be called last: it appends the index and writes the header again at
 * offset 0 with the final size, packet count and duration.
 */
#include "media/streampackage/AsfPacket.h"

#include <cstring>
#include <ctime>

namespace Talvo {
namespace StreamPackage {

namespace {

const SGGuid kHeaderObject = {0x75B22630, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const SGGuid kFileProperties = {0x8CABDCA1, 0xA947, 0x11CF, {0x8E, 0xE4, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const SGGuid kHeaderExtension = {0x5FBF03B5, 0xA92E, 0x11CF, {0x8E, 0xE3, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const SGGuid kReserved1 = {0xABD3D211, 0xA9BA, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const SGGuid kLanguageList = {0x7C4346A9, 0xEFE0, 0x4BFC, {0xB2, 0x29, 0x39, 0x3E, 0xDE, 0x41, 0x5C, 0x85}};
const SGGuid kExtStreamProperties = {0x14E6A5CB, 0xC672, 0x4332, {0x83, 0x99, 0xA9, 0x69, 0x52, 0x06, 0x5B, 0x5A}};
const SGGuid kPadding = {0x1806D474, 0xCADF, 0x4509, {0xA4, 0xBA, 0x9A, 0xAB, 0xCB, 0x96, 0xAA, 0xE8}};
const SGGuid kStreamProperties = {0xB7DC0791, 0xA9B7, 0x11CF, {0x8E, 0xE6, 0x00, 0xC0, 0x0C, 0x20, 0x53, 0x65}};
const SGGuid kVideoMedia = {0xBC19EFC0, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
const SGGuid kNoErrorCorrection = {0x20FB5700, 0x5B55, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
const SGGuid kAudioMedia = {0xF8699E40, 0x5B4D, 0x11CF, {0xA8, 0xFD, 0x00, 0x80, 0x5F, 0x5C, 0x44, 0x2B}};
const SGGuid kAudioSpread = {0xBFC3CD50, 0x618F, 0x11CF, {0x8B, 0xB2, 0x00, 0xAA, 0x00, 0xB4, 0xE2, 0x20}};
const SGGuid kDataObject = {0x75B22636, 0x668E, 0x11CF, {0xA6, 0xD9, 0x00, 0xAA, 0x00, 0x62, 0xCE, 0x6C}};
const SGGuid kSimpleIndex = {0x33000890, 0xE5B1, 0x11CF, {0x89, 0xF4, 0x00, 0xA0, 0xC9, 0x03, 0x49, 0xCB}};
// Written into the file properties, the data object and the index, so that all three name the same
// file.
const SGGuid kFileId = {0xDF608C92, 0x71EA, 0x43FE, {0x81, 0x04, 0x22, 0x51, 0xD3, 0x94, 0xF3, 0x9D}};

// These sizes count the bytes WriteHeader puts out and must change with it. The language list, for
// instance, is 16 + 8 for GUID and size, 2 for the count, 1 for the length and 12 of text: 39.
constexpr uint32_t kLanguageListSize = 39;
constexpr uint32_t kExtStreamSize = 88;
constexpr uint32_t kVideoStreamBase = 129;
constexpr uint32_t kAudioStreamSize = 116;
constexpr uint32_t kHeaderExtensionBase = 46;
// Codec data takes its room from the header's padding, so its length needs a limit.
constexpr size_t kMaxCodecData = 128;

const char* fourcc(uint32_t encodeType)
{
    switch (encodeType) {
    case SG_ENC_MPEG4: return "M4S2";
    case SG_ENC_MJPEG: return "MJPG";
    case SG_ENC_H264:
    case SG_ENC_H264_EX: return "H264";
    default: return nullptr;
    }
}

// Position of 00 00 01 followed by a byte in [lo, hi], from `from`; -1 if none.
constexpr int kTooLarge = -2;  // a frame the work buffer cannot hold

// Returns the first match. The bound i + 4 keeps the code byte inside the data, so input shorter
// than four bytes gives -1.
long findCode(const uint8_t* p, size_t len, size_t from, uint8_t lo, uint8_t hi)
{
    for (size_t i = from; i + 4 <= len; ++i) {
        if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] >= lo && p[i + 3] <= hi) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

}  // namespace

uint64_t AsfFileTime(uint64_t unixSeconds)
{
    // 11644473600 is the number of seconds from 1601 to 1970; the factor turns seconds into units
    // of 100 ns.
    return (unixSeconds + 11644473600ull) * 10000000ull;
}

CAsfPacket::CAsfPacket(uint32_t type, const SGCreateParam* param)
    : CPackage(type, param), m_creation(AsfFileTime(static_cast<uint64_t>(PackagerNow())))
{
    // The allocation functions have to be in place before take() asks for memory.
    m_buffer.setFunctions(m_alloc, m_release);
    m_buffer.take(kWorkBufferSize);
}

CAsfPacket::~CAsfPacket() = default;

int CAsfPacket::Deinit()
{
    // Only the index is dropped; the packet count and m_headerWritten keep their values.
    m_index.clear();
    return 0;
}

// Writes the header from the current members. It has the same length each time, so that
// CreateTailer can put a second one over the first without moving the packets behind it.
void CAsfPacket::WriteHeader(ByteWriter& w)
{
    const bool stream = m_type == SG_PACKET_ASF_STREAM;
    const bool video = m_videoKnown;
    // A stream's header is not written again, so audio is declared there even if none has come
    // yet.
    const bool audio = m_audioDeclared || stream;
    const uint32_t videoSize = video ? kVideoStreamBase + static_cast<uint32_t>(m_codecData.size()) : 0;
    const uint32_t extSize = video ? kExtStreamSize : 0;
    const uint32_t audioSize = audio ? kAudioStreamSize : 0;
    // Padding takes up whatever the optional parts leave free. If audio is declared after the
    // first header, the second one has 116 bytes more of stream properties and 116 less of
    // padding.
    const uint32_t padding = kAsfHeaderObjectSize - 30 - 104 - kHeaderExtensionBase - kLanguageListSize - extSize -
                             videoSize - audioSize;
    // Milliseconds to units of 100 ns: 2000 ms gives 20000000.
    const uint64_t duration = static_cast<uint64_t>(m_sendTime) * 10000;

    // Header object.
    w.guid(kHeaderObject);
    w.le64(kAsfHeaderObjectSize);
    // Counts the top-level objects: file properties and header extension, plus one for each
    // declared stream. The extended stream properties lie inside the extension and do not count.
    w.le32(2 + (video ? 1 : 0) + (audio ? 1 : 0));
    w.le8(1);
    w.le8(2);
    // File properties.
    w.guid(kFileProperties);
    w.le64(104);
    w.guid(kFileId);
    // Size, packet count and duration of a live stream are not known. The broadcast bit in the
    // flags below, 3 instead of 2, tells readers to ignore these fields.
    if (stream) {
        w.le64(1);
        w.le64(1);
        w.le64(1);
        w.le64(1);
        w.le64(1);
    } else {
        w.le64(m_fileSize);
        // FILETIME, 100-ns units since 1601, as the field is defined (seconds
        // since 1970 in it made every reader date the file to 1601).
        w.le64(m_creation);
        w.le64(m_packets);
        w.le64(duration);
        w.le64(duration);
    }
    w.le64(0);
    w.le32(stream ? 3 : 2);
    w.le32(kAsfPacketSize);
    w.le32(kAsfPacketSize);
    w.le32(1511712);
    // Header extension.
    w.guid(kHeaderExtension);
    w.le64(kHeaderExtensionBase + kLanguageListSize + extSize + padding);
    w.guid(kReserved1);
    w.le16(6);
    w.le32(kLanguageListSize + extSize + padding);
    w.guid(kLanguageList);
    w.le64(kLanguageListSize);
    w.le16(1);
    w.le8(12);
    const char lang[] = "zh-cn";
    // sizeof takes in the terminator: six characters of two bytes make the 12 written as the
    // length.
    for (size_t i = 0; i < sizeof lang; ++i) w.le16(static_cast<uint8_t>(lang[i]));
    if (video) {
        w.guid(kExtStreamProperties);
        w.le64(kExtStreamSize);
        w.le64(0);
        w.le64(0);
        w.zeros(4 * 7);
        w.le32(2);
        w.le16(1);
        w.le16(0);
        // Time per frame in units of 100 ns, 400000 at 25 fps. A rate of 0 falls back to 25 and so
        // cannot divide.
        w.le64(10000000ull / (m_frameRate != 0 ? m_frameRate : 25));
        w.le16(0);
        w.le16(0);
    }
    w.guid(kPadding);
    w.le64(padding);
    // The padding object's own GUID and size take 24 of its bytes.
    w.zeros(padding - 24);
    // Video stream properties.
    if (video) {
        const uint32_t c = static_cast<uint32_t>(m_codecData.size());
        w.guid(kStreamProperties);
        w.le64(videoSize);
        w.guid(kVideoMedia);
        w.guid(kNoErrorCorrection);
        w.le64(0);
        // Eleven bytes of sizes and flags, then the 40-byte bitmap header and the codec data
        // behind it.
        w.le32(51 + c);
        w.le32(0);
        w.le16(1);
        w.le32(0);
        w.le32(m_width);
        w.le32(m_height);
        w.le8(2);
        w.le16(40 + c);
        w.le32(40 + c);
        w.le32(m_width);
        w.le32(m_height);
        w.le16(1);
        w.le16(24);
        const char* fc = fourcc(m_videoCodec);
        if (fc != nullptr) {
            w.fourcc(fc);
        } else {
            w.le32(0);
        }
        w.zeros(20);
        w.bytes(m_codecData.data(), c);
    }
    if (audio) {
        w.guid(kStreamProperties);
        w.le64(kAudioStreamSize);
        w.guid(kAudioMedia);
        w.guid(kAudioSpread);
        w.le64(0);
        w.le32(30);
        w.le32(8);
        w.le16(2);
        w.le32(0);
        w.le16(m_audioTag);
        w.le16(m_channels);
        w.le32(m_sampleRate);
        // Bytes per second: 8000 Hz, one channel and 16 bits give 16000.
        w.le32(m_sampleRate * m_channels * m_bits / 8);
        w.le16(2);
        w.le16(m_bits);
        w.le16(12);
        w.zeros(12);
        w.le8(1);
        w.le16(2048);
        w.le16(2048);
        w.le16(1);
        w.le8(0);
    }
    // Data object header.
    w.guid(kDataObject);
    // In the first header m_packets is still 0; a file gets its true count with the second header.
    w.le64(kAsfDataHeaderSize + m_packets * kAsfPacketSize);
    w.guid(kFileId);
    w.le64(m_packets);
    w.le16(0x0101);
}

// Cuts one frame into packets with a single fragment each: 28 header bytes, the fragment, then
// zeros up to kAsfPayloadMax. The caller must have checked that PacketCount(length) packets fit
// the buffer.
void CAsfPacket::WritePackets(ByteWriter& w, const uint8_t* data, uint32_t length, uint8_t streamNumber,
                              uint8_t objectNumber, uint32_t sendTime)
{
    uint32_t pos = 0;
    while (pos < length) {
        const uint32_t n = length - pos > kAsfPayloadMax ? kAsfPayloadMax : length - pos;
        w.le8(0x82);
        w.le8(0);
        w.le8(0);
        w.le8(0x90);
        w.le8(0x5D);
        // States how many zeros follow the fragment. A frame of 2 * kAsfPayloadMax + 10 bytes
        // makes three packets, the last with kAsfPayloadMax - 10 of them.
        w.le16(kAsfPayloadMax - n);
        w.le32(sendTime);
        w.le16(0);
        w.le8(streamNumber);
        // Ties the fragments of a frame together; one byte, so it wraps after 255.
        w.le8(objectNumber);
        // The offset of the fragment, with the full length written below, lets a reader join the
        // frame again.
        w.le32(pos);
        w.le8(8);
        w.le32(length);
        w.le32(sendTime);
        w.bytes(data + pos, n);
        w.zeros(kAsfPayloadMax - n);
        pos += n;
        ++m_packets;
    }
}

int CAsfPacket::InputData(SGFrameInfo* frame, unsigned)
{
    if (frame == nullptr || frame->data == nullptr || frame->length == 0 || !m_buffer.valid()) return SG_ERR_PARAM;
    // Frames the stream does not take are dropped with 0; a frame too large
    // for the work buffer is refused with 3 (reported as 0 it was lost
    // unnoticed).
    int r;
    switch (frame->frame_type) {
    case SG_FRAME_VIDEO: r = InputVideoData(frame); break;
    case SG_FRAME_AUDIO: r = InputAudioData(frame); break;
    default: return SG_ERR_PARAM;
    }
    return r == kTooLarge ? SG_ERR_PARAM : 0;
}

int CAsfPacket::InputVideoData(SGFrameInfo* frame)
{
    const bool key = frame->sub_type == 0 || frame->sub_type == 8;
    if (!m_headerWritten && !key) {
        OutputAppend(m_buffer.data(), 0);  // nothing before the first I-frame: an empty piece
        return 0;
    }
    const uint8_t* data = frame->data;
    uint32_t length = frame->length;
    std::vector<uint8_t> codecData;
    bool haveCodecData = false;
    if (key && frame->encode_type == SG_ENC_MPEG4) {
        const long vo = findCode(data, length, 0, 0x00, 0x00);
        const long pic = vo >= 0 ? findCode(data, length, static_cast<size_t>(vo), 0xB6, 0xB6) : -1;
        // What lies between the video object start and the first picture becomes codec data and
        // leaves the frame. With vo at 0 and pic at 40, 40 bytes move out and the frame starts at
        // the picture. Above 128 bytes the frame stays whole.
        if (pic > vo && static_cast<size_t>(pic - vo) <= kMaxCodecData) {
            codecData.assign(data + vo, data + pic);
            haveCodecData = true;
            length -= static_cast<uint32_t>(pic);
            data += pic;
        }
    }
    const uint64_t need = (m_headerWritten ? 0 : kAsfHeaderObjectSize + kAsfDataHeaderSize) +
                          static_cast<uint64_t>(PacketCount(length)) * kAsfPacketSize;
    // Checked before any member or the caller's frame is changed, so a refused frame leaves no
    // trace in counts or times.
    if (need > m_buffer.size()) return kTooLarge;
    // The frame handed on begins at the picture: the caller's description
    // moves with it.
    frame->data = const_cast<uint8_t*>(data);
    frame->length = length;

    if (key) {
        // The coding follows each key frame, while picture size, rate and codec data stay as the
        // first one set them.
        m_videoCodec = frame->encode_type;
        if (!m_headerWritten) {
            m_width = frame->width;
            m_height = frame->height;
            // Never 0 from here on, which the divisions for the send time below depend on.
            m_frameRate = frame->frame_rate != 0 ? frame->frame_rate : 25;
        }
        if (haveCodecData && !m_headerWritten) m_codecData = codecData;
        m_videoKnown = true;
    }
    ByteWriter w(m_buffer.data(), m_buffer.size());
    if (!m_headerWritten) {
        WriteHeader(w);
        m_headerWritten = true;
    }
    const uint64_t firstPacket = m_packets;
    // Derived from the frame count rather than summed: at 30 fps the frames get 0, 33, 66 and 100
    // ms.
    const uint32_t sendTime = static_cast<uint32_t>(m_videoFrames * 1000 / m_frameRate);
    // The low bits are the stream number, 1 for video; the top bit marks a key frame. Audio uses
    // stream 2 with that bit set throughout.
    WritePackets(w, data, length, key ? 0x81 : 0x01, m_videoObject, sendTime);
    if (key) {
        m_lastIPacket = static_cast<uint32_t>(firstPacket);
        m_lastICount = static_cast<uint16_t>(m_packets - firstPacket);
        m_haveI = true;
    }
    ++m_videoObject;
    ++m_videoFrames;
    m_lastVideoTime = sendTime;
    // Times follow the frame count exactly (30 fps does not drift to 33 ms).
    m_sendTime = static_cast<uint32_t>(m_videoFrames * 1000 / m_frameRate);
    if (m_type == SG_PACKET_ASF && m_haveI &&
        static_cast<uint64_t>(m_index.size()) * 10000000ull < static_cast<uint64_t>(m_sendTime) * 10000ull) {
        // One entry for each second begun, pointing to the latest key frame. At 25 fps the first
        // comes with frame 1, where m_sendTime is 40, and the second with frame 26, at 1040, the
        // first value above 1000.
        m_index.push_back({m_lastIPacket, m_lastICount});
    }
    OutputAppend(m_buffer.data(), w.pos());
    return 0;
}

int CAsfPacket::InputAudioData(SGFrameInfo* frame)
{
    const uint32_t tag = get_codec_id(frame->encode_type);
    if (tag == 0) return 0;  // no WAVE format tag for this coding: dropped
    if (!m_headerWritten) {
        // Declares the stream; its packets start once the header exists.
        if (m_type == SG_PACKET_ASF_STREAM || !m_audioDeclared) {
            // Ahead of the header, a stream takes the format of the latest audio frame, a file
            // that of the first.
            m_audioTag = tag;
            m_channels = frame->channels;
            m_sampleRate = frame->sample_rate;
            m_bits = frame->bits_per_sample;
            m_audioDeclared = true;
        }
        OutputAppend(m_buffer.data(), 0);  // no packets before the header: an empty piece
        return 0;
    }
    // Audio that first appears after the header can still be declared in a file, because
    // CreateTailer writes the header anew.
    if (!m_audioDeclared && m_type == SG_PACKET_ASF) {
        m_audioTag = tag;
        m_channels = frame->channels;
        m_sampleRate = frame->sample_rate;
        m_bits = frame->bits_per_sample;
        m_audioDeclared = true;
    }
    if (static_cast<uint64_t>(PacketCount(frame->length)) * kAsfPacketSize > m_buffer.size()) return kTooLarge;
    ByteWriter w(m_buffer.data(), m_buffer.size());
    // Audio has no clock of its own here: its packets carry the send time of the last video frame.
    WritePackets(w, frame->data, frame->length, 0x82, m_audioObject, m_lastVideoTime);
    ++m_audioObject;
    OutputAppend(m_buffer.data(), w.pos());
    return 0;
}

int CAsfPacket::CreateTailer(SGTailerInfo*, unsigned)
{
    if (m_type == SG_PACKET_ASF_STREAM) return 0;
    if (!m_buffer.valid()) return SG_ERR_PARAM;
    // Nothing was written: an index at offset 0 would be overwritten by the
    // header, leaving a file whose sizes are wrong.
    if (!m_headerWritten) return 0;
    // 56 bytes of fixed fields and six per entry, a 32-bit packet number and a 16-bit count: 100
    // entries make 656 bytes.
    const uint64_t indexSize = 56 + 6 * static_cast<uint64_t>(m_index.size());
    CWorkBuffer big;
    big.setFunctions(m_alloc, m_release);
    uint8_t* buf = m_buffer.data();
    uint64_t cap = m_buffer.size();
    // A long recording can have an index larger than the work buffer. It then gets a buffer of its
    // own, which has to live until the index has been handed on.
    if (indexSize > cap) {
        if (indexSize > 0x7FFFFFFF || !big.take(static_cast<uint32_t>(indexSize))) return SG_ERR_PARAM;
        buf = big.data();
        cap = big.size();
    }
    ByteWriter w(buf, static_cast<size_t>(cap));
    w.guid(kSimpleIndex);
    w.le64(indexSize);
    w.guid(kFileId);
    // The time between entries, one second in units of 100 ns. It must agree with the spacing
    // InputVideoData uses for m_index.
    w.le64(10000000);
    w.le32(41960);
    w.le32(static_cast<uint32_t>(m_index.size()));
    for (const IndexEntry& e : m_index) {
        w.le32(e.packet);
        w.le16(e.count);
    }
    if (!w.ok()) return SG_ERR_PARAM;
    OutputAppend(buf, w.pos());
    // Taken after the index has gone out and before the header is built, since WriteHeader puts
    // this value in the file properties.
    m_fileSize = m_offset;
    ByteWriter h(m_buffer.data(), m_buffer.size());
    WriteHeader(h);
    if (!h.ok()) return SG_ERR_PARAM;
    Output(m_buffer.data(), h.pos(), 0, 0);
    return 0;
}

}  // namespace StreamPackage
}  // namespace Talvo
