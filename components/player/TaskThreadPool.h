// The task threads: tasks of one key run in order on the one worker that
// owns the key; keys spread over a pool of permanent and extra workers.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/Infra3/Mutex.h"
#include "base/Infra3/Thread.h"
#include "base/Memory/SharedPtr.h"

namespace Talvo {
namespace Mobile {

class Task;
class CTaskThreadPool;

struct TaskPoolSettings {
    int initialThreads = 4;
    int maxThreads = 64;
    int idleLimitMs = 15000;  // an extra worker idle this long is retired
    int reaperMs = 1000;      // how often the reaper looks
    int idleTickMs = 10;      // one idle poll of a worker
};

class TaskThread : public Infra::CThread {
public:
    // idleLimit: -1 for a permanent worker, otherwise the idle time in ticks.
    TaskThread(int id, CTaskThreadPool* pool, int idleLimit, int tickMs);
    // Stops the thread, destroys the tasks left unrun and tells the pool
    // that the worker's keys are free (the caller holds the pool's mutex).
    ~TaskThread() override;

    void threadProc() override;
    void addTask(Task* task);
    int getWeight();    // keys given to this worker since it was created
    int getIdleTime();  // idle ticks x tick
    void clearTasks();
    int id() const { return m_id; }
    // Idle for at least ms with nothing queued and nothing running.
    bool retirable(int ms);

private:
    int m_id;
    CTaskThreadPool* m_pool;
    int m_idleTicks = 0;
    int m_idleLimit;
    int m_tickMs;
    bool m_running = false;  // a batch is being run
    bool m_stopping = false;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::map<std::string, std::list<Task*>> m_queues;
};

class CTaskThreadPool : public Infra::CThread {
public:
    static CTaskThreadPool* instance();

    explicit CTaskThreadPool(const TaskPoolSettings& settings = TaskPoolSettings());
    ~CTaskThreadPool() override;

    // The pool's own thread: starts the workers added (their threads are
    // never created on the thread that queues a task) and retires idle ones.
    void threadProc() override;
    // Queues the task on the worker that owns its key; never refuses. A
    // worker added for the task starts on the pool's thread and runs the
    // task as soon as it has started.
    void addTask(Task* task);
    // Forgets the owner of the key; the caller holds the pool's mutex.
    void onTaskIdle(const std::string& key);

    // For tests and diagnostics: the worker owning the key (-1 for none) and
    // the number of workers.
    int ownerOf(const std::string& key);
    int threadCount();

private:
    // Hands a worker just added to the pool's thread to start (the caller
    // holds m_mutex).
    void startLater(const Memory::TSharedPtr<TaskThread>& worker);
    void retireIdleWorkers();

    int m_nextId = 0;
    TaskPoolSettings m_settings;
    Infra::CMutex m_mutex;
    std::map<int, Memory::TSharedPtr<TaskThread>> m_threads;
    std::map<std::string, int> m_keyOwners;
    // Workers waiting for the pool's thread to start them; taken after
    // m_mutex when both are held.
    std::mutex m_startMutex;
    std::condition_variable m_startWake;
    std::vector<Memory::TSharedPtr<TaskThread>> m_toStart;
    bool m_stopping = false;

    static CTaskThreadPool* s_instance;
    static Infra::CMutex s_initLock;
};

}  // namespace Mobile
}  // namespace Talvo
