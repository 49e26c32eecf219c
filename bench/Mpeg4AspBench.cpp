// An MPEG-4 advanced-simple-profile file (quarter-sample motion, two
// B-VOPs between references) decoded as the play engine does it, as a whole
// process: this program run again as a worker (`--asp-decode FILE`: index the
// file with SP_CreateFileParser, read every video frame back with
// SP_GetFrameByIndex and decode it through the engine's video decoder front
// into pool frames, the held-back pictures drained at the end, no view)
// beside `ffmpeg -threads 1 -i FILE -f null -` on the same file, the runs
// alternating. Counters: the best time of each side and ours / ffmpeg's.
//
// The file is made once in /tmp/talvo-bench-files: thirty minutes of 352x288
// at 25 fps in MP4 by ffmpeg's mpeg4 encoder (-flags +qpel -bf 2).
//
// Run from the release preset: build/release/bench/bench_mpeg4_asp
#include <benchmark/benchmark.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"
#include "media/streamparser/StreamParser.h"
#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;

const std::string kDir = "/tmp/talvo-bench-files";
constexpr int kWidth = 352;
constexpr int kHeight = 288;
constexpr int kRounds = 3;

bool exists(const std::string& path)
{
    std::ifstream f(path);
    return f.good();
}

const std::string& clipPath()
{
    static const std::string path = [] {
        const std::string p = kDir + "/asp_30min.mp4";
        if (!exists(p)) {
            std::system(("mkdir -p " + kDir).c_str());
            const std::string cmd = "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=" +
                                    std::to_string(kWidth) + "x" + std::to_string(kHeight) +
                                    ":rate=25 -t 1800 -c:v mpeg4 -flags +qpel -bf 2 -g 250 -q:v 4 -threads 1 " +
                                    p + ".tmp.mp4 && mv " + p + ".tmp.mp4 " + p;
            if (std::system(cmd.c_str()) != 0) {
                return std::string();
            }
        }
        return p;
    }();
    return path;
}

struct Index {
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    std::vector<SP_INDEX_INFO> entries;
    std::vector<SP_FRAME_INFO> frames;
    static int callback(void*, SP_FRAME_INFO* frame, SP_INDEX_INFO* index, int, void* user)
    {
        auto* self = static_cast<Index*>(user);
        std::lock_guard<std::mutex> lock(self->m);
        if (frame == nullptr) {
            self->done = true;
            self->cv.notify_all();
            return 0;
        }
        if (frame->nType == SP_FRAME_TYPE_VIDEO) {
            self->entries.push_back(*index);
            self->frames.push_back(*frame);
        }
        return -1;  // no bytes kept while indexing
    }
};

DEC_REF_FRAME* freeFrame(CRefFramePool& pool)
{
    for (int i = 0; i <= kRefFrameMaxCount; ++i) {
        if (DEC_REF_FRAME* f = pool.GetRefFrame(nullptr)) {
            return f;
        }
    }
    return nullptr;
}

// The worker: prints pictures=N; 0, or 1 on failure.
int decodeWorker(const char* path)
{
    Index index;
    SP_HANDLE parser = SP_CreateFileParser(path, &Index::callback, &index);
    if (parser == nullptr) {
        return 1;
    }
    {
        std::unique_lock<std::mutex> lock(index.m);
        index.cv.wait(lock, [&] { return index.done; });
    }
    CRefFramePool pool;
    pool.Create(kPlayRefFrames);
    pool.Reset(kWidth, kHeight);
    CVideoDecode front;
    front.SetThreadNum(1);
    front.Reset(kWidth, kHeight);
    long pictures = 0;
    for (size_t i = 0; i < index.entries.size(); ++i) {
        SP_FRAME_INFO frame = index.frames[i];
        if (SP_GetFrameByIndex(parser, &index.entries[i], &frame) != 0) {
            continue;
        }
        DEC_REF_FRAME* ref = freeFrame(pool);
        if (ref == nullptr) {
            return 1;
        }
        DEC_INPUT_PARAM in{};
        in.pRefFrame = ref;
        in.pData = frame.pFrameBody;
        in.nLength = static_cast<int32_t>(frame.nFrameBodyLength);
        in.nMode1 = in.nMode2 = 1;
        in.nFlags = kDecodeNormalSpeed;
        DEC_OUTPUT_PARAM out{};
        DEC_EXT_INFO ext{};
        front.Decode(VIDEO_CODEC_MPEG4, &in, &out, &ext);
        pictures += out.nIsUseful != 0 ? 1 : 0;
    }
    for (;;) {
        DEC_OUTPUT_PARAM out{};
        if (front.GetFrame(&out) < 0) {
            break;
        }
        ++pictures;
    }
    front.Close();
    SP_Destroy(parser);
    std::printf("pictures=%ld\n", pictures);
    return 0;
}

void BM_Mpeg4AspFile(benchmark::State& state)
{
    const std::string& clip = clipPath();
    if (clip.empty()) {
        state.SkipWithError("cannot make the clip (ffmpeg with its mpeg4 encoder needed)");
        return;
    }
    const std::string ours = talvo::bench::workerCommand("--asp-decode", clip);
    const std::string theirs =
        "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " + talvo::bench::quoted(clip) + " -f null -";
    double bestOurs = 1e30;
    double bestTheirs = 1e30;
    double pictures = -1;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const auto a = talvo::bench::runProcess(ours);
            const auto b = talvo::bench::runProcess(theirs);
            if (a.seconds < 0 || b.seconds < 0) {
                state.SkipWithError("a run failed");
                return;
            }
            bestOurs = std::min(bestOurs, a.seconds);
            bestTheirs = std::min(bestTheirs, b.seconds);
            pictures = talvo::bench::valueOf(a.output, "pictures");
        }
    }
    // Nothing subtracted: ffmpeg's start-up on the clip's first picture is
    // stated beside its time, with its share of it.
    const std::string one = kDir + "/asp_one_picture.mp4";
    if (!exists(one)) {
        std::system(("ffmpeg -nostdin -hide_banner -loglevel error -y -i " + talvo::bench::quoted(clip) +
                     " -frames:v 1 -c copy " + talvo::bench::quoted(one)).c_str());
    }
    const auto startup = talvo::bench::startupOf(
        "ffmpeg -nostdin -hide_banner -loglevel error -threads 1 -i " + talvo::bench::quoted(one) + " -f null -",
        kRounds);
    state.counters["ours_s"] = bestOurs;
    state.counters["ffmpeg_s"] = bestTheirs;
    state.counters["ours_per_ffmpeg"] = bestOurs / bestTheirs;
    state.counters["pictures"] = pictures;
    state.counters["minutes_in"] = 30;
    state.counters["ffmpeg_startup_s"] = startup.median;
    state.counters["startup_share"] = bestTheirs > 0 ? startup.median / bestTheirs : -1;
    // The engine decodes advanced-simple MPEG-4 on one thread, as ffmpeg
    // is told to here.
    state.counters["threads_ours"] = 1;
    state.counters["threads_ffmpeg"] = 1;
}

BENCHMARK(BM_Mpeg4AspFile)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--asp-decode") == 0) {
        return decodeWorker(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
