#include "play/core/PlayTimer.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

#include "play/core/SFSystem.h"

namespace Talvo::Play {

namespace {

// The timer whose render thread the calling thread is, if any.
thread_local const CPlayTimer* t_renderTimer = nullptr;

// The render threads sleep between passes on the futex of the wake count.
void WakeRenderThreads(std::atomic<uint32_t>& wakes)
{
    wakes.fetch_add(1, std::memory_order_release);
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&wakes), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

bool farApart(uint64_t a, uint64_t b)
{
    return (a > b ? a - b : b - a) > kSFTimerResyncUs;
}

}  // namespace

CPlayTimer* CPlayTimer::Instance()
{
    static CPlayTimer* const instance = new CPlayTimer();
    return instance;
}

CPlayTimer::CPlayTimer(Clock clock, int threadCount)
    : m_clock(clock != nullptr ? clock : &CSFSystem::GetNalSecTickCount), m_requestedThreads(threadCount)
{
}

CPlayTimer::~CPlayTimer()
{
    CSFAutoMutexLock table(m_tableLock);
    CSFAutoMutexLock users(m_userLock);
    Cleanup();
}

int CPlayTimer::Create(IPlayTimer* client)
{
    if (client == nullptr) {
        return -1;
    }
    // The whole of Create runs under the table lock, as does the whole of
    // Destory, so a Create never meets the threads being stopped by the
    // Destory of the last slot.
    CSFAutoMutexLock table(m_tableLock);
    int slot = -1;
    for (int i = 0; i < kSFTimerSlots; ++i) {
        if (m_slots[i].client.load(std::memory_order_relaxed) == nullptr) {
            slot = i;
            break;
        }
    }
    if (slot < 0) {
        return -1;
    }
    TIMER_INFO& info = m_slots[slot];
    {
        CSFAutoMutexLock guard(info.lock);
        info.dueTime.store(0, std::memory_order_relaxed);
        info.wake.store(false, std::memory_order_relaxed);
        info.client.store(client, std::memory_order_release);
    }
    CSFAutoMutexLock users(m_userLock);
    if (m_userCount == 0 && Startup() != 1) {
        CSFAutoMutexLock guard(info.lock);
        info.client.store(nullptr, std::memory_order_release);
        return -1;
    }
    ++m_userCount;
    return slot;
}

int CPlayTimer::Destory(int slot)
{
    if (slot < 0 || slot >= kSFTimerSlots) {
        return -1;
    }
    // On a render thread (a client giving a slot back from its own call) the
    // table lock is not taken, as that thread holds a slot's lock and the
    // table lock's holders wait for slot locks; nor are the threads stopped,
    // as a thread cannot wait for itself. They stay for the next client
    // (Create finds them running) or the next last Destory from elsewhere.
    const bool renderThread = t_renderTimer == this;
    if (renderThread) {
        return GiveBack(slot, false);
    }
    CSFAutoMutexLock table(m_tableLock);
    return GiveBack(slot, true);
}

// A wake makes a slot due at once. The first picture since a start or an
// emptying uses it: otherwise a picture sought waited out the interval the
// last picture before the seek had asked for (at slow speeds seconds of the
// old picture after the seek).
int CPlayTimer::Wake(int slot)
{
    if (slot < 0 || slot >= kSFTimerSlots) {
        return -1;
    }
    m_slots[slot].wake.store(true, std::memory_order_release);
    // The wake never waits: the render threads asleep between passes start
    // one now rather than at the end of their tick.
    WakeRenderThreads(m_wakes);
    return 1;
}

void CPlayTimer::WaitForPass(uint32_t seen)
{
    timespec tick{0, long(kSFRenderTickMs) * 1000000L};
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_wakes), FUTEX_WAIT_PRIVATE, seen, &tick, nullptr, 0);
}

int CPlayTimer::GiveBack(int slot, bool mayStop)
{
    TIMER_INFO& info = m_slots[slot];
    {
        // Waits for a running call of this client to end.
        CSFAutoMutexLock guard(info.lock);
        if (info.client.load(std::memory_order_relaxed) == nullptr) {
            return -1;
        }
        info.client.store(nullptr, std::memory_order_release);
        info.dueTime.store(0, std::memory_order_relaxed);
        info.wake.store(false, std::memory_order_relaxed);
    }
    CSFAutoMutexLock users(m_userLock);
    --m_userCount;
    if (m_userCount < 1) {
        m_userCount = 0;
        if (mayStop) {
            Cleanup();
        }
    }
    return 1;
}

int CPlayTimer::Startup()
{
    if (m_threadCount > 0) {
        return 1;
    }
    CSFSystem::SetTimerPrecision(kSFRenderTickMs);
    int count = m_requestedThreads > 0 ? m_requestedThreads : CSFSystem::GetCPUCount(kSFMaxRenderThreads);
    count = count > kSFMaxRenderThreads ? kSFMaxRenderThreads : (count < 1 ? 1 : count);
    if (m_stopEvent.SFCreateEvent(0, 1) == 0) {
        return -1;
    }
    m_threadCount = count;
    for (int i = 0; i < count; ++i) {
        m_contexts[i] = {this, i};
        if (m_threads[i].CreateThread(0, &CPlayTimer::RenderWorkThread, &m_contexts[i], 0, nullptr) == 0) {
            Cleanup();
            return -1;
        }
    }
    return 1;
}

int CPlayTimer::Cleanup()
{
    // The caller may hold these already (they are recursive).
    CSFAutoMutexLock table(m_tableLock);
    CSFAutoMutexLock users(m_userLock);
    if (m_threadCount == 0) {
        return -1;
    }
    m_stopEvent.SetEvent();
    WakeRenderThreads(m_wakes);
    for (int i = 0; i < m_threadCount; ++i) {
        m_threads[i].WaitThreadExit(kSFInfinite);
    }
    m_stopEvent.CloseEvent();
    // Every slot is free again, and nobody holds one: the next Create
    // starts the threads again. No render thread runs any more and the table
    // lock keeps Create and Destory out, so the slots' own locks are not
    // needed (taking them here, under the user lock, would invert the lock
    // order of a client giving its slot back from its own call).
    for (TIMER_INFO& slot : m_slots) {
        slot.client.store(nullptr, std::memory_order_release);
        slot.dueTime.store(0, std::memory_order_relaxed);
        slot.wake.store(false, std::memory_order_relaxed);
    }
    m_userCount = 0;
    m_threadCount = 0;
    return 1;
}

int CPlayTimer::GetThreadCount() const
{
    CSFAutoMutexLock users(m_userLock);
    return m_threadCount;
}

int CPlayTimer::GetUserCount() const
{
    CSFAutoMutexLock users(m_userLock);
    return m_userCount;
}

void* CPlayTimer::RenderWorkThread(void* context)
{
    auto* c = static_cast<ThreadContext*>(context);
    t_renderTimer = c->timer;
    c->timer->RenderLoop(c->index);
    return nullptr;
}

void CPlayTimer::RenderLoop(int)
{
    // Each pass visits the next 512 / thread count slots from this thread's
    // own visit counter, so every thread walks all slots over as many passes
    // as there are threads; a pass ends early once it has served a due client.
    const int perPass = kSFTimerSlots / m_threadCount;
    uint32_t visits = 0;
    // A wake after the count is read (during a pass) ends the next wait at once.
    uint32_t seen = m_wakes.load(std::memory_order_acquire);
    for (;;) {
        WaitForPass(seen);
        if (m_stopEvent.WaitForEvent(0) == 0) {
            return;
        }
        seen = m_wakes.load(std::memory_order_acquire);
        const uint64_t passTime = m_clock();
        for (int i = 0; i < perPass; ++i) {
            TIMER_INFO& slot = m_slots[visits % kSFTimerSlots];
            ++visits;
            if (Visit(slot, passTime)) {
                break;
            }
        }
        // Woken clients, and clients overdue by more than a pass that the
        // walks have not reached (a walk reaches a slot only every thread
        // count passes), are served by whichever thread sees them first.
        // With the walks alone, every thread's walk starts at slot 0 and
        // they move together, so on a 16-processor phone a port was called
        // only every 16 passes (64 ms): a 25 or 30 frames-per-second port
        // was always late and had pictures passed over as catch-up.
        for (int s = 0; s < kSFTimerSlots; ++s) {
            if (m_slots[s].wake.load(std::memory_order_acquire) || Overdue(m_slots[s], passTime)) {
                Visit(m_slots[s], passTime);
            }
        }
    }
}

bool CPlayTimer::Overdue(const TIMER_INFO& slot, uint64_t passTime)
{
    if (slot.client.load(std::memory_order_relaxed) == nullptr) {
        return false;
    }
    const uint64_t due = slot.dueTime.load(std::memory_order_relaxed);
    return due != 0 && due + kSFTimerOverdueUs < passTime;
}

bool CPlayTimer::Visit(TIMER_INFO& slot, uint64_t passTime)
{
    if (slot.client.load(std::memory_order_relaxed) == nullptr) {
        return false;
    }
    // Not due at the start of this pass (and not in need of a resync): no
    // need to take the lock and read the clock.
    const uint64_t peek = slot.dueTime.load(std::memory_order_relaxed);
    if (peek > passTime && !farApart(peek, passTime) && !slot.wake.load(std::memory_order_acquire)) {
        return false;
    }
    if (!slot.lock.TryLock()) {
        return false;  // another render thread is calling this client
    }
    bool served = false;
    IPlayTimer* const client = slot.client.load(std::memory_order_acquire);
    if (client != nullptr) {
        uint64_t now = m_clock();
        uint64_t due = slot.dueTime.load(std::memory_order_relaxed);
        // A wake taken here is served by this call; one set during the
        // call stays for the next pass.
        if (slot.wake.exchange(false, std::memory_order_acq_rel) || due == 0 || farApart(due, now)) {
            due = now;
        }
        int interval = kSFDefaultTimerInterval;
        int catchUp = 0;
        while (due <= now) {
            client->OnTime(catchUp, &interval);
            if (slot.client.load(std::memory_order_acquire) != client) {
                break;  // the client gave its slot back from its own call
            }
            now = m_clock();
            if (interval < 1) {
                break;  // called again at the next visit
            }
            due += static_cast<uint64_t>(interval);
            catchUp = 1;
            served = true;
        }
        slot.dueTime.store(due, std::memory_order_relaxed);
    }
    slot.lock.Unlock();
    return served;
}

}  // namespace Talvo::Play
