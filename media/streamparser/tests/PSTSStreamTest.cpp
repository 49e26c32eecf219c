// MPEG program and transport streams: transport streams made by ffmpeg's
// muxer, program streams written the way devices send them (one picture per
// PES run, a stream map in front of key pictures) and read back by ffprobe
// too; our frames against ffprobe's packets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/PSStream.h"
#include "media/streamparser/PictureClock.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/MediaProbe.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;
using namespace Talvo::StreamParser;

namespace {

std::vector<Got> kindOf(const std::vector<Got>& all, int type)
{
    std::vector<Got> out;
    for (const auto& g : all) {
        if (g.info.nType == type) {
            out.push_back(g);
        }
    }
    return out;
}

// Our frames against ffprobe's packets of one kind: every packet but the
// last (which waits for a following unit start) in order, same size, key
// flag and time.
// `slack`: ffprobe's H.265 parser re-cuts the stream and moves the leading
// zero of a four-byte start code between neighbouring packets.
void expectMatches(const std::vector<Got>& ours, const std::vector<ProbePacket>& theirs, const char* what,
                   bool checkKey, int slack = 0)
{
    ASSERT_FALSE(theirs.empty()) << what;
    // The frame begun in the stream's very last packet cannot be told
    // complete either.
    ASSERT_GE(ours.size() + 2, theirs.size()) << what;
    ASSERT_LE(ours.size(), theirs.size()) << what;
    for (size_t i = 0; i < ours.size(); ++i) {
        const auto& f = ours[i].info;
        EXPECT_LE(std::abs(static_cast<long long>(f.nFrameBodyLength) - static_cast<long long>(theirs[i].size)), slack)
            << what << " " << i;
        EXPECT_EQ(ours[i].body.size(), f.nFrameBodyLength) << what << " " << i;
        if (checkKey) {
            EXPECT_EQ(f.nSubType == 0, theirs[i].key) << what << " " << i;
        }
        EXPECT_EQ(f.nTimeStamp, static_cast<int>(theirs[i].pts / 90)) << what << " " << i;
        EXPECT_EQ(f.nFrameSeq, static_cast<int>(i) + 1) << what << " " << i;
    }
}

struct TsFixture {
    const char* name;
    const char* args;
    int videoEncode;
    int audioEncode;  // 0: no audio
    bool checkRate;
};

const TsFixture kTs[] = {
    {"sp_ts_h264_aac.ts",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 "
     "-pix_fmt yuv420p -c:v libx264 -bf 0 -g 25 -c:a aac -pes_payload_size 0 -f mpegts",
     4, 26, true},
    {"sp_ts_h265_mp2.ts",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 "
     "-pix_fmt yuv420p -c:v libx265 -x265-params log-level=error:keyint=25:bframes=0 -c:a mp2 "
     "-pes_payload_size 0 -f mpegts",
     12, 31, true},
    {"sp_ts_mpeg4.ts", "-f lavfi -i testsrc=size=352x288:rate=25 -t 2 -c:v mpeg4 -g 25 -f mpegts", 1, 0, false},
    // B pictures: the PES times come out of display order, the rate must
    // not follow the jumps.
    {"sp_ts_h264_b.ts",
     "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -bf 3 -f mpegts", 4, 0,
     true},
};

class TsStreams : public ::testing::TestWithParam<TsFixture> {
protected:
    void SetUp() override { SetHeaderDiagnostics(false); }
};

}  // namespace

TEST_P(TsStreams, FramesMatchFfprobe)
{
    const TsFixture& fx = GetParam();
    const std::string path = talvo::test::mediaFixture(fx.name, fx.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << fx.name;
    }
    const Bytes stream = fileBytes(path);
    const auto packets = probePackets(path);
    const auto video = only(packets, 'v');
    const auto audio = only(packets, 'a');
    int width = 0, height = 0;
    const auto dims = talvo::test::runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                                              "stream=width,height -of csv=p=0 '" + path + "'");
    std::sscanf(dims.output.c_str(), "%d,%d", &width, &height);
    const BlockSize sizes[] = {whole(), randomSizes(5000, 7), fixed(188)};
    for (int forced : {0, 1}) {
        for (size_t s = 0; s < std::size(sizes); ++s) {
            SP_HANDLE h = forced ? SP_CreateStreamParserEx(SP_STREAM_TS, 0) : SP_CreateStreamParser(0);
            ASSERT_NE(h, nullptr);
            const auto got = parseAll(h, stream, sizes[s]);
            SP_Destroy(h);
            const auto v = kindOf(got, SP_FRAME_TYPE_VIDEO);
            expectMatches(v, video, fx.name, fx.videoEncode != 1, fx.videoEncode == 12 ? 1 : 0);
            for (const auto& g : v) {
                EXPECT_EQ(g.info.nStreamType, SP_STREAM_TS);
                EXPECT_EQ(g.info.nEncodeType, fx.videoEncode);
                EXPECT_EQ(g.info.nWidth, width);
                EXPECT_EQ(g.info.nHeight, height);
                if (fx.checkRate) {
                    EXPECT_EQ(g.info.nFrameRate, 25);
                }
            }
            if (fx.videoEncode == 1) {
                // MPEG-4 key pictures carry the VOL in front of them.
                EXPECT_EQ(v[0].info.nSubType, 0);
                EXPECT_EQ(v[1].info.nSubType, 1);
            }
            if (fx.audioEncode != 0) {
                const auto a = kindOf(got, SP_FRAME_TYPE_AUDIO);
                expectMatches(a, audio, fx.name, false);
                EXPECT_EQ(a[0].info.nEncodeType, fx.audioEncode);
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, TsStreams, ::testing::ValuesIn(kTs), sptest::CaseName());

namespace {

void put16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

Bytes packHeader(uint64_t scr)
{
    Bytes b = {0, 0, 1, 0xBA};
    b.push_back(static_cast<unsigned char>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 0x03)));
    b.push_back(static_cast<unsigned char>(scr >> 20));
    b.push_back(static_cast<unsigned char>(0x04 | ((scr >> 12) & 0xF8) | ((scr >> 13) & 0x03)));
    b.push_back(static_cast<unsigned char>(scr >> 5));
    b.push_back(static_cast<unsigned char>(0x04 | ((scr << 3) & 0xF8)));
    b.push_back(0x01);
    b.insert(b.end(), {0x01, 0x89, 0xC3, 0xF8});  // mux rate, 0 stuffing bytes
    return b;
}

Bytes streamMap(const std::vector<std::pair<unsigned char, unsigned char>>& entries)
{
    Bytes es;
    for (const auto& e : entries) {
        es.push_back(e.first);
        es.push_back(e.second);
        put16(es, 0);
    }
    Bytes b = {0, 0, 1, 0xBC};
    put16(b, static_cast<unsigned>(6 + es.size() + 4));
    b.push_back(0x80);
    b.push_back(0x01);
    put16(b, 0);
    put16(b, static_cast<unsigned>(es.size()));
    append(b, es);
    b.insert(b.end(), {0, 0, 0, 0});  // CRC, not checked by either side
    return b;
}

Bytes pes(unsigned char id, const unsigned char* data, size_t n, long long pts)
{
    Bytes b = {0, 0, 1, id};
    const size_t header = pts >= 0 ? 5 : 0;
    put16(b, static_cast<unsigned>(3 + header + n));
    b.push_back(0x80);
    b.push_back(pts >= 0 ? 0x80 : 0x00);
    b.push_back(static_cast<unsigned char>(header));
    if (pts >= 0) {
        const uint64_t v = static_cast<uint64_t>(pts);
        b.push_back(static_cast<unsigned char>(0x21 | ((v >> 29) & 0x0E)));
        put16(b, static_cast<unsigned>(((v >> 14) & 0xFFFE) | 1));
        put16(b, static_cast<unsigned>(((v << 1) & 0xFFFE) | 1));
    }
    b.insert(b.end(), data, data + n);
    return b;
}

struct PsInput {
    std::vector<EsPicture> video;
    std::vector<Bytes> audio;  // one 40 ms frame per picture
    unsigned char videoType;
    unsigned char audioType = 0x90;
};

// One pack per picture (with its audio frame); a picture larger than one PES
// holds is split over several PES packets, the PTS on the first.
Bytes writePs(const PsInput& in)
{
    Bytes out;
    for (size_t i = 0; i < in.video.size(); ++i) {
        const long long pts = 90000 + static_cast<long long>(i) * 3600;
        append(out, packHeader(static_cast<uint64_t>(pts - 3600)));
        if (in.video[i].key) {
            append(out, streamMap({{in.videoType, 0xE0}, {in.audioType, 0xC0}}));
        }
        const Bytes& pic = in.video[i].bytes;
        for (size_t pos = 0; pos < pic.size(); pos += 60000) {
            const size_t n = std::min<size_t>(60000, pic.size() - pos);
            append(out, pes(0xE0, pic.data() + pos, n, pos == 0 ? pts : -1));
        }
        if (i < in.audio.size()) {
            append(out, pes(0xC0, in.audio[i].data(), in.audio[i].size(), pts));
        }
    }
    append(out, packHeader(0));
    return out;
}

struct PsFixture {
    const char* name;
    const char* args;
    unsigned char streamType;
    int encode;
};

const PsFixture kPs[] = {
    {"sp_h264.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264",
     0x1B, 4},
    {"sp_h265.hevc",
     "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx265 -x265-params "
     "log-level=error:keyint=25 -f hevc",
     0x24, 12},
    {"sp_mpeg4.m4v", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v mpeg4 -g 25 -f m4v", 0x10, 1},
};

class PsStreams : public ::testing::TestWithParam<PsFixture> {
protected:
    void SetUp() override { SetHeaderDiagnostics(false); }
};

}  // namespace

TEST_P(PsStreams, DeviceStyleProgramStreamMatchesFfprobe)
{
    const PsFixture& fx = GetParam();
    const std::string es = talvo::test::mediaFixture(fx.name, fx.args);
    const std::string alaw = talvo::test::mediaFixture(
        "sp_sine.alaw", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 -c:a pcm_alaw -f alaw");
    if (es.empty() || alaw.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    PsInput in;
    in.video = cutElementary(es);
    ASSERT_GT(in.video.size(), 20u);
    in.videoType = fx.streamType;
    const Bytes samples = fileBytes(alaw);
    for (size_t pos = 0; pos + 320 <= samples.size() && in.audio.size() < in.video.size(); pos += 320) {
        in.audio.emplace_back(samples.begin() + static_cast<long>(pos), samples.begin() + static_cast<long>(pos + 320));
    }
    const Bytes ps = writePs(in);
    talvo::test::TempDir dir;
    const std::string path = dir.file("dev.mpg");
    ASSERT_TRUE(talvo::test::writeFile(path, std::string(ps.begin(), ps.end())));
    // ffprobe reads the same stream: its packets are the pictures written.
    // (It takes the G.711 stream of the map for MPEG audio, so the audio is
    // checked against what was written.)
    const auto probe = probePackets(path);
    const auto video = only(probe, 'v');
    ASSERT_EQ(video.size(), in.video.size());

    for (const BlockSize& sizes : {whole(), randomSizes(4000, 11), fixed(1400)}) {
        SP_HANDLE h = SP_CreateStreamParser(0);
        const auto got = parseStream(h, ps, sizes);
        SP_Destroy(h);
        const auto v = kindOf(got, SP_FRAME_TYPE_VIDEO);
        const auto a = kindOf(got, SP_FRAME_TYPE_AUDIO);
        // Every picture, the last one through the end of the stream.
        ASSERT_EQ(v.size(), video.size());
        expectMatches(v, video, fx.name, true);
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].body, in.video[i].bytes) << i;
            EXPECT_EQ(v[i].info.nStreamType, SP_STREAM_PS);
            EXPECT_EQ(v[i].info.nEncodeType, fx.encode);
            EXPECT_EQ(v[i].info.nWidth, 320);
            EXPECT_EQ(v[i].info.nHeight, 240);
            EXPECT_EQ(v[i].info.nFrameRate, 25) << i;
        }
        ASSERT_EQ(a.size(), in.audio.size());
        for (size_t i = 0; i < a.size(); ++i) {
            EXPECT_EQ(a[i].body, in.audio[i]);
            EXPECT_EQ(a[i].info.nTimeStamp, 1000 + 40 * static_cast<int>(i));
            EXPECT_EQ(a[i].info.nFrameSeq, static_cast<int>(i) + 1);
            EXPECT_EQ(a[i].info.nEncodeType, SP_ENCODE_AUDIO_G711A);
            EXPECT_EQ(a[i].info.nSamplesPerSec, 8000);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsStreams, ::testing::ValuesIn(kPs), sptest::CaseName());

// Audio that the map names as G.711 mu-law or AAC stays audio: taken for
// video, its bytes were joined into the pictures.
TEST(PsStream, MappedMuLawAndAacAreAudio)
{
    SetHeaderDiagnostics(false);
    const std::string es = talvo::test::mediaFixture(
        "sp_h264.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264");
    const std::string ulaw = talvo::test::mediaFixture(
        "sp_sine.ulaw", "-f lavfi -i sine=frequency=440:sample_rate=8000 -t 3 -c:a pcm_mulaw -f mulaw");
    const std::string adts = talvo::test::mediaFixture(
        "sp_sine.adts", "-f lavfi -i sine=frequency=440:sample_rate=16000 -t 3 -c:a aac -f adts");
    if (es.empty() || ulaw.empty() || adts.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    // ADTS frames one by one (their length is in the header).
    std::vector<Bytes> aac;
    const Bytes a = fileBytes(adts);
    for (size_t pos = 0; pos + 7 <= a.size();) {
        const size_t n = ((a[pos + 3] & 3u) << 11) | (a[pos + 4] << 3) | (a[pos + 5] >> 5);
        if (n < 7 || pos + n > a.size()) {
            break;
        }
        aac.emplace_back(a.begin() + static_cast<long>(pos), a.begin() + static_cast<long>(pos + n));
        pos += n;
    }
    const Bytes mu = fileBytes(ulaw);
    struct Case {
        unsigned char type;
        int encode;
    };
    for (const Case c : {Case{0x91, SP_ENCODE_AUDIO_G711U}, Case{0x0F, SP_ENCODE_AUDIO_AAC}}) {
        SCOPED_TRACE(static_cast<int>(c.type));
        PsInput in;
        in.video = cutElementary(es);
        in.videoType = 0x1B;
        in.audioType = c.type;
        for (size_t i = 0; i < in.video.size(); ++i) {
            if (c.type == 0x91 && (i + 1) * 320 <= mu.size()) {
                in.audio.emplace_back(mu.begin() + static_cast<long>(i * 320),
                                      mu.begin() + static_cast<long>((i + 1) * 320));
            } else if (c.type == 0x0F && i < aac.size()) {
                in.audio.push_back(aac[i]);
            }
        }
        ASSERT_GT(in.audio.size(), 20u);
        const Bytes ps = writePs(in);
        SP_HANDLE h = SP_CreateStreamParser(0);
        const auto got = parseStream(h, ps, whole());
        SP_Destroy(h);
        const auto v = kindOf(got, SP_FRAME_TYPE_VIDEO);
        const auto au = kindOf(got, SP_FRAME_TYPE_AUDIO);
        ASSERT_EQ(v.size(), in.video.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].body, in.video[i].bytes) << i;
        }
        ASSERT_EQ(au.size(), in.audio.size());
        for (size_t i = 0; i < au.size(); ++i) {
            EXPECT_EQ(au[i].body, in.audio[i]) << i;
            EXPECT_EQ(au[i].info.nEncodeType, c.encode) << i;
        }
    }
}

TEST(PsStream, HeadersAndMapsAreBoundedByTheirPack)
{
    SetHeaderDiagnostics(false);
    Bytes s = packHeader(0);
    // A system header whose body holds 00 00 01 BA: skipped by its length.
    Bytes sys = {0, 0, 1, 0xBB};
    put16(sys, 12);
    sys.insert(sys.end(), {0x80, 0, 1, 0, 0, 1, 0xBA, 0xFF, 0xE0, 0xE0, 0xE8, 0xFF});
    append(s, sys);
    // A stream map claiming far more than the pack holds.
    Bytes map = streamMap({{0x90, 0xC0}});
    map[4] = 0x04;
    map[5] = 0x00;
    append(s, map);
    const Bytes pcm = pattern(160, 5);
    // Declared longer than the pack: only the bytes present are taken.
    Bytes audio = pes(0xC0, pcm.data(), pcm.size(), 180000);
    audio[4] = 0x7F;
    append(s, audio);
    append(s, packHeader(3600));
    append(s, pes(0xC0, pcm.data(), 100, 183600));
    Bytes padding = {0, 0, 1, 0xBE, 0x07, 0xD0};
    padding.resize(6 + 2000, 0xFF);
    append(s, padding);
    append(s, packHeader(7200));

    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_PS, 0);
    const auto got = parseAll(h, s, whole());
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].info.nType, SP_FRAME_TYPE_AUDIO);
    EXPECT_EQ(got[0].body, pcm);
    EXPECT_EQ(got[0].info.nEncodeType, SP_ENCODE_AUDIO_G711A);
    EXPECT_EQ(got[0].info.nTimeStamp, 2000);
    EXPECT_EQ(got[1].body.size(), 100u);
    EXPECT_EQ(got[1].info.nFrameSeq, 2);
}

// A PES is passed over by its length only where that length ends on a start
// code; one whose claimed end lies in a later block and holds none (here it
// runs over the next pack header) still gives every pack, in any blocks.
TEST(PsStream, PesLengthsAreTrustedOnlyWhenTheirEndHoldsAStartCode)
{
    SetHeaderDiagnostics(false);
    const Bytes pcm = pattern(160, 9);
    Bytes s = packHeader(0);
    Bytes first = pes(0xC0, pcm.data(), pcm.size(), 180000);
    append(s, first);
    append(s, packHeader(3600));
    Bytes overlong = pes(0xC0, pcm.data(), 120, 183600);
    overlong[4] = 0x03;  // 1,000 bytes claimed: past the next pack header
    overlong[5] = 0xE8;
    append(s, overlong);
    append(s, packHeader(7200));
    append(s, pes(0xC0, pcm.data(), 100, 187200));
    Bytes padding = {0, 0, 1, 0xBE, 0x03, 0x20};
    padding.resize(6 + 800, 0xAB);
    append(s, padding);
    append(s, packHeader(10800));
    for (const BlockSize& sizes : {whole(), fixed(188), fixed(700), randomSizes(3000, 5)}) {
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_PS, 0);
        const auto got = parseAll(h, s, sizes);
        SP_Destroy(h);
        ASSERT_EQ(got.size(), 3u);
        EXPECT_EQ(got[0].body, pcm);
        EXPECT_EQ(got[1].body.size(), 120u);
        EXPECT_EQ(got[2].body.size(), 100u);
        EXPECT_EQ(got[2].info.nTimeStamp, 2080);
    }
}

TEST(PsStream, PesHelpers)
{
    unsigned char p[40] = {0, 0, 1, 0xE0, 0, 0, 0x80, 0x80, 5};
    // PTS 900,000 then 903,600: 25 frames a second.
    auto setPts = [&](uint64_t v) {
        p[9] = static_cast<unsigned char>(0x21 | ((v >> 29) & 0x0E));
        p[10] = static_cast<unsigned char>(v >> 22);
        p[11] = static_cast<unsigned char>(((v >> 14) & 0xFE) | 1);
        p[12] = static_cast<unsigned char>(v >> 7);
        p[13] = static_cast<unsigned char>(((v << 1) & 0xFE) | 1);
    };
    int last = 0;
    setPts(900000);
    EXPECT_EQ(CPESPacket::GetRate(p, 40, last), -1);
    EXPECT_EQ(last, 900000);
    setPts(903600);
    EXPECT_EQ(CPESPacket::GetRate(p, 40, last), 25);
    EXPECT_EQ(CPESPacket::GetRate(p, 40, last), -1);
    EXPECT_EQ(CPESPacket::GetRate(p, 13, last), -1);  // header cut short
    // Declared length 100, 40 bytes there: 40 - 14 payload bytes.
    p[4] = 0;
    p[5] = 100;
    int length = 0;
    EXPECT_EQ(CPESPacket::GetPayloadDataForPS(p, 40, length), p + 14);
    EXPECT_EQ(length, 26);
    p[8] = 200;  // header longer than the bytes
    CPESPacket::GetPayloadDataForPS(p, 40, length);
    EXPECT_EQ(length, 0);
    CPESPacket::GetPayloadDataForTS(p, 40, 1, length);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(CPESPacket::GetPayloadDataForTS(p, 40, 0, length), p);
    EXPECT_EQ(length, 40);
}

TEST(TsStream, TablesBoundedAndVideoOnlyAfterPmt)
{
    SetHeaderDiagnostics(false);
    auto packet = [](int pid, bool start, const Bytes& body, int afc = 1) {
        Bytes p = {0x47, static_cast<unsigned char>((start ? 0x40 : 0) | (pid >> 8)), static_cast<unsigned char>(pid),
                   static_cast<unsigned char>(0x10 * afc)};
        append(p, body);
        p.resize(188, 0xFF);
        return p;
    };
    Bytes s;
    const Bytes payload = pattern(150, 9);
    Bytes pesVideo = {0, 0, 1, 0xE0, 0, 0, 0x80, 0, 0};
    append(pesVideo, payload);
    // Video before any table: ignored.
    append(s, packet(0x100, true, pesVideo));
    // A PAT whose section length claims 250 entries.
    append(s, packet(0, true, {0, 0, 0xB3, 0xFF, 0, 1, 0xC1, 0, 0, 0, 1, 0xF0, 0}));
    // A PMT with a huge program_info_length, then a good one.
    append(s, packet(0x1000, true, {0, 2, 0xB0, 0x17, 0, 1, 0xC1, 0, 0, 0xE1, 0, 0xFF, 0xFF}));
    append(s, packet(0x1000, true, {0, 2, 0xB0, 0x12, 0, 1, 0xC1, 0, 0, 0xE1, 0, 0xF0, 0, 0x24, 0xE1, 0, 0xF0, 0}));
    append(s, packet(0x100, true, pesVideo));
    Bytes more = pattern(184, 2);
    append(s, packet(0x100, false, more));
    append(s, packet(0x100, false, {}, 2));  // adaptation only: adds nothing
    append(s, packet(0x100, true, pesVideo));
    append(s, packet(0x1FFF, false, {}));
    SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_TS, 0);
    const auto got = parseAll(h, s, fixed(100));
    SP_Destroy(h);
    ASSERT_EQ(got.size(), 1u);
    Bytes expect = payload;
    append(expect, pattern(184, 2));
    // The first packet's body was padded with FF up to 188 bytes.
    expect.insert(expect.begin() + 150, 184 - 9 - 150, 0xFF);
    EXPECT_EQ(got[0].body, expect);
    EXPECT_EQ(got[0].info.nEncodeType, SP_ENCODE_VIDEO_H265);  // stream type 0x24
}

#include "media/streamparser/TSStream.h"

namespace {

struct Counter : IFrameCallBack {
    int video = 0;
    int audio = 0;
    std::vector<Bytes> pictures;
    int OnFrame(SP_FRAME_INFO* f) override
    {
        if (f->nType == SP_FRAME_TYPE_VIDEO) {
            ++video;
            pictures.emplace_back(f->pFrameBody, f->pFrameBody + f->nFrameBodyLength);
        } else if (f->nType == SP_FRAME_TYPE_AUDIO) {
            ++audio;
        }
        return 0;
    }
};

}  // namespace

TEST(TsStream, FlushHandsOutTheLastFrames)
{
    SetHeaderDiagnostics(false);
    const TsFixture& fx = kTs[0];
    const std::string path = talvo::test::mediaFixture(fx.name, fx.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    Bytes stream = fileBytes(path);
    const auto packets = probePackets(path);
    CTSStream reader;
    ASSERT_EQ(reader.Init(), 0);
    CLogicData window;
    ASSERT_EQ(window.Init(), 0);
    Counter seen;
    ASSERT_EQ(window.JoinData(stream.data(), static_cast<int>(stream.size())), 0);
    reader.ParseData(&window, &seen);
    reader.FlushBuffer(&window, &seen);
    EXPECT_EQ(static_cast<size_t>(seen.video), only(packets, 'v').size());
    EXPECT_EQ(static_cast<size_t>(seen.audio), only(packets, 'a').size());
}

TEST(PsStream, FlushHandsOutTheLastPicture)
{
    SetHeaderDiagnostics(false);
    const PsFixture& fx = kPs[0];
    const std::string es = talvo::test::mediaFixture(fx.name, fx.args);
    if (es.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    PsInput in;
    in.video = cutElementary(es);
    in.videoType = fx.streamType;
    Bytes ps = writePs(in);
    ASSERT_GT(ps.size(), 14u);
    ps.erase(ps.end() - 14, ps.end());  // no closing pack header
    CPSStream reader;
    CLogicData window;
    ASSERT_EQ(window.Init(), 0);
    Counter seen;
    ASSERT_EQ(window.JoinData(ps.data(), static_cast<int>(ps.size())), 0);
    reader.ParseData(&window, &seen);
    EXPECT_EQ(static_cast<size_t>(seen.video) + 2, in.video.size());
    reader.FlushBuffer(&window, &seen);
    ASSERT_EQ(static_cast<size_t>(seen.video), in.video.size());
    EXPECT_EQ(seen.pictures.back(), in.video.back().bytes);
}

TEST(TsStream, MakerStreamTypesAndPrivateAudio)
{
    SetHeaderDiagnostics(false);
    auto packet = [](int pid, bool start, const Bytes& body) {
        Bytes p = {0x47, static_cast<unsigned char>((start ? 0x40 : 0) | (pid >> 8)), static_cast<unsigned char>(pid),
                   0x10};
        append(p, body);
        p.resize(188, 0xFF);
        return p;
    };
    auto pesOf = [](unsigned char id, const Bytes& payload) {
        Bytes b = {0, 0, 1, id, 0, 0, 0x80, 0, 0};
        append(b, payload);
        return b;
    };
    // Private stream types (0x80 and above) are audio whose coding no entry
    // names, the program stream's G.711 numbers among them.
    for (const unsigned char privateType : {0x81, 0x90, 0x91}) {
        SCOPED_TRACE(static_cast<int>(privateType));
        Bytes s;
        append(s, packet(0, true, {0, 0, 0xB0, 0x0D, 0, 1, 0xC1, 0, 0, 0, 1, 0xF0, 0}));
        // H.265 under the maker's stream type 0x06, audio under a private type.
        append(s, packet(0x1000, true,
                         {0, 2, 0xB0, 0x17, 0, 1, 0xC1, 0, 0, 0xE1, 0, 0xF0, 0, 0x06, 0xE1, 0, 0xF0, 0, privateType,
                          0xE1, 1, 0xF0, 0}));
        for (int k = 0; k < 3; ++k) {
            append(s, packet(0x100, true, pesOf(0xE0, pattern(100, static_cast<unsigned>(k)))));
            append(s, packet(0x101, true, pesOf(0xC0, pattern(50, static_cast<unsigned>(k)))));
        }
        append(s, packet(0x1FFF, false, {}));
        SP_HANDLE h = SP_CreateStreamParserEx(SP_STREAM_TS, 0);
        const auto got = parseAll(h, s, whole());
        SP_Destroy(h);
        ASSERT_EQ(got.size(), 4u);
        int video = 0;
        int audio = 0;
        for (const auto& g : got) {
            if (g.info.nType == SP_FRAME_TYPE_VIDEO) {
                EXPECT_EQ(g.info.nEncodeType, SP_ENCODE_VIDEO_H265);
                EXPECT_EQ(g.info.nFrameSeq, ++video);
            } else {
                EXPECT_EQ(g.info.nEncodeType, -1);  // no entry named the coding
                EXPECT_EQ(g.info.nSamplesPerSec, 16000);
                EXPECT_EQ(g.info.nChannels, 1);
                EXPECT_EQ(g.info.nBitsPerSample, 16);
                EXPECT_EQ(g.info.nFrameSeq, ++audio);
            }
            EXPECT_EQ(g.info.nStreamType, SP_STREAM_TS);
        }
        EXPECT_EQ(video, 2);
        EXPECT_EQ(audio, 2);
    }
}

namespace {

struct MuxFixture {
    const char* name;
    const char* args;
    int encode;
};

// ffmpeg's own program-stream muxers (MPEG-1 system stream and MPEG-2 PS)
// put pictures and audio frames into packs of 2 KiB without regard to their
// borders: the pictures are found inside the PES payloads.
const MuxFixture kMux[] = {
    // (Without B pictures: ffprobe's times of pictures that carry no PES
    // time of their own are then plain frame steps, as ours are.)
    {"sp_ps_h264_nob.mpg",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 "
     "-pix_fmt yuv420p -c:v libx264 -g 25 -bf 0 -c:a mp2 -ar 48000 -f mpeg",
     4},
    {"sp_ps_h264.vob",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 "
     "-pix_fmt yuv420p -c:v libx264 -g 25 -c:a mp2 -ar 48000 -f vob",
     4},
    {"sp_ps_mpeg4.vob",
     "-f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440:sample_rate=16000 -t 2 "
     "-c:v mpeg4 -g 25 -c:a mp2 -ar 48000 -f vob",
     1},
};

class PsMuxers : public ::testing::TestWithParam<MuxFixture> {
protected:
    void SetUp() override { SetHeaderDiagnostics(false); }
};

}  // namespace

TEST_P(PsMuxers, PicturesMatchFfprobeAndAudioBytesArrive)
{
    const MuxFixture& fx = GetParam();
    const std::string path = talvo::test::mediaFixture(fx.name, fx.args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << fx.name;
    }
    talvo::test::TempDir dir;
    const std::string mp2 = dir.file("a.mp2");
    ASSERT_EQ(talvo::test::runCommand("ffmpeg -hide_banner -loglevel error -y -i '" + path +
                                      "' -map 0:a -c copy -f mp2 '" + mp2 + "'")
                  .status,
              0);
    const Bytes audioBytes = fileBytes(mp2);
    const Bytes stream = fileBytes(path);
    const auto video = only(probePackets(path), 'v');
    for (const BlockSize& sizes : {whole(), randomSizes(3000, 21), fixed(1400)}) {
        SP_HANDLE h = SP_CreateStreamParser(0);
        const auto got = parseAll(h, stream, sizes);
        SP_Destroy(h);
        const auto v = kindOf(got, SP_FRAME_TYPE_VIDEO);
        ASSERT_GE(v.size() + 2, video.size());
        ASSERT_LE(v.size(), video.size());
        for (size_t i = 0; i < v.size(); ++i) {
            EXPECT_EQ(v[i].body.size(), video[i].size) << fx.name << " " << i;
            if (fx.encode == 4) {
                EXPECT_EQ(v[i].info.nSubType == 0, video[i].key) << i;
            }
            // When a PES holds the tail of one picture and the start of the
            // next, ffprobe gives its PTS to both packets; the first of such
            // a pair is no reference (ours follows the frame rhythm there).
            const bool pesShared = i + 1 < video.size() && video[i + 1].pts == video[i].pts;
            if (video[i].pts >= 0 && !pesShared) {
                EXPECT_EQ(v[i].info.nTimeStamp, static_cast<int>(video[i].pts / 90)) << i;
            }
            EXPECT_EQ(v[i].info.nEncodeType, fx.encode);
            EXPECT_EQ(v[i].info.nWidth, 320);
        }
        // The audio PES payloads, joined, are the audio stream (the last
        // pack waits for the next one).
        Bytes joined;
        for (const auto& a : kindOf(got, SP_FRAME_TYPE_AUDIO)) {
            append(joined, a.body);
        }
        ASSERT_LE(joined.size(), audioBytes.size());
        EXPECT_GT(joined.size() + 4096, audioBytes.size());
        EXPECT_TRUE(std::equal(joined.begin(), joined.end(), audioBytes.begin()));
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsMuxers, ::testing::ValuesIn(kMux), sptest::CaseName());

namespace {

struct OrderFixture {
    const char* name;
    const char* args;
};

// B-frames in ffmpeg's program streams: small pictures share packs, so most
// begin where no PES time is given.
const OrderFixture kOrder[] = {
    {"sp_ps_order_h264.vob",
     "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 60 -pix_fmt yuv420p -c:v libx264 -preset veryfast "
     "-bf 3 -g 25 -f vob"},
    {"sp_ps_order_h265.mpg",
     "-f lavfi -i testsrc2=size=160x120:rate=25 -frames:v 60 -pix_fmt yuv420p -c:v libx265 "
     "-x265-params bframes=3:keyint=25:min-keyint=25:log-level=none -f mpeg"},
};

class PsPictureOrder : public ::testing::TestWithParam<OrderFixture> {
protected:
    void SetUp() override { SetHeaderDiagnostics(false); }
};

}  // namespace

// Pictures without a time of their own are placed by their picture order:
// the times are one frame apart in the order ffmpeg shows the pictures (its
// decoded pictures, by the size of the packet each came from).
TEST_P(PsPictureOrder, TimesFollowTheShownOrder)
{
    const std::string path = talvo::test::mediaFixture(GetParam().name, GetParam().args);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with libx264 and libx265 is needed to make " << GetParam().name;
    }
    const auto r = talvo::test::runCommand("ffprobe -v error -select_streams v -show_entries frame=pkt_size -of csv=p=0 '" +
                                           path + "'");
    ASSERT_EQ(r.status, 0);
    std::vector<size_t> shownSizes;
    for (size_t at = 0; at < r.output.size();) {
        const size_t end = r.output.find('\n', at);
        const std::string line = r.output.substr(at, end == std::string::npos ? std::string::npos : end - at);
        if (!line.empty()) shownSizes.push_back(std::strtoul(line.c_str(), nullptr, 10));
        at = end == std::string::npos ? r.output.size() : end + 1;
    }
    ASSERT_EQ(shownSizes.size(), 60u);
    const Bytes stream = fileBytes(path);
    SP_HANDLE h = SP_CreateStreamParser(0);
    const auto v = kindOf(parseStream(h, stream, fixed(4096)), SP_FRAME_TYPE_VIDEO);
    SP_Destroy(h);
    ASSERT_EQ(v.size(), 60u);
    std::vector<std::pair<int, size_t>> byTime;
    int backwards = 0;
    for (size_t i = 0; i < v.size(); ++i) {
        byTime.emplace_back(v[i].info.nTimeStamp, v[i].body.size());
        if (i > 0 && v[i].info.nTimeStamp < v[i - 1].info.nTimeStamp) ++backwards;
    }
    EXPECT_GT(backwards, 5) << "the pictures come in decode order, B-frames after later ones";
    std::sort(byTime.begin(), byTime.end());
    for (size_t k = 0; k < byTime.size(); ++k) {
        EXPECT_EQ(byTime[k].first - byTime[0].first, int(k) * 40) << "picture " << k << " in shown order";
        // (A zero byte before a start code may go with either picture.)
        EXPECT_LE(std::max(byTime[k].second, shownSizes[k]) - std::min(byTime[k].second, shownSizes[k]), 1u)
            << "picture " << k << " in shown order";
    }
}

INSTANTIATE_TEST_SUITE_P(Fixtures, PsPictureOrder, ::testing::ValuesIn(kOrder), sptest::CaseName());

// Pictures in decode order (H.264: two counts a frame, 25 a second) where
// only some carry a time of their own, and the rate known otherwise is the
// packets' (7500 ticks: a time every second picture): a picture without a
// time is placed by its order against the last one with a time, at the
// rate two pictures with times show; a key frame that starts the count
// again follows the latest picture by one frame at that rate.
TEST(PictureClock, PlacesPicturesByTheirOrderAtTheRateTheirTimesShow)
{
    struct Step {
        long long own;
        int32_t count;
        bool reset;
        long long expected;
    };
    const Step steps[] = {
        {0, 0, true, 0},            {10800, 6, false, 10800}, {-1, 2, false, 3600},   {-1, 4, false, 7200},
        {-1, 12, false, 21600},     {-1, 8, false, 14400},    {-1, 10, false, 18000}, {-1, 0, true, 25200},
        {-1, 6, false, 36000},      {-1, 2, false, 28800},
    };
    CPictureClock clock;
    for (size_t i = 0; i < sizeof steps / sizeof steps[0]; ++i) {
        Talvo::StreamPackage::PictureOrderResult order;
        order.known = true;
        order.reset = steps[i].reset;
        order.count = steps[i].count;
        EXPECT_EQ(clock.Next(steps[i].own, order, 7500, 2), steps[i].expected) << "picture " << i << " in decode order";
    }
}
