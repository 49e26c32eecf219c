/*
 * Cuts pushed audio payloads into frames and passes them to a callback with their times. Push
 * settles how the stream is framed and collects bytes in m_buffer; for ADTS and MPEG audio, Cut
 * then finds frames by their headers, while other codings go out one PES packet at a time. Times
 * are in 90 kHz ticks, taken from the PES packet in which a frame begins or carried on by sample
 * count. Flush ends a run by giving out or dropping what is left.
 */
#include "media/streamparser/AudioFrames.h"

#include <cstring>

#include "media/streamparser/FileReaderCommon.h"
#include "media/streamparser/StreamParseBase.h"

namespace Talvo::StreamParser {

namespace {

constexpr int kTicksPerSecond = 90000;
// Largest audio frame gathered before the bytes are given up on.
constexpr unsigned kMaxAudioFrame = 1u << 16;

}  // namespace

// Gives a header of length 0 when the bytes are no ADTS header; callers test just the length.
AudioHeader ReadAdtsHeader(const unsigned char* p, int n)
{
    AudioHeader h;
    // The mask 0xF6 ignores the version and protection bits but requires both layer bits to be 0,
    // which keeps MPEG audio headers out.
    if (p == nullptr || n < 7 || p[0] != 0xFF || (p[1] & 0xF6) != 0xF0) {
        return h;
    }
    const int index = (p[2] >> 2) & 0x0F;
    const int channels = ((p[2] & 1) << 2) | (p[3] >> 6);
    // The 13-bit length spans three bytes and includes the header: low bits 0, then 0x2E and 0x60,
    // give 46 * 8 + 3 = 371.
    const int length = ((p[3] & 3) << 11) | (p[4] << 3) | (p[5] >> 5);
    // A cleared protection bit means a two-byte checksum follows, making the header 9 bytes.
    const int header = (p[1] & 1) ? 7 : 9;
    const int rate = AacSampleRate(index);
    if (rate == 0 || length <= header) {
        return h;
    }
    h.length = length;
    // The low two bits hold the number of 1024-sample blocks less one.
    h.samples = 1024 * ((p[6] & 3) + 1);
    h.rate = rate;
    h.channels = channels == 7 ? 8 : channels;
    h.encodeType = SP_ENCODE_AUDIO_AAC;
    return h;
}

// Computes the frame length from bit rate and sample rate, because the header does not store it.
// Length 0 again means no usable header.
AudioHeader ReadMpegAudioHeader(const unsigned char* p, int n)
{
    AudioHeader h;
    if (p == nullptr || n < 4 || p[0] != 0xFF || (p[1] & 0xE0) != 0xE0) {
        return h;
    }
    const int version = (p[1] >> 3) & 3;  // 3 MPEG-1, 2 MPEG-2, 0 MPEG-2.5
    const int layer = (p[1] >> 1) & 3;    // 3 layer I, 2 layer II, 1 layer III
    const int bitrateIndex = p[2] >> 4;
    const int rateIndex = (p[2] >> 2) & 3;
    // Reserved versions, layers and rates are refused, as is bit rate index 0 (free format), for
    // which no length can be computed. Layer 0 is also what ADTS headers carry.
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3) {
        return h;
    }
    static const int kBitrates[5][15] = {
        {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},  // MPEG-1 layer I
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},     // MPEG-1 layer II
        {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320},      // MPEG-1 layer III
        {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},     // MPEG-2 layer I
        {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},          // MPEG-2 layers II, III
    };
    static const int kRates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int row = mpeg1 ? 3 - layer : (layer == 3 ? 3 : 4);
    const int bitrate = kBitrates[row][bitrateIndex] * 1000;
    // The lower versions halve or quarter the rate: 44100 becomes 22050 for MPEG-2 and 11025 for
    // MPEG-2.5.
    const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (p[2] >> 1) & 1;
    if (layer == 3) {
        h.length = (12 * bitrate / rate + padding) * 4;
        h.samples = 384;
    } else if (layer == 2 || mpeg1) {
        // At 128 kbit/s and 44100 Hz this is 18432000 / 44100 = 417 bytes, or 418 with padding.
        h.length = 144 * bitrate / rate + padding;
        h.samples = 1152;
    } else {
        h.length = 72 * bitrate / rate + padding;
        h.samples = 576;
    }
    h.rate = rate;
    h.channels = (p[3] >> 6) == 3 ? 1 : 2;
    h.encodeType = layer == 1 ? SP_ENCODE_AUDIO_MP3 : SP_ENCODE_AUDIO_MP2;
    return h;
}

CAudioFramer::CAudioFramer()
{
    m_buffer.Init(4096);
}

void CAudioFramer::SetKind(Kind kind, int encodeType, int rate, int channels)
{
    // Compared with m_asked, not m_kind: Push may have replaced kDetect by what it found, and
    // repeating the same declaration must not throw away the gathered bytes.
    if (m_set && kind == m_asked && encodeType == m_encodeType) {
        return;
    }
    if (m_set) {
        Reset();
    }
    m_set = true;
    m_asked = kind;
    m_kind = kind;
    m_encodeType = encodeType;
    m_rate = rate;
    m_channels = channels;
}

// Forgets bytes and times but keeps the kind, the skipped count and the frame counter, so sequence
// numbers run on.
void CAudioFramer::Reset()
{
    m_buffer.Clear();
    m_nextTicks = -1;
    m_markTicks = -1;
    m_markOffset = 0;
}

long long CAudioFramer::TakeSkipped()
{
    const long long n = m_skipped;
    m_skipped = 0;
    return n;
}

AudioHeader CAudioFramer::HeaderAt(const unsigned char* p, int n) const
{
    return m_kind == kAdts ? ReadAdtsHeader(p, n) : ReadMpegAudioHeader(p, n);
}

void CAudioFramer::Emit(const unsigned char* p, int n, const AudioHeader& h, long long ticks, int streamType,
                        IFrameCallBack* callback, CLinkedBuffer& store)
{
    // The bytes are copied into store because m_buffer is reused as soon as this returns. The
    // frame's pointers last as long as store keeps the copy.
    unsigned char* copy = store.InsertBuffer(p, static_cast<unsigned>(n));
    if (copy == nullptr || callback == nullptr) {
        return;
    }
    SP_FRAME_INFO r;
    std::memset(&r, 0, sizeof(r));
    r.nType = SP_FRAME_TYPE_AUDIO;
    r.nStreamType = streamType;
    r.pHeader = copy;
    r.pFrameBody = copy;
    r.nLength = static_cast<uint32_t>(n);
    r.nFrameBodyLength = static_cast<uint32_t>(n);
    // Values from the frame's own header come first; the declared ones fill in where it has 0.
    r.nEncodeType = h.encodeType != 0 ? h.encodeType : m_encodeType;
    r.nSamplesPerSec = h.rate != 0 ? h.rate : m_rate;
    r.nChannels = h.channels != 0 ? h.channels : m_channels;
    r.nBitsPerSample = 16;
    r.nFrameSeq = m_counter++;
    if (ticks >= 0) {
        // 90 ticks make a millisecond, so 180000 becomes 2000. An unknown time (-1) leaves the
        // stamp at 0.
        r.nTimeStamp = static_cast<int32_t>(static_cast<uint32_t>(ticks)) / 90;
    }
    callback->OnFrame(&r);
}

void CAudioFramer::Push(const unsigned char* p, int n, bool pesStart, bool pesWhole, long long pts, int streamType,
                        IFrameCallBack* callback, CLinkedBuffer& store)
{
    // Fewer than four bytes decide nothing, so the kind stays open and the next push tries again.
    if (m_kind == kDetect && p != nullptr && n >= 4) {
        // Streams without a declared coding: the payload's first frame
        // header tells, else the packets are taken as they come.
        if (ReadAdtsHeader(p, n).length > 0) {
            m_kind = kAdts;
        } else if (ReadMpegAudioHeader(p, n).length > 0) {
            m_kind = kMpegAudio;
        } else {
            m_kind = kWholePes;
        }
    }
    if (m_kind == kWholePes || m_kind == kDetect) {
        // A new packet closes the one before it, which must go out with its own time; m_markTicks
        // is therefore replaced afterwards.
        if (pesStart && m_buffer.Length() > 0) {
            Emit(m_buffer.Data(), static_cast<int>(m_buffer.Length()), AudioHeader(), m_markTicks, streamType,
                 callback, store);
            m_buffer.Clear();
        }
        if (pesStart) {
            m_markTicks = pts;
        }
        if (p != nullptr && n > 0 && m_buffer.Length() + static_cast<unsigned>(n) <= kMaxAudioFrame * 4) {
            m_buffer.AppendBuffer(p, static_cast<unsigned>(n));
        }
        // A packet known to be complete goes out at once instead of waiting for the next start.
        if (pesWhole && m_buffer.Length() > 0) {
            Emit(m_buffer.Data(), static_cast<int>(m_buffer.Length()), AudioHeader(), m_markTicks, streamType,
                 callback, store);
            m_buffer.Clear();
        }
        return;
    }
    // Noted before appending, so the offset marks where this packet's bytes begin behind an
    // unfinished frame.
    if (pesStart && pts >= 0) {
        m_markTicks = pts;
        m_markOffset = m_buffer.Length();
    }
    if (p != nullptr && n > 0) {
        m_buffer.AppendBuffer(p, static_cast<unsigned>(n));
    }
    Cut(streamType, callback, store);
}

void CAudioFramer::Cut(int streamType, IFrameCallBack* callback, CLinkedBuffer& store)
{
    const unsigned char* b = m_buffer.Data();
    const int length = static_cast<int>(m_buffer.Length());
    int pos = 0;
    // Seven bytes is what an ADTS header needs; a shorter tail waits for more data.
    while (length - pos >= 7) {
        const AudioHeader h = HeaderAt(b + pos, length - pos);
        if (h.length == 0) {
            // No frame here: on to the next byte that may begin one.
            const void* next = std::memchr(b + pos + 1, 0xFF, static_cast<size_t>(length - pos - 1));
            const int to = next != nullptr ? static_cast<int>(static_cast<const unsigned char*>(next) - b) : length;
            m_skipped += to - pos;
            pos = to;
            continue;
        }
        if (h.length > length - pos) {
            break;  // the rest comes with the next packet
        }
        long long ticks = m_nextTicks;
        // With a 100-byte tail from the previous packet the mark is 100: the frame at 0 keeps the
        // running time, and the first one at 100 or beyond takes the PES time.
        if (m_markTicks >= 0 && static_cast<unsigned>(pos) >= m_markOffset) {
            // The PES time belongs to the first frame that begins in it.
            ticks = m_markTicks;
            m_markTicks = -1;
        }
        Emit(b + pos, h.length, h, ticks, streamType, callback, store);
        // 1024 samples at 48000 Hz advance the time by 1920 ticks. The rate is not 0 here, since
        // both readers refuse such headers; an unknown time stays unknown.
        m_nextTicks = ticks >= 0 ? ticks + static_cast<long long>(h.samples) * kTicksPerSecond / h.rate : -1;
        pos += h.length;
    }
    // The unfinished tail moves to the front.
    const unsigned rest = static_cast<unsigned>(length - pos);
    if (pos > 0) {
        m_buffer.Clear();
        m_buffer.AppendBuffer(b + pos, rest);  // moves within the buffer
        // The mark moves with the bytes: 300 becomes 50 after 250 bytes are consumed.
        m_markOffset = m_markOffset > static_cast<unsigned>(pos) ? m_markOffset - static_cast<unsigned>(pos) : 0;
    }
    if (m_buffer.Length() > kMaxAudioFrame) {
        m_skipped += m_buffer.Length();
        m_buffer.Clear();
    }
}

// A gathered PES packet is still given out, but a partial ADTS or MPEG frame cannot be and counts
// as skipped. Reset then keeps old times from reaching later data.
void CAudioFramer::Flush(int streamType, IFrameCallBack* callback, CLinkedBuffer& store)
{
    if ((m_kind == kWholePes || m_kind == kDetect) && m_buffer.Length() > 0) {
        Emit(m_buffer.Data(), static_cast<int>(m_buffer.Length()), AudioHeader(), m_markTicks, streamType, callback,
             store);
    } else {
        m_skipped += m_buffer.Length();
    }
    Reset();
}

}  // namespace Talvo::StreamParser
