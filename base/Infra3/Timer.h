// CTimer: named one-shot or periodic timers. One manager thread ticks every
// 10 ms on the millisecond clock; callbacks run on pooled timer threads,
// never on the manager thread and never under the timer lock, so a callback
// may start or stop timers, its own included.
#pragma once

#include <cstdint>
#include <string>

#include "base/Infra3/Function.h"

namespace Talvo {
namespace Infra {

struct TimerInternal;
class CTimer;

namespace Detail {
uint64_t timerDue(const CTimer& timer);
}  // namespace Detail

class CTimer {
public:
    using Proc = TFunction1<void, unsigned long>;

    // name: at most 31 characters are kept. The timer is not started.
    explicit CTimer(const char* name);
    // Stops a started timer and waits for a callback of it that still runs on
    // a pooled thread (not when destroyed from within that callback).
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Starts (or restarts) the timer: first firing delay ms after the
    // manager's latest tick, then every period ms (0: one-shot). The callback
    // gets parameter; timeout is the watchdog mark given to the pooled thread
    // while it runs. With delay 0 the callback is dispatched at once; the
    // result is then false when the previous callback still runs.
    bool start(const Proc& procedure, unsigned int delay, unsigned int period = 0, unsigned long parameter = 0,
               unsigned int timeout = 60000);
    // Stops a started timer (false when it is not started). callNow on a
    // one-shot timer dispatches its callback at once; the result is then that
    // of the dispatch.
    bool stop(bool callNow = false);
    // stop(false), then waits until a callback of this timer running on a
    // pooled thread has returned (not when called from that callback).
    bool stopAndWait();

    bool isStarted() const;
    const char* getName() const;
    // Microseconds spent in this timer's callbacks so far.
    uint64_t getBusyTime() const;

private:
    friend struct TimerInternal;
    friend uint64_t Detail::timerDue(const CTimer& timer);
    TimerInternal* m_internal;
};

namespace Detail {
// Test hooks of the timer manager. setTimerClock replaces the clock the
// manager reads at each tick (null restores the millisecond clock); the
// manager's time goes on from where it was across the switch.
void setTimerClock(uint64_t (*clock)());
// The manager's time of its latest tick, and the number of ticks made.
uint64_t timerManagerNow();
uint64_t timerManagerTicks();
// The time at which timer fires next (manager time).
uint64_t timerDue(const CTimer& timer);
// Names of the started timers in firing order, separated by ','.
std::string timerListNames();
// Idle pooled threads.
int timerIdleThreads();
}  // namespace Detail

}  // namespace Infra
}  // namespace Talvo
