// The player of a local recording file: takes its port in play, learns the
// file's time range from the engine and stops itself at the end.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <atomic>
#include <cstdint>

#include "components/player/Player.h"

namespace Talvo {
namespace Mobile {

class FilePlayer : public Player {
public:
    // Joins the live player registry, as the engine's file callbacks carry
    // the player's address.
    FilePlayer();
    ~FilePlayer() override;

    int getPlayerType() override { return 2; }
    void attachWindow(void* view) override { m_view = view; }
    // The engine draws on the view until its port is let go, and the view
    // may be freed as soon as it is detached: the file's play ends here.
    void detachWindow() override;
    int play() override;
    int stop() override;
    int seekByTime(int64_t time) override;

    int64_t fileStartTime() const { return m_fileStart; }
    int64_t fileEndTime() const { return m_fileEnd; }

    static void onFileTimeDone(long port, unsigned int start, unsigned int end, void* user);
    static void onFileEnd(unsigned int port, void* user);

private:
    int stopLocked();
    void registerFileCallbacks(long port);
    void clearFileCallbacks(long port);

    std::atomic<int64_t> m_fileStart{0};
    std::atomic<int64_t> m_fileEnd{0};
    std::atomic<bool> m_timeKnown{false};  // the engine reported a time range
    // The result of the stop a detach made, reported by the next stop (the
    // window's stop task after its detach); -1 when there is none.
    int m_detachStop = -1;
};

}  // namespace Mobile
}  // namespace Talvo
