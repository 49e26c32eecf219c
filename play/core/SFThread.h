// The play engine's locks, events and threads: a recursive mutex with its
// scoped guard, a counting event with auto- and manual-reset modes, and a
// thread object that runs at most one thread at a time. Every other part of
// the engine locks, waits and starts threads through these classes only.
//
// Each object owns its operating-system object through a state record made by
// its constructor; when that allocation failed, every operation returns its
// failure value.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace Talvo::Play {

// Result of CSFEvent::WaitForEvent and CSFThread::WaitThreadExit when nothing
// was signalled in time, the object is not usable or no thread runs.
constexpr unsigned kSFWaitFailed = 0xFFFFFFFFu;
// Time-out of CSFEvent::WaitForEvent that waits without limit.
constexpr unsigned kSFInfinite = 0xFFFFFFFFu;

// A recursive mutex: the thread that holds it may lock it again and must
// unlock it as often as it locked it.
class CSFMutex {
public:
    CSFMutex();
    virtual ~CSFMutex();
    CSFMutex(const CSFMutex&) = delete;
    CSFMutex& operator=(const CSFMutex&) = delete;

    // Blocks until the calling thread holds the mutex; the POSIX result (0 on
    // success, and 0 when there is no mutex).
    int Lock();
    // Takes the mutex when it is free or already held by the caller.
    bool TryLock();
    // Releases one level; the POSIX result.
    int Unlock();

private:
    pthread_mutex_t* m_mutex;
};

// Locks a CSFMutex for its lifetime; Unlock and Lock let a caller release and
// take it again before the guard ends.
class CSFAutoMutexLock {
public:
    explicit CSFAutoMutexLock(CSFMutex& mutex);
    virtual ~CSFAutoMutexLock();
    CSFAutoMutexLock(const CSFAutoMutexLock&) = delete;
    CSFAutoMutexLock& operator=(const CSFAutoMutexLock&) = delete;

    void Unlock();
    void Lock();

private:
    CSFMutex& m_mutex;
    int m_held;
};

struct SFEventRecord;

// A counting event. Auto-reset: each signal releases one successful wait.
// Manual reset: once signalled it stays signalled through any number of waits
// until ResetEvent. Time-outs run on the monotonic clock, so setting the
// system clock neither shortens nor lengthens a wait.
class CSFEvent {
public:
    CSFEvent();
    virtual ~CSFEvent();
    CSFEvent(const CSFEvent&) = delete;
    CSFEvent& operator=(const CSFEvent&) = delete;

    // Makes the event usable, signalled when initialState is non-zero; 1 on
    // success, 0 on failure. Creating an event that is already usable starts
    // it afresh.
    int SFCreateEvent(int initialState, int manualReset);
    // Signals once; 1 on success, 0 when the event is not usable.
    int SetEvent();
    // 0 when the event was signalled within timeoutMs milliseconds (0 polls,
    // kSFInfinite waits without limit), kSFWaitFailed otherwise.
    unsigned WaitForEvent(unsigned timeoutMs);
    // Takes every pending signal; 1, or 0 when the event is not usable.
    int ResetEvent();
    // Makes the event unusable (count -1); 1, or 0 without a record. Waiters
    // still blocked return kSFWaitFailed.
    int CloseEvent();

    // The pending signals as this object counts them (-1 after CloseEvent).
    int GetCount() const;

private:
    SFEventRecord* m_record;
};

using SFThreadRoutine = void* (*)(void*);

struct SFThreadRecord;

// One thread at a time. The owner starts it, then joins it (WaitThreadExit)
// or detaches it before the object goes; the destructor does neither.
class CSFThread {
public:
    CSFThread();
    virtual ~CSFThread();
    CSFThread(const CSFThread&) = delete;
    CSFThread& operator=(const CSFThread&) = delete;

    // Starts routine(argument). When a thread already runs, returns 1 and
    // starts nothing. The stack size and the flags are not used. threadId,
    // when given, receives the low 32 bits of the thread handle. 1 on success,
    // 0 on failure.
    int CreateThread(unsigned stackSize, SFThreadRoutine routine, void* argument, unsigned flags,
                     uintptr_t* threadId);
    // Joins the thread (without limit: the time-out is not used) and makes
    // the object idle; 0, or kSFWaitFailed when no thread runs. Called on the
    // thread itself it joins nothing and leaves the object running (the
    // thread stays joinable from another thread): kSFWaitFailed.
    unsigned WaitThreadExit(unsigned timeoutMs);
    // Detaches a running thread; the object stays marked running for good.
    // 1, or 0 when no thread runs.
    int SetThreadDetachAttr();

    bool IsRunning() const;
    // Whether the calling thread is this object's thread.
    bool IsCurrentThread() const;
    // Whether the calling thread was started by any CSFThread: one of the
    // engine's own threads, which must not wait for the objects it runs in.
    static bool IsCurrentEngineThread();
    // Lowers the calling thread's share of the processor below the threads
    // that read, decode and show pictures (a file's index is built in the
    // background while its first pictures are shown): its nice value goes
    // up by kSFBackgroundNice. False where the system refuses.
    static bool MakeCurrentBackground();
    static constexpr int kSFBackgroundNice = 10;

private:
    SFThreadRecord* m_record;
};

}  // namespace Talvo::Play
