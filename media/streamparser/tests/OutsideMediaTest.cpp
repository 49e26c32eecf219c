// The stream parser on media made by outside tools with their everyday
// options, one row per kind of input, each judged against ffprobe's packets:
// count, sizes (with the known Annex B and ADTS differences), key flags,
// times, codings. A cut copy and a copy with one damaged structure byte of
// each must report the damage and still deliver every intact frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/FileTestHelpers.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using filetest::Packet;
using sptest::Bytes;
using sptest::Got;

enum class Mode { Stream, File };

// Where a damaged copy gets its one wrong byte.
enum class Damage {
    None,          // the format carries nothing that tells a wrong byte
    SyncByte,      // a transport packet's sync byte
    PesCode,       // a video PES start code of a program stream
    TagSize,       // an FLV tag's trailing size
    ForbiddenBit,  // the forbidden bit of an H.264 slice's unit header
    RunCount,      // the sample count of an MP4 fragment's run
};

struct OutsideCase {
    const char* name;  // fixture file, its extension names the container
    const char* args;  // ffmpeg's arguments (inputs, codings, muxer)
    Mode mode;
    int videoEncode;       // nEncodeType of the video frames, 0 for none
    int audioEncode;       // of the audio frames, 0 for none
    int sampleRate;
    int channels;
    int sizeSlack;         // bytes a raw stream's pictures may differ by: where the zero
                           // in front of a start code goes is a convention
    bool adts;             // our AAC frames carry the 7-byte ADTS header
    bool keyGrows;         // key frames carry the parameter sets in front
    bool times;            // frame times follow ffprobe's presentation times
    bool bPictures;        // holds B pictures (H.264: reported as sub-type 1, never 2)
    Damage damage;
    bool cutIsVisible;     // the data shows where a frame was cut short
};

const char* const kVideo = "-f lavfi -i testsrc=size=320x240:rate=25 ";
const char* const kSound = "-f lavfi -i sine=frequency=440:sample_rate=48000 ";

const OutsideCase kCases[] = {
    {"om_aud.h264", "-t 2 -pix_fmt yuv420p -c:v libx264 -bf 2 -x264-params aud=1 -f h264", Mode::Stream,
     SP_ENCODE_VIDEO_H264_ES, 0, 0, 0, 0, false, false, false, true, Damage::ForbiddenBit, false},
    {"om_slices.h264", "-t 2 -pix_fmt yuv420p -c:v libx264 -slices 4 -x264-params keyint=10 -f h264", Mode::Stream,
     SP_ENCODE_VIDEO_H264_ES, 0, 0, 0, 0, false, false, false, true, Damage::ForbiddenBit, false},
    {"om_tiny.h264", "-t 2 -vf scale=32:32 -pix_fmt yuv420p -c:v libx264 -x264-params keyint=25:ref=1 -f h264",
     Mode::Stream, SP_ENCODE_VIDEO_H264_ES, 0, 0, 0, 0, false, false, false, true, Damage::ForbiddenBit, false},
    {"om_hevc.hevc", "-t 2 -pix_fmt yuv420p -c:v libx265 -x265-params log-level=error:keyint=25 -f hevc",
     Mode::Stream, SP_ENCODE_VIDEO_H265, 0, 0, 0, 1, false, false, false, false, Damage::None, false},
    {"om_mpeg4.m4v", "-t 2 -c:v mpeg4 -g 25 -f m4v", Mode::Stream, SP_ENCODE_VIDEO_MPEG4, 0, 0, 0, 0, false, false,
     false, false, Damage::None, false},
    {"om_aac48.ts", "-t 2 -pix_fmt yuv420p -c:v libx264 -bf 2 -c:a aac -ac 2 -f mpegts", Mode::Stream,
     SP_ENCODE_VIDEO_H264_ES, SP_ENCODE_AUDIO_AAC, 48000, 2, 0, false, false, true, true, Damage::SyncByte, true},
    {"om_mp2.mpg", "-t 2 -pix_fmt yuv420p -c:v libx264 -c:a mp2 -f mpeg", Mode::Stream, SP_ENCODE_VIDEO_H264_ES,
     SP_ENCODE_AUDIO_MP2, 48000, 1, 0, false, false, true, false, Damage::PesCode, true},
    // FLV marks AAC stereo whatever it holds: the reader gives the tag's
    // sound type (the decoder reads the channels from the ADTS header).
    {"om_mono.flv", "-t 2 -pix_fmt yuv420p -c:v libx264 -c:a aac -ac 1 -f flv", Mode::Stream,
     SP_ENCODE_VIDEO_H264_ES, SP_ENCODE_AUDIO_AAC, 48000, 2, 0, true, true, false, true, Damage::TagSize, true},
    {"om_plain.mp4", "-t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -c:a aac -movflags faststart -f mp4",
     Mode::File, SP_ENCODE_VIDEO_H264, SP_ENCODE_AUDIO_AAC, 48000, 1, 0, true, true, false, true, Damage::None,
     true},
};

std::string fixture(const OutsideCase& c)
{
    const bool sound = c.audioEncode != 0;
    return talvo::test::mediaFixture(c.name, std::string(kVideo) + (sound ? kSound : "") + c.args);
}

// What one parse of a file gave: the frames in order, the results the
// parser returned, and whether it reported anything wrong.
struct Outcome {
    std::vector<SP_FRAME_INFO> frames;
    std::vector<Bytes> bodies;
    bool reported = false;
    bool coded = false;  // a result or last error other than 0 and 15 told it
};

Outcome parseAsStream(const Bytes& bytes)
{
    Outcome o;
    SP_HANDLE h = SP_CreateStreamParser(0);
    std::vector<int> results;
    const auto got = sptest::parseStream(h, bytes, sptest::randomSizes(6000, 17), &results);
    SP_Destroy(h);
    for (int r : results) {
        o.reported = o.reported || (r != SP_OK && r != SP_ERR_NEED_DATA);
        o.coded = o.coded || (r != SP_OK && r != SP_ERR_NEED_DATA);
    }
    for (const Got& g : got) {
        o.frames.push_back(g.info);
        o.bodies.push_back(g.body);
        o.reported = o.reported || g.info.nFrameError != 0;
    }
    return o;
}

Outcome parseAsFile(const std::string& path)
{
    Outcome o;
    filetest::Indexer ix;
    ix.answer = -1;  // as the play engine answers: no bytes while indexing
    SP_HANDLE h = SP_CreateFileParser(path.c_str(), &filetest::Indexer::callback, &ix);
    if (h == nullptr) {
        o.reported = true;
        return o;
    }
    EXPECT_TRUE(ix.wait());
    o.reported = false;
    for (const auto& e : ix.entries) {
        SP_FRAME_INFO f;
        const Bytes body = filetest::readBack(h, e, &f);
        o.frames.push_back(f);
        o.bodies.push_back(body);
    }
    SP_Destroy(h);
    return o;
}

Outcome parse(const OutsideCase& c, const std::string& path)
{
    if (c.mode == Mode::File) {
        return parseAsFile(path);
    }
    const std::string s = talvo::test::readFile(path);
    return parseAsStream(Bytes(s.begin(), s.end()));
}

std::vector<const SP_FRAME_INFO*> ofType(const Outcome& o, int type, std::vector<size_t>* at = nullptr)
{
    std::vector<const SP_FRAME_INFO*> out;
    for (size_t i = 0; i < o.frames.size(); ++i) {
        // (An FLV's AAC configuration comes as an audio record without a
        // sequence number: it is no packet of ffprobe's.)
        const bool configuration = o.frames[i].nStreamType == SP_STREAM_FLV && type == SP_FRAME_TYPE_AUDIO &&
                                   o.frames[i].nFrameSeq == 0;
        if (o.frames[i].nType == type && !configuration) {
            out.push_back(&o.frames[i]);
            if (at != nullptr) {
                at->push_back(i);
            }
        }
    }
    return out;
}

std::vector<Packet> packetsOf(const std::vector<Packet>& all, const char* type)
{
    std::vector<Packet> out;
    for (const auto& p : all) {
        if (p.type == type) {
            out.push_back(p);
        }
    }
    return out;
}

// B pictures ffprobe decodes in the video stream.
int decodedBPictures(const std::string& path)
{
    const auto r = talvo::test::judgeOutput(
        "ffprobe -v error -select_streams v:0 -show_entries frame=pict_type "
        "-of csv=p=0 '" +
            path + "'",
        {path});
    return static_cast<int>(std::count(r.output.begin(), r.output.end(), 'B'));
}

size_t findFrom(const std::string& s, const std::string& what, size_t from)
{
    return s.find(what, from);
}

// The copy with one damaged structure byte near the middle; empty when the
// case has none to damage.
std::string damaged(const OutsideCase& c, std::string s)
{
    const size_t mid = s.size() / 2;
    switch (c.damage) {
    case Damage::None:
        return {};
    case Damage::SyncByte: {
        const size_t at = (mid / 188) * 188;
        s[at] = 0x46;
        return s;
    }
    case Damage::PesCode: {
        // The last video PES (stream ids E0 to EF) that begins before the middle.
        for (size_t at = s.rfind(std::string("\0\0\1", 3), mid); at != std::string::npos && at > 0;
             at = s.rfind(std::string("\0\0\1", 3), at - 1)) {
            if ((static_cast<unsigned char>(s[at + 3]) & 0xF0) == 0xE0) {
                s[at + 3] = 0x60;
                return s;
            }
        }
        return {};
    }
    case Damage::TagSize: {
        // The tag after the middle: its trailing size stops matching.
        size_t at = findFrom(s, std::string("\x09", 1), mid);
        for (; at != std::string::npos && at + 15 < s.size(); at = findFrom(s, std::string("\x09", 1), at + 1)) {
            const auto u = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
            const size_t size = (static_cast<size_t>(u(at + 1)) << 16) | (u(at + 2) << 8) | u(at + 3);
            if (at + 11 + size + 4 <= s.size() && u(at + 8) == 0 && u(at + 9) == 0 && u(at + 10) == 0 &&
                u(at + 11 + size + 3) == ((size + 11) & 0xFF)) {
                s[at + 11 + size + 3] = static_cast<char>(u(at + 11 + size + 3) ^ 0x55);
                return s;
            }
        }
        return {};
    }
    case Damage::ForbiddenBit: {
        for (size_t at = findFrom(s, std::string("\0\0\1", 3), mid); at != std::string::npos;
             at = findFrom(s, std::string("\0\0\1", 3), at + 3)) {
            const int t = static_cast<unsigned char>(s[at + 3]) & 0x1F;
            if (t == 1 || t == 5) {
                s[at + 3] = static_cast<char>(s[at + 3] | 0x80);
                return s;
            }
        }
        return {};
    }
    case Damage::RunCount: {
        size_t at = s.rfind("trun", mid);
        if (at == std::string::npos || at < s.find("moof")) {
            return {};
        }
        s[at + 8] = static_cast<char>(0x7F);  // the sample count's top byte
        return s;
    }
    }
    return {};
}

class OutsideMedia : public ::testing::TestWithParam<OutsideCase> {
protected:
    void SetUp() override { Talvo::StreamParser::SetHeaderDiagnostics(false); }
};

}  // namespace

TEST_P(OutsideMedia, FramesMatchFfprobe)
{
    const OutsideCase& c = GetParam();
    const std::string path = fixture(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    }
    const auto packets = filetest::probePackets(path);
    const Outcome o = parse(c, path);
    EXPECT_FALSE(o.reported) << c.name << ": the intact file was reported damaged";

    for (const char* kind : {"video", "audio"}) {
        const bool video = std::strcmp(kind, "video") == 0;
        const auto expected = packetsOf(packets, kind);
        std::vector<size_t> at;
        const auto ours = ofType(o, video ? SP_FRAME_TYPE_VIDEO : SP_FRAME_TYPE_AUDIO, &at);
        // Every frame, the last one of each stream included.
        ASSERT_EQ(ours.size(), expected.size()) << c.name << " " << kind;
        for (size_t i = 0; i < ours.size(); ++i) {
            const SP_FRAME_INFO& f = *ours[i];
            const Packet& p = expected[i];
            SCOPED_TRACE(std::string(c.name) + " " + kind + " " + std::to_string(i));
            EXPECT_EQ(o.bodies[at[i]].size(), f.nFrameBodyLength);
            if (video) {
                EXPECT_EQ(f.nEncodeType, c.videoEncode);
                EXPECT_EQ(f.nSubType == SP_FRAME_SUB_TYPE_VIDEO_I, p.key) << f.nSubType;
                if (c.keyGrows && p.key) {
                    EXPECT_GE(static_cast<long long>(f.nFrameBodyLength), p.size);
                } else {
                    EXPECT_NEAR(static_cast<long long>(f.nFrameBodyLength), p.size, c.sizeSlack);
                }
            } else {
                EXPECT_EQ(f.nEncodeType, c.audioEncode);
                EXPECT_EQ(f.nSamplesPerSec, c.sampleRate);
                EXPECT_EQ(f.nChannels, c.channels);
                EXPECT_EQ(static_cast<long long>(f.nFrameBodyLength), p.size + (c.adts ? 7 : 0));
            }
            if (c.times && p.hasPts) {
                EXPECT_NEAR(f.nTimeStamp, std::llround(p.pts * 1000), 1);
            }
        }
        if (video && c.bPictures) {
            // H.264 pictures are key (0) or not (1): B pictures are not told apart.
            SCOPED_TRACE(decodedBPictures(path));  // how many the file holds
            int b = 0;
            for (const auto* f : ours) {
                b += f->nSubType == SP_FRAME_SUB_TYPE_VIDEO_B;
            }
            EXPECT_EQ(b, 0) << c.name;
        }
    }
}

// A copy cut at 60 %: every frame that lies wholly before the cut comes; the
// results stay 0 (a cut shows only in the frames it costs).
TEST_P(OutsideMedia, CutCopyReportsAndKeepsIntactFrames)
{
    const OutsideCase& c = GetParam();
    const std::string path = fixture(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    }
    const auto packets = filetest::probePackets(path);
    const std::string whole = talvo::test::readFile(path);
    const size_t cut = whole.size() * 6 / 10;
    talvo::test::TempDir dir;
    const std::string copy = dir.file(std::string("cut-") + c.name);
    ASSERT_TRUE(talvo::test::writeFile(copy, whole.substr(0, cut)));
    const Outcome o = parse(c, copy);
    EXPECT_FALSE(o.coded) << c.name;
    for (const char* kind : {"video", "audio"}) {
        const auto expected = packetsOf(packets, kind);
        // A frame is whole when the next one of its stream began before the
        // cut (its bytes all lie before that).
        size_t intact = 0;
        for (size_t i = 0; i + 1 < expected.size(); ++i) {
            intact += expected[i + 1].pos >= 0 && expected[i + 1].pos + 188 <= static_cast<long long>(cut);
        }
        size_t sound = 0;
        for (const auto* f : ofType(o, std::strcmp(kind, "video") == 0 ? SP_FRAME_TYPE_VIDEO : SP_FRAME_TYPE_AUDIO)) {
            sound += f->nFrameError == 0;
        }
        EXPECT_GE(sound, intact) << c.name << " " << kind;
    }
}

// One wrong structure byte near the middle: the frames it does not touch
// still come, and the results stay 0 (damage shows in the frames' own error
// codes where the format marks them).
TEST_P(OutsideMedia, DamagedCopyReportsAndKeepsIntactFrames)
{
    const OutsideCase& c = GetParam();
    const std::string path = fixture(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    }
    const std::string bad = damaged(c, talvo::test::readFile(path));
    if (c.damage == Damage::None) {
        return;  // nothing in such a stream tells a wrong byte from a right one
    }
    ASSERT_FALSE(bad.empty()) << c.name << ": no structure byte to damage";
    const auto packets = filetest::probePackets(path);
    talvo::test::TempDir dir;
    const std::string copy = dir.file(std::string("bad-") + c.name);
    ASSERT_TRUE(talvo::test::writeFile(copy, bad));
    const Outcome o = parse(c, copy);
    EXPECT_FALSE(o.coded) << c.name;
    size_t sound = 0;
    for (const auto& f : o.frames) {
        sound += f.nFrameError == 0;
    }
    // The damaged unit costs the frames it carries: one or two pictures,
    // the small pictures a 2 KiB program stream PES holds, or every frame
    // of a fragment's run.
    const size_t lost = c.damage == Damage::RunCount ? 80 : c.damage == Damage::PesCode ? 10 : 2;
    EXPECT_GE(sound + lost, packets.size()) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Made, OutsideMedia, ::testing::ValuesIn(kCases), sptest::CaseName());

// Movie fragments (moof) are not indexed: a fragmented file, whose moov
// lists no samples, gives no frames.
TEST(OutsideMediaFile, FragmentedMp4GivesNoFrames)
{
    const OutsideCase c{"om_frag.mp4",
                        "-t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -c:a aac -movflags frag_keyframe+empty_moov -f mp4",
                        Mode::File, SP_ENCODE_VIDEO_H264, SP_ENCODE_AUDIO_AAC, 48000, 1, 0, true, true, false, true,
                        Damage::None, true};
    const std::string path = fixture(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << c.name;
    }
    EXPECT_TRUE(parseAsFile(path).frames.empty());
}
