// The main thread's turns of the platform's main loop timed on real time,
// for the benchmarks and tests that judge how long the main thread is held.
// Each turn moves the platform clock by the real time since the last turn
// ended and runs what is due then, without waiting for workers (they keep
// real time of their own); each turn is timed whole, and so is any call the
// caller makes on the main thread between turns (`time`), such as a page
// change: what a person would feel as the screen not answering.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include "platform/foundation/RunLoop.h"

namespace talvo::test {

class MainLoopTurns {
public:
    using Clock = std::chrono::steady_clock;

    // One turn of the loop.
    void turn()
    {
        const Stamp s0 = stamp();
        platform::foundation::MainLoop::advance(std::chrono::duration<double>(s0.wall - m_last).count(), 0);
        note(s0);
    }
    // `work` run on the main thread, timed as a turn of its own; its length
    // in seconds.
    double time(const std::function<void()>& work)
    {
        const Stamp s0 = stamp();
        work();
        return note(s0);
    }
    // Turns, a short real-time pause between them, until `done` (asked
    // before each turn) or `seconds` of real time have passed; whether done.
    bool turnUntil(const std::function<bool()>& done, double seconds)
    {
        const auto end = Clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (Clock::now() > end) return false;
            turn();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return true;
    }

    // The turns (and timed calls) so far, in seconds, in order.
    const std::vector<double>& lengths() const { return m_lengths; }
    // Of each, the time the main thread ran on a core, and the time it stood
    // ready while the machine's cores ran other threads (the kernel's
    // scheduler statistics; both 0 where the kernel keeps none). The rest of
    // a turn the main thread waited (a lock, a condition, a sleep, I/O).
    const std::vector<double>& onCore() const { return m_onCore; }
    const std::vector<double>& readyWithoutCore() const { return m_ready; }
    // Whether the kernel keeps the scheduler statistics read here.
    static bool haveSchedulerStatistics()
    {
        std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
        if (f) std::fclose(f);
        return f != nullptr;
    }
    double longest() const { return m_lengths.empty() ? 0 : *std::max_element(m_lengths.begin(), m_lengths.end()); }
    // Forgets the turns so far; the clock's next move counts from now.
    void restart()
    {
        m_lengths.clear();
        m_onCore.clear();
        m_ready.clear();
        m_last = Clock::now();
    }

private:
    struct Stamp {
        Clock::time_point wall;
        double onCore = 0, ready = 0;
    };
    // The main thread's scheduler statistics (/proc/thread-self/schedstat:
    // nanoseconds on a core, nanoseconds ready in a run queue), read outside
    // the wall-clock span of the turn.
    static void readSchedStat(Stamp& s)
    {
        if (std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r")) {
            unsigned long long run = 0, wait = 0;
            if (std::fscanf(f, "%llu %llu", &run, &wait) == 2) {
                s.onCore = double(run) * 1e-9;
                s.ready = double(wait) * 1e-9;
            }
            std::fclose(f);
        }
    }
    static Stamp stamp()
    {
        Stamp s;
        readSchedStat(s);
        s.wall = Clock::now();
        return s;
    }
    double note(const Stamp& s0)
    {
        Stamp s1;
        s1.wall = Clock::now();
        readSchedStat(s1);
        const double length = std::chrono::duration<double>(s1.wall - s0.wall).count();
        m_lengths.push_back(length);
        m_onCore.push_back(s1.onCore - s0.onCore);
        m_ready.push_back(std::min(length, s1.ready - s0.ready));
        m_last = Clock::now();
        return length;
    }

    Clock::time_point m_last = Clock::now();
    std::vector<double> m_lengths, m_onCore, m_ready;
};

}  // namespace talvo::test
