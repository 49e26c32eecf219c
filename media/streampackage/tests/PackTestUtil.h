// Helpers of the packager tests: an output sink that assembles the pieces at
// their offsets, elementary-stream splitters for ffmpeg-made fixtures and an
// ffprobe reader.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/streampackage/StreamPackage.h"
#include "tools/testsupport/TestSupport.h"

namespace packtest {

// One callback call as it came in. The offset is the one the packer passed, even for a non-zero
// mode, where Sink puts the bytes at appendPos instead; so it does not always tell where the bytes
// landed.
struct Piece {
    uint64_t offset;
    uint32_t mode;
    std::string bytes;
};

// Collects every piece and assembles the output file in memory.
struct Sink {
    std::string file;
    std::vector<Piece> pieces;
    // When false, only the assembled file is kept, which spares a second copy of all the output.
    bool keepPieces = true;
    // End of the piece written last, not the end of the file: after a 4-byte patch at offset 40 it
    // is 44, however long the file already is.
    uint64_t appendPos = 0;

    static void Callback(SGOutputData* out, void* user)
    {
        auto* s = static_cast<Sink*>(user);
        const uint64_t off = (static_cast<uint64_t>(out->offset_high) << 32) | out->offset;
        std::string bytes(reinterpret_cast<const char*>(out->data), out->length);
        // Mode 0 places the piece at its 64-bit offset; any other mode continues where the
        // previous piece ended.
        uint64_t at = out->mode == 0 ? off : s->appendPos;
        // The file only grows. A patch inside it leaves the length alone, and a gap before a far
        // offset is filled with zero bytes by resize.
        if (s->file.size() < at + bytes.size()) {
            s->file.resize(at + bytes.size());
        }
        std::memcpy(&s->file[at], bytes.data(), bytes.size());
        s->appendPos = at + bytes.size();
        if (s->keepPieces) {
            // Moving the bytes has to come last, since the copy and appendPos above still need
            // their data and size.
            s->pieces.push_back({off, out->mode, std::move(bytes)});
        }
    }

    // The parameter block carries this object's address as user, so the sink must stay in place
    // and outlive the handle made from it.
    SGCreateParam param()
    {
        SGCreateParam p{};
        p.size = sizeof(SGCreateParam);
        p.user = this;
        p.output = &Sink::Callback;
        return p;
    }
};

// A packer of the kind over the sink, its header written.
inline SG_HANDLE openWithHeader(Sink& sink, int kind)
{
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(kind, &p);
    // EXPECT records a failure but does not stop, so the handle is returned even when the header
    // fails. Destroying it is left to the caller.
    EXPECT_EQ(SG_CreateHeader(h), 0);
    return h;
}

// The frame borrows the bytes of data without copying them, so the string must live, unchanged,
// until the frame has been used; a temporary would leave a dangling pointer. Fields not set here,
// the timestamp among them, stay zero for the caller to fill in.
inline SGFrameInfo makeFrame(uint32_t frameType, const std::string& data, uint32_t subType = 0,
                             uint32_t encodeType = SG_ENC_H264)
{
    SGFrameInfo f{};
    f.size = sizeof(SGFrameInfo);
    f.data = reinterpret_cast<uint8_t*>(const_cast<char*>(data.data()));
    f.length = static_cast<uint32_t>(data.size());
    f.frame_type = frameType;
    f.sub_type = subType;
    f.encode_type = encodeType;
    return f;
}

// Video frame of the fixtures' size, 320x240 (sub type 0 for a key frame, 1
// otherwise).
inline SGFrameInfo videoFrame(const std::string& data, bool key, uint32_t fps = 25, uint32_t encodeType = SG_ENC_H264)
{
    SGFrameInfo f = makeFrame(SG_FRAME_VIDEO, data, key ? 0 : 1, encodeType);
    f.width = 320;
    f.height = 240;
    f.frame_rate = fps;
    return f;
}

// 8 kHz mono 8-bit A-law audio.
inline SGFrameInfo alawFrame(const std::string& data)
{
    // At one byte per sample, a block of 160 bytes lasts 20 ms.
    SGFrameInfo f = makeFrame(SG_FRAME_AUDIO, data, 0, SG_ENC_G711A);
    f.sample_rate = 8000;
    f.channels = 1;
    f.bits_per_sample = 8;
    return f;
}

// The n-byte unsigned number at s[at], least or most significant byte first.
inline uint64_t readUint(const std::string& s, size_t at, int n, bool bigEndian)
{
    uint64_t v = 0;
    for (int i = 0; i < n; ++i) {
        // The cast to uint8_t comes first because char may be signed: 0x80 would otherwise widen
        // to a value with all its upper bits set.
        const uint64_t byte = static_cast<uint8_t>(s[at + static_cast<size_t>(i)]);
        // Bytes 12 34 give 0x1234 with the big-endian shifts (8, 0) and 0x3412 with the
        // little-endian ones (0, 8). The caller keeps n at 8 or less and at + n within the string.
        v |= byte << (8 * (bigEndian ? n - 1 - i : i));
    }
    return v;
}
inline uint64_t le64(const std::string& s, size_t at) { return readUint(s, at, 8, false); }
inline uint32_t le32(const std::string& s, size_t at) { return static_cast<uint32_t>(readUint(s, at, 4, false)); }
inline uint32_t le16(const std::string& s, size_t at) { return static_cast<uint32_t>(readUint(s, at, 2, false)); }
inline uint32_t be32(const std::string& s, size_t at) { return static_cast<uint32_t>(readUint(s, at, 4, true)); }
inline uint32_t be16(const std::string& s, size_t at) { return static_cast<uint32_t>(readUint(s, at, 2, true)); }

// Writes every piece into a file at its offset (sparse where nothing lands).
struct FileSink {
    // Stays -1 if open fails, which the destructor checks before closing.
    int fd = -1;
    uint64_t appendPos = 0;
    uint64_t pieces = 0;
    // Only the newest piece is held in memory, so the size of the output does not matter here.
    std::string lastPiece;
    explicit FileSink(const std::string& path) { fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644); }
    ~FileSink()
    {
        if (fd >= 0) ::close(fd);
    }
    // Follows the same placement rule as Sink::Callback, but writes to disk with pwrite, which
    // takes its own offset and so can patch earlier bytes without any seeking.
    static void Callback(SGOutputData* out, void* user)
    {
        auto* s = static_cast<FileSink*>(user);
        const uint64_t off = out->mode == 0 ? ((static_cast<uint64_t>(out->offset_high) << 32) | out->offset)
                                            : s->appendPos;
        size_t done = 0;
        // pwrite may take fewer bytes than asked, so the loop goes on from off + done until the
        // piece is written or a call gives nothing.
        while (done < out->length) {
            const ssize_t n = ::pwrite(s->fd, out->data + done, out->length - done, static_cast<off_t>(off + done));
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        s->appendPos = off + out->length;
        ++s->pieces;
        s->lastPiece.assign(reinterpret_cast<const char*>(out->data), out->length);
    }
    SGCreateParam param()
    {
        SGCreateParam p{};
        p.size = sizeof(SGCreateParam);
        p.user = this;
        p.output = &FileSink::Callback;
        return p;
    }
};

struct EsFrame {
    std::string data;
    bool key = false;
};

// Positions of start codes (first byte of 00 00 01 or 00 00 00 01) and the
// length of each code.
inline std::vector<std::pair<size_t, size_t>> startCodes(const std::string& s)
{
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            // In 00 00 00 01 the match comes at the second zero; the zero before it is counted in,
            // giving the first position and length 4.
            if (i > 0 && s[i - 1] == 0) {
                out.push_back({i - 1, 4});
            } else {
                out.push_back({i, 3});
            }
            // With the loop's own step this skips all three bytes of the code just found.
            i += 2;
        }
    }
    return out;
}

// Cuts an Annex B stream into access units. hevc selects the H.265 rules.
inline std::vector<EsFrame> splitAnnexB(const std::string& s, bool hevc)
{
    std::vector<EsFrame> frames;
    auto codes = startCodes(s);
    EsFrame cur;
    bool curHasSlice = false;
    for (size_t k = 0; k < codes.size(); ++k) {
        const size_t begin = codes[k].first;
        // A unit runs up to the next start code, or to the end of the stream for the last one, so
        // joining the frames gives back the input from its first start code on, except for units
        // with no header byte.
        const size_t end = k + 1 < codes.size() ? codes[k + 1].first : s.size();
        const size_t hdr = begin + codes[k].second;
        if (hdr >= end) continue;
        const uint8_t b0 = static_cast<uint8_t>(s[hdr]);
        bool vcl, firstSlice = false, key = false, boundaryNonVcl;
        if (!hevc) {
            const int t = b0 & 0x1F;
            vcl = t == 1 || t == 5;
            key = t == 5;
            // The slice header opens with first_mb_in_slice in Exp-Golomb code, where zero is the
            // single bit 1. A set top bit therefore means the slice starts a new picture.
            if (vcl && hdr + 1 < end) firstSlice = (static_cast<uint8_t>(s[hdr + 1]) & 0x80) != 0;
            boundaryNonVcl = t == 6 || t == 7 || t == 8 || t == 9;
        } else {
            const int t = (b0 >> 1) & 0x3F;
            vcl = t < 32;
            key = t >= 16 && t <= 21;
            // H.265 has a two-byte unit header, and the first bit after it is
            // first_slice_segment_in_pic_flag.
            if (vcl && hdr + 2 < end) firstSlice = (static_cast<uint8_t>(s[hdr + 2]) & 0x80) != 0;
            boundaryNonVcl = t == 32 || t == 33 || t == 34 || t == 35 || t == 39;
        }
        // A new access unit starts only once the current one has a slice. For SPS, PPS, IDR, P the
        // parameter sets stay with the IDR, and the P slice closes that frame. Further slices of
        // the same picture lack the first-slice bit and are appended.
        if (curHasSlice && ((vcl && firstSlice) || boundaryNonVcl)) {
            frames.push_back(std::move(cur));
            cur = EsFrame();
            curHasSlice = false;
        }
        cur.data.append(s, begin, end - begin);
        if (vcl) {
            curHasSlice = true;
            // One key slice marks the whole unit; later slices do not clear it.
            cur.key = cur.key || key;
        }
    }
    // No following unit closes the last frame, so it is pushed here.
    if (!cur.data.empty()) frames.push_back(std::move(cur));
    return frames;
}

// MPEG-4 Part 2 elementary stream cut into pictures; the first carries the
// configuration headers.
inline std::vector<EsFrame> splitMpeg4(const std::string& s)
{
    std::vector<EsFrame> out;
    EsFrame cur;
    bool hasVop = false;
    auto codes = startCodes(s);
    for (size_t k = 0; k < codes.size(); ++k) {
        const size_t b = codes[k].first;
        const size_t e = k + 1 < codes.size() ? codes[k + 1].first : s.size();
        const uint8_t code = static_cast<uint8_t>(s[b + codes[k].second]);
        // After a picture (B6), the next picture or a header that precedes one (sequence B0, group
        // B3, video object or layer 00 to 2F) starts a new frame. Headers seen before any picture
        // stay with the picture after them.
        if (hasVop && (code == 0xB6 || code == 0xB0 || code == 0xB3 || code <= 0x2F)) {
            out.push_back(std::move(cur));
            cur = EsFrame();
            hasVop = false;
        }
        cur.data.append(s, b, e - b);
        if (code == 0xB6) {
            hasVop = true;
            // The top two bits after the VOP start code are the coding type, 0 for intra: 0x10
            // gives 0, a key picture, while 0x50 gives 1.
            cur.key = (static_cast<uint8_t>(s[b + codes[k].second + 1]) >> 6) == 0;
        }
    }
    if (!cur.data.empty()) out.push_back(std::move(cur));
    return out;
}

// Cuts an ADTS stream into frames (headers kept).
inline std::vector<std::string> splitAdts(const std::string& s)
{
    std::vector<std::string> out;
    size_t i = 0;
    while (i + 7 <= s.size()) {
        if (static_cast<uint8_t>(s[i]) != 0xFF || (static_cast<uint8_t>(s[i + 1]) & 0xF0) != 0xF0) break;
        // The 13-bit frame length, header included, is spread over three bytes: 2, 8 and 3 bits.
        // With low bits 0 in byte 3, 0x0D in byte 4 and 0x7F in byte 5 it is 13 * 8 + 3 = 107.
        const size_t len = ((static_cast<uint8_t>(s[i + 3]) & 0x03) << 11) | (static_cast<uint8_t>(s[i + 4]) << 3) |
                           (static_cast<uint8_t>(s[i + 5]) >> 5);
        // A length under the 7-byte header cannot be right, and zero would keep the loop in place.
        // A frame cut off at the end is left out.
        if (len < 7 || i + len > s.size()) break;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

// Cuts an MPEG audio (layer II) stream into frames.
inline std::vector<std::string> splitMpegAudio(const std::string& s)
{
    static const int kBitrates[] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
    static const int kRates[] = {44100, 48000, 32000, 0};
    std::vector<std::string> out;
    size_t i = 0;
    while (i + 4 <= s.size()) {
        const uint8_t b1 = static_cast<uint8_t>(s[i + 1]), b2 = static_cast<uint8_t>(s[i + 2]);
        if (static_cast<uint8_t>(s[i]) != 0xFF || (b1 & 0xE0) != 0xE0) break;
        // The tables are those of MPEG-1 layer II, and the version and layer bits are not
        // examined, so the input has to be of that kind.
        const int br = kBitrates[b2 >> 4] * 1000, sr = kRates[(b2 >> 2) & 3];
        // Zero entries stand for indexes without a usable rate; stopping here also avoids dividing
        // by zero.
        if (br == 0 || sr == 0) break;
        // A layer II frame holds 1152 samples, hence 144 * bit rate / sample rate, plus a padding
        // byte if flagged. 128000 at 44100 gives 417, or 418 with padding.
        const size_t len = static_cast<size_t>(144 * br / sr + ((b2 >> 1) & 1));
        if (i + len > s.size()) break;
        out.push_back(s.substr(i, len));
        i += len;
    }
    return out;
}

// ffprobe's view of one stream: key=value lines of -show_entries.
inline std::map<std::string, std::string> probeStream(const std::string& path, const std::string& selector,
                                                      const std::string& entries)
{
    std::map<std::string, std::string> m;
    // -count_packets makes ffprobe read the stream through, which nb_read_packets needs.
    auto r = talvo::test::runCommand("ffprobe -v error -count_packets -select_streams " + selector +
                                     " -show_entries stream=" + entries + " -of default=nw=1 '" + path + "'");
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        // The first value of a repeated key is kept. The split is at the first equals sign, so a
        // value may contain others.
        if (eq != std::string::npos && m.count(line.substr(0, eq)) == 0) m[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return m;
}

// Errors printed while decoding the whole file (empty = clean).
inline std::string decodeErrors(const std::string& path)
{
    // The null muxer discards the decoded output, and 2>&1 brings the error text into the captured
    // output.
    auto r = talvo::test::runCommand("ffmpeg -nostdin -hide_banner -v error -i '" + path + "' -f null - 2>&1");
    // A failure that prints nothing still returns text, so an empty result also means a zero exit
    // status.
    if (r.status != 0 && r.output.empty()) return "ffmpeg failed";
    return r.output;
}

// Packet flags of a stream as ffprobe lists them ("K__" for key frames).
inline std::vector<std::string> packetFlags(const std::string& path, const std::string& selector)
{
    std::vector<std::string> out;
    auto r = talvo::test::runCommand("ffprobe -v error -select_streams " + selector +
                                     " -show_entries packet=flags -of csv=p=0 '" + path + "'");
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        // Blank lines are dropped so that an index in the result is the packet's number.
        if (!line.empty()) out.push_back(line);
    }
    return out;
}

// The packets of the 2-second H.264 fixture (25 fps, a key frame every 25)
// as ffprobe flags them, and a clean decode.
inline void expectKeyFramesEvery25(const std::string& path)
{
    auto flags = packetFlags(path, "v:0");
    // The size is asserted before the indexing below, because ASSERT leaves this function on a
    // mismatch.
    ASSERT_EQ(flags.size(), 50u);
    EXPECT_EQ(flags[0][0], 'K');
    EXPECT_EQ(flags[1][0], '_');
    EXPECT_EQ(flags[25][0], 'K');
    EXPECT_EQ(decodeErrors(path), "");
}

// The A-law track of 50 blocks (alawFrame) as ffprobe sees it.
inline void expectAlawTrack(const std::string& path)
{
    auto a = probeStream(path, "a:0", "codec_name,sample_rate,channels,nb_read_packets");
    // A key ffprobe did not print reads as an empty string from the map, so a missing track fails
    // these checks.
    EXPECT_EQ(a["codec_name"], "pcm_alaw");
    EXPECT_EQ(a["sample_rate"], "8000");
    EXPECT_EQ(a["nb_read_packets"], "50");
}

// At 25 fps for 2 seconds this makes 50 pictures, and -g 25 sets the key interval that
// expectKeyFramesEvery25 relies on. -bf 0 rules out B-frames, so stream order is display order,
// and the Annex B output has the start codes splitAnnexB looks for.
inline std::string h264Fixture()
{
    return talvo::test::mediaFixture(
        "pack_h264_320x240.h264",
        "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -profile:v high -g 25 "
        "-bf 0 -bsf:v h264_mp4toannexb -f h264");
}

// One second at 25 fps is 25 pictures, a single key interval, again without B-frames.
inline std::string hevcFixture()
{
    return talvo::test::mediaFixture(
        "pack_h265_320x240.h265",
        "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -pix_fmt yuv420p -c:v libx265 -x265-params "
        "keyint=25:bframes=0:log-level=error -f hevc");
}

// ADTS output gives each frame the header that splitAdts cuts by.
inline std::string aacFixture()
{
    return talvo::test::mediaFixture(
        "pack_aac_44100.aac", "-f lavfi -i sine=frequency=440:sample_rate=44100 -t 2 -ac 2 -c:a aac -b:a 96k -f adts");
}

inline std::string readAll(const std::string& path)
{
    return talvo::test::readFile(path);
}

}  // namespace packtest
