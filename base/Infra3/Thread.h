// CThread: a named, prioritised worker thread whose body is the subclass's
// threadProc(), and the process-wide list of running thread bodies.
#pragma once

namespace Talvo {
namespace Infra {

struct ThreadInternal;

class CThread {
public:
    // name: at most 31 characters are kept ("Nonamed" for null).
    // priority: 1 (highest) to 127 (lowest); 0 is taken as 1, values outside
    //   0..127 are clamped.
    // policy: 0 normal time-sharing (priority sets the thread's nice value),
    //   1 real-time first-in first-out (falls back to normal scheduling when
    //   the process may not use real-time scheduling); others are taken as 0.
    // stackSize: stored only; threads start with the default stack size.
    // The thread does not start until createThread().
    CThread(const char* name, int priority = 64, int policy = 0, int stackSize = 0);
    // Stops the thread if it is still looping and waits until its body has
    // finished. A subclass must call destroyThread() in its own destructor so
    // that threadProc() never runs on a partly destroyed object.
    virtual ~CThread();
    CThread(const CThread&) = delete;
    CThread& operator=(const CThread&) = delete;

    // The body; repeat the work while looping() is true.
    virtual void threadProc() = 0;

    // Starts the body. False when the thread is still looping. Waits for a
    // previous body that is still finishing.
    bool createThread();
    // Asks the body to stop and waits until it has finished (does not wait
    // when called from the body itself, or when no body was ever started).
    // False when a stop was already requested.
    bool destroyThread();

    bool looping() const;
    // True when no body runs and none is asked to.
    bool isThreadOver();
    // The operating system's id of the body's thread; -1 before it started.
    int getThreadID();
    // The operating system's id of the calling thread.
    static int getCurrentThreadID();
    // Renames the thread (used in log lines only).
    void setThreadName(const char* name);
    // The current name.
    const char* getThreadName() const;
    // Watchdog mark: now + ms on the millisecond clock, 0 for ms == 0.
    void setTimeout(int ms);
    // The watchdog mark set by setTimeout (0 = none).
    unsigned long long getTimeout() const;

    // Sleeps the calling thread ms milliseconds; ms <= 0 only yields.
    static void sleep(int ms);

private:
    ThreadInternal* m_internal;
};

// The list of running thread bodies (newest first).
class ThreadManagerInternal {
public:
    static ThreadManagerInternal* instance();

    bool addThread(ThreadInternal* thread);
    bool removeThread(ThreadInternal* thread);
    // Number of bodies in the list.
    int count();

private:
    ThreadManagerInternal();
    ~ThreadManagerInternal();
    static void destroyAtExit();

    struct Internal;
    Internal* m_internal;
};

namespace Detail {
// Test hook consulted before each platform thread creation with the
// scheduling policy and priority about to be used; a non-zero result is
// taken as the creation's error code (0 lets the creation go ahead).
// Returns the previous hook; null removes it.
using ThreadCreateHook = int (*)(int schedPolicy, int schedPriority);
ThreadCreateHook setThreadCreateHook(ThreadCreateHook hook);
}  // namespace Detail

}  // namespace Infra
}  // namespace Talvo
