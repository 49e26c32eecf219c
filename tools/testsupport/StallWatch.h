// How long a loaded machine kept this process from running: a thread that
// sleeps in short steps adds up how far each step overshot. A test that
// bounds the time of a call by the call's own waits allows for the stalls
// measured meanwhile, so the bound stays tight on a quiet machine and does
// not fail when the machine, not the code, took the time.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

namespace talvo::test {

class StallWatch {
public:
    // Overshoots of a step up to tolerance are the ordinary cost of a
    // wake-up and are not counted.
    explicit StallWatch(std::chrono::milliseconds step = std::chrono::milliseconds(5),
                        std::chrono::milliseconds tolerance = std::chrono::milliseconds(20))
        : m_step(step), m_tolerance(tolerance), m_due(std::chrono::steady_clock::now() + step),
          m_thread([this] { run(); })
    {
    }
    ~StallWatch()
    {
        m_stop = true;
        m_thread.join();
    }
    StallWatch(const StallWatch&) = delete;
    StallWatch& operator=(const StallWatch&) = delete;

    // Milliseconds the watching thread was held up since it started or
    // since the last reset.
    long long stalledMs() const { return m_stalledUs.load() / 1000; }
    void reset() { m_stalledUs = 0; }

private:
    // Each step is due a step after the last wake-up, the first a step
    // after the watch was made: a thread that starts late (a loaded machine
    // runs a new thread when it can) counts that lateness too.
    void run()
    {
        using Clock = std::chrono::steady_clock;
        Clock::time_point due = m_due;
        while (!m_stop) {
            std::this_thread::sleep_until(due);
            const auto now = Clock::now();
            const auto over = now - due;
            if (over > m_tolerance)
                m_stalledUs += std::chrono::duration_cast<std::chrono::microseconds>(over).count();
            due = now + m_step;
        }
    }

    const std::chrono::milliseconds m_step;
    const std::chrono::milliseconds m_tolerance;
    const std::chrono::steady_clock::time_point m_due;
    std::atomic<bool> m_stop{false};
    std::atomic<long long> m_stalledUs{0};
    std::thread m_thread;
};

}  // namespace talvo::test
