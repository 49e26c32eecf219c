/*
 * Runs main-thread work and background workers against a virtual clock that moves only when the
 * loop starts, when MainLoop::advance runs, or when sleepFor is called on the main thread.
 * Dispatches, delayed performs and timers all become entries in one map ordered by due time, and
 * settle takes them out and runs them on the main thread. Workers run on real threads but are
 * counted, so settle can tell when they have finished or are merely asleep in virtual time. One
 * mutex guards the clock, entries, counts and sleepers; tasks run with it released, so they may
 * call back in.
 */
#include "platform/foundation/RunLoop.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <limits>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/foundation/PlatformInternal.h"

namespace talvo::platform::foundation {

namespace {

// Stands in for an interval of zero or less, so a repeating timer's next due time moves forward
// and fireFromLoop never divides by zero.
constexpr double kMinimumTimerInterval = 0.0001;
// How long stopping the loop waits for counted workers to finish.
constexpr double kStopBoundSeconds = 5.0;
// std::thread has no timed join, so stopLoop polls each worker's done flag at this pace.
constexpr auto kJoinPoll = std::chrono::milliseconds(10);

// Orders entries by due time, then by insertion, so work due at the same moment runs first in,
// first out: (5.0, 7) comes before (5.0, 9), and both before (6.0, 8). The sequence number also
// keeps keys unique, which lets a timer find its own entry again.
struct Key {
    double due;
    uint64_t seq;
    bool operator<(const Key& o) const { return due < o.due || (due == o.due && seq < o.seq); }
};

struct Entry {
    Task fn;
    // Delayed performs carry their key for cancelling.
    bool perform = false;
    // Compared by address only and never dereferenced, so the target need not be alive when a
    // request is cancelled.
    const void* target = nullptr;
    std::string selector;
    Value argument;
    // Timer entries point at their timer (the task holds it).
    Timer* timer = nullptr;
};

// Lives on the sleeping thread's stack while the loop holds a pointer to it. Whoever ends the
// sleep must remove that pointer and undo the sleeping count exactly once; `woken` tells the
// sleeper that this has been done.
struct Sleeper {
    double wake;
    bool counted;  // a counted worker: it stops counting as busy while asleep
    bool woken = false;
};

struct WorkerThread {
    std::thread thread;
    // Set as the worker's last step before it reports itself finished, so a join after seeing it
    // true waits only for the thread's short tail.
    std::shared_ptr<std::atomic<bool>> done;
};

struct Loop {
    std::mutex m;
    // Shared by settle and by sleeping workers, so every change to entries, counts or sleepers
    // notifies all waiters and each rechecks its own condition.
    std::condition_variable cv;
    double now = 0;
    std::thread::id mainId;
    bool started = false;
    bool stopping = false;
    std::map<Key, Entry> items;
    uint64_t seq = 0;
    // Counts unfinished work, including tasks still queued on a serial queue, rather than threads.
    // `sleeping` is the part of it waiting in sleepFor.
    size_t busy = 0;
    size_t sleeping = 0;
    std::multimap<double, Sleeper*> sleepers;
    std::vector<WorkerThread> threads;
    std::atomic<size_t> warnings{0};
};

// Never destroyed: worker threads may still touch it while the process exits.
Loop& loop()
{
    static Loop* l = new Loop;
    return *l;
}

// Turn observers: added once per process, run on the main thread only.
std::vector<Task>& turnObservers()
{
    static auto* v = new std::vector<Task>;
    return *v;
}

// True on threads whose work is included in `busy`. sleepFor reads it so that an uncounted thread
// never lowers the busy figure.
thread_local bool t_counted = false;
thread_local const DispatchQueue::State* t_queue = nullptr;

void insertLocked(Loop& l, double due, Entry e)
{
    // The sequence number is raised before use; LoopAccess::schedule relies on this when it
    // records seq + 1 as the timer's key.
    l.items.emplace(Key{due, ++l.seq}, std::move(e));
    l.cv.notify_all();
}

void wakeSleepersLocked(Loop& l)
{
    while (!l.sleepers.empty() && l.sleepers.begin()->first <= l.now) {
        Sleeper* s = l.sleepers.begin()->second;
        s->woken = true;
        // The count drops here rather than when the thread resumes, so settle already sees the
        // worker as busy and does not return before it has run.
        if (s->counted) --l.sleeping;
        l.sleepers.erase(l.sleepers.begin());
    }
    l.cv.notify_all();
}

size_t busyLocked(const Loop& l) { return l.busy - l.sleeping; }

// Takes the first item due by now, if any.
bool popDueLocked(Loop& l, Entry& out)
{
    if (l.items.empty() || l.items.begin()->first.due > l.now) return false;
    auto node = l.items.extract(l.items.begin());
    out = std::move(node.mapped());
    return true;
}

void workerFinished()
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    --l.busy;
    l.cv.notify_all();
}

void countWorker()
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    ++l.busy;
}

void spawnWorker(Task task)
{
    Loop& l = loop();
    auto done = std::make_shared<std::atomic<bool>>(false);
    // Counted before the thread exists; otherwise settle could see no busy workers while this one
    // was still starting.
    countWorker();
    std::thread t([task = std::move(task), done]() mutable {
        t_counted = true;
        task();
        // Destroys the captures while the worker still counts as busy, so whatever their
        // destructors do happens before settle can call the loop quiet.
        task = nullptr;
        done->store(true);
        workerFinished();
    });
    std::vector<WorkerThread> finished;
    {
        std::lock_guard lk(l.m);
        if (l.stopping) {
            // After the loop's stop nothing joins its workers any more (an
            // owner destroyed late, at exit say): this one ends on its own.
            t.detach();
            return;
        }
        for (auto it = l.threads.begin(); it != l.threads.end();) {
            // Each spawn also collects workers that have ended, so the list does not grow with
            // every thread ever started.
            if (it->done->load()) {
                finished.push_back(std::move(*it));
                it = l.threads.erase(it);
            } else {
                ++it;
            }
        }
        l.threads.push_back({std::move(t), done});
    }
    // Joined with the lock released, because a worker sets its flag before workerFinished takes
    // the same mutex; joining under the lock could deadlock.
    for (auto& w : finished) w.thread.join();
}

}  // namespace

struct LoopAccess {
    static void schedule(Loop& l, Timer& t, Date when)
    {
        // The entry's task needs a shared reference to keep the timer alive while it waits, so a
        // timer not owned by a shared_ptr is not scheduled.
        auto self = t.weak_from_this().lock();
        if (!self) return;
        t.m_fireDate = when;
        t.m_scheduled = true;
        t.m_keyDue = when.since1970;
        // Must match the number insertLocked is about to assign, so nothing may be inserted
        // between here and that call.
        t.m_keySeq = l.seq + 1;
        Entry e;
        e.timer = &t;
        e.fn = [self] { self->fireFromLoop(); };
        insertLocked(l, when.since1970, std::move(e));
    }
    // Removes the timer's entry; the caller destroys it outside the lock.
    static Entry unschedule(Loop& l, Timer& t)
    {
        Entry out;
        if (!t.m_scheduled) return out;
        auto it = l.items.find(Key{t.m_keyDue, t.m_keySeq});
        if (it != l.items.end()) {
            out = std::move(it->second);
            l.items.erase(it);
        }
        t.m_scheduled = false;
        return out;
    }
    // Called once the entry has left the map, so a later unschedule does not search for a key that
    // is gone.
    static void popped(Timer& t) { t.m_scheduled = false; }
};

// --- main thread -----------------------------------------------------------

bool isMainThread()
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    return l.started && std::this_thread::get_id() == l.mainId;
}

// Only counts and reports the misuse; the caller carries on. It takes the loop lock, so it must
// not be called with that lock held.
void checkMainThread(std::string_view what)
{
    if (isMainThread()) return;
    ++loop().warnings;
    detail::warn(std::string(what) + " called off the main thread");
}

size_t mainThreadWarningCount() { return loop().warnings.load(); }

Date now()
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    return Date{l.now};
}

void dispatchAsyncMain(Task task) { dispatchAfterMain(0, std::move(task)); }

void dispatchAfterMain(double seconds, Task task)
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    Entry e;
    e.fn = std::move(task);
    // A negative delay counts as zero. Such work becomes due at once but still waits its turn
    // behind entries already due.
    insertLocked(l, l.now + std::max(0.0, seconds), std::move(e));
}

void dispatchSyncMain(Task task)
{
    // Waiting here would block the very thread that has to run the task, so it runs directly,
    // ahead of anything already queued.
    if (isMainThread()) {
        detail::warn("a synchronous dispatch to the main queue from the main thread runs at once");
        task();
        return;
    }
    auto promise = std::make_shared<std::promise<void>>();
    auto future = promise->get_future();
    dispatchAsyncMain([promise, task = std::move(task)] {
        task();
        promise->set_value();
    });
    try {
        future.get();
    } catch (const std::future_error&) {
        // The loop stopped before the work ran.
    }
}

void performAfterDelay(const void* target, std::string selector, Value argument, double delay, Task task)
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    Entry e;
    e.fn = std::move(task);
    e.perform = true;
    e.target = target;
    e.selector = std::move(selector);
    e.argument = std::move(argument);
    insertLocked(l, l.now + std::max(0.0, delay), std::move(e));
}

namespace {

template <class Match>
void cancelPerforms(Match match)
{
    Loop& l = loop();
    // Declared outside the locked block so the removed tasks are destroyed after unlocking; their
    // captures may have destructors that call back into the loop.
    std::vector<Entry> dropped;
    {
        std::lock_guard lk(l.m);
        for (auto it = l.items.begin(); it != l.items.end();) {
            if (it->second.perform && match(it->second)) {
                dropped.push_back(std::move(it->second));
                it = l.items.erase(it);
            } else {
                ++it;
            }
        }
    }
}

}  // namespace

void cancelPreviousPerformRequests(const void* target, std::string_view selector, const Value& argument)
{
    cancelPerforms([&](const Entry& e) { return e.target == target && e.selector == selector && e.argument == argument; });
}

// Drops every delayed perform for the target, whatever its selector or argument. Plain dispatches
// and timers are untouched because their entries are not marked as performs.
void cancelPreviousPerformRequests(const void* target)
{
    cancelPerforms([&](const Entry& e) { return e.target == target; });
}

// --- timers ----------------------------------------------------------------

Timer::Timer(double interval, bool repeats, Value userInfo, Handler handler)
    : m_interval(interval > 0 ? interval : kMinimumTimerInterval),
      m_repeats(repeats),
      m_userInfo(std::move(userInfo)),
      m_handler(std::move(handler))
{
}

Timer::~Timer() = default;

std::shared_ptr<Timer> Timer::scheduled(double interval, bool repeats, Value userInfo, Handler handler)
{
    checkMainThread("Timer::scheduled");
    auto t = std::make_shared<Timer>(interval, repeats, std::move(userInfo), std::move(handler));
    Loop& l = loop();
    std::lock_guard lk(l.m);
    LoopAccess::schedule(l, *t, Date{l.now + t->m_interval});
    return t;
}

void Timer::invalidate()
{
    Loop& l = loop();
    // Destroyed after the lock is released, since the entry may own the timer and with it the
    // handler's captures.
    Entry dropped;
    {
        std::lock_guard lk(l.m);
        m_valid = false;
        dropped = LoopAccess::unschedule(l, *this);
    }
    // `dropped` may hold the last reference to this timer: nothing below.
}

bool Timer::isValid() const
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    return m_valid;
}

Date Timer::fireDate() const
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    return m_fireDate;
}

void Timer::setFireDate(Date date)
{
    Loop& l = loop();
    // Declared before the lock so that it is destroyed after unlocking.
    Entry dropped;
    std::lock_guard lk(l.m);
    if (!m_valid) return;
    // The old entry has to go first, because scheduling overwrites the key needed to find it.
    dropped = LoopAccess::unschedule(l, *this);
    LoopAccess::schedule(l, *this, date);
}

// Fires at once without moving the schedule of a repeating timer. A one-shot timer is invalidated
// afterwards, which also removes its pending entry.
void Timer::fire()
{
    auto self = weak_from_this().lock();  // keeps the timer while it fires
    if (!isValid()) return;
    if (m_handler) m_handler(*this);
    if (!m_repeats) invalidate();
}

void Timer::fireFromLoop()
{
    Loop& l = loop();
    {
        std::lock_guard lk(l.m);
        if (!m_valid) return;
        // The next firing is scheduled before the handler runs, so the handler can cancel it with
        // invalidate or move it with setFireDate.
        if (m_repeats) {
            double fired = m_fireDate.since1970;
            double next = fired + m_interval;
            if (m_fireDate.isDistantPast()) {
                next = l.now + m_interval;
            } else if (next <= l.now) {
                // Skips missed firings but keeps the original rhythm. With a firing due at 10, an
                // interval of 2 and the clock at 15, floor(5 / 2) + 1 = 3, so the next is at 16
                // and the handler runs once for the gap.
                double missed = std::floor((l.now - fired) / m_interval) + 1;
                next = fired + missed * m_interval;
            }
            LoopAccess::schedule(l, *this, Date{next});
        }
    }
    if (m_handler) m_handler(*this);
    if (!m_repeats) invalidate();
}

// --- workers ---------------------------------------------------------------

struct DispatchQueue::State {
    std::string label;
    std::mutex m;
    std::condition_variable cv;
    std::deque<Task> tasks;
    bool closing = false;
};

DispatchQueue::DispatchQueue(std::shared_ptr<State> state) : m_state(std::move(state)) {}

std::shared_ptr<DispatchQueue> DispatchQueue::serial(std::string label)
{
    auto state = std::make_shared<State>();
    state->label = std::move(label);
    // The thread shares ownership of the state, not of the queue object, so it can outlive the
    // queue and finish what was already submitted.
    std::thread([state] {
        t_counted = true;
        t_queue = state.get();
        std::unique_lock lk(state->m);
        for (;;) {
            state->cv.wait(lk, [&] { return !state->tasks.empty() || state->closing; });
            // Reached with no tasks only when closing, so queued work is drained before the thread
            // ends.
            if (state->tasks.empty()) break;
            Task task = std::move(state->tasks.front());
            state->tasks.pop_front();
            // Released while the task runs, so the task itself and other threads can keep adding
            // to the queue.
            lk.unlock();
            task();
            task = nullptr;
            workerFinished();
            lk.lock();
        }
    }).detach();
    return std::shared_ptr<DispatchQueue>(new DispatchQueue(std::move(state)));
}

// Does not wait for the thread, so the last reference may be dropped from one of the queue's own
// tasks.
DispatchQueue::~DispatchQueue()
{
    std::lock_guard lk(m_state->m);
    m_state->closing = true;
    m_state->cv.notify_all();
}

const std::string& DispatchQueue::label() const { return m_state->label; }

void DispatchQueue::async(Task task)
{
    // Counted before it is queued, because the thread could otherwise finish the task and lower
    // the count before it was raised.
    countWorker();
    std::lock_guard lk(m_state->m);
    m_state->tasks.push_back(std::move(task));
    m_state->cv.notify_all();
}

void DispatchQueue::sync(Task task)
{
    // The queue has a single thread, so waiting from inside one of its tasks would never end.
    if (t_queue == m_state.get()) {
        detail::warn("a synchronous dispatch to queue \"" + m_state->label + "\" from itself runs at once");
        task();
        return;
    }
    std::promise<void> done;
    auto future = done.get_future();
    async([&] {
        task();
        done.set_value();
    });
    future.get();
}

void dispatchGlobalAsync(Task task) { spawnWorker(std::move(task)); }

void detachThread(Task task) { spawnWorker(std::move(task)); }

void sleepFor(double seconds)
{
    Loop& l = loop();
    std::unique_lock lk(l.m);
    if (seconds <= 0) return;
    // The main thread drives the clock, so it moves time forward instead of blocking. Entries that
    // become due run at the next settle, not here.
    if (!l.started || std::this_thread::get_id() == l.mainId) {
        l.now += seconds;
        wakeSleepersLocked(l);
        return;
    }
    if (l.stopping) return;
    Sleeper s{l.now + seconds, t_counted};
    auto it = l.sleepers.emplace(s.wake, &s);
    if (s.counted) ++l.sleeping;
    // Falling asleep may have brought the busy count to zero, which settle could be waiting for.
    l.cv.notify_all();
    l.cv.wait(lk, [&] { return s.woken || l.stopping; });
    // Ended by the loop's stop rather than by the clock, so the sleeper must remove its own
    // pointer before this stack frame goes away.
    if (!s.woken) {
        l.sleepers.erase(it);
        if (s.counted) --l.sleeping;
    }
}

// --- driver ----------------------------------------------------------------

bool MainLoop::settle(double realSeconds)
{
    if (!isMainThread()) {
        checkMainThread("MainLoop::settle");
        return false;
    }
    Loop& l = loop();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(realSeconds);
    std::unique_lock lk(l.m);
    bool turnEnded = true;  // the caller may have changed things before
    for (;;) {
        Entry e;
        if (popDueLocked(l, e)) {
            if (e.timer) LoopAccess::popped(*e.timer);
            lk.unlock();
            if (e.fn) e.fn();
            // Destroys the task and its captures before the lock is taken again.
            e = Entry{};
            lk.lock();
            turnEnded = true;
            continue;
        }
        // Observers run when the due entries run out, at least once per call. Anything they
        // schedule for now is run next and brings them round again, so the loop ends only after a
        // pass that added nothing due.
        if (turnEnded) {
            turnEnded = false;
            lk.unlock();
            for (const Task& observer : turnObservers()) observer();
            lk.lock();
            continue;
        }
        if (busyLocked(l) == 0) return true;
        if (l.cv.wait_until(lk, deadline) == std::cv_status::timeout) {
            // Work may have arrived or finished just as the wait timed out, so the outcome is read
            // from the current state.
            bool due = !l.items.empty() && l.items.begin()->first.due <= l.now;
            return !due && busyLocked(l) == 0;
        }
    }
}

// Steps from one due time or wake-up to the next so that each task sees its own time. From 100
// with seconds = 5 and entries at 102 and 104, the clock stops at 102, 104 and 105, settling at
// each. An entry due exactly at the target still runs.
bool MainLoop::advance(double seconds, double realSecondsPerStop)
{
    Loop& l = loop();
    double target;
    {
        std::lock_guard lk(l.m);
        target = l.now + std::max(0.0, seconds);
    }
    for (;;) {
        bool settled = settle(realSecondsPerStop);
        std::lock_guard lk(l.m);
        constexpr double kNone = std::numeric_limits<double>::infinity();
        double next = std::min(l.items.empty() ? kNone : l.items.begin()->first.due,
                               l.sleepers.empty() ? kNone : l.sleepers.begin()->first);
        if (!settled || next > target) {
            // If settling failed, the clock still jumps to the target and due sleepers wake, but
            // the call reports false. The max keeps time from running backwards when a task has
            // already slept past the target.
            l.now = std::max(l.now, target);
            wakeSleepersLocked(l);
            if (!settled) return false;
            break;
        }
        l.now = std::max(l.now, next);
        wakeSleepersLocked(l);
    }
    return settle(realSecondsPerStop);
}

size_t MainLoop::pendingItems(bool dueOnly)
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    if (!dueOnly) return l.items.size();
    size_t n = 0;
    for (const auto& [key, e] : l.items) {
        // Keys are sorted by due time, so the first future entry ends the count.
        if (key.due > l.now) break;
        ++n;
    }
    return n;
}

void MainLoop::addTurnObserver(Task observer) { turnObservers().push_back(std::move(observer)); }

size_t MainLoop::busyWorkers()
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    return busyLocked(l);
}

// --- start and stop ---------------------------------------------------------

namespace detail {

void warn(std::string_view text)
{
    // The precision argument is needed because a string_view need not end in a null character.
    std::fprintf(stderr, "platform: warning: %.*s\n", static_cast<int>(text.size()), text.data());
}

// The calling thread becomes the main thread. Clearing `stopping` lets the loop start again after
// a stop; entries already queued are kept.
void startLoop(Date start)
{
    Loop& l = loop();
    std::lock_guard lk(l.m);
    l.mainId = std::this_thread::get_id();
    l.now = start.since1970;
    l.started = true;
    l.stopping = false;
}

void stopLoop()
{
    Loop& l = loop();
    if (!isMainThread()) return;
    // Gives due work and running workers a chance to finish normally. The result is ignored, since
    // stopping goes ahead either way.
    MainLoop::settle(kStopBoundSeconds);
    std::map<Key, Entry> items;
    std::vector<WorkerThread> threads;
    {
        std::lock_guard lk(l.m);
        // Wakes every sleeper early, makes later sleeps by workers return at once, and makes
        // spawnWorker detach new threads instead of listing them.
        l.stopping = true;
        l.cv.notify_all();
        // Swapped out so that tasks are destroyed and threads joined without the lock, which both
        // captured destructors and finishing workers may need.
        items.swap(l.items);
        threads.swap(l.threads);
        for (auto& [key, e] : items)
            if (e.timer) LoopAccess::popped(*e.timer);
    }
    items.clear();  // breaks the promises of workers waiting on the main queue
    // One deadline shared by all the workers, so several stuck ones do not add up their waits.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(kStopBoundSeconds);
    for (auto& w : threads) {
        while (!w.done->load() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(kJoinPoll);
        if (w.done->load())
            w.thread.join();
        else
            w.thread.detach();  // stuck in a blocking call; it ends on its own
    }
    std::lock_guard lk(l.m);
    l.started = false;
    l.mainId = {};
}

}  // namespace detail

}  // namespace talvo::platform::foundation
