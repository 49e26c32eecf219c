// Electronic PTZ: the entry checks and the zoom and turn commands, in the
// phone view and in a layout with an overview circle.
#include <gtest/gtest.h>

#include <utility>

#include "fisheye/Tables.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Handle;
using fisheye_test::Options;

namespace {

int32_t send(void* handle, int32_t cmd, int32_t param1 = 0, int32_t window = 0)
{
    FISHEYE_EPtzParam p{};
    p.cmd = cmd;
    p.window = window;
    p.param1 = param1;
    return Fisheye_EptzUpdate(handle, &p);
}

struct PhoneHandle {
    Handle h{1280, 720};
    PhoneHandle()
    {
        Options o(1280, 720, kShowPhone, 500, 500);
        EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    }
    sub_window_info_tag& view() { return h->phone->view; }
};

}  // namespace

TEST(FisheyeEptz, EntryChecks)
{
    PhoneHandle p;
    EXPECT_EQ(Fisheye_EptzUpdate(nullptr, nullptr), kNullPointer);
    EXPECT_EQ(Fisheye_EptzUpdate(p.h.get(), nullptr), kNullPointer);
    for (int32_t cmd : {0, -1, 14, 20, 31, 40, 1000}) EXPECT_EQ(send(p.h.get(), cmd, 1), kInvalid) << cmd;
    EXPECT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 1, 1), kInvalid);  // one window only
    EXPECT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 1, -1), kInvalid);
    // The auxiliary commands answer only on handles that keep the record.
    EXPECT_EQ(send(p.h.get(), EPTZ_CHECK_WINDOW), kOk);
    EXPECT_EQ(send(p.h.get(), EPTZ_MAP_POINTS), kOk);
    Handle fresh(352, 288);
    EXPECT_EQ(send(fresh.get(), EPTZ_ZOOM_IN, 1), kInvalid);  // not configured
    Handle aux(352, 288, 5, 1);
    EXPECT_EQ(send(aux.get(), EPTZ_CHECK_WINDOW), kNotServed);
}

// The command codes are the library's contract with the play engine and the
// player's gestures: each keeps its number.
TEST(FisheyeEptz, CommandCodesKeepTheirNumbers)
{
    const std::pair<EptzCommand, int32_t> codes[] = {
        {EPTZ_ZOOM_IN, 1},          {EPTZ_ZOOM_OUT, 2},           {EPTZ_TILT_UP, 3},         {EPTZ_TILT_DOWN, 4},
        {EPTZ_PAN_LEFT, 5},         {EPTZ_PAN_RIGHT, 6},          {EPTZ_TURN_PLUS, 7},       {EPTZ_TURN_MINUS, 8},
        {EPTZ_STOP, 9},             {EPTZ_ZOOM_TO_POINT, 10},     {EPTZ_RESTORE_VIEW, 11},   {EPTZ_HOME_VIEW, 12},
        {EPTZ_ROTATE_OVERVIEW, 13}, {EPTZ_SET_VIEW, 32},          {EPTZ_GET_VIEW, 33},       {EPTZ_HIT_TEST, 34},
        {EPTZ_CENTER_ON_POINT, 35}, {EPTZ_SET_POINT_AND_FOV, 36}, {EPTZ_GET_POSITION, 37},   {EPTZ_CHECK_WINDOW, 38},
        {EPTZ_MAP_POINTS, 39},
    };
    for (const auto& [code, number] : codes) EXPECT_EQ(static_cast<int32_t>(code), number);
}

TEST(FisheyeEptz, UnservedShowMode)
{
    // Ceiling show mode 3 selects internal mode 2, which has no layout: the
    // call fails but the mode is recorded, and the handle configured before
    // answers every command with "not served".
    PhoneHandle p;
    Options o(1280, 720, 3, 500, 500);
    EXPECT_EQ(Fisheye_SetParam(p.h.get(), o.get()), kInvalid);
    EXPECT_EQ(p.h->internalMode, 2);
    EXPECT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 1), kNotServed);
    EXPECT_EQ(send(p.h.get(), EPTZ_ROTATE_OVERVIEW, 100), kNotServed);
}

TEST(FisheyeEptz, ZoomStep)
{
    PhoneHandle p;
    EXPECT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 0), kInvalid);
    EXPECT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 9), kInvalid);
    EXPECT_EQ(p.h->pendingOp, 0);
    p.h->zoomRepeat = 0;
    p.h->views[0].mapBuilt = 1;
    ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 3), 0);
    EXPECT_EQ(p.h->pendingOp, 3648 << 8 | 1);
    EXPECT_EQ(p.h->zoomRepeat, 10);
    EXPECT_EQ(p.h->views[0].mapBuilt, 0);
    EXPECT_EQ(p.h->activeWindow, 0);
    const int32_t steps[] = {576, 2112, 3648, 4672, 6208, 7744, 8768, 10304};
    for (int32_t speed = 1; speed <= 8; ++speed) {
        ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_OUT, speed), 0);
        EXPECT_EQ(p.h->pendingOp, steps[speed - 1] << 8 | 2) << speed;
    }
}

TEST(FisheyeEptz, PhoneZoom)
{
    PhoneHandle p;
    sub_window_info_tag& v = p.view();
    const int32_t R = 360;
    ASSERT_EQ(v.zoomRadius, 2 * R);
    // Zooming in from the set-up state: the view plane is already furthest.
    ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 8), 0);
    EXPECT_EQ(v.zoomRadius, 2 * R);
    EXPECT_EQ(v.theta, 92160);
    // Zooming out brings the plane closer until it reaches R, then the
    // plane itself shrinks.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_OUT, 8), 0);
    EXPECT_EQ(v.zoomRadius, 2 * R - 320);
    EXPECT_EQ(v.planeStage, 0);
    // a = (1 - 360 / 400) * 90 = 9 degrees, b = atan(1440 / 800) = 60.95 degrees.
    EXPECT_NEAR(v.theta, (9 + 60.945) * 1024, 2);
    ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_OUT, 8), 0);
    EXPECT_EQ(v.zoomRadius, R);
    EXPECT_EQ(v.planeStage, 1);
    EXPECT_NEAR(v.theta, 63.435 * 1024, 2);
    ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_OUT, 1), 0);
    EXPECT_EQ(v.planeHeight, 1296);
    EXPECT_EQ(v.planeWidth, 1296);
    EXPECT_NEAR(v.theta, 60.945 * 1024, 2);
    for (int i = 0; i < 40; ++i) ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_OUT, 1), 0);
    EXPECT_EQ(v.planeHeight, R / 2);  // held at the smallest plane
    for (int i = 0; i < 40; ++i) ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 1), 0);
    // Grown past the largest plane: back to it, and to moving the plane.
    EXPECT_EQ(v.planeStage, 0);
    EXPECT_GT(v.zoomRadius, R);
    EXPECT_EQ(v.planeHeight, 4 * R);
}

TEST(FisheyeEptz, EveryPhoneCommandRebuildsTheMaps)
{
    PhoneHandle p;
    map_y_tag& e = p.h->phone->mapY[250 * 500 + 250];
    const map_y_tag before = e;
    e = map_y_tag{};
    ASSERT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 1), 0);  // changes nothing in the view
    EXPECT_EQ(e.x, before.x);
    EXPECT_EQ(e.w00, before.w00);
    e = map_y_tag{};
    EXPECT_EQ(send(p.h.get(), EPTZ_ZOOM_IN, 9), kInvalid);  // a refused command does not
    EXPECT_EQ(e.x, 0);
}

TEST(FisheyeEptz, RotateOverview)
{
    PhoneHandle p;
    EXPECT_EQ(send(p.h.get(), EPTZ_ROTATE_OVERVIEW, 46081), kInvalid);
    ASSERT_EQ(send(p.h.get(), EPTZ_ROTATE_OVERVIEW, 46080), 0);
    EXPECT_EQ(p.h->viewRotation, 0);
    EXPECT_EQ(p.view().phi, 92160);  // a whole turn
    ASSERT_EQ(send(p.h.get(), EPTZ_ROTATE_OVERVIEW, -20000), 0);
    ASSERT_EQ(send(p.h.get(), EPTZ_ROTATE_OVERVIEW, -20000), 0);
    EXPECT_EQ(p.h->viewRotation, -40000);
    EXPECT_EQ(p.h->viewRotSin, -M_SIN[5000]);
    EXPECT_EQ(p.h->viewRotCos, M_COS[5000]);
    ASSERT_EQ(send(p.h.get(), EPTZ_ROTATE_OVERVIEW, -20000), 0);
    EXPECT_EQ(p.h->viewRotation, -13920);
    // The phone view turns by the same angle: 92160 - 3 * 160000, wrapped.
    EXPECT_EQ(p.view().phi, 92160 - 3 * 160000 + 2 * 368640);
    EXPECT_EQ(p.h->pendingOp, 0);
    EXPECT_EQ(p.h->zoomRepeat, 0);
}

TEST(FisheyeEptz, RotateNeedsTheCircle)
{
    // Ceiling show mode 7: the circle in window 0 and three regions.
    Handle h(640, 360);
    Options o(640, 360, 7, 640, 360);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    EXPECT_EQ(h->internalMode, 15);
    EXPECT_EQ(send(h.get(), EPTZ_ROTATE_OVERVIEW, 100, 1), kNotServed);
    h->views[0].mapBuilt = 1;
    h->geometryDirty = 0;
    ASSERT_EQ(send(h.get(), EPTZ_ROTATE_OVERVIEW, 100, 0), 0);
    EXPECT_EQ(h->viewRotation, 100);
    EXPECT_EQ(h->views[0].mapBuilt, 0);
    EXPECT_EQ(h->geometryDirty, 1);
    ASSERT_EQ(send(h.get(), EPTZ_ZOOM_IN, 2, 3), 0);
    EXPECT_EQ(h->activeWindow, 3);
}
