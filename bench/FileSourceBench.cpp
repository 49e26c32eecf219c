// File playback, side by side in one run:
//  - indexing the one-hour 1080p container file until the file source
//    reports the index finished (time span measured from head and tail, every
//    entry built and queued) beside the bare SP_CreateFileParser run on the
//    same file with a callback that takes nothing, as the file index
//    benchmark runs it;
//  - seeking a playing file (2 s groups of pictures, no view) to random
//    positions: the time from SetPlayPos to the first picture shown, with its
//    median and 95th percentile.
//
// The file is the one bench_file_index makes in /tmp/talvo-bench-files (run
// that first); the page cache is warmed by a first bare pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <random>
#include <thread>
#include <string>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "media/streamparser/StreamParser.h"
#include "play/media/graph/PlayGraph.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace Talvo::Play;

const std::string kFile = "/tmp/talvo-bench-files/hour.dav";

bool haveFile()
{
    std::ifstream f(kFile);
    return f.good();
}

// A flag one thread raises and another waits for.
struct Signal {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    void raise()
    {
        std::lock_guard<std::mutex> lock(m);
        ++count;
        cv.notify_all();
    }
    void waitFor(int n)
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return count >= n; });
    }
};

int bareCallback(void*, SP_FRAME_INFO* frame, SP_INDEX_INFO*, int, void* user)
{
    if (frame == nullptr) static_cast<Signal*>(user)->raise();
    return -1;  // no bytes while indexing, as the play engine answers for video
}

double bareIndexSeconds()
{
    Signal done;
    const auto t0 = Clock::now();
    SP_HANDLE h = SP_CreateFileParser(kFile.c_str(), &bareCallback, &done);
    if (h == nullptr) return -1;
    done.waitFor(1);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    SP_Destroy(h);
    return s;
}

struct IndexListener : ISFFileSourceListener {
    Signal finished;
    int OnIndexFinished(int, int) override
    {
        finished.raise();
        return 0;
    }
    int OnFileTime(unsigned, unsigned) override { return 0; }
    int OnIndexInfo(__SF_AVINDEX_INFO*, int) override { return 0; }
    int OnFileSeek() override { return 0; }
    int OnFileIndexProgress(float) override { return 0; }
};

struct NoFrames : ISFDataCallback {
    int onFileFrame(__SF_PLAY_DIRECTION, __SF_AVINDEX_INFO*, int) override { return 0; }
    int onFileData(unsigned char*, unsigned) override { return 0; }
    int onFinished(__SF_PLAY_DIRECTION, __SF_AVINDEX_INFO*) override { return 0; }
};

double sourceIndexSeconds()
{
    IndexListener listener;
    NoFrames sink;
    CFileStreamSource source;
    source.SetFileSourceListener(&listener);
    const auto t0 = Clock::now();
    if (source.SetSourcePath(kFile.c_str()) != 1 || source.PrepareStream(&sink) != 1) return -1;
    listener.finished.waitFor(1);
    const double s = std::chrono::duration<double>(Clock::now() - t0).count();
    source.CloseStream();
    return s;
}

void BM_IndexBareParser(benchmark::State& state)
{
    for (auto _ : state) {
        const double s = bareIndexSeconds();
        if (s < 0) state.SkipWithError("the file parser did not open the file");
        state.SetIterationTime(s);
    }
}

void BM_IndexFileSource(benchmark::State& state)
{
    for (auto _ : state) {
        const double s = sourceIndexSeconds();
        if (s < 0) state.SkipWithError("the file source did not open the file");
        state.SetIterationTime(s);
    }
}

void onShown(long, FRAME_DECODE_INFO* decode, FRAME_INFO_EX*, void* user)
{
    if (decode->nType == 0) static_cast<Signal*>(user)->raise();
}

void BM_SeekToFirstPicture(benchmark::State& state)
{
    constexpr int kSeeks = 40;
    Signal shown;
    CPlayGraph graph(7);
    graph.Callbacks().SetVisibleDecodeCallBack(&onShown, &shown);
    if (graph.OpenFile(kFile.c_str()) != 1 || graph.Play(nullptr) != 1) {
        state.SkipWithError("the file did not open");
        return;
    }
    while (!graph.FileSource().IsIndexDone()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    graph.Pause(1);  // only the sought picture is shown
    std::mt19937 random(24);
    std::uniform_real_distribution<float> position(0.0f, 0.99f);
    std::vector<double> ms;
    for (auto _ : state) {
        for (int i = 0; i < kSeeks; ++i) {
            int before;
            {
                std::lock_guard<std::mutex> lock(shown.m);
                before = shown.count;
            }
            const auto t0 = Clock::now();
            graph.SetPlayPos(position(random));
            shown.waitFor(before + 1);
            ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        }
    }
    graph.Stop();
    graph.CloseFile();
    std::sort(ms.begin(), ms.end());
    state.counters["p50_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[ms.size() * 95 / 100];
    state.counters["max_ms"] = ms.back();
}

}  // namespace

int main(int argc, char** argv)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    if (!haveFile()) {
        std::fprintf(stderr, "%s is missing: run bench_file_index first, it makes the file\n", kFile.c_str());
        return 1;
    }
    bareIndexSeconds();  // the page cache warm for both
    benchmark::Initialize(&argc, argv);
    benchmark::RegisterBenchmark("IndexBareParser", BM_IndexBareParser)->UseManualTime()->Iterations(3)->Unit(
        benchmark::kMillisecond);
    benchmark::RegisterBenchmark("IndexFileSource", BM_IndexFileSource)->UseManualTime()->Iterations(3)->Unit(
        benchmark::kMillisecond);
    benchmark::RegisterBenchmark("SeekToFirstPicture", BM_SeekToFirstPicture)->Iterations(1)->Unit(
        benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
