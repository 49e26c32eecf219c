// Snapshot writers: JPEG judged by djpeg (every snapshot decodes; at quality
// 100 at least 45 dB against a numpy replica of what the file should hold)
// and by a marker scanner; BMP against a numpy replica of the conversion;
// TIFF by tiffinfo and ImageMagick's compare against the BMP.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "play/media/tests/GLFixtures.h"

namespace pmtest {
namespace {

using talvo::test::runCommand;
using talvo::test::TempDir;

// Builds synthetic YUV pictures, runs them through CImageConvert and the encoders beneath it, and
// judges the bytes that come out. JPEG snapshots are taken apart by a marker scanner and decoded
// by djpeg, whose output a numpy script scores against the source planes. BMP rows must equal the
// script's own conversion, and TIFF is compared with the BMP of the same picture. The pictures
// depend only on size and seed, so each run asks the same questions. Tests that need outside
// programs skip when those are missing.
std::string str(const std::vector<uint8_t>& b)
{
    return std::string(b.begin(), b.end());
}

// A packed picture: Y, then U, then V with chroma of (w + 1) / 2 by
// (h + 1) / 2; smooth content with some texture.
std::vector<uint8_t> packedPicture(int w, int h, unsigned seed = 1)
{
    // Rounding up gives an odd last column or row its own chroma sample: 33x17 has 17x9 chroma, so
    // 561 + 2 x 153 = 867 bytes in all.
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    std::vector<uint8_t> p(static_cast<size_t>(w) * h + 2 * static_cast<size_t>(cw) * ch);
    uint32_t x = seed;
    auto noise = [&x]() {
        // Unsigned arithmetic wraps by definition, so a seed gives the same sequence on every
        // platform. Three of the upper bits make noise of 0 to 7.
        x = x * 1103515245u + 12345u;
        return static_cast<int>((x >> 16) & 7);
    };
    for (int r = 0; r < h; ++r) {
        for (int c = 0; c < w; ++c) {
            // The sum peaks at 30 + 149 + 39 + 7 = 225, so the cast to a byte cannot wrap.
            p[static_cast<size_t>(r) * w + c] = static_cast<uint8_t>(30 + (c * 150) / w + (r * 40) / h + noise());
        }
    }
    uint8_t* u = p.data() + static_cast<size_t>(w) * h;
    uint8_t* v = u + static_cast<size_t>(cw) * ch;
    for (int r = 0; r < ch; ++r) {
        for (int c = 0; c < cw; ++c) {
            u[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(70 + (c * 110) / cw);
            v[static_cast<size_t>(r) * cw + c] = static_cast<uint8_t>(180 - (r * 100) / ch);
        }
    }
    return p;
}

// What the picture judges lack, or "".
std::string missingTools()
{
    if (!talvo::test::haveProgram("djpeg")) return "djpeg (libjpeg-turbo-progs) is missing";
    return talvo::test::missingPython("numpy");
}

// This has to be a macro: GTEST_SKIP returns from the function it stands in, which must be the
// test itself.
#define REQUIRE_TOOLS()                                                     \
    if (const std::string missing = missingTools(); !missing.empty()) {    \
        GTEST_SKIP() << missing;                                            \
    }

std::string replicaScript() { return talvo::test::sourceDir() + "/play/media/tests/snapshot_replica.py"; }

std::string replica() { return talvo::test::python3() + " " + replicaScript() + " "; }

// djpeg's decoding of a snapshot, PSNR in dB against the planes (negative
// when djpeg or the replica fails). The planes come from a seed and the
// encoder writes the same snapshot of them on every run: the answer is kept
// by the bytes of both, and numpy is not loaded again for the same question.
double djpegPsnr(const TempDir& dir, const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& planes, int w,
                 int h)
{
    const std::string jpg = dir.file("s.jpg"), packed = dir.file("planes");
    const std::string script = replicaScript();
    talvo::test::writeFile(jpg, str(jpeg));
    talvo::test::writeFile(packed, str(planes));
    // -nosmooth makes djpeg repeat chroma samples instead of blending neighbours, so the replica
    // can rebuild the same picture by plain repetition. The three files are named as inputs so
    // that a changed script also asks the question anew.
    const auto r = talvo::test::judgeOutput("djpeg -nosmooth -dct int -pnm '" + jpg + "' | " + talvo::test::python3() +
                                                " '" + script + "' psnr '" + packed + "' " + std::to_string(w) + " " +
                                                std::to_string(h) + " /dev/stdin",
                                            {jpg, packed, script}, talvo::test::JudgeInputs::MadeAlike);
    // -1 lies below every threshold used here, so a failed decode fails the caller's check.
    return r.status == 0 ? std::atof(r.output.c_str()) : -1;
}

std::vector<uint8_t> encodeJpeg(const std::vector<uint8_t>& in, int w, int h, int yuvType, int quality)
{
    CImageConvert convert;
    // Convert takes a pointer to non-const bytes, hence the cast.
    if (!convert.Convert(const_cast<uint8_t*>(in.data()), static_cast<int>(in.size()), w, h, yuvType,
                         SF_IMAGE_JPEG, quality)) {
        return {};
    }
    // The image is copied out because convert and its buffer end with this function.
    return std::vector<uint8_t>(convert.GetImageBuffer(), convert.GetImageBuffer() + convert.GetImageSize());
}

// The marker segments of a JPEG in order: (marker, offset of its payload);
// restart markers in the entropy-coded data are listed too.
struct Segment {
    uint8_t marker;
    // Offset just past the marker and, where there is one, its two length bytes.
    size_t at;
    // The length as stored, which counts its own two bytes; 0 for markers that carry no length.
    int length;
};

// Walks the file from marker to marker, jumping over header segments by their length and stepping
// byte by byte through entropy-coded data. It reads length bytes without a bounds check, so it
// expects a whole JPEG from the encoder.
std::vector<Segment> scanMarkers(const std::vector<uint8_t>& j)
{
    std::vector<Segment> out;
    size_t i = 0;
    bool inScan = false;
    while (i + 1 < j.size()) {
        if (j[i] != 0xFF) {
            ++i;
            continue;
        }
        const uint8_t m = j[i + 1];
        // Inside a scan, FF 00 is a data byte of value FF and not a marker.
        if (inScan && m == 0x00) {
            i += 2;  // a stuffed 0xFF
            continue;
        }
        // Start, end and restart markers stand alone, so no length follows. A restart leaves
        // inScan set, because more coded data comes after it.
        if (m == 0xD8 || m == 0xD9 || (m >= 0xD0 && m <= 0xD7)) {
            out.push_back({m, i + 2, 0});
            i += 2;
            continue;
        }
        const int length = (j[i + 2] << 8) | j[i + 3];
        out.push_back({m, i + 4, length});
        // Coded data follows the scan header, and from here on stuffed bytes have to be
        // recognised.
        inScan = m == 0xDA;
        i += 2 + static_cast<size_t>(length);
    }
    return out;
}

TEST(Jpeg, SegmentsTablesAndRestartMarkers)
{
    const std::vector<uint8_t> in = packedPicture(352, 288);
    const std::vector<uint8_t> j = encodeJpeg(in, 352, 288, JPEG_YUV_I420, 50);
    ASSERT_FALSE(j.empty());
    const std::vector<Segment> s = scanMarkers(j);
    ASSERT_GE(s.size(), 7u);
    // Start of image, quantisation tables, frame header, restart interval, Huffman tables and scan
    // header, in the order the encoder writes them.
    const uint8_t head[] = {0xD8, 0xDB, 0xC0, 0xDD, 0xC4, 0xDA};
    // Both quantisation tables share one segment: 2 + 2 x 65 = 132, or 0x84. The four Huffman
    // tables do too: 2 + 2 x (17 + 12) + 2 x (17 + 162) = 418, or 0x1A2.
    const int lengths[] = {0, 0x84, 0x11, 0x04, 0x1A2, 0x0C};
    for (size_t k = 0; k < 6; ++k) {
        EXPECT_EQ(s[k].marker, head[k]) << k;
        EXPECT_EQ(s[k].length, lengths[k]) << k;
    }
    // Quality 50: the Annex K tables in zigzag order.
    const uint8_t* dqt = j.data() + s[1].at;
    // Each table takes 65 bytes: an identifier, then 64 entries. So byte 64 ends the luma table,
    // byte 65 is the chroma identifier and byte 66 the first chroma entry.
    EXPECT_EQ(dqt[0], 0);
    const uint8_t lumaZigzagStart[] = {16, 11, 12, 14, 12, 10, 16, 14, 13, 14};
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(dqt[1 + k], lumaZigzagStart[k]) << k;
    }
    EXPECT_EQ(dqt[64], 99);
    EXPECT_EQ(dqt[65], 1);
    EXPECT_EQ(dqt[66], 17);
    // The frame header and the restart interval: 22 MCUs a row.
    const uint8_t* sof = j.data() + s[2].at;
    EXPECT_EQ((sof[1] << 8) | sof[2], 288);
    EXPECT_EQ((sof[3] << 8) | sof[4], 352);
    EXPECT_EQ(sof[5], 3);
    EXPECT_EQ(sof[7], 0x22);
    // An MCU covers 16x16 pixels, and 352 / 16 = 22, so each restart interval is one row of MCUs.
    EXPECT_EQ((j[s[3].at] << 8) | j[s[3].at + 1], 22);
    // 18 MCU rows: 17 restart markers D0..D7, D0..D7, D0; then EOI.
    std::vector<uint8_t> restarts;
    // The first six segments are the headers checked above.
    for (size_t k = 6; k < s.size(); ++k) {
        if (s[k].marker >= 0xD0 && s[k].marker <= 0xD7) {
            restarts.push_back(s[k].marker);
        }
    }
    ASSERT_EQ(restarts.size(), 17u);
    for (size_t k = 0; k < restarts.size(); ++k) {
        EXPECT_EQ(restarts[k], 0xD0 + k % 8) << k;
    }
    EXPECT_EQ(s.back().marker, 0xD9);
    // The end marker has no payload, so its offset equals the file size only when nothing follows
    // it.
    EXPECT_EQ(s.back().at, j.size());

    // Quality 100: all ones. Quality 0 is quality 1.
    const std::vector<uint8_t> best = encodeJpeg(in, 352, 288, JPEG_YUV_I420, 100);
    const std::vector<uint8_t> q0 = encodeJpeg(in, 352, 288, JPEG_YUV_I420, 0);
    const std::vector<uint8_t> q1 = encodeJpeg(in, 352, 288, JPEG_YUV_I420, 1);
    const uint8_t* ones = best.data() + scanMarkers(best)[1].at;
    for (int k = 0; k < 65 * 2; ++k) {
        // Bytes 0 and 65 are the table identifiers, not entries.
        if (k != 0 && k != 65) {
            EXPECT_EQ(ones[k], 1) << k;
        }
    }
    EXPECT_EQ(q0, q1);
    EXPECT_EQ(scanMarkers(q1)[1].length, 0x84);
}

TEST(Jpeg, DjpegDecodesEverySizeAndQuality)
{
    REQUIRE_TOOLS();
    TempDir dir("pm-jpeg");
    // The floor falls with quality, since coarser quantisation loses more of the picture.
    struct {
        int w, h, quality;
        double minPsnr;
    } const cases[] = {
        {1920, 1080, 100, 45}, {322, 242, 100, 45}, {352, 288, 90, 35}, {33, 17, 100, 45}, {640, 360, 30, 28},
    };
    for (const auto& c : cases) {
        const std::vector<uint8_t> in = packedPicture(c.w, c.h, static_cast<unsigned>(c.w));
        const std::vector<uint8_t> j = encodeJpeg(in, c.w, c.h, JPEG_YUV_I420, c.quality);
        ASSERT_FALSE(j.empty()) << c.w << "x" << c.h;
        const double psnr = djpegPsnr(dir, j, in, c.w, c.h);
        EXPECT_GE(psnr, c.minPsnr) << c.w << "x" << c.h << " q" << c.quality;
    }
}

TEST(Jpeg, TinyPicturesAreWrittenAndReadBack)
{
    REQUIRE_TOOLS();
    TempDir dir("pm-jpeg-tiny");
    std::vector<std::pair<int, int>> sizes;
    // Sides 1 to 16 leave the single MCU filled to every degree, and the pairs added below make
    // the two sides differ.
    for (int side = 1; side <= 16; ++side) {
        sizes.emplace_back(side, side);
    }
    sizes.insert(sizes.end(), {{1, 16}, {16, 1}, {3, 7}, {15, 2}});
    for (const auto& [w, h] : sizes) {
        const std::vector<uint8_t> in = packedPicture(w, h, static_cast<unsigned>(w * 31 + h));
        const std::vector<uint8_t> j = encodeJpeg(in, w, h, JPEG_YUV_I420, 100);
        ASSERT_FALSE(j.empty()) << w << "x" << h;
        EXPECT_GE(djpegPsnr(dir, j, in, w, h), 45.0) << w << "x" << h;
    }
}

// The same picture in every input layout decodes to the same image.
TEST(Jpeg, EveryInputLayout)
{
    REQUIRE_TOOLS();
    TempDir dir("pm-jpeg-layouts");
    constexpr int w = 46;  // not a multiple of 4: the wide layouts have padding
    constexpr int h = 30;
    const std::vector<uint8_t> in = packedPicture(w, h);
    const int cw = (w + 1) / 2;
    const int ch = (h + 1) / 2;
    // For width 46 this is 48, while a chroma row has 23 samples. The wide layouts therefore carry
    // two bytes of luma padding a row.
    const int w4 = (w + 3) / 4 * 4;
    auto Y = [&](int x, int y) { return in[static_cast<size_t>(y) * w + x]; };
    auto U = [&](int x, int y) { return in[static_cast<size_t>(w) * h + static_cast<size_t>(y) * cw + x]; };
    auto V = [&](int x, int y) {
        return in[static_cast<size_t>(w) * h + static_cast<size_t>(cw) * ch + static_cast<size_t>(y) * cw + x];
    };
    auto wideLuma = [&](std::vector<uint8_t>& out) {
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w4; ++x) {
                // Padding is 0 while luma is at least 30, so padding taken for picture would show
                // in the comparison.
                out.push_back(x < w ? Y(x, y) : 0);
            }
        }
    };
    std::vector<std::pair<int, std::vector<uint8_t>>> layouts;
    for (int type : {1, 2}) {  // packed 4:2:2 (chroma rows repeated)
        std::vector<uint8_t> b;
        for (int y = 0; y < h; ++y) {
            for (int p = 0; p < cw; ++p) {
                const uint8_t y0 = Y(2 * p, y);
                const uint8_t y1 = 2 * p + 1 < w ? Y(2 * p + 1, y) : y0;
                if (type == 1) {
                    // Type 1 stores chroma first, U Y V Y; type 2 stores luma first, Y U Y V.
                    b.insert(b.end(), {U(p, y / 2), y0, V(p, y / 2), y1});
                } else {
                    b.insert(b.end(), {y0, U(p, y / 2), y1, V(p, y / 2)});
                }
            }
        }
        layouts.emplace_back(type, b);
    }
    for (int type : {4, 5}) {  // planar, chroma rows of W4 bytes
        std::vector<uint8_t> b;
        wideLuma(b);
        for (int plane = 0; plane < 2; ++plane) {
            // Type 5 puts the U plane first and type 4 the V plane: cb is true when both
            // conditions agree.
            const bool cb = (type == 5) == (plane == 0);
            for (int y = 0; y < ch; ++y) {
                for (int x = 0; x < w4; ++x) {
                    b.push_back(x < cw ? (cb ? U(x, y) : V(x, y)) : 0);
                }
            }
        }
        layouts.emplace_back(type, b);
    }
    for (int type : {6, 7}) {  // half-rows side by side
        std::vector<uint8_t> b;
        wideLuma(b);
        for (int y = 0; y < ch; ++y) {
            for (int half = 0; half < 2; ++half) {
                const bool cb = (type == 7) == (half == 0);
                // Each half is 24 bytes, 23 samples and one of padding, so a U half and a V half
                // together fill one 48 byte row.
                for (int x = 0; x < w4 / 2; ++x) {
                    b.push_back(x < cw ? (cb ? U(x, y) : V(x, y)) : 0);
                }
            }
        }
        layouts.emplace_back(type, b);
    }
    {  // 4:4:4, Cr Cb Y x
        std::vector<uint8_t> b;
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                // Every chroma sample is repeated over its 2x2 pixels, so no detail is added to
                // the source. The fourth byte is filler that must not affect the result.
                b.insert(b.end(), {V(x / 2, y / 2), U(x / 2, y / 2), Y(x, y), 0x77});
            }
        }
        layouts.emplace_back(8, b);
    }
    {  // interleaved chroma
        std::vector<uint8_t> b;
        wideLuma(b);
        for (int y = 0; y < ch; ++y) {
            // Type 9 alternates U and V in the 48 byte row: 23 pairs of samples and one pair of
            // padding.
            for (int x = 0; x < w4 / 2; ++x) {
                b.push_back(x < cw ? U(x, y) : 0);
                b.push_back(x < cw ? V(x, y) : 0);
            }
        }
        layouts.emplace_back(9, b);
    }
    for (const auto& [type, bytes] : layouts) {
        // Checks that the buffer built here has exactly the size the encoder expects, which the
        // refusal of one byte less relies on.
        EXPECT_EQ(bytes.size(), JpegInputSize(type, w, h)) << type;
        const std::vector<uint8_t> j = encodeJpeg(bytes, w, h, type, 100);
        ASSERT_FALSE(j.empty()) << type;
        const uint8_t sampling = j[scanMarkers(j)[2].at + 7];
        // The output keeps the chroma density of the input: 2x1 for packed 4:2:2, 1x1 for 4:4:4
        // and 2x2 for the rest.
        EXPECT_EQ(sampling, type <= 2 ? 0x21 : type == 8 ? 0x11 : 0x22) << type;
        EXPECT_GE(djpegPsnr(dir, j, in, w, h), 45.0) << "layout " << type;
        // One byte short is refused.
        CImageConvert convert;
        EXPECT_FALSE(convert.Convert(const_cast<uint8_t*>(bytes.data()), static_cast<int>(bytes.size()) - 1, w, h,
                                     type, SF_IMAGE_JPEG, 100))
            << type;
    }
}

TEST(Jpeg, RefusalsWriteNothing)
{
    const std::vector<uint8_t> in = packedPicture(32, 32);
    // Layouts run from 1 to 9, so these are the values just outside and a negative one.
    for (int type : {0, 10, -1}) {
        CImageConvert convert;
        // Starts true so that the check below proves Convert returned false.
        bool ok = true;
        const std::string out = talvo::test::captureStdout([&] {
            ok = convert.Convert(const_cast<uint8_t*>(in.data()), static_cast<int>(in.size()), 32, 32, type,
                                 SF_IMAGE_JPEG, 80);
        });
        EXPECT_FALSE(ok) << type;
        EXPECT_EQ(convert.GetImageSize(), 0) << type;
        EXPECT_NE(out.find("Illegal YUVtype."), std::string::npos) << type;
    }
    CImageConvert convert;
    // One bad argument at a time: no input, an unknown image type, zero width, and 100 bytes where
    // 32x32 needs 1024 + 2 x 256 = 1536.
    EXPECT_FALSE(convert.Convert(nullptr, 100, 32, 32, 3, SF_IMAGE_JPEG, 80));
    EXPECT_FALSE(convert.Convert(const_cast<uint8_t*>(in.data()), static_cast<int>(in.size()), 32, 32, 3,
                                 static_cast<__SF_IMAGE_TYPE>(4), 80));
    EXPECT_FALSE(convert.Convert(const_cast<uint8_t*>(in.data()), static_cast<int>(in.size()), 0, 32, 3,
                                 SF_IMAGE_JPEG, 80));
    EXPECT_FALSE(convert.Convert(const_cast<uint8_t*>(in.data()), 100, 32, 32, 3, SF_IMAGE_BMP24, 80));

    // The encoder never writes past the room it is given.
    std::vector<uint8_t> small(700, 0xA5);
    // The headers alone take 595 bytes by the segment lengths checked earlier, so 600 leaves too
    // little for the picture. The 100 bytes beyond are filled with 0xA5, and any write past the
    // stated room would change them.
    int size = 600;
    EXPECT_EQ(JpegEncode(small.data(), in.data(), &size, 32, 32, 3, 100), 0);
    EXPECT_EQ(size, 0);
    for (size_t k = 600; k < small.size(); ++k) {
        ASSERT_EQ(small[k], 0xA5) << k;
    }
}

TEST(Jpeg, NoiseAtQualityHundredFitsTheWorstCase)
{
    // Noise costs the most bits; the buffer is sized for the worst case.
    // Small pictures need more than width x height x 4 + 54 bytes.
    for (int side : {1, 8, 16, 33}) {
        std::vector<uint8_t> in(PackedPictureSize(side, side));
        uint32_t x = 7;
        for (auto& b : in) {
            x = x * 1664525u + 1013904223u;
            // The top byte of the generator is used because its low bits repeat with short
            // periods.
            b = static_cast<uint8_t>(x >> 24);
        }
        const std::vector<uint8_t> j = encodeJpeg(in, side, side, 3, 100);
        ASSERT_FALSE(j.empty()) << side;
        EXPECT_LE(j.size(), JpegMaxOutputSize(3, side, side));
        if (side <= 16) {
            // At side 1 that sum is 4 + 54 = 58 bytes, far below what the JPEG headers take by
            // themselves. A buffer sized by the BMP rule would be too small.
            EXPECT_GT(j.size(), static_cast<size_t>(side) * side * 4 + kBmpHeaderSize) << side;
        }
    }
}

class Bmp : public ::testing::TestWithParam<std::tuple<int, int, int>> {};

TEST_P(Bmp, EqualsTheNumpyConversion)
{
    if (const std::string missing = talvo::test::missingPython("numpy"); !missing.empty()) GTEST_SKIP() << missing;
    const auto [w, h, type] = GetParam();
    const std::vector<uint8_t> in = packedPicture(w, h, 5);
    CImageConvert convert;
    ASSERT_TRUE(convert.Convert(const_cast<uint8_t*>(in.data()), static_cast<int>(in.size()), w, h, 3,
                                static_cast<__SF_IMAGE_TYPE>(type), 0));
    const std::vector<uint8_t> bmp(convert.GetImageBuffer(), convert.GetImageBuffer() + convert.GetImageSize());
    // Rows are padded to a multiple of 4: 37 pixels of 3 bytes are 111, stored as 112. At 4 bytes
    // a pixel there is never padding.
    const size_t row = (static_cast<size_t>(w) * (type == 2 ? 4 : 3) + 3) / 4 * 4;
    ASSERT_EQ(bmp.size(), 54 + row * h);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    // Reads n bytes at an offset, lowest first, as BMP stores its numbers.
    auto le = [&bmp](size_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) {
            v |= static_cast<uint32_t>(bmp[at + i]) << (8 * i);
        }
        return v;
    };
    EXPECT_EQ(le(2, 4), bmp.size());
    EXPECT_EQ(le(10, 4), 54u);
    EXPECT_EQ(le(14, 4), 40u);
    EXPECT_EQ(le(18, 4), static_cast<uint32_t>(w));
    // A positive height marks the rows as stored from the bottom up.
    EXPECT_EQ(le(22, 4), static_cast<uint32_t>(h));
    EXPECT_EQ(le(26, 2), 1u);
    EXPECT_EQ(le(28, 2), type == 2 ? 32u : 24u);
    // Compression, image size, resolution and colour counts are all left 0, which the format
    // allows for uncompressed pictures.
    for (size_t k = 30; k < 54; ++k) {
        EXPECT_EQ(bmp[k], 0) << k;
    }
    TempDir dir("pm-bmp");
    talvo::test::writeFile(dir.file("planes"), str(in));
    const auto r = runCommand(replica() + "bmp " + dir.file("planes") + " " + std::to_string(w) + " " +
                                  std::to_string(h) + " " + (type == 2 ? "32" : "24") + " " + dir.file("rows"),
                              true);
    ASSERT_EQ(r.status, 0) << r.output;
    // The comparison sits inside EXPECT_TRUE, so a mismatch prints a truth value and not two
    // binary strings.
    EXPECT_TRUE(str(std::vector<uint8_t>(bmp.begin() + 54, bmp.end())) == talvo::test::readFile(dir.file("rows")));
}

// Width 37 gives padded rows and odd chroma, 64 needs neither, and 1x1 is the smallest picture.
INSTANTIATE_TEST_SUITE_P(Sizes, Bmp,
                         ::testing::Values(std::make_tuple(2, 2, 1), std::make_tuple(64, 48, 1),
                                           std::make_tuple(37, 21, 1), std::make_tuple(64, 48, 2),
                                           std::make_tuple(37, 21, 2), std::make_tuple(1, 1, 1)));

TEST(BmpLayout, TwoByTwoRowsArePaddedAndBottomUp)
{
    // Top row black, bottom row white.
    std::vector<uint8_t> in = {16, 16, 235, 235, 128, 128};
    CImageConvert convert;
    ASSERT_TRUE(convert.Convert(in.data(), 6, 2, 2, 3, SF_IMAGE_BMP24, 0));
    // Two pixels of 3 bytes make 6, padded to 8 for each of the two rows.
    ASSERT_EQ(convert.GetImageSize(), 54 + 2 * 8);
    const uint8_t* px = convert.GetImageBuffer() + 54;
    EXPECT_EQ(px[0], 254);  // the first row in the file is the bottom (white) one
    EXPECT_EQ(px[5], 254);
    EXPECT_EQ(px[6], 0);  // padding
    EXPECT_EQ(px[7], 0);
    EXPECT_EQ(px[8], 0);  // then the black top row
}

TEST(Tiff, TiffinfoAndCompareAgainstTheBmp)
{
    if (!talvo::test::haveProgram("tiffinfo") || !talvo::test::haveProgram("compare")) {
        GTEST_SKIP() << "tiffinfo (libtiff-tools) and compare (imagemagick) are needed";
    }
    // The TIFF encoder lives in a library loaded at run time, so it is loaded before the first
    // conversion; 0 means it loaded.
    ASSERT_EQ(LoadTiffLibrary(), 0) << "libtiffenc.so is built beside the test binary";
    TempDir dir("pm-tiff");
    for (auto [w, h] : {std::pair{64, 48}, std::pair{37, 21}, std::pair{1, 1}}) {
        const std::vector<uint8_t> in = packedPicture(w, h, 9);
        CImageConvert tiff;
        ASSERT_TRUE(tiff.Convert(const_cast<uint8_t*>(in.data()), static_cast<int>(in.size()), w, h, 3,
                                 SF_IMAGE_TIFF, 0));
        talvo::test::writeFile(dir.file("s.tif"), std::string(reinterpret_cast<char*>(tiff.GetImageBuffer()),
                                                                static_cast<size_t>(tiff.GetImageSize())));
        CImageConvert bmp;
        ASSERT_TRUE(bmp.Convert(const_cast<uint8_t*>(in.data()), static_cast<int>(in.size()), w, h, 3,
                                SF_IMAGE_BMP24, 0));
        talvo::test::writeFile(dir.file("s.bmp"), std::string(reinterpret_cast<char*>(bmp.GetImageBuffer()),
                                                                static_cast<size_t>(bmp.GetImageSize())));
        const auto info = runCommand("tiffinfo " + dir.file("s.tif"), true);
        ASSERT_EQ(info.status, 0) << info.output;
        EXPECT_NE(info.output.find("Image Width: " + std::to_string(w) + " Image Length: " + std::to_string(h)),
                  std::string::npos)
            << info.output;
        EXPECT_NE(info.output.find("Bits/Sample: 8"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Photometric Interpretation: RGB color"), std::string::npos) << info.output;
        EXPECT_NE(info.output.find("Samples/Pixel: 3"), std::string::npos) << info.output;
        // compare writes its metric to stderr, which 2>&1 brings into the output, and null:
        // discards the difference image. AE counts differing pixels, so "0" means the two files
        // show the same picture.
        const auto same = runCommand("compare -metric AE " + dir.file("s.tif") + " " + dir.file("s.bmp") + " null: 2>&1");
        EXPECT_EQ(same.output, "0") << w << "x" << h;
    }
    // No room: nothing copied, no size.
    const std::vector<uint8_t> in = packedPicture(16, 16);
    std::vector<uint8_t> out(64);
    int size = 64;
    // A 16x16 picture needs 768 bytes of RGB, far more than 64. The return value is still 1, so a
    // caller has to look at size to learn that nothing was written.
    EXPECT_EQ(TiffEncode(out.data(), &size, in.data(), 16, 16), 1);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(TiffEncode(out.data(), &size, in.data(), 0, 16), 0);
}

TEST(YuvConvert, PacksPaddedPlanesAndKeepsItsBuffer)
{
    TestPicture picture = quadrantPicture(40, 30);
    DEC_OUTPUT_PARAM p = picture.output();
    CYuvConvert pack;
    EXPECT_FALSE(pack.Convert(nullptr));
    ASSERT_TRUE(pack.Convert(&p));
    // 1200 luma bytes and two chroma planes of 300, without the row padding of the source planes.
    EXPECT_EQ(pack.GetSize(), 40 * 30 * 3 / 2);
    EXPECT_EQ(pack.GetWidth(), 40);
    EXPECT_EQ(pack.GetHeight(), 30);
    const std::vector<uint8_t> want = picture.packed();
    EXPECT_EQ(std::vector<uint8_t>(pack.GetData(), pack.GetData() + pack.GetSize()), want);
    unsigned char* first = pack.GetData();
    ASSERT_TRUE(pack.Convert(&p));
    // A second picture of the same size reuses the buffer, so the pointer stays the same while its
    // contents are rewritten.
    EXPECT_EQ(pack.GetData(), first);
    DEC_OUTPUT_PARAM empty = p;
    empty.nYHeight = 0;
    EXPECT_FALSE(pack.Convert(&empty));
}

}  // namespace
}  // namespace pmtest
