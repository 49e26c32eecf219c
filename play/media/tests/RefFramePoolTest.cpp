// The reference frame pool: counts, geometry (against libavcodec's own
// alignment demands), who may have a frame, growth.
#include <gtest/gtest.h>

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;

// Exercises the pool in the order a decoder uses it: Create sets the count, Reset the picture
// size, and GetRefFrame hands out a free frame. Handing a frame out does not reserve it; the
// caller marks it held through pInUse, while MarkBuffer sets a separate display hold and
// MarkLastFrame keeps back the picture shown last. The tests follow how these states decide which
// frame comes next and when the pool grows. Expected sizes are worked out by hand and checked
// against libavcodec.
TEST(RefFramePool, CreateTakesOneToEighteenOnce)
{
    CRefFramePool pool;
    EXPECT_EQ(pool.Create(0), -1);
    EXPECT_EQ(pool.Create(19), -1);
    EXPECT_EQ(pool.Create(4), 1);
    EXPECT_EQ(pool.Create(4), -1);
    EXPECT_EQ(pool.GetCount(), 4);
    EXPECT_EQ(pool.GetMaximum(), kRefFrameMaxCount);
    pool.Destroy();
    EXPECT_EQ(pool.Create(18), 1);
}

TEST(RefFramePool, GeometryOfA1080pFrame)
{
    CRefFramePool pool;
    pool.Create(4);
    // The frames exist after Create, but none can be handed out until Reset has accepted a width
    // and height.
    EXPECT_FALSE(pool.IsRightWidthHeight());
    EXPECT_EQ(pool.GetRefFrame(nullptr), nullptr);  // no size yet
    EXPECT_EQ(pool.Reset(0, 1080), -1);
    EXPECT_EQ(pool.Reset(1920, -1), -1);
    EXPECT_EQ(pool.Reset(1920, 1080), 1);
    EXPECT_EQ(pool.GetAlignedWidth(), 1920);
    // 1080 rounds up to 1088, a multiple of 16, and 32 more rows make 1120.
    EXPECT_EQ(pool.GetAlignedHeight(), 1120);
    DEC_REF_FRAME* f = pool.GetRefFrame(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nYStride, 2048);  // 1952 rounded up to 128
    EXPECT_EQ(f->nYHeight, 1152);
    EXPECT_EQ(f->nUStride, 1024);
    EXPECT_EQ(f->nVStride, 1024);
    // Half of 1120 is 560, and 32 more rows make 592.
    EXPECT_EQ(f->nUHeight, 592);
    for (unsigned char* plane : {f->pY, f->pU, f->pV}) {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(plane) % kRefPlaneAlign, 0u);
    }
    // The planes do not overlap, each with room beyond its recorded rows.
    EXPECT_GE(f->pU - f->pY, static_cast<ptrdiff_t>(f->nYStride) * (f->nYHeight + kRefRowMargin));
    EXPECT_GE(f->pV - f->pU, static_cast<ptrdiff_t>(f->nUStride) * (f->nUHeight + kRefRowMargin / 2));

    // libavcodec's demands for a 1080p H.264 picture are met.
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    AVCodecContext* context = avcodec_alloc_context3(codec);
    context->pix_fmt = AV_PIX_FMT_YUV420P;
    int width = 1920;
    int height = 1080;
    int align[AV_NUM_DATA_POINTERS] = {};
    // The call raises width and height in place to what the decoder needs and fills align with the
    // stride alignment of each plane.
    avcodec_align_dimensions2(context, &width, &height, align);
    avcodec_free_context(&context);
    EXPECT_LE(width, f->nYStride);
    EXPECT_LE(height, f->nYHeight);
    EXPECT_LE((height + 1) / 2, f->nUHeight);
    for (int i = 0; i < 3; ++i) {
        ASSERT_GT(align[i], 0);
        // Chroma strides are half the luma stride, so half the luma alignment must still be a
        // multiple of what libavcodec asks.
        EXPECT_EQ(kRefLumaStrideAlign / 2 % align[i], 0) << i;
        EXPECT_EQ(kRefPlaneAlign % align[i], 0) << i;
    }
}

TEST(RefFramePool, OddAndSmallSizes)
{
    // For 322x242 the width rounds up to 336 and the height to 256, plus 32 rows is 288. The
    // stride is 336 + 32 = 368, rounded up to 384.
    struct {
        int width, height, alignedWidth, alignedHeight, stride;
    } const cases[] = {
        {1, 1, 16, 48, 128}, {322, 242, 336, 288, 384}, {96, 96, 96, 128, 128}, {3840, 2160, 3840, 2192, 3968}};
    for (const auto& c : cases) {
        CRefFramePool pool;
        pool.Create(1);
        pool.Reset(c.width, c.height);
        EXPECT_EQ(pool.GetAlignedWidth(), c.alignedWidth) << c.width;
        EXPECT_EQ(pool.GetAlignedHeight(), c.alignedHeight) << c.height;
        DEC_REF_FRAME* f = pool.GetRefFrame(nullptr);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->nYStride, c.stride);
        EXPECT_EQ(f->nYStride % kRefLumaStrideAlign, 0);
        EXPECT_GE(f->nYStride, c.alignedWidth + kRefRecordedPadding);
    }
}

TEST(RefFramePool, HeldFramesMakeItGrowDisplayHoldsDoNot)
{
    CRefFramePool pool;
    pool.Create(4);
    pool.Reset(64, 64);
    DEC_REF_FRAME* frames[4];
    for (auto& f : frames) {
        f = pool.GetRefFrame(nullptr);
        ASSERT_NE(f, nullptr);
        // Without this mark the frame would still count as free and the next call could return it
        // again.
        StoreInUse(f->pInUse, REF_FRAME_HELD);
    }
    // The call that finds every frame held returns null but adds a frame, so the fifth comes from
    // the next call.
    EXPECT_EQ(pool.GetRefFrame(nullptr), nullptr);
    EXPECT_EQ(pool.GetCount(), 5);
    DEC_REF_FRAME* fifth = pool.GetRefFrame(nullptr);
    ASSERT_NE(fifth, nullptr);
    EXPECT_EQ(fifth->nIndex, 4);

    // Display holds: nothing free, yet no growth.
    CRefFramePool shown;
    shown.Create(4);
    shown.Reset(64, 64);
    for (int i = 0; i < 4; ++i) {
        shown.MarkBuffer(i, 1);
    }
    EXPECT_EQ(shown.GetRefFrame(nullptr), nullptr);
    EXPECT_EQ(shown.GetCount(), 4);
    // Ending the display hold of one frame makes exactly that frame available.
    shown.MarkBuffer(2, 0);
    DEC_REF_FRAME* f = shown.GetRefFrame(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nIndex, 2);

    // Eighteen held frames: the count stays.
    CRefFramePool full;
    full.Create(kRefFrameMaxCount);
    full.Reset(32, 32);
    for (int i = 0; i < kRefFrameMaxCount; ++i) {
        StoreInUse(full.GetRefFrame(nullptr)->pInUse, REF_FRAME_HELD);
    }
    EXPECT_EQ(full.GetRefFrame(nullptr), nullptr);
    EXPECT_EQ(full.GetCount(), kRefFrameMaxCount);

    // The low-memory sizes: 2 frames, growing to 4 at most.
    CRefFramePool low;
    low.Create(4);
    low.ResetPoolSize(2, 4);
    low.Reset(32, 32);
    // With one frame added per miss, the rounds go hold, hold, miss, hold, miss, hold, which ends
    // with four frames.
    for (int round = 0; round < 6; ++round) {
        if (DEC_REF_FRAME* g = low.GetRefFrame(nullptr)) {
            StoreInUse(g->pInUse, REF_FRAME_HELD);
        }
    }
    EXPECT_EQ(low.GetCount(), 4);
}

TEST(RefFramePool, LastFrameExcludedFrameAndReleasedFlags)
{
    CRefFramePool pool;
    pool.Create(4);
    pool.Reset(64, 48);
    // -1 stands for no last frame and is accepted; otherwise the index must be 0 to 3 here.
    EXPECT_EQ(pool.MarkLastFrame(-1), 1);
    EXPECT_EQ(pool.MarkLastFrame(4), -1);
    EXPECT_EQ(pool.MarkLastFrame(-2), -1);
    EXPECT_EQ(pool.MarkLastFrame(0), 1);
    DEC_REF_FRAME* f = pool.GetRefFrame(nullptr);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->nIndex, 1);  // frame 0 was shown last
    // The argument names a frame to leave out by its luma plane. Frame 0 is kept back as last
    // shown and frame 1 is excluded, which leaves 2.
    EXPECT_EQ(pool.GetRefFrame(f->pY)->nIndex, 2);
    StoreInUse(f->pInUse, REF_FRAME_RELEASED);  // a codec gave it back
    EXPECT_EQ(pool.GetRefFrame(nullptr), f);
    // Handing out a released frame also turns its mark back to free.
    EXPECT_EQ(LoadInUse(f->pInUse), REF_FRAME_FREE);
    EXPECT_EQ(pool.MarkBuffer(99, 1), -1);  // ignored

    // A new size remakes the frames when they are next handed out.
    const int oldStride = f->nYStride;
    StoreInUse(f->pInUse, REF_FRAME_HELD);
    EXPECT_EQ(pool.Reset(640, 480), 1);
    // Reset drops the hold, yet f stays valid: the frame's record survives the change of size.
    EXPECT_EQ(LoadInUse(f->pInUse), REF_FRAME_FREE);
    DEC_REF_FRAME* g = pool.GetRefFrame(nullptr);
    ASSERT_NE(g, nullptr);
    EXPECT_NE(g->nYStride, oldStride);
    // 640 + 32 = 672 rounds up to 768, where the 64 wide frame had 128.
    EXPECT_EQ(g->nYStride, CRefFramePool::LumaStride(640));
}

TEST(AlignedMalloc, AlignsAndFrees)
{
    EXPECT_EQ(aligned_malloc(-1), nullptr);
    aligned_free(nullptr);
    // Size 0 must still give a pointer that can be freed, unlike -1.
    for (int size : {0, 1, 63, 64, 100000}) {
        void* p = aligned_malloc(size);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % kRefPlaneAlign, 0u);
        std::memset(p, 0xAB, static_cast<size_t>(size));
        aligned_free(p);
    }
}

}  // namespace
