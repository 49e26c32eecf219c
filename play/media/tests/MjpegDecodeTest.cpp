// The own Motion JPEG decoder through the decoder front into pool frames,
// judged against ffmpeg's pictures of ffmpeg- and cjpeg-made JPEGs (other
// IDCTs, so by PSNR), with 4:2:2 and 4:4:4 chroma decimated the way the
// decoder does (even rows; even rows and columns).
#include <gtest/gtest.h>

#include "play/media/DecoderMessage.h"
#include "play/media/mjpeg/MjpegDec.h"
#include "play/media/tests/VideoPictures.h"

#include <cstring>
#include <fstream>
#include <random>

namespace pmtest {
namespace {

// Test pictures made by ffmpeg and cjpeg are decoded into pool frames, and the packed 4:2:0 result
// is compared with ffmpeg's output reduced to the same layout. The parameterized tests send whole
// clips through decodePictures, while the MjpegDirect tests call the decoder on one open handle,
// so what it keeps from one call shows in the next. The inverse transform is checked apart from
// the decoder, byte for byte against a Python script. Fixture helpers return an empty path when a
// tool is absent, and the tests then skip.
constexpr double kLeastPsnr = 40;
// The ffmpeg commands below spell this size out as text, so a change here must be made there too.
// Both numbers are even, which keeps the halved chroma sizes exact.
constexpr int kWidth = 352;
constexpr int kHeight = 288;

enum class Sampling { S420, S422, S444 };

// ffmpeg's pictures in the clip's own sampling, decimated to 4:2:0 as the
// decoder puts them out.
std::vector<Bytes> expectedPictures(const std::string& path, Sampling s, const std::string& tag)
{
    // The format matches the clip's own sampling so that ffmpeg does not resample the chroma
    // before the decimation below.
    const char* format = s == Sampling::S420 ? "yuvj420p" : s == Sampling::S422 ? "yuvj422p" : "yuvj444p";
    const Bytes all = ffmpegRaw("-i '" + path + "'", format, tag);
    std::vector<Bytes> out;
    const int cw = s == Sampling::S444 ? kWidth : kWidth / 2;
    const int ch = s == Sampling::S420 ? kHeight / 2 : kHeight;
    const size_t luma = static_cast<size_t>(kWidth) * kHeight;
    // Bytes in one raw picture: 101376 of luma plus two chroma planes, giving 152064 for 4:2:0,
    // 202752 for 4:2:2 and 304128 for 4:4:4.
    const size_t size = luma + 2 * static_cast<size_t>(cw) * ch;
    // Bytes at the end that do not fill a picture are dropped, and empty ffmpeg output gives an
    // empty list.
    for (size_t at = 0; at + size <= all.size(); at += size) {
        Bytes pic(all.begin() + static_cast<ptrdiff_t>(at), all.begin() + static_cast<ptrdiff_t>(at + luma));
        for (int plane = 0; plane < 2; ++plane) {
            const unsigned char* src = all.data() + at + luma + static_cast<size_t>(plane) * cw * ch;
            for (int y = 0; y < kHeight / 2; ++y) {
                for (int x = 0; x < kWidth / 2; ++x) {
                    // Samples are picked, not averaged. For 4:2:2, output row 143 comes from
                    // source row 286 while the column stays as it is; for 4:4:4 the column is
                    // doubled as well.
                    const int sy = s == Sampling::S420 ? y : 2 * y;
                    const int sx = s == Sampling::S444 ? 2 * x : x;
                    pic.push_back(src[static_cast<size_t>(sy) * cw + sx]);
                }
            }
        }
        out.push_back(std::move(pic));
    }
    return out;
}

class MjpegTest : public ::testing::Test {
protected:
    // The message switch lives outside the fixture, so TearDown has to turn it on again for the
    // tests that follow.
    void SetUp() override { SetDecoderMessages(false); }
    void TearDown() override { SetDecoderMessages(true); }

    static std::string ffmpegClip(const char* name, const char* format)
    {
        // 0.4 seconds at 25 pictures a second gives a clip of ten pictures.
        return talvo::test::mediaFixture(name, std::string("-f lavfi -i testsrc2=size=352x288:rate=25 -t 0.4 ") +
                                                   "-c:v mjpeg -q:v 3 -pix_fmt " + format + " -f mjpeg");
    }

    // One JPEG of the test picture by cjpeg with its options; empty without
    // the tools.
    static std::string cjpegImage(const std::string& name, const std::string& options)
    {
        const std::string ppm = talvo::test::mediaFixture("pm_mjpeg_source.ppm",
                                                          "-f lavfi -i testsrc2=size=352x288 -frames:v 1 -f image2");
        if (ppm.empty() || !talvo::test::haveProgram("cjpeg")) {
            return {};
        }
        const std::string out = talvo::test::fixtureDir() + "/" + name;
        // The process id keeps test processes that run side by side from writing to the same
        // temporary file. The rename then puts only a finished image under the final name.
        const std::string tmp = out + ".tmp" + std::to_string(::getpid());
        // An image already on disk is reused without running cjpeg, so a name must stay tied to
        // one set of options.
        if (!talvo::test::fileExists(out) &&
            (talvo::test::runCommand("cjpeg " + options + " -outfile '" + tmp + "' '" + ppm + "'").status != 0 ||
             std::rename(tmp.c_str(), out.c_str()) != 0)) {
            // A failed run leaves no partial file behind, and the empty path makes the caller
            // skip.
            std::remove(tmp.c_str());
            return {};
        }
        return out;
    }
};

// The format is what ffmpeg encodes and the sampling is how expectedPictures cuts up its output,
// so the two must describe the same chroma layout.
struct MjpegClip {
    const char* name;
    const char* format;
    Sampling sampling;
};

class MjpegSamplings : public MjpegTest, public ::testing::WithParamInterface<MjpegClip> {};

TEST_P(MjpegSamplings, EveryPictureIsCloseToFfmpeg)
{
    const MjpegClip& c = GetParam();
    const std::string path = ffmpegClip(c.name, c.format);
    if (path.empty()) {
        GTEST_SKIP() << "ffmpeg with its mjpeg encoder is needed";
    }
    const std::vector<Bytes> expected = expectedPictures(path, c.sampling, c.name);
    const std::vector<Bytes> packets = splitPackets(path, AV_CODEC_ID_MJPEG);
    const PictureRun run = decodePictures(packets, VIDEO_CODEC_MJPEG, kWidth, kHeight);
    // These two checks stop the test before the loop indexes pictures that do not exist.
    ASSERT_EQ(run.pictures.size(), packets.size());
    ASSERT_EQ(run.pictures.size(), expected.size());
    for (size_t i = 0; i < packets.size(); ++i) {
        EXPECT_EQ(run.results[i], static_cast<int>(packets[i].size()));  // up to and with the end-of-image marker
        EXPECT_GE(psnr(run.pictures[i], expected[i]), kLeastPsnr) << "picture " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, MjpegSamplings,
                         ::testing::Values(MjpegClip{"pm_mjpeg_420.mjpeg", "yuvj420p", Sampling::S420},
                                           MjpegClip{"pm_mjpeg_422.mjpeg", "yuvj422p", Sampling::S422},
                                           MjpegClip{"pm_mjpeg_444.mjpeg", "yuvj444p", Sampling::S444}),
                         [](const ::testing::TestParamInfo<MjpegClip>& info) {
                             // Test names may hold only letters, digits and underscores;
                             // "yuvj420p" becomes "420p".
                             return std::string(info.param.format).substr(4);
                         });

// The inverse transform equals an independent replica of the
// integer IDCT sample for sample, on random sparse and dense blocks.
TEST(MjpegTransform, EqualsTheIntegerIdctReplica)
{
    if (const std::string missing = talvo::test::missingPython(); !missing.empty()) GTEST_SKIP() << missing;
    constexpr int kBlocks = 600;
    // The fixed seed gives the same blocks on each run with the same standard library, so a
    // reported block number can be looked up again.
    std::mt19937 rng(112);
    std::uniform_int_distribution<int> level(-1024, 1023);
    std::vector<int16_t> blocks(64 * kBlocks, 0);
    for (int b = 0; b < kBlocks; ++b) {
        int16_t* blk = blocks.data() + 64 * b;
        blk[0] = static_cast<int16_t>(rng() % 2048);  // with the level offset
        // Every fourth block has only its first coefficient, the other even ones get 1 to 6 writes
        // and the odd ones 1 to 63. Writes may hit the same place twice, so the count is an upper
        // limit.
        const int count = b % 4 == 0 ? 0 : 1 + static_cast<int>(rng() % (b % 2 == 0 ? 6 : 63));
        for (int k = 0; k < count; ++k) {
            // The index runs from 1 to 63 and so leaves the first coefficient alone. One write in
            // three uses the full range; the others are scaled down to -64 to 63.
            blk[1 + rng() % 63] = static_cast<int16_t>(k % 3 == 0 ? level(rng) : level(rng) / 16);
        }
    }
    const std::string in = talvo::test::fixtureDir() + "/pm_integer_idct_blocks.bin";
    const std::string out = talvo::test::fixtureDir() + "/pm_integer_idct_samples.bin";
    {
        // The stream is closed at the end of this scope, so all the data is in the file before the
        // script opens it.
        std::ofstream f(in, std::ios::binary);
        for (int16_t v : blocks) {
            // The low byte goes first whatever the host's byte order: -2 is written as FE FF.
            const unsigned char le[2] = {static_cast<unsigned char>(v & 0xFF), static_cast<unsigned char>((v >> 8) & 0xFF)};
            f.write(reinterpret_cast<const char*>(le), 2);
        }
    }
    const auto r = talvo::test::runCommand(talvo::test::python3() + " '" + talvo::test::sourceDir() +
                                           "/play/media/tests/integer_idct_replica.py' '" + in + "' '" + out + "'", true);
    ASSERT_EQ(r.status, 0) << r.output;
    const Bytes expected = readBytes(out);
    // One byte per sample, 38400 in all; a shorter file would make the comparison below read past
    // its end.
    ASSERT_EQ(expected.size(), 64u * kBlocks);
    int mismatches = 0;
    for (int b = 0; b < kBlocks; ++b) {
        unsigned char samples[64];
        Talvo::Play::Mjpeg::TransformBlock(blocks.data() + 64 * b, samples);
        // The counter moves only on a mismatch, so all of them are counted but only the first
        // three blocks are named.
        if (std::memcmp(samples, expected.data() + 64 * b, 64) != 0 && ++mismatches <= 3) {
            ADD_FAILURE() << "block " << b;
        }
    }
    EXPECT_EQ(mismatches, 0);
}

// Direct calls into one decoder with pool frames of the test size.
class MjpegDirect : public MjpegTest {
protected:
    void SetUp() override
    {
        MjpegTest::SetUp();
        pool_.Create(4);
        pool_.Reset(kWidth, kHeight);
        DEC_OPEN_PARAM open{0, 0};
        handle_ = MJPEG_Dec_Open(&open);
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override
    {
        MJPEG_Dec_Close(handle_);
        MjpegTest::TearDown();
    }

    int decode(const Bytes& data)
    {
        DEC_INPUT_PARAM in{};
        in.pRefFrame = takeFrame(pool_);
        in.pData = const_cast<unsigned char*>(data.data());
        in.nLength = static_cast<int32_t>(data.size());
        in.nMode1 = in.nMode2 = 1;
        // Clearing the output first means that a zero nIsUseful after a refusal cannot hide a
        // value left by an earlier call.
        out_ = DEC_OUTPUT_PARAM{};
        return MJPEG_Dec_Decode(handle_, &in, &out_);
    }

    // decode() with the decoder's messages captured.
    int decodeSaying(const Bytes& data, std::string& said)
    {
        int r = 0;
        // Messages are on only around the captured call; the fixture otherwise keeps them off.
        SetDecoderMessages(true);
        said = talvo::test::captureStdout([&] { r = decode(data); });
        SetDecoderMessages(false);
        return r;
    }

    // The offset of the first marker FF m, or the size.
    static size_t find(const Bytes& jpeg, unsigned char m)
    {
        // A plain byte search that does not walk the segments. Inside scan data an FF is followed
        // by 00 or a restart code, so a search for another marker does not stop there.
        for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
            if (jpeg[i] == 0xFF && jpeg[i + 1] == m) {
                return i;
            }
        }
        return jpeg.size();
    }

    // The JPEG without its Huffman-table segments.
    static Bytes withoutHuffmanTables(Bytes jpeg)
    {
        for (size_t at = find(jpeg, 0xC4); at < jpeg.size(); at = find(jpeg, 0xC4)) {
            // The length field counts itself but not the two marker bytes: 00 1F means 31, so 33
            // bytes are erased. The search then starts over, since there may be several such
            // segments.
            const size_t length = 2 + (static_cast<size_t>(jpeg[at + 2]) << 8 | jpeg[at + 3]);
            jpeg.erase(jpeg.begin() + static_cast<ptrdiff_t>(at), jpeg.begin() + static_cast<ptrdiff_t>(at + length));
        }
        return jpeg;
    }

    Bytes firstFrame()
    {
        const std::string path = ffmpegClip("pm_mjpeg_420.mjpeg", "yuvj420p");
        if (path.empty()) {
            return {};
        }
        return splitPackets(path, AV_CODEC_ID_MJPEG).front();
    }

    CRefFramePool pool_;
    void* handle_ = nullptr;
    // Each decode() overwrites this, so a picture needed for a later comparison must be packed
    // first.
    DEC_OUTPUT_PARAM out_{};
};

TEST_F(MjpegDirect, CountsFromTheStartOfImageAndKeepsHuffmanTables)
{
    const Bytes frame = firstFrame();
    if (frame.empty()) {
        GTEST_SKIP() << "ffmpeg with its mjpeg encoder is needed";
    }
    const Bytes bare = withoutHuffmanTables(frame);
    ASSERT_LT(bare.size(), frame.size());
    std::string said;
    // The bare frame has to go first, while the new decoder has no tables yet; the same bytes
    // decode at the end of this test.
    EXPECT_EQ(decodeSaying(bare, said), -1);
    EXPECT_EQ(said, "decode_sos: ac/dc index out of range");
    EXPECT_EQ(out_.nIsUseful, 0);

    // FF 00 looks like the start of a marker but is not the start of an image. The five bytes in
    // front are left out of the expected count.
    Bytes prefixed = {0x00, 0x12, 0xFF, 0x00, 0x34};
    prefixed.insert(prefixed.end(), frame.begin(), frame.end());
    EXPECT_EQ(decode(prefixed), static_cast<int>(frame.size()));
    const Bytes picture = packPicture(out_);
    EXPECT_EQ(out_.nIsUseful, 1);
    EXPECT_EQ(out_.nYWidth, kWidth);
    EXPECT_EQ(out_.nUHeight, kHeight / 2);
    // The tables of the earlier frame serve a frame that has none.
    EXPECT_EQ(decode(bare), static_cast<int>(bare.size()));
    EXPECT_EQ(packPicture(out_), picture);
}

TEST_F(MjpegDirect, RefusedCodingsSayWhy)
{
    struct Case {
        const char* name;
        const char* options;
        const char* message;
    };
    const Case cases[] = {
        {"pm_mjpeg_progressive.jpg", "-progressive", "mjpeg: unsupported coding type (c2)\n"},
        {"pm_mjpeg_grey.jpg", "-grayscale", "Unhandled pixel format 0x11000000\n"},
        {"pm_mjpeg_411.jpg", "-sample 4x1", "Unhandled pixel format 0x41111100\n"},
        // Sequential, one scan per component (non-interleaved).
        {"pm_mjpeg_separate_scans.jpg", "-scans", "decode_sos: 1 components in scan\n"},
    };
    const std::string scans = talvo::test::fixtureDir() + "/pm_mjpeg_separate.scans";
    {
        std::ofstream script(scans);
        // Each line of the script names one component and so makes one scan. "-scans" in the table
        // only stands for this file, whose path is put in below.
        script << "0;\n1;\n2;\n";
    }
    for (const Case& c : cases) {
        const std::string options = std::string(c.options) == "-scans" ? "-scans '" + scans + "'" : c.options;
        const std::string path = cjpegImage(c.name, options);
        if (path.empty()) {
            GTEST_SKIP() << "ffmpeg and cjpeg are needed";
        }
        std::string said;
        EXPECT_EQ(decodeSaying(readBytes(path), said), -1) << c.name;
        // The whole captured text is compared, so an additional message would fail the case too.
        EXPECT_EQ(said, c.message) << c.name;
        EXPECT_EQ(out_.nIsUseful, 0);
    }
}

// Restart intervals (every MCU row, every 16 MCUs) and the "AVID" comment end
// the frame right after its scan; the pictures are ffmpeg's.
TEST_F(MjpegDirect, RestartsAndTheAvidCommentEndAfterTheScan)
{
    const char* const options[] = {"-restart 1 -sample 2x2", "-restart 16B -sample 2x1", "-sample 2x2"};
    // The number becomes part of a file name that cjpegImage reuses, so reordering the options
    // would pick up images made with others.
    int at = 0;
    for (const char* o : options) {
        const std::string name = "pm_mjpeg_restart" + std::to_string(at++) + ".jpg";
        const std::string path = cjpegImage(name, o);
        if (path.empty()) {
            GTEST_SKIP() << "ffmpeg and cjpeg are needed";
        }
        Bytes jpeg = readBytes(path);
        const bool restarts = std::string(o).find("restart") != std::string::npos;
        if (!restarts) {
            // The length of 7 covers its own two bytes and the five of the text. The segment goes
            // in right behind the two-byte start-of-image marker.
            const Bytes avid = {0xFF, 0xFE, 0x00, 0x07, 'A', 'V', 'I', 'D', '\n'};
            jpeg.insert(jpeg.begin() + 2, avid.begin(), avid.end());
        }
        ASSERT_LT(find(jpeg, 0xD9), jpeg.size());
        const Sampling s = std::string(o).find("2x1") != std::string::npos ? Sampling::S422 : Sampling::S420;
        // ffmpeg reads the file on disk, which does not have the comment inserted above in memory.
        const std::vector<Bytes> expected = expectedPictures(path, s, name);
        ASSERT_EQ(expected.size(), 1u);
        // Decoding stops after the scan; the count takes the scan's bytes as
        // the decoder reads them, without the bytes that follow an FF.
        const size_t sos = find(jpeg, 0xDA);
        const size_t eoi = find(jpeg, 0xD9);
        size_t unescaped = 0;
        for (size_t i = sos + 2; i < eoi; ++i) {
            // A byte is left out when the one before it is FF: 12 FF 00 34 counts as three.
            unescaped += jpeg[i - 1] == 0xFF ? 0 : 1;
        }
        // (to its last whole byte: the final restart marker and fill bits may
        // stay unread).
        const int r = decode(jpeg);
        // With the scan marker at 600 and 10000 counted bytes, results from 10598 to 10602 pass.
        EXPECT_LE(r, static_cast<int>(sos + 2 + unescaped)) << o;
        EXPECT_GE(r, static_cast<int>(sos + unescaped) - 2) << o;
        EXPECT_GE(psnr(packPicture(out_), expected[0]), kLeastPsnr) << o;
    }
}

// A cut frame gives the picture as far as it came; every cut stays inside
// the data (the sanitizers watch) and headers that run past it are refused.
TEST_F(MjpegDirect, CutFramesGiveWhatWasDecoded)
{
    const Bytes frame = firstFrame();
    if (frame.empty()) {
        GTEST_SKIP() << "ffmpeg with its mjpeg encoder is needed";
    }
    const size_t scan = find(frame, 0xDA);
    // The step spreads at most about 211 cuts over the frame: 20000 bytes give a step of 95. The
    // first cut keeps only the start-of-image marker.
    for (size_t cut = 2; cut < frame.size(); cut += 1 + frame.size() / 211) {
        const Bytes part(frame.begin(), frame.begin() + static_cast<ptrdiff_t>(cut));
        const int r = decode(part);
        // Up to here the data ends with the scan marker at the latest, so there is no scan to
        // decode. Longer cuts are expected to be used up whole.
        if (cut <= scan + 2) {
            EXPECT_EQ(r, -1) << cut;
        } else {
            EXPECT_EQ(r, static_cast<int>(cut)) << cut;
            EXPECT_EQ(out_.nIsUseful, 1);
        }
    }
}

TEST_F(MjpegDirect, APictureLargerThanTheFrameFails)
{
    const Bytes frame = firstFrame();
    if (frame.empty()) {
        GTEST_SKIP() << "ffmpeg with its mjpeg encoder is needed";
    }
    Bytes tall = frame;
    // Marker, length and precision take five bytes, so the height's high byte is at offset 5. 288
    // is 0x0120 and becomes 0x1020, or 4128 rows, against pool frames of 288.
    const size_t sof = find(tall, 0xC0);
    ASSERT_LT(sof, tall.size());
    tall[sof + 5] = 0x10;  // height 4096 and more
    EXPECT_EQ(decode(tall), -1);
    EXPECT_EQ(out_.nIsUseful, 0);
}

}  // namespace
}  // namespace pmtest
