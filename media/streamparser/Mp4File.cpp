/*
 * Turns an MP4 file into a list of frames and rebuilds each frame's bytes in the form the decoders
 * take. ParseFile scans the top-level boxes for the moov, and parseMoov reads the first video and
 * the first audio track through parseTrak and parseStbl, lets buildSamples flatten their tables
 * into m_frames, and sorts that list by file offset. ParseFile then passes each frame to the
 * callback, with its record from fillRecord and its data from buildFrame. GetFrameByIndex later
 * looks a frame up by offset and rebuilds it with the same buildFrame, so it depends on the sorted
 * list and the track settings that ParseFile left behind.
 */
#include "media/streamparser/Mp4File.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/streamparser/ESParser.h"

namespace Talvo::StreamParser {

namespace {

// Packs four characters big-endian, so the result compares directly with a type read by ReadBE32,
// and being constexpr it can stand in a case label. The array size of 5 admits only four-character
// literals with their terminator: "moov" gives 0x6D6F6F76.
constexpr uint32_t fourcc(const char (&s)[5])
{
    return (static_cast<uint32_t>(static_cast<unsigned char>(s[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(s[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(s[3]));
}

// Does no bounds check, and neither does be64: callers compare the box size with the last offset
// they read before calling.
uint16_t be16(const unsigned char* p)
{
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint64_t be64(const unsigned char* p)
{
    return (static_cast<uint64_t>(ReadBE32(p)) << 32) | ReadBE32(p + 4);
}

// One box inside a bounded buffer: its type and payload.
struct Box {
    uint32_t type = 0;
    // Points into the buffer that was parsed, behind the box header. A Box owns nothing and is
    // valid only while that buffer is.
    const unsigned char* data = nullptr;
    size_t size = 0;
};

// The box at `pos` of data[0, length); moves `pos` past it. False at the end
// or for a size that does not fit.
bool nextBox(const unsigned char* data, size_t length, size_t& pos, Box& box)
{
    // This is also the normal end of a walk: pos equals length after the last box. Fewer than 8
    // trailing bytes are ignored.
    if (pos + 8 > length) {
        return false;
    }
    uint64_t size = ReadBE32(data + pos);
    size_t header = 8;
    // A 32-bit size of 1 means the real size follows the type as 64 bits, which makes the header
    // 16 bytes long.
    if (size == 1) {
        if (pos + 16 > length) {
            return false;
        }
        size = be64(data + pos + 8);
        header = 16;
    } else if (size == 0) {
        // Size 0 means the box runs to the end of the buffer that holds it.
        size = length - pos;
    }
    // A size smaller than the header would make the payload length wrap and could stop pos from
    // advancing. Comparing with length - pos avoids adding a 64-bit size to pos, which could
    // overflow. Until this check passes, neither box nor pos has been changed.
    if (size < header || size > length - pos) {
        return false;
    }
    box.type = ReadBE32(data + pos + 4);
    box.data = data + pos + header;
    box.size = static_cast<size_t>(size) - header;
    pos += static_cast<size_t>(size);
    return true;
}

// Scans the payload from `start` and returns the first box of that type. The scan ends at the
// first malformed box, so a child behind one is not found. `child` keeps its old value when the
// result is false.
bool findChild(const Box& parent, uint32_t type, Box& child, size_t start = 0)
{
    size_t pos = start;
    Box b;
    while (nextBox(parent.data, parent.size, pos, b)) {
        if (b.type == type) {
            child = b;
            return true;
        }
    }
    return false;
}

// Descriptor length: up to four bytes of seven-bit groups.
bool descriptorLength(const unsigned char* p, size_t length, size_t& pos, size_t& value)
{
    value = 0;
    // Each byte adds seven bits and its top bit says that another follows: 0x81 0x00 gives (1 <<
    // 7) | 0 = 128. The fourth byte ends the length whatever its top bit says, so the value never
    // exceeds 28 bits.
    for (int i = 0; i < 4; ++i) {
        if (pos >= length) {
            return false;
        }
        const unsigned char b = p[pos++];
        value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) {
            return true;
        }
    }
    return true;
}

// esds payload: the object type indication and the decoder-specific bytes.
bool parseEsds(const Box& esds, int& objectType, std::vector<unsigned char>& specific)
{
    const unsigned char* p = esds.data;
    const size_t n = esds.size;
    size_t pos = 4;  // version and flags
    size_t len = 0;
    // The outer descriptor (tag 3) is optional here: without it, the tag 4 descriptor is expected
    // directly behind version and flags.
    if (pos < n && p[pos] == 3) {
        ++pos;
        if (!descriptorLength(p, n, pos, len) || pos + 3 > n) {
            return false;
        }
        const unsigned char flags = p[pos + 2];
        pos += 3;
        // The three flag bits announce optional fields of two bytes, a length-prefixed string and
        // two bytes. These steps can move pos past the end, which the check before the next tag
        // catches.
        if (flags & 0x80) {
            pos += 2;
        }
        if (flags & 0x40) {
            if (pos >= n) {
                return false;
            }
            pos += 1 + p[pos];
        }
        if (flags & 0x20) {
            pos += 2;
        }
    }
    if (pos >= n || p[pos] != 4) {
        return false;
    }
    ++pos;
    // The tag 4 descriptor has 13 fixed bytes, the first being the object type. The nested
    // descriptor with the decoder's bytes starts behind them.
    if (!descriptorLength(p, n, pos, len) || len < 13 || pos + 13 > n) {
        return false;
    }
    objectType = p[pos];
    pos += 13;
    // Cleared first because a missing tag 5 still counts as success: the caller then gets the
    // object type and no specific bytes.
    specific.clear();
    if (pos < n && p[pos] == 5) {
        ++pos;
        if (!descriptorLength(p, n, pos, len) || len > n - pos) {
            return false;
        }
        specific.assign(p + pos, p + pos + len);
    }
    return true;
}

}  // namespace

// A track's sample tables as read from its stbl.
struct CMP4File::Track {
    int handler = -1;  // 0 video, 1 audio
    uint32_t id = 0;   // tkhd track_ID
    uint32_t timescale = 0;
    // Codec number chosen by parseStsd from the sample entry and handed out as nEncodeType; 0 for
    // a format it does not know.
    int kind = 0;
    int width = 0;
    int height = 0;
    int channels = 0;
    int sampleBits = 0;
    int sampleRate = 0;
    CodecConfig video;
    std::vector<unsigned char> mpeg4Config;
    std::vector<unsigned char> aacConfig;
    std::vector<std::pair<uint32_t, uint32_t>> stts;  // count, delta
    std::vector<std::pair<uint32_t, int32_t>> ctts;   // count, offset
    // Sample numbers counted from 1 and sorted by parseStbl, because buildSamples walks them
    // forward only.
    std::vector<uint32_t> stss;
    // Separates a track without the box, where each sample is a key frame, from one whose box is
    // empty, where none is.
    bool hasStss = false;
    std::vector<std::pair<uint32_t, uint32_t>> stsc;  // first chunk, samples per chunk
    // Filled only when commonSize is 0, so commonSize has to be tested before this is indexed.
    std::vector<uint32_t> sizes;
    uint32_t commonSize = 0;
    uint32_t sampleCount = 0;
    std::vector<uint64_t> chunks;
    // The media time the first edit that is not empty starts at (edts/elst),
    // in the track's time scale: an audio encoder's priming.
    int64_t editStart = 0;
};

namespace {

// Entry count of a full box table whose entries have `entrySize` bytes and
// begin `skip` bytes into the payload: the count only when the entries fit.
bool tableCount(const Box& b, size_t skip, size_t entrySize, uint32_t& count)
{
    // The count sits in the four bytes before the first entry. Dividing the space left by the
    // entry size avoids the overflow that count * entrySize could have: a 32-byte payload with
    // skip 8 and 12-byte entries allows at most 2. Callers resize their tables by this count, so
    // it has to be bounded by the box first.
    if (b.size < skip) {
        return false;
    }
    count = ReadBE32(b.data + skip - 4);
    return count <= (b.size - skip) / entrySize;
}

// Reads codec, dimensions or sound format, and decoder configuration. t.handler must be set
// beforehand, since it decides whether the entry is laid out as video or as sound. An entry that
// is too short leaves the track's defaults.
void parseStsd(const Box& stsd, CMP4File::Track& t)
{
    uint32_t count = 0;
    if (stsd.size < 8) {
        return;
    }
    count = ReadBE32(stsd.data + 4);
    size_t pos = 8;
    Box entry;
    // Only the first sample description is used.
    if (count == 0 || !nextBox(stsd.data, stsd.size, pos, entry)) {
        return;
    }
    const unsigned char* e = entry.data;  // after size and format
    if (t.handler == 0) {
        // A video entry has 78 bytes of fixed fields before its child boxes, and the subtraction
        // for `children` relies on this check.
        if (entry.size < 78) {
            return;
        }
        t.width = be16(e + 24);
        t.height = be16(e + 26);
        // A box made by hand around the rest of the entry so that findChild can search it; its
        // type is never looked at.
        Box children{0, e + 78, entry.size - 78};
        Box c;
        switch (entry.type) {
        case fourcc("avc1"):
        case fourcc("avc2"):
        case fourcc("avc3"):
        case fourcc("avc4"):
            t.kind = 2;
            if (findChild(children, fourcc("avcC"), c)) {
                ParseAvcC(c.data, c.size, t.video);
            }
            break;
        case fourcc("hvc1"):
        case fourcc("hev1"):
            t.kind = 12;
            if (findChild(children, fourcc("hvcC"), c)) {
                ParseHvcC(c.data, c.size, t.video);
            }
            break;
        case fourcc("mp4v"):
            t.kind = 1;
            if (findChild(children, fourcc("esds"), c)) {
                int oti = 0;
                std::vector<unsigned char> dsi;
                if (parseEsds(c, oti, dsi)) {
                    // Object type 0x6C gets the same kind as the jpeg entries, and its specific
                    // bytes are dropped. For other types they are kept, and buildFrame puts them
                    // in front of key frames.
                    if (oti == 0x6C) {
                        t.kind = 3;
                    } else {
                        t.mpeg4Config = dsi;
                    }
                }
            }
            break;
        case fourcc("jpeg"):
        case fourcc("mjpa"):
            t.kind = 3;
            break;
        default: t.kind = 0; break;
        }
    } else if (t.handler == 1) {
        if (entry.size < 28) {
            return;
        }
        const int version = be16(e + 8);
        t.channels = be16(e + 16);
        t.sampleBits = be16(e + 18);
        // The rate is 16.16 fixed point and the shift keeps the whole part: 0xBB800000 gives
        // 48000.
        t.sampleRate = static_cast<int>(ReadBE32(e + 24) >> 16);
        // QuickTime sound descriptions of version 1 and 2 are longer.
        size_t childStart = version == 1 ? 44 : version == 2 ? 64 : 28;
        switch (entry.type) {
        case fourcc("mp4a"): {
            t.kind = 26;
            Box esds;
            bool found = false;
            // Only 28 bytes have been checked so far, while version 1 and 2 entries need 44 or 64.
            // Without this test the subtraction would wrap.
            if (childStart <= entry.size) {
                Box children{0, e + childStart, entry.size - childStart};
                found = findChild(children, fourcc("esds"), esds);
                Box wave;
                // QuickTime files may keep the esds inside a `wave` box, so that is searched when
                // there is none directly in the entry.
                if (!found && findChild(children, fourcc("wave"), wave)) {
                    found = findChild(wave, fourcc("esds"), esds);
                }
            }
            int oti = 0;
            std::vector<unsigned char> dsi;
            if (found && parseEsds(esds, oti, dsi)) {
                // These object types are MPEG audio carried in an mp4a entry, so they get the kind
                // of the .mp3 entry in place of the 26 set above.
                if (oti == 0x69 || oti == 0x6B) {
                    t.kind = 33;
                } else if (dsi.size() >= 2) {
                    t.aacConfig = dsi;
                }
            }
            break;
        }
        case fourcc("alaw"): t.kind = 14; break;
        case fourcc("ulaw"): t.kind = 22; break;
        case fourcc(".mp3"): t.kind = 33; break;
        default: t.kind = 0; break;
        }
    }
}

// Boxes may come in any order, because each case fills only its own fields and they are combined
// later in buildSamples. A table whose count does not fit its box is skipped.
void parseStbl(const Box& stbl, CMP4File::Track& t)
{
    size_t pos = 0;
    Box b;
    uint32_t n = 0;
    while (nextBox(stbl.data, stbl.size, pos, b)) {
        switch (b.type) {
        case fourcc("stsd"): parseStsd(b, t); break;
        case fourcc("stts"):
            if (tableCount(b, 8, 8, n)) {
                t.stts.resize(n);
                for (uint32_t i = 0; i < n; ++i) {
                    t.stts[i] = {ReadBE32(b.data + 8 + 8 * i), ReadBE32(b.data + 12 + 8 * i)};
                }
            }
            break;
        case fourcc("ctts"):
            if (tableCount(b, 8, 8, n)) {
                t.ctts.resize(n);
                for (uint32_t i = 0; i < n; ++i) {
                    // Offsets are read as signed, so a negative one moves the presentation time
                    // ahead of the decode time.
                    t.ctts[i] = {ReadBE32(b.data + 8 + 8 * i), static_cast<int32_t>(ReadBE32(b.data + 12 + 8 * i))};
                }
            }
            break;
        case fourcc("stss"):
            if (tableCount(b, 8, 4, n)) {
                t.hasStss = true;
                t.stss.resize(n);
                for (uint32_t i = 0; i < n; ++i) {
                    t.stss[i] = ReadBE32(b.data + 8 + 4 * i);
                }
                std::sort(t.stss.begin(), t.stss.end());
            }
            break;
        case fourcc("stsc"):
            if (tableCount(b, 8, 12, n)) {
                t.stsc.resize(n);
                for (uint32_t i = 0; i < n; ++i) {
                    // Entries are 12 bytes long but only the first two fields are kept. The third
                    // selects a sample description, and parseStsd uses just the first one.
                    t.stsc[i] = {ReadBE32(b.data + 8 + 12 * i), ReadBE32(b.data + 12 + 12 * i)};
                }
            }
            break;
        case fourcc("stsz"):
            if (b.size >= 12) {
                t.commonSize = ReadBE32(b.data + 4);
                const uint32_t count = ReadBE32(b.data + 8);
                // One size for all samples: read as no sizes, the track lost
                // every frame.
                if (t.commonSize != 0) {
                    t.sampleCount = count;
                } else if (count <= (b.size - 12) / 4) {
                    // The count is taken over only together with its sizes, because buildSamples
                    // indexes sizes by sample number up to sampleCount.
                    t.sampleCount = count;
                    t.sizes.resize(count);
                    for (uint32_t i = 0; i < count; ++i) {
                        t.sizes[i] = ReadBE32(b.data + 12 + 4 * i);
                    }
                }
            }
            break;
        case fourcc("stco"):
            if (tableCount(b, 8, 4, n)) {
                t.chunks.resize(n);
                for (uint32_t i = 0; i < n; ++i) {
                    // Widened to 64 bits so that stco and co64 fill the same list and later code
                    // need not know which one the file had.
                    t.chunks[i] = ReadBE32(b.data + 8 + 4 * i);
                }
            }
            break;
        case fourcc("co64"):
            if (tableCount(b, 8, 8, n)) {
                t.chunks.resize(n);
                for (uint32_t i = 0; i < n; ++i) {
                    t.chunks[i] = be64(b.data + 8 + 8 * i);
                }
            }
            break;
        default: break;
        }
    }
}

// The start of the first edit that is not empty (media time -1); 0 without
// an edit list.
int64_t editListStart(const Box& trak)
{
    Box edts, elst;
    if (!findChild(trak, fourcc("edts"), edts) || !findChild(edts, fourcc("elst"), elst) || elst.size < 8) {
        return 0;
    }
    // Version 1 entries hold 64-bit duration and media time, 20 bytes with the rate; version 0
    // entries are 12 bytes. The media time therefore starts at byte 8 or byte 4.
    const bool wide = elst.data[0] == 1;
    const size_t entrySize = wide ? 20 : 12;
    uint32_t count = 0;
    if (!tableCount(elst, 8, entrySize, count)) {
        return 0;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* e = elst.data + 8 + size_t(i) * entrySize;
        // The narrow form passes through int32_t so that 0xFFFFFFFF becomes -1 and is recognised
        // as an empty edit below.
        const int64_t mediaTime = wide ? int64_t(uint64_t(ReadBE32(e + 8)) << 32 | ReadBE32(e + 12))
                                       : int64_t(int32_t(ReadBE32(e + 4)));
        // With edits of media time -1 and then 1024, the first is passed over and the result is
        // 1024. Other negative times count as 0.
        if (mediaTime != -1) {
            return mediaTime < 0 ? 0 : mediaTime;
        }
    }
    return 0;
}

// Fills `t` from one trak box. False for a track that is neither video nor sound, or that lacks
// hdlr, minf or stbl. A missing tkhd or mdhd is tolerated and leaves the id or time scale at 0.
bool parseTrak(const Box& trak, CMP4File::Track& t)
{
    Box tkhd, mdia, mdhd, hdlr, minf, stbl;
    t.editStart = editListStart(trak);
    if (findChild(trak, fourcc("tkhd"), tkhd) && tkhd.size >= 24) {
        // Version 1 stores the two times in front of the id as 64 bits each, moving it from byte
        // 12 to byte 20. The time scale in mdhd shifts the same way.
        t.id = ReadBE32(tkhd.data + (tkhd.data[0] == 1 ? 20 : 12));
    }
    if (!findChild(trak, fourcc("mdia"), mdia) || !findChild(mdia, fourcc("hdlr"), hdlr) || hdlr.size < 12) {
        return false;
    }
    const uint32_t handler = ReadBE32(hdlr.data + 8);
    t.handler = handler == fourcc("vide") ? 0 : handler == fourcc("soun") ? 1 : -1;
    if (t.handler < 0) {
        return false;
    }
    if (findChild(mdia, fourcc("mdhd"), mdhd) && mdhd.size >= 24) {
        t.timescale = mdhd.data[0] == 1 ? (mdhd.size >= 24 ? ReadBE32(mdhd.data + 20) : 0) : ReadBE32(mdhd.data + 12);
    }
    if (!findChild(mdia, fourcc("minf"), minf) || !findChild(minf, fourcc("stbl"), stbl)) {
        return false;
    }
    // Must come after t.handler is set, since parseStsd chooses the entry layout by it.
    parseStbl(stbl, t);
    return true;
}

// Appends the track's samples (those that lie inside the file) to `out`.
void buildSamples(const CMP4File::Track& t, long long fileSize, std::vector<CMP4File::Frame>& out, uint32_t& outside)
{
    const uint32_t count = t.sampleCount;
    // Without samples, chunk offsets or the chunk map there is nothing to place. The loop below
    // also reads the first stsc entry unconditionally.
    if (count == 0 || t.chunks.empty() || t.stsc.empty()) {
        return;
    }
    // From here each table has its own cursor that only moves forward. stts and ctts are
    // run-length coded, so a cursor is an entry index plus the number of samples left in that run.
    uint32_t sample = 0;
    size_t sttsIndex = 0;
    uint32_t sttsLeft = t.stts.empty() ? 0 : t.stts[0].first;
    size_t cttsIndex = 0;
    uint32_t cttsLeft = t.ctts.empty() ? 0 : t.ctts[0].first;
    int64_t dts = 0;
    size_t keyIndex = 0;
    size_t stscIndex = 0;
    for (size_t chunk = 1; chunk <= t.chunks.size() && sample < count; ++chunk) {
        // An entry holds from its first chunk until the next entry's first chunk, with chunks
        // counted from 1. With entries {1, 3} and {5, 2}, chunks 1 to 4 have three samples each
        // and those from 5 on have two.
        while (stscIndex + 1 < t.stsc.size() && t.stsc[stscIndex + 1].first <= chunk) {
            ++stscIndex;
        }
        const uint32_t perChunk = t.stsc[stscIndex].second;
        uint64_t offset = t.chunks[chunk - 1];
        if (t.handler == 1 && t.commonSize != 0 && t.commonSize <= 8) {
            // Sound stored sample by sample (PCM, G.711): frames of up to
            // 1024 samples of a chunk.
            uint32_t left = std::min(perChunk, count - sample);
            while (left > 0) {
                // 2500 samples left in a chunk become frames of 1024, 1024 and 452.
                const uint32_t n = std::min<uint32_t>(left, 1024);
                const uint64_t bytes = static_cast<uint64_t>(n) * t.commonSize;
                CMP4File::Frame f{};
                f.offset = static_cast<int64_t>(offset);
                f.size = static_cast<uint32_t>(bytes);
                f.seq = static_cast<uint32_t>(out.size() + 1);
                // Taken before the loop below adds the deltas, so the frame carries the time of
                // its first sample.
                f.timeMs = t.timescale != 0 ? dts * 1000 / static_cast<int64_t>(t.timescale) : 0;
                f.type = 2;
                for (uint32_t k = 0; k < n; ++k) {
                    // A `while` rather than an `if`, so that runs with a count of 0 are stepped
                    // over. Once the table is used up, the last run's delta stays in force.
                    while (sttsLeft == 0 && sttsIndex + 1 < t.stts.size()) {
                        sttsLeft = t.stts[++sttsIndex].first;
                    }
                    dts += t.stts.empty() ? 0 : t.stts[sttsIndex].second;
                    if (sttsLeft > 0) {
                        --sttsLeft;
                    }
                }
                if (offset != 0 && offset + bytes <= static_cast<uint64_t>(fileSize)) {
                    out.push_back(f);
                } else {
                    ++outside;
                }
                // Offset and sample number advance for frames left out as well, or the frames
                // after them would be read from the wrong place.
                offset += bytes;
                sample += n;
                left -= n;
            }
            continue;
        }
        for (uint32_t s = 0; s < perChunk && sample < count; ++s, ++sample) {
            const uint32_t size = t.commonSize != 0 ? t.commonSize : t.sizes[sample];
            // Running decode time and the run's delta.
            while (sttsLeft == 0 && sttsIndex + 1 < t.stts.size()) {
                sttsLeft = t.stts[++sttsIndex].first;
            }
            const uint32_t delta = t.stts.empty() ? 0 : t.stts[sttsIndex].second;
            if (sttsLeft > 0) {
                --sttsLeft;
            }
            // Same stepping as for the deltas: empty runs are skipped, and the last offset applies
            // to samples beyond the table.
            while (cttsLeft == 0 && cttsIndex + 1 < t.ctts.size()) {
                cttsLeft = t.ctts[++cttsIndex].first;
            }
            const int64_t shift = t.ctts.empty() ? 0 : t.ctts[cttsIndex].second;
            if (cttsLeft > 0) {
                --cttsLeft;
            }
            CMP4File::Frame f{};
            f.offset = static_cast<int64_t>(offset);
            f.size = size;
            // The sample's number within its track, so samples left out show as gaps in the
            // sequence.
            f.seq = sample + 1;
            // Presentation time in milliseconds. With time scale 90000, decode time 180000 and
            // offset 3000 this is 183000 * 1000 / 90000 = 2033.
            f.timeMs = t.timescale != 0 ? (dts + shift) * 1000 / static_cast<int64_t>(t.timescale) : 0;
            f.type = t.handler == 0 ? 1 : 2;
            if (t.handler == 0) {
                uint32_t rate = 25;
                if (delta != 0 && t.timescale != 0) {
                    // Rounded up so that fractional rates give their usual whole number: time
                    // scale 30000 and delta 1001 (29.97) give 31000 / 1001 = 30. The 25 set above
                    // stays when delta or time scale is 0.
                    rate = (t.timescale + delta - 1) / delta;
                }
                f.rate = static_cast<uint16_t>(std::min<uint32_t>(rate, 0xFFFF));
                // Moves to the first key number that is not below this sample, which also steps
                // over duplicates.
                while (keyIndex < t.stss.size() && t.stss[keyIndex] < sample + 1) {
                    ++keyIndex;
                }
                // A track without a sync-sample box has only sync samples: read
                // as having none, it had no picture a decoder or a seek could
                // start at.
                f.key = t.hasStss ? (keyIndex < t.stss.size() && t.stss[keyIndex] == sample + 1) : 1;
            }
            // Done even when the sample is dropped below, so the times of later samples stay
            // right.
            dts += delta;
            // Samples at offset 0, or running past the end of the file (a
            // cut recording), are left out.
            if (offset != 0 && size != 0 && offset + size <= static_cast<uint64_t>(fileSize)) {
                out.push_back(f);
            } else if (size != 0) {
                // Counts only samples that have data but lie outside the file; empty samples are
                // dropped without being counted.
                ++outside;
            }
            offset += size;
        }
    }
}


}  // namespace

// `data` is the moov payload without its box header. Stores the settings of the chosen tracks in
// members, appends their samples to m_frames and returns 0 in every case: a moov without usable
// tracks just adds no frames.
int CMP4File::parseMoov(const unsigned char* data, size_t length, long long fileSize)
{
    Box moov{fourcc("moov"), data, length};
    size_t pos = 0;
    Box trak;
    bool haveVideo = false;
    bool haveAudio = false;
    while (nextBox(moov.data, moov.size, pos, trak)) {
        if (trak.type != fourcc("trak")) {
            continue;
        }
        // Holds the sample tables only for this pass. What later calls need is copied into members
        // or turned into frames before it goes away.
        Track t;
        if (!parseTrak(trak, t)) {
            continue;
        }
        // One video and one audio track are indexed: the first of each.
        if (t.handler == 0 && !haveVideo) {
            m_videoTrack.id = t.id;
            m_videoTrack.handler = 0;
            m_videoTrack.timescale = t.timescale;
            haveVideo = true;
            m_videoKind = t.kind;
            m_width = t.width;
            m_height = t.height;
            m_videoConfig = t.video;
            m_mpeg4Config = t.mpeg4Config;
        } else if (t.handler == 1 && !haveAudio) {
            m_audioTrack.id = t.id;
            m_audioTrack.handler = 1;
            m_audioTrack.timescale = t.timescale;
            haveAudio = true;
            m_audioKind = t.kind;
            m_channels = t.channels;
            // An entry that gives no sample width is reported as 16 bits.
            m_bits = t.sampleBits == 0 ? 16 : t.sampleBits;
            m_sampleRate = t.sampleRate;
            m_aacConfig = t.aacConfig;
            // The decoder configuration's rate and channels win over the
            // sample entry's: a rate above 65535 Hz does not fit the entry
            // (muxers write 0 there), and muxers write 2 channels for any
            // count.
            if (m_aacConfig.size() >= 2) {
                // The frequency index is four bits that straddle two bytes, followed by four bits
                // of channel configuration. For 0x12 0x10 the index is (2 << 1) | 0 = 4, which is
                // 44100 Hz, and the channels are (0x10 >> 3) & 0xF = 2.
                const int rate = AacSampleRate(((m_aacConfig[0] & 7) << 1) | (m_aacConfig[1] >> 7));
                if (rate != 0) {
                    m_sampleRate = rate;
                }
                const int channels = (m_aacConfig[1] >> 3) & 0xF;
                if (channels >= 1 && channels <= 7) {
                    // Channel configuration 7 stands for eight channels. For 0 and for values
                    // above 7 the sample entry's count is kept.
                    m_channels = channels == 7 ? 8 : channels;
                }
            }
            // The priming the edit list leaves out, in samples of the sound.
            if (t.editStart > 0 && t.timescale != 0 && m_sampleRate > 0) {
                // Converts from the track's time scale to the sound's sample rate, which differ in
                // some files: a start of 1024 at scale 24000 with sound at 48000 Hz gives 2048
                // samples.
                const int64_t samples = t.editStart * m_sampleRate / t.timescale;
                m_audioSkipSamples = static_cast<uint16_t>(std::min<int64_t>(samples, UINT16_MAX));
            }
        } else {
            // Further tracks of a kind already taken end here, before buildSamples could add their
            // samples.
            continue;
        }
        buildSamples(t, fileSize, m_frames, m_samplesOutside);
    }
    // Defaults of the tracks' fragments (mvex/trex).
    Box mvex;
    // Searched after the trak loop because entries are matched by the track ids stored there; the
    // mvex may lie anywhere in the moov.
    if (findChild(moov, fourcc("mvex"), mvex)) {
        size_t mpos = 0;
        Box trex;
        while (nextBox(mvex.data, mvex.size, mpos, trex)) {
            if (trex.type != fourcc("trex") || trex.size < 24) {
                continue;
            }
            const uint32_t id = ReadBE32(trex.data + 4);
            FragmentInfo* d = id == m_videoTrack.id ? &m_videoTrack : id == m_audioTrack.id ? &m_audioTrack : nullptr;
            if (d != nullptr) {
                d->duration = ReadBE32(trex.data + 12);
                d->size = ReadBE32(trex.data + 16);
                d->flags = ReadBE32(trex.data + 20);
            }
        }
    }
    // Audio and video in file order; a stable sort keeps each track's order
    // for samples that share an offset.
    std::stable_sort(m_frames.begin(), m_frames.end(),
                     [](const Frame& a, const Frame& b) { return a.offset < b.offset; });
    return 0;
}

// Returns 0 when the walk completes, and also when m_stop ends the indexing loop early. A missing,
// oversized or unreadable moov gives 9. On a later error the frames found so far remain in
// m_frames.
int CMP4File::ParseFile(CSPSmartPtr<IFileManipulate>& file, IIndexCallBack* callback)
{
    if (!file || !file->IsOpen()) {
        return SP_ERR_ARGUMENT;
    }
    // A second handle on the same file, used by buildFrame for later requests, while the parsing
    // below reads through the caller's `file`.
    if (!m_frameFile.Open(file->GetFileName())) {
        return SP_ERR_FILE_OPEN;
    }
    CFileParseContext context(file);
    const long long fileSize = file->GetSize();
    int result = 0;
    try {
        // The top-level boxes: the moov. Movie fragments (moof) are not
        // indexed.
        long long pos = 0;
        long long moovAt = -1;
        uint64_t moovSize = 0;
        unsigned header = 8;
        unsigned moovHeader = 8;
        // Reads only the box headers and jumps over the payloads, so large media data costs no
        // reading. The size rules are those of nextBox, applied to the file.
        while (!m_stop && pos + 8 <= fileSize) {
            unsigned char h[16];
            if (!context.ReadExact(pos, h, 8)) {
                break;
            }
            uint64_t size = ReadBE32(h);
            header = 8;
            if (size == 1) {
                if (!context.ReadExact(pos + 8, h + 8, 8)) {
                    break;
                }
                size = be64(h + 8);
                header = 16;
            } else if (size == 0) {
                size = static_cast<uint64_t>(fileSize - pos);
            }
            // A size below the header length would keep the loop from moving on properly, and
            // would make the moov payload size wrap further down.
            if (size < header) {
                break;
            }
            const uint32_t type = ReadBE32(h + 4);
            if (size > static_cast<uint64_t>(fileSize - pos)) {
                // A box cut by the end of the file: a recording that
                // stopped short; what lies before it is read.
                (void)type;
                break;
            }
            // The first moov counts; any later one is passed over.
            if (type == fourcc("moov") && moovAt < 0) {
                moovAt = pos;
                moovSize = size;
                moovHeader = header;
            }
            pos += static_cast<long long>(size);
        }
        // A stop request that arrives before the moov is found ends here too, with 9.
        if (moovAt < 0 || moovSize > kMaxMoov) {
            m_progress = 100;
            return 9;
        }
        std::vector<unsigned char> moov(static_cast<size_t>(moovSize - moovHeader));
        if (!context.ReadExact(moovAt + moovHeader, moov.data(), static_cast<unsigned>(moov.size()))) {
            m_progress = 100;
            return 9;
        }
        parseMoov(moov.data(), moov.size(), fileSize);
        std::stable_sort(m_frames.begin(), m_frames.end(),
                         [](const Frame& a, const Frame& b) { return a.offset < b.offset; });
    } catch (const std::bad_alloc&) {
        m_progress = 100;
        return SP_ERR_MEMORY;
    }

    // Turns false when the callback first returns a negative value and stays so: the remaining
    // frames are still indexed, but without their bytes.
    bool readBytes = true;
    const size_t total = m_frames.size();
    // Samples lie in file order: read them through a window of the file.
    // Once no bytes are wanted only the first unit of key pictures is
    // looked at, through a small window of its own.
    CReadWindow window(context, 4u * 1024 * 1024);
    CReadWindow peekWindow(context, 64);
    for (size_t i = 0; i < total && !m_stop; ++i) {
        const Frame& f = m_frames[i];
        SP_FRAME_INFO frame;
        std::memset(&frame, 0, sizeof(frame));
        fillRecord(f, frame);
        uint32_t length = 0;
        try {
            // Without the body only the first unit of a key picture is
            // looked at (it decides the header put in front).
            const bool peek = f.type == 1 && f.key && (m_videoKind == 2 || m_videoKind == 12);
            // Five bytes cover a unit length of up to four bytes and the unit's header byte. Where
            // neither body nor header is needed, null is passed and nothing is read.
            const unsigned char* sample = readBytes ? window.Get(f.offset, f.size)
                                          : peek    ? peekWindow.Get(f.offset, std::min<uint32_t>(f.size, 5))
                                                    : nullptr;
            // Null is an error only where bytes were asked for. The test comes first because
            // buildFrame would take a null sample as a request to read through m_frameFile. A
            // failed read is reported with the memory code as well.
            if (((readBytes || peek) && sample == nullptr) ||
                !buildFrame(f, sample, readBytes, m_indexBytes, length)) {
                result = SP_ERR_MEMORY;
                break;
            }
        } catch (const std::bad_alloc&) {
            result = SP_ERR_MEMORY;
            break;
        }
        if (readBytes) {
            // The frame points into m_indexBytes, which buildFrame clears for the next sample, so
            // a callback that needs the data longer has to copy it.
            PointFrameAt(frame, m_indexBytes);
        } else {
            // No bytes are attached, but the record still tells the length the frame has once its
            // header is in front.
            frame.nLength = frame.nFrameBodyLength = length;
        }
        SP_INDEX_INFO index;
        std::memset(&index, 0, sizeof(index));
        // This offset is the key by which GetFrameByIndex finds the frame again.
        index.nBodyOffset = index.nFrameOffset = f.offset;
        m_progress = static_cast<int>((i + 1) * 100 / total);
        if (callback != nullptr && callback->OnIndex(&index, &frame) < 0) {
            readBytes = false;
        }
    }
    m_progress = 100;
    return result;
}

// Fills the descriptive fields only; lengths and data pointers are set by the caller, which has to
// zero the record first because fields of the other media type are not touched.
void CMP4File::fillRecord(const Frame& f, SP_FRAME_INFO& frame) const
{
    frame.nType = f.type;
    frame.nFrameSeq = static_cast<int32_t>(f.seq);
    frame.nTimeStamp = static_cast<int32_t>(f.timeMs);
    frame.nStreamType = SP_STREAM_MP4;
    if (f.type == 1) {
        frame.nSubType = f.key ? 0 : 1;
        frame.nEncodeType = m_videoKind;
        frame.nScanMode = 2;
        frame.nFrameRate = f.rate;
        frame.nWidth = m_width;
        frame.nHeight = m_height;
    } else {
        frame.nEncodeType = m_audioKind;
        frame.nSamplesPerSec = m_sampleRate;
        frame.nBitsPerSample = m_bits;
        frame.nChannels = m_channels;
        // The encoder's priming lies at the start of the track, so only its first sample carries
        // the count to skip.
        if (f.seq == 1) {
            frame.nSkipSamples = m_audioSkipSamples;
        }
    }
}

// Writes the finished frame to `out`, and its length to `length` even when no body is wanted. A
// null `sample` makes it read what it needs into m_requestSample, which is shared, so such calls
// belong under m_requestLock. ParseFile passes the bytes whenever they are needed and so does not
// touch that buffer. False only when the read fails.
bool CMP4File::buildFrame(const Frame& f, const unsigned char* sample, bool readBody, std::vector<unsigned char>& out,
                          uint32_t& length)
{
    out.clear();
    const bool units = f.type == 1 && (m_videoKind == 2 || m_videoKind == 12);
    // Number of bytes at `sample` that may be looked at, which without a body is far less than
    // f.size.
    size_t available = readBody ? f.size : 0;
    if (sample == nullptr && (readBody || (units && f.key))) {
        // Only the first unit matters for the header when no body is read.
        const unsigned want = readBody ? f.size : std::min<uint32_t>(f.size, 5);
        m_requestSample.resize(want);
        if (!m_frameFile.ReadExact(f.offset, m_requestSample.data(), want)) {
            return false;
        }
        sample = m_requestSample.data();
        available = want;
    } else if (sample != nullptr) {
        available = readBody ? f.size : std::min<uint32_t>(f.size, 5);
    }
    if (f.type == 1 && f.key) {
        if (m_videoKind == 2) {
            // The first unit's header byte after its length: 0x67 (a sequence
            // parameter set) needs nothing, 0x68 (a picture parameter set)
            // the sequence set, anything else both.
            const size_t at = static_cast<size_t>(m_videoConfig.lengthSize);
            // -1 when no header byte can be reached, which then counts as a unit that needs both
            // sets. With 4-byte lengths, 00 00 00 05 65 gives 0x65, so both sets go in front.
            const int first = m_videoConfig.lengthSize >= 1 && available > at ? sample[at] : -1;
            if (first != 0x67) {
                out.insert(out.end(), m_videoConfig.firstSps.begin(), m_videoConfig.firstSps.end());
                if (first != 0x68) {
                    out.insert(out.end(), m_videoConfig.firstPps.begin(), m_videoConfig.firstPps.end());
                }
            }
        } else if (m_videoKind == 12) {
            // Type 32 is the H.265 video parameter set: a key frame that starts with it brings its
            // own sets, and adding the stored ones would repeat them.
            if (FirstUnitType(sample, available, m_videoConfig.lengthSize, true) != 32) {
                out.insert(out.end(), m_videoConfig.parameterSets.begin(), m_videoConfig.parameterSets.end());
            }
        } else if (m_videoKind == 1) {
            out.insert(out.end(), m_mpeg4Config.begin(), m_mpeg4Config.end());
        }
    } else if (f.type == 2 && m_aacConfig.size() >= 2) {
        unsigned char adts[7];
        // The same bits as in parseMoov, but the header takes the raw index and channel
        // configuration, so 7 stays 7 here and is not turned into 8.
        const int frequency = ((m_aacConfig[0] & 7) << 1) | (m_aacConfig[1] >> 7);
        const int channels = (m_aacConfig[1] >> 3) & 0xF;
        MakeAdtsHeader(adts, 1, frequency, channels, f.size);
        out.insert(out.end(), adts, adts + 7);
    }
    if (!readBody) {
        // Adds the stored sample size to the header collected so far, so the body need not be
        // read.
        length = static_cast<uint32_t>(out.size()) + f.size;
        return true;
    }
    if (units) {
        // Replaces the unit lengths with start codes, appending behind any parameter sets already
        // in `out`.
        AppendAnnexB(sample, f.size, m_videoConfig.lengthSize, out);
    } else {
        out.insert(out.end(), sample, sample + f.size);
    }
    length = static_cast<uint32_t>(out.size());
    return true;
}

// Uses only nFrameOffset of the index. The type, time and format fields are not filled in here, as
// fillRecord runs only while indexing.
int CMP4File::GetFrameByIndex(const SP_INDEX_INFO* index, SP_FRAME_INFO* frame)
{
    if (index == nullptr || frame == nullptr) {
        return SP_ERR_ARGUMENT;
    }
    // The binary search needs m_frames in the offset order ParseFile leaves. Where frames share an
    // offset, the first one is returned.
    auto it = std::lower_bound(m_frames.begin(), m_frames.end(), index->nFrameOffset,
                               [](const Frame& f, int64_t o) { return f.offset < o; });
    // An index that names no frame is refused (6): answered with 0, the
    // caller took the bytes left from another frame for the one it asked.
    if (it == m_frames.end() || it->offset != index->nFrameOffset) {
        return SP_ERR_ARGUMENT;
    }
    // Guards m_requestSample and m_requestBytes, which requests share. The lock ends with this
    // call while the frame still points into m_requestBytes, so the data lasts only until the next
    // request.
    CSPAutoMutexLock lock(m_requestLock);
    uint32_t length = 0;
    bool ok = false;
    try {
        ok = buildFrame(*it, nullptr, true, m_requestBytes, length);
    } catch (const std::bad_alloc&) {
        ok = false;
    }
    if (!ok) {
        // Cleared so that the caller is not left with pointers to an earlier frame's bytes.
        frame->pHeader = frame->pFrameBody = nullptr;
        return SP_ERR_MEMORY;
    }
    PointFrameAt(*frame, m_requestBytes);
    return 0;
}


}  // namespace Talvo::StreamParser
