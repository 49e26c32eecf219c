#include "play/core/SFThread.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <new>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace Talvo::Play {

// ---- CSFMutex ----

CSFMutex::CSFMutex() : m_mutex(new (std::nothrow) pthread_mutex_t)
{
    if (m_mutex == nullptr) {
        return;
    }
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    if (pthread_mutex_init(m_mutex, &attr) != 0) {
        delete m_mutex;
        m_mutex = nullptr;
    }
    pthread_mutexattr_destroy(&attr);
}

CSFMutex::~CSFMutex()
{
    if (m_mutex != nullptr) {
        pthread_mutex_destroy(m_mutex);
        delete m_mutex;
    }
}

int CSFMutex::Lock()
{
    return m_mutex != nullptr ? pthread_mutex_lock(m_mutex) : 0;
}

bool CSFMutex::TryLock()
{
    return m_mutex != nullptr && pthread_mutex_trylock(m_mutex) == 0;
}

int CSFMutex::Unlock()
{
    return m_mutex != nullptr ? pthread_mutex_unlock(m_mutex) : 0;
}

// ---- CSFAutoMutexLock ----

CSFAutoMutexLock::CSFAutoMutexLock(CSFMutex& mutex) : m_mutex(mutex), m_held(1)
{
    m_mutex.Lock();
}

CSFAutoMutexLock::~CSFAutoMutexLock()
{
    if (m_held != 0) {
        m_mutex.Unlock();
    }
}

void CSFAutoMutexLock::Unlock()
{
    m_mutex.Unlock();
    m_held = 0;
}

void CSFAutoMutexLock::Lock()
{
    m_mutex.Lock();
    m_held = 1;
}

// ---- CSFEvent ----

struct SFEventRecord {
    std::mutex lock;
    std::condition_variable signalled;
    int valid = 0;
    int manualReset = 0;
    int count = 0;
    // Raised by every SFCreateEvent and CloseEvent, so that a waiter of an
    // earlier life of the event never takes a signal of a later one.
    uint64_t generation = 0;
};

CSFEvent::CSFEvent() : m_record(new (std::nothrow) SFEventRecord) {}

CSFEvent::~CSFEvent()
{
    if (m_record != nullptr && m_record->valid != 0) {
        CloseEvent();
    }
    delete m_record;
}

int CSFEvent::SFCreateEvent(int initialState, int manualReset)
{
    if (m_record == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->count = initialState != 0 ? 1 : 0;
    m_record->manualReset = manualReset;
    m_record->valid = 1;
    ++m_record->generation;
    m_record->signalled.notify_all();
    return 1;
}

int CSFEvent::SetEvent()
{
    if (m_record == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_record->lock);
    if (m_record->valid == 0) {
        return 0;
    }
    ++m_record->count;
    // A manual-reset event releases every waiter; an auto-reset one a single
    // waiter per signal.
    if (m_record->manualReset != 0) {
        m_record->signalled.notify_all();
    } else {
        m_record->signalled.notify_one();
    }
    return 1;
}

unsigned CSFEvent::WaitForEvent(unsigned timeoutMs)
{
    if (m_record == nullptr) {
        return kSFWaitFailed;
    }
    SFEventRecord& r = *m_record;
    std::unique_lock<std::mutex> guard(r.lock);
    if (r.valid == 0) {
        return kSFWaitFailed;
    }
    const uint64_t generation = r.generation;
    auto ready = [&r, generation] { return r.generation != generation || r.count > 0; };
    if (timeoutMs == kSFInfinite) {
        r.signalled.wait(guard, ready);
    } else if (timeoutMs > 0) {
        r.signalled.wait_for(guard, std::chrono::milliseconds(timeoutMs), ready);
    }
    if (r.generation != generation || r.valid == 0 || r.count <= 0) {
        return kSFWaitFailed;
    }
    // A successful wait takes one signal; a manual-reset event gives it back
    // at once, so it stays signalled until ResetEvent.
    if (r.manualReset == 0) {
        --r.count;
    }
    return 0;
}

int CSFEvent::ResetEvent()
{
    if (m_record == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_record->lock);
    if (m_record->valid == 0) {
        return 0;
    }
    if (m_record->count > 0) {
        m_record->count = 0;
    }
    return 1;
}

int CSFEvent::CloseEvent()
{
    if (m_record == nullptr) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(m_record->lock);
    m_record->count = -1;
    m_record->valid = 0;
    ++m_record->generation;
    m_record->signalled.notify_all();
    return 1;
}

int CSFEvent::GetCount() const
{
    if (m_record == nullptr) {
        return -1;
    }
    std::lock_guard<std::mutex> guard(m_record->lock);
    return m_record->count;
}

// ---- CSFThread ----

struct SFThreadRecord {
    int running = 0;
    bool hasHandle = false;
    bool detached = false;  // can no longer be joined
    pthread_t handle{};
};

namespace {

thread_local bool t_engineThread = false;

// What a new thread runs: it is marked as the engine's, then runs the routine.
struct SFThreadStart {
    SFThreadRoutine routine;
    void* argument;
};

void* SFThreadTrampoline(void* start)
{
    const SFThreadStart s = *static_cast<SFThreadStart*>(start);
    delete static_cast<SFThreadStart*>(start);
    t_engineThread = true;
    return s.routine(s.argument);
}

}  // namespace

CSFThread::CSFThread() : m_record(new (std::nothrow) SFThreadRecord) {}

CSFThread::~CSFThread()
{
    delete m_record;
}

int CSFThread::CreateThread(unsigned /*stackSize*/, SFThreadRoutine routine, void* argument, unsigned /*flags*/,
                            uintptr_t* threadId)
{
    if (m_record == nullptr || routine == nullptr) {
        return 0;
    }
    if (m_record->running != 0 || m_record->hasHandle) {
        return 1;
    }
    auto* start = new (std::nothrow) SFThreadStart{routine, argument};
    if (start == nullptr) {
        return 0;
    }
    pthread_t handle;
    if (pthread_create(&handle, nullptr, &SFThreadTrampoline, start) != 0) {
        delete start;
        m_record->running = 0;
        return 0;
    }
    m_record->handle = handle;
    m_record->hasHandle = true;
    m_record->running = 1;
    if (threadId != nullptr) {
        uintptr_t raw = 0;
        std::memcpy(&raw, &handle, sizeof(raw) < sizeof(handle) ? sizeof(raw) : sizeof(handle));
        *threadId = static_cast<uint32_t>(raw);
    }
    return 1;
}

unsigned CSFThread::WaitThreadExit(unsigned /*timeoutMs*/)
{
    if (m_record == nullptr || !m_record->hasHandle || m_record->running == 0 || m_record->detached) {
        return kSFWaitFailed;
    }
    // A thread cannot wait for its own end: it stays joinable, for a join
    // from another thread, and the object stays running.
    if (pthread_equal(m_record->handle, pthread_self()) != 0) {
        return kSFWaitFailed;
    }
    pthread_join(m_record->handle, nullptr);
    m_record->hasHandle = false;
    m_record->running = 0;
    return 0;
}

int CSFThread::SetThreadDetachAttr()
{
    if (m_record == nullptr || !m_record->hasHandle || m_record->running == 0 || m_record->detached) {
        return 0;
    }
    pthread_detach(m_record->handle);
    m_record->detached = true;
    return 1;
}

bool CSFThread::IsCurrentEngineThread()
{
    return t_engineThread;
}

bool CSFThread::IsCurrentThread() const
{
    return m_record != nullptr && m_record->hasHandle && pthread_equal(m_record->handle, pthread_self()) != 0;
}

bool CSFThread::IsRunning() const
{
    return m_record != nullptr && m_record->running != 0;
}

bool CSFThread::MakeCurrentBackground()
{
    // A Linux thread has a nice value of its own (threads it starts later
    // inherit the raised one).
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    errno = 0;
    const int now = ::getpriority(PRIO_PROCESS, tid);
    if (now == -1 && errno != 0) return false;
    return ::setpriority(PRIO_PROCESS, tid, now + kSFBackgroundNice) == 0;
}

}  // namespace Talvo::Play
