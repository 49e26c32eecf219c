/*
 * Works out where each sub-window of a show mode goes. GetSubModeInfo checks the output size, lets
 * lay fill a local Layout, checks each window and then copies the result to the caller's
 * structure. Because the copy comes last, a refused request leaves that structure unchanged. Sizes
 * are rounded down to multiples of powers of two, so a layout may cover less than the output.
 */
#include "fisheye/SubWindowLayout.h"

#include <array>

namespace Talvo::Fisheye {

namespace {

// v rounded down to a multiple of m (a power of two).
constexpr int32_t down(int32_t v, int32_t m) { return v & ~(m - 1); }

// Scratch layout with room for kMaxWindows windows. add does not check the capacity; the largest
// layouts, the 3 x 3 grids, fill it exactly.
struct Layout {
    std::array<FISHEYE_SubWindow, kMaxWindows> windows{};
    int32_t count = 0;

    void add(int32_t subMode, int32_t x, int32_t y, int32_t w, int32_t h)
    {
        // The initializer takes size before position, unlike the parameter list. The mount type is
        // filled in later by GetSubModeInfo.
        windows[static_cast<size_t>(count++)] = {0, subMode, w, h, static_cast<int16_t>(x), static_cast<int16_t>(y)};
    }
    // Row by row over a grid of cols columns of w x h; centreKind (when not 0)
    // replaces the kind of the grid's centre window, firstKind of window 0.
    void grid(int32_t cols, int32_t rows, int32_t w, int32_t h, int32_t firstKind, int32_t centreKind)
    {
        for (int32_t i = 0; i < cols * rows; ++i) {
            int32_t kind = kSubRegion;
            if (i == 0 && firstKind != 0) kind = firstKind;
            // For 3 x 3 the centre is 9 / 2 = 4, which is column 1, row 1.
            if (i == (cols * rows) / 2 && centreKind != 0) kind = centreKind;
            add(kind, w * (i % cols), h * (i / cols), w, h);
        }
    }
};

bool mountIs(int32_t mount, std::initializer_list<int32_t> allowed)
{
    for (int32_t m : allowed)
        if (m == mount) return true;
    return false;
}

constexpr std::initializer_list<int32_t> kCeilingFloor = {kMountCeiling, kMountFloor};

// Fills layout for the pair; false when the pair has no layout.
bool lay(int32_t showMode, int32_t mount, int32_t W, int32_t H, Layout& l)
{
    // For 1920 x 1080 these give Hq 1072, W2 960, H2 536, W3 640, H3 352, Wf 1920 and W6 320.
    const int32_t Hq = down(H, 16), W2 = down(W / 2, 4), H2 = down(H / 2, 8), W3 = down(W / 3, 4),
                  H3 = down(H / 3, 16), Wf = down(W, 4), W6 = down(W / 6, 4);
    // Side of the square overview. Before rounding, (W - S) / 2 relates to S / 2 as W to H, so the
    // four regions of modes 10 and 11 keep the output's proportions. 1920 x 1080 gives 691,
    // rounded to 688. The product is taken in 64 bits because W * H can exceed 32.
    const int32_t S = down(static_cast<int32_t>(static_cast<int64_t>(W) * H / (W + H)), 16);
    const bool wall = mount == kMountWall;
    const bool ceilingFloor = mountIs(mount, kCeilingFloor);
    switch (showMode) {
    case kShowCircle:
        l.add(kSubCircle, 0, 0, Hq, Hq);
        return true;
    case 3: {
        if (!wall) return false;
        // Fits a 16:9 panorama by width first, then by height if it is too tall: 1920 x 1080 gives
        // 1920 x 1072, 1920 x 720 gives 1280 x 720.
        int32_t w = Wf, h = down(Wf * 9 / 16, 16);
        if (H < h) {
            h = Hq;
            w = down(h * 16 / 9, 4);
        }
        l.add(kSubPanorama, 0, 0, w, h);
        return true;
    }
    case 4: {
        if (!ceilingFloor) return false;
        int32_t h0 = down(Wf * 7 / 12, 8);
        const int32_t h1 = down(Wf / 6, 8);
        // The panorama keeps its height and the region gives way. At 1920 x 1080, 1120 + 320 is
        // too tall, so h0 becomes 760. An output lower than the panorama makes h0 negative, which
        // GetSubModeInfo refuses.
        if (H < h0 + h1) h0 = down(H - h1, 8);
        l.add(kSubRegion, 0, 0, Wf, h0);
        l.add(kSubPanorama, 0, h0, Wf, h1);
        return true;
    }
    case 5: {
        if (!ceilingFloor) return false;
        int32_t h = down(Wf / 3, 8);
        // Two panoramas of a third of the width need 1280 rows at width 1920; with 1080 each gets
        // H2, 536.
        if (H < 2 * h) h = H2;
        l.add(kSubPanorama, 0, 0, Wf, h);
        l.add(kSubPanorama, 0, h, Wf, h);
        return true;
    }
    case 7:
    case 8:
        if (showMode == 7 ? !ceilingFloor : !wall) return false;
        l.grid(2, 2, W2, H2, showMode == 7 ? kSubCircle : kSubPanorama, 0);
        return true;
    case 9: {
        if (!ceilingFloor) return false;
        // At 1920 x 1080 the circle takes 688 columns and each region (1920 - 688) / 2 = 616.
        const int32_t w = down((W - S) / 2, 8);
        l.add(kSubCircle, 0, 0, S, S);
        l.add(kSubRegion, S, 0, w, S);
        l.add(kSubRegion, S + w, 0, w, S);
        return true;
    }
    case 10:
    case 11: {
        if (showMode == 10 ? !ceilingFloor : !wall) return false;
        const int32_t w = down((W - S) / 2, showMode == 10 ? 4 : 2);
        l.add(showMode == 10 ? kSubCircle : kSubPanorama, 0, 0, S, S);
        // i % 2 selects the column and i / 2 the row, so the regions fill a 2 x 2 block beside the
        // overview.
        for (int32_t i = 0; i < 4; ++i) l.add(kSubRegion, S + w * (i % 2), (S / 2) * (i / 2), w, S / 2);
        return true;
    }
    case 12: {
        if (!ceilingFloor) return false;
        int32_t h = down(W3 * 3 / 4, 4);
        // Regions start at 4:3 and shrink when two rows and the panorama do not fit: at 1920 x
        // 1080, 320 + 2 * 480 is too tall, so h becomes 380 and the panorama starts at row 760.
        if (H < W6 + 2 * h) h = down((H - W6) / 2, 4);
        for (int32_t i = 0; i < 6; ++i) l.add(kSubRegion, W3 * (i % 3), h * (i / 3), W3, h);
        l.add(kSubPanorama, 0, 2 * h, 3 * W3, down(W / 6, 8));
        return true;
    }
    case 13:
    case 14:
        if (showMode == 13 ? !ceilingFloor : !wall) return false;
        l.grid(3, 3, W3, H3, 0, showMode == 13 ? kSubCircle : kSubPanorama);
        return true;
    case 19:
        if (!ceilingFloor) return false;
        l.add(kSubRegion, 0, 0, W2, Hq);
        l.add(kSubRegion, W2, 0, W2, Hq);
        return true;
    case 21:
        if (!mountIs(mount, {kMountCeiling, kMountWall, kMountFloor})) return false;
        l.grid(2, 2, W2, H2, 0, 0);
        return true;
    default:
        return false;
    }
}

}  // namespace

int32_t GetSubModeInfo(FISHEYE_OptParam* stored)
{
    FISHEYE_SubModeInfo* info = stored->subModeInfo;
    const int32_t W = info->outWidth;
    const int32_t H = info->outHeight;
    if (W == 0 || H == 0) return kNullPointer;
    // Negative sizes, and layouts that leave a window without width or
    // height (a small output height in the region-over-panorama modes), are
    // refused: the map builders would walk such windows with negative counts
    // outside the map.
    if (W < 0 || H < 0) return kInvalid;
    const int32_t mount = stored->mountType;
    const int32_t showMode = stored->showMode;
    // Tested before lay, which has no case for the phone view and would refuse it.
    if (showMode == kShowPhone && mount == kMountCeiling) return kOk;
    Layout l;
    if (!lay(showMode, mount, W, H, l)) return kInvalid;
    for (int32_t i = 0; i < l.count; ++i) {
        FISHEYE_SubWindow& w = l.windows[static_cast<size_t>(i)];
        // The whole layout is checked before anything is copied, so no partial result reaches the
        // caller.
        if (w.width <= 0 || w.height <= 0) return kInvalid;
        // The circle mode records a ceiling mount whatever mount the caller gave.
        w.mountType = showMode == kShowCircle ? kMountCeiling : mount;
    }
    for (int32_t i = 0; i < l.count; ++i) info->windows[i] = l.windows[static_cast<size_t>(i)];
    info->windowCount = l.count;
    // Every layout puts a bottom-right window last, so its far corner is the used extent. Mode 13
    // at 1920 x 1080 uses 1920 x 1056.
    const FISHEYE_SubWindow& last = l.windows[static_cast<size_t>(l.count - 1)];
    info->usedWidth = last.x + last.width;
    info->usedHeight = last.y + last.height;
    return kOk;
}

}  // namespace Talvo::Fisheye
