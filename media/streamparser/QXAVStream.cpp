/*
 * Cuts QXAV frames out of the logical window, fills an SP_FRAME_INFO from the fixed head and the
 * tag area behind it, decrypts AES payloads in place and checks the result. CheckFrameID records
 * which code was met, and BuildFrame relies on that record to tell a frame from a stray tail.
 * BuildFrame also leaves the tag flags, the checksum tag and the declared encryption type in
 * members, which FrameVerify reads, so verification must follow the build of the same frame.
 * Picture format and video sequence number outlive a frame: later frames are completed from, or
 * compared with, them.
 */
#include "media/streamparser/QXAVStream.h"

#include <cstring>
#include <vector>

#include "media/streamparser/SPUtils.h"

namespace Talvo::StreamParser {

namespace {

// Both codes hold the first stream byte in the top bits, so they are compared with big-endian
// reads, while the numeric fields of head and tail are little-endian.
constexpr uint32_t kCodeHead = 0x51584156u;  // "QXAV"
constexpr uint32_t kCodeTail = 0x71786176u;  // "qxav"
constexpr int kHeaderSize = 24;
constexpr int kTailSize = 8;
// BuildFrame waits for this many bytes from the frame start before it reads the head, more than
// the 24 + 8 bytes of a frame without tags and payload.
constexpr int kMinWindow = 48;

// Indexed by byte 3 of tag 0x83, which is checked against the table size there; indexes 0 and 2
// both mean 8000.
const int kSampleRates[10] = {8000, 4000, 8000, 11025, 16000, 20000, 22050, 32000, 44100, 48000};

int scanModeOf(uint8_t b)
{
    if (b == 2) {
        return 0;
    }
    if (b == 1) {
        return 1;
    }
    return 2;
}

// Codecs 11 and 12 leave nMediaFlag as it was, while an unknown codec resets both fields to 0 and
// 15.
void applyCodec(uint8_t codec, SP_FRAME_INFO& frame)
{
    switch (codec) {
    case 1: frame.nEncodeType = 1; frame.nMediaFlag = 0; break;
    case 2: frame.nEncodeType = 2; frame.nMediaFlag = 2; break;
    case 5: frame.nEncodeType = 3; frame.nMediaFlag = 5; break;
    case 8: frame.nEncodeType = 4; frame.nMediaFlag = 1; break;
    case 11: frame.nEncodeType = 11; break;
    case 12: frame.nEncodeType = 12; break;
    default: frame.nEncodeType = 0; frame.nMediaFlag = 15; break;
    }
}

int dataSubType(uint8_t b)
{
    switch (b) {
    case 0: return 15;
    case 5: return 7;
    case 8: return 13;
    case 9: return 12;
    case 10: return 10;
    case 11: return 9;
    case 12: return 12;
    case 13: return 14;
    default: return 0;  // 1 to 4, 6, 7 and above 13
    }
}

}  // namespace

CQXAVStream::CQXAVStream()
{
    // A dependent picture that comes before the first key picture copies its format from here, so
    // it must find zeros and not indeterminate values.
    std::memset(&m_keyFrame, 0, sizeof(m_keyFrame));
}

CQXAVStream::~CQXAVStream() = default;

int CQXAVStream::SetExtInfo(unsigned type, unsigned char* data, int length)
{
    // An unknown type and a key that SetKey refuses end in the same argument error.
    if (type == 1 && m_aes.SetKey(data, length)) {
        return SP_OK;
    }
    return SP_ERR_ARGUMENT;
}

// Besides testing the code, this stores it in m_lastCode for BuildFrame; IsBorderID makes the same
// test without touching that state.
bool CQXAVStream::CheckFrameID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    if (c == kCodeHead || c == kCodeTail) {
        m_lastCode = code;
        return true;
    }
    return false;
}

bool CQXAVStream::IsBorderID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    return c == kCodeHead || c == kCodeTail;
}

void CQXAVStream::DoInit()
{
    // Frees the tag 0x9C copies, so pExt9CData of frames built earlier is no longer valid after
    // this.
    m_customData.Clear();
}

void CQXAVStream::SetActualFrameLength(int start, int code, int end, SP_FRAME_INFO& frame)
{
    if (static_cast<uint32_t>(code) == kCodeTail) {
        // With end on the last byte of the tail code, the 5 adds that byte and the four length
        // bytes behind it: start 0 and a tail code at 24 to 27 give 27 - 0 + 5 = 32.
        frame.nLength = static_cast<uint32_t>(end - start + 5);
    } else {
        CStreamParseBase::SetActualFrameLength(start, code, end, frame);
    }
}

bool CQXAVStream::GetActualFrameLength(CLogicData*, int, SP_FRAME_INFO&)
{
    // A frame whose length cannot be trusted keeps its 4 bytes: the loop skips
    // the code and resynchronises on the next one.
    return true;
}

// Must run before the tags of a new frame are read: a leftover m_tag88 would check this payload
// against the checksum of an earlier frame, and a leftover m_tag94 would change its stream type.
void CQXAVStream::ClearTags()
{
    m_tag88 = m_tag89 = m_tag95 = m_tag94 = false;
    std::memset(m_tag88Bytes, 0, sizeof(m_tag88Bytes));
    m_sourceEncryptType = 0;
}

// Byte 4 selects the type; byte 5 matters only for kinds 0xF1 and 0x55. FrameVerify may later
// replace the subtype when byte 5 is 6.
void CQXAVStream::ParseStdFrameHead(const unsigned char* head, SP_FRAME_INFO& frame)
{
    const uint8_t kind = head[4];
    const uint8_t sub = head[5];
    switch (kind) {
    case 0xFD: frame.nType = 1; frame.nSubType = 0; break;
    case 0xFC: frame.nType = 1; frame.nSubType = 1; break;
    case 0xFE: frame.nType = 1; frame.nSubType = 2; break;
    case 0xFB: frame.nType = 1; frame.nSubType = 8; break;
    case 0xF0: frame.nType = 2; frame.nSubType = 0; break;
    case 0xF1: frame.nType = 3; frame.nSubType = dataSubType(sub); break;
    // A zero becomes 256, which no byte can hold, so it cannot collide with another subtype of
    // this kind.
    case 0x55: frame.nType = 3; frame.nSubType = sub == 0 ? 256 : sub; break;
    default: frame.nType = 0; frame.nSubType = 0; break;
    }
}

namespace {

// Bytes a tag takes, or 0 for an unknown tag byte (the walk moves on by one).
int tagLength(const unsigned char* t, int left)
{
    switch (t[0]) {
    case 0x80: case 0x81: case 0x83: case 0x84: case 0x85: case 0x89: case 0x8B:
    case 0x94: case 0x96:
        return 4;
    case 0x82: case 0x88: case 0x8A: case 0x91: case 0x92: case 0x93: case 0x95:
    case 0x9A: case 0x9B:
        return 8;
    case 0x99:
        // The size depends on bytes 1 and 2, for example 2 and 3 give 8 + 16 * 2 * 3 = 104. With
        // fewer than 3 bytes left they are not read, and the 8 returned exceeds what is left, so
        // the callers stop there. Tag 0x9C does the same for its length field.
        return left >= 3 ? 8 + 16 * t[1] * t[2] : 8;
    case 0x9C:
        return left >= 6 ? 8 + ReadLE16(t + 4) : 8;
    default:
        return 0;
    }
}

}  // namespace

// Works from the stored bytes alone: it walks the tag area again and takes the region from the
// first 0x95 tag, not from nEncryptOffset and nEncryptLength. On any failed check the payload and
// nEncryptType stay as they were.
void QXAVDecryptStoredFrame(CSPAes& aes, SP_FRAME_INFO& frame)
{
    if (frame.pHeader == nullptr || frame.nLength < 32 || frame.pFrameBody == nullptr || !aes.HaveKey()) {
        return;
    }
    const int length = frame.pHeader[22];
    // Head, tag area and tail must fit in the frame, otherwise the walk below could read past its
    // end.
    if (static_cast<uint32_t>(24 + length + 8) > frame.nLength) {
        return;
    }
    const unsigned char* ext = frame.pHeader + 24;
    int pos = 0;
    while (pos < length) {
        const unsigned char* t = ext + pos;
        const int need = tagLength(t, length - pos);
        if (need == 0) {
            ++pos;
            continue;
        }
        if (need > length - pos) {
            break;
        }
        if (t[0] == 0x95) {
            if (t[1] != 0) {
                return;  // not AES
            }
            const uint32_t offset = t[2];
            const uint32_t size = ReadLE32(t + 4);
            // The offset is compared first so that the subtraction cannot wrap: a payload of 100
            // with offset 90 leaves 10, and a size of 20 is refused.
            if (size == 0 || offset > frame.nFrameBodyLength || size > frame.nFrameBodyLength - offset) {
                return;
            }
            // Decrypting into a separate buffer keeps the payload unchanged when Decrypt fails.
            std::vector<unsigned char> out(size);
            unsigned outLength = size;
            if (aes.Decrypt(frame.pFrameBody + offset, size, out.data(), &outLength)) {
                std::memcpy(frame.pFrameBody + offset, out.data(), outLength);
                frame.nEncryptType = 0;
            }
            return;
        }
        pos += need;
    }
}

// Tags are applied in stream order, so a later tag overwrites fields set by an earlier one. A case
// may read its whole tag because the length was checked against the bytes left before the switch.
void CQXAVStream::ParseExtHead(const unsigned char* ext, int length, SP_FRAME_INFO& frame)
{
    int pos = 0;
    while (pos < length) {
        const unsigned char* t = ext + pos;
        const int left = length - pos;
        const int need = tagLength(t, left);
        if (need == 0) {
            ++pos;  // unknown byte: move on by one
            continue;
        }
        if (need > left) {
            break;  // the tag runs past the extension area: ignored
        }
        switch (t[0]) {
        case 0x80:
            frame.nScanMode = scanModeOf(t[1]);
            // This short form counts in units of 8: bytes 240 and 135 give 1920 by 1080. Tag 0x82
            // carries the sizes in full as 16-bit values.
            frame.nWidth = t[2] * 8;
            frame.nHeight = t[3] * 8;
            break;
        case 0x81:
            applyCodec(t[2], frame);
            frame.nFrameRate = t[3];
            break;
        case 0x82:
            frame.nScanMode = scanModeOf(t[1]);
            frame.nWidth = ReadLE16(t + 4);
            frame.nHeight = ReadLE16(t + 6);
            break;
        case 0x83:
            frame.nChannels = t[1];
            frame.nEncodeType = t[2] == 10 ? 22 : t[2];
            frame.nBitsPerSample = (t[2] == 7 || t[2] == 34) ? 8 : 16;
            frame.nSamplesPerSec = t[3] < 10 ? kSampleRates[t[3]] : 0;
            break;
        case 0x85:
            frame.nDataChangeType = t[1];
            frame.nDataChangeLength = t[2];
            frame.nDataChangeValue = t[3];
            break;
        case 0x88:
            m_tag88 = true;
            std::memcpy(m_tag88Bytes, t, 8);
            break;
        case 0x89:
            m_tag89 = true;
            // Shifted by one so that 0 stays free for unencrypted: a stored 0 becomes 1, the value
            // ParseAESData acts on, and values above 2 become 0.
            frame.nEncryptType = t[1] <= 2 ? t[1] + 1 : 0;
            break;
        case 0x8A:
            applyCodec(t[2], frame);
            frame.nRateNumerator = ReadLE16(t + 4);
            frame.nRateDenominator = ReadLE16(t + 6);
            break;
        case 0x8B:
            frame.nExt8BValue = t[1];
            break;
        case 0x91:
            frame.nExt91Value1 = t[1];
            frame.nExt91Value2 = t[2];
            frame.nExt91Value3 = t[3];
            break;
        case 0x92:
            frame.nEmbedFlag = static_cast<int16_t>(ReadLE16(t + 2));
            frame.nEmbedOffset = ReadLE16(t + 4);
            break;
        case 0x93:
            frame.nAlgoPresent = 1;
            frame.nAlgoMode = t[1];
            frame.nAlgoParam1 = t[2];
            frame.nAlgoParam2 = t[3];
            frame.nAlgoParam3 = t[4];
            break;
        case 0x94:
            m_tag94 = true;
            frame.nSvcLayers = t[1];
            frame.nSvcLayerFlag = t[2];
            break;
        case 0x95:
            m_tag95 = true;
            frame.nEncryptType = t[1] <= 2 ? t[1] + 1 : 0;
            frame.nEncryptOffset = t[2];
            frame.nEncryptLength = static_cast<int32_t>(ReadLE32(t + 4));
            break;
        case 0x96:
            frame.nExt96Value1 = t[1];
            frame.nExt96Value2 = t[2];
            break;
        case 0x99:
            frame.nSplitDim1 = t[1];
            frame.nSplitDim2 = t[2];
            frame.nSplitWidth = static_cast<int16_t>(ReadLE16(t + 3));
            frame.nSplitHeight = static_cast<int16_t>(ReadLE16(t + 5));
            // Counted from the start of the frame, not of the tag area: a tag at position 4 has
            // its data at 24 + 4 + 8 = 36.
            frame.nSplitDataOffset = static_cast<uint16_t>(kHeaderSize + pos + 8);
            // The cast loses nothing, because the whole tag fits in a tag area whose length comes
            // from a single byte.
            frame.nSplitDataLength = static_cast<uint16_t>(16 * t[1] * t[2]);
            break;
        case 0x9A:
            frame.nExt9AValue1 = t[1];
            frame.nExt9AValue2 = static_cast<int16_t>(ReadLE16(t + 2));
            frame.nExt9AValue3 = ReadLE16(t + 4);
            frame.nExt9AValue4 = static_cast<int16_t>(ReadLE16(t + 6));
            break;
        case 0x9B:
            frame.nAspectX = t[1];
            frame.nAspectY = t[2];
            frame.nExt9BValue3 = t[3];
            frame.nExt9BValue4 = t[4];
            break;
        case 0x9C: {
            const uint16_t n = ReadLE16(t + 4);
            frame.nExt9CValue = static_cast<uint32_t>(t[1]) | (static_cast<uint32_t>(t[2]) << 8) |
                                (static_cast<uint32_t>(t[3]) << 16);
            frame.nExt9CDataLength = n;
            // Both flags are inverted: a zero byte in the tag sets the flag to 1.
            frame.nExt9CFlag1 = t[6] == 0 ? 1 : 0;
            frame.nExt9CFlag2 = t[7] == 0 ? 1 : 0;
            frame.pExt9CData = n > 0 ? m_customData.InsertBuffer(t + 8, n) : nullptr;
            break;
        }
        default:
            // Tag 0x84 ends up here: its length is known, so it is stepped over whole without
            // setting a field.
            break;
        }
        pos += need;
    }
    // Done after the walk so that no scan mode tag, wherever it stands, can override it for these
    // two encode types.
    if (frame.nEncodeType == 1 || frame.nEncodeType == 2) {
        frame.nScanMode = 2;
    }
}

// A key picture (subtype 0) is remembered, and subtypes 1 and 2 take its format even where their
// own tags gave other values. Subtype 8 keeps its own values and is not remembered.
void CQXAVStream::FillPFrameByKeyFrameInfo(SP_FRAME_INFO& frame)
{
    if (frame.nType != SP_FRAME_TYPE_VIDEO) {
        return;
    }
    if (frame.nSubType == 0) {
        // The copy includes pointers into the window that do not outlive it; only the format
        // fields may be read from it later.
        m_keyFrame = frame;
    } else if (frame.nSubType == 1 || frame.nSubType == 2) {
        frame.nEncodeType = m_keyFrame.nEncodeType;
        frame.nMediaFlag = m_keyFrame.nMediaFlag;
        frame.nFrameRate = m_keyFrame.nFrameRate;
        frame.nWidth = m_keyFrame.nWidth;
        frame.nHeight = m_keyFrame.nHeight;
        frame.nScanMode = m_keyFrame.nScanMode;
        frame.nRateNumerator = m_keyFrame.nRateNumerator;
        frame.nRateDenominator = m_keyFrame.nRateDenominator;
    }
}

void CQXAVStream::ParseAESData(SP_FRAME_INFO& frame)
{
    if (frame.nEncryptType != 1 || !m_aes.HaveKey() || frame.pFrameBody == nullptr) {
        return;  // without a key the frame stays marked as encrypted
    }
    const uint32_t offset = frame.nEncryptOffset;
    const auto length = static_cast<uint32_t>(frame.nEncryptLength);
    // A stored length of 2^31 or more shows up as negative and is refused here. Testing the offset
    // before the subtraction keeps the unsigned difference from wrapping.
    if (frame.nEncryptLength <= 0 || offset > frame.nFrameBodyLength || length > frame.nFrameBodyLength - offset) {
        return;  // region outside the payload: left as it is
    }
    unsigned char* region = frame.pFrameBody + offset;
    std::vector<unsigned char> out(length);
    unsigned outLength = length;
    if (!m_aes.Decrypt(region, length, out.data(), &outLength)) {
        return;
    }
    if (outLength > 0) {
        std::memcpy(region, out.data(), outLength);
    }
    // The payload is clear now: nobody downstream must decrypt it again.
    // (Still marked encrypted, a consumer holding the key, as the play
    // graph's decryption does, decrypted the clear bytes and corrupted them.)
    frame.nEncryptType = 0;
}

// False means that more bytes are needed and the frame must be tried again from the same start.
// True means that frame is filled in, which includes damaged input: that is reported with
// nFrameError and a length of 4, covering just the code.
bool CQXAVStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    ClearTags();
    // A tail code met where a frame should start belongs to no frame, so its four bytes are
    // reported alone.
    if (static_cast<uint32_t>(m_lastCode) == kCodeTail) {
        frame.nFrameError = SP_FRAME_ERR_STRAY_TAIL;
        frame.nLength = 4;
        frame.pHeader = data->GetData(start, 4);
        return true;
    }
    const int avail = data->Size() - start;
    if (avail < kMinWindow) {
        return false;
    }
    const unsigned char* head = data->GetData(start, kHeaderSize);
    const uint32_t length = head != nullptr ? ReadLE32(head + 12) : 0;
    const int extLength = head != nullptr ? head[22] : 0;
    // The length must cover head, tag area and tail: with 16 tag bytes, anything below 24 + 8 + 16
    // = 48 is damage. This check also keeps the payload length computed further down from wrapping
    // below zero.
    if (head == nullptr || static_cast<int32_t>(length) <= 0 || length > kMaxFrameLength ||
        length < static_cast<uint32_t>(kHeaderSize + kTailSize + extLength)) {
        frame.nLength = 4;
        frame.nFrameError = SP_FRAME_ERR_BORDER;
        return true;
    }
    if (static_cast<uint32_t>(avail) < length) {
        return false;
    }
    // The payload is handed out as one pointer and decrypted in place, so the whole frame has to
    // be contiguous even when it straddles two input blocks.
    unsigned char* whole = data->GetData(start, static_cast<int>(length));
    if (whole == nullptr) {
        frame.nLength = 4;
        frame.nFrameError = SP_FRAME_ERR_BORDER;
        return true;
    }
    head = whole;
    ParseStdFrameHead(head, frame);
    ParseExtHead(whole + kHeaderSize, extLength, frame);
    // Saved before ParseAESData can reset nEncryptType to 0, because FrameDataVerify needs the
    // type the tags declared.
    m_sourceEncryptType = frame.nEncryptType;

    frame.nStreamType = m_tag94 ? SP_STREAM_QXAV_SVC : SP_STREAM_QXAV;
    frame.nLength = length;
    frame.pHeader = whole;
    frame.pFrameBody = whole + kHeaderSize + extLength;
    frame.nFrameBodyLength = length - static_cast<uint32_t>(kHeaderSize + kTailSize + extLength);
    frame.nFrameSeq = static_cast<int32_t>(ReadLE32(head + 8));
    frame.nTimeStamp = ReadLE16(head + 20);
    const SP_TIME t = CSPConvert::DateTimeToSPTime(ReadLE32(head + 16));
    frame.nYear = t.year;
    frame.nMonth = t.month;
    frame.nDay = t.day;
    frame.nHour = t.hour;
    frame.nMinute = t.minute;
    frame.nSecond = t.second;
    frame.nMilliSecond = 0;

    FillPFrameByKeyFrameInfo(frame);
    // Tag 0x89 carries no region length, so the whole payload counts as encrypted.
    if (m_tag89) {
        frame.nEncryptLength = static_cast<int32_t>(frame.nFrameBodyLength);
    }
    // Only a region described by tag 0x95 is decrypted here; a frame with just tag 0x89 goes out
    // still marked as encrypted.
    if (m_tag95 && frame.nEncryptType == 1 && frame.nEncryptLength != 0) {
        ParseAESData(frame);
    }
    return true;
}

int CQXAVStream::FrameDataVerify(SP_FRAME_INFO& frame)
{
    // The checksum is skipped for a frame declared encrypted, even when its payload has been
    // decrypted by now.
    if (!m_tag88 || m_sourceEncryptType != 0) {
        return 0;
    }
    // Bytes 1 to 4 of the tag hold the expected value, and byte 7 picks the sum, XOR or CRC-32.
    const uint32_t expected = ReadLE32(m_tag88Bytes + 1);
    const int len = static_cast<int>(frame.nFrameBodyLength);
    uint32_t value;
    switch (m_tag88Bytes[7]) {
    case 0: value = CSPVerify::GetSum32(frame.pFrameBody, len); break;
    case 1: value = CSPVerify::GetXor32(frame.pFrameBody, len); break;
    case 2: value = CSPVerify::GetCRC32(frame.pFrameBody, len); break;
    // An unknown kind counts as 0, so the frame passes only if the tag holds 0 as well.
    default: value = 0; break;
    }
    return value == expected ? 0 : SP_FRAME_ERR_DATA_SUM;
}

// Reports a gap in the video sequence first, then tests the frame from the outside in and stops at
// the first error. Each later test needs the earlier ones, since tail, checksum and payload
// positions all rest on the length.
void CQXAVStream::FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (frame.nType == SP_FRAME_TYPE_VIDEO) {
        const int seq = frame.nFrameSeq;
        if (m_lastVideoSeq == -1) {
            m_lastVideoSeq = seq;
        } else if (seq == m_lastVideoSeq + 1) {
            // The next number and a repeated one pass silently; any other, a step backwards
            // included, counts as a gap.
            m_lastVideoSeq = seq;
        } else if (seq != m_lastVideoSeq) {
            m_lastVideoSeq = seq;
            SP_FRAME_INFO notice;
            std::memset(&notice, 0, sizeof(notice));
            notice.nType = SP_FRAME_TYPE_VIDEO;
            // One notice stands for the whole gap and carries the last missing number: after 10, a
            // frame numbered 14 gives a notice with 13.
            notice.nFrameSeq = seq - 1;
            notice.nFrameError = SP_FRAME_ERR_LOST;
            DoCallBack(&notice);
        }
    }
    const unsigned char* head = data->GetData(start, kHeaderSize);
    if (head == nullptr || frame.pHeader == nullptr) {
        return;
    }
    const uint32_t length = frame.nLength;
    const unsigned char* tail = frame.pHeader + length - kTailSize;
    if (ReadBE32(tail) != kCodeTail) {
        // The length cannot be trusted: skip only the code bytes, so that no
        // frame inside the claimed range is lost.
        frame.nFrameError = SP_FRAME_ERR_BORDER;
        frame.nLength = 4;
        return;
    }
    // Byte 23 is the sum of the 23 bytes before it. From here on an error leaves nLength alone, as
    // the tail was found where the length put it.
    if (CSPVerify::GetSum8(frame.pHeader, 23) != frame.pHeader[23]) {
        frame.nFrameError = SP_FRAME_ERR_HEAD_SUM;
        return;
    }
    // The tail repeats the frame length behind its code.
    if (ReadLE32(tail + 4) != length) {
        frame.nFrameError = SP_FRAME_ERR_TAIL_LENGTH;
        return;
    }
    const int check = FrameDataVerify(frame);
    if (check != 0) {
        frame.nFrameError = check;
        return;
    }
    // The raw byte is tested because ParseStdFrameHead may have mapped it to another subtype; an
    // unknown magic leaves that subtype in place.
    if (frame.pHeader[5] == 6) {
        // Embedded picture: 12-byte header (magic, CRC-32, length N).
        if (frame.nFrameBodyLength < 12) {
            frame.nFrameError = SP_FRAME_ERR_PICTURE;
            return;
        }
        const unsigned char* pic = frame.pFrameBody;
        if (std::memcmp(pic, "BMP ", 4) == 0) {
            frame.nSubType = 6;
        } else if (std::memcmp(pic, "TEXT", 4) == 0) {
            frame.nSubType = 4;
        } else if (std::memcmp(pic, "JPEG", 4) == 0) {
            frame.nSubType = 5;
        }
        const uint32_t crc = ReadLE32(pic + 4);
        const uint32_t n = ReadLE32(pic + 8);
        // The declared length must equal this room exactly. That comparison comes first below, so
        // the tail read and the CRC run only on a length that stays inside the frame.
        const uint32_t room = frame.nFrameBodyLength - 12;
        frame.pFrameBody += 12;
        // The picture ends right before the tail, which lies in the frame.
        const bool sound = n == room && ReadBE32(frame.pFrameBody + n) == kCodeTail &&
                           CSPVerify::GetCRC32(frame.pFrameBody, static_cast<int>(n)) == crc;
        // A wrong length is cut to the room: with 88 bytes behind the picture header, a declared
        // 100 becomes 88, so the payload handed out never reaches past the frame.
        frame.nFrameBodyLength = n <= room ? n : room;
        if (!sound) {
            frame.nFrameError = SP_FRAME_ERR_PICTURE;
        }
    }
}

}  // namespace Talvo::StreamParser
