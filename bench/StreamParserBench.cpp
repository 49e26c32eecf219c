// SP_ParseData plus SP_GetOneFrame over a 1080p H.264 stream, in the maker's
// container, as raw H.264, as MPEG-PS (written here as devices send it) and
// as MPEG-TS (made by ffmpeg), in MB/s of input, beside
// `ffmpeg -i file -c copy -f null -` over the same PS and TS files (its
// start-up, measured on a one-frame file, is subtracted).
//
// The stream is made once with ffmpeg (20 s of 1080p at 25 fps) in
// /tmp/talvo-bench-parser (bench/ParserFixture.h); the program stream is
// written from the raw pictures here. Blocks of 64 KiB are fed, as a network
// receiver hands them over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "bench/ParserFixture.h"
#include "media/streamparser/StreamParser.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;
using talvo::bench::containerStream;
using talvo::bench::kWorkDir;
using talvo::bench::rawStream;
using talvo::bench::readFile;
using talvo::bench::run;
using talvo::bench::tsStream;

constexpr size_t kBlock = 64 * 1024;

void putBE16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// A program stream as devices send it: one pack per picture, a stream map in
// front of key pictures, the picture in PES packets of up to 60,000 bytes.
Bytes writeProgramStream(size_t maxPictures)
{
    Bytes out;
    uint64_t pts = 90000;
    size_t count = 0;
    talvo::bench::forEachPicture([&](const SP_FRAME_INFO& f) {
        if (count++ >= maxPictures) {
            return false;
        }
        const uint64_t scr = pts - 3600;
        const Bytes pack = {0, 0, 1, 0xBA, static_cast<unsigned char>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 3)),
                            static_cast<unsigned char>(scr >> 20),
                            static_cast<unsigned char>(0x04 | ((scr >> 12) & 0xF8) | ((scr >> 13) & 3)),
                            static_cast<unsigned char>(scr >> 5), static_cast<unsigned char>(0x04 | ((scr << 3) & 0xF8)),
                            0x01, 0x01, 0x89, 0xC3, 0xF8};
        out.insert(out.end(), pack.begin(), pack.end());
        if (f.nSubType == 0) {
            out.insert(out.end(), {0, 0, 1, 0xBC, 0, 14, 0x80, 0x01, 0, 0, 0, 4, 0x1B, 0xE0, 0, 0, 0, 0, 0, 0});
        }
        for (uint32_t pos = 0; pos < f.nFrameBodyLength; pos += 60000) {
            const uint32_t n = std::min<uint32_t>(60000, f.nFrameBodyLength - pos);
            out.insert(out.end(), {0, 0, 1, 0xE0});
            putBE16(out, 3 + (pos == 0 ? 5 : 0) + n);
            out.push_back(0x80);
            out.push_back(pos == 0 ? 0x80 : 0);
            out.push_back(pos == 0 ? 5 : 0);
            if (pos == 0) {
                out.push_back(static_cast<unsigned char>(0x21 | ((pts >> 29) & 0x0E)));
                putBE16(out, static_cast<unsigned>(((pts >> 14) & 0xFFFE) | 1));
                putBE16(out, static_cast<unsigned>(((pts << 1) & 0xFFFE) | 1));
            }
            out.insert(out.end(), f.pFrameBody + pos, f.pFrameBody + pos + n);
        }
        pts += 3600;
        return true;
    });
    return out;
}

void writeFile(const std::string& path, const Bytes& data)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

const Bytes& psStream()
{
    static const Bytes data = [] {
        const Bytes ps = writeProgramStream(1u << 30);
        writeFile(std::string(kWorkDir) + "/1080p.mpg", ps);
        writeFile(std::string(kWorkDir) + "/one.mpg", writeProgramStream(1));
        return ps;
    }();
    return data;
}

void parseAll(benchmark::State& state, const Bytes& stream, int type, size_t blockSize = kBlock)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    long long frames = 0;
    for (auto _ : state) {
        SP_HANDLE h = type == 0 ? SP_CreateStreamParser(1048576) : SP_CreateStreamParserEx(type, 1048576);
        // The caller's buffer is reused for every block, as a receiver's is.
        std::vector<unsigned char> block(blockSize);
        for (size_t pos = 0; pos < stream.size(); pos += blockSize) {
            const size_t n = std::min(blockSize, stream.size() - pos);
            std::memcpy(block.data(), stream.data() + pos, n);
            SP_ParseData(h, block.data(), static_cast<int>(n));
            SP_FRAME_INFO f;
            while (SP_GetOneFrame(h, &f) == 0) {
                ++frames;
                benchmark::DoNotOptimize(f.pFrameBody);
            }
        }
        SP_Destroy(h);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(stream.size()));
    state.counters["frames"] = static_cast<double>(frames) / static_cast<double>(state.iterations());
}

void BM_ParseContainer(benchmark::State& state)
{
    parseAll(state, containerStream(), SP_STREAM_QXAV);
}

void BM_ParseRawH264(benchmark::State& state)
{
    parseAll(state, rawStream(), 0);
}

// Network-packet sized blocks: large frames wait over many calls.
void BM_ParseContainer1400(benchmark::State& state)
{
    parseAll(state, containerStream(), SP_STREAM_QXAV, 1400);
}

void BM_ParseRawH2641400(benchmark::State& state)
{
    parseAll(state, rawStream(), 0, 1400);
}

double seconds(const std::string& cmd)
{
    const auto t0 = Clock::now();
    run(cmd);
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// ffmpeg's copy rate over `file`, its start-up (measured on `one`) taken off.
void ffmpegCopy(benchmark::State& state, const std::string& file, const std::string& one)
{
    const double size = static_cast<double>(readFile(file).size());
    double total = 0;
    for (auto _ : state) {
        const double full = seconds("ffmpeg -hide_banner -loglevel error -i " + file + " -c copy -f null - ");
        const double start = seconds("ffmpeg -hide_banner -loglevel error -i " + one + " -c copy -f null - ");
        total += full - start;
        state.SetIterationTime(full - start);
    }
    state.counters["MB/s"] = size * static_cast<double>(state.iterations()) / total / 1e6;
}

void BM_FfmpegCopyTs(benchmark::State& state)
{
    (void)rawStream();
    ffmpegCopy(state, std::string(kWorkDir) + "/1080p.ts", std::string(kWorkDir) + "/one.ts");
}

void BM_ParsePS(benchmark::State& state)
{
    parseAll(state, psStream(), SP_STREAM_PS);
}

void BM_ParseTS(benchmark::State& state)
{
    parseAll(state, tsStream(), SP_STREAM_TS);
}

// Program streams arriving in network packets; transport streams in the
// usual seven-packet datagrams.
void BM_ParsePS1400(benchmark::State& state)
{
    parseAll(state, psStream(), SP_STREAM_PS, 1400);
}

void BM_ParseTS1316(benchmark::State& state)
{
    parseAll(state, tsStream(), SP_STREAM_TS, 1316);
}

void BM_FfmpegCopyPs(benchmark::State& state)
{
    (void)psStream();
    ffmpegCopy(state, std::string(kWorkDir) + "/1080p.mpg", std::string(kWorkDir) + "/one.mpg");
}

}  // namespace

BENCHMARK(BM_ParseContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRawH264)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseContainer1400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRawH2641400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegCopyTs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_ParsePS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePS1400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTS1316)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegCopyPs)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

BENCHMARK_MAIN();
