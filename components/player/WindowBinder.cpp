#include "components/player/WindowBinder.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "components/player/PlayerLog.h"
#include "platform/foundation/Platform.h"

namespace Talvo {
namespace Mobile {

namespace {

// Set on the binder's workers.
thread_local bool t_binding = false;

}  // namespace

bool WindowBinder::binding() { return t_binding; }

WindowBinder& WindowBinder::instance()
{
    // Never destroyed: bind work may still be queued by players freed while
    // the process exits.
    static WindowBinder* binder = [] {
        auto* b = new WindowBinder;
        // Bind work draws into the platform's views and reads the
        // application's state: it ends before they go.
        talvo::platform::foundation::Platform::addStopHook([b] { b->flush(); });
        return b;
    }();
    return *binder;
}

WindowBinder::WindowBinder()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (int i = 0; i < kWorkers; ++i) m_workers.emplace_back([this] { run(); });
}

void WindowBinder::attach(const PlayerPtr& player, void* view)
{
    if (player) enqueue(player, view, true);
}

void WindowBinder::detach(const PlayerPtr& player)
{
    if (player) enqueue(player, nullptr, false);
}

void WindowBinder::enqueue(const PlayerPtr& player, void* view, bool attach)
{
    {
        const IPlayer* p = player.get();
        // The list's node is made before the lock is taken.
        std::list<Job> one;
        one.push_back(Job{0, p, player, nullptr, attach ? view : nullptr, attach});
        std::lock_guard<std::mutex> lock(m_queueMutex);
        auto known = m_views.find(p);
        one.front().from = known != m_views.end() ? known->second : nullptr;
        if (attach && view != nullptr) {
            if (known != m_views.end()) known->second = view;
            else m_views.emplace(p, view);
        } else if (known != m_views.end()) {
            m_views.erase(known);
        }
        one.front().seq = m_nextSeq++;
        m_queued.splice(m_queued.end(), one);
    }
    // One new job wants one worker. (Not the condition variable: glibc's
    // signal may wait for earlier-woken waiters to leave it.)
    m_work.fetch_add(1);
    wakeWorkers(1);
}

// The workers sleep on the work counter's futex: a wake never waits, and a
// worker's sleep ends at once when the counter moved since it last looked.
void WindowBinder::wakeWorkers(int count)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_work), FUTEX_WAKE_PRIVATE, count, nullptr, nullptr, 0);
}

void WindowBinder::sleepUnlessMoved(uint32_t seen)
{
    ::syscall(SYS_futex, reinterpret_cast<uint32_t*>(&m_work), FUTEX_WAIT_PRIVATE, seen, nullptr, nullptr, 0);
}

bool WindowBinder::conflicts(const Job& earlier, const Job& later)
{
    if (earlier.who == later.who) return true;
    for (void* a : {earlier.from, earlier.view})
        if (a != nullptr && (a == later.from || a == later.view)) return true;
    return false;
}

void WindowBinder::takeQueuedLocked()
{
    std::lock_guard<std::mutex> lock(m_queueMutex);
    m_jobs.splice(m_jobs.end(), m_queued);
}

std::list<WindowBinder::Job>::iterator WindowBinder::ready(const IPlayer* only, uint64_t upTo)
{
    takeQueuedLocked();
    for (auto it = m_jobs.begin(); it != m_jobs.end(); ++it) {
        if (it->running || (only != nullptr && (it->who != only || it->seq > upTo))) continue;
        bool held = false;
        for (auto before = m_jobs.begin(); before != it && !held; ++before) held = conflicts(*before, *it);
        if (!held) return it;
    }
    return m_jobs.end();
}

bool WindowBinder::pendingLocked(const IPlayer* player, uint64_t upTo)
{
    takeQueuedLocked();
    return std::any_of(m_jobs.begin(), m_jobs.end(), [&](const Job& j) { return j.who == player && j.seq <= upTo; });
}

uint64_t WindowBinder::lastQueued()
{
    // Under the lock: the work of the number read is in the queue.
    std::lock_guard<std::mutex> lock(m_queueMutex);
    return m_nextSeq - 1;
}

namespace {
std::atomic<int> g_taskWaitMs{WindowBinder::kTaskWaitMs};
}  // namespace

int WindowBinder::taskWaitMs() { return g_taskWaitMs.load(); }
void WindowBinder::setTaskWaitMs(int ms) { g_taskWaitMs = ms; }

bool WindowBinder::waitFor(const IPlayer* player, int timeoutMs, uint64_t upTo)
{
    if (binding()) return true;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        if (!pendingLocked(player, upTo)) return true;
        // The caller would only wait for it: a job of the player that
        // nothing before it holds back runs here, without the hand-over to
        // a worker and back.
        if (auto job = ready(player, upTo); job != m_jobs.end()) {
            job->running = true;
            PlayerPtr taken = std::move(job->player);
            lock.unlock();
            t_binding = true;
            execute(job, std::move(taken));
            t_binding = false;
            lock.lock();
            continue;
        }
        if (m_changed.wait_until(lock, end) == std::cv_status::timeout) return !pendingLocked(player, upTo);
    }
}

void WindowBinder::flush()
{
    if (binding()) return;
    const uint64_t last = lastQueued();
    std::unique_lock<std::mutex> lock(m_mutex);
    m_changed.wait(lock, [&] {
        takeQueuedLocked();
        return m_jobs.empty() || m_jobs.front().seq > last;
    });
}

bool WindowBinder::busy(const IPlayer* player)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return pendingLocked(player);
}

void WindowBinder::run()
{
    // The workers keep the process's priority. (Run lower, they were put
    // off by every other process's work on a busy machine, and a worker put
    // off while holding a lock the main thread wants, the allocator's for
    // one, held the main thread with it.)
    t_binding = true;
    for (;;) {
        std::list<Job>::iterator job;
        PlayerPtr player;
        // Read before looking, so that work queued or ended after the look
        // ends the wait at once.
        const uint32_t seen = m_work.load();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            job = ready();
            if (job != m_jobs.end()) {
                job->running = true;
                player = std::move(job->player);
            }
        }
        if (!player) {
            sleepUnlessMoved(seen);
            continue;
        }
        execute(job, std::move(player));
    }
}

void WindowBinder::execute(std::list<Job>::iterator job, PlayerPtr player)
{
    IPlayer* p = player.get();
    // The status is the manager's (set when asked) and its tasks' (the
    // results, after this work): a port let go or taken here leaves it
    // (see binding()).
    p->detachWindow();
    if (job->attach) p->attachWindow(job->view);
    PLAYER_LOG("WindowBinder", "%s, %s\n", job->attach ? "attached" : "detached", p->toString().c_str());
    // The last reference may be the job's: the player goes before the work
    // counts as done.
    player = PlayerPtr();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_jobs.erase(job);
    }
    // Jobs this one held back may run now; callers waiting for a player's
    // work or a flush look again.
    m_work.fetch_add(1);
    wakeWorkers(kWorkers);
    m_changed.notify_all();
}

}  // namespace Mobile
}  // namespace Talvo
