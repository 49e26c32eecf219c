// The stream parser in stream mode over 1080p H.264 and H.265: in the
// maker's container, raw, as MPEG-PS (written here as devices send it) and as
// MPEG-TS (made by ffmpeg).
//
// Whole process against whole process (the targets of the parser): this
// program run again as a worker (`--parse FILE`: read the file, feed it in
// 64 KiB blocks through SP_ParseData, take every frame, end with
// SP_FlushBuffer) beside `ffmpeg -i FILE -map 0 -c copy -f null -` on the same
// file, the page cache warm, side by side in one run. Nothing is subtracted
// from either side: each pair states its input (length, pictures, bytes) and
// ffmpeg's start-up, timed on a one-picture file of the same kind, with its
// share of ffmpeg's time on the long file (the files are long enough that it
// stays under 10 %).
//
// In-process figures (BM_Parse*) give the parser's own rate over the one-minute
// clip, for network-sized blocks too.
//
// The streams are made once with ffmpeg's everyday settings (testsrc2 at
// 1080p, 25 fps, `-c:v libx264` or `-c:v libx265` at their default preset and
// quality): a one-minute clip in MPEG-TS, its pictures as a raw stream, both
// repeated (90 minutes of H.265, 150 of H.264; the transport stream through
// ffmpeg's concat demuxer, so that its times run on), and the program stream
// written from the raw pictures; in $TALVO_BENCH_PARSER_DIR, else
// /tmp/talvo-bench-parser-long (3 GB an H.265 file, 6.5 GB an H.264 one).
// BM_Pair runs the two whole processes in turn on each file and prints one
// line per kind: both wall times (median, minimum) and
// "ratio = ours / theirs (lower is better)", then the input and the start-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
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

constexpr int kClipSeconds = 60;
// The clip this many times over (minutes), so that ffmpeg's start-up (0.1
// to 0.6 s here, mostly loading its libraries) stays under 10 % of its time:
// at 10 minutes it is 15 to 50 %; ffmpeg goes through H.264 about twice as
// fast as through H.265. $TALVO_BENCH_PARSER_MINUTES sets another length
// for both codecs (files of their own; a start-up of 10 % or more is
// flagged on the pair's line).
int repeatsOf(const std::string& codec)
{
    const char* minutes = std::getenv("TALVO_BENCH_PARSER_MINUTES");
    const int asked = minutes != nullptr ? std::atoi(minutes) : 0;
    if (asked > 0) {
        return asked;
    }
    return codec == "hevc" ? 90 : 150;
}
constexpr int kPairRuns = 5;
constexpr size_t kBlock = 64 * 1024;

std::string workDir()
{
    const char* dir = std::getenv("TALVO_BENCH_PARSER_DIR");
    return dir != nullptr && *dir != 0 ? std::string(dir) : std::string("/tmp/talvo-bench-parser-long");
}

Bytes readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string s = ss.str();
    return Bytes(s.begin(), s.end());
}

uint64_t fileSize(const std::string& path)
{
    std::error_code error;
    const auto n = std::filesystem::file_size(path, error);
    return error ? 0 : static_cast<uint64_t>(n);
}

bool run(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

bool exists(const std::string& path)
{
    std::ifstream probe(path);
    return probe.good();
}

// The codecs: "h264" or "hevc" (the raw stream's extension and ffmpeg's
// format name).
std::string encoderOf(const std::string& codec)
{
    return codec == "hevc" ? "-c:v libx265 -x265-params log-level=error" : "-c:v libx264";
}

// The long files' names begin so.
std::string longName(const std::string& codec)
{
    return "1080p-" + std::to_string(repeatsOf(codec)) + "min";
}

std::string pathOf(const std::string& name)
{
    return workDir() + "/" + name;
}

// Makes the clip, the long raw and transport streams and their
// one-picture files of `codec` when missing.
void makeStreams(const std::string& codec)
{
    const std::string raw = pathOf(longName(codec) + "." + codec);
    if (exists(raw) && exists(pathOf(longName(codec) + "-" + codec + ".ts")) && exists(pathOf("one." + codec)) &&
        exists(pathOf("one-" + codec + ".ts"))) {
        return;
    }
    const std::string ff = "ffmpeg -nostdin -hide_banner -loglevel error -y ";
    run("mkdir -p " + workDir());
    const std::string clipTs = pathOf("clip-" + codec + ".ts");
    const std::string clip = pathOf("clip." + codec);
    if (!exists(clipTs) || !exists(clip)) {  // the clip is shared by the files of every length
        run(ff + "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t " + std::to_string(kClipSeconds) +
            " -pix_fmt yuv420p " + encoderOf(codec) + " -f mpegts " + clipTs);
        run(ff + "-i " + clipTs + " -c copy -f " + codec + " " + clip);
    }
    // The clip over and over: each repeat starts with its key picture and
    // parameter sets.
    std::string cat = "cat";
    std::string list;
    for (int i = 0; i < repeatsOf(codec); ++i) {
        cat += " " + clip;
        list += "file '" + clipTs + "'\n";
    }
    run(cat + " > " + raw);
    std::ofstream(pathOf("list-" + codec + ".txt")) << list;
    run(ff + "-f concat -safe 0 -i " + pathOf("list-" + codec + ".txt") + " -c copy -f mpegts " +
        pathOf(longName(codec) + "-" + codec + ".ts"));
    run(ff + "-i " + clipTs + " -frames:v 1 -c copy -f " + codec + " " + pathOf("one." + codec));
    run(ff + "-i " + clipTs + " -frames:v 1 -c copy -f mpegts " + pathOf("one-" + codec + ".ts"));
}

// The clip's pictures, the last one through the end of the stream.
struct Pictures {
    std::vector<SP_FRAME_INFO> info;
    std::vector<Bytes> bodies;
};

Pictures picturesOf(Bytes raw)
{
    Talvo::StreamParser::SetHeaderDiagnostics(false);
    SP_HANDLE h = SP_CreateStreamParser(0);
    SP_ParseData(h, raw.data(), static_cast<int>(raw.size()));
    Pictures p;
    SP_FRAME_INFO g;
    for (int pass = 0; pass < 2; ++pass) {
        while (SP_GetOneFrame(h, &g) == 0) {
            p.info.push_back(g);
            p.bodies.emplace_back(g.pFrameBody, g.pFrameBody + g.nFrameBodyLength);
        }
        SP_FlushBuffer(h);
    }
    SP_Destroy(h);
    return p;
}

// The one-minute clip of H.264 (the in-process benchmarks' stream).
const Bytes& rawStream()
{
    static const Bytes data = [] {
        makeStreams("h264");
        return readFile(pathOf("clip.h264"));
    }();
    return data;
}

// The raw pictures, each wrapped in a container frame.
const Bytes& containerStream()
{
    static const Bytes data = [] {
        const Pictures p = picturesOf(rawStream());
        Bytes out;
        uint32_t seq = 0;
        for (size_t k = 0; k < p.info.size(); ++k) {
            appendContainerFrame(out, ++seq, p.info[k].nSubType == 0, p.bodies[k].data(),
                                 static_cast<uint32_t>(p.bodies[k].size()));
        }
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
// front of key pictures, the picture in PES packets of up to 60,000 bytes;
// the pictures `repeats` times over (at most `maxPictures`), the times
// running on.
void writeProgramStream(std::ofstream& file, const Pictures& pictures, unsigned char streamType, int repeats,
                        size_t maxPictures)
{
    Bytes out;
    uint64_t pts = 90000;
    size_t count = 0;
    for (int r = 0; r < repeats; ++r) {
        for (size_t k = 0; k < pictures.info.size() && count++ < maxPictures; ++k) {
            const SP_FRAME_INFO& f = pictures.info[k];
            const Bytes& body = pictures.bodies[k];
            const uint64_t scr = pts - 3600;
            const Bytes pack = {0, 0, 1, 0xBA,
                                static_cast<unsigned char>(0x44 | ((scr >> 27) & 0x38) | ((scr >> 28) & 3)),
                                static_cast<unsigned char>(scr >> 20),
                                static_cast<unsigned char>(0x04 | ((scr >> 12) & 0xF8) | ((scr >> 13) & 3)),
                                static_cast<unsigned char>(scr >> 5),
                                static_cast<unsigned char>(0x04 | ((scr << 3) & 0xF8)), 0x01, 0x01, 0x89, 0xC3, 0xF8};
            out.insert(out.end(), pack.begin(), pack.end());
            if (f.nSubType == 0) {
                out.insert(out.end(),
                           {0, 0, 1, 0xBC, 0, 14, 0x80, 0x01, 0, 0, 0, 4, streamType, 0xE0, 0, 0, 0, 0, 0, 0});
            }
            const uint32_t length = static_cast<uint32_t>(body.size());
            for (uint32_t pos = 0; pos < length; pos += 60000) {
                const uint32_t n = std::min<uint32_t>(60000, length - pos);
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
                out.insert(out.end(), body.begin() + pos, body.begin() + pos + n);
            }
            pts += 3600;
            if (out.size() > (8u << 20)) {
                file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
                out.clear();
            }
        }
    }
    file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
}

// The long program stream of `codec` and its one-picture file, written
// from the clip's raw pictures when missing.
std::string programStreamOf(const std::string& codec)
{
    const std::string path = pathOf(longName(codec) + "-" + codec + ".mpg");
    const std::string one = pathOf("one-" + codec + ".mpg");
    if (!exists(path) || !exists(one)) {
        makeStreams(codec);
        const Pictures p = picturesOf(readFile(pathOf("clip." + codec)));
        const unsigned char type = codec == "hevc" ? 0x24 : 0x1B;
        {
            std::ofstream out(path, std::ios::binary);
            writeProgramStream(out, p, type, repeatsOf(codec), ~size_t{0});
        }
        std::ofstream out(one, std::ios::binary);
        writeProgramStream(out, p, type, 1, 1);
    }
    return path;
}

// The one-minute clip of H.264 as a program stream, for the in-process runs.
const Bytes& psStream()
{
    static const Bytes data = [] {
        const std::string path = pathOf("clip-h264.mpg");
        if (!exists(path)) {
            makeStreams("h264");
            std::ofstream out(path, std::ios::binary);
            writeProgramStream(out, picturesOf(rawStream()), 0x1B, 1, ~size_t{0});
        }
        return readFile(path);
    }();
    return data;
}

const Bytes& tsStream()
{
    static const Bytes data = [] {
        makeStreams("h264");
        return readFile(pathOf("clip-h264.ts"));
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

// The stream kinds of the pairs: "h264", "ts", "ps" (H.264), "hevc",
// "hevc-ts", "hevc-ps".
std::string codecOf(const std::string& kind)
{
    return kind.rfind("hevc", 0) == 0 ? "hevc" : "h264";
}

std::string containerOf(const std::string& kind)
{
    const size_t dash = kind.find('-');
    if (dash != std::string::npos) {
        return kind.substr(dash + 1);
    }
    return kind == "ts" || kind == "ps" ? kind : "raw";
}

// The long file of each stream kind, or its one-picture file; made when
// missing.
std::string fileOf(const std::string& kind, bool onePicture = false)
{
    const std::string codec = codecOf(kind);
    const std::string container = containerOf(kind);
    if (container == "ps") {
        programStreamOf(codec);
        return pathOf((onePicture ? "one-" : longName(codec) + "-") + codec + ".mpg");
    }
    makeStreams(codec);
    if (container == "ts") {
        return pathOf((onePicture ? "one-" : longName(codec) + "-") + codec + ".ts");
    }
    return pathOf((onePicture ? "one." : longName(codec) + ".") + codec);
}

// Runs `command` once per iteration; MB/s of the file's size.
double timeProcess(benchmark::State& state, const std::string& command, const std::string& file, std::string* out)
{
    const double size = static_cast<double>(fileSize(file));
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

std::string describe(const std::string& kind)
{
    const std::string codec = codecOf(kind) == "hevc" ? "H.265" : "H.264";
    const std::string container = containerOf(kind);
    return codec + (container == "raw" ? " raw" : container == "ts" ? " TS" : " PS");
}

// Both whole processes in turn on the file of `kind`; one line, then the
// input and ffmpeg's start-up on the one-picture file of the same kind.
void BM_Pair(benchmark::State& state, const std::string& kind)
{
    using namespace talvo::bench;
    const std::string file = fileOf(kind);
    const std::string one = fileOf(kind, true);
    run("cat " + quoted(file) + " > /dev/null");  // the page cache warm
    for (auto _ : state) {
        PairTimes t;
        std::string out;
        // Each round: ours, ffmpeg on the one-picture file (its start-up,
        // under the same load), ffmpeg on the long file.
        std::vector<double> startups;
        if (!alternate(
                kPairRuns,
                [&] {
                    const ProcessRun r = runProcess(workerCommand("--parse", file));
                    out = r.output;
                    startups.push_back(runProcess(ffmpegCopyCommand(one)).seconds);
                    return r.seconds;
                },
                [&] { return runProcess(ffmpegCopyCommand(file)).seconds; }, t)) {
            return state.SkipWithError("a side failed");
        }
        const Startup startup{medianOf(startups), minimumOf(startups)};
        printPair("Parse " + std::to_string(repeatsOf(codecOf(kind))) + " min 1080p " + describe(kind) + " file",
                  "SP_ParseData in 64 KiB blocks, whole process", "ffmpeg -map 0 -c copy -f null, whole process", t);
        const double theirs = medianOf(t.theirs);
        std::printf("  input: %d s of 1080p25 (%.0f pictures found), %.1f MB; nothing subtracted | %s\n",
                    kClipSeconds * repeatsOf(codecOf(kind)), valueOf(out, "frames"),
                    static_cast<double>(fileSize(file)) / 1e6,
                    startupText("ffmpeg", startup, theirs).c_str());
        std::fflush(stdout);
        state.counters["ratio_median"] = medianOf(t.ours) / theirs;
        state.counters["startup_share"] = theirs > 0 ? startup.median / theirs : -1.0;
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
BENCHMARK_CAPTURE(BM_Pair, hevc_ts, std::string("hevc-ts"))->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Pair, hevc_ps, std::string("hevc-ps"))->Iterations(1)->Unit(benchmark::kMillisecond);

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
