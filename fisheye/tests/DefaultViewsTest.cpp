// Starting views of the show modes and their refit after a resize.
#include <gtest/gtest.h>

#include "fisheye/DefaultViews.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Handle;

namespace {

// A small handle whose layout windows are set by hand.
struct ModeHandle {
    Handle h{352, 288};
    // Only writes the mode and the windows. No view is computed until a test calls AllParamInit or
    // AllParamReCalc.
    ModeHandle(int32_t mode, std::initializer_list<FISHEYE_SubWindow> windows)
    {
        h->internalMode = mode;
        FISHEYE_SubModeInfo& info = layoutOf(h.operator->());
        int i = 0;
        for (const FISHEYE_SubWindow& w : windows) info.windows[i++] = w;
        info.windowCount = i;
    }
    ParaInstance* get() { return h.operator->(); }
    // Reads the default views, not the live ones in h->views, which the resize test sets
    // separately.
    const FISHEYE_View& view(int i) { return h->defaults->views[i]; }
};

FISHEYE_SubWindow region(int32_t w, int32_t hgt) { return {kMountCeiling, kSubRegion, w, hgt, 0, 0}; }

}  // namespace

TEST(FisheyeDefaultViews, FourRegions)
{
    // Angles count 1024 to the degree. The width fixes hfov at 110 degrees and vfov follows the
    // window: 112640 * 536 / 960 = 62890, truncated. Theta puts the outer edge at 90 degrees:
    // 92160 - 62890 / 2 = 60715.
    ModeHandle m(22, {region(960, 536), region(960, 536), region(960, 536), region(960, 536)});
    // Preset to a wrong value so that the -1 below, for a layout without an overview, must come
    // from AllParamInit.
    m.h->overviewIndex = 3;
    ASSERT_EQ(AllParamInit(m.get()), 0);
    const int32_t phis[] = {230400, 322560, 138240, 46080};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(m.view(i).hfov, 112640);
        EXPECT_EQ(m.view(i).vfov, 62890);
        EXPECT_EQ(m.view(i).theta, 60715);
        EXPECT_EQ(m.view(i).phi, phis[i]);
    }
    EXPECT_EQ(m.h->overviewIndex, -1);
}

TEST(FisheyeDefaultViews, CircleAndTwoRegionsFitTheWidth)
{
    // Here vfov is fixed at 100 degrees and hfov follows the regions: 102400 * 616 / 688 = 91683.
    // The square circle window gets the same values, and its place, 0, becomes the overview index.
    ModeHandle m(20, {{kMountCeiling, kSubCircle, 688, 688, 0, 0}, region(616, 688), region(616, 688)});
    ASSERT_EQ(AllParamInit(m.get()), 0);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(m.view(i).vfov, 102400);
        EXPECT_EQ(m.view(i).hfov, 91683);
        EXPECT_EQ(m.view(i).theta, 40960);
    }
    EXPECT_EQ(m.view(1).phi, 180 * 1024);
    EXPECT_EQ(m.h->overviewIndex, 0);
}

TEST(FisheyeDefaultViews, ResetAndUnknownModes)
{
    // An unknown mode is refused, but only after the scalar defaults are reset; the views keep
    // their old values.
    ModeHandle m(0, {});
    m.h->defaults->rotation = 99;
    m.h->defaults->wallPanoramaUpper = 5;
    m.h->blockCount = 7;
    m.h->defaults->views[0].theta = 1234;
    EXPECT_EQ(AllParamInit(m.get()), kInvalid);
    EXPECT_EQ(m.h->defaults->rotation, 0);
    EXPECT_EQ(m.h->defaults->wallPanoramaUpper, 901120);
    EXPECT_EQ(m.h->blockCount, 0);
    EXPECT_EQ(m.view(0).theta, 1234);
    // The phone view has no views of its own here.
    m.h->internalMode = 44;
    // Unlike mode 0, mode 44 succeeds in AllParamInit and leaves this index alone, yet
    // AllParamReCalc refuses it.
    m.h->overviewIndex = 5;
    EXPECT_EQ(AllParamInit(m.get()), 0);
    EXPECT_EQ(m.view(0).theta, 1234);
    EXPECT_EQ(m.h->overviewIndex, 5);
    EXPECT_EQ(AllParamReCalc(m.get()), kInvalid);
}

TEST(FisheyeDefaultViews, WallViewsLieOnTheWall)
{
    // Only the first window carries kMountWall, yet all four must land on the wall.
    ModeHandle m(42, {{kMountWall, kSubRegion, 960, 536, 0, 0}, region(960, 536), region(960, 536), region(960, 536)});
    ASSERT_EQ(AllParamInit(m.get()), 0);
    for (int i = 0; i < 4; ++i) {
        const FISHEYE_View& v = m.view(i);
        SphereCoordinate s{v.theta, v.phi};
        SphereCoordinate w = ToWallCoordinate(&s);
        // Views 0 and 1 start at 35 degrees and views 2 and 3 end at 145, so each centre lies half
        // a vfov inside that edge.
        const int32_t polar = i < 2 ? 35840 + v.vfov / 2 : 148480 - v.vfov / 2;
        // Even views touch azimuth 180 degrees, odd ones 0.
        const int32_t azimuth = i % 2 == 0 ? 184320 - v.hfov / 2 : v.hfov / 2;
        // The tolerances are an eighth and a quarter of a degree.
        EXPECT_NEAR(w.theta, polar, 128) << i;
        EXPECT_NEAR(w.phi, azimuth, 256) << i;
    }
}

TEST(FisheyeDefaultViews, ResizeRefitsAndClamps)
{
    ModeHandle m(22, {region(176, 88), region(176, 88), region(176, 88), region(176, 88)});
    m.h->views[0] = FISHEYE_View{};
    // The refit keeps hfov and derives vfov as 80000 * 88 / 176 = 40000. Theta may then reach at
    // most 92160 - 20000 = 72160, so 80000 is pulled back; the negative theta of view 1 is raised
    // to 0.
    m.h->views[0].theta = 80000;
    m.h->views[0].phi = 1000;
    m.h->views[0].hfov = 80000;
    m.h->views[1].theta = -5;
    m.h->views[1].hfov = 80000;
    m.h->panoramaOffset = 9000;
    m.h->viewRotation = 321;
    ASSERT_EQ(AllParamReCalc(m.get()), 0);
    EXPECT_EQ(m.view(0).hfov, 80000);
    EXPECT_EQ(m.view(0).vfov, 40000);
    EXPECT_EQ(m.view(0).theta, 72160);
    EXPECT_EQ(m.view(0).phi, 1000);
    EXPECT_EQ(m.view(1).theta, 0);
    // Carries the refitted defaults into the live views. After both calls the panorama offset has
    // moved into panoramaShift, while viewRotation is kept.
    ASSERT_EQ(Set_Default_Para(m.get()), 0);
    EXPECT_EQ(m.h->panoramaShift, 9000);
    EXPECT_EQ(m.h->panoramaOffset, 0);
    EXPECT_EQ(m.h->viewRotation, 321);
    EXPECT_EQ(m.h->views[0].theta, 72160);
}
