#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "media/streampackage/AsfPacket.h"
#include "media/streampackage/StreamPackage.h"
#include "media/streampackage/tests/PackTestUtil.h"

using namespace packtest;
using namespace Talvo::StreamPackage;

namespace {

struct Packet {
    uint8_t stream;
    uint8_t object;
    uint32_t offsetInObject;
    uint32_t objectSize;
    uint32_t sendTime;
    uint32_t padding;
};

Packet readPacket(const std::string& f, size_t at)
{
    Packet p{};
    p.padding = le16(f, at + 5);
    p.sendTime = le32(f, at + 7);
    p.stream = static_cast<uint8_t>(f[at + 13]);
    p.object = static_cast<uint8_t>(f[at + 14]);
    p.offsetInObject = le32(f, at + 15);
    p.objectSize = le32(f, at + 20);
    return p;
}

}  // namespace

TEST(AsfPacket, FileTimeIs100nsSince1601)
{
    EXPECT_EQ(AsfFileTime(0), 116444736000000000ull);
    EXPECT_EQ(AsfFileTime(1), 116444736010000000ull);
}

// H.264 with G.711 A-law into an ASF file with index: ffprobe agrees, it
// decodes, and the layout is where it belongs.
TEST(AsfPacket, FileWithVideoAudioAndIndex)
{
    const std::string fixture = h264Fixture();
    if (fixture.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    auto frames = splitAnnexB(readAll(fixture), false);
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_ASF, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    std::string alaw(320, '\xD5');
    const uint64_t now = AsfFileTime(static_cast<uint64_t>(time(nullptr)));
    for (auto& fr : frames) {
        SGFrameInfo f = videoFrame(fr.data, fr.key);
        const SGFrameInfo before = f;
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        EXPECT_EQ(f.data, before.data);
        EXPECT_EQ(f.length, before.length);
        SGFrameInfo a = alawFrame(alaw);
        ASSERT_EQ(SG_InputFrame(h, &a), 0);
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    const std::string& f = sink.file;
    // Header object of 768 bytes, data object at 768, first packet at 818.
    EXPECT_EQ(le64(f, 16), 768u);
    EXPECT_EQ(le32(f, 24), 4u);  // file properties, extension, video, audio
    EXPECT_EQ(le32(f, 768), 0x75B22636u);
    const uint64_t packets = le64(f, 768 + 40);
    EXPECT_EQ(le64(f, 768 + 16), 50 + packets * 2076);
    // File properties: size, FILETIME creation date, packets, durations.
    EXPECT_EQ(le64(f, 30 + 40), f.size());
    const uint64_t created = le64(f, 30 + 48);
    EXPECT_GE(created + 20000000ull, now);
    EXPECT_LE(created, now + 20000000ull);
    EXPECT_EQ(le64(f, 30 + 56), packets);
    EXPECT_EQ(le64(f, 30 + 64), 2000u * 10000u);
    // The simple index at the end: one entry per second, each at an I-frame.
    const size_t idx = 818 + packets * 2076;
    EXPECT_EQ(le32(f, idx), 0x33000890u);
    const uint32_t entries = le32(f, idx + 52);
    EXPECT_EQ(entries, 2u);
    for (uint32_t i = 0; i < entries; ++i) {
        const uint32_t pkt = le32(f, idx + 56 + 6 * i);
        EXPECT_EQ(readPacket(f, 818 + pkt * 2076).stream, 0x81);
    }
    talvo::test::TempDir dir;
    const std::string path = dir.file("out.asf");
    talvo::test::writeFile(path, f);
    auto v = probeStream(path, "v:0", "codec_name,width,height,nb_read_packets");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["nb_read_packets"], "50");
    expectAlawTrack(path);
    expectKeyFramesEvery25(path);
}

TEST(AsfPacket, LargeFrameIsCutIntoPackets)
{
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_ASF, &p);
    std::string d(5000, 'v');
    SGFrameInfo pframe = videoFrame(d, false);
    EXPECT_EQ(SG_InputFrame(h, &pframe), 0);  // before the first I-frame: an empty piece
    std::string a(320, '\xD5');
    SGFrameInfo early = makeFrame(SG_FRAME_AUDIO, a, 0, SG_ENC_G711A);
    EXPECT_EQ(SG_InputFrame(h, &early), 0);  // audio before the header: an empty piece too
    ASSERT_EQ(sink.pieces.size(), 2u);
    for (const auto& piece : sink.pieces) {
        EXPECT_TRUE(piece.bytes.empty());
        EXPECT_EQ(piece.mode, 0u);
        EXPECT_EQ(piece.offset, 0u);
    }
    sink.pieces.clear();
    SGFrameInfo i = videoFrame(d, true);
    ASSERT_EQ(SG_InputFrame(h, &i), 0);
    ASSERT_EQ(sink.pieces.size(), 1u);
    const std::string& b = sink.pieces[0].bytes;
    ASSERT_EQ(b.size(), 818u + 3 * 2076);
    const uint32_t pads[3] = {0, 0, 1144};
    for (int k = 0; k < 3; ++k) {
        Packet pk = readPacket(b, 818 + 2076 * k);
        EXPECT_EQ(pk.stream, 0x81);
        EXPECT_EQ(pk.padding, pads[k]);
        EXPECT_EQ(pk.sendTime, 0u);
        EXPECT_EQ(pk.object, 1);
        EXPECT_EQ(pk.offsetInObject, 2048u * k);
        EXPECT_EQ(pk.objectSize, 5000u);
    }
    SGFrameInfo next = videoFrame(d, false);
    ASSERT_EQ(SG_InputFrame(h, &next), 0);
    Packet pk = readPacket(sink.pieces[1].bytes, 0);
    EXPECT_EQ(pk.stream, 0x01);
    EXPECT_EQ(pk.sendTime, 40u);
    EXPECT_EQ(pk.object, 2);
    std::string huge(kWorkBufferSize, 'x');
    SGFrameInfo big = videoFrame(huge, false);
    EXPECT_EQ(SG_InputFrame(h, &big), SG_ERR_PARAM);
    const size_t before = sink.pieces.size();
    SGFrameInfo hevc = videoFrame(d, false, 25, SG_ENC_H265);
    EXPECT_EQ(SG_InputFrame(h, &hevc), 0);  // written as it comes: the stream checks no coding
    EXPECT_EQ(sink.pieces.size(), before + 1);
    SGFrameInfo aac = makeFrame(SG_FRAME_AUDIO, d, 0, 99);
    EXPECT_EQ(SG_InputFrame(h, &aac), 0);  // no WAVE tag: dropped
    EXPECT_EQ(sink.pieces.size(), before + 1);
    SGOutputData out{};
    EXPECT_EQ(SG_GetBackup(h, &out), 0);
    EXPECT_EQ(out.length, 0u);
    SG_DestroyHandle(h);
}

TEST(AsfPacket, StreamDeclaresAudioAndNeverRewrites)
{
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_ASF_STREAM, &p);
    std::string d(100, 'v');
    SGFrameInfo i = videoFrame(d, true);
    ASSERT_EQ(SG_InputFrame(h, &i), 0);
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    ASSERT_EQ(sink.pieces.size(), 1u);
    const std::string& f = sink.file;
    EXPECT_EQ(le32(f, 24), 4u);
    EXPECT_EQ(le64(f, 30 + 40), 1u);      // file size 1
    EXPECT_EQ(le32(f, 30 + 88), 3u);      // broadcast + seekable
    // Default audio declaration: PCM, 1 channel, 16 kHz, 16 bits.
    const size_t audio = f.find(std::string("\x40\x9E\x69\xF8", 4));
    ASSERT_NE(audio, std::string::npos);
    const size_t wf = audio - 24 + 78;
    EXPECT_EQ(le16(f, wf), 1u);
    EXPECT_EQ(le16(f, wf + 2), 1u);
    EXPECT_EQ(le32(f, wf + 4), 16000u);
}

// MPEG-4 Part 2: the configuration headers move into the stream properties,
// the caller's frame stays as it was, and ffmpeg decodes the file.
TEST(AsfPacket, Mpeg4CodecData)
{
    const std::string fixture = talvo::test::mediaFixture(
        "pack_mpeg4_320x240.m4v", "-f lavfi -i testsrc=size=320x240:rate=25 -t 1 -c:v mpeg4 -g 25 -bf 0 -f m4v");
    if (fixture.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    auto frames = splitMpeg4(readAll(fixture));
    ASSERT_EQ(frames.size(), 25u);
    ASSERT_TRUE(frames[0].key);
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_ASF, &p);
    for (auto& fr : frames) {
        SGFrameInfo f = videoFrame(fr.data, fr.key, 25, SG_ENC_MPEG4);
        const SGFrameInfo before = f;
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        if (fr.key) {
            // The caller's description moves past the configuration header
            // to the picture start code.
            ASSERT_GT(f.data, before.data);
            EXPECT_EQ(f.length, before.length - static_cast<uint32_t>(f.data - before.data));
            EXPECT_EQ(0, std::memcmp(f.data, "\0\0\1\xB6", 4));
        } else {
            EXPECT_EQ(0, std::memcmp(&before, &f, sizeof f));
        }
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    EXPECT_NE(sink.file.find("M4S2"), std::string::npos);
    talvo::test::TempDir dir;
    const std::string path = dir.file("m4.asf");
    talvo::test::writeFile(path, sink.file);
    auto v = probeStream(path, "v:0", "codec_name,width,nb_read_packets");
    EXPECT_EQ(v["codec_name"], "mpeg4");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["nb_read_packets"], "25");
    EXPECT_EQ(decodeErrors(path), "");
}

// A file that never got its first I-frame ends with nothing written: an
// index at offset 0 would be overwritten by the header.
TEST(AsfPacket, TrailerWithoutAnIFrameWritesNothing)
{
    Sink sink;
    SG_HANDLE h = openWithHeader(sink, SG_PACKET_ASF);
    std::string d(100, 'p');
    SGFrameInfo pf = videoFrame(d, false);
    EXPECT_EQ(SG_InputFrame(h, &pf), 0);
    EXPECT_EQ(SG_CreateTailer(h), 0);
    EXPECT_TRUE(sink.file.empty());
    SG_DestroyHandle(h);
}
