/*
 * Keeps the started timers in one list sorted by due time and fires them from a single manager
 * thread. Each tick advances the manager's time and runs the head of the list for as long as it is
 * overdue. run() reschedules or removes the record, copies the callback to an idle pooled thread
 * and wakes it. That thread makes the call without the manager's lock, then takes the lock to
 * detach itself from the record and park again. The list, the timer records and the idle threads
 * all depend on this one recursive mutex.
 */
#include "base/Infra3/Timer.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include "base/Infra3/Error.h"
#include "base/Infra3/Mutex.h"
#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Semaphore.h"
#include "base/Infra3/Thread.h"
#include "base/Infra3/Time.h"

namespace Talvo {
namespace Infra {

namespace {
constexpr const char* kLib = "libInfra";
class CTimerThread;
class TimerManagerInternal;
}  // namespace

// The record behind a CTimer. Whenever the lock is free, started is non-zero exactly while the
// record is linked in the manager's list. thread is set from dispatch until the pooled thread has
// finished the callback, so it can outlast started.
struct TimerInternal {
    uint64_t busyTime = 0;
    uint64_t due = 0;
    uint64_t lastFired = 0;
    unsigned int period = 0;
    unsigned int timeout = 0;
    CTimer::Proc procedure;
    unsigned long parameter = 0;
    char name[32] = {};
    uint8_t started = 0;
    TimerInternal* previous = nullptr;
    TimerInternal* next = nullptr;
    CTimerThread* thread = nullptr;
    // The CTimer was deleted from this timer's own callback: the pooled
    // thread frees the record once the callback has returned.
    bool orphaned = false;

    bool run(TimerManagerInternal* manager);
};

namespace {

class TimerManagerInternal : public CThread {
public:
    static TimerManagerInternal* instance();
    static TimerManagerInternal* existing() { return s_instance.load(std::memory_order_acquire); }

    ~TimerManagerInternal() override;
    void threadProc() override;

    CTimerThread* getTimerThread();
    void putTimerThread(CTimerThread* thread);
    // insert and unlink take no lock themselves; the caller must hold mutex.
    void insert(TimerInternal* timer);
    void unlink(TimerInternal* timer);
    uint64_t readClock() const { return (m_clock != nullptr ? m_clock() : CTime::getCurrentMilliSecond()) + m_skew; }
    // Waits (lock held on entry and exit) until no pooled thread other than
    // the calling one serves timer.
    void waitForCallback(TimerInternal* timer);

    CRecursiveMutex mutex;
    CTimerThread* idleHead = nullptr;
    int idleCount = 0;
    int idleLimit = -1;
    int threadCount = 0;  // pooled threads made (idle or busy)
    uint64_t now = 0;
    TimerInternal* head = nullptr;
    uint64_t (*m_clock)() = nullptr;
    // Added modulo 2^64 to each clock reading, so it can also stand for a negative shift.
    uint64_t m_skew = 0;
    uint64_t ticks = 0;

private:
    TimerManagerInternal();
    static void destroyAtExit();

    static std::atomic<TimerManagerInternal*> s_instance;
};

std::atomic<TimerManagerInternal*> TimerManagerInternal::s_instance{nullptr};
std::mutex g_timerManagerCreation;

class CTimerThread : public CThread {
public:
    explicit CTimerThread(TimerManagerInternal* manager) : CThread("[Pooled]", 64, 0, 0), m_manager(manager) {}
    ~CTimerThread() override {
        if (looping()) destroyThread();
    }

    void threadProc() override {
        while (looping()) {
            wake.pend();
            if (quit.load()) break;
            // Both readings come from the tick clock, so a callback that starts and ends within
            // one tick adds nothing to busyTime.
            const uint64_t start = CTime::getCurrentMicroSecond();
            procedure(parameter);
            setTimeout(0);
            setThreadName("[Pooled]");
            // Taken only after the callback has returned, so the callback itself can use timers.
            // The guard ends with this pass of the loop, before the next pend(), so a thread
            // waiting for work does not hold the lock.
            CRecursiveGuard guard(m_manager->mutex);
            if (TimerInternal* t = timer) {
                t->busyTime += CTime::getCurrentMicroSecond() - start;
                // This is what waitForCallback polls for. Once the lock is released the owner may
                // delete the record, so it is not touched after this block.
                t->thread = nullptr;
                if (t->orphaned) delete t;
            }
            timer = nullptr;
            m_manager->putTimerThread(this);
        }
    }

    CTimer::Proc procedure;
    unsigned long parameter = 0;
    CSemaphore wake{0};
    std::atomic<bool> quit{false};
    CTimerThread* nextIdle = nullptr;
    TimerInternal* timer = nullptr;

private:
    TimerManagerInternal* m_manager;
};

TimerManagerInternal::TimerManagerInternal() : CThread("TimerManager", 1, 0, 0) {
    // Set before the thread exists, so that the first tick has a previous time to compare with and
    // start() has a base to count from.
    now = readClock();
    createThread();
}

TimerManagerInternal* TimerManagerInternal::instance() {
    TimerManagerInternal* m = s_instance.load(std::memory_order_acquire);
    if (m != nullptr) return m;
    std::lock_guard<std::mutex> lock(g_timerManagerCreation);
    // Checked again under the lock: another thread may have made the manager since the first load.
    m = s_instance.load(std::memory_order_acquire);
    if (m == nullptr) {
        m = new TimerManagerInternal;
        s_instance.store(m, std::memory_order_release);
        if (std::atexit(&TimerManagerInternal::destroyAtExit) != 0) {
            logLibName(4, kLib, "%s:%s atexit failed, line : %d\n", __FILE__, "instance", 296);
        }
    }
    return m;
}

void TimerManagerInternal::destroyAtExit() {
    std::lock_guard<std::mutex> lock(g_timerManagerCreation);
    TimerManagerInternal* m = s_instance.load(std::memory_order_acquire);
    if (m == nullptr) return;
    // No more ticks, so no more callbacks start.
    m->destroyThread();
    {
        CRecursiveGuard guard(m->mutex);
        // A callback still running would come back to the manager's lock:
        // the manager then stays for the rest of the process.
        if (m->threadCount != m->idleCount) return;
    }
    // From here on existing() returns null, and timers destroyed later free their records without
    // a manager.
    s_instance.store(nullptr, std::memory_order_release);
    delete m;
}

TimerManagerInternal::~TimerManagerInternal() {
    if (looping()) destroyThread();
    CRecursiveGuard guard(mutex);
    while (idleHead != nullptr) {
        CTimerThread* t = idleHead;
        idleHead = t->nextIdle;
        --idleCount;
        --threadCount;
        // quit is set before the post, so the woken thread leaves its loop instead of calling its
        // last procedure again.
        t->quit.store(true);
        t->wake.post();
        t->destroyThread();
        delete t;
    }
}

void TimerManagerInternal::threadProc() {
    while (looping()) {
        setTimeout(10000);
        CThread::sleep(10);
        CRecursiveGuard guard(mutex);
        const uint64_t old = now;
        now = readClock();
        ++ticks;
        // An unchanged clock makes nothing overdue, because the test below is strict: a timer due
        // at 100 fires on the first tick whose time is 101 or more. The inner loop ends because
        // run() either takes the timer out of the list or moves its due time past now.
        if (now != old) {
            if (now < old) Detail::assertionFailed("0", __PRETTY_FUNCTION__, __FILE__, __LINE__);
            while (head != nullptr && head->due < now) head->run(this);
        }
    }
}

// Takes the most recently parked thread, or makes one when none is idle. A new thread blocks on
// wake, whose count starts at 0, until run() has filled in its fields and posted.
CTimerThread* TimerManagerInternal::getTimerThread() {
    CRecursiveGuard guard(mutex);
    if (idleHead != nullptr) {
        CTimerThread* t = idleHead;
        idleHead = t->nextIdle;
        t->nextIdle = nullptr;
        --idleCount;
        return t;
    }
    CTimerThread* t = new CTimerThread(this);
    ++threadCount;
    t->createThread();
    return t;
}

void TimerManagerInternal::putTimerThread(CTimerThread* thread) {
    CRecursiveGuard guard(mutex);
    thread->nextIdle = idleHead;
    idleHead = thread;
    ++idleCount;
}

// Stops at the first timer that is not earlier, so a new timer goes ahead of those with the same
// due time: adding 50 to 30, 50, 80 puts it right after 30.
void TimerManagerInternal::insert(TimerInternal* timer) {
    TimerInternal* before = nullptr;  // last timer that stays ahead
    TimerInternal* at = head;
    while (at != nullptr && at->due < timer->due) {
        before = at;
        at = at->next;
    }
    timer->previous = before;
    timer->next = at;
    if (at != nullptr) at->previous = timer;
    if (before != nullptr) {
        before->next = timer;
    } else {
        head = timer;
    }
}

// Changes nothing for a record that is not linked, since both its pointers are null and head is
// another record. stop(true) relies on this, as run() unlinks a second time.
void TimerManagerInternal::unlink(TimerInternal* timer) {
    if (timer->previous != nullptr) {
        timer->previous->next = timer->next;
    } else if (head == timer) {
        head = timer->next;
    }
    if (timer->next != nullptr) timer->next->previous = timer->previous;
    timer->previous = nullptr;
    timer->next = nullptr;
}

// The caller must hold the lock exactly once: a single leave() has to open it fully, or the pooled
// thread could not get in to clear timer->thread. A callback waiting for itself would never
// return, hence the comparison with self.
void TimerManagerInternal::waitForCallback(TimerInternal* timer) {
    const int self = CThread::getCurrentThreadID();
    long long passes = 0;
    while (timer->thread != nullptr && timer->thread->getThreadID() != self) {
        // Logs on the first pass and then after every 500 sleeps of 10 ms, about 5 seconds apart.
        if (passes % 500 == 0) logLibName(4, kLib, "CTimer::Stop '%s' wait callback exit!\n", timer->name);
        ++passes;
        mutex.leave();
        CThread::sleep(10);
        mutex.enter();
    }
}

}  // namespace

// Needs the lock. Rescheduling comes before the check for a running callback, so a dropped firing
// does not end a periodic timer, while a one-shot timer is left stopped either way.
bool TimerInternal::run(TimerManagerInternal* manager) {
    manager->unlink(this);
    const uint64_t now = manager->now;
    // A late periodic timer skips the firings it missed instead of making them up: due 100, period
    // 30 and now 175 give 100 + 30 * (75 / 30 + 1) = 190.
    if (period > 0) {
        // Next due: the first instant of the timer's rhythm after now.
        if (now >= due) due += static_cast<uint64_t>(period) * ((now - due) / period + 1);
        manager->insert(this);
    } else {
        started = 0;
    }
    // The previous callback still runs: this firing is dropped.
    if (thread != nullptr) return false;

    lastFired = now;
    CTimerThread* t = manager->getTimerThread();
    thread = t;
    // "[name]" in 31 bytes: a long name loses its closing bracket.
    std::string threadName = std::string("[") + name + "]";
    // A name of 28 characters is the longest that keeps both brackets.
    if (threadName.size() > 30) threadName.resize(30);
    t->setThreadName(threadName.c_str());
    t->setTimeout(static_cast<int>(timeout));
    // The thread gets its own copy, so restarting the timer with another procedure does not alter
    // a call already dispatched. The fields must be in place before the post below, which lets the
    // thread read them.
    t->procedure = procedure;
    t->parameter = parameter;
    t->timer = this;
    t->wake.post();
    return true;
}

// ---------------------------------------------------------------------------
// CTimer

CTimer::CTimer(const char* name) : m_internal(new TimerInternal) {
    std::snprintf(m_internal->name, sizeof m_internal->name, "%s", name != nullptr ? name : "");
}

CTimer::~CTimer() {
    TimerInternal* ti = m_internal;
    m_internal = nullptr;
    // existing() rather than instance(), so that destroying a timer does not create a manager.
    // With no manager, no pooled thread can be serving the record.
    TimerManagerInternal* m = TimerManagerInternal::existing();
    if (m == nullptr) {
        delete ti;
        return;
    }
    CRecursiveGuard guard(m->mutex);
    if (ti->started != 0) {
        m->unlink(ti);
        ti->started = 0;
    }
    if (ti->thread != nullptr && ti->thread->getThreadID() == CThread::getCurrentThreadID()) {
        // Deleted inside its own callback: the pooled thread frees the record.
        ti->orphaned = true;
        return;
    }
    // A callback still running (a one-shot that fired, or a periodic one) holds
    // the record until it returns.
    m->waitForCallback(ti);
    delete ti;
}

bool CTimer::start(const Proc& procedure, unsigned int delay, unsigned int period, unsigned long parameter,
                   unsigned int timeout) {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    TimerInternal* ti = m_internal;
    ti->procedure = procedure;
    ti->due = m->now + delay;
    ti->period = period;
    ti->timeout = timeout;
    ti->parameter = parameter;
    // A started timer has to leave the list first: insert() overwrites its links, and its old
    // neighbours would still point at it.
    if (ti->started != 0) m->unlink(ti);
    m->insert(ti);
    ti->started = 1;
    // due equals the manager's time here, so run() moves a periodic timer on by exactly one
    // period.
    if (delay == 0) return ti->run(m);
    return true;
}

bool CTimer::stop(bool callNow) {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    TimerInternal* ti = m_internal;
    // A one-shot timer counts as not started once it has fired, even while its callback still
    // runs.
    if (ti->started == 0) return false;
    m->unlink(ti);
    ti->started = 0;
    if (ti->period == 0 && callNow) return ti->run(m);
    return true;
}

// The result of stop() is ignored because a timer that is no longer started can still have a
// callback running. stop() has released the lock before the guard is taken, as waitForCallback
// requires.
bool CTimer::stopAndWait() {
    stop(false);
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    m->waitForCallback(m_internal);
    return true;
}

bool CTimer::isStarted() const {
    TimerManagerInternal* m = TimerManagerInternal::existing();
    if (m == nullptr) return m_internal->started != 0;
    CRecursiveGuard guard(m->mutex);
    return m_internal->started != 0;
}

const char* CTimer::getName() const { return m_internal->name; }

uint64_t CTimer::getBusyTime() const {
    TimerManagerInternal* m = TimerManagerInternal::existing();
    if (m == nullptr) return m_internal->busyTime;
    CRecursiveGuard guard(m->mutex);
    return m_internal->busyTime;
}

// ---------------------------------------------------------------------------
// Test hooks

namespace Detail {

void setTimerClock(uint64_t (*clock)()) {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    const uint64_t next = clock != nullptr ? clock() : CTime::getCurrentMilliSecond();
    m->m_clock = clock;
    // With now at 5000 and the new clock at 200, the skew is 4800, and a later reading of 210
    // gives 5010.
    m->m_skew = m->now - next;  // modular: the manager's time goes on from now
}

uint64_t timerManagerNow() {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    return m->now;
}

uint64_t timerManagerTicks() {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    return m->ticks;
}

uint64_t timerDue(const CTimer& timer) {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    return timer.m_internal->due;
}

// Follows the list itself, so among equal due times the timer inserted last comes first.
std::string timerListNames() {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    std::string names;
    for (TimerInternal* t = m->head; t != nullptr; t = t->next) {
        if (!names.empty()) names += ',';
        names += t->name;
    }
    return names;
}

int timerIdleThreads() {
    TimerManagerInternal* m = TimerManagerInternal::instance();
    CRecursiveGuard guard(m->mutex);
    return m->idleCount;
}

}  // namespace Detail

}  // namespace Infra
}  // namespace Talvo
