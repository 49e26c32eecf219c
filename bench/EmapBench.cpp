// The e-map picture store and marker placement:
// (a) (thread CPU time, one thread each) storing a 2000 x 1500 picture (scaled to the 728,320-pixel limit,
//     985 x 739, and written as JPEG at the lowest quality) beside OpenCV's
//     cv::resize (linear) and cv::imencode at the same JPEG quality on the
//     same pixels, written to a file the same way;
// (b) one zoom step and one scroll step of a map view carrying 200
//     markers (each re-centres every marker), on the release build.
#include <benchmark/benchmark.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/core/QXEmap.h"
#include "app/live/QXEmapView.h"
#include "bench/PairRatio.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Platform.h"
#include "platform/ui/Image.h"

namespace {

namespace ui = talvo::platform::ui;
namespace fd = talvo::platform::foundation;
using talvo::app::QXEmapView;

constexpr int kWidth = 2000;
constexpr int kHeight = 1500;

std::shared_ptr<ui::Bitmap> makePicture()
{
    auto bitmap = std::make_shared<ui::Bitmap>(kWidth, kHeight);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(bitmap->data() + y * bitmap->stride());
        for (int x = 0; x < kWidth; ++x)
            row[x] = 0xff000000u | uint32_t((x * 255) / kWidth) << 16 | uint32_t((y * 255) / kHeight) << 8 |
                     uint32_t(((x ^ y) >> 3) & 0xff);
    }
    bitmap->markDirty();
    return bitmap;
}

std::string folder()
{
    static std::string dir = [] {
        char pattern[] = "/tmp/emap-bench.XXXXXX";
        const char* made = mkdtemp(pattern);
        return std::string(made ? made : "/tmp");
    }();
    return dir;
}

void printStorePair()
{
    auto bitmap = makePicture();
    auto image = ui::Image::withBitmap(bitmap, 1);
    const cv::Mat source(kHeight, kWidth, CV_8UC4, bitmap->data(), static_cast<size_t>(bitmap->stride()));
    const std::string ours = folder() + "/ours.jpg", theirs = folder() + "/theirs.jpg";
    const float factor = std::sqrt(728320.0f / (float(kWidth) * float(kHeight)));
    const cv::Size target(int(float(kWidth) * factor), int(float(kHeight) * factor));
    // Both sides on one thread (the map view stores on the main thread),
    // timed by the thread's CPU clock: the machine's load weighs on neither.
    cv::setNumThreads(1);
    talvo::bench::PairTimes times;
    talvo::bench::alternate(
        25,
        [&] {
            return talvo::bench::timed([&] { return QXEmapView::writeImage_toFileAtPath(image.get(), ours); },
                                       talvo::bench::threadCpuSeconds);
        },
        [&] {
            return talvo::bench::timed([&] {
                cv::Mat scaled, bgr;
                cv::resize(source, scaled, target, 0, 0, cv::INTER_LINEAR);
                cv::cvtColor(scaled, bgr, cv::COLOR_BGRA2BGR);
                std::vector<uchar> bytes;
                if (!cv::imencode(".jpg", bgr, bytes, {cv::IMWRITE_JPEG_QUALITY, 1})) return false;
                return fd::writeFileBytes(theirs, std::string_view(reinterpret_cast<const char*>(bytes.data()),
                                                                   bytes.size()),
                                          true);
            }, talvo::bench::threadCpuSeconds);
        },
        times);
    talvo::bench::printPair("e-map picture store 2000x1500 -> 985x739",
                            "QXEmapView::writeImage_toFileAtPath: Cairo scale, JPEG quality 0, atomic write",
                            "cv::resize linear + cv::imencode JPEG quality 1 + atomic write", times);
}

void printMarkerSteps()
{
    fd::PlatformConfig config;
    config.home = folder() + "/home";
    config.bundle = folder() + "/bundle";
    fd::ScopedPlatform platform(config);
    auto view = std::make_shared<QXEmapView>(ui::Rect(0, 0, 310, 370));
    view->_EMap = std::make_shared<talvo::app::QXEmap>();
    for (int i = 0; i < 200; ++i) {
        auto m = std::make_shared<talvo::app::QXEmapChannel>();
        m->dx = (i % 20) / 20.0;
        m->dy = (i / 20) / 10.0;
        view->_EMap->pChannels.push_back(m);
    }
    view->Refresh();
    constexpr int kSteps = 2000;
    auto& scroll = *view->_EMapFrame;
    double t0 = talvo::bench::wallSeconds();
    for (int i = 0; i < kSteps; ++i) scroll.setZoomScale(i % 2 ? 2.0 : 2.1);
    const double zoom = (talvo::bench::wallSeconds() - t0) / kSteps;
    t0 = talvo::bench::wallSeconds();
    for (int i = 0; i < kSteps; ++i) scroll.setContentOffset({double(i % 300), double(i % 200)});
    const double step = (talvo::bench::wallSeconds() - t0) / kSteps;
    std::printf("e-map RefreshImagePos with 200 markers: zoom step %.4f ms, scroll step %.4f ms (limit 1 ms)\n",
                zoom * 1e3, step * 1e3);
}

void BM_StorePicture(benchmark::State& state)
{
    auto image = ui::Image::withBitmap(makePicture(), 1);
    const std::string path = folder() + "/bm.jpg";
    for (auto _ : state) benchmark::DoNotOptimize(QXEmapView::writeImage_toFileAtPath(image.get(), path));
}
BENCHMARK(BM_StorePicture)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    printStorePair();
    printMarkerSteps();
    return 0;
}
