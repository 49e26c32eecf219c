/*
 * Splits each view's coordinate map into blocks, finds the source rectangle a block reads, and
 * resamples packed YUYV pictures through the map using buffers in work memory. The map side runs
 * first: startBlockPass, then for each window a conversion, a skip or an absolute record, which
 * keep blockRegions and blockCount up to date. Entries of a converted block are relative to its
 * rectangle, the others stay absolute, both in eighths of a pixel. ALG_DeWarpDspC674 then produces
 * the output region by region, and sourceOf uses the recorded regions to turn either kind back
 * into a picture position, so map, rectangles and regions must change together.
 */
#include "fisheye/Dsp.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "fisheye/MapMath.h"
#include "fisheye/MountMaps.h"
#include "fisheye/SubWindowLayout.h"

namespace Talvo::Fisheye {

namespace {

// The strip buffers take 12 bytes per pixel of a line: two map buffers of 4 bytes and two output
// buffers of 2 bytes.
constexpr int32_t kStripBudget = kDspWorkMemBytes / 12;  // bytes per half-width line of the strip buffers
constexpr int32_t kFineGridInputRows = 576;             // input height / 3 up to this: 8-entry grid steps
constexpr uint8_t kFillY = kFillLuma;
constexpr uint8_t kFillC = kFillChroma;

size_t alignUp(size_t v, size_t a) { return (v + a - 1) / a * a; }

// The result can lie up to a - 1 bytes beyond base + offset, and a caller that sizes its buffers
// has to count that loss, as DMA_block_bilinear_module does.
uint8_t* alignedIn(uint8_t* base, size_t offset, size_t a)
{
    const uintptr_t p = reinterpret_cast<uintptr_t>(base) + offset;
    return reinterpret_cast<uint8_t*>(alignUp(p, a));
}

// A 2-D transfer: lines of bytes from a source pitch to a destination pitch.
void transfer(void* dst, int32_t dstPitch, const void* src, int32_t srcPitch, int32_t bytes, int32_t lines)
{
    for (int32_t i = 0; i < lines; ++i)
        std::memcpy(static_cast<uint8_t*>(dst) + static_cast<ptrdiff_t>(i) * dstPitch,
                    static_cast<const uint8_t*>(src) + static_cast<ptrdiff_t>(i) * srcPitch, static_cast<size_t>(bytes));
}

// The pair (0, 0) marks an entry without a source. A rewritten entry that has a source cannot
// collide with it: remapBlock adds one line, so its y is at least 8.
bool noSource(FISHEYE_Point2D e) { return e.x == 0 && e.y == 0; }

// Runs in two passes: the first finds the source rectangle of the block, the second rewrites the
// entries relative to it. entryAt must return a reference into the block, since the second pass
// writes through it.
template <typename Entry>
int32_t remapBlock(Entry entryAt, MapSLiRect* rect, const ParaInstance* h, int32_t rows, int32_t cols, int32_t W,
                   int32_t H)
{
    // Entries without a source need no source pixels: they do not widen the
    // rectangle (a view that reaches past the picture would otherwise pull
    // every block at its edge out to the picture's origin and fail).
    int32_t minX = INT32_MAX, minY = INT32_MAX, maxX = INT32_MIN, maxY = INT32_MIN;
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            const FISHEYE_Point2D e = entryAt(i, j);
            if (noSource(e)) continue;
            minX = std::min<int32_t>(minX, e.x);
            minY = std::min<int32_t>(minY, e.y);
            maxX = std::max<int32_t>(maxX, e.x >> 3);
            maxY = std::max<int32_t>(maxY, e.y >> 3);
        }
    }
    // No entry had a source. The rectangle falls back to the picture's origin, 5 pixels wide and 2
    // lines high in a picture of at least 3 lines, so the limits below still get sensible numbers.
    if (minX == INT32_MAX) minX = minY = maxX = maxY = 0;
    // The left edge goes down to an even pixel so that the rectangle begins with a whole YUYV
    // pair. For x from 83 to 170 eighths the pixels are 10 to 21, x0 is 10 and the width is 21 -
    // 10 + 5 = 16, which includes the right neighbour 22 and the next chroma pair, 22 and 23.
    const int32_t x0 = (minX >> 3) & ~1;
    const int32_t lastColumn = std::min(maxX, W - 1);
    const int32_t lastLine = maxY >= H - 2 ? H - 2 : std::max(maxY, 0);
    const int32_t width = lastColumn - x0 + 5;
    const int32_t y0 = minY >> 3;
    int32_t startLine = 0, lines = 1;
    if (y0 <= H - 2) {
        startLine = std::max(y0, 0);
        lines = lastLine - startLine + 2;
    }
    *rect = {static_cast<int16_t>(x0), static_cast<int16_t>(startLine), static_cast<uint8_t>(width),
             static_cast<uint8_t>(lines)};
    // The check uses the full integers, because the uint8_t fields of the rectangle may already
    // have lost high bits. Returning before the second pass leaves the block's entries absolute,
    // and tileRegion and sourceOf depend on that.
    if (lines > h->blockMaxLines || width > h->blockMaxPixels) return kUnknownVariant;
    const int32_t xLimit = 8 * (W - 2), yLimit = 8 * (H - 2);
    for (int32_t i = 0; i < rows; ++i) {
        for (int32_t j = 0; j < cols; ++j) {
            FISHEYE_Point2D& e = entryAt(i, j);
            // A position beyond the last but one pixel or line has no complete set of neighbours.
            // It becomes an entry without a source, which is later painted in the fill colour.
            if (e.x < 0 || e.x > xLimit || e.y < 0 || e.y > yLimit) {
                e = {0, 0};
                continue;
            }
            // With x0 = 10 and startLine = 5, the position (83, 45) becomes (8 * 0 + 3, 8 * 1 + 5)
            // = (3, 13). The added line must match the startLine - 1 in sourceOf, which gives (83,
            // 45) again.
            e = {static_cast<int16_t>(8 * std::max((e.x >> 3) - x0, 0) + (e.x & 7)),
                 static_cast<int16_t>(8 * std::max((e.y >> 3) - startLine + 1, 0) + (e.y & 7))};
        }
    }
    return kOk;
}

// How a region divides into blocks, the last column and row taking what is left. A width of 100
// with blocks of 16 gives 7 across, and the last one has 100 - 6 * 16 = 4 columns.
struct Tiling {
    int32_t bw, bh, across, down;
    int32_t colsOf(int32_t bc, int32_t w) const { return bc == across - 1 ? w - (across - 1) * bw : bw; }
    int32_t rowsOf(int32_t br, int32_t h) const { return br == down - 1 ? h - (down - 1) * bh : bh; }
};

Tiling tilingOf(int32_t log2w, int32_t log2h, int32_t w, int32_t h)
{
    const int32_t bw = 1 << log2w, bh = 1 << log2h;
    return {bw, bh, (w + bw - 1) >> log2w, (h + bh - 1) >> log2h};
}

// Rewrites the region's blocks; the number rewritten before the first that
// failed (all when none did).
template <typename BlockRemap>
int32_t tileRegion(ParaInstance* h, int32_t w, int32_t hgt, BlockRemap remap)
{
    const Tiling t = tilingOf(h->blockLog2Width, h->blockLog2Height, w, hgt);
    int32_t done = 0;
    for (int32_t br = 0; br < t.down; ++br) {
        for (int32_t bc = 0; bc < t.across; ++bc) {
            // done serves both as the count of finished blocks and as the index of the current
            // block's rectangle. Blocks go row by row from the left, the same numbering that
            // sourceOf computes; changing one order without the other would pair entries with the
            // wrong rectangle.
            if (remap(br * t.bh, bc * t.bw, t.rowsOf(br, hgt), t.colsOf(bc, w), done) != kOk) return done;
            ++done;
        }
    }
    return done;
}

// Rewrites the blocks where they lie in the map, so a row step is the width of the whole map and
// not of the region.
int32_t remapInPlace(ParaInstance* h, FISHEYE_Point2D* first, MapSLiRect* firstRect, int32_t w, int32_t hgt)
{
    const int32_t pitch = h->map.width;
    return tileRegion(h, w, hgt, [&](int32_t row, int32_t col, int32_t rows, int32_t cols, int32_t k) {
        return RemapC(first + row * pitch + col, firstRect + k, h, rows, cols, pitch, h->srcWidth, h->srcHeight);
    });
}

int32_t remapThroughWorkMem(ParaInstance* h, FISHEYE_Point2D* first, MapSLiRect* firstRect, int32_t w, int32_t hgt)
{
    const int32_t pitch = h->map.width;
    // Room for one full block, used twice: blocks of 16 by 16 take 256 entries of 4 bytes, 1024
    // bytes per buffer. Work memory must hold both buffers plus up to 7 bytes of alignment.
    const size_t blockBytes = alignUp(sizeof(FISHEYE_Point2D) << (h->blockLog2Width + h->blockLog2Height), 8);
    uint8_t* buffers[2] = {alignedIn(h->workMem, 0, 8), nullptr};
    buffers[1] = buffers[0] + blockBytes;
    return tileRegion(h, w, hgt, [&](int32_t row, int32_t col, int32_t rows, int32_t cols, int32_t k) {
        auto* packed = reinterpret_cast<FISHEYE_Point2D*>(buffers[k & 1]);
        const int32_t rowBytes = cols * static_cast<int32_t>(sizeof(FISHEYE_Point2D));
        FISHEYE_Point2D* place = first + row * pitch + col;
        const int32_t pitchBytes = pitch * static_cast<int32_t>(sizeof(FISHEYE_Point2D));
        transfer(packed, rowBytes, place, pitchBytes, rowBytes, rows);
        const int32_t r = Remap(packed, firstRect + k, h, rows, cols, h->srcWidth, h->srcHeight);
        // The copy back also runs after a failure. It does no harm then, because a block that
        // fails is left unchanged by Remap.
        transfer(place, pitchBytes, packed, rowBytes, rowBytes, rows);
        return r;
    });
}

// Rewrites the region of window activeWindow into blocks (when the rectangle
// array has room) and records it; blockCount grows by the region's blocks.
template <typename Convert>
int32_t convertRegion(ParaInstance* h, const MapRect& r, Convert convert)
{
    const int32_t blocks = blocksOf(h, r.width, r.height);
    const int32_t window = h->activeWindow;
    // The record starts with no relative blocks, so if the conversion below is passed over,
    // sourceOf reads the region's entries as absolute.
    BlockRegion region{r, h->blockCount, blocks, 0};
    int32_t result = kOk;
    // The sum is taken in 64 bits so that it cannot wrap before the comparison. A region without
    // room for its rectangles is not an error: the result stays kOk and its entries stay absolute.
    if (rectInMap(h, r) && blocks >= 0 && int64_t{h->blockCount} + blocks <= h->rectCapacity) {
        region.relativeBlocks =
            convert(h, h->map.points + r.y * h->map.width + r.x, h->rects + h->blockCount, r.width, r.height);
        if (region.relativeBlocks < blocks) result = kUnknownVariant;
    }
    // The count grows by the full number of blocks even when some or none were converted, so the
    // rectangles of later windows keep their places in the array.
    h->blockCount += blocks;
    if (window >= 0 && window < kMaxWindows) h->blockRegions[window] = region;
    return result;
}

// ---- Pixel computation ----

// A window of the packed input: base is the byte of pixel (x0, y0); rows
// lines of cols pixels, pitch bytes apart. Whole picture or a fetched
// rectangle.
struct YuyvWindow {
    const uint8_t* base;
    int32_t pitch;
    int32_t x0, y0, cols, rows;
    int32_t W, H;  // the picture
};

// Source position in 1/8 input pixel.
struct SourcePoint {
    int32_t x, y;
    bool none;
};

// The highest position whose right or lower neighbour still exists. For 1920 pixels it is 8 * 1918
// + 7 = 15351, between pixels 1918 and 1919; below two pixels there is just position 0.
inline int32_t positionLimit(int32_t n) { return n >= 2 ? 8 * (n - 2) + 7 : 0; }

struct PixelOut {
    uint8_t y, c;
};

// Luma of p, and the chroma (U when u, else V) of the pair whose first pixel
// maps to q: bilinear in eighths, as the general resampler does on planar
// pictures.
PixelOut sampleYuyv(const YuyvWindow& s, SourcePoint p, SourcePoint q, bool u)
{
    PixelOut o{kFillY, kFillC};
    // Line and column are clamped to the window as well as to the picture, so a neighbour outside
    // a fetched rectangle repeats its edge and is not read from beyond the buffer.
    auto line = [&](int32_t y) { return s.base + static_cast<ptrdiff_t>(std::clamp(y, s.y0, s.y0 + s.rows - 1) - s.y0) * s.pitch; };
    auto col = [&](int32_t x) { return 2 * (std::clamp(x, s.x0, s.x0 + s.cols - 1) - s.x0); };
    if (!p.none) {
        const int32_t x = std::clamp(p.x, 0, positionLimit(s.W)), y = std::clamp(p.y, 0, positionLimit(s.H));
        const int32_t xi = x >> 3, yi = y >> 3, fx = x & 7, fy = y & 7;
        const uint8_t* a = line(yi);
        const uint8_t* b = line(yi + 1);
        // The four weights add up to 64, hence the shift by 6. Halfway between 100 and 200 on one
        // line, fx = 4 and fy = 0, the sum is 100 * 32 + 200 * 32 = 9600, and the result is 150.
        const int32_t v = a[col(xi)] * (8 - fx) * (8 - fy) + a[col(xi + 1)] * fx * (8 - fy) +
                          b[col(xi)] * (8 - fx) * fy + b[col(xi + 1)] * fx * fy;
        o.y = static_cast<uint8_t>(v >> 6);
    }
    if (!q.none) {
        const int32_t x = std::clamp(q.x, 0, positionLimit(s.W)), y = std::clamp(q.y, 0, positionLimit(s.H));
        const int32_t xi = x >> 3, yi = y >> 3, fx = x & 7, fy = y & 7;
        const int32_t lastPair = std::max((s.W >> 1) - 1, 0);
        // The range of chroma pairs inside the window, with at least one pair kept even for a
        // window one pixel wide.
        const int32_t firstPair = s.x0 >> 1, endPair = std::max((s.x0 + s.cols) >> 1, firstPair + 1) - 1;
        auto pairByte = [&](int32_t pair) {
            pair = std::clamp(std::min(pair, lastPair), firstPair, endPair);
            // A pair takes 4 bytes in the order Y, U, Y, V, so U is at offset 1 and V at 3. With
            // x0 = 10, pair 5 begins at 4 * 5 - 2 * 10 = 0; an odd x0 would shift the offsets onto
            // the wrong bytes.
            return 4 * pair - 2 * s.x0 + (u ? 1 : 3);
        };
        const int32_t c0 = pairByte(xi >> 1), c1 = pairByte((xi >> 1) + 1);
        const uint8_t* upper = line(yi);
        const uint8_t* lower = line(yi + 1);
        // The vertical step leaves the values scaled by 8 and the horizontal one by 64, which the
        // shift by 6 removes.
        const int32_t a = 8 * upper[c0] + fy * (lower[c0] - upper[c0]);
        const int32_t b = 8 * upper[c1] + fy * (lower[c1] - upper[c1]);
        o.c = static_cast<uint8_t>(((8 - fx) * a + fx * b) >> 6);
    }
    return o;
}

// The source position of the entry at map column x, row y; rectIndex
// receives the index of its block rectangle (-1 for an absolute entry).
SourcePoint sourceOf(const ParaInstance* h, int32_t x, int32_t y, FISHEYE_Point2D e, int32_t* rectIndex)
{
    *rectIndex = -1;
    if (noSource(e)) return {0, 0, true};
    for (const BlockRegion& g : h->blockRegions) {
        // Regions without relative blocks are passed over, so their entries reach the absolute
        // return at the end. Where regions overlap, the first one that has relative blocks and
        // contains the point decides.
        if (g.relativeBlocks <= 0 || x < g.rect.x || y < g.rect.y || x >= g.rect.x + g.rect.width ||
            y >= g.rect.y + g.rect.height) {
            continue;
        }
        const Tiling t = tilingOf(h->blockLog2Width, h->blockLog2Height, g.rect.width, g.rect.height);
        const int32_t k = ((y - g.rect.y) >> h->blockLog2Height) * t.across + ((x - g.rect.x) >> h->blockLog2Width);
        // Conversion stops at the first failing block, so blocks from that index on still hold
        // absolute positions although their region is partly relative.
        if (k >= g.relativeBlocks || g.firstRect + k >= h->rectCapacity) break;
        const MapSLiRect& r = h->rects[g.firstRect + k];
        *rectIndex = g.firstRect + k;
        // The reverse of the rewriting in remapBlock, including the one line added there.
        return {e.x + 8 * r.x, e.y + 8 * (r.startLine - 1), false};
    }
    return {e.x, e.y, false};
}

// Computes the YUYV pixels of one row of entries (map columns x .. x + n - 1
// of row y) into out, reading the source through window, or through the
// whole picture for entries of another block than onlyRect.
void computeRow(const ParaInstance* h, const FISHEYE_Point2D* entries, int32_t x, int32_t y, int32_t n,
                const YuyvWindow& window, const YuyvWindow& picture, int32_t onlyRect, uint8_t* out)
{
    for (int32_t j = 0; j < n; ++j) {
        const int32_t mx = x + j;
        int32_t rect = -1, pairRect = -1;
        const SourcePoint p = sourceOf(h, mx, y, entries[j], &rect);
        // The pair's chroma comes from its first pixel, which may lie before
        // the row's first entry.
        const int32_t first = mx & ~1;
        const FISHEYE_Point2D pairEntry = first >= x ? entries[first - x] : h->map.points[y * h->map.width + first];
        const SourcePoint q = sourceOf(h, first, y, pairEntry, &pairRect);
        // The fetched window holds the source of one block. If the pixel or the first pixel of its
        // pair belongs to another block, or is absolute or without a source, both are read from
        // the whole picture.
        const YuyvWindow& ws = onlyRect >= 0 && rect == onlyRect && pairRect == onlyRect ? window : picture;
        // Even map columns carry U and odd ones V. The parity is that of the map column and not of
        // the position in the row, so a region starting at an odd column still gives a correct
        // YUYV order.
        const PixelOut o = sampleYuyv(ws, p, q, (mx & 1) == 0);
        out[2 * j] = o.y;
        out[2 * j + 1] = o.c;
    }
}

// Lines are taken as packed without padding, 2 bytes per pixel, so the pitch follows from the
// source width.
YuyvWindow wholePicture(const ParaInstance* h, const uint8_t* in)
{
    return {in, 2 * h->srcWidth, 0, 0, h->srcWidth, h->srcHeight, h->srcWidth, h->srcHeight};
}

}  // namespace

int32_t RemapC(FISHEYE_Point2D* block, MapSLiRect* rect, const ParaInstance* h, int32_t rows, int32_t cols,
               int32_t rowStep, int32_t W, int32_t H)
{
    return remapBlock([&](int32_t i, int32_t j) -> FISHEYE_Point2D& { return block[i * rowStep + j]; }, rect, h, rows,
                      cols, W, H);
}

int32_t Remap(FISHEYE_Point2D* block, MapSLiRect* rect, const ParaInstance* h, int32_t rows, int32_t cols, int32_t W,
              int32_t H)
{
    return RemapC(block, rect, h, rows, cols, cols, W, H);
}

// On failure the blocks before the failing one have already been rewritten and the rest are still
// absolute; the region is then mixed.
int32_t DMA_block_calc_start_line_numC(ParaInstance* h, FISHEYE_Point2D* first, MapSLiRect* firstRect, int32_t w,
                                       int32_t hgt)
{
    return remapInPlace(h, first, firstRect, w, hgt) == blocksOf(h, w, hgt) ? kOk : kUnknownVariant;
}

// Gives the same result as the C variant, but carries each block through work memory and so
// overwrites its contents.
int32_t DMA_block_calc_start_line_num(ParaInstance* h, FISHEYE_Point2D* first, MapSLiRect* firstRect, int32_t w,
                                      int32_t hgt)
{
    return remapThroughWorkMem(h, first, firstRect, w, hgt) == blocksOf(h, w, hgt) ? kOk : kUnknownVariant;
}

int32_t blocksOf(const ParaInstance* h, int32_t w, int32_t hgt)
{
    const Tiling t = tilingOf(h->blockLog2Width, h->blockLog2Height, w, hgt);
    return t.across * t.down;
}

void startBlockPass(ParaInstance* h, int32_t windowCount)
{
    h->blockCount = 0;
    // Just the records from windowCount on are cleared. Those of the windows in use must survive,
    // because skipBlockRegion takes its block count from the previous pass.
    for (int32_t i = std::max(windowCount, 0); i < kMaxWindows; ++i) h->blockRegions[i] = {};
}

// For a window whose map is kept: moving past its old blocks leaves its rectangles valid and puts
// the next window's behind them. Windows have to be handled in the same order as before.
void skipBlockRegion(ParaInstance* h, int32_t window) { h->blockCount += h->blockRegions[window].blocks; }

// Zero blocks means that the region takes no rectangles, and sourceOf reads its entries as picture
// positions.
void recordAbsoluteRegion(ParaInstance* h, int32_t window, const MapRect& r)
{
    h->blockRegions[window] = {r, h->blockCount, 0, 0};
}

// The result is dropped, since a partly converted region is still readable through the
// relativeBlocks count that convertRegion records.
void convertMountRegion(ParaInstance* h, const MapRect& r) { convertRegion(h, r, remapInPlace); }

void DMA_block_up_triangle_insert_module(uint8_t* work, FISHEYE_Point2D* regionFirst, const CoordinateMap* grid,
                                         const UpTriangleInsertModule* cell, const MapRect* rect)
{
    const int32_t s = cell->step, shift = cell->stepShift;
    // A last cell may be one entry wider and higher than the step.
    const size_t cellBytes = alignUp(sizeof(FISHEYE_Point2D) * static_cast<size_t>((s + 1) * (s + 1)), 16);
    uint8_t* buffers[2] = {alignedIn(work, 0, 16), nullptr};
    buffers[1] = buffers[0] + cellBytes;
    const FillBounds bounds{cell->maxX, cell->maxY, 1024, 1024};
    // Cells span the distance between the first and last entry, width - 1, rounded up to whole
    // steps. A width of 65 with step 8 gives 71 >> 3 = 8 cells, and the last one takes 65 - 56 = 9
    // columns, one more than the step.
    const int32_t across = (s + rect->width - 2) >> shift, down = (s + rect->height - 2) >> shift;
    auto gridAt = [&](int32_t row, int32_t col) { return grid->points[row * grid->width + col]; };
    int32_t k = 0;
    for (int32_t ci = 0; ci < down; ++ci) {
        const int32_t rows = ci == down - 1 ? rect->height - s * (down - 1) : s;
        for (int32_t cj = 0; cj < across; ++cj, ++k) {
            const int32_t cols = cj == across - 1 ? rect->width - s * (across - 1) : s;
            const int32_t R = cell->gridRow + ci, C = cell->gridCol + cj;
            auto* buffer = reinterpret_cast<FISHEYE_Point2D*>(buffers[k & 1]);
            // Three corners of the cell go in: upper left, upper right and lower right. The grid
            // therefore needs one more row and column of points than there are cells.
            interpolateCell(gridAt(R, C), gridAt(R, C + 1), gridAt(R + 1, C + 1), rows, cols, shift, bounds, buffer, cols);
            const int32_t rowBytes = cols * static_cast<int32_t>(sizeof(FISHEYE_Point2D));
            transfer(regionFirst + ci * s * cell->mapWidth + cj * s, cell->mapWidth * 4, buffer, rowBytes, rowBytes, rows);
        }
    }
}

int32_t GetBlockMapDspC674(ParaInstance* h, const int32_t viewAngles[2], SphereCoordinate direction,
                           const MapRect* rect)
{
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    if (!rectInMap(h, *rect) || h->activeWindow < 0 || h->activeWindow >= layout.windowCount) return kInvalid;
    // The division rounds down, so sources up to 1730 lines use a grid step of 8 entries and
    // taller ones a step of 32.
    const int32_t shift = h->srcHeight / 3 <= kFineGridInputRows ? 3 : 5;
    const GridPlan g = gridPlanOf(*rect, shift);
    if (!gridFits(h, g)) return kInvalid;
    // Must come before the interpolation, which reads h->grid from the plan's first row and
    // column.
    sampleRegionView(h, viewAngles, direction, *rect, g, true);
    // The limits match those of remapBlock, the last but one pixel and line in eighths. They are
    // stored in 16 bits, which holds for sources up to 4097 pixels: 8 * 4095 = 32760.
    const UpTriangleInsertModule cell{static_cast<int16_t>(g.col0),
                                      static_cast<int16_t>(g.row0),
                                      h->map.width,
                                      static_cast<int16_t>(1 << shift),
                                      static_cast<int16_t>(8 * (h->srcWidth - 2)),
                                      static_cast<int16_t>(8 * (h->srcHeight - 2)),
                                      static_cast<int16_t>((1 << shift) - 1),
                                      static_cast<int16_t>(shift)};
    DMA_block_up_triangle_insert_module(h->workMem, h->map.points + rect->y * h->map.width + rect->x, &h->grid, &cell,
                                        rect);
    // Comes last because it replaces the absolute positions. When a block's rectangle exceeds the
    // limits the caller gets kUnknownVariant, yet the map and its record still agree.
    return convertRegion(h, *rect, remapThroughWorkMem);
}

void DMA_bilinear_module(uint8_t* out, const FISHEYE_Point2D* map, const uint8_t* in, const DMABilinearPara* para)
{
    const ParaInstance* h = para->handle;
    const int32_t e = para->mapStripLines;
    if (e <= 0 || para->regionWidth <= 0 || para->regionHeight <= 0) return;
    const YuyvWindow picture = wholePicture(h, in);
    // Rounded up, with a shorter last strip: 540 rows in strips of 100 make 6 strips, the last of
    // 40 rows.
    const int32_t strips = (para->regionHeight + e - 1) / e;
    uint8_t* mapBufs[2] = {para->mapBuf0, para->mapBuf1};
    uint8_t* outBufs[2] = {para->outBuf0, para->outBuf1};
    const int32_t mapBytes = 4 * para->regionWidth, outBytes = 2 * para->regionWidth;
    for (int32_t k = 0; k < strips; ++k) {
        const int32_t rows = k == strips - 1 ? para->regionHeight - e * (strips - 1) : e;
        auto* entries = reinterpret_cast<FISHEYE_Point2D*>(mapBufs[k & 1]);
        transfer(entries, para->regionMapBytes, reinterpret_cast<const uint8_t*>(map) + k * e * para->mapRowBytes,
                 para->mapRowBytes, mapBytes, rows);
        uint8_t* result = outBufs[k & 1];
        for (int32_t i = 0; i < rows; ++i) {
            const int32_t y = para->regionY + k * e + i;
            // With -1 as the rectangle, computeRow reads from the whole picture for relative and
            // absolute entries alike.
            computeRow(h, reinterpret_cast<const FISHEYE_Point2D*>(reinterpret_cast<uint8_t*>(entries) + i * para->regionMapBytes),
                       para->regionX, y, para->regionWidth, picture, picture, -1, result + i * para->regionOutBytes);
        }
        transfer(out + k * e * para->outLineBytes, para->outLineBytes, result, para->regionOutBytes, outBytes, rows);
    }
}

void DMA_block_bilinear_module(uint8_t* out, const FISHEYE_Point2D* map, const uint8_t* in, const MapSLiRect* firstRect,
                               const DMABilinearPara* para, uint8_t log2bw, uint8_t log2bh, uint8_t L, uint8_t P)
{
    const ParaInstance* h = para->handle;
    if (para->regionWidth <= 0 || para->regionHeight <= 0) return;
    const Tiling t = tilingOf(log2bw, log2bh, para->regionWidth, para->regionHeight);
    const size_t mapBytes = alignUp(static_cast<size_t>(t.bw * t.bh * 4), 8);
    const size_t outBytes = alignUp(static_cast<size_t>(t.bw * t.bh * 2), 8);
    const size_t srcPitch = 2 * static_cast<size_t>(P);
    const size_t srcBytes = alignUp((L + 1u) * srcPitch, 8);
    uint8_t* base = alignedIn(para->workMem, 0, 8);
    // Both sets of map, output and source buffers must fit, the alignment loss included; otherwise
    // the region is left unwritten. For example, blocks of 16 by 16 with L = 48 and P = 64 need 2
    // * (1024 + 512 + 49 * 128) = 15616 bytes.
    if (static_cast<size_t>(base - para->workMem) + 2 * (mapBytes + outBytes + srcBytes) > kDspWorkMemBytes) return;
    uint8_t* mapBufs[2] = {base, base + mapBytes};
    uint8_t* outBufs[2] = {base + 2 * mapBytes, base + 2 * mapBytes + outBytes};
    uint8_t* srcBufs[2] = {base + 2 * (mapBytes + outBytes), base + 2 * (mapBytes + outBytes) + srcBytes};
    const YuyvWindow picture = wholePicture(h, in);
    const int32_t W = h->srcWidth, H = h->srcHeight;
    // The index in the handle's whole array, since computeRow compares it with the index that
    // sourceOf reports.
    const int32_t firstIndex = static_cast<int32_t>(firstRect - h->rects);
    int32_t k = 0;
    for (int32_t br = 0; br < t.down; ++br) {
        const int32_t rows = t.rowsOf(br, para->regionHeight);
        for (int32_t bc = 0; bc < t.across; ++bc, ++k) {
            const int32_t cols = t.colsOf(bc, para->regionWidth);
            // The block's source rectangle, limited to the picture.
            YuyvWindow window = picture;
            int32_t onlyRect = -1;
            if (firstIndex + k < std::min(h->blockCount, h->rectCapacity)) {
                const MapSLiRect& r = firstRect[k];
                const int32_t width = std::min<int32_t>(r.width, W - r.x), lines = std::min<int32_t>(r.lines, H - r.startLine);
                // A rectangle that is empty, outside the picture or larger than the buffer is not
                // fetched. The block is then computed from the whole picture, which costs speed
                // but not correctness.
                if (r.x >= 0 && r.startLine >= 0 && width > 0 && lines > 0 && width <= P && lines <= L) {
                    uint8_t* src = srcBufs[k & 1];
                    // The first line of the buffer stays free, in keeping with the line that
                    // remapBlock adds to relative positions; this is why the buffer has L + 1
                    // lines.
                    transfer(src + srcPitch, static_cast<int32_t>(srcPitch), in + 2 * (static_cast<ptrdiff_t>(W) * r.startLine + r.x),
                             2 * W, 2 * width, lines);
                    window = {src + srcPitch, static_cast<int32_t>(srcPitch), r.x, r.startLine, width, lines, W, H};
                    onlyRect = firstIndex + k;
                }
            }
            auto* entries = reinterpret_cast<FISHEYE_Point2D*>(mapBufs[k & 1]);
            const int32_t rowBytes = 4 * cols;
            transfer(entries, rowBytes, map + br * t.bh * para->mapWidth + bc * t.bw, para->mapRowBytes, rowBytes, rows);
            uint8_t* result = outBufs[k & 1];
            for (int32_t i = 0; i < rows; ++i) {
                computeRow(h, entries + i * cols, para->regionX + bc * t.bw, para->regionY + br * t.bh + i, cols, window,
                           picture, onlyRect, result + i * 2 * cols);
            }
            transfer(out + br * t.bh * para->outLineBytes + bc * t.bw * 2, para->outLineBytes, result, 2 * cols, 2 * cols,
                     rows);
        }
    }
}

int32_t ALG_DeWarpDspC674(ParaInstance* h, const FISHEYE_Img* in, FISHEYE_Img* out)
{
    const int32_t W = h->srcWidth, H = h->srcHeight;
    const int32_t Wo = h->outWidth, Ho = h->outHeight;
    const int32_t halfW = W >> 1, halfH = H >> 1;
    // Strip height that fits the four buffers laid out below. If the budget were 10000 and halfW
    // 960, e would be 10, and the buffers would take 10 * 12 * 960 = 115200 of 120000 bytes.
    const int32_t e = divOrZero(kStripBudget, halfW);
    DMABilinearPara para{};
    para.mapBuf0 = h->workMem;
    para.mapBuf1 = h->workMem + e * 4 * halfW;
    para.outBuf0 = h->workMem + 2 * e * 4 * halfW;
    para.outBuf1 = para.outBuf0 + e * 2 * halfW;
    para.mapStripLines = para.outStripLines = static_cast<int16_t>(e);
    para.regionMapBytes = static_cast<int16_t>(4 * halfW);
    para.regionOutBytes = static_cast<int16_t>(2 * halfW);
    para.mapRowBytes = static_cast<int16_t>(4 * Wo);
    para.outLineBytes = static_cast<int16_t>(2 * Wo);
    para.inWidth = static_cast<int16_t>(W);
    para.inHeight = static_cast<int16_t>(H);
    para.mapWidth = h->map.width;
    para.workMem = h->workMem;
    para.handle = h;
    const int32_t bw = 1 << h->blockLog2Width, bh = 1 << h->blockLog2Height;
    // Blocks in a quarter of the output, used to find a quadrant's first rectangle. An output of
    // 1920 by 1080 with blocks of 16 by 16 gives 60 * 34 = 2040, so quadrant 2 starts at rectangle
    // 4080. The map side must have stored its rectangles in that order.
    const int32_t q = ((Wo / 2 + bw - 1) / bw) * ((Ho / 2 + bh - 1) / bh);
    const int32_t mode = h->internalMode;
    const bool blocks = mode == 3 || mode == 5 || mode == 34;
    const uint8_t* src = in->plane[0];
    uint8_t* dst = out->plane[0];

    // One region of the map and output; clipped to the map, whose size the
    // show mode sets.
    auto region = [&](int32_t x, int32_t y, int32_t w, int32_t hgt, int32_t quadrant) {
        // No region is asked for wider than halfW, because a strip buffer line holds just that
        // many entries. Clipping can bring the width to zero or below, and such a region is
        // skipped.
        w = std::min(w, h->map.width - x);
        hgt = std::min(hgt, h->map.height - y);
        if (w <= 0 || hgt <= 0) return;
        para.regionX = x;
        para.regionY = y;
        para.regionWidth = static_cast<int16_t>(w);
        para.regionHeight = static_cast<int16_t>(hgt);
        const FISHEYE_Point2D* map = h->map.points + y * h->map.width + x;
        uint8_t* o = dst + static_cast<ptrdiff_t>(y) * para.outLineBytes + 2 * x;
        // The block path needs a quadrant whose first rectangle lies inside the array. The side
        // strips pass -1 and so take the strip path in any mode.
        if (blocks && quadrant >= 0 && int64_t{quadrant} * q < h->rectCapacity)
            DMA_block_bilinear_module(o, map, src, h->rects + quadrant * q, &para, h->blockLog2Width,
                                      h->blockLog2Height, h->blockMaxLines, h->blockMaxPixels);
        else
            DMA_bilinear_module(o, map, src, &para);
    };
    region(0, 0, halfW, halfH, 0);
    if (h->map.width > halfW) region(halfW, 0, halfW, halfH, 1);
    if (h->map.height > halfH) {
        region(0, halfH, halfW, halfH, 2);
        region(halfW, halfH, halfW, halfH, 3);
    }
    // The strips right of the picture run the whole height (clipped to the
    // map): taken half as high as the quadrants, the rows of a map taller
    // than half the picture were never produced there.
    if (h->map.width > W) {
        region(W, 0, halfW, H, -1);
        region(W + halfW, 0, halfW, H, -1);
    }
    return kOk;
}

}  // namespace Talvo::Fisheye
