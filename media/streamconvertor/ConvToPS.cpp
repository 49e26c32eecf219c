/*
 * Wraps encoded video and audio frames into MPEG program stream data, in one of three layouts.
 * CConvToPS picks a packaging object from its type and hands it each frame by kind. A video frame
 * becomes a pack header, for a key frame also a stream map, then PES packets holding the frame in
 * pieces. The packaging object keeps its clocks and the last key frame's properties between calls,
 * so one object serves one stream, fed in order from a key frame on. outLen brings in the buffer's
 * capacity and takes back the bytes written, or 0 on failure.
 */
#include "media/streamconvertor/ConvToPS.h"

#include <algorithm>
#include <cstdint>

#include "media/streamconvertor/AudioEncoders.h"
#include "media/streamconvertor/ByteWriter.h"

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr uint8_t kPackStart = 0xBA;
constexpr uint8_t kSystemHeaderStart = 0xBB;
constexpr uint8_t kMapStart = 0xBC;
constexpr uint8_t kVideoStream = 0xE0;
constexpr uint8_t kAudioStream = 0xC0;
constexpr uint32_t kPtsPrefix = 0x2;
constexpr uint32_t kPtsWithDtsPrefix = 0x3;
constexpr uint32_t kDtsPrefix = 0x1;
constexpr uint8_t kStuffing = 0xFF;
// Added to the audio clock per audio frame, whatever its length: 3240 ticks of the 90 kHz time
// stamp clock are 36 ms.
constexpr uint32_t kAudioClockStep = 3240;
constexpr uint32_t kPesLengthMax = 0xFFFF;
// Start code (4), length field (2), flags and header length (3), PTS (5). A PES length counts only
// what follows its own field, hence the 6 taken off where this is used.
constexpr uint32_t kAudioPesHeader = 14;
constexpr int kVideoMpeg4 = 1;
constexpr int kVideoH265 = 12;
constexpr uint64_t kClock33 = 1ull << 33;

constexpr uint8_t kSystemHeader[] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x0C, 0x80, 0xCC, 0xF5,
                                     0x04, 0xE1, 0x7F, 0xE0, 0xE0, 0xE8, 0xC0, 0xC0, 0x20};
static_assert(sizeof(kSystemHeader) == 18 && kSystemHeader[3] == kSystemHeaderStart);

void startCode(OutWriter& w, uint8_t id)
{
    w.u8(0);
    w.u8(0);
    w.u8(1);
    w.u8(id);
}

// Bytes 4 to 9 of a pack header: '01', the 33-bit SCR with its markers and
// an SCR extension of 0.
void scrField(OutWriter& w, uint64_t scr)
{
    // The 0x04 bits and the last 0x01 are marker bits set between the parts of the SCR. An SCR of
    // 3600 gives 44 00 04 70 84 01.
    w.u8(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03));
    w.u8(scr >> 20);
    w.u8(((scr >> 12) & 0xF8) | 0x04 | ((scr >> 13) & 0x03));
    w.u8(scr >> 5);
    w.u8(((scr & 0x1F) << 3) | 0x04);
    w.u8(0x01);
}

// H.265 is labelled as H.265 (0x24): labelled 0x1B, its pictures were
// handed to an H.264 decoder.
uint8_t videoStreamType(int encodeType)
{
    if (encodeType == kVideoMpeg4) return 0x10;
    if (encodeType == kVideoH265) return 0x24;
    return 0x1B;
}

// The program stream map. The standard packaging writes the true entry
// length and CRC (24 and a zero CRC made its map invalid to a standard
// reader); the others keep their own fixed bytes.
void streamMap(OutWriter& w, bool standard, int encodeType, int frameRate, int width, int height)
{
    const size_t start = w.size();
    startCode(w, kMapStart);
    // Counts what follows this field: 6 bytes up to the entries, 16 for video with its 12
    // descriptor bytes, 4 for audio and 4 of CRC. A change to an entry must change this and the
    // entry length.
    w.be16(30);      // map length
    w.be16(0xE1FF);  // current, version 1
    w.be16(0);       // no program stream info
    w.be16(standard ? 20 : 24);
    w.u8(videoStreamType(encodeType));
    w.u8(kVideoStream);
    w.be16(12);
    w.be32(0x2A0A7FFF);
    // Half a frame's time in 90 kHz ticks: 25 frames per second give 1800. An unknown rate is
    // written as 0 and not divided by.
    w.be32(frameRate > 0 ? 90000u / (2u * static_cast<uint32_t>(frameRate)) : 0);
    w.be16(0x1FFE);
    // The size goes out in units of 8 pixels: 1920 x 1080 becomes 240 and 135.
    w.u8(static_cast<uint32_t>(width) / 8);
    w.u8(static_cast<uint32_t>(height) / 8);
    w.u8(standard ? 0x04 : 0x90);
    w.u8(kAudioStream);
    w.be16(0);
    // Computed over the 32 bytes written since the start code, so it has to come last. Once a
    // write has failed, the buffer is not read back.
    w.be32(standard && w.ok() ? CRC_encode(w.at(start), w.size() - start) : 0);
}

// The writer remembers a failed write, so callers can write a whole frame unchecked and learn the
// result here. A partly written frame is reported as length 0.
int finish(OutWriter& w, int& outLen)
{
    outLen = w.ok() ? static_cast<int>(w.size()) : 0;
    return w.ok() ? 0 : -1;
}

}  // namespace

// Cuts before each 00 00 00 01 start code, then splits units longer than kPesPieceSize. The pieces
// are in order and cover the frame without gaps: start codes at 0 and 30 in 100 bytes give {0, 30}
// and {30, 70} if the piece size allows 70.
std::vector<FramePiece> CutFrame(const unsigned char* frame, int len, bool findUnits)
{
    std::vector<int> starts;
    if (findUnits) {
        for (int i = 0; i + 4 <= len;) {
            if (frame[i] == 0 && frame[i + 1] == 0 && frame[i + 2] == 0 && frame[i + 3] == 1) {
                starts.push_back(i);
                i += 4;
            } else {
                ++i;
            }
        }
    }
    // Bytes ahead of the first start code, or a frame without one, still need a piece of their
    // own.
    if (starts.empty() || starts.front() != 0) starts.insert(starts.begin(), 0);
    std::vector<FramePiece> pieces;
    for (size_t u = 0; u < starts.size(); ++u) {
        const int end = u + 1 < starts.size() ? starts[u + 1] : len;
        for (int at = starts[u]; at < end; at += kPesPieceSize) {
            pieces.push_back({at, std::min(kPesPieceSize, end - at)});
        }
    }
    return pieces;
}

// ------------------------------------------------------ CClockedPSPackaging

CClockedPSPackaging::CClockedPSPackaging(uint32_t dts, bool standard) : m_standard(standard), m_dts(dts) {}

// Audio passes advance as false: its pack repeats the SCR of the last picture, and only video
// moves the clock.
void CClockedPSPackaging::Packet_PS_header(OutWriter& w, bool advance)
{
    if (advance) m_scr += Step();
    startCode(w, kPackStart);
    scrField(w, m_scr);
    w.u8(0x00);
    w.u8(0x60);
    w.u8(0x1B);
    if (m_standard) {
        // The low three bits count the stuffing bytes that follow: none here, two in the other
        // branch, for headers of 14 and 16 bytes.
        w.u8(0xF8);
    } else {
        w.u8(0xFA);
        w.fill(kStuffing, 2);
    }
}

void CClockedPSPackaging::StreamMap(OutWriter& w)
{
    streamMap(w, m_standard, m_encodeType, m_frameRate, m_width, m_height);
}

void CClockedPSPackaging::SystemHeader(OutWriter& w)
{
    w.bytes(kSystemHeader, sizeof kSystemHeader);
}

int CClockedPSPackaging::VideoFrame(const unsigned char* frame, int len, OutWriter& w)
{
    if (len < 1 || len > kPsMaxFrame) return -1;
    // Standard MPEG-4 video is cut by size alone. For a P frame the coding is the one stored by
    // the last key frame.
    const auto pieces = CutFrame(frame, len, !(m_standard && m_encodeType == kVideoMpeg4));
    for (size_t i = 0; i < pieces.size(); ++i) {
        if (i == 0) {
            // The clocks move once per frame, not per piece, so the pieces of one picture share
            // its time.
            m_dts += Step();
            m_pts += Step();
        }
        Packet_Video_frame(w, frame + pieces[i].offset, pieces[i].length, i == 0);
    }
    return w.ok() ? 0 : -1;
}

int CClockedPSPackaging::Packet_I_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen,
                                        int frameRate, int width, int height, int encodeType)
{
    const int capacity = outLen;
    outLen = 0;
    if (frame == nullptr || out == nullptr || len < 1 || len > kPsMaxFrame) return -1;
    // Stored before anything is written, since the map and VideoFrame read these fields, and later
    // P frames rely on them too.
    m_frameRate = frameRate;
    m_width = width;
    m_height = height;
    m_encodeType = encodeType;
    OutWriter w(out, static_cast<size_t>(capacity));
    Packet_PS_header(w, true);
    StreamMap(w);
    if (m_standard) SystemHeader(w);
    // The result can be ignored: the length was checked above, and a failed write shows in finish.
    VideoFrame(frame, len, w);
    ++m_iCount;
    return finish(w, outLen);
}

int CClockedPSPackaging::Packet_P_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen)
{
    const int capacity = outLen;
    outLen = 0;
    if (frame == nullptr || out == nullptr) return -1;
    OutWriter w(out, static_cast<size_t>(capacity));
    Packet_PS_header(w, true);
    if (VideoFrame(frame, len, w) != 0) return -1;
    return finish(w, outLen);
}

void CClockedPSPackaging::Packet_Audio_frame_G711(OutWriter& w, const unsigned char* data, int len, uint32_t pts)
{
    // The length field has 16 bits, so the longest payload is 65527 bytes. Callers must refuse
    // lengths below 1 first, as a small negative one would wrap round and pass this test.
    if (static_cast<uint32_t>(len) + kAudioPesHeader - 6 > kPesLengthMax) {
        w.reserve(SIZE_MAX);  // cannot be described by one PES: fail the frame
        return;
    }
    startCode(w, kAudioStream);
    w.be16(static_cast<uint32_t>(len) + 8);
    w.u8(0x80);
    w.u8(0x80);
    w.u8(0x05);
    w.timeStamp(kPtsPrefix, pts);
    w.bytes(data, static_cast<size_t>(len));
}

// ------------------------------------------------------------ CStdPSPackaging

void CStdPSPackaging::Packet_Video_frame(OutWriter& w, const unsigned char* data, int len, bool)
{
    startCode(w, kVideoStream);
    if (m_firstPes) {
        // 3 bytes of flags and header length plus 10 for PTS and DTS. Only the first PES of the
        // stream carries a DTS; later ones have 5 bytes of PTS, hence 8.
        w.be16(static_cast<uint32_t>(len) + 13);
        w.u8(0x80);
        w.u8(0xC0);
        w.u8(10);
        w.timeStamp(kPtsWithDtsPrefix, m_pts);
        w.timeStamp(kDtsPrefix, m_dts);
        m_firstPes = false;
    } else {
        w.be16(static_cast<uint32_t>(len) + 8);
        w.u8(0x80);
        w.u8(0x80);
        w.u8(5);
        w.timeStamp(kPtsPrefix, m_pts);
    }
    w.bytes(data, static_cast<size_t>(len));
}

int CStdPSPackaging::Packet_Audio_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen,
                                        bool withMap, _CONV_FRAME_INFO* info)
{
    const int capacity = outLen;
    outLen = 0;
    if (frame == nullptr || out == nullptr || info == nullptr) return -1;
    // The recoder is set up from the first frame's format and kept, so a later change of format is
    // not picked up. A failed setup is undone, and the next frame tries again.
    if (!m_audioInit) {
        if (m_audio.Init() != 1 || m_audio.SetResampleAttr(info->encodeType, info->sampleRate, info->bitsPerSample,
                                                           info->channels, kPsAudioTargetRate) != 1) {
            m_audio.Uninit();
            return -1;
        }
        m_audioInit = true;
    }
    m_audioClock += kAudioClockStep;
    const bool passThrough = info->encodeType == AUDIO_ENC_MP2;
    // Read before Convert, so that the stamp is the time of this frame's first sample, not of its
    // end.
    const int64_t before = passThrough ? m_passSamples : m_audio.EncodedSamples();
    const int rate = passThrough ? info->sampleRate : kPsAudioTargetRate;
    unsigned char* mpeg = nullptr;
    int mpegLen = 0;
    m_audio.Convert(frame, len, mpeg, mpegLen);
    if (mpeg == nullptr || mpegLen <= 0 || rate <= 0) return -1;
    if (passThrough) m_passSamples += kMp2FrameSamples;
    // Audio time runs from the video time at the first audio frame and
    // advances with the samples encoded (stamped with the video time, every
    // audio frame between two pictures had the same time: a plainly wrong
    // time line for the sound).
    if (!m_audioBaseSet) {
        m_audioBase = m_pts;
        m_audioBaseSet = true;
    }
    // Worked out from the running total, so rounding does not add up from frame to frame. With
    // 8000 samples before it at 16000 Hz, a frame lies 45000 ticks, half a second, after the base.
    const uint32_t pts = m_audioBase + static_cast<uint32_t>(before * 90000 / rate);

    OutWriter w(out, static_cast<size_t>(capacity));
    Packet_PS_header(w, false);
    // The map goes out at most once here, while the counter is 0. CConvToPS passes withMap as
    // false, so its audio packs have none.
    if (withMap && m_mapCounter == 0) {
        m_mapCounter = 1;
        StreamMap(w);
    }
    Packet_Audio_frame_G711(w, mpeg, mpegLen, pts);
    return finish(w, outLen);
}

// ------------------------------------------------------------- CGDPSPackaging

void CGDPSPackaging::Packet_Video_frame(OutWriter& w, const unsigned char* data, int len, bool first)
{
    const uint32_t before = static_cast<uint32_t>(len) + (first ? 8 : 3);
    // Stuffing that brings the whole PES, with its 6 bytes of start code and length, to a multiple
    // of 4. A first piece of 101 bytes has before = 109, so s = 1 and the packet takes 116 bytes.
    const uint32_t s = (4 - (before + 6) % 4) % 4;
    startCode(w, kVideoStream);
    w.be16(before + s);
    w.u8(0x80);
    if (first) {
        w.u8(0x80);
        // The header length covers the stuffing as well as the PTS, so a reader skips both to
        // reach the payload.
        w.u8(5 + s);
        w.timeStamp(kPtsPrefix, m_pts);
    } else {
        w.u8(0x00);
        w.u8(s);
    }
    w.fill(kStuffing, s);
    w.bytes(data, static_cast<size_t>(len));
}

int CGDPSPackaging::Packet_Audio_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen,
                                       bool withMap, _CONV_FRAME_INFO*)
{
    const int capacity = outLen;
    outLen = 0;
    if (frame == nullptr || out == nullptr || len <= 0) return -1;
    m_audioClock += kAudioClockStep;
    OutWriter w(out, static_cast<size_t>(capacity));
    Packet_PS_header(w, false);
    if (withMap && m_mapCounter == 0) {
        m_mapCounter = 1;
        StreamMap(w);
    }
    // Unlike CStdPSPackaging, the data goes in as given and is stamped from the audio clock, which
    // moves by a fixed step.
    Packet_Audio_frame_G711(w, frame, len, m_audioClock);
    return finish(w, outLen);
}

// ------------------------------------------------------------- CGAYSPackaging

namespace {

void ps_pack_add_head(OutWriter& w, uint64_t scr)
{
    startCode(w, kPackStart);
    scrField(w, scr);
    w.u8(0x00);
    w.u8(0x5F);
    w.u8(0x6B);
    w.u8(0xF8);
}

void ps_pack_add_pes(OutWriter& w, uint8_t streamId, const unsigned char* data, int len, bool withPts, uint64_t pts)
{
    if (static_cast<uint32_t>(len) + 8 > kPesLengthMax) {
        w.reserve(SIZE_MAX);
        return;
    }
    startCode(w, streamId);
    w.be16(static_cast<uint32_t>(len) + 8);
    w.u8(0x80);
    if (withPts) {
        w.u8(0x80);
        w.u8(0x05);
        w.timeStamp(kPtsPrefix, pts);
    } else {
        // Takes the place of the flags, header length and PTS with the same 7 bytes, so the length
        // of len + 8 holds for both forms.
        static const uint8_t kFiller[] = {0x00, 0x05, 0x21, 0x00, 0x01, 0x00, 0x01};
        w.bytes(kFiller, sizeof kFiller);
    }
    w.bytes(data, static_cast<size_t>(len));
}

}  // namespace

// Moves the SCR by one frame's time in whole milliseconds. At 25 frames per second the first call
// gives 0 and the next 3600 (40 ms * 90); at 30 the step is 33 ms, or 2970. Without a frame rate
// the clock stands still.
void CGAYSPackaging::AdvanceClock()
{
    if (m_frameRate <= 0) return;
    uint64_t t = m_lastMs + 1000u / static_cast<uint32_t>(m_frameRate);
    if (m_lastMs == 0) {
        m_scr = 0;
    } else {
        if (t < m_lastMs) t += 65535;
        m_scr = ((t - m_lastMs) * 90 + m_scr) % kClock33;
    }
    m_lastMs = t;
}

int CGAYSPackaging::VideoFrame(const unsigned char* frame, int len, unsigned char* out, int& outLen,
                               ps_pack_param& p)
{
    const int capacity = outLen;
    outLen = 0;
    if (frame == nullptr || out == nullptr || len < 1 || len > kPsMaxFrame) return -1;
    OutWriter w(out, static_cast<size_t>(capacity));
    // Pieces are cut by size alone here, without a search for start codes. Only the first carries
    // the pack header and a PTS, which equals the SCR.
    for (int at = 0; at < len; at += kPesPieceSize) {
        const int n = std::min(kPesPieceSize, len - at);
        const bool first = at == 0;
        if (first) {
            ps_pack_add_head(w, p.scr);
            if (p.frameKind == CONV_FRAME_KEY) {
                w.bytes(kSystemHeader, sizeof kSystemHeader);
                streamMap(w, false, p.encodeType, p.frameRate, p.width, p.height);
            }
        }
        ps_pack_add_pes(w, kVideoStream, frame + at, n, first, p.scr);
    }
    return finish(w, outLen);
}

int CGAYSPackaging::Packet_I_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen,
                                   int frameRate, int width, int height, int encodeType)
{
    // Set before AdvanceClock, which divides by it; P frames go on with the same rate.
    m_frameRate = frameRate;
    AdvanceClock();
    ps_pack_param p{m_scr, width, height, frameRate, 0, true, static_cast<uint8_t>(encodeType), CONV_FRAME_KEY};
    return VideoFrame(frame, len, out, outLen, p);
}

int CGAYSPackaging::Packet_P_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen)
{
    AdvanceClock();
    // The zero size and coding never reach the output, because VideoFrame writes a map for key
    // frames only.
    ps_pack_param p{m_scr, 0, 0, m_frameRate, 0, true, 0, CONV_FRAME_VIDEO};
    return VideoFrame(frame, len, out, outLen, p);
}

int CGAYSPackaging::Packet_Audio_frame(const unsigned char* frame, int len, unsigned char* out, int& outLen, bool,
                                       _CONV_FRAME_INFO*)
{
    const int capacity = outLen;
    outLen = 0;
    if (frame == nullptr || out == nullptr || len <= 0) return -1;
    OutWriter w(out, static_cast<size_t>(capacity));
    // Audio gets a bare PES without a pack header, stamped with the time of the last picture; it
    // moves no clock.
    ps_pack_add_pes(w, kAudioStream, frame, len, true, m_scr);
    return finish(w, outLen);
}

// ------------------------------------------------------------------ CConvToPS

CConvToPS::CConvToPS(int type)
{
    switch (type) {
    case SC_TYPE_PS:
    case SC_TYPE_PS_NEW: m_packaging = std::make_unique<CStdPSPackaging>(); break;
    case SC_TYPE_GDPS: m_packaging = std::make_unique<CGDPSPackaging>(); break;
    case SC_TYPE_GAYS: m_packaging = std::make_unique<CGAYSPackaging>(); break;
    // Other types leave the packaging null, and StreamConv then refuses each frame.
    default: break;
    }
}

int CConvToPS::StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info)
{
    if (info == nullptr || out == nullptr || in == nullptr || !m_packaging) {
        outLen = 0;
        return -1;
    }
    auto* o = static_cast<unsigned char*>(out);
    const auto* f = static_cast<const unsigned char*>(in);
    switch (info->frameKind) {
    case CONV_FRAME_KEY:
        return m_packaging->Packet_I_frame(f, inLen, o, outLen, info->frameRate, info->width, info->height,
                                           info->encodeType);
    case CONV_FRAME_VIDEO: return m_packaging->Packet_P_frame(f, inLen, o, outLen);
    case CONV_FRAME_AUDIO: return m_packaging->Packet_Audio_frame(f, inLen, o, outLen, false, info);
    default: outLen = 0; return -1;
    }
}

}  // namespace StreamConvertor
}  // namespace Talvo
