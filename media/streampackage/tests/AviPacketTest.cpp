/*
 * Drives the AVI packer through the SG_ calls into a sink, then checks the finished bytes at fixed
 * offsets. Each test creates a handle, asks for the header, feeds frames, closes with the tailer
 * and only then reads sink.file, because the sizes in the header depend on what was written. The
 * first test also puts the result on disk and has ffprobe read it; the other two feed synthetic
 * payloads to pin down chunk layout, index entries and the case with no I-frame.
 */
#include <gtest/gtest.h>

#include "media/streampackage/AviPacket.h"
#include "media/streampackage/StreamPackage.h"
#include "media/streampackage/tests/PackTestUtil.h"

using namespace packtest;
using namespace Talvo::StreamPackage;

TEST(AviPacket, FileWithVideoAndAudio)
{
    const std::string fixture = h264Fixture();
    if (fixture.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    auto frames = splitAnnexB(readAll(fixture), false);
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_AVI, &p);
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    ASSERT_EQ(sink.pieces.size(), 1u);
    EXPECT_EQ(sink.pieces[0].bytes.size(), 2048u);
    // G.711 uses one byte per sample, so 320 bytes at 8 kHz last 40 ms, the length of one video
    // frame at 25 fps; the two tracks stay in step.
    std::string alaw(320, '\xD5');
    for (auto& fr : frames) {
        SGFrameInfo f = videoFrame(fr.data, fr.key);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        SGFrameInfo a = alawFrame(alaw);
        ASSERT_EQ(SG_InputFrame(h, &a), 0);
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    const std::string& f = sink.file;
    EXPECT_EQ(f.substr(0, 4), "RIFF");
    // A RIFF size leaves out the 4-byte tag and the size field itself, hence the minus 8.
    EXPECT_EQ(le32(f, 4), f.size() - 8);
    const size_t junk = f.find("JUNK");
    ASSERT_NE(junk, std::string::npos);
    EXPECT_EQ(le32(f, junk + 4), 1940u - 124u - 102u);
    EXPECT_EQ(f.substr(2044, 4), "movi");
    EXPECT_EQ(f.substr(2048, 4), "00db");

    talvo::test::TempDir dir;
    const std::string path = dir.file("out.avi");
    talvo::test::writeFile(path, f);
    auto v = probeStream(path, "v:0", "codec_name,width,height,nb_read_packets,r_frame_rate");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["nb_read_packets"], "50");
    EXPECT_EQ(v["r_frame_rate"], "25/1");
    expectAlawTrack(path);
    // Audio time runs with the samples: 50 blocks of 40 ms.
    auto pts = talvo::test::runCommand("ffprobe -v error -select_streams a:0 -show_entries packet=pts_time -of csv=p=0 '" +
                                       path + "' | tail -1");
    // The last of the 50 blocks starts after 49 others: 49 * 0.04 s = 1.96 s.
    EXPECT_EQ(pts.output, "1.960000\n");
    expectKeyFramesEvery25(path);
}

TEST(AviPacket, ChunksPaddingAndIndex)
{
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_AVI, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    std::string odd(1001, 'o');
    SGFrameInfo i = videoFrame(odd, true);
    ASSERT_EQ(SG_InputFrame(h, &i), 0);
    // 8 bytes of chunk header plus 1001 bytes of payload, plus one pad byte to reach an even
    // length.
    EXPECT_EQ(sink.pieces.back().bytes.size(), 1010u);
    SGFrameInfo pf = videoFrame(odd, false);
    ASSERT_EQ(SG_InputFrame(h, &pf), 0);
    EXPECT_EQ(sink.pieces.back().bytes.substr(0, 4), "00dc");
    std::string g(160, 'a');
    SGFrameInfo bad = makeFrame(SG_FRAME_AUDIO, g, 0, 99);
    const size_t pieces = sink.pieces.size();
    EXPECT_EQ(SG_InputFrame(h, &bad), 0);  // no WAVE tag: dropped
    EXPECT_EQ(sink.pieces.size(), pieces);
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    const std::string& f = sink.file;
    const size_t idx = 2048 + 2 * 1010;
    EXPECT_EQ(f.substr(idx, 4), "idx1");
    EXPECT_EQ(le32(f, idx + 4), 32u);
    EXPECT_EQ(f.substr(idx + 8, 4), "00db");
    EXPECT_EQ(le32(f, idx + 12), 0x10u);
    // Index offsets count from the "movi" tag at 2044, so the first chunk at 2048 has offset 4.
    // The length in the next field is the true 1001, without the pad byte.
    EXPECT_EQ(le32(f, idx + 16), 4u);
    EXPECT_EQ(le32(f, idx + 20), 1001u);
    EXPECT_EQ(le32(f, idx + 24 + 4), 0u);
    EXPECT_EQ(le32(f, idx + 24 + 8), 4u + 1010u);
    EXPECT_EQ(le32(f, 4), f.size() - 8);
}

// P-frames ahead of the first I-frame are accepted with 0 but not stored.
TEST(AviPacket, OnlyPFramesLeaveAnEmptyFile)
{
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_AVI, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    std::string d(100, 'p');
    for (int k = 0; k < 3; ++k) {
        SGFrameInfo f = videoFrame(d, false);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    // The header area with an empty movi list, then an empty index.
    EXPECT_EQ(sink.file.size(), 2056u);
    EXPECT_EQ(le32(sink.file, 4), 2048u);
    // The list size covers just the 4-byte "movi" tag.
    EXPECT_EQ(le32(sink.file, 2040), 4u);  // empty movi list
    EXPECT_EQ(sink.file.substr(2048, 4), "idx1");
    EXPECT_EQ(le32(sink.file, 2052), 0u);
    EXPECT_EQ(sink.file.find("strl"), std::string::npos);
}
