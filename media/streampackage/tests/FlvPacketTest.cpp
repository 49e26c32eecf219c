#include <gtest/gtest.h>

#include <cstring>

#include "media/streampackage/FlvPacket.h"
#include "media/streampackage/StreamPackage.h"
#include "media/streampackage/tests/PackTestUtil.h"

using namespace packtest;
using namespace Talvo::StreamPackage;

namespace {

struct Tag {
    uint8_t type;
    uint32_t size;
    uint32_t ts;  // with the extended byte
    size_t at;    // offset of the tag header
};

std::vector<Tag> parseTags(const std::string& f)
{
    std::vector<Tag> tags;
    size_t p = 13;
    while (p + 11 <= f.size()) {
        Tag t{};
        t.type = static_cast<uint8_t>(f[p]);
        t.size = (be32(f, p) & 0xFFFFFF);
        t.ts = (be32(f, p + 4) >> 8) | (static_cast<uint32_t>(static_cast<uint8_t>(f[p + 7])) << 24);
        t.at = p;
        if (p + 11 + t.size + 4 > f.size()) break;
        EXPECT_EQ(be32(f, p + 11 + t.size), 11 + t.size) << "previous tag size";
        tags.push_back(t);
        p += 11 + t.size + 4;
    }
    EXPECT_EQ(p, f.size());
    return tags;
}

SGFrameInfo pcm(const std::string& d, uint32_t rate, uint32_t channels = 1, uint32_t enc = SG_ENC_PCM16)
{
    SGFrameInfo f = makeFrame(SG_FRAME_AUDIO, d, 0, enc);
    f.sample_rate = rate;
    f.channels = channels;
    f.bits_per_sample = enc == SG_ENC_PCM16 ? 16 : 8;
    return f;
}

}  // namespace

TEST(FlvPacket, SoundFormatLabelsOnlyTrueRates)
{
    EXPECT_EQ(CFlvPacket::SoundFormat(22050, 16, 2), 0x3B);
    EXPECT_EQ(CFlvPacket::SoundFormat(5512, 8, 1), 0x30);
    EXPECT_EQ(CFlvPacket::SoundFormat(44100, 16, 1), 0x3E);
    EXPECT_EQ(CFlvPacket::SoundFormat(11025, 8, 2), 0x35);
    EXPECT_EQ(CFlvPacket::SoundFormat(44000, 16, 1), -1);
    EXPECT_EQ(CFlvPacket::SoundFormat(8000, 16, 1), -1);
    EXPECT_EQ(CFlvPacket::SoundFormat(22050, 16, 3), -1);
}

// H.264 with 16-bit PCM into an FLV file: ffprobe agrees and it decodes; the
// header and metadata are rewritten at the end.
TEST(FlvPacket, FileWithVideoAndAudio)
{
    const std::string fixture = h264Fixture();
    if (fixture.empty()) GTEST_SKIP() << "no ffmpeg fixture";
    auto frames = splitAnnexB(readAll(fixture), false);
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_FLV, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    // 40 ms of 22050 Hz mono 16-bit: 1764 bytes, a quiet ramp.
    std::string audio(1764, '\0');
    for (size_t i = 0; i < audio.size(); i += 2) audio[i + 1] = static_cast<char>((i / 2) % 16);
    SGFrameInfo early = pcm(audio, 22050);
    EXPECT_EQ(SG_InputFrame(h, &early), 0);  // before the header: not written
    EXPECT_TRUE(sink.pieces.empty());
    for (auto& fr : frames) {
        const std::string copy = fr.data;
        SGFrameInfo f = videoFrame(fr.data, fr.key);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
        ASSERT_EQ(copy, fr.data);
        SGFrameInfo a = pcm(audio, 22050);
        ASSERT_EQ(SG_InputFrame(h, &a), 0);
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);

    // First piece: header, metadata, AVC sequence header and first video tag.
    EXPECT_EQ(sink.pieces[0].offset, 0u);
    EXPECT_EQ(sink.pieces[0].bytes.substr(0, 3), "FLV");
    EXPECT_EQ(sink.pieces[0].bytes[4], 1);  // flags as first written
    EXPECT_EQ(sink.file[4], 5);             // rewritten: audio and video
    auto tags = parseTags(sink.file);
    ASSERT_GE(tags.size(), 3u);
    EXPECT_EQ(tags[0].type, 18);
    EXPECT_EQ(tags[1].type, 9);
    EXPECT_EQ(static_cast<uint8_t>(sink.file[tags[1].at + 11 + 1]), 0);  // AVC sequence header
    EXPECT_EQ(sink.pieces[0].bytes.size(), tags[3].at);
    // The ECMA array's count is 13 (the format's hint; 12 properties follow).
    EXPECT_EQ(be32(sink.file, tags[0].at + 11 + 13 + 1), 13u);
    const Tag& end = tags.back();
    EXPECT_EQ(end.type, 9);
    EXPECT_EQ(static_cast<uint8_t>(sink.file[end.at + 12]), 2);  // end of sequence
    EXPECT_EQ(end.ts, 2000u);
    int videoTags = 0;
    for (auto& t : tags) {
        if (t.type == 9 && t.at != tags[1].at && t.at != end.at) {
            if (videoTags == 4) {
                EXPECT_EQ(t.ts, 160u);  // fifth frame at 25 fps
            }
            ++videoTags;
        }
    }
    EXPECT_EQ(videoTags, 50);

    talvo::test::TempDir dir;
    const std::string path = dir.file("out.flv");
    talvo::test::writeFile(path, sink.file);
    auto v = probeStream(path, "v:0", "codec_name,width,height,nb_read_packets");
    EXPECT_EQ(v["codec_name"], "h264");
    EXPECT_EQ(v["width"], "320");
    EXPECT_EQ(v["nb_read_packets"], "50");
    auto a = probeStream(path, "a:0", "codec_name,sample_rate,channels,nb_read_packets");
    EXPECT_EQ(a["codec_name"], "pcm_s16le");
    EXPECT_EQ(a["sample_rate"], "22050");
    EXPECT_EQ(a["channels"], "1");
    EXPECT_EQ(a["nb_read_packets"], "50");
    EXPECT_EQ(decodeErrors(path), "");
    // The rewritten metadata counts the whole file.
    const size_t fs = sink.file.find("filesize");
    ASSERT_NE(fs, std::string::npos);
    ASSERT_EQ(sink.file[fs + 8], 0);
    const uint64_t bits = (static_cast<uint64_t>(be32(sink.file, fs + 9)) << 32) | be32(sink.file, fs + 13);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    EXPECT_EQ(value, static_cast<double>(sink.file.size()));
    auto dur = talvo::test::runCommand("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'");
    EXPECT_EQ(dur.output.substr(0, 3), "2.0");
}

TEST(FlvPacket, AudioTimestampsFollowTheBytes)
{
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_FLV_STREAM, &p);
    ASSERT_EQ(SG_CreateHeader(h), 0);
    std::string idr("\0\0\0\1\x67\x64\x00\x1E\0\0\0\1\x68\xEE\0\0\0\1\x65\x88", 20);
    SGFrameInfo f = videoFrame(idr, true);
    ASSERT_EQ(SG_InputFrame(h, &f), 0);
    EXPECT_EQ(sink.pieces[0].bytes[4], 5);  // stream: flags 5 from the start
    std::string a(882, '\0');  // 40 ms at 11025 Hz, 16-bit mono
    std::vector<uint32_t> ts;
    for (int i = 0; i < 4; ++i) {
        SGFrameInfo af = pcm(a, 11025);
        ASSERT_EQ(SG_InputFrame(h, &af), 0);
        const std::string& b = sink.pieces.back().bytes;
        ts.push_back(be32(b, 4) >> 8);
        EXPECT_EQ(static_cast<uint8_t>(b[11]), 0x36);
    }
    EXPECT_EQ(ts, (std::vector<uint32_t>{0, 40, 80, 120}));
    // A video frame restarts the count; stereo doubles the bytes per second.
    ASSERT_EQ(SG_InputFrame(h, &f), 0);
    const std::string stereo(1764, '\0');
    SGFrameInfo s = pcm(stereo, 11025, 2);
    ASSERT_EQ(SG_InputFrame(h, &s), 0);
    ASSERT_EQ(SG_InputFrame(h, &s), 0);
    EXPECT_EQ(be32(sink.pieces.back().bytes, 4) >> 8, 40u + 40u);
    const size_t n = sink.pieces.size();
    EXPECT_EQ(SG_CreateTailer(h), 0);
    EXPECT_EQ(sink.pieces.size(), n);  // a stream has no ending
    SG_DestroyHandle(h);
}

TEST(FlvPacket, TimestampsPast24BitsUseTheExtendedByte)
{
    Sink sink;
    sink.keepPieces = false;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_FLV, &p);
    std::string slice("\0\0\0\1\x65\x88", 6);
    // At 1 fps frame k has timestamp k seconds; 16,778 s pass 2^24 ms.
    const uint32_t n = 16780;
    for (uint32_t i = 0; i < n; ++i) {
        SGFrameInfo f = videoFrame(slice, i == 0, 1);
        ASSERT_EQ(SG_InputFrame(h, &f), 0);
    }
    ASSERT_EQ(SG_CreateTailer(h), 0);
    SG_DestroyHandle(h);
    auto tags = parseTags(sink.file);
    const Tag& last = tags[tags.size() - 2];
    EXPECT_EQ(last.ts, (n - 1) * 1000u);
    EXPECT_EQ(static_cast<uint8_t>(sink.file[last.at + 7]), ((n - 1) * 1000u) >> 24);
}

TEST(FlvPacket, Refusals)
{
    Sink sink;
    SGCreateParam p = sink.param();
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_FLV, &p);
    std::string d("\0\0\0\1\x65\x88", 6);
    SGFrameInfo pf = videoFrame(d, false);
    EXPECT_EQ(SG_InputFrame(h, &pf), 0);  // waits for an I-frame
    EXPECT_TRUE(sink.pieces.empty());
    SGFrameInfo hevc = videoFrame(d, true);
    hevc.encode_type = SG_ENC_H265;
    EXPECT_EQ(SG_InputFrame(h, &hevc), 0);  // not H.264: dropped
    EXPECT_TRUE(sink.pieces.empty());
    SGFrameInfo i = videoFrame(d, true);
    ASSERT_EQ(SG_InputFrame(h, &i), 0);
    std::string a(100, '\0');
    SGFrameInfo g711 = pcm(a, 8000, 1, SG_ENC_G711A);
    EXPECT_EQ(SG_InputFrame(h, &g711), 0);  // not PCM: dropped
    SGFrameInfo odd = pcm(a, 44000);
    EXPECT_EQ(SG_InputFrame(h, &odd), 0);  // a rate FLV cannot name: dropped
    SGFrameInfo aux = makeFrame(SG_FRAME_EXT, a, 0, 0);
    EXPECT_EQ(SG_InputFrame(h, &aux), SG_ERR_PARAM);
    std::string huge(kWorkBufferSize, 'x');
    SGFrameInfo big = pcm(huge, 44100);
    EXPECT_EQ(SG_InputFrame(h, &big), SG_ERR_PARAM);
    EXPECT_EQ(sink.pieces.size(), 1u);
    SG_DestroyHandle(h);
}

// A file that never got its first I-frame ends with nothing written: no end
// tag (its time would be divided by a frame rate not known yet) and no header.
TEST(FlvPacket, TrailerWithoutAnIFrameWritesNothing)
{
    Sink sink;
    SG_HANDLE h = openWithHeader(sink, SG_PACKET_FLV);
    std::string d("\0\0\0\1\x41\x88", 6);
    SGFrameInfo pf = videoFrame(d, false);
    EXPECT_EQ(SG_InputFrame(h, &pf), 0);
    EXPECT_EQ(SG_CreateTailer(h), 0);
    EXPECT_TRUE(sink.file.empty());
    SG_DestroyHandle(h);
}
