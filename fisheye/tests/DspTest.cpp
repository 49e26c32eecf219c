// The DSP variant: block rewrites and tiling, its dewarp of packed YUYV
// pictures against the general path, and the bookkeeping of its rectangles.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fisheye/Dsp.h"
#include "fisheye/MapMath.h"
#include "fisheye/ShowModes.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Configured;

namespace {

struct BlockCase {
    ParaInstance h{};
    BlockCase(uint8_t lines, uint8_t pixels)
    {
        h.blockMaxLines = lines;
        h.blockMaxPixels = pixels;
    }
};

// The packed YUYV form of a planar 4:2:0 picture: each chroma row serves two
// lines.
std::vector<uint8_t> packed(const fisheye_test::Picture& p)
{
    const int32_t W = p.img.width[0], H = p.img.height[0];
    std::vector<uint8_t> out(static_cast<size_t>(2 * W * H));
    for (int32_t y = 0; y < H; ++y) {
        for (int32_t x = 0; x < W; ++x) {
            const int plane = (x & 1) == 0 ? 1 : 2;
            const uint8_t* chroma = p.img.plane[plane] + (y >> 1) * p.img.stride[plane];
            out[static_cast<size_t>(2 * (y * W + x))] = p.img.plane[0][y * p.img.stride[0] + x];
            out[static_cast<size_t>(2 * (y * W + x) + 1)] = chroma[x >> 1];
        }
    }
    return out;
}

}  // namespace

TEST(FisheyeDspBlocks, RewriteRelativeToTheSourceRectangle)
{
    BlockCase b(130, 136);
    FISHEYE_Point2D one[4] = {{80, 160}, {87, 167}, {83, 161}, {81, 166}};  // pixel (10, 20)
    MapSLiRect r{};
    ASSERT_EQ(RemapC(one, &r, &b.h, 2, 2, 2, 640, 480), 0);
    EXPECT_EQ(r.x, 10);
    EXPECT_EQ(r.startLine, 20);
    EXPECT_EQ(r.width, 5);
    EXPECT_EQ(r.lines, 2);
    EXPECT_EQ(one[0].x, 0);
    EXPECT_EQ(one[0].y, 8);
    EXPECT_EQ(one[1].x, 7);
    EXPECT_EQ(one[1].y, 15);

    // An odd smallest column starts the rectangle one column earlier.
    FISHEYE_Point2D odd[2] = {{7 * 8 + 3, 40}, {9 * 8, 48}};
    ASSERT_EQ(RemapC(odd, &r, &b.h, 1, 2, 2, 640, 480), 0);
    EXPECT_EQ(r.x, 6);
    EXPECT_EQ(odd[0].x, 8 + 3);

    // The last column that keeps its source, and the first that does not.
    const int32_t W = 100, H = 80;
    FISHEYE_Point2D edge[2] = {{static_cast<int16_t>(8 * (W - 2)), 80}, {static_cast<int16_t>(8 * (W - 2) + 1), 80}};
    ASSERT_EQ(RemapC(edge, &r, &b.h, 1, 2, 2, W, H), 0);
    EXPECT_FALSE(edge[0].x == 0 && edge[0].y == 0);
    EXPECT_TRUE(edge[1].x == 0 && edge[1].y == 0);

    // Entries without a source need no source pixels; a rectangle too large
    // is refused and leaves the entries as they were.
    FISHEYE_Point2D rim[2] = {{0, 0}, {700, 500}};
    ASSERT_EQ(RemapC(rim, &r, &b.h, 1, 2, 2, W, H), 0);
    EXPECT_EQ(r.x, 86);
    EXPECT_EQ(r.startLine, 62);
    FISHEYE_Point2D wide[2] = {{8, 8}, {700, 500}};
    ASSERT_EQ(RemapC(wide, &r, &b.h, 1, 2, 2, W, H), 0);
    EXPECT_EQ(r.x, 0);
    EXPECT_EQ(r.startLine, 1);
    EXPECT_EQ(r.width, 87 + 5);
    EXPECT_EQ(r.lines, 62 - 1 + 2);
    BlockCase narrow(130, 80);
    FISHEYE_Point2D again[2] = {{8, 8}, {700, 500}};
    EXPECT_EQ(RemapC(again, &r, &narrow.h, 1, 2, 2, W, H), -1);
    EXPECT_EQ(again[1].x, 700);
    EXPECT_EQ(r.width, 92);
}

TEST(FisheyeDspBlocks, TilingOfARegion)
{
    // A region 100 entries wide in blocks of 64: two across, the second 36
    // wide.
    Configured h(640, 480, kMountCeiling, 21, 640, 480, 4);
    ASSERT_EQ(h.result, 0);
    h->blockLog2Width = h->blockLog2Height = 6;
    const int32_t pitch = h->map.width;
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x) h->map.points[y * pitch + x] = {static_cast<int16_t>(8 * (x + 100)), 80};
    ASSERT_EQ(blocksOf(h.get(), 100, 10), 2);
    ASSERT_EQ(DMA_block_calc_start_line_numC(h.get(), h->map.points, h->rects, 100, 10), 0);
    EXPECT_EQ(h->rects[0].x, 100);
    EXPECT_EQ(h->rects[0].width, 63 + 5);
    EXPECT_EQ(h->rects[1].x, 164);
    EXPECT_EQ(h->rects[1].width, 35 + 5);
    // The copy through working memory ends the same way.
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 100; ++x) h->map.points[y * pitch + x] = {static_cast<int16_t>(8 * (x + 100)), 80};
    const MapSLiRect first = h->rects[1];
    h->rects[1] = {};
    ASSERT_EQ(DMA_block_calc_start_line_num(h.get(), h->map.points, h->rects, 100, 10), 0);
    EXPECT_EQ(h->rects[1].x, first.x);
    EXPECT_EQ(h->map.points[99].x, 8 * 35);
}

TEST(FisheyeDspDewarp, MatchesTheGeneralPath)
{
    struct Case {
        int32_t mount, showMode;
        const char* what;
    };
    // Panorama blocks whose source rectangle is too large keep absolute
    // entries; region views with such blocks fail the pass (the built-in
    // block sizes suit larger pictures than this one in the 2 x 2 and 3 x 3
    // layouts with an overview).
    const Case cases[] = {
        {kMountCeiling, 21, "four regions, strips"},
        {kMountFloor, 21, "four regions, blocks"},
        {kMountCeiling, 4, "region over a panorama, strips"},
        {kMountCeiling, 5, "double panorama, blocks"},
        {kMountCeiling, 2, "overview alone, strips"},
        {kMountWall, 8, "wall panorama and three regions, strips"},
    };
    const int32_t W = 640, H = 480;
    fisheye_test::Picture in(W, H);
    in.fillPattern();
    const std::vector<uint8_t> yuyv = packed(in);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Configured general(W, H, c.mount, c.showMode, W, H);
        Configured dsp(W, H, c.mount, c.showMode, W, H, 4);
        ASSERT_EQ(general.result, 0);
        ASSERT_EQ(dsp.result, 0);
        auto compare = [&](const char* when) {
            SCOPED_TRACE(when);
            fisheye_test::OutputBuffer expected(W, H);
            ASSERT_EQ(Fisheye_DeWarp(general.h.get(), &in.img, &expected.img, nullptr), 0);

            FISHEYE_Img packedIn = in.img;
            packedIn.plane[0] = const_cast<uint8_t*>(yuyv.data());
            packedIn.stride[0] = 2 * W;
            std::vector<uint8_t> bytes(static_cast<size_t>(2 * W * H), 0);
            FISHEYE_Img out{};
            out.plane[0] = out.plane[1] = out.plane[2] = bytes.data();
            ASSERT_EQ(Fisheye_DeWarp(dsp.h.get(), &packedIn, &out, nullptr), 0);
            const int32_t Wo = dsp->outWidth, Ho = dsp->outHeight;
            ASSERT_EQ(Wo, expected.img.width[0]);
            ASSERT_EQ(Ho, expected.img.height[0]);
            EXPECT_EQ(dsp->blockCount > 0, c.showMode != 2);
            int worst = 0;
            size_t off = 0;
            for (int32_t y = 0; y < Ho; ++y) {
                for (int32_t x = 0; x < Wo; ++x) {
                    const uint8_t* px = &bytes[static_cast<size_t>(2 * (y * Wo + x))];
                    int d = std::abs(px[0] - expected.img.plane[0][y * expected.img.stride[0] + x]);
                    if ((y & 1) == 0 && (x & 1) == 0 && x + 1 < Wo) {
                        const int k = (y >> 1) * expected.img.stride[1] + (x >> 1);
                        d = std::max(d, std::abs(px[1] - expected.img.plane[1][k]));
                        d = std::max(d, std::abs(px[3] - expected.img.plane[2][(y >> 1) * expected.img.stride[2] + (x >> 1)]));
                    }
                    worst = std::max(worst, d);
                    off += d > 1;
                }
            }
            EXPECT_LE(worst, 1);
            EXPECT_EQ(off, 0u);
        };
        compare("first picture");
        // A shifted panorama is turned on both paths alike.
        const int32_t last = layoutOf(general.get()).windowCount - 1;
        if (general.window(last).subMode == kSubPanorama && c.mount != kMountWall) {
            for (Configured* h : {&general, &dsp}) {
                FISHEYE_EPtzParam shift{};
                shift.cmd = EPTZ_PAN_RIGHT;
                shift.window = last;
                shift.param1 = 5000;
                ASSERT_EQ(Fisheye_EptzUpdate(h->get(), &shift), 0);
            }
            compare("shifted");
        }
    }
}

TEST(FisheyeDspDewarp, RebuildsKeepTheRectanglesInPlace)
{
    // Every zoom step rebuilds one window; its rectangles take the same
    // places pass after pass.
    Configured h(640, 480, kMountCeiling, 21, 640, 480, 4);
    ASSERT_EQ(GetWarpMap(h.get(), 22), 0);
    const int32_t total = h->blockCount;
    EXPECT_LE(total, h->rectCapacity);
    const MapSLiRect firstOfWindow3 = h->rects[h->blockRegions[3].firstRect];
    for (int i = 0; i < 40; ++i) {
        FISHEYE_EPtzParam c{};
        c.cmd = 1 + (i & 1);
        c.window = i % 3;
        c.param1 = 1;
        ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &c), 0);
        ASSERT_EQ(GetWarpMap(h.get(), 22), 0);
        ASSERT_EQ(h->blockCount, total) << i;
    }
    const MapSLiRect now = h->rects[h->blockRegions[3].firstRect];
    EXPECT_EQ(now.x, firstOfWindow3.x);
    EXPECT_EQ(now.startLine, firstOfWindow3.startLine);
}

TEST(FisheyeDspDewarp, OversizedBlocksPassThePictureOn)
{
    Configured h(640, 480, kMountCeiling, 21, 640, 480, 4);
    h->blockMaxPixels = 8;
    fisheye_test::Picture in(640, 480);
    std::vector<uint8_t> bytes(2 * 640 * 480);
    FISHEYE_Img out{};
    out.plane[0] = out.plane[1] = out.plane[2] = bytes.data();
    // A planar picture's lines are too short for packed YUYV.
    EXPECT_EQ(Fisheye_DeWarp(h.h.get(), &in.img, &out, nullptr), kInvalid);
    std::vector<uint8_t> yuyv(2 * 640 * 480);
    in.img.plane[0] = yuyv.data();
    in.img.stride[0] = 2 * 640;
    EXPECT_EQ(Fisheye_DeWarp(h.h.get(), &in.img, &out, nullptr), -1);
    EXPECT_EQ(out.plane[0], in.img.plane[0]);
    EXPECT_EQ(h->views[0].mapBuilt, 0);
}

TEST(FisheyeDspDewarp, StripsRightOfThePictureRunTheMapsHeight)
{
    // A map wider than the picture and taller than half of it: the strips
    // right of the picture's width are produced down to the map's last row.
    Configured dsp(640, 480, kMountCeiling, 2, 640, 480, 4);
    ASSERT_EQ(dsp.result, 0);
    ParaInstance* h = dsp.get();
    const int32_t Wo = 1000, Ho = 300;
    ASSERT_LE(int64_t{Wo} * Ho, h->mapCapacity);
    h->outWidth = h->map.width = static_cast<int16_t>(Wo);
    h->outHeight = h->map.height = static_cast<int16_t>(Ho);
    h->internalMode = 2;
    for (int32_t i = 0; i < Wo * Ho; ++i) h->map.points[i] = {8 * 100, 8 * 100};
    fisheye_test::Picture in(640, 480);
    in.fillPattern();
    std::vector<uint8_t> yuyv = packed(in);
    FISHEYE_Img src = in.img;
    src.plane[0] = yuyv.data();
    std::vector<uint8_t> bytes(static_cast<size_t>(2 * Wo * Ho), 0);
    FISHEYE_Img out{};
    out.plane[0] = bytes.data();
    ASSERT_EQ(ALG_DeWarpDspC674(h, &src, &out), 0);
    const uint8_t* centre = &yuyv[static_cast<size_t>(2 * (100 * 640 + 100))];
    for (const int32_t y : {0, 239, 240, Ho - 1}) {
        for (const int32_t x : {10, 700, Wo - 1}) {
            EXPECT_EQ(bytes[static_cast<size_t>(2 * (y * Wo + x))], centre[0]) << x << "," << y;
        }
    }
}
