// The irregular button's transparency test on an 88 x 88 point image at
// scale 2, beside drawing the same image into a Cairo ARGB surface of its
// size (the floor of any test that renders the image on every call).
#include <cairo.h>

#include <benchmark/benchmark.h>

#include <cstring>

#include "app/core/Palette.h"
#include "bench/PairRatio.h"
#include "platform/ui/Image.h"

namespace {

namespace ui = talvo::platform::ui;

// Builds 176 x 176 pixels, which at scale 2 is 88 x 88 points. The top left 40 x 40 pixels (20 x
// 20 points) are transparent and the rest opaque.
std::shared_ptr<ui::Image> makeImage()
{
    auto bitmap = std::make_shared<ui::Bitmap>(176, 176);
    uint8_t* data = bitmap->data();
    for (int y = 0; y < 176; ++y)
        for (int x = 0; x < 176; ++x) {
            uint32_t alpha = (x < 40 && y < 40) ? 0 : 0xff;
            // Cairo's ARGB32 is premultiplied, so a transparent pixel must have zero colour too.
            // Pixel (100, 50) becomes 0xff643240.
            uint32_t p = alpha << 24 | (alpha ? (uint32_t(x) << 16 | uint32_t(y) << 8 | 0x40) : 0);
            // Rows are stepped by the stride, which may be larger than 176 * 4.
            std::memcpy(data + y * bitmap->stride() + x * 4, &p, 4);
        }
    bitmap->markDirty();
    return ui::Image::withBitmap(bitmap, 2);
}

const std::shared_ptr<ui::Image>& image()
{
    static auto img = makeImage();
    return img;
}

bool oursOnce(double x, double y)
{
    return talvo::app::isPointTransparent(*image(), x, y);
}

void theirsOnce()
{
    auto bitmap = image()->bitmap();
    cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, bitmap->width(), bitmap->height());
    cairo_t* cr = cairo_create(target);
    cairo_set_source_surface(cr, bitmap->surface(), 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    // Cairo requires a flush before its pixels are read directly; the read below keeps the result
    // in use.
    cairo_surface_flush(target);
    benchmark::DoNotOptimize(cairo_image_surface_get_data(target)[0]);
    cairo_surface_destroy(target);
}

void BM_IsPointTransparent(benchmark::State& state)
{
    double x = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(oursOnce(x, 30.5));
        // Sweeps x from 0 to 87 and wraps. At scale 2, y = 30.5 is pixel row 61, below the
        // transparent corner.
        x = x < 87 ? x + 1 : 0;
    }
}
BENCHMARK(BM_IsPointTransparent);

void BM_CairoDrawFloor(benchmark::State& state)
{
    for (auto _ : state) theirsOnce();
}
BENCHMARK(BM_CairoDrawFloor);

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // A constant, so the lambdas below can use it without capturing it.
    constexpr int kCalls = 2000;
    talvo::bench::PairTimes times;
    talvo::bench::alternate(
        15,
        [] {
            return talvo::bench::timed([] {
                int hits = 0;
                // Walks the points row by row: 2000 calls cover rows 0 to 21 in full and row 22 up
                // to column 63, crossing both transparent and opaque areas.
                for (int i = 0; i < kCalls; ++i) hits += oursOnce(i % 88, (i / 88) % 88);
                benchmark::DoNotOptimize(hits);
                return true;
            });
        },
        [] {
            return talvo::bench::timed([] {
                for (int i = 0; i < kCalls; ++i) theirsOnce();
                return true;
            });
        },
        times);
    talvo::bench::printPair("hit test 88x88 pt @2x", "isPointTransparent, 2000 calls",
                            "cairo draw into a new 176x176 ARGB surface, 2000 times", times);
    return 0;
}
