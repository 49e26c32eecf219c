// Pacing of 64 play ports at 25 fps: each port's play method on the shared
// render timer, fed by its own decoding thread with pictures of its
// reference frame pool (176x144), beside one thread per port sleeping with
// clock_nanosleep to each absolute deadline, in the same run. For every shown
// picture the offset from the ideal schedule (the port's first picture after
// a warm-up of 2 s plus whole 40 ms frames) is taken: p50, p99 and max of
// |offset|, and the drift (the largest |offset| of a port's last picture),
// with the pictures handed on as skipped (a late timer catching up) and the
// timer calls that found no picture queued (a late decoding thread). A run
// lasts TALVO_BENCH_SECONDS (600 by default: ten minutes).
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "play/core/PlayCore.h"
#include "play/media/PlayMedia.h"

namespace {

using namespace Talvo::Play;

constexpr int kPorts = 64;
constexpr int kFrameUs = 40000;  // 25 fps
constexpr int kWidth = 176;
constexpr int kHeight = 144;
// The first seconds (64 threads starting, the pools allocating their frames)
// are not measured.
constexpr uint64_t kWarmUpUs = 2000000;

int runSeconds()
{
    const char* s = std::getenv("TALVO_BENCH_SECONDS");
    const int v = s != nullptr ? std::atoi(s) : 600;
    return v > 0 ? v : 600;
}

uint64_t nowUs()
{
    return CSFSystem::GetNalSecTickCount();
}

// Offsets of one port's pictures from its ideal schedule; one writer.
struct Schedule {
    uint64_t from = 0;  // pictures before this are the warm-up
    uint64_t first = 0;
    int64_t last = 0;
    std::vector<uint32_t> offsets;  // |offset|, microseconds

    void record(uint64_t now, uint64_t frame)
    {
        if (now < from) {
            return;
        }
        if (offsets.empty()) {
            first = now - frame * kFrameUs;
        }
        last = static_cast<int64_t>(now) - static_cast<int64_t>(first + frame * kFrameUs);
        offsets.push_back(static_cast<uint32_t>(last < 0 ? -last : last));
    }
};

// A play method that counts the timer calls that found no picture queued
// after the first was shown: each one delays the rest of the port's pictures
// (the decoding thread was late), which the drift then shows.
class CountingPlayMethod : public CPlayMethod {
public:
    using CPlayMethod::CPlayMethod;
    int OnTime(int catchUp, int* nextInterval) override
    {
        if (shown.load(std::memory_order_relaxed) && GetQueuedVideoCount() == 0) {
            underruns.fetch_add(1, std::memory_order_relaxed);
        }
        return CPlayMethod::OnTime(catchUp, nextInterval);
    }
    std::atomic<bool> shown{false};
    std::atomic<int> underruns{0};
};

class Port : public IPlayMethod {
public:
    explicit Port(int number) : method(number) {}

    int OnPlayVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO* frame, int skip) override
    {
        if (picture != nullptr && skip == 0) {
            schedule.record(nowUs(), frame->nFrameSeq);
            method.shown.store(!schedule.offsets.empty(), std::memory_order_relaxed);
        } else {
            skipped.fetch_add(1, std::memory_order_relaxed);
        }
        return 1;
    }
    int OnPlayLastVideo(DEC_OUTPUT_PARAM*, __SF_FRAME_INFO*, int) override { return 1; }
    int OnPlayAudio(__SF_AUDIO_DECODE*, __SF_FRAME_INFO*, int) override { return 1; }
    int OnPlayFinished(__SF_PLAY_DIRECTION) override { return 1; }

    // The decoding thread: every free reference frame becomes the next
    // picture, until the play method is emptied.
    void decode(const std::atomic<bool>& stop)
    {
        method.ResetRefResolution(kWidth, kHeight);
        for (uint32_t seq = 0; !stop.load(std::memory_order_relaxed); ++seq) {
            DEC_REF_FRAME* f = method.GetRefFrame(nullptr);
            if (f == nullptr) {
                return;
            }
            DEC_OUTPUT_PARAM p{f->pY, f->pU, f->pV, f->nYStride, f->nUStride, f->nVStride, kWidth, kWidth / 2,
                               kWidth / 2, kHeight, kHeight / 2, kHeight / 2, 1, f->nIndex};
            __SF_AVINDEX_INFO index{};
            index.frame.nSize = kSFFrameInfoSize;
            index.frame.nFrameType = SF_FRAME_TYPE_VIDEO;
            index.frame.nFrameSubType = seq % 25 == 0 ? SF_FRAME_SUB_TYPE_I : SF_FRAME_SUB_TYPE_P;
            index.frame.nFrameSeq = seq;
            method.AddVideoFrame(SF_PLAY_FORWARD, &p, &index, kFrameUs, 0);
        }
    }

    CountingPlayMethod method;
    Schedule schedule;
    std::atomic<int> skipped{0};
};

void report(benchmark::State& state, const std::vector<Schedule>& schedules, int skipped, int underruns)
{
    std::vector<uint32_t> all;
    int64_t drift = 0;
    for (const Schedule& s : schedules) {
        all.insert(all.end(), s.offsets.begin(), s.offsets.end());
        drift = std::max<int64_t>(drift, s.last < 0 ? -s.last : s.last);
    }
    std::sort(all.begin(), all.end());
    auto at = [&all](double q) {
        return all.empty() ? 0.0 : all[static_cast<size_t>(q * static_cast<double>(all.size() - 1))] / 1000.0;
    };
    state.counters["off_p50_ms"] = at(0.5);
    state.counters["off_p99_ms"] = at(0.99);
    state.counters["off_max_ms"] = at(1.0);
    state.counters["drift_ms"] = static_cast<double>(drift) / 1000.0;
    state.counters["shown"] = static_cast<double>(all.size());
    state.counters["skipped"] = skipped;
    state.counters["underruns"] = underruns;
}

void BM_PlayMethodPacing(benchmark::State& state)
{
    std::vector<Schedule> schedules;
    int skipped = 0;
    int underruns = 0;
    for (auto _ : state) {
        std::vector<std::unique_ptr<Port>> ports;
        for (int i = 0; i < kPorts; ++i) {
            ports.push_back(std::make_unique<Port>(i));
        }
        std::atomic<bool> stop{false};
        std::vector<std::thread> decoders;
        const uint64_t from = nowUs() + kWarmUpUs;
        for (auto& p : ports) {
            p->schedule.from = from;
            p->method.Start(p.get(), 0);
            p->method.SetStreamOpenMode(2);  // a file: paced by the frames' durations
            decoders.emplace_back([&p, &stop] { p->decode(stop); });
        }
        std::this_thread::sleep_for(std::chrono::seconds(runSeconds()));
        stop = true;
        for (auto& p : ports) {
            p->method.Clear();  // ends a wait for a frame
        }
        for (auto& t : decoders) {
            t.join();
        }
        for (auto& p : ports) {
            p->method.Stop();
            schedules.push_back(std::move(p->schedule));
            skipped += p->skipped.load();
            underruns += p->method.underruns.load();
        }
    }
    report(state, schedules, skipped, underruns);
}

void BM_ThreadPerPortNanosleep(benchmark::State& state)
{
    std::vector<Schedule> schedules(kPorts);
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<std::thread> threads;
        const uint64_t from = nowUs() + kWarmUpUs;
        for (Schedule& s : schedules) {
            s.from = from;
            threads.emplace_back([&stop, &s] {
                timespec next;
                clock_gettime(CLOCK_MONOTONIC, &next);
                for (uint64_t frame = 0; !stop.load(std::memory_order_relaxed); ++frame) {
                    s.record(nowUs(), frame);
                    next.tv_nsec += kFrameUs * 1000L;
                    if (next.tv_nsec >= 1000000000L) {
                        next.tv_nsec -= 1000000000L;
                        ++next.tv_sec;
                    }
                    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::seconds(runSeconds()));
        stop = true;
        for (auto& t : threads) {
            t.join();
        }
    }
    report(state, schedules, 0, 0);
}

}  // namespace

BENCHMARK(BM_PlayMethodPacing)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_ThreadPerPortNanosleep)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

BENCHMARK_MAIN();
