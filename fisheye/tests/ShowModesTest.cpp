// The layout stage: which builder and mount index each internal show mode
// gets, which map each window receives, lazy rebuilding and failing passes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fisheye/MapMath.h"
#include "fisheye/MountMaps.h"
#include "fisheye/ShowModes.h"
#include "fisheye/ViewAxes.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Configured;

namespace {

// Marks a map entry that no builder has written. A builder that produced exactly this pair would
// be counted as having left the entry alone.
constexpr FISHEYE_Point2D kSentinel{-7, -9};

bool isSentinel(FISHEYE_Point2D e) { return e.x == kSentinel.x && e.y == kSentinel.y; }

void fillMap(ParaInstance* h)
{
    // Covers the whole capacity, not just the width times height in use.
    std::fill(h->map.points, h->map.points + h->mapCapacity, kSentinel);
}

// What one window should hold: R region view, O overview, W wall panorama,
// C and F ceiling and floor 360-degree panoramas.
std::vector<FISHEYE_Point2D> expectedWindow(ParaInstance* h, int i, char kind)
{
    // Calls the window's builder directly and returns what it wrote. The builder writes into
    // h->map itself, so callers must have saved the entries they want to compare and must put the
    // map back afterwards. It also relies on the mountIndex left by GetWarpMap.
    const MapRect rect = rectOf(layoutOf(h).windows[i]);
    FISHEYE_View& v = h->views[i];
    h->activeWindow = static_cast<int16_t>(i);
    switch (kind) {
    case 'R': {
        const SphereCoordinate d{v.theta, v.phi};
        // The axes are worked out afresh from the view's angles and stored in the view, so the
        // region map does not depend on axes left there by an earlier pass.
        GetDirectionVector(h->mountIndex, &d, v.axisH, v.axisV, v.touched);
        const int32_t angles[2] = {v.hfov, v.vfov};
        EXPECT_EQ(GetBlockMapGeneral(h, angles, d, &rect), 0);
        break;
    }
    case 'O': ScaleYUV420Planar(h, &rect, i); break;
    case 'W': GetMapWall180General(h, &rect); break;
    // Clearing panoramaBuilt here and for the floor makes the builder start as if no panorama
    // existed, whatever the pass before left behind.
    case 'C': h->panoramaBuilt = 0; GetMapCeil360General(h, &rect); break;
    case 'F': h->panoramaBuilt = 0; GetMapFloor360General(h, &rect); break;
    // Records a failure but does not stop; the window's current entries are still returned.
    default: ADD_FAILURE() << kind;
    }
    std::vector<FISHEYE_Point2D> out;
    for (int r = 0; r < rect.height; ++r)
        for (int c = 0; c < rect.width; ++c) out.push_back(*mapEntry(h, rect.x + c, rect.y + r));
    return out;
}

std::vector<FISHEYE_Point2D> windowEntries(ParaInstance* h, int i)
{
    // Returns a copy in row order, so the result stays valid when the map is refilled or rebuilt.
    const MapRect rect = rectOf(layoutOf(h).windows[i]);
    std::vector<FISHEYE_Point2D> out;
    for (int r = 0; r < rect.height; ++r)
        for (int c = 0; c < rect.width; ++c) out.push_back(*mapEntry(h, rect.x + c, rect.y + r));
    return out;
}

bool same(const std::vector<FISHEYE_Point2D>& a, const std::vector<FISHEYE_Point2D>& b)
{
    // Windows of different size are unequal; this check also keeps the loop from reading past the
    // end of b.
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].x != b[i].x || a[i].y != b[i].y) return false;
    return true;
}

}  // namespace

TEST(FisheyeShowModes, EveryModeFillsItsWindowsWithTheirMaps)
{
    // kinds has one letter per window in window order, and its length is the expected window
    // count. Ceiling show mode 7 becomes internal mode 15 with "ORRR": an overview in window 0 and
    // region views in windows 1 to 3. The mount index belongs to the internal mode and not to the
    // mount: wall mode 2 becomes mode 9, which uses index 1.
    struct Case {
        int32_t mount, showMode, internal, mountIndex;
        std::string kinds;
    };
    const Case cases[] = {
        {kMountWall, 3, 1, 0, "W"},
        {kMountWall, 2, 9, 1, "O"},
        {kMountCeiling, 7, 15, 1, "ORRR"},
        {kMountCeiling, 4, 16, 1, "RC"},
        {kMountCeiling, 12, 17, 1, "RRRRRRC"},
        {kMountCeiling, 13, 18, 1, "RRRRORRRR"},
        {kMountCeiling, 10, 19, 1, "ORRRR"},
        {kMountCeiling, 9, 20, 1, "ORR"},
        {kMountCeiling, 19, 21, 1, "RR"},
        {kMountCeiling, 21, 22, 1, "RRRR"},
        {kMountFloor, 7, 27, 2, "ORRR"},
        {kMountFloor, 4, 28, 2, "RF"},
        {kMountFloor, 12, 29, 2, "RRRRRRF"},
        {kMountFloor, 13, 30, 2, "RRRRORRRR"},
        {kMountFloor, 10, 31, 2, "ORRRR"},
        {kMountFloor, 9, 32, 2, "ORR"},
        {kMountFloor, 19, 33, 2, "RR"},
        {kMountFloor, 21, 34, 2, "RRRR"},
        {kMountWall, 8, 39, 0, "WRRR"},
        {kMountWall, 11, 40, 0, "WRRRR"},
        {kMountWall, 14, 41, 0, "RRRRWRRRR"},
        {kMountWall, 21, 42, 0, "RRRR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("internal mode " + std::to_string(c.internal));
        Configured h(800, 600, c.mount, c.showMode, 800, 600);
        ASSERT_EQ(h.result, 0);
        ASSERT_EQ(h->internalMode, c.internal);
        const FISHEYE_SubModeInfo& layout = layoutOf(h.get());
        ASSERT_EQ(layout.windowCount, static_cast<int32_t>(c.kinds.size()));
        fillMap(h.get());
        // A value no mode sets, so the check after the pass proves that GetWarpMap chose the index
        // itself.
        h->mountIndex = 99;
        EXPECT_EQ(GetWarpMap(h.get(), h->internalMode), 0);
        EXPECT_EQ(h->mountIndex, c.mountIndex);
        EXPECT_EQ(h->layoutBuilt, 1);
        // Entries outside every window are left alone.
        for (int y = 0; y < h->map.height; ++y) {
            for (int x = 0; x < h->map.width; ++x) {
                bool inside = false;
                for (int i = 0; i < layout.windowCount; ++i) {
                    const FISHEYE_SubWindow& w = layout.windows[i];
                    // Right and bottom edges are exclusive, so a window at x 0 with width 400 ends
                    // at column 399.
                    inside = inside || (x >= w.x && x < w.x + w.width && y >= w.y && y < w.y + w.height);
                }
                if (!inside) {
                    ASSERT_TRUE(isSentinel(*mapEntry(h.get(), x, y))) << x << "," << y;
                }
            }
        }
        // Saved because expectedWindow below overwrites the map while rebuilding a window.
        const std::vector<FISHEYE_Point2D> built = [&] {
            std::vector<FISHEYE_Point2D> all(h->map.points, h->map.points + h->map.width * h->map.height);
            return all;
        }();
        for (int i = 0; i < layout.windowCount; ++i) {
            EXPECT_EQ(h->views[i].mapBuilt, 1) << i;
            const std::vector<FISHEYE_Point2D> got = windowEntries(h.get(), i);
            size_t untouched = 0;
            // Each bool adds 0 or 1, so this counts the entries still holding the sentinel.
            for (FISHEYE_Point2D e : got) untouched += isSentinel(e);
            // The overview leaves the corners outside its circle alone; every
            // other map fills its whole window.
            if (c.kinds[static_cast<size_t>(i)] == 'O')
                EXPECT_GT(untouched, 0u) << i;
            else
                EXPECT_EQ(untouched, 0u) << i;
            // got was copied before the rebuild. The overview's corners match as well: its builder
            // skips them, so the sentinels from the saved map are still there on the expected
            // side.
            EXPECT_TRUE(same(got, expectedWindow(h.get(), i, c.kinds[static_cast<size_t>(i)]))) << "window " << i;
            // Puts GetWarpMap's result back, so the next window is read from that pass and not
            // from the rebuild of this one.
            std::copy(built.begin(), built.end(), h->map.points);
        }
    }
}

TEST(FisheyeShowModes, DoublePanoramasFillBothWindowsAtOnce)
{
    for (int32_t mount : {kMountCeiling, kMountFloor}) {
        Configured h(800, 600, mount, 5, 800, 600);
        ASSERT_EQ(h.result, 0);
        // Show mode 5 gives internal mode 3 on the ceiling and 5 on the floor.
        const int32_t mode = h->internalMode;
        EXPECT_EQ(mode, mount == kMountCeiling ? 3 : 5);
        fillMap(h.get());
        ASSERT_EQ(GetWarpMap(h.get(), mode), 0);
        EXPECT_EQ(h->mountIndex, mount == kMountCeiling ? 1 : 2);
        // Unlike the overview, the two panoramas leave no entry of their windows unwritten.
        for (int i : {0, 1}) {
            for (FISHEYE_Point2D e : windowEntries(h.get(), i)) ASSERT_FALSE(isSentinel(e));
        }
        // Window 1 alone out of date: the pass turns both halves by the
        // pending shift.
        const std::vector<FISHEYE_Point2D> upper = windowEntries(h.get(), 0), lower = windowEntries(h.get(), 1);
        // A full turn is therefore 46080 units, or 128 per degree, and this shift is 36 degrees.
        h->panoramaShift = 4608;  // a tenth of a turn
        h->views[1].mapBuilt = 0;
        ASSERT_EQ(GetWarpMap(h.get(), mode), 0);
        EXPECT_EQ(h->views[0].mapBuilt, 1);
        EXPECT_EQ(h->views[1].mapBuilt, 1);
        // Window 0 was still marked as built, yet it changes too: the halves belong to one
        // panorama and are turned together.
        EXPECT_FALSE(same(windowEntries(h.get(), 0), upper));
        EXPECT_FALSE(same(windowEntries(h.get(), 1), lower));
        // The pair is handled as window 0, even when window 1 was the one out of date.
        EXPECT_EQ(h->activeWindow, 0);
    }
}

TEST(FisheyeShowModes, OnlyOutOfDateWindowsAreRebuilt)
{
    Configured h(800, 600, kMountCeiling, 21, 800, 600);
    ASSERT_EQ(GetWarpMap(h.get(), 22), 0);
    // Wipes the entries but leaves the mapBuilt flags set, so the next pass still takes the
    // windows as current and only window 2, cleared below, is written again.
    fillMap(h.get());
    h->views[2].mapBuilt = 0;
    ASSERT_EQ(GetWarpMap(h.get(), 22), 0);
    for (int i = 0; i < 4; ++i) {
        size_t untouched = 0;
        for (FISHEYE_Point2D e : windowEntries(h.get(), i)) untouched += isSentinel(e);
        // True for window 2 alone: it must be filled completely, and the other three must still
        // hold sentinels.
        EXPECT_EQ(untouched == 0, i == 2) << i;
    }
    // The pass leaves activeWindow at the window it rebuilt and does not move it for those it
    // skips.
    EXPECT_EQ(h->activeWindow, 2);
}

TEST(FisheyeShowModes, AFailingRegionViewStopsThePass)
{
    Configured h(800, 600, kMountCeiling, 21, 800, 600);
    ASSERT_EQ(h->layoutBuilt, 0);
    // Window 2 reaches past the map: its region view fails.
    h.window(2).height = h->map.height;
    // Windows are built in order. 0 and 1 are finished and keep their flags, 2 fails, and 3 is
    // never reached; layoutBuilt stays 0, so the layout does not count as complete.
    EXPECT_EQ(GetWarpMap(h.get(), 22), kInvalid);
    EXPECT_EQ(h->views[0].mapBuilt, 1);
    EXPECT_EQ(h->views[1].mapBuilt, 1);
    EXPECT_EQ(h->views[2].mapBuilt, 0);
    EXPECT_EQ(h->views[3].mapBuilt, 0);
    EXPECT_EQ(h->layoutBuilt, 0);
    // The dewarp then hands the input on.
    fisheye_test::Picture in(800, 600);
    fisheye_test::OutputBuffer out(800, 600);
    EXPECT_EQ(Fisheye_DeWarp(h.h.get(), &in.img, &out.img, nullptr), kInvalid);
    // Compares pointers, not samples: after the failure the output picture refers to the input's
    // own plane, so the two share memory.
    EXPECT_EQ(out.img.plane[0], in.img.plane[0]);
}

TEST(FisheyeShowModes, PhoneViewAndModesWithoutLayout)
{
    Configured phone(1280, 720, kMountCeiling, kShowPhone, 500, 500);
    ASSERT_EQ(phone.result, 0);
    fillMap(phone.get());
    // A marker value: the phone view succeeds without choosing a mount index or writing the map's
    // first entry.
    phone->mountIndex = 7;
    EXPECT_EQ(GetWarpMap(phone.get(), kPhoneViewMode), 0);
    EXPECT_EQ(phone->mountIndex, 7);
    EXPECT_TRUE(isSentinel(phone->map.points[0]));
    // Numbers with no layout, including a negative one and one far beyond the range. They must be
    // refused before mountIndex is changed, so the marker is still there after each call.
    for (int32_t mode : {-1, 0, 2, 4, 6, 7, 8, 10, 11, 12, 13, 14, 23, 24, 25, 26, 35, 36, 37, 38, 43, 45, 1000}) {
        EXPECT_EQ(GetWarpMap(phone.get(), mode), kInvalid) << mode;
        EXPECT_EQ(phone->mountIndex, 7) << mode;
    }
}

TEST(FisheyeShowModes, DewarpShowsTheLayout)
{
    // A uniform picture comes out uniform wherever a window has a source,
    // and in the fill colour elsewhere.
    Configured h(640, 480, kMountCeiling, 13, 640, 480);
    ASSERT_EQ(h.result, 0);
    fisheye_test::Picture in(640, 480);
    // All three planes get the same value. Interpolating between equal samples gives 90 again, so
    // any other luma value would mean that samples from outside the picture were mixed in.
    for (auto& p : in.planes) std::fill(p.begin(), p.end(), 90);
    fisheye_test::OutputBuffer out(640, 480);
    ASSERT_EQ(Fisheye_DeWarp(h.h.get(), &in.img, &out.img, nullptr), 0);
    ASSERT_EQ(out.img.width[0], h->outWidth);
    size_t filled = 0, fill = 0;
    for (int y = 0; y < out.img.height[0]; ++y) {
        for (int x = 0; x < out.img.width[0]; ++x) {
            const uint8_t v = out.img.plane[0][y * out.img.stride[0] + x];
            // Only the two values are allowed, so every sample counts either as picture or as
            // fill.
            EXPECT_TRUE(v == 90 || v == kFillLuma) << x << "," << y;
            (v == 90 ? filled : fill)++;
        }
    }
    EXPECT_GT(filled, fill);
    EXPECT_GT(fill, 0u);  // the corners of the overview's square
}

TEST(FisheyeShowModes, ANewCircleRebuildsEveryWindow)
{
    // Moving the circle (or turning the installation) changes no view, yet
    // every window's map must follow it. The output asked for is the one the
    // layout uses, so that no resize rebuilds the maps anyway.
    fisheye_test::Handle h(800, 600);
    fisheye_test::Options o(800, 600, 4, 800, 592);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    ParaInstance* p = h.operator->();
    ASSERT_EQ(p->outHeight, 592);
    ASSERT_EQ(GetWarpMap(p, 16), 0);
    // Mode 16 has the region view in window 0 and the ceiling panorama in window 1, and both are
    // copied before the circle moves.
    const std::vector<FISHEYE_Point2D> region = windowEntries(p, 0), panorama = windowEntries(p, 1);
    o.circle(4000, 4200, 3800);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    // Fisheye_SetParam only marks the windows as out of date; the maps themselves change in the
    // next GetWarpMap.
    EXPECT_EQ(p->views[0].mapBuilt, 0);
    EXPECT_EQ(p->views[1].mapBuilt, 0);
    ASSERT_EQ(GetWarpMap(p, 16), 0);
    EXPECT_FALSE(same(windowEntries(p, 0), region));
    EXPECT_FALSE(same(windowEntries(p, 1), panorama));
    // Taken after the circle has moved, so the last comparison shows the effect of the rotation
    // alone. Compared with the first panorama, it would pass even if the rotation did nothing.
    const std::vector<FISHEYE_Point2D> moved = windowEntries(p, 1);
    o.opt.rotation = 9000;
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    ASSERT_EQ(GetWarpMap(p, 16), 0);
    EXPECT_FALSE(same(windowEntries(p, 1), moved));
}
