// The port table: per port a lock, a state and the play graph, made on
// first need under the port's lock and deleted when the port becomes free;
// plus the sound port, the one port whose audio is played.
//
// Graphs are held by shared pointers: the calls that take no port lock hold
// the graph they use until they return, so a close on another thread cannot
// delete it under them. A graph whose last holder lets go on one of the
// engine's own threads (a port released from its own callback) is deleted
// on the port table's reaper thread instead: deleting it waits for the
// graph's threads, and a thread cannot wait for itself. The same thread
// runs the stops and closes asked for on the engine's own threads.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "play/core/PlayCore.h"
#include "play/media/graph/PlayApi.h"

namespace Talvo::Play {

class CPlayGraph;
class CGraphReaper;

constexpr int kPortCount = 512;
// PLAY_GetFreePort hands out ports from here on.
constexpr int kFirstFreePort = 101;
// The raw-PCM port.
constexpr int kRawPcmPort = 100;
constexpr uint32_t kNoSoundPort = 0xFFFFFFFFu;

class CPortMgr {
public:
    CPortMgr();
    virtual ~CPortMgr();
    CPortMgr(const CPortMgr&) = delete;
    CPortMgr& operator=(const CPortMgr&) = delete;

    static CPortMgr& Instance();

    CSFMutex& GetMutex(uint32_t port) { return m_locks[port]; }
    PORT_STATE GetState(uint32_t port) const { return m_states[port]; }
    // Stores the state and returns the old one; state 0 deletes the graph.
    // The sound port stays: its caller stops the sound before closing.
    PORT_STATE SetState(uint32_t port, PORT_STATE state);
    // Handed out by PLAY_GetFreePort and not yet given back by
    // PLAY_ReleasePort, whatever the state. Read and set under the port lock.
    bool HandedOut(uint32_t port) const { return m_handedOut[port]; }
    void SetHandedOut(uint32_t port, bool handedOut) { m_handedOut[port] = handedOut; }
    // The port's graph, made when there is none. Call under the port lock.
    std::shared_ptr<CPlayGraph> GetPlayGraph(uint32_t port);
    // The port's graph or null; makes nothing.
    std::shared_ptr<CPlayGraph> PeekPlayGraph(uint32_t port);

    uint32_t GetSoundPort();
    void SetSoundPort(uint32_t port);
    bool HasSoundPort();
    bool HasShareSoundPort();
    bool IsContainsShareSoundPort(uint32_t port);
    int DelShareSoundPort(uint32_t port);

    // Serialises the sound-port switches; taken before any port lock.
    std::mutex& SoundSwitchLock() { return m_soundSwitch; }

    // Runs work on the reaper thread, after the work handed to it before;
    // false when it cannot (no thread, or the table is ending).
    bool Defer(std::function<void()> work);
    // Work handed to the reaper and not yet done (for tests).
    int PendingWork();

private:
    std::shared_ptr<CPlayGraph> MakeGraph(uint32_t port);

    // Ends (waiting for the graphs handed to it) when the table ends.
    std::unique_ptr<CGraphReaper> m_reaper;
    CSFMutex m_locks[kPortCount];
    std::shared_ptr<CPlayGraph> m_graphs[kPortCount];
    // Guards the graph pointers themselves (not the graphs).
    std::mutex m_graphLock;
    PORT_STATE m_states[kPortCount] = {};
    bool m_handedOut[kPortCount] = {};
    CSFMutex m_soundLock;
    uint32_t m_soundPort = kNoSoundPort;
    std::vector<uint32_t> m_shareSoundPorts;
    CSFMutex m_shareSoundLock;
    std::mutex m_soundSwitch;
};

}  // namespace Talvo::Play
