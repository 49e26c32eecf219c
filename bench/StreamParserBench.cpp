// The stream parser in stream mode over 1080p H.264 in the maker's
// container, as raw H.264 and H.265, as MPEG-PS (written here as devices send
// it) and as MPEG-TS (made by ffmpeg).
//
// Whole process against whole process (the targets of the parser): this
// program run again as a worker (`--parse FILE`: read the file, feed it in
// 64 KiB blocks through SP_ParseData, take every frame, end with
// SP_FlushBuffer) beside `ffmpeg -i FILE -map 0 -c copy -f null -` on the same
// file, the page cache warm, side by side in one run; each reports MB/s of
// input and the parser's rate over ffmpeg's.
//
// In-process figures (BM_Parse*) give the parser's own rate for network-sized
// blocks too.
//
// The streams are made once with ffmpeg (20 s of 1080p at 25 fps, repeated
// to 3 minutes so that ffmpeg's start-up stays a few per cent of its time)
// in /tmp/talvo-bench-parser; the container version is written from the raw
// pictures by a small writer here. BM_Pair runs the two whole processes in
// turn on each file and prints one line per kind: both wall times (median,
// minimum) and "ratio = ours / theirs (lower is better)".
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "media/streamparser/HeaderDiagnostics.h"
#include "bench/ContainerFrame.h"
#include "bench/PairRatio.h"
#include "bench/ProcessRun.h"
#include "media/streamparser/StreamParser.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<unsigned char>;
using talvo::bench::appendContainerFrame;

const char* const kWorkDir = "/tmp/talvo-bench-parser-3min";
constexpr int kRepeats = 9;   // the 20 s clip this many times over
constexpr int kPairRuns = 5;
constexpr size_t kBlock = 64 * 1024;

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return Bytes(s.begin(), s.end());
}

bool run(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

std::string rawPath()
{
    return std::string(kWorkDir) + "/1080p.h264";
}

const Bytes& rawStream()
{
    static const Bytes data = [] {
        const std::string path = rawPath();
        std::ifstream probe(path);
        if (!probe.good()) {
            run(std::string("mkdir -p ") + kWorkDir);
            const std::string clip = std::string(kWorkDir) + "/clip.h264";
            run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 20 "
                "-pix_fmt yuv420p -c:v libx264 -preset ultrafast -b:v 8M -g 50 -f h264 " + clip);
            // The clip over and over: each repeat starts with its key picture and parameter sets.
            std::string cat = "cat";
            for (int i = 0; i < kRepeats; ++i) cat += " " + clip;
            run(cat + " > " + path);
            run("ffmpeg -hide_banner -loglevel error -y -r 25 -f h264 -i " + path + " -c copy -f mpegts " + kWorkDir +
                "/1080p.ts");
            run("ffmpeg -hide_banner -loglevel error -y -i " + path + " -frames:v 1 -c copy -f mpegts " + kWorkDir +
                "/one.ts");
        }
        return readFile(path);
    }();
    return data;
}

// The raw pictures, each wrapped in a container frame.
const Bytes& containerStream()
{
    static const Bytes data = [] {
        Talvo::StreamParser::SetHeaderDiagnostics(false);
        Bytes raw = rawStream();
        SP_HANDLE h = SP_CreateStreamParser(0);
        Bytes out;
        SP_FRAME_INFO f;
        uint32_t seq = 0;
        SP_ParseData(h, raw.data(), static_cast<int>(raw.size()));
        while (SP_GetOneFrame(h, &f) == 0) {
            appendContainerFrame(out, ++seq, f.nSubType == 0, f.pFrameBody, f.nFrameBodyLength);
        }
        SP_FlushBuffer(h);  // the last picture
        while (SP_GetOneFrame(h, &f) == 0) {
            appendContainerFrame(out, ++seq, f.nSubType == 0, f.pFrameBody, f.nFrameBodyLength);
        }
        SP_Destroy(h);
        return out;
    }();
    return data;
}

void putBE16(Bytes& b, unsigned v)
{
    b.push_back(static_cast<unsigned char>(v >> 8));
    b.push_back(static_cast<unsigned char>(v));
}

// A program stream as devices send it: one pack per picture, a stream map in
// front of key pictures, the picture in PES packets of up to 60,000 bytes.
Bytes writeProgramStream(size_t maxPictures)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    Bytes raw = rawStream();
    SP_HANDLE h = SP_CreateStreamParser(0);
    SP_ParseData(h, raw.data(), static_cast<int>(raw.size()));
    // Every picture, the last one through the end of the stream.
    std::vector<SP_FRAME_INFO> pictures;
    std::vector<Bytes> bodies;
    SP_FRAME_INFO g;
    while (SP_GetOneFrame(h, &g) == 0) {
        pictures.push_back(g);
        bodies.emplace_back(g.pFrameBody, g.pFrameBody + g.nFrameBodyLength);
    }
    SP_FlushBuffer(h);
    while (SP_GetOneFrame(h, &g) == 0) {
        pictures.push_back(g);
        bodies.emplace_back(g.pFrameBody, g.pFrameBody + g.nFrameBodyLength);
    }
    Bytes out;
    SP_FRAME_INFO f;
    uint64_t pts = 90000;
    size_t count = 0;
    for (size_t k = 0; k < pictures.size() && count++ < maxPictures; ++k) {
        f = pictures[k];
        f.pFrameBody = bodies[k].data();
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
    }
    SP_Destroy(h);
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

const Bytes& tsStream()
{
    static const Bytes data = [] {
        (void)rawStream();
        return readFile(std::string(kWorkDir) + "/1080p.ts");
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

std::string hevcPath()
{
    const std::string path = std::string(kWorkDir) + "/1080p.hevc";
    std::ifstream probe(path);
    if (!probe.good()) {
        run(std::string("mkdir -p ") + kWorkDir);
        const std::string clip = std::string(kWorkDir) + "/clip.hevc";
        run("ffmpeg -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 20 "
            "-pix_fmt yuv420p -c:v libx265 -preset ultrafast -x265-params log-level=error:keyint=50 -b:v 8M "
            "-f hevc " + clip);
        std::string cat = "cat";
        for (int i = 0; i < kRepeats; ++i) cat += " " + clip;
        run(cat + " > " + path);
    }
    return path;
}

// The file of each stream kind, made when missing.
std::string fileOf(const std::string& kind)
{
    if (kind == "h264") {
        (void)rawStream();
        return rawPath();
    }
    if (kind == "ts") {
        (void)rawStream();
        return std::string(kWorkDir) + "/1080p.ts";
    }
    if (kind == "ps") {
        (void)psStream();
        return std::string(kWorkDir) + "/1080p.mpg";
    }
    if (kind == "hevc") {
        return hevcPath();
    }
    return {};
}

// Runs `command` once per iteration; MB/s of the file's size.
double timeProcess(benchmark::State& state, const std::string& command, const std::string& file, std::string* out)
{
    const double size = static_cast<double>(readFile(file).size());
    double total = 0;
    for (auto _ : state) {
        const auto r = talvo::bench::runProcess(command);
        if (r.seconds < 0) {
            state.SkipWithError(("failed: " + command).c_str());
            return 0;
        }
        total += r.seconds;
        state.SetIterationTime(r.seconds);
        if (out != nullptr) {
            *out = r.output;
        }
    }
    const double rate = size * static_cast<double>(state.iterations()) / total / 1e6;
    state.counters["MB/s"] = rate;
    return rate;
}

// The last rates of ffmpeg by stream kind, for the ratio of the parser's.
std::map<std::string, double>& ffmpegRates()
{
    static std::map<std::string, double> rates;
    return rates;
}

void BM_FfmpegProcess(benchmark::State& state, const std::string& kind)
{
    const std::string file = fileOf(kind);
    ffmpegRates()[kind] = timeProcess(state, talvo::bench::ffmpegCopyCommand(file), file, nullptr);
}

void BM_ParserProcess(benchmark::State& state, const std::string& kind)
{
    const std::string file = fileOf(kind);
    std::string out;
    const double rate = timeProcess(state, talvo::bench::workerCommand("--parse", file), file, &out);
    state.counters["frames"] = talvo::bench::valueOf(out, "frames");
    const auto it = ffmpegRates().find(kind);
    if (it != ffmpegRates().end() && it->second > 0) {
        state.counters["x_ffmpeg"] = rate / it->second;
    }
}

// Both whole processes in turn on the file of `kind`; one line.
void BM_Pair(benchmark::State& state, const std::string& kind)
{
    using namespace talvo::bench;
    const std::string file = fileOf(kind);
    for (auto _ : state) {
        PairTimes t;
        if (!alternate(
                kPairRuns, [&] { return runProcess(workerCommand("--parse", file)).seconds; },
                [&] { return runProcess(ffmpegCopyCommand(file)).seconds; }, t)) {
            return state.SkipWithError("a side failed");
        }
        printPair("Parse 3 min 1080p " + kind + " file", "SP_ParseData in 64 KiB blocks, whole process",
                  "ffmpeg -map 0 -c copy -f null, whole process", t);
        state.counters["ratio_median"] = medianOf(t.ours) / medianOf(t.theirs);
    }
}

// The worker: the file through a stream parser in 64 KiB blocks.
int parseWorker(const char* path)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) {
        return 1;
    }
    SP_HANDLE h = SP_CreateStreamParser(1048576);
    std::vector<unsigned char> block(kBlock);
    long long frames = 0;
    SP_FRAME_INFO frame;
    size_t n;
    while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) {
        SP_ParseData(h, block.data(), static_cast<int>(n));
        while (SP_GetOneFrame(h, &frame) == 0) {
            ++frames;
            benchmark::DoNotOptimize(frame.pFrameBody);
        }
    }
    SP_FlushBuffer(h);
    while (SP_GetOneFrame(h, &frame) == 0) {
        ++frames;
    }
    SP_Destroy(h);
    std::fclose(f);
    std::printf("frames=%lld\n", frames);
    return 0;
}

}  // namespace

BENCHMARK(BM_ParseContainer)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRawH264)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseContainer1400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseRawH2641400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTS)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParsePS1400)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseTS1316)->Unit(benchmark::kMillisecond);
// Each ffmpeg run just before the parser's run on the same file.
BENCHMARK_CAPTURE(BM_FfmpegProcess, h264, std::string("h264"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ParserProcess, h264, std::string("h264"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegProcess, ts, std::string("ts"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ParserProcess, ts, std::string("ts"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegProcess, ps, std::string("ps"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ParserProcess, ps, std::string("ps"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_FfmpegProcess, hevc, std::string("hevc"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_ParserProcess, hevc, std::string("hevc"))->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK_CAPTURE(BM_Pair, h264, std::string("h264"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pair, ts, std::string("ts"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pair, ps, std::string("ps"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pair, hevc, std::string("hevc"))->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    if (argc == 3 && std::string(argv[1]) == "--parse") {
        return parseWorker(argv[2]);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
