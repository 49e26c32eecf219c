// Redrawing the detection region grid as during a drag (32 x 32 cells, half
// of them in the region, the lines and the shading of the others) into a
// 310 x 260 point surface at scale 2, beside a plain Cairo fill of the same
// 1,024 cell rectangles. 200 redraws per run, 25 alternating runs.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <filesystem>
#include <memory>

#include "PairRatio.h"
#include "app/config/RemoteConfigView/QXRegionEditView.h"
#include "platform/foundation/Platform.h"
#include "platform/ui/Graphics.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using namespace talvo;

// Times two ways of painting a 32 by 32 grid through one Cairo context and reports the median cost
// of a redraw. The setup makes the platform, then the view with its cell pattern, then the
// surface. Each of the two lambdas given to alternate times a block of kRedraws redraws, and both
// start every redraw from the same clear step. The counters and the printed line are worked out
// from the collected times after the loop.
constexpr int kRedraws = 200;
constexpr int kRuns = 25;
constexpr double kWidth = 310, kHeight = 260, kScale = 2;

void BM_RegionGridRedraw(benchmark::State& state)
{
    talvo::test::TempDir dir("region-grid-bench");
    fd::PlatformConfig config;
    // The home lies in the temporary folder, which is declared before the platform and so outlives
    // it.
    config.home = dir.file("home");
    fd::ScopedPlatform platform(config);

    auto grid = app::QXRegionEditView::initWithFrame(ui::Rect(0, 0, kWidth, kHeight), 32, 32);
    // A checkerboard: cell (0,0) gets 0 and (0,1) gets 1, so each row has 16 set cells and the
    // grid 512.
    for (int r = 0; r < 32; ++r)
        for (int c = 0; c < 32; ++c) grid->pRegionCell[r][c] = uint8_t((r + c) % 2);
    cairo_surface_t* surface =
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, int(kWidth * kScale), int(kHeight * kScale));
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, kScale, kScale);
    // The save and restore keep the CLEAR operator from reaching later drawing, which would then
    // erase instead of paint. Without the clear, translucent shading would build up from one
    // redraw to the next.
    const auto clear = [cr] {
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
        cairo_paint(cr);
        cairo_restore(cr);
    };
    bench::PairTimes times;
    for (auto _ : state) {
        times = {};
        bench::alternate(
            kRuns,
            [&] {
                return bench::timed([&] {
                    for (int i = 0; i < kRedraws; ++i) {
                        clear();
                        ui::GraphicsContext g(cr);
                        // drawRect receives only a rectangle, so the target is set as the current
                        // context.
                        ui::ScopedCurrentContext current(&g);
                        grid->drawRect(grid->bounds());
                    }
                    cairo_surface_flush(surface);
                    return true;
                });
            },
            [&] {
                return bench::timed([&] {
                    // A cell is 9.6875 by 8.125 points, or 19.375 by 16.25 pixels at scale 2, so
                    // many edges fall inside a pixel.
                    const double cw = kWidth / 32, ch = kHeight / 32;
                    for (int i = 0; i < kRedraws; ++i) {
                        clear();
                        cairo_set_source_rgba(cr, 0, 0, 0, 0.8);
                        for (int r = 0; r < 32; ++r)
                            for (int c = 0; c < 32; ++c) {
                                cairo_rectangle(cr, c * cw, r * ch, cw, ch);
                                // Filling also empties the path, so each cell is a fill of its
                                // own.
                                cairo_fill(cr);
                            }
                    }
                    cairo_surface_flush(surface);
                    return true;
                });
            },
            times);
    }
    state.counters["grid_median_ms_per_redraw"] = bench::medianOf(times.ours) * 1e3 / kRedraws;
    state.counters["cairo_median_ms_per_redraw"] = bench::medianOf(times.theirs) * 1e3 / kRedraws;
    bench::printPair("region grid redraw (200 redraws)",
                     "QXRegionEditView::drawRect: 32 lines each way in two colours, 512 shaded cells",
                     "plain Cairo fill of the 1,024 cell rectangles", times);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}
BENCHMARK(BM_RegionGridRedraw)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
