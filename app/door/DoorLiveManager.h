// Runs the live video of one door station in the door live screen's
// one-window grid: builds the camera (channel 0, the first sub-stream),
// starts, stops, restarts and switches the stream, answers the grid's
// events (play results, the refresh button, taps, double taps, the drag
// onto the delete area), stops the video in the background and brings it
// back in the foreground, and stops it when the station's connection
// drops. Reports to the screen on the main thread.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "components/video/IEventListener.h"
#include "platform/ui/Control.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class DoorDevice;

class DoorLiveManagerDelegate {
public:
    virtual ~DoorLiveManagerDelegate() = default;
    virtual void closeVideonNotifyUIUpdate() = 0;
    virtual void playDevice(const std::shared_ptr<DoorDevice>& device, int64_t resultCode) = 0;
    virtual void onDeviceDisconnect(const std::string& deviceId) = 0;
    virtual void removeWndEvent() = 0;
    virtual void wndOnClickEvent() = 0;
};

class DoorLiveManager : public Talvo::Mobile::IEventListener, public std::enable_shared_from_this<DoorLiveManager> {
public:
    static constexpr int kSubStream = 3;
    static constexpr int kMainStream = 2;

    // A manager registered for the background, foreground and
    // "DeviceDisconnect" notifications.
    static std::shared_ptr<DoorLiveManager> create();
    ~DoorLiveManager() override;

    void setManagerOwner(const std::shared_ptr<Talvo::Mobile::PlayWindow>& playWindow) { mPlayWnd = playWindow; }
    std::weak_ptr<DoorLiveManagerDelegate> delegate;
    std::shared_ptr<DoorDevice> mDevice;
    std::weak_ptr<platform::ui::ImageView> mRubbishView;

    // Plays the station; a station whose entry the device refused for its
    // credentials is not logged in again by itself: the window offers its
    // refresh button (a tap tries again) and the screen is told the kept
    // code (`keptRefusalShown`).
    void previewWithDevice(const std::shared_ptr<DoorDevice>& device);
    // Whether the last result given to the screen was a kept refusal (no
    // login tried).
    bool keptRefusalShown() const { return m_keptShown; }
    void closePreView();
    // YES when the window now plays (or, without a camera, would play) the
    // main stream.
    bool switchStream();
    void stopVideoAtIndex(int index);
    bool hasCamera();
    void refreshAt(int index);
    void applicationDidEnterBackground();
    void applicationWillEnterForeground();
    void onDeviceDisconnect(const std::string& deviceId);

    // Grid listener.
    void onPlayerResult(int result, int winIndex, int type) override;
    void onControlClick(int winIndex, int control) override;
    void onWindowSelected(int winIndex) override;
    bool onWindowDBClick(int winIndex, int type) override;
    bool onMoveWindowBegin(int winIndex) override;
    bool onMovingWindow(int winIndex, platform::ui::Point point) override;
    bool onMoveWindowEnd(int winIndex, platform::ui::Point point) override;
    bool onTranslateBegin(int) override { return true; }
    bool onTranslate(int, float, float) override { return true; }
    bool onTranslateEnd(int) override { return true; }

private:
    DoorLiveManager();
    std::shared_ptr<Talvo::Mobile::PlayWindow> grid() const { return mPlayWnd.lock(); }
    void handlePlayResult(int result, int winIndex);
    void showDeleteImage(bool highlighted);

    std::weak_ptr<Talvo::Mobile::PlayWindow> mPlayWnd;
    bool m_keptShown = false;
};

}  // namespace talvo::app
