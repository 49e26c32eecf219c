// Picture post-processing against an independent numpy replica
// (postprocess_replica.py), and the small cases that pin the formulas.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "fisheye/PostProcess.h"
#include "fisheye/tests/FisheyeTestSupport.h"
#include "tools/testsupport/TestSupport.h"

namespace {

using namespace Talvo::Fisheye;

// A planar YUV 4:2:0 picture with rows padded to the given strides.
struct Picture {
    int w, h;
    int strides[3];
    std::vector<uint8_t> data[3];
    // Holds raw pointers into data. A copied Picture would still have rec pointing at the source's
    // buffers, so the tests build each one in place and pass &rec to the functions.
    POSTPROCESS_Picture rec{};

    // Luma rows get the whole padding and chroma rows half of it: Picture(704, 576, 64) has
    // strides 768, 384 and 384. Every byte, padding included, starts as 0xEE, so an output sample
    // that was never written does not pass for a zero.
    Picture(int width, int height, int padding = 0) : w(width), h(height)
    {
        for (int p = 0; p < 3; ++p) {
            const int pw = p == 0 ? w : w / 2;
            const int ph = p == 0 ? h : h / 2;
            strides[p] = pw + (p == 0 ? padding : padding / 2);
            // The minimum of one row keeps the buffer from being empty when halving the height
            // gives no chroma row at all.
            data[p].assign(static_cast<size_t>(strides[p]) * std::max(ph, 1), 0xEE);
            rec.plane[p] = data[p].data();
            rec.stride[p] = strides[p];
        }
        rec.width = w;
        rec.height = h;
    }
    int pw(int p) const { return p == 0 ? w : w / 2; }
    int ph(int p) const { return p == 0 ? h : h / 2; }
    // Fills the padding as well, so a function that reads past the row width picks up noise
    // instead of a constant. The standard fixes mt19937's sequence, so a seed gives the same
    // picture on each platform.
    void fillRandom(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (auto& plane : data)
            for (auto& b : plane) b = static_cast<uint8_t>(rng());
    }
    // The samples without the row padding.
    std::vector<uint8_t> packed() const
    {
        // Y, U and V follow each other without gaps, which is the layout the replica's files use.
        // 704x576 gives 405504 + 2 * 101376 = 608256 bytes. It reads data and not rec, so it stays
        // right when a test replaces a whole plane vector.
        std::vector<uint8_t> out;
        for (int p = 0; p < 3; ++p)
            for (int y = 0; y < ph(p); ++y)
                out.insert(out.end(), data[p].begin() + y * strides[p], data[p].begin() + y * strides[p] + pw(p));
        return out;
    }
};

// Collects jobs for the replica and runs them in one interpreter.
class Replica {
public:
    // Tests look at this before queueing anything; a non-empty text becomes the reason for
    // skipping.
    std::string skip = talvo::test::missingPython("numpy");

    // Queues a job; its output is results()[returned index].
    size_t add(const std::string& op, int w, int h, const std::vector<uint8_t>& input, const std::string& args = "")
    {
        // The position in jobs_ also names the input and output files, so results() can find each
        // output again by counting.
        const size_t n = jobs_.size();
        const std::string in = dir_.file("in" + std::to_string(n) + ".yuv");
        FILE* f = std::fopen(in.c_str(), "wb");
        std::fwrite(input.data(), 1, input.size(), f);
        std::fclose(f);
        // One line per job: operation, width, height, input path, output path, then the
        // operation's own arguments, as in "lum 38 22 <in> <out> 256 -10".
        jobs_.push_back(op + " " + std::to_string(w) + " " + std::to_string(h) + " " + in + " " +
                        dir_.file("out" + std::to_string(n) + ".yuv") + " " + args);
        return n;
    }
    // Returns the outputs in queue order. The queue is not emptied, so a second call would run the
    // same jobs again.
    std::vector<std::vector<uint8_t>> results()
    {
        const std::string list = dir_.file("jobs.txt");
        FILE* f = std::fopen(list.c_str(), "w");
        for (const auto& j : jobs_) std::fprintf(f, "%s\n", j.c_str());
        std::fclose(f);
        auto r = talvo::test::runCommand(talvo::test::python3() + " " +
                                         fisheye_test::scriptPath("postprocess_replica.py") + " " + list, true);
        // An EXPECT, since gtest's ASSERT macros return without a value and cannot be used in a
        // function that returns one. After a failed run the outputs are still read, and the
        // comparisons in the test report their own failures.
        EXPECT_EQ(r.status, 0) << r.output;
        std::vector<std::vector<uint8_t>> out;
        for (size_t n = 0; n < jobs_.size(); ++n) {
            const std::string bytes = talvo::test::readFile(dir_.file("out" + std::to_string(n) + ".yuv"));
            // Turns the file's chars into uint8_t so that they compare directly with packed().
            out.emplace_back(bytes.begin(), bytes.end());
        }
        return out;
    }
    // Drops whatever was queued and starts numbering at 0 again, so indices handed out by earlier
    // add() calls no longer apply.
    std::vector<uint8_t> run(const std::string& op, int w, int h, const std::vector<uint8_t>& input,
                             const std::string& args = "")
    {
        jobs_.clear();
        add(op, w, h, input, args);
        return results()[0];
    }

private:
    talvo::test::TempDir dir_{"postprocess-replica"};
    std::vector<std::string> jobs_;
};

// The upper and lower halves of a picture as two field records.
void SplitFields(Picture& pic, POSTPROCESS_Picture& top, POSTPROCESS_Picture& bottom)
{
    // Both records keep the picture's strides and point into its buffers; nothing is copied, so
    // pic must outlive them.
    top = pic.rec;
    top.height = pic.h / 2;
    bottom = top;
    // Each plane is halved by its own row count. For 704x576 with padding 64 the lower luma half
    // starts at 768 * 288 = 221184 and each lower chroma half at 384 * 144 = 55296.
    for (int p = 0; p < 3; ++p)
        bottom.plane[p] = pic.rec.plane[p] + static_cast<ptrdiff_t>(pic.strides[p]) * (pic.ph(p) / 2);
}

TEST(PostProcess, DeinterlaceOfInterlacedD1MatchesReplica)
{
    Replica replica;
    if (!replica.skip.empty()) GTEST_SKIP() << replica.skip;
    // Input and output get different padding (luma strides 768 and 736), so mixing up the two
    // strides would change the result.
    Picture in(704, 576, 64);
    in.fillRandom(1);
    POSTPROCESS_Picture top{}, bottom{};
    SplitFields(in, top, bottom);
    Picture out(704, 576, 32);
    ASSERT_EQ(POSTPROCESS_deInterlace(&top, &bottom, &out.rec, nullptr, kDeinterlaceFullFilter, 0, 0), 0);
    // The replica receives the picture with its fields still stacked, upper half first in each
    // plane, just as SplitFields cut it.
    EXPECT_EQ(out.packed(), replica.run("deinterlace", 704, 576, in.packed()));
}

TEST(PostProcess, DeinterlaceFiltersOnlyFromSevenRowsOn)
{
    // Fields of three and four rows, on either side of the limit. The random samples make a
    // filtered row differ from the plain weave.
    for (int rows : {6, 8}) {
        Picture in(16, rows);
        in.fillRandom(rows);
        POSTPROCESS_Picture top{}, bottom{};
        SplitFields(in, top, bottom);
        // No padding here, so y * 16 below is the start of luma row y. The same fields are woven
        // once without flags and once with the full filter, and the rows that differ are the
        // filtered ones.
        Picture woven(16, rows), filtered(16, rows);
        ASSERT_EQ(POSTPROCESS_deInterlace(&top, &bottom, &woven.rec, nullptr, 0, 0, 0), 0);
        ASSERT_EQ(POSTPROCESS_deInterlace(&top, &bottom, &filtered.rec, nullptr, kDeinterlaceFullFilter, 0, 0), 0);
        for (int y = 0; y < rows; ++y) {
            const bool same = std::equal(woven.data[0].begin() + y * 16, woven.data[0].begin() + y * 16 + 16,
                                         filtered.data[0].begin() + y * 16);
            // Six rows: nothing filtered; eight rows: row 3 alone.
            EXPECT_EQ(same, !(rows == 8 && y == 3)) << rows << " rows, row " << y;
        }
        EXPECT_EQ(woven.data[0][16], in.data[0][(rows / 2) * 16]) << "row 1 is the bottom field's row 0";
    }
    // A zeroed record has null planes and must be refused with the same code as a null record.
    POSTPROCESS_Picture none{};
    Picture out(16, 8);
    EXPECT_EQ(POSTPROCESS_deInterlace(&none, &out.rec, &out.rec, nullptr, 4, 0, 0), -1);
    EXPECT_EQ(POSTPROCESS_deInterlace(nullptr, &out.rec, &out.rec, nullptr, 4, 0, 0), -1);
}

TEST(PostProcess, ColourAdjustmentsMatchReplica)
{
    Replica replica;
    if (!replica.skip.empty()) GTEST_SKIP() << replica.skip;
    struct Case {
        const char* op;
        int a, b;
    } cases[] = {{"lum", 256, -10}, {"lum", 64, 0}, {"lum", 128, 0}, {"lum", 300, 40},
                 {"huesat", 0, 64}, {"huesat", 90, 64}, {"huesat", -180, 100}, {"huesat", 37, 20}};
    // Runs parallel to cases and to the replica's job numbers: each pass of the loop adds one
    // entry to both, so one index serves all three below.
    std::vector<std::vector<uint8_t>> ours;
    for (const Case& c : cases) {
        // A length that is not a multiple of 8 or 16.
        Picture in(38, 22);
        in.fillRandom(7);
        Picture out(38, 22);
        // The luma adjustment works on one run of 38 * 22 = 836 samples, which leaves 4 over after
        // blocks of 8 or 16. The planes an operation does not touch are copied from the input,
        // because whole pictures are compared.
        if (std::string(c.op) == "lum") {
            POSTPROCESS_adjust_lum(in.data[0].data(), out.data[0].data(), 38 * 22, c.a, c.b);
            out.data[1] = in.data[1];
            out.data[2] = in.data[2];
        } else {
            // Hue and saturation work on both chroma planes together, here 19x11 samples, so the
            // odd row width is covered too.
            out.data[0] = in.data[0];
            POSTPROCESS_adjust_hueSat(in.data[1].data(), in.data[2].data(), out.data[1].data(), out.data[2].data(),
                                      in.strides[1], in.pw(1), in.ph(1), c.a, c.b);
        }
        replica.add(c.op, 38, 22, in.packed(), std::to_string(c.a) + " " + std::to_string(c.b));
        ours.push_back(out.packed());
    }
    const auto expected = replica.results();
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], expected[i]) << cases[i].op << " " << cases[i].a << " " << cases[i].b;
}

TEST(PostProcess, FormulasAtTheirEdges)
{
    const uint8_t samples[3] = {200, 1, 7};
    uint8_t out[3] = {0, 0, 0};
    // The result is held at 255, the top of the byte range, instead of wrapping round.
    POSTPROCESS_adjust_lum(samples, out, 1, 256, -10);
    EXPECT_EQ(out[0], 255);
    POSTPROCESS_adjust_lum(samples + 1, out + 1, 1, 64, 0);
    EXPECT_EQ(out[1], 1);
    EXPECT_EQ(out[2], 0) << "a length of 1 writes one sample only";

    // The values fit an index of hue + 180 with an amplitude of 127: entry 270 is the sine of 90
    // degrees, and entries 0 and 360 are the cosines of -180 and 180 degrees.
    EXPECT_EQ(HueSinTable()[270], 127);
    EXPECT_EQ(HueCosTable()[0], -127);
    EXPECT_EQ(HueCosTable()[360], -127);
    // A hue beyond the table's range acts as its end.
    uint8_t u[2] = {10, 240}, v[2] = {60, 90}, u1[2], v1[2], u2[2], v2[2];
    POSTPROCESS_adjust_hueSat(u, v, u1, v1, 2, 2, 1, 500, 64);
    POSTPROCESS_adjust_hueSat(u, v, u2, v2, 2, 2, 1, 180, 64);
    EXPECT_EQ(0, std::memcmp(u1, u2, 2));
    EXPECT_EQ(0, std::memcmp(v1, v2, 2));

    // The stretch works in place. It pushes dark samples down (25 to 16) and bright ones up (232
    // to 241), while both ends of the range stay where they are.
    uint8_t luma[4] = {25, 0, 255, 232};
    EXPECT_EQ(POSTPROCESS_lumaStretch(luma, nullptr, 4, 1, 4), 0);
    EXPECT_EQ(luma[0], 16);
    EXPECT_EQ(luma[1], 0);
    EXPECT_EQ(luma[2], 255);
    EXPECT_EQ(luma[3], 241);
    EXPECT_EQ(POSTPROCESS_lumaStretch(nullptr, nullptr, 4, 1, 4), -1);
    EXPECT_EQ(POSTPROCESS_lumaStretch(luma, nullptr, 0, 1, 4), -1);
    // The curve must never fall, or a brighter sample could come out darker than a dimmer one.
    for (int i = 1; i < 256; ++i) EXPECT_LE(LumaStretchCurve()[i - 1], LumaStretchCurve()[i]);
}

TEST(PostProcess, RotationMatchesNumpyOnAnySize)
{
    Replica replica;
    if (!replica.skip.empty()) GTEST_SKIP() << replica.skip;
    // Besides sizes in whole blocks there are some that leave remainders in both directions; 6x10
    // has chroma planes of only 3x5.
    const int sizes[][2] = {{16, 8}, {64, 48}, {38, 22}, {30, 44}, {6, 10}};
    std::vector<std::vector<uint8_t>> ours;
    std::vector<std::string> names;
    for (auto [w, h] : sizes) {
        for (int type : {kRotate90, kRotate180, kRotate270}) {
            Picture in(w, h, 8);
            in.fillRandom(w * 100 + h + type);
            // Quarter turns exchange width and height, so a 16x8 source needs an 8x16 destination;
            // a half turn keeps the size.
            const bool swap = type != kRotate180;
            // The destination has no padding, which POSTPROCESS_rotate requires, while the source
            // above may have it.
            Picture out(swap ? h : w, swap ? w : h);
            ASSERT_EQ(POSTPROCESS_rotate(&in.rec, &out.rec, type), 0);
            replica.add("rotate", w, h, in.packed(), std::to_string(type));
            ours.push_back(out.packed());
            names.push_back(std::to_string(w) + "x" + std::to_string(h) + " type " + std::to_string(type));
        }
    }
    const auto expected = replica.results();
    for (size_t i = 0; i < ours.size(); ++i) EXPECT_EQ(ours[i], expected[i]) << names[i];
}

TEST(PostProcess, RotationRefusals)
{
    Picture in(16, 8), out(8, 16), same(16, 8);
    // The destination would suit a quarter turn, so it is the unknown type alone that gives -3.
    EXPECT_EQ(POSTPROCESS_rotate(&in.rec, &out.rec, 3), -3);
    // Wrong destination shapes: a quarter turn into 16x8, then a half turn into 8x16.
    EXPECT_EQ(POSTPROCESS_rotate(&in.rec, &same.rec, kRotate90), -2);
    EXPECT_EQ(POSTPROCESS_rotate(&in.rec, &out.rec, kRotate180), -2);
    // Rotating a picture onto itself is refused even though the sizes match.
    EXPECT_EQ(POSTPROCESS_rotate(&in.rec, &in.rec, kRotate180), -1);
    EXPECT_EQ(POSTPROCESS_rotate(nullptr, &out.rec, kRotate90), -1);
    Picture padded(8, 16, 8);
    EXPECT_EQ(POSTPROCESS_rotate(&in.rec, &padded.rec, kRotate90), -2) << "destination rows must be packed";
    // Comes last because it spoils out for further use. One missing plane is enough for a refusal.
    out.rec.plane[2] = nullptr;
    EXPECT_EQ(POSTPROCESS_rotate(&in.rec, &out.rec, kRotate90), -1);
}

}  // namespace
