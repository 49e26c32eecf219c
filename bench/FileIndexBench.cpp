// Indexing a one-hour 1080p recording through SP_CreateFileParser, as MP4 and
// as the same video stream in the maker's container, beside
// `ffprobe -show_packets` over the MP4 (the nearest outside indexer). Each
// run indexes the whole file with the frame bytes read (what the play engine
// asks for); the files stay in the page cache between runs.
//
// The files are made once in /tmp/talvo-bench-files: 20 s of 1080p H.264 at
// 25 fps (3 Mbit/s) with AAC sound, looped to one hour without re-encoding;
// the container file holds the MP4's video frames.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "bench/ContainerFrame.h"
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

void indexFile(benchmark::State& state, const std::string& path)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    // stdout carries the file objects' open notices: keep them out of the
    // report while the runs go.
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    close(null);
    long long frames = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        Done d;
        SP_HANDLE h = SP_CreateFileParser(path.c_str(), &Done::callback, &d);
        if (h == nullptr) {
            state.SkipWithError("file not indexed");
            break;
        }
        d.wait();
        SP_Destroy(h);
        frames = d.frames;
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_IndexMp4(benchmark::State& state)
{
    indexFile(state, mp4Path());
}

void BM_IndexContainer(benchmark::State& state)
{
    indexFile(state, containerPath());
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

BENCHMARK(BM_IndexMp4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexContainer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FfprobeShowPacketsMp4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
