// Plays one door recording of the phone in a one-window grid through the
// grid's file camera: play, pause, resume, replay, stop, the slow-down steps
// (1, 1/2, 1/4, 1/8, back to 1), seeking, and the window's overlay buttons
// and tool bar pictures kept in step with the player. It is the grid's
// listener and passes the file's time range, the play time and the end of
// the file to its delegate (on the player's threads).
//
// Seeks may be asked from any thread: they go through one queue on which the
// latest request wins, and the grid is only ever called on the main thread.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "components/player/PlatformCamera.h"
#include "components/video/IEventListener.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class DoorPlaybackManagerDelegate {
public:
    virtual ~DoorPlaybackManagerDelegate() = default;
    virtual void onPlayOrPauseBtnStateChange(bool playing) = 0;
    virtual void onFileStartTime(int64_t start, int64_t end) = 0;
    virtual void onPlayerTime(int index, int64_t time) = 0;
    virtual void onPlayFinished(int index) = 0;
};

class DoorPlaybackManager : public Talvo::Mobile::IEventListener,
                            public std::enable_shared_from_this<DoorPlaybackManager> {
public:
    DoorPlaybackManager();
    static std::shared_ptr<DoorPlaybackManager> initWithPlayWindow(
        const std::shared_ptr<Talvo::Mobile::PlayWindow>& playWindow, const std::string& url);

    void setMPlayWindow(const std::shared_ptr<Talvo::Mobile::PlayWindow>& playWindow) { mPlayWindow = playWindow; }
    std::shared_ptr<Talvo::Mobile::PlayWindow> playWindow() const { return mPlayWindow.lock(); }
    void setMFileUrl(const std::string& url) { mFileUrl = url; }
    const std::string& fileUrl() const { return mFileUrl; }
    void setSpeedIndex(int index) { speedIndex = index; }
    void setEptazIndex(int index) { eptazIndex = index; }
    std::weak_ptr<DoorPlaybackManagerDelegate> delegate;

    void setWindowCamera(int index, const std::string& url);
    void playOrPauseLocalVideo();
    // Makes sure the file plays, then seeks.
    void seekLocalVideo(const Talvo::Mobile::TimeInfo& time);
    // From any thread: the seek runs on a new thread of its own.
    void requestSeek(const Talvo::Mobile::TimeInfo& time);
    void slowLocalVideo();
    void playLocalVideo(int index);
    void replayLocalVideo(int index);
    void resumeLocalVideo(int index);
    void pauseLocalVideo(int index);
    void stopLocalVideo(int index);
    void applicationDidEnterBackground();
    void updatePlayWindowState(long state);
    void updatePlayWindowState(long state, bool playing);
    void setPlaySpeedIcon(float speed, int index);
    void setToolbarState(int index, int button, bool high);

    // The tool bar text of a recording's path: its base name (the text
    // after "Videos/" up to ".dav", else the last path component without
    // its extension).
    static std::string toolbarTextOf(const std::string& path);
    // The picture key of a play speed, empty for none.
    static std::string speedImageKey(float speed);

    float playSpeed() const { return mPlaySpeed; }
    // Seeks run so far (tests).
    int seeksRun() const { return m_seeksRun; }

    // The grid's listener.
    void onFileTime(int winIndex, int64_t beginTime, int64_t endTime) override;
    void onPlayerTime(int winIndex, int64_t time) override;
    void onPlayFinished(int winIndex) override;
    void onControlClick(int winIndex, int control) override;
    bool onWindowDBClick(int winIndex, int type) override;
    void onEZooming(int winIndex, float scale) override;
    void onEZoomBegin(int) override {}
    void onEZoomEnd(int) override {}
    bool onTranslateBegin(int) override { return true; }
    bool onTranslate(int, float, float) override { return true; }
    bool onTranslateEnd(int) override { return true; }

    int speedIndex = 1;
    int eptazIndex = 2;

private:
    int selectedIndex();
    std::shared_ptr<DoorPlaybackManagerDelegate> reportTo() const { return delegate.lock(); }

    Talvo::Mobile::FileCamera mCamera;
    float mPlaySpeed = 1.0f;
    std::weak_ptr<Talvo::Mobile::PlayWindow> mPlayWindow;
    std::string mFileUrl;

    std::atomic<int> m_seeksRun{0};
};

}  // namespace talvo::app
