/*
 * Walks a Matroska file from its EBML header through the segment's top-level elements, lists where
 * each usable audio or video frame lies, and rebuilds single frames on request. ParseFile drives
 * the walk: the Tracks data must be known before a cluster is read, because blocks of an unknown
 * track are dropped. Each cluster is loaded into one shared buffer, split into raw frames by
 * CMKVClustersObject, and turned into output records by assemble. The resulting list, m_frames, is
 * kept in offset order under m_listLock. GetFrameByIndex later rereads a listed payload and sends
 * it through the same assemble step, so both paths shape a frame alike.
 */
#include "media/streamparser/MkvFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "media/streamparser/ESParser.h"

namespace Talvo::StreamParser {

namespace {

// IDs are written with their length marker bits left in, which is how GetID returns them.
// 0x1A45DFA3 begins with 0x1A, whose first set bit is the fourth, so it is a four-byte ID.
constexpr uint32_t kEbml = 0x1A45DFA3;
constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kSeekHead = 0x114D9B74;
constexpr uint32_t kSeek = 0x4DBB;
constexpr uint32_t kSeekId = 0x53AB;
constexpr uint32_t kSeekPosition = 0x53AC;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTimecodeScale = 0x2AD7B1;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kTrackEntry = 0xAE;
constexpr uint32_t kTrackNumber = 0xD7;
constexpr uint32_t kTrackType = 0x83;
constexpr uint32_t kCodecId = 0x86;
constexpr uint32_t kCodecPrivate = 0x63A2;
constexpr uint32_t kDefaultDuration = 0x23E383;
constexpr uint32_t kVideo = 0xE0;
constexpr uint32_t kPixelWidth = 0xB0;
constexpr uint32_t kPixelHeight = 0xBA;
constexpr uint32_t kAudio = 0xE1;
constexpr uint32_t kSamplingFrequency = 0xB5;
constexpr uint32_t kChannels = 0x9F;
constexpr uint32_t kBitDepth = 0x6264;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kCues = 0x1C53BB6B;
constexpr uint32_t kTags = 0x1254C367;
constexpr uint32_t kChapters = 0x1043A770;
constexpr uint32_t kAttachments = 0x1941A469;
constexpr uint32_t kTimecode = 0xE7;
constexpr uint32_t kBlockGroup = 0xA0;
constexpr uint32_t kBlock = 0xA1;
constexpr uint32_t kSimpleBlock = 0xA3;
constexpr uint32_t kSilentTracks = 0x5854;
constexpr uint32_t kPosition = 0xA7;
constexpr uint32_t kPrevSize = 0xAB;
constexpr uint32_t kEncryptedBlock = 0xAF;
constexpr uint32_t kVoid = 0xEC;
constexpr uint32_t kCrc32 = 0xBF;

// Bounds the buffers for Info, Tracks and SeekHead, whose sizes come from the file and would
// otherwise decide the allocation. Child elements past this limit, or cut by it, are not seen.
constexpr unsigned kTracksLimit = 1024 * 1024;

// The place of the first set bit, counted from 1, is the byte length of an EBML number: 0x80 gives
// 1, 0x1A gives 4, 0x01 gives 8. A zero byte gives 0, which the callers take as invalid.
int leadingLength(unsigned char first)
{
    for (int n = 1; n <= 8; ++n) {
        if (first & (0x80 >> (n - 1))) {
            return n;
        }
    }
    return 0;
}

// Big-endian: 01 F4 gives 500. An empty payload gives 0, and of a payload longer than 8 bytes just
// the first 8 count.
uint64_t readUnsigned(const unsigned char* p, size_t n)
{
    uint64_t v = 0;
    for (size_t i = 0; i < n && i < 8; ++i) {
        v = (v << 8) | p[i];
    }
    return v;
}

// Element walk over a memory buffer.
struct Element {
    uint32_t id = 0;
    // Points into the walked buffer and owns nothing, so it holds only as long as that buffer is
    // neither resized nor freed.
    const unsigned char* data = nullptr;
    size_t size = 0;
    size_t position = 0;  // of the payload within the buffer
};

// Reads the ID and size at pos and moves pos behind the payload. With A3 83 and three payload
// bytes at pos 0, the payload starts at 2 and pos becomes 5. On failure neither pos nor e changes,
// so the caller still knows where the walk got stuck.
bool nextElement(const unsigned char* data, size_t length, size_t& pos, Element& e)
{
    if (pos >= length) {
        return false;
    }
    int idLength = 0;
    const uint32_t id = CEBMLAnaly::GetID(data + pos, length - pos, &idLength);
    // A valid ID holds its marker bit and so is never 0, which leaves 0 free to mean failure.
    if (id == 0) {
        return false;
    }
    uint64_t size = 0;
    const int sizeLength = CEBMLAnaly::Getvint(data + pos + idLength, size, length - pos - idLength);
    if (sizeLength == 0) {
        return false;
    }
    const size_t payload = pos + static_cast<size_t>(idLength + sizeLength);
    if (CEBMLAnaly::IsUnknownSize(size, sizeLength)) {
        size = length - payload;  // to the end of what is held
    } else if (size > length - payload) {
        // The size is compared with the bytes left instead of being added to payload, since a huge
        // size from the file could wrap the sum.
        return false;  // cut off: nothing of it is taken
    }
    e.id = id;
    e.data = data + payload;
    e.size = static_cast<size_t>(size);
    e.position = payload;
    pos = payload + e.size;
    return true;
}

// The elements a segment holds at its top level.
bool isTopLevel(uint32_t id)
{
    // ParseFile takes an ID that is not listed here as damage and searches for the next cluster,
    // so an ID missing from this list would make it skip a sound element.
    switch (id) {
    case kCluster:
    case kCues:
    case kTags:
    case kTracks:
    case kInfo:
    case kSeekHead:
    case kChapters:
    case kAttachments:
    case kVoid:
    case kCrc32: return true;
    default: return false;
    }
}

// The first cluster ID in data[from, length), or length.
size_t findClusterId(const unsigned char* data, size_t length, size_t from)
{
    // The last four bytes slide through value, so the ID is found at any alignment: with its bytes
    // at 10 to 13 the match comes at i = 13 and 10 is returned.
    uint32_t value = 0;
    for (size_t i = from; i < length; ++i) {
        value = (value << 8) | data[i];
        if (value == kCluster && i >= from + 3) {
            return i - 3;
        }
    }
    return length;
}

// Maps the codec ID to the encode number that assemble and parseTracks branch on: 4 for AVC, 12
// for HEVC, 1 for MPEG-4 Part 2, 26 for AAC. An unknown codec gives 0, and its payload is later
// passed on unchanged.
int encodeOf(const std::string& codec, const std::vector<unsigned char>& priv)
{
    // Prefix match, for codec IDs that carry a profile suffix, such as A_AAC/MPEG4/LC. A codec
    // string shorter than the prefix does not match.
    auto starts = [&](const char* p) { return codec.compare(0, std::strlen(p), p) == 0; };
    if (codec == "V_MPEG4/ISO/AVC") {
        return 4;
    }
    if (codec == "V_MPEGH/ISO/HEVC") {
        return 12;
    }
    if (starts("V_MPEG4/ISO/ASP") || starts("V_MPEG4/ISO/SP") || starts("V_MPEG4/ISO/AP")) {
        return 1;
    }
    if (codec == "A_PCM/INT/LIT") {
        return 7;
    }
    if (starts("A_AAC")) {
        return 26;
    }
    if (starts("A_MPEG/L3")) {
        return 33;
    }
    if (starts("A_MPEG/L2")) {
        return 31;
    }
    if (starts("A_MS/ACM")) {
        // The WAVEFORMATEX in CodecPrivate names the coding; G.711 A-law
        // when it says nothing known.
        if (priv.size() >= 2) {
            // The format tag is the first field of a WAVEFORMATEX and little-endian, unlike the
            // EBML numbers around it: 06 00 is tag 6.
            const int e = CSPConvert::WaveFormatToEncodeType(priv[0] | (priv[1] << 8));
            if (e != 0) {
                return e;
            }
        }
        return 14;
    }
    return 0;
}

}  // namespace

// --------------------------------------------------------------- CEBMLAnaly

uint32_t CEBMLAnaly::GetID(const unsigned char* data, size_t length, int* idLength)
{
    // The marker bits stay in the result, so 42 86 gives 0x4286. IDs longer than four bytes are
    // refused, and idLength is written only on success.
    if (data == nullptr || length == 0) {
        return 0;
    }
    const int n = leadingLength(data[0]);
    if (n == 0 || n > 4 || static_cast<size_t>(n) > length) {
        return 0;
    }
    if (idLength != nullptr) {
        *idLength = n;
    }
    return static_cast<uint32_t>(readUnsigned(data, static_cast<size_t>(n)));
}

// Unlike GetID, this strips the length marker: 81 gives 1, and 40 02 has length 2 and gives 2. The
// return value is the number of bytes used; on 0 the number was invalid or cut off and value is
// left as it was.
int CEBMLAnaly::Getvint(const unsigned char* data, uint64_t& value, size_t length)
{
    if (data == nullptr || length == 0) {
        return 0;
    }
    const int n = leadingLength(data[0]);
    if (n == 0 || static_cast<size_t>(n) > length) {
        return 0;
    }
    // For an eight-byte number the mask becomes 0, as the first byte is then all marker and
    // carries no value bits.
    uint64_t v = data[0] & (0xFFu >> n);
    for (int i = 1; i < n; ++i) {
        v = (v << 8) | data[i];
    }
    value = v;
    return n;
}

// Signed numbers are stored with a bias of half their range. For one byte the bias is 63: BF holds
// 63 and gives 0, 80 gives -63, FE gives 63. The EBML lacing in ParseSimpBlock uses these for size
// differences.
int CEBMLAnaly::Getsvint(const unsigned char* data, int64_t& value, size_t length)
{
    uint64_t u = 0;
    const int n = Getvint(data, u, length);
    if (n == 0) {
        return 0;
    }
    const int64_t bias = (int64_t{1} << (7 * n - 1)) - 1;
    value = static_cast<int64_t>(u) - bias;
    return n;
}

bool CEBMLAnaly::IsUnknownSize(uint64_t value, int length)
{
    // Unknown means that all 7 * length value bits are set. FF holds 127 in one byte and is
    // unknown, while 40 7F holds the same 127 in two bytes and is an ordinary size. The length
    // test also keeps the shift in range.
    return length >= 1 && length <= 8 && value == ((uint64_t{1} << (7 * length)) - 1);
}

// ------------------------------------------------------ CMKVClustersObject

int CMKVClustersObject::Parse(const unsigned char* data, size_t length)
{
    // The frames of the previous cluster go, so a caller has to be done with Frames() before the
    // next Parse. m_timecode is not reset here; it changes when a Timecode element is met.
    m_frames.clear();
    size_t pos = 0;
    Element e;
    m_consumed = length;
    m_damaged = false;
    for (;;) {
        // Top-level elements end a cluster of unknown size.
        const uint32_t next = CEBMLAnaly::GetID(data + pos, pos < length ? length - pos : 0);
        // Void and CRC-32 elements are top-level too, but they also occur inside clusters. They
        // are therefore not in this test and are skipped below like other elements.
        if (next == kCluster || next == kCues || next == kTags || next == kTracks || next == kInfo ||
            next == kSeekHead || next == kChapters || next == kAttachments) {
            m_consumed = pos;
            break;
        }
        const size_t at = pos;
        if (!nextElement(data, length, pos, e)) {
            // Bytes that are no element (a damaged or cut cluster): the walk
            // ends at them.
            m_consumed = at;
            // Reaching the end of the data comes through here as well, with m_consumed equal to
            // length. Damaged() therefore tells something only when Consumed() is below the
            // length, which is what parseCluster checks first.
            m_damaged = true;
            break;
        }
        // Any other element is skipped.
        int r = 0;
        // Only this block kind has a key flag of its own; the last argument says whether to
        // believe that bit.
        if (e.id == kSimpleBlock) {
            r = ParseSimpBlock(e.data, e.size, static_cast<int64_t>(e.position), true);
        } else if (e.id == kBlockGroup) {
            r = ParseBlockGroup(e.data, e.size, static_cast<int64_t>(e.position));
        } else if (e.id == kTimecode) {
            m_timecode = static_cast<uint32_t>(readUnsigned(e.data, e.size));
        }
        // A malformed block returns 0 and adds no frames, so the walk goes on with the next
        // element; only lack of memory ends it.
        if (r == SP_ERR_MEMORY) {
            return r;
        }
    }
    return 0;
}

// Splits one block into its frames: track number, signed 16-bit time, flags, then an optional
// lacing header and the payload. The bytes 81 00 28 80 mean track 1, time 40, key frame, no
// lacing, with the frame starting at byte 4. A header that does not add up drops the whole block
// and still returns 0.
int CMKVClustersObject::ParseSimpBlock(const unsigned char* data, size_t size, int64_t position, bool simple)
{
    uint64_t track = 0;
    const int tl = CEBMLAnaly::Getvint(data, track, size);
    // The 3 covers the two time bytes and the flags byte read below.
    if (tl == 0 || size < static_cast<size_t>(tl) + 3) {
        return 0;
    }
    Rawdata base;
    base.track = static_cast<uint32_t>(track);
    // Relative to the cluster's time and signed, so a block may lie before it: FF F6 is -10.
    base.timecode = static_cast<int16_t>((data[tl] << 8) | data[tl + 1]);
    const unsigned char flags = data[tl + 2];
    // In a Block from a BlockGroup this bit is no key flag, so key stays false there and assemble
    // has to find key frames from the payload.
    base.key = simple && (flags & 0x80) != 0;
    size_t header = static_cast<size_t>(tl) + 3;
    std::vector<size_t> sizes;
    const int lacing = flags & 0x06;
    try {
        if (lacing == 0) {
            sizes.push_back(size - header);
        } else {
            if (header >= size) {
                return 0;
            }
            // The stored byte is the frame count less one: 2 stands for three frames.
            const size_t count = static_cast<size_t>(data[header]) + 1;
            ++header;
            if (lacing == 0x04) {  // fixed-size lacing
                // The frames share the payload evenly; with 10 bytes and 3 frames each gets 3, and
                // the odd byte belongs to none.
                const size_t each = (size - header) / count;
                sizes.assign(count, each);
            } else if (lacing == 0x02) {  // Xiph lacing
                size_t sum = 0;
                // Each size but the last is a run of bytes added up until one is not 255: 255, 45
                // is 300, and exactly 255 is written 255, 0. The last frame takes what is left, so
                // its size is not stored.
                for (size_t i = 0; i + 1 < count; ++i) {
                    size_t n = 0;
                    for (;;) {
                        if (header >= size) {
                            return 0;
                        }
                        const unsigned char b = data[header++];
                        n += b;
                        if (b != 255) {
                            break;
                        }
                    }
                    sizes.push_back(n);
                    sum += n;
                }
                // The size headers and the listed sizes must fit in the block, or the subtraction
                // for the last frame below would wrap.
                if (sum > size - header) {
                    return 0;
                }
                sizes.push_back(size - header - sum);
            } else {  // EBML lacing
                uint64_t first = 0;
                int n = CEBMLAnaly::Getvint(data + header, first, size - header);
                if (n == 0) {
                    return 0;
                }
                header += static_cast<size_t>(n);
                // The first size is stored plainly, each later one as a signed difference to the
                // one before, and the last not at all. A first size of 800 and a difference of
                // -300 give 800, 500 and the rest of the block.
                int64_t previous = static_cast<int64_t>(first);
                sizes.push_back(static_cast<size_t>(first));
                size_t sum = static_cast<size_t>(first);
                for (size_t i = 1; i + 1 < count; ++i) {
                    int64_t delta = 0;
                    n = CEBMLAnaly::Getsvint(data + header, delta, size - header);
                    if (n == 0) {
                        return 0;
                    }
                    header += static_cast<size_t>(n);
                    previous += delta;
                    // Checked at each step: a negative size would become huge when cast to size_t,
                    // and the limit keeps the sum from growing without bound.
                    if (previous < 0 || static_cast<uint64_t>(previous) > size) {
                        return 0;
                    }
                    sizes.push_back(static_cast<size_t>(previous));
                    sum += static_cast<size_t>(previous);
                }
                // first is compared in its 64-bit form because sum holds it cast to size_t, which
                // may be narrower.
                if (first > size || sum > size - header) {
                    return 0;
                }
                if (count > 1) {
                    sizes.push_back(size - header - sum);
                } else {
                    // A lace of one frame has no last size to work out; the stored size gives way
                    // to all that is left of the block.
                    sizes.back() = size - header;
                }
            }
        }
        size_t at = header;
        // Marks where this block's frames begin, both to undo them when the lace does not fit and
        // to number them within the lace.
        const size_t before = m_frames.size();
        for (size_t s : sizes) {
            if (s > size - at) {
                m_frames.resize(before);  // the lace does not fit its block
                return 0;
            }
            Rawdata r = base;
            r.size = static_cast<int32_t>(s);
            // Relative to the start of the cluster's payload, so one number serves to find the
            // bytes in the cluster buffer and, with the payload's file offset added, in the file.
            r.position = position + static_cast<int64_t>(at);
            // 0 for the first frame of a block; parseCluster uses it to space the times of laced
            // frames.
            r.lace = static_cast<int32_t>(m_frames.size() - before);
            m_frames.push_back(r);
            at += s;
        }
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    return 0;
}

// Takes the frames of each Block in the group and skips its other children. e.position counts from
// the group's payload, so the group's own position is added: a group at 100 with its block at 3
// gives 103.
int CMKVClustersObject::ParseBlockGroup(const unsigned char* data, size_t size, int64_t position)
{
    size_t pos = 0;
    Element e;
    while (nextElement(data, size, pos, e)) {
        if (e.id == kBlock) {
            const int r = ParseSimpBlock(e.data, e.size, position + static_cast<int64_t>(e.position), false);
            if (r != 0) {
                return r;
            }
        }
    }
    return 0;
}

// ----------------------------------------------------------------- CMKVFile

bool CMKVFile::readHeader(CFileParseContext& ctx, long long pos, long long end, uint32_t& id, uint64_t& size,
                          int& headerLength, bool& unknown)
{
    // Twelve bytes hold the longest header accepted, a four-byte ID and an eight-byte size. Near
    // the end fewer are read, and a header that does not fit in them is refused. The payload
    // itself is not read here.
    unsigned char h[12];
    const long long want = std::min<long long>(12, end - pos);
    if (want <= 0) {
        return false;
    }
    const unsigned got = ctx.ReadAt(pos, h, static_cast<unsigned>(want));
    int idLength = 0;
    id = CEBMLAnaly::GetID(h, got, &idLength);
    if (id == 0) {
        return false;
    }
    const int sizeLength = CEBMLAnaly::Getvint(h + idLength, size, got - static_cast<unsigned>(idLength));
    if (sizeLength == 0) {
        return false;
    }
    headerLength = idLength + sizeLength;
    unknown = CEBMLAnaly::IsUnknownSize(size, sizeLength);
    return true;
}

// Finds the EBML header even when other bytes precede it; a header at the very start matches at i
// = 3 and gives 0. value lives across the pieces, so an ID split between two reads is still found.
// Returns -1 when there is none or a stop was asked for.
long long CMKVFile::findEbmlHeader(CFileParseContext& ctx, long long fileSize)
{
    std::vector<unsigned char> piece(1024 * 1024);
    long long pos = 0;
    uint32_t value = 0;
    while (!m_stop && pos < fileSize) {
        const unsigned n = ctx.ReadAt(pos, piece.data(), static_cast<unsigned>(piece.size()));
        if (n == 0) {
            break;
        }
        for (unsigned i = 0; i < n; ++i) {
            value = (value << 8) | piece[i];
            if (value == kEbml && pos + i >= 3) {
                return pos + i - 3;
            }
            if (value == kSegment && pos + i >= 3) {
                break;  // a segment before any header: the rest of this piece is not searched
            }
        }
        pos += n;
    }
    return -1;
}

// Used by ParseFile to pick up the walk again after damage. Returns the file offset of the next
// cluster ID, or -1 when none is left or m_stop is set.
long long CMKVFile::findCluster(CFileParseContext& ctx, long long from, long long end)
{
    constexpr unsigned kPiece = 64 * 1024;
    std::vector<unsigned char> piece(kPiece);
    for (long long pos = from; !m_stop && pos < end;) {
        const unsigned want = static_cast<unsigned>(std::min<long long>(kPiece, end - pos));
        const unsigned n = ctx.ReadAt(pos, piece.data(), want);
        // Fewer than four bytes cannot hold the ID, and the step of n - 3 below would no longer
        // move forward.
        if (n < 4) {
            break;
        }
        const size_t at = findClusterId(piece.data(), n, 0);
        if (at < n) {
            return pos + static_cast<long long>(at);
        }
        pos += n - 3;  // an ID across the pieces' border is found in the next
    }
    return -1;
}

// Takes only the time scale, the nanoseconds per timecode tick. It applies to clusters read
// afterwards; times already worked out are not changed.
void CMKVFile::parseInfo(CFileParseContext& ctx, long long payload, uint64_t size)
{
    std::vector<unsigned char> buf(static_cast<size_t>(std::min<uint64_t>(size, kTracksLimit)));
    const unsigned got = ctx.ReadAt(payload, buf.data(), static_cast<unsigned>(buf.size()));
    size_t pos = 0;
    Element e;
    while (nextElement(buf.data(), got, pos, e)) {
        if (e.id == kTimecodeScale && e.size >= 1 && e.size <= 8) {
            const uint64_t v = readUnsigned(e.data, e.size);
            // A scale of 0 would put every frame at time 0 apart from its lace offset, so the
            // value held so far stays.
            if (v != 0) {
                m_timecodeScale = v;
            }
        }
    }
}

void CMKVFile::parseTracks(CFileParseContext& ctx, long long payload, uint64_t size)
{
    // Set before anything is read, so only one Tracks element is used: when a SeekHead has already
    // led here, the walk does not parse the same element again on reaching it.
    m_tracksParsed = true;
    std::vector<unsigned char> buf(static_cast<size_t>(std::min<uint64_t>(size, kTracksLimit)));
    const unsigned got = ctx.ReadAt(payload, buf.data(), static_cast<unsigned>(buf.size()));
    size_t pos = 0;
    Element entry;
    std::vector<Track_INFO> tracks;
    while (nextElement(buf.data(), got, pos, entry)) {
        if (entry.id != kTrackEntry) {
            continue;
        }
        Track_INFO t;
        size_t p = 0;
        Element e;
        while (nextElement(entry.data, entry.size, p, e)) {
            switch (e.id) {
            case kTrackNumber: t.number = readUnsigned(e.data, e.size); break;
            case kTrackType: {
                const uint64_t type = readUnsigned(e.data, e.size);
                // Other types, such as subtitles, are not taken over; parseCluster passes over
                // tracks whose type is 0.
                if (type == 1 || type == 2) {
                    t.type = static_cast<int>(type);
                }
                break;
            }
            // Strings in EBML may be padded with zero bytes. Cutting at the first one keeps the
            // exact comparisons in encodeOf working.
            case kCodecId: t.codec.assign(reinterpret_cast<const char*>(e.data), strnlen(reinterpret_cast<const char*>(e.data), e.size)); break;
            case kCodecPrivate: t.codecPrivate.assign(e.data, e.data + e.size); break;
            case kDefaultDuration: t.defaultDuration = readUnsigned(e.data, e.size); break;
            case kVideo: {
                t.type = 1;
                size_t q = 0;
                Element v;
                while (nextElement(e.data, e.size, q, v)) {
                    if (v.id == kPixelWidth) {
                        t.width = static_cast<int>(static_cast<uint32_t>(readUnsigned(v.data, v.size)));
                    } else if (v.id == kPixelHeight) {
                        t.height = static_cast<int>(static_cast<uint32_t>(readUnsigned(v.data, v.size)));
                    }
                }
                break;
            }
            case kAudio: {
                t.type = 2;
                // These stand when the Audio element leaves the fields out; they are the defaults
                // Matroska gives them.
                t.sampleRate = 8000;
                t.channels = 1;
                size_t q = 0;
                Element a;
                while (nextElement(e.data, e.size, q, a)) {
                    if (a.id == kChannels) {
                        t.channels = static_cast<int>(static_cast<uint32_t>(readUnsigned(a.data, a.size)));
                    } else if (a.id == kBitDepth) {
                        t.bits = static_cast<int>(static_cast<uint32_t>(readUnsigned(a.data, a.size)));
                    } else if (a.id == kSamplingFrequency) {
                        if (a.size == 4) {
                            // readUnsigned has already put the big-endian bytes into an integer,
                            // so copying its bits gives the float on any host byte order: 47 2C 44
                            // 00 becomes 44100. A size other than 4 or 8 leaves the default.
                            const uint32_t bits = static_cast<uint32_t>(readUnsigned(a.data, 4));
                            float f;
                            std::memcpy(&f, &bits, 4);
                            t.sampleRate = f;
                        } else if (a.size == 8) {
                            const uint64_t bits = readUnsigned(a.data, 8);
                            double d;
                            std::memcpy(&d, &bits, 8);
                            t.sampleRate = d;
                        }
                    }
                }
                // A frequency that is no positive number (0, negative, NaN)
                // is taken as 8,000 too: turned into the record's integer
                // rate it was undefined or 0, and the play engine divides by
                // the rate.
                if (!(t.sampleRate > 0 && t.sampleRate <= 96000)) {
                    // NaN fails both comparisons, which is why the test above is a negated range
                    // and not two separate limits. Rates above 96,000 end up here as well.
                    t.sampleRate = 8000;
                }
                break;
            }
            default: break;
            }
        }
        // Done after the whole entry is read, because it needs both the codec ID and the private
        // data and these may come in either order.
        t.encode = encodeOf(t.codec, t.codecPrivate);
        if (t.encode == 4) {
            ParseAvcC(t.codecPrivate.data(), t.codecPrivate.size(), t.units);
        } else if (t.encode == 12) {
            ParseHvcC(t.codecPrivate.data(), t.codecPrivate.size(), t.units);
        } else if (t.encode == 26 && t.codecPrivate.size() >= 2) {
            // The frequency index takes four bits across the first two bytes, and the channel
            // count the next four. For 12 10 the index is 4, which stands for 44,100 Hz, and the
            // channels are 2.
            t.aacFrequency = ((t.codecPrivate[0] & 7) << 1) | (t.codecPrivate[1] >> 7);
            t.aacChannels = (t.codecPrivate[1] >> 3) & 0xF;
            const int rate = AacSampleRate(t.aacFrequency);
            // The rate from the codec's own configuration wins over the Audio element; an index
            // that names no rate leaves that one in place.
            if (rate != 0) {
                t.sampleRate = rate;
            }
        }
        tracks.push_back(std::move(t));
    }
    // The list is swapped in only when complete, so running out of memory midway leaves the old
    // one. Pointers from track() do not survive this.
    m_tracks = std::move(tracks);
}

// The pointer leads into m_tracks and is good until parseTracks replaces the list. Of entries with
// the same number the first wins; an unknown number gives null.
const Track_INFO* CMKVFile::track(uint64_t number) const
{
    for (const Track_INFO& t : m_tracks) {
        if (t.number == number) {
            return &t;
        }
    }
    return nullptr;
}

// Turns a raw payload into the bytes handed out: length-prefixed units become Annex B, key frames
// get their configuration in front, AAC gets an ADTS header. It also sets nSubType for video. The
// return value is the finished length, which can differ from size.
uint32_t CMKVFile::assemble(const Track_INFO& t, const unsigned char* data, size_t size, bool blockKey,
                            SP_FRAME_INFO& frame, std::vector<unsigned char>& out, bool copy) const
{
    // With `copy` false only the record and the length are worked out.
    out.clear();
    size_t length = 0;
    // Counts in both modes, so that a run without copying reports the same length as one with it.
    auto put = [&](const unsigned char* p, size_t n) {
        if (copy) {
            out.insert(out.end(), p, p + n);
        }
        length += n;
    };
    if (t.type == 1) {
        if (t.encode == 4 || t.encode == 12) {
            const bool hevc = t.encode == 12;
            const int ls = t.units.lengthSize;
            // A unit of one of these types makes the frame a key frame even without the block's
            // flag: for HEVC 19 and 20 (IDR), 21 (CRA) or 32 (VPS), for AVC 5 (IDR) or 7 (SPS).
            // Blocks from a BlockGroup depend on this.
            const bool key = blockKey || (hevc ? HasUnitType(data, size, ls, true, {19, 20, 21, 32})
                                               : HasUnitType(data, size, ls, false, {5, 7}));
            frame.nSubType = key ? 0 : 1;
            const int first = FirstUnitType(data, size, ls, hevc);
            // A payload that opens with its own VPS or SPS brings its parameter sets along; adding
            // the stored ones would double them.
            if (key && first != (hevc ? 32 : 7)) {
                put(t.units.parameterSets.data(), t.units.parameterSets.size());
            }
            if (copy) {
                AppendAnnexB(data, size, ls, out);
                // out already holds any parameter sets put in above, so the length is taken from
                // it whole. The other branch adds instead, as put has counted those sets.
                // AnnexBLength has to agree with AppendAnnexB for both modes to match.
                length = out.size();
            } else {
                length += AnnexBLength(data, size, ls);
            }
        } else if (t.encode == 1) {
            // The VOP coding type follows the first 00 00 01 B6.
            int vopType = -1;
            for (size_t i = 0; i + 4 < size; ++i) {
                if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && data[i + 3] == 0xB6) {
                    // The top two bits after the start code are the coding type, and 0 is an
                    // I-VOP: 10 gives 0, 56 gives 1 (P).
                    vopType = data[i + 4] >> 6;
                    break;
                }
            }
            // The payload's own coding type outranks the block's flag, which counts only when no
            // VOP start code was found.
            const bool key = vopType == 0 || (vopType < 0 && blockKey);
            frame.nSubType = key ? 0 : 1;
            // Codes B0 and 00 to 2F open the sequence, object or layer headers, so such a payload
            // already starts with its configuration and needs none from the track.
            const bool hasConfig = size >= 4 && data[0] == 0 && data[1] == 0 && data[2] == 1 &&
                                   (data[3] == 0xB0 || data[3] <= 0x2F);
            if (key && !hasConfig) {
                put(t.codecPrivate.data(), t.codecPrivate.size());
            }
            put(data, size);
        } else {
            frame.nSubType = blockKey ? 0 : 1;
            put(data, size);
        }
    } else {
        // parseTracks sets the frequency index from the private data. Without one no header can be
        // built and the payload goes out bare.
        if (t.encode == 26 && t.aacFrequency >= 0) {
            unsigned char adts[7];
            MakeAdtsHeader(adts, 1, t.aacFrequency, t.aacChannels, static_cast<unsigned>(size));
            // The header adds 7 bytes to the length: a payload of 200 bytes is reported as 207.
            put(adts, 7);
        }
        put(data, size);
    }
    return static_cast<uint32_t>(length);
}

// Reads one cluster, lists its frames and reports them to callback. size goes in as the span to
// read and comes back as the distance ParseFile moves on, which is shorter when the cluster ended
// early. Returns 0 or SP_ERR_MEMORY.
int CMKVFile::parseCluster(CFileParseContext& ctx, long long payload, uint64_t& size, bool unknown,
                           IIndexCallBack* callback)
{
    const unsigned want = static_cast<unsigned>(std::min<uint64_t>(size, kMaxCluster));
    try {
        // The buffer only grows and is reused from cluster to cluster, so its size may exceed what
        // was read; got is the limit that counts.
        if (m_clusterBuffer.size() < want) {
            m_clusterBuffer.resize(want);
        }
    } catch (const std::bad_alloc&) {
        return SP_ERR_MEMORY;
    }
    const unsigned got = ctx.ReadAt(payload, m_clusterBuffer.data(), want);
    if (m_clusters.Parse(m_clusterBuffer.data(), got) != 0) {
        return SP_ERR_MEMORY;
    }
    if (unknown) {
        // A cluster without a stated size ends where its walk did: at a top-level element, at
        // damage or at the end of the bytes read.
        size = m_clusters.Consumed();
    } else if (m_clusters.Consumed() < got) {
        // The cluster's walk ended before its end. At a top-level element the
        // size was wrong and the walk goes on there; at damage (bytes cut out
        // of the file put the next cluster inside this one's span) it goes on
        // at the next cluster found, or past what was read.
        size = m_clusters.Damaged()
                   ? findClusterId(m_clusterBuffer.data(), got, m_clusters.Consumed() + 1)
                   : m_clusters.Consumed();
    }
    // Read after the whole walk, so the Timecode element may stand anywhere among the blocks.
    const uint32_t clusterTime = m_clusters.Timecode();
    for (const Rawdata& r : m_clusters.Frames()) {
        // A stop ends the walk too: run to its end, the walk of a large file
        // held a player that closes it (and waits for the index thread) for
        // as long as reading every cluster takes.
        if (m_stop) {
            break;
        }
        const Track_INFO* t = track(r.track);
        if (t == nullptr || t->type == 0 || r.size <= 0) {
            continue;
        }
        SP_FRAME_INFO frame;
        std::memset(&frame, 0, sizeof(frame));
        frame.nType = t->type;
        frame.nEncodeType = t->encode;
        frame.nStreamType = SP_STREAM_MKV;
        const int64_t ticks = static_cast<int64_t>(clusterTime) + r.timecode;
        // Laced frames follow the block's time by the track's frame duration.
        const int64_t ns = ticks * static_cast<int64_t>(m_timecodeScale) +
                           static_cast<int64_t>(r.lace) * static_cast<int64_t>(t->defaultDuration);
        // Ticks are scaled to nanoseconds, then cut to milliseconds. With cluster time 5000, block
        // time 40 and a scale of 1,000,000 the result is 5040; the third frame of a lace (lace 2)
        // with 20 ms frames gets 5080.
        frame.nTimeStamp = static_cast<int32_t>(ns / 1000000);
        if (t->type == 1) {
            // Video and audio are numbered separately, each over all clusters. Blocks dropped
            // above use up no number.
            frame.nFrameSeq = static_cast<int32_t>(++m_videoCount);
            // Frames per second from nanoseconds per frame, rounded: 40,000,000 gives 25 and
            // 33,366,667 gives 30. Tracks that state no duration are reported as 25.
            frame.nFrameRate = t->defaultDuration != 0
                                   ? static_cast<int32_t>(std::lround(1e9 / static_cast<double>(t->defaultDuration)))
                                   : 25;
            frame.nWidth = t->width;
            frame.nHeight = t->height;
            frame.nScanMode = 2;
        } else {
            frame.nFrameSeq = static_cast<int32_t>(++m_audioCount);
            frame.nSamplesPerSec = static_cast<int32_t>(t->sampleRate);
            frame.nBitsPerSample = t->bits;
            frame.nChannels = t->channels;
        }
        const unsigned char* data = m_clusterBuffer.data() + r.position;
        uint32_t length = 0;
        try {
            // m_indexBytes is overwritten for each frame, so a callback that wants to keep the
            // bytes has to copy them before OnIndex returns.
            length = assemble(*t, data, static_cast<size_t>(r.size), r.key, frame, m_indexBytes, m_indexWantsBytes);
        } catch (const std::bad_alloc&) {
            return SP_ERR_MEMORY;
        }
        if (m_indexWantsBytes) {
            PointFrameAt(frame, m_indexBytes);
        } else {
            // No bytes were built in this mode: the record carries the length alone, and its
            // pointers stay null from the memset.
            frame.nLength = frame.nFrameBodyLength = length;
        }
        SP_INDEX_INFO index;
        std::memset(&index, 0, sizeof(index));
        // Offset of the raw payload in the file: a cluster payload at 4,000 and a frame at 120
        // within it give 4,120. Frames are sorted by this number and reread from it.
        index.nBodyOffset = index.nFrameOffset = payload + r.position;
        StoredFrame s;
        s.offset = index.nFrameOffset;
        // The payload's size in the file, not the assembled length, since GetFrameByIndex reads
        // exactly this much and assembles it again.
        s.size = static_cast<uint32_t>(r.size);
        s.extra = static_cast<uint32_t>(r.track);
        s.type = static_cast<uint8_t>(t->type);
        s.key = r.key ? 1 : 0;
        try {
            // The lock covers just the change to m_frames and is released before OnIndex runs, so
            // the callback is not called under it.
            CSPAutoMutexLock lock(m_listLock);
            // Frames mostly arrive in file order and are appended. One that comes earlier is put
            // in its sorted place, and one whose offset is already listed is not stored twice,
            // though it is still reported below.
            if (m_frames.empty() || m_frames.back().offset < s.offset) {
                m_frames.push_back(s);
            } else {
                auto it = std::lower_bound(m_frames.begin(), m_frames.end(), s.offset,
                                           [](const StoredFrame& f, int64_t o) { return f.offset < o; });
                if (it == m_frames.end() || it->offset != s.offset) {
                    m_frames.insert(it, s);
                }
            }
        } catch (const std::bad_alloc&) {
            return SP_ERR_MEMORY;
        }
        // A caller that answers below 0 takes no bytes from here on.
        if (callback != nullptr && callback->OnIndex(&index, &frame) < 0) {
            m_indexWantsBytes = false;
        }
    }
    return 0;
}

// Returns 0 when the segment ends exactly where the file does, 8 when there is no EBML header, 9
// when the headers or the segment's end do not fit the file, and an SP_ERR value for a bad
// argument, a failed open or lack of memory. Frames listed before a 9 or a memory error stay in
// m_frames.
int CMKVFile::ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback)
{
    m_progress = 0;
    if (!file || !file->IsOpen()) {
        return SP_ERR_ARGUMENT;
    }
    const long long fileSize = file->GetSize();
    // Opened separately from the file being walked; GetFrameByIndex reads through this one.
    if (!m_frameFile.Open(file->GetFileName())) {
        return SP_ERR_FILE_OPEN;
    }
    CFileParseContext ctx(file);
    int result = 0;
    try {
        const long long ebml = findEbmlHeader(ctx, fileSize);
        if (ebml < 0) {
            m_progress = 100;
            return 8;
        }
        uint32_t id = 0;
        uint64_t size = 0;
        int hl = 0;
        bool unknown = false;
        // A header size above the file's own size is refused before it is added to an offset
        // below.
        if (!readHeader(ctx, ebml, fileSize, id, size, hl, unknown) || size > static_cast<uint64_t>(fileSize)) {
            m_progress = 100;
            return 9;
        }
        const long long segmentAt = ebml + hl + static_cast<long long>(size);
        if (!readHeader(ctx, segmentAt, fileSize, id, size, hl, unknown) || id != kSegment) {
            m_progress = 100;
            return 9;
        }
        const long long segmentData = segmentAt + hl;
        const bool segmentUnknown = unknown;
        long long segmentEnd = segmentUnknown ? fileSize : segmentData + static_cast<long long>(size);
        // In a truncated file the stated end lies past the last byte. The walk stops at the file's
        // end, while segmentEnd keeps the stated value for the comparison at the end.
        const long long walkEnd = std::min(segmentEnd, fileSize);
        long long pos = segmentData;
        while (!m_stop && pos < walkEnd) {
            if (!readHeader(ctx, pos, walkEnd, id, size, hl, unknown) || !isTopLevel(id)) {
                // Damage between the segment's elements: the walk goes on at
                // the next cluster.
                pos = findCluster(ctx, pos + 1, walkEnd);
                if (pos < 0 || !readHeader(ctx, pos, walkEnd, id, size, hl, unknown)) {
                    break;
                }
            }
            const long long payload = pos + hl;
            // Kept aside because size is replaced just below by the real span, and parseCluster
            // still has to know that no size was stated.
            const bool unknownSize = unknown;
            if (unknown || static_cast<uint64_t>(walkEnd - payload) < size) {
                // An element of unknown size, or one cut by the end of the
                // file: it runs to the end of what is there.
                size = static_cast<uint64_t>(std::max<long long>(walkEnd - payload, 0));
            }
            switch (id) {
            case kCluster:
                result = parseCluster(ctx, payload, size, unknownSize, callback);
                break;
            case kTracks:
                if (!m_tracksParsed) {
                    parseTracks(ctx, payload, size);
                }
                break;
            case kInfo: parseInfo(ctx, payload, size); break;
            case kSeekHead:
                if (!m_tracksParsed) {
                    // Tracks placed after the clusters: the SeekHead says
                    // where. They are read there; the walk itself only ever
                    // moves forward (moved on to the Tracks, it passed over
                    // every cluster before them, and none of those was
                    // indexed).
                    std::vector<unsigned char> buf(static_cast<size_t>(std::min<uint64_t>(size, kTracksLimit)));
                    const unsigned got = ctx.ReadAt(payload, buf.data(), static_cast<unsigned>(buf.size()));
                    size_t p = 0;
                    Element seek;
                    while (nextElement(buf.data(), got, p, seek)) {
                        if (seek.id != kSeek) {
                            continue;
                        }
                        uint32_t seekId = 0;
                        uint64_t seekPos = 0;
                        bool havePos = false;
                        size_t q = 0;
                        Element f;
                        while (nextElement(seek.data, seek.size, q, f)) {
                            if (f.id == kSeekId) {
                                seekId = static_cast<uint32_t>(readUnsigned(f.data, f.size));
                            } else if (f.id == kSeekPosition) {
                                seekPos = readUnsigned(f.data, f.size);
                                havePos = true;
                            }
                        }
                        // Seek positions count from the segment's payload, not from the start of
                        // the file: with segmentData at 52, a position of 4,000 means file offset
                        // 4,052. One at or past the walk's end is ignored.
                        if (seekId == kTracks && havePos && seekPos < static_cast<uint64_t>(walkEnd - segmentData)) {
                            uint32_t tid = 0;
                            uint64_t tsize = 0;
                            int thl = 0;
                            bool tunknown = false;
                            const long long at = segmentData + static_cast<long long>(seekPos);
                            // The target counts only if a Tracks element really starts there;
                            // otherwise m_tracksParsed stays false and a Tracks element met later
                            // in the walk is still used.
                            if (readHeader(ctx, at, walkEnd, tid, tsize, thl, tunknown) && tid == kTracks) {
                                parseTracks(ctx, at + thl, std::min<uint64_t>(tsize, static_cast<uint64_t>(walkEnd - at - thl)));
                            }
                            break;
                        }
                    }
                }
                break;
            default: break;
            }
            if (result != 0) {
                break;
            }
            // Uses size as parseCluster may have changed it, so the next header is read where the
            // cluster really ended. A header takes at least two bytes, so pos moves forward even
            // past an empty element.
            pos = payload + static_cast<long long>(size);
            if (fileSize > 0) {
                m_progress = static_cast<int>(std::min<long long>(pos, fileSize) * 100 / fileSize);
            }
        }
        // A stated segment has to end with the file: payload at 60 and size 940 fit a file of
        // 1,000 bytes, while missing or trailing bytes give 9. For a segment of unknown size the
        // walk itself must have reached the end, so a stop on the way gives 9 too.
        if (result == 0 && (segmentUnknown ? pos != fileSize : segmentEnd != fileSize)) {
            result = 9;
        }
    } catch (const std::bad_alloc&) {
        result = SP_ERR_MEMORY;
    }
    m_progress = 100;
    return result;
}

// Rebuilds one listed frame: finds its entry, rereads the raw payload and assembles it with its
// track's data. This relies on the track list filled by ParseFile.
int CMKVFile::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    StoredFrame s;
    if (FindRequested(index, frame, s) != 0) {
        return SP_ERR_ARGUMENT;
    }
    // extra holds the track number that parseCluster stored with the frame.
    const Track_INFO* t = track(s.extra);
    if (t == nullptr) {
        return SP_ERR_MEMORY;
    }
    // Guards the two request buffers, which are shared by all calls; the index walk has buffers of
    // its own.
    CSPAutoMutexLock lock(m_requestLock);
    try {
        if (m_requestBlock.size() < s.size) {
            m_requestBlock.resize(s.size);
        }
        if (!m_frameFile.ReadExact(s.offset, m_requestBlock.data(), s.size)) {
            // Clears the pointers so that after a failed read the record does not lead to the
            // bytes of an earlier request.
            frame->pHeader = frame->pFrameBody = nullptr;
            return SP_ERR_MEMORY;
        }
        assemble(*t, m_requestBlock.data(), s.size, s.key != 0, *frame, m_requestBytes, true);
    } catch (const std::bad_alloc&) {
        frame->pHeader = frame->pFrameBody = nullptr;
        return SP_ERR_MEMORY;
    }
    // The frame refers to m_requestBytes, which the next request overwrites, so the caller has to
    // use or copy the bytes before then.
    PointFrameAt(*frame, m_requestBytes);
    return 0;
}

}  // namespace Talvo::StreamParser
