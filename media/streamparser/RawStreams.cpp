#include "media/streamparser/RawStreams.h"

#include <algorithm>
#include <cstring>

namespace Talvo::StreamParser {

namespace {

// The picture's bytes as one run; counts it as a whole-frame payload.
bool fillBytes(CLogicData* data, int start, int length, SP_FRAME_INFO& frame)
{
    unsigned char* p = data->GetData(start, length);
    if (p == nullptr) {
        return false;
    }
    frame.pHeader = p;
    frame.pFrameBody = p;
    frame.nLength = static_cast<uint32_t>(length);
    frame.nFrameBodyLength = static_cast<uint32_t>(length);
    return true;
}

// The kept window of a raw reader begins with the waiting picture: its start
// code's position (the first zero), or -1.
int waitingPicture(CLogicData* data, int minimum)
{
    const int size = data->Size();
    const int q = data->FindByte(2, size, 1);
    if (q < 2 || data->GetByte(q - 1) != 0 || data->GetByte(q - 2) != 0) {
        return -1;
    }
    const int start = (q >= 3 && data->GetByte(q - 3) == 0) ? q - 3 : q - 2;
    return size - start >= minimum ? start : -1;
}

}  // namespace

// ------------------------------------------------------- H.264 and H.265

int CRawAnnexBStream::FlushBuffer(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    m_callback = callback;
    if (data->JoinData(nullptr, 0) != SP_OK) {
        return SP_ERR_MEMORY;
    }
    m_resume.start = -1;
    const int start = waitingPicture(data, m_minimum);
    if (start < 0) {
        return SP_OK;
    }
    SP_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof(frame));
    if (!fillBytes(data, start, data->Size() - start, frame)) {
        return SP_OK;
    }
    FinishFrame(frame);
    data->SetKeyPos(start, start);
    DoCallBack(&frame);
    return SP_OK;
}

void CRawAnnexBStream::FinishFrame(SP_FRAME_INFO& frame)
{
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nEncodeType = m_encodeType;
    frame.nStreamType = SP_STREAM_RAW;
    frame.nScanMode = 2;
    frame.nFrameSeq = ++m_helper.m_counter;
    EsParser().Parse(frame.pFrameBody, frame.nFrameBodyLength, frame);
    m_helper.fillPFrameByKeyFrameInfo(frame);
}

// ------------------------------------------------------------------ H.264

namespace {

// The window position of the next start code's 01 byte at or after `from`
// (the two bytes before it being 00), or -1.
int nextStartCodeOne(CLogicData* data, int from, int size)
{
    const int q = from < 2 ? 2 : from;
    const int at = data->FindStartCode(q - 2, size);
    return at < 0 ? -1 : at + 2;
}

}  // namespace

bool CRawH264Stream::CheckFrameID(int code)
{
    // Four-byte start codes, and three-byte ones (matched with the unit's
    // header byte).
    const auto c = static_cast<uint32_t>(code);
    if (c == 0x00000001u || (c >> 8) == 0x000001u) {
        m_lastCode = code;
        return true;
    }
    return false;
}

bool CRawH264Stream::IsBorderID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    return c == 0x00000001u || (c >> 8) == 0x000001u;
}

int CRawH264Stream::FlushBuffer(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    // The end of the data ends the units still open: the pictures before the
    // last one are cut as usual, the last one is what remains.
    m_final = true;
    data->JoinData(nullptr, 0);
    CStreamParseBase::ParseData(data, callback);
    m_final = false;
    const int r = CRawAnnexBStream::FlushBuffer(data, callback);
    m_units.Restart();
    m_nextUnitKey = -1;
    return r;
}

bool CRawH264Stream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    const int size = data->Size();
    if (size - start < 5) {
        return false;
    }
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nEncodeType = SP_ENCODE_VIDEO_H264_ES;
    const long long key = data->PositionKey(start);
    // q: where the search for the next unit's 01 byte goes on.
    int q = start + 2;
    if (m_resume.start == key) {
        q = start + m_resume.reached;
    } else {
        m_resume.start = key;
        m_damaged = false;
        if (key == m_nextUnitKey) {
            // The unit at `start` was looked at when it ended the picture
            // before: the search goes on after its start code.
            q = nextStartCodeOne(data, start + 2, size) + 1;
            m_damaged = m_nextDamaged;
        } else {
            m_units.Restart();
        }
    }
    int end = -1;
    for (;;) {
        const int one = nextStartCodeOne(data, q, size);
        if (one < 0 || one + 1 >= size) {
            q = one < 0 ? (size - 2 > q ? size - 2 : q) : one;
            break;
        }
        const int header = one + 1;
        const int want = CH264AccessUnits::BytesWanted(data->GetByte(header));
        int n = size - header;
        if (n < want) {
            // Shorter than wanted: whole once the next start code is here.
            const int next = nextStartCodeOne(data, header + 1, size);
            if (next >= 0) {
                n = next - 2 - header;
            } else if (!m_final) {
                q = one;  // looked at again when more arrives
                break;
            }
        } else {
            n = want;
        }
        const unsigned char* nal = data->GetData(header, n);
        int codeStart = one - 2;
        if (codeStart > start && data->GetByte(codeStart - 1) == 0) {
            --codeStart;  // a four-byte start code
        }
        if (nal != nullptr && m_units.StartsNew(nal, n) && codeStart > start) {
            end = codeStart;
            m_nextUnitKey = data->PositionKey(codeStart);
            m_nextDamaged = (nal[0] & 0x80) != 0;
            break;
        }
        if (nal != nullptr && (nal[0] & 0x80) != 0) {
            m_damaged = true;  // forbidden_zero_bit set: the unit is corrupt
        }
        q = header + 1;
    }
    if (end < 0) {
        m_resume.reached = q - start;
        return false;
    }
    m_resume.start = -1;
    if (!fillBytes(data, start, end - start, frame)) {
        return false;
    }
    FinishFrame(frame);
    if (m_damaged) {
        frame.nFrameError = SP_FRAME_ERR_DAMAGED;
    }
    return true;
}

// ------------------------------------------------------------------ H.265

bool CRawH265Stream::CheckFrameID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    if (c == 0x00000001u || (c >> 8) == 0x000001u) {
        m_lastCode = code;
        return true;
    }
    return false;
}

bool CRawH265Stream::IsBorderID(int code)
{
    return (static_cast<uint32_t>(code) & 0x00FFFFFFu) == 0x000001u;
}

bool CRawH265Stream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    const int size = data->Size();
    if (size - start < 7) {
        return false;
    }
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nEncodeType = SP_ENCODE_VIDEO_H265;
    const long long abs = data->PositionKey(start);
    // q: where the search for the next start code's 01 byte goes on.
    int q = start + 2;
    int count = 0;
    int pending = 0;  // offset of a unit that opens the next picture, 0 for none
    if (m_resume.start == abs) {
        q = start + m_resume.reached;
        count = m_resume.extra;
        pending = static_cast<int>(m_resume.code);
    } else {
        m_resume.start = abs;
    }
    int end = -1;
    for (;;) {
        const int one = nextStartCodeOne(data, q, size);
        if (one < 0 || one + 3 >= size) {
            // The unit's three header bytes are needed: looked at again later.
            q = one < 0 ? (size - 2 > q ? size - 2 : q) : one;
            break;
        }
        q = one + 1;
        const int c = one - 2;
        const unsigned char nal[3] = {data->GetByte(one + 1), data->GetByte(one + 2), data->GetByte(one + 3)};
        const int t = (nal[0] >> 1) & 0x3F;
        const int codeStart = (c > start && data->GetByte(c - 1) == 0) ? c - 1 : c;
        if (count >= 1 && pending == 0 &&
            ((t >= 32 && t <= 35) || t == 39 || (t >= 41 && t <= 44) || (t >= 48 && t <= 55))) {
            // Parameter sets, delimiters and prefix SEI after a picture's
            // slices belong to the next picture.
            pending = codeStart - start;
            continue;
        }
        if (t <= 31 && !CESParser::IsH265NewFrame(nal, 3)) {
            pending = 0;  // another slice of the same picture
            continue;
        }
        if (!CESParser::IsH265NewFrame(nal, 3)) {
            continue;
        }
        // Every slice that begins a picture ends the one before it, however
        // short that picture is (merging small pictures would hand two
        // pictures out as one frame).
        ++count;
        if (count >= 2) {
            end = pending > 0 ? start + pending : codeStart;
            break;
        }
    }
    if (end < 0) {
        m_resume.reached = q - start;
        m_resume.extra = count;
        m_resume.code = static_cast<uint32_t>(pending);
        return false;
    }
    m_resume.start = -1;
    if (!fillBytes(data, start, end - start, frame)) {
        return false;
    }
    FinishFrame(frame);
    return true;
}

// ----------------------------------------------------------------- MPEG-4

namespace {

bool isMpeg4Border(uint32_t c)
{
    return c == 0x00000100u || c == 0x00000101u || c == 0x000001B0u || c == 0x000001B6u || c == 0x000001F0u;
}

}  // namespace

bool CRawMPEG4Stream::CheckFrameID(int code)
{
    if (isMpeg4Border(static_cast<uint32_t>(code))) {
        m_lastCode = code;
        return true;
    }
    return false;
}

bool BuildMakerAudioFrame(CLogicData* data, int start, int header, SP_FRAME_INFO& frame)
{
    static const int kRates[10] = {8000, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};
    const int size = data->Size();
    if (size - start < 8) {
        return false;
    }
    const int n = data->GetByte(start + 6) | (data->GetByte(start + 7) << 8);
    if (size - start < n + header + 4) {
        return false;
    }
    unsigned char* p = data->GetData(start, n + header);
    if (p == nullptr) {
        return false;
    }
    const int codec = p[4];
    frame.nType = SP_FRAME_TYPE_AUDIO;
    frame.nEncodeType = codec;
    // A rate index beyond the table reads no memory beyond it.
    frame.nSamplesPerSec = p[5] < 10 ? kRates[p[5]] : 0;
    frame.nChannels = 1;
    frame.nBitsPerSample = (codec == 7 || codec == 34) ? 8 : 16;
    frame.pHeader = p;
    frame.nLength = static_cast<uint32_t>(n + header);
    frame.pFrameBody = p + header;
    frame.nFrameBodyLength = static_cast<uint32_t>(n);
    return true;
}

bool CRawMPEG4Stream::BuildAudio(CLogicData* data, int start, SP_FRAME_INFO& frame, int header)
{
    if (!BuildMakerAudioFrame(data, start, header, frame)) {
        return false;
    }
    frame.nStreamType = SP_STREAM_QXPT_AUDIO;
    frame.nFrameSeq = m_audioCounter++;
    return true;
}

bool CRawMPEG4Stream::BuildAudioFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    return BuildAudio(data, start, frame, 8);
}

bool CRawMPEG4StreamEx::BuildAudioFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    return BuildAudio(data, start, frame, 16);
}

bool CRawMPEG4Stream::FrameLengthVerify(CLogicData* data, int start, int length)
{
    uint32_t code = 0;
    for (int k = 0; k < 4; ++k) {
        code = (code << 8) | data->GetByte(start + length + k);
    }
    return isMpeg4Border(code);
}

void CRawMPEG4Stream::FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (frame.nType != SP_FRAME_TYPE_AUDIO) {
        return;
    }
    if (!FrameLengthVerify(data, start, static_cast<int>(frame.nLength))) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;
        frame.nLength = 4;
    }
}

int CRawMPEG4Stream::FlushBuffer(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    // A closing start code, far enough on for the picture readers' minimum,
    // lets the waiting picture end right where the data ends.
    static unsigned char kClose[104] = {0, 0, 1, 0xB6};
    m_resume.start = -1;
    if (data->JoinData(kClose, sizeof(kClose)) != SP_OK) {
        return SP_ERR_MEMORY;
    }
    const int r = CStreamParseBase::ParseData(data, callback);
    m_resume.start = -1;
    DropClosingBytes(data, sizeof(kClose));
    return r;
}

bool CRawMPEG4Stream::IsBorderID(int code)
{
    return isMpeg4Border(static_cast<uint32_t>(code));
}

bool CRawMPEG4Stream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (static_cast<uint32_t>(m_lastCode) == 0x000001F0u) {
        return BuildAudioFrame(data, start, frame);
    }
    if (static_cast<uint32_t>(m_lastCode) == 0x000001B6u) {
        return BuildPFrame(data, start, frame);
    }
    return BuildIFrame(data, start, frame);
}

bool CRawMPEG4Stream::BuildIFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    constexpr int kHead = 100;
    const int size = data->Size();
    if (size - start < kHead) {
        return false;
    }
    // Pass 1 finds the end (resumable across calls); pass 2 reads the fields.
    auto walk = [&](int from, uint32_t code, bool vopSeen, bool apply, bool& rateGiven) -> int {
        auto stop = [&](int p) {
            // Resume at this code: its skip lies beyond the window.
            m_resume.reached = std::max(4, p - 3 - start);
            m_resume.code = 0xFFFFFFFFu;
            m_resume.extra = vopSeen ? 1 : 0;
            return -1;
        };
        int p = from;
        for (; p < size; ++p) {
            code = (code << 8) | data->GetByte(p);
            if ((vopSeen || p - start > 99) && isMpeg4Border(code)) {
                return p - start - 3;
            }
            if (code == 0x000001B2u) {
                if (p + 7 >= size) {
                    return stop(p);
                }
                // User data that is text (an encoder's name and version) is
                // no rate record: read as one, a letter or digit of the name
                // became the stream's frame rate.
                bool text = true;
                for (int k = 1; k <= 7; ++k) {
                    const unsigned char c = data->GetByte(p + k);
                    text = text && c >= 0x20 && c < 0x7F;
                }
                if (apply && !rateGiven && !text) {
                    int r = data->GetByte(p + 7);
                    if (r > 100) {
                        r = r == 255 ? 1 : 25;
                    }
                    frame.nFrameRate = r;
                }
                p += 7;
                code = 0xFFFFFFFFu;
            } else if (code == 0x000001B3u) {
                if (p + 3 >= size) {
                    return stop(p);
                }
                if (apply) {
                    const uint32_t bits = (static_cast<uint32_t>(data->GetByte(p + 1)) << 16) |
                                          (static_cast<uint32_t>(data->GetByte(p + 2)) << 8) | data->GetByte(p + 3);
                    frame.nHour = static_cast<int32_t>((bits >> 19) & 0x1F);
                    frame.nMinute = static_cast<int32_t>((bits >> 13) & 0x3F);
                    frame.nSecond = static_cast<int32_t>((bits >> 6) & 0x3F);
                    // The time code counts from the stream's start and names
                    // no date: the stream's own time in milliseconds.
                    frame.nTimeStamp = ((frame.nHour * 60 + frame.nMinute) * 60 + frame.nSecond) * 1000;
                }
                p += 3;
                code = 0xFFFFFFFFu;
            } else if (code == 0x00000120u) {
                if (p + 11 >= size) {
                    return stop(p);
                }
                if (apply) {
                    const unsigned char* b = data->GetData(p + 1, 11);
                    m_parser.ParseBlock20(b, b != nullptr ? 11 : 0, frame, rateGiven);
                }
            } else if (code == 0x000001B6u) {
                vopSeen = true;
                p += 2;
                code = 0xFFFFFFFFu;
            }
        }
        m_resume.reached = (p > size ? p : size) - start;
        m_resume.code = code;
        m_resume.extra = vopSeen ? 1 : 0;
        return -1;
    };
    const long long abs = data->PositionKey(start);
    int from = start + 4;
    uint32_t code = 0xFFFFFFFFu;
    bool vopSeen = false;
    if (m_resume.start == abs) {
        from = start + m_resume.reached;
        code = m_resume.code;
        vopSeen = m_resume.extra != 0;
    }
    bool rateGiven = false;
    const int length = walk(from, code, vopSeen, false, rateGiven);
    if (length < 0) {
        m_resume.start = abs;
        return false;
    }
    m_resume.start = -1;
    if (length < 4 || !fillBytes(data, start, length, frame)) {
        return false;
    }
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nSubType = 0;
    frame.nEncodeType = SP_ENCODE_VIDEO_MPEG4;
    if (m_parser.Parse(frame.pFrameBody, kHead < length ? kHead : static_cast<unsigned>(length), frame) < 0) {
        frame.nWidth = 352;
        frame.nHeight = 288;
    }
    walk(start + 4, 0xFFFFFFFFu, false, true, rateGiven);
    frame.nStreamType = SP_STREAM_RAW;
    frame.nScanMode = 2;
    frame.nFrameSeq = m_videoCounter++;
    m_keyFrame = frame;
    return true;
}

bool CRawMPEG4Stream::BuildPFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    const int size = data->Size();
    if (size - start < 100) {
        return false;
    }
    const long long abs = data->PositionKey(start);
    int p = start + 5;
    uint32_t code = 0xFFFFFFFFu;
    if (m_resume.start == abs) {
        p = start + m_resume.reached;
        code = m_resume.code;
    }
    int length = -1;
    for (; p < size; ++p) {
        code = (code << 8) | data->GetByte(p);
        if (isMpeg4Border(code)) {
            length = p - start - 3;
            break;
        }
    }
    if (length < 0) {
        m_resume.start = abs;
        m_resume.reached = size - start;
        m_resume.code = code;
        return false;
    }
    m_resume.start = -1;
    if (length < 5 || !fillBytes(data, start, length, frame)) {
        return false;
    }
    static const int kSubType[4] = {0, 1, 2, 1};
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nEncodeType = SP_ENCODE_VIDEO_MPEG4;
    frame.nSubType = kSubType[frame.pFrameBody[4] >> 6];
    frame.nStreamType = SP_STREAM_RAW;
    frame.nFrameSeq = m_videoCounter++;
    frame.nMediaFlag = m_keyFrame.nMediaFlag;
    frame.nFrameRate = m_keyFrame.nFrameRate;
    frame.nWidth = m_keyFrame.nWidth;
    frame.nHeight = m_keyFrame.nHeight;
    frame.nScanMode = m_keyFrame.nScanMode;
    return true;
}

}  // namespace Talvo::StreamParser
