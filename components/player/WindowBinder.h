// The window binder: a player's attach to a window's render view (a port,
// its stream opened, play started on the view and the cell cleared) and its
// detach (the cell cleared, play stopped, stream and port closed) run on the
// binder's own worker threads, in the order they were asked for. The main
// thread only asks and goes on: these calls wait for the play engine's
// threads (its decoder, its timer, a picture being drawn).
//
// The work keeps two orders: a player's own attaches and detaches, and those
// on one view, since the grid's cells are reused by the windows of every page
// (a window's detach from a cell ends before the next window's attach to
// it). Work of other players on other views runs side by side on the
// binder's few workers, as a page change lets 16 windows go and binds 16.
// A player's device work (its tasks) waits until the player has no bind work
// queued or running, so that its stream starts on an attached port and stops
// after the detach asked before it.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "base/Memory/SharedPtr.h"
#include "components/player/IPlayer.h"

namespace Talvo {
namespace Mobile {

class WindowBinder {
public:
    using PlayerPtr = Memory::TSharedPtr<IPlayer>;

    // The process's binder; its workers start with the first use and live
    // as long as the process.
    static WindowBinder& instance();

    // The longest a synchronous caller waits for a player's bind work: a
    // port bound or let go takes milliseconds, a window's first render
    // seconds; the bound only keeps a stuck engine from holding the caller
    // for ever.
    static constexpr int kWaitMs = 30000;
    // The longest a player's task waits for its bind work before it fails
    // (Task.cpp): three times the callers' bound, since a process's first
    // renders, made one at a time, took over half a minute on a loaded
    // machine. Settable for tests.
    static constexpr int kTaskWaitMs = 3 * kWaitMs;
    static int taskWaitMs();
    static void setTaskWaitMs(int ms);

    // Queues the player's detach from its view (if any) and its attach to
    // `view`. The player's status is the caller's: bind work leaves it as
    // it found it.
    void attach(const PlayerPtr& player, void* view);
    // Queues the player's detach.
    void detach(const PlayerPtr& player);

    // The number of the last bind work queued so far (0: none yet).
    uint64_t lastQueued();
    // A bound on work numbers that takes in all the work, whenever queued.
    static constexpr uint64_t kAllWork = UINT64_MAX;
    // Waits until the player has no bind work queued or running, of the work
    // numbered up to `upTo` (all of it by default); false when `timeoutMs`
    // passed first. Work of the player that nothing queued before it holds
    // back runs on the calling thread. Called from bind work itself, true at
    // once.
    bool waitFor(const IPlayer* player, int timeoutMs, uint64_t upTo = kAllWork);
    // Waits until all the bind work queued before the call has run.
    void flush();
    // Bind work of the player queued or running.
    bool busy(const IPlayer* player);
    // True while bind work runs (on the binder's workers, or on a caller of
    // waitFor running its player's work): a port let go or taken there
    // leaves the player's status alone (it is the manager's, set when the
    // work was asked, and its tasks'), since the main thread may set it
    // meanwhile.
    static bool binding();

    WindowBinder(const WindowBinder&) = delete;
    WindowBinder& operator=(const WindowBinder&) = delete;

    // The workers that run bind work side by side.
    static constexpr int kWorkers = 8;

private:
    struct Job {
        uint64_t seq;
        const IPlayer* who;
        PlayerPtr player;  // handed to the worker that runs the job
        void* from;  // the view the player leaves (null: none known)
        void* view;  // the view it is attached to (null: a detach)
        bool attach;
        bool running = false;
    };

    WindowBinder();
    void enqueue(const PlayerPtr& player, void* view, bool attach);
    // Whether the later job must wait for the earlier one: the same player
    // or a view in common.
    static bool conflicts(const Job& earlier, const Job& later);
    // The first queued job (of `only`, when given) nothing before it holds
    // back; end() for none.
    std::list<Job>::iterator ready(const IPlayer* only = nullptr, uint64_t upTo = kAllWork);
    // Runs a job taken from the queue (marked running, its player moved
    // out) and ends it.
    void execute(std::list<Job>::iterator job, PlayerPtr player);
    // Moves the work queued since into m_jobs (m_mutex held).
    void takeQueuedLocked();
    bool pendingLocked(const IPlayer* player, uint64_t upTo = kAllWork);
    void run();
    void wakeWorkers(int count);
    void sleepUnlessMoved(uint32_t seen);

    // The queue the workers look through. It is not the one the main thread
    // queues on: a worker put off the processor while looking through a long
    // queue would hold the main thread's tap. The main thread takes only
    // m_queueMutex, which is held for a few steps and taken after m_mutex.
    std::mutex m_mutex;
    std::condition_variable m_changed;  // work ended (the callers' waits)
    std::atomic<uint32_t> m_work{0};    // counts work queued or ended (the workers' futex)
    static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t) && std::atomic<uint32_t>::is_always_lock_free);
    std::list<Job> m_jobs;              // queued and running, in the order asked
    std::mutex m_queueMutex;
    std::list<Job> m_queued;            // asked, not yet in m_jobs (m_queueMutex)
    std::map<const IPlayer*, void*> m_views;  // the view each player is asked onto (m_queueMutex)
    uint64_t m_nextSeq = 1;             // (m_queueMutex)
    std::vector<std::thread> m_workers;
};

}  // namespace Mobile
}  // namespace Talvo
