// One line per comparison with an outside tool: what each side does, both
// times (median and minimum over alternating runs) and
//   ratio = ours / theirs (lower is better)
// so that every benchmark reads the same way. The two sides run in turn,
// ours first then theirs, so that a busy machine weighs on both alike.
#pragma once

#include <time.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace talvo::bench {

struct PairTimes {
    std::vector<double> ours;
    std::vector<double> theirs;
};

inline double medianOf(std::vector<double> v)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The nearest-rank percentile (0 < p <= 100) of v; -1 when v is empty.
inline double percentileOf(std::vector<double> v, double p)
{
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const double rank = std::ceil(p / 100.0 * static_cast<double>(v.size()));
    const size_t at = rank < 1 ? 0 : static_cast<size_t>(rank) - 1;
    return v[at < v.size() ? at : v.size() - 1];
}

inline double minimumOf(const std::vector<double>& v)
{
    return v.empty() ? -1 : *std::min_element(v.begin(), v.end());
}

// CPU time of the calling thread, in seconds.
inline double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

inline double wallSeconds()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Runs ours then theirs, `runs` times each, timing each call with `clock`;
// a call that returns a negative time (a whole process timing itself) gives
// that figure's absolute value instead. False when a side failed.
inline bool alternate(int runs, const std::function<double()>& ours, const std::function<double()>& theirs,
                      PairTimes& times)
{
    for (int i = 0; i < runs; ++i) {
        const double a = ours();
        const double b = theirs();
        if (a < 0 || b < 0) return false;
        times.ours.push_back(a);
        times.theirs.push_back(b);
    }
    return true;
}

// Times one call of `work` with `clock`; -1 when the work fails.
inline double timed(const std::function<bool()>& work, double (*clock)() = wallSeconds)
{
    const double t0 = clock();
    if (!work()) return -1;
    return clock() - t0;
}

inline std::string pairLine(const std::string& pair, const std::string& oursDoes, const std::string& theirsDoes,
                            const PairTimes& t)
{
    const double om = medianOf(t.ours), tm = medianOf(t.theirs);
    const double on = minimumOf(t.ours), tn = minimumOf(t.theirs);
    char line[1024];
    std::snprintf(line, sizeof line,
                  "%s: ours (%s) median %.4f s, min %.4f s | theirs (%s) median %.4f s, min %.4f s | %zu runs each | "
                  "ratio = ours / theirs (lower is better) = %.3f (medians), %.3f (minima)",
                  pair.c_str(), oursDoes.c_str(), om, on, theirsDoes.c_str(), tm, tn, t.ours.size(),
                  tm > 0 ? om / tm : -1.0, tn > 0 ? on / tn : -1.0);
    return line;
}

// Prints the pair's line to standard output (after the benchmark table).
inline void printPair(const std::string& pair, const std::string& oursDoes, const std::string& theirsDoes,
                      const PairTimes& t)
{
    std::printf("%s\n", pairLine(pair, oursDoes, theirsDoes, t).c_str());
    std::fflush(stdout);
}

// A record's versioned copy beside memcpy of its bytes: `copies` of each per
// round, 25 alternating rounds; prints the pair and the heap allocations one
// copy made (`allocations` counts the program's allocations).
template <class Record, class Copy>
void printCopyBesideMemcpy(const std::string& pair, Record* src, Record* dst, int copies, Copy copy,
                           const std::atomic<long>& allocations)
{
    const long before = allocations.load();
    copy(src, dst);
    const long made = allocations.load() - before;
    PairTimes times;
    alternate(
        25,
        [&] {
            return timed([&] {
                for (int i = 0; i < copies; ++i) {
                    copy(src, dst);
                    benchmark::ClobberMemory();
                }
                return true;
            });
        },
        [&] {
            return timed([&] {
                for (int i = 0; i < copies; ++i) {
                    std::memcpy(dst, src, sizeof(Record));
                    benchmark::ClobberMemory();
                }
                return true;
            });
        },
        times);
    printPair(pair, "InterfaceParamConvert", "memcpy", times);
    std::printf("InterfaceParamConvert allocations per call: %ld\n", made);
}

}  // namespace talvo::bench
