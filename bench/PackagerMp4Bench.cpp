// Writing one hour of 1080p H.264 at 25 fps to MP4 through the SG_ API, beside
// `ffmpeg -c copy` of the same elementary stream into MP4.
//
// Like for like (Arg 2 against BM_FfmpegCopyMp4): both sides read the same
// elementary-stream file (one real encoded GOP, made once with ffmpeg,
// repeated for the hour; the page cache warm), cut it into pictures (ours
// with the stream parser, in 1 MiB blocks) and write an MP4 file (ours by
// absolute offset, as the stream converter writes it). Both files are then
// checked with ffprobe: as many video packets as pictures written, and the
// key frames where the GOPs start. Nothing is subtracted: ffmpeg's start-up,
// timed on a one-picture stream, is stated beside its time with its share of
// it (the hour keeps it far under 10 %), and the input's length with it.
//
// The in-memory rows isolate the packager: Arg 0 packs frames already cut in
// memory and discards the output, Arg 1 writes it to the file. Reported:
// total time, time per frame in the first and in the last minute, peak
// memory.
//
// TALVO_BENCH_MINUTES overrides the length (default 60).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "media/streamparser/StreamParser.h"
#include "media/streampackage/StreamPackage.h"

namespace {

using Clock = std::chrono::steady_clock;

const char* const kWorkDir = "/tmp/talvo-bench-packager";

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

int minutes()
{
    const char* m = std::getenv("TALVO_BENCH_MINUTES");
    const int v = m != nullptr ? std::atoi(m) : 60;
    return v > 0 ? v : 60;
}

struct Frame {
    std::string data;
    bool key;
};

// One GOP of 1080p H.264 (25 frames), cut into access units.
const std::vector<Frame>& gop()
{
    static std::vector<Frame> frames;
    if (!frames.empty()) return frames;
    std::system((std::string("mkdir -p ") + kWorkDir).c_str());
    const std::string path = std::string(kWorkDir) + "/gop1080.h264";
    if (readFile(path).empty()) {
        const std::string cmd =
            "ffmpeg -nostdin -hide_banner -loglevel error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -t 1 "
            "-pix_fmt yuv420p -c:v libx264 -preset veryfast -b:v 4M -g 25 -bf 0 -bsf:v h264_mp4toannexb -f h264 " +
            path;
        if (std::system(cmd.c_str()) != 0) return frames;
    }
    const std::string s = readFile(path);
    // Access units: a new one starts at an AUD/SPS/PPS/SEI after a slice, or
    // at a slice whose first_mb_in_slice is 0.
    std::vector<size_t> codes;
    for (size_t i = 0; i + 3 <= s.size(); ++i) {
        if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) {
            codes.push_back(i > 0 && s[i - 1] == 0 ? i - 1 : i);
            i += 2;
        }
    }
    Frame cur{{}, false};
    bool hasSlice = false;
    for (size_t k = 0; k < codes.size(); ++k) {
        const size_t b = codes[k], e = k + 1 < codes.size() ? codes[k + 1] : s.size();
        size_t h = b;
        while (s[h] == 0) ++h;
        ++h;
        const int t = s[h] & 0x1F;
        const bool vcl = t == 1 || t == 5;
        const bool first = vcl && (static_cast<uint8_t>(s[h + 1]) & 0x80);
        if (hasSlice && (first || t == 6 || t == 7 || t == 8 || t == 9)) {
            frames.push_back(cur);
            cur = Frame{{}, false};
            hasSlice = false;
        }
        cur.data.append(s, b, e - b);
        if (vcl) {
            hasSlice = true;
            cur.key = cur.key || t == 5;
        }
    }
    if (!cur.data.empty()) frames.push_back(cur);
    return frames;
}

// The hour as one elementary-stream file (written once, not timed), and its
// first picture for ffmpeg's start-up.
std::string elementaryStream(uint64_t total)
{
    const std::string es = std::string(kWorkDir) + "/hour.h264";
    const std::string es1 = std::string(kWorkDir) + "/one-picture.h264";
    const auto& g = gop();
    FILE* f = std::fopen(es.c_str(), "wb");
    FILE* f1 = std::fopen(es1.c_str(), "wb");
    if (f == nullptr || f1 == nullptr) std::abort();
    for (uint64_t i = 0; i < total; ++i) {
        const Frame& fr = g[i % g.size()];
        std::fwrite(fr.data.data(), 1, fr.data.size(), f);
        if (i < 1) std::fwrite(fr.data.data(), 1, fr.data.size(), f1);
    }
    std::fclose(f);
    std::fclose(f1);
    return es;
}

std::string commandOutput(const std::string& cmd)
{
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// What ffprobe finds in an MP4 file: video packets, and key packets that are
// not at the start of a GOP of `gopLength` (both -1 when it cannot read it).
struct Probe {
    long packets = -1;
    long misplacedKeys = -1;
};

Probe probe(const std::string& path, size_t gopLength)
{
    const std::string text = commandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=flags "
                                           "-of csv=p=0 " + path);
    Probe p;
    if (text.empty()) return p;
    p.packets = 0;
    p.misplacedKeys = 0;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const bool key = text.compare(start, 1, "K") == 0;
        const bool gopStart = static_cast<size_t>(p.packets) % gopLength == 0;
        if (key != gopStart) ++p.misplacedKeys;
        ++p.packets;
        start = end + 1;
    }
    return p;
}

void reportProbe(benchmark::State& state, const std::string& path, uint64_t total)
{
    const Probe p = probe(path, gop().size());
    state.counters["probe_packets"] = static_cast<double>(p.packets);
    state.counters["probe_misplaced_keys"] = static_cast<double>(p.misplacedKeys);
    if (p.packets != static_cast<long>(total) || p.misplacedKeys != 0)
        state.SkipWithError("ffprobe does not find the pictures written");
}

struct FileOut {
    int fd;
    uint64_t seen = 0;
    // Discards the output (measures the packager alone).
    static void discard(SGOutputData* out, void* user)
    {
        auto* f = static_cast<FileOut*>(user);
        f->seen += out->length + out->data[0];
    }
    static void cb(SGOutputData* out, void* user)
    {
        auto* f = static_cast<FileOut*>(user);
        const off_t off = static_cast<off_t>((static_cast<uint64_t>(out->offset_high) << 32) | out->offset);
        if (::pwrite(f->fd, out->data, out->length, off) != static_cast<ssize_t>(out->length)) std::abort();
    }
};

long peakRssKb()
{
    struct rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_maxrss;
}

double secondsOf(const std::string& cmd)
{
    const auto t0 = Clock::now();
    if (std::system(cmd.c_str()) != 0) return -1;
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

void BM_PackagerMp4(benchmark::State& state)
{
    const auto& g = gop();
    if (g.empty()) {
        state.SkipWithError("no ffmpeg GOP");
        return;
    }
    const uint64_t total = static_cast<uint64_t>(minutes()) * 60 * 25;
    const uint64_t perMinute = 60 * 25;
    const int mode = static_cast<int>(state.range(0));  // 0 memory, discarded; 1 memory, file; 2 file to file
    const std::string es = mode == 2 ? elementaryStream(total) : std::string();
    const std::string out = std::string(kWorkDir) + "/sg.mp4";
    double firstMinute = 0, lastMinute = 0, seconds = 0, slowest = 0;
    uint64_t bytes = 0, written = 0;
    for (auto _ : state) {
        FileOut fo{::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)};
        SGCreateParam p{};
        p.size = sizeof p;
        p.user = &fo;
        p.output = mode == 0 ? &FileOut::discard : &FileOut::cb;
        const auto t0 = Clock::now();
        SG_HANDLE h = SG_CreateHandle(0, &p);
        SG_CreateHeader(h);
        auto minuteStart = Clock::now();
        written = 0;
        auto put = [&](const uint8_t* data, uint32_t length, bool key) {
            SGFrameInfo f{};
            f.size = sizeof f;
            f.data = const_cast<uint8_t*>(data);
            f.length = length;
            f.frame_type = 1;
            f.sub_type = key ? 0 : 1;
            f.encode_type = 2;
            f.width = 1920;
            f.height = 1080;
            f.frame_rate = 25;
            if (SG_InputFrame(h, &f) != 0) std::abort();
            bytes += length;
            if (++written % perMinute == 0) {
                const auto now = Clock::now();
                const double us = std::chrono::duration<double, std::micro>(now - minuteStart).count() / perMinute;
                if (written == perMinute) firstMinute = us;
                lastMinute = us;
                if (us > slowest) slowest = us;
                minuteStart = now;
            }
        };
        if (mode == 2) {
            // Read and cut: the same work as ffmpeg's demuxer and parser.
            FILE* in = std::fopen(es.c_str(), "rb");
            SP_HANDLE sp = SP_CreateStreamParser(0);
            std::vector<unsigned char> block(1 << 20);
            SP_FRAME_INFO fi;
            auto drain = [&] {
                while (SP_GetOneFrame(sp, &fi) == 0)
                    if (fi.nType == SP_FRAME_TYPE_VIDEO)
                        put(fi.pFrameBody, fi.nFrameBodyLength, fi.nSubType == SP_FRAME_SUB_TYPE_VIDEO_I);
            };
            size_t n;
            while ((n = std::fread(block.data(), 1, block.size(), in)) > 0) {
                SP_ParseData(sp, block.data(), static_cast<int>(n));
                drain();
            }
            SP_FlushBuffer(sp);  // the last picture
            drain();
            SP_Destroy(sp);
            std::fclose(in);
        } else {
            for (uint64_t i = 0; i < total; ++i) {
                const Frame& fr = g[i % g.size()];
                put(reinterpret_cast<const uint8_t*>(fr.data.data()), static_cast<uint32_t>(fr.data.size()), fr.key);
            }
        }
        SG_CreateTailer(h);
        SG_DestroyHandle(h);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        ::close(fo.fd);
    }
    state.counters["frames"] = static_cast<double>(written);
    state.counters["MB_in"] = static_cast<double>(bytes) / 1e6;
    state.counters["sec_total"] = seconds;
    state.counters["us_per_frame_min1"] = firstMinute;
    state.counters["us_per_frame_last_min"] = lastMinute;
    state.counters["us_per_frame_slowest_min"] = slowest;
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024;
    if (mode != 0) reportProbe(state, out, total);
    ::unlink(out.c_str());
}

void BM_FfmpegCopyMp4(benchmark::State& state)
{
    const auto& g = gop();
    if (g.empty()) {
        state.SkipWithError("no ffmpeg GOP");
        return;
    }
    const uint64_t total = static_cast<uint64_t>(minutes()) * 60 * 25;
    const std::string es = elementaryStream(total);
    const std::string es1 = std::string(kWorkDir) + "/one-picture.h264";
    const std::string out = std::string(kWorkDir) + "/ff.mp4";
    const std::string base = "ffmpeg -nostdin -hide_banner -loglevel error -y -f h264 -framerate 25 -i ";
    double hour = 0, startup = 0;
    for (auto _ : state) {
        startup = secondsOf(base + es1 + " -c copy -f mp4 " + out);
        hour = secondsOf(base + es + " -c copy -f mp4 " + out);
    }
    reportProbe(state, out, total);
    ::unlink(out.c_str());
    ::unlink(es.c_str());
    ::unlink(es1.c_str());
    state.counters["minutes_in"] = minutes();
    state.counters["sec_total"] = hour;
    state.counters["sec_startup_one_picture"] = startup;
    state.counters["startup_share"] = hour > 0 ? startup / hour : -1;
    state.counters["us_per_frame"] = hour * 1e6 / static_cast<double>(total);
}

// Argument 0: frames in memory, output discarded; 1: frames in memory,
// output written to a file by offset; 2: the elementary-stream file read,
// cut and written (ffmpeg's work).
BENCHMARK(BM_PackagerMp4)->Arg(0)->Arg(1)->Arg(2)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FfmpegCopyMp4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
