// Stream players: a port fed with bytes from a source (the network SDK, or a
// stub), and the playback base with flow control and end-of-data detection.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <atomic>
#include <cstdint>

#include "components/player/Player.h"

namespace Talvo {
namespace Mobile {

class StreamPlayer : public Player {
public:
    // Joins the live player registry.
    StreamPlayer();
    // Leaves the registry (waiting for a registry callback at work on it).
    ~StreamPlayer() override;

    int play() override { return getStream(); }
    int stop() override { return closeStream(); }
    int pause() override;
    int resume() override;

    virtual int pauseStream() = 0;
    virtual int resumeStream() = 0;
    virtual int getStream() = 0;
    virtual int closeStream() = 0;

    // Tells the listener and gives the bytes to the port (n is ignored).
    int inputData(unsigned char* data, int n, unsigned int length);

protected:
    // The destructor work of a concrete stream player: leave the registry,
    // close an open stream and login, detach a port still attached.
    void shutdown();
};

class StreamPlaybackPlayer : public StreamPlayer {
public:
    int seekByTime(int64_t time) override;
    void onPlaysdkBufferInfo(int buffered) override;

    void notifyStreamDataReStart();
    // The source has delivered everything: marks the end, waits a second and
    // finishes when nothing is left to show.
    void notifyStreamDataEnd();
    // The two halves of notifyStreamDataEnd, for callers that must not hold
    // a lock through the wait: mark, then (a second later) settle with what
    // the mark returned.
    uint64_t markStreamDataEnd();
    void settleStreamDataEnd(uint64_t marked);
    void onFinished();
    int onBufferNearlyFull();
    int onBufferNearlyEmpty();

    bool isDataEnd() const { return m_dataEnd; }
    bool isFinished() const { return m_finished; }

protected:
    std::atomic<bool> m_dataEnd{false};
    std::atomic<uint64_t> m_restarts{0};  // streams begun anew (a seek's new stretch)
    std::atomic<bool> m_pausedByBuffer{false};
    std::atomic<bool> m_resumedByBuffer{false};
    std::atomic<uint64_t> m_lastBufferPause{0};
    std::atomic<uint64_t> m_lastBufferResume{0};
};

}  // namespace Mobile
}  // namespace Talvo
