// Writing one hour of 1080p H.264 at 25 fps to MP4 through the SG_ API, beside
// `ffmpeg -c copy` of the same elementary stream into MP4.
//
// The frames are in memory: one real encoded GOP (made once with ffmpeg)
// repeated for the whole hour. Output goes to a file by absolute offset, as
// the stream converter writes it. Reported: total time, time per frame in the
// first and in the last minute, ffmpeg's time (its start-up measured on a
// one-second stream and subtracted), and peak memory.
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
    const bool toFile = state.range(0) == 1;
    double firstMinute = 0, lastMinute = 0, seconds = 0, slowest = 0;
    uint64_t bytes = 0;
    for (auto _ : state) {
        const std::string out = std::string(kWorkDir) + "/sg.mp4";
        FileOut fo{::open(out.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)};
        SGCreateParam p{};
        p.size = sizeof p;
        p.user = &fo;
        p.output = toFile ? &FileOut::cb : &FileOut::discard;
        const auto t0 = Clock::now();
        SG_HANDLE h = SG_CreateHandle(0, &p);
        SG_CreateHeader(h);
        auto minuteStart = Clock::now();
        for (uint64_t i = 0; i < total; ++i) {
            const Frame& fr = g[i % g.size()];
            SGFrameInfo f{};
            f.size = sizeof f;
            f.data = reinterpret_cast<uint8_t*>(const_cast<char*>(fr.data.data()));
            f.length = static_cast<uint32_t>(fr.data.size());
            f.frame_type = 1;
            f.sub_type = fr.key ? 0 : 1;
            f.encode_type = 2;
            f.width = 1920;
            f.height = 1080;
            f.frame_rate = 25;
            if (SG_InputFrame(h, &f) != 0) std::abort();
            bytes += fr.data.size();
            if ((i + 1) % perMinute == 0) {
                const auto now = Clock::now();
                const double us = std::chrono::duration<double, std::micro>(now - minuteStart).count() / perMinute;
                if (i + 1 == perMinute) firstMinute = us;
                lastMinute = us;
                if (us > slowest) slowest = us;
                minuteStart = now;
            }
        }
        SG_CreateTailer(h);
        SG_DestroyHandle(h);
        seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        ::close(fo.fd);
        ::unlink(out.c_str());
    }
    state.counters["frames"] = static_cast<double>(total);
    state.counters["MB_in"] = static_cast<double>(bytes) / 1e6;
    state.counters["sec_total"] = seconds;
    state.counters["us_per_frame_min1"] = firstMinute;
    state.counters["us_per_frame_last_min"] = lastMinute;
    state.counters["us_per_frame_slowest_min"] = slowest;
    state.counters["peak_rss_MB"] = static_cast<double>(peakRssKb()) / 1024;
}

void BM_FfmpegCopyMp4(benchmark::State& state)
{
    const auto& g = gop();
    if (g.empty()) {
        state.SkipWithError("no ffmpeg GOP");
        return;
    }
    const uint64_t total = static_cast<uint64_t>(minutes()) * 60 * 25;
    const std::string es = std::string(kWorkDir) + "/hour.h264";
    const std::string es1 = std::string(kWorkDir) + "/second.h264";
    {
        // The same frames as an elementary stream file (not timed).
        FILE* f = std::fopen(es.c_str(), "wb");
        FILE* f1 = std::fopen(es1.c_str(), "wb");
        for (uint64_t i = 0; i < total; ++i) {
            const Frame& fr = g[i % g.size()];
            std::fwrite(fr.data.data(), 1, fr.data.size(), f);
            if (i < 25) std::fwrite(fr.data.data(), 1, fr.data.size(), f1);
        }
        std::fclose(f);
        std::fclose(f1);
    }
    const std::string out = std::string(kWorkDir) + "/ff.mp4";
    const std::string base = "ffmpeg -nostdin -hide_banner -loglevel error -y -f h264 -framerate 25 -i ";
    double hour = 0, startup = 0;
    for (auto _ : state) {
        startup = secondsOf(base + es1 + " -c copy -f mp4 " + out);
        hour = secondsOf(base + es + " -c copy -f mp4 " + out);
    }
    ::unlink(out.c_str());
    ::unlink(es.c_str());
    ::unlink(es1.c_str());
    state.counters["sec_total"] = hour;
    state.counters["sec_startup"] = startup;
    state.counters["sec_without_startup"] = hour - startup;
    state.counters["us_per_frame"] = (hour - startup) * 1e6 / static_cast<double>(total);
}

// Argument 1: output written to a file by offset; 0: output discarded.
BENCHMARK(BM_PackagerMp4)->Arg(0)->Arg(1)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();
BENCHMARK(BM_FfmpegCopyMp4)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
