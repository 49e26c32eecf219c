// The device players: live video of a channel over the network SDK's real
// play, and recorded time of a channel over its playback by time.
#pragma once
#ifndef TALVO_INSIDE_components_player
#error "components_player keeps this header to itself: include a door of components/player"
#endif

#include <cstdint>
#include <mutex>

#include "components/login/LoginManager.h"
#include "components/player/StreamPlayer.h"
#include "p2p/namesolution/LoginDeviceInfo.h"

namespace Talvo {
namespace Mobile {

class DirectRTPlayer : public StreamPlayer {
public:
    ~DirectRTPlayer() override;
    int getPlayerType() override { return 0; }
    int getStream() override;
    int closeStream() override;
    int pauseStream() override { return 1; }
    int resumeStream() override { return 1; }

    bool hasRealPlay();

private:
    std::mutex m_handleLock;  // the two handles below
    int64_t m_realPlay = 0;
    LoginHandle m_login{};
    // The camera's description as the login was asked for (the camera is the
    // window's, read on other threads: it is never written here). Kept while
    // m_login holds a handle: its device id backs m_login.deviceId.
    TagLoginDeviceInfo m_loginRequest;
};

class CDirectPBPlayer : public StreamPlaybackPlayer {
public:
    ~CDirectPBPlayer() override;
    int getPlayerType() override { return 1; }
    int getStream() override;
    int getStreamByTime(int64_t start, int64_t end);
    int seekByTime(int64_t time) override;
    int pauseStream() override;
    int resumeStream() override;
    int closeStream() override;

    // The network SDK's progress report: a downloaded size with every bit
    // set ends the stretch.
    static void onProgress(int64_t handle, uint32_t total, uint32_t downloaded, int64_t user);
    // How long the end of data waits for the last frames (1000 ms).
    static void setDataEndWaitMs(int ms);

protected:

private:
    // The playback handle is read by the flow control on the engine's thread
    // and replaced by the task thread: both under this lock.
    std::mutex m_handleLock;
    int64_t m_playback = 0;
    LoginHandle m_login{};
    TagLoginDeviceInfo m_loginRequest;  // as for the live player
};

}  // namespace Mobile
}  // namespace Talvo
