// The render timer shared by every play port of the process. A started play
// method takes one of 512 slots and from then on gets OnTime on one of the
// timer's render threads whenever its due time has come; it answers with the
// interval to its next call, so each port runs at its own pace on a small,
// fixed set of threads (one per processor, at most 16). The threads start
// with the first slot taken and end when the last slot is given back.
//
// Due times are microseconds of the monotonic clock. Each render thread keeps
// its own visit counter and visits, each pass, the next 512 / thread count
// slots from it (with 6 threads 85 slots a pass), ending the pass early once
// it has served a due client; then it serves any woken client and any client
// overdue by more than a pass that the walks have not reached, and waits 4 ms
// between passes (that wait is the timer's granularity and lets the stop
// event end the threads). A slot's lock, taken by try-lock, keeps two threads
// from calling one client at once.
#pragma once

#include <atomic>
#include <cstdint>

#include "play/core/SFThread.h"

namespace Talvo::Play {

// A client of the render timer.
class IPlayTimer {
public:
    virtual ~IPlayTimer() = default;
    // catchUp is 1 on every call of a visit but the first (the client is
    // behind and should not show what it hands on). The client writes the
    // microseconds to its next call into *nextInterval (8000 when it writes
    // nothing; below 1: call again at the next pass).
    virtual int OnTime(int catchUp, int* nextInterval) = 0;
};

constexpr int kSFTimerSlots = 512;
constexpr int kSFMaxRenderThreads = 16;
// Microseconds of the first interval of each visit.
constexpr int kSFDefaultTimerInterval = 8000;
// Wait between passes, milliseconds.
constexpr unsigned kSFRenderTickMs = 4;
// A due time farther than this from now, either way, is set to now.
constexpr uint64_t kSFTimerResyncUs = 80000000;
// A client overdue by more than one pass is served by whichever render thread
// sees it first, not only when a walk reaches its slot (which, with many
// threads, is only every few passes).
constexpr uint64_t kSFTimerOverdueUs = kSFRenderTickMs * 1000;

// One slot.
struct TIMER_INFO {
    TIMER_INFO() = default;
    ~TIMER_INFO() = default;
    TIMER_INFO(const TIMER_INFO&) = delete;
    TIMER_INFO& operator=(const TIMER_INFO&) = delete;

    std::atomic<IPlayTimer*> client{nullptr};  // null when free
    // 0: not set yet. Written under lock; a render thread may peek at it
    // without the lock to pass over a slot that is not due.
    std::atomic<uint64_t> dueTime{0};
    // Set by Wake: the next pass calls the client whatever its due time
    // (read and cleared by the render thread that calls it, under lock).
    std::atomic<bool> wake{false};
    CSFMutex lock;  // held while the client is called
};

class CPlayTimer {
public:
    // Microseconds of a clock that does not go back.
    using Clock = uint64_t (*)();

    // The single instance of the process (made on first use, never destroyed).
    static CPlayTimer* Instance();

    // A timer of its own (the instance uses the defaults): clock for the due
    // times, threadCount render threads (0: one per processor, at most 16).
    explicit CPlayTimer(Clock clock = nullptr, int threadCount = 0);
    virtual ~CPlayTimer();  // Cleanup
    CPlayTimer(const CPlayTimer&) = delete;
    CPlayTimer& operator=(const CPlayTimer&) = delete;

    // The lowest free slot for client, starting the render threads for the
    // first one; -1 for a null client, no free slot or threads that would not
    // start.
    int Create(IPlayTimer* client);
    // Gives the slot back, waiting for a running call of its client; the
    // client is not called again. Stops the threads with the last slot,
    // unless called on one of them (they then keep running, serving nobody).
    // 1, or -1 for a number outside 0 to 511 or a free slot.
    int Destory(int slot);
    // Makes the slot's client due at once: the render threads start a pass
    // now, and the one that calls it does so whatever the due time its last
    // call left. For a client that has work again after an idle spell (the
    // first picture after a start or an emptying), which is not to wait out
    // the interval of a picture that is gone. Takes no lock and never
    // waits; may be called with the client's own lock held. 1, or -1 for a
    // number outside 0 to 511.
    virtual int Wake(int slot);
    // 1 when the threads run or were started, -1 on failure.
    int Startup();
    // Stops and joins the threads and frees every slot (no client is called
    // again; the next Create starts the threads); 1, or -1 when none run.
    int Cleanup();

    int GetThreadCount() const;
    int GetUserCount() const;

private:
    struct ThreadContext {
        CPlayTimer* timer;
        int index;
    };

    // Destory's work, with the table lock held when mayStop.
    int GiveBack(int slot, bool mayStop);
    static void* RenderWorkThread(void* context);
    void RenderLoop(int index);
    // Waits for the next pass: a tick, a wake after `seen` or the stop.
    void WaitForPass(uint32_t seen);
    // Calls the slot's client when it is due; true when a due client was
    // served (its due time moved on), which ends a walk's pass.
    bool Visit(TIMER_INFO& slot, uint64_t passTime);
    static bool Overdue(const TIMER_INFO& slot, uint64_t passTime);

    Clock m_clock;
    int m_requestedThreads;
    TIMER_INFO m_slots[kSFTimerSlots];
    CSFMutex m_tableLock;
    int m_threadCount = 0;
    CSFThread m_threads[kSFMaxRenderThreads];
    ThreadContext m_contexts[kSFMaxRenderThreads] = {};
    CSFEvent m_stopEvent;
    // Counts wakes and the stop: the render threads sleep on its futex
    // between passes, for a tick at most.
    std::atomic<uint32_t> m_wakes{0};
    mutable CSFMutex m_userLock;
    int m_userCount = 0;
};

}  // namespace Talvo::Play
