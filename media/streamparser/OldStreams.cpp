/*
 * Finds and measures the frames of several old stream formats in a buffered byte stream, fills in
 * their picture data and hands them to a frame callback. CheckFrameID stores the accepted start
 * code, BuildFrame picks the layout from that stored code, and FrameVerify tests that a border
 * code follows the measured length, so they depend on that order. CHBStream adds a second stage:
 * its fixed-size packets feed an inner reader whose pictures come back through OnFrame.
 * CQXOldStream collects audio frames until a telling code appears, then leaves the stream to a
 * specific reader. A damaged length yields a frame with nFrameError set, while false from
 * BuildFrame normally means more bytes are needed.
 */
#include "media/streamparser/OldStreams.h"

#include <cstring>
#include <ctime>
#include <new>

#include "media/streamparser/StreamAnalyzer.h"

namespace Talvo::StreamParser {

namespace {

constexpr uint32_t kQXPT = 0x51585054u;
constexpr uint32_t kAudio = 0x000001F0u;
// Largest payload a header may declare before it is taken as damaged.
constexpr uint32_t kMaxPayload = 16u * 1024 * 1024;

// High byte first, the same order in which the scans below shift bytes into their code, so the
// result compares directly with the start codes. It reads p to p + 3 and makes no size check of
// its own.
uint32_t codeAt(CLogicData* data, int p)
{
    return (static_cast<uint32_t>(data->GetByte(p)) << 24) | (static_cast<uint32_t>(data->GetByte(p + 1)) << 16) |
           (static_cast<uint32_t>(data->GetByte(p + 2)) << 8) | data->GetByte(p + 3);
}

// Length fields are stored low byte first, unlike the start codes: E8 03 00 00 gives 1000.
uint32_t le32At(CLogicData* data, int p)
{
    return static_cast<uint32_t>(data->GetByte(p)) | (static_cast<uint32_t>(data->GetByte(p + 1)) << 8) |
           (static_cast<uint32_t>(data->GetByte(p + 2)) << 16) | (static_cast<uint32_t>(data->GetByte(p + 3)) << 24);
}

// Hour, minute, second of a group-of-VOP header, user-data frame rate and
// video object layer rate, walked over the start codes of an MPEG-4 block.
void walkMpeg4Headers(const unsigned char* b, int n, SP_FRAME_INFO& frame, CMPEG4ESParser& parser)
{
    // While this is false a user-data block may set the rate. ParseBlock20 is handed the flag too,
    // and no other step in the loop could change it.
    bool rateGiven = false;
    // The bound keeps b[i + 3] inside the block. The time and user-data branches check their
    // further bytes themselves, so a header cut off by the end of the block leaves the frame's
    // fields as they were.
    for (int i = 0; i + 4 <= n; ++i) {
        if (b[i] != 0 || b[i + 1] != 0 || b[i + 2] != 1) {
            continue;
        }
        const unsigned char c = b[i + 3];
        const int after = i + 4;
        if (c == 0xB3 && after + 3 <= n) {
            // Five bits of hour, six of minute, one marker bit that is skipped, then six of
            // second. Bytes 52 97 80 give 10:20:30.
            const uint32_t bits = (static_cast<uint32_t>(b[after]) << 16) | (static_cast<uint32_t>(b[after + 1]) << 8) |
                                  b[after + 2];
            frame.nHour = static_cast<int32_t>((bits >> 19) & 0x1F);
            frame.nMinute = static_cast<int32_t>((bits >> 13) & 0x3F);
            frame.nSecond = static_cast<int32_t>((bits >> 6) & 0x3F);
            // The header holds a time of day only, so the date is whatever the frame already
            // carries, and the timestamp is rebuilt from the two together.
            SP_TIME t{frame.nYear, frame.nMonth, frame.nDay, frame.nHour, frame.nMinute, frame.nSecond, 0};
            frame.nTimeStamp = static_cast<int32_t>(CSPConvert::SPTimeToTimeStamp(t));
        } else if (c == 0xB2 && after + 7 <= n) {
            if (!rateGiven) {
                int r = b[after + 6];
                // Values up to 100 are taken as they stand; 255 becomes 1 and the rest, 101 to
                // 254, become 25.
                if (r > 100) {
                    r = r == 255 ? 1 : 25;
                }
                frame.nFrameRate = r;
            }
        } else if (c == 0x20) {
            parser.ParseBlock20(b + after, n - after, frame, rateGiven);
        }
    }
}

// Mode 0 is kept only for widths 352 or 704 combined with heights 480 or 576. So 704x576 with mode
// 0 stays 0, 352x288 with mode 0 becomes 2, and a mode other than 0 passes through whatever the
// size.
int interlaceRule(int mode, int width, int height)
{
    if (mode == 0 && (width == 352 || width == 704) && (height == 480 || height == 576)) {
        return 0;
    }
    return mode == 0 ? 2 : mode;
}

void setPackedTime(uint32_t packed, SP_FRAME_INFO& frame)
{
    SP_TIME t = CSPConvert::DateTimeToSPTime(packed);
    // The two shifts run in this order and can both apply: 2051 becomes 2009 and stops there,
    // while 2063 becomes 2021 and then 2005. Years below 2020 are untouched.
    if (t.year >= 2050) {
        t.year -= 42;
    }
    if (t.year >= 2020) {
        t.year -= 16;
    }
    frame.nYear = t.year;
    frame.nMonth = t.month;
    frame.nDay = t.day;
    frame.nHour = t.hour;
    frame.nMinute = t.minute;
    frame.nSecond = t.second;
    frame.nTimeStamp = static_cast<int32_t>(CSPConvert::SPTimeToTimeStamp(t));
}

// Relies on nLength covering header and payload, so it may only run once the frame has been
// measured. The builders wait for four bytes beyond the video frame so that this code can be read.
bool borderAfter(CLogicData* data, int start, const SP_FRAME_INFO& frame, bool (*isBorder)(uint32_t))
{
    return isBorder(codeAt(data, start + static_cast<int>(frame.nLength)));
}

// Also accepts 0xFFFFFFFF, which CheckFrameID does not: such a value may end a frame but never
// starts one.
bool qxptBorder(uint32_t c)
{
    return c == kAudio || c == kQXPT || c == 0xFFFFFFFFu;
}

// The same codes that CNewStream::CheckFrameID accepts, plus 0xFFFFFFFF. Keep the two lists in
// step, or a good frame followed by a new kind of code is marked as a border error.
bool newBorder(uint32_t c)
{
    return c == kAudio || c == 0x000001F1u || (c >= 0x000001FAu && c <= 0x000001FDu) || c == 0xFFFFFFFFu;
}

bool hbBorder(uint32_t c)
{
    return c == kAudio || c == 0x000001F2u || c == 0xFFFFFFFFu;
}

// Takes the frame at `start` whose header is `header` bytes long and whose
// 24-bit payload length stands at `lengthAt`: 1 taken (pointers and lengths
// set), 0 not all there yet (the next four bytes too), -1 a payload too long
// for any window (the frame is marked as a border error).
int takeFrame(CLogicData* data, int start, int lengthAt, int header, SP_FRAME_INFO& frame)
{
    // The mask drops the fourth byte, since the length field is only 24 bits wide.
    const uint32_t n = le32At(data, start + lengthAt) & 0xFFFFFFu;
    if (n > static_cast<uint32_t>(data->MaxSize()) || n > kMaxPayload) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;
        return -1;
    }
    // Counted in 64 bits so that a large length cannot overflow. With a payload of 1000 and a
    // 16-byte header the frame waits for 1020 bytes: 1016 of its own and the next border code.
    if (static_cast<int64_t>(data->Size()) - start < static_cast<int64_t>(n) + header + 4) {
        return 0;
    }
    unsigned char* p = data->GetData(start, static_cast<int>(n) + header);
    if (p == nullptr) {
        return 0;
    }
    // These pointers lead into the memory GetData returned; no copy is made here.
    frame.pHeader = p;
    frame.nLength = n + static_cast<uint32_t>(header);
    frame.pFrameBody = p + header;
    frame.nFrameBodyLength = n;
    return 1;
}

}  // namespace

// -------------------------------------------------------------- CQXPTStream

bool CQXPTStream::CheckFrameID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    if (c == kAudio || c == kQXPT) {
        // Stored only on a match, because BuildFrame gets no code argument and chooses between
        // audio and video by this member.
        m_lastCode = code;
        return true;
    }
    return false;
}

bool CQXPTStream::IsBorderID(int code)
{
    return qxptBorder(static_cast<uint32_t>(code));
}

// Handles a key picture (subtype 0) from its own headers and leaves other pictures to the helper's
// key frame information. The helper is called for both kinds, after the key picture's fields have
// been filled.
void CQXPTStream::ParseMPEG4Block(unsigned char* block, int n, SP_FRAME_INFO& frame)
{
    if (m_parser.GetFrameSubType(block, static_cast<unsigned>(n)) != 0) {
        frame.nSubType = 1;
    } else {
        frame.nSubType = 0;
        // The parser sees at most the first 100 bytes, while the header walk below covers the
        // whole block. If the parser fails, the size falls back to 352x288 and the walk still
        // runs.
        if (m_parser.Parse(block, static_cast<unsigned>(n < 100 ? n : 100), frame) < 0) {
            frame.nWidth = 352;
            frame.nHeight = 288;
        }
        walkMpeg4Headers(block, n, frame, m_parser);
    }
    m_helper.fillPFrameByKeyFrameInfo(frame);
}

bool CQXPTStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    // Audio has an 8-byte header here and its own counter. Both counters are raised before use, so
    // a number is used up only by a frame that is handed back.
    if (static_cast<uint32_t>(m_lastCode) == kAudio) {
        if (!BuildMakerAudioFrame(data, start, 8, frame)) {
            return false;
        }
        frame.nStreamType = SP_STREAM_QXPT_AUDIO;
        frame.nFrameSeq = ++m_audioCounter;
        return true;
    }
    const int size = data->Size();
    if (size - start < 8) {
        return false;
    }
    const uint32_t n = le32At(data, start + 4);
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nEncodeType = SP_ENCODE_VIDEO_MPEG4;
    frame.nStreamType = SP_STREAM_QXPT;
    frame.nScanMode = 2;
    // No pointers or length are set on this path. True is returned so that the damaged frame is
    // reported instead of being waited for.
    if (n > kMaxPayload) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;  // measured to the next border
        frame.nFrameSeq = ++m_videoCounter;
        return true;
    }
    // Eight header bytes and the four of the next border code come on top of the payload: a length
    // of 1000 needs 1012 bytes and makes a frame of 1008.
    if (static_cast<int64_t>(size) - start < static_cast<int64_t>(n) + 12) {
        return false;
    }
    unsigned char* p = data->GetData(start, static_cast<int>(n) + 8);
    if (p == nullptr) {
        return false;
    }
    frame.pHeader = p;
    frame.nLength = n + 8;
    frame.pFrameBody = p + 8;
    frame.nFrameBodyLength = n;
    ParseMPEG4Block(p + 8, static_cast<int>(n), frame);
    frame.nFrameSeq = ++m_videoCounter;
    return true;
}

void CQXPTStream::FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (!borderAfter(data, start, frame, qxptBorder)) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;
    }
}

// --------------------------------------------------------------- CNewStream

bool CNewStream::CheckFrameID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    if (c == kAudio || c == 0x000001F1u || (c >= 0x000001FAu && c <= 0x000001FDu)) {
        // BuildFrame switches on this code, and the video builders derive the encoding from it, so
        // it has to be the code of the frame about to be built.
        m_lastCode = code;
        return true;
    }
    return false;
}

bool CNewStream::IsBorderID(int code)
{
    return newBorder(static_cast<uint32_t>(code));
}

// Needs at least the first 12 bytes of a 16-byte header. It overwrites size, rate, scan mode, date
// and timestamp whatever the frame held before.
void CNewStream::ReadVideoHeader(const unsigned char* head, SP_FRAME_INFO& frame)
{
    // Low byte first: bits 0 to 3 are the media flag, 8 to 12 the rate, 13 to 15 the scan mode.
    // With head[5] at 0x19 the rate is 25 and the mode 0.
    const int flags = head[4] | (head[5] << 8);
    frame.nMediaFlag = flags & 0x0F;
    frame.nFrameRate = (flags >> 8) & 0x1F;
    // Sizes are stored in units of 8, so 88 and 72 give 704x576. Both must be set before
    // interlaceRule, which looks at them.
    frame.nWidth = head[6] * 8;
    frame.nHeight = head[7] * 8;
    frame.nScanMode = interlaceRule((flags >> 13) & 0x07, frame.nWidth, frame.nHeight);
    setPackedTime(ReadLE32(head + 8), frame);
}

bool CNewStream::BuildIFrame(CLogicData* data, int start, uint32_t code, SP_FRAME_INFO& frame)
{
    const int size = data->Size();
    // The 16-byte header plus the four payload bytes that are examined next.
    if (size - start < 20) {
        return false;
    }
    const uint32_t next = codeAt(data, start + 16);
    // The payload has to open with a four-byte or three-byte start code. If it doesn't, the code
    // alone is not proof of this layout, and BuildPFrame decides between the short and the long
    // header.
    if (next != 0x00000001u && (next >> 8) != 0x000001u) {
        return BuildPFrame(data, start, code, frame);
    }
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nSubType = 0;
    frame.nStreamType = SP_STREAM_NEW;
    const int taken = takeFrame(data, start, 12, 16, frame);
    // Zero asks for more data, so false is returned; a negative result is a finished but damaged
    // frame, so true is returned with the error already set. The counter does not move in either
    // case.
    if (taken <= 0) {
        return taken < 0;
    }
    ReadVideoHeader(frame.pHeader, frame);
    frame.nFrameSeq = m_videoCounter++;
    if (code == 0x000001FBu) {
        frame.nEncodeType = SP_ENCODE_VIDEO_MPEG4;
    } else {
        frame.nEncodeType = SP_ENCODE_VIDEO_H264_ES;
        if (frame.nMediaFlag == 2) {
            frame.nScanMode = 1;
        }
    }
    // Saved only after all fields are final, because later short-header pictures copy their size,
    // rate, encoding and time from it.
    m_keyFrame = frame;
    return true;
}

// Serves two layouts. A start code at offset 8 means an 8-byte header with no picture data, so the
// values come from m_keyFrame. Otherwise the header is 16 bytes long, the picture counts as a key
// picture and replaces m_keyFrame.
bool CNewStream::BuildPFrame(CLogicData* data, int start, uint32_t code, SP_FRAME_INFO& frame)
{
    const int size = data->Size();
    if (size - start < 12) {
        return false;
    }
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nStreamType = SP_STREAM_NEW;
    const uint32_t at8 = codeAt(data, start + 8);
    if (at8 == 0x00000001u || (at8 >> 8) == 0x000001u) {
        // Short header: the code and the length only.
        const int taken = takeFrame(data, start, 4, 8, frame);
        if (taken <= 0) {
            return taken < 0;
        }
        frame.nSubType = 1;
        frame.nFrameSeq = m_videoCounter++;
        // A short header carries no time or format, so these are the last key picture's. Before
        // the first one the width is still zero, and DoCallBack then holds the picture back.
        frame.nYear = m_keyFrame.nYear;
        frame.nMonth = m_keyFrame.nMonth;
        frame.nDay = m_keyFrame.nDay;
        frame.nHour = m_keyFrame.nHour;
        frame.nMinute = m_keyFrame.nMinute;
        frame.nSecond = m_keyFrame.nSecond;
        frame.nMilliSecond = m_keyFrame.nMilliSecond;
        frame.nEncodeType = m_keyFrame.nEncodeType;
        frame.nMediaFlag = m_keyFrame.nMediaFlag;
        frame.nFrameRate = m_keyFrame.nFrameRate;
        frame.nWidth = m_keyFrame.nWidth;
        frame.nHeight = m_keyFrame.nHeight;
        frame.nScanMode = m_keyFrame.nScanMode;
        return true;
    }
    if (size - start < 16) {
        return false;
    }
    const int taken = takeFrame(data, start, 12, 16, frame);
    if (taken <= 0) {
        return taken < 0;
    }
    frame.nSubType = 0;
    // The parser and the helper run before ReadVideoHeader so that the container header's size,
    // rate, scan mode and time are the values that stand.
    m_parser.Parse(frame.pFrameBody, frame.nFrameBodyLength, frame);
    m_helper.fillPFrameByKeyFrameInfo(frame);
    ReadVideoHeader(frame.pHeader, frame);
    frame.nFrameSeq = m_videoCounter++;
    // Code 0x000001FA has no branch here and keeps the encoding that the two calls above left in
    // the frame.
    if (code == 0x000001FBu) {
        frame.nEncodeType = SP_ENCODE_VIDEO_MPEG4;
    } else if (code == 0x000001FCu || code == 0x000001FDu) {
        frame.nEncodeType = SP_ENCODE_VIDEO_H264_ES;
    }
    if (frame.nEncodeType == SP_ENCODE_VIDEO_H264_ES && frame.nMediaFlag == 2) {
        frame.nScanMode = 1;
    }
    // Later short-header pictures take their values from this frame, so it is stored after the
    // encoding and scan mode have been settled.
    m_keyFrame = frame;
    return true;
}

// Data frames have no length field that is used here, so the end is found by searching for the
// next border code. Until one is in the buffer the frame stays incomplete and false is returned.
bool CNewStream::BuildDataFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    // Header length by the kind byte at offset 4. An entry of 0, or a kind of 8 and above, makes
    // the whole frame the body; kind 1 in a 30-byte frame leaves 18 bytes of payload.
    static const int kHeader[8] = {0, 12, 12, 0, 17, 16, 17, 12};
    const int size = data->Size();
    if (size - start < 17) {
        return false;
    }
    // The frame runs to the next border code.
    uint32_t code = 0xFFFFFFFFu;
    int end = -1;
    for (int p = start + 4; p < size; ++p) {
        code = (code << 8) | data->GetByte(p);
        // The first possible border is at start + 4, when four real bytes have been shifted in.
        // Without this test the initial 0xFFFFFFFF followed by one FF byte would pass as a border.
        if (p - 3 > start + 3 && newBorder(code)) {
            end = p - 3;
            break;
        }
    }
    if (end < 0) {
        return false;
    }
    unsigned char* p = data->GetData(start, end - start);
    if (p == nullptr) {
        return false;
    }
    const int kind = p[4];
    const int header = kind < 8 ? kHeader[kind] : 0;
    const int length = end - start;
    frame.nType = SP_FRAME_TYPE_DATA;
    frame.nStreamType = SP_STREAM_NEW;
    frame.nFrameSeq = m_dataCounter++;
    frame.pHeader = p;
    frame.nLength = static_cast<uint32_t>(length);
    // A frame shorter than its kind's header has no payload: its length
    // less the header would wrap round and point past the frame.
    frame.pFrameBody = p + (header <= length ? header : length);
    frame.nFrameBodyLength = static_cast<uint32_t>(header <= length ? length - header : 0);
    return true;
}

bool CNewStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    // The code left by CheckFrameID. The default branch is audio, the one accepted code without a
    // case of its own.
    const auto code = static_cast<uint32_t>(m_lastCode);
    switch (code) {
    case 0x000001FBu:
    case 0x000001FDu:
        return BuildIFrame(data, start, code, frame);
    case 0x000001FAu:
    case 0x000001FCu:
        return BuildPFrame(data, start, code, frame);
    case 0x000001F1u:
        return BuildDataFrame(data, start, frame);
    default:
        if (!BuildMakerAudioFrame(data, start, 8, frame)) {
            return false;
        }
        frame.nStreamType = SP_STREAM_NEW;
        frame.nFrameSeq = m_audioCounter++;
        return true;
    }
}

void CNewStream::FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (!borderAfter(data, start, frame, newBorder)) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;
    }
}

int CNewStream::DoCallBack(SP_FRAME_INFO* frame)
{
    // Only pictures with a size are handed on: audio and data frames, and
    // predicted pictures before the first key picture, are consumed.
    if (frame == nullptr || frame->nWidth == 0) {
        return 0;
    }
    return CStreamParseBase::DoCallBack(frame);
}

// ----------------------------------------------------------------- CHBStream

CHBStream::CHBStream(int option)
    : m_option(option)
{
}

CHBStream::~CHBStream() = default;

int CHBStream::Init()
{
    return m_innerData.Init();
}

// State 2 lets OnRawFrame deliver at once, without waiting for a key picture. The sequence watch
// and the last packet are left alone.
int CHBStream::ClearInsideMemory()
{
    m_state = 2;
    m_copies.Clear();
    m_innerData.ClearBuffer();
    return 0;
}

bool CHBStream::CheckFrameID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    if (c == kAudio || c == 0x000001F2u) {
        m_lastCode = code;
        return true;
    }
    return false;
}

bool CHBStream::IsBorderID(int code)
{
    return hbBorder(static_cast<uint32_t>(code));
}

// Releases the picture copies made by OnRawFrame, so a callback must not rely on their pointers
// beyond this point.
void CHBStream::DoInit()
{
    m_copies.Clear();
}

// Video comes in packets of fixed size: 16 bytes of header and 1024 of payload. A packet is only a
// slice of the inner stream, and OnHBFrame joins the payloads so that the inner reader can find
// the pictures.
bool CHBStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (static_cast<uint32_t>(m_lastCode) == kAudio) {
        if (!BuildMakerAudioFrame(data, start, 16, frame)) {
            return false;
        }
        frame.nStreamType = SP_STREAM_HB;
        frame.nFrameSeq = m_audioCounter++;
        return true;
    }
    // 1040 bytes of packet and the four bytes that FrameVerify reads behind it.
    if (data->Size() - start < 1044) {
        return false;
    }
    unsigned char* p = data->GetData(start, 1040);
    if (p == nullptr) {
        return false;
    }
    frame.nType = SP_FRAME_TYPE_VIDEO;
    frame.nEncodeType = SP_ENCODE_VIDEO_MPEG4;
    frame.nStreamType = SP_STREAM_HB;
    frame.pHeader = p;
    frame.nLength = 1040;
    frame.pFrameBody = p + 16;
    frame.nFrameBodyLength = 1024;
    frame.nFrameRate = p[5] >> 3;
    const int size = ReadLE16(p + 6);
    // Six bits of width from bit 3 and seven of height from bit 9, both in units of 16. The value
    // 0x24B0 gives 22 and 18, which is 352x288.
    frame.nWidth = ((size >> 3) & 0x3F) * 16;
    frame.nHeight = ((size >> 9) & 0x7F) * 16;
    frame.nScanMode = 2;
    // Video uses the number stored in the packet, not a counter, because FrameVerify detects lost
    // packets by it.
    frame.nFrameSeq = static_cast<int32_t>(ReadLE32(p + 12));
    const time_t seconds = static_cast<time_t>(static_cast<int32_t>(ReadLE32(p + 8)));
    struct tm fields;
    // The seconds are read as UTC. If the conversion fails, the date fields and the timestamp stay
    // as the caller left them.
    if (gmtime_r(&seconds, &fields) != nullptr) {
        frame.nYear = fields.tm_year + 1900;
        frame.nMonth = fields.tm_mon + 1;
        frame.nDay = fields.tm_mday;
        frame.nHour = fields.tm_hour;
        frame.nMinute = fields.tm_min;
        frame.nSecond = fields.tm_sec;
        SP_TIME t{frame.nYear, frame.nMonth, frame.nDay, frame.nHour, frame.nMinute, frame.nSecond, 0};
        frame.nTimeStamp = static_cast<int32_t>(CSPConvert::SPTimeToTimeStamp(t));
    }
    // A changed size or rate means that bytes already joined belong to a different picture format.
    // State 0 makes OnHBFrame empty the inner buffer and start again; a zero width means there is
    // no earlier packet to compare with.
    if (m_lastPacket.nWidth != 0 && (frame.nWidth != m_lastPacket.nWidth || frame.nHeight != m_lastPacket.nHeight ||
                                     frame.nFrameRate != m_lastPacket.nFrameRate)) {
        m_watch = 0;
        m_state = 0;
    }
    m_lastPacket = frame;
    return true;
}

// Follows the packet numbers as well as the border. m_watch is the last number accepted in
// sequence, with 0 meaning none. After 7, packet 8 moves it on, while packet 10 is marked as lost
// and sets both m_watch and m_state to 0.
void CHBStream::FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (!borderAfter(data, start, frame, hbBorder)) {
        frame.nFrameError = SP_FRAME_ERR_BORDER;
        m_watch = 0;
        m_state = 0;
        return;
    }
    if (frame.nType != SP_FRAME_TYPE_VIDEO) {
        return;
    }
    const auto seq = static_cast<uint32_t>(frame.nFrameSeq);
    if (m_watch != 0) {
        if (seq == m_watch + 1) {
            ++m_watch;
        } else {
            m_watch = 0;
            frame.nFrameError = SP_FRAME_ERR_LOST;
            m_state = 0;
        }
    } else {
        // The first packet after a reset sets the number to follow. The inner buffer is emptied so
        // that payload from before the gap is not joined to what comes after it.
        m_watch = seq;
        m_innerData.ClearBuffer();
    }
}

// Sends this reader's own packets through OnFrame instead of straight to the outer callback, which
// is to receive whole pictures and audio.
int CHBStream::DoCallBack(SP_FRAME_INFO* frame)
{
    return OnFrame(frame);
}

// Entry point for both stages, told apart by stream type: packets of this reader, and raw frames
// that the inner reader reports back. Packets with an error are dropped here, so their payload
// never reaches the inner buffer.
int CHBStream::OnFrame(SP_FRAME_INFO* frame)
{
    if (frame == nullptr) {
        return 0;
    }
    if (frame->nStreamType == SP_STREAM_HB && frame->nFrameError == 0) {
        OnHBFrame(frame);
    } else if (frame->nStreamType == SP_STREAM_RAW) {
        OnRawFrame(frame);
    }
    return 0;
}

void CHBStream::OnHBFrame(SP_FRAME_INFO* frame)
{
    if (frame->nType == SP_FRAME_TYPE_AUDIO) {
        if (m_callback != nullptr) {
            m_callback->OnFrame(frame);
        }
        return;
    }
    // State 0 follows a gap, a border error or a format change. This packet is dropped and the
    // buffer emptied; joining begins with the next one, in state 1.
    if (m_state == 0) {
        m_state = 1;
        m_innerData.ClearBuffer();
        return;
    }
    if (m_innerData.JoinData(frame->pFrameBody, static_cast<int>(frame->nFrameBodyLength)) != SP_OK) {
        return;
    }
    // The inner reader reports its pictures back to this reader; the outer
    // callback is kept across that call.
    IFrameCallBack* outer = m_callback;
    m_inner.ParseData(&m_innerData, this);
    m_callback = outer;
}

void CHBStream::OnRawFrame(SP_FRAME_INFO* frame)
{
    // State 1 holds back everything, audio included, until a key picture arrives, since predicted
    // pictures would lack their reference. State 2 delivers, and state 0 delivers nothing.
    if (m_state == 1) {
        if (frame->nType != SP_FRAME_TYPE_VIDEO || frame->nSubType != 0) {
            return;
        }
        m_state = 2;
    } else if (m_state != 2) {
        return;
    }
    // The frame's bytes come from the inner reader's buffer, which is emptied at every restart, so
    // the callback is given a copy.
    unsigned char* copy = m_copies.InsertBuffer(frame->pHeader, frame->nLength);
    // Without a copy the picture is lost and those that depend on it are useless, so reading
    // resumes at the next key picture.
    if (copy == nullptr) {
        m_copies.Clear();
        m_innerData.ClearBuffer();
        m_state = 1;
        return;
    }
    SP_FRAME_INFO r = *frame;
    // The body is kept as a distance from the header so that it can be set again inside the copy.
    // A null body ends up at the start of the copy.
    const long long offset = frame->pFrameBody != nullptr ? frame->pFrameBody - frame->pHeader : 0;
    r.pHeader = copy;
    r.pFrameBody = copy + offset;
    r.nStreamType = SP_STREAM_HB;
    // The rate comes from the packet header and replaces the one the inner reader reported.
    r.nFrameRate = m_lastPacket.nFrameRate;
    if (m_callback != nullptr) {
        m_callback->OnFrame(&r);
    }
}

// -------------------------------------------------------------- CQXOldStream

CQXOldStream::CQXOldStream(int option)
    : m_option(option)
{
}

CQXOldStream::~CQXOldStream() = default;

// The list is emptied after delivery, so a frame goes out once. ParseData calls this at its
// regular ends but not when it hands the stream over.
void CQXOldStream::DeliverPending(IFrameCallBack* callback)
{
    for (Pending& p : m_pending) {
        callback->OnFrame(&p.frame);
    }
    m_pending.clear();
}

// Audio frames are held in m_pending until the scan ends. If a code of a specific format turns up
// first, they are discarded and the new reader parses the same data, which would otherwise report
// them twice. Once m_inner is set, each call goes straight to it.
int CQXOldStream::ParseData(CLogicData* data, IFrameCallBack* callback)
{
    if (m_inner != nullptr) {
        return m_inner->ParseData(data, callback);
    }
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    m_pending.clear();
    const int size = data->Size();
    uint32_t code = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        code = (code << 8) | data->GetByte(i);
        // Position of the code's first byte; it is negative until four bytes have been read.
        const int s = i - 3;
        if (s < 0) {
            continue;
        }
        const bool handOver = code == 0x000001B0u || code == 0x000001B6u || code == 0x000001F2u ||
                              (code >= 0x000001FAu && code <= 0x000001FDu) || code == kQXPT;
        if (handOver) {
            m_pending.clear();
            CParserCreator creator(1, m_option);
            void* made = nullptr;
            // MPEG-4 start codes: the raw MPEG-4 reader (it knows these
            // audio frames too).
            const int key = (code == 0x000001B0u || code == 0x000001B6u) ? 0x101 : static_cast<int>(code);
            if (creator.GetParser(key, &made) == 0 || made == nullptr) {
                return SP_OK;
            }
            // m_inner owns the reader from here on. The cast goes through void*, so GetParser must
            // have stored exactly this interface pointer.
            m_inner.reset(static_cast<IStreamAnalzyer*>(made));
            if (m_inner->Init() != SP_OK) {
                return SP_ERR_MEMORY;
            }
            return m_inner->ParseData(data, callback);
        }
        if (code != kAudio) {
            continue;
        }
        SP_FRAME_INFO shortFrame;
        SP_FRAME_INFO longFrame;
        std::memset(&shortFrame, 0, sizeof(shortFrame));
        std::memset(&longFrame, 0, sizeof(longFrame));
        SP_FRAME_INFO frame;
        int header = 0;
        // A negative m_headerSize means the audio header length is not known yet; 0 stands for 8
        // bytes and 1 for 16. Both lengths are tried, and the one that lands on another audio code
        // is kept for the rest of the stream.
        if (m_headerSize < 0) {
            const bool haveShort = BuildMakerAudioFrame(data, s, 8, shortFrame);
            const bool haveLong = BuildMakerAudioFrame(data, s, 16, longFrame);
            // Both candidates have to be complete before they can be compared. Parsing is set to
            // resume at this frame, after the audio found before it has been delivered.
            if (!haveShort || !haveLong) {
                DeliverPending(callback);
                return data->SetCurParseIndex(s);
            }
            if (codeAt(data, s + static_cast<int>(shortFrame.nLength)) == kAudio) {
                m_headerSize = 0;
                frame = shortFrame;
            } else if (codeAt(data, s + static_cast<int>(longFrame.nLength)) == kAudio) {
                m_headerSize = 1;
                frame = longFrame;
            } else {
                frame = shortFrame;
                // Neither length fits, so only the four code bytes are consumed and the search
                // goes on right behind them. m_headerSize stays undecided.
                frame.nLength = 4;
                frame.nFrameError = SP_FRAME_ERR_BORDER;
            }
            header = m_headerSize == 1 ? 16 : 8;
        } else {
            header = m_headerSize == 1 ? 16 : 8;
            std::memset(&frame, 0, sizeof(frame));
            if (!BuildMakerAudioFrame(data, s, header, frame)) {
                DeliverPending(callback);
                return data->SetCurParseIndex(s);
            }
            if (codeAt(data, s + static_cast<int>(frame.nLength)) != kAudio) {
                frame.nLength = 4;
                frame.nFrameError = SP_FRAME_ERR_BORDER;
            }
        }
        frame.nStreamType = header == 16 ? SP_STREAM_HB : SP_STREAM_NEW;
        frame.nFrameSeq = m_audioCounter++;
        const long long payloadOffset = frame.pFrameBody != nullptr ? frame.pFrameBody - frame.pHeader : 0;
        data->SetKeyPos(s + static_cast<int>(payloadOffset), s);
        Pending p;
        p.frame = frame;
        data->GetKeyPos(p.payloadPos, p.framePos);
        try {
            m_pending.push_back(p);
        } catch (const std::bad_alloc&) {
            return SP_ERR_MEMORY;
        }
        // The loop's increment then lands on the first byte after the frame: with s at 100 and a
        // length of 168, i becomes 267 and reading goes on at 268. Resetting code keeps earlier
        // bytes from forming a start code with the new ones.
        i = s + static_cast<int>(frame.nLength) - 1;
        code = 0xFFFFFFFFu;
    }
    DeliverPending(callback);
    // The last four bytes stay unconsumed so that a start code split between two calls is seen
    // whole next time. With four bytes or fewer nothing is consumed.
    return data->SetCurParseIndex(size > 4 ? size - 4 : 0);
}

}  // namespace Talvo::StreamParser
