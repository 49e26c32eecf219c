// The own MPEG-4 decoder through the decoder front into pool frames, judged
// by ffmpeg's pictures of the same ffmpeg-made streams decoded with the same
// integer IDCT (-idct xvid, its portable code by -cpuflags 0): I- and P-VOPs
// with half-sample motion come out bit-exact. Streams with B-VOPs or
// quarter-sample motion are decoded by libavcodec behind the same front.
#include <gtest/gtest.h>

#include "play/media/DecoderMessage.h"
#include "play/media/Mpeg4Select.h"
#include "play/media/mpeg4/Mpeg4Dec.h"
#include "play/media/mpeg4/Mpeg4Kernels.h"
#include "play/media/tests/VideoPictures.h"

extern "C" {
#include <libavcodec/avdct.h>
#include <libavutil/cpu.h>
#include <libavutil/opt.h>
}

#include <cstring>
#include <iterator>
#include <random>

namespace pmtest {
namespace {

constexpr const char* kOracle = "-cpuflags 0 -idct xvid";

struct Mpeg4Clip {
    const char* name;
    const char* args;
    int width;
    int height;
};

std::string customMatrix(int base, int rowStep)
{
    std::string s;
    for (int i = 0; i < 64; ++i) {
        s += (i != 0 ? "," : "") + std::to_string(base + (i % 8) + (i / 8) * rowStep);
    }
    return s;
}

class Mpeg4Test : public ::testing::Test {
protected:
    void SetUp() override { SetDecoderMessages(false); }
    void TearDown() override { SetDecoderMessages(true); }

    // The clip's path, or empty (the test skips) without ffmpeg's encoder.
    static std::string clip(const Mpeg4Clip& c)
    {
        return talvo::test::mediaFixture(c.name, std::string("-f lavfi -i testsrc2=size=") + std::to_string(c.width) +
                                                     "x" + std::to_string(c.height) + ":rate=25 -t 1 -c:v mpeg4 " +
                                                     c.args + " -f m4v");
    }
};

class Mpeg4Exact : public Mpeg4Test, public ::testing::WithParamInterface<Mpeg4Clip> {};

TEST_P(Mpeg4Exact, EveryPictureEqualsFfmpeg)
{
    const Mpeg4Clip& c = GetParam();
    const std::string path = clip(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with its mpeg4 encoder is needed";
    }
    const std::vector<Bytes> expected =
        ffmpegPictures(std::string(kOracle) + " -i '" + path + "'", c.width, c.height, c.name);
    ASSERT_FALSE(expected.empty());
    const PictureRun run = decodePictures(splitPackets(path, AV_CODEC_ID_MPEG4), VIDEO_CODEC_MPEG4, c.width, c.height);
    for (int r : run.results) {
        EXPECT_GT(r, 0);
    }
    ASSERT_EQ(run.pictures.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(psnr(run.pictures[i], expected[i]), 99) << "picture " << i;
    }
}

const std::string kIntraMatrix = customMatrix(8, 2);
const std::string kInterMatrix = customMatrix(16, 1);
const std::string kCustomArgs =
    "-bf 0 -g 12 -q:v 5 -mpeg_quant 1 -intra_matrix " + kIntraMatrix + " -inter_matrix " + kInterMatrix;

INSTANTIATE_TEST_SUITE_P(
    Clips, Mpeg4Exact,
    ::testing::Values(Mpeg4Clip{"pm_mpeg4_simple.m4v", "-bf 0 -g 12 -q:v 4", 352, 288},
                      Mpeg4Clip{"pm_mpeg4_mpegquant.m4v", kCustomArgs.c_str(), 352, 288},
                      Mpeg4Clip{"pm_mpeg4_mv4.m4v", "-bf 0 -g 12 -q:v 4 -flags +mv4", 352, 288},
                      Mpeg4Clip{"pm_mpeg4_interlaced.m4v", "-bf 0 -g 12 -q:v 4 -flags +ildct+ilme", 352, 288},
                      Mpeg4Clip{"pm_mpeg4_resync.m4v", "-bf 0 -g 12 -q:v 4 -ps 300", 352, 288},
                      Mpeg4Clip{"pm_mpeg4_odd.m4v", "-bf 0 -g 12 -q:v 4", 174, 98},
                      // Fast scrolling: vectors with f_code 2 and 3.
                      Mpeg4Clip{"pm_mpeg4_fcode.m4v", "-vf scroll=h=0.06 -bf 0 -g 50 -q:v 4", 352, 288}),
    [](const ::testing::TestParamInfo<Mpeg4Clip>& info) {
        const std::string name = info.param.name;
        return name.substr(9, name.find('.') - 9);
    });

// Layers beyond the simple profile go to libavcodec behind the same front:
// B-VOPs (with the pictures held back for reordering drained at the end) and
// quarter-sample motion come out as ffmpeg's own decoding of the stream.
class Mpeg4Advanced : public Mpeg4Test, public ::testing::WithParamInterface<Mpeg4Clip> {};

TEST_P(Mpeg4Advanced, EveryPictureEqualsFfmpegsDecoding)
{
    const Mpeg4Clip& c = GetParam();
    const std::string path = clip(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with its mpeg4 encoder is needed";
    }
    const std::vector<Bytes> expected =
        ffmpegPictures("-i '" + path + "'", c.width, c.height, std::string(c.name) + ".lavc");
    const std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_MPEG4);
    const PictureRun run = decodePictures(packets, VIDEO_CODEC_MPEG4, c.width, c.height, true);
    for (int r : run.results) {
        EXPECT_GE(r, 0);
    }
    ASSERT_EQ(run.pictures.size(), expected.size());
    ASSERT_EQ(run.pictures.size(), packets.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(psnr(run.pictures[i], expected[i]), 99) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Clips, Mpeg4Advanced,
    ::testing::Values(Mpeg4Clip{"pm_mpeg4_bframes.m4v", "-bf 2 -g 12 -q:v 4", 352, 288},
                      Mpeg4Clip{"pm_mpeg4_qpel.m4v", "-bf 0 -g 12 -q:v 4 -flags +qpel", 352, 288},
                      Mpeg4Clip{"pm_mpeg4_qpelbf.m4v", "-bf 2 -g 12 -q:v 4 -flags +qpel", 176, 144}),
    [](const ::testing::TestParamInfo<Mpeg4Clip>& info) {
        const std::string name = info.param.name;
        return name.substr(9, name.find('.') - 9);
    });

// A packet with its layer header (if any) rewritten as a simple layer
// without control parameters: nothing in it tells of B-VOPs.
Bytes withSilentLayer(const Bytes& packet)
{
    size_t vol = 0;
    while (vol + 4 < packet.size() &&
           !(packet[vol] == 0 && packet[vol + 1] == 0 && packet[vol + 2] == 1 && (packet[vol + 3] & 0xF0) == 0x20)) {
        ++vol;
    }
    if (vol + 4 >= packet.size()) {
        return packet;  // no layer header
    }
    size_t end = vol + 4;
    while (end + 3 < packet.size() && !(packet[end] == 0 && packet[end + 1] == 0 && packet[end + 2] == 1)) {
        ++end;
    }
    std::vector<int> bits;
    for (size_t i = vol + 4; i < end; ++i) {
        for (int b = 7; b >= 0; --b) {
            bits.push_back((packet[i] >> b) & 1);
        }
    }
    for (int i = 0; i < 8; ++i) {
        bits[size_t(1 + i)] = i == 7 ? 1 : 0;  // video_object_type_indication: simple
    }
    size_t at = 9;
    at += bits[at] != 0 ? 1 + 4 + 3 : 1;
    const bool extendedPar = bits[at] == 1 && bits[at + 1] == 1 && bits[at + 2] == 1 && bits[at + 3] == 1;
    at += 4 + (extendedPar ? 16 : 0);
    EXPECT_EQ(bits[at], 1) << "control parameters";
    EXPECT_EQ(bits[at + 4], 0) << "no VBV parameters";
    bits[at] = 0;
    bits.erase(bits.begin() + long(at + 1), bits.begin() + long(at + 5));  // chroma_format, low_delay, vbv
    while (!bits.empty() && bits.back() == 1) {
        bits.pop_back();  // the stuffing: a 0, then 1s to the byte boundary
    }
    bits.pop_back();
    bits.push_back(0);
    while (bits.size() % 8 != 0) {
        bits.push_back(1);
    }
    Bytes out(packet.begin(), packet.begin() + long(vol + 4));
    for (size_t i = 0; i < bits.size(); i += 8) {
        int v = 0;
        for (size_t b = 0; b < 8; ++b) {
            v = (v << 1) | bits[i + b];
        }
        out.push_back(static_cast<unsigned char>(v));
    }
    out.insert(out.end(), packet.begin() + long(end), packet.end());
    return out;
}

// A layer header that does not tell of B-VOPs: the own decoder starts, and
// from the I-VOP after the first B-VOP on libavcodec decodes. Every picture
// from that I-VOP on is ffmpeg's.
TEST_F(Mpeg4Test, BVopsUnderASilentLayerHeaderMoveToLibavcodecAtTheNextIntraPicture)
{
    constexpr size_t kSecondGroup = 12;
    const Mpeg4Clip c{"pm_mpeg4_bframes.m4v", "-bf 2 -g 12 -q:v 4", 352, 288};
    const std::string path = clip(c);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with its mpeg4 encoder is needed";
    }
    const std::vector<Bytes> expected = ffmpegPictures("-i '" + path + "'", c.width, c.height, std::string(c.name) + ".lavc");
    std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_MPEG4);
    ASSERT_GT(packets.size(), kSecondGroup);
    ASSERT_EQ(packets.size(), expected.size());
    for (Bytes& packet : packets) {
        packet = withSilentLayer(packet);  // the header comes again before each I-VOP
    }
    Mpeg4LayerTraits traits;
    int headerEnd = 0;
    ASSERT_TRUE(FindMpeg4Layer(packets[0].data(), int(packets[0].size()), traits, headerEnd));
    EXPECT_FALSE(traits.Advanced());
    const PictureRun run = decodePictures(packets, VIDEO_CODEC_MPEG4, c.width, c.height, true);
    ASSERT_GE(run.pictures.size(), expected.size() - kSecondGroup);
    const size_t tail = expected.size() - kSecondGroup;
    for (size_t i = 0; i < tail; ++i) {
        EXPECT_EQ(psnr(run.pictures[run.pictures.size() - tail + i], expected[kSecondGroup + i]), 99)
            << "picture " << kSecondGroup + i;
    }
}

// The layer header tells which decoder a stream needs.
TEST_F(Mpeg4Test, TheLayerHeaderChoosesTheDecoder)
{
    const Mpeg4Clip clips[] = {{"pm_mpeg4_simple.m4v", "-bf 0 -g 12 -q:v 4", 352, 288},
                               {"pm_mpeg4_bframes.m4v", "-bf 2 -g 12 -q:v 4", 352, 288},
                               {"pm_mpeg4_qpel.m4v", "-bf 0 -g 12 -q:v 4 -flags +qpel", 352, 288}};
    const bool advanced[] = {false, true, true};
    for (size_t i = 0; i < std::size(clips); ++i) {
        const std::string path = clip(clips[i]);
        if (path.empty()) {
            GTEST_SKIP() << "ffmpeg with its mpeg4 encoder is needed";
        }
        const std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_MPEG4);
        ASSERT_FALSE(packets.empty());
        Mpeg4LayerTraits traits;
        int headerEnd = 0;
        ASSERT_TRUE(FindMpeg4Layer(packets[0].data(), int(packets[0].size()), traits, headerEnd)) << clips[i].name;
        EXPECT_EQ(traits.Advanced(), advanced[i]) << clips[i].name;
        EXPECT_EQ(traits.quarterSample, i == 2) << clips[i].name;
        EXPECT_LT(headerEnd, int(packets[0].size()));
        EXPECT_EQ(Mpeg4VopType(packets[0].data() + headerEnd, int(packets[0].size()) - headerEnd), 0);
    }
}

// A video packet whose header carries the header extension (a copy of the
// VOP's timing and coding fields) decodes as the same packet without it:
// read as macroblock data, those fields would spoil the rest of the picture.
TEST_F(Mpeg4Test, AVideoPacketHeaderExtensionIsReadPast)
{
    const std::string path = clip({"pm_mpeg4_resync.m4v", "-bf 0 -g 12 -q:v 4 -ps 300", 352, 288});
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with its mpeg4 encoder is needed";
    }
    const Bytes first = splitPackets(path, AV_CODEC_ID_MPEG4).at(0);
    size_t vop = 0;
    while (vop + 4 < first.size() && !(first[vop] == 0 && first[vop + 1] == 0 && first[vop + 2] == 1 &&
                                       first[vop + 3] == 0xB6)) {
        ++vop;
    }
    ASSERT_LT(vop + 4, first.size());
    // Resync markers of an I-VOP: byte-aligned, 16 zeros then a one.
    std::vector<size_t> markers;
    for (size_t i = vop + 4; i + 2 < first.size(); ++i) {
        if (first[i] == 0 && first[i + 1] == 0 && (first[i + 2] & 0x80) != 0) {
            markers.push_back(i);
        }
    }
    ASSERT_GE(markers.size(), 2u);
    // The first packet's bits, up to the next marker.
    std::vector<int> bits;
    for (size_t i = markers[0]; i < markers[1]; ++i) {
        for (int b = 7; b >= 0; --b) {
            bits.push_back((first[i] >> b) & 1);
        }
    }
    // Marker (17), macroblock_number (9 bits for 396 macroblocks),
    // quant_scale (5), header_extension_code.
    const size_t hec = 17 + 9 + 5;
    ASSERT_EQ(bits[hec], 0) << "ffmpeg writes no extension";
    bits[hec] = 1;
    // modulo_time_base 0, marker, vop_time_increment (5 bits for 25 ticks a
    // second), marker, vop_coding_type I, intra_dc_vlc_thr.
    std::vector<int> extension = {0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0};
    bits.insert(bits.begin() + long(hec + 1), extension.begin(), extension.end());
    // Stuffing before the next marker again: a zero, then ones to the byte.
    while (!bits.empty() && bits.back() == 1) {
        bits.pop_back();
    }
    bits.pop_back();
    bits.push_back(0);
    while (bits.size() % 8 != 0) {
        bits.push_back(1);
    }
    Bytes extended(first.begin(), first.begin() + long(markers[0]));
    for (size_t i = 0; i < bits.size(); i += 8) {
        int v = 0;
        for (size_t b = 0; b < 8; ++b) {
            v = (v << 1) | bits[i + b];
        }
        extended.push_back(static_cast<unsigned char>(v));
    }
    extended.insert(extended.end(), first.begin() + long(markers[1]), first.end());

    const PictureRun plain = decodePictures({first}, VIDEO_CODEC_MPEG4, 352, 288);
    const PictureRun withExtension = decodePictures({extended}, VIDEO_CODEC_MPEG4, 352, 288);
    ASSERT_EQ(plain.pictures.size(), 1u);
    ASSERT_EQ(withExtension.pictures.size(), 1u);
    EXPECT_EQ(psnr(withExtension.pictures[0], plain.pictures[0]), 99);
}

// The transform equals libavcodec's portable version of the same IDCT on
// random sparse and dense blocks.
TEST(Mpeg4Idct, EqualsTheSameTransformOfLibavcodec)
{
    av_force_cpu_flags(0);
    AVDCT* dct = avcodec_dct_alloc();
    ASSERT_NE(dct, nullptr);
    av_opt_set(dct, "idct", "xvid", 0);
    ASSERT_EQ(avcodec_dct_init(dct), 0);
    std::mt19937 rng(25);
    std::uniform_int_distribution<int> level(-1024, 1023);  // sums of full-range dense blocks overflow 32 bits there
    int mismatches = 0;
    for (int t = 0; t < 20000; ++t) {
        int16_t ours[64] = {};
        const int count = 1 + t % 24;
        const int reach = t % 3 == 0 ? 64 : 24;  // some blocks only in the top rows
        for (int k = 0; k < count; ++k) {
            ours[rng() % reach] = static_cast<int16_t>(k % 2 == 0 ? level(rng) : level(rng) / 32);
        }
        int16_t theirs[64];
        for (int i = 0; i < 64; ++i) {
            theirs[dct->idct_permutation[i]] = ours[i];
        }
        dct->idct(theirs);
        Talvo::Play::Mpeg4::IdctPortable(ours);
        mismatches += std::memcmp(ours, theirs, sizeof ours) != 0 ? 1 : 0;
    }
    av_force_cpu_flags(-1);
    av_free(dct);
    EXPECT_EQ(mismatches, 0);
}

// Direct calls: a P-VOP with no reference, a picture larger than the frames,
// cut frames, a null close.
class Mpeg4Direct : public Mpeg4Test {
protected:
    void SetUp() override
    {
        Mpeg4Test::SetUp();
        path_ = clip({"pm_mpeg4_simple.m4v", "-bf 0 -g 12 -q:v 4", 352, 288});
        if (path_.empty()) {
            GTEST_SKIP() << "ffmpeg with its mpeg4 encoder is needed";
        }
        packets_ = splitPackets(path_, AV_CODEC_ID_MPEG4);
        ASSERT_GE(packets_.size(), 2u);
    }

    void TearDown() override
    {
        MP4_Dec_Close(handle_);
        Mpeg4Test::TearDown();
    }

    // A decoder opened at width x height with a pool of frames that size.
    void start(int width, int height)
    {
        pool_.Create(4);
        pool_.Reset(width, height);
        DEC_OPEN_PARAM open{width, height};
        handle_ = MP4_Dec_Open(&open);
        ASSERT_NE(handle_, nullptr);
    }

    int decode(const Bytes& data, DEC_OUTPUT_PARAM& out)
    {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = takeFrame(pool_);
        in.pData = const_cast<unsigned char*>(data.data());
        in.nLength = static_cast<int32_t>(data.size());
        in.nMode1 = in.nMode2 = 1;
        out = DEC_OUTPUT_PARAM{};
        return MP4_Dec_Decode(handle_, &in, &out);
    }

    int held()
    {
        int n = 0;
        for (int i = 0; i < pool_.GetCount(); ++i) {
            n += LoadInUse(pool_.Frame(i).pInUse) == REF_FRAME_HELD ? 1 : 0;
        }
        return n;
    }

    // The bytes before the first VOP start code of the first packet (the
    // sequence and layer headers).
    Bytes headers() const
    {
        const Bytes& p = packets_[0];
        for (size_t i = 0; i + 3 < p.size(); ++i) {
            if (p[i] == 0 && p[i + 1] == 0 && p[i + 2] == 1 && p[i + 3] == 0xB6) {
                return Bytes(p.begin(), p.begin() + static_cast<ptrdiff_t>(i));
            }
        }
        return {};
    }

    std::string path_;
    std::vector<Bytes> packets_;
    CRefFramePool pool_;
    void* handle_ = nullptr;
};

// The reference picture's frame is held while the decoder lives, and given
// back when it is closed.
TEST_F(Mpeg4Direct, OneFrameIsHeldAndAPredictedFirstPictureFails)
{
    EXPECT_EQ(MP4_Dec_Close(nullptr), 0);
    start(352, 288);
    DEC_OUTPUT_PARAM out;
    // A P-VOP before any VOL: no picture, the whole input taken.
    EXPECT_EQ(decode(packets_[1], out), static_cast<int>(packets_[1].size()));
    EXPECT_EQ(out.nIsUseful, 0);
    EXPECT_EQ(held(), 0);
    // The headers then a P-VOP: no reference to predict from.
    Bytes predictedFirst = headers();
    ASSERT_FALSE(predictedFirst.empty());
    predictedFirst.insert(predictedFirst.end(), packets_[1].begin(), packets_[1].end());
    EXPECT_EQ(decode(predictedFirst, out), -1);
    EXPECT_EQ(held(), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_GT(decode(packets_[static_cast<size_t>(i)], out), 0);
        EXPECT_EQ(out.nIsUseful, 1);
        EXPECT_EQ(held(), 1);
    }
    EXPECT_EQ(MP4_Dec_Close(handle_), 0);
    handle_ = nullptr;
    EXPECT_EQ(held(), 0);
}

TEST_F(Mpeg4Direct, APictureLargerThanTheFramesFails)
{
    start(176, 144);
    DEC_OUTPUT_PARAM out;
    EXPECT_EQ(decode(packets_[0], out), -1);
    EXPECT_EQ(out.nIsUseful, 0);
    EXPECT_EQ(held(), 0);
}

// Every cut of an I- and a P-VOP decodes or fails without reading past the
// data (the sanitizers watch).
TEST_F(Mpeg4Direct, CutFramesStayInsideTheirData)
{
    start(352, 288);
    DEC_OUTPUT_PARAM out;
    for (size_t which = 0; which < 2; ++which) {
        const Bytes& whole = packets_[which];
        for (size_t cut = 1; cut < whole.size(); cut += 1 + whole.size() / 41) {
            ASSERT_GT(decode(packets_[0], out), 0);
            const Bytes part(whole.begin(), whole.begin() + static_cast<ptrdiff_t>(cut));
            const int r = decode(part, out);
            EXPECT_LE(r, static_cast<int>(cut));
            EXPECT_LE(held(), 1);
        }
    }
}

}  // namespace
}  // namespace pmtest
