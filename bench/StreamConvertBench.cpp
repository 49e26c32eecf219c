// Stream converter beside ffmpeg on the same content, in one run:
//   Export: 60 s of 1080p H.264 at 4 Mbit/s with G.711 A-law audio, from the
//     DAV container to MP4 with AAC (FileToFile, as the export front runs
//     it), beside `ffmpeg -i in.mkv -c:v copy -c:a aac out.mp4`. Reported:
//     wall seconds of each and ours / ffmpeg's.
//   TransportStream: the same video (no audio) from the DAV container to a
//     transport stream (StreamToStream), beside `ffmpeg -i in.mkv -map 0:v
//     -c copy -f mpegts`. Reported: MB of video per wall second of each and
//     ours / ffmpeg's.
// Content is made once in $TMPDIR (ffmpeg with libx264); run from the release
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

#include "media/streamconvertor/StreamConvertor.h"
#include "media/streampackage/StreamPackage.h"

namespace {

using Bytes = std::vector<unsigned char>;
using Clock = std::chrono::steady_clock;

constexpr int kSeconds = 60;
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
bool writeDav(const std::string& es, const Bytes& alaw, const std::string& path)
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
    for (size_t i = 0; i < marks.size(); ++i) {
        const size_t from = static_cast<size_t>(marks[i].first);
        const size_t to = i + 1 < marks.size() ? static_cast<size_t>(marks[i + 1].first) : all.size();
        SGFrameInfo v{};
        v.size = sizeof v;
        v.data = const_cast<uint8_t*>(all.data() + from);
        v.length = static_cast<uint32_t>(to - from);
        v.frame_type = SG_FRAME_VIDEO;
        v.sub_type = marks[i].second ? 0 : 1;
        v.encode_type = SG_ENC_H264_EX;
        v.timestamp = static_cast<uint32_t>(i * 1000 / kFps);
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
        const std::string alaw = dir + "/tone8k.alaw";
        k.mkv = dir + "/in.mkv";
        k.dav = dir + "/in.dav";
        k.davVideo = dir + "/in-video.dav";
        const std::string q = "ffmpeg -hide_banner -loglevel error -nostdin -y ";
        if (!exists(alaw) && !run(q + "-f lavfi -i sine=frequency=440:sample_rate=8000 -t " +
                                  std::to_string(kSeconds + 1) + " -c:a pcm_alaw -f alaw '" + alaw + "'")) {
            return k;
        }
        // ffmpeg's input: the video and the A-law audio in Matroska.
        if (!exists(k.mkv) &&
            !run(q + "-f lavfi -i testsrc2=size=1920x1080:rate=25 -f alaw -ar 8000 -ac 1 -i '" + alaw + "' -t " +
                 std::to_string(kSeconds) +
                 " -map 0:v -map 1:a -pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4M -maxrate 4M -bufsize 8M "
                 "-g 50 -c:a copy '" + k.mkv + "'")) {
            return k;
        }
        // Ours: the same pictures and samples in the DAV container.
        if (!exists(k.es) &&
            !run(q + "-i '" + k.mkv + "' -map 0:v -c copy -bsf:v h264_mp4toannexb -f h264 '" + k.es + "'")) {
            return k;
        }
        if (!exists(k.dav) && !writeDav(k.es, readAll(alaw), k.dav)) return k;
        if (!exists(k.davVideo) && !writeDav(k.es, Bytes(), k.davVideo)) return k;
        k.ok = true;
        return k;
    }();
    return c;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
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

void Export(benchmark::State& state)
{
    initStreamConvertorComponentLibrary();
    const Content& k = content();
    if (!k.ok) {
        state.SkipWithError("cannot make the content (ffmpeg with libx264 needed)");
        return;
    }
    const std::string ours = tmpDir() + "/ours.mp4";
    const std::string theirs = tmpDir() + "/ffmpeg.mp4";
    double oursTotal = 0;
    double ffmpegTotal = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        if (!ourExport(k.dav, ours)) {
            state.SkipWithError("export failed");
            return;
        }
        auto t1 = Clock::now();
        if (!run("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + k.mkv + "' -c:v copy -c:a aac '" + theirs +
                 "'")) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        auto t2 = Clock::now();
        oursTotal += seconds(t0, t1);
        ffmpegTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["ours_s"] = oursTotal / n;
    state.counters["ffmpeg_s"] = ffmpegTotal / n;
    state.counters["ours_over_ffmpeg"] = oursTotal / ffmpegTotal;
}
BENCHMARK(Export)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

void TransportStream(benchmark::State& state)
{
    initStreamConvertorComponentLibrary();
    const Content& k = content();
    if (!k.ok) {
        state.SkipWithError("cannot make the content (ffmpeg with libx264 needed)");
        return;
    }
    using namespace Talvo::StreamConvertor;
    const Bytes input = readAll(k.davVideo);
    // Both rates count the same video bytes (the container overheads differ).
    const double esMb = static_cast<double>(readAll(k.es).size()) / (1 << 20);
    const std::string theirs = tmpDir() + "/ffmpeg.ts";
    double oursTotal = 0;
    double ffmpegTotal = 0;
    size_t outBytes = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        {
            auto s = Talvo::Component::createComponentObject<IStreamToStream>("UNKNOWN", "ts");
            for (size_t at = 0; at < input.size(); at += kPutBlock) {
                s->put(input.data() + at, static_cast<unsigned>(std::min(kPutBlock, input.size() - at)));
                DataPtr d;
                if (s->get(d)) outBytes += d->getLen();
            }
        }
        auto t1 = Clock::now();
        if (!run("ffmpeg -hide_banner -loglevel error -nostdin -y -i '" + k.mkv + "' -map 0:v -c copy -f mpegts '" +
                 theirs + "'")) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        auto t2 = Clock::now();
        oursTotal += seconds(t0, t1);
        ffmpegTotal += seconds(t1, t2);
        state.SetIterationTime(seconds(t0, t1));
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["out_MB"] = static_cast<double>(outBytes) / (1 << 20) / n;
    state.counters["ours_MB_s"] = esMb * n / oursTotal;
    state.counters["ffmpeg_MB_s"] = esMb * n / ffmpegTotal;
    state.counters["ours_over_ffmpeg"] = ffmpegTotal / oursTotal;
}
BENCHMARK(TransportStream)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
