// Sub-window layouts of the show modes.
#include <gtest/gtest.h>

#include <vector>

#include "fisheye/SubWindowLayout.h"
#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Options;

namespace {

// Lays out the sub-windows of a show mode with GetSubModeInfo and compares them with rectangles
// written out by hand. layOut builds fresh options for each call, runs the layout and copies the
// outcome into a Laid, so cases cannot affect each other. Tests that need to see whether a refused
// call wrote anything use Options directly and plant a marker in the window count first.
struct Window {
    int32_t subMode, width, height, x, y;
    bool operator==(const Window&) const = default;
};

// GoogleTest finds this operator through the namespace of Window and prints readable rectangles
// when a comparison of windows or of whole vectors fails.
std::ostream& operator<<(std::ostream& os, const Window& w)
{
    return os << "{" << w.subMode << ", " << w.width << "x" << w.height << " at " << w.x << "," << w.y << "}";
}

struct Laid {
    int32_t result;
    std::vector<Window> windows;
    int32_t usedWidth = 0, usedHeight = 0;
    int32_t firstMount = 0;
};

Laid layOut(int32_t showMode, int32_t mount, int32_t W, int32_t H)
{
    // The first size stays fixed; W and H are the picture that is divided into windows.
    Options o(1920, 1080, showMode, W, H, mount);
    Laid l{GetSubModeInfo(o.get()), {}};
    // A refused layout writes no window count, so the windows mean something only when result is
    // 0.
    for (int i = 0; i < o.info.windowCount; ++i) {
        const FISHEYE_SubWindow& w = o.windows[i];
        l.windows.push_back({w.subMode, w.width, w.height, w.x, w.y});
    }
    l.usedWidth = o.info.usedWidth;
    l.usedHeight = o.info.usedHeight;
    l.firstMount = o.windows[0].mountType;
    return l;
}

}  // namespace

TEST(FisheyeLayout, KnownLayouts)
{
    struct Case {
        int32_t showMode, mount, W, H;
        std::vector<Window> windows;
        int32_t usedW, usedH;
    };
    // Each row gives the show mode, mount and picture size, then the windows as sub-mode, width,
    // height, x and y in table order, then the area used. That area can be smaller than the
    // picture: two strips of 536 rows use 1072 of 1080. In mode 9 the widths fill the row, 688 +
    // 616 + 616 = 1920, but only 688 rows are used.
    const Case cases[] = {
        {4, kMountCeiling, 1920, 1080, {{20, 1920, 760, 0, 0}, {3, 1920, 320, 0, 760}}, 1920, 1080},
        {9, kMountFloor, 1920, 1080, {{2, 688, 688, 0, 0}, {20, 616, 688, 688, 0}, {20, 616, 688, 1304, 0}}, 1920, 688},
        {3, kMountWall, 1920, 1080, {{3, 1920, 1072, 0, 0}}, 1920, 1072},
        {3, kMountWall, 1920, 800, {{3, 1420, 800, 0, 0}}, 1420, 800},
        {2, kMountWall, 1920, 1080, {{2, 1072, 1072, 0, 0}}, 1072, 1072},
        {5, kMountCeiling, 1920, 1080, {{3, 1920, 536, 0, 0}, {3, 1920, 536, 0, 536}}, 1920, 1072},
        {7, kMountCeiling, 1920, 1080,
         {{2, 960, 536, 0, 0}, {20, 960, 536, 960, 0}, {20, 960, 536, 0, 536}, {20, 960, 536, 960, 536}}, 1920, 1072},
        {10, kMountCeiling, 1920, 1080,
         {{2, 688, 688, 0, 0}, {20, 616, 344, 688, 0}, {20, 616, 344, 1304, 0}, {20, 616, 344, 688, 344},
          {20, 616, 344, 1304, 344}},
         1920, 688},
        {19, kMountCeiling, 1920, 1080, {{20, 960, 1072, 0, 0}, {20, 960, 1072, 960, 0}}, 1920, 1072},
    };
    for (const Case& c : cases) {
        Laid l = layOut(c.showMode, c.mount, c.W, c.H);
        ASSERT_EQ(l.result, 0) << c.showMode;
        EXPECT_EQ(l.windows, c.windows) << "show mode " << c.showMode << " on " << c.W << "x" << c.H;
        EXPECT_EQ(l.usedWidth, c.usedW) << c.showMode;
        EXPECT_EQ(l.usedHeight, c.usedH) << c.showMode;
    }
}

TEST(FisheyeLayout, NineWindowGrids)
{
    // Modes 13 and 14 share the grid but not the centre: 13 puts a circle there and is refused on
    // the wall, where 14 has sub-mode 3.
    EXPECT_EQ(layOut(13, kMountWall, 1920, 1080).result, kInvalid);
    Laid l = layOut(14, kMountWall, 1920, 1080);
    ASSERT_EQ(l.result, 0);
    ASSERT_EQ(l.windows.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        // Windows run row by row: number 5 is column 2 of row 1, at x = 1280 and y = 352. Three
        // rows of 352 give the 1056 used below.
        EXPECT_EQ(l.windows[i], (Window{i == 4 ? 3 : 20, 640, 352, 640 * (i % 3), 352 * (i / 3)})) << i;
    }
    EXPECT_EQ(l.usedWidth, 1920);
    EXPECT_EQ(l.usedHeight, 1056);
    Laid c = layOut(13, kMountCeiling, 1920, 1080);
    ASSERT_EQ(c.windows.size(), 9u);
    EXPECT_EQ(c.windows[4].subMode, kSubCircle);
    // Six regions over a panorama strip: h = 640 * 3 / 4 = 480 does not fit
    // 1080 - 320, so h = (1080 - 320) / 2 = 380 -> 380.
    Laid six = layOut(12, kMountFloor, 1920, 1080);
    ASSERT_EQ(six.windows.size(), 7u);
    // Window 4 is the middle of the second row, at (640, 380). The strip follows the six regions
    // and starts at 2 * 380 = 760, ending at row 1080.
    EXPECT_EQ(six.windows[4], (Window{20, 640, 380, 640, 380}));
    EXPECT_EQ(six.windows[6], (Window{3, 1920, 320, 0, 760}));
}

TEST(FisheyeLayout, CircleAloneIsComputedForTheCeiling)
{
    // Show mode 2 replaces the caller's mount type with 1 in the window it writes, while mode 21
    // below keeps the one it was given.
    for (int32_t mount : {kMountCeiling, kMountWall, kMountFloor}) EXPECT_EQ(layOut(2, mount, 1920, 1080).firstMount, 1);
    EXPECT_EQ(layOut(21, kMountWall, 1920, 1080).firstMount, kMountWall);
}

TEST(FisheyeLayout, RefusedPairsAndSizes)
{
    // The phone view on the ceiling leaves the record untouched.
    Options o(1920, 1080, kShowPhone, 500, 500);
    // No layout here has 77 windows, so finding it afterwards proves that the call succeeded
    // without writing.
    o.info.windowCount = 77;
    EXPECT_EQ(GetSubModeInfo(o.get()), 0);
    EXPECT_EQ(o.info.windowCount, 77);
    for (int32_t mount : {kMountWall, kMountFloor}) EXPECT_EQ(layOut(kShowPhone, mount, 500, 500).result, kInvalid);
    // Modes that map to an internal mode but have no layout.
    for (int32_t mode : {3, 6, 20}) EXPECT_EQ(layOut(mode, kMountCeiling, 1920, 1080).result, kInvalid) << mode;
    // The same mode is laid out on the ceiling in KnownLayouts; the pair of mode and mount
    // decides, not the mode alone.
    EXPECT_EQ(layOut(7, kMountWall, 1920, 1080).result, kInvalid);
    // A side of zero is reported as kNullPointer, not as kInvalid like the other refusals here.
    EXPECT_EQ(layOut(9, kMountCeiling, 0, 1080).result, kNullPointer);
    EXPECT_EQ(layOut(9, kMountCeiling, 1920, 0).result, kNullPointer);
    // Flat pictures leave the stacked modes no height: refused, nothing written.
    Options flat(1920, 1080, 4, 1920, 200);
    flat.info.windowCount = 55;
    EXPECT_EQ(GetSubModeInfo(flat.get()), kInvalid);
    EXPECT_EQ(flat.info.windowCount, 55);
    EXPECT_EQ(layOut(12, kMountCeiling, 1920, 300).result, kInvalid);
    EXPECT_EQ(layOut(21, kMountCeiling, 6, 1080).result, kInvalid);
}
