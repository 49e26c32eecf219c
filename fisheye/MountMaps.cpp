/*
 * Fills rectangles of a handle's coordinate map with the source positions that a dewarped picture
 * is read from: ring panoramas, the wall panorama, flat region views and the turned circle itself.
 * Ring panoramas and the circle are computed entry by entry; the wall panorama and the region
 * views are computed at coarse grid samples and interpolated in between. Positions are worked out
 * in 1/8 pixel of the aspect-corrected picture, tested against its limits, and then scaled to
 * input pixels, with (0, 0) standing for outside. Ring panoramas keep their turn in the handle
 * between calls, so a later call only has to turn finished rows, except on the DSP path, where
 * they are computed afresh.
 */
#include "fisheye/MountMaps.h"

#include <algorithm>
#include <utility>

#include "fisheye/Dsp.h"
#include "fisheye/FixedPoint.h"
#include "fisheye/MapMath.h"
#include "fisheye/SubWindowLayout.h"

namespace Talvo::Fisheye {

namespace {

// A window under this many rows is sampled every 8 pixels, else every 32.
constexpr int32_t kFineGridRows = 577;
constexpr int32_t kFineShift = 3;
constexpr int32_t kCoarseShift = 5;
// Divided by a Q14 cosine this gives the Q14 reciprocal: at 60 degrees, 2^28 / 8192 = 32768, which
// is 2.0.
constexpr int32_t kQ28One = 1 << 28;

int32_t gridShiftFor(int32_t rows) { return rows < kFineGridRows ? kFineShift : kCoarseShift; }

// ---- Ceiling and floor panoramas ----

struct PanoramaForm {
    bool doubled;  // two stacked strips, one half of the ring each
    bool floor;    // rim on the last row, columns running the other way
};

// Radial length (1/32 pixel) of a row whose fine angle A lies 0..77 degrees
// inside the rim (A - 89 degrees).
int32_t rowRadius(const LensFrame& f, int32_t A)
{
    // With a = A - 89 degrees, s becomes tan(a) divided by 1 / cos(a), which is sin(a), and its
    // arc cosine is 90 degrees - a. At a = 0 that is 8192, so the length is 8192 * radius >> 8 =
    // 32 * radius, the rim; at a = 77 degrees the row lies 13 degrees off the axis.
    const int64_t t = fineTan(A);
    const int32_t c = fineCosOffAxis(A);
    const int32_t q = divOrZero(kQ28One, c);
    const int32_t s = divOrZero(t << 14, q);
    return static_cast<int32_t>((int64_t{acosQ14(s)} * f.radius) >> 8);
}

void computePanorama(ParaInstance* h, const MapRect& r, PanoramaForm form)
{
    const LensFrame f = lensFrameOf(h);
    const int32_t w = r.width, hh = r.height;
    const int32_t half = form.doubled ? hh / 2 : hh;
    // Dividing by the count less one puts the first and last row of a strip on the two ends of the
    // 77 degrees, apart from rounding down. A strip of one row gets step 0 from divOrZero.
    const int32_t rs = divOrZero(kFine77, half - 1);
    const int32_t cs = divOrZero(form.doubled ? kFine180 : kFine360, w - 1);
    const int32_t colStep = form.floor ? -cs : cs;
    for (int32_t row = 0; row < hh; ++row) {
        const bool lower = form.doubled && row >= half;
        const int32_t rp = lower ? row - half : row;
        // A ceiling strip starts at the rim and moves inwards row by row; a floor strip starts 77
        // degrees inside and ends at the rim.
        const int32_t A = form.floor ? kFine166 - rp * rs : kFine89 + rp * rs;
        const int64_t rho = rowRadius(f, A);
        // The lower strip starts at the azimuth where the upper one ends: for the ceiling 0 to 180
        // and then 180 to 360 degrees, for the floor 90 down to -90 and then on down to -270.
        // turnRows relies on this when it treats the two rows as one ring.
        int32_t phi = 0;
        if (!form.doubled) phi = form.floor ? kFine180 : 0;
        else if (!form.floor) phi = lower ? kFine180 : 0;
        else phi = lower ? -kFine90 : kFine90;
        while (phi < 0) phi += kFine360;
        FISHEYE_Point2D* out = h->map.points + (r.y + row) * h->map.width + r.x;
        for (int32_t k = 0; k < w; ++k) {
            // rho is in 1/32 pixel and the cosine in Q14, so 14 bits of the shift remove the Q14
            // and the other 2 turn 1/32 into 1/8 pixel.
            const int64_t u = (rho * fineCos(phi)) >> 16;
            const int64_t v = (rho * fineSin(phi)) >> 16;
            out[k] = entryOf(f, placed(f, u, v));
            // Only a floor's falling angle has to be wrapped. A rising one reaches at most 360
            // degrees at the last column, because cs is rounded down.
            phi += colStep;
            while (phi < 0) phi += kFine360;
        }
    }
}

// Turns each ring of the rectangle right by n entries (n may be negative): a
// ring is one row, or in a double panorama an upper-half row followed by its
// partner h/2 rows further down. In place, by three reversals.
void turnRows(ParaInstance* h, const MapRect& r, bool doubled, int32_t n)
{
    const int32_t w = r.width;
    const int32_t half = doubled ? r.height / 2 : r.height;
    auto row = [&](int32_t i) { return h->map.points + (r.y + i) * h->map.width + r.x; };
    auto turn = [&](FISHEYE_Point2D* a, FISHEYE_Point2D* b, int32_t len) {
        // Brings any n, negative or longer than the ring, into 0..len-1: n = -1 on a ring of 8
        // becomes a right turn by 7.
        const int32_t k = ((n % len) + len) % len;
        if (k == 0) return;
        // Joins the two rows into one ring by position. For a single row len equals w, so b, which
        // is null then, is not touched.
        auto at = [&](int32_t p) -> FISHEYE_Point2D& { return p < w ? a[p] : b[p - w]; };
        auto reverse = [&](int32_t from, int32_t to) {
            while (from < --to) std::swap(at(from++), at(to));
        };
        // Example with 1 2 3 4 and k = 1: reversing everything gives 4 3 2 1, reversing the first
        // k leaves it, and reversing the rest gives 4 1 2 3.
        reverse(0, len);
        reverse(0, k);
        reverse(k, len);
    };
    for (int32_t i = 0; i < half; ++i) {
        if (doubled)
            turn(row(i), row(i + half), 2 * w);
        else
            turn(row(i), nullptr, w);
    }
    // The odd last row of a double panorama has no partner.
    if (doubled && r.height % 2 != 0) turn(row(r.height - 1), nullptr, w);
}

int32_t panoramaGeneral(ParaInstance* h, const MapRect* rect, PanoramaForm form)
{
    // A rectangle that does not fit the map is skipped without an error. The check also guarantees
    // a width above 0 for the divisions by w below.
    if (!rectInMap(h, *rect)) return kOk;
    const MapRect& r = *rect;
    const bool dsp = h->createParam->variant == kVariantDsp;
    // Outside the DSP path, the rows already in the map are the starting point of the next turn. A
    // changed circle, rotation or rectangle therefore shows only after panoramaBuilt has been set
    // back to 0.
    if (h->panoramaBuilt == 0) {
        computePanorama(h, r, form);
        h->panoramaColumns = 0;
        h->panoramaBuilt = 1;
    } else if (dsp) {
        // The map holds block-relative entries: start again from the
        // unshifted panorama turned as far as before.
        computePanorama(h, r, form);
        turnRows(h, r, form.doubled, h->panoramaColumns);
    }
    const int64_t L = h->panoramaShift;
    const int64_t w = r.width;
    // Only whole columns can be turned, so n is rounded down: a shift of half of kRot360 on 1000
    // columns gives 500, and a shift smaller than one column gives 0 and moves nothing.
    const int32_t n = static_cast<int32_t>(w * (L < 0 ? -L : L) / kRot360);
    const int32_t columns = L < 0 ? -n : n;
    turnRows(h, r, form.doubled, columns);
    // The running total may be negative; turnRows brings it into range when the DSP path replays
    // it.
    h->panoramaColumns = (h->panoramaColumns + columns) % (form.doubled ? 2 * r.width : r.width);
    // Converts the whole columns back to an angle, so that the offset records what the map really
    // shows and not the rounded-off part of the request.
    int32_t applied = static_cast<int32_t>(int64_t{n} * kRot360 / w);
    if (L < 0) applied = -applied;
    int32_t offset = h->panoramaOffset + applied;
    // A single correction is enough only while the old offset lies within one turn and the shift
    // is no longer than one turn.
    if (offset >= kRot360) offset -= kRot360;
    else if (offset < 0) offset += kRot360;
    h->panoramaOffset = offset;
    return kOk;
}

// ---- Coarse grid ----

FISHEYE_Point2D& gridAt(ParaInstance* h, int32_t row, int32_t col) { return h->grid.points[row * h->grid.width + col]; }

}  // namespace

// Lays out the samples of a rectangle in the shared grid. A side of n entries takes ceil((n - 1) /
// s) cells and one sample more than that. The start applies the same formula to r.y and r.x, so a
// window directly below another begins after its samples: with shift 3, 480 rows use grid rows
// 0..60 and a window at y = 480 starts at row 61.
GridPlan gridPlanOf(const MapRect& r, int32_t shift)
{
    const int32_t s = 1 << shift;
    GridPlan g{};
    g.shift = shift;
    g.row0 = r.y < 2 ? 0 : ((r.y + s - 2) >> shift) + 1;
    g.col0 = r.x < 2 ? 0 : ((r.x + s - 2) >> shift) + 1;
    g.rows = ((r.height + s - 2) >> shift) + 1;
    g.cols = ((r.width + s - 2) >> shift) + 1;
    return g;
}

bool gridFits(const ParaInstance* h, const GridPlan& g)
{
    // Cells past a grid row's end continue on the next row, as the grid is
    // one array; only the rectangle's own cells must not meet each other.
    const int64_t gw = h->grid.width;
    // This is the index of the bottom right sample, the highest one that sampling and filling
    // reach.
    const int64_t last = (int64_t{g.row0} + g.rows - 1) * gw + g.col0 + g.cols - 1;
    return gw > 0 && g.cols <= gw && last < h->gridCapacity;
}

// Turns an angle off the axis (16384 = 180 degrees) and a Q14 direction into a lens-frame
// position, with distance from the centre proportional to the angle. For radius 500 and theta 4096
// (45 degrees), rho is 8000 (1/32 pixel), and with ca = 16384 u is 2000, or 250 pixels. The result
// is neither tested against the picture nor scaled; that is left to the fill step.
FISHEYE_Point2D sourcePosition(const ParaInstance* h, int32_t theta, int32_t ca, int32_t sa, bool narrowed)
{
    const int64_t rho = (int64_t{h->radius} * theta) >> 8;
    int64_t u = (rho * ca) >> 16;
    int64_t v = (rho * sa) >> 16;
    if (narrowed) {
        u = static_cast<int16_t>(u);
        v = static_cast<int16_t>(v);
    }
    const int64_t X = ((u * h->rotCos - v * h->rotSin) >> 14) + (int32_t{h->centerX} << 3);
    const int64_t Y = ((u * h->rotSin + v * h->rotCos) >> 14) + (int32_t{h->centerY} << 3);
    return {static_cast<int16_t>(X), static_cast<int16_t>(Y)};
}

// Spreads three corner samples over a cell as an affine map: i steps along BR - TR and j along TR
// - TL, so the bottom left corner is not needed. With x values TL 0, TR 80, BR 96 and shift 3, row
// 4 and column 2 give (4 * 96 - 2 * 80) >> 3 = 28.
void interpolateCell(FISHEYE_Point2D TL, FISHEYE_Point2D TR, FISHEYE_Point2D BR, int32_t rows, int32_t cols,
                     int32_t shift, const FillBounds& b, FISHEYE_Point2D* out, int32_t pitch)
{
    const int32_t ax = BR.x - TL.x, ay = BR.y - TL.y, bx = TR.x - TL.x, by = TR.y - TL.y;
    for (int32_t i = 0; i < rows; ++i) {
        FISHEYE_Point2D* line = out + i * pitch;
        for (int32_t j = 0; j < cols; ++j) {
            const int32_t X = static_cast<int16_t>(((i * ax + (j - i) * bx) >> shift) + TL.x);
            const int32_t Y = static_cast<int16_t>(((i * ay + (j - i) * by) >> shift) + TL.y);
            // The limits are in the lens frame, so the test has to come before the scaling, and
            // the corners passed in must be unscaled.
            if (X < 0 || X > b.xMax || Y < 0 || Y > b.yMax)
                line[j] = {0, 0};
            else
                line[j] = {static_cast<int16_t>((int64_t{X} * b.scaleX) >> 10),
                           static_cast<int16_t>((int64_t{Y} * b.scaleY) >> 10)};
        }
    }
}

namespace {

void fillFromGrid(ParaInstance* h, const MapRect& r, const GridPlan& g)
{
    const LensFrame f = lensFrameOf(h);
    const FillBounds bounds{f.xMax, f.yMax, f.scaleX, f.scaleY};
    const int32_t s = 1 << g.shift;
    // One less than the plan's sample counts, so R + 1 and C + 1 stay on samples that were
    // written. A rectangle with a single row or column has no cell, and its entries are left as
    // they are.
    const int32_t nr = (r.height + s - 2) >> g.shift, nc = (r.width + s - 2) >> g.shift;
    for (int32_t bi = 0; bi < nr; ++bi) {
        // The last cell takes all remaining rows, up to s + 1 of them: 577 rows at step 32 make 18
        // cells, the last with 577 - 17 * 32 = 33 rows.
        const int32_t rows = bi == nr - 1 ? r.height - (nr - 1) * s : s;
        for (int32_t bj = 0; bj < nc; ++bj) {
            const int32_t cols = bj == nc - 1 ? r.width - (nc - 1) * s : s;
            const int32_t R = g.row0 + bi, C = g.col0 + bj;
            FISHEYE_Point2D* out = h->map.points + (r.y + bi * s) * h->map.width + r.x + bj * s;
            interpolateCell(gridAt(h, R, C), gridAt(h, R, C + 1), gridAt(h, R + 1, C + 1), rows, cols, g.shift, bounds,
                            out, h->map.width);
        }
    }
}

// Calls sample(Kc, Dc, cell) for every sample of the rectangle.
template <typename Sample>
void forEachSample(ParaInstance* h, const MapRect& r, const GridPlan& g, Sample sample)
{
    const int32_t s = 1 << g.shift;
    // The upper limit yields exactly the plan's number of samples. The last one may fall beyond
    // the rectangle and is held to its last row or column. Samples come row by row, which
    // GetMapWall180General uses to compute its row values once.
    for (int32_t K = 0; K < r.height + s - 1; K += s) {
        const int32_t Kc = std::min<int32_t>(K, r.height - 1);
        for (int32_t D = 0; D < r.width + s - 1; D += s) {
            const int32_t Dc = std::min<int32_t>(D, r.width - 1);
            sample(Kc, Dc, gridAt(h, g.row0 + (K >> g.shift), g.col0 + (D >> g.shift)));
        }
    }
}

}  // namespace

int32_t GetMapCeil360General(ParaInstance* h, const MapRect* rect) { return panoramaGeneral(h, rect, {false, false}); }
int32_t GetMapFloor360General(ParaInstance* h, const MapRect* rect) { return panoramaGeneral(h, rect, {false, true}); }
int32_t GetMapCeil180General(ParaInstance* h, const MapRect* rect) { return panoramaGeneral(h, rect, {true, false}); }
int32_t GetMapFloor180General(ParaInstance* h, const MapRect* rect) { return panoramaGeneral(h, rect, {true, true}); }

int32_t GetMapWall180General(ParaInstance* h, const MapRect* rect)
{
    if (!rectInMap(h, *rect)) return kOk;
    const MapRect& r = *rect;
    const GridPlan g = gridPlanOf(r, gridShiftFor(r.height));
    if (!gridFits(h, g)) return kOk;
    const int32_t cs = divOrZero(kFine180, r.width - 1);
    // Rows run from panoramaTop above the horizon to panoramaBottom below it, spread evenly in
    // angle.
    const int32_t rs = divOrZero(int64_t{h->panoramaTop} + h->panoramaBottom, r.height - 1);
    int32_t rowKc = -1;
    int32_t t = 0, q = 0;
    forEachSample(h, r, g, [&](int32_t Kc, int32_t Dc, FISHEYE_Point2D& cell) {
        if (Kc != rowKc) {
            rowKc = Kc;
            const int32_t A = kFine89 - h->panoramaTop + Kc * rs;
            // Shifting by 11 instead of 10 gives Q13, as for cx below; the sum of the two squares
            // then needs two bits less of its 32.
            t = static_cast<int32_t>(fineSum(M_TAN, A) >> 11);
            q = divOrZero(kQ28One, fineCosOffAxis(A));
        }
        const int32_t phi = kFine180 - Dc * cs;
        const int32_t cx = static_cast<int32_t>(fineSum(M_COS, phi) >> 11);
        // The sine of the azimuth times the cosine of the elevation is the cosine of the angle off
        // the optical axis, which acosQ14 turns into theta.
        const int32_t sv = divOrZero(int64_t{fineSin(phi)} << 14, q);
        const int32_t theta = acosQ14(sv);
        int32_t ca = 0, sa = 0;
        // Both are 0 straight ahead, where no direction exists. Zeros are right there, since theta
        // is 0 too and the position is the circle centre.
        if (cx != 0 || t != 0) {
            const uint32_t n = fixp_sqrt(static_cast<uint32_t>(cx * cx) + static_cast<uint32_t>(t) * static_cast<uint32_t>(t));
            ca = divOrZero(int64_t{cx} << 14, n);
            sa = divOrZero(int64_t{t} << 14, n);
        }
        cell = sourcePosition(h, theta, ca, sa, true);
    });
    fillFromGrid(h, r, g);
    return kOk;
}

// Samples a flat view plane: each sample is a point N on the plane, whose angle off the axis and
// azimuth give the source position. Callers must have checked the active window, the rectangle and
// the grid plan. Pass scaled as false if fillFromGrid is to follow, because it applies the aspect
// correction itself.
void sampleRegionView(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction, const MapRect& r,
                      const GridPlan& g, bool scaled)
{
    const FISHEYE_View& view = h->views[h->activeWindow];
    point P{};
    Sphere2Point(&direction, 0, &P);
    // The view angle is halved because the tangent is measured from the middle of the view;
    // kTanZero moves 0 degrees to its place in the table.
    const int32_t tx = tanOf(viewAngles[0] / 2 + kTanZero);
    const int32_t ty = tanOf(viewAngles[1] / 2 + kTanZero);
    const int32_t Pc[3] = {P.x, P.y, P.z};
    int32_t du[3], dv[3], P0[3];
    for (int c = 0; c < 3; ++c) {
        du[c] = divOrZero(int64_t{tx} * view.axisH[c], r.width);
        dv[c] = divOrZero(int64_t{ty} * view.axisV[c], r.height);
        // Starts half of both spans away from the view direction, so that subtracting half the
        // rows and half the columns leads back to P at the middle.
        P0[c] = Pc[c] + ((tx * view.axisH[c] + ty * view.axisV[c]) >> 1);
    }
    forEachSample(h, r, g, [&](int32_t Kc, int32_t Dc, FISHEYE_Point2D& cell) {
        int32_t N[3], hi[3];
        uint32_t lo[3];
        for (int c = 0; c < 3; ++c) {
            N[c] = P0[c] - Kc * dv[c] - Dc * du[c];
            // Squares of N can exceed 32 bits, so N is split into hi * 2^15 + lo and its square
            // into hi² * 2^30 + hi * lo * 2^16 + lo². lo is not negative even for a negative N: -1
            // splits into hi = -1 and lo = 32767.
            hi[c] = N[c] >> 15;
            lo[c] = static_cast<uint32_t>(N[c]) & 0x7fff;
        }
        const int32_t Hxy = hi[0] * hi[0] + hi[1] * hi[1];
        const uint32_t Lxy = lo[0] * lo[0] + lo[1] * lo[1];
        const int32_t Sxy = hi[0] * static_cast<int32_t>(lo[0]) + hi[1] * static_cast<int32_t>(lo[1]);
        const int32_t H3 = Hxy + hi[2] * hi[2];
        const uint32_t L3 = Lxy + lo[2] * lo[2];
        const int32_t S3 = Sxy + hi[2] * static_cast<int32_t>(lo[2]);
        auto length = [](int32_t H, uint32_t L, int32_t S) {
            // H carries the weight 2^30 and S the weight 2^16, so H from bit 2 up and S from bit
            // 16 up belong to the high word.
            const uint32_t high = static_cast<uint32_t>((H >> 2) + (S >> 16));
            const uint32_t low = (static_cast<uint32_t>(H) << 30) + L + (static_cast<uint32_t>(S) << 16);
            return sqrt_64(high, low);
        };
        const int32_t cz = my_64div32(N[2], 14, length(H3, L3, S3));
        const int32_t theta = acosQ14(cz);
        int32_t ca = 0, sa = 0;
        // On the axis the length in the plane is 0, so the divisions are skipped and the direction
        // stays 0.
        if (N[0] != 0 || N[1] != 0) {
            const uint32_t lenxy = length(Hxy, Lxy, Sxy);
            ca = my_64div32(N[0], 14, lenxy);
            sa = my_64div32(N[1], 14, lenxy);
        }
        FISHEYE_Point2D p = sourcePosition(h, theta, ca, sa, false);
        if (scaled) {
            p = {static_cast<int16_t>((int64_t{p.x} * h->scaleX) >> 10),
                 static_cast<int16_t>((int64_t{p.y} * h->scaleY) >> 10)};
        }
        cell = p;
    });
}

int32_t GetBlockMapGeneral(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction, const MapRect* rect)
{
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    if (!rectInMap(h, *rect) || h->activeWindow < 0 || h->activeWindow >= layout.windowCount) return kInvalid;
    // The sampling step follows the height of the active window in the layout, not that of the
    // rectangle, so the check of activeWindow has to come first.
    const GridPlan g = gridPlanOf(*rect, gridShiftFor(layout.windows[h->activeWindow].height));
    if (!gridFits(h, g)) return kInvalid;
    sampleRegionView(h, viewAngles, direction, *rect, g, false);
    fillFromGrid(h, *rect, g);
    return kOk;
}

namespace {

using GeneralForm = int32_t (*)(ParaInstance*, const MapRect*);

// Refuses an unknown variant before the map is touched. On the DSP path the conversion must follow
// the build, as it rewrites the finished entries; this is why panoramaGeneral cannot turn them in
// place on a later call.
int32_t mountMap(ParaInstance* h, const MapRect* rect, GeneralForm form)
{
    const int32_t variant = h->createParam->variant;
    if (variant < 1 || variant > 5) return kUnknownVariant;
    const int32_t r = form(h, rect);
    if (variant == kVariantDsp) convertMountRegion(h, *rect);
    return r;
}

}  // namespace

int32_t GetMapCeil360(ParaInstance* h, const MapRect* rect) { return mountMap(h, rect, GetMapCeil360General); }
int32_t GetMapFloor360(ParaInstance* h, const MapRect* rect) { return mountMap(h, rect, GetMapFloor360General); }
int32_t GetMapCeil180(ParaInstance* h, const MapRect* rect) { return mountMap(h, rect, GetMapCeil180General); }
int32_t GetMapFloor180(ParaInstance* h, const MapRect* rect) { return mountMap(h, rect, GetMapFloor180General); }
int32_t GetMapWall180(ParaInstance* h, const MapRect* rect) { return mountMap(h, rect, GetMapWall180General); }

int32_t GetBlockMap(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction, const MapRect* rect)
{
    switch (h->createParam->variant) {
    case 1: case 2: case 3: case 5: return GetBlockMapGeneral(h, viewAngles, direction, rect);
    case kVariantDsp: return GetBlockMapDspC674(h, viewAngles, direction, rect);
    default: return kUnknownVariant;
    }
}

// Maps the fisheye circle, turned by the view rotation, into a square at the window's shorter
// side. The square is centred across a wide window and sits at the top of a tall one. Unusable
// arguments leave the map alone and still return kOk.
int32_t ScaleYUV420Planar(ParaInstance* h, const MapRect* rect, int32_t windowIndex)
{
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    if (!rectInMap(h, *rect) || windowIndex < 0 || windowIndex >= layout.windowCount) return kOk;
    const MapRect& r = *rect;
    const int32_t ww = layout.windows[windowIndex].width, wh = layout.windows[windowIndex].height;
    const int64_t R = h->radius;
    int32_t off = 0, n = r.width, t = 0;
    if (ww > wh) {
        off = (ww - wh) / 2;
        n = r.height;
        // t is the step per output pixel in 1/1024 pixel, so that wh steps span the diameter. For
        // R = 500 and wh = 400, t is 2560, or 20 eighths per pixel, and column 200 gives -4000 +
        // 4000 = 0, the centre.
        t = divOrZero(2048 * R, wh);
    } else {
        t = divOrZero(2048 * R, ww);
    }
    // A square wider than the rectangle (window list and rectangle out of
    // step) would write past the rectangle's rows, into the next window or
    // past the map's end: the columns stop at the rectangle's edge.
    n = std::min<int32_t>(n, r.width - off);
    // Same limits as xMax and yMax of lensFrameOf, so a change to one has to be made to both. A
    // zero scale makes the limit negative, and every point then counts as outside.
    const int32_t bx = static_cast<int16_t>(8 * (divOrZero(int64_t{1024} * h->srcWidth, h->scaleX) - 2));
    const int32_t by = static_cast<int16_t>(8 * (divOrZero(int64_t{1024} * h->srcHeight, h->scaleY) - 2));
    const int64_t c = h->viewRotCos, s = h->viewRotSin;
    for (int32_t i = 0; i < r.height; ++i) {
        FISHEYE_Point2D* out = h->map.points + (r.y + i) * h->map.width + r.x + off;
        const int64_t wy = -8 * R + ((int64_t{i} * t) >> 7);
        for (int32_t j = 0; j < n; ++j) {
            const int64_t wx = -8 * R + ((int64_t{j} * t) >> 7);
            // Compared in whole pixels. Entries outside the circle are not written and keep what
            // the map held before.
            if ((wx >> 3) * (wx >> 3) + (wy >> 3) * (wy >> 3) > R * R) continue;
            // The rotation runs in the opposite sense to that in placed, as it leads from an
            // output position back to the source.
            int64_t X = ((wx * c + wy * s) >> 14) + 8 * int64_t{h->centerX};
            int64_t Y = ((wy * c - wx * s) >> 14) + 8 * int64_t{h->centerY};
            if (X < 0 || X > bx || Y < 0 || Y > by) X = Y = 0;
            out[j] = {static_cast<int16_t>((X * h->scaleX) >> 10), static_cast<int16_t>((Y * h->scaleY) >> 10)};
        }
    }
    return kOk;
}

}  // namespace Talvo::Fisheye
