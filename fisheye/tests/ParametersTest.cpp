// Fisheye_SetParam, Fisheye_GetParam and Fisheye_DeWarp.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "fisheye/tests/FisheyeTestSupport.h"

using namespace Talvo::Fisheye;
using fisheye_test::Handle;
using fisheye_test::Options;
using fisheye_test::OutputBuffer;
using fisheye_test::Picture;

namespace {

// Member by member: the record ends in padding that a copy need not carry.
bool sameDescriptor(const FISHEYE_Img& a, const FISHEYE_Img& b)
{
    for (int i = 0; i < 3; ++i) {
        if (a.plane[i] != b.plane[i] || a.stride[i] != b.stride[i] || a.width[i] != b.width[i] ||
            a.height[i] != b.height[i]) {
            return false;
        }
    }
    return true;
}

Options phone(int32_t W, int32_t H, int32_t outW = 500, int32_t outH = 500)
{
    return Options(W, H, kShowPhone, outW, outH);
}

}  // namespace

TEST(FisheyeDewarp, BeforeAnyParameterPassesThrough)
{
    Handle h(640, 360);
    Picture in(640, 360);
    in.fillPattern();
    const Picture before = in;
    OutputBuffer out(200, 200);
    const FISHEYE_Img outBefore = out.img;
    EXPECT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), kPassThrough);
    EXPECT_TRUE(sameDescriptor(out.img, outBefore));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(in.planes[i], before.planes[i]);
}

TEST(FisheyeDewarp, RefusesPicturesThatDoNotMatch)
{
    Handle h(640, 360);
    Options o = phone(640, 360);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    OutputBuffer out(500, 500);
    {
        Picture wide(641, 360), high(640, 359);
        EXPECT_EQ(Fisheye_DeWarp(h.get(), &wide.img, &out.img, nullptr), kInvalid);
        EXPECT_EQ(Fisheye_DeWarp(h.get(), &high.img, &out.img, nullptr), kInvalid);
    }
    for (int plane = 0; plane < 3; ++plane) {
        Picture in(640, 360);
        in.img.stride[plane] = in.img.width[plane] - 1;
        EXPECT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), kInvalid) << "in plane " << plane;
        Picture ok(640, 360);
        OutputBuffer o2(500, 500);
        o2.img.stride[plane] = o2.img.width[plane] - 1;
        EXPECT_EQ(Fisheye_DeWarp(h.get(), &ok.img, &o2.img, nullptr), kInvalid) << "out plane " << plane;
        Picture smallChroma(640, 360);
        if (plane > 0) {
            smallChroma.img.height[plane] = 179;
            EXPECT_EQ(Fisheye_DeWarp(h.get(), &smallChroma.img, &out.img, nullptr), kInvalid) << "chroma " << plane;
        }
        Picture noPlane(640, 360);
        noPlane.img.plane[plane] = nullptr;
        EXPECT_EQ(Fisheye_DeWarp(h.get(), &noPlane.img, &out.img, nullptr), kNullPointer);
    }
    Picture in(640, 360);
    EXPECT_EQ(Fisheye_DeWarp(nullptr, &in.img, &out.img, nullptr), kNullPointer);
    EXPECT_EQ(Fisheye_DeWarp(h.get(), nullptr, &out.img, nullptr), kNullPointer);
}

TEST(FisheyeDewarp, LeavesTheInputPictureUntouched)
{
    // The input is a decoder's reference frame: no byte of it may change.
    Handle h(640, 360);
    Options o = phone(640, 360);
    o.circle(1300, 4096, 4096);  // centred 101 pixels from the left edge
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    Picture in(640, 360);
    in.fillPattern();
    const Picture before = in;
    OutputBuffer out(500, 500);
    ASSERT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), 0);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(in.planes[i], before.planes[i]) << "plane " << i;
    // Rays that miss the picture come out black with neutral chroma: the
    // left edge of the view lies left of the picture.
    EXPECT_EQ(out.img.plane[0][250 * 500], 0);
    EXPECT_EQ(out.img.plane[1][125 * 250], 128);
    EXPECT_EQ(out.img.plane[2][125 * 250], 128);
    EXPECT_NE(out.img.plane[0][250 * 500 + 499], 0);
}

TEST(FisheyeParameters, CircleDefaults)
{
    Handle h(640, 360);
    Options o = phone(640, 360);
    o.circle(0, 5000, 5000);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    EXPECT_EQ(h->centerX, 320);
    EXPECT_EQ(h->centerY, 180);
    EXPECT_EQ(h->radius, 180);
    Handle other(640, 360);
    o.circle(4000, 4100, 3000);
    ASSERT_EQ(Fisheye_SetParam(other.get(), o.get()), 0);
    EXPECT_EQ(other->centerX, 4000 * 640 / 8192);
    EXPECT_EQ(other->centerY, 4100 * 360 / 8192);
    EXPECT_EQ(other->radius, 3000 * 360 / 8192);
    // A smaller circle in the phone view shrinks the view to its natural
    // size; the view takes it, and the call reports that the other modes'
    // refit of views has nothing to refit.
    o.circle(4096, 4096, 2048);
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), kInvalid);
    EXPECT_EQ(h->radius, 90);
    EXPECT_EQ(h->phone->view.width, 264);
    EXPECT_EQ(h->phone->circleRadius, 90);
}

TEST(FisheyeParameters, AspectCorrection)
{
    // A 4:3 sub-stream of a 16:9 main stream: the picture is narrower, so the
    // circle lives in a frame 480 wide and x scales back by 360/480.
    Handle h(360, 270);
    Options o(1920, 1080, kShowPhone, 200, 200);
    o.circle(4096, 4096, 4096);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    EXPECT_EQ(h->scaleX, 360 * 1024 / 480);
    EXPECT_EQ(h->scaleY, 1024);
    EXPECT_EQ(h->centerX, 240);
    EXPECT_EQ(h->radius, 135);
    // Wider than the main stream: y and the radius move to a frame 480 high.
    Handle w(640, 270);
    Options o2(1920, 1440, kShowPhone, 200, 200);
    o2.circle(4096, 4096, 4096);
    ASSERT_EQ(Fisheye_SetParam(w.get(), o2.get()), 0);
    EXPECT_EQ(w->scaleY, 270 * 1024 / 480);
    EXPECT_EQ(w->centerY, 240);
    EXPECT_EQ(w->radius, 240);
}

TEST(FisheyeParameters, RefusesCirclesTooSmallToShow)
{
    // 800/8192 of 288 rows is a radius of 28 pixels: its natural output would
    // be 80 x 80 at best and smaller circles give none at all.
    Handle h(352, 288);
    Options o = phone(352, 288, 200, 200);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    const int16_t radius = h->radius;
    for (int32_t r : {800, 1, 28}) {
        o.circle(4096, 4096, r);
        EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), kInvalid) << r;
        EXPECT_EQ(h->radius, radius);
        EXPECT_EQ(h->configured, 1);
    }
    Handle smallest(352, 288);
    o.circle(4096, 4096, 911);  // 32 pixels
    EXPECT_EQ(Fisheye_SetParam(smallest.get(), o.get()), 0);
    EXPECT_EQ(smallest->radius, 32);
    EXPECT_EQ(smallest->phone->view.width, 96);
    // An aspect correction that leaves no width is refused too.
    Options flat(4000, 1, kShowPhone, 200, 200);
    EXPECT_EQ(Fisheye_SetParam(h.get(), flat.get()), kInvalid);
}

TEST(FisheyeParameters, Ranges)
{
    Handle h(352, 288);
    Options base = phone(352, 288, 200, 200);
    auto refused = [&](auto change) {
        Options o = base;
        change(o.opt);
        return Fisheye_SetParam(h.get(), o.get()) == kInvalid;
    };
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) { p.centerX = 8193; }));
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) { p.radius = -1; }));
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) { p.rotation = 46081; }));
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) { p.mountType = 4; }));
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) { p.showMode = 26; }));
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) { p.mainWidth = 4001; }));
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) { p.mainHeight = 0; }));
    // The default rotation indexes the rotation tables when regions are applied.
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) {
        p.applyRegions = 1;
        p.defaultRotation = 46081;
    }));
    EXPECT_TRUE(refused([](FISHEYE_OptParam& p) {
        p.applyRegions = 1;
        p.panoramaAdjust = -1000000;
    }));
    Options unused = base;
    unused.opt.defaultRotation = 1 << 30;  // not read without applyRegions
    EXPECT_EQ(Fisheye_SetParam(h.get(), unused.get()), 0);
    FISHEYE_OptParam noInfo = base.opt;
    noInfo.subModeInfo = nullptr;
    EXPECT_EQ(Fisheye_SetParam(h.get(), &noInfo), kNullPointer);
    EXPECT_EQ(Fisheye_SetParam(nullptr, base.get()), kNullPointer);
}

TEST(FisheyeParameters, UnservedPairKeepsTheRecordedPair)
{
    Handle h(352, 288);
    Options o = phone(352, 288, 200, 200);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    o.opt.showMode = 8;  // a wall mode
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), kInvalid);
    EXPECT_EQ(h->optParam->mountType, 1);
    EXPECT_EQ(h->optParam->showMode, 8);
    EXPECT_EQ(h->internalMode, 44);
    o.opt.showMode = kShowPhone;
    o.opt.mountType = kMountWall;
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), kInvalid);
}

TEST(FisheyeParameters, DewarpOff)
{
    Handle h(352, 288);
    Options o = phone(352, 288, 200, 200);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    o.opt.showMode = kShowOff;
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), kPassThrough);
    EXPECT_EQ(h->internalMode, 0);
    EXPECT_EQ(layoutOf(h.operator->()).usedWidth, 352);
    Options query = o;
    EXPECT_EQ(Fisheye_GetParam(h.get(), query.get()), kNotServed);
    Picture in(352, 288);
    OutputBuffer out(200, 200);
    EXPECT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), kPassThrough);
}

TEST(FisheyeParameters, OutputSizes)
{
    Handle h(1920, 1080);
    struct Case {
        int32_t w, h, expectW, expectH;
    };
    // A circle of radius 540: natural width 1616.
    for (const Case& c : {Case{3000, 1000, 1616, 536}, Case{800, 1200, 800, 800}, Case{501, 400, 500, 400},
                          Case{30, 30, 1616, 904}}) {
        Handle fresh(1920, 1080);
        Options o = phone(1920, 1080, c.w, c.h);
        ASSERT_EQ(Fisheye_SetParam(fresh.get(), o.get()), 0) << c.w << "x" << c.h;
        EXPECT_EQ(fresh->phone->view.width, c.expectW) << c.w << "x" << c.h;
        EXPECT_EQ(fresh->phone->view.height, c.expectH) << c.w << "x" << c.h;
        EXPECT_EQ(fresh->naturalWidth, 1616);
    }
}

TEST(FisheyeParameters, AutomaticSize)
{
    Handle h(1920, 1080);
    Options o = phone(1920, 1080, 800, 500);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    o.info.outWidth = o.info.outHeight = 65535;
    // The first automatic request takes the aspect of the present output:
    // 65535 x 40959, cut to the natural 1616 x 1008. The phone view takes the
    // new size; the refit of the views that other modes do on a resize does
    // not exist for it, which the call reports.
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), kInvalid);
    EXPECT_EQ(h->autoSize, 1);
    EXPECT_EQ(h->phone->view.width, 1616);
    EXPECT_EQ(h->phone->view.height, 1008);
    EXPECT_EQ(h->naturalHeight, 1008);
    // The second reuses the natural size.
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    EXPECT_EQ(h->phone->view.height, 1008);
    o.info.outWidth = 640;
    o.info.outHeight = 480;
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), kInvalid);
    EXPECT_EQ(h->autoSize, 0);
    EXPECT_EQ(h->phone->view.width, 640);
}

TEST(FisheyeParameters, QueryAndOwnRecord)
{
    Handle h(640, 360);
    Options o = phone(640, 360);
    o.opt.carried[0] = 11;
    o.opt.carried[2] = 33;
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    Options q = o;
    q.opt.carried[0] = 0;
    ASSERT_EQ(Fisheye_GetParam(h.get(), q.get()), 0);
    // The carried values came from the creation record (zero), not the call.
    EXPECT_EQ(q.opt.carried[0], 0);
    EXPECT_EQ(q.opt.subModeInfo, h->optParam->subModeInfo);
    EXPECT_EQ(Fisheye_SetParam(h.get(), &q.opt), kOwnRecord);
    EXPECT_EQ(Fisheye_GetParam(h.get(), nullptr), kNullPointer);
}

TEST(FisheyeParameters, ModeWithoutLayoutPassesThePictureOn)
{
    // Four regions on the ceiling, then ceiling show mode 3 (internal mode 2,
    // which has no layout): the call fails but records the mode, and the
    // dewarp hands the input on as the output.
    Handle h(640, 360);
    Options o(640, 360, 21, 640, 360);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    EXPECT_EQ(h->internalMode, 22);
    EXPECT_EQ(layoutOf(h.operator->()).windowCount, 4);
    Options q = o;
    ASSERT_EQ(Fisheye_GetParam(h.get(), q.get()), 0);
    EXPECT_GT(q.opt.usedWidth, 0);
    Options two(640, 360, 3, 640, 360);
    EXPECT_NE(Fisheye_SetParam(h.get(), two.get()), 0);
    EXPECT_EQ(h->internalMode, 2);
    EXPECT_EQ(h->configured, 1);
    Picture in(640, 360);
    OutputBuffer out(640, 360);
    EXPECT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), kInvalid);
    EXPECT_TRUE(sameDescriptor(out.img, in.img));
    EXPECT_EQ(h->busy.load(), 0);
}

TEST(FisheyeParameters, RegionRequestsGoIntoTheDefaultViews)
{
    Handle h(640, 360);
    Options o(640, 360, 21, 640, 360);
    o.opt.applyRegions = 1;
    o.opt.defaultRotation = 128;
    o.opt.regions[1] = {4096, 4096, 10000, 6000, 1, {}};  // centre of the circle, clamped angles
    o.opt.regions[2] = {4096, 4096, 100, 100, 0, {}};     // not enabled
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    EXPECT_EQ(o.opt.applyRegions, 0);
    const FISHEYE_View& v = h->views[1];
    EXPECT_EQ(v.hfov, 80000);
    EXPECT_EQ(v.vfov, 48000);
    EXPECT_EQ(v.theta, 0);
    EXPECT_EQ(h->viewRotation, 128);
    EXPECT_EQ(h->views[2].hfov, 112640);  // the mode's starting view
}

TEST(FisheyeParameters, AuxiliaryOnlyHandle)
{
    Handle h(352, 288, 5, 2);
    Options o = phone(352, 288, 200, 200);
    EXPECT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    EXPECT_EQ(h->configured, 0);
    Picture in(352, 288);
    OutputBuffer out(200, 200);
    EXPECT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), kInvalid);
    Options q = o;
    ASSERT_EQ(Fisheye_GetParam(h.get(), q.get()), 0);
    EXPECT_EQ(q.opt.aux, h->optParam->aux);
    EXPECT_NE(q.opt.aux, nullptr);
}

TEST(FisheyeParameters, FrameVariantInThePhoneModeFillsFromTheMap)
{
    Handle h(352, 288, 3);
    Options o = phone(352, 288, 200, 200);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    Picture in(352, 288);
    in.fillPattern();
    OutputBuffer out(200, 200);
    ASSERT_EQ(Fisheye_DeWarp(h.get(), &in.img, &out.img, nullptr), 0);
    EXPECT_EQ(out.img.plane[0][0], 4);
    EXPECT_EQ(out.img.plane[0][200 * 200 - 1], 4);
    // A caller's descriptor larger than the map holds is refused.
    OutputBuffer huge(200, 200);
    huge.img.width[0] = huge.img.stride[0] = 2000;
    huge.img.height[0] = 2000;
    EXPECT_EQ(Fisheye_DeWarp(h.get(), &in.img, &huge.img, nullptr), kInvalid);
    EXPECT_EQ(h->busy.load(), 0);
}

TEST(FisheyeDewarp, DeleteDuringDewarps)
{
    Handle h(352, 288);
    Options o = phone(352, 288, 200, 200);
    ASSERT_EQ(Fisheye_SetParam(h.get(), o.get()), 0);
    std::atomic<int> ok{0}, refused{0};
    std::atomic<bool> stop{false};
    std::thread worker([&] {
        Picture in(352, 288);
        OutputBuffer out(200, 200);
        while (!stop) {
            OutputBuffer fresh(200, 200);
            const int32_t r = Fisheye_DeWarp(h.get(), &in.img, &fresh.img, nullptr);
            (r == 0 ? ok : refused)++;
            if (r != 0) break;
        }
    });
    while (ok.load() < 3) std::this_thread::yield();
    EXPECT_EQ(Fisheye_DeleteHandle(h.get()), 0);
    worker.join();
    stop = true;
    EXPECT_EQ(refused.load(), 1);
}
