/*
 * Builds the file front to back: a header area with provisional counts, one chunk per accepted
 * frame, then the index and the header area again with final counts. InputData decides whether a
 * frame is taken and fixes the stream values, WriteChunk frames it and records its index entry,
 * and CreateTailer writes those entries out. The running counters tie the steps together, since
 * WriteHeaderArea derives its sizes and lengths from them. CreateHeader comes first because it
 * sets m_offset behind the header area, and CreateTailer comes last. All but an oversized index is
 * built in one work buffer.
 */
#include "media/streampackage/AviPacket.h"

#include <cstdio>
#include <cstring>

namespace Talvo {
namespace StreamPackage {

namespace {
constexpr uint32_t kAvihChunk = 8 + 56;
// 116 is the strl tag (4), strh with its chunk header (8 + 56) and strf with its chunk header (8 +
// 40). The audio list differs only in its 18-byte strf, which gives 94.
constexpr uint32_t kVideoList = 8 + 116;
constexpr uint32_t kAudioList = 8 + 94;

// Null means the codec has no code here; putFourcc then writes four zero bytes, so the fields
// after it keep their places.
const char* fourcc(uint32_t encodeType)
{
    switch (encodeType) {
    case SG_ENC_MPEG4: return "ZUVA";
    case SG_ENC_MJPEG: return "MJPG";
    case SG_ENC_H264:
    case SG_ENC_H264_EX: return "H264";
    default: return nullptr;
    }
}

void putFourcc(ByteWriter& w, const char* fc)
{
    if (fc != nullptr) {
        w.fourcc(fc);
    } else {
        w.le32(0);
    }
}
}  // namespace

CAviPacket::CAviPacket(const SGCreateParam* param) : CPackage(SG_PACKET_AVI, param)
{
    m_buffer.setFunctions(m_alloc, m_release);
    m_buffer.take(kWorkBufferSize);
}

CAviPacket::~CAviPacket() = default;

// The constructor cannot return an error, so a work buffer that could not be taken is reported
// here.
int CAviPacket::Init()
{
    return m_buffer.valid() ? 0 : SG_ERR_PARAM;
}

// Writes the same number of bytes whichever streams exist, so the second pass from CreateTailer
// covers the first exactly. Everything variable comes from the members, and calling it changes
// none of them.
void CAviPacket::WriteHeaderArea(ByteWriter& w)
{
    const size_t start = w.pos();
    const uint32_t lists = (m_video ? kVideoList : 0) + (m_audio ? kAudioList : 0);
    // The other parts of the area take 108 bytes, and 108 + 1940 is 2,048. With both lists (124 +
    // 102 = 226) the padding is 1,714 bytes, with video alone 1,816. A field added to a list must
    // also be added to its constant.
    const uint32_t junk = 1940 - lists;
    const uint32_t indexBytes = 8 + 16 * static_cast<uint32_t>(m_index.size());
    // The index counts only once it has gone out; until then the file ends with the last movi
    // chunk.
    const uint32_t fileLength = kAviHeaderArea + m_moviBytes + (m_tailWritten ? indexBytes : 0);
    const uint32_t longest = m_maxVideo > m_maxAudio ? m_maxVideo : m_maxAudio;

    w.fourcc("RIFF");
    // RIFF sizes leave out the tag and the size field themselves, hence 8 less than the file.
    w.le32(fileLength - 8);
    w.fourcc("AVI ");
    w.fourcc("LIST");
    w.le32(4 + kAvihChunk + lists);
    w.fourcc("hdrl");
    w.fourcc("avih");
    w.le32(56);
    w.le32(m_frameRate != 0 ? 1000000 / m_frameRate : 0);
    // Average frame size times frame rate; the average is rounded down first. The test keeps the
    // first header, written before any frame, from dividing by zero.
    w.le32(m_videoFrames != 0 ? static_cast<uint32_t>(m_videoBytes / m_videoFrames * m_frameRate) : 0);
    w.le32(0);
    w.le32(0x810);
    w.le32(m_videoFrames);
    w.le32(0);
    w.le32((m_video ? 1 : 0) + (m_audio ? 1 : 0));
    w.le32(longest);
    w.le32(m_width);
    w.le32(m_height);
    w.zeros(16);
    if (m_video) {
        w.fourcc("LIST");
        w.le32(116);
        w.fourcc("strl");
        w.fourcc("strh");
        w.le32(56);
        w.fourcc("vids");
        putFourcc(w, fourcc(m_videoCodec));
        w.le32(0);
        w.le16(0);
        w.le16(0);
        w.le32(0);
        w.le32(1);
        w.le32(m_frameRate);
        w.le32(0);
        w.le32(m_videoFrames);
        w.le32(m_maxVideo);
        w.le32(0xFFFFFFFF);
        w.le32(0);  // video samples vary in size: a sample size of 2 split each picture into 2-byte samples
        w.le16(0);
        w.le16(0);
        w.le16(m_width);
        w.le16(m_height);
        w.fourcc("strf");
        w.le32(40);
        w.le32(40);
        w.le32(m_width);
        w.le32(m_height);
        w.le16(1);
        w.le16(24);
        putFourcc(w, fourcc(m_videoCodec));
        w.le32(m_width * m_height * 3);
        w.zeros(16);
    }
    if (m_audio) {
        // Bytes per sample frame: 2 channels of 16 bits give 4. Formats with less than a byte,
        // such as 1 channel of 4 bits, come out as 0 and are raised to 1, because the stream
        // length below is divided by this value.
        const uint32_t blockAlign = m_channels * m_bits / 8 != 0 ? m_channels * m_bits / 8 : 1;
        w.fourcc("LIST");
        w.le32(94);
        w.fourcc("strl");
        w.fourcc("strh");
        w.le32(56);
        w.fourcc("auds");
        w.le32(1);
        w.le32(0);
        w.le16(0);
        w.le16(0);
        w.le32(0);
        // One unit per sample frame (channels included): rate / scale is the
        // sample rate and the length counts samples. With 2 bytes per unit and
        // the frame count as length, stereo played at half speed and the
        // stream's length was the number of chunks.
        w.le32(blockAlign);
        // For 8,000 Hz 16-bit stereo this is 32,000, and divided by the scale of 4 it gives 8,000
        // again.
        w.le32(m_sampleRate * blockAlign);
        w.le32(0);
        w.le32(m_audioBytes / blockAlign);
        w.le32(m_maxAudio);
        w.le32(0xFFFFFFFF);
        w.le32(blockAlign);
        w.zeros(8);
        w.fourcc("strf");
        w.le32(18);
        w.le16(m_audioTag);
        w.le16(m_channels);
        w.le32(m_sampleRate);
        w.le32(m_sampleRate * blockAlign);
        w.le16(blockAlign);
        w.le16(m_bits);
        w.le16(0);
    }
    w.fourcc("JUNK");
    w.le32(junk);
    w.zeros(junk);
    w.fourcc("LIST");
    w.le32(4 + m_moviBytes);
    w.fourcc("movi");
    // Reports list constants that no longer match the fields written above, as chunk data would
    // then not start at 2,048.
    if (w.ok() && w.pos() - start != kAviHeaderArea) {
        std::printf("WriteHeader Error! Header Size = %d, Actual Size = %d \n", static_cast<int>(kAviHeaderArea),
                    static_cast<int>(w.pos() - start));
    }
}

int CAviPacket::CreateHeader(SGHeaderInfo*, unsigned)
{
    if (!m_buffer.valid()) return SG_ERR_PARAM;
    ByteWriter w(m_buffer.data(), m_buffer.size());
    WriteHeaderArea(w);
    if (!w.ok()) return SG_ERR_PARAM;
    Output(m_buffer.data(), w.pos(), 0, 0);
    m_offset = w.pos();
    return 0;
}

// Builds one chunk, notes it for the index and sends it out. Both limits are checked before any
// member changes, so a refused chunk leaves counters and index as they were. The id must have at
// least four characters.
int CAviPacket::WriteChunk(const char* id, const uint8_t* data, uint32_t length, uint32_t flags)
{
    // Chunks start on even offsets: 5 bytes of data take 8 + 5 + 1 = 14, while the size field and
    // the index entry still say 5.
    const uint64_t chunk = 8 + static_cast<uint64_t>(length) + (length & 1);
    // RIFF sizes are 32-bit: the file with its index must stay below 4 GiB.
    const uint64_t after = kAviHeaderArea + static_cast<uint64_t>(m_moviBytes) + chunk + 8 +
                           16 * (static_cast<uint64_t>(m_index.size()) + 1);
    if (chunk > m_buffer.size() || after > 0xFFFFFFFFull) return SG_ERR_PARAM;
    ByteWriter w(m_buffer.data(), m_buffer.size());
    w.fourcc(id);
    w.le32(length);
    w.bytes(data, length);
    if (length & 1) w.le8(0);
    if (!w.ok()) return SG_ERR_PARAM;
    IndexEntry e;
    std::memcpy(e.id, id, 4);
    e.flags = flags;
    // Index offsets count from the movi tag, so the first chunk is at 4. This must be read before
    // m_moviBytes grows by the chunk.
    e.offset = 4 + m_moviBytes;
    e.length = length;
    m_index.push_back(e);
    m_moviBytes += static_cast<uint32_t>(chunk);
    OutputAppend(m_buffer.data(), w.pos());
    return 0;
}

int CAviPacket::InputData(SGFrameInfo* frame, unsigned)
{
    if (frame == nullptr || frame->data == nullptr || frame->length == 0 || !m_buffer.valid()) return SG_ERR_PARAM;
    if (frame->frame_type == SG_FRAME_VIDEO) {
        const bool key = frame->sub_type == 0 || frame->encode_type == SG_ENC_MJPEG;
        // Frames ahead of the first key frame are dropped with a result of 0, since a decoder
        // could not start on them.
        if (!m_video && !key) return 0;  // waiting for a key frame
        const bool create = !m_video;
        if (create) {
            m_video = true;
            m_videoCodec = frame->encode_type;
            // A rate of 0 would divide the header's frame time by zero.
            m_frameRate = frame->frame_rate != 0 ? frame->frame_rate : 25;
            m_width = frame->width;
            m_height = frame->height;
        }
        const int rc = WriteChunk(frame->sub_type == 0 ? "00db" : "00dc", frame->data, frame->length,
                                  frame->sub_type == 0 ? 0x10 : 0);
        if (rc != 0) {
            // Without this a stream whose first chunk was refused would be declared in the header.
            // The next key frame starts it afresh.
            if (create) m_video = false;
            return rc;
        }
        ++m_videoFrames;
        m_videoBytes += frame->length;
        if (frame->length > m_maxVideo) m_maxVideo = frame->length;
        return 0;
    }
    if (frame->frame_type == SG_FRAME_AUDIO) {
        const uint32_t tag = get_codec_id(frame->encode_type);
        if (tag == 0) return 0;  // no WAVE format tag: dropped
        // The chunk id 01wb names stream 1, which is right only with the video list ahead of the
        // audio list as stream 0.
        if (!m_video) return 0;  // audio follows the video stream
        const bool create = !m_audio;
        if (create) {
            m_audio = true;
            m_audioTag = tag;
            m_channels = frame->channels;
            m_sampleRate = frame->sample_rate;
            m_bits = frame->bits_per_sample;
        }
        const int rc = WriteChunk("01wb", frame->data, frame->length, 0x10);
        if (rc != 0) {
            if (create) m_audio = false;
            return rc;
        }
        ++m_audioFrames;
        m_audioBytes += frame->length;
        if (frame->length > m_maxAudio) m_maxAudio = frame->length;
        return 0;
    }
    return SG_ERR_PARAM;
}

// Sends the index, then the header area with the final counts. That order matters: both may use
// m_buffer, so the index has to be handed out before the header overwrites it.
int CAviPacket::CreateTailer(SGTailerInfo*, unsigned)
{
    if (!m_buffer.valid()) return SG_ERR_PARAM;
    {
        const uint64_t size = 8 + 16 * static_cast<uint64_t>(m_index.size());
        CWorkBuffer big;
        big.setFunctions(m_alloc, m_release);
        uint8_t* buf = m_buffer.data();
        size_t cap = m_buffer.size();
        // A long recording can outgrow the work buffer, at 16 bytes a chunk; the index then gets a
        // buffer of its own, which lives until this block ends.
        if (size > cap) {
            if (!big.take(static_cast<uint32_t>(size))) return SG_ERR_PARAM;
            buf = big.data();
            cap = big.size();
        }
        ByteWriter w(buf, cap);
        w.fourcc("idx1");
        w.le32(static_cast<uint32_t>(size - 8));
        for (const IndexEntry& e : m_index) {
            w.bytes(e.id, 4);
            w.le32(e.flags);
            w.le32(e.offset);
            w.le32(e.length);
        }
        if (!w.ok() || w.pos() != size) {
            std::printf("WriteIndexChunk Error! IndexChunk Size = %d, Actual Size = %d \n", static_cast<int>(size),
                        static_cast<int>(w.pos()));
            return SG_ERR_PARAM;
        }
        OutputAppend(buf, w.pos());
    }
    // Set before the header is built, so that the RIFF size includes the index.
    m_tailWritten = true;
    ByteWriter h(m_buffer.data(), m_buffer.size());
    WriteHeaderArea(h);
    if (!h.ok()) return SG_ERR_PARAM;
    Output(m_buffer.data(), h.pos(), 0, 0);
    return 0;
}

}  // namespace StreamPackage
}  // namespace Talvo
