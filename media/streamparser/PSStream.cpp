#include "media/streampackage/NalUnits.h"
#include "media/streamparser/PSStream.h"
#include "media/streampackage/StartCode.h"

#include <cstring>
#include <new>

namespace Talvo::StreamParser {

namespace {

inline int be16(const unsigned char* p)
{
    return (p[0] << 8) | p[1];
}

constexpr unsigned kMaxPicture = 32u * 1024 * 1024;

}  // namespace

// ---------------------------------------------------------------- CPESPacket

int CPESPacket::HeaderLength(const unsigned char* pes, int n, int& ptsAt)
{
    ptsAt = -1;
    if (pes == nullptr || n < 7) {
        return -1;
    }
    if ((pes[6] & 0xC0) == 0x80) {
        // MPEG-2: flags, header data length, then the optional fields.
        if (n < 9) {
            return -1;
        }
        if ((pes[7] & 0x80) != 0) {
            ptsAt = 9;
        }
        return 9 + pes[8];
    }
    // MPEG-1: stuffing, an optional buffer size, then the time stamps.
    int i = 6;
    while (i < n && pes[i] == 0xFF && i < 6 + 16) {
        ++i;
    }
    if (i < n && (pes[i] & 0xC0) == 0x40) {
        i += 2;
    }
    if (i >= n) {
        return -1;
    }
    if ((pes[i] & 0xF0) == 0x20) {
        ptsAt = i;
        return i + 5;
    }
    if ((pes[i] & 0xF0) == 0x30) {
        ptsAt = i;
        return i + 10;
    }
    return pes[i] == 0x0F ? i + 1 : -1;
}

unsigned char* CPESPacket::GetPayloadDataForPS(unsigned char* pes, int n, int& length)
{
    length = 0;
    int ptsAt = -1;
    const int header = HeaderLength(pes, n, ptsAt);
    if (header < 0) {
        return pes;
    }
    if (header > n) {
        return pes + n;
    }
    int len = be16(pes + 4) - (header - 6);
    if (len > n - header) {
        len = n - header;
    }
    if (len < 0 || len > 65536) {
        len = 0;
    }
    length = len;
    return pes + header;
}

unsigned char* CPESPacket::GetPayloadDataForTS(unsigned char* pes, int n, int unitStart, int& length)
{
    length = n < 0 ? 0 : n;
    if (unitStart != 1 || pes == nullptr) {
        return pes;
    }
    int ptsAt = -1;
    const int skip = HeaderLength(pes, n, ptsAt);
    if (skip < 0) {
        length = 0;
        return pes;
    }
    if (skip > n) {
        length = 0;
        return pes + n;
    }
    length = n - skip;
    return pes + skip;
}

bool CPESPacket::GetPts(const unsigned char* pes, int n, uint32_t& pts)
{
    int at = -1;
    const int header = HeaderLength(pes, n, at);
    if (header < 0 || at < 0 || at + 5 > n) {
        return false;
    }
    const unsigned char* t = pes + at;
    uint32_t v = 0;
    // Each piece counts only when its marker bit is set.
    if (t[0] & 1) {
        v |= static_cast<uint32_t>((t[0] >> 1) & 0x07) << 30;
    }
    if (t[2] & 1) {
        v |= static_cast<uint32_t>((be16(t + 1) >> 1) & 0x7FFF) << 15;
    }
    if (t[4] & 1) {
        v |= static_cast<uint32_t>((be16(t + 3) >> 1) & 0x7FFF);
    }
    pts = v;
    return true;
}

int CPESPacket::GetRate(const unsigned char* pes, int n, int& lastPts)
{
    uint32_t v = 0;
    if (!GetPts(pes, n, v)) {
        return -1;
    }
    const int value = static_cast<int>(v);
    if (lastPts == 0) {
        lastPts = value;
        return -1;
    }
    if (value == lastPts) {
        return -1;
    }
    const long long diff = static_cast<long long>(value) - lastPts;
    lastPts = value;
    return static_cast<int>(90000 / diff);
}

int CPtsRate::Add(uint32_t pts)
{
    const int last = (m_next + 15) % 16;
    if (m_count == 0 || m_pts[last] != pts) {
        m_pts[m_next] = pts;
        m_next = (m_next + 1) % 16;
        if (m_count < 16) {
            ++m_count;
        }
    }
    if (m_count < 4) {
        return -1;  // too few pictures to tell B pictures from gaps
    }
    uint32_t best = 0;
    for (int a = 0; a < m_count; ++a) {
        for (int b = 0; b < m_count; ++b) {
            const uint32_t step = m_pts[b] - m_pts[a];
            // Steps over a second (or a wrap) say nothing of the rate.
            if (step > 0 && step <= 90000 && (best == 0 || step < best)) {
                best = step;
            }
        }
    }
    return best == 0 ? -1 : static_cast<int>(90000 / best);
}

// ---------------------------------------------------------------- CCutFrames

CCutFrames::CCutFrames()
{
    m_buffer.Init(16384);
}

CCutFrames::~CCutFrames() = default;

int CCutFrames::GetEncodeType() const
{
    return m_parser != nullptr ? m_parser->GetEncodeType() : 0;
}

void CCutFrames::Reset()
{
    m_seeking = true;
    m_buffer.Clear();
    m_flags = 0;
    m_picturePts = -1;
    m_contested = false;
    m_marks.clear();
    m_scanPos = 0;
    m_unitSeen = false;
}

bool CCutFrames::IsTotalFrame()
{
    if (m_parser == nullptr) {
        return false;
    }
    const int type = m_parser->GetEncodeType();
    if (type == SP_ENCODE_VIDEO_MPEG4) {
        return true;
    }
    if (type == SP_ENCODE_VIDEO_H264_ES) {
        const unsigned char* b = m_buffer.Data();
        const unsigned n = m_buffer.Length();
        if (CESParser::GetESType(b, static_cast<int>(n)) == 1) {
            return true;
        }
        // An IDR picture sent without parameter sets is a whole picture too.
        for (unsigned i = 0; i + 3 < n; ++i) {
            if (b[i] == 0 && b[i + 1] == 0 && b[i + 2] == 1 && (b[i + 3] & 0x1F) == 5) {
                return true;
            }
        }
        return false;
    }
    if (type == SP_ENCODE_VIDEO_H265) {
        return m_buffer.Length() > 0;
    }
    return false;
}

bool CCutFrames::IsNextFrameStart(const unsigned char* p, unsigned n) const
{
    if (m_parser == nullptr || p == nullptr) {
        return false;
    }
    const int type = m_parser->GetEncodeType();
    if (type == SP_ENCODE_VIDEO_H264_ES) {
        if (n < 5) {
            return false;
        }
        int at = -1;
        if (p[0] == 0 && p[1] == 0 && p[2] == 1) {
            at = 3;
        } else if (p[1] == 0 && p[2] == 0 && p[3] == 1) {
            at = 4;
        }
        if (at < 0) {
            return false;
        }
        const int t = p[at] & 0x1F;
        if (t == 7 || t == 9) {
            return true;
        }
        if (t == 1 || t == 5) {
            // A slice opens a picture only when it is the picture's first
            // (first_mb_in_slice 0); later slices of a picture may begin a
            // PES of their own.
            return static_cast<unsigned>(at) + 1 >= n || (p[at + 1] & 0x80) != 0;
        }
        return false;
    }
    if (type == SP_ENCODE_VIDEO_MPEG4) {
        return n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 1 && (p[3] == 0xB0 || p[3] == 0xB6);
    }
    if (type == SP_ENCODE_VIDEO_H265) {
        int at = -1;
        if (n >= 6 && p[0] == 0 && p[1] == 0 && p[2] == 1) {
            at = 3;
        } else if (n >= 7 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1) {
            at = 4;
        }
        if (at < 0) {
            return false;
        }
        const int t = (p[at] >> 1) & 0x3F;
        if ((t >= 32 && t <= 35) || t == 39) {
            return true;
        }
        return CESParser::IsH265NewFrame(p + at, static_cast<int>(n) - at) != 0;
    }
    if (type == SP_ENCODE_VIDEO_SVAC) {
        return n >= 4 && p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 1;
    }
    return false;
}

bool CCutFrames::Deliver(unsigned length, bool force)
{
    if (length == 0 || length > m_buffer.Length()) {
        return true;
    }
    SP_FRAME_INFO r;
    std::memset(&r, 0, sizeof(r));
    unsigned char* b = m_buffer.Data();
    if (m_parser != nullptr) {
        r.nSubType = m_parser->GetFrameSubType(b, length);
        r.nEncodeType = m_parser->GetEncodeType();
        const int before = r.nSubType;
        m_parser->Parse(b, length, r);
        if (r.nEncodeType == SP_ENCODE_VIDEO_MPEG4 || r.nSubType < 0) {
            // The MPEG-4 header reader sets no sub-type; a header the H.264
            // reader could not follow leaves it to the start-code test, as
            // the transport stream reader does.
            r.nSubType = before;
        }
        m_flags |= static_cast<int>(r.nParserInfo);
    }
    if (!force && m_flags != 0 && m_flags != 3) {
        return false;  // one field so far: the other one joins it
    }
    r.nType = SP_FRAME_TYPE_VIDEO;
    r.nScanMode = 2;
    r.nStreamType = SP_STREAM_RAW;
    r.nFrameSeq = m_counter++;
    r.pHeader = b;
    r.pFrameBody = b;
    r.nLength = length;
    r.nFrameBodyLength = length;
    if (r.nSubType == 0) {
        m_key = r;
    } else {
        r.nEncodeType = m_key.nEncodeType != 0 ? m_key.nEncodeType : r.nEncodeType;
        r.nMediaFlag = m_key.nMediaFlag;
        r.nFrameRate = m_key.nFrameRate != 0 ? m_key.nFrameRate : r.nFrameRate;
        r.nWidth = m_key.nWidth != 0 ? m_key.nWidth : r.nWidth;
        r.nHeight = m_key.nHeight != 0 ? m_key.nHeight : r.nHeight;
        r.nScanMode = m_key.nScanMode != 0 ? m_key.nScanMode : r.nScanMode;
    }
    if (m_listener != nullptr) {
        m_listener->OnFrame(&r);
    }
    m_flags = 0;
    return true;
}

int CCutFrames::Classify(const unsigned char* b, unsigned i, unsigned n, bool& unit) const
{
    // b[i..i+2] is 00 00 01. 1: a picture begins here (when the buffer
    // already holds a coded picture), 0: not, -1: more bytes needed.
    unit = false;
    const int type = m_parser->GetEncodeType();
    if (type == SP_ENCODE_VIDEO_H264_ES) {
        if (i + 4 >= n) {
            return -1;
        }
        const int t = b[i + 3] & 0x1F;
        if (nalunit::IsAvcSlice(t)) {
            unit = true;
            return (b[i + 4] & 0x80) != 0 ? 1 : 0;  // first_mb_in_slice 0
        }
        return nalunit::IsAvcUnitStart(t) ? 1 : 0;
    }
    if (type == SP_ENCODE_VIDEO_H265) {
        if (i + 5 >= n) {
            return -1;
        }
        const int t = (b[i + 3] >> 1) & 0x3F;
        if (nalunit::IsHevcSlice(t)) {
            unit = true;
            return (b[i + 5] & 0x80) != 0 ? 1 : 0;  // first slice segment
        }
        return nalunit::IsHevcUnitStart(t) ? 1 : 0;
    }
    if (type == SP_ENCODE_VIDEO_MPEG4) {
        if (i + 3 >= n) {
            return -1;
        }
        const unsigned char c = b[i + 3];
        if (c == 0xB6) {
            unit = true;
            return 1;
        }
        return (c == 0xB0 || c == 0xB3 || c == 0xB5 || c <= 0x2F) ? 1 : 0;
    }
    return 0;
}

unsigned CCutFrames::FirstPictureStart(const unsigned char* payload, unsigned n) const
{
    const int type = m_parser->GetEncodeType();
    if (type != SP_ENCODE_VIDEO_H264_ES && type != SP_ENCODE_VIDEO_H265 && type != SP_ENCODE_VIDEO_MPEG4) {
        return 0;  // no border known: taken as it comes
    }
    for (unsigned at = FindStartCode(payload, 0, n); at < n; at = FindStartCode(payload, at + 3, n)) {
        bool unit = false;
        if (Classify(payload, at, n, unit) != 0) {
            // With the zero of a four-byte code in front.
            return at > 0 && payload[at - 1] == 0 ? at - 1 : at;
        }
    }
    return n;
}

int CCutFrames::InsertVideoPayload(const unsigned char* payload, unsigned n, long long pts)
{
    if (payload == nullptr || n == 0) {
        return SP_OK;
    }
    if (m_parser == nullptr) {
        int kind = -1;
        switch (m_hint) {
        case 4: kind = 1; break;
        case 1: kind = 0; break;
        case 12: kind = 2; break;
        case 0: kind = CESParser::GetESType(payload, static_cast<int>(n)); break;
        default: break;
        }
        if (kind == 1) {
            m_parser.reset(new (std::nothrow) CH264ESParser());
        } else if (kind == 0) {
            m_parser.reset(new (std::nothrow) CMPEG4ESParser());
        } else if (kind == 2) {
            m_parser.reset(new (std::nothrow) CH265ESParser());
        }
        if (m_parser == nullptr) {
            return SP_OK;  // no coding known: the payload is dropped
        }
    }
    if (m_buffer.Length() > kMaxPicture - n) {
        // No picture border for far too long: what was gathered is dropped
        // and the next border starts afresh.
        Reset();
    }
    if (m_seeking) {
        const unsigned at = FirstPictureStart(payload, n);
        if (at >= n) {
            return SP_OK;
        }
        m_seeking = false;
        payload += at;  // the PES time stays: this picture is the first begun in it
        n -= at;
    }
    unsigned before = m_buffer.Length();  // where this payload begins
    // A PES time belongs to the first picture whose first byte lies in
    // that PES.
    if (before == 0) {
        m_marks.clear();
        m_picturePts = pts;
        m_marks.push_back({0, pts, true});
    } else if (m_marks.size() < 4096) {
        m_marks.push_back({before, pts, false});
    }
    if (m_buffer.AppendBuffer(payload, n) != SP_OK) {
        return SP_ERR_MEMORY;
    }
    // Picture borders are looked for wherever they lie: at the start of a
    // PES (as devices send it) or inside one (as general multiplexers do).
    unsigned i = m_scanPos;
    for (;;) {
        const unsigned len = m_buffer.Length();
        const unsigned char* b = m_buffer.Data();
        if (i + 3 > len) {
            break;
        }
        const unsigned at = FindStartCode(b, i, len);
        if (at >= len) {
            i = len - 2;
            break;
        }
        bool unit = false;
        const int starts = Classify(b, at, len, unit);
        if (starts < 0) {
            i = at;  // the type byte has not arrived yet
            break;
        }
        if (starts == 1 && m_unitSeen) {
            // The zero in front of a three-byte code goes with the next
            // picture, unless a PES border lies between them.
            const unsigned cut = (at > 0 && at != before && b[at - 1] == 0) ? at - 1 : at;
            const unsigned first = (at > 0 && b[at - 1] == 0) ? at - 1 : at;
            // A picture whose four-byte code's zero ended the packet before
            // took the time of the packet its three-byte code opens
            // (contested). A multiplexer that cuts packets anywhere counts
            // that zero as the picture's first byte and gives the packet's
            // time to the next picture begun in it: when one does begin in
            // it, the time is that one's. (Taken by the first, the time put
            // it a frame or more away and skewed the rate the pictures
            // without a time are placed at.) A device that sends each
            // picture in packets of its own begins no second one inside
            // that packet: the time stays.
            size_t next = 0;
            for (size_t k = 0; k < m_marks.size(); ++k) {
                if (m_marks[k].offset <= at) {
                    next = k;
                }
            }
            const long long held = m_picturePts;
            const bool passOn = m_contested && next == 0 && !m_marks.empty();
            if (passOn) {
                m_picturePts = -1;
            }
            if (Deliver(cut, false)) {
                const unsigned rest = len - cut;
                m_buffer.Clear();
                m_buffer.AppendBuffer(b + cut, rest);  // moves within the buffer
                m_picturePts = passOn ? held : -1;
                m_contested = false;
                size_t keep = 0;
                for (size_t k = 0; k < m_marks.size(); ++k) {
                    if (m_marks[k].offset <= cut) {
                        keep = k;
                    }
                }
                if (!m_marks.empty()) {
                    PesMark& m = m_marks[keep];
                    if (!m.used) {
                        m_picturePts = m.pts;
                        m.used = true;
                        m_contested = first < m.offset;
                    }
                    m_marks.erase(m_marks.begin(), m_marks.begin() + static_cast<long>(keep));
                    m_marks[0].offset = 0;
                    for (size_t k = 1; k < m_marks.size(); ++k) {
                        m_marks[k].offset -= cut;
                    }
                }
                before = before > cut ? before - cut : 0;
                m_unitSeen = false;
                i = at - cut;  // the new picture's first code is looked at again
                continue;
            }
            m_picturePts = held;  // kept whole (one field so far)
        }
        if (unit) {
            m_unitSeen = true;
        }
        i = at + 3;
    }
    m_scanPos = i;
    return SP_OK;
}

int CCutFrames::FlushBuffer()
{
    Deliver(m_buffer.Length(), true);
    Reset();
    return SP_OK;
}

// ----------------------------------------------------------------- CPSStream

CPSStream::CPSStream(int option)
    : m_option(option)
{
    std::memset(m_streamMap, 0xFF, sizeof(m_streamMap));
    m_cut.SetFrameListener(this);
}

CPSStream::~CPSStream() = default;

bool CPSStream::CheckFrameID(int code)
{
    return static_cast<uint32_t>(code) == 0x000001BAu;
}

bool CPSStream::IsBorderID(int code)
{
    return static_cast<uint32_t>(code) == 0x000001BAu;
}

void CPSStream::NewPlace()
{
    m_clock.Restart();
    m_lastPictureTicks = -1;
    // A picture or a packet begun before is not completed with the bytes of
    // the new place.
    m_cut.Reset();
    m_audio.Reset();
    m_resumeKey = -1;
    m_resumeOffset = 0;
    m_pesEnd = 0;
}

void CPSStream::DoInit()
{
    m_delivered.Clear();
}

bool CPSStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    const int size = data->Size();
    // (At the end of the data a short last pack may close too.)
    if (size - start < 100 && !m_flushing) {
        return false;
    }
    const long long key = data->PositionKey(start);
    int q = start + ((data->GetByte(start + 4) & 0xF0) == 0x20 ? 12 : 14);  // MPEG-1 or MPEG-2 pack
    if (m_resumeKey != key) {
        m_pesEnd = 0;
    }
    if (m_resumeKey == key && m_resumeOffset > 0) {
        q = start + m_resumeOffset;
        if (m_pesEnd > 0 && start + m_pesEnd + 3 <= size) {
            const int end = start + m_pesEnd;
            if (end > q && data->GetByte(end) == 0 && data->GetByte(end + 1) == 0 && data->GetByte(end + 2) == 1) {
                q = end;  // the rest of the PES needs no search
            }
            m_pesEnd = 0;
        }
    }
    // q: where the next start code may begin. Candidates are found by their
    // 01 byte.
    for (;;) {
        const int one = data->FindByte(q + 2, size - 1, 1);
        if (one < 0) {
            q = size - 3 > q ? size - 3 : q;
            break;
        }
        const int c = one - 2;
        if (data->GetByte(c) != 0 || data->GetByte(c + 1) != 0) {
            q = c + 1;
            continue;
        }
        const unsigned char id = data->GetByte(one + 1);
        if (id == 0xBA) {
            frame.nStreamType = SP_STREAM_PS;
            frame.nLength = static_cast<uint32_t>(c - start);
            unsigned char* p = data->GetData(start, c - start);
            if (p == nullptr) {
                return false;
            }
            frame.pHeader = p;
            frame.pFrameBody = p;
            frame.nFrameBodyLength = frame.nLength;
            m_resumeKey = -1;
            m_resumeOffset = 0;
            m_pesEnd = 0;
            return true;
        }
        // System headers, stream maps, padding and PES packets are passed
        // over by their length: only the next pack header is looked for.
        if (id >= 0xBB) {
            if (one + 3 >= size) {
                q = c;
                break;
            }
            const int length = (data->GetByte(one + 2) << 8) | data->GetByte(one + 3);
            const int next = one + 4 + length;
            const bool pes = id != 0xBB && id != 0xBC && id != 0xBE;
            if (next + 3 > size && pes) {
                // The bytes in hand are searched now (the length is not
                // trusted before its end shows a start code).
                m_pesEnd = next - start;
                q = c + 4;
                continue;
            }
            if (next + 3 > size) {
                // Resume there once more arrives (at most 64 KiB on).
                q = next;
                break;
            }
            // A length that does not land on a start code is not trusted.
            if (data->GetByte(next) == 0 && data->GetByte(next + 1) == 0 && data->GetByte(next + 2) == 1) {
                q = next;
            } else {
                q = c + 4;
            }
            continue;
        }
        q = c + 1;
    }
    m_resumeKey = key;
    m_resumeOffset = q - start;
    return false;
}

int CPSStream::DoCallBack(SP_FRAME_INFO* frame)
{
    return OnFrame(frame);
}

int CPSStream::OnFrame(SP_FRAME_INFO* frame)
{
    if (frame == nullptr) {
        return 0;
    }
    if (frame->nStreamType == SP_STREAM_RAW) {
        OnRawFrame(frame);
    } else if (frame->nStreamType == SP_STREAM_PS) {
        OnPSFrame(frame);
    }
    return 0;
}

int CPSStream::ParsePSMapTable(const unsigned char* map, int n)
{
    std::memset(m_streamMap, 0xFF, sizeof(m_streamMap));
    m_mapSeen = true;
    if (map == nullptr || n < 6) {
        return n < 0 ? 0 : n;
    }
    const int mapLength = be16(map + 4);
    // Everything below stays inside both the declared map and the pack.
    const int end = 6 + mapLength < n ? 6 + mapLength : n;
    if (end < 10) {
        return end;
    }
    const int infoLength = be16(map + 8);
    int pos = 10 + infoLength;
    if (pos + 2 > end) {
        return end;
    }
    const int esLength = be16(map + pos);
    pos += 2;
    int esEnd = pos + esLength;
    if (esEnd > end) {
        esEnd = end;
    }
    while (pos + 4 <= esEnd) {
        const unsigned char type = map[pos];
        const unsigned char id = map[pos + 1];
        const int info = be16(map + pos + 2);
        if (m_streamMap[id] < 0) {
            m_streamMap[id] = type;
        }
        pos += 4 + info;
    }
    return end;
}

void CPSStream::OnAudioPes(unsigned char* pes, int n)
{
    uint32_t pts = 0;
    const bool hasPts = CPESPacket::GetPts(pes, n, pts);
    int length = 0;
    unsigned char* payload = CPESPacket::GetPayloadDataForPS(pes, n, length);
    m_audio.Push(payload, length, true, true, hasPts ? static_cast<long long>(pts) : -1, SP_STREAM_PS, m_callback,
                 m_delivered);
    m_health.skippedBytes += m_audio.TakeSkipped();
}

void CPSStream::OnPSFrame(SP_FRAME_INFO* pack)
{
    unsigned char* b = pack->pHeader;
    const int n = static_cast<int>(pack->nLength);
    if (b == nullptr) {
        return;
    }
    int i = 0;
    // The pack header itself: MPEG-2 form (14 bytes plus stuffing) or
    // MPEG-1 form (12 bytes).
    if (n >= 14 && b[0] == 0 && b[1] == 0 && b[2] == 1 && b[3] == 0xBA && (b[4] & 0xC0) == 0x40) {
        i = 14 + (b[13] & 0x07);
    } else if (n >= 12 && (b[4] & 0xF0) == 0x20) {
        i = 12;
    }
    // Where the last unit of the pack ended: bytes between it and the next
    // unit belong to none (stuffing aside) and count as damage.
    int unitEnd = i;
    int straySince = -1;
    auto isUnit = [](unsigned char id) { return id >= 0xBB; };
    auto countStray = [&](int from, int to) {
        for (int k = from; k < to; ++k) {
            m_health.skippedBytes += b[k] != 0xFF && b[k] != 0;
        }
    };
    while (i + 4 <= n) {
        const void* hit = std::memchr(b + i + 2, 1, static_cast<size_t>(n - i - 2));
        if (hit == nullptr) {
            break;
        }
        const int c = static_cast<int>(static_cast<const unsigned char*>(hit) - b) - 2;
        if (b[c] != 0 || b[c + 1] != 0 || c + 4 > n) {
            i = c + 1;
            continue;
        }
        if (unitEnd >= 0 && straySince < 0 && (c > unitEnd || !isUnit(b[c + 3]))) {
            straySince = unitEnd;  // what follows the last unit is no unit
        }
        unitEnd = -1;
        if (straySince >= 0 && isUnit(b[c + 3])) {
            countStray(straySince, c);
            straySince = -1;
        }
        const unsigned char id = b[c + 3];
        const int left = n - c;
        if (id == 0xBB || id == 0xBE) {
            if (left < 6) {
                break;
            }
            // A header that claims more than its pack holds is passed over
            // by its code only.
            const int used = 6 + be16(b + c + 4);
            i = used <= left ? c + used : c + 4;
            unitEnd = used <= left ? i : -1;
            continue;
        }
        if (id == 0xBC) {
            const int used = ParsePSMapTable(b + c, left);
            i = (left >= 6 && 6 + be16(b + c + 4) <= left) ? c + used : c + 4;
            unitEnd = i;
            continue;
        }
        bool audio = false;
        bool video = false;
        const int mapped = m_streamMap[id];
        if (mapped >= 0) {
            if (mapped == 0x90) {
                m_audioEncodeType = SP_ENCODE_AUDIO_G711A;
                m_audio.SetKind(CAudioFramer::kWholePes, m_audioEncodeType, 8000, 1);
                audio = true;
            } else if (mapped == 0x91) {
                // Mu-law and AAC entries are audio: as any other entry they
                // were taken for video and their bytes joined the pictures.
                m_audioEncodeType = SP_ENCODE_AUDIO_G711U;
                m_audio.SetKind(CAudioFramer::kWholePes, m_audioEncodeType, 8000, 1);
                audio = true;
            } else if (mapped == 0x03 || mapped == 0x04) {
                m_audioEncodeType = SP_ENCODE_AUDIO_MP2;
                m_audio.SetKind(CAudioFramer::kMpegAudio, m_audioEncodeType, 16000, 1);
                audio = true;
            } else if (mapped == 0x0F) {
                m_audioEncodeType = SP_ENCODE_AUDIO_AAC;
                m_audio.SetKind(CAudioFramer::kAdts, m_audioEncodeType, 16000, 1);
                audio = true;
            } else {
                if (mapped == 0x80) {
                    m_videoEncodeType = SP_ENCODE_VIDEO_SVAC;
                } else if (mapped == 0x24) {
                    m_videoEncodeType = SP_ENCODE_VIDEO_H265;
                } else if (mapped == 0x1B) {
                    m_videoEncodeType = SP_ENCODE_VIDEO_H264_ES;
                } else if (mapped == 0x10) {
                    m_videoEncodeType = SP_ENCODE_VIDEO_MPEG4;
                }
                video = true;
            }
        } else if (id >= 0xC0 && id <= 0xDF) {
            // The MPEG audio stream ids (multiplexers number their streams
            // from C0 and E0 on): the frames' own headers tell the coding;
            // without any, a device's G.711 after its stream map.
            if (m_mapSeen && m_audioEncodeType == -1) {
                m_audioEncodeType = SP_ENCODE_AUDIO_G711A;
            }
            const bool g711 = m_audioEncodeType == SP_ENCODE_AUDIO_G711A;
            m_audio.SetKind(CAudioFramer::kDetect, m_audioEncodeType, g711 ? 8000 : 16000, 1);
            audio = true;
        } else if (id >= 0xE0 && id <= 0xEF) {
            video = true;
        }
        if (audio) {
            OnAudioPes(b + c, left);
            // The audio payload is passed over whole: its bytes could
            // imitate a start code.
            int length = 0;
            unsigned char* payload = CPESPacket::GetPayloadDataForPS(b + c, left, length);
            i = length > 0 ? static_cast<int>(payload - b) + length : c + 4;
            unitEnd = length > 0 ? i : -1;
            continue;
        }
        if (video) {
            pack->nType = SP_FRAME_TYPE_VIDEO;
            int length = 0;
            unsigned char* payload = CPESPacket::GetPayloadDataForPS(b + c, left, length);
            if (length == 0) {
                break;
            }
            // PES packets that repeat a PTS (fields, pieces of one
            // picture) or carry none keep the rate.
            uint32_t stamp = 0;
            if (CPESPacket::GetPts(b + c, left, stamp)) {
                m_lastVideoPts = static_cast<int>(stamp);
                const int rate = m_rate.Add(stamp);
                if (rate > 0) {
                    m_videoRate = rate;
                }
            }
            uint32_t pts = 0;
            const bool hasPts = CPESPacket::GetPts(b + c, left, pts);
            if (!m_cut.HasParser()) {
                m_cut.SetEncodeHint(m_videoEncodeType);
            }
            m_cut.InsertVideoPayload(payload, static_cast<unsigned>(length), hasPts ? static_cast<long long>(pts) : -1);
            i = static_cast<int>(payload - b) + length;
            unitEnd = i;
            continue;
        }
        if (id >= 0xBD && left >= 6 && 6 + be16(b + c + 4) <= left) {
            // Another PES (private streams, unmapped ids): passed over by
            // its length when the pack holds it.
            i = c + 6 + be16(b + c + 4);
            unitEnd = i;
            continue;
        }
        i = c + 1;
    }
    if (straySince >= 0) {
        countStray(straySince, n);
    }
}

void CPSStream::OnRawFrame(SP_FRAME_INFO* picture)
{
    unsigned char* copy = m_delivered.InsertBuffer(picture->pHeader, picture->nLength);
    if (copy == nullptr) {
        return;
    }
    SP_FRAME_INFO r = *picture;
    r.pHeader = copy;
    r.pFrameBody = copy;
    r.nFrameBodyLength = r.nLength;
    r.nStreamType = SP_STREAM_PS;
    r.nScanMode = 2;
    if (m_videoRate >= 1 && m_videoRate <= 30 && r.nEncodeType == SP_ENCODE_VIDEO_H264_ES) {
        r.nFrameRate = m_videoRate;
    }
    // The picture's own time: the PTS of the PES in which it begins. A
    // picture that begins where no PES time was given is placed by its
    // picture order (B-frames are shown before pictures stored ahead of
    // them); when that is unknown it follows the one before it by one frame
    // interval.
    const int rate = m_videoRate > 0 ? m_videoRate : r.nFrameRate;
    const long long frameTicks = rate > 0 && rate <= 240 ? 90000 / rate : 0;
    StreamPackage::PictureOrderResult order;
    int countsPerFrame = 1;
    if (r.nEncodeType == SP_ENCODE_VIDEO_H264_ES) {
        order = m_avcOrder.FeedStartCodes(r.pFrameBody, r.nFrameBodyLength);
        countsPerFrame = 2;
    } else if (r.nEncodeType == SP_ENCODE_VIDEO_H265) {
        order = m_hevcOrder.FeedStartCodes(r.pFrameBody, r.nFrameBodyLength);
    }
    long long ticks = m_clock.Next(m_cut.PicturePts(), order, frameTicks, countsPerFrame);
    if (ticks < 0) {
        ticks = m_lastPictureTicks >= 0 && r.nFrameRate > 0 ? m_lastPictureTicks + 90000 / r.nFrameRate
                                                             : static_cast<uint32_t>(m_lastVideoPts);
    }
    m_lastPictureTicks = ticks;
    r.nTimeStamp = m_pictureTime.Milliseconds(ticks);
    if (m_callback != nullptr) {
        m_callback->OnFrame(&r);
    }
}

int CPSStream::FlushBuffer(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    static unsigned char kClose[4] = {0, 0, 1, 0xBA};
    if (data->JoinData(kClose, 4) != SP_OK) {
        return SP_ERR_MEMORY;
    }
    m_flushing = true;
    CStreamParseBase::ParseData(data, callback);
    m_flushing = false;
    DropClosingBytes(data, sizeof(kClose));
    m_callback = callback;
    m_cut.FlushBuffer();
    m_audio.Flush(SP_STREAM_PS, callback, m_delivered);
    m_health.skippedBytes += m_audio.TakeSkipped();
    return SP_OK;
}

}  // namespace Talvo::StreamParser
