// The render timer with 256 clients at 25 Hz beside one thread per client
// sleeping with clock_nanosleep to each absolute deadline, in the same run:
// the process's CPU time per second of wall time, and the lateness of the
// calls (p50, p99, max) against each client's own schedule (its first call
// plus whole 40 ms periods). Each iteration runs 4 s.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "play/core/PlayTimer.h"
#include "play/core/SFSystem.h"

namespace {

using namespace Talvo::Play;

// Measures the CPU cost and the lateness of periodic calls to many clients, driven either by one
// CPlayTimer or by one thread per client. In both cases a Schedule per client turns call times
// into lateness samples. The samples are merged after the clients are taken off the timer or the
// threads are joined, and report turns them into counters.
constexpr int kPeriodUs = 40000;  // 25 Hz
constexpr int kRunMs = 4000;

// User plus system time of the whole process, over all its threads. Only the difference of two
// readings is used.
double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

uint64_t nowUs()
{
    return CSFSystem::GetNalSecTickCount();
}

// Lateness samples in microseconds; one writer per object.
struct Schedule {
    uint64_t first = 0;
    uint64_t calls = 0;
    std::vector<uint32_t> late;

    void record(uint64_t now)
    {
        if (calls == 0) {
            first = now;
        } else {
            // Due times count from the first call, not the previous one, so drift adds up and
            // stays visible. With first at 1,000,000, the second call is due at 1,040,000;
            // arriving at 1,040,300 it records 300, and arriving early it records 0.
            const uint64_t due = first + calls * kPeriodUs;
            late.push_back(now > due ? static_cast<uint32_t>(now - due) : 0);
        }
        ++calls;
    }
};

class Client : public IPlayTimer {
public:
    // The interval asked for must equal the period Schedule reckons with, or the lateness would be
    // off by more with every call.
    int OnTime(int, int* nextInterval) override
    {
        schedule.record(nowUs());
        *nextInterval = kPeriodUs;
        return 0;
    }
    Schedule schedule;
};

// Takes the samples by value because it sorts them; the callers move theirs in.
void report(benchmark::State& state, double cpu, double wall, std::vector<uint32_t> late)
{
    std::sort(late.begin(), late.end());
    auto at = [&late](double q) {
        // The index is cut down to a whole number: for 1,000 samples, p99 is 0.99 * 999 = 989.01,
        // so element 989. No samples give 0.
        return late.empty() ? 0.0 : late[static_cast<size_t>(q * static_cast<double>(late.size() - 1))] / 1000.0;
    };
    state.counters["cpu_per_s"] = cpu / wall;
    state.counters["late_p50_ms"] = at(0.5);
    state.counters["late_p99_ms"] = at(0.99);
    state.counters["late_max_ms"] = at(1.0);
    // Counts samples, so a client called 100 times adds 99.
    state.counters["calls"] = static_cast<double>(late.size());
}

void BM_RenderTimer(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    std::vector<uint32_t> late;
    for (auto _ : state) {
        CPlayTimer timer;
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < n; ++i) {
            clients.push_back(std::make_unique<Client>());
        }
        const double c0 = cpuSeconds();
        const uint64_t t0 = nowUs();
        for (auto& c : clients) {
            timer.Create(c.get());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
        for (int i = 0; i < n; ++i) {
            timer.Destory(i);
        }
        // Both sums run over all iterations, so report gets one average. The CPU time is read
        // before the samples are copied.
        cpu += cpuSeconds() - c0;
        wall += static_cast<double>(nowUs() - t0) / 1e6;
        for (auto& c : clients) {
            late.insert(late.end(), c->schedule.late.begin(), c->schedule.late.end());
        }
        state.counters["threads"] = CSFSystem::GetCPUCount(kSFMaxRenderThreads);
    }
    report(state, cpu, wall, std::move(late));
}

void BM_ThreadPerClientNanosleep(benchmark::State& state)
{
    const int n = static_cast<int>(state.range(0));
    double cpu = 0, wall = 0;
    std::vector<uint32_t> late;
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        // Sized once and never resized while the threads run, since each thread keeps a reference
        // to its element.
        std::vector<Schedule> schedules(static_cast<size_t>(n));
        std::vector<std::thread> threads;
        const double c0 = cpuSeconds();
        const uint64_t t0 = nowUs();
        for (int i = 0; i < n; ++i) {
            threads.emplace_back([&stop, &s = schedules[static_cast<size_t>(i)]] {
                timespec next;
                clock_gettime(CLOCK_MONOTONIC, &next);
                while (!stop.load(std::memory_order_relaxed)) {
                    s.record(nowUs());
                    // Steps from the last deadline rather than from the current time, so one late
                    // wake-up does not shift the later ones.
                    next.tv_nsec += kPeriodUs * 1000L;
                    // tv_nsec must stay below one second: 980,000,000 + 40,000,000 becomes
                    // 20,000,000 with one second carried. One subtraction is enough as the period
                    // is shorter than a second.
                    if (next.tv_nsec >= 1000000000L) {
                        next.tv_nsec -= 1000000000L;
                        ++next.tv_sec;
                    }
                    clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
                }
            });
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kRunMs));
        // Threads see this after their current sleep. The relaxed load is enough because join
        // orders their samples before the reads below.
        stop = true;
        for (auto& t : threads) {
            t.join();
        }
        cpu += cpuSeconds() - c0;
        wall += static_cast<double>(nowUs() - t0) / 1e6;
        for (auto& s : schedules) {
            late.insert(late.end(), s.late.begin(), s.late.end());
        }
    }
    report(state, cpu, wall, std::move(late));
}

}  // namespace

BENCHMARK(BM_RenderTimer)->Arg(256)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ThreadPerClientNanosleep)->Arg(256)->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
