// Indexing a one-hour 1080p recording through SP_CreateFileParser and
// reading every frame back with SP_GetFrameByIndex (what the play engine
// does), as MP4, as MKV and as the same video stream in the maker's
// container.
//
// Whole process against whole process: this program run again as a worker
// (`--index-read FILE`: index the file with a callback that takes no bytes,
// as the play engine's, then read every frame) beside
// `ffmpeg -i FILE -map 0 -c copy -f null -` on the same file, the page cache
// warm, side by side in one run. The worker also reports the index's memory:
// the heap in use once the index is complete, less the heap before, per
// frame.
//
// The files are made once in /tmp/talvo-bench-files: 20 s of 1080p H.264 at
// 25 fps (3 Mbit/s) with AAC sound, looped to one hour without re-encoding;
// the MKV is the same streams remuxed, the container file holds the MP4's
// video frames.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "bench/ContainerFrame.h"
#include "bench/ProcessRun.h"
#include "media/streamparser/StreamParser.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;
using talvo::bench::appendContainerFrame;

const std::string kDir = "/tmp/talvo-bench-files";

bool run(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

bool exists(const std::string& path)
{
    std::ifstream f(path);
    return f.good();
}

struct Done {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    long long frames = 0;
    std::vector<SP_INDEX_INFO> video;  // only while writing the container file
    std::vector<SP_FRAME_INFO> videoFrames;
    bool keep = false;

    static int callback(void*, SP_FRAME_INFO* frame, SP_INDEX_INFO* index, int, void* user)
    {
        auto* d = static_cast<Done*>(user);
        if (frame == nullptr) {
            std::lock_guard<std::mutex> lock(d->m);
            d->done = true;
            d->cv.notify_all();
            return 0;
        }
        ++d->frames;
        if (d->keep && frame->nType == 1) {
            d->video.push_back(*index);
            d->videoFrames.push_back(*frame);
        }
        return 0;
    }
    void wait()
    {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [this] { return done; });
    }
};

const std::string& mp4Path()
{
    static const std::string path = [] {
        const std::string p = kDir + "/hour.mp4";
        if (!exists(p)) {
            run("mkdir -p " + kDir);
            run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -f lavfi -i "
                "sine=frequency=440:sample_rate=44100 -t 20 -pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 3M "
                "-g 50 -c:a aac -f mp4 " +
                kDir + "/short.mp4");
            run("ffmpeg -hide_banner -loglevel error -y -stream_loop 179 -i " + kDir + "/short.mp4 -c copy -f mp4 " +
                p + ".tmp && mv " + p + ".tmp " + p);
        }
        return p;
    }();
    return path;
}

// The MP4's video frames (start codes, parameter sets in front of key
// frames), each in a container frame.
const std::string& containerPath()
{
    static const std::string path = [] {
        const std::string p = kDir + "/hour.dav";
        if (exists(p)) {
            return p;
        }
        Done d;
        d.keep = true;
        SP_HANDLE h = SP_CreateFileParser(mp4Path().c_str(), &Done::callback, &d);
        d.wait();
        std::FILE* out = std::fopen((p + ".tmp").c_str(), "wb");
        uint32_t seq = 0;
        for (size_t i = 0; i < d.video.size(); ++i) {
            SP_FRAME_INFO f = d.videoFrames[i];
            if (SP_GetFrameByIndex(h, &d.video[i], &f) != 0) {
                continue;
            }
            Bytes frame;
            appendContainerFrame(frame, ++seq, f.nSubType == 0, f.pFrameBody, f.nFrameBodyLength);
            std::fwrite(frame.data(), 1, frame.size(), out);
        }
        std::fclose(out);
        SP_Destroy(h);
        run("mv " + p + ".tmp " + p);
        return p;
    }();
    return path;
}

const std::string& mkvPath()
{
    static const std::string path = [] {
        const std::string p = kDir + "/hour.mkv";
        if (!exists(p)) {
            run("ffmpeg -hide_banner -loglevel error -y -i " + mp4Path() + " -map 0 -c copy -f matroska " + p +
                ".tmp && mv " + p + ".tmp " + p);
        }
        return p;
    }();
    return path;
}

// The worker: index with no bytes taken, then read every frame back. It
// keeps of each entry what a request needs (the two offsets), as a player
// keeps its own index.
int indexReadWorker(const char* path)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    struct Taken {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
        std::vector<std::pair<int64_t, int64_t>> offsets;  // payload, frame
        static int callback(void*, SP_FRAME_INFO* frame, SP_INDEX_INFO* index, int, void* user)
        {
            auto* t = static_cast<Taken*>(user);
            if (frame == nullptr) {
                std::lock_guard<std::mutex> lock(t->m);
                t->done = true;
                t->cv.notify_all();
                return -1;
            }
            t->offsets.emplace_back(index->nBodyOffset, index->nFrameOffset);
            return -1;  // as the play engine answers: no bytes while indexing
        }
    } t;
    // The caller's own list is not the parser's memory: its room is made
    // before the heap is measured.
    t.offsets.reserve(1u << 19);
    // Heap in use, the large blocks the allocator maps on their own included.
    auto heap = [] {
        const struct mallinfo2 m = mallinfo2();
        return m.uordblks + m.hblkhd;
    };
    const size_t before = heap();
    const auto t0 = Clock::now();
    SP_HANDLE h = SP_CreateFileParser(path, &Taken::callback, &t);
    if (h == nullptr) {
        return 1;
    }
    {
        std::unique_lock<std::mutex> lock(t.m);
        t.cv.wait(lock, [&t] { return t.done; });
    }
    const size_t after = heap();
    const auto t1 = Clock::now();
    uint64_t bytes = 0;
    SP_INDEX_INFO index;
    std::memset(&index, 0, sizeof(index));
    SP_FRAME_INFO f;
    for (const auto& [body, frame] : t.offsets) {
        index.nBodyOffset = body;
        index.nFrameOffset = frame;
        if (SP_GetFrameByIndex(h, &index, &f) == 0) {
            bytes += f.nLength;
            benchmark::DoNotOptimize(f.pFrameBody);
        }
    }
    SP_Destroy(h);
    const auto t2 = Clock::now();
    const double perFrame = t.offsets.empty() ? 0 : static_cast<double>(after - before) / t.offsets.size();
    std::printf("frames=%zu bytes=%llu index_bytes_per_frame=%.1f index_s=%.3f read_s=%.3f\n",
                t.offsets.size(), static_cast<unsigned long long>(bytes), perFrame,
                std::chrono::duration<double>(t1 - t0).count(), std::chrono::duration<double>(t2 - t1).count());
    return 0;
}

std::map<std::string, double>& ffmpegSeconds()
{
    static std::map<std::string, double> s;
    return s;
}

const std::string& pathOf(const std::string& kind)
{
    return kind == "mp4" ? mp4Path() : kind == "mkv" ? mkvPath() : containerPath();
}

void timeProcess(benchmark::State& state, const std::string& command, std::string* out, double* seconds)
{
    double total = 0;
    for (auto _ : state) {
        const auto r = talvo::bench::runProcess(command);
        if (r.seconds < 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return;
        }
        total += r.seconds;
        state.SetIterationTime(r.seconds);
        if (out != nullptr) {
            *out = r.output;
        }
    }
    *seconds = total / static_cast<double>(state.iterations());
}

// The first picture (and 40 ms of sound) of the hour's file of `kind`, for
// ffmpeg's start-up.
std::string onePictureOf(const std::string& kind)
{
    const std::string p = kDir + "/one-picture." + kind;
    if (!exists(p)) {
        run("ffmpeg -hide_banner -loglevel error -y -i " + pathOf(kind) + " -map 0 -t 0.04 -c copy " + p);
    }
    return p;
}

// Nothing is subtracted: ffmpeg's start-up on a one-picture file of the same
// kind is stated beside its time on the hour, with its share of it.
void BM_FfmpegCopy(benchmark::State& state, const std::string& kind)
{
    double seconds = 0;
    timeProcess(state, talvo::bench::ffmpegCopyCommand(pathOf(kind)), nullptr, &seconds);
    ffmpegSeconds()[kind] = seconds;
    const auto startup = talvo::bench::startupOf(talvo::bench::ffmpegCopyCommand(onePictureOf(kind)), 3);
    state.counters["minutes_in"] = 60;
    state.counters["startup_s"] = startup.median;
    state.counters["startup_share"] = seconds > 0 ? startup.median / seconds : -1;
}

void BM_IndexAndRead(benchmark::State& state, const std::string& kind)
{
    std::string out;
    double seconds = 0;
    timeProcess(state, talvo::bench::workerCommand("--index-read", pathOf(kind)), &out, &seconds);
    state.counters["frames"] = talvo::bench::valueOf(out, "frames");
    state.counters["index_B_per_frame"] = talvo::bench::valueOf(out, "index_bytes_per_frame");
    state.counters["index_s"] = talvo::bench::valueOf(out, "index_s");
    state.counters["read_s"] = talvo::bench::valueOf(out, "read_s");
    const auto it = ffmpegSeconds().find(kind);
    if (it != ffmpegSeconds().end() && seconds > 0) {
        state.counters["x_ffmpeg"] = it->second / seconds;
    }
}

void BM_FfprobeShowPacketsMp4(benchmark::State& state)
{
    const std::string cmd = "ffprobe -v error -show_packets " + mp4Path() + " > /dev/null";
    for (auto _ : state) {
        const auto start = Clock::now();
        if (!run(cmd)) {
            state.SkipWithError("ffprobe failed");
            return;
        }
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

}  // namespace

// Each ffmpeg run just before the parser's run on the same file.
BENCHMARK_CAPTURE(BM_FfmpegCopy, mp4, std::string("mp4"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_IndexAndRead, mp4, std::string("mp4"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_FfmpegCopy, mkv, std::string("mkv"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_IndexAndRead, mkv, std::string("mkv"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_IndexAndRead, container, std::string("container"))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(BM_FfprobeShowPacketsMp4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--index-read") {
        return indexReadWorker(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
