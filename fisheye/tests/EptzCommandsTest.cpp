// Electronic PTZ command sequences and the pending step each map pass
// applies: zoom steps, tilt, pan and turn, views by point, saved and home
// views, view set and report forms, drags, hit test and point conversion.
#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

#include "fisheye/EptzOps.h"
#include "fisheye/ShowModes.h"
#include "fisheye/Tables.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::command;
using fisheye_test::Configured;
using fisheye_test::send;

namespace {

struct View {
    int32_t theta, phi, hfov, vfov;
    bool operator==(const View&) const = default;
};
std::ostream& operator<<(std::ostream& os, const View& v)
{
    return os << "{" << v.theta << ", " << v.phi << ", " << v.hfov << ", " << v.vfov << "}";
}
View viewOf(ParaInstance* h, int i) { return {h->views[i].theta, h->views[i].phi, h->views[i].hfov, h->views[i].vfov}; }
void setView(ParaInstance* h, int i, View v)
{
    h->views[i].theta = v.theta;
    h->views[i].phi = v.phi;
    h->views[i].hfov = v.hfov;
    h->views[i].vfov = v.vfov;
}

}  // namespace

TEST(FisheyeEptzSteps, ZoomInStepOnAWideWindow)
{
    Configured h(1920, 1080, kMountCeiling, 21, 1920, 1080);
    ASSERT_EQ(h.result, 0);
    h.window(0).width = 1600;
    h.window(0).height = 900;
    setView(h.get(), 0, {40000, 1000, 92160, 51840});
    ASSERT_EQ(send(h.get(), command(1, 0, 3)), 0);
    Eptz_Ops(h.get());
    EXPECT_EQ(viewOf(h.get(), 0), (View{40000, 1000, 92160 - 1600 * 3648 / 900, 48192}));
    EXPECT_EQ(h->pendingOp, 0);
    EXPECT_EQ(h->zoomRepeat, 9);
    EXPECT_EQ(h->views[0].mapBuilt, 0);
    // Used once.
    Eptz_Ops(h.get());
    EXPECT_EQ(h->views[0].vfov, 48192);
}

TEST(FisheyeEptzSteps, ZoomOutAtTheRimLowersTheView)
{
    // A square window: both angles held to 40..111 degrees.
    Configured h(800, 800, kMountCeiling, 21, 800, 800);
    ASSERT_EQ(h.result, 0);
    h.window(0).width = h.window(0).height = 300;
    struct Case {
        int32_t vfov;  // before the step; the widest angle is 113664
        int32_t drop;  // of theta
    };
    for (const Case c : {Case{113663, 0}, Case{113664, 1}}) {
        const int32_t theta = 92160 - c.vfov / 2 + 5;
        setView(h.get(), 0, {theta, 0, 113664, c.vfov});
        ASSERT_EQ(send(h.get(), command(2, 0, 1)), 0);
        Eptz_Ops(h.get());
        EXPECT_EQ(h->views[0].theta, theta - c.drop) << c.vfov;
        EXPECT_EQ(h->views[0].vfov, 113664);
    }
    // A step that command 32 cancelled still clamps and clears.
    setView(h.get(), 0, {1000, 0, 200000, 200000});
    ASSERT_EQ(send(h.get(), command(1, 0, 8)), 0);
    ASSERT_EQ(send(h.get(), command(32, 0, 3, 0, 0, 0, 0, 0)), 0);  // zoomRepeat 0, step kept
    EXPECT_EQ(h->zoomRepeat, 0);
    Eptz_Ops(h.get());
    EXPECT_EQ(h->views[0].hfov, 113664);
    EXPECT_EQ(h->pendingOp, 0);
}

TEST(FisheyeEptzSteps, TiltPanAndTurn)
{
    // Mode 20 (circle and two regions): ceiling steps move the view.
    Configured h(800, 800, kMountCeiling, 9, 800, 800);
    ASSERT_EQ(h->internalMode, 20);
    setView(h.get(), 1, {30000, 10000, 80000, 60000});
    ASSERT_EQ(send(h.get(), command(3, 1, 2)), 0);
    EXPECT_EQ(h->pendingOp, (2 * 1024 - 512) << 8 | 3);
    Eptz_Ops(h.get());
    Eptz_Ops(h.get());
    EXPECT_EQ(h->views[1].theta, 30000 + 2 * 1536);  // repeats every pass
    EXPECT_NE(h->pendingOp, 0);
    ASSERT_EQ(send(h.get(), command(5, 1, 1)), 0);
    Eptz_Ops(h.get());
    EXPECT_EQ(h->views[1].phi, 10000 - 512);
    ASSERT_EQ(send(h.get(), command(9, 1)), 0);
    EXPECT_EQ(h->pendingOp, 0);
    // A turn of 8 degrees per pass wraps past 360.
    setView(h.get(), 1, {30000, 364544, 80000, 60000});
    ASSERT_EQ(send(h.get(), command(7, 1, 8)), 0);
    Eptz_Ops(h.get());
    EXPECT_EQ(h->views[1].phi, 4096);
    // Stored and invalidated on every pass, changed or not.
    h->views[1].mapBuilt = 1;
    h->pendingOp = 0 << 18 | 7;
    Eptz_Ops(h.get());
    EXPECT_EQ(h->views[1].mapBuilt, 0);

    // Mode 22 tilts nothing, however long the step stays set.
    Configured four(800, 800, kMountCeiling, 21, 800, 800);
    const View before = viewOf(four.get(), 0);
    ASSERT_EQ(send(four.get(), command(3, 0, 4)), 0);
    for (int i = 0; i < 3; ++i) Eptz_Ops(four.get());
    EXPECT_EQ(viewOf(four.get(), 0), before);
    EXPECT_NE(four->pendingOp, 0);
    // Unknown operation codes change nothing.
    for (int32_t code : {9, 15, 19, 21, 200}) {
        four->pendingOp = 3000 << 8 | code;
        Eptz_Ops(four.get());
        EXPECT_EQ(viewOf(four.get(), 0), before) << code;
    }
    // Arguments out of range.
    EXPECT_EQ(send(four.get(), command(3, 0, 9)), kInvalid);
    EXPECT_EQ(send(four.get(), command(7, 0, 0)), kInvalid);
}

TEST(FisheyeEptzSteps, WallPanoramaTiltIsHeldAt79Degrees)
{
    Configured h(800, 600, kMountWall, 8, 800, 600);
    ASSERT_EQ(h->internalMode, 39);
    ASSERT_EQ(send(h.get(), command(3, 0, 3072)), 0);
    EXPECT_EQ(h->panoramaTop, 1294336);
    EXPECT_EQ(h->panoramaBottom, 507904);
    FISHEYE_EPtzParam report = command(33, 0, 5);
    ASSERT_EQ(send(h.get(), report), 0);
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &report), 0);
    EXPECT_EQ(report.param6, -3072);
    EXPECT_EQ(send(h.get(), command(4, 0, 23041)), kInvalid);
    ASSERT_EQ(send(h.get(), command(32, 0, 5, 0, 0, 0, 0, 100)), 0);
    EXPECT_EQ(h->panoramaTop, 901120 - 12800);
    EXPECT_EQ(h->panoramaBottom, 901120 + 12800);
}

TEST(FisheyeEptzViews, ZoomToPointSavesAndRestores)
{
    Configured h(800, 800, kMountCeiling, 13, 800, 800);  // mode 18: nine windows
    ASSERT_EQ(h->internalMode, 18);
    for (int window : {1, 7}) {
        SCOPED_TRACE(window);
        const View start = viewOf(h.get(), window);
        ASSERT_EQ(send(h.get(), command(10, window, 4096, 2000, 8000, 6000, 0)), 0);
        const View first = viewOf(h.get(), window);
        EXPECT_NE(first, start);
        EXPECT_EQ(first.hfov, 64000);
        ASSERT_EQ(send(h.get(), command(10, window, 1000, 4096, 9000, 7000, 0)), 0);
        EXPECT_NE(viewOf(h.get(), window), first);
        ASSERT_EQ(send(h.get(), command(11, window)), 0);
        EXPECT_EQ(viewOf(h.get(), window), start);
        EXPECT_EQ(h->views[window].saved, 0);
    }
    // The narrowest angle twice: the second only marks the map built, and
    // later requests do nothing until a restore.
    const View start = viewOf(h.get(), 2);
    ASSERT_EQ(send(h.get(), command(10, 2, 4096, 2000, 5120, 5120, 0)), 0);
    const View aimed = viewOf(h.get(), 2);
    EXPECT_NE(aimed, start);
    h->views[2].mapBuilt = 0;
    ASSERT_EQ(send(h.get(), command(10, 2, 1000, 1000, 5120, 5120, 0)), 0);
    EXPECT_EQ(viewOf(h.get(), 2), aimed);
    EXPECT_EQ(h->views[2].mapBuilt, 1);
    ASSERT_EQ(send(h.get(), command(10, 2, 1000, 1000, 10000, 10000, 0)), 0);
    EXPECT_EQ(viewOf(h.get(), 2), aimed);
    ASSERT_EQ(send(h.get(), command(11, 2)), 0);
    EXPECT_EQ(viewOf(h.get(), 2), start);
    EXPECT_EQ(h->views[2].minZoomCount, 0);
    // Argument checks.
    EXPECT_EQ(send(h.get(), command(10, 2, 8192, 0, 100, 100, 0)), kInvalid);
    EXPECT_EQ(send(h.get(), command(36, 2, 0, 0, 0, 100, 0)), kInvalid);
}

TEST(FisheyeEptzViews, PointsOnAMissingOverviewAreRefused)
{
    // Mode 22 has no overview window.
    Configured h(800, 800, kMountCeiling, 21, 800, 800);
    ASSERT_EQ(h->overviewIndex, -1);
    const View before = viewOf(h.get(), 1);
    EXPECT_EQ(send(h.get(), command(10, 1, 100, 100, 8000, 8000, 0)), kNotServed);
    EXPECT_EQ(send(h.get(), command(36, 1, 100, 100, 8000, 8000, 0)), kNotServed);
    EXPECT_EQ(send(h.get(), command(37, 1, 0)), kNotServed);
    EXPECT_EQ(viewOf(h.get(), 1), before);
    EXPECT_EQ(h->views[1].saved, 0);
    // The window's own picture serves.
    ASSERT_EQ(GetWarpMap(h.get(), 22), 0);
    EXPECT_EQ(send(h.get(), command(36, 1, 100, 100, 8000, 8000, 1)), 0);
}

TEST(FisheyeEptzViews, HomeViews)
{
    Configured h(800, 800, kMountCeiling, 7, 800, 800);  // mode 15
    ASSERT_EQ(h->internalMode, 15);
    setView(h.get(), 2, {1, 2, 50000, 50000});
    h->views[2].saved = 1;
    h->pendingOp = 5 << 8 | 3;
    ASSERT_EQ(send(h.get(), command(12, 2)), 0);
    EXPECT_EQ(viewOf(h.get(), 2), (View{46080, 138240, 61440, 61440}));
    EXPECT_EQ(h->views[2].saved, 0);
    EXPECT_EQ(h->pendingOp, 0);
    Configured circle(800, 800, kMountCeiling, 2, 800, 800);  // mode 9
    const View before = viewOf(circle.get(), 0);
    ASSERT_EQ(send(circle.get(), command(12, 0)), 0);
    EXPECT_EQ(viewOf(circle.get(), 0), before);
}

TEST(FisheyeEptzViews, SetViewKeepsDirectionsWithinHalfADegree)
{
    Configured h(800, 800, kMountCeiling, 7, 800, 800);  // mode 15: circle and three regions
    ASSERT_EQ(GetWarpMap(h.get(), 15), 0);
    const FISHEYE_EPtzParam aim = command(32, 1, 0, 2500, 3000, 9000, 9000);
    ASSERT_EQ(send(h.get(), aim), 0);
    const View target = viewOf(h.get(), 1);
    struct Case {
        int32_t dTheta, dPhi;
        bool moves;
    };
    for (const Case c : {Case{300, 600, true}, Case{500, 512, false}, Case{-512, -400, false}, Case{513, 0, true}}) {
        setView(h.get(), 1, {target.theta + c.dTheta, target.phi + c.dPhi, target.hfov, target.vfov});
        h->views[1].mapBuilt = 1;
        ASSERT_EQ(send(h.get(), aim), 0);
        EXPECT_EQ(viewOf(h.get(), 1) == target, c.moves) << c.dTheta << "," << c.dPhi;
        EXPECT_EQ(h->views[1].mapBuilt, c.moves ? 0 : 1);
    }
    // Form checks and the drag's stop.
    EXPECT_EQ(send(h.get(), command(32, 1, 6)), kInvalid);
    EXPECT_EQ(send(h.get(), command(32, 1, 3, 0, 0, 0, 0, 46081)), kInvalid);
    EXPECT_EQ(send(h.get(), command(32, 1, 16, 8192, 0)), kInvalid);
    h->pendingOp = 7;
    ASSERT_EQ(send(h.get(), command(32, 1, 17, 0, 0)), 0);
    EXPECT_EQ(h->views[1].dragForm, 1);
    EXPECT_EQ(h->pendingOp, 0);
}

TEST(FisheyeEptzViews, ReportForms)
{
    Configured h(800, 800, kMountCeiling, 7, 800, 800);  // mode 15
    FISHEYE_EPtzParam r = command(33, 1, 0);
    r.outlineOut = &r;
    EXPECT_EQ(Fisheye_EptzUpdate(h.get(), &r), kNoLayoutYet);
    EXPECT_EQ(r.outlineOut, nullptr);
    ASSERT_EQ(GetWarpMap(h.get(), 15), 0);
    // Aim window 1 at a point of the circle and read it back.
    ASSERT_EQ(send(h.get(), command(32, 1, 0, 3000, 5000, 9000, 9000)), 0);
    r = command(33, 1, 0);
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &r), 0);
    EXPECT_EQ(r.outlineOut, h->outline);
    EXPECT_NEAR(r.param2, 3000, 80);
    EXPECT_NEAR(r.param3, 5000, 80);
    EXPECT_EQ(r.param4, h->views[1].hfov >> 3);
    // Form 2 needs a single region; form 6 does not exist.
    r = command(33, 0, 2);
    r.outlineOut = &r;
    EXPECT_EQ(Fisheye_EptzUpdate(h.get(), &r), kInvalid);
    EXPECT_EQ(r.outlineOut, nullptr);
    r = command(33, 1, 2);
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &r), 0);
    EXPECT_EQ(r.param2, 4096);
    EXPECT_EQ(send(h.get(), command(33, 1, 6)), kInvalid);
    // The centre point on the overview circle (command 37).
    FISHEYE_EPtzParam q = command(37, 1, 0);
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &q), 0);
    EXPECT_NEAR(q.param1, 3000, 80);
    EXPECT_NEAR(q.param2, 5000, 80);
    EXPECT_EQ(q.param3, h->views[1].hfov >> 3);
}

TEST(FisheyeEptzViews, HitTest)
{
    Configured h(800, 800, kMountCeiling, 21, 800, 800);  // mode 22
    setView(h.get(), 1, {40000, 50000, 40960, 40960});
    ASSERT_EQ(GetWarpMap(h.get(), 22), 0);
    h->activeWindow = 0;
    FISHEYE_EPtzParam c = command(34, 1, 4096, 4096);
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &c), 0);
    EXPECT_EQ(c.param3, 1);
    EXPECT_EQ(h->activeWindow, 0);  // a report does not move it
    // Beyond 1 / 0.8 of half the tangent of the half angle across, or 1 / 0.7
    // of it up and down: outside, although still in the window's picture.
    for (auto [x, y] : {std::pair{100, 4096}, std::pair{4096, 100}, std::pair{8000, 8000}}) {
        c = command(34, 1, x, y);
        ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &c), 0);
        EXPECT_EQ(c.param3, 0) << x << "," << y;
    }
    EXPECT_EQ(send(h.get(), command(34, 1, -1, 0)), kInvalid);
}

TEST(FisheyeEptzViews, CeilingDragStepsEveryPass)
{
    Configured h(800, 800, kMountCeiling, 21, 800, 800);
    setView(h.get(), 1, {40000, 100000, 81920, 61440});
    ASSERT_EQ(send(h.get(), command(32, 1, 16, 1000, -600)), 0);
    EXPECT_EQ(h->pendingOp, kPendingDrag);
    EXPECT_EQ(h->views[1].dragStepPhi, (1000 * 81920 + 2048) / 4096);
    EXPECT_EQ(h->views[1].dragStepTheta, (600 * 61440 / 2 - 2048) / 4096);
    Eptz_Ops(h.get());
    Eptz_Ops(h.get());
    EXPECT_EQ(h->views[1].phi, 100000 + 2 * h->views[1].dragStepPhi);
    EXPECT_EQ(h->views[1].theta, 40000 + 2 * h->views[1].dragStepTheta);
}

TEST(FisheyeEptzViews, WallDragGoesThroughTheViewReport)
{
    Configured h(800, 600, kMountWall, 8, 800, 600);  // mode 39: panorama and three regions
    ASSERT_EQ(GetWarpMap(h.get(), 39), 0);
    FISHEYE_EPtzParam before = command(33, 2, 1);
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &before), 0);
    ASSERT_EQ(send(h.get(), command(32, 2, 17, 300, 0)), 0);
    ASSERT_EQ(GetWarpMap(h.get(), 39), 0);
    FISHEYE_EPtzParam after = command(33, 2, 1);
    ASSERT_EQ(Fisheye_EptzUpdate(h.get(), &after), 0);
    EXPECT_NEAR(after.param2, before.param2 + 300, 60);
    EXPECT_NEAR(after.param3, before.param3, 60);
    EXPECT_EQ(h->pendingOp, kPendingDrag);
}

TEST(FisheyeEptzViews, MapPointsToTheSourcePicture)
{
    struct Pair {
        uint8_t own[12];
        int16_t x1, y1, x2, y2;
    };
    Configured plain(800, 600, kMountCeiling, 2, 800, 600);
    Pair pair{{}, 4096, 4096, 0, 0};
    FISHEYE_EPtzParam c = command(39, 0);
    c.pointPair = &pair;
    ASSERT_EQ(Fisheye_EptzUpdate(plain.get(), &c), 0);  // not kept: nothing to do
    EXPECT_EQ(pair.x1, 4096);

    Configured aux(800, 600, kMountCeiling, 2, 800, 600, 5, 1);
    ASSERT_EQ(aux.result, 0);
    ASSERT_EQ(GetWarpMap(aux.get(), 9), 0);
    c.pointPair = nullptr;
    EXPECT_EQ(Fisheye_EptzUpdate(aux.get(), &c), kNullPointer);
    c.pointPair = &pair;
    // Points outside the window are converted too: left of the overview's
    // first column is the map's first column, beyond the map's edge (0, 0).
    pair = {{}, -1, 0, -32000, 32000};
    ASSERT_EQ(Fisheye_EptzUpdate(aux.get(), &c), 0);
    EXPECT_EQ(pair.x2, 0);
    EXPECT_EQ(pair.y2, 0);
    pair = {{}, 4096, 4096, 4096, 100};
    ASSERT_EQ(Fisheye_EptzUpdate(aux.get(), &c), 0);
    // The overview's centre is the circle's centre: the picture's centre.
    EXPECT_NEAR(pair.x1, 4096, 20);
    EXPECT_NEAR(pair.y1, 4096, 20);
    EXPECT_NEAR(pair.x2, 4096, 20);
    EXPECT_LT(pair.y2, 1000);
    c.window = 1;
    EXPECT_EQ(Fisheye_EptzUpdate(aux.get(), &c), kNotServed);
}
