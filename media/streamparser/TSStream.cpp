/*
 * Turns a transport stream into whole video and audio frames. ParseData finds packets by their
 * sync bytes and gives each to OnTsPacket, which reads the PAT and PMT into m_programs and
 * m_streamMap and sends other payload to ComposeFrame or m_audio by its PMT type. Payload that
 * comes before its PMT is therefore dropped. A video frame leaves only when the next unit start
 * arrives, so the end of the data needs FlushBuffer and a jump needs NewPlace. Tables, counters
 * and half-gathered frames last from call to call, while m_delivered, which holds the bytes handed
 * out, is cleared at the start of each ParseData.
 */
#include "media/streamparser/TSStream.h"

#include <cstring>
#include <new>

#include "media/streamparser/PSStream.h"

namespace Talvo::StreamParser {

namespace {

constexpr int kPacket = 188;
// Bounds m_videoBuffer when packets keep coming without a unit start.
constexpr unsigned kMaxFrame = 32u * 1024 * 1024;

}  // namespace

CTSStream::CTSStream(int)
{
    // Filling with -1 sets every byte to 0xFF, which an int8_t reads as -1, the mark for a PID
    // without a counter yet.
    std::memset(m_continuity, -1, sizeof(m_continuity));
}

CTSStream::~CTSStream() = default;

int CTSStream::Init()
{
    return m_videoBuffer.Init(16384);
}

bool CTSStream::CheckFrameID(int code)
{
    return (static_cast<uint32_t>(code) >> 24) == 0x47u;
}

bool CTSStream::IsBorderID(int code)
{
    return (static_cast<uint32_t>(code) >> 24) == 0x47u;
}

// Runs at the start of each ParseData. Pointers in frames from the call before must not be used
// after this.
void CTSStream::DoInit()
{
    m_delivered.Clear();
}

// The program and stream tables, the header parser, the key frame record and the frame counter
// stay, so reading goes on without waiting for a new PAT. With m_synced off, the bytes passed over
// before the first packet in step are not counted as damage.
void CTSStream::NewPlace()
{
    m_videoBuffer.Clear();
    m_videoPts = -1;
    m_videoOpen = false;
    m_videoDamaged = false;
    m_audio.Reset();
    m_audioOpen = false;
    m_synced = false;
    std::memset(m_continuity, -1, sizeof(m_continuity));
}

// Asks for 192 bytes, not 188, because FrameVerify reads the byte just after the packet.
bool CTSStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (data->Size() - start < kPacket + 4) {
        return false;
    }
    frame.nStreamType = SP_STREAM_TS;
    unsigned char* p = data->GetData(start, kPacket);
    if (p == nullptr) {
        return false;
    }
    frame.pHeader = p;
    frame.pFrameBody = p;
    frame.nLength = kPacket;
    frame.nFrameBodyLength = kPacket;
    return true;
}

void CTSStream::FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (data->GetByte(start + kPacket) != 0x47) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;
    }
}

// A second way into OnTsPacket, for packets that come as frame records. ParseData here does not
// pass through it.
int CTSStream::DoCallBack(SP_FRAME_INFO* frame)
{
    if (frame != nullptr && frame->nStreamType == SP_STREAM_TS) {
        OnTsFrame(frame);
    }
    return 0;
}

// Gives -1 for a PID the PMT has not named. IsVideo and IsAudio both refuse that value, and
// ParsePMT uses it to spot a PID it already holds.
int CTSStream::StreamTypeOf(int pid) const
{
    for (const auto& e : m_streamMap) {
        if (e.first == pid) {
            return e.second;
        }
    }
    return -1;
}

// Also records the coding, which BuildAndCallBackFrame uses to choose the header parser, so this
// has to run before ComposeFrame.
bool CTSStream::IsVideo(int pid)
{
    switch (StreamTypeOf(pid)) {
    case 0x06:  // H.265 as the maker's devices declare it
    case 0x24:  // H.265 as the standard declares it
        m_videoEncodeType = SP_ENCODE_VIDEO_H265;
        return true;
    case 0x10:
        m_videoEncodeType = SP_ENCODE_VIDEO_MPEG4;
        return true;
    case 0x1B:
        m_videoEncodeType = SP_ENCODE_VIDEO_H264_ES;
        return true;
    default:
        return false;
    }
}

// Also sets up m_audio for the coding found, so a true result must come before m_audio.Push.
bool CTSStream::IsAudio(int pid)
{
    const int type = StreamTypeOf(pid);
    CAudioFramer::Kind kind;
    const int rate = 16000;
    switch (type) {
    case 0x0F:
        m_audioEncodeType = SP_ENCODE_AUDIO_AAC;
        kind = CAudioFramer::kAdts;
        break;
    case 0x03:
    case 0x04:
        m_audioEncodeType = SP_ENCODE_AUDIO_MP2;
        kind = CAudioFramer::kMpegAudio;
        break;
    default:
        // Covers unlisted types and the -1 of an unknown PID. For types from 0x80 on,
        // m_audioEncodeType keeps its earlier value.
        if (type < 0x80) {
            return false;
        }
        kind = CAudioFramer::kDetect;  // the frames' own headers may tell
        break;
    }
    m_audio.SetKind(kind, m_audioEncodeType, rate, 1);
    return true;
}

// Compares the 4-bit counter with the last one of the same PID. After 15 the next is (15 + 1) &
// 0x0F = 0, so the wrap is no loss, while 3 followed by 5 is one.
bool CTSStream::ContinuityHolds(const unsigned char* p, int pid)
{
    const int afc = (p[3] >> 4) & 3;
    const int cc = p[3] & 0x0F;
    const int last = m_continuity[pid];
    if ((afc & 1) == 0) {
        return true;  // packets without payload keep the counter
    }
    // Stored before the verdict, so a gap is reported once and the following packets are measured
    // from the new counter.
    m_continuity[pid] = static_cast<int8_t>(cc);
    if (last < 0) {
        return true;
    }
    // A discontinuity the multiplexer announces is no loss.
    if (afc == 3 && p[4] > 0 && (p[5] & 0x80) != 0) {
        return true;
    }
    // The same counter again is a repeated packet, which may be sent once.
    return cc == last || cc == ((last + 1) & 0x0F);
}

// Steps over the adaptation field and, on a unit start, over the pointer byte and what it skips.
// With no adaptation field and a pointer of 0, offset becomes 1 and the section starts at
// packet[5] with 183 bytes.
void CTSStream::ParseTable(const unsigned char* packet, int pid)
{
    const int afc = (packet[3] >> 4) & 3;
    int offset = afc == 3 ? packet[4] + 1 : 0;
    if (packet[1] & 0x40) {
        if (4 + offset >= kPacket) {
            return;
        }
        offset += packet[4 + offset] + 1;
    }
    // Checked a second time because the pointer byte, up to 255, can lead past the packet.
    if (4 + offset >= kPacket) {
        return;
    }
    const unsigned char* section = packet + 4 + offset;
    const int n = kPacket - 4 - offset;
    if (pid == 0) {
        ParsePat(section, n);
    } else {
        ParsePMT(section, n);
    }
}

void CTSStream::ParsePat(const unsigned char* s, int n)
{
    if (n < 8) {
        return;
    }
    m_programs.clear();
    const int sectionLength = ((s[1] & 0x0F) << 8) | s[2];
    // The length counts 5 header bytes and 4 CRC bytes besides the 4-byte entries: 13 gives one
    // program. A length below 9 gives a count of zero or less, and the loop does not run.
    int count = (sectionLength - 9) / 4;
    // The entries must lie inside the section and inside this packet.
    if (count > (n - 8) / 4) {
        count = (n - 8) / 4;
    }
    for (int k = 0; k < count; ++k) {
        const unsigned char* e = s + 8 + 4 * k;
        PROGRAM_TABLE t;
        t.program_number = static_cast<uint16_t>((e[0] << 8) | e[1]);
        t.pmt_pid = static_cast<uint16_t>(((e[2] & 0x1F) << 8) | e[3]);
        m_programs.push_back(t);
    }
}

void CTSStream::ParsePMT(const unsigned char* s, int n)
{
    if (n < 12 || s[0] != 2) {
        return;
    }
    m_streamMap.clear();
    const int sectionLength = ((s[1] & 0x0F) << 8) | s[2];
    const int programInfo = ((s[10] & 0x0F) << 8) | s[11];
    int pos = 12 + programInfo;
    // Comes to sectionLength - 1, the offset of the CRC: 3 bytes precede the counted part and the
    // CRC takes its last 4. Program descriptors that reach past it leave the loop without a turn.
    int end = pos + sectionLength - programInfo - 13;
    if (end > n) {
        end = n;
    }
    while (pos + 5 <= end) {
        const int type = s[pos];
        const int pid = ((s[pos + 1] & 0x1F) << 8) | s[pos + 2];
        const int info = ((s[pos + 3] & 0x0F) << 8) | s[pos + 4];
        // The first entry for a PID wins when the table names it twice.
        if (StreamTypeOf(pid) < 0) {
            m_streamMap.emplace_back(static_cast<uint16_t>(pid), static_cast<uint8_t>(type));
        }
        pos += 5 + info;
    }
}

// Of two packets in a 376-byte block only the first is read, since 188 remaining bytes are fewer
// than 192. The rest stays in the window through SetCurParseIndex until more data or FlushBuffer
// comes.
int CTSStream::ParseData(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    m_callback = callback;
    DoInit();
    const int size = data->Size();
    int i = 0;
    // As in the framework loop: a packet needs its 188 bytes and the next
    // packet's first four; one not followed by a sync byte is passed over
    // to the next sync byte.
    // Bytes passed over count as damage once the stream was in step.
    auto skip = [this](int bytes) {
        if (m_synced) {
            m_health.skippedBytes += bytes;
        }
    };
    while (size - i >= kPacket + 4) {
        if (data->GetByte(i) != 0x47) {
            const int next = data->FindByte(i + 1, size, 0x47);
            if (next < 0) {
                // Keeps the last three bytes, or stays at i if that would step backwards.
                const int to = size - 3 > i ? size - 3 : i;
                skip(to - i);
                i = to;
                break;
            }
            skip(next - i);
            i = next;
            continue;
        }
        if (data->GetByte(i + kPacket) != 0x47) {
            const int next = data->FindByte(i + 1, size - 3, 0x47);
            if (next < 0) {
                // The sync byte here may still be a good one, so the bytes are held until more
                // than m_maxPending have gathered.
                if (size - i > m_maxPending) {
                    skip(size - 3 - i);
                    i = size - 3;
                }
                break;
            }
            skip(next - i);
            i = next;
            continue;
        }
        m_synced = true;
        const unsigned char* p = data->GetData(i, kPacket);
        if (p == nullptr) {
            break;
        }
        OnTsPacket(p);
        i += kPacket;
    }
    OnOneParseOver();
    if (i >= size) {
        return SP_OK;
    }
    return data->SetCurParseIndex(i);
}

void CTSStream::OnTsFrame(const SP_FRAME_INFO* frame)
{
    if (frame->nFrameError != 0 || frame->pHeader == nullptr || frame->nLength < kPacket) {
        return;
    }
    OnTsPacket(frame->pHeader);
}

// The PID has 13 bits, at most 8191, so it always fits the 8192 entries of m_continuity.
void CTSStream::OnTsPacket(const unsigned char* p)
{
    const int pid = ((p[1] & 0x1F) << 8) | p[2];
    const bool unitStart = (p[1] & 0x40) != 0;
    const int afc = (p[3] >> 4) & 3;
    bool table = pid == 0;
    // A PMT is known only by the PID the PAT gave, so a PMT packet before the PAT is not read as a
    // table.
    for (const auto& t : m_programs) {
        if (t.pmt_pid == pid) {
            table = true;
            break;
        }
    }
    if (table) {
        ParseTable(p, pid);
        return;
    }
    const unsigned char* payload;
    int length;
    if (afc == 3) {
        if (p[4] > 182) {
            return;  // an adaptation field that fills (or overruns) the packet
        }
        // With an adaptation length of 7 the payload starts at byte 12 and has 176 bytes. The
        // largest length let through, 182, leaves one byte.
        payload = p + 5 + p[4];
        length = 183 - p[4];
    } else if (afc == 1) {
        payload = p + 4;
        length = 184;
    } else {
        return;
    }
    const bool video = IsVideo(pid);
    const bool audio = !video && IsAudio(pid);
    if (!video && !audio) {
        return;
    }
    // Must come before ComposeFrame: a gap found on a unit start then marks the frame about to be
    // handed out, and the flag is cleared for the new one.
    if (!ContinuityHolds(p, pid)) {
        // Packets were lost: the frame they belonged to is damaged.
        ++m_health.badFrames;
        if (video) {
            m_videoDamaged = true;
        }
    }
    long long pts = -1;
    if (unitStart) {
        uint32_t v = 0;
        if (CPESPacket::GetPts(payload, length, v)) {
            pts = v;
        }
        if (video && pts >= 0) {
            m_lastVideoPts = static_cast<int>(pts);
            const int rate = m_rate.Add(static_cast<uint32_t>(pts));
            if (rate > 0) {
                m_videoRate = rate;
            }
        }
    }
    int n = 0;
    const unsigned char* es =
        CPESPacket::GetPayloadDataForTS(const_cast<unsigned char*>(payload), length, unitStart ? 1 : 0, n);
    if (video) {
        ComposeFrame(es, n, unitStart, pts);
        return;
    }
    if (unitStart) {
        m_audioOpen = true;
    } else if (!m_audioOpen) {
        return;  // the middle of a PES whose start was not seen
    }
    m_audio.Push(es, n, unitStart, false, pts, SP_STREAM_TS, m_callback, m_delivered);
    m_health.skippedBytes += m_audio.TakeSkipped();
}

// A unit start first hands out what was gathered, then begins a new frame with the packet's own
// bytes. The PTS is stored after the hand-out, because framePts still belongs to the old frame
// until then.
void CTSStream::ComposeFrame(const unsigned char* bytes, int n, bool unitStart, long long pts)
{
    CDynamicBuffer& buffer = m_videoBuffer;
    long long& framePts = m_videoPts;
    bool& open = m_videoOpen;
    if (unitStart) {
        open = true;
        if (buffer.Length() > 0) {
            // The frame needs its own copy, as the buffer is emptied and refilled right away.
            // Without memory for it the frame is dropped and gathering goes on.
            unsigned char* copy = m_delivered.InsertBuffer(buffer.Data(), buffer.Length());
            if (copy != nullptr) {
                SP_FRAME_INFO r;
                std::memset(&r, 0, sizeof(r));
                r.nType = SP_FRAME_TYPE_VIDEO;
                r.nFrameError = m_videoDamaged ? SP_FRAME_ERR_DAMAGED : 0;
                r.pHeader = copy;
                r.pFrameBody = copy;
                r.nLength = buffer.Length();
                r.nFrameBodyLength = buffer.Length();
                if (framePts >= 0) {
                    r.nTimeStamp = m_pictureTime.Milliseconds(framePts);
                }
                BuildAndCallBackFrame(r);
            }
            buffer.Clear();
        }
        m_videoDamaged = false;
        framePts = pts;
    } else if (!open) {
        return;  // the middle of a PES whose start was not seen
    }
    if (n > 0) {
        // Subtracting on the right keeps the sum from overflowing. With n = 184 the limit is
        // passed once more than 33,554,248 bytes are held.
        if (buffer.Length() > kMaxFrame - static_cast<unsigned>(n)) {
            // No unit start for far too long: the frame is dropped until the
            // next one begins.
            buffer.Clear();
            open = false;
            return;
        }
        buffer.AppendBuffer(bytes, static_cast<unsigned>(n));
    }
}

// Completes a gathered frame from its own headers and the last key frame, then calls back. The
// callback runs inside ParseData or FlushBuffer.
void CTSStream::BuildAndCallBackFrame(SP_FRAME_INFO& r)
{
    if (r.nType == SP_FRAME_TYPE_VIDEO) {
        r.nFrameSeq = m_videoCounter++;
        r.nScanMode = 2;
        // Made at the first video frame and kept. If it could not be made, the next frame tries
        // again.
        if (m_parser == nullptr) {
            switch (m_videoEncodeType) {
            case SP_ENCODE_VIDEO_MPEG4: m_parser.reset(new (std::nothrow) CMPEG4ESParser()); m_parserKind = 0; break;
            case SP_ENCODE_VIDEO_H265: m_parser.reset(new (std::nothrow) CH265ESParser()); m_parserKind = 2; break;
            case SP_ENCODE_VIDEO_H264_ES: m_parser.reset(new (std::nothrow) CH264ESParser()); m_parserKind = 1; break;
            default: break;
            }
        }
        if (m_parser != nullptr) {
            m_parser->Parse(r.pFrameBody, r.nFrameBodyLength, r);
            // The H.264 and H.265 header readers know key pictures (an IDR
            // picture without parameter sets among them); the MPEG-4 one
            // leaves the sub-type to the start-code test.
            if (m_parserKind == 0 || r.nSubType < 0) {
                r.nSubType = m_parser->GetFrameSubType(r.pFrameBody, r.nFrameBodyLength);
            }
            r.nEncodeType = m_parser->GetEncodeType();
            // The rate measured from the PTS goes before the one in the headers, and 25 stands in
            // when neither is known.
            if (m_videoRate >= 1) {
                r.nFrameRate = m_videoRate;
            } else if (r.nFrameRate == 0) {
                r.nFrameRate = 25;
            }
        }
        if (r.nSubType == 0) {
            // The record's pointers go stale with the next ParseData. Only its format fields may
            // be read later.
            m_keyFrame = r;
        } else {
            // A zero in the key record, as before the first key frame, leaves the frame's own
            // coding, rate and size. A newly measured rate reaches these frames only after the
            // next key frame.
            r.nEncodeType = m_keyFrame.nEncodeType != 0 ? m_keyFrame.nEncodeType : r.nEncodeType;
            r.nMediaFlag = m_keyFrame.nMediaFlag;
            r.nFrameRate = m_keyFrame.nFrameRate != 0 ? m_keyFrame.nFrameRate : r.nFrameRate;
            r.nWidth = m_keyFrame.nWidth != 0 ? m_keyFrame.nWidth : r.nWidth;
            r.nHeight = m_keyFrame.nHeight != 0 ? m_keyFrame.nHeight : r.nHeight;
            r.nScanMode = m_keyFrame.nScanMode;
        }
    }
    r.nStreamType = SP_STREAM_TS;
    if (m_callback != nullptr) {
        m_callback->OnFrame(&r);
    }
}

int CTSStream::FlushBuffer(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    // A sync byte and three more bytes let the last packet pass its check.
    static unsigned char kClose[4] = {0x47, 0x1F, 0xFF, 0x10};
    // Brings a last lone packet from 188 to the 192 bytes ParseData asks for. On failure the
    // gathered frames stay where they are.
    if (data->JoinData(kClose, 4) != SP_OK) {
        return SP_ERR_MEMORY;
    }
    ParseData(data, callback);
    DropClosingBytes(data, sizeof(kClose));
    m_callback = callback;
    // An empty unit start pushes out the last video frame. It also opens a new one, hence the
    // reset of m_videoOpen after it.
    ComposeFrame(nullptr, 0, true, -1);
    m_videoOpen = false;
    m_audio.Flush(SP_STREAM_TS, callback, m_delivered);
    m_audioOpen = false;
    m_health.skippedBytes += m_audio.TakeSkipped();
    return SP_OK;
}

}  // namespace Talvo::StreamParser
