/*
 * Plans, builds and tears down a dewarp handle that lives wholly in memory the caller supplies.
 * Fisheye_GetMemSize turns picture size, variant and mode into block sizes; Fisheye_CreateHandle
 * turns the filled table into pools, and the general or the DSP creator carves its records and
 * maps from them through WSCOMMON_GetMem. The plan and the creators must agree: a record added to
 * a creator needs room in the plan too. The self pointer marks a live handle, and the busy flag
 * taken by takeBusy lets deletion wait for a running user.
 */
#include "fisheye/Handle.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <new>
#include <thread>

#include "fisheye/DefaultViews.h"
#include "fisheye/Tables.h"

namespace Talvo::Fisheye {

namespace {

constexpr int32_t kMaxPictureSide = 4094;  // 1/8-pixel int16 map entries reach 4095 pixels
constexpr int32_t kPools = 4;
constexpr int32_t kAttributes = 2;
constexpr int32_t kGeneralAlignment = 128;
constexpr int32_t kDspAlignment = 16;
constexpr int32_t kGeneralPool = 3;

// Fixed-size records, alignment slack and what creation mode 1 adds, as the
// memory plan reserves them.
constexpr int64_t kGeneralFixedBytes = 5164;
constexpr int64_t kGeneralAuxBytes = 352;
constexpr int64_t kDspHandleBytes = 992;
constexpr int64_t kDspRecordBytes = 2228;
constexpr int64_t kDspAuxBytes = 128;
constexpr int64_t kAuxOnlyBytes = 1792;

// Grid points per side, built as three equal parts: n = 1920 gives 1280 + 6, shifted to 160, plus
// 1, times 3 = 483. Both the plan and the creator call this, so they change together.
int32_t generalGridSide(int32_t n) { return (((2 * n / 3 + 6) >> 3) + 1) * 3; }
// The picture height picks the step for both sides, so the width is passed with the height and the
// grid keeps one cell size. At 1920 x 1080 a third of the height is 360, which takes the fine step
// and gives 81 * 3 = 243 across.
int32_t dspGridSide(int32_t n, int32_t height)
{
    const bool fine = height / 3 <= 576;
    const int32_t s = fine ? 8 : 32, k = fine ? 3 : 5;
    return (((n / 3 + s - 2) >> k) + 1) * 3;
}
// Blocks of 64 per third of the side, rounded up: 1920 gives 10 * 3 = 30.
int32_t dspBlockSide(int32_t n) { return ((n / 3 + 63) >> 6) * 3; }

int32_t checkCreatParam(const FISHEYE_CreatParam* p)
{
    if (!inRange(p->variant, 1, 5) || !inRange(p->subVariant, 1, 3) || !inRange(p->width, 1, kMaxPictureSide) ||
        !inRange(p->height, 1, kMaxPictureSide)) {
        return kInvalid;
    }
    return kOk;
}

// Clears the entry first, so a base left from an earlier plan is gone. The size is narrowed here,
// so a computed one must have been checked against INT32_MAX before.
void setEntry(FISHEYE_MemTab& e, int64_t size, int32_t alignment, int32_t space)
{
    e = FISHEYE_MemTab{};
    e.size = static_cast<int32_t>(size);
    e.alignment = alignment;
    e.space = space;
    e.attributes = kAttributes;
}

// Where the handle's state starts (both creators).
void initialValues(ParaInstance* h)
{
    // Views, options and the layout record must be carved before this runs, as it writes through
    // all three.
    for (int i = 0; i < kMaxWindows; ++i) h->views[i].touched = 1;
    h->rotation = 0;
    h->rotCos = kQ14One;
    h->rotSin = 0;
    h->internalMode = 0;
    h->optParam->mountType = 0;
    h->optParam->showMode = 0;
    h->pendingOp = 0;
    // No window is active yet, which makes Eptz_Ops return at once.
    h->activeWindow = -1;
    h->busy.store(0);
    h->zoomRepeat = kZoomRepeat;
    h->configured = 0;
    h->autoSize = 0;
    h->optParam->subModeInfo->outWidth = 0;
    h->optParam->subModeInfo->outHeight = 0;
    h->centerX = h->centerY = h->radius = 0;
    h->viewRotation = 0;
    h->viewRotCos = kQ14One;
    h->viewRotSin = 0;
    h->panoramaOffset = 0;
    h->panoramaShift = 0;
    h->panoramaTop = h->panoramaBottom = kWallPanoramaHalf;
    h->panoramaBuilt = 0;
    defaultViewReset(h);
}

// Refuses a byte count that int32 cannot hold instead of letting the cast cut it. The memory comes
// back zeroed and no constructor runs, so T has to be usable as all zero bytes.
template <typename T>
T* carve(MemPool& pool, int64_t bytes, int32_t alignment)
{
    if (bytes < 0 || bytes > INT32_MAX) return nullptr;
    return reinterpret_cast<T*>(WSCOMMON_GetMem(&pool, static_cast<int32_t>(bytes), static_cast<uint64_t>(alignment)));
}

// Constructs the handle in place because it holds atomics. self then points at the handle itself,
// which is how takeBusy tells a live handle from a deleted one.
ParaInstance* newHandle(MemPool& pool, int32_t alignment, void** handle)
{
    auto* bytes = carve<uint8_t>(pool, sizeof(ParaInstance), alignment);
    if (bytes == nullptr) return nullptr;
    auto* h = new (bytes) ParaInstance{};
    *handle = h;
    h->self.store(h, std::memory_order_release);
    return h;
}

// Carves the records every handle has besides its maps: the create and
// option copies (from the caller's record), the layout record with its
// windows, the outline.
bool carveRecords(ParaInstance* h, MemPool& pool, int32_t alignment, const FISHEYE_CreatParam* p)
{
    h->createParam = carve<FISHEYE_CreatParam>(pool, sizeof(FISHEYE_CreatParam), alignment);
    if (h->createParam == nullptr) return false;
    *h->createParam = *p;
    h->optParam = carve<FISHEYE_OptParam>(pool, sizeof(FISHEYE_OptParam), alignment);
    if (h->optParam == nullptr) return false;
    *h->optParam = reinterpret_cast<const FISHEYE_CreateRecord*>(p)->options;
    // The caller's pointers are not kept.
    h->optParam->subModeInfo = nullptr;
    h->optParam->aux = nullptr;
    return true;
}

// Gives the option copy a layout record of its own in place of the caller's pointer that
// carveRecords dropped, so it must run after it.
bool carveLayoutRecords(ParaInstance* h, MemPool& pool, int32_t alignment)
{
    auto* info = carve<FISHEYE_SubModeInfo>(pool, sizeof(FISHEYE_SubModeInfo), alignment);
    if (info == nullptr) return false;
    h->optParam->subModeInfo = info;
    info->windows = carve<FISHEYE_SubWindow>(pool, sizeof(FISHEYE_SubWindow) * kMaxWindows, alignment);
    if (info->windows == nullptr) return false;
    h->outline = carve<FISHEYE_Point2D>(pool, sizeof(FISHEYE_Point2D) * kOutlinePoints, alignment);
    return h->outline != nullptr;
}

int32_t CreateHandleGeneral(void** handle, FISHEYE_CreatParam* p, MemPool* pools)
{
    MemPool& pool = pools[kGeneralPool];
    constexpr int32_t a = kGeneralAlignment;
    const int32_t W = p->width, H = p->height;
    const int64_t pixels = static_cast<int64_t>(W) * H;
    ParaInstance* h = newHandle(pool, a, handle);
    if (h == nullptr || !carveRecords(h, pool, a, p)) return kBlockTooSmall;
    h->optParam->aux = carve<int32_t>(pool, sizeof(int32_t) * kAuxInts, a);
    if (h->optParam->aux == nullptr) return kBlockTooSmall;
    if ((p->mode == kCreateWithAux || p->mode == kCreateAuxOnly) && p->variant == 1) {
        // An empty work area: it only moves the cursor to the next boundary.
        if (carve<uint8_t>(pool, 0, a) == nullptr) return kBlockTooSmall;
    }
    // An auxiliary-only handle ends here: views, maps and layout record stay null and
    // initialValues is not run.
    if (p->mode == kCreateAuxOnly) return kOk;

    h->map = {static_cast<int16_t>(W), static_cast<int16_t>(H), carve<FISHEYE_Point2D>(pool, 12 * pixels, a)};
    // Four bytes per map entry make 12 bytes per pixel three entries: 1920 x 1080 has room for
    // 6220800.
    h->mapCapacity = static_cast<int32_t>(3 * pixels);
    h->views = carve<FISHEYE_View>(pool, sizeof(FISHEYE_View) * kMaxWindows, a);
    // One check after several carves is enough, since a pool that failed once refuses every later
    // request.
    if (h->map.points == nullptr || h->views == nullptr || !carveLayoutRecords(h, pool, a)) return kBlockTooSmall;
    h->srcWidth = h->outWidth = static_cast<int16_t>(W);
    h->srcHeight = h->outHeight = static_cast<int16_t>(H);
    const int32_t gw = generalGridSide(W), gh = generalGridSide(H);
    h->grid = {static_cast<int16_t>(gw), static_cast<int16_t>(gh),
               carve<FISHEYE_Point2D>(pool, 4 * static_cast<int64_t>(gw) * gh, a)};
    h->gridCapacity = gw * gh;
    h->defaults = carve<DefaultViewSet>(pool, sizeof(DefaultViewSet), a);
    if (h->grid.points == nullptr || h->defaults == nullptr) return kBlockTooSmall;
    initialValues(h);

    h->phone = carve<handle_tag>(pool, sizeof(handle_tag), a);
    if (h->phone == nullptr) return kBlockTooSmall;
    handle_tag* phone = h->phone;
    phone->mapY = carve<map_y_tag>(pool, kPhoneMapYBytesPerPixel * pixels, a);
    phone->mapUV = carve<map_uv_tag>(pool, kPhoneMapUVBytesPerPixel * pixels, a);
    phone->grid = carve<int32_t>(pool, kPhoneGridBytesPerPixel * pixels, a);
    if (phone->mapY == nullptr || phone->mapUV == nullptr || phone->grid == nullptr) return kBlockTooSmall;
    phone->mapYCapacity = static_cast<int32_t>(kPhoneMapYBytesPerPixel * pixels / sizeof(map_y_tag));
    phone->mapUVCapacity = static_cast<int32_t>(kPhoneMapUVBytesPerPixel * pixels / sizeof(map_uv_tag));
    phone->gridCapacity = static_cast<int32_t>(kPhoneGridBytesPerPixel * pixels / sizeof(int32_t));
    return kOk;
}

int32_t CreateHandleDspC674(void** handle, FISHEYE_CreatParam* p, MemPool* pools)
{
    // Pools 2, 3 and 4 are the ones Fisheye_GetMemSize assigns to the three DSP entries.
    MemPool& blocks = pools[2];
    MemPool& records = pools[3];
    MemPool& mapPool = pools[4];
    constexpr int32_t a = kDspAlignment;
    const int32_t W = p->width, H = p->height;
    const int64_t pixels = static_cast<int64_t>(W) * H;
    ParaInstance* h = newHandle(blocks, a, handle);
    if (h == nullptr) return kBlockTooSmall;
    h->map = {static_cast<int16_t>(W), static_cast<int16_t>(H), carve<FISHEYE_Point2D>(mapPool, 8 * pixels, a)};
    h->mapCapacity = static_cast<int32_t>(2 * pixels);
    h->views = carve<FISHEYE_View>(blocks, sizeof(FISHEYE_View) * kMaxWindows, a);
    if (h->map.points == nullptr || h->views == nullptr || !carveRecords(h, records, a, p) ||
        !carveLayoutRecords(h, records, a)) {
        return kBlockTooSmall;
    }
    h->srcWidth = h->outWidth = static_cast<int16_t>(W);
    h->srcHeight = h->outHeight = static_cast<int16_t>(H);
    const int32_t gw = dspGridSide(W, H), gh = dspGridSide(H, H);
    h->grid = {static_cast<int16_t>(gw), static_cast<int16_t>(gh),
               carve<FISHEYE_Point2D>(blocks, 4 * static_cast<int64_t>(gw) * gh, a)};
    h->gridCapacity = gw * gh;
    h->defaults = carve<DefaultViewSet>(records, sizeof(DefaultViewSet), a);
    if (h->grid.points == nullptr || h->defaults == nullptr) return kBlockTooSmall;
    h->workMem = carve<uint8_t>(blocks, kDspWorkMemBytes, a);
    const int64_t rectCount = static_cast<int64_t>(dspBlockSide(W)) * dspBlockSide(H);
    h->rects = carve<MapSLiRect>(blocks, static_cast<int64_t>(sizeof(MapSLiRect)) * rectCount, a);
    if (h->workMem == nullptr || h->rects == nullptr) return kBlockTooSmall;
    h->rectCapacity = static_cast<int32_t>(rectCount);
    initialValues(h);
    return kOk;
}

}  // namespace

// Returns zeroed memory at the next boundary, or null. A size of 0 is valid and only moves the
// cursor.
uint8_t* WSCOMMON_GetMem(MemPool* pool, int32_t size, uint64_t alignment)
{
    if (pool == nullptr || pool->cursor == nullptr || size < 0) return nullptr;
    // alignment must be a power of two. A cursor ending in 0x104 with alignment 128 needs 124
    // bytes; the outer mask turns a full 128 into 0 when the cursor is already aligned.
    const uint64_t pad = (alignment - (reinterpret_cast<uintptr_t>(pool->cursor) & (alignment - 1))) & (alignment - 1);
    const int64_t left = static_cast<int64_t>(pool->remaining) - static_cast<int64_t>(pad) - size;
    if (left < 0) {
        // The pool stays consumed: a failed request is not undone.
        pool->remaining = -1;
        return nullptr;
    }
    uint8_t* result = pool->cursor + pad;
    pool->cursor = result + size;
    pool->remaining = static_cast<int32_t>(left);
    std::memset(result, 0, static_cast<size_t>(size));
    return result;
}

// Spins until the caller owns busy; the owner must clear it again, except on deletion.
// Fisheye_DeleteHandle leaves it set, so without the look at self a waiting thread would spin
// forever.
bool takeBusy(ParaInstance* h)
{
    while (h->busy.exchange(1, std::memory_order_acquire) != 0) {
        if (h->self.load(std::memory_order_acquire) != h) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace Talvo::Fisheye

using namespace Talvo::Fisheye;

extern "C" int32_t Fisheye_GetMemSize(FISHEYE_CreatParam* p)
{
    if (p == nullptr) return kNullPointer;
    if (checkCreatParam(p) != kOk || !inRange(p->mode, kCreateDewarp, kCreateAuxOnly)) return kInvalid;
    const int64_t W = p->width, H = p->height;
    // The DSP plan uses the general grid size as well, which is never smaller than that of
    // dspGridSide.
    const int64_t grid = 4 * static_cast<int64_t>(generalGridSide(p->width)) * generalGridSide(p->height);
    if (p->mode == kCreateAuxOnly) {
        p->memTabCount = 1;
        setEntry(p->memTab[0], kAuxOnlyBytes, kGeneralAlignment, kGeneralPool);
        return kOk;
    }
    std::array<int64_t, 3> sizes{};
    if (p->variant == kVariantDsp) {
        const int64_t blocks = static_cast<int64_t>(dspBlockSide(p->width)) * dspBlockSide(p->height);
        sizes = {6 * blocks + kDspWorkMemBytes + grid + kDspHandleBytes,
                 kDspRecordBytes + (p->mode == kCreateWithAux ? kDspAuxBytes : 0), 12 * W * H + 16};
    } else {
        // The picture term dominates: 1920 x 1080 takes 145152000 bytes before the grid and the
        // fixed records.
        sizes[0] = 70 * W * H + grid + kGeneralFixedBytes + (p->mode == kCreateWithAux ? kGeneralAuxBytes : 0);
    }
    // Sizes travel as int32: a picture whose plan does not fit is refused.
    for (int64_t s : sizes)
        if (s > INT32_MAX) return kInvalid;
    if (p->variant == kVariantDsp) {
        p->memTabCount = 3;
        for (int i = 0; i < 3; ++i) setEntry(p->memTab[i], sizes[static_cast<size_t>(i)], kDspAlignment, i + 2);
    } else {
        p->memTabCount = 1;
        setEntry(p->memTab[0], sizes[0], kGeneralAlignment, kGeneralPool);
    }
    return kOk;
}

extern "C" int32_t Fisheye_CreateHandle(void** handle, FISHEYE_CreatParam* p)
{
    if (handle == nullptr || p == nullptr) return kNullPointer;
    // A count past the record's four entries would read beyond the caller's
    // record.
    if (checkCreatParam(p) != kOk || p->memTabCount <= 0 || p->memTabCount > kPools) return kInvalid;
    // Entry by entry, before anything is carved.
    MemPool pools[kPools + 1] = {};
    for (int32_t i = 0; i < p->memTabCount; ++i) {
        const FISHEYE_MemTab& e = p->memTab[i];
        if (e.base == nullptr) return kNoBase;
        if (!inRange(e.space, 1, kPools)) return kInvalid;
        // A later entry with the same space replaces the earlier one. A pool without an entry
        // keeps a null cursor, so the first carve from it ends in kBlockTooSmall.
        pools[e.space] = {static_cast<uint8_t*>(e.base), e.size};
    }
    return p->variant == kVariantDsp ? CreateHandleDspC674(handle, p, pools) : CreateHandleGeneral(handle, p, pools);
}

extern "C" int32_t Fisheye_DeleteHandle(void* handle)
{
    if (handle == nullptr) return kNullPointer;
    ParaInstance* h = validHandle(handle);
    // Of two deletions at once, the one that waits in takeBusy sees self cleared and returns
    // kInvalid.
    if (h == nullptr || !takeBusy(h)) return kInvalid;
    // busy stays set: a dewarp that comes later finds the handle gone.
    if (h->createParam != nullptr && h->createParam->variant == kVariantDsp) {
        h->workMem = nullptr;
        h->rects = nullptr;
    }
    // Ends the wait of any thread still spinning in takeBusy.
    h->self.store(nullptr, std::memory_order_release);
    h->map.points = nullptr;
    h->grid.points = nullptr;
    h->views = nullptr;
    // The null tests are needed: an auxiliary-only handle has no layout record, and a creation
    // that ran out of memory may have left the options out too.
    if (h->optParam != nullptr) {
        if (h->optParam->subModeInfo != nullptr) h->optParam->subModeInfo->windows = nullptr;
        h->optParam->subModeInfo = nullptr;
        h->optParam->aux = nullptr;
    }
    h->optParam = nullptr;
    h->createParam = nullptr;
    h->autoSize = 0;
    return kOk;
}
