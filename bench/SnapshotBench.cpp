// A 1080p JPEG snapshot written by the snapshot writer beside cjpeg on the
// same planes, in one run, at qualities 90 and 100. Ours: CImageConvert on
// the packed picture, in this process. cjpeg: the same picture as a PPM (the
// planes converted to RGB once, beforehand) compressed with 2 x 2 chroma
// sampling, the accurate integer DCT and a restart marker per MCU row, timed
// as a whole process. Reported: milliseconds of each and the file sizes.
// Nothing is subtracted: cjpeg's start-up (a whole run on a one-block 16 x 16
// picture, in every round under the same load) is printed with its share of
// cjpeg's time; a snapshot is one picture, so that share is not small.
//
// Run from the release preset: build/release/bench/bench_snapshot
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/PairRatio.h"
#include "bench/ProcessRun.h"
#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;
using Clock = std::chrono::steady_clock;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr int kRounds = 5;

std::vector<uint8_t> picture()
{
    std::vector<uint8_t> p(PackedPictureSize(kWidth, kHeight));
    uint32_t x = 1;
    for (int r = 0; r < kHeight; ++r) {
        for (int c = 0; c < kWidth; ++c) {
            x = x * 1103515245u + 12345u;
            p[static_cast<size_t>(r) * kWidth + c] = static_cast<uint8_t>(30 + (c * 150) / kWidth + ((r / 32 + c / 32) % 2) * 40 + ((x >> 16) & 3));
        }
    }
    uint8_t* u = p.data() + kWidth * kHeight;
    uint8_t* v = u + kWidth * kHeight / 4;
    for (int r = 0; r < kHeight / 2; ++r) {
        for (int c = 0; c < kWidth / 2; ++c) {
            u[r * kWidth / 2 + c] = static_cast<uint8_t>(70 + (c * 110) / (kWidth / 2));
            v[r * kWidth / 2 + c] = static_cast<uint8_t>(180 - (r * 100) / (kHeight / 2));
        }
    }
    return p;
}

std::string tmpFile(const std::string& name)
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t != nullptr ? t : "/tmp") + "/talvo-snapbench-" + std::to_string(::getuid()) + "-" + name;
}

// A 16 x 16 grey PPM: cjpeg's start-up.
bool writeTinyPpm(const std::string& path)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "P6\n16 16\n255\n");
    const std::vector<uint8_t> grey(16 * 16 * 3, 128);
    std::fwrite(grey.data(), 1, grey.size(), f);
    return std::fclose(f) == 0;
}

bool writePpm(const std::vector<uint8_t>& yuv, const std::string& path)
{
    std::vector<uint8_t> bgr(static_cast<size_t>(kWidth) * kHeight * 3);
    const uint8_t* u = yuv.data() + kWidth * kHeight;
    yv12_to_rgb24_c(bgr.data(), kWidth, yuv.data(), u, u + kWidth * kHeight / 4, kWidth, kWidth / 2, kWidth, kHeight);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    std::fprintf(f, "P6\n%d %d\n255\n", kWidth, kHeight);
    for (size_t i = 0; i < bgr.size(); i += 3) {
        const uint8_t rgb[3] = {bgr[i + 2], bgr[i + 1], bgr[i]};
        std::fwrite(rgb, 1, 3, f);
    }
    return std::fclose(f) == 0;
}

void BM_JpegSnapshot(benchmark::State& state)
{
    const int quality = static_cast<int>(state.range(0));
    std::vector<uint8_t> yuv = picture();
    const std::string ppm = tmpFile("in.ppm");
    const std::string jpg = tmpFile("out.jpg");
    const std::string tiny = tmpFile("tiny.ppm");
    const std::string tinyJpg = tmpFile("tiny.jpg");
    if (!writePpm(yuv, ppm) || !writeTinyPpm(tiny)) {
        state.SkipWithError("cannot write the PPM");
        return;
    }
    const auto cjpegOf = [&](const std::string& in, const std::string& out) {
        return "cjpeg -quality " + std::to_string(quality) + " -sample 2x2 -dct int -restart 1 -outfile " +
               talvo::bench::quoted(out) + " " + talvo::bench::quoted(in);
    };
    const std::string cjpeg = cjpegOf(ppm, jpg);
    std::vector<double> startups;
    std::vector<double> cjpegTimes;
    double bestOurs = 1e9;
    double bestCjpeg = 1e9;
    int oursSize = 0;
    long cjpegSize = 0;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            CImageConvert convert;
            const auto t0 = Clock::now();
            if (!convert.Convert(yuv.data(), static_cast<int>(yuv.size()), kWidth, kHeight, JPEG_YUV_I420,
                                 SF_IMAGE_JPEG, quality)) {
                state.SkipWithError("the snapshot failed");
                return;
            }
            bestOurs = std::min(bestOurs, std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            oursSize = convert.GetImageSize();
            const auto run = talvo::bench::runProcess(cjpeg);
            if (run.seconds < 0) {
                state.SkipWithError("cjpeg failed (libjpeg-turbo-progs needed)");
                return;
            }
            bestCjpeg = std::min(bestCjpeg, run.seconds * 1000);
            cjpegTimes.push_back(run.seconds);
            startups.push_back(talvo::bench::runProcess(cjpegOf(tiny, tinyJpg)).seconds);
        }
    }
    const talvo::bench::Startup startup{talvo::bench::medianOf(startups), talvo::bench::minimumOf(startups)};
    std::printf("JPEG snapshot 1920x1080 at quality %d: ours (CImageConvert, in process) best %.2f ms | cjpeg (whole "
                "process) best %.2f ms\n  input: one 1920x1080 picture; nothing subtracted | %s\n",
                quality, bestOurs, bestCjpeg,
                talvo::bench::startupText("cjpeg", startup, talvo::bench::medianOf(cjpegTimes)).c_str());
    std::fflush(stdout);
    ::unlink(tiny.c_str());
    ::unlink(tinyJpg.c_str());
    if (FILE* f = std::fopen(jpg.c_str(), "rb")) {
        std::fseek(f, 0, SEEK_END);
        cjpegSize = std::ftell(f);
        std::fclose(f);
    }
    ::unlink(ppm.c_str());
    ::unlink(jpg.c_str());
    state.counters["ours_ms"] = bestOurs;
    state.counters["cjpeg_ms"] = bestCjpeg;
    state.counters["ours_bytes"] = oursSize;
    state.counters["cjpeg_bytes"] = static_cast<double>(cjpegSize);
    state.counters["cjpeg_startup_ms"] = startup.median * 1000;
}

BENCHMARK(BM_JpegSnapshot)->Arg(90)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
