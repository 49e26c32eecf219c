// The play engine's stream input (parse, copy into the frame pool, hand-off
// from the frame thread to a sink that does nothing) over the 1080p fixture
// of the parser benchmarks, in MB/s of input, beside the bare parser
// (SP_ParseData plus SP_GetOneFrame) on the same blocks in the same run.
//
// Blocks of 64 KiB are pushed as a network receiver hands them over, with
// the play graph's admission: a push waits while the buffered size is at the
// 2 MiB pool of a live port. The timing of an iteration ends when the sink
// has been handed the last frame. The bare parse plus one copy of every frame
// (what the stream input must do at the least) runs beside them.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "bench/ParserFixture.h"
#include "media/streamparser/StreamParser.h"
#include "play/core/NetStreamSource.h"

namespace {

using talvo::bench::Bytes;
using namespace Talvo::Play;

constexpr size_t kBlock = 64 * 1024;
constexpr unsigned kLivePool = 2 * 1024 * 1024;

class NullSink : public INetFrame {
public:
    int onNetFrame(__SF_PLAY_DIRECTION, __SF_FRAME_INFO* frame) override
    {
        benchmark::DoNotOptimize(frame->pContent);
        frames.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    int onNetData(unsigned char*, unsigned int, int) override { return 0; }
    std::atomic<long long> frames{0};
};

long long bareParse(const Bytes& stream, std::vector<unsigned char>& block)
{
    long long frames = 0;
    SP_HANDLE h = SP_CreateStreamParser(kSFParserOptionDefault);
    for (size_t pos = 0; pos < stream.size(); pos += kBlock) {
        const size_t n = std::min(kBlock, stream.size() - pos);
        std::memcpy(block.data(), stream.data() + pos, n);
        SP_ParseData(h, block.data(), static_cast<int>(n));
        SP_FRAME_INFO f;
        while (SP_GetOneFrame(h, &f) == 0) {
            benchmark::DoNotOptimize(f.pFrameBody);
            ++frames;
        }
    }
    SP_Destroy(h);
    return frames;
}

void bare(benchmark::State& state, const Bytes& stream, bool copy)
{
    std::vector<unsigned char> block(kBlock);
    // Where the copying loop puts each frame, one after the other, as a pool
    // ring of the live size would.
    std::vector<unsigned char> ring(kLivePool);
    long long frames = 0;
    for (auto _ : state) {
        if (!copy) {
            frames = bareParse(stream, block);
            continue;
        }
        frames = 0;
        size_t at = 0;
        SP_HANDLE h = SP_CreateStreamParser(kSFParserOptionDefault);
        for (size_t pos = 0; pos < stream.size(); pos += kBlock) {
            const size_t n = std::min(kBlock, stream.size() - pos);
            std::memcpy(block.data(), stream.data() + pos, n);
            SP_ParseData(h, block.data(), static_cast<int>(n));
            SP_FRAME_INFO f;
            while (SP_GetOneFrame(h, &f) == 0) {
                // What the stream input copies: a transport stream's
                // payload, otherwise the whole frame.
                const bool ts = f.nStreamType == SP_STREAM_TS;
                const unsigned char* from = ts ? f.pFrameBody : f.pHeader;
                size_t length = ts ? f.nFrameBodyLength : f.nLength;
                length = length <= ring.size() ? length : 0;
                at = at + length > ring.size() ? 0 : at;
                std::memcpy(ring.data() + at, from, length);
                at += length;
                ++frames;
            }
        }
        SP_Destroy(h);
        benchmark::DoNotOptimize(ring.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["frames"] = static_cast<double>(frames);
}

void streamInput(benchmark::State& state, const Bytes& stream)
{
    std::vector<unsigned char> block(kBlock);
    const long long expected = bareParse(stream, block);
    long long waits = 0;
    // One source for the whole run, as a port keeps its source for a stream:
    // its pool rings are made once.
    CNetStreamSource source;
    for (auto _ : state) {
        NullSink sink;
        source.OpenStream(&sink, kLivePool, 0);
        source.SetEnoughFrameFlag(1);
        for (size_t pos = 0; pos < stream.size(); pos += kBlock) {
            while (source.GetRemainDataSize() >= source.GetMaxBufferPoolSize()) {
                ++waits;
                std::this_thread::sleep_for(std::chrono::microseconds(20));
            }
            const size_t n = std::min(kBlock, stream.size() - pos);
            std::memcpy(block.data(), stream.data() + pos, n);
            source.InputData(reinterpret_cast<char*>(block.data()), static_cast<int>(n));
        }
        while (sink.frames.load(std::memory_order_relaxed) < expected) {
            std::this_thread::yield();
        }
        state.PauseTiming();
        source.ClearRemainData();
        source.CloseStream();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["frames"] = static_cast<double>(expected);
    state.counters["admission_waits"] = static_cast<double>(waits) / static_cast<double>(state.iterations());
}

void BM_BareParseContainer(benchmark::State& state)
{
    bare(state, talvo::bench::containerStream(), false);
}

// The floor of the stream input's own work: the bare parse plus one copy of
// every frame.
void BM_BareParseAndCopyContainer(benchmark::State& state)
{
    bare(state, talvo::bench::containerStream(), true);
}

void BM_StreamInputContainer(benchmark::State& state)
{
    streamInput(state, talvo::bench::containerStream());
}

void BM_BareParseTS(benchmark::State& state)
{
    bare(state, talvo::bench::tsStream(), false);
}

void BM_BareParseAndCopyTS(benchmark::State& state)
{
    bare(state, talvo::bench::tsStream(), true);
}

void BM_StreamInputTS(benchmark::State& state)
{
    streamInput(state, talvo::bench::tsStream());
}

}  // namespace

BENCHMARK(BM_BareParseContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareParseAndCopyContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamInputContainer)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareParseTS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareParseAndCopyTS)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StreamInputTS)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
