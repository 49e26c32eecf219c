// The general resampler: bilinear luma, the chroma rule, the fill colour and
// reads that stay inside the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fisheye/CoordinateMap.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Picture;

namespace {

// Resamples in through the entries (one output row of n entries, or rows x
// cols) and returns the output picture.
struct Resampled {
    Picture out;
    Resampled(Picture& in, std::vector<FISHEYE_Point2D> entries, int32_t cols, int32_t rows)
        : out(cols, rows)
    {
        CoordinateMap map{static_cast<int16_t>(cols), static_cast<int16_t>(rows), entries.data()};
        EXPECT_EQ(ALG_DeWarpGeneral(&map, &in.img, &out.img), 0);
    }
};

FISHEYE_Point2D at(int32_t x8, int32_t y8) { return {static_cast<int16_t>(x8), static_cast<int16_t>(y8)}; }

}  // namespace

TEST(FisheyeResample, LumaBilinearCases)
{
    Picture in(16, 8);
    in.fillPattern();
    in.at(0, 3, 2) = 0;
    in.at(0, 4, 2) = 255;
    in.at(0, 3, 3) = 0;
    in.at(0, 4, 3) = 255;
    for (int x = 8; x < 10; ++x)
        for (int y = 4; y < 6; ++y) in.at(0, x, y) = 255;
    Resampled r(in, {at(5 * 8, 1 * 8), at(3 * 8 + 4, 2 * 8), at(8 * 8 + 3, 4 * 8 + 5), at(6 * 8, 6 * 8)}, 4, 1);
    EXPECT_EQ(r.out.at(0, 0, 0), in.at(0, 5, 1));  // zero fractions copy the sample
    EXPECT_EQ(r.out.at(0, 1, 0), 127);             // 0 and 255 halfway: truncation, not 128
    EXPECT_EQ(r.out.at(0, 2, 0), 255);             // four neighbours of 255: no overflow
    EXPECT_EQ(r.out.at(0, 3, 0), in.at(0, 6, 6));
}

TEST(FisheyeResample, ChromaFollowsTheLumaFractionAndRowParity)
{
    Picture in(16, 16);
    in.fillPattern();
    // Entry at luma row 4 (even): the lower chroma row is ignored whatever fy.
    // Entry at luma row 5 (odd) with fy 0: the upper row's interpolation.
    // Entry at luma row 5 with fy 4: halfway to the lower row.
    const std::vector<FISHEYE_Point2D> entries = {at(6 * 8 + 3, 4 * 8 + 6), at(0, 0), at(6 * 8 + 3, 5 * 8),
                                                  at(0, 0), at(6 * 8 + 3, 5 * 8 + 4), at(0, 0)};
    // Chroma comes from the entries of even rows and columns: 3 columns of 2
    // entries each, 2 rows (the second row is the odd one).
    std::vector<FISHEYE_Point2D> map(12, at(8, 8));
    map[0] = entries[0];
    map[2] = entries[2];
    map[4] = entries[4];
    Resampled r(in, map, 6, 2);
    for (int plane = 1; plane < 3; ++plane) {
        auto C = [&](int x, int y) { return int32_t{in.at(plane, x, y)}; };
        // cx = 6 >> 1 = 3, fx = 3.
        auto expect = [&](int32_t upper, int32_t lower, int32_t fy) {
            const int32_t a = 8 * C(3, upper) + fy * (C(3, lower) - C(3, upper));
            const int32_t b = 8 * C(4, upper) + fy * (C(4, lower) - C(4, upper));
            return ((8 - 3) * a + 3 * b) >> 6;
        };
        EXPECT_EQ(r.out.at(plane, 0, 0), expect(2, 2, 6)) << plane;
        EXPECT_EQ(r.out.at(plane, 1, 0), expect(2, 3, 0)) << plane;
        EXPECT_EQ(r.out.at(plane, 2, 0), expect(2, 3, 4)) << plane;
    }
}

TEST(FisheyeResample, EntriesWithoutSourceGiveTheFillColour)
{
    Picture in(8, 8);
    in.fillPattern();
    Resampled r(in, std::vector<FISHEYE_Point2D>(16, at(0, 0)), 4, 4);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(r.out.at(0, x, y), 4);
    for (int plane = 1; plane < 3; ++plane)
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 2; ++x) EXPECT_EQ(r.out.at(plane, x, y), 128);
}

TEST(FisheyeResample, ReadsStayInsideThePicture)
{
    // Entries on the last column and row, past them and negative: the planes
    // are exact allocations, so any read beyond them trips the sanitizer.
    for (int32_t W : {16, 15}) {
        const int32_t H = W;
        Picture in(W, H);
        in.fillPattern();
        const int32_t last = 8 * (W - 1);
        Resampled r(in, {at(last, last), at(last + 7, 3), at(3, last + 7), at(8 * W + 20, 8 * H + 20), at(-40, -9),
                         at(8 * (W - 2) + 7, 8 * (H - 2) + 7)},
                    6, 1);
        // Held to column and row W - 2 with fraction 7/8: (1, 7, 7, 49) / 64.
        auto Y = [&](int x, int y) { return int32_t{in.at(0, x, y)}; };
        const int32_t corner = (Y(W - 2, H - 2) + 7 * Y(W - 1, H - 2) + 7 * Y(W - 2, H - 1) + 49 * Y(W - 1, H - 1)) >> 6;
        EXPECT_EQ(r.out.at(0, 0, 0), corner);
        EXPECT_EQ(r.out.at(0, 3, 0), corner);  // far past the corner: held to it
        EXPECT_EQ(r.out.at(0, 5, 0), corner);
        EXPECT_EQ(r.out.at(0, 4, 0), Y(0, 0));  // negative: held to the first sample
    }
}

TEST(FisheyeResample, OddOutputSize)
{
    Picture in(16, 16);
    in.fillPattern();
    // 5 x 3 output: the last column is served alone and the last chroma row
    // comes from luma row 2.
    std::vector<FISHEYE_Point2D> map;
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) map.push_back(at(8 * (x + 1), 8 * (2 * y + 1)));
    Resampled r(in, map, 5, 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(r.out.at(0, x, y), in.at(0, x + 1, 2 * y + 1));
    // Luma row 4 (even) and column 2x+1 give chroma (x / 2 ..): upper row 2.
    for (int plane = 1; plane < 3; ++plane) {
        ASSERT_EQ(r.out.img.height[plane], 2);
        EXPECT_EQ(r.out.at(plane, 2, 1), in.at(plane, 2, 2)) << plane;
    }
}

// Every luma point against the bilinear sum written out, over random maps
// with points outside the picture and without source, output widths that
// are and are not multiples of four, and padded strides.
TEST(FisheyeResample, LumaMatchesTheBilinearSumEverywhere)
{
    struct Case {
        int32_t inW, inH, outW, outH, strideExtra;
    };
    const Case cases[] = {{64, 48, 37, 9, 0}, {33, 17, 40, 6, 5}, {2, 2, 7, 3, 0}, {200, 120, 129, 5, 3}};
    uint32_t seed = 12345;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : cases) {
        Picture in(c.inW, c.inH, c.strideExtra, c.strideExtra);
        in.fillPattern();
        for (int32_t y = 0; y < c.inH; ++y)
            for (int32_t x = 0; x < c.inW; ++x) in.at(0, x, y) = static_cast<uint8_t>(next());
        std::vector<FISHEYE_Point2D> map;
        for (int32_t i = 0; i < c.outW * c.outH; ++i) {
            const uint32_t kind = next() % 10;
            if (kind == 0) {
                map.push_back(at(0, 0));  // no source
            } else {
                // Mostly inside, some past either edge.
                const int32_t x8 = static_cast<int32_t>(next() % static_cast<uint32_t>(8 * c.inW + 40)) - 20;
                const int32_t y8 = static_cast<int32_t>(next() % static_cast<uint32_t>(8 * c.inH + 40)) - 20;
                map.push_back(at(x8, y8));
            }
        }
        Resampled r(in, map, c.outW, c.outH);
        const int32_t maxX = 8 * (c.inW - 2) + 7, maxY = 8 * (c.inH - 2) + 7;
        for (int32_t y = 0; y < c.outH; ++y)
            for (int32_t x = 0; x < c.outW; ++x) {
                const FISHEYE_Point2D e = map[static_cast<size_t>(y * c.outW + x)];
                int expected = 4;
                if (!(e.x == 0 && e.y == 0)) {
                    const int32_t px = std::clamp<int32_t>(e.x, 0, maxX), py = std::clamp<int32_t>(e.y, 0, maxY);
                    const int32_t fx = px & 7, fy = py & 7, ix = px >> 3, iy = py >> 3;
                    expected = (in.at(0, ix, iy) * (8 - fx) * (8 - fy) + in.at(0, ix + 1, iy) * fx * (8 - fy) +
                                in.at(0, ix, iy + 1) * (8 - fx) * fy + in.at(0, ix + 1, iy + 1) * fx * fy) >>
                               6;
                }
                ASSERT_EQ(r.out.at(0, x, y), expected) << c.inW << "x" << c.inH << " at " << x << "," << y;
            }
    }
}

// Every chroma point against the chroma rule written out (the entry at the
// even luma point, its chroma neighbours held to the plane, the lower row
// only for odd luma rows), over random maps as above.
TEST(FisheyeResample, ChromaMatchesTheRuleEverywhere)
{
    struct Case {
        int32_t inW, inH, outW, outH;
    };
    const Case cases[] = {{64, 48, 38, 10}, {33, 17, 41, 7}, {2, 2, 16, 4}, {200, 120, 130, 6}};
    uint32_t seed = 777;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (const Case& c : cases) {
        Picture in(c.inW, c.inH);
        for (int plane = 0; plane < 3; ++plane)
            for (int32_t y = 0; y < in.img.height[plane]; ++y)
                for (int32_t x = 0; x < in.img.width[plane]; ++x) in.at(plane, x, y) = static_cast<uint8_t>(next());
        std::vector<FISHEYE_Point2D> map;
        for (int32_t i = 0; i < c.outW * c.outH; ++i) {
            if (next() % 10 == 0) {
                map.push_back(at(0, 0));
                continue;
            }
            const int32_t x8 = static_cast<int32_t>(next() % static_cast<uint32_t>(8 * c.inW + 40)) - 20;
            const int32_t y8 = static_cast<int32_t>(next() % static_cast<uint32_t>(8 * c.inH + 40)) - 20;
            map.push_back(at(x8, y8));
        }
        Resampled r(in, map, c.outW, c.outH);
        const int32_t maxX = 8 * (c.inW - 2) + 7, maxY = 8 * (c.inH - 2) + 7;
        for (int plane = 1; plane < 3; ++plane) {
            const int32_t lastColumn = in.img.width[plane] - 1, lastRow = in.img.height[plane] - 1;
            for (int32_t y = 0; y < c.outH; y += 2)
                for (int32_t x = 0; x < c.outW; x += 2) {
                    const FISHEYE_Point2D e = map[static_cast<size_t>(y * c.outW + x)];
                    int expected = 128;
                    if (!(e.x == 0 && e.y == 0)) {
                        const int32_t px = std::clamp<int32_t>(e.x, 0, maxX), py = std::clamp<int32_t>(e.y, 0, maxY);
                        const int32_t fx = px & 7, fy = py & 7, xi = px >> 3, yi = py >> 3;
                        const int32_t cx = std::min(xi >> 1, lastColumn), cx1 = std::min(cx + 1, lastColumn);
                        const int32_t cy = std::min(yi >> 1, lastRow);
                        const int32_t cy2 = (yi & 1) ? std::min(cy + 1, lastRow) : cy;
                        const int a = 8 * in.at(plane, cx, cy) + fy * (in.at(plane, cx, cy2) - in.at(plane, cx, cy));
                        const int b = 8 * in.at(plane, cx1, cy) + fy * (in.at(plane, cx1, cy2) - in.at(plane, cx1, cy));
                        expected = ((8 - fx) * a + fx * b) >> 6;
                    }
                    ASSERT_EQ(r.out.at(plane, x / 2, y / 2), expected)
                        << "plane " << plane << " " << c.inW << "x" << c.inH << " at " << x << "," << y;
                }
        }
    }
}
