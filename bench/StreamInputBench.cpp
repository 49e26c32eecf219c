// The play engine's stream input (parse, copy into the frame pool, hand-off
// from the frame thread to a sink that does nothing) over the 1080p fixture
// of the parser benchmarks, in MB/s of input, beside the bare parser
// (SP_ParseData plus SP_GetOneFrame) on the same blocks in the same run.
//
// What both sides do, per iteration, all of it timed in wall time:
// - both start a stream (the bare side creates a parser, the stream input
//   opens its stream, whose parser and frame thread start) and end it (the
//   parser destroyed, the stream closed);
// - both take the same 64 KiB blocks, each copied out of the fixture into
//   one block buffer first, as a network receiver hands them over;
// - both deliver the same frames (the count is checked equal: neither side
//   flushes the stream's end, so the last picture stays held on both);
// - the "and copy" side copies every frame once into a ring of the live
//   pool's size, the least the stream input must do;
// - the stream input alone hands each frame to its frame thread, which
//   calls the sink, and admits a block only while the buffered size is
//   under its 2 MiB live pool: the pusher waits by yielding, so no sleep
//   granularity is counted as work. The timing ends when the sink has been
//   handed the last frame.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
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
    long long delivered = expected;
    for (auto _ : state) {
        NullSink sink;
        source.OpenStream(&sink, kLivePool, 0);
        source.SetEnoughFrameFlag(1);
        for (size_t pos = 0; pos < stream.size(); pos += kBlock) {
            if (source.GetRemainDataSize() >= source.GetMaxBufferPoolSize()) ++waits;
            while (source.GetRemainDataSize() >= source.GetMaxBufferPoolSize()) std::this_thread::yield();
            const size_t n = std::min(kBlock, stream.size() - pos);
            std::memcpy(block.data(), stream.data() + pos, n);
            source.InputData(reinterpret_cast<char*>(block.data()), static_cast<int>(n));
        }
        while (sink.frames.load(std::memory_order_relaxed) < expected) {
            std::this_thread::yield();
        }
        source.ClearRemainData();
        source.CloseStream();
        delivered = sink.frames.load(std::memory_order_relaxed);
    }
    if (delivered != expected) state.SkipWithError("the stream input delivered another number of frames");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
    state.counters["frames"] = static_cast<double>(expected);
    // Blocks that found the pool full, per stream.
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
