/*
 * Runs the background work that the streams share: receive jobs spread over worker threads and
 * clock ticks on one timer thread. Both kinds of thread loop alike: take the list's lock, call the
 * entries in turn, release the lock, sleep 10 ms. A slow entry therefore delays the others on its
 * list and whoever wants to attach or detach there. The pool and the timer are singletons, each
 * made under its own global lock.
 */
#include "p2p/tou/PTCP/PhonyTcpThread.h"

#include <time.h>

#include <algorithm>
#include <mutex>


namespace Talvo {
namespace Tou {

// ------------------------------------------------------------ job threads

CJobThread::CJobThread(const char* name) : CThread(name, 64, 0, 0) {}

// m_stopping is set under the lock so that a thread about to wait cannot miss it. An idle thread
// then leaves the wait and gets back to its looping() test instead of sleeping on for lack of
// jobs.
CJobThread::~CJobThread()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    destroyThread();
}

void CJobThread::attach(const PtcpJob& job)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.push_back(job);
    }
    m_wake.notify_all();
}

// A job must not call this, attach() or getJobsNum() on its own thread: threadProc() runs jobs
// with m_mutex held, and one thread cannot lock a std::mutex twice.
bool CJobThread::detach(const PtcpJob& job)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = std::find(m_jobs.begin(), m_jobs.end(), job);
    if (it == m_jobs.end()) return false;
    m_jobs.erase(it);
    return true;
}

int CJobThread::getJobsNum()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return static_cast<int>(m_jobs.size());
}

void CJobThread::threadProc()
{
    while (looping()) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_jobs.empty()) {
                // Idle: no wake-ups until there is work (or the end).
                m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
                continue;
            }
            for (auto it = m_jobs.begin(); it != m_jobs.end();) {
                if ((*it)()) {
                    ++it;
                } else {
                    it = m_jobs.erase(it);
                }
            }
        }
        // Sleeps with the lock released, which gives attach() and detach() their turn.
        sleep(kPtcpPeriodMs);
    }
}

void CJobThreadPool::attach(const PtcpJob& job)
{
    unsigned best = 0;
    int fewest = m_threads[0]->getJobsNum();
    for (unsigned i = 1; i < m_threads.size(); ++i) {
        // With job counts 2, 1, 1, 3 this picks index 1. Each count is read under that thread's
        // own lock and may change before the job is attached, which affects only the balance.
        const int n = m_threads[i]->getJobsNum();
        if (n < fewest) {
            fewest = n;
            best = i;
        }
    }
    m_threads[best]->attach(job);
}

bool CJobThreadPool::detach(const PtcpJob& job)
{
    for (auto& thread : m_threads) {
        if (thread->detach(job)) return true;
    }
    return false;
}

int CJobThreadPool::jobsOn(unsigned i) { return i < m_threads.size() ? m_threads[i]->getJobsNum() : 0; }

// -------------------------------------------------------------- worker pool

namespace {
std::mutex g_poolLock;
CPhonyTcpThreadPool* g_pool = nullptr;
std::mutex g_timerLock;
CPhonyTcpTimer* g_timer = nullptr;
}  // namespace

CPhonyTcpThreadPool* CPhonyTcpThreadPool::instance(unsigned count)
{
    std::lock_guard<std::mutex> lock(g_poolLock);
    // Never destroyed: streams may still be attached while the process ends.
    if (g_pool == nullptr) g_pool = new CPhonyTcpThreadPool(count);
    return g_pool;
}

CPhonyTcpThreadPool::CPhonyTcpThreadPool(unsigned count)
    : CJobThreadPool(std::in_place_type<CPhonyTcpSingleThread>, count)
{
}

// -------------------------------------------------------------------- timer

CPhonyTcpTimer* CPhonyTcpTimer::instance()
{
    std::lock_guard<std::mutex> lock(g_timerLock);
    if (g_timer == nullptr) {
        g_timer = new CPhonyTcpTimer();
        g_timer->createThread();
    }
    return g_timer;
}

CPhonyTcpTimer::CPhonyTcpTimer() : CThread("Phony Tcp Timer", 64, 0, 0) {}

CPhonyTcpTimer::~CPhonyTcpTimer() { destroyThread(); }

bool CPhonyTcpTimer::attach(const PtcpTick& tick)
{
    if (tick.empty()) return false;
    Infra::CGuard guard(m_mutex);
    // A duplicate would be ticked twice a pass, and one detach() would leave the other copy
    // behind.
    if (std::find(m_ticks.begin(), m_ticks.end(), tick) != m_ticks.end()) return false;
    m_ticks.push_back(tick);
    return true;
}

bool CPhonyTcpTimer::detach(const PtcpTick& tick)
{
    Infra::CGuard guard(m_mutex);
    auto it = std::find(m_ticks.begin(), m_ticks.end(), tick);
    if (it == m_ticks.end()) return false;
    m_ticks.erase(it);
    return true;
}

int CPhonyTcpTimer::subscribers()
{
    Infra::CGuard guard(m_mutex);
    return static_cast<int>(m_ticks.size());
}

uint32_t ptcpClock()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // Seconds are widened before multiplying, so a 32-bit time_t cannot overflow. At 4294968 s the
    // product is 4294968000 and the cast gives 704, because the result restarts at 0 after 2^32
    // ms.
    const uint64_t ms = static_cast<uint64_t>(ts.tv_sec) * 1000 + static_cast<uint64_t>(ts.tv_nsec) / 1000000;
    return static_cast<uint32_t>(ms);
}

void CPhonyTcpTimer::threadProc()
{
    while (looping()) {
        {
            Infra::CGuard guard(m_mutex);
            const unsigned long long now = ptcpClock();
            for (const PtcpTick& tick : m_ticks) tick(now);
        }
        sleep(kPtcpPeriodMs);
    }
}

}  // namespace Tou
}  // namespace Talvo
