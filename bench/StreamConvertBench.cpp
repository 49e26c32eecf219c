// Stream converter beside ffmpeg on the same content, whole process against
// whole process on the same files, the two sides in turn:
//   Export: 90 minutes of 1080p H.264 at 4 Mbit/s with 8 kHz G.711 A-law
//     audio, from the DAV container to MP4 with AAC (this program again as a
//     worker running FileToFile, as the export front runs it), beside
//     `ffmpeg -i in.mkv -c:v copy -c:a aac -b:a 16k out.mp4` (the bit rate
//     ours gives 8 kHz audio).
//   TransportStream: the same video (no audio) from the DAV container to a
//     transport stream file (a worker running StreamToStream and writing
//     what it gets), beside `ffmpeg -i in.mkv -map 0:v -c copy -f mpegts`.
// Before each run the side's old output is removed and the written files go
// to the disk (untimed), so that neither side waits for freeing its old file
// or for the writeback of the other's output.
// Each prints one line: both wall times (median, minimum) and
// "ratio = ours / theirs (lower is better)"; the export also prints our
// worker's CPU time against its wall time. Content is made once in $TMPDIR
// (ffmpeg with libx264: one minute, looped 90 times); run from the release
// preset: build/release/bench/bench_stream_convert
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>

#include "bench/PairRatio.h"
#include "bench/ProcessRun.h"
#include "media/streamconvertor/StreamConvertor.h"
#include "media/streampackage/StreamPackage.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 60;   // of the clip ffmpeg encodes
// The content is the clip this many times over: 90 minutes, so that
// ffmpeg's start-up (0.3 to 0.6 s here) stays under 10 % of its time (at 10
// minutes it is 30 to 40 %).
constexpr int kLoops = 90;
constexpr int kPairRuns = 5;
constexpr int kFps = 25;
constexpr int kAudioRate = 8000;
constexpr size_t kPutBlock = 65536;

std::string tmpDir()
{
    const char* t = std::getenv("TMPDIR");
    return std::string(t != nullptr ? t : "/tmp") + "/talvo-scbench-" + std::to_string(::getuid());
}

bool run(const std::string& cmd)
{
    return std::system(cmd.c_str()) == 0;
}

std::string capture(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

Bytes readAll(const std::string& path)
{
    std::ifstream f(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

bool exists(const std::string& path)
{
    return ::access(path.c_str(), R_OK) == 0;
}

void appendOut(SGOutputData* out, void* user)
{
    auto* b = static_cast<Bytes*>(user);
    b->insert(b->end(), out->data, out->data + out->length);
}

// The elementary stream's pictures as DAV frames, each followed by 40 ms of
// A-law audio when `alaw` is not empty.
bool writeDav(const std::string& es, const Bytes& alaw, const std::string& path, int loops)
{
    const Bytes all = readAll(es);
    std::istringstream in(capture("ffprobe -v error -show_entries packet=pos,flags -of csv=p=0 '" + es + "'"));
    std::vector<std::pair<long long, bool>> marks;
    std::string line;
    while (std::getline(in, line)) {
        const auto comma = line.find(',');
        if (comma == std::string::npos || line.compare(0, comma, "N/A") == 0) continue;
        marks.emplace_back(std::stoll(line.substr(0, comma)), line.size() > comma + 1 && line[comma + 1] == 'K');
    }
    if (marks.empty()) return false;
    Bytes out;
    SGCreateParam param{};
    param.size = sizeof param;
    param.user = &out;
    param.output = appendOut;
    SG_HANDLE h = SG_CreateHandle(SG_PACKET_DAV, &param);
    SG_CreateHeader(h);
    const size_t audioBytes = kAudioRate / kFps;
    size_t audioPos = 0;
    const size_t pictures = marks.size() * static_cast<size_t>(loops);
    for (size_t picture = 0; picture < pictures; ++picture) {
        const size_t i = picture % marks.size();
        const size_t from = static_cast<size_t>(marks[i].first);
        const size_t to = i + 1 < marks.size() ? static_cast<size_t>(marks[i + 1].first) : all.size();
        SGFrameInfo v{};
        v.size = sizeof v;
        v.data = const_cast<uint8_t*>(all.data() + from);
        v.length = static_cast<uint32_t>(to - from);
        v.frame_type = SG_FRAME_VIDEO;
        v.sub_type = marks[i].second ? 0 : 1;
        v.encode_type = SG_ENC_H264_EX;
        v.timestamp = static_cast<uint32_t>(picture * 1000 / kFps);
        v.width = 1920;
        v.height = 1080;
        v.frame_rate = kFps;
        v.scan_mode = 2;
        SG_InputFrame(h, &v);
        if (!alaw.empty() && audioPos + audioBytes <= alaw.size()) {
            SGFrameInfo a{};
            a.size = sizeof a;
            a.data = const_cast<uint8_t*>(alaw.data() + audioPos);
            a.length = static_cast<uint32_t>(audioBytes);
            a.frame_type = SG_FRAME_AUDIO;
            a.encode_type = SG_ENC_G711A;
            a.timestamp = v.timestamp;
            a.sample_rate = kAudioRate;
            a.bits_per_sample = 16;
            a.channels = 1;
            SG_InputFrame(h, &a);
            audioPos += audioBytes;
        }
    }
    SG_CreateTailer(h);
    SG_DestroyHandle(h);
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

struct Content {
    std::string es;        // raw H.264
    std::string mkv;       // H.264 + A-law, for ffmpeg
    std::string dav;       // H.264 + A-law in the DAV container
    std::string davVideo;  // H.264 only in the DAV container
    bool ok = false;
};

const Content& content()
{
    static Content c = [] {
        Content k;
        const std::string dir = tmpDir();
        run("mkdir -p '" + dir + "'");
        k.es = dir + "/clip1080.h264";
        const std::string minutes = std::to_string(kSeconds * kLoops / 60) + "min";
        const std::string alaw = dir + "/tone8k-" + minutes + ".alaw";
        k.mkv = dir + "/in-" + minutes + ".mkv";
        k.dav = dir + "/in-" + minutes + ".dav";
        k.davVideo = dir + "/in-" + minutes + "-video.dav";
        const std::string q = "ffmpeg -hide_banner -loglevel error -nostdin -y ";
        const std::string clip = dir + "/clip.mkv";
        if (!exists(alaw) && !run(q + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                                  std::to_string(kSeconds * kLoops + 1) + " -c:a pcm_alaw -f alaw '" + alaw + "'")) {
            return k;
        }
        // One minute of pictures, encoded once.
        if (!exists(clip) &&
            !run(q + "-f lavfi -i testsrc2=size=1920x1080:rate=25 -t " + std::to_string(kSeconds) +
                 " -pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4M -maxrate 4M -bufsize 8M -g 50 '" + clip +
                 "'")) {
            return k;
        }
        if (!exists(k.es) &&
            !run(q + "-i '" + clip + "' -map 0:v -c copy -bsf:v h264_mp4toannexb -f h264 '" + k.es + "'")) {
            return k;
        }
        // ffmpeg's input: the pictures kLoops times over and the A-law audio in
        // Matroska; ours: the same pictures and samples in the DAV container.
        if (!exists(k.mkv) &&
            !run(q + "-stream_loop " + std::to_string(kLoops - 1) + " -i '" + clip +
                 "' -f alaw -ar 8000 -ac 1 -i '" + alaw + "' -t " + std::to_string(kSeconds * kLoops) +
                 " -map 0:v -map 1:a -c copy '" + k.mkv + ".part.mkv' && mv '" + k.mkv + ".part.mkv' '" + k.mkv +
                 "'")) {
            return k;
        }
        if (!exists(k.dav) && !writeDav(k.es, readAll(alaw), k.dav, kLoops)) return k;
        if (!exists(k.davVideo) && !writeDav(k.es, Bytes(), k.davVideo, kLoops)) return k;
        k.ok = true;
        return k;
    }();
    return c;
}

bool ourExport(const std::string& src, const std::string& dst)
{
    using namespace Talvo::StreamConvertor;
    auto c = Talvo::Component::createComponentObject<IFileToFile>("UNKNOWN", "MP4");
    if (!c || !c->open(src.c_str(), dst.c_str()) || !c->startTransform(ErrorCallback())) return false;
    unsigned p = 0;
    while (p != 100) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        c->getProcess(p);
    }
    return true;
}

bool ourTransportStream(const std::string& src, const std::string& dst)
{
    using namespace Talvo::StreamConvertor;
    auto s = Talvo::Component::createComponentObject<IStreamToStream>("UNKNOWN", "ts");
    FILE* in = std::fopen(src.c_str(), "rb");
    FILE* out = std::fopen(dst.c_str(), "wb");
    bool ok = s && in && out;
    std::vector<unsigned char> block(kPutBlock);
    size_t n;
    while (ok && (n = std::fread(block.data(), 1, block.size(), in)) > 0) {
        s->put(block.data(), static_cast<unsigned>(n));
        DataPtr d;
        if (s->get(d)) ok = std::fwrite(d->getBuffer(), 1, d->getLen(), out) == d->getLen();
    }
    if (in) std::fclose(in);
    if (out && std::fclose(out) != 0) ok = false;
    return ok;
}

// The worker's own CPU time (all threads) and wall time, for the line.
void printOwnTimes(Clock::time_point start)
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    const double cpu = double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
    std::printf("cpu=%.4f wall=%.4f\n", cpu, std::chrono::duration<double>(Clock::now() - start).count());
}

std::string ffmpegCommand(const std::string& args)
{
    return "ffmpeg -hide_banner -loglevel error -nostdin -y " + args;
}

// Both sides as whole processes on the same content, in turn.
void pairProcesses(benchmark::State& state, const std::string& ours, const std::string& theirs, const std::string& pair,
                   const std::string& oursDoes, const std::string& theirsDoes, bool showCpu,
                   const std::string& oursOut, const std::string& theirsOut, const std::string& theirsOnePicture)
{
    using namespace talvo::bench;
    for (auto _ : state) {
        PairTimes t;
        std::vector<double> cpuShare;
        const bool ok = alternate(
            kPairRuns,
            [&] {
                // Each side writes a new file, with the other's output
                // written back: neither waits for freeing or writing back
                // an earlier file.
                std::remove(oursOut.c_str());
                ::sync();
                const ProcessRun r = runProcess(ours);
                const double cpu = valueOf(r.output, "cpu"), wall = valueOf(r.output, "wall");
                if (cpu > 0 && wall > 0) cpuShare.push_back(wall / cpu);
                return r.seconds;
            },
            [&] {
                std::remove(theirsOut.c_str());
                ::sync();
                return runProcess(theirs).seconds;
            },
            t);
        if (!ok) return state.SkipWithError("a side failed");
        const Startup startup = startupOf(theirsOnePicture, kPairRuns);
        printPair(pair, oursDoes, theirsDoes, t);
        std::printf("  input: %d s; nothing subtracted | %s\n", kSeconds * kLoops,
                    startupText("ffmpeg", startup, medianOf(t.theirs)).c_str());
        if (showCpu && !cpuShare.empty()) {
            std::printf("%s: our worker's wall / CPU time: median %.3f, min %.3f\n", pair.c_str(), medianOf(cpuShare),
                        minimumOf(cpuShare));
        }
        state.counters["ratio_median"] = medianOf(t.ours) / medianOf(t.theirs);
    }
}

// ffmpeg's input cut to its first picture (and 40 ms of sound), for its
// start-up.
std::string onePicture(const Content& k)
{
    const std::string p = tmpDir() + "/one-picture.mkv";
    std::ifstream probe(p);
    if (!probe.good()) {
        std::system(ffmpegCommand("-i " + talvo::bench::quoted(k.mkv) + " -map 0 -t 0.04 -c copy " +
                                  talvo::bench::quoted(p)).c_str());
    }
    return p;
}

void Export(benchmark::State& state)
{
    const Content& k = content();
    if (!k.ok) return state.SkipWithError("cannot make the content (ffmpeg with libx264 needed)");
    const std::string ours = tmpDir() + "/ours.mp4", theirs = tmpDir() + "/ffmpeg.mp4";
    using talvo::bench::quoted;
    pairProcesses(state, talvo::bench::workerCommand("--export", k.dav) + " " + quoted(ours),
                  ffmpegCommand("-i " + quoted(k.mkv) + " -c:v copy -c:a aac -b:a 16k " + quoted(theirs)),
                  "Export " + std::to_string(kSeconds * kLoops / 60) + " min 1080p H.264 + 8 kHz A-law to MP4 with AAC",
                  "FileToFile DAV -> MP4, whole process",
                  "ffmpeg MKV -> MP4 -c:v copy -c:a aac -b:a 16k, whole process", true, ours, theirs,
                  ffmpegCommand("-i " + quoted(onePicture(k)) + " -c:v copy -c:a aac -b:a 16k " + quoted(theirs)));
}
BENCHMARK(Export)->Iterations(1)->Unit(benchmark::kMillisecond);

void TransportStream(benchmark::State& state)
{
    const Content& k = content();
    if (!k.ok) return state.SkipWithError("cannot make the content (ffmpeg with libx264 needed)");
    const std::string ours = tmpDir() + "/ours.ts", theirs = tmpDir() + "/ffmpeg.ts";
    using talvo::bench::quoted;
    pairProcesses(state, talvo::bench::workerCommand("--ts", k.davVideo) + " " + quoted(ours),
                  ffmpegCommand("-i " + quoted(k.mkv) + " -map 0:v -c copy -f mpegts " + quoted(theirs)),
                  std::to_string(kSeconds * kLoops / 60) + " min 1080p H.264 to a transport stream file",
                  "StreamToStream DAV -> TS file, whole process",
                  "ffmpeg MKV -> TS -c copy, whole process", false, ours, theirs,
                  ffmpegCommand("-i " + quoted(onePicture(k)) + " -map 0:v -c copy -f mpegts " + quoted(theirs)));
}
BENCHMARK(TransportStream)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && (std::string(argv[1]) == "--export" || std::string(argv[1]) == "--ts")) {
        const auto start = Clock::now();
        initStreamConvertorComponentLibrary();
        const bool ok = std::string(argv[1]) == "--export" ? ourExport(argv[2], argv[3])
                                                           : ourTransportStream(argv[2], argv[3]);
        printOwnTimes(start);
        return ok ? 0 : 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
