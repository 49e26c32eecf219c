/*
 * Wraps each parsed frame as one PES in m_pes, then cuts that PES into 188-byte transport packets,
 * with the PAT and PMT in front when they are due. Video and audio share m_pes and the clock that
 * video frames advance, from which audio takes its starting time, but each keeps its own packet
 * and table counters. No transport output is made until a key frame has arrived. outLen brings in
 * the capacity and takes back the bytes written. The RTP converter instead hands frames to the
 * packager and delivers packets through a callback, leaving out and outLen untouched.
 */
#include "media/streamconvertor/ConvToTS.h"

#include <cstring>

#include "media/streamconvertor/AudioEncoders.h"
#include "media/streamconvertor/ByteWriter.h"

namespace Talvo {
namespace StreamConvertor {

namespace {

constexpr uint8_t kSyncByte = 0x47;
constexpr uint8_t kVideoStreamId = 0xE0;
constexpr uint8_t kAudioStreamId = 0xBD;
constexpr uint8_t kAudioStreamType = 0x03;
constexpr int kPesLengthLimit = 65500;
// Payload room is what 188 bytes leave after the 4-byte header, the adaptation length byte and the
// adaptation field: 188 - 4 - 1 - 7 = 176 with a PCR, and 188 - 4 - 1 - 1 = 182 with the flags
// byte alone. These values and the two adaptation constants below must change together.
constexpr int kFirstRoomWithPcr = 176;
constexpr int kRoom = 182;
constexpr int kAdaptationBase = 183;
constexpr int kPcrAdaptationLength = 7;
constexpr uint32_t kPtsOnlyPrefix = 0x2;
constexpr uint32_t kPtsPrefix = 0x3;
constexpr uint32_t kDtsPrefix = 0x1;
constexpr int kVideoMpeg4 = 1;
constexpr int kVideoH265 = 12;
constexpr int64_t kClockHz = 90000;

constexpr uint8_t kH264Aud[] = {0x00, 0x00, 0x00, 0x01, 0x09, 0xF0};
constexpr uint8_t kH265Aud[] = {0x00, 0x00, 0x00, 0x01, 0x46, 0x01, 0x50};

// H.265 gets its own stream type (and delimiter below): written as H.264
// it was unplayable.
uint8_t videoStreamType(int tsType)
{
    switch (tsType) {
    case TS_TYPE_MPEG4: return 0x10;
    case TS_TYPE_H265: return 0x24;
    default: return 0x1B;
    }
}

void tsHeader(unsigned char* p, bool unitStart, uint16_t pid, uint8_t cc)
{
    p[0] = kSyncByte;
    p[1] = static_cast<unsigned char>((unitStart ? 0x40 : 0x00) | ((pid >> 8) & 0x1F));
    p[2] = static_cast<unsigned char>(pid & 0xFF);
    // 0x30 announces an adaptation field followed by payload, so every packet built with this
    // header must carry at least the length and flags bytes, even when nothing needs stuffing.
    p[3] = static_cast<unsigned char>(0x30 | (cc & 0x0F));
}

// A table packet: header (payload only), pointer field, section with its
// CRC, the rest 0xFF.
void tablePacket(unsigned char* p, uint16_t pid, uint8_t cc, const uint8_t* section, size_t n)
{
    // Filling the whole packet first provides the stuffing after the CRC; the header and section
    // then overwrite the front. The section and its 4 CRC bytes must fit in the 183 bytes behind
    // the pointer field.
    std::memset(p, 0xFF, kTsPacketSize);
    p[0] = kSyncByte;
    p[1] = static_cast<unsigned char>(0x40 | ((pid >> 8) & 0x1F));
    p[2] = static_cast<unsigned char>(pid & 0xFF);
    p[3] = static_cast<unsigned char>(0x10 | (cc & 0x0F));
    p[4] = 0x00;
    std::memcpy(p + 5, section, n);
    // The CRC covers the section from its table id on, without the pointer field, and is stored
    // high byte first.
    const uint32_t crc = CRC_encode(section, n);
    p[5 + n] = static_cast<unsigned char>(crc >> 24);
    p[6 + n] = static_cast<unsigned char>(crc >> 16);
    p[7 + n] = static_cast<unsigned char>(crc >> 8);
    p[8 + n] = static_cast<unsigned char>(crc);
}

int packetCount(int pesLen, bool pcr)
{
    const int first = pcr ? kFirstRoomWithPcr : kRoom;
    // The division rounds up: a 1000-byte PES with a PCR leaves 824 bytes after the first packet,
    // (824 + 181) / 182 = 5, so 6 packets in all.
    return 1 + (pesLen > first ? (pesLen - first + kRoom - 1) / kRoom : 0);
}

}  // namespace

int VideoTsType(int encodeType)
{
    if (encodeType == kVideoMpeg4) return TS_TYPE_MPEG4;
    if (encodeType == kVideoH265) return TS_TYPE_H265;
    // Any other coding value is treated as H.264.
    return TS_TYPE_H264;
}

int CConvToTS::FrameData2Pes(const unsigned char* frame, int len, unsigned char* out, int capacity, int64_t pts,
                             bool withTimes, int type)
{
    const bool audio = type == TS_TYPE_AUDIO_PES;
    // Size of the optional header fields: 5 bytes for each time stamp. Audio carries a PTS
    // whatever withTimes says; video carries PTS and DTS or neither.
    const int h = audio ? 5 : withTimes ? 10 : 0;
    const uint8_t* aud = type == TS_TYPE_H264 ? kH264Aud : type == TS_TYPE_H265 ? kH265Aud : nullptr;
    const int audLen = type == TS_TYPE_H264 ? sizeof kH264Aud : type == TS_TYPE_H265 ? sizeof kH265Aud : 0;
    int pesLength = len + h + 3;
    // The length field counts what follows it: 3 fixed bytes, the time stamps, the delimiter and
    // the frame. Above the limit it becomes 0, which the standard reads as "length not stated" for
    // video in a transport stream. A timed 65,487-byte frame gives exactly 65,500 and is still
    // stated; the limit leaves space for the delimiter added afterwards, at most 7 bytes, within
    // 16 bits.
    if (pesLength > kPesLengthLimit) {
        pesLength = 0;
    } else {
        pesLength += audLen;
    }
    OutWriter w(out, static_cast<size_t>(capacity));
    w.u8(0);
    w.u8(0);
    w.u8(1);
    w.u8(audio ? kAudioStreamId : kVideoStreamId);
    w.be16(static_cast<uint32_t>(pesLength));
    w.u8(0x80);
    w.u8(audio ? 0x80 : withTimes ? 0xC0 : 0x00);
    w.u8(static_cast<uint32_t>(h));
    // 32 bits of the clock in the 33-bit fields.
    const uint64_t ts = static_cast<uint64_t>(pts) & 0xFFFFFFFFu;
    if (audio) {
        w.timeStamp(kPtsOnlyPrefix, ts);
    } else if (withTimes) {
        w.timeStamp(kPtsPrefix, ts);
        w.timeStamp(kDtsPrefix, ts);
    }
    // The delimiter goes between the PES header and the frame data, so it is the first unit of the
    // payload.
    if (aud != nullptr) w.bytes(aud, static_cast<size_t>(audLen));
    w.bytes(frame, static_cast<size_t>(len));
    return w.ok() ? static_cast<int>(w.size()) : -1;
}

void CConvToTS::WritePat(unsigned char* p)
{
    // The section length 0x0D counts the bytes after it including the CRC: 9 here plus 4. The last
    // four bytes map program 1 to kPidPmt, so a changed PMT PID has to be changed here too.
    static const uint8_t kPat[] = {0x00, 0xB0, 0x0D, 0x00, 0x01, 0xC1, 0x00, 0x00, 0x00, 0x01, 0xE0, 0x10};
    tablePacket(p, kPidPat, 0, kPat, sizeof kPat);  // the tables always carry counter 0
}

// The PMT names the video coding of the stream also when it goes before an
// audio PES: naming H.264 there, every tenth audio PES re-declared an MPEG-4
// or H.265 video stream as H.264 and the player switched decoders.
void CConvToTS::WritePmt(unsigned char* p)
{
    // Section length 0x17 is the 19 bytes after it plus the 4 of the CRC. The PIDs are written out
    // as 0xE0 0x12 and 0xE0 0x13, and must agree with kPidVideo and kPidAudio; the first 0x12
    // names the video PID as the one carrying the PCR.
    const uint8_t pmt[] = {0x02, 0xB0, 0x17, 0x00, 0x01, 0xC1, 0x00, 0x00, 0xE0, 0x12, 0xF0,
                           0x00, videoStreamType(m_videoType), 0xE0, 0x12, 0xF0, 0x00, kAudioStreamType,
                           0xE0, 0x13, 0xF0, 0x00};
    tablePacket(p, kPidPmt, 0, pmt, sizeof pmt);
}

int CConvToTS::Pes2Ts(const unsigned char* pes, int len, unsigned char* out, int& outLen, int64_t pcr, int type,
                      Counters& counters)
{
    const int capacity = outLen;
    outLen = 0;
    if (pes == nullptr || len <= 0) return -1;
    const bool tables = counters.table == 0;
    const int need = (packetCount(len, true) + (tables ? 2 : 0)) * kTsPacketSize;
    // Checked before anything is written or counted, so a refused PES leaves no gap in the
    // continuity counter and does not use up a table turn.
    if (need > capacity) return -1;
    unsigned char* p = out;
    if (tables) {
        WritePat(p);
        WritePmt(p + kTsPacketSize);
        p += 2 * kTsPacketSize;
    }
    counters.table = (counters.table + 1) % kTablesEvery;
    const uint16_t pid = type == TS_TYPE_AUDIO_PACKETS ? kPidAudio : kPidVideo;
    int pos = 0;
    bool first = true;
    while (pos < len) {
        tsHeader(p, first, pid, counters.cc);
        counters.cc = (counters.cc + 1) & 0x0F;
        const bool withPcr = first;
        const int room = withPcr ? kFirstRoomWithPcr : kRoom;
        const int remaining = len - pos;
        const int take = remaining < room ? remaining : room;
        // A short remainder is padded by enlarging the adaptation field, since payload has to end
        // at the packet's end. With 100 bytes left the field is 183 - 100 = 83 long, and 4 + 1 +
        // 83 + 100 = 188. When the payload fills its room exactly, both formulas give the same
        // length.
        const int afLength = remaining < room ? kAdaptationBase - remaining : (withPcr ? kPcrAdaptationLength : 1);
        p[4] = static_cast<unsigned char>(afLength);
        unsigned char* af = p + 5;
        int used = 1;
        af[0] = withPcr ? 0x10 : 0x00;
        if (withPcr) {
            // The 33-bit base is spread over four bytes and the top bit of the fifth. The six
            // reserved bits are set by 0x7E, and the 9-bit extension stays 0.
            const uint64_t base = static_cast<uint64_t>(pcr) & ((1ull << 33) - 1);
            af[1] = static_cast<unsigned char>(base >> 25);
            af[2] = static_cast<unsigned char>(base >> 17);
            af[3] = static_cast<unsigned char>(base >> 9);
            af[4] = static_cast<unsigned char>(base >> 1);
            af[5] = static_cast<unsigned char>(((base & 1) << 7) | 0x7E);
            af[6] = 0x00;
            used = kPcrAdaptationLength;
        }
        std::memset(af + used, 0xFF, static_cast<size_t>(afLength - used));
        std::memcpy(af + afLength, pes + pos, static_cast<size_t>(take));
        pos += take;
        p += kTsPacketSize;
        first = false;
    }
    outLen = static_cast<int>(p - out);
    return 0;
}

int CConvToTS::Video2Ts(const unsigned char* frame, int len, unsigned char* out, int& outLen,
                        _CONV_FRAME_INFO* info)
{
    const int capacity = outLen;
    outLen = 0;
    int rate = info->frameRate;
    if (rate != 0) {
        // The last nonzero rate is remembered for frames that come without one. Until a rate is
        // known the clock stands still.
        m_frameRate = rate;
    } else {
        rate = m_frameRate;
    }
    // The clock counts exact 90 kHz frame times from the last rate change:
    // whole milliseconds per frame ((1000 / 30) * 90 = 2,970 at 30 fps) ran the
    // video 1 % fast, drifting from the audio.
    if (rate > 0) {
        if (rate != m_clockRate) {
            // A new rate starts counting from the time already reached, so the clock never jumps
            // back and earlier frames are not re-timed at the new rate.
            m_clockBase = m_clock;
            m_framesAtRate = 0;
            m_clockRate = rate;
        }
        // Counted before the time is computed, so the first frame at 25 fps gets 3,600 rather than
        // 0. Multiplying before dividing keeps the rounding from adding up: at 29 fps the times
        // are 3,103, 6,206 and 9,310. The clock also moves for a frame that is refused below.
        ++m_framesAtRate;
        m_clock = m_clockBase + kClockHz * m_framesAtRate / rate;
    }
    m_videoType = VideoTsType(info->encodeType);
    if (len <= 0 || capacity <= 0) return -1;
    // The spare 32 bytes cover the largest overhead: 9 header bytes, 10 of time stamps and 7 of
    // delimiter, 26 in all.
    m_pes.resize(static_cast<size_t>(len) + 32);
    const int pesLen = FrameData2Pes(frame, len, m_pes.data(), static_cast<int>(m_pes.size()), m_clock, true,
                                     m_videoType);
    if (pesLen < 0) return -1;
    // Pes2Ts reads the capacity from outLen, which was cleared above for the early failures, so it
    // has to be restored first.
    outLen = capacity;
    return Pes2Ts(m_pes.data(), pesLen, out, outLen, m_clock, m_videoType, m_video);
}

int CConvToTS::Audio2Ts(const unsigned char* data, int len, unsigned char* out, int& outLen, int64_t pts)
{
    const int capacity = outLen;
    outLen = 0;
    m_pes.resize(static_cast<size_t>(len) + 32);
    const int pesLen = FrameData2Pes(data, len, m_pes.data(), static_cast<int>(m_pes.size()), pts, true,
                                     TS_TYPE_AUDIO_PES);
    if (pesLen < 0) return -1;
    outLen = capacity;
    return Pes2Ts(m_pes.data(), pesLen, out, outLen, pts, TS_TYPE_AUDIO_PACKETS, m_audioCounters);
}

int CConvToTS::StreamConv(void* out, int& outLen, void* in, int inLen, _CONV_FRAME_INFO* info)
{
    if (info == nullptr || out == nullptr || in == nullptr) {
        outLen = 0;
        return -1;
    }
    auto* o = static_cast<unsigned char*>(out);
    const auto* f = static_cast<const unsigned char*>(in);
    switch (info->frameKind) {
    case CONV_FRAME_KEY: m_keySeen = true; return Video2Ts(f, inLen, o, outLen, info);
    case CONV_FRAME_VIDEO:
        if (!m_keySeen) break;
        return Video2Ts(f, inLen, o, outLen, info);
    case CONV_FRAME_AUDIO: {
        if (!m_keySeen) break;
        // The encoder is set up once, from the first audio frame after a key frame. A failed setup
        // is undone and tried again with the next audio frame.
        if (!m_audioReady) {
            if (m_audio.Init() != 1 || m_audio.SetResampleAttr(info->encodeType, info->sampleRate,
                                                               info->bitsPerSample, info->channels,
                                                               kTsAudioTargetRate) != 1) {
                m_audio.Uninit();
                break;
            }
            m_audioReady = true;
        }
        const bool passThrough = info->encodeType == AUDIO_ENC_MP2;
        // Read before Convert, because the stamp must be the time at which this output starts, not
        // where it ends. With 1,152 samples already encoded at 16 kHz, the stamp is 1,152 x 90,000
        // / 16,000 = 6,480 ticks after the base.
        const int64_t before = passThrough ? m_passSamples : m_audio.EncodedSamples();
        const int rate = passThrough ? info->sampleRate : kTsAudioTargetRate;
        unsigned char* mpeg = nullptr;
        int mpegLen = 0;
        m_audio.Convert(f, inLen, mpeg, mpegLen);
        // Without output there is nothing to stamp, and the audio base stays unset until the first
        // frame that yields data. The rate test also protects the division below.
        if (mpeg == nullptr || mpegLen <= 0 || rate <= 0) break;
        if (passThrough) m_passSamples += kMp2FrameSamples;
        // Audio time starts at the video time of its first frame and then
        // advances with its own samples: stamped with the video clock, every
        // audio frame between two pictures had the same time and the audio
        // drifted with the video clock's steps.
        if (!m_audioBaseSet) {
            m_audioBase = m_clock;
            m_audioBaseSet = true;
        }
        return Audio2Ts(mpeg, mpegLen, o, outLen, m_audioBase + before * kClockHz / rate);
    }
    default: outLen = 0; return -2;
    }
    outLen = 0;
    return -1;
}

// ------------------------------------------------------------ CRtpStreamConv

CRtpStreamConv::CRtpStreamConv(int type) : m_type(type)
{
    SGCreateParam param{};
    param.size = sizeof(param);
    // The packager gets this object's address for its callback, so the object must stay in place
    // while the handle lives; copying is deleted for the same reason.
    param.user = this;
    param.output = &CRtpStreamConv::OnOutput;
    m_handle = SG_CreateHandle(SG_PACKET_RTP, &param);
}

CRtpStreamConv::~CRtpStreamConv()
{
    if (m_handle != nullptr) SG_DestroyHandle(m_handle);
}

void CRtpStreamConv::SetOutput(StreamOutputCallback fn, void* user)
{
    m_callback = fn;
    m_user = user;
}

int CRtpStreamConv::SetParam(const SGRtpPackageParam& param)
{
    return SG_SetParam(m_handle, 0, &param, sizeof param);
}

int CRtpStreamConv::GetParam(SGRtpPackageParam& param)
{
    unsigned size = sizeof param;
    return SG_GetParam(m_handle, 0, &param, &size);
}

void CRtpStreamConv::OnOutput(SGOutputData* out, void* user)
{
    auto* self = static_cast<CRtpStreamConv*>(user);
    // Packets that arrive before SetOutput has installed a callback are dropped.
    if (out != nullptr && self != nullptr && self->m_callback != nullptr) {
        self->m_callback(out->data, static_cast<int>(out->length), self->m_user);
    }
}

int CRtpStreamConv::StreamConv(void*, int&, void* in, int inLen, _CONV_FRAME_INFO* info)
{
    if (info == nullptr || in == nullptr || inLen <= 0 || m_handle == nullptr) return -1;
    SGFrameInfo f{};
    f.size = sizeof f;
    f.data = static_cast<uint8_t*>(in);
    f.length = static_cast<uint32_t>(inLen);
    if (info->frameKind == CONV_FRAME_AUDIO) {
        f.frame_type = SG_FRAME_AUDIO;
    } else {
        f.frame_type = SG_FRAME_VIDEO;
        // Key frames are marked 0 and every other kind that is not audio 1; unlike the transport
        // converter, unknown kinds are not refused here.
        f.sub_type = info->frameKind == CONV_FRAME_KEY ? 0 : 1;
    }
    f.encode_type = static_cast<uint32_t>(info->encodeType);
    f.frame_rate = static_cast<uint32_t>(info->frameRate);
    f.width = static_cast<uint32_t>(info->width);
    f.height = static_cast<uint32_t>(info->height);
    f.scan_mode = 2;
    f.timestamp = static_cast<uint32_t>(info->timeStamp);
    return SG_InputFrame(m_handle, &f);
}

}  // namespace StreamConvertor
}  // namespace Talvo
