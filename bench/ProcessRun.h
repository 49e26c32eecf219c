// Whole process against whole process: a benchmark runs a command (this
// program again in a worker mode, or the outside tool) on the same file and
// times it from start to exit, so that both sides pay their own start-up,
// reading and output.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <cstdlib>
#include <unistd.h>
#include <vector>

namespace talvo::bench {

struct ProcessRun {
    double seconds = -1;  // wall time from start to exit, -1 when it failed
    std::string output;   // its standard output
};

inline ProcessRun runProcess(const std::string& command)
{
    ProcessRun r;
    const auto t0 = std::chrono::steady_clock::now();
    FILE* p = ::popen(command.c_str(), "r");
    if (p == nullptr) {
        return r;
    }
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof(buffer), p)) > 0) {
        r.output.append(buffer, n);
    }
    const int status = ::pclose(p);
    if (status == 0) {
        r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    }
    return r;
}

// This program's own path, to run it again as a worker.
inline std::string selfPath()
{
    char path[4096];
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof(path) - 1);
    return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

// `text` in single quotes for the shell.
inline std::string quoted(const std::string& text)
{
    std::string q(1, '\'');
    q.append(text);
    q.push_back('\'');
    return q;
}

// This program again, as the worker `mode` over `file`.
inline std::string workerCommand(const std::string& mode, const std::string& file)
{
    std::string c = quoted(selfPath());
    c.append(" ").append(mode).append(" ").append(quoted(file));
    return c;
}

// ffmpeg's copy of every packet of `file` to nothing: its whole-process rate.
inline std::string ffmpegCopyCommand(const std::string& file)
{
    std::string c = "ffmpeg -nostdin -hide_banner -loglevel error -i ";
    c.append(quoted(file)).append(" -map 0 -c copy -f null - ");
    return c;
}

// An outside tool's start-up: its whole-process wall time on a one-picture
// input of the same kind, `runs` runs (median and minimum). Stated beside a
// pair, never subtracted from it.
struct Startup {
    double median = -1;
    double minimum = -1;
};

inline Startup startupOf(const std::string& command, int runs)
{
    std::vector<double> t;
    for (int i = 0; i < runs; ++i) {
        const double s = runProcess(command).seconds;
        if (s >= 0) {
            t.push_back(s);
        }
    }
    Startup r;
    if (!t.empty()) {
        std::sort(t.begin(), t.end());
        const size_t n = t.size();
        r.median = n % 2 ? t[n / 2] : (t[n / 2 - 1] + t[n / 2]) / 2;
        r.minimum = t.front();
    }
    return r;
}

// "start-up on a one-picture file: median .. s, min .. s = .. % of its
// median here", with a warning when it is 10 % or more (the input is then
// too short for the pair to measure the tool's work).
inline std::string startupText(const std::string& tool, const Startup& s, double toolMedian)
{
    const double share = toolMedian > 0 && s.median >= 0 ? 100.0 * s.median / toolMedian : -1.0;
    char line[320];
    std::snprintf(line, sizeof line, "%s start-up on a one-picture file: median %.4f s, min %.4f s = %.1f %% of its "
                  "median here%s", tool.c_str(), s.median, s.minimum, share,
                  share >= 10 ? " (10 % or more: a longer input is needed)" : "");
    return line;
}

// A number printed as "key=value" in a worker's output, -1 when absent.
inline double valueOf(const std::string& output, const std::string& key)
{
    const size_t at = output.find(key + "=");
    return at == std::string::npos ? -1 : std::atof(output.c_str() + at + key.size() + 1);
}

}  // namespace talvo::bench
