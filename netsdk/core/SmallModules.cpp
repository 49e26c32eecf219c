/*
 * Stops the alarm server, lends out video renderers and runs periodic timers; the three classes
 * share no state with one another. A renderer that is given back stays in its list for the next
 * window and is deleted only by Uninit. A timer runs on a thread of its own or, if the hand-moved
 * clock is on when it is set, inside the call that advances that clock. Each SetTimer that
 * succeeded is ended by KillTimer, which the destructor also calls.
 */
#include "netsdk/core/SmallModules.h"

#include <pthread.h>

#include <chrono>
#include <new>
#include <vector>

#include "netsdk/core/Manager.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

// --- CServerSet -------------------------------------------------------------

int CServerSet::Uninit()
{
    long handle = ListenHandle();
    if (handle != 0) StopServer(handle);
    return 1;
}

long CServerSet::ListenHandle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_lListenHandle;
}

std::size_t CServerSet::ClientCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_mapAlarmClients.size();
}

// Returns 1 when stopped, or 0 with NET_INVALID_HANDLE set when the handle is not the current one.
int CServerSet::StopServer(long handle)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (handle != m_lListenHandle) {
            CManager::SetLastError(NET_INVALID_HANDLE);
            return 0;
        }
        m_mapAlarmClients.clear();
    }
    // The heartbeat reads the handle and beats under the same lock, so it
    // never beats a server being stopped.
    std::unique_lock<std::mutex> serverLock;
    if (m_pManager != nullptr) serverLock = std::unique_lock<std::mutex>(m_pManager->AlarmServerMutex());
    afk_prob_ops* ops = m_pManager != nullptr ? m_pManager->EngineOps() : nullptr;
    if (ops != nullptr && ops->stop_alarm_server != nullptr) ops->stop_alarm_server(handle);
    // Taken inside the server lock, never the other way round: the heartbeat holds the server lock
    // while it reads the handle, so the reverse order could deadlock. The first block therefore
    // lets go of m_mutex before the server lock is requested.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lListenHandle = 0;
    return 1;
}

// --- CRenderManager ---------------------------------------------------------

CRenderManager::~CRenderManager() { Uninit(); }

int CRenderManager::Uninit()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& e : m_entries) delete e.render;
    m_entries.clear();
    return 1;
}

// Points a released renderer at the new window before it creates another. Gives null for a null
// window and kNoRender when memory runs out.
CQXVideoRender* CRenderManager::GetRender(void* window)
{
    if (window == nullptr) return nullptr;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& e : m_entries) {
        if (!e.free) continue;
        if (e.render == nullptr) break;
        e.free = false;
        e.window = window;
        if (e.render->ChangeHwnd(window) < 0) continue;
        return e.render;
    }
    auto* r = new (std::nothrow) CQXVideoRender(window);
    if (r == nullptr) return kNoRender;
    try {
        // The list owns the renderer only once this succeeds; if it throws, the renderer must be
        // deleted here.
        m_entries.push_back({r, false, window});
    } catch (...) {
        delete r;
        return kNoRender;
    }
    return r;
}

// Only marks the entry free, so the pointer stays valid until Uninit, but GetRender may already
// have lent it to another window.
void CRenderManager::ReleaseRender(CQXVideoRender* render)
{
    if (render == nullptr || render == kNoRender) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    for (Entry& e : m_entries) {
        if (e.render == render) e.free = true;
    }
}

std::size_t CRenderManager::RenderCount()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}

// --- CQXTimer ---------------------------------------------------------------

namespace {

// The hand-moved clock and the timers it drives.
struct ManualClock {
    struct Timer {
        CQXTimer* timer;
        void (*callback)(void*);
        void* user;
        unsigned periodMs;
        unsigned due;
    };
    std::mutex mutex;  // the fields below
    bool on = false;
    unsigned now = 0;
    std::vector<Timer> timers;
    // Held while callbacks run, so that KillTimer returns only once its
    // callback has ended.
    std::mutex running;
};

ManualClock& manualClock()
{
    static ManualClock clock;
    return clock;
}

}  // namespace

void CQXTimer::UseManualClock(bool on)
{
    ManualClock& c = manualClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    // Starts from the real tick count so that time does not jump; switching on twice keeps the
    // time already advanced.
    if (on && !c.on) c.now = GetTickCountEx();
    c.on = on;
}

void CQXTimer::AdvanceManualClock(unsigned ms)
{
    ManualClock& c = manualClock();
    std::lock_guard<std::mutex> running(c.running);
    // Due timers are copied so that callbacks run without the clock's mutex and may call Now or
    // SetTimer.
    std::vector<ManualClock::Timer> due;
    {
        std::lock_guard<std::mutex> lock(c.mutex);
        c.now += ms;
        for (ManualClock::Timer& t : c.timers) {
            // The signed difference survives wrap-around: now 5 and due 4294967294 give 7, so the
            // timer is due.
            if (static_cast<int>(c.now - t.due) < 0) continue;
            due.push_back(t);
            // One advance fires a timer at most once: with a period of 100, advancing by 350 gives
            // one call, and the next is due 100 later.
            t.due = c.now + t.periodMs;
        }
    }
    for (const ManualClock::Timer& t : due) t.callback(t.user);
}

unsigned CQXTimer::Now()
{
    ManualClock& c = manualClock();
    std::lock_guard<std::mutex> lock(c.mutex);
    return c.on ? c.now : GetTickCountEx();
}

CQXTimer::~CQXTimer() { KillTimer(); }

int CQXTimer::SetTimer(unsigned int periodMs, void (*callback)(void*), void* user)
{
    if (callback == nullptr) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable() || m_manual) return 0;
    m_pfnCallback = callback;
    m_pUser = user;
    // Periods under 10 ms, 0 included, become 10.
    m_nPeriodMs = periodMs < 10 ? 10 : periodMs;
    m_bStop = false;
    {
        ManualClock& c = manualClock();
        std::lock_guard<std::mutex> clock(c.mutex);
        if (c.on) {
            c.timers.push_back({this, callback, user, m_nPeriodMs, c.now + m_nPeriodMs});
            m_manual = true;
            return 1;
        }
    }
    try {
        m_thread = std::thread(Timer_ThreadProc, this);
    } catch (...) {
        return 0;
    }
    return 1;
}

// Must not be called from the timer's own callback, because it waits for that callback to end.
int CQXTimer::KillTimer()
{
    std::thread t;
    bool manual = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        // Moved out so that the join happens without m_mutex, which TimerProc needs in order to
        // finish.
        t = std::move(m_thread);
        manual = m_manual;
        m_manual = false;
    }
    if (manual) {
        // After a callback that has begun has ended, the timer is dropped.
        ManualClock& c = manualClock();
        // Same order as in AdvanceManualClock: running first, then mutex.
        std::lock_guard<std::mutex> running(c.running);
        std::lock_guard<std::mutex> clock(c.mutex);
        std::erase_if(c.timers, [this](const ManualClock::Timer& e) { return e.timer == this; });
    }
    m_cv.notify_all();
    if (t.joinable()) t.join();
    return 1;
}

bool CQXTimer::IsRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_manual || (m_thread.joinable() && !m_bStop);
}

int CQXTimer::Timer_ThreadProc(void* timer)
{
    if (timer != nullptr) static_cast<CQXTimer*>(timer)->TimerProc();
    return 0;
}

void CQXTimer::TimerProc()
{
    // Named, so that the timers' work can be told apart among the
    // program's threads (a debugger's or top's thread list, a test that
    // weighs the timers' delays).
    ::pthread_setname_np(::pthread_self(), "qxtimer");
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto due = Clock::now() + std::chrono::milliseconds(m_nPeriodMs);
    while (!m_bStop) {
        if (m_cv.wait_until(lock, due, [this] { return m_bStop; })) break;
        void (*cb)(void*) = m_pfnCallback;
        void* user = m_pUser;
        // Unlocked so that a slow callback does not block IsRunning or the start of KillTimer.
        lock.unlock();
        cb(user);
        lock.lock();
        // Counted from the callback's end, so missed periods are not made up: a 100 ms period with
        // a 30 ms callback fires about every 130 ms.
        due = Clock::now() + std::chrono::milliseconds(m_nPeriodMs);
    }
}
