/*
 * Turns RTP packets into media frames, one packet per ParseData call. ParseData checks the packet
 * and passes it to the container picked for the coding, whose Push strips the RTP header and
 * gathers the payload in m_frame. A marker bit, or a container that works per packet, then leads
 * to Decode, which fills a frame record and has Deliver call the callback. The record points into
 * m_frame, so a delivered frame stays there until the next packet. SetParam must set the coding
 * before the container's other parameters, since a new container starts with defaults.
 */
#include "media/streamparser/RTPStream.h"

#include <cstring>
#include <new>
#include <string>

namespace Talvo::StreamParser {

namespace {

// Scan mode of the pictures this reader hands out: shown as decoded (these
// streams carry no field information; left 0, every picture was taken for
// interlaced and woven).
constexpr int32_t kProgressive = 2;

// Reads two bytes in network order without a bounds check: the caller makes sure p[1] lies inside
// the packet.
inline uint32_t be16(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 8) | p[1];
}

// RTP carries H.264 units without start codes, so Push puts this one before each unit to give the
// parser a plain byte stream.
const unsigned char kStartCode[4] = {0, 0, 0, 1};

// ------------------------------------------------------------------ MPEG-4

class CRTPVideoMpeg4Container : public CRTPMediaContainer {
public:
    CRTPVideoMpeg4Container()
        : CRTPMediaContainer(false, false)
    {
    }
    void Decode() override
    {
        // Counted before the loss check, so a dropped frame leaves a gap in nFrameSeq that the
        // receiver can see.
        ++m_counter;
        // DroppedForLoss stands first because it also clears the loss flag, which must happen even
        // when the buffer is empty.
        if (!DroppedForLoss() && m_frame.Length() > 0) {
            SP_FRAME_INFO r;
            std::memset(&r, 0, sizeof(r));
            m_parser.Parse(m_frame.Data(), m_frame.Length(), r);
            // Set after Parse, so these values win over whatever the parser wrote into the same
            // fields.
            r.nType = SP_FRAME_TYPE_VIDEO;
            r.nScanMode = kProgressive;
            r.nSubType = m_parser.GetFrameSubType(m_frame.Data(), m_frame.Length());
            r.nEncodeType = m_parser.GetEncodeType();
            r.nFrameSeq = m_counter;
            Deliver(r);
        }
        // Deliver sets this too, but a dropped or empty frame never gets there and must still end
        // here.
        m_newFrame = true;
    }

private:
    CMPEG4ESParser m_parser;
    int m_counter = 0;
};

// ------------------------------------------------------------------- H.264

class CRTPVideoH264Container : public CRTPMediaContainer {
public:
    CRTPVideoH264Container()
        : CRTPMediaContainer(false, true)
    {
    }

    void Push(const unsigned char* packet, int length) override
    {
        // Past this check the payload holds at least one byte, so p[0] below can be read.
        if (!BeginPacket(packet, length)) {
            return;
        }
        const unsigned char* p = packet + m_payloadOffset;
        const int n = m_payloadLength;
        const int type = p[0] & 0x1F;
        if (type == 28) {  // FU-A
            if (n < 2) {
                return;
            }
            // The start bit marks a unit's first fragment. Its header byte is rebuilt from the top
            // three bits of the indicator and the type in the second byte: 0x7C 0x85 gives 0x60 |
            // 0x05 = 0x65, a slice of type 5. Later fragments add only their data and so continue
            // the same unit.
            if (p[1] & 0x80) {
                const unsigned char header = static_cast<unsigned char>((p[0] & 0xE0) | (p[1] & 0x1F));
                m_frame.AppendBuffer(kStartCode, 4);
                m_frame.AppendBuffer(&header, 1);
                const int inner = p[1] & 0x1F;
                if (inner == 1 || inner == 5) {
                    m_picture = true;
                }
            }
            if (n > 2) {
                m_frame.AppendBuffer(p + 2, static_cast<unsigned>(n - 2));
            }
            return;
        }
        // STAP-A: each unit behind its own start code (appended whole, the
        // aggregate went out as one unit of type 24 that no decoder reads,
        // and the parameter sets in it were lost).
        if (type == 24) {
            // Starts behind the aggregate's own header byte; each unit has a 16-bit size before
            // it. With n = 10 and units of 3 and 2 bytes, pos goes 1, 3, 6, 8, 10 and the loop
            // ends.
            int pos = 1;
            while (pos + 2 <= n) {
                const int size = static_cast<int>(be16(p + pos));
                pos += 2;
                // A size of zero or beyond the payload ends the walk; units appended before it
                // stay in the frame. The check also keeps the read of p[pos] in range.
                if (size == 0 || size > n - pos) {
                    break;
                }
                const int inner = p[pos] & 0x1F;
                if (inner == 1 || inner == 5) {
                    m_picture = true;
                }
                m_frame.AppendBuffer(kStartCode, 4);
                m_frame.AppendBuffer(p + pos, static_cast<unsigned>(size));
                pos += size;
            }
            return;
        }
        if (type == 1 || type == 5) {
            m_picture = true;
        }
        // Single NAL unit; the padding stays out (appended, its bytes and
        // count ended the unit as corrupt slice data).
        m_frame.AppendBuffer(kStartCode, 4);
        m_frame.AppendBuffer(p, static_cast<unsigned>(n));
    }

    void Decode() override
    {
        // m_newFrame stays false on this path, so the next packet appends to the buffer instead of
        // clearing it.
        if (!m_picture) {
            return;  // parameter sets travel on with the next picture
        }
        ++m_counter;
        if (DroppedForLoss()) {
            m_frame.Clear();
        } else if (m_frame.Length() > 0) {
            // Times count from the first picture handed out, which therefore gets 0.
            if (!m_haveFirst) {
                m_first = m_timestamp;
                m_haveFirst = true;
            }
            SP_FRAME_INFO r;
            std::memset(&r, 0, sizeof(r));
            m_parser.Parse(m_frame.Data(), m_frame.Length(), r);
            r.nType = SP_FRAME_TYPE_VIDEO;
            r.nScanMode = kProgressive;
            r.nEncodeType = m_parser.GetEncodeType();
            r.nFrameSeq = m_counter;
            // Video runs on a 90 kHz clock, so 90 ticks are one millisecond. The unsigned
            // difference stays right when the timestamp passes zero: first 4294967206 and now 90
            // give 180 ticks, 2 ms.
            r.nTimeStamp = static_cast<int32_t>((m_timestamp - m_first) / 90u);
            Deliver(r);
        }
        m_picture = false;
        m_newFrame = true;
    }

private:
    CH264ESParser m_parser;
    uint32_t m_first = 0;
    // A flag of its own, because 0 is a valid RTP timestamp and cannot mean "not set" in m_first.
    bool m_haveFirst = false;
    // True once a slice (type 1 or 5) has arrived since the last finished picture; without it
    // Decode holds the data back.
    bool m_picture = false;
    int m_counter = 0;
};

// -------------------------------------------------------------------- JPEG

class CRTPVideoJpegContainer : public CRTPMediaContainer {
public:
    CRTPVideoJpegContainer()
        : CRTPMediaContainer(false, false)
    {
    }

    // The payloads are taken as the JPEG data itself, markers included (the
    // base class appends them whole): no payload header is removed.

    void Decode() override
    {
        // Walks the JPEG segments for the baseline frame header, which gives the picture size and
        // also serves as the sign that the buffer holds a picture.
        const unsigned char* b = m_frame.Data();
        const int n = static_cast<int>(m_frame.Length());
        int width = 0;
        int height = 0;
        bool found = false;
        int i = 0;
        while (i + 1 < n) {
            if (b[i] != 0xFF) {
                ++i;
                continue;
            }
            const unsigned char m = b[i + 1];
            if (m == 0xD8 || m == 0xD9 || m == 0xFF || m == 0x00 || (m >= 0xD0 && m <= 0xD7)) {
                // These markers have no length field. After FF FF only one byte is skipped, since
                // the second FF may itself begin a marker.
                i += m == 0xFF ? 1 : 2;
                continue;
            }
            if (m == 0xC0) {
                // The header holds length, precision, height and width behind the marker, so i + 8
                // is the last byte read. Bytes 01 E0 02 80 at i + 5 give height 480 and width 640.
                if (i + 8 < n) {
                    height = static_cast<int>(be16(b + i + 5));
                    width = static_cast<int>(be16(b + i + 7));
                    found = true;
                }
                break;
            }
            if (i + 3 >= n) {
                break;
            }
            // The length counts its own two bytes but not the marker: FF E0 00 10 moves on by 2 +
            // 16 = 18. The fixed 2 moves the walk forward even for a length of zero.
            i += 2 + static_cast<int>(be16(b + i + 2));
        }
        if (!found) {
            return;  // keeps collecting: the next packets join this data
        }
        SP_FRAME_INFO r;
        std::memset(&r, 0, sizeof(r));
        r.nType = SP_FRAME_TYPE_VIDEO;
        r.nScanMode = kProgressive;
        r.nSubType = SP_FRAME_SUB_TYPE_VIDEO_JPEG;
        r.nEncodeType = SP_ENCODE_VIDEO_MJPEG;
        r.nWidth = width;
        r.nHeight = height;
        // Asked only after the early return above, so a loss stays recorded while the data is
        // still being gathered.
        if (!DroppedForLoss()) {
            Deliver(r);
        }
        m_newFrame = true;
    }
};

// ------------------------------------------------------------------- audio

class CRTPAudioContainer : public CRTPMediaContainer {
public:
    // Works per packet: each packet with a payload is a frame of its own, whatever its marker bit
    // says.
    explicit CRTPAudioContainer(int encodeType)
        : CRTPMediaContainer(true, true)
        , m_encodeType(encodeType)
    {
    }
    void Decode() override
    {
        ++m_counter;
        if (!DroppedForLoss() && m_frame.Length() > 0) {
            if (!m_haveFirst) {
                m_first = m_timestamp;
                m_haveFirst = true;
            }
            SP_FRAME_INFO r;
            std::memset(&r, 0, sizeof(r));
            r.nType = SP_FRAME_TYPE_AUDIO;
            r.nEncodeType = m_encodeType;
            r.nFrameSeq = m_counter;
            r.nSamplesPerSec = m_audioSample;
            r.nChannels = m_audioChannels;
            r.nExt96Value1 = static_cast<uint8_t>(m_channelCount);
            // The subtraction wraps in 32 bits, then widens, so that the multiplication by 1000
            // cannot overflow. At 8000 samples per second, 16000 ticks give 2000 ms; a rate not
            // yet set gives 0 instead of a division by zero.
            const uint64_t ticks = m_timestamp - m_first;
            r.nTimeStamp = m_audioSample > 0 ? static_cast<int32_t>(ticks * 1000u / static_cast<uint64_t>(m_audioSample)) : 0;
            Deliver(r);
        }
        m_newFrame = true;
    }

private:
    int m_encodeType;
    uint32_t m_first = 0;
    bool m_haveFirst = false;
    int m_counter = 0;
};

// Takes the codings that makeContainer has no other reader for: payloads are joined up to the
// marker bit and go out as data, with nEncodeType left at 0.
class CRTPOthersContainer : public CRTPMediaContainer {
public:
    CRTPOthersContainer()
        : CRTPMediaContainer(false, true)
    {
    }
    void Decode() override
    {
        ++m_counter;
        if (!DroppedForLoss() && m_frame.Length() > 0) {
            SP_FRAME_INFO r;
            std::memset(&r, 0, sizeof(r));
            r.nType = SP_FRAME_TYPE_DATA;
            r.nFrameSeq = m_counter;
            Deliver(r);
        }
        m_newFrame = true;
    }

private:
    int m_counter = 0;
};

// The caller owns the result. It is null when memory runs out, and ParseData then refuses packets.
CRTPMediaContainer* makeContainer(int encodeType)
{
    switch (encodeType) {
    case 1: return new (std::nothrow) CRTPVideoMpeg4Container();
    case 2:
    case 4: return new (std::nothrow) CRTPVideoH264Container();
    case 3: return new (std::nothrow) CRTPVideoJpegContainer();
    default: break;
    }
    if ((encodeType >= 7 && encodeType <= 16) || encodeType == 22 || (encodeType >= 25 && encodeType <= 33)) {
        return new (std::nothrow) CRTPAudioContainer(encodeType);
    }
    return new (std::nothrow) CRTPOthersContainer();
}

}  // namespace

// ------------------------------------------------------ CRTPMediaContainer

CRTPMediaContainer::CRTPMediaContainer(bool perPacket, bool newFrame)
    : m_perPacket(perPacket)
    , m_newFrame(newFrame)
{
}

// Offsets and timestamp are stored before the payload check, the sequence number only after it. A
// packet refused here therefore shows as a gap at the next one when m_discard is on.
bool CRTPMediaContainer::ExtractHeader(const unsigned char* p, int n)
{
    if (p == nullptr || n <= 11 || (p[0] >> 6) != 2) {
        return false;
    }
    const int csrc = p[0] & 0x0F;
    const int fixed = 12 + 4 * csrc;
    m_extLength = 0;
    if (p[0] & 0x10) {
        // The extension follows the contributing sources (its length read at
        // bytes 14 and 15, a packet with contributing sources took part of a
        // source's id as the length, and its payload came out shifted).
        if (n < fixed + 4) {
            return false;
        }
        // The length field counts 32-bit words without the extension's own 4 bytes. With first
        // byte 0x92 (two sources, extension) and a length of 3, fixed is 20, m_extLength 16 and
        // the payload starts at 36.
        m_extLength = 4 + 4 * static_cast<int>(be16(p + fixed + 2));
    }
    // The last byte of a padded packet gives the padding count, itself included. A count or
    // extension larger than the packet makes m_payloadLength zero or negative, which is refused
    // below.
    m_padLength = (p[0] & 0x20) ? p[n - 1] : 0;
    m_timestamp = (be16(p + 4) << 16) | be16(p + 6);
    m_payloadOffset = fixed + m_extLength;
    m_payloadLength = n - m_payloadOffset - m_padLength;
    if (m_payloadLength <= 0) {
        return false;
    }
    m_prevSeq = m_seq;
    m_seq = be16(p + 2);
    // The mask lets 65535 be followed by 0. A previous number of 0 counts as none seen; a repeated
    // or late packet counts as a loss too.
    if (m_discard && m_prevSeq != 0 && m_seq != ((m_prevSeq + 1) & 0xFFFFu)) {
        m_loss = true;
    }
    m_ssrc = (be16(p + 8) << 16) | be16(p + 10);
    std::memcpy(m_head, p, 8);
    return true;
}

void CRTPMediaContainer::AppendPayload(const unsigned char* packet, int from, int to)
{
    if (to > from) {
        m_frame.AppendBuffer(packet + from, static_cast<unsigned>(to - from));
    }
}

bool CRTPMediaContainer::BeginPacket(const unsigned char* packet, int length)
{
    if (!ExtractHeader(packet, length)) {
        // ParseData may still call Decode after a refused packet; the empty buffer keeps the
        // previous frame from going out a second time.
        m_frame.Clear();
        return false;
    }
    if (m_newFrame) {
        m_frame.Clear();
        m_newFrame = false;
    }
    return true;
}

void CRTPMediaContainer::Push(const unsigned char* packet, int length)
{
    if (BeginPacket(packet, length)) {
        AppendPayload(packet, m_payloadOffset, m_payloadOffset + m_payloadLength);
    }
}

// A frame that grows past 32 MiB is dropped: a sender that never marks a
// frame's end (or JPEG data without a start of frame) grew the buffer until
// memory ran out.
void CRTPMediaContainer::Trim()
{
    // Runs between Push and Decode, so an oversized frame is gone before it could be delivered.
    if (m_frame.Length() > 32u * 1024 * 1024) {
        m_frame.Clear();
    }
}

// Reading the flag clears it, so Decode must ask once per finished frame; a second call would
// answer false.
bool CRTPMediaContainer::DroppedForLoss()
{
    if (m_discard && m_loss) {
        m_loss = false;
        return true;
    }
    return false;
}

// Both pointers lead into m_frame, which the next packet clears or changes, so a callback that
// keeps the data has to copy it. Without a callback the frame still counts as finished.
void CRTPMediaContainer::Deliver(SP_FRAME_INFO& r)
{
    r.nStreamType = SP_STREAM_RTP;
    r.pHeader = m_frame.Data();
    r.pFrameBody = m_frame.Data();
    r.nLength = m_frame.Length();
    r.nFrameBodyLength = m_frame.Length();
    r.nExt96Value2 = static_cast<uint8_t>(m_channelId);
    if (m_callback != nullptr) {
        m_callback->OnFrame(&r);
    }
    m_newFrame = true;
}

// ---------------------------------------------------------------- CRTPStream

CRTPStream::CRTPStream(int)
{
}

CRTPStream::~CRTPStream() = default;

// Returns 1 in every case, also for a null or unknown key, so the result does not tell whether a
// value was taken.
int CRTPStream::SetParam(const char* key, long long value)
{
    if (key == nullptr) {
        return 1;
    }
    const std::string k(key);
    if (k == "rtp_encode_type") {
        // Replacing the container discards the frame being gathered and the parameters set on the
        // old one.
        m_container.reset();
        m_encodeType = static_cast<int32_t>(value);
        m_container.reset(makeContainer(m_encodeType));
        return 1;
    }
    if (k == "rtp_payload_type") {
        m_payloadType = static_cast<int32_t>(value);
        return 1;
    }
    // The parameters below live in the container and are dropped without one; the payload type
    // above belongs to the stream and may be set at any time.
    if (m_container == nullptr) {
        return 1;
    }
    if (k == "rtp_audio_sample") {
        m_container->m_audioSample = static_cast<int32_t>(value);
    } else if (k == "rtp_audio_channels") {
        m_container->m_audioChannels = static_cast<int32_t>(value);
    } else if (k == "rtp_channel_count") {
        m_container->m_channelCount = static_cast<int32_t>(value);
    } else if (k == "rtp_channel_id") {
        m_container->m_channelId = static_cast<int32_t>(value);
    } else if (k == "rtp_discard_flag") {
        m_container->m_discard = value != 0;
    }
    return 1;
}

// Leaves value untouched for an unknown key, or for a container parameter while there is no
// container, so the caller should set it beforehand.
int CRTPStream::GetParam(const char* key, long long& value)
{
    if (key == nullptr) {
        return 1;
    }
    const std::string k(key);
    if (k == "rtp_payload_type") {
        value = m_payloadType;
    } else if (k == "rtp_encode_type") {
        value = m_encodeType;
    } else if (m_container != nullptr) {
        if (k == "rtp_audio_sample") {
            value = m_container->m_audioSample;
        } else if (k == "rtp_audio_channels") {
            value = m_container->m_audioChannels;
        } else if (k == "rtp_channel_count") {
            value = m_container->m_channelCount;
        } else if (k == "rtp_channel_id") {
            value = m_container->m_channelId;
        } else if (k == "rtp_discard_flag") {
            value = m_container->m_discard ? 1 : 0;
        }
    }
    return 1;
}

int CRTPStream::ParseData(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    m_callback = callback;
    const int n = data->Size();
    // The window is one packet; nothing of it is kept for the next call.
    unsigned char* p = n >= 12 ? data->GetData(0, n) : nullptr;
    // The second byte holds the marker in its top bit and the payload type below: 0xE0 is type 96
    // with the marker set. The null test must come first, as it guards the reads of p.
    if (p == nullptr || (p[0] >> 6) != 2 || (p[1] & 0x7F) != m_payloadType || m_container == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    // Set on each call, because SetParam may have put a new container in place since the last one.
    m_container->SetCallback(callback);
    m_container->Push(p, n);
    m_container->Trim();
    if (m_container->PerPacket() || (p[1] & 0x80) != 0) {
        m_container->Decode();
    }
    // Also returned when the container refused the packet or dropped the frame; only the callback
    // shows that a frame came out.
    return SP_OK;
}

}  // namespace Talvo::StreamParser
