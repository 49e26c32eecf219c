// The door playback screen: one door recording in a one-window grid, the
// time slider bar under it and the control panel (slow down, play/pause,
// snapshot) at the bottom. The playback manager does the playing; the
// screen turns its reports into the slider and the play button (on the
// main queue) and the user's touches into manager calls.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "app/door/DoorPlaybackControlPannel.h"
#include "app/door/DoorPlaybackManager.h"
#include "app/door/DoorPlayTimeSliderBar.h"
#include "app/shell/MMViewController.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class DoorRecordManager;

class DoorPlaybackVideoController : public MMViewController,
                                    public DoorPlaybackControlPannelDelegate,
                                    public DoorPlayTimeSliderlDelegate,
                                    public DoorPlaybackManagerDelegate {
public:
    DoorPlaybackVideoController();
    ~DoorPlaybackVideoController() override;
    std::string className() const override { return "DoorPlaybackVideoController"; }

    void setMFileUrl(const std::string& url) { mFileUrl = url; }
    const std::string& fileUrl() const { return mFileUrl; }

    void viewDidLoad() override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;
    void back();

    void functionButtonEvent(long event) override;
    void touchDown() override {}
    void touchUp() override {}
    void seekAtTime(double secondsSince1970) override;

    void onPlayOrPauseBtnStateChange(bool playing) override;
    void onFileStartTime(int64_t start, int64_t end) override;
    void onPlayerTime(int index, int64_t time) override;
    void onPlayFinished(int index) override;
    void applicationDidEnterBackground();

    std::shared_ptr<Talvo::Mobile::PlayWindow> playWindow() const { return mPlayWindow; }
    const std::shared_ptr<DoorPlaybackManager>& playbackManager() const { return mPlaybackManager; }
    DoorPlaybackControlPannel* controlPannel() const { return mControlPannel.get(); }
    DoorPlayTimeSliderBar* sliderBar() const { return mPlayTimeSliderBar.get(); }
    const std::shared_ptr<DoorRecordManager>& snapShotManager() const { return mSnapShotManager; }

private:
    platform::ui::Rect pannelFrame();
    platform::ui::Rect sliderFrame();
    platform::ui::Rect windowFrame();
    // Runs on the main queue while this screen lives.
    void onMain(std::function<void(DoorPlaybackVideoController&)> work);

    std::shared_ptr<Talvo::Mobile::PlayWindow> mPlayWindow;
    std::shared_ptr<DoorPlaybackControlPannel> mControlPannel;
    std::shared_ptr<DoorPlayTimeSliderBar> mPlayTimeSliderBar;
    std::shared_ptr<DoorRecordManager> mSnapShotManager;
    std::shared_ptr<DoorPlaybackManager> mPlaybackManager;
    int mEptzIndex = 2;
    int mSpeedIndex = 1;
    std::string mFileUrl;
};

}  // namespace talvo::app
