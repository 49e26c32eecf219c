// Raw H.264, H.265 and MPEG-4 streams made by ffmpeg, cut by the detecting
// stream parser, against ffprobe's packets and frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "media/streampackage/StartCode.h"
#include "media/streamparser/ESParser.h"
#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamAnalyzer.h"
#include "media/streamparser/StreamParser.h"
#include "media/streamparser/tests/CaseName.h"
#include "media/streamparser/tests/ParseHelpers.h"
#include "tools/testsupport/TestSupport.h"

using namespace sptest;
using namespace Talvo::StreamParser;

namespace {

// Decodes streams in pieces of varying size and checks each cut picture against an independent
// answer, either what ffprobe prints or a naive byte-by-byte search. For the ffmpeg streams,
// probe() merges three ffprobe listings into one record and checkAgainstFfprobe() walks the
// parser's frames beside it, carrying a running byte offset because it compares positions that it
// derives from the frame lengths. The remaining tests feed hand-built bytes to the type helpers,
// the raw readers and the start-code searches. A window must be given Init() before its first
// JoinData(), and readers see new bytes only after they have been joined.
struct Packet {
    long long pos;
    size_t size;
    bool key;
    char pictType;
};

// The defaults stay in place when ffprobe's output is short, so a failed stream query leaves a
// size of 0x0, which the frame comparison then rejects. The denominator starts at 1 to keep the
// rate division defined.
struct Probe {
    std::vector<Packet> packets;
    int width = 0;
    int height = 0;
    int rateNum = 0;
    int rateDen = 1;
};

// Three queries are needed because packets hold position, size and key flag, frames hold the
// picture type, and the stream holds size and rate. Packets keep the order ffprobe lists them in,
// which is the order checkAgainstFfprobe() pairs them with parser frames.
Probe probe(const std::string& path)
{
    Probe p;
    auto r = talvo::test::judgeOutput("ffprobe -v error -show_entries packet=pos,size,flags -of csv=p=0 '" + path + "'",
                                      {path});
    std::istringstream in(r.output);
    std::string line;
    while (std::getline(in, line)) {
        long long size = 0, pos = 0;
        char flags[8] = {};
        // ffprobe prints fields in its own fixed order, size before position, whatever order the
        // query names them in. A line with a non-numeric position such as N/A gives fewer than
        // three fields and is dropped. The width in %7s leaves room for the terminator in the
        // eight-byte buffer.
        if (std::sscanf(line.c_str(), "%lld,%lld,%7s", &size, &pos, flags) == 3) {
            p.packets.push_back({pos, static_cast<size_t>(size), flags[0] == 'K', '?'});
        }
    }
    r = talvo::test::judgeOutput("ffprobe -v error -show_entries frame=pkt_pos,pict_type -of csv=p=0 '" + path + "'",
                                 {path});
    // Picture types are keyed by byte position, not by index: decoded frames come out in display
    // order, while packets are in stream order, so with B pictures the two lists do not line up.
    std::map<long long, char> types;
    std::istringstream fin(r.output);
    while (std::getline(fin, line)) {
        long long pos = 0;
        char t = '?';
        if (std::sscanf(line.c_str(), "%lld,%c", &pos, &t) == 2) {
            types[pos] = t;
        }
    }
    // A packet with no decoded frame at its position keeps '?', which later switches off the exact
    // picture type check for it but not the key check.
    for (auto& pk : p.packets) {
        auto it = types.find(pk.pos);
        if (it != types.end()) {
            pk.pictType = it->second;
        }
    }
    r = talvo::test::judgeOutput(
        "ffprobe -v error -select_streams v:0 -show_entries stream=width,height,r_frame_rate "
        "-of csv=p=0 '" +
            path + "'",
        {path});
    // The rate arrives as a fraction, so a line like 320,240,25/1 fills width 320, height 240,
    // rateNum 25 and rateDen 1.
    std::sscanf(r.output.c_str(), "%d,%d,%d/%d", &p.width, &p.height, &p.rateNum, &p.rateDen);
    return p;
}

// One stream to make and what to expect of it. The two flags turn off checks that do not apply to
// a stream; with bFramesReported false, only key against non-key is compared.
struct Fixture {
    const char* name;
    const char* args;
    int encodeType;
    bool bFramesReported;  // the parser reports B pictures as sub-type 2
    bool checkRate;
};

// Slices are included so that several slice units must still come out as one picture, and the
// bframes and bf entries so that stream order differs from display order.
const Fixture kFixtures[] = {
    {"sp_h264.h264",
     "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 -f h264", 4, false, true},
    {"sp_h264_slices.h264",
     "-f lavfi -i testsrc=size=352x288:rate=30 -t 1 -pix_fmt yuv420p -c:v libx264 -g 10 -x264-params slices=4 "
     "-f h264",
     4, false, true},
    {"sp_h265.hevc",
     "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx265 -x265-params "
     "log-level=error:keyint=25 -f hevc",
     12, true, true},
    {"sp_mpeg4.m4v", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -c:v mpeg4 -g 25 -f m4v", 1, true, true},
    {"sp_mpeg4_b.m4v", "-f lavfi -i testsrc=size=352x288:rate=30 -t 2 -c:v mpeg4 -g 15 -bf 2 -f m4v", 1, true, false},
    {"sp_h265_slices.hevc",
     "-f lavfi -i testsrc=size=640x360:rate=30 -t 1 -pix_fmt yuv420p -c:v libx265 -x265-params "
     "log-level=error:keyint=10:slices=3:bframes=3 -f hevc",
     12, true, true},
};

class RawStreams : public ::testing::TestWithParam<Fixture> {
protected:
    void SetUp() override { SetHeaderDiagnostics(false); }
};

}  // namespace

// Uses fatal assertions, which return from this function only; a caller that adds steps after it
// must check for a failure itself.
static void checkAgainstFfprobe(const std::string& path, const Fixture& fx)
{
    const std::string data = talvo::test::readFile(path);
    const Bytes stream(data.begin(), data.end());
    const Probe pr = probe(path);
    // Without this floor, an ffprobe run that printed nothing would leave no packets to compare
    // with. The shortest fixtures last one second at 30 frames a second, well above ten.
    ASSERT_GT(pr.packets.size(), 10u);

    // The cuts must not depend on how the bytes arrive, so the same stream is parsed under three
    // block patterns against the same expectations.
    const BlockSize sizes[] = {whole(), randomSizes(3000, 3), fixed(1)};
    std::vector<Got> reference;
    for (size_t s = 0; s < std::size(sizes); ++s) {
        // A new parser for each pattern: the sequence numbers below are expected to start again at
        // 1.
        SP_HANDLE h = SP_CreateStreamParser(0);
        ASSERT_NE(h, nullptr);
        std::vector<int> results;
        const auto got = parseStream(h, stream, sizes[s], &results);
        // Destroyed before the assertions that follow, since a fatal one returns at once and would
        // leak the handle.
        SP_Destroy(h);
        // Every picture, the last one through the end of the stream.
        ASSERT_EQ(got.size(), pr.packets.size()) << fx.name << " block set " << s;
        for (int r : results) {
            EXPECT_TRUE(r == SP_OK || r == SP_ERR_NEED_DATA) << fx.name << " block set " << s << ": " << r;
        }
        // Needing more data is an accepted answer along the way, but not as the last result.
        EXPECT_EQ(results.back(), SP_OK) << fx.name;
        // Where the zero bytes in front of a start code go (end of one
        // picture or start of the next) is a convention: compare the
        // positions of the 01 bytes that open each picture.
        auto norm = [&](long long p) {
            // The bound lets the end of the stream serve as a position too: it comes back
            // unchanged. With 00 00 00 01 at offset 100, cuts at 100, 101 and 102 all become 103.
            while (p < static_cast<long long>(stream.size()) && stream[static_cast<size_t>(p)] == 0) {
                ++p;
            }
            return p;
        };
        // The start of the current frame, summed from the lengths before it. This works only while
        // frames follow one another without gaps, which the position check and the byte comparison
        // confirm for each frame.
        long long pos = 0;
        for (size_t i = 0; i < got.size(); ++i) {
            const auto& f = got[i].info;
            const Packet& pk = pr.packets[i];
            EXPECT_EQ(norm(pos), norm(pk.pos)) << fx.name << " frame " << i;
            // A picture ends where the next packet starts; the last one has no successor and must
            // reach the end of the stream.
            const long long next = i + 1 < pr.packets.size() ? pr.packets[i + 1].pos : static_cast<long long>(stream.size());
            EXPECT_EQ(norm(pos + f.nLength), norm(next)) << fx.name << " frame " << i;
            EXPECT_EQ(f.nType, 1);
            EXPECT_EQ(f.nStreamType, 11);
            EXPECT_EQ(f.nEncodeType, fx.encodeType);
            // Sub-type 0 has to agree with ffprobe's key flag in both directions, so a missed key
            // picture fails as well as a false one.
            EXPECT_EQ(f.nSubType == 0, pk.key) << fx.name << " frame " << i << " sub-type " << f.nSubType;
            if (fx.bFramesReported && pk.pictType != '?') {
                const int expected = pk.pictType == 'I' ? 0 : pk.pictType == 'P' ? 1 : 2;
                if (!(fx.encodeType == 1 && pk.pictType == 'I')) {
                    EXPECT_EQ(f.nSubType, expected) << fx.name << " frame " << i;
                }
            }
            EXPECT_EQ(f.nWidth, pr.width) << fx.name << " frame " << i;
            EXPECT_EQ(f.nHeight, pr.height) << fx.name << " frame " << i;
            if (fx.checkRate && pr.rateDen != 0) {
                // Integer division drops the fraction, so the parser is expected to report whole
                // frames a second: 25/1 gives 25, and 30000/1001 would give 29.
                EXPECT_EQ(f.nFrameRate, pr.rateNum / pr.rateDen) << fx.name << " frame " << i;
            }
            EXPECT_EQ(f.nFrameSeq, static_cast<int>(i) + 1);
            // Must run before pos moves on, as it compares the frame with the stream bytes from
            // its own start.
            EXPECT_EQ(got[i].whole, Bytes(stream.begin() + pos, stream.begin() + pos + f.nLength));
            pos += f.nLength;
        }
        if (s == 0) {
            reference = got;
        }
    }
}

TEST_P(RawStreams, FramesMatchFfprobe)
{
    const Fixture& fx = GetParam();
    const std::string path = talvo::test::mediaFixture(fx.name, fx.args);
    // An empty path means the fixture could not be made, so the case is skipped and not failed on
    // machines whose ffmpeg lacks an encoder.
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg cannot make " << fx.name;
    }
    checkAgainstFfprobe(path, fx);
}

TEST(RawH264, IdrWithoutParameterSetsOpensAKeyPicture)
{
    // A plain TEST does not run the RawStreams fixture's SetUp, so the setting is made here.
    SetHeaderDiagnostics(false);
    // Parameter sets only in front of the first picture: the second IDR
    // picture comes without them.
    const std::string withSets = talvo::test::mediaFixture(
        "sp_h264_sets.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 "
                             "-flags +global_header -bsf:v dump_extra=freq=keyframe -f h264");
    // The global_header flag keeps the parameter sets out of the stream itself, and without the
    // dump_extra filter nothing puts them back. At 25 frames a second, -g 25 over two seconds
    // places the second key picture at the 26th frame.
    const std::string without = talvo::test::mediaFixture(
        "sp_h264_nosets.h264", "-f lavfi -i testsrc=size=320x240:rate=25 -t 2 -pix_fmt yuv420p -c:v libx264 -g 25 "
                               "-flags +global_header -f h264");
    if (withSets.empty() || without.empty()) {
        GTEST_SKIP() << "ffmpeg missing";
    }
    const std::string a = talvo::test::readFile(withSets);
    // The explicit length 4 is needed because the pattern starts with zero bytes, where a plain C
    // string would end. Type 6 is an SEI unit, so what precedes the first one is the parameter
    // sets.
    const size_t sei = a.find(std::string("\x00\x00\x01\x06", 4));
    // If the search failed, substr(0, npos) would copy the whole first file and the joined stream
    // would hold every picture twice.
    ASSERT_NE(sei, std::string::npos);
    talvo::test::TempDir dir;
    const std::string path = dir.file("idr.h264");
    ASSERT_TRUE(talvo::test::writeFile(path, a.substr(0, sei) + talvo::test::readFile(without)));
    // The file already exists, so the arguments stay empty; the name serves only the failure
    // messages.
    const Fixture fx{"idr.h264", "", 4, false, true};
    checkAgainstFfprobe(path, fx);
}

// Test names must remain distinct after CaseName has replaced characters: sp_h264.h264 becomes
// sp_h264_h264, so a new fixture may not differ from another in punctuation alone.
INSTANTIATE_TEST_SUITE_P(Fixtures, RawStreams, ::testing::ValuesIn(kFixtures), sptest::CaseName());

TEST(ESParserStatics, TypesAndFrameStarts)
{
    const unsigned char h264[] = {0, 0, 0, 1, 0x67, 0x42};
    const unsigned char mpeg4[] = {0, 0, 1, 0xB0, 1};
    const unsigned char h265[] = {0, 0, 0, 1, 0x40, 0x01};
    EXPECT_EQ(CESParser::GetESType(h264, 6), 1);
    EXPECT_EQ(CESParser::GetESType(mpeg4, 5), 0);
    EXPECT_EQ(CESParser::GetESType(h265, 6), 2);
    // Three bytes end before the type byte, so no type can be told; a null pointer gets the same
    // -1 whatever length is passed.
    EXPECT_EQ(CESParser::GetESType(h264, 3), -1);
    EXPECT_EQ(CESParser::GetESType(nullptr, 8), -1);
    // The leading 0xFF shows that the start code need not be at offset 0. With length 4 the run
    // stops just before 0x67, and the answer changes to 0.
    const unsigned char iframe[] = {0xFF, 0, 0, 1, 0x67};
    EXPECT_EQ(CESParser::IsH264IFrameID(iframe, 5), 1);
    EXPECT_EQ(CESParser::IsH264IFrameID(iframe, 4), 0);
    const unsigned char pframe[] = {0, 0, 0, 1, 0x41};
    EXPECT_EQ(CESParser::IsH264PFrameID(pframe, 5), 1);
    // These buffers begin at the two-byte H.265 unit header, without a start code. 0x26 holds type
    // 19, an IDR slice, and the top bit of the third byte marks a picture's first slice: 0x80
    // opens a frame, 0x00 continues one. A parameter set does not count, nor does a run too short
    // to hold that bit.
    const unsigned char idr[] = {0x26, 0x01, 0x80};
    const unsigned char idrNotFirst[] = {0x26, 0x01, 0x00};
    const unsigned char vps[] = {0x40, 0x01, 0x0C};
    EXPECT_EQ(CESParser::IsH265NewFrame(idr, 3), 1);
    EXPECT_EQ(CESParser::IsH265NewFrame(idrNotFirst, 3), 0);
    EXPECT_EQ(CESParser::IsH265NewFrame(vps, 3), 0);
    EXPECT_EQ(CESParser::IsH265NewFrame(idr, 2), 0);
}

TEST(ESParserStatics, SubTypes)
{
    CMPEG4ESParser m;
    unsigned char b6[] = {0, 0, 1, 0xB6};
    unsigned char vo[] = {0, 0, 1, 0x00};
    unsigned char vol[] = {0, 0, 1, 0x20};
    // Four bytes end at the B6 code, before the picture's coding type, so the 1 here comes from
    // the code alone.
    EXPECT_EQ(m.GetFrameSubType(b6, 4), 1);
    EXPECT_EQ(m.GetFrameSubType(vo, 4), 0);
    EXPECT_EQ(m.GetFrameSubType(vol, 4), -1);
    CH264ESParser h;
    unsigned char sps[] = {0, 0, 1, 0x67, 0};
    unsigned char slice[] = {0, 0, 1, 0x41, 0};
    unsigned char idr[] = {0, 0, 1, 0x65, 0};
    EXPECT_EQ(h.GetFrameSubType(sps, 5), 0);
    EXPECT_EQ(h.GetFrameSubType(slice, 5), 1);
    // For H.264 the key answer comes from the parameter set, not from the IDR slice, which gives
    // -1. Four bytes are refused even though the type byte is among them.
    EXPECT_EQ(h.GetFrameSubType(idr, 5), -1);
    EXPECT_EQ(h.GetFrameSubType(sps, 4), -1);
    CH265ESParser h5;
    EXPECT_EQ(h5.GetFrameSubType(nullptr, 0), -1);
}

TEST(ESHead, SetDataComparesWithLength)
{
    CESHead head;
    const unsigned char bytes[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    EXPECT_EQ(head.SetData(bytes, 10), 0);
    EXPECT_EQ(head.Length(), 10u);
    // A head that holds data takes no longer data: 11 bytes against 10 return 6. Once 5 bytes are
    // stored the limit shrinks with them, so 6 bytes are refused although 10 were held before.
    EXPECT_EQ(head.SetData(bytes, 11), 6);
    EXPECT_EQ(head.SetData(bytes, 5), 0);
    EXPECT_EQ(head.SetData(bytes, 6), 6);
    CESHead copy(head);
    // Length 5 also shows that the refused 6-byte call left the head as it was. The differing
    // pointers below show that a copy has its own storage.
    EXPECT_EQ(copy.Length(), 5u);
    EXPECT_EQ(copy.Data()[4], 5);
    EXPECT_NE(copy.Data(), head.Data());
}

#include "media/streamparser/RawStreams.h"

namespace {
// Copies each frame's bytes during the callback, so the collected frames do not depend on the
// window's memory afterwards. The length counts from pHeader, headers included.
struct Collect : IFrameCallBack {
    std::vector<Bytes> frames;
    int OnFrame(SP_FRAME_INFO* f) override
    {
        frames.emplace_back(f->pHeader, f->pHeader + f->nLength);
        return 0;
    }
};
}  // namespace

TEST(RawH264, HeldBackBytesAreBounded)
{
    SetHeaderDiagnostics(false);
    CRawH264Stream reader;
    reader.SetMaxPendingBytes(64 * 1024);
    CLogicData window;
    ASSERT_EQ(window.Init(), 0);
    Collect out;
    // A picture start, then 300 KB without any further start code.
    Bytes stream = {0, 0, 0, 1, 0x67};
    // No byte of the filler is zero, so it cannot form a start code by accident; the same holds
    // for the padding values below.
    const Bytes filler(300 * 1024, 0x5A);
    append(stream, filler);
    Bytes tail = {0, 0, 0, 1, 0x67, 0x11, 0x22};
    tail.resize(64, 0x33);
    Bytes next = {0, 0, 0, 1, 0x41, 0x80};
    next.resize(64, 0x44);
    // The 0x41 slice and its 40 further bytes belong to the picture opened by the 0x67 unit, which
    // makes one picture of 64 + 64 + 40 = 168 bytes.
    append(tail, next);
    append(tail, Bytes(40, 0x55));
    append(stream, tail);
    // An access unit delimiter opens the next picture.
    Bytes delimiter = {0, 0, 0, 1, 0x09, 0xF0};
    delimiter.resize(64, 0x66);
    append(stream, delimiter);
    for (size_t pos = 0; pos < stream.size(); pos += 4096) {
        // The stream has 5 + 307,200 + 168 + 64 = 307,437 bytes: 75 full blocks and a last one of
        // 237. The second start code comes only in that last block, so the limit is under pressure
        // through all the full ones.
        const size_t n = std::min<size_t>(4096, stream.size() - pos);
        Bytes block(stream.begin() + static_cast<long>(pos), stream.begin() + static_cast<long>(pos + n));
        ASSERT_EQ(window.JoinData(block.data(), static_cast<int>(n)), 0);
        reader.ParseData(&window, &out);
        unsigned char* remain = nullptr;
        int remainLength = 0;
        window.GetRemainData(&remain, &remainLength);
        // One block of slack is allowed on top of the limit, since a whole block is joined before
        // the reader can let go of anything: 65,536 + 4,096 = 69,632 bytes.
        EXPECT_LE(remainLength, 64 * 1024 + 4096) << pos;
    }
    // The stream resynchronised: the last complete picture is delivered.
    ASSERT_FALSE(out.frames.empty());
    EXPECT_EQ(out.frames.back().size(), 64u + 64u + 40u);
    EXPECT_EQ(out.frames.back()[4], 0x67);
}

TEST(RawMpeg4, BinaryUserDataRateAndVopTypes)
{
    CRawMPEG4Stream reader;
    CLogicData window;
    ASSERT_EQ(window.Init(), 0);
    Collect out;
    // Brings each picture to exactly 120 bytes, so the expected length is known. resize() would
    // cut a longer input short, so the bytes passed in must stay below that.
    auto pad = [](Bytes b) {
        b.resize(120, 0x11);
        return b;
    };
    // One picture made of a sequence header, user data with raw zero bytes in it, and the picture
    // itself. The value 15 at the end of the user data is the expected frame rate. The top two
    // bits after B6 are the coding type: 0x00 is I, 0x40 is P and 0x80 is B.
    Bytes stream = pad({0, 0, 1, 0xB0, 1, 0, 0, 1, 0xB2, 0, 1, 2, 3, 4, 5, 15, 0, 0, 1, 0xB6, 0x00});
    append(stream, pad({0, 0, 1, 0xB6, 0x40}));
    append(stream, pad({0, 0, 1, 0xB6, 0x80}));
    // A picture is complete only when the next one starts, so this fourth one just closes the
    // third and is not delivered: three frames are expected.
    append(stream, pad({0, 0, 1, 0xB6, 0x40}));
    struct Seen : IFrameCallBack {
        std::vector<SP_FRAME_INFO> frames;
        int OnFrame(SP_FRAME_INFO* f) override
        {
            frames.push_back(*f);
            return 0;
        }
    } seen;
    ASSERT_EQ(window.JoinData(stream.data(), static_cast<int>(stream.size())), 0);
    reader.ParseData(&window, &seen);
    ASSERT_EQ(seen.frames.size(), 3u);
    EXPECT_EQ(seen.frames[0].nSubType, 0);
    EXPECT_EQ(seen.frames[0].nFrameRate, 15);
    EXPECT_EQ(seen.frames[0].nWidth, 352);  // no layer header: the default size
    EXPECT_EQ(seen.frames[0].nHeight, 288);
    EXPECT_EQ(seen.frames[0].nLength, 120u);
    EXPECT_EQ(seen.frames[1].nSubType, 1);
    // The second picture has no user data of its own, so the rate must be carried over from the
    // first.
    EXPECT_EQ(seen.frames[1].nFrameRate, 15);
    EXPECT_EQ(seen.frames[2].nSubType, 2);
    EXPECT_EQ(seen.frames[2].nFrameSeq, 3);
}

namespace {

// The same pseudo-random bytes in every run of the start-code searches.
struct SearchBytesLcg {
    uint32_t seed;
    uint32_t operator()()
    {
        // Unsigned arithmetic wraps modulo 2^32 by definition, so the sequence is the same on
        // every platform.
        seed = seed * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so bits 16 to 30 are used,
        // giving 0 to 32767.
        return (seed >> 16) & 0x7FFF;
    }
};

}  // namespace

// The start-code search over a run of bytes finds what a byte-by-byte look
// finds from every place, in runs long and short enough for each width of
// the search (32 and 16 bytes at a time, and its last bytes one by one):
// long stretches without zero pairs, zero pairs that are no start code
// (00 00 00, 00 00 03), and start codes at every offset of a block.
TEST(StartCodeSearch, MatchesBytewiseFromEveryPlace)
{
    SearchBytesLcg next{777};
    static const unsigned char kDense[] = {0, 0, 0, 1, 3, 0x47, 0xFF, 2};
    for (int round = 0; round < 200; ++round) {
        // The first hundred rounds take each length from 0 to 99 once, so every remainder after
        // the wide steps occurs; later rounds draw lengths up to 699.
        Bytes b(static_cast<size_t>(round < 100 ? round : next() % 700));
        // Mostly bytes that are never zero, with a few zero pairs and start
        // codes dropped in; every fourth run dense with them.
        for (auto& x : b) {
            x = round % 4 == 0 ? kDense[next() % 8] : static_cast<unsigned char>(1 + next() % 255);
        }
        for (int k = 0; k < 3 && b.size() >= 3; ++k) {
            // Keeps at + 2 inside the run. The size check in the loop header matters here, because
            // size() - 2 is unsigned and would be zero or wrap for shorter runs.
            const size_t at = next() % (b.size() - 2);
            b[at] = 0;
            b[at + 1] = 0;
            // A third byte of 1 makes a start code; 0, 2 and 3 make the near misses.
            b[at + 2] = static_cast<unsigned char>(next() % 4);
        }
        const unsigned n = static_cast<unsigned>(b.size());
        // Starting at n itself is included: nothing is left to search, and the answer is n, which
        // also stands for not found.
        for (unsigned from = 0; from <= n; ++from) {
            unsigned expected = n;
            for (unsigned p = from; p + 3 <= n; ++p) {
                if (b[p] == 0 && b[p + 1] == 0 && b[p + 2] == 1) {
                    expected = p;
                    break;
                }
            }
            ASSERT_EQ(FindStartCode(b.data(), from, n), expected) << round << " " << from << " " << n;
        }
    }
}

// A zero pair in the last two bytes of a run is no start code, and the
// search reads no byte past the run for it, wherever the run's last 32-byte
// step ends (a pair at the last place of a wide step was followed by a look
// at the byte after the run: AddressSanitizer reports it on these exact-size
// runs).
TEST(StartCodeSearch, AZeroPairAtTheRunsEndReadsNothingPastIt)
{
    for (unsigned n = 3; n <= 100; ++n) {
        auto b = std::make_unique<unsigned char[]>(n);
        std::fill(b.get(), b.get() + n, static_cast<unsigned char>(0x47));
        b[n - 2] = 0;
        b[n - 1] = 0;
        // Moving the start shifts where the wide steps end. With n = 33 and from = 1, a 32-byte
        // step covers bytes 1 to 32 and ends exactly on the zero pair at 31 and 32.
        for (unsigned from = 0; from <= n; ++from) {
            ASSERT_EQ(FindStartCode(b.get(), from, n), n) << n << " " << from;
        }
    }
}

// The window's start-code search finds what a byte-by-byte look finds, for
// every span of a window whose kept bytes and new block hold dense zeros,
// ones and start codes across their seam.
TEST(LogicData, StartCodeSearchMatchesBytewise)
{
    SearchBytesLcg next{12345};
    static const unsigned char kBytes[] = {0, 0, 0, 1, 1, 3, 0x47, 0xFF};
    for (int round = 0; round < 60; ++round) {
        // Gives 0 to 8 kept bytes, and 30, 33 or 36 in every third round, so the seam falls at
        // varied depths. Round 3 keeps 3 + 30 = 33 bytes of a 43-byte block.
        const int kept = round % 9 + (round % 3 == 0 ? 30 : 0);
        Bytes first(static_cast<size_t>(kept + 10));
        // The extra 2 guarantees room for the seam bytes written below; only rounds that plant no
        // seam code may have an empty second block.
        Bytes second(static_cast<size_t>(next() % 48 + (round % 4 == 3 ? 0 : 2)));
        for (auto& b : first) b = kBytes[next() % 8];
        for (auto& b : second) b = kBytes[next() % 8];
        // A start code across the seam: 00 00 | 01 or 00 | 00 01.
        if (round % 4 == 1 && kept >= 2) {
            first[first.size() - 2] = 0;
            first[first.size() - 1] = 0;
            second[0] = 1;
        } else if (round % 4 == 2 && kept >= 1) {
            first[first.size() - 1] = 0;
            second[0] = 0;
            second[1] = 1;
        }
        CLogicData window;
        ASSERT_EQ(window.Init(), 0);
        ASSERT_EQ(window.JoinData(first.data(), static_cast<int>(first.size())), 0);
        // Gives up the first 10 bytes and keeps the rest, so the block's last bytes, where the
        // seam code begins, remain in front of the next block.
        window.SaveRemainData(10);
        // data() of an empty vector may be null, so a valid pointer goes with the zero length.
        ASSERT_EQ(window.JoinData(second.empty() ? first.data() : second.data(), static_cast<int>(second.size())), 0);
        ASSERT_EQ(window.CarryLength(), kept);
        const int size = window.Size();
        // Starts and ends one place outside the window are tried too: the search has to clamp them
        // to 0 and size.
        for (int from = -1; from <= size; ++from) {
            for (int to = from; to <= size + 1; ++to) {
                int expected = -1;
                // A start code counts only if all three bytes lie before the end: with to = 5 the
                // last possible place is 2. Not found is -1 here, unlike the free function's n.
                for (int p = from < 0 ? 0 : from; p + 3 <= (to < size ? to : size); ++p) {
                    if (window.GetByte(p) == 0 && window.GetByte(p + 1) == 0 && window.GetByte(p + 2) == 1) {
                        expected = p;
                        break;
                    }
                }
                ASSERT_EQ(window.FindStartCode(from, to), expected) << round << " " << from << " " << to;
            }
        }
    }
}
