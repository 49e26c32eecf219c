// How long the threads doing a call's work stood ready to run while the
// machine's cores ran other work: the kernel's run-queue delay of each
// thread (the second figure of /proc/<pid>/task/<tid>/schedstat). A test
// that bounds the time of a call allows this much more than the call's own
// waits: a loaded machine that kept the working threads from a core made
// the call longer by at most that. A thread asleep in a timer wait, a
// condition or a poll gathers none, so a machine that is busy while the
// call waits on a timer adds nothing; only the wake-up from the wait, if a
// core is not free at once, counts.
//
// Which threads do the work is the test's choice:
// - `Threads::Calling`: the thread that makes the measure, for a call whose
//   work runs on the caller and otherwise waits on timers (a device that
//   does not answer);
// - `Threads::Listed` (ThreadIds): the threads named, for a call whose
//   work runs on threads the test knows (its own, which call and wake);
// - `Threads::Process`: every thread of this process (but a sanitizer
//   runtime's, which works for itself), for a call whose
//   critical path runs through other threads (a receiving thread, a device
//   in the same process), and `Threads::Others`: all but the calling thread
//   (the call's work runs elsewhere, the caller only watches);
// and, with Process or Others, every thread of the processes named
// (programs the test started). Threads that start meanwhile count from
// their start; a thread that ends keeps what it gathered until its end (the
// threads are read every 20 ms meanwhile). The sum over several threads is
// at least the delay of the call's critical path, which runs through them
// one at a time, and counts no more than the time passed; threads that
// wake often for work of their own (a poll loop, a timer) make it more
// than the path's own delay on a loaded machine.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace talvo::test {

class RunQueueDelay {
public:
    using Clock = std::chrono::steady_clock;
    enum class Threads { Calling, Process, Others, Listed };
    // Threads of this process by their kernel ids (currentTid()).
    struct ThreadIds {
        std::vector<pid_t> tids;
    };

    explicit RunQueueDelay(Threads threads = Threads::Calling, std::vector<pid_t> processes = {})
        : m_threads(threads), m_processes(std::move(processes)), m_calling(currentTid())
    {
        start();
    }
    // The threads listed, whether they end meanwhile or not.
    explicit RunQueueDelay(ThreadIds listed)
        : m_threads(Threads::Listed), m_calling(currentTid()), m_listed(std::move(listed.tids))
    {
        start();
    }
    ~RunQueueDelay()
    {
        if (!m_sampler.joinable()) return;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_sampler.join();
    }
    RunQueueDelay(const RunQueueDelay&) = delete;
    RunQueueDelay& operator=(const RunQueueDelay&) = delete;

private:
    void start()
    {
        m_processes.insert(m_processes.begin(), ::getpid());
        if (m_threads == Threads::Calling) {
            m_start = readThread(::getpid(), m_calling);
            return;
        }
        {
            // No measure reads the threads while the reading thread starts
            // and before the measures know it; it reads nothing until then.
            std::lock_guard<std::mutex> registry(samplersMutex());
            std::promise<pid_t> started;
            std::future<pid_t> tid = started.get_future();
            m_sampler = std::thread([this, &started] { sample(started); });
            samplers().push_back(tid.get());
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        takeBaselineLocked();
        m_known = true;
        m_cv.notify_all();
    }

public:
    // Milliseconds the measured threads stood ready without a core since the
    // measure was made or reset.
    double ms() const { return now().ready * 1e-6; }
    // Milliseconds they ran on a core meanwhile.
    double onCoreMs() const { return now().onCore * 1e-6; }
    // The delay gathered between two moments, as read around them: from the
    // last reading at or before `from` to the first at or after `to` (the
    // threads are read every 20 ms; all but Calling).
    double msBetween(Clock::time_point from, Clock::time_point to) const
    {
        now();
        std::lock_guard<std::mutex> lock(m_mutex);
        long long before = 0, after = m_timeline.empty() ? 0 : m_timeline.back().second;
        for (const auto& [at, ready] : m_timeline) {
            if (at <= from) before = ready;
            if (at >= to) {
                after = ready;
                break;
            }
        }
        return double(std::max(0LL, after - before)) * 1e-6;
    }
    // Counts from now.
    void reset()
    {
        if (m_threads == Threads::Calling) {
            m_start = readThread(::getpid(), m_calling);
            return;
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        takeBaselineLocked();
    }
    // Whether the kernel keeps the figures read here (without them every
    // measure is 0).
    static bool available()
    {
        std::FILE* f = std::fopen("/proc/thread-self/schedstat", "r");
        if (f) std::fclose(f);
        return f != nullptr;
    }
    // The calling thread's kernel id.
    static pid_t currentTid() { return static_cast<pid_t>(::syscall(SYS_gettid)); }
    // One thread of this process: nanoseconds it stood ready without a core
    // since it started.
    static long long readyNsOf(pid_t tid) { return readThread(::getpid(), tid).ready; }
    // The kernel ids of this process's threads now.
    static std::vector<pid_t> threadsNow() { return threadsOf(::getpid()); }

private:
    // Nanoseconds on a core and ready without one.
    struct Figures {
        long long onCore = 0, ready = 0;
    };
    using Task = std::pair<pid_t, pid_t>;  // process, thread
    struct Seen {
        Figures first;  // at the baseline, or zero for a thread started after it
        Figures last;
    };

    // A small file of /proc, whole ("" where it cannot be read).
    static std::string readProc(const std::string& path)
    {
        char text[4096];
        ssize_t n = -1;
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            n = ::read(fd, text, sizeof text - 1);
            ::close(fd);
        }
        return n > 0 ? std::string(text, static_cast<std::size_t>(n)) : std::string();
    }
    static std::string taskPath(pid_t pid, pid_t tid, const char* file)
    {
        return "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid) + "/" + file;
    }
    static Figures readThread(pid_t pid, pid_t tid)
    {
        Figures f;
        const std::string text = readProc(taskPath(pid, tid, "schedstat"));
        char* end = nullptr;
        f.onCore = static_cast<long long>(std::strtoull(text.c_str(), &end, 10));
        f.ready = static_cast<long long>(std::strtoull(end, nullptr, 10));
        return f;
    }
    // A thread of a sanitizer's runtime (ThreadSanitizer's background thread
    // wakes ten times a second for work of its own): it blocks every
    // signal, which no thread of this system does, even those a fault
    // raises on the thread itself (SIGILL, SIGBUS, SIGFPE).
    static bool runtimeThread(pid_t pid, pid_t tid)
    {
        const std::string status = readProc(taskPath(pid, tid, "status"));
        const std::size_t at = status.find("SigBlk:");
        if (at == std::string::npos) return false;
        const unsigned long long blocked = std::strtoull(status.c_str() + at + 7, nullptr, 16);
        return (blocked & 0xffULL) == 0xffULL;  // signals 1 to 8
    }
    static std::vector<pid_t> threadsOf(pid_t pid)
    {
        std::vector<pid_t> tids;
        const std::string path = "/proc/" + std::to_string(pid) + "/task";
        if (DIR* dir = ::opendir(path.c_str())) {
            while (const dirent* e = ::readdir(dir)) {
                if (e->d_name[0] >= '0' && e->d_name[0] <= '9') tids.push_back(static_cast<pid_t>(std::atoi(e->d_name)));
            }
            ::closedir(dir);
        }
        return tids;
    }
    // The reading threads of every measure of this process, which no
    // measure counts (kept after they end: a thread's entry may outlive
    // its join for a moment, and numbers are not soon reused). Its lock is
    // held while any measure reads the threads.
    static std::mutex& samplersMutex()
    {
        static std::mutex mutex;
        return mutex;
    }
    static std::vector<pid_t>& samplers()
    {
        static std::vector<pid_t> tids;
        return tids;
    }
    // Under the registry's lock.
    bool counted(const Task& t)
    {
        if (t.first == ::getpid()) {
            if (std::find(samplers().begin(), samplers().end(), t.second) != samplers().end()) return false;
            if (m_threads == Threads::Others && t.second == m_calling) return false;
            if (m_threads == Threads::Listed)
                return std::find(m_listed.begin(), m_listed.end(), t.second) != m_listed.end();
        }
        // A thread just started blocks every signal for a moment too: only
        // a thread found not to be the runtime's is not asked again.
        if (m_program.count(t) != 0) return true;
        if (runtimeThread(t.first, t.second)) return false;
        m_program.insert(t);
        return true;
    }
    // Reads every thread; under the lock.
    void readAllLocked()
    {
        std::lock_guard<std::mutex> registry(samplersMutex());
        for (pid_t pid : m_processes) {
            for (pid_t tid : threadsOf(pid)) {
                const Task task{pid, tid};
                if (!counted(task)) continue;
                const Figures f = readThread(pid, tid);
                auto it = m_seen.find(task);
                if (it == m_seen.end()) {
                    m_seen.emplace(task, Seen{Figures{}, f});
                } else if (f.onCore < it->second.last.onCore) {
                    // A new thread with an ended one's number.
                    m_gone.onCore += it->second.last.onCore - it->second.first.onCore;
                    m_gone.ready += it->second.last.ready - it->second.first.ready;
                    it->second = Seen{Figures{}, f};
                } else {
                    it->second.last = f;
                }
            }
        }
        Figures sum = m_gone;
        for (const auto& [task, seen] : m_seen) {
            sum.onCore += seen.last.onCore - seen.first.onCore;
            sum.ready += seen.last.ready - seen.first.ready;
        }
        // Threads that stood ready at the same time delayed the call's
        // critical path, which runs through one thread at a time, once: no
        // more than the time since the baseline counts. (A thread's delay is
        // told when it gets a core, whole: where in the time before it fell,
        // and so the overlap of several threads' delays, is not known.)
        const auto at = Clock::now();
        const long long passed = std::chrono::duration_cast<std::chrono::nanoseconds>(at - m_baselineAt).count();
        m_sum = Figures{sum.onCore, std::clamp(sum.ready, 0LL, std::max(passed, 0LL))};
        m_timeline.emplace_back(at, m_sum.ready);
    }
    void takeBaselineLocked()
    {
        m_seen.clear();
        m_timeline.clear();
        m_gone = Figures{};
        readAllLocked();
        for (auto& [task, seen] : m_seen) seen.first = seen.last;
        m_sum = Figures{};
        m_baselineAt = m_timeline.back().first;
        m_timeline.back().second = 0;
    }
    Figures now() const
    {
        if (m_threads == Threads::Calling) {
            // (0 once the thread has ended: a thread that may end is Listed.)
            const Figures f = readThread(::getpid(), m_calling);
            return Figures{std::max(0LL, f.onCore - m_start.onCore), std::max(0LL, f.ready - m_start.ready)};
        }
        std::lock_guard<std::mutex> lock(m_mutex);
        const_cast<RunQueueDelay*>(this)->readAllLocked();
        return m_sum;
    }
    void sample(std::promise<pid_t>& started)
    {
        started.set_value(currentTid());
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cv.wait(lock, [this] { return m_known || m_stop; });
        while (!m_cv.wait_for(lock, kStep, [this] { return m_stop; })) readAllLocked();
    }

    static constexpr std::chrono::milliseconds kStep{20};
    const Threads m_threads;
    std::vector<pid_t> m_processes;
    const pid_t m_calling;
    std::vector<pid_t> m_listed;  // for Threads::Listed
    Figures m_start;  // the calling thread's, for Threads::Calling
    mutable std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_stop = false;
    bool m_known = false;  // the reading thread is in the registry
    std::map<Task, Seen> m_seen;
    std::set<Task> m_program;  // threads found not to be a sanitizer runtime's
    Figures m_gone;  // of threads whose number a new thread took
    Figures m_sum;  // on a core, and ready (no more than the time passed)
    Clock::time_point m_baselineAt = Clock::now();
    std::vector<std::pair<Clock::time_point, long long>> m_timeline;
    std::thread m_sampler;
};

// Waits for done() (asked about every 5 ms; it may wait a little itself)
// for `limit`, and beyond it as long as the threads measured (the engine's,
// which do the awaited work) stood ready without a core meanwhile, but never
// past `atMost`: a wait for an event that must come at all, on a machine
// whose load can keep the working threads from a core. True when done()
// held; `excused` gets the delay allowed.
inline bool waitExcusingDelay(const std::function<bool()>& done, std::chrono::milliseconds limit,
                              std::chrono::milliseconds atMost,
                              RunQueueDelay::Threads threads = RunQueueDelay::Threads::Others,
                              double* excused = nullptr)
{
    const RunQueueDelay delay(threads);
    const auto started = RunQueueDelay::Clock::now();
    double allowed = 0;
    bool held = false;
    while (!(held = done())) {
        allowed = delay.ms();
        const auto waited = RunQueueDelay::Clock::now() - started;
        if (waited >= limit + std::chrono::milliseconds(static_cast<long>(allowed)) || waited >= atMost) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (excused != nullptr) *excused = allowed;
    return held;
}

}  // namespace talvo::test
