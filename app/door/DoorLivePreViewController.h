// Module 0 of the door root: the live view of one door station with talk,
// door opening, snapshots and recordings, the main/sub-stream switch, and
// the station picker (a list sliding up from the bottom, the choice of a
// new station's kind, the station form). An answered door call lands here.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "app/door/DoorDeviceDetailController.h"
#include "app/door/DoorDeviceListView.h"
#include "app/door/DoorLiveFunctionPanel.h"
#include "app/door/DoorLiveManager.h"
#include "app/door/DoorRecordManager.h"
#include "app/door/DoorTalkManager.h"
#include "app/door/DoorWndFunctionPanel.h"
#include "app/shell/MMViewController.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::platform::ui {
class AlertController;
}

namespace talvo::app {

class DoorDefultBgView;
class DoorEvent;
class DoorLiveInfoView;
class DoorVTOLockManager;

// Each delegate base is the way back from one helper: the managers, the two panels, the list and
// the station form all report to this one object. It must be owned by a shared_ptr, because
// viewDidLoad and many handlers call shared_from_this().
class DoorLivePreViewController : public MMViewController,
                                  public DoorLiveManagerDelegate,
                                  public DoorTalkManagerDelegate,
                                  public DoorLiveFunctionPanelDelegate,
                                  public DoorWndFunctionPanelDelegate,
                                  public DoorDeviceListViewDelegate,
                                  public DoorDeviceDetailControllerDelegate,
                                  public DoorRecordManagerDelegate {
public:
    ~DoorLivePreViewController() override;
    std::string className() const override { return "DoorLivePreViewController"; }

    void viewDidLoad() override;
    void viewWillLayoutSubviews() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    unsigned supportedInterfaceOrientations() const override;
    void willAnimateRotationToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;

    // Call only after the view is loaded, since the play window and the panels are used without a
    // test. A station already shown is replaced through the same live manager.
    void openVideo(const std::shared_ptr<DoorDevice>& device);
    void closeVideo();
    void closeTalk();
    // Hands a door call to the talk manager and may open the station's video first; a null event
    // is ignored.
    void processCalling(const std::shared_ptr<DoorEvent>& event);
    // Opens the door without asking; showAlertForVTOUnlock is the path that asks first and comes
    // here after the confirmation.
    void unLockVTO();
    void showAlertForVTOUnlock();
    void applicationDidEnterBackground();
    void onAppTalkStateChanged(bool talking);
    void back();

    // Live manager.
    void closeVideonNotifyUIUpdate() override;
    // Reports the outcome of a start and only changes the info line. The overload with a row,
    // further down, is the one that starts a video from the list.
    void playDevice(const std::shared_ptr<DoorDevice>& device, int64_t resultCode) override;
    void onDeviceDisconnect(const std::string& deviceId) override;
    void removeWndEvent() override;
    void wndOnClickEvent() override;
    // Talk manager.
    void onTalkStateChange(bool talking) override;
    // Panels.
    void functionButtonEvent(int64_t code) override;
    void callUpClick() override;
    void wndFuncButtonEvent(int64_t code) override;
    // Record manager.
    void stopRecordViewState() override;

    // The station picker.
    void showDeviceList();
    // May be called at any time: it does nothing when the list was never made or is already on its
    // way out.
    void dismissDeviceList();
    void playDevice(int64_t row) override;
    // Like playDevice(row), it closes the list even when the row turns out to be outside the
    // store.
    void editOldDeviceEvent(int64_t row) override;
    void addNewDeviceEvent() override;
    void notifyLiveViewControllerPlay(const std::shared_ptr<DoorDevice>& device) override;
    // The index is the station's row in the store, or -1 for a station not stored yet.
    void pushDevieDetail(const std::shared_ptr<DoorDevice>& device, int64_t index);

    // This and the getters below give null until viewDidLoad has run.
    const std::shared_ptr<DoorLiveManager>& liveManager() const { return mLiveManager; }
    const std::shared_ptr<DoorTalkManager>& talkManager() const { return mTalkManager; }
    // Null until the first snapshot or recording, even with the view loaded.
    const std::shared_ptr<DoorRecordManager>& recordManager() const { return mRecordManager; }
    const std::shared_ptr<Talvo::Mobile::PlayWindow>& playWindow() const { return mPlayWindow; }
    DoorLiveInfoView* infoView() const { return mInfoView.get(); }
    DoorLiveFunctionPanel* panel() const { return mPanel.get(); }
    DoorWndFunctionPanel* wndPanel() const { return mWndPanel.get(); }
    // Null until the list is shown for the first time; afterwards it stays set while the list is
    // hidden.
    DoorDeviceListView* deviceListView() const { return mDeviceListView.get(); }
    // True while a tap in landscape has slid the panels off the screen; a landscape layout pass
    // sets it back to false.
    bool bOutScreen = false;

private:
    // Both bars shown in portrait, hidden in landscape.
    void showBars(bool show);
    bool landscape();
    void initDeviceList();
    void deviceListViewAnimationShow(bool show, std::function<void()> completion);
    // Prefers the talk manager's station over the one on screen, and gives null when neither is
    // set.
    std::shared_ptr<DoorDevice> unlockDevice() const;
    void newDevice(int32_t kind);
    // Needs the play window, which it hands to the new manager as the window to record from.
    void ensureRecordManager();
    void recordFinishTip();

    std::shared_ptr<DoorLiveManager> mLiveManager;
    std::shared_ptr<DoorTalkManager> mTalkManager;
    std::shared_ptr<DoorVTOLockManager> mVTOManager;
    std::shared_ptr<DoorRecordManager> mRecordManager;
    std::shared_ptr<Talvo::Mobile::PlayWindow> mPlayWindow;
    std::shared_ptr<DoorLiveInfoView> mInfoView;
    std::shared_ptr<platform::ui::ImageView> mRubbishView;
    std::shared_ptr<DoorDefultBgView> mDefultView;
    std::shared_ptr<DoorLiveFunctionPanel> mPanel;
    std::shared_ptr<DoorWndFunctionPanel> mWndPanel;
    std::shared_ptr<DoorDeviceListView> mDeviceListView;
    // Set only while the sheet for adding a station is up.
    std::shared_ptr<platform::ui::AlertController> alertSheet;
    // Turns true when the list starts to slide in and false when it starts to slide out, not at
    // the end of the movement.
    bool m_listShown = false;
};

}  // namespace talvo::app
