/*
 * Takes video and audio frames out of AVI data that arrives piece by piece. ParseData first lets
 * PreParse find the header list, or movie chunks without a header, and only then hands the window
 * to the base parser. CheckFrameID notes the kind of the chunk it accepts and BuildFrame relies on
 * that note, so the two belong together in this order. BuildFrame fills the frame from the
 * header's stream lists or, without a header, from the picture data itself; DoCallBack drops empty
 * video chunks and rewrites length-prefixed pictures before passing them on. Once the idx1 index
 * is met, m_indexReached ends parsing for good.
 */
#include "media/streamparser/AVIStream.h"

#include <cstring>
#include <new>

#include "media/streamparser/AviFile.h"
#include "media/streamparser/CodecTags.h"
#include "media/streamparser/SPUtils.h"

namespace Talvo::StreamParser {

namespace {

// Puts the first character in the top byte, so 'idx1' is 0x69647831, the same order as ReadBE32
// and the rolling code in PreParse give. The casts through unsigned char keep a negative char from
// spreading its sign bits.
constexpr uint32_t fourcc(char a, char b, char c, char d)
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(c)) << 8) | static_cast<unsigned char>(d);
}

bool isDigit(uint32_t c)
{
    return c >= '0' && c <= '9';
}

// A movie chunk code: two digits (the stream number), then dc, db or wb.
int chunkKind(uint32_t code)
{
    // For example, "00dc" is 0x30306463: both leading bytes are digits and the tail 0x6463 makes
    // it kind 1, video. "01wb" ends in 0x7762 and is kind 2, audio. The stream number itself is
    // not used.
    if (!isDigit(code >> 24) || !isDigit((code >> 16) & 0xFF)) {
        return 0;
    }
    const uint32_t tail = code & 0xFFFFu;
    if (tail == 0x6463u || tail == 0x6462u) {  // "dc", "db"
        return 1;
    }
    if (tail == 0x7762u) {  // "wb"
        return 2;
    }
    return 0;
}

constexpr uint32_t kIdx1 = fourcc('i', 'd', 'x', '1');
constexpr uint32_t kList = fourcc('L', 'I', 'S', 'T');
constexpr uint32_t kRiff = fourcc('R', 'I', 'F', 'F');
constexpr uint32_t kHdrl = fourcc('h', 'd', 'r', 'l');

// Serves twice: as the largest list PreParse takes for a header, and as the window size up to
// which ParseData goes on waiting for one.
constexpr int kMaxHeaderWait = 4 * 1024 * 1024;

}  // namespace

CAVIStream::CAVIStream() = default;
CAVIStream::~CAVIStream() = default;

namespace {

// The four-character code of `length` bytes (0 for none or fewer than 4).
uint32_t fourCharacterCode(const char* code, int length)
{
    // The bytes are copied in the machine's own order, so on a little-endian machine the result
    // must not be compared with fourcc() values, which have the first character on top.
    uint32_t c = 0;
    if (code != nullptr && length >= 4) {
        std::memcpy(&c, code, 4);
    }
    return c;
}

}  // namespace

int CAVIStream::GetVideoEncodeType(const char* code, int length)
{
    const uint32_t c = fourCharacterCode(code, length);
    return c != 0 ? AviVideoEncodeTypeOfCode(c) : 0;
}

int CAVIStream::GetAudioEncodeType(const char* code, int length)
{
    const uint32_t c = fourCharacterCode(code, length);
    return c != 0 ? AudioEncodeTypeOfCode(c) : 0;
}

int CAVIStream::ParseInfoLists(const unsigned char* d, int n, AVI_INFOLIST* lists, int max)
{
    // Walks the chunks after the main header and reads each strl list into a slot by kind: 1 for
    // video, 2 for audio; slot 0 is never written. A second list of the same kind replaces the
    // first but still adds to the returned count.
    int filled = 0;
    int pos = 0;
    while (pos + 12 <= n) {
        const uint32_t id = ReadBE32(d + pos);
        const uint32_t size = ReadLE32(d + pos + 4);
        // Computed in 64 bits because size comes from the data and could overflow an int.
        const int64_t end = static_cast<int64_t>(pos) + 8 + size;
        if (id == kList && ReadBE32(d + pos + 8) == fourcc('s', 't', 'r', 'l')) {
            AVI_INFOLIST e{};
            bool video = false;
            bool audio = false;
            int q = pos + 12;
            // A list that is cut short by the end of the data is still read as far as it goes.
            const int listEnd = end < n ? static_cast<int>(end) : n;
            while (q + 8 <= listEnd) {
                const uint32_t cid = ReadBE32(d + q);
                const uint32_t csize = ReadLE32(d + q + 4);
                const unsigned char* c = d + q + 8;
                const int64_t avail = static_cast<int64_t>(listEnd) - (q + 8);
                // 48 bytes reach just past the last field read, sampleSize at 44. Both the stated
                // size and the bytes at hand must cover it.
                if (cid == fourcc('s', 't', 'r', 'h') && avail >= 48 && csize >= 48) {
                    std::memcpy(e.fccType, c, 4);
                    std::memcpy(e.fccHandler, c + 4, 4);
                    e.scale = ReadLE32(c + 20);
                    e.rate = ReadLE32(c + 24);
                    e.sampleSize = ReadLE32(c + 44);
                    video = std::memcmp(c, "vids", 4) == 0;
                    audio = std::memcmp(c, "auds", 4) == 0;
                } else if (cid == fourcc('s', 't', 'r', 'f')) {
                    if (video && avail >= 20 && csize >= 20) {
                        // Offset 16 of a bitmap header is its compression code; the audio branch
                        // reads the fields of a wave format header instead.
                        e.compression = ReadBE32(c + 16);
                    } else if (audio && avail >= 16 && csize >= 16) {
                        e.formatTag = ReadLE16(c);
                        e.channels = ReadLE16(c + 2);
                        e.samplesPerSec = ReadLE32(c + 4);
                        e.bitsPerSample = ReadLE16(c + 14);
                    }
                }
                // Chunks start on even offsets, so an odd size is followed by a pad byte. The cap
                // keeps q from overflowing on a huge stated size; the loop ends then anyway,
                // unless the data really is that long.
                q += 8 + static_cast<int>(csize > 0x7FFFFFF ? 0x7FFFFFF : csize) + static_cast<int>(csize & 1);
            }
            const int slot = video ? 1 : audio ? 2 : 0;
            if (slot < max && (video || audio)) {
                lists[slot] = e;
                ++filled;
            }
        }
        if (end > n) {
            break;
        }
        // end is at most n here, so it fits an int again.
        pos = static_cast<int>(end) + static_cast<int>(size & 1);
    }
    return filled;
}

void CAVIStream::ParseAVIInfoSection(const unsigned char* list, int n)
{
    // Leaves m_headerRead false, and BuildFrame then treats the chunks as raw data.
    if (n < 76) {
        return;
    }
    // Offset 20 is behind LIST, its size, hdrl, avih and its size, 4 bytes each. The avih body
    // takes 56 bytes, so the stream lists start at 76.
    std::memcpy(m_mainHeader, list + 20, sizeof(m_mainHeader));
    ParseInfoLists(list + 76, n - 76, m_lists, 3);
    m_videoEncodeType = GetVideoEncodeType(m_lists[1].fccHandler, 4);
    uint32_t audioHandler = 0;
    std::memcpy(&audioHandler, m_lists[2].fccHandler, 4);
    m_audioEncodeType = AviAudioEncodeType(m_lists[2].formatTag, audioHandler);
    AVI_HEADER_INFO info;
    // True when the header holds a usable configuration for length-prefixed units. Sub-types are
    // then worked out in DoCallBack, after the picture has been put into start-code form, and not
    // in BuildFrame.
    m_unitsPrefixed = n > 12 && ParseAviHeaderList(list + 12, static_cast<size_t>(n - 12), info) &&
                      ReadAviUnitConfig(m_videoEncodeType, info.video.extra, m_units);
    m_headerRead = true;
}

int CAVIStream::PreParse(CLogicData* data)
{
    // Returns 0 when nothing useful is in the window, 1 when parsing can begin, and 2 when a
    // header has been seen but is not complete yet. The scan goes byte by byte, so the data need
    // not start at a chunk.
    const int size = data->Size();
    // All ones until four real bytes have been shifted in, so no code can match early.
    uint32_t code = 0xFFFFFFFFu;
    for (int i = 0; i < size; ++i) {
        code = (code << 8) | data->GetByte(i);
        const int pos = i - 3;
        if (pos < 0) {
            continue;
        }
        int list = -1;
        if (code == kList) {
            if (pos + 12 > size) {
                return 2;
            }
            const uint32_t type = (static_cast<uint32_t>(data->GetByte(pos + 8)) << 24) |
                                  (static_cast<uint32_t>(data->GetByte(pos + 9)) << 16) |
                                  (static_cast<uint32_t>(data->GetByte(pos + 10)) << 8) | data->GetByte(pos + 11);
            if (type == kHdrl) {
                list = pos;
            }
        } else if (code == kRiff) {
            if (pos + 24 > size) {
                return 2;
            }
            // RIFF, its size and the form type take 12 bytes, after which the first list is
            // expected. The 24 bytes asked for above include that list's own 12-byte head.
            list = pos + 12;
        } else if (chunkKind(code) != 0) {
            m_preParsed = true;  // movie data without a header: raw mode
            // No 'movi' will come by to open the movie part, so CheckFrameID must take chunks from
            // the start.
            m_inMovie = true;
            return 1;
        }
        if (list < 0) {
            continue;
        }
        const uint32_t listSize = static_cast<uint32_t>(data->GetByte(list + 4)) |
                                  (static_cast<uint32_t>(data->GetByte(list + 5)) << 8) |
                                  (static_cast<uint32_t>(data->GetByte(list + 6)) << 16) |
                                  (static_cast<uint32_t>(data->GetByte(list + 7)) << 24);
        if (listSize > static_cast<uint32_t>(kMaxHeaderWait)) {
            continue;  // no header is that large
        }
        if (static_cast<int64_t>(list) + 8 + listSize > size) {
            return 2;
        }
        // Asks for the list as one continuous block, head included. If that fails, the header is
        // skipped and not tried again, as m_preParsed is set either way.
        unsigned char* p = data->GetData(list, static_cast<int>(listSize) + 8);
        if (p != nullptr) {
            ParseAVIInfoSection(p, static_cast<int>(listSize) + 8);
        }
        m_preParsed = true;
        return 1;
    }
    return 0;
}

int CAVIStream::ParseData(CLogicData* data, IFrameCallBack* callback)
{
    if (data == nullptr || callback == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    if (m_indexReached) {
        return SP_OK;
    }
    // Frees the converted pictures of the previous call, so a frame pointer that DoCallBack took
    // from m_delivered holds only until the next ParseData.
    m_delivered.Clear();
    if (!m_preParsed) {
        const int r = PreParse(data);
        if (r == 2 && data->Size() <= kMaxHeaderWait) {
            // The header list is still arriving: the window waits for it.
            return data->SetCurParseIndex(0);
        }
        // Reached with nothing recognised, or with a header still incomplete past 4 MiB. The base
        // parser does not see the data in either case.
        if (r != 1) {
            return SP_OK;
        }
    }
    CStreamParseBase::ParseData(data, callback);
    return SP_OK;
}

bool CAVIStream::CheckFrameID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    if (m_indexReached) {
        return false;
    }
    if (!m_inMovie) {
        // Chunk codes inside the header (index descriptions) are no chunks.
        m_inMovie = c == fourcc('m', 'o', 'v', 'i');
        return false;
    }
    if (c == kIdx1) {
        // Index entries repeat the chunk codes, so reading on past idx1 would find frames that are
        // not there. Nothing in this class clears the flag again.
        m_indexReached = true;
        return false;
    }
    m_chunkKind = chunkKind(c);
    return m_chunkKind != 0;
}

bool CAVIStream::IsBorderID(int code)
{
    const auto c = static_cast<uint32_t>(code);
    // Besides the start of another chunk, the index also ends the one before it.
    if (c == kIdx1) {
        m_indexReached = true;
        return true;
    }
    return chunkKind(c) != 0;
}

bool CAVIStream::BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    if (m_indexReached) {
        return false;
    }
    const int size = data->Size();
    if (size - start < 8) {
        return false;
    }
    const uint32_t s = static_cast<uint32_t>(data->GetByte(start + 4)) |
                       (static_cast<uint32_t>(data->GetByte(start + 5)) << 8) |
                       (static_cast<uint32_t>(data->GetByte(start + 6)) << 16) |
                       (static_cast<uint32_t>(data->GetByte(start + 7)) << 24);
    // 8 bytes of head, s of data, 1 possible pad byte and 4 for the next code make s + 13, exactly
    // what FrameVerify reads. A chunk with less behind it is not built yet. The upper limit keeps
    // s + 8 within an int.
    if (s > 0x7FFFFFF0u || static_cast<int64_t>(size) - start < static_cast<int64_t>(s) + 13) {
        return false;
    }
    unsigned char* p = data->GetData(start, static_cast<int>(s) + 8);
    if (p == nullptr) {
        return false;
    }
    frame.nType = m_chunkKind;
    frame.nStreamType = SP_STREAM_AVI;
    frame.nScanMode = 2;
    frame.pHeader = p;
    frame.nLength = s + 8;
    frame.pFrameBody = p + 8;
    frame.nFrameBodyLength = s;
    // Without stream lists there is no rate, size or codec to copy, so the picture data has to
    // supply them.
    if (!m_headerRead) {
        ParseRawData(frame);
        return true;
    }
    const AVI_INFOLIST& list = m_lists[m_chunkKind == 1 ? 1 : 2];
    if (list.scale != 0) {
        // Whole frames per second only: 30000 / 1001 becomes 29.
        frame.nFrameRate = static_cast<int32_t>(list.rate / list.scale);
    }
    if (m_chunkKind == 1 && list.scale != 0) {
        // Empty chunks between the pictures (a stream copy into a finer time
        // base: 1/60 with one after every picture of 30 per second): the
        // pictures' rate is the chunks' times the share of chunks that hold
        // a picture, as the index has it. The share is that of the chunks
        // streamed so far; the first picture looks at the chunks after it.
        // (Given the chunks' rate, a play streamed before its index was
        // complete went at twice its pace.)
        if (s > 0) {
            // With chunks at 60 per second and an empty one after every picture, the first picture
            // finds one empty chunk ahead and gets 1 of 2, or 30 per second. At the next picture
            // the counters stand at 1 picture and 2 chunks, the same share. The current chunk is
            // counted only afterwards.
            uint64_t chunks = m_videoChunksSeen;
            uint64_t pictures = m_picturesSeen;
            if (pictures == 0) {
                pictures = 1;
                // Empty chunks that came before the first picture are left out of the share. The s
                // & 1 steps over the pad byte to the next chunk's head.
                chunks = 1 + EmptyChunksAfter(data, start + 8 + static_cast<int>(s) + static_cast<int>(s & 1));
            }
            SetAviPictureRate(list.rate, list.scale, pictures, chunks, frame);
            ++m_picturesSeen;
        }
        ++m_videoChunksSeen;
    }
    if (m_chunkKind == 1) {
        // Offsets 32 and 36 of the main header are the picture's width and height.
        frame.nWidth = static_cast<int32_t>(ReadLE32(m_mainHeader + 32));
        frame.nHeight = static_cast<int32_t>(ReadLE32(m_mainHeader + 36));
        frame.nEncodeType = m_videoEncodeType;
        // An empty chunk is passed over (DoCallBack): the pictures' numbers go on without it.
        frame.nFrameSeq = s > 0 ? m_videoCounter++ : 0;
        // -2 stands for "not decided yet". Setting the kind before the parser is made means this
        // is tried once, even when the codec has no parser here or the allocation fails.
        if (m_parser == nullptr && m_parserKind == -2) {
            m_parserKind = m_videoEncodeType;
            if (m_videoEncodeType == 2) {
                m_parser.reset(new (std::nothrow) CH264ESParser());
            } else if (m_videoEncodeType == 1) {
                m_parser.reset(new (std::nothrow) CMPEG4ESParser());
            }
        }
        if (m_parser != nullptr && s > 0 && !m_unitsPrefixed) {
            if (m_videoEncodeType == 1) {
                frame.nSubType = m_parser->GetFrameSubType(frame.pFrameBody, s);
            } else {
                // Parses into a copy, so that only the sub-type is taken over and the size and
                // rate from the header stay as set above.
                SP_FRAME_INFO probe = frame;
                m_parser->Parse(frame.pFrameBody, s, probe);
                frame.nSubType = probe.nSubType;
            }
        }
    } else {
        frame.nEncodeType = m_audioEncodeType;
        frame.nSamplesPerSec = static_cast<int32_t>(m_lists[2].samplesPerSec);
        frame.nChannels = m_lists[2].channels;
        frame.nBitsPerSample = AviAudioBitsPerSample(m_lists[2].sampleSize);
        frame.nFrameSeq = m_audioCounter++;
    }
    return true;
}

int CAVIStream::DoCallBack(SP_FRAME_INFO* frame)
{
    if (frame->nType == SP_FRAME_TYPE_VIDEO && frame->nFrameBodyLength == 0) {
        // An empty chunk stores no picture: the one before stays on for its
        // time. Its place in the stream's clock is kept (the count of video
        // chunks went on), but it is no frame. (Handed on, it was a key
        // frame without bytes.)
        return 0;
    }
    if (frame->nType == SP_FRAME_TYPE_VIDEO && m_unitsPrefixed && frame->pFrameBody != nullptr) {
        const bool hevc = m_videoEncodeType == SP_ENCODE_VIDEO_H265;
        // The first pass leaves the parameter sets out, because whether they are needed is known
        // only after the sub-type has been read from the converted picture.
        AviPictureToAnnexB(m_units, hevc, frame->pFrameBody, frame->nFrameBodyLength, false, m_annexB);
        // A key picture gets the parameter sets in front; then the sub-type
        // is read as from a picture in start-code form.
        int subType = 0;
        if (m_parser != nullptr && !m_annexB.empty()) {
            subType = m_parser->GetFrameSubType(m_annexB.data(), static_cast<int>(m_annexB.size()));
        }
        // The second test catches pictures that refresh the stream though the parser gave them
        // another sub-type; they too become sub-type 0 and are converted again with the parameter
        // sets.
        if (subType == 0 || AviPictureRefreshes(m_units, hevc, frame->pFrameBody, frame->nFrameBodyLength)) {
            subType = 0;
            AviPictureToAnnexB(m_units, hevc, frame->pFrameBody, frame->nFrameBodyLength, true, m_annexB);
        }
        if (m_parser != nullptr && !m_annexB.empty()) {
            SP_FRAME_INFO probe = *frame;
            probe.nSubType = subType;
            m_parser->Parse(m_annexB.data(), static_cast<int>(m_annexB.size()), probe);
            // A negative value means that Parse found no sub-type, so the one from before is kept.
            if (probe.nSubType >= 0) {
                subType = probe.nSubType;
            }
        }
        frame->nSubType = subType;
        // m_annexB is overwritten by the next picture, so the frame gets its own copy, which stays
        // until ParseData clears m_delivered.
        unsigned char* copy = m_delivered.InsertBuffer(m_annexB.data(), static_cast<unsigned>(m_annexB.size()));
        if (copy == nullptr) {
            return SP_ERR_MEMORY;
        }
        // The converted picture has no chunk head, so header and body are the same. From here on
        // nLength no longer tells where the next chunk starts in the window.
        frame->pHeader = frame->pFrameBody = copy;
        frame->nLength = frame->nFrameBodyLength = static_cast<uint32_t>(m_annexB.size());
    }
    return CStreamParseBase::DoCallBack(frame);
}

void CAVIStream::ParseRawData(SP_FRAME_INFO& frame)
{
    if (frame.nType == SP_FRAME_TYPE_AUDIO) {
        // Raw audio chunks say nothing about their format, so 16-bit mono at 8 kHz is assumed.
        frame.nEncodeType = SP_ENCODE_AUDIO_PCM16;
        frame.nSamplesPerSec = 8000;
        frame.nBitsPerSample = 16;
        frame.nChannels = 1;
        frame.nFrameSeq = m_audioCounter++;
        return;
    }
    if (m_parserKind == -2 && frame.nFrameBodyLength > 0) {
        // GetESType numbers the codecs its own way, 1 for H.264 and 0 for MPEG-4, while the header
        // path in BuildFrame stores 2 and 1 in the same member. Only -2 means the same in both.
        m_parserKind = CESParser::GetESType(frame.pFrameBody, static_cast<int>(frame.nFrameBodyLength));
        if (m_parserKind == 1) {
            m_parser.reset(new (std::nothrow) CH264ESParser());
        } else if (m_parserKind == 0) {
            m_parser.reset(new (std::nothrow) CMPEG4ESParser());
        } else {
            m_parserKind = -2;  // tried again with the next picture
        }
    }
    frame.nFrameSeq = m_videoCounter++;
    if (m_parser == nullptr) {
        return;
    }
    frame.nEncodeType = m_parser->GetEncodeType();
    // Read separately because Parse's own answer is not used for MPEG-4, nor when it comes back
    // negative.
    const int subType = m_parser->GetFrameSubType(frame.pFrameBody, frame.nFrameBodyLength);
    m_parser->Parse(frame.pFrameBody, frame.nFrameBodyLength, frame);
    if (frame.nEncodeType == SP_ENCODE_VIDEO_MPEG4 || frame.nSubType < 0) {
        frame.nSubType = subType;
    }
    frame.nScanMode = 2;
    if (frame.nSubType == 0) {
        // Later pictures take their size, rate and codec from this copy. Its data pointers must
        // not be followed, as they point to the window of an earlier chunk.
        m_keyFrame = frame;
    } else {
        frame.nEncodeType = m_keyFrame.nEncodeType != 0 ? m_keyFrame.nEncodeType : frame.nEncodeType;
        frame.nMediaFlag = m_keyFrame.nMediaFlag;
        frame.nFrameRate = m_keyFrame.nFrameRate;
        frame.nWidth = m_keyFrame.nWidth;
        frame.nHeight = m_keyFrame.nHeight;
        frame.nScanMode = m_keyFrame.nScanMode;
    }
}

int CAVIStream::EmptyChunksAfter(CLogicData* data, int at)
{
    // Up to the next video chunk that holds a picture, within the bytes at
    // hand; none when that chunk is not at hand.
    constexpr int kLookAhead = 16;  // chunks
    int empty = 0;
    // Audio chunks are stepped over but count towards the 16. For example, audio, empty video,
    // then video with data gives 1. Only the head of that last chunk has to be at hand, not its
    // data.
    for (int n = 0; n < kLookAhead && at >= 0 && static_cast<int64_t>(at) + 8 <= data->Size(); ++n) {
        const uint32_t code = (static_cast<uint32_t>(data->GetByte(at)) << 24) |
                              (static_cast<uint32_t>(data->GetByte(at + 1)) << 16) |
                              (static_cast<uint32_t>(data->GetByte(at + 2)) << 8) | data->GetByte(at + 3);
        const uint32_t size = static_cast<uint32_t>(data->GetByte(at + 4)) |
                              (static_cast<uint32_t>(data->GetByte(at + 5)) << 8) |
                              (static_cast<uint32_t>(data->GetByte(at + 6)) << 16) |
                              (static_cast<uint32_t>(data->GetByte(at + 7)) << 24);
        const int kind = chunkKind(code);
        if (kind == 0 || size > 0x7FFFFFF0u) {
            // An unknown code or an impossible size makes the count so far unreliable, so no empty
            // chunks are reported and the rate stays that of the chunks.
            return 0;
        }
        if (kind == 1) {
            if (size > 0) {
                return empty;
            }
            ++empty;
        }
        const int64_t next = static_cast<int64_t>(at) + 8 + size + (size & 1);
        if (next > data->Size()) {
            return 0;
        }
        at = static_cast<int>(next);
    }
    return 0;
}

void CAVIStream::FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame)
{
    // Relies on nLength as BuildFrame set it, chunk head plus data; the length DoCallBack puts in
    // for a converted picture would point elsewhere.
    const int at = start + static_cast<int>(frame.nLength);
    // Tries the spot right behind the data and then one byte on, whatever the size, so odd chunks
    // are accepted with or without their pad byte. With 5 data bytes, the next code may stand at
    // start + 13 or start + 14.
    for (int pad = 0; pad <= 1; ++pad) {
        const int p = at + pad;
        const uint32_t code = (static_cast<uint32_t>(data->GetByte(p)) << 24) |
                              (static_cast<uint32_t>(data->GetByte(p + 1)) << 16) |
                              (static_cast<uint32_t>(data->GetByte(p + 2)) << 8) | data->GetByte(p + 3);
        if (code == kIdx1 || chunkKind(code) != 0) {
            if (code == kIdx1) {
                m_indexReached = true;
            }
            return;
        }
    }
    // Neither spot holds a chunk code or the index, so the stated size is doubtful. The frame is
    // only marked here, not dropped.
    frame.nFrameError = SP_FRAME_ERR_BORDER;
}

}  // namespace Talvo::StreamParser
