#include "netsdk/core/SmallModules.h"

#include <chrono>
#include <new>

#include "netsdk/core/Manager.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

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

int CServerSet::StopServer(long handle)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (handle != m_lListenHandle || handle == 0) {
            CManager::SetLastError(NET_INVALID_HANDLE);
            return 0;
        }
    }
    afk_prob_ops* ops = m_pManager != nullptr ? m_pManager->EngineOps() : nullptr;
    if (ops != nullptr && ops->stop_alarm_server != nullptr) ops->stop_alarm_server(handle);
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
        m_entries.push_back({r, false, window});
    } catch (...) {
        delete r;
        return kNoRender;
    }
    return r;
}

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

CQXTimer::~CQXTimer() { KillTimer(); }

int CQXTimer::SetTimer(unsigned int periodMs, void (*callback)(void*), void* user)
{
    if (callback == nullptr) return 0;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_thread.joinable()) return 0;
    m_pfnCallback = callback;
    m_pUser = user;
    m_nPeriodMs = periodMs < 10 ? 10 : periodMs;
    m_bStop = false;
    try {
        m_thread = std::thread([this] { TimerProc(); });
    } catch (...) {
        return 0;
    }
    return 1;
}

int CQXTimer::KillTimer()
{
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_bStop = true;
        t = std::move(m_thread);
    }
    m_cv.notify_all();
    if (t.joinable()) t.join();
    return 1;
}

bool CQXTimer::IsRunning()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_thread.joinable() && !m_bStop;
}

void CQXTimer::TimerProc()
{
    using Clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(m_mutex);
    auto due = Clock::now() + std::chrono::milliseconds(m_nPeriodMs);
    while (!m_bStop) {
        if (m_cv.wait_until(lock, due, [this] { return m_bStop; })) break;
        void (*cb)(void*) = m_pfnCallback;
        void* user = m_pUser;
        lock.unlock();
        cb(user);
        lock.lock();
        due = Clock::now() + std::chrono::milliseconds(m_nPeriodMs);
    }
}
