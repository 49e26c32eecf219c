/*
 * Checks MP4 packing at two levels: whole recordings made through the SG_ functions, and single
 * box classes written into memory. A recording test creates a handle, writes the header, feeds
 * frames and writes the trailer, while a sink collects the output at the offsets the packer asks
 * for. The resulting bytes are then examined directly, with findBox and big-endian reads at fixed
 * field offsets, or stored in a temporary file for ffprobe and a decoder to judge. Box tests call
 * Update before Size and Write, because the size taken then sets the buffer. Tests that need
 * ffmpeg clips skip themselves when the fixture is missing.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "media/streampackage/Mp4Box.h"
#include "media/streampackage/Mp4Packet.h"
#include "media/streampackage/PictureOrder.h"
#include "media/streampackage/StreamPackage.h"
#include "media/streampackage/tests/PackTestUtil.h"

using namespace packtest;
using namespace Talvo::StreamPackage;
using talvo::test::TempDir;

namespace {

// Offset and size of the first box at `path` ("moov/trak/mdia"); children of
// the listed plain containers only. npos when missing.
struct BoxPos {
    // Offset of the box's size field, so the type is at `at + 4` and the payload of an ordinary
    // box starts at `at + 8`.
    size_t at = std::string::npos;
    // Counts the header as well as the payload, so `at + size` is where the next sibling begins.
    size_t size = 0;
};

// Walks the siblings in [begin, end) by their size fields and calls itself on the payload of a box
// that matches a leading path part. `index` picks among equal names at the last part only; earlier
// parts take the first match. To look inside a second track, find that `trak` by index first, then
// search again within its bounds.
BoxPos findBox(const std::string& f, const std::string& path, size_t begin = 0, size_t end = std::string::npos,
               int index = 0)
{
    if (end == std::string::npos) end = f.size();
    const size_t slash = path.find('/');
    const std::string name = path.substr(0, slash);
    size_t p = begin;
    int seen = 0;
    // A box header needs at least 8 bytes, so a shorter remainder ends the walk.
    while (p + 8 <= end) {
        uint64_t size = be32(f, p);
        size_t hdr = 8;
        // A size field of 1 means the real size is a 64-bit number after the type, which makes the
        // header 16 bytes long.
        if (size == 1) {
            size = (static_cast<uint64_t>(be32(f, p + 8)) << 32) | be32(f, p + 12);
            hdr = 16;
        }
        // Sizes below 8, including 0, would stall the walk or land it inside a header, and a box
        // reaching past `end` cannot be a child here; either one ends the search as not found.
        if (size < 8 || p + size > end) break;
        if (f.compare(p + 4, 4, name) == 0) {
            if (slash == std::string::npos) {
                if (seen++ == index) return {p, static_cast<size_t>(size)};
            } else {
                // The descent is final: if the rest of the path is missing in this box, later
                // siblings of the same name are not tried.
                return findBox(f, path.substr(slash + 1), p + hdr, p + size, index);
            }
        }
        p += size;
    }
    return {};
}

// Payload of the first box with this four-character type anywhere in [from, to).
std::string boxPayloadAnywhere(const std::string& f, const std::string& type, size_t from = 0)
{
    // This is a plain text search and not a walk through the boxes, so it reaches boxes nested in
    // sample entries, which findBox cannot enter. The match is the type field; the size lies in
    // the 4 bytes before it and includes the 8 header bytes removed below.
    const size_t at = f.find(type, from);
    if (at == std::string::npos || at < 4) return {};
    const uint32_t size = be32(f, at - 4);
    return f.substr(at + 4, size - 8);
}

std::vector<EsFrame> h264Frames()
{
    const std::string path = h264Fixture();
    // An empty list tells the caller that the fixture is missing, and the tests turn that into a
    // skip.
    if (path.empty()) return {};
    return splitAnnexB(readAll(path), false);
}

std::string writeFile(const TempDir& dir, const std::string& name, const std::string& bytes)
{
    const std::string p = dir.file(name);
    talvo::test::writeFile(p, bytes);
    return p;
}

// Turns every 4-byte start code into a 3-byte one.
std::string threeByteCodes(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (i + 4 <= s.size() && s.compare(i, 4, std::string("\0\0\0\1", 4)) == 0) {
            out.append("\0\0\1", 3);
            // Together with the loop's own increment this steps over all four bytes of the start
            // code.
            i += 3;
        } else {
            out.push_back(s[i]);
        }
    }
    return out;
}

}  // namespace

// The parameter is the packet type handed to SG_CreateHandle, so one test body covers both file
// layouts.
class Mp4Types : public ::testing::TestWithParam<int> {};

// The whole H.264 clip through both layouts: ffprobe agrees on stream
// parameters, packet count, key frames and duration, and it decodes cleanly.
TEST_P(Mp4Types, H264ClipProbesAndDecodes)
{
    auto frames = h264Frames();
    if (frames.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    // Later expectations rest on this count: 50 frames at 25 fps give the 2.000000 s duration and
    // key frames at indexes 0 and 25.
    ASSERT_EQ(frames.size(), 50u);
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(GetParam(), &p);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    for (auto& fr : frames) {
        const std::string copy = fr.data;
        SGFrameInfo f = videoFrame(fr.data, fr.key);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        ASSERT_EQ(fr.data, copy) << "caller bytes changed";
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);

    // `ftyp` takes bytes 0 to 19 and `free` bytes 20 to 27, so the type fields are at 4 and 24 and
    // the next box starts at 28.
    EXPECT_EQ(sink.file.substr(4, 8), "ftypqt  ");
    EXPECT_EQ(sink.file.substr(24, 4), "free");
    TempDir dir;
    const std::string path = writeFile(dir, "out.mp4", sink.file);
    auto s = probeStream(path, "v:0", "codec_name,width,height,nb_read_packets,r_frame_rate,duration");
    EXPECT_EQ(s["codec_name"], "h264");
    EXPECT_EQ(s["width"], "320");
    EXPECT_EQ(s["height"], "240");
    EXPECT_EQ(s["nb_read_packets"], "50");
    EXPECT_EQ(s["r_frame_rate"], "25/1");
    EXPECT_EQ(s["duration"], "2.000000");
    auto flags = packetFlags(path, "v:0");
    ASSERT_EQ(flags.size(), 50u);
    for (size_t i = 0; i < flags.size(); ++i) {
        // A flag string starts with K for a key packet, which must be the case exactly at indexes
        // 0 and 25.
        EXPECT_EQ(flags[i][0] == 'K', i % 25 == 0) << i;
    }
    EXPECT_EQ(decodeErrors(path), "");
    // ffprobe's key flags can come from the pictures themselves: the sync
    // sample table is read here directly (1-based numbers of the key frames).
    std::vector<uint32_t> keys;
    for (size_t i = 0; i < frames.size(); ++i) {
        if (frames[i].key) keys.push_back(static_cast<uint32_t>(i + 1));
    }
    ASSERT_EQ(keys, (std::vector<uint32_t>{1, 26}));
    const BoxPos stss = findBox(sink.file, "moov/trak/mdia/minf/stbl/stss");
    ASSERT_NE(stss.at, std::string::npos);
    // The 16 bytes are the 8-byte box header, 4 bytes of version and flags and the 4-byte entry
    // count; two key frames make the box 24 bytes long.
    ASSERT_EQ(stss.size, 16 + 4 * keys.size());
    EXPECT_EQ(be32(sink.file, stss.at + 8), 0u) << "version and flags";
    std::vector<uint32_t> listed;
    for (uint32_t i = 0; i < be32(sink.file, stss.at + 12); ++i) listed.push_back(be32(sink.file, stss.at + 16 + 4 * i));
    EXPECT_EQ(listed, keys);

    if (GetParam() == SG_PACKET_MP4_FRAGMENT) {
        // Every sample sits behind its own 8-byte mdat header.
        const BoxPos stco = findBox(sink.file, "moov/trak/mdia/minf/stbl/stco");
        ASSERT_NE(stco.at, std::string::npos);
        ASSERT_EQ(be32(sink.file, stco.at + 12), 50u);
        for (uint32_t i = 0; i < 50; ++i) {
            const uint32_t off = be32(sink.file, stco.at + 16 + 4 * i);
            // A chunk offset points at sample data, so the 4 bytes just before it must be the type
            // field of that sample's own box.
            EXPECT_EQ(sink.file.substr(off - 4, 4), "mdat");
        }
        // The first `mdat` header starts at 28, after `ftyp` and `free`, which puts the first
        // sample at 36.
        EXPECT_EQ(be32(sink.file, stco.at + 16), 28u + 8u);
    } else {
        // In the plain layout one `mdat` starts at 28, so its type is at 32.
        EXPECT_EQ(sink.file.substr(32, 4), "mdat");
    }
}

INSTANTIATE_TEST_SUITE_P(Layouts, Mp4Types, ::testing::Values(SG_PACKET_MP4, SG_PACKET_MP4_FRAGMENT));

// 30 fps is stored exactly; 3-byte start codes are converted; the parameter
// sets are copied unaltered although the profile is High (100).
TEST(Mp4Packet, ExactRateThreeByteStartCodesAndUnalteredParameterSets)
{
    auto frames = h264Frames();
    if (frames.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_MP4, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    std::string sps, pps;
    for (auto& fr : frames) {
        // Converting first matters for the search below: with 4-byte codes, looking for the 3-byte
        // pattern would leave a stray zero at the end of each extracted parameter set.
        std::string data = threeByteCodes(fr.data);
        if (sps.empty()) {
            for (auto [pos, len] : startCodes(data)) {
                const size_t nal = pos + len;
                const size_t next = data.find(std::string("\0\0\1", 3), nal);
                // The low five bits of the first byte are the H.264 unit type: 7 is a sequence
                // parameter set, 8 a picture parameter set.
                const int type = data[nal] & 0x1F;
                if (type == 7) sps = data.substr(nal, next - nal);
                if (type == 8) pps = data.substr(nal, next - nal);
            }
        }
        SGFrameInfo f = videoFrame(data, fr.key, 30);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    ASSERT_FALSE(sps.empty());
    ASSERT_FALSE(pps.empty());
    EXPECT_EQ(static_cast<uint8_t>(sps[1]), 100);

    const std::string avcC = boxPayloadAnywhere(sink.file, "avcC");
    // Eleven bytes are the fixed fields around the two parameter sets: 8 up to the first set, then
    // a count byte and a 2-byte length before the second.
    ASSERT_GE(avcC.size(), 11u);
    EXPECT_EQ(static_cast<uint8_t>(avcC[1]), 100);
    // The 2-byte length at 6 is followed by the sequence set at 8. The picture set count then sits
    // at 8 + spsLen, its length at 9 + spsLen and its bytes at 11 + spsLen.
    const size_t spsLen = be16(avcC, 6);
    EXPECT_EQ(avcC.substr(8, spsLen), sps);
    EXPECT_EQ(static_cast<uint8_t>(avcC[8 + spsLen]), 1);
    const size_t ppsLen = be16(avcC, 9 + spsLen);
    EXPECT_EQ(avcC.substr(11 + spsLen, ppsLen), pps);

    TempDir dir;
    const std::string path = writeFile(dir, "out30.mp4", sink.file);
    auto s = probeStream(path, "v:0", "r_frame_rate,avg_frame_rate,duration,nb_read_packets");
    EXPECT_EQ(s["r_frame_rate"], "30/1");
    EXPECT_EQ(s["avg_frame_rate"], "30/1");
    EXPECT_EQ(s["nb_read_packets"], "50");
    // 50 frames at 30 fps last 50 / 30 = 1.666667 s.
    EXPECT_EQ(s["duration"], "1.666667");
    EXPECT_EQ(decodeErrors(path), "");
}

// Each start code is replaced by a 4-byte big-endian length of the unit after it, so a 4-byte code
// keeps the total size and a 3-byte code adds one byte.
TEST(Mp4Packet, AnnexBConversion)
{
    struct Case {
        std::string in, out;
    };
    // The first case grows from 11 to 12 bytes because its second code has 3 bytes. In the last
    // case five bytes, 0 0 0 0 1, separate the units: the extra zero belongs to neither, so the
    // first length is 2 and 13 bytes become 12.
    const Case cases[] = {
        {std::string("\0\0\0\1\x67\xAA\0\0\1\x68\xBB", 11), std::string("\0\0\0\2\x67\xAA\0\0\0\2\x68\xBB", 12)},
        {std::string("\0\0\1\x65\x01\x02\x03", 7), std::string("\0\0\0\4\x65\x01\x02\x03", 8)},
        {std::string("\x41\x9A", 2), std::string("\0\0\0\2\x41\x9A", 6)},  // no start code: one unit
        {std::string("\0\0\0\1\x65\x80\0\0\0\0\1\x41\x9A", 13), std::string("\0\0\0\2\x65\x80\0\0\0\2\x41\x9A", 12)},
    };
    for (const Case& c : cases) {
        uint8_t out[64];
        // The return value is the number of bytes written, or -1 when the output does not fit.
        const long n = AnnexBToLengthPrefixed(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out, sizeof out);
        ASSERT_GT(n, 0);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(out), static_cast<size_t>(n)), c.out);
        // One byte short of room: refused.
        EXPECT_EQ(AnnexBToLengthPrefixed(reinterpret_cast<const uint8_t*>(c.in.data()), c.in.size(), out,
                                         c.out.size() - 1),
                  -1);
    }
}

// Video with AAC (ADTS headers removed) and with MPEG-1 Layer II.
TEST(Mp4Packet, AudioTracks)
{
    auto frames = h264Frames();
    const std::string aacPath = aacFixture();
    const std::string mp2Path = talvo::test::mediaFixture(
        "pack_mp2_48000.mp2", "-f lavfi -i sine=frequency=300:sample_rate=48000 -t 2 -ac 1 -c:a mp2 -b:a 64k -f mp2");
    if (frames.empty() || aacPath.empty() || mp2Path.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    struct Case {
        uint32_t enc, rate, channels;
        std::vector<std::string> audio;
        std::string codec;
    };
    std::vector<Case> cases = {
        {SG_ENC_AAC, 44100, 2, splitAdts(readAll(aacPath)), "aac"},
        {SG_ENC_MP2, 48000, 1, splitMpegAudio(readAll(mp2Path)), "mp2"},
    };
    for (auto& c : cases) {
        // Two seconds hold well over 50 frames in either coding, so a splitter that lost its place
        // is noticed before packing starts.
        ASSERT_GT(c.audio.size(), 50u);
        Sink sink;
        SGCreateParam p = sink.param();
        SG_HANDLE h = SG_CreateHandle(SG_PACKET_MP4, &p);
        ASSERT_EQ(SG_CreateHeader(h), 0);
        auto audioFrame = [&](const std::string& a) {
            SGFrameInfo f = makeFrame(SG_FRAME_AUDIO, a, 0, c.enc);
            f.sample_rate = c.rate;
            f.channels = c.channels;
            f.bits_per_sample = 16;
            return f;
        };
        // Audio before the first video I-frame is not taken.
        SGFrameInfo early = audioFrame(c.audio[0]);
        EXPECT_EQ(SG_InputFrame(h, &early), 0);
        // An AAC frame carries 1024 samples per channel and an MPEG-1 Layer II frame 1152, which
        // turns a frame index into a time.
        const uint32_t samplesPerFrame = c.enc == SG_ENC_AAC ? 1024 : 1152;
        // Counts the audio frames fed so far and later serves as the expected packet count; the
        // refused early frame is not included.
        size_t ai = 0;
        for (size_t v = 0; v < frames.size(); ++v) {
            SGFrameInfo f = videoFrame(frames[v].data, frames[v].key);
            ASSERT_EQ(SG_InputFrame(h, &f), 0);
            // Audio up to the end of this video frame's time.
            while (ai < c.audio.size() && (ai * samplesPerFrame * 1000ull) / c.rate < (v + 1) * 40ull) {
                // For AAC at 44100 Hz frames start at 0, 23 and 46 ms, so two of them follow the
                // first 40 ms video frame and the third waits for the next one.
                SGFrameInfo a = audioFrame(c.audio[ai++]);
                ASSERT_EQ(SG_InputFrame(h, &a), 0);
            }
        }
        ASSERT_EQ(SG_CreateTailer(h), 0);
        SG_DestroyHandle(h);

        TempDir dir;
        const std::string path = writeFile(dir, "av.mp4", sink.file);
        auto s = probeStream(path, "a:0", "codec_name,sample_rate,channels,nb_read_packets");
        // ffmpeg names MPEG audio in MP4 "mp3" whatever the layer.
        if (c.enc == SG_ENC_MP2) {
            EXPECT_TRUE(s["codec_name"] == "mp2" || s["codec_name"] == "mp3") << s["codec_name"];
        } else {
            EXPECT_EQ(s["codec_name"], c.codec);
        }
        EXPECT_EQ(s["sample_rate"], std::to_string(c.rate));
        EXPECT_EQ(s["channels"], std::to_string(c.channels));
        EXPECT_EQ(s["nb_read_packets"], std::to_string(ai));
        EXPECT_EQ(decodeErrors(path), "");
        if (c.enc == SG_ENC_AAC) {
            // stsz of the audio track: ADTS frame lengths minus their 7-byte headers.
            BoxPos audioTrak = findBox(sink.file, "moov/trak", 0, std::string::npos, 1);
            ASSERT_NE(audioTrak.at, std::string::npos);
            // The bounds begin 8 bytes in, past the header of the audio `trak`, and the path is
            // relative to it. A path from `moov` would end up in the first track, which is video.
            const BoxPos a = findBox(sink.file, "mdia/minf/stbl/stsz", audioTrak.at + 8, audioTrak.at + audioTrak.size);
            ASSERT_NE(a.at, std::string::npos);
            // In `stsz` the header, version and flags, common size and count take 20 bytes, so the
            // first sample's size is at 20.
            EXPECT_EQ(be32(sink.file, a.at + 20), c.audio[0].size() - 7);
            const std::string esds = boxPayloadAnywhere(sink.file, "esds", audioTrak.at);
            // Tag 5 with its length 2 spread over four bytes, then the AAC configuration. 0x1210
            // reads as object type 2, rate index 4 (44100 Hz) and 2 channels.
            EXPECT_NE(esds.find(std::string("\x05\x80\x80\x80\x02\x12\x10", 7)), std::string::npos);
        }
    }
}

// The steps share one handle and their order matters, since what is refused depends on what came
// before. A skipped frame returns 0 and is noticed by an unchanged piece count, whereas a
// malformed request returns SG_ERR_PARAM.
TEST(Mp4Packet, RefusalsAndSkips)
{
    auto frames = h264Frames();
    if (frames.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_MP4, &p);
    std::string data = frames[1].data;
    SGFrameInfo before = videoFrame(frames[0].data, true);
    EXPECT_EQ(SG_InputFrame(h, &before), 0);  // no header yet: refused inside, reported 0
    EXPECT_TRUE(sink.pieces.empty());
    ASSERT_EQ(SG_CreateHeader(h), 0);
    // The header itself produces output, so the skips below are measured against this count and
    // not against zero.
    const size_t headerPieces = sink.pieces.size();
    SGFrameInfo pframe = videoFrame(data, false);
    EXPECT_EQ(SG_InputFrame(h, &pframe), 0);  // waits for the first I-frame
    EXPECT_EQ(sink.pieces.size(), headerPieces);
    SGFrameInfo hevc = videoFrame(frames[0].data, true, 25, SG_ENC_H265);
    EXPECT_EQ(SG_InputFrame(h, &hevc), 0);  // no MP4 sample entry here: skipped
    EXPECT_EQ(sink.pieces.size(), headerPieces);
    SGFrameInfo i = videoFrame(frames[0].data, true);
    ASSERT_EQ(SG_InputFrame(h, &i), 0);
    SGFrameInfo mj = videoFrame(data, false, 25, SG_ENC_MJPEG);
    // New baseline, because the accepted I-frame may have added pieces.
    const size_t afterI = sink.pieces.size();
    EXPECT_EQ(SG_InputFrame(h, &mj), 0);  // another coding than the track's: skipped
    SGFrameInfo other = videoFrame(data, false, 25, SG_ENC_H264_EX);
    EXPECT_EQ(SG_InputFrame(h, &other), 0);  // another number than the first I-frame's: skipped
    EXPECT_EQ(sink.pieces.size(), afterI);
    std::string pcm(320, '\0');
    SGFrameInfo g711 = makeFrame(SG_FRAME_AUDIO, pcm, 0, SG_ENC_G711A);
    EXPECT_EQ(SG_InputFrame(h, &g711), 0);  // not taken: skipped
    // AAC goes in ahead of MP2, so that the MP2 frame is the one that finds an audio coding
    // already chosen.
    SGFrameInfo aac = makeFrame(SG_FRAME_AUDIO, pcm, 0, SG_ENC_AAC);
    aac.sample_rate = 8000;
    aac.channels = 1;
    EXPECT_EQ(SG_InputFrame(h, &aac), 0);
    SGFrameInfo mp2 = makeFrame(SG_FRAME_AUDIO, pcm, 0, SG_ENC_MP2);
    EXPECT_EQ(SG_InputFrame(h, &mp2), 0);  // second audio coding: skipped
    // One byte more than the work buffer holds, which is reported as an error and not as a skip.
    std::string huge(kWorkBufferSize + 1, '\x41');
    SGFrameInfo big = videoFrame(huge, false);
    EXPECT_EQ(SG_InputFrame(h, &big), SG_ERR_PARAM);
    SGFrameInfo t5 = videoFrame(data, false);
    t5.frame_type = 5;
    EXPECT_EQ(SG_InputFrame(h, &t5), SG_ERR_PARAM);
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SGOutputData out{};
    EXPECT_EQ(SG_GetBackup(h, &out), 0);  // boxes gone after the trailer
    EXPECT_EQ(out.length, 0u);
    SG_DestroyHandle(h);
}

// A backup movie box after 10 frames makes the data so far playable, and
// feeding goes on afterwards.
TEST(Mp4Packet, BackupDescribesWhatWasWritten)
{
    auto frames = h264Frames();
    if (frames.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_MP4, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    for (int i = 0; i < 10; ++i) {
        SGFrameInfo f = videoFrame(frames[i].data, frames[i].key);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
    }
    EXPECT_EQ(SG_GetBackup(h, nullptr), SG_ERR_PARAM);  // no description to write the box into
    SGOutputData out{};
    const int len = SG_GetBackup(h, &out);
    ASSERT_GT(len, 0);
    EXPECT_EQ(out.length, static_cast<uint32_t>(len));
    // The backup's offset is the end of the data written so far, so appending the box to the
    // sink's bytes gives the file it describes.
    EXPECT_EQ(out.offset, sink.file.size());
    EXPECT_EQ(out.mode, 0u);
    // The snapshot has to be built now: the frames fed below change the sink, while the backup
    // must still describe ten samples.
    std::string partial = sink.file + std::string(reinterpret_cast<char*>(out.data), out.length);
    for (int i = 10; i < 20; ++i) {
        SGFrameInfo f = videoFrame(frames[i].data, frames[i].key);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    TempDir dir;
    const std::string path = writeFile(dir, "backup.mp4", partial);
    // The ten frames after the backup must show up in the full file only: 10 packets here, 20
    // there.
    EXPECT_EQ(probeStream(path, "v:0", "nb_read_packets")["nb_read_packets"], "10");
    EXPECT_EQ(decodeErrors(path), "");
    const std::string full = writeFile(dir, "full.mp4", sink.file);
    EXPECT_EQ(probeStream(full, "v:0", "nb_read_packets")["nb_read_packets"], "20");
}

// Past 4 GiB the media-data header takes its large-size form and the chunk
// offsets become 64-bit; ffmpeg reads the (sparse) file.
TEST(Mp4Packet, ChunkOffsetsPast4GiB)
{
    auto frames = h264Frames();
    if (frames.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    TempDir dir;
    const std::string path = dir.file("big.mp4");
    // 4500 MiB is 4,718,592,000 bytes, beyond the 4,294,967,295 that a 32-bit size or offset can
    // hold.
    const uint64_t gap = 4500ull * 1024 * 1024;
    {
        // The inner scope ends the packer and then the sink before the file is opened for reading.
        FileSink sink(path);
        ASSERT_GE(sink.fd, 0);
        SGCreateParam p = sink.param();
        // The class is used directly because the gap comes from one of its own methods,
        // SkipMediaDataForTest.
        CMp4Packet packer(SG_PACKET_MP4, &p);
        ASSERT_EQ(packer.Init(), 0);
        ASSERT_EQ(packer.CreateHeader(nullptr, 0), 0);
        SGFrameInfo f = videoFrame(frames[0].data, true);
        ASSERT_EQ(packer.InputData(&f, 0u), 0);
        // Placed between the two samples, so the first chunk offset stays small and the second one
        // needs 64 bits.
        packer.SkipMediaDataForTest(gap);
        // Index 25 is the clip's second key frame, so both samples decode without the skipped
        // ones.
        f = videoFrame(frames[25].data, true);
        ASSERT_EQ(packer.InputData(&f, 0u), 0);
        ASSERT_EQ(packer.CreateTailer(nullptr, 0), 0);
    }
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    ASSERT_GT(static_cast<uint64_t>(st.st_size), gap);
    FILE* fp = std::fopen(path.c_str(), "rb");
    ASSERT_NE(fp, nullptr);
    char hdr[40];
    ASSERT_EQ(std::fread(hdr, 1, 40, fp), 40u);
    std::string h(hdr, 40);
    // The large-size header starts at 20, where `free` was, and takes 16 bytes: size field 1, the
    // type at 24 and the 64-bit size at 28. Media data therefore still starts at 36, and offsets
    // recorded earlier stay valid.
    EXPECT_EQ(be32(h, 20), 1u);
    EXPECT_EQ(h.substr(24, 4), "mdat");
    const uint64_t mdatSize = (static_cast<uint64_t>(be32(h, 28)) << 32) | be32(h, 32);
    // Tail: the movie box.
    std::fseek(fp, 20 + static_cast<long>(mdatSize), SEEK_SET);
    std::string tail(8192, '\0');
    // The box may be shorter than the buffer, so the string is cut to what was actually read.
    tail.resize(std::fread(&tail[0], 1, tail.size(), fp));
    std::fclose(fp);
    ASSERT_GE(tail.size(), 8u);
    EXPECT_EQ(tail.substr(4, 4), "moov");
    const size_t co = tail.find("co64");
    ASSERT_NE(co, std::string::npos);
    EXPECT_EQ(tail.find("stco"), std::string::npos);
    // `co` is the position of the type field; 4 bytes each of type, version and flags, and count
    // precede the first 8-byte entry at +12, so the second entry is at +20.
    const uint64_t second = (static_cast<uint64_t>(be32(tail, co + 20)) << 32) | be32(tail, co + 24);
    // Twice the input is ample room, as conversion grows by at most one byte for each 3-byte start
    // code.
    std::string conv(frames[0].data.size() * 2, '\0');
    const long firstLen = AnnexBToLengthPrefixed(reinterpret_cast<const uint8_t*>(frames[0].data.data()),
                                                 frames[0].data.size(), reinterpret_cast<uint8_t*>(&conv[0]),
                                                 conv.size());
    // The second sample follows the 36 bytes of headers, the converted first frame and the gap.
    EXPECT_EQ(second, 36 + static_cast<uint64_t>(firstLen) + gap);

    auto s = probeStream(path, "v:0", "nb_read_packets,codec_name");
    EXPECT_EQ(s["nb_read_packets"], "2");
    EXPECT_EQ(decodeErrors(path), "");
}

// A recording with more samples than a 2 MiB movie box can hold is written
// whole, and each sample costs the same whatever came before.
TEST(Mp4Packet, MovieBoxBeyondTwoMiB)
{
    Sink sink;
    sink.keepPieces = false;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_MP4, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    // Both samples have 4-byte start codes, so their stored sizes equal their input sizes, 7 and 6
    // bytes; the offset sum below relies on that.
    std::string idr("\0\0\0\1\x65\x88\x84", 7);
    std::string slice("\0\0\0\1\x41\x9A", 6);
    // Each sample costs 4 bytes in `stsz` and 4 in `stco`. With 300,000 samples these two tables
    // alone need 2,400,000 bytes, more than 2 MiB (2,097,152).
    const uint32_t n = 300000;
    for (uint32_t i = 0; i < n; ++i) {
        SGFrameInfo f = videoFrame(i % 250 == 0 ? idr : slice, i % 250 == 0);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
    }
    // No backup of a movie box beyond the 2 MiB backup buffer: 0, out untouched.
    SGOutputData backup{};
    // An arbitrary marker value, there to show that the call leaves the caller's structure alone
    // when it has no backup to give.
    backup.length = 77;
    EXPECT_EQ(SG_GetBackup(h, &backup), 0);
    EXPECT_EQ(backup.length, 77u);
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    const BoxPos moov = findBox(sink.file, "moov");
    ASSERT_NE(moov.at, std::string::npos);
    EXPECT_GT(moov.size, 2097152u);
    const BoxPos stsz = findBox(sink.file, "moov/trak/mdia/minf/stbl/stsz");
    ASSERT_NE(stsz.at, std::string::npos);
    EXPECT_EQ(be32(sink.file, stsz.at + 16), n);
    const BoxPos stco = findBox(sink.file, "moov/trak/mdia/minf/stbl/stco");
    ASSERT_NE(stco.at, std::string::npos);
    EXPECT_EQ(be32(sink.file, stco.at + 12), n);
    // Sum of all samples before the last: 1200 key frames of 7 bytes and 298,800 slices of 6,
    // starting at 36, less the last slice. That is 36 + 8400 + 1,792,800 - 6 = 1,801,230.
    EXPECT_EQ(be32(sink.file, stco.at + 16 + 4 * (n - 1)), 36 + 7 * (n / 250) + 6 * (n - n / 250) - 6);
    const BoxPos mdhd = findBox(sink.file, "moov/trak/mdia/mdhd");
    EXPECT_EQ(be32(sink.file, mdhd.at + 20), 25000u);   // time scale
    // Each frame lasts 1000 units of the 25000 time scale, so 300,000,000 units are 12,000 s.
    EXPECT_EQ(be32(sink.file, mdhd.at + 24), n * 1000);  // duration: 12,000 s
    const BoxPos mvhd = findBox(sink.file, "moov/mvhd");
    // The movie header counts the same 12,000 s in milliseconds: 12,000,000.
    EXPECT_EQ(be32(sink.file, mvhd.at + 24), n / 25 * 1000);
}

TEST(Mp4Boxes, VideoOnlyMovieAndAuxTrack)
{
    CBox_moov moov;
    Mp4VideoDesc v{640, 480, 25, SG_ENC_H264};
    moov.Init(MP4_KIND_VIDEO, &v);
    // Update brings the box sizes up to date, so it has to run before Size is used to allocate the
    // buffer, and again after a track or sample is added.
    moov.Update();
    std::string buf(moov.Size(), '\0');
    ByteWriter w(reinterpret_cast<uint8_t*>(&buf[0]), buf.size());
    EXPECT_EQ(moov.Write(w), moov.Size());
    EXPECT_TRUE(w.ok());
    const BoxPos mvhd = findBox(buf, "moov/mvhd");
    // 8 bytes of header plus 100 of fields in the version 0 layout; the next track ID is the last
    // field, at 96 in the payload.
    EXPECT_EQ(mvhd.size, 108u);
    EXPECT_EQ(be32(buf, mvhd.at + 8 + 96), 2u);  // next track ID
    EXPECT_EQ(findBox(buf, "moov/trak", 0, std::string::npos, 1).at, std::string::npos);

    // A second Init on the same movie adds a track beside the video one. It takes the fixed ID 3
    // although 2 is unused here, so the next track ID jumps from 2 to 4.
    moov.Init(MP4_KIND_EXT, nullptr);
    uint8_t sample[3] = {1, 2, 3};
    Mp4SampleRecord rec{sample, 3, 0, 0, 100};
    moov.InputData(MP4_KIND_EXT, &rec);
    moov.Update();
    buf.assign(moov.Size(), '\0');
    ByteWriter w2(reinterpret_cast<uint8_t*>(&buf[0]), buf.size());
    moov.Write(w2);
    const BoxPos aux = findBox(buf, "moov/trak", 0, std::string::npos, 1);
    ASSERT_NE(aux.at, std::string::npos);
    const BoxPos tkhd = findBox(buf, "tkhd", aux.at + 8, aux.at + aux.size);
    EXPECT_EQ(be32(buf, tkhd.at + 8), 0u);        // flags 0
    EXPECT_EQ(be32(buf, tkhd.at + 8 + 12), 3u);   // track ID 3
    const BoxPos mdhd = findBox(buf, "mdia/mdhd", aux.at + 8, aux.at + aux.size);
    EXPECT_EQ(be32(buf, mdhd.at + 8 + 12), 0u);   // time scale 0
    EXPECT_NE(buf.find("QXAVExtHandler"), std::string::npos);
    // `mvhd.at` was found in the first buffer and still holds, because the added track does not
    // move the movie header.
    EXPECT_EQ(be32(buf, mvhd.at + 8 + 96), 4u);
    // A writer without room is stopped, not overrun.
    std::string small(moov.Size() - 1, '\0');
    ByteWriter w3(reinterpret_cast<uint8_t*>(&small[0]), small.size());
    moov.Write(w3);
    EXPECT_FALSE(w3.ok());
}

TEST(Mp4Boxes, EsdsDecoderInfo)
{
    struct Case {
        uint32_t enc, rate, channels;
        std::string dsi;
        uint8_t objectType;
    };
    // 0x1008 reads as object type 2, rate index 0 (96000 Hz) and 1 channel. 44000 Hz has no index
    // in the AAC rate table, so no configuration is produced, and MP2 has none either.
    const Case cases[] = {
        {SG_ENC_AAC, 44100, 2, std::string("\x12\x10", 2), 0x40},
        {SG_ENC_AAC, 96000, 1, std::string("\x10\x08", 2), 0x40},
        {SG_ENC_AAC, 44000, 1, std::string(), 0x40},
        {SG_ENC_MP2, 48000, 2, std::string(), 0x69},
    };
    for (const Case& c : cases) {
        CBox_esds esds(MP4_KIND_AUDIO, c.enc, c.rate, c.channels);
        esds.Update();
        // The configuration descriptor adds a tag byte and a 4-byte length to its data: 8 + 36 + 5
        // + 2 = 51 bytes for AAC at 44100 Hz, and 44 when it is left out.
        EXPECT_EQ(esds.Size(), 8 + 36 + (c.dsi.empty() ? 0 : 5 + c.dsi.size()));
        std::string buf(esds.Size(), '\0');
        ByteWriter w(reinterpret_cast<uint8_t*>(&buf[0]), buf.size());
        esds.Write(w);
        EXPECT_EQ(std::string(esds.DecoderInfo().begin(), esds.DecoderInfo().end()), c.dsi);
        // The object type follows the box header (8), version and flags (4), the outer
        // descriptor's tag and length (5), its ID and flags (3) and the decoder descriptor's tag
        // and length (5), which puts it at 25.
        EXPECT_EQ(static_cast<uint8_t>(buf[8 + 4 + 5 + 3 + 5]), c.objectType);
    }
    // MPEG-4 Visual: the configuration header at the frame start moves into
    // esds and out of the sample.
    CBox_esds v(MP4_KIND_VIDEO, SG_ENC_MPEG4, 0, 0);
    // 16 bytes of configuration units come first, then a 6-byte picture that starts with code
    // 0xB6.
    std::string frame = std::string("\0\0\1\xB0\x01\0\0\1\xB5\x09\0\0\1\x20\x08\x88", 16) +
                        std::string("\0\0\1\xB6\x11\x22", 6);
    Mp4SampleRecord rec{reinterpret_cast<const uint8_t*>(frame.data()), static_cast<uint32_t>(frame.size()), 0, 0, 0};
    // InputData edits the record and not the frame bytes: `data` moves forward past the
    // configuration and `length` drops from 22 to 6.
    v.InputData(MP4_KIND_VIDEO, &rec);
    EXPECT_EQ(rec.length, 6u);
    EXPECT_EQ(rec.data[3], 0xB6);
    EXPECT_EQ(v.DecoderInfo().size(), 16u);
}

// SG_GetBackup from another thread while frames are fed.
TEST(Mp4Packet, BackupFromAnotherThread)
{
    auto frames = h264Frames();
    if (frames.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    Sink sink;
    sink.keepPieces = false;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_MP4, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    // Both variables are shared between the two threads and must stay atomic: `done` ends the
    // loop, and `backups` counts the results that really start with a movie box.
    std::atomic<bool> done{false};
    std::atomic<int> backups{0};
    std::thread t([&] {
        while (!done) {
            SGOutputData out{};
            const int n = SG_GetBackup(h, &out);
            if (n > 0 && std::string(reinterpret_cast<char*>(out.data) + 4, 4) == "moov") ++backups;
        }
    });
    // Rounds 1 to 3 each wait for the counter to move, so at least three backups are taken between
    // batches of frames, however the threads are scheduled.
    for (int round = 0; round < 4; ++round) {
        // Let the other thread take a backup between rounds.
        const int seen = backups.load();
        while (round > 0 && backups.load() == seen) std::this_thread::yield();
        for (auto& fr : frames) {
            SGFrameInfo f = videoFrame(fr.data, fr.key);
            ASSERT_EQ(SG_InputFrame(h, &f), 0);
        }
    }
    done = true;
    // The thread uses the handle, so it has to be finished before the trailer is written and the
    // handle destroyed.
    t.join();
    EXPECT_GT(backups.load(), 0);
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    const BoxPos stsz = findBox(sink.file, "moov/trak/mdia/minf/stbl/stsz");
    ASSERT_NE(stsz.at, std::string::npos);
    // 4 rounds of 50 frames: the concurrent backups neither lost nor duplicated a sample.
    EXPECT_EQ(be32(sink.file, stsz.at + 16), 200u);
}

namespace {
// Cuts at each start-of-image marker FF D8 together with the FF that opens the next marker. A
// picture runs up to the next such match or the end of the data, and each one counts as a key
// frame because JPEG pictures stand alone.
std::vector<EsFrame> splitJpegs(const std::string& s)
{
    std::vector<EsFrame> out;
    size_t p = s.find("\xFF\xD8\xFF");
    while (p != std::string::npos) {
        const size_t next = s.find("\xFF\xD8\xFF", p + 3);
        out.push_back({s.substr(p, (next == std::string::npos ? s.size() : next) - p), true});
        p = next;
    }
    return out;
}
}  // namespace

// MPEG-4 Part 2 (`mp4v` with its configuration in `esds`) and MJPEG (`jpeg`).
TEST(Mp4Packet, Mpeg4VisualAndMjpeg)
{
    // `-bf 0` rules out B-frames, so decode order equals display order, and one second at 25 fps
    // gives the 25 frames expected of each clip.
    const std::string m4v = talvo::test::mediaFixture(
        "pack_mpeg4_320x240.m4v", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg4 -g 25 -bf 0 -f m4v");
    const std::string mjpeg = talvo::test::mediaFixture(
        "pack_mjpeg_320x240.mjpeg", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -pix_fmt yuvj420p -c:v mjpeg -f mjpeg");
    if (m4v.empty() || mjpeg.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    struct Case {
        uint32_t enc;
        std::vector<EsFrame> frames;
        std::string codec;
    };
    std::vector<Case> cases = {{SG_ENC_MPEG4, splitMpeg4(readAll(m4v)), "mpeg4"},
                               {SG_ENC_MJPEG, splitJpegs(readAll(mjpeg)), "mjpeg"}};
    for (auto& c : cases) {
        ASSERT_EQ(c.frames.size(), 25u) << c.codec;
        Sink sink;
        SGCreateParam p = sink.param();
        SG_HANDLE h = SG_CreateHandle(SG_PACKET_MP4, &p);
        ASSERT_EQ(SG_CreateHeader(h), 0);
        for (auto& fr : c.frames) {
            // Stripping the MPEG-4 configuration from a sample must not show in the caller's
            // buffer, so its bytes are compared after the call.
            const std::string copy = fr.data;
            SGFrameInfo f = videoFrame(fr.data, fr.key, 25, c.enc);
            ASSERT_EQ(SG_InputFrame(h, &f), 0);
            ASSERT_EQ(copy, fr.data);
        }
        ASSERT_EQ(SG_CreateTailer(h), 0);
        SG_DestroyHandle(h);
        TempDir dir;
        const std::string path = writeFile(dir, "v.mp4", sink.file);
        auto s = probeStream(path, "v:0", "codec_name,width,height,nb_read_packets");
        EXPECT_EQ(s["codec_name"], c.codec);
        EXPECT_EQ(s["width"], "320");
        EXPECT_EQ(s["nb_read_packets"], "25");
        EXPECT_EQ(decodeErrors(path), "") << c.codec;
    }
}

// Offsets (in frames) from picture order counts in decode order: each run
// from a reset is presented in count order within its own span; samples of
// unknown order stay where they are.
TEST(Mp4Boxes, CompositionOffsetsFromPictureOrder)
{
    using R = Talvo::StreamPackage::H264PictureOrder::Result;
    // `offsets` has one entry per sample in decode order: its rank by count within the run minus
    // its position in that run. `reordered` is true as soon as one of them is not 0.
    struct Case {
        const char* name;
        std::vector<R> in;
        std::vector<int32_t> offsets;
        bool reordered;
    };
    const R unknown{};
    // In the pyramid the counts 0 6 2 4 12 8 10 rank as 0 3 1 2 6 4 5; subtracting the positions 0
    // to 6 gives 0 2 -1 -1 2 -1 -1. In "unknown splits" the counts 2 and 0 after the gap form a
    // run of their own, hence 1 and -1.
    const std::vector<Case> cases = {
        {"pyramid", {{true, true, 0}, {true, false, 6}, {true, false, 2}, {true, false, 4}, {true, false, 12},
                     {true, false, 8}, {true, false, 10}},
         {0, 2, -1, -1, 2, -1, -1}, true},
        {"in order", {{true, true, 0}, {true, false, 2}, {true, false, 4}}, {0, 0, 0}, false},
        // A second IDR starts over; the B-frames before it stay in their run.
        {"two runs", {{true, true, 0}, {true, false, 4}, {true, false, 2}, {true, true, 0}, {true, false, 4},
                      {true, false, 2}},
         {0, 1, -1, 0, 1, -1}, true},
        {"unknown splits", {{true, true, 0}, {true, false, 4}, unknown, {true, false, 2}, {true, false, 0}},
         {0, 0, 0, 1, -1}, true},
        {"nothing known", {unknown, unknown}, {0, 0}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Talvo::StreamPackage::CompositionOrder order;
        // The results go in one at a time in decode order, as the offsets are relative to that
        // order.
        for (const R& r : c.in) order.Add(r);
        EXPECT_EQ(order.Offsets(), c.offsets);
        EXPECT_EQ(order.AnyReordered(), c.reordered);
    }
}
