/*
 * Turns a display mode number into starting view angles and into the sizes the rest of the
 * pipeline works with. AllParamInit fills h->defaults from tables, while AllParamReCalc fills it
 * from the live views, refitted to the current window shapes and clamped. Neither touches the live
 * views: Set_Default_Para then copies h->defaults into them and derives output, map and grid sizes
 * and block limits from a second table. One of the first two therefore has to run before it.
 * Angles are fixed-point integers, 1024 to a degree.
 */
#include "fisheye/DefaultViews.h"

#include <algorithm>
#include <initializer_list>
#include <vector>

#include "fisheye/Geometry.h"
#include "fisheye/Tables.h"

namespace Talvo::Fisheye {

namespace {

// The literal angles here are on the same scale (11264 is 11 degrees) and are mixed with deg()
// results in sums, so kDeg has to agree with them.
constexpr int32_t deg(int32_t d) { return d * kDeg; }

// Wall polar angles are held to 11..169 degrees.
constexpr int32_t kWallPolarMin = 11264;
constexpr int32_t kWallPolarMax = 173056;
// A view of the ceiling panorama modes that stands back from the rim: 77 degrees.
constexpr int32_t kRaisedRim = 78848;
// The fixed first view of the wall mode with a panorama and three regions.
constexpr SphereCoordinate kWallFirstView{3584, 7475};

// k is not range checked; callers pass window numbers taken from the tables.
const FISHEYE_SubWindow& window(ParaInstance* h, int k) { return layoutOf(h).windows[k]; }

// vfov from hfov for window k, and hfov from vfov.
int32_t fitV(ParaInstance* h, int k, int32_t hfov) { return divOrZero(int64_t{window(h, k).height} * hfov, window(h, k).width); }
// Angles scale linearly with window sides: a 600 by 400 window with vfov 102400 (100 degrees) gets
// hfov 153600 (150 degrees). The product is formed in 64 bits so that it cannot overflow before
// the division.
int32_t fitH(ParaInstance* h, int k, int32_t vfov) { return divOrZero(int64_t{window(h, k).width} * vfov, window(h, k).height); }

SphereCoordinate wallView(int32_t polar, int32_t azimuth) { return WallCoordinateToFisheye({polar, azimuth}); }

// The two ways a row sizes its views: hfov given (vfov fitted) or vfov given
// (hfov fitted, a "wide fit").
enum class Kept { Hfov, Vfov };

// One row of the starting arrangements, for a pair of ceiling and floor
// modes (or one wall mode).
struct Arrangement {
    std::initializer_list<int32_t> modes;
    // Copied to h->overviewIndex; -1 in the rows that have none.
    int8_t overview;
    // Order matters: outside mode 39 the position in this list, not the view number, picks the
    // starting azimuth or direction. In mode 18 view 5 is the fifth entry, so it takes the fifth
    // azimuth, 0.
    std::initializer_list<int> views;
    int fitWindow;  // window whose shape fits the views
    Kept kept;
    // An hfov or a vfov, as kept says: 112640 is 110 degrees, 102400 is 100.
    int32_t angle;  // the given angle
    // Read only by AllParamReCalc; starting directions are used unclamped.
    bool wall;      // directions are clamped in wall coordinates on a resize
};

// A mode may appear in one row only, since the search stops at the first match. The initializer
// lists merely point at their elements, which live as long as this static table; a list copied out
// of a temporary row would dangle.
const Arrangement kArrangements[] = {
    {{15, 27}, 0, {0, 1, 2, 3}, 0, Kept::Hfov, 112640, false},
    {{16, 28}, 1, {0}, 0, Kept::Hfov, 112640, false},
    {{17, 29}, 6, {0, 1, 2, 3, 4, 5}, 0, Kept::Hfov, 102400, false},
    {{18, 30}, 4, {0, 1, 2, 3, 5, 6, 7, 8}, 0, Kept::Hfov, 102400, false},
    {{19, 31}, 0, {1, 2, 3, 4}, 1, Kept::Hfov, 112640, false},
    {{20, 32}, 0, {0, 1, 2}, 1, Kept::Vfov, 102400, false},
    {{21, 33}, -1, {0, 1}, 0, Kept::Vfov, 102400, false},
    {{22, 34}, -1, {0, 1, 2, 3}, 0, Kept::Hfov, 112640, false},
    {{39}, 0, {0, 1, 2, 3}, 0, Kept::Hfov, 102400, true},
    {{40}, 0, {1, 2, 3, 4}, 1, Kept::Hfov, 102400, true},
    {{41}, 4, {0, 1, 2, 3, 5, 6, 7, 8}, 0, Kept::Hfov, 102400, true},
    {{42}, -1, {0, 1, 2, 3}, 0, Kept::Hfov, 102400, true},
};

// Null for a mode without a row, which both callers report as kInvalid.
const Arrangement* arrangementOf(int32_t mode)
{
    for (const Arrangement& a : kArrangements)
        if (std::find(a.modes.begin(), a.modes.end(), mode) != a.modes.end()) return &a;
    return nullptr;
}

// The modes whose only window is the circle or a panorama.
bool isPanoramaOrCircleMode(int32_t mode) { return mode == 1 || mode == 9 || mode == 3 || mode == 5; }

// Has no row in kArrangements: AllParamInit accepts it and leaves the view angles alone,
// AllParamReCalc refuses it.
constexpr int32_t kPhoneMode = 44;

// Starting azimuths in degrees per row (index of the view in the row's list).
std::vector<int32_t> startAzimuths(int32_t mode)
{
    // Each list runs parallel to the views list of the same modes in kArrangements and must be at
    // least as long, because the index into it is unchecked.
    switch (mode) {
    case 15: case 27: return {225, 300, 180, 60};
    case 16: case 28: return {180};
    case 17: case 29: return {30, 90, 150, 210, 270, 330};
    case 18: case 30: return {225, 270, 315, 180, 0, 135, 90, 45};
    case 19: case 31: return {225, 315, 135, 45};
    case 20: case 32: return {225, 180, 0};
    case 21: case 33: return {180, 0};
    default: return {225, 315, 135, 45};  // 22, 34
    }
}

// The wall directions of mode 40's four regions (and mode 42's).
SphereCoordinate wallCorner(int i, int32_t hfov, int32_t vfov)
{
    // Places an edge of the view, not its centre, on a fixed line: polar 35 degrees for the first
    // two regions, 145 for the others. The azimuth likewise puts a side edge at 180 or 0 degrees.
    const int32_t polar = i < 2 ? 35840 + vfov / 2 : 148480 - vfov / 2;
    const int32_t azimuth = i % 2 == 0 ? deg(180) - hfov / 2 : hfov / 2;
    return wallView(polar, azimuth);
}

// index is the position in the row's list, view the window number. hfov and vfov must already be
// fitted, as most directions are offset by half of them.
SphereCoordinate startDirection(int32_t mode, int index, int view, int32_t hfov, int32_t vfov)
{
    switch (mode) {
    case 39:
        if (view == 0) return kWallFirstView;
        // With hfov at 100 degrees, views 1, 2 and 3 look at azimuths 130, 90 and 50.
        return wallView(deg(90), view == 1 ? deg(180) - hfov / 2 : view == 2 ? deg(90) : hfov / 2);
    case 40:
    case 42:
        return wallCorner(index, hfov, vfov);
    case 41: {
        // Already in fisheye coordinates, so these skip wallView; they do not depend on the field
        // of view.
        static const SphereCoordinate kDirections[] = {{51404, 231219}, {35225, 278528}, {52019, 320614},
                                                       {40960, 186368}, {40960, 364953}, {51302, 135782},
                                                       {35840, 91340},  {52326, 48537}};
        return kDirections[index];
    }
    default: {
        // The view's outer edge lands on the 90 degree rim: a vfov of 84480 (82.5 degrees) gives
        // theta 49920 (48.75 degrees).
        int32_t theta = deg(90) - vfov / 2;
        // Even views of these modes end at 77 degrees instead, so they alternate with the odd ones
        // that reach the rim.
        if ((mode == 17 || mode == 29) && view % 2 == 0) theta = kRaisedRim - vfov / 2;
        if (mode == 21 || mode == 33) theta = deg(40);
        return {theta, deg(startAzimuths(mode)[static_cast<size_t>(index)])};
    }
    }
}

}  // namespace

// Keeps the view's outer edge within 90 degrees: theta 50 degrees with vfov 110 would reach 105,
// so theta becomes 35. phi is left alone.
SphereCoordinate tiltClamp(SphereCoordinate s, int32_t vfov)
{
    if (s.theta + vfov / 2 > deg(90))
        s.theta = deg(90) - vfov / 2;
    else if (s.theta < 0)
        s.theta = 0;
    return s;
}

// Limits are applied in wall coordinates, so the direction is converted there and back. Each half
// of the azimuth range is held on its own side: with hfov 100 degrees, 170 becomes 130 and 20
// becomes 50.
SphereCoordinate wallClamp(const SphereCoordinate& s, int32_t hfov)
{
    SphereCoordinate w = ToWallCoordinate(&s);
    if (w.phi > deg(90))
        w.phi = std::min(w.phi, deg(180) - hfov / 2);
    else
        w.phi = std::max(w.phi, hfov / 2);
    w.theta = std::clamp(w.theta, kWallPolarMin, kWallPolarMax);
    return WallCoordinateToFisheye(w);
}

// Leaves the angles in defaults->views as they were; AllParamInit overwrites only those its row
// lists.
void defaultViewReset(ParaInstance* h)
{
    h->blockCount = 0;
    DefaultViewSet& d = *h->defaults;
    d.rotation = 0;
    d.panoramaTurn = 0;
    d.panoramaShift = 0;
    d.wallPanoramaUpper = kWallPanoramaHalf;
    d.wallPanoramaLower = kWallPanoramaHalf;
}

// The reset comes first, so it has taken effect even when the mode turns out to be unknown and
// kInvalid is returned.
int32_t AllParamInit(ParaInstance* h)
{
    defaultViewReset(h);
    const int32_t mode = h->internalMode;
    if (mode == kPhoneMode) return kOk;
    if (isPanoramaOrCircleMode(mode)) {
        h->overviewIndex = 0;
        return kOk;
    }
    const Arrangement* a = arrangementOf(mode);
    if (a == nullptr) return kInvalid;
    h->overviewIndex = a->overview;
    int index = 0;
    for (int view : a->views) {
        FISHEYE_View& v = h->defaults->views[view];
        v.hfov = a->kept == Kept::Hfov ? a->angle : fitH(h, a->fitWindow, a->angle);
        v.vfov = a->kept == Kept::Hfov ? fitV(h, a->fitWindow, a->angle) : a->angle;
        // Comes after both angles are set, because the direction is computed from them.
        const SphereCoordinate s = startDirection(mode, index++, view, v.hfov, v.vfov);
        v.theta = s.theta;
        v.phi = s.phi;
    }
    return kOk;
}

// The live panoramaOffset is saved as the shift and the turn is zeroed, so a following
// Set_Default_Para moves the offset into panoramaShift and clears panoramaOffset.
int32_t AllParamReCalc(ParaInstance* h)
{
    h->blockCount = 0;
    DefaultViewSet& d = *h->defaults;
    d.rotation = h->viewRotation;
    d.panoramaShift = h->panoramaOffset;
    d.panoramaTurn = 0;
    d.wallPanoramaUpper = h->panoramaTop;
    d.wallPanoramaLower = h->panoramaBottom;
    const int32_t mode = h->internalMode;
    if (isPanoramaOrCircleMode(mode)) {
        h->overviewIndex = 0;
        return kOk;
    }
    const Arrangement* a = mode == kPhoneMode ? nullptr : arrangementOf(mode);
    if (a == nullptr) return kInvalid;
    h->overviewIndex = a->overview;
    for (int view : a->views) {
        const FISHEYE_View& live = h->views[view];
        FISHEYE_View& v = d.views[view];
        // The angle the row keeps comes from the live view; the other is recomputed, since the
        // window's shape may have changed.
        v.hfov = a->kept == Kept::Hfov ? live.hfov : fitH(h, a->fitWindow, live.vfov);
        v.vfov = a->kept == Kept::Hfov ? fitV(h, a->fitWindow, live.hfov) : live.vfov;
        SphereCoordinate s{live.theta, live.phi};
        // This view's direction is fixed, so a live change to it is dropped; only its field of
        // view is carried over.
        if (mode == 39 && view == 0)
            s = kWallFirstView;
        else
            s = a->wall ? wallClamp(s, v.hfov) : tiltClamp(s, v.vfov);
        v.theta = s.theta;
        v.phi = s.phi;
    }
    return kOk;
}

namespace {

// DSP block geometry: log2 width, log2 height, most lines, most pixels.
struct BlockSet {
    uint8_t log2Width, log2Height, maxLines, maxPixels;
};

// Sets A..E by height class: below 577, 960, 1024, any other.
constexpr BlockSet kBlockSets[5][4] = {
    {{6, 6, 130, 136}, {6, 6, 130, 134}, {6, 6, 132, 136}, {6, 6, 116, 120}},
    {{6, 6, 130, 100}, {6, 6, 136, 96}, {6, 6, 132, 100}, {6, 6, 132, 80}},
    {{6, 6, 132, 136}, {6, 6, 126, 134}, {6, 6, 130, 136}, {6, 6, 116, 120}},
    {{6, 6, 91, 95}, {6, 6, 89, 93}, {6, 6, 94, 97}, {7, 6, 118, 122}},
    {{6, 6, 85, 88}, {6, 6, 86, 90}, {6, 6, 93, 98}, {7, 6, 114, 118}},
};

// 960 and 1024 match exactly; heights such as 720 or 1080 fall into the last class.
int heightClass(int32_t srcHeight)
{
    if (srcHeight < 577) return 0;
    if (srcHeight == 960) return 1;
    if (srcHeight == 1024) return 2;
    return 3;
}

enum class Output { Unchanged, Used, DoubleWideHalfHigh, Source, HalfSource };
enum class Grid { Unchanged, Used, Output, Source32, Window0, Window1 };

struct DefaultRow {
    std::initializer_list<int32_t> modes;
    char blockSet;  // 'A'..'E', 0 unchanged
    Output output;
    Grid grid;
    // gridCols and gridRows are read for Window0 and Window1 only; other rows' values have no
    // effect.
    int32_t gridCols;  // multiples of G for the window grids
    int32_t gridRows;
    int viewsToRebuild;  // views 0 .. n-1
};

const DefaultRow kDefaultRows[] = {
    {{1}, 'A', Output::Used, Grid::Used, 1, 1, 1},
    {{2, 4}, 0, Output::DoubleWideHalfHigh, Grid::Unchanged, 0, 0, 0},
    {{3}, 'D', Output::Used, Grid::Unchanged, 0, 0, 2},
    {{5}, 'E', Output::Used, Grid::Unchanged, 0, 0, 2},
    {{6, 11, 14}, 'B', Output::Source, Grid::Source32, 0, 0, 4},
    {{7}, 'A', Output::HalfSource, Grid::Output, 1, 1, 1},
    {{8}, 'A', Output::Source, Grid::Source32, 0, 0, 4},
    {{9}, 'A', Output::Used, Grid::Unchanged, 0, 0, 1},
    {{10}, 'B', Output::HalfSource, Grid::Output, 1, 1, 1},
    {{12}, 'C', Output::HalfSource, Grid::Output, 1, 1, 1},
    {{13}, 'C', Output::Source, Grid::Source32, 0, 0, 4},
    {{15}, 'B', Output::Used, Grid::Window1, 2, 2, 4},
    {{16, 28}, 'A', Output::Used, Grid::Window0, 1, 1, 2},
    {{17, 29}, 'A', Output::Used, Grid::Window0, 3, 2, 7},
    {{18, 30}, 'A', Output::Used, Grid::Window0, 3, 3, 9},
    {{19, 31}, 'A', Output::Used, Grid::Window1, 2, 2, 5},
    {{20, 32}, 'B', Output::Used, Grid::Window1, 2, 1, 3},
    {{21, 33}, 'B', Output::Used, Grid::Window1, 2, 1, 2},
    {{22}, 'A', Output::Used, Grid::Window1, 2, 2, 4},
    {{27}, 'B', Output::Used, Grid::Window1, 2, 2, 4},
    {{34}, 'C', Output::Used, Grid::Window1, 2, 2, 4},
    {{39, 42}, 'B', Output::Used, Grid::Window1, 2, 2, 4},
    {{40}, 'B', Output::Used, Grid::Window1, 3, 2, 5},
    {{41}, 'B', Output::Used, Grid::Window0, 3, 3, 9},
    {{44}, 0, Output::Unchanged, Grid::Unchanged, 0, 0, 0},
};

// Grid points for a length v whose source is reference rows high: one every
// 8 pixels below 577 rows, else one every 32.
int32_t gridPoints(int32_t v, int32_t reference)
{
    // The shift rounds (v - 1) / 8 up to whole steps, and the extra point closes the last one: 640
    // pixels need 80 steps and 81 points, the last at or beyond pixel 639.
    return reference < 577 ? ((v + 6) >> 3) + 1 : ((v + 30) >> 5) + 1;
}
int32_t gridPoints32(int32_t v) { return ((v + 30) >> 5) + 1; }

}  // namespace

// Views, rotation and panorama fields are overwritten before the mode and sizes are checked, so a
// kInvalid return leaves those changed but the sizes and block limits as they were.
int32_t Set_Default_Para(ParaInstance* h)
{
    const DefaultViewSet& d = *h->defaults;
    h->viewRotation = d.rotation;
    const RotationQ14 r = rotationOf(d.rotation);
    h->viewRotCos = r.cos;
    h->viewRotSin = r.sin;
    h->panoramaOffset = d.panoramaTurn;
    h->panoramaShift = d.panoramaShift;
    h->panoramaTop = d.wallPanoramaUpper;
    h->panoramaBottom = d.wallPanoramaLower;
    h->panoramaBuilt = 0;
    for (int i = 0; i < kMaxWindows; ++i) {
        h->views[i].theta = d.views[i].theta;
        h->views[i].phi = d.views[i].phi;
        h->views[i].hfov = d.views[i].hfov;
        h->views[i].vfov = d.views[i].vfov;
    }

    const DefaultRow* row = nullptr;
    for (const DefaultRow& candidate : kDefaultRows)
        if (std::find(candidate.modes.begin(), candidate.modes.end(), h->internalMode) != candidate.modes.end())
            row = &candidate;
    if (row == nullptr) return kInvalid;

    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    const int32_t W = h->srcWidth, H = h->srcHeight;
    int32_t outW = h->outWidth, outH = h->outHeight;
    switch (row->output) {
    case Output::Unchanged: break;
    case Output::Used: outW = layout.usedWidth; outH = layout.usedHeight; break;
    case Output::DoubleWideHalfHigh: outW = 2 * W; outH = H / 2; break;
    case Output::Source: outW = W; outH = H; break;
    case Output::HalfSource: outW = W / 2; outH = H / 2; break;
    }
    int32_t gridW = h->grid.width, gridH = h->grid.height;
    switch (row->grid) {
    case Grid::Unchanged: break;
    case Grid::Used:
        gridW = gridPoints(layout.usedWidth, layout.usedHeight);
        gridH = gridPoints(layout.usedHeight, layout.usedHeight);
        break;
    case Grid::Output:
        // Uses the output size chosen just above, so the two switches must stay in this order.
        gridW = gridPoints(outW, outH);
        gridH = gridPoints(outH, outH);
        break;
    case Grid::Source32:
        // Each half of the picture gets its own closed grid: a width of 1280 gives 2 * 21 = 42
        // points, not 41.
        gridW = 2 * gridPoints32(W / 2);
        gridH = 2 * gridPoints32(H / 2);
        break;
    case Grid::Window0:
    case Grid::Window1: {
        const FISHEYE_SubWindow& w = layout.windows[row->grid == Grid::Window0 ? 0 : 1];
        gridW = row->gridCols * gridPoints(w.width, w.height);
        gridH = row->gridRows * gridPoints(w.height, w.height);
        break;
    }
    }
    // The carved map and grid bound every size a layout may ask for.
    if (outW < 0 || outH < 0 || int64_t{outW} * outH > h->mapCapacity || gridW < 0 || gridH < 0 ||
        int64_t{gridW} * gridH > h->gridCapacity) {
        // Nothing sized has been written yet, so the old dimensions still stand.
        return kInvalid;
    }
    if (row->blockSet != 0) {
        // For example, mode 15 with a 960-row source takes set B, class 1: at most 136 lines and
        // 96 pixels.
        const BlockSet& b = kBlockSets[row->blockSet - 'A'][heightClass(H)];
        h->blockLog2Width = b.log2Width;
        h->blockLog2Height = b.log2Height;
        h->blockMaxLines = b.maxLines;
        h->blockMaxPixels = b.maxPixels;
    }
    h->outWidth = static_cast<int16_t>(outW);
    h->outHeight = static_cast<int16_t>(outH);
    // The resampler steps through the map by the output width, so the two must be equal.
    h->map.width = h->outWidth;
    h->map.height = h->outHeight;
    h->grid.width = static_cast<int16_t>(gridW);
    h->grid.height = static_cast<int16_t>(gridH);
    // Clears the flags only; no map is built here.
    for (int i = 0; i < row->viewsToRebuild; ++i) h->views[i].mapBuilt = 0;
    return kOk;
}

}  // namespace Talvo::Fisheye
