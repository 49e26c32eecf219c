// The map builders: ceiling and floor panoramas against an exact replica,
// the region view against OpenCV's fisheye rectification, the wall panorama
// against a floating-point model, the overview's square.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "fisheye/MapMath.h"
#include "fisheye/MountMaps.h"
#include "fisheye/ShowModes.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::command;
using fisheye_test::Configured;
using fisheye_test::send;

namespace {

std::vector<FISHEYE_Point2D> entriesOf(ParaInstance* h, const MapRect& r)
{
    std::vector<FISHEYE_Point2D> out;
    for (int y = 0; y < r.height; ++y)
        for (int x = 0; x < r.width; ++x) out.push_back(*mapEntry(h, r.x + x, r.y + y));
    return out;
}

// Runs a Python oracle script; empty output path on a skip reason.
struct Oracle {
    talvo::test::TempDir dir{"fisheye-oracle"};
    std::string missing = talvo::test::missingPython("numpy, cv2");

    std::string run(const std::string& script, const std::string& args)
    {
        talvo::test::CommandResult r;
        const std::string out = fisheye_test::oracleFile(script, args, dir.file("out.bin"), &r);
        EXPECT_FALSE(out.empty()) << r.output;
        return out;
    }
};

// Within this angle of the lens axis the maps are held to the arc-cosine
// table's precision only.
constexpr double kNearAxisDegrees = 10;

}  // namespace

// Takes several seconds on two cores under the sanitizers: every map point against an independent
// replica, for several turns.
TEST(FisheyePanoramas, MatchTheReplicaUnshiftedAndTurned)
{
    Oracle oracle;
    if (!oracle.missing.empty()) GTEST_SKIP() << oracle.missing;
    struct Case {
        const char* form;
        int32_t mount, showMode, window;
        bool doubled;
    };
    const Case cases[] = {
        {"ceil360", kMountCeiling, 4, 1, false},
        {"floor360", kMountFloor, 4, 1, false},
        {"ceil180", kMountCeiling, 5, 0, true},
        {"floor180", kMountFloor, 5, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.form);
        // A sub-stream of another aspect than the main stream, a turned
        // installation: scales and rotation both take part.
        fisheye_test::Handle h(800, 600);
        fisheye_test::Options o(1920, 1080, c.showMode, 800, 600, c.mount);
        o.opt.rotation = 5000;
        ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
        ParaInstance* p = h.operator->();
        ASSERT_NE(p->scaleX, 1024);
        MapRect rect = rectOf(layoutOf(p).windows[c.window]);
        if (c.doubled) rect.height = static_cast<int16_t>(2 * rect.height);
        const int32_t w = rect.width;
        auto check = [&](int32_t columns) {
            std::ostringstream args;
            args << c.form << " " << p->srcWidth << " " << p->srcHeight << " " << w << " " << rect.height << " "
                 << p->radius << " " << p->centerX << " " << p->centerY << " " << p->rotCos << " " << p->rotSin << " "
                 << p->scaleX << " " << p->scaleY << " " << columns;
            const auto replica = fisheye_test::readAll<FISHEYE_Point2D>(oracle.run("panorama_replica.py", args.str()));
            const auto ours = entriesOf(p, rect);
            ASSERT_EQ(replica.size(), ours.size());
            size_t mismatches = 0;
            for (size_t i = 0; i < ours.size(); ++i) {
                if (ours[i].x != replica[i].x || ours[i].y != replica[i].y) {
                    if (mismatches++ < 3)
                        ADD_FAILURE() << "entry " << i << " (columns " << columns << "): " << ours[i].x << ","
                                      << ours[i].y << " replica " << replica[i].x << "," << replica[i].y;
                }
            }
            EXPECT_EQ(mismatches, 0u);
        };
        ASSERT_EQ(GetWarpMap(p, p->internalMode), 0);
        check(0);
        // Shifted right twice by the same amount, then left by another.
        ASSERT_EQ(send(p, command(6, c.window, 5000)), 0);
        const int32_t n = w * 5000 / kRot360;
        ASSERT_EQ(GetWarpMap(p, p->internalMode), 0);
        EXPECT_EQ(p->panoramaOffset, n * kRot360 / w);
        ASSERT_EQ(GetWarpMap(p, p->internalMode), 0);  // nothing out of date: no turn
        p->views[c.window].mapBuilt = 0;
        ASSERT_EQ(GetWarpMap(p, p->internalMode), 0);
        check(2 * n);
        ASSERT_EQ(send(p, command(5, c.window, 30000)), 0);
        const int32_t m = w * 30000 / kRot360;
        ASSERT_EQ(GetWarpMap(p, p->internalMode), 0);
        check(2 * n - m);
        int32_t offset = 2 * (n * kRot360 / w) - m * kRot360 / w;
        if (offset < 0) offset += kRot360;
        EXPECT_EQ(p->panoramaOffset, offset);
    }
}

TEST(FisheyePanoramas, RimAndInnerEdgeOfTheCeilingPanorama)
{
    Configured h(800, 600, kMountCeiling, 4, 800, 600);
    ASSERT_EQ(h.result, 0);
    ASSERT_EQ(GetWarpMap(h.get(), 16), 0);
    const MapRect r = rectOf(h.window(1));
    const FISHEYE_Point2D rim = *mapEntry(h.get(), r.x, r.y);
    EXPECT_EQ(rim.x, 8 * (h->centerX + h->radius));
    EXPECT_EQ(rim.y, 8 * h->centerY);
    const FISHEYE_Point2D inner = *mapEntry(h.get(), r.x, r.y + r.height - 1);
    const double d = std::hypot(inner.x / 8.0 - h->centerX, inner.y / 8.0 - h->centerY);
    EXPECT_NEAR(d, 13.0 / 90 * h->radius, 1.0);
}

TEST(FisheyePanoramas, AShiftBelowOneColumnChangesNothing)
{
    Configured h(800, 600, kMountCeiling, 4, 800, 600);
    ASSERT_EQ(GetWarpMap(h.get(), 16), 0);
    const MapRect r = rectOf(h.window(1));
    const auto before = entriesOf(h.get(), r);
    const int32_t tiny = kRot360 / r.width - 1;
    ASSERT_EQ(send(h.get(), command(6, 1, tiny)), 0);
    ASSERT_EQ(GetWarpMap(h.get(), 16), 0);
    const auto after = entriesOf(h.get(), r);
    for (size_t i = 0; i < before.size(); ++i) ASSERT_TRUE(before[i].x == after[i].x && before[i].y == after[i].y);
    EXPECT_EQ(h->panoramaOffset, 0);
}

// Takes several seconds on two cores under the sanitizers: every map point against OpenCV's
// rectification.
TEST(FisheyeRegionViews, AgreeWithOpenCvsFisheyeRectification)
{
    Oracle oracle;
    if (!oracle.missing.empty()) GTEST_SKIP() << oracle.missing;
    for (int32_t mount : {kMountCeiling, kMountFloor}) {
        Configured h(1280, 960, mount, 21, 960, 720);
        ASSERT_EQ(h.result, 0);
        // One view straight along the axis, one turned and tilted, besides
        // the defaults.
        h->views[0].theta = 0;
        h->views[0].phi = 0;
        h->views[0].hfov = h->views[0].vfov = 92160;
        h->views[3].theta = 30000;
        h->views[3].phi = 100000;
        ASSERT_EQ(GetWarpMap(h.get(), h->internalMode), 0);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE("mount " + std::to_string(mount) + " window " + std::to_string(i));
            const FISHEYE_View& v = h->views[i];
            const MapRect r = rectOf(h.window(i));
            std::ostringstream args;
            args << "region " << r.width << " " << r.height << " " << h->radius << " " << h->centerX << " "
                 << h->centerY << " " << v.theta << " " << v.phi << " " << v.hfov << " " << v.vfov << " " << mount;
            const auto cv = fisheye_test::readAll<float>(oracle.run("view_maps_opencv.py", args.str()));
            ASSERT_EQ(cv.size(), 2u * r.width * r.height);
            const auto ours = entriesOf(h.get(), r);
            // Within 10 degrees of the lens axis the arc-cosine of a Q14
            // cosine through the table (steps of 1/1024) is good to about a
            // degree: acos(1 - 1/16384) alone is 0.63 degrees.
            double worstNode = 0, worst = 0, worstNearAxis = 0;
            for (int y = 0; y < r.height; ++y) {
                for (int x = 0; x < r.width; ++x) {
                    const size_t k = static_cast<size_t>(y * r.width + x);
                    const FISHEYE_Point2D e = ours[k];
                    const double cx = cv[2 * k], cy = cv[2 * k + 1];
                    if ((e.x == 0 && e.y == 0) || !std::isfinite(cx) || !std::isfinite(cy)) continue;
                    const double d = std::hypot(e.x / 8.0 - cx, e.y / 8.0 - cy);
                    const double offAxis = std::hypot(cx - h->centerX, cy - h->centerY) / h->radius * 90;
                    if (offAxis < kNearAxisDegrees) {
                        worstNearAxis = std::max(worstNearAxis, d);
                        continue;
                    }
                    worst = std::max(worst, d);
                    if (x % 8 == 0 && y % 8 == 0) worstNode = std::max(worstNode, d);
                }
            }
            std::printf("mount %d window %d: nodes %.2f all %.2f near axis %.2f px\n", mount, i, worstNode, worst,
                        worstNearAxis);
            EXPECT_LT(worstNode, 1.0);
            EXPECT_LT(worst, 1.5);
            EXPECT_LT(worstNearAxis, 1.25 / 90 * h->radius);
        }
    }
}

TEST(FisheyeWallPanorama, AgreesWithTheDirectionModel)
{
    Oracle oracle;
    if (!oracle.missing.empty()) GTEST_SKIP() << oracle.missing;
    for (int32_t tilt : {0, 2000}) {
        Configured h(1280, 960, kMountWall, 3, 960, 720);
        ASSERT_EQ(h.result, 0);
        FISHEYE_EPtzParam p{};
        p.cmd = EPTZ_SET_VIEW;
        p.param1 = 5;
        p.param6 = tilt;
        ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &p), 0);
        h->views[0].mapBuilt = 0;
        ASSERT_EQ(GetWarpMap(h.get(), 1), 0);
        const MapRect r = rectOf(h.window(0));
        std::ostringstream args;
        args << "wall " << r.width << " " << r.height << " " << h->radius << " " << h->centerX << " " << h->centerY
             << " " << h->panoramaTop << " " << h->panoramaBottom;
        const auto model = fisheye_test::readAll<float>(oracle.run("view_maps_opencv.py", args.str()));
        ASSERT_EQ(model.size(), 2u * r.width * r.height);
        const auto ours = entriesOf(h.get(), r);
        // The samples themselves within a pixel; between them the plane
        // through three corners of each 8 x 8 cell bends less than the rows
        // do near the rim.
        double worst = 0, worstNearAxis = 0, worstNode = 0;
        size_t compared = 0;
        for (size_t k = 0; k < ours.size(); ++k) {
            const double mx = model[2 * k], my = model[2 * k + 1];
            if (ours[k].x == 0 && ours[k].y == 0) continue;
            ++compared;
            const double d = std::hypot(ours[k].x / 8.0 - mx, ours[k].y / 8.0 - my);
            if (std::hypot(mx - h->centerX, my - h->centerY) / h->radius * 90 < kNearAxisDegrees) {
                worstNearAxis = std::max(worstNearAxis, d);
                continue;
            }
            worst = std::max(worst, d);
            if ((k % r.width) % 8 == 0 && (k / r.width) % 8 == 0) worstNode = std::max(worstNode, d);
        }
        std::printf("tilt %d: nodes %.2f px, all %.2f px, near the axis %.2f px\n", tilt, worstNode, worst,
                    worstNearAxis);
        EXPECT_GT(compared, ours.size() / 2);
        EXPECT_LT(worstNode, 1.0) << "tilt " << tilt;
        EXPECT_LT(worst, 2.5) << "tilt " << tilt;
        EXPECT_LT(worstNearAxis, 1.25 / 90 * h->radius) << "tilt " << tilt;
    }
}

TEST(FisheyeOverview, SquareCentredInAWideWindow)
{
    Configured h(800, 600, kMountCeiling, 2, 800, 600);
    ASSERT_EQ(h.result, 0);
    FISHEYE_SubWindow& w = h.window(0);
    w = {kMountCeiling, kSubCircle, 400, 300, 0, 0};
    const FISHEYE_Point2D sentinel{-3, -3};
    std::fill(h->map.points, h->map.points + h->mapCapacity, sentinel);
    const MapRect rect = rectOf(w);
    EXPECT_EQ(ScaleYUV420Planar(h.get(), &rect, 0), 0);
    auto at = [&](int x, int y) { return *mapEntry(h.get(), x, y); };
    auto isSentinel = [&](FISHEYE_Point2D e) { return e.x == sentinel.x && e.y == sentinel.y; };
    for (int y = 0; y < 300; ++y) {
        for (int x : {0, 49, 350, 399}) ASSERT_TRUE(isSentinel(at(x, y))) << x << "," << y;
    }
    EXPECT_TRUE(isSentinel(at(50, 0)));  // the square's corner lies outside the circle
    // Unturned: the square's centre is the circle's centre.
    const FISHEYE_Point2D c = at(200, 150);
    EXPECT_EQ(c.x, 8 * h->centerX);
    EXPECT_EQ(c.y, 8 * h->centerY);
    // The top of the circle, turned by 90 degrees, comes from its left.
    send(h.get(), command(13, 0, 11520));
    EXPECT_EQ(h->viewRotSin, 16384);
    ScaleYUV420Planar(h.get(), &rect, 0);
    const FISHEYE_Point2D top = at(200, 1);
    EXPECT_NEAR(top.x / 8.0, h->centerX - h->radius, 2.0);
    EXPECT_NEAR(top.y / 8.0, h->centerY, 2.0);
}

// A region view's direction far behind the rim of a large circle: its plane
// offsets stay whole before the rotation, so the position lies off the
// picture (and the fill reads it as no source); taken to int16 first, as the
// wall panorama's are, it wrapped onto the picture.
TEST(FisheyeRegionViews, SourcePositionKeepsWholeOffsets)
{
    ParaInstance h{};
    h.radius = 4000;
    h.rotCos = h.rotSin = 11585;  // 45 degrees
    h.centerX = h.centerY = 2000;
    const FISHEYE_Point2D region = sourcePosition(&h, 16000, 16384, 0, false);
    EXPECT_EQ(region.x, -5343);
    EXPECT_EQ(region.y, -5343);
    const FISHEYE_Point2D wall = sourcePosition(&h, 16000, 16384, 0, true);
    EXPECT_EQ(wall.x, 13853);
}
