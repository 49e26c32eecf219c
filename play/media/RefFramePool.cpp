/*
 * Keeps a fixed array of picture frames and lends out those that nobody is using. Create sets the
 * count and Reset the picture size; only then can GetRefFrame give a frame, and it allocates that
 * frame's memory at the moment it is first needed or its geometry has changed. Each frame is one
 * aligned block holding the Y, U and V areas in that order. The in-use flags are reached through
 * atomic operations once the pool is running, because codec threads change them, while the display
 * holds and the last-frame index are plain fields.
 */
#include "play/media/RefFramePool.h"

#include <climits>
#include <cstdlib>
#include <cstring>

namespace Talvo::Play {

namespace {

// Bytes kept before an aligned block: its start (a pointer) and its size.
constexpr uintptr_t kAlignedHeader = 12;
// Spare bytes after the V area.
constexpr int64_t kSpareBytes = 128;
// The aligned picture size: width to 16, height plus 32 to 16.
constexpr int kSizeAlign = 16;
constexpr int kHeightExtra = 32;

// Expects a value of 0 or more and a positive step: 1112 rounded to 16 gives (1112 + 15) / 16 * 16
// = 1120.
constexpr int64_t roundUp(int64_t value, int64_t to)
{
    return (value + to - 1) / to * to;
}

}  // namespace

void* aligned_malloc(int size)
{
    if (size < 0) {
        return nullptr;
    }
    // Room for the header and for a shift of up to 63 bytes. A block at address 4096 gives 4096 +
    // 12 = 4108, rounded up to 4160; the block's start is then stored at 4148 and the size at
    // 4156.
    const size_t total = static_cast<size_t>(size) + kAlignedHeader + kRefPlaneAlign - 1;
    auto* block = static_cast<unsigned char*>(std::malloc(total));
    if (block == nullptr) {
        return nullptr;
    }
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    const uintptr_t aligned = static_cast<uintptr_t>(roundUp(static_cast<int64_t>(start + kAlignedHeader), kRefPlaneAlign));
    auto* out = reinterpret_cast<unsigned char*>(aligned);
    const int32_t size32 = size;
    // Copied bytewise because the address 12 bytes before a multiple of 64 is not aligned for an
    // 8-byte pointer.
    std::memcpy(out - kAlignedHeader, &block, sizeof(block));
    std::memcpy(out - sizeof(size32), &size32, sizeof(size32));
    return out;
}

void aligned_free(void* p)
{
    if (p == nullptr) {
        return;
    }
    void* block = nullptr;
    std::memcpy(&block, static_cast<unsigned char*>(p) - kAlignedHeader, sizeof(block));
    std::free(block);
}

CRefFramePool::CRefFramePool()
{
    std::memset(m_frames, 0, sizeof(m_frames));
    for (int i = 0; i < kRefFrameMaxCount; ++i) {
        m_inUse[i] = REF_FRAME_FREE;
        m_displayHold[i] = 0;
        m_frames[i].pInUse = &m_inUse[i];
        m_frames[i].nIndex = i;
    }
}

CRefFramePool::~CRefFramePool()
{
    Destroy();
}

// The aligned width + 32, rounded up to a multiple of 128 so that the luma
// stride and the chroma stride (its half) meet the codec's line alignment:
// the aligned width + 32 and its half + 32 (multiples of 16 and 8) made the
// codec's vector loads and stores run on misaligned rows (faults or
// corrupted pictures).
int CRefFramePool::LumaStride(int alignedWidth)
{
    return static_cast<int>(roundUp(static_cast<int64_t>(alignedWidth) + kRefRecordedPadding, kRefLumaStrideAlign));
}

int CRefFramePool::LumaHeight(int alignedHeight)
{
    return alignedHeight + kRefRecordedPadding;
}

int CRefFramePool::ChromaHeight(int alignedHeight)
{
    return alignedHeight / 2 + kRefRecordedPadding;
}

int CRefFramePool::Create(int count)
{
    if (count < 1 || count > kRefFrameMaxCount || m_count != 0) {
        return -1;
    }
    m_count = count;
    m_maximum = kRefFrameMaxCount;
    m_lastFrame = -1;
    // Clearing the size makes GetRefFrame return null until Reset supplies one.
    m_alignedWidth = 0;
    m_alignedHeight = 0;
    for (int i = 0; i < kRefFrameMaxCount; ++i) {
        Release(m_frames[i]);
        m_frames[i].pInUse = &m_inUse[i];
        m_frames[i].nIndex = i;
        StoreInUse(&m_inUse[i], REF_FRAME_FREE);
        m_displayHold[i] = 0;
    }
    return 1;
}

void CRefFramePool::ResetPoolSize(int count, int maximum)
{
    m_count = count;
    m_maximum = maximum;
}

int CRefFramePool::Reset(int width, int height)
{
    if (width <= 0 || height <= 0) {
        return -1;
    }
    const int alignedWidth = static_cast<int>(roundUp(width, kSizeAlign));
    const int alignedHeight = static_cast<int>(roundUp(static_cast<int64_t>(height) + kHeightExtra, kSizeAlign));
    // No memory is freed or allocated here. GetRefFrame compares a frame's recorded stride and
    // height with the new size and remakes the frame when they differ.
    if (alignedWidth != m_alignedWidth || alignedHeight != m_alignedHeight) {
        for (int i = 0; i < m_count && i < kRefFrameMaxCount; ++i) {
            StoreInUse(&m_inUse[i], REF_FRAME_FREE);
        }
    }
    m_alignedWidth = alignedWidth;
    m_alignedHeight = alignedHeight;
    return 1;
}

bool CRefFramePool::IsRightWidthHeight() const
{
    return m_alignedWidth > 0 && m_alignedHeight > 0;
}

void CRefFramePool::Release(DEC_REF_FRAME& frame)
{
    // pY is the start of the single block behind all three planes, so U and V go with it and must
    // not be freed themselves.
    aligned_free(frame.pY);
    frame.pY = frame.pU = frame.pV = nullptr;
    frame.nYStride = frame.nUStride = frame.nVStride = 0;
    frame.nYHeight = frame.nUHeight = frame.nVHeight = 0;
}

bool CRefFramePool::Allocate(DEC_REF_FRAME& frame)
{
    Release(frame);
    // For a 1920x1080 picture Reset stored 1920x1120. The luma stride is then 1952 rounded up to
    // 2048 and the chroma stride 1024, with 1152 luma and 592 chroma rows recorded. With the
    // margins the areas are 2048 * 1280 = 2621440 and twice 1024 * 656 = 671744 bytes.
    const int64_t yStride = LumaStride(m_alignedWidth);
    const int64_t cStride = yStride / 2;
    const int64_t yRows = LumaHeight(m_alignedHeight);
    const int64_t cRows = ChromaHeight(m_alignedHeight);
    const int64_t yArea = roundUp(yStride * (yRows + kRefRowMargin), kRefPlaneAlign);
    const int64_t cArea = roundUp(cStride * (cRows + kRefRowMargin / 2), kRefPlaneAlign);
    const int64_t total = yArea + 2 * cArea + kSpareBytes;
    // aligned_malloc takes an int. The old block is already released, so a failure leaves the
    // frame empty and a later GetRefFrame tries again.
    if (total > INT_MAX) {
        return false;
    }
    auto* block = static_cast<unsigned char*>(aligned_malloc(static_cast<int>(total)));
    if (block == nullptr) {
        return false;
    }
    frame.pY = block;
    frame.pU = block + yArea;
    frame.pV = block + yArea + cArea;
    frame.nYStride = static_cast<int32_t>(yStride);
    frame.nUStride = frame.nVStride = static_cast<int32_t>(cStride);
    frame.nYHeight = static_cast<int32_t>(yRows);
    frame.nUHeight = frame.nVHeight = static_cast<int32_t>(cRows);
    return true;
}

DEC_REF_FRAME* CRefFramePool::GetRefFrame(unsigned char* exclude)
{
    if (!IsRightWidthHeight()) {
        return nullptr;
    }
    const int count = m_count < kRefFrameMaxCount ? m_count : kRefFrameMaxCount;
    DEC_REF_FRAME* taken = nullptr;
    for (int i = 0; i < count; ++i) {
        int32_t released = REF_FRAME_RELEASED;
        // Turns a released flag into a free one in a single atomic step, so a flag that a codec
        // thread has changed meanwhile is not overwritten. The loop runs on after a frame is found
        // so that every frame below the count gets this step.
        std::atomic_ref<int32_t>(m_inUse[i]).compare_exchange_strong(released, REF_FRAME_FREE);
        DEC_REF_FRAME& f = m_frames[i];
        // A frame without memory has a null pY and would equal a null exclude, hence the separate
        // test. The chosen frame is not marked held here, so a second call may return the same one
        // until somebody marks it.
        if (taken == nullptr && LoadInUse(&m_inUse[i]) == REF_FRAME_FREE && m_displayHold[i] == 0 &&
            i != m_lastFrame && (f.pY == nullptr || f.pY != exclude)) {
            taken = &f;
        }
    }
    if (taken != nullptr) {
        if (taken->nYStride == LumaStride(m_alignedWidth) && taken->nYHeight == LumaHeight(m_alignedHeight) &&
            taken->pY != nullptr) {
            return taken;
        }
        return Allocate(*taken) ? taken : nullptr;
    }
    // The added frame is not returned now: this call still ends with null and the next one can
    // pick it. Frames kept back only by a display hold or as the last shown do not count as a
    // shortage.
    if (ShortOfFrames(exclude) && m_count < m_maximum && m_count < kRefFrameMaxCount) {
        ++m_count;
    }
    return nullptr;
}

bool CRefFramePool::ShortOfFrames(const unsigned char* exclude) const
{
    const int count = m_count < kRefFrameMaxCount ? m_count : kRefFrameMaxCount;
    int notHeld = 0;
    for (int i = 0; i < count; ++i) {
        if (LoadInUse(&m_inUse[i]) != REF_FRAME_HELD) {
            ++notHeld;
        }
    }
    // With 4 frames, 2 of them held, 2 are left: enough without an exclude, short with one.
    return notHeld < (exclude != nullptr ? 3 : 2);
}

int CRefFramePool::MarkBuffer(int index, int hold)
{
    if (index >= 0 && index < m_count && index < kRefFrameMaxCount) {
        m_displayHold[index] = hold > 0 ? 1 : 0;
    }
    return -1;
}

int CRefFramePool::MarkLastFrame(int index)
{
    if (index < -1 || index >= m_count) {
        return -1;
    }
    m_lastFrame = index;
    return 1;
}

void CRefFramePool::Destroy()
{
    // Every frame, not only those below the count: ResetPoolSize may have
    // lowered it under frames that have memory.
    for (DEC_REF_FRAME& frame : m_frames) {
        Release(frame);
    }
    m_alignedWidth = 0;
    m_alignedHeight = 0;
    // A count of 0 lets Create run again, and Create is what resets the flags, holds and
    // last-frame index.
    m_count = 0;
}

}  // namespace Talvo::Play
