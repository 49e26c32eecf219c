#include "play/media/graph/PortMgr.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "play/media/graph/PlayGraph.h"

namespace Talvo::Play {

// One thread, started on first need, that runs the work handed to it in
// turn: graphs to delete and the stops and closes asked for on the engine's
// own threads. It ends with the port table.
class CGraphReaper {
public:
    ~CGraphReaper() { Finish(); }

    // Does the work handed over so far and ends the thread; later work is
    // refused.
    void Finish()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_ending = true;
        }
        m_changed.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }

    bool Hand(std::function<void()> work)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        if (!m_thread.joinable() && !m_ending) {
            try {
                m_thread = std::thread(&CGraphReaper::Run, this);
            } catch (const std::system_error&) {
                SF_TRACE(SF_TRACE_FAILURE, "no reaper thread.");
                return false;
            }
        }
        if (m_ending)
            return false;
        try {
            m_work.push_back(std::move(work));
        } catch (const std::bad_alloc&) {
            return false;
        }
        m_changed.notify_all();
        return true;
    }

    int Pending()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return static_cast<int>(m_work.size()) + m_running;
    }

private:
    void Run()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        for (;;) {
            m_changed.wait(guard, [this] { return m_ending || !m_work.empty(); });
            if (m_work.empty())
                return;
            std::function<void()> work = std::move(m_work.front());
            m_work.pop_front();
            ++m_running;
            guard.unlock();
            work();
            work = nullptr;
            guard.lock();
            --m_running;
        }
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    int m_running = 0;
    bool m_ending = false;
    std::thread m_thread;
};

CPortMgr::CPortMgr() : m_reaper(std::make_unique<CGraphReaper>())
{
    // The render timer outlives the port table, whose graphs leave it at exit.
    CPlayTimer::Instance();
    CPlayGraph::Startup();
}

CPortMgr::~CPortMgr()
{
    for (uint32_t port = 0; port < kPortCount; ++port) {
        std::shared_ptr<CPlayGraph> graph;
        {
            std::lock_guard<std::mutex> guard(m_graphLock);
            graph.swap(m_graphs[port]);
        }
    }
    // The graphs handed to the reaper go before the engine they play on.
    m_reaper->Finish();
    CPlayGraph::Cleanup();
}

CPortMgr& CPortMgr::Instance()
{
    static CPortMgr table;
    return table;
}

PORT_STATE CPortMgr::SetState(uint32_t port, PORT_STATE state)
{
    const PORT_STATE old = m_states[port];
    if (state == PORT_STATE_FREE) {
        std::shared_ptr<CPlayGraph> graph;
        {
            std::lock_guard<std::mutex> guard(m_graphLock);
            graph.swap(m_graphs[port]);
        }
    }
    m_states[port] = state;
    return old;
}

std::shared_ptr<CPlayGraph> CPortMgr::MakeGraph(uint32_t port)
{
    CGraphReaper* reaper = m_reaper.get();
    return std::shared_ptr<CPlayGraph>(new CPlayGraph(static_cast<int>(port)), [reaper](CPlayGraph* graph) {
        if (!CSFThread::IsCurrentEngineThread()) {
            delete graph;
            return;
        }
        // Without the reaper the graph is kept: deleting it here would free
        // the memory this thread still runs in.
        if (!reaper->Hand([graph] { delete graph; }))
            SF_TRACE(SF_TRACE_FAILURE, "a play graph is kept.");
    });
}

std::shared_ptr<CPlayGraph> CPortMgr::GetPlayGraph(uint32_t port)
{
    std::lock_guard<std::mutex> guard(m_graphLock);
    if (!m_graphs[port])
        m_graphs[port] = MakeGraph(port);
    return m_graphs[port];
}

int CPortMgr::PendingWork() { return m_reaper->Pending(); }

bool CPortMgr::Defer(std::function<void()> work) { return m_reaper->Hand(std::move(work)); }

std::shared_ptr<CPlayGraph> CPortMgr::PeekPlayGraph(uint32_t port)
{
    std::lock_guard<std::mutex> guard(m_graphLock);
    return m_graphs[port];
}

uint32_t CPortMgr::GetSoundPort()
{
    CSFAutoMutexLock guard(m_soundLock);
    return m_soundPort;
}

void CPortMgr::SetSoundPort(uint32_t port)
{
    CSFAutoMutexLock guard(m_soundLock);
    m_soundPort = port;
}

bool CPortMgr::HasSoundPort()
{
    CSFAutoMutexLock guard(m_soundLock);
    return m_soundPort != kNoSoundPort;
}

bool CPortMgr::HasShareSoundPort()
{
    CSFAutoMutexLock guard(m_shareSoundLock);
    return !m_shareSoundPorts.empty();
}

bool CPortMgr::IsContainsShareSoundPort(uint32_t port)
{
    CSFAutoMutexLock guard(m_shareSoundLock);
    return std::find(m_shareSoundPorts.begin(), m_shareSoundPorts.end(), port) != m_shareSoundPorts.end();
}

int CPortMgr::DelShareSoundPort(uint32_t port)
{
    CSFAutoMutexLock guard(m_shareSoundLock);
    auto it = std::find(m_shareSoundPorts.begin(), m_shareSoundPorts.end(), port);
    if (it != m_shareSoundPorts.end())
        m_shareSoundPorts.erase(it);
    return 1;
}

}  // namespace Talvo::Play
