// The pool of reference frames a decoding thread decodes into. A frame is
// handed out only when nobody holds it: not a codec (in-use flag), not the
// play method (display hold), and it is not the last frame shown. The pool
// starts small and grows, up to its maximum, only while codecs hold nearly
// every frame.
//
// Frame geometry: planes aligned to kRefPlaneAlign bytes, the chroma stride
// is half the luma stride, and the luma stride is a multiple of
// kRefLumaStrideAlign (so both strides satisfy the codecs' line alignment:
// with the 16-byte planes and the width + 32 strides of the plain layout the
// codec's vector code ran on misaligned rows).
// Each plane has room for kRefRowMargin more rows than its recorded height.
//
// One thread uses a pool (the play method's pool also the render thread,
// under the play method's lock); only the in-use flags are shared with codec
// threads, through LoadInUse / StoreInUse.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <cstdint>

#include "play/media/DecodeTypes.h"

namespace Talvo::Play {

constexpr int kRefFrameMaxCount = 18;
constexpr int kRefPlaneAlign = 64;
constexpr int kRefLumaStrideAlign = 128;
// Pixels added to the aligned width and rows to the aligned height of the
// recorded luma geometry (half of it for chroma).
constexpr int kRefRecordedPadding = 32;
// Rows allocated beyond the recorded luma height (half for chroma).
constexpr int kRefRowMargin = 128;

// Bytes a pool frame's planes hold from their plane addresses: the recorded
// rows and the spare rows below them. Decoders that lay pictures out in
// their own geometry check against these.
inline int64_t RefLumaBytes(const DEC_REF_FRAME& frame)
{
    return static_cast<int64_t>(frame.nYStride) * (frame.nYHeight + kRefRowMargin);
}
inline int64_t RefChromaBytes(const DEC_REF_FRAME& frame)
{
    const int64_t u = static_cast<int64_t>(frame.nUStride) * (frame.nUHeight + kRefRowMargin / 2);
    const int64_t v = static_cast<int64_t>(frame.nVStride) * (frame.nVHeight + kRefRowMargin / 2);
    return u < v ? u : v;
}

// An allocation of size bytes aligned to kRefPlaneAlign; the block's start
// and size are kept in the 12 bytes before the returned address. Null when
// size is negative or memory is short.
void* aligned_malloc(int size);
// Frees what aligned_malloc gave; null is ignored.
void aligned_free(void* p);

class CRefFramePool {
public:
    CRefFramePool();
    virtual ~CRefFramePool();
    CRefFramePool(const CRefFramePool&) = delete;
    CRefFramePool& operator=(const CRefFramePool&) = delete;

    // 1, or -1 when count is outside 1 to 18 or the pool already has a count.
    int Create(int count);
    // Stores both as given (the low-memory mode uses 2 and 4).
    void ResetPoolSize(int count, int maximum);
    // -1 when either is below 1; otherwise stores the aligned size (frames
    // below the count are marked free and remade when next handed out when
    // it changed) and returns 1.
    int Reset(int width, int height);
    bool IsRightWidthHeight() const;
    // A free frame (not `exclude`'s) or null; see the head comment.
    DEC_REF_FRAME* GetRefFrame(unsigned char* exclude);
    // Display hold of frame index: on when hold > 0. Returns -1.
    int MarkBuffer(int index, int hold);
    // -1 .. count-1 becomes the last frame shown (1); other values -1.
    int MarkLastFrame(int index);
    // Frees the frames' memory, clears the size and the count.
    void Destroy();
    // True when codecs hold so many frames that fewer than 2 (3 with an
    // exclude) are left: the state in which GetRefFrame grows the pool.
    bool ShortOfFrames(const unsigned char* exclude) const;

    int GetCount() const { return m_count; }
    int GetMaximum() const { return m_maximum; }
    int GetAlignedWidth() const { return m_alignedWidth; }
    int GetAlignedHeight() const { return m_alignedHeight; }
    const DEC_REF_FRAME& Frame(int index) const { return m_frames[index]; }
    bool DisplayHeld(int index) const { return m_displayHold[index] != 0; }
    int GetLastFrame() const { return m_lastFrame; }

    // The recorded geometry of a frame for an aligned size.
    static int LumaStride(int alignedWidth);
    static int LumaHeight(int alignedHeight);
    static int ChromaHeight(int alignedHeight);

private:
    bool Allocate(DEC_REF_FRAME& frame);
    static void Release(DEC_REF_FRAME& frame);

    DEC_REF_FRAME m_frames[kRefFrameMaxCount];
    int32_t m_inUse[kRefFrameMaxCount];
    int32_t m_displayHold[kRefFrameMaxCount];
    int m_lastFrame = -1;
    int m_count = 0;
    int m_maximum = 0;
    int m_alignedWidth = 0;
    int m_alignedHeight = 0;
};

}  // namespace Talvo::Play
