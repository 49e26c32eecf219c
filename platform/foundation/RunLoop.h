// The main thread and its run loop under the platform clock, and the worker
// threads and queues of the app.
//
// The platform clock is virtual: it stands still until a driver moves it
// (`MainLoop::advance`), so screens run deterministically. Main-queue work,
// delayed performs and timers run on the main thread only while the driver
// lets the loop turn (`MainLoop::settle` or `advance`), in due-time order,
// items due at the same time in the order they were queued. Worker threads
// and serial queues started here are counted, so a driver can tell when the
// app has settled. The clock governs the main loop and the platform's time
// queries only; the libraries below the app keep real time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

using Task = std::function<void()>;

// --- main thread -----------------------------------------------------------

// The thread that started the platform.
bool isMainThread();
// Warns on standard error (and counts) when not called on the main thread;
// never aborts. `what` names the caller in the warning.
void checkMainThread(std::string_view what);
size_t mainThreadWarningCount();

// The platform clock.
Date now();

// Queues work on the main queue.
void dispatchAsyncMain(Task task);
// Queues work on the main queue and waits until it has run. On the main
// thread itself the work runs at once (with a warning: the platform would
// deadlock there).
void dispatchSyncMain(Task task);
void dispatchAfterMain(double seconds, Task task);

// A delayed perform keyed by (target, selector, argument): target is the
// receiving object's identity, selector the method's name, argument compared
// by value. The task runs on the main loop after `delay` seconds.
void performAfterDelay(const void* target, std::string selector, Value argument, double delay, Task task);
// Cancels the pending performs with that target, selector and argument.
void cancelPreviousPerformRequests(const void* target, std::string_view selector, const Value& argument);
// Cancels every pending perform of the target.
void cancelPreviousPerformRequests(const void* target);

// --- timers ----------------------------------------------------------------

// A timer on the main loop. While valid, the loop holds it. A repeating
// timer re-arms at its fire date plus its interval (skipping whole intervals
// that have already passed, and counting from the moment it fired when its
// date was the distant past). A fire date in the distant past fires on the
// next turn of the loop; one in the distant future parks the timer.
class Timer : public std::enable_shared_from_this<Timer> {
public:
    using Handler = std::function<void(Timer&)>;

    // Scheduled on the main loop to fire `interval` seconds from now
    // (intervals of 0 or less count as 0.1 ms).
    static std::shared_ptr<Timer> scheduled(double interval, bool repeats, Value userInfo, Handler handler);

    void invalidate();
    bool isValid() const;
    Date fireDate() const;
    // Moves the next firing; ignored on an invalid timer.
    void setFireDate(Date date);
    double timeInterval() const { return m_interval; }
    bool repeats() const { return m_repeats; }
    const Value& userInfo() const { return m_userInfo; }
    // Fires now, outside the schedule (a one-shot timer is then invalid).
    void fire();

    Timer(double interval, bool repeats, Value userInfo, Handler handler);
    ~Timer();

private:
    friend struct LoopAccess;
    void fireFromLoop();

    double m_interval;
    bool m_repeats;
    Value m_userInfo;
    Handler m_handler;
    // Guarded by the loop's lock.
    bool m_valid = true;
    Date m_fireDate;
    bool m_scheduled = false;
    double m_keyDue = 0;
    uint64_t m_keySeq = 0;
};

// --- workers ---------------------------------------------------------------

// A serial queue with its own thread: tasks run one at a time in the order
// queued. The queue's thread ends when the queue is released and its tasks
// have run.
class DispatchQueue {
public:
    static std::shared_ptr<DispatchQueue> serial(std::string label);
    ~DispatchQueue();

    const std::string& label() const;
    void async(Task task);
    // Runs the task on the queue and waits for it (at once, with a warning,
    // when called from the queue itself).
    void sync(Task task);

    struct State;

private:
    explicit DispatchQueue(std::shared_ptr<State> state);
    std::shared_ptr<State> m_state;
};

// Runs the task on a new worker thread (a global queue's or a detached
// thread's work).
void dispatchGlobalAsync(Task task);
void detachThread(Task task);

// Sleeps on the platform clock. On the main thread it moves the clock
// forward at once without running queued items (the loop is blocked, as on
// the device). On a worker it waits until the driver has moved the clock
// that far; a sleeping worker does not keep the app from settling.
void sleepFor(double seconds);

// --- driver ----------------------------------------------------------------

class MainLoop {
public:
    static constexpr double kDefaultSettleBound = 10.0;

    // Runs the main loop until nothing is due and no counted worker is busy,
    // waiting at most `realSeconds` of real time. True when settled. Called
    // on the main thread.
    static bool settle(double realSeconds = kDefaultSettleBound);
    // Moves the clock forward by `seconds`, stopping at every due item,
    // timer and sleeping worker on the way and settling at each stop. False
    // when some settle ran out of real time.
    static bool advance(double seconds, double realSecondsPerStop = kDefaultSettleBound);
    // Items queued on the main loop (all, or those due by now).
    static size_t pendingItems(bool dueOnly = false);
    // Counted workers with work in hand (sleeping ones excluded).
    static size_t busyWorkers();

    // Work run on the main thread at the end of each turn of the loop: when
    // nothing more is due after some work ran (and once in every settle).
    // The user-interface layer lays out and draws its windows here. Observers
    // stay for the life of the process; they run in the order added.
    static void addTurnObserver(Task observer);
};

}  // namespace talvo::platform::foundation
