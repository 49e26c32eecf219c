/*
 * Packs H.264 frames and linear PCM into FLV tags, each followed by its own length. Output starts
 * with the first video frame whose sub_type is 0: that piece carries the file header, the metadata
 * tag and the AVC sequence header in front of the picture. Video time comes from the frame count
 * and rate, audio time from the bytes received since the last video frame. For the file type,
 * CreateTailer adds an end tag and then outputs the header and metadata again with the final
 * values.
 */
#include "media/streampackage/FlvPacket.h"

#include <cstring>

#include "media/streampackage/Mp4Packet.h"

namespace Talvo {
namespace StreamPackage {

namespace {
constexpr uint32_t kFlvHeaderSize = 13;
constexpr uint32_t kTagHeaderSize = 11;

// An AMF0 string body: 16-bit length, then the characters without a terminator. Property names
// carry no type marker; the "onMetaData" string gets its 0x02 from the caller.
void amfName(ByteWriter& w, const char* name)
{
    const size_t n = std::strlen(name);
    w.be16(static_cast<uint32_t>(n));
    w.bytes(name, n);
}

// Marker 0x00 and an eight-byte double, so a property's length depends on its name and not on its
// value.
void amfNumber(ByteWriter& w, const char* name, double v)
{
    amfName(w, name);
    w.be8(0x00);
    w.beDouble(v);
}

void amfBool(ByteWriter& w, const char* name, bool v)
{
    amfName(w, name);
    w.be8(0x01);
    w.be8(v ? 1 : 0);
}

bool isH264(uint32_t e)
{
    return e == SG_ENC_H264 || e == SG_ENC_H264_EX;
}
}  // namespace

CFlvPacket::CFlvPacket(uint32_t type, const SGCreateParam* param) : CPackage(type, param)
{
    m_buffer.setFunctions(m_alloc, m_release);
    m_buffer.take(kWorkBufferSize);
}

CFlvPacket::~CFlvPacket() = default;

// Builds the byte from codec 3 (linear PCM) in the high nibble, the rate in bits 2 and 3, the
// sample width in bit 1 and stereo in bit 0. 44100 Hz, 16 bits, two channels give 0x30 | 0x0C |
// 0x02 | 0x01 = 0x3F.
int CFlvPacket::SoundFormat(uint32_t sampleRate, uint32_t bits, uint32_t channels)
{
    int rateBits;
    switch (sampleRate) {
    case 44100: rateBits = 0x0C; break;
    case 22050: rateBits = 0x08; break;
    case 11025: rateBits = 0x04; break;
    case 5512:
    case 5513: rateBits = 0x00; break;
    default: return -1;  // FLV names only these four rates
    }
    if (channels != 1 && channels != 2) return -1;
    return 0x30 | rateBits | (bits == 16 ? 0x02 : 0) | (channels == 2 ? 0x01 : 0);
}

void CFlvPacket::WriteTagHeader(ByteWriter& w, uint8_t type, uint32_t size, uint32_t timestampMs)
{
    w.be8(type);
    w.be24(size);
    w.be24(timestampMs & 0xFFFFFF);
    // Extended timestamp, bits 24 to 31: without them every tag after 4 h 39 min
    // went back to time 0.
    w.be8(timestampMs >> 24);
    w.be24(0);
}

void CFlvPacket::WriteFileHeader(ByteWriter& w)
{
    w.bytes("FLV", 3);
    w.be8(1);
    // Bit 0 announces video, bit 2 audio. A stream gets no second header, so it announces both at
    // once; a file starts with 1 and gets 5 from CreateTailer if audio was written.
    const uint8_t flags = m_type == SG_PACKET_FLV_STREAM ? 5 : (m_audioSeen ? 5 : 1);
    w.be8(flags);
    // The header's own length, followed by the zero "previous tag size" that stands before the
    // first tag.
    w.be32(9);
    w.be32(0);
}

// The tag header goes out with size 0 and is patched once the properties are laid out. Their
// values have fixed widths, so the tag is as long in CreateTailer as it was the first time and can
// take its place.
void CFlvPacket::WriteMetaTag(ByteWriter& w)
{
    const size_t start = w.pos();
    WriteTagHeader(w, 18, 0, 0);
    const size_t data = w.pos();
    w.be8(0x02);
    amfName(w, "onMetaData");
    w.be8(0x08);
    w.be32(13);
    // Seconds: 250 frames at 25 fps give 10.0. On the first pass no frame has been counted yet, so
    // it is 0.
    amfNumber(w, "duration", m_rate != 0 ? static_cast<double>(m_videoFrames) / m_rate : 0);
    amfNumber(w, "width", m_width);
    amfNumber(w, "height", m_height);
    amfNumber(w, "videodatarate", 0);
    amfNumber(w, "framerate", m_frameRate);
    amfNumber(w, "videocodecid", 7);
    amfNumber(w, "audiodatarate", 0);
    amfNumber(w, "audiosamplerate", m_sampleRate);
    amfNumber(w, "audiosamplesize", m_sampleSize);
    amfBool(w, "stereo", m_stereo);
    amfNumber(w, "audiocodecid", m_audioSeen ? 3 : 0);
    amfNumber(w, "filesize", static_cast<double>(m_offset));
    // End of the property list: an empty name (two zero bytes) and the end marker 9.
    w.be24(9);
    if (!w.ok()) return;
    const uint32_t size = static_cast<uint32_t>(w.pos() - data);
    // Skips the type byte to reach the 24-bit size field.
    MSB_uint24_to_memory(w.base() + start + 1, size);
    w.be32(kTagHeaderSize + size);
}

void CFlvPacket::WriteAvcSequenceTag(ByteWriter& w)
{
    const bool both = !m_sps.empty() && !m_pps.empty();
    // Five bytes of video tag prefix, eleven fixed bytes of the decoder configuration, then the
    // sets. Four of the eleven are written here; WriteAvcParameterSets has to supply the other
    // seven.
    const uint32_t size = 5 + 11 + static_cast<uint32_t>(m_sps.size() + m_pps.size());
    WriteTagHeader(w, 9, size, 0);
    w.be8(0x17);
    w.be8(0);
    w.be24(0);
    if (both && m_sps.size() >= 4) {
        w.be8(1);
        // Bytes 1 to 3 of the SPS, after the NAL header byte: profile, compatibility flags and
        // level.
        w.be8(m_sps[1]);
        w.be8(m_sps[2]);
        w.be8(m_sps[3]);
    } else {
        w.be32(0);
    }
    WriteAvcParameterSets(w, m_sps.data(), m_sps.size(), m_pps.data(), m_pps.size());
    w.be32(kTagHeaderSize + size);
}

void CFlvPacket::CaptureParameterSets(const uint8_t* p, size_t length)
{
    CaptureAvcParameterSets(p, length, m_sps, m_pps);
}

int CFlvPacket::InputData(SGFrameInfo* frame, unsigned)
{
    if (frame == nullptr || frame->data == nullptr || frame->length == 0 || !m_buffer.valid()) return SG_ERR_PARAM;
    // Frames the file does not take are dropped with 0; a frame too large
    // for the work buffer is refused with 3 (reported as 0 it was lost
    // unnoticed).
    m_tooLarge = false;
    switch (frame->frame_type) {
    case SG_FRAME_VIDEO: InputVideoData(frame); break;
    case SG_FRAME_AUDIO: InputAudioData(frame); break;
    default: return SG_ERR_PARAM;
    }
    return m_tooLarge ? SG_ERR_PARAM : 0;
}

int CFlvPacket::InputVideoData(SGFrameInfo* frame)
{
    if (!isH264(frame->encode_type)) return SG_ERR_PARAM;
    const bool first = !m_headerWritten;
    if (first && frame->sub_type != 0) return 0;  // nothing before the first I-frame

    // Lay out the video tag's data first (its size is known only then), at
    // the end of the room the header parts could take.
    uint8_t* base = m_buffer.data();
    const size_t cap = m_buffer.size();
    // Room for both parameter sets at their 16-bit length limit, plus 4096 bytes for everything
    // else in front of the first picture. Later frames need none and start at the buffer's
    // beginning.
    const size_t reserve = first ? 4096 + 2 * 65535 : 0;
    if (cap < reserve + kTagHeaderSize + 5 + 4) return SG_ERR_PARAM;
    uint8_t* nalArea = base + reserve + kTagHeaderSize + 5;
    // The capacity leaves four bytes free for the tag length written behind the data. A negative
    // result is reported as too large; zero drops the frame quietly.
    const long n = AnnexBToLengthPrefixed(frame->data, frame->length, nalArea, cap - reserve - kTagHeaderSize - 5 - 4);
    if (n <= 0) {
        m_tooLarge = n < 0;
        return SG_ERR_PARAM;
    }
    // Has to run before WriteAvcSequenceTag below, which writes the sets captured here.
    CaptureParameterSets(nalArea, static_cast<size_t>(n));

    const uint32_t tagSize = 5 + static_cast<uint32_t>(n);
    size_t pieceStart = reserve;
    if (first) {
        m_width = frame->width;
        m_height = frame->height;
        m_rate = frame->frame_rate != 0 ? frame->frame_rate : 25;
        m_frameRate = m_rate;
        // Header parts go just before the video tag.
        std::vector<uint8_t> head(4096 + 2 * 65535);
        ByteWriter hw(head.data(), head.size());
        WriteFileHeader(hw);
        WriteMetaTag(hw);
        WriteAvcSequenceTag(hw);
        if (!hw.ok() || hw.pos() > reserve) return SG_ERR_PARAM;
        // The parts are right-aligned against the video tag so that both leave as one piece: 400
        // bytes of header would start at reserve - 400.
        pieceStart = reserve - hw.pos();
        std::memcpy(base + pieceStart, head.data(), hw.pos());
    }
    // Computed from the total count, so rounding does not add up: at 30 fps the frames fall at 0,
    // 33, 66 and 100 ms.
    m_videoTs = static_cast<uint32_t>(m_videoFrames * 1000 / m_rate);
    ByteWriter tw(base + reserve, kTagHeaderSize + 5);
    WriteTagHeader(tw, 9, tagSize, m_videoTs);
    // High nibble 1 is a key frame and 2 an inter frame; the low nibble 7 is AVC. The 1 that
    // follows marks NAL units, as opposed to the sequence header's 0.
    tw.be8(frame->sub_type == 0 ? 0x17 : 0x27);
    tw.be8(1);
    tw.be24(0);
    MSB_uint32_to_memory(nalArea + n, kTagHeaderSize + tagSize);
    const size_t pieceEnd = reserve + kTagHeaderSize + tagSize + 4;
    m_headerWritten = true;
    OutputAppend(base + pieceStart, pieceEnd - pieceStart);
    // Audio time is counted from this frame's timestamp, so the byte count starts again.
    m_audioBytes = 0;
    ++m_videoFrames;
    return 0;
}

int CFlvPacket::InputAudioData(SGFrameInfo* frame)
{
    if (frame->encode_type != SG_ENC_PCM8 && frame->encode_type != SG_ENC_PCM16) return SG_ERR_PARAM;
    const uint32_t bits = frame->encode_type == SG_ENC_PCM8 ? 8 : 16;
    const int format = SoundFormat(frame->sample_rate, bits, frame->channels);
    // A rate FLV cannot name is dropped: labelled 5.5 kHz it played at the
    // wrong speed.
    if (format < 0) return SG_ERR_PARAM;
    if (!m_headerWritten) return 0;
    // One sound-format byte and the samples, in 64 bits so that a length near 4 GiB cannot wrap
    // past the size check.
    const uint64_t size = 1 + static_cast<uint64_t>(frame->length);
    if (kTagHeaderSize + size + 4 > m_buffer.size()) {
        m_tooLarge = true;
        return SG_ERR_PARAM;
    }
    m_audioSeen = true;
    m_sampleRate = frame->sample_rate;
    m_sampleSize = bits;
    m_stereo = frame->channels == 2;
    // The bytes per second of the frame's own layout: counted as 16-bit mono,
    // stereo or 8-bit audio ran at twice or half its time.
    const uint64_t bytesPerSecond = static_cast<uint64_t>(frame->sample_rate) * frame->channels * (bits / 8);
    // 2205 bytes of 11025 Hz, 16-bit mono (22050 bytes per second) place the next tag 100 ms after
    // the last video frame. The divisor is not zero, because SoundFormat has already refused other
    // rates and channel counts.
    const uint32_t ts = m_videoTs + static_cast<uint32_t>(m_audioBytes * 1000 / bytesPerSecond);
    ByteWriter w(m_buffer.data(), m_buffer.size());
    WriteTagHeader(w, 8, static_cast<uint32_t>(size), ts);
    w.be8(static_cast<uint32_t>(format));
    w.bytes(frame->data, frame->length);
    w.be32(static_cast<uint32_t>(kTagHeaderSize + size));
    if (!w.ok()) return SG_ERR_PARAM;
    OutputAppend(m_buffer.data(), w.pos());
    m_audioBytes += frame->length;
    return 0;
}

int CFlvPacket::CreateTailer(SGTailerInfo*, unsigned)
{
    if (m_type == SG_PACKET_FLV_STREAM) return 0;
    if (!m_buffer.valid()) return SG_ERR_PARAM;
    // Nothing was written: the end tag's time would be divided by a frame
    // rate that only the first I-frame gives (zero before it).
    if (!m_headerWritten) return 0;
    ByteWriter w(m_buffer.data(), m_buffer.size());
    // End-of-sequence tag (AVC packet type 2), timed where the next frame would have been: 250
    // frames at 25 fps give 10000 ms.
    WriteTagHeader(w, 9, 5, static_cast<uint32_t>(m_videoFrames * 1000 / m_rate));
    w.be8(0x17);
    w.be8(2);
    w.be24(0);
    w.be32(kTagHeaderSize + 5);
    OutputAppend(m_buffer.data(), w.pos());
    // Reuses the buffer that held the end tag, so this must follow its OutputAppend. The frame
    // count and audio fields now hold their final values.
    ByteWriter h(m_buffer.data(), m_buffer.size());
    WriteFileHeader(h);
    WriteMetaTag(h);
    if (!h.ok()) return SG_ERR_PARAM;
    Output(m_buffer.data(), h.pos(), 0, 0);
    return 0;
}

}  // namespace StreamPackage
}  // namespace Talvo
