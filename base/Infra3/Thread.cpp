#include "base/Infra3/Thread.h"

#include <errno.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "base/Infra3/Error.h"
#include "base/Infra3/Mutex.h"
#include "base/Infra3/PrintLog.h"
#include "base/Infra3/Semaphore.h"
#include "base/Infra3/Time.h"
#include "base/Infra3/Version.h"

namespace Talvo {
namespace Infra {

namespace {
constexpr const char* kLib = "libInfra";
std::atomic<Detail::ThreadCreateHook> g_createHook{nullptr};

void copyName(char (&dst)[32], const char* name) {
    if (name == nullptr) name = "Nonamed";
    std::snprintf(dst, sizeof dst, "%s", name);
}
}  // namespace

struct ThreadInternal {
    pthread_t handle{};
    std::atomic<uint32_t> running{0};
    int policy = 0;
    int priority = 64;
    int stackSize = 0;
    std::atomic<int> threadId{-1};
    char name[32] = {};
    ThreadInternal* newer = nullptr;
    ThreadInternal* older = nullptr;
    CSemaphore exitSemaphore{0};
    std::atomic<uint64_t> deadline{0};
    std::atomic<uint8_t> looping{0};
    uint8_t destroyRequested = 0;
    uint8_t postOnExit = 1;
    ThreadManagerInternal* manager = nullptr;
    CThread* owner = nullptr;
    CMutex lock;
    // Exit posts made by finished bodies and not yet taken by destroyThread.
    int pendingPosts = 0;
    // The owner was deleted from its own body: the body frees this record.
    bool freeOnExit = false;
};

// ---------------------------------------------------------------------------
// Thread manager

struct ThreadManagerInternal::Internal {
    CMutex mutex;
    ThreadInternal* head = nullptr;
    int count = 0;
};

namespace {
std::atomic<ThreadManagerInternal*> g_manager{nullptr};
std::mutex g_managerCreation;
// Live CThread objects; the manager outlives every one of them.
std::atomic<int> g_threadObjects{0};
}  // namespace

ThreadManagerInternal::ThreadManagerInternal() : m_internal(new Internal) {
    infraVersion().print();
    logLibName(5, kLib, "CThreadManager::CThreadManager()>>>>>>>>>\n");
}

ThreadManagerInternal::~ThreadManagerInternal() { delete m_internal; }

ThreadManagerInternal* ThreadManagerInternal::instance() {
    ThreadManagerInternal* m = g_manager.load(std::memory_order_acquire);
    if (m != nullptr) return m;
    std::lock_guard<std::mutex> lock(g_managerCreation);
    m = g_manager.load(std::memory_order_acquire);
    if (m == nullptr) {
        m = new ThreadManagerInternal;
        g_manager.store(m, std::memory_order_release);
        if (std::atexit(&ThreadManagerInternal::destroyAtExit) != 0) {
            logLibName(4, kLib, "%s:%s atexit failed, line : %d\n", __FILE__, "instance", 747);
        }
    }
    return m;
}

void ThreadManagerInternal::destroyAtExit() {
    std::lock_guard<std::mutex> lock(g_managerCreation);
    ThreadManagerInternal* m = g_manager.load(std::memory_order_acquire);
    // Thread objects that still exist keep a pointer to the manager (and their
    // bodies may still run): the manager then stays for the rest of the
    // process.
    if (m == nullptr || g_threadObjects.load() != 0) return;
    g_manager.store(nullptr, std::memory_order_release);
    delete m;
}

bool ThreadManagerInternal::addThread(ThreadInternal* thread) {
    CGuard guard(m_internal->mutex);
    thread->newer = nullptr;
    thread->older = m_internal->head;
    if (m_internal->head != nullptr) m_internal->head->newer = thread;
    m_internal->head = thread;
    ++m_internal->count;
    return true;
}

bool ThreadManagerInternal::removeThread(ThreadInternal* thread) {
    CGuard guard(m_internal->mutex);
    if (thread->newer != nullptr) thread->newer->older = thread->older;
    if (thread->older != nullptr) thread->older->newer = thread->newer;
    if (m_internal->head == thread) m_internal->head = thread->older;
    thread->newer = nullptr;
    thread->older = nullptr;
    --m_internal->count;
    return true;
}

int ThreadManagerInternal::count() {
    CGuard guard(m_internal->mutex);
    return m_internal->count;
}

namespace Detail {
ThreadCreateHook setThreadCreateHook(ThreadCreateHook hook) { return g_createHook.exchange(hook); }
}  // namespace Detail

// ---------------------------------------------------------------------------
// Thread body

namespace {

void* InternalThreadBody(void* arg) {
    ThreadInternal* ti = static_cast<ThreadInternal*>(arg);
    const int self = CThread::getCurrentThreadID();
    if (ti->policy != 1) {
        // The nice value is a property of each thread on this platform; set it
        // for this thread only.
        const int nice = (ti->priority * 40) / 128 - 19;
        (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(self), nice);
    }
    ti->lock.enter();
    ti->running.store(1);
    ti->threadId.store(self);
    ti->lock.leave();

    ti->manager->addThread(ti);
    int marker = 0;
    logLibName(6, kLib, "ThreadBody Enter name = %s, id = %d, prior = %s%d, stack = %p \n", ti->name, self,
               ti->policy == 1 ? "R" : "N", ti->priority, static_cast<void*>(&marker));

    ti->owner->threadProc();

    logLibName(6, kLib, "ThreadBody leave name = %s, id = %d \n", ti->name, self);
    ti->manager->removeThread(ti);

    ti->lock.enter();
    ti->looping.store(0);
    if (ti->postOnExit != 0) {
        ++ti->pendingPosts;
        ti->exitSemaphore.post();
    }
    const bool freeRecord = ti->freeOnExit;
    ti->lock.leave();
    if (freeRecord) {
        g_threadObjects.fetch_sub(1);
        delete ti;
        return nullptr;
    }
    // Last touch of the record: the owner's destructor may free it now.
    ti->running.store(0);
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// CThread

CThread::CThread(const char* name, int priority, int policy, int stackSize) : m_internal(new ThreadInternal) {
    m_internal->manager = ThreadManagerInternal::instance();
    g_threadObjects.fetch_add(1);
    m_internal->owner = this;
    m_internal->policy = policy;
    m_internal->priority = priority;
    m_internal->stackSize = stackSize;
    copyName(m_internal->name, name);
}

CThread::~CThread() {
    ThreadInternal* ti = m_internal;
    if (ti->looping.load() != 0) destroyThread();
    if (ti->running.load() != 0 && ti->threadId.load() == getCurrentThreadID()) {
        // Deleted from its own body: the body cannot be waited for here; it
        // frees the record when it returns.
        ti->lock.enter();
        ti->owner = nullptr;
        ti->freeOnExit = true;
        ti->lock.leave();
        m_internal = nullptr;
        return;
    }
    long long passes = 0;
    while (ti->running.load() != 0) {
        sleep(1);
        if (++passes % 100 == 0) {
            logLibName(6, kLib, "CThread::~CThread %s wait for thread over, times : %lld, line : %d\n", ti->name,
                       passes, 193);
        }
    }
    delete ti;
    m_internal = nullptr;
    g_threadObjects.fetch_sub(1);
}

bool CThread::createThread() {
    ThreadInternal* ti = m_internal;
    ti->lock.enter();
    for (;;) {
        if (ti->looping.load() != 0) {
            ti->lock.leave();
            logLibName(3, kLib, "CThread::CreateThread() thread '%s' is still running!\n", ti->name);
            return false;
        }
        if (ti->running.load() == 0) break;
        // A previous body is still finishing.
        ti->lock.leave();
        sleep(1);
        ti->lock.enter();
    }
    // Exit posts of bodies nobody waited for belong to those bodies.
    while (ti->pendingPosts > 0) {
        ti->exitSemaphore.pend();
        --ti->pendingPosts;
    }
    ti->looping.store(1);
    ti->threadId.store(-1);
    ti->destroyRequested = 0;
    ti->postOnExit = 1;
    ti->deadline.store(0);

    pthread_attr_t attr;
    int ret = pthread_attr_init(&attr);
    INFRA_ASSERT(ret == 0);
    int schedPolicy = SCHED_OTHER;
    sched_param param = {};
    switch (ti->policy) {
        case 0:
            break;
        case 1: {
            schedPolicy = SCHED_FIFO;
            const int min = sched_get_priority_min(SCHED_FIFO);
            const int max = sched_get_priority_max(SCHED_FIFO);
            // A priority outside 1 to 127 would map outside the platform's
            // range, and the refused attribute would end the process by
            // assertion: it is taken as the nearest end of the range.
            const int priority = ti->priority < 1 ? 1 : (ti->priority > 127 ? 127 : ti->priority);
            param.sched_priority = max - ((priority - 1) * (max - min)) / 126;
            break;
        }
        default:
            logLibName(3, kLib, "CThread::CreateThread policy isn't set properly, policy = %d", ti->policy);
            break;
    }
    for (;;) {
        // Explicit for normal threads too: inherited, a normal thread started
        // by a real-time one ran real-time, against the policy it was given.
        ret = pthread_attr_setinheritsched(&attr, PTHREAD_EXPLICIT_SCHED);
        INFRA_ASSERT(ret == 0);
        ret = pthread_attr_setschedpolicy(&attr, schedPolicy);
        INFRA_ASSERT(ret == 0);
        ret = pthread_attr_setschedparam(&attr, &param);
        INFRA_ASSERT(ret == 0);
        const Detail::ThreadCreateHook hook = g_createHook.load();
        ret = hook != nullptr ? hook(schedPolicy, param.sched_priority) : 0;
        if (ret == 0) ret = pthread_create(&ti->handle, &attr, &InternalThreadBody, ti);
        if (ret == EPERM && schedPolicy != SCHED_OTHER) {
            // No right to real-time scheduling: run with normal scheduling.
            logLibName(3, kLib,
                       "CThread::CreateThread() thread '%s' may not use real-time scheduling, using normal "
                       "scheduling\n",
                       ti->name);
            schedPolicy = SCHED_OTHER;
            param.sched_priority = 0;
            continue;
        }
        break;
    }
    INFRA_ASSERT(ret == 0);
    pthread_attr_destroy(&attr);
    ret = pthread_detach(ti->handle);
    INFRA_ASSERT(ret == 0);

    // Seen as running before the body has begun (the body waits for the lock).
    ti->running.store(ti->looping.load());
    ti->lock.leave();
    return true;
}

bool CThread::destroyThread() {
    ThreadInternal* ti = m_internal;
    ti->lock.enter();
    if (ti->destroyRequested != 0) {
        ti->lock.leave();
        logLibName(3, kLib, "CThread::DestroyThread() thread '%s' has been destroyed!\n", ti->name);
        return false;
    }
    ti->looping.store(0);
    ti->destroyRequested = 1;
    if (ti->threadId.load() == getCurrentThreadID()) {
        // Stopping itself: the body ends when threadProc returns.
        ti->postOnExit = 0;
        ti->lock.leave();
        return true;
    }
    // Nothing to wait for when no body runs and none ended unawaited (a
    // thread that was never started).
    const bool wait = ti->running.load() != 0 || ti->pendingPosts > 0;
    ti->lock.leave();
    if (!wait) return true;
    ti->exitSemaphore.pend();
    ti->lock.enter();
    --ti->pendingPosts;
    ti->lock.leave();
    return true;
}

bool CThread::looping() const { return m_internal->looping.load() != 0; }

bool CThread::isThreadOver() { return m_internal->running.load() == 0 && m_internal->looping.load() == 0; }

int CThread::getThreadID() { return m_internal->threadId.load(); }

int CThread::getCurrentThreadID() { return static_cast<int>(::syscall(SYS_gettid)); }

void CThread::setThreadName(const char* name) {
    CGuard guard(m_internal->lock);
    copyName(m_internal->name, name);
}

const char* CThread::getThreadName() const { return m_internal->name; }

void CThread::setTimeout(int ms) {
    CGuard guard(m_internal->lock);
    m_internal->deadline.store(ms == 0 ? 0 : CTime::getCurrentMilliSecond() + static_cast<int64_t>(ms));
}

unsigned long long CThread::getTimeout() const { return m_internal->deadline.load(); }

void CThread::sleep(int ms) {
    if (ms <= 0) {
        sched_yield();
        return;
    }
    const uint64_t start = CTime::getCurrentMilliSecond();
    int wait = ms;
    for (;;) {
        if (::poll(nullptr, 0, wait) >= 0) return;
        const int err = errno;
        const uint64_t now = CTime::getCurrentMilliSecond();
        const long long elapsed = static_cast<long long>(now - start);
        if (err != EINTR) {
            char text[128];
            const char* msg = strerror_r(err, text, sizeof text);
            logLibName(3, kLib,
                       "CThread::sleep select time = %lld, SleepTime = %d while breaking, errorCode : %s, line : %d\n",
                       elapsed, ms, msg, 628);
        }
        if (elapsed >= ms) return;
        wait = static_cast<int>(ms - elapsed);
    }
}

}  // namespace Infra
}  // namespace Talvo
