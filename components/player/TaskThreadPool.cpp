/*
 * Spreads tasks over worker threads so that two tasks of one key never run at the same time. The
 * pool's addTask looks the key up in m_keyOwners, picks or creates a worker for a new key, and
 * passes the task on to that worker's queue for the key. Each worker loops, taking one task per
 * key, running them and deleting them. The pool's own thread starts workers handed over through
 * m_toStart and destroys extra ones that stay idle. Locks are taken in one order: the pool's
 * m_mutex first, then m_startMutex or a worker's own mutex.
 */
#include "components/player/TaskThreadPool.h"

#include <chrono>
#include <climits>
#include <vector>

#include "components/player/Task.h"

namespace Talvo {
namespace Mobile {

CTaskThreadPool* CTaskThreadPool::s_instance = nullptr;
Infra::CMutex CTaskThreadPool::s_initLock;

// Worker -----------------------------------------------------------------------

TaskThread::TaskThread(int id, CTaskThreadPool* pool, int idleLimit, int tickMs)
    : CThread("Phone Task Thread", 64, 0, 0),
      m_id(id),
      m_pool(pool),
      m_idleLimit(idleLimit),
      m_tickMs(tickMs)
{}

TaskThread::~TaskThread()
{
    {
        // The flag changes under the mutex the worker waits with, so the worker cannot check it,
        // miss the notify and sleep on for the rest of the tick.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_all();
    destroyThread();
    // Runs only after the thread has been ended, so nothing else is taking tasks from the queues.
    // The emptied map entries stay, and the keys are read from them below.
    clearTasks();
    std::vector<std::string> keys;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (const auto& entry : m_queues) keys.push_back(entry.first);
    }
    for (const std::string& key : keys) m_pool->onTaskIdle(key);
}

void TaskThread::addTask(Task* task)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::list<Task*>& queue = m_queues[task->getTaskQueueIdentify()];
        // A new seek replaces seeks of the same key still waiting, since only the latest target
        // matters. Play, Seek(10), Pause followed by Seek(20) becomes Play, Pause, Seek(20). A
        // seek already taken into a batch is no longer in the queue and still runs.
        if (dynamic_cast<SeekTask*>(task) != nullptr) {
            for (auto it = queue.begin(); it != queue.end();) {
                if (dynamic_cast<SeekTask*>(*it) != nullptr) {
                    delete *it;
                    it = queue.erase(it);
                } else {
                    ++it;
                }
            }
        }
        queue.push_back(task);
    }
    m_wake.notify_one();
}

int TaskThread::getWeight()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A key whose queue has run empty still counts, because entries are never removed from
    // m_queues. Weight 0 therefore means a worker that was never given a key.
    return static_cast<int>(m_queues.size());
}

int TaskThread::getIdleTime()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_idleTicks * m_tickMs;
}

bool TaskThread::retirable(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // Permanent workers (-1) never retire. With the default 10 ms tick and a 15000 ms limit, an
    // extra worker qualifies at 1500 idle ticks.
    if (m_idleLimit == -1 || m_running || m_idleTicks * m_tickMs < ms) return false;
    for (const auto& entry : m_queues)
        if (!entry.second.empty()) return false;
    return true;
}

void TaskThread::clearTasks()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (auto& entry : m_queues) {
        for (Task* task : entry.second) delete task;
        entry.second.clear();
    }
}

void TaskThread::threadProc()
{
    while (looping()) {
        std::vector<Task*> batch;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            // Takes at most one task from each key, so a long queue cannot hold back the worker's
            // other keys. With a1, a2 under A and b1 under B, the first batch is a1, b1 and the
            // next is a2. The caller must hold m_mutex.
            auto take = [&] {
                for (auto& entry : m_queues) {
                    if (entry.second.empty()) continue;
                    batch.push_back(entry.second.front());
                    entry.second.pop_front();
                }
                return !batch.empty();
            };
            if (!take()) {
                // One idle tick; a task queued meanwhile wakes the worker at once.
                const bool woken = m_wake.wait_for(lock, std::chrono::milliseconds(m_tickMs), [&] {
                    if (m_stopping) return true;
                    for (const auto& entry : m_queues)
                        if (!entry.second.empty()) return true;
                    return false;
                });
                // Not woken means a full tick passed without work. Only extra workers count it, so
                // a permanent worker's idle time stays 0.
                if (!woken) {
                    if (m_idleLimit != -1) ++m_idleTicks;
                    continue;
                }
                if (m_stopping) break;
                take();
            }
            // Taking a batch makes the worker busy: the reaper leaves it alone.
            m_running = true;
            m_idleTicks = 0;
        }
        for (Task* task : batch) {
            // The batch runs without m_mutex, so tasks can be queued meanwhile. Once the thread is
            // told to end, the remaining tasks are deleted without being run.
            if (looping()) task->execute();
            delete task;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        m_running = false;
        // Idle time counts from the end of the batch, however long its tasks took.
        m_idleTicks = 0;
    }
}

// Pool -------------------------------------------------------------------------

CTaskThreadPool* CTaskThreadPool::instance()
{
    if (s_instance != nullptr) return s_instance;
    Infra::CGuard guard(s_initLock);
    // Checked again under the lock: a caller that waited while another one created the pool must
    // not create a second.
    if (s_instance == nullptr) s_instance = new CTaskThreadPool();
    return s_instance;
}

CTaskThreadPool::CTaskThreadPool(const TaskPoolSettings& settings)
    : CThread("Task Thread Pool", 64, 0, 0),
      m_settings(settings)
{
    {
        Infra::CGuard guard(m_mutex);
        for (int i = 0; i < m_settings.initialThreads; ++i) {
            const int id = m_nextId++;
            Memory::TSharedPtr<TaskThread> worker(new TaskThread(id, this, -1, m_settings.idleTickMs));
            m_threads[id] = worker;
            startLater(worker);
        }
    }
    // Started last: the initial workers wait in m_toStart until this thread runs and starts them.
    createThread();
}

CTaskThreadPool::~CTaskThreadPool()
{
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        m_stopping = true;
    }
    m_startWake.notify_all();
    // The pool's thread ends before the maps are cleared, so it can no longer start or retire
    // workers. The workers are then destroyed under m_mutex, as their destructor needs for
    // onTaskIdle.
    destroyThread();
    Infra::CGuard guard(m_mutex);
    m_toStart.clear();
    m_threads.clear();
}

void CTaskThreadPool::startLater(const Memory::TSharedPtr<TaskThread>& worker)
{
    {
        std::lock_guard<std::mutex> lock(m_startMutex);
        m_toStart.push_back(worker);
    }
    m_startWake.notify_one();
}

void CTaskThreadPool::addTask(Task* task)
{
    if (task == nullptr) return;
    const std::string key = task->getTaskQueueIdentify();
    Infra::CGuard guard(m_mutex);
    TaskThread* chosen = nullptr;
    auto owner = m_keyOwners.find(key);
    if (owner != m_keyOwners.end()) {
        auto it = m_threads.find(owner->second);
        if (it != m_threads.end()) chosen = it->second.get();
    }
    // Reached for a new key, or for one whose recorded owner is no longer in m_threads.
    if (chosen == nullptr) {
        TaskThread* lightest = nullptr;
        int lightestWeight = INT_MAX;
        for (auto& entry : m_threads) {
            const int weight = entry.second->getWeight();
            if (weight < lightestWeight) {
                lightest = entry.second.get();
                lightestWeight = weight;
            }
            if (weight == 0) break;
        }
        // A worker without keys is used first; otherwise the pool grows until maxThreads, and
        // after that the lightest worker shares. With four workers holding one key each, a fifth
        // key gets a new worker; with 64 workers, it joins the one with the fewest keys.
        if ((lightest == nullptr || lightestWeight != 0) &&
            static_cast<int>(m_threads.size()) < m_settings.maxThreads) {
            const int id = m_nextId++;
            const int ticks = m_settings.idleLimitMs / (m_settings.idleTickMs > 0 ? m_settings.idleTickMs : 1);
            Memory::TSharedPtr<TaskThread> worker(new TaskThread(id, this, ticks, m_settings.idleTickMs));
            m_threads[id] = worker;
            startLater(worker);
            chosen = worker.get();
        } else {
            chosen = lightest;
        }
        if (chosen == nullptr) {  // a pool allowed no worker at all
            delete task;
            return;
        }
        m_keyOwners[key] = chosen->id();
    }
    // Still under m_mutex, so the worker cannot be retired between being chosen and receiving the
    // task.
    chosen->addTask(task);
}

void CTaskThreadPool::onTaskIdle(const std::string& key)
{
    // Takes no lock itself, as it is called from a worker's destructor while m_mutex is held. The
    // key's next task chooses a worker afresh.
    m_keyOwners.erase(key);
}

int CTaskThreadPool::ownerOf(const std::string& key)
{
    Infra::CGuard guard(m_mutex);
    auto it = m_keyOwners.find(key);
    return it == m_keyOwners.end() ? -1 : it->second;
}

int CTaskThreadPool::threadCount()
{
    Infra::CGuard guard(m_mutex);
    return static_cast<int>(m_threads.size());
}

void CTaskThreadPool::retireIdleWorkers()
{
    Infra::CGuard guard(m_mutex);
    for (auto it = m_threads.begin(); it != m_threads.end();) {
        if (it->second->retirable(m_settings.idleLimitMs)) {
            // The destructor calls back into onTaskIdle, which changes m_keyOwners but not
            // m_threads, so this iteration stays valid.
            it = m_threads.erase(it);  // the worker is destroyed here
        } else {
            ++it;
        }
    }
}

void CTaskThreadPool::threadProc()
{
    using Clock = std::chrono::steady_clock;
    auto nextLook = Clock::now() + std::chrono::milliseconds(m_settings.reaperMs);
    while (looping()) {
        std::vector<Memory::TSharedPtr<TaskThread>> starting;
        {
            std::unique_lock<std::mutex> lock(m_startMutex);
            m_startWake.wait_until(lock, nextLook, [&] { return m_stopping || !m_toStart.empty(); });
            if (m_stopping) break;
            // Swapping empties the shared list at once, so threads are created without
            // m_startMutex held and startLater is not blocked meanwhile.
            starting.swap(m_toStart);
        }
        // A worker not started yet has no idle time, so it is never retired
        // before it starts; its tasks wait in its queues meanwhile.
        if (!starting.empty()) {
            for (auto& worker : starting) worker->createThread();
            // A worker retired meanwhile is destroyed here, under the mutex
            // its destructor expects.
            Infra::CGuard guard(m_mutex);
            starting.clear();
        }
        // Tested after every wake, so a steady flow of new workers cannot put off the retiring of
        // idle ones.
        if (Clock::now() >= nextLook) {
            retireIdleWorkers();
            nextLook = Clock::now() + std::chrono::milliseconds(m_settings.reaperMs);
        }
    }
}

}  // namespace Mobile
}  // namespace Talvo
