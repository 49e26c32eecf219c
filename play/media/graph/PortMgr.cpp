#include "play/media/graph/PortMgr.h"

#include <algorithm>

#include "play/media/graph/PlayGraph.h"

namespace Talvo::Play {

CPortMgr::CPortMgr()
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
        // A freed port plays no sound any more.
        CSFAutoMutexLock sound(m_soundLock);
        if (m_soundPort == port)
            m_soundPort = kNoSoundPort;
    }
    m_states[port] = state;
    return old;
}

std::shared_ptr<CPlayGraph> CPortMgr::GetPlayGraph(uint32_t port)
{
    std::lock_guard<std::mutex> guard(m_graphLock);
    if (!m_graphs[port])
        m_graphs[port] = std::make_shared<CPlayGraph>(static_cast<int>(port));
    return m_graphs[port];
}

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
