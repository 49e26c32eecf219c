/*
 * Turns a RIFF "AVI " file into a list of stored frames and reads any of them back on request.
 * ParseFile walks the top-level chunks once to find the header list, the movi list and idx1, sets
 * up the stream types from the headers, then hands over to walkIndex or walkMovi. Both name a
 * chunk's stream through chunkKind and pass it to report, which times it, stores its place and
 * calls the callback. walkIndex falls back to walkMovi when an entry does not match the file. The
 * stream numbers, the unit configuration and the running chunk counts are shared members, so the
 * headers must be read before any chunk is reported.
 */
#include "media/streamparser/AviFile.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

#include "media/streamparser/CodecTags.h"
#include "media/streamparser/ESParser.h"

namespace Talvo::StreamParser {

namespace {


// Bounds the memory taken for the header list, whose size field comes from the file. A longer list
// is cut here and parsed up to its last whole chunk.
constexpr unsigned kHeaderLimit = 16u * 1024 * 1024;
constexpr unsigned kIndexBatch = 4096;  // idx1 entries read at once


// Reads one stream's list. strh has to come before strf, because the type it gives decides whether
// the format is read as a bitmap header or as a wave format; a strf met first is passed over.
void parseStrl(const unsigned char* data, size_t length, int number, AVI_HEADER_INFO& info)
{
    size_t pos = 0;
    uint32_t type = 0;
    AVI_STREAM_INFO s;
    s.present = true;
    s.number = number;
    while (pos + 8 <= length) {
        const uint32_t id = ReadLE32(data + pos);
        const uint32_t size = ReadLE32(data + pos + 4);
        const unsigned char* p = data + pos + 8;
        // The loop condition keeps this subtraction from going below zero, and comparing this way
        // avoids the overflow that adding a large size to pos could cause. A chunk that runs past
        // the end stops the walk, but what was read before it is kept.
        if (size > length - pos - 8) {
            break;
        }
        if (id == FourCC("strh") && size >= 48) {
            type = ReadLE32(p);
            s.handler = ReadLE32(p + 4);
            s.scale = ReadLE32(p + 20);
            s.rate = ReadLE32(p + 24);
            s.sampleSize = ReadLE32(p + 44);
        } else if (id == FourCC("strf")) {
            if (type == FourCC("vids") && size >= 20) {
                s.compression = ReadLE32(p + 16);
                constexpr uint32_t kBitmapHeader = 40;
                // What lies beyond the 40 bytes is kept as extra, where ReadAviUnitConfig later
                // looks for an avcC or hvcC record.
                if (size > kBitmapHeader) {
                    s.extra.assign(p + kBitmapHeader, p + size);
                }
            } else if (type == FourCC("auds") && size >= 8) {
                s.formatTag = ReadLE16(p);
                s.channels = ReadLE16(p + 2);
                s.samplesPerSec = ReadLE32(p + 4);
            }
        }
        // RIFF chunks are padded to an even length that the size leaves out: a size of 5 moves on
        // by 8 + 5 + 1 = 14 bytes.
        pos += 8 + size + (size & 1);
    }
    // The first stream of each kind is indexed.
    if (type == FourCC("vids") && !info.video.present) {
        info.video = s;
    } else if (type == FourCC("auds") && !info.audio.present) {
        info.audio = s;
    }
}

}  // namespace

// Clears info first, so nothing of an earlier list remains. The result tells only whether avih was
// found; the streams found are filled in either way.
bool ParseAviHeaderList(const unsigned char* data, size_t length, AVI_HEADER_INFO& info)
{
    info = AVI_HEADER_INFO();
    bool main = false;
    int streams = 0;
    size_t pos = 0;
    while (pos + 8 <= length) {
        const uint32_t id = ReadLE32(data + pos);
        const uint32_t size = ReadLE32(data + pos + 4);
        if (size > length - pos - 8) {
            break;
        }
        const unsigned char* p = data + pos + 8;
        if (id == FourCC("avih") && size >= 40) {
            info.flags = ReadLE32(p + 12);
            info.width = ReadLE32(p + 32);
            info.height = ReadLE32(p + 36);
            main = true;
        } else if (id == FourCC("LIST") && size >= 4 && ReadLE32(p) == FourCC("strl")) {
            // The number goes up for every strl list, whatever its kind, because chunk ids count
            // all streams. With video, text and sound in that order the sound is stream 2 and its
            // chunks are "02wb".
            parseStrl(p + 4, size - 4, streams++, info);
        }
        pos += 8 + size + (size & 1);
    }
    return main;
}

int32_t AviChunkTime(uint32_t scale, uint32_t rate, uint32_t sampleSize, uint64_t chunksBefore, uint64_t bytesBefore)
{
    if (rate == 0) {
        return 0;
    }
    // With a sample size the clock runs in samples, otherwise in chunks. Sound of 4 bytes a sample
    // at scale 1 and rate 44100 is at 176400 / 4 = 44100 units after 176400 bytes, which is 1000
    // ms.
    const uint64_t units = sampleSize != 0 ? bytesBefore / sampleSize : chunksBefore;
    // Multiplies in 64 bits before dividing, so the fraction is lost once at the end and does not
    // add up from chunk to chunk: 30 chunks at 30000/1001 give 30 * 1001 * 1000 / 30000 = 1001 ms.
    return static_cast<int32_t>(units * scale * 1000 / rate);
}

void SetAviPictureRate(uint64_t rate, uint64_t scale, uint64_t pictures, uint64_t chunks, SP_FRAME_INFO& frame)
{
    uint64_t num = rate * pictures;
    uint64_t den = scale * chunks;
    // Without a scale or chunks there is no rate; the frame keeps what the caller put there.
    if (den == 0) {
        return;
    }
    frame.nFrameRate = static_cast<int32_t>(num / den);
    // The whole rate alone played 29.97 pictures a second at 29 (a minute
    // of pictures took 62 s) and measured an hour's file as 3,720 s: the
    // fraction goes with it.
    const uint64_t common = std::gcd(num, den);
    num /= common;
    den /= common;
    // A whole rate needs no fraction. For 30000/1001 the whole part is 29 and the fraction is
    // stored as it is; 2997000/100000 reduces by 1000 to 2997/100 and then fits. Parts that still
    // exceed 16 bits leave just the whole rate.
    if (den > 1 && num <= UINT16_MAX && den <= UINT16_MAX) {
        frame.nRateNumerator = static_cast<uint16_t>(num);
        frame.nRateDenominator = static_cast<uint16_t>(den);
    }
}

bool ReadAviUnitConfig(int encodeType, const std::vector<unsigned char>& extra, CodecConfig& config)
{
    // A record begins with its version, 1; parameter sets in start-code
    // form begin with a zero.
    if (extra.empty() || extra[0] != 1) {
        return false;
    }
    if (encodeType == SP_ENCODE_VIDEO_H264) {
        return ParseAvcC(extra.data(), extra.size(), config);
    }
    if (encodeType == SP_ENCODE_VIDEO_H265) {
        return ParseHvcC(extra.data(), extra.size(), config);
    }
    return false;
}

// Unit types 33 (H.265) and 7 (H.264) are sequence parameter sets; a picture that has one is taken
// to bring its own sets. out is cleared before body is read, so body must not point into out.
void AviPictureToAnnexB(const CodecConfig& config, bool hevc, const unsigned char* body, size_t length, bool withSets,
                        std::vector<unsigned char>& out)
{
    out.clear();
    if (withSets && !HasUnitType(body, length, config.lengthSize, hevc, {hevc ? 33 : 7})) {
        out.insert(out.end(), config.parameterSets.begin(), config.parameterSets.end());
    }
    AppendAnnexB(body, length, config.lengthSize, out);
}

// Looks at the unit types alone: 16 to 21 are the BLA, IDR and CRA pictures of H.265, and 5 is the
// IDR slice of H.264.
bool AviPictureRefreshes(const CodecConfig& config, bool hevc, const unsigned char* body, size_t length)
{
    const int units = config.lengthSize;
    return hevc ? HasUnitType(body, length, units, true, {16, 17, 18, 19}) ||
                      HasUnitType(body, length, units, true, {20, 21})
                : HasUnitType(body, length, units, false, {5});
}

int GetAviVideoEncodeType(const AVI_STREAM_INFO& v)
{
    return AviVideoEncodeType(v.handler);
}

int GetAviAudioEncodeType(const AVI_STREAM_INFO& a)
{
    return AviAudioEncodeType(a.formatTag, a.handler);
}

CAviFile::CAviFile() = default;
CAviFile::~CAviFile() = default;

// The id is read little-endian, so its first character is the low byte: "01wb" gives stream number
// 1 and the letters "wb". A stream that was not found has number -1, which two digits can never
// match.
int CAviFile::chunkKind(uint32_t id) const
{
    const unsigned char c0 = id & 0xFF;
    const unsigned char c1 = (id >> 8) & 0xFF;
    if (c0 < '0' || c0 > '9' || c1 < '0' || c1 > '9') {
        return 0;
    }
    const int number = (c0 - '0') * 10 + (c1 - '0');
    const uint32_t two = id >> 16;
    if ((two == ('d' | ('b' << 8)) || two == ('d' | ('c' << 8))) && number == m_info.video.number) {
        return 1;
    }
    if (two == ('w' | ('b' << 8)) && number == m_info.audio.number) {
        return 2;
    }
    return 0;
}

// Both walks send their chunks through here in the order they meet them, since times and sequence
// numbers come from running counts. A chunk that cannot be read is still stored and reported, with
// null data pointers. The pointers given to the callback lead into m_indexBytes or m_annexB, which
// the next report overwrites. A result other than 0 ends the walk.
int CAviFile::report(long long pos, uint32_t size, int type, bool key, bool keyKnown, IIndexCallBack* callback)
{
    SP_FRAME_INFO frame;
    std::memset(&frame, 0, sizeof(frame));
    frame.nType = type;
    frame.nScanMode = 2;
    frame.nStreamType = SP_STREAM_AVI;
    const AVI_STREAM_INFO& s = type == 1 ? m_info.video : m_info.audio;
    if (s.scale != 0) {
        frame.nFrameRate = static_cast<int32_t>(s.rate / s.scale);
    }
    if (type == 1) {
        // Empty chunks between the pictures (a stream copy into a finer time
        // base: 1/60 with one after every picture of 30 per second): the
        // stream's rate is the chunks', the pictures' is that share of it.
        // (Given the chunks' rate, the pictures were played at twice their
        // pace.)
        const bool empties = m_pictures > 0 && m_videoChunksInIndex > m_pictures;
        SetAviPictureRate(s.rate, s.scale, empties ? m_pictures : 1, empties ? m_videoChunksInIndex : 1, frame);
    }
    try {
        m_indexBytes.resize(static_cast<size_t>(size) + 8);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    if (type == 1 && size == 0) {
        // An empty chunk stores no picture: the one before stays on for its
        // time (a writer whose time base is finer than the pictures' rate
        // puts one between them). It keeps its place in the stream's clock
        // but is no frame. (Indexed, it was a key frame without bytes that
        // decoding and seeking stopped at.)
        ++m_videoChunks;
        return 0;
    }
    const bool read = m_frameFile.ReadExact(pos, m_indexBytes.data(), size + 8);
    // The picture as the decoder takes it: in start-code form.
    unsigned char* body = read ? m_indexBytes.data() + 8 : nullptr;
    uint32_t bodyLength = size;
    const bool hevc = m_videoType == SP_ENCODE_VIDEO_H265;
    // Converted without the parameter sets at first, because whether the picture is a key may have
    // to be found out from these very bytes.
    if (type == 1 && read && m_unitsPrefixed) {
        AviPictureToAnnexB(m_units, hevc, m_indexBytes.data() + 8, size, false, m_annexB);
        body = m_annexB.data();
        bodyLength = static_cast<uint32_t>(m_annexB.size());
    }
    if (type == 1) {
        frame.nEncodeType = m_videoType;
        frame.nWidth = static_cast<int32_t>(m_info.width);
        frame.nHeight = static_cast<int32_t>(m_info.height);
        frame.nFrameSeq = static_cast<int32_t>(++m_videoCount);
        // Timed by all chunks before it, empty ones included: at 1/60 with an empty chunk after
        // each picture, the pictures fall at 0, 33 and 66 ms.
        frame.nTimeStamp = AviChunkTime(s.scale, s.rate, 0, m_videoChunks++, 0);
        // Happens for video found by walkMovi, as the chunks themselves carry no key flag. Key is
        // the starting assumption, and it stands when the picture could not be read or its coding
        // has no parser here.
        if (!keyKnown) {
            key = true;
            if (body != nullptr && m_esParser != nullptr && bodyLength > 0) {
                key = m_esParser->GetFrameSubType(body, static_cast<int>(bodyLength)) == 0;
            }
            if (read && m_unitsPrefixed) {
                // A refresh unit makes the picture a key even if the parser's answer was another
                // subtype.
                key = key || AviPictureRefreshes(m_units, hevc, m_indexBytes.data() + 8, size);
            }
        }
        frame.nSubType = key ? 0 : 1;
        // A key picture is converted again from the stored bytes, now with the sets in front so
        // that decoding can start at it. The pointer and length are taken anew because the buffer
        // may have moved.
        if (key && body != nullptr && m_unitsPrefixed) {
            AviPictureToAnnexB(m_units, hevc, m_indexBytes.data() + 8, size, true, m_annexB);
            body = m_annexB.data();
            bodyLength = static_cast<uint32_t>(m_annexB.size());
        }
    } else {
        frame.nEncodeType = m_audioType;
        frame.nSamplesPerSec = static_cast<int32_t>(s.samplesPerSec);
        frame.nChannels = s.channels;
        frame.nBitsPerSample = AviAudioBitsPerSample(s.sampleSize);
        frame.nFrameSeq = static_cast<int32_t>(++m_audioCount);
        // The count already includes this chunk, hence the minus one; the byte total does not, and
        // must be raised after the time is taken.
        frame.nTimeStamp = AviChunkTime(s.scale, s.rate, s.sampleSize, m_audioCount - 1, m_audioBytes);
        m_audioBytes += size;
    }
    // These lengths describe the chunk as stored and remain when the read failed.
    frame.nLength = size + 8;
    frame.nFrameBodyLength = size;
    if (read && type == 1 && m_unitsPrefixed) {
        // A converted picture has no chunk header in front, so header and body are the same bytes.
        frame.pHeader = frame.pFrameBody = body;
        frame.nLength = frame.nFrameBodyLength = bodyLength;
    } else if (read) {
        frame.pHeader = m_indexBytes.data();
        frame.pFrameBody = m_indexBytes.data() + 8;
    }
    SP_INDEX_INFO index;
    std::memset(&index, 0, sizeof(index));
    index.nFrameOffset = pos;
    index.nBodyOffset = pos + 8;
    StoredFrame stored;
    // The place and size are those in the file, not of the converted picture: GetFrameByIndex
    // reads the chunk again and converts it anew, using the key flag to decide on the parameter
    // sets.
    stored.offset = pos;
    stored.size = size;
    stored.type = static_cast<uint8_t>(type);
    stored.key = key ? 1 : 0;
    try {
        // The lock covers the insertion alone and is released before the callback runs.
        CSPAutoMutexLock lock(m_listLock);
        InsertStored(m_frames, stored);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    if (callback != nullptr) {
        callback->OnIndex(&index, &frame);
    }
    return 0;
}

AVI_INDEX ReadAviIndex(const unsigned char* p)
{
    return AVI_INDEX{ReadLE32(p), ReadLE32(p + 4), ReadLE32(p + 8), ReadLE32(p + 12)};
}

AVI_DATASEC ReadAviDataSec(const unsigned char* p) { return AVI_DATASEC{ReadLE32(p), ReadLE32(p + 4)}; }

// Goes through idx1 twice: a counting pass, then a reporting pass. A batch that cannot be read
// ends its pass, and the frames reported so far stand with result 0.
int CAviFile::walkIndex(long long moviData, long long moviEnd, long long indexPos, uint32_t indexSize,
                        IIndexCallBack* callback)
{
    const uint32_t count = indexSize / 16;
    long long resume = moviData;
    std::vector<unsigned char> batch;
    try {
        batch.resize(static_cast<size_t>(std::min(count, kIndexBatch)) * 16);
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    // First the video chunks and how many hold a picture.
    for (uint32_t done = 0; done < count && !m_stop;) {
        const uint32_t n = std::min(count - done, kIndexBatch);
        if (!m_frameFile.ReadExact(indexPos + static_cast<long long>(done) * 16, batch.data(), n * 16)) {
            break;
        }
        for (uint32_t i = 0; i < n; ++i) {
            const AVI_INDEX entry = ReadAviIndex(batch.data() + i * sizeof(AVI_INDEX));
            if (chunkKind(entry.ckid) == 1) {
                ++m_videoChunksInIndex;
                m_pictures += entry.size > 0 ? 1 : 0;
            }
        }
        done += n;
    }
    bool first = true;
    bool relative = true;
    for (uint32_t done = 0; done < count && !m_stop;) {
        const uint32_t n = std::min(count - done, kIndexBatch);
        if (!m_frameFile.ReadExact(indexPos + static_cast<long long>(done) * 16, batch.data(), n * 16)) {
            break;
        }
        for (uint32_t i = 0; i < n && !m_stop; ++i) {
            const AVI_INDEX entry = ReadAviIndex(batch.data() + i * sizeof(AVI_INDEX));
            const uint32_t id = entry.ckid;
            const uint32_t flags = entry.flags;
            const uint32_t offset = entry.offset;
            const uint32_t size = entry.size;
            const long long base = moviData - 4;  // the "movi" code
            if (first) {
                // The first entry settles for the whole index how offsets are counted. With the
                // movi code at 2056, a first offset of 4 is relative and means 2060, while a first
                // offset of 2060 lies past the code and is absolute.
                relative = static_cast<long long>(offset) <= base;
                first = false;
            }
            const long long pos = relative ? base + offset : static_cast<long long>(offset);
            const int kind = chunkKind(id);
            // Entries of other streams, and chunks that lie outside the file
            // (a cut recording), are passed over.
            if (kind == 0 || pos < 0 || pos + 8 + static_cast<long long>(size) > m_fileSize) {
                continue;
            }
            // The chunk must be where the entry says: an index that points
            // elsewhere (a damaged index, or bytes cut out of the file) is
            // left, and the chunks are walked from the last one found.
            unsigned char h[sizeof(AVI_DATASEC)];
            if (!m_frameFile.ReadExact(pos, h, sizeof h) || ReadAviDataSec(h).ckid != id ||
                ReadAviDataSec(h).size != size) {
                return walkMovi(resume, moviEnd, callback);
            }
            // For video the index's flag is taken as it stands, so the picture's bytes are not
            // examined for a key.
            const int r = report(pos, size, kind, (flags & 0x10) != 0, kind == 1, callback);
            if (r != 0) {
                return r;
            }
            // Entries need not be in file order, so the farthest end is kept. A walk that takes
            // over starts behind everything already reported, and nothing is reported twice.
            resume = std::max(resume, pos + 8 + static_cast<long long>(size) + (size & 1));
        }
        done += n;
        // 64 bits, because done * 100 would overflow 32 bits past about 42.9 million entries.
        m_progress = static_cast<int>(static_cast<uint64_t>(done) * 100 / count);
    }
    return 0;
}

bool CAviFile::plausibleChunk(long long pos, long long moviEnd, uint32_t& id, uint32_t& size)
{
    unsigned char h[sizeof(AVI_DATASEC)];
    if (pos + 8 > moviEnd || !m_frameFile.ReadExact(pos, h, sizeof h)) {
        return false;
    }
    const AVI_DATASEC chunk = ReadAviDataSec(h);
    id = chunk.ckid;
    size = chunk.size;
    // Accepted before the size check: walkMovi steps into a LIST and stops at idx1 without using
    // their sizes.
    if (id == FourCC("LIST") || id == FourCC("idx1")) {
        return true;
    }
    if (static_cast<long long>(size) > moviEnd - pos - 8) {
        return false;
    }
    const unsigned char c2 = (id >> 16) & 0xFF;
    const unsigned char c3 = id >> 24;
    const bool digits = (id & 0xFF) >= '0' && (id & 0xFF) <= '9' && ((id >> 8) & 0xFF) >= '0' && ((id >> 8) & 0xFF) <= '9';
    // Stream chunks (##dc, ##db, ##wb, ##pc, ##tx, ix##) and padding.
    return chunkKind(id) != 0 || id == FourCC("JUNK") || (digits && c2 >= 'a' && c2 <= 'z' && c3 >= 'a' && c3 <= 'z') ||
           ((id & 0xFFFF) == ('i' | ('x' << 8)));
}

// Fewer than 8 bytes left cannot hold another header, so that counts as the list's end and the
// chunk before it is accepted.
bool CAviFile::chunkFollows(long long pos, long long moviEnd)
{
    uint32_t id = 0;
    uint32_t size = 0;
    return pos + 8 > moviEnd || plausibleChunk(pos, moviEnd, id, size);
}

// Tries every byte position, not just even ones, since lost bytes can shift the chunks that
// follow. A match needs an id of the indexed streams, a size that fits and a plausible chunk
// behind it, because four matching bytes alone can occur inside picture data. A failed read ends
// the search.
long long CAviFile::resync(long long from, long long moviEnd)
{
    constexpr unsigned kPiece = 64 * 1024;
    std::vector<unsigned char> piece(kPiece);
    for (long long pos = from; !m_stop && pos + 8 <= moviEnd;) {
        const unsigned want = static_cast<unsigned>(std::min<long long>(kPiece, moviEnd - pos));
        const unsigned n = m_frameFile.ReadExact(pos, piece.data(), want) ? want : 0;
        if (n < 8) {
            break;
        }
        for (unsigned i = 0; i + 8 <= n; ++i) {
            const uint32_t id = ReadLE32(piece.data() + i);
            if (chunkKind(id) == 0) {
                continue;
            }
            const long long at = pos + i;
            const uint32_t size = ReadLE32(piece.data() + i + 4);
            if (static_cast<long long>(size) <= moviEnd - at - 8 &&
                chunkFollows(at + 8 + static_cast<long long>(size) + (size & 1), moviEnd)) {
                return at;
            }
        }
        // A full piece of 65536 bytes has been tested at starts 0 to 65528, so the next begins at
        // 65529. As n is at least 8 here, the search moves forward.
        pos += n - 7;  // a header across the pieces' border is found in the next
    }
    return -1;
}

int CAviFile::walkMovi(long long moviData, long long moviEnd, IIndexCallBack* callback)
{
    long long pos = moviData;
    while (!m_stop && pos + 8 <= moviEnd) {
        uint32_t id = 0;
        uint32_t size = 0;
        if (!plausibleChunk(pos, moviEnd, id, size)) {
            // Damage: the walk goes on at the next stream chunk that is
            // followed by another one.
            pos = resync(pos + 1, moviEnd);
            if (pos < 0) {
                break;
            }
            continue;
        }
        if (id == FourCC("idx1")) {
            break;  // the list's end (its size said more: bytes were cut out)
        }
        if (id == FourCC("LIST")) {
            // "rec " groups hold chunks: step inside (skipped whole as one
            // frame, every picture and sound of a file that groups its
            // chunks in such lists was lost).
            pos += 12;
            continue;
        }
        const long long next = pos + 8 + static_cast<long long>(size) + (size & 1);
        if (!chunkFollows(next, moviEnd)) {
            // No chunk after this one: bytes were cut out of it or after it.
            // It is left out, and the walk goes on at the next good chunk
            // inside or after it.
            pos = resync(pos + 8, moviEnd);
            if (pos < 0) {
                break;
            }
            continue;
        }
        const int kind = chunkKind(id);
        if (kind != 0) {
            // Sound is marked key outright; for video the true is a placeholder, and report finds
            // the answer from the bytes.
            const int r = report(pos, size, kind, true, kind != 1, callback);
            if (r != 0) {
                return r;
            }
        }
        pos = next;
        if (m_fileSize > 0) {
            m_progress = static_cast<int>(pos * 100 / m_fileSize);
        }
    }
    return 0;
}

// Opens its own handle by the file's name; GetFrameByIndex reads through that same handle later.
// Progress is set to 100 on the ways out after that, including the failures.
int CAviFile::ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback)
{
    if (!file || !file->IsOpen()) {
        return SP_ERR_ARGUMENT;
    }
    m_fileSize = file->GetSize();
    if (!m_frameFile.Open(file->GetFileName())) {
        return SP_ERR_FILE_OPEN;
    }
    int result = -1;
    try {
        unsigned char h[12];
        if (!m_frameFile.ReadExact(0, h, 12) || ReadLE32(h) != FourCC("RIFF") || ReadLE32(h + 8) != FourCC("AVI ")) {
            m_progress = 100;
            return -1;
        }
        // The earlier of the two ends counts, so a recording cut short is not read past its real
        // end.
        const long long riffEnd = std::min<long long>(m_fileSize, 8 + static_cast<long long>(ReadLE32(h + 4)));
        long long pos = 12;
        long long moviData = -1;
        long long moviEnd = -1;
        long long indexPos = -1;
        uint32_t indexSize = 0;
        bool header = false;
        while (!m_stop && pos + 8 <= riffEnd) {
            // A list's type code sits in bytes 8 to 11. Near the end there may be room for the
            // 8-byte chunk header alone.
            if (!m_frameFile.ReadExact(pos, h, std::min<long long>(12, riffEnd - pos) >= 12 ? 12 : 8)) {
                break;
            }
            const uint32_t id = ReadLE32(h);
            const uint32_t size = ReadLE32(h + 4);
            const long long bodyEnd = pos + 8 + static_cast<long long>(size);
            if (id == FourCC("LIST") && size >= 4) {
                const uint32_t list = ReadLE32(h + 8);
                if (list == FourCC("hdrl") && !header) {
                    const uint32_t n = static_cast<uint32_t>(std::min<long long>(
                        {static_cast<long long>(size - 4), riffEnd - pos - 12, static_cast<long long>(kHeaderLimit)}));
                    std::vector<unsigned char> hdrl(n);
                    if (n > 0 && m_frameFile.ReadExact(pos + 12, hdrl.data(), n)) {
                        // Without an avih this stays false, so a later hdrl list is still tried
                        // and replaces what this one gave.
                        header = ParseAviHeaderList(hdrl.data(), n, m_info);
                    }
                } else if (list == FourCC("movi") && moviData < 0) {
                    moviData = pos + 12;
                    moviEnd = std::min(bodyEnd, riffEnd);
                }
            } else if (id == FourCC("idx1") && indexPos < 0) {
                indexPos = pos + 8;
                indexSize = static_cast<uint32_t>(std::min<long long>(size, riffEnd - indexPos));
            }
            pos = bodyEnd + (size & 1);
        }
        if (moviData < 0 || m_stop) {
            m_progress = 100;
            return -1;
        }
        m_videoType = GetAviVideoEncodeType(m_info.video);
        m_audioType = GetAviAudioEncodeType(m_info.audio);
        // Needs the encode type from the line above, and must come before the walk because report
        // and the stored frames depend on it.
        m_unitsPrefixed = ReadAviUnitConfig(m_videoType, m_info.video.extra, m_units);
        if (m_videoType == 2) {
            m_esParser.reset(new CH264ESParser());
        } else if (m_videoType == 1) {
            m_esParser.reset(new CMPEG4ESParser());
        } else if (m_videoType == 12) {
            m_esParser.reset(new CH265ESParser());
        }
        // Needs the has-index flag of avih and room for at least one 16-byte entry; otherwise the
        // movi list is walked chunk by chunk.
        if ((m_info.flags & 0x10) != 0 && indexPos >= 0 && indexSize >= 16) {
            result = walkIndex(moviData, moviEnd, indexPos, indexSize, callback);
        } else {
            result = walkMovi(moviData, moviEnd, callback);
        }
    } catch (const std::bad_alloc&) {
        result = SP_ERR_MEMORY;
    }
    m_progress = 100;
    return result;
}

// Gives a frame back in the form report handed it out: a length-prefixed picture converted,
// anything else with its chunk header in front. The lock keeps requests from filling the shared
// buffers at once, but the frame points into m_requestBytes, so its data lasts until the next
// request.
int CAviFile::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    StoredFrame s;
    if (FindRequested(index, frame, s) != 0) {
        return SP_ERR_ARGUMENT;
    }
    CSPAutoMutexLock lock(m_requestLock);
    if (s.type == 1 && m_unitsPrefixed) {
        try {
            m_requestSample.resize(s.size);
            // Skips the 8-byte chunk header, as the conversion expects units from the first byte.
            if (!m_frameFile.ReadExact(s.offset + 8, m_requestSample.data(), s.size)) {
                // The pointers are cleared on failure so that the caller does not go on with data
                // of an earlier request.
                frame->pHeader = frame->pFrameBody = nullptr;
                return SP_ERR_MEMORY;
            }
            AviPictureToAnnexB(m_units, m_videoType == SP_ENCODE_VIDEO_H265, m_requestSample.data(), s.size,
                               s.key != 0, m_requestBytes);
        } catch (const std::bad_alloc&) {
            frame->pHeader = frame->pFrameBody = nullptr;
            return SP_ERR_MEMORY;
        }
        PointFrameAt(*frame, m_requestBytes);
        return 0;
    }
    try {
        m_requestBytes.resize(static_cast<size_t>(s.size) + 8);
    } catch (const std::bad_alloc&) {
        frame->pHeader = frame->pFrameBody = nullptr;
        return SP_ERR_MEMORY;
    }
    if (!m_frameFile.ReadExact(s.offset, m_requestBytes.data(), s.size + 8)) {
        frame->pHeader = frame->pFrameBody = nullptr;
        return SP_ERR_MEMORY;
    }
    frame->pHeader = m_requestBytes.data();
    frame->pFrameBody = m_requestBytes.data() + 8;
    frame->nLength = s.size + 8;
    frame->nFrameBodyLength = s.size;
    return 0;
}

}  // namespace Talvo::StreamParser
