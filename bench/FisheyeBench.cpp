// The fisheye dewarp beside OpenCV's remap (bilinear, fixed-point maps, one
// thread) on the same maps:
// - the phone view, 500 x 500 from a 1920 x 1080 picture, through
//   Fisheye_DeWarp, against cv::remap of the luma plane through the view's
//   luma positions and of both chroma planes through its chroma positions;
// - the general resampler for a 1616 x 536 output (a 360-degree panorama of
//   the circle), against cv::remap through the same 1/8-pixel map;
// - the rebuild of the phone view's maps that follows every PTZ command;
// - the map build of the 3 x 3 layout (eight region views around the
//   overview) for a 1920 x 1080 output, against OpenCV's fisheye
//   rectification maps (cv::fisheye::initUndistortRectifyMap) of the same
//   eight views.
// BM_PairGeneralDewarp runs the general resampler and cv::remap in turn and
// prints one line: both CPU times and "ratio = ours / theirs (lower is
// better)".
#include <benchmark/benchmark.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

#include "bench/PairRatio.h"
#include "fisheye/CoordinateMap.h"
#include "fisheye/Fisheye.h"
#include "fisheye/Handle.h"
#include "fisheye/ShowModes.h"
#include "fisheye/SubWindowLayout.h"

using namespace Talvo::Fisheye;

namespace {

constexpr int kSrcW = 1920, kSrcH = 1080;
constexpr int kPhoneSide = 500;
constexpr int kPanoW = 1616, kPanoH = 536;

struct Source {
    cv::Mat y = cv::Mat(kSrcH, kSrcW, CV_8UC1);
    cv::Mat u = cv::Mat(kSrcH / 2, kSrcW / 2, CV_8UC1);
    cv::Mat v = cv::Mat(kSrcH / 2, kSrcW / 2, CV_8UC1);
    FISHEYE_Img img{};
    Source()
    {
        cv::randu(y, 0, 256);
        cv::randu(u, 0, 256);
        cv::randu(v, 0, 256);
        img.plane[0] = y.data;
        img.plane[1] = u.data;
        img.plane[2] = v.data;
        const int w[3] = {kSrcW, kSrcW / 2, kSrcW / 2}, h[3] = {kSrcH, kSrcH / 2, kSrcH / 2};
        for (int i = 0; i < 3; ++i) {
            img.stride[i] = img.width[i] = w[i];
            img.height[i] = h[i];
        }
    }
};

// A general-path handle in blocks allocated as planned, configured for a
// ceiling mount, a show mode and a requested output size.
class ConfiguredHandle {
public:
    ConfiguredHandle(int W, int H, int32_t showMode, int outW, int outH)
    {
        FISHEYE_CreateRecord r{};
        r.create = {5, 1, W, H, 0, 0, nullptr, 0, {}};
        Fisheye_GetMemSize(&r.create);
        for (int i = 0; i < r.create.memTabCount; ++i) {
            FISHEYE_MemTab& e = r.create.memTab[i];
            blocks_.emplace_back(std::aligned_alloc(e.alignment, (e.size + e.alignment - 1) / e.alignment * e.alignment),
                                 &std::free);
            e.base = blocks_.back().get();
        }
        Fisheye_CreateHandle(&handle_, &r.create);
        FISHEYE_SubWindow windows[9]{};
        FISHEYE_SubModeInfo info{outW, outH, 0, 0, windows, 0};
        FISHEYE_OptParam o{};
        o.mainWidth = W;
        o.mainHeight = H;
        o.mountType = kMountCeiling;
        o.showMode = showMode;
        o.subModeInfo = &info;
        ok_ = Fisheye_SetParam(handle_, &o) == 0;
    }
    ~ConfiguredHandle() { Fisheye_DeleteHandle(handle_); }
    ConfiguredHandle(const ConfiguredHandle&) = delete;
    ConfiguredHandle& operator=(const ConfiguredHandle&) = delete;
    void* get() const { return handle_; }
    ParaInstance* h() const { return static_cast<ParaInstance*>(handle_); }

protected:
    bool ok_ = false;

private:
    std::vector<std::unique_ptr<void, decltype(&std::free)>> blocks_;
    void* handle_ = nullptr;
};

// A handle in the phone view, as the application's player sets it up.
class PhoneHandle : public ConfiguredHandle {
public:
    PhoneHandle() : ConfiguredHandle(kSrcW, kSrcH, kShowPhone, kPhoneSide, kPhoneSide) {}
    bool ok() const { return ok_; }
    const handle_tag& phone() const { return *h()->phone; }
};

// Float maps to OpenCV's fixed-point form (what INTER_LINEAR runs fastest on).
struct FixedMaps {
    cv::Mat xy, fraction;
    FixedMaps(const cv::Mat& x, const cv::Mat& y) { cv::convertMaps(x, y, xy, fraction, CV_16SC2); }
    void remap(const cv::Mat& src, cv::Mat& dst) const
    {
        cv::remap(src, dst, xy, fraction, cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(0));
    }
};

// Times cv::remap of the three planes of src through the luma and chroma maps.
void remapPlanes(benchmark::State& state, const Source& src, const FixedMaps& luma, const FixedMaps& chroma)
{
    cv::Mat oy, ou, ov;
    for (auto _ : state) {
        luma.remap(src.y, oy);
        chroma.remap(src.u, ou);
        chroma.remap(src.v, ov);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PhoneView(benchmark::State& state)
{
    cv::setNumThreads(1);
    Source src;
    PhoneHandle h;
    if (!h.ok()) {
        state.SkipWithError("phone view not set up");
        return;
    }
    std::vector<uint8_t> out(kPhoneSide * kPhoneSide * 3 / 2);
    for (auto _ : state) {
        FISHEYE_Img o{};
        o.plane[0] = out.data();
        o.plane[1] = out.data() + kPhoneSide * kPhoneSide;
        o.plane[2] = o.plane[1] + kPhoneSide * kPhoneSide / 4;
        for (int i = 0; i < 3; ++i) o.width[i] = o.stride[i] = o.height[i] = i == 0 ? kPhoneSide : kPhoneSide / 2;
        benchmark::DoNotOptimize(Fisheye_DeWarp(h.get(), &src.img, &o, nullptr));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PhoneViewOpenCvRemap(benchmark::State& state)
{
    cv::setNumThreads(1);
    Source src;
    PhoneHandle h;
    if (!h.ok()) {
        state.SkipWithError("phone view not set up");
        return;
    }
    const handle_tag& p = h.phone();
    cv::Mat lx(kPhoneSide, kPhoneSide, CV_32FC1), ly(kPhoneSide, kPhoneSide, CV_32FC1);
    for (int i = 0; i < kPhoneSide * kPhoneSide; ++i) {
        const map_y_tag& e = p.mapY[i];
        lx.ptr<float>()[i] = static_cast<float>(e.x + (e.w10 + e.w11) / 1024.0);
        ly.ptr<float>()[i] = static_cast<float>(e.y + (e.w01 + e.w11) / 1024.0);
    }
    const int c = kPhoneSide / 2;
    cv::Mat cx(c, c, CV_32FC1), cy(c, c, CV_32FC1);
    for (int i = 0; i < c * c; ++i) {
        cx.ptr<float>()[i] = static_cast<float>(p.mapUV[i].x);
        cy.ptr<float>()[i] = static_cast<float>(p.mapUV[i].y);
    }
    remapPlanes(state, src, FixedMaps(lx, ly), FixedMaps(cx, cy));
}

// A 360-degree panorama of the circle (radius 540 in the picture's centre):
// column u looks at azimuth 2 pi u / W, row v at radius R (1 - v / H).
std::vector<FISHEYE_Point2D> panoramaMap()
{
    std::vector<FISHEYE_Point2D> map(kPanoW * kPanoH);
    for (int v = 0; v < kPanoH; ++v)
        for (int u = 0; u < kPanoW; ++u) {
            const double a = 2 * M_PI * u / kPanoW, r = 540.0 * (1 - static_cast<double>(v) / kPanoH);
            map[v * kPanoW + u] = {static_cast<int16_t>(std::lround(8 * (960 + r * std::cos(a)))),
                                   static_cast<int16_t>(std::lround(8 * (540 + r * std::sin(a))))};
        }
    return map;
}

void BM_GeneralDewarp(benchmark::State& state)
{
    Source src;
    std::vector<FISHEYE_Point2D> points = panoramaMap();
    CoordinateMap map{kPanoW, kPanoH, points.data()};
    std::vector<uint8_t> out(kPanoW * kPanoH * 3 / 2);
    FISHEYE_Img o{};
    o.plane[0] = out.data();
    o.plane[1] = out.data() + kPanoW * kPanoH;
    o.plane[2] = o.plane[1] + kPanoW * kPanoH / 4;
    o.width[0] = o.stride[0] = kPanoW;
    o.height[0] = kPanoH;
    o.width[1] = o.width[2] = o.stride[1] = o.stride[2] = kPanoW / 2;
    o.height[1] = o.height[2] = kPanoH / 2;
    for (auto _ : state) {
        benchmark::DoNotOptimize(ALG_DeWarpGeneral(&map, &src.img, &o));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GeneralDewarpOpenCvRemap(benchmark::State& state)
{
    cv::setNumThreads(1);
    Source src;
    const std::vector<FISHEYE_Point2D> points = panoramaMap();
    cv::Mat lx(kPanoH, kPanoW, CV_32FC1), ly(kPanoH, kPanoW, CV_32FC1);
    cv::Mat cx(kPanoH / 2, kPanoW / 2, CV_32FC1), cy(kPanoH / 2, kPanoW / 2, CV_32FC1);
    for (int v = 0; v < kPanoH; ++v)
        for (int u = 0; u < kPanoW; ++u) {
            const FISHEYE_Point2D e = points[v * kPanoW + u];
            lx.at<float>(v, u) = e.x / 8.0f;
            ly.at<float>(v, u) = e.y / 8.0f;
            if (v % 2 == 0 && u % 2 == 0) {
                cx.at<float>(v / 2, u / 2) = e.x / 16.0f;
                cy.at<float>(v / 2, u / 2) = e.y / 16.0f;
            }
        }
    remapPlanes(state, src, FixedMaps(lx, ly), FixedMaps(cx, cy));
}

// The general dewarp and cv::remap in turn on the same maps, one thread,
// 7 runs of 50 pictures each side; one ratio line.
void BM_PairGeneralDewarp(benchmark::State& state)
{
    using namespace talvo::bench;
    cv::setNumThreads(1);
    Source src;
    std::vector<FISHEYE_Point2D> points = panoramaMap();
    CoordinateMap map{kPanoW, kPanoH, points.data()};
    std::vector<uint8_t> out(kPanoW * kPanoH * 3 / 2);
    FISHEYE_Img o{};
    o.plane[0] = out.data();
    o.plane[1] = out.data() + kPanoW * kPanoH;
    o.plane[2] = o.plane[1] + kPanoW * kPanoH / 4;
    o.width[0] = o.stride[0] = kPanoW;
    o.height[0] = kPanoH;
    o.width[1] = o.width[2] = o.stride[1] = o.stride[2] = kPanoW / 2;
    o.height[1] = o.height[2] = kPanoH / 2;
    cv::Mat lx(kPanoH, kPanoW, CV_32FC1), ly(kPanoH, kPanoW, CV_32FC1);
    cv::Mat cx(kPanoH / 2, kPanoW / 2, CV_32FC1), cy(kPanoH / 2, kPanoW / 2, CV_32FC1);
    for (int v = 0; v < kPanoH; ++v)
        for (int u = 0; u < kPanoW; ++u) {
            const FISHEYE_Point2D e = points[v * kPanoW + u];
            lx.at<float>(v, u) = e.x / 8.0f;
            ly.at<float>(v, u) = e.y / 8.0f;
            if (v % 2 == 0 && u % 2 == 0) {
                cx.at<float>(v / 2, u / 2) = e.x / 16.0f;
                cy.at<float>(v / 2, u / 2) = e.y / 16.0f;
            }
        }
    const FixedMaps luma(lx, ly), chroma(cx, cy);
    cv::Mat oy, ou, ov;
    constexpr int kPictures = 50;
    for (auto _ : state) {
        PairTimes t;
        alternate(
            7,
            [&] {
                return timed(
                    [&] {
                        for (int i = 0; i < kPictures; ++i) ALG_DeWarpGeneral(&map, &src.img, &o);
                        return true;
                    },
                    threadCpuSeconds);
            },
            [&] {
                return timed(
                    [&] {
                        for (int i = 0; i < kPictures; ++i) {
                            luma.remap(src.y, oy);
                            chroma.remap(src.u, ou);
                            chroma.remap(src.v, ov);
                        }
                        return true;
                    },
                    threadCpuSeconds);
            },
            t);
        printPair("General dewarp, 50 pictures 1920x1080 -> 1616x536 panorama, one thread",
                  "ALG_DeWarpGeneral, 1/8-pixel map", "cv::remap of Y, U, V, fixed-point maps", t);
        state.counters["ratio_median"] = medianOf(t.ours) / medianOf(t.theirs);
    }
}

// One PTZ command (a small turn) and the map rebuild that follows it.
void BM_PhoneMapRebuildPerCommand(benchmark::State& state)
{
    PhoneHandle h;
    if (!h.ok()) {
        state.SkipWithError("phone view not set up");
        return;
    }
    FISHEYE_EPtzParam turn{};
    turn.cmd = EPTZ_ROTATE_OVERVIEW;
    turn.param1 = 64;
    for (auto _ : state) benchmark::DoNotOptimize(Fisheye_EptzUpdate(h.get(), &turn));
    state.SetItemsProcessed(state.iterations());
}

// A handle with the 3 x 3 layout of ceiling show mode 13 at 1920 x 1080 from
// a 2560 x 1440 picture.
class GridHandle : public ConfiguredHandle {
public:
    GridHandle() : ConfiguredHandle(2560, 1440, 13, 1920, 1080) {}
    bool ok() const { return ok_ && h()->outWidth == 1920 && h()->outHeight >= 1050; }
};

void BM_GridLayoutMapBuild(benchmark::State& state)
{
    GridHandle g;
    if (!g.ok()) {
        state.SkipWithError("3 x 3 layout not set up");
        return;
    }
    ParaInstance* h = g.h();
    for (auto _ : state) {
        for (int i = 0; i < kMaxWindows; ++i) h->views[i].mapBuilt = 0;
        benchmark::DoNotOptimize(GetWarpMap(h, h->internalMode));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_GridLayoutOpenCvRectifyMaps(benchmark::State& state)
{
    cv::setNumThreads(1);
    GridHandle g;
    if (!g.ok()) {
        state.SkipWithError("3 x 3 layout not set up");
        return;
    }
    ParaInstance* h = g.h();
    const double f = 2 * h->radius / M_PI;
    const cv::Matx33d K(f, 0, h->centerX, 0, f, h->centerY, 0, 0, 1);
    struct View {
        cv::Matx33d R, P;
        cv::Size size;
    };
    std::vector<View> views;
    const FISHEYE_SubModeInfo& layout = layoutOf(h);
    for (int i = 0; i < layout.windowCount; ++i) {
        if (layout.windows[i].subMode != kSubRegion) continue;
        const FISHEYE_View& v = h->views[i];
        const double t = v.theta / 1024.0 * M_PI / 180, p = v.phi / 1024.0 * M_PI / 180;
        const double st = std::sin(t), ct = std::cos(t), sp = std::sin(p), cp = std::cos(p);
        const cv::Matx33d R(-sp, cp, 0, -ct * cp, -ct * sp, st, st * cp, st * sp, ct);
        const int w = layout.windows[i].width, hh = layout.windows[i].height;
        const double tx = std::tan(v.hfov / 2048.0 * M_PI / 180), ty = std::tan(v.vfov / 2048.0 * M_PI / 180);
        views.push_back({R, cv::Matx33d(w / (2 * tx), 0, w / 2.0, 0, hh / (2 * ty), hh / 2.0, 0, 0, 1), {w, hh}});
    }
    cv::Mat mx, my;
    for (auto _ : state) {
        for (const View& v : views)
            cv::fisheye::initUndistortRectifyMap(K, cv::Vec4d(0, 0, 0, 0), v.R, v.P, v.size, CV_32FC1, mx, my);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["views"] = static_cast<double>(views.size());
}

}  // namespace

BENCHMARK(BM_GridLayoutMapBuild)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GridLayoutOpenCvRectifyMaps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PhoneView)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhoneViewOpenCvRemap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneralDewarp)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GeneralDewarpOpenCvRemap)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PhoneMapRebuildPerCommand)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PairGeneralDewarp)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
