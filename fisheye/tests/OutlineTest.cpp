// View axes and the outline chains of region windows on the overview circle
// and panorama.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "fisheye/MapMath.h"
#include "fisheye/ShowModes.h"
#include "fisheye/ViewAxes.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Configured;

TEST(FisheyeViewAxes, CeilingFloorAndWall)
{
    int16_t h[3] = {7, 7, 7}, v[3] = {7, 7, 7};
    const SphereCoordinate down{0, 0};
    GetDirectionVector(1, &down, h, v, 1);
    EXPECT_EQ(h[0], 0);
    EXPECT_EQ(h[1], -1024);
    EXPECT_EQ(h[2], 0);
    EXPECT_EQ(v[0], 1024);
    EXPECT_EQ(v[1], 0);
    EXPECT_EQ(v[2], 0);
    // Not touched: ceiling and floor axes stay as they were.
    int16_t h2[3] = {7, 7, 7}, v2[3] = {7, 7, 7};
    for (int32_t mount : {1, 2, 5}) {
        GetDirectionVector(mount, &down, h2, v2, 0);
        EXPECT_EQ(h2[1], 7) << mount;
        EXPECT_EQ(v2[0], 7) << mount;
    }
    // The floor's axes point the other way.
    GetDirectionVector(2, &down, h2, v2, 1);
    EXPECT_EQ(h2[1], 1024);
    EXPECT_EQ(v2[0], -1024);
    // Wall: the vertical axis is fixed, the horizontal one crosses it with
    // the view direction, touched or not.
    const SphereCoordinate ahead{0, 0};
    GetDirectionVector(0, &ahead, h2, v2, 0);
    EXPECT_EQ(v2[1], -1024);
    EXPECT_EQ(h2[0], -1024);  // (0, -1024, 0) x (0, 0, 1024) >> 10
    EXPECT_EQ(h2[1], 0);
    EXPECT_EQ(h2[2], 0);
}

TEST(FisheyeOutline, ChecksInOrder)
{
    Configured h(800, 800, kMountCeiling, 7, 800, 800);  // mode 15: circle and three regions
    EXPECT_EQ(GetChainOnOriginal(h.get(), 1), kNoLayoutYet);
    EXPECT_EQ(GetChainOnOriginal(h.get(), 0), kInvalid);  // the circle itself
    h.window(1).width = 38;
    EXPECT_EQ(GetChainOnOriginal(h.get(), 1), kNotServed);
    EXPECT_EQ(GetChainOnPanorama(h.get(), 1), kNotServed);
    EXPECT_EQ(GetChainOnPanorama(h.get(), 0), kInvalid);
}

TEST(FisheyeOutline, ChainOnTheCircle)
{
    Configured h(800, 800, kMountCeiling, 7, 800, 800);
    ASSERT_EQ(GetWarpMap(h.get(), 15), 0);
    // A source-less entry on the border: chain points 0 and 159 both read
    // the window's top-left corner.
    const FISHEYE_SubWindow& w = h.window(2);
    *mapEntry(h.get(), w.x, w.y) = {0, 0};
    FISHEYE_EPtzParam c{};
    c.cmd = EPTZ_GET_VIEW;
    c.window = 2;
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &c), 0);
    const FISHEYE_Point2D* chain = static_cast<FISHEYE_Point2D*>(c.outlineOut);
    ASSERT_EQ(chain, h->outline);
    EXPECT_EQ(chain[0].x, -1);
    EXPECT_EQ(chain[0].y, -1);
    EXPECT_EQ(chain[159].x, -1);
    // The other points lie on the circle's disc, drawn in the overview
    // window with its diameter equal to the window's height.
    const FISHEYE_SubWindow& o = h.window(0);
    for (int i = 1; i < 159; ++i) {
        ASSERT_GE(chain[i].x, 0) << i;
        const double x = chain[i].x / 8192.0 * o.width - o.width / 2.0;
        const double y = chain[i].y / 8192.0 * o.height - o.height / 2.0;
        EXPECT_LE(std::hypot(x, y), o.height / 2.0 + 1) << i;
    }
    // The chain goes round the view's centre as reported.
    c.param1 = 0;
    double cx = 0, cy = 0;
    for (int i = 1; i < 159; ++i) {
        cx += chain[i].x;
        cy += chain[i].y;
    }
    EXPECT_NEAR(cx / 158, c.param2, 400);
    EXPECT_NEAR(cy / 158, c.param3, 400);
}

TEST(FisheyeOutline, PanoramaChainIsCutAtTheSeam)
{
    Configured h(800, 800, kMountCeiling, 4, 800, 800);  // mode 16: region over a 360-degree panorama
    ASSERT_EQ(h->internalMode, 16);
    // The region looks across azimuth 0, where the panorama's ends meet.
    h->views[0].theta = 50000;
    h->views[0].phi = 0;
    h->views[0].hfov = 61440;
    h->views[0].vfov = 40960;
    ASSERT_EQ(GetWarpMap(h.get(), 16), 0);
    FISHEYE_EPtzParam c{};
    c.cmd = EPTZ_GET_VIEW;
    c.window = 0;
    c.param1 = 1;
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &c), 0);
    const FISHEYE_Point2D* chain = h->outline;
    int cuts = 0, last = -1;
    for (int i = 0; i < kOutlinePoints; ++i) {
        if (chain[i].x == -1 && chain[i].y == -1) continue;
        ASSERT_GE(chain[i].x, 0);
        ASSERT_LE(chain[i].x, 8191);
        if (last >= 0) {
            if ((chain[i].x == 0 && chain[last].x == 8191) || (chain[i].x == 8191 && chain[last].x == 0))
                ++cuts;
            else
                EXPECT_LE(std::abs(chain[i].x - chain[last].x), 4096) << i;
        }
        last = i;
    }
    EXPECT_EQ(cuts, 2);  // out across the seam and back
}

TEST(FisheyeOutline, PanoramaMappingNeedsAPanoramaMode)
{
    Configured h(800, 800, kMountCeiling, 5, 800, 800);  // ceiling show mode 5: double panorama
    const SphereCoordinate d{40000, 1000};
    FISHEYE_Point2D out{123, 456};
    EXPECT_EQ(SpherePointMapToPanorama(h.get(), &d, &out), kInvalid);
    EXPECT_EQ(out.x, 123);
    EXPECT_EQ(out.y, 456);
    Configured wall(800, 600, kMountWall, 8, 800, 600);
    const SphereCoordinate ahead{0, 0};
    ASSERT_EQ(SpherePointMapToPanorama(wall.get(), &ahead, &out), 0);
    // Straight ahead is the panorama's middle column; its rows count from
    // 89 degrees less the upper extent, so the horizon lies 56 of the 110
    // degrees down.
    const FISHEYE_SubWindow& p = wall.window(0);
    EXPECT_NEAR(out.x, (p.width - 1) / 2.0, 1);
    EXPECT_EQ(out.y, 57344 * (p.height - 1) / 112640);
}
