// The threads shared by every phony-TCP stream of the process: a pool of
// "Phony Tcp Thread" workers that drain the streams' sockets, and the single
// "Phony Tcp Timer" that ticks every stream's engine. Each runs its list every
// 10 ms under its own lock, so detaching waits for a pass in progress and no
// pass reaches a detached job afterwards. Both are made on first use and live
// until the process ends.
#pragma once

#include <condition_variable>
#include <list>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "base/Infra3/Function.h"
#include "base/Infra3/Mutex.h"
#include "base/Infra3/Thread.h"

namespace Talvo {
namespace Tou {

// A worker job; it stays attached while it returns true.
using PtcpJob = Infra::TFunction0<bool>;
// A timer subscriber, called with the millisecond time.
using PtcpTick = Infra::TFunction1<void, unsigned long long>;

// The worker count the proxy client passes when it makes its streams.
constexpr unsigned PTCP_THREAD_DEFAULT_NUM = 4;
constexpr int kPtcpPeriodMs = 10;

// A named worker thread that runs its job list every 10 ms; a job that
// returns false is dropped. Without jobs it sleeps until one is attached.
// Its pool starts it once it is whole.
class CJobThread : public Infra::CThread {
public:
    explicit CJobThread(const char* name);
    ~CJobThread() override;

    void attach(const PtcpJob& job);
    // True when the job was found and removed (after a pass in progress).
    bool detach(const PtcpJob& job);
    int getJobsNum();

    void threadProc() override;

private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stopping = false;
    std::list<PtcpJob> m_jobs;
};

// A worker of the phony-TCP streams' pool.
class CPhonyTcpSingleThread : public CJobThread {
public:
    CPhonyTcpSingleThread() : CJobThread("Phony Tcp Thread") {}
};

// A fixed set of job threads of one kind (at least one), each started once
// made; a job goes to the thread with the fewest jobs.
class CJobThreadPool {
public:
    template <class Thread>
    CJobThreadPool(std::in_place_type_t<Thread>, unsigned count)
    {
        for (unsigned i = 0; i < (count > 0 ? count : 1u); ++i) {
            m_threads.push_back(std::make_unique<Thread>());
            m_threads.back()->createThread();
        }
    }
    CJobThreadPool(const CJobThreadPool&) = delete;
    CJobThreadPool& operator=(const CJobThreadPool&) = delete;

    // Adds the job to the thread with the fewest jobs (the lowest index on a
    // tie).
    void attach(const PtcpJob& job);
    // Removes the job from the first thread that has it; false when none had
    // it. Waits for a pass of that thread in progress.
    bool detach(const PtcpJob& job);

    unsigned size() const { return static_cast<unsigned>(m_threads.size()); }
    // Jobs on thread i (for tests and statistics).
    int jobsOn(unsigned i);
    // Thread i, null past the last.
    CJobThread* thread(unsigned i) { return i < m_threads.size() ? m_threads[i].get() : nullptr; }

private:
    std::vector<std::unique_ptr<CJobThread>> m_threads;
};

class CPhonyTcpThreadPool : public CJobThreadPool {
public:
    // The process's pool of "Phony Tcp Thread" workers; the count of the first
    // call (at least 1) fixes its size for the life of the process.
    static CPhonyTcpThreadPool* instance(unsigned count);

private:
    explicit CPhonyTcpThreadPool(unsigned count);
};

// The clock of the streams' engines and their timer: milliseconds of the
// monotonic clock, low 32 bits, read without a system call. (The base
// library's clock costs a system call that walks every thread of the
// process, too much for the per-packet paths.) An engine's times are its own,
// so no other clock needs to agree with this one.
uint32_t ptcpClock();

class CPhonyTcpTimer : public Infra::CThread {
public:
    static CPhonyTcpTimer* instance();

    // Adds a subscriber; false when it is already attached or empty. There
    // is no limit on the number of subscribers.
    bool attach(const PtcpTick& tick);
    // False when it was not attached. Waits for a tick in progress.
    bool detach(const PtcpTick& tick);
    int subscribers();

    void threadProc() override;

private:
    CPhonyTcpTimer();
    ~CPhonyTcpTimer() override;

    Infra::CMutex m_mutex;
    std::vector<PtcpTick> m_ticks;
};

}  // namespace Tou
}  // namespace Talvo
