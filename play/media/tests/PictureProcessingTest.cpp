// The image processor over the post-processing entry points, and the video
// algorithm processor with stand-in dehaze and edge libraries.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;

// A picture in owned planes with the given luma stride.
struct OwnedPicture {
    std::vector<uint8_t> y, u, v;
    DEC_OUTPUT_PARAM p{};

    OwnedPicture(int w, int h, int stride = 0, size_t room = 0)
    {
        if (stride == 0) stride = w;
        const size_t luma = std::max(room, static_cast<size_t>(stride) * h);
        y.assign(luma, 0);
        u.assign(static_cast<size_t>(stride / 2) * (h / 2), 0);
        v.assign(u.size(), 0);
        p.pY = y.data();
        p.pU = u.data();
        p.pV = v.data();
        p.nYStride = stride;
        p.nUStride = p.nVStride = stride / 2;
        p.nYWidth = w;
        p.nUWidth = p.nVWidth = w / 2;
        p.nYHeight = h;
        p.nUHeight = p.nVHeight = h / 2;
        p.nIsUseful = 1;
    }
    void fill(uint32_t seed)
    {
        std::mt19937 rng(seed);
        for (auto* plane : {&y, &u, &v})
            for (auto& b : *plane) b = static_cast<uint8_t>(rng());
    }
};

uint8_t At(const DEC_OUTPUT_PARAM& p, int plane, int x, int y)
{
    const uint8_t* base = plane == 0 ? p.pY : plane == 1 ? p.pU : p.pV;
    const int stride = plane == 0 ? p.nYStride : plane == 1 ? p.nUStride : p.nVStride;
    return base[y * stride + x];
}

TEST(ImageProcessor, NeutralColourCopiesAndHueTouchesOnlyChroma)
{
    OwnedPicture in(64, 32, 80);
    in.fill(3);
    OwnedPicture out(64, 32, 80);
    ASSERT_EQ(CImageProcessor::AdjustColor(&in.p, &out.p, 128, 0, 0, 64), 1);
    EXPECT_EQ(out.y, in.y);
    EXPECT_EQ(out.u, in.u);
    EXPECT_EQ(out.v, in.v);

    // The last sample of every chroma row and the first of its padding:
    // (10, 0) turned by 30 degrees is (8, -4).
    for (int row = 0; row < 16; ++row) {
        for (const int x : {31, 32}) {
            in.u[row * 40 + x] = 138;
            in.v[row * 40 + x] = 128;
        }
    }
    OwnedPicture hue(64, 32, 80);
    std::fill(hue.u.begin(), hue.u.end(), 0xEE);
    ASSERT_EQ(CImageProcessor::AdjustColor(&in.p, &hue.p, 128, 0, 30, 64), 1);
    EXPECT_EQ(hue.y, in.y);
    for (int row = 0; row < 16; ++row) {
        EXPECT_EQ(At(hue.p, 1, 31, row), 136) << row;
        EXPECT_EQ(At(hue.p, 2, 31, row), 124) << row;
        // The rows are adjusted over the stride, padding included.
        EXPECT_EQ(At(hue.p, 1, 32, row), 136) << row;
    }
    EXPECT_EQ(CImageProcessor::AdjustColor(nullptr, &hue.p, 128, 0, 0, 64), -1);
}

TEST(ImageProcessor, RotationRepacksTheOutput)
{
    OwnedPicture in(1280, 720);
    in.fill(5);
    OwnedPicture out(720, 1280, 0, 1280 * 720 * 3 / 2);
    ASSERT_EQ(CImageProcessor::RotateAngle(&in.p, &out.p, SF_ROTATE_90), 1);
    EXPECT_EQ(out.p.nYWidth, 720);
    EXPECT_EQ(out.p.nYHeight, 1280);
    EXPECT_EQ(out.p.nUWidth, 360);
    EXPECT_EQ(out.p.nUHeight, 640);
    EXPECT_EQ(out.p.nUStride, 360);
    EXPECT_EQ(out.p.pU, out.p.pY + 720 * 1280);
    EXPECT_EQ(out.p.pV, out.p.pU + 360 * 640);
    // A quarter turn clockwise: the source's bottom-left corner becomes the top-left.
    EXPECT_EQ(At(out.p, 0, 0, 0), At(in.p, 0, 0, 719));
    EXPECT_EQ(At(out.p, 0, 719, 1279), At(in.p, 0, 1279, 0));
    EXPECT_EQ(At(out.p, 2, 0, 0), At(in.p, 2, 0, 359));

    OwnedPicture padded(40, 24, 64);
    padded.fill(9);
    OwnedPicture half(40, 24, 0, 40 * 24 * 3 / 2);
    ASSERT_EQ(CImageProcessor::RotateAngle(&padded.p, &half.p, SF_ROTATE_180), 1);
    EXPECT_EQ(half.p.nYStride, 40);
    EXPECT_EQ(At(half.p, 0, 0, 0), At(padded.p, 0, 39, 23));
    EXPECT_EQ(At(half.p, 1, 19, 11), At(padded.p, 1, 0, 0));
    EXPECT_EQ(CImageProcessor::RotateAngle(&padded.p, &half.p, 7), -3);
}

TEST(ImageProcessor, LumaStretchCopiesChroma)
{
    OwnedPicture in(16, 8);
    in.fill(2);
    in.y[0] = 25;
    OwnedPicture out(16, 8);
    ASSERT_EQ(CImageProcessor::LumaStretch(&in.p, &out.p), 1);
    EXPECT_EQ(out.y[0], 16);
    EXPECT_EQ(out.u, in.u);
    EXPECT_EQ(out.v, in.v);
    in.p.nYWidth = 0;
    EXPECT_EQ(CImageProcessor::LumaStretch(&in.p, &out.p), -1) << "a failed stretch is reported";
}

TEST(VideoAlgorithm, BadTypesAndUnstartedTypes)
{
    CVideoAlgorithmProc proc;
    EXPECT_EQ(proc.Start(5, 1, 1, 0, nullptr), -1);
    EXPECT_EQ(proc.Start(-1, 1, 1, 0, nullptr), -1);
    EXPECT_EQ(proc.IsStart(5), 0);
    EXPECT_EQ(proc.Stop(SF_ALGORITHM_DEHAZE), -1);
    EXPECT_EQ(proc.SetParams(SF_ALGORITHM_DEHAZE, 1, 2, 3, 4, 0), -1);
    EXPECT_EQ(proc.OptFisheyeParams(0, nullptr), -1);
    EXPECT_EQ(proc.EptzUpdateMap(nullptr), -1);
    // A library that is not there leaves the type unstarted.
    EXPECT_EQ(proc.Start(SF_ALGORITHM_STABLE, 352, 288, 352, nullptr), -1);
    EXPECT_EQ(proc.IsStart(SF_ALGORITHM_STABLE), 0);
}

TEST(VideoAlgorithm, FisheyeStartsOnceThroughTheLinkedLibrary)
{
    CVideoAlgorithmProc proc;
    ASSERT_EQ(proc.Start(SF_ALGORITHM_FISHEYE, 1024, 1024, 0, nullptr), 0);
    EXPECT_EQ(proc.IsStart(SF_ALGORITHM_FISHEYE), 1);
    EXPECT_EQ(proc.Start(SF_ALGORITHM_FISHEYE, 640, 480, 0, nullptr), 0);
    FISHEYE_OptParam options{};
    // Not configured yet: the library refuses, but the size was filled in, the first instance's.
    EXPECT_EQ(proc.OptFisheyeParams(CFisheyeProc::kGetOptions, &options), -1);
    EXPECT_EQ(options.mainWidth, 1024);
    EXPECT_EQ(proc.OptFisheyeParams(2, &options), -1);
    // Until a show mode is set the dewarp passes the picture through.
    OwnedPicture in(1024, 1024);
    OwnedPicture out(1024, 1024);
    EXPECT_EQ(proc.Process(SF_ALGORITHM_FISHEYE, &in.p, &out.p), 0);
    EXPECT_EQ(out.p.pY, in.p.pY);
    // A picture of another size fails and is marked empty.
    OwnedPicture small(64, 64);
    EXPECT_EQ(proc.Process(SF_ALGORITHM_FISHEYE, &small.p, &out.p), -1);
    EXPECT_EQ(out.p.nYWidth, 0);
    EXPECT_EQ(proc.Stop(SF_ALGORITHM_FISHEYE), 0);
    EXPECT_EQ(proc.IsStart(SF_ALGORITHM_FISHEYE), 0);
}

// The options kept for a size change hold their own copy of the caller's
// output record: the caller's record may be gone by the next picture of
// another size, whose restart sets the kept options again (read through the
// caller's pointer, freed memory was read).
TEST(VideoAlgorithm, FisheyeKeepsItsOwnCopyOfTheOutputRecord)
{
    CVideoAlgorithmProc proc;
    ASSERT_EQ(proc.Start(SF_ALGORITHM_FISHEYE, 640, 480, 0, nullptr), 0);
    auto windows = std::make_unique<FISHEYE_SubWindow[]>(9);
    auto info = std::make_unique<FISHEYE_SubModeInfo>();
    info->outWidth = 200;
    info->outHeight = 200;
    info->windows = windows.get();
    FISHEYE_OptParam options{};
    options.mainWidth = 640;
    options.mainHeight = 480;
    options.mountType = 1;     // ceiling
    options.showMode = 23;     // the phone view
    options.subModeInfo = info.get();
    ASSERT_EQ(proc.OptFisheyeParams(CFisheyeProc::kSetOptions, &options), 0);
    info.reset();  // the caller's record is gone
    proc.Reset(320, 240, 320);
    EXPECT_EQ(proc.IsStart(SF_ALGORITHM_FISHEYE), 1);
    FISHEYE_SubModeInfo read{};
    read.windows = windows.get();
    FISHEYE_OptParam got{};
    got.subModeInfo = &read;
    EXPECT_EQ(proc.OptFisheyeParams(CFisheyeProc::kGetOptions, &got), 0);  // configured again
}

TEST(VideoAlgorithm, ChainAlternatesBetweenTheTwoBuffers)
{
    CVideoAlgorithmProc proc;
    ASSERT_EQ(proc.Start(SF_ALGORITHM_DEHAZE, 64, 32, 0, nullptr), 0) << "the stand-in dehaze library is missing";
    ASSERT_EQ(proc.Start(SF_ALGORITHM_EDGE_ENHANCE, 9, 0, 0, nullptr), 0);
    EXPECT_EQ(proc.SetParams(SF_ALGORITHM_DEHAZE, 1, 2, 3, 4, 0), 0);
    OwnedPicture in(64, 32, 96);
    in.fill(11);
    DEC_OUTPUT_PARAM out{};
    ASSERT_EQ(ProcessVideoAlgorithm(proc, &in.p, &out), 1);
    ASSERT_NE(proc.BufferData(0), nullptr);
    ASSERT_NE(proc.BufferData(1), nullptr);
    EXPECT_EQ(out.pY, proc.BufferData(1)) << "the second algorithm writes into the second buffer";
    for (int y = 0; y < 32; y += 7)
        for (int x = 0; x < 64; x += 5)
            // Inverted by dehaze, then the level (9 clamped to 6) added.
            EXPECT_EQ(At(out, 0, x, y), static_cast<uint8_t>(255 - At(in.p, 0, x, y) + 6)) << x << "," << y;
    EXPECT_EQ(At(out, 1, 3, 3), 255 - At(in.p, 1, 3, 3));

    // A size change restarts dehaze and keeps its parameters.
    auto* params = static_cast<int*>(dlsym(CLoadDependLibrary::Load("libdehazing.so"), "fake_params"));
    ASSERT_NE(params, nullptr);
    params[3] = 0;
    EXPECT_EQ(proc.Reset(128, 64, 128), 0);
    EXPECT_EQ(proc.IsStart(SF_ALGORITHM_DEHAZE), 1);
    EXPECT_EQ(params[3], 4);

    // Dehaze stopped: the edge algorithm alone writes into the first free buffer.
    EXPECT_EQ(proc.Stop(SF_ALGORITHM_DEHAZE), 0);
    ASSERT_EQ(ProcessVideoAlgorithm(proc, &in.p, &out), 1);
    EXPECT_EQ(out.pY, proc.BufferData(0));
    EXPECT_EQ(At(out, 0, 1, 1), static_cast<uint8_t>(At(in.p, 0, 1, 1) + 6));
}

// A picture of the same size with a wider stride (another decoder's frames)
// gets a buffer that holds it: its planes are written whole.
TEST(VideoAlgorithm, AFreeBufferHoldsAWiderStrideOfTheSameSize)
{
    CVideoAlgorithmProc proc;
    for (const int stride : {64, 192}) {
        SCOPED_TRACE(stride);
        OwnedPicture in(64, 32, stride);
        DEC_OUTPUT_PARAM next = in.p;
        ASSERT_EQ(proc.GetFreeBuffer(&next), 0);
        std::memset(next.pY, 1, static_cast<size_t>(next.nYStride) * next.nYHeight);
        std::memset(next.pU, 2, static_cast<size_t>(next.nUStride) * next.nUHeight);
        std::memset(next.pV, 3, static_cast<size_t>(next.nVStride) * next.nVHeight);
        EXPECT_EQ(At(next, 2, 31, 15), 3);
    }
}

TEST(VideoAlgorithm, EdgeLevelIsClamped)
{
    CEdgeEnhanceProc edge;
    ASSERT_EQ(edge.Start(9, 0, 0, nullptr), 0);
    EXPECT_EQ(edge.Level(), 6);
    ASSERT_EQ(edge.Start(-2, 0, 0, nullptr), 0);
    EXPECT_EQ(edge.Level(), 0);
    EXPECT_EQ(edge.Stop(), 0);
    OwnedPicture in(16, 8), out(16, 8);
    EXPECT_EQ(edge.Process(&in.p, &out.p), -1);
}

}  // namespace
