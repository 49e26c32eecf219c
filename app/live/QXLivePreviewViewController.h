// The live page of the camera mode: the video grid with its manager, the
// page indicator, the navigation-bar buttons, the control row and both tool
// strips, the slide-in panels and the full-screen mask that hosts one
// pop-up panel; laid out for portrait and landscape and turning with the
// device while the side drawer is closed. Every command the bars and
// panels send is one operation here; the ones whose work belongs to the
// commands and pop-up pages of the live preview are virtual and do nothing
// yet.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/live/BasePanel.h"
#include "app/live/QXChooseViewController.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/shell/MMViewController.h"
#include "platform/ui/Control.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class ColorPanel;
class ControlPanel;
class EncodePanel;
class HorizontalButtomBar;
class LightPanel;
class PTZPanel;
class QXAlarmoutConfigViewController;
class QXChooseViewPannel;
class QXLiveStreamConfigViewController;
class QXPageControl;
class VerticalButtomBar;

class QXLivePreviewViewController : public MMViewController,
                                    public liveManagerCallback,
                                    public PanelEventListener,
                                    public ChooseViewControllerDelegate {
public:
    QXLivePreviewViewController();
    ~QXLivePreviewViewController() override;
    std::string className() const override { return "QXLivePreviewViewController"; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to, double duration) override;
    bool shouldAutorotate() const override;
    unsigned supportedInterfaceOrientations() const override { return 26; }
    int preferredStatusBarStyle() const override { return platform::ui::kStatusBarStyleLightContent; }
    bool prefersStatusBarHidden() const override { return true; }

    // --- what the bars and panels read --------------------------------------
    QXLivePreviewManager* getLivemanager() const { return liveManager.get(); }
    bool bSingleWin() const { return m_bSingleWin; }
    void setBSingleWin(bool on) { m_bSingleWin = on; }
    const std::shared_ptr<PTZPanel>& ptzPanel() const { return m_ptzPanel; }
    void setPtzPanel(std::shared_ptr<PTZPanel> panel) { m_ptzPanel = std::move(panel); }
    const std::shared_ptr<LightPanel>& lightPanel() const { return m_lightPanel; }
    void setLightPanel(std::shared_ptr<LightPanel> panel) { m_lightPanel = std::move(panel); }
    const std::shared_ptr<ColorPanel>& colorPanel() const { return m_colorPanel; }
    void setColorPanel(std::shared_ptr<ColorPanel> panel) { m_colorPanel = std::move(panel); }
    const std::shared_ptr<EncodePanel>& encodePanel() const { return m_encodePanel; }
    void setEncodePanel(std::shared_ptr<EncodePanel> panel) { m_encodePanel = std::move(panel); }

    // --- pop-up panel host --------------------------------------------------------
    // Shows the panel in the full-screen mask, closing the one shown; a
    // panel tagged 1002 slides in from the left, any other from below.
    void showPanelView(std::shared_ptr<platform::ui::View> panel);
    void hidePanelView();

    // --- leaving and opening ---------------------------------------------------------
    // Leaves the live module: every window closes, the close-all button
    // offers the remembered view again.
    void exit();
    void clickCloseAll();
    // Pops back to this page, then opens the device's channels 0.1 s later.
    void previewWithDevice(const std::shared_ptr<QXDevice>& device);
    void preparePreviewDevice(const std::shared_ptr<QXDevice>& device);

    // --- channel choice ------------------------------------------------------------
    // One channel picked: back to this page and the pop-up panel closed; a
    // channel already in a window only gets the tip, another opens in the
    // selected window 0.1 s later.
    void didSelectChannel(const std::shared_ptr<QXChannel>& channel);
    // Several channels: any talk stopped, back to this page, then channel k
    // opens in window k 0.1 s later.
    void didSelectChannels(const std::vector<std::shared_ptr<QXChannel>>& channels);
    // The chooser's results.
    void didSelectChannel_channel_beginTime_endTime(QXChooseViewController& chooser,
                                                    const std::shared_ptr<QXChannel>& channel,
                                                    std::shared_ptr<Talvo::Mobile::TimeInfo> begin,
                                                    std::shared_ptr<Talvo::Mobile::TimeInfo> end) override;
    void didSelectChannels_Channel_Starttime_Endtime(QXChooseViewController& chooser,
                                                     const std::vector<std::shared_ptr<QXChannel>>& channels,
                                                     std::shared_ptr<Talvo::Mobile::TimeInfo> start,
                                                     std::shared_ptr<Talvo::Mobile::TimeInfo> end) override;
    // The chooser panel of an empty window's open button in landscape.
    const std::shared_ptr<QXChooseViewPannel>& chooseViewPannel() const { return m_chooseViewPannel; }
    // Whether the channel object is in some window.
    bool channelIsOpened(const std::shared_ptr<QXChannel>& channel);
    // The live video of the last push alarm's channel.
    void startPushLivePreviewPlay();
    // The text rule of the page's text fields: a change of `current` by
    // `replacement` is allowed when the replacement is empty or "\n", else
    // when the two together hold at most 60 bytes and the replacement no
    // refused name character.
    static bool shouldChangeCharacters(std::string_view current, std::string_view replacement);

    // --- manager callbacks -----------------------------------------------------------
    void onCameraBinded() override;
    void onOpenDoorButtonState(bool on) override;
    void splitModeChanged(int /*split*/) override {}
    void clickCross(int winIndex) override;
    // Tool-bar states; called on another thread they hop to the main one.
    void onAudioStateChange(bool on) override;
    void onTalkStateChange(bool on) override;
    void onRecordStateChange() override;
    void onFastPlaybackStateChange(int winIndex) override;

    // --- commands of the bars and panels (filled by the later parts) ---------------
    virtual void onClickFoursplitButton();
    virtual void onClickNinesplitButton();
    virtual void onClickSixteenSplitButton();
    virtual void onClickLastMemoryButton(bool closeAll);
    // The favourites panel with the selected window's channel (none for an
    // empty window).
    virtual void onShowFavoritePanel();
    // The alarm-output panel of the selected window's device, when it plays.
    virtual void onShowAlarmPanel();
    virtual bool onClickSnapshotButton();
    virtual bool onClickRecordVideoButton();
    virtual bool onClickTalkerButton();
    virtual void onClickTalkDown(platform::ui::Button* button);
    virtual void onClickTalkUp(platform::ui::Button* button);
    virtual void onClickAudioButton();
    virtual void openClock();
    virtual void fastPlayback();
    virtual bool onClickPTZButton();
    virtual void onClickFisheyeButton(bool on);
    virtual bool onClickEncodeButton();
    virtual void onClickColorButton();
    virtual void onClickFlashButton();
    virtual void switchStreamType(int type);
    // The stream settings of the selected window's channel (extra: the
    // extra stream); refused for the built-in demo device.
    virtual void editStreamConfig(bool extra);
    // The chooser page for several channels.
    virtual void onClickPlayListButton();
    virtual void hidePanel();
    virtual void hideOtherPanel(BasePanel* keep);
    virtual void closeFisheye();
    // "talkStateChangeNotification" (any thread): the whole reaction runs
    // on the main queue.
    virtual void onTalkStateChangeNotification(bool on);
    // The talk list, presented modally in a navigation controller of its own.
    virtual void ShowTalkManager(platform::ui::Button* button);
    void onPanelEvent_Value(long event, int value) override;

    // --- colour and light (QXLivePreviewViewControllerDevice.cpp) ------------------
    void onColorPanel(int result) override;
    void onLightPannel_Result(int kind, int result) override;
    // Worker thread: the flash capability of the target's device, then its
    // light read; the light panel opens from the read's report.
    static void checkCameraFlashCapExe(std::weak_ptr<platform::ui::Responder> page,
                                       std::weak_ptr<QXLivePreviewManager> manager,
                                       const QXLivePreviewManager::DeviceTarget& target);
    static bool isCurrentCameraSupportFlash(const QXLivePreviewManager::DeviceTarget& target);
    // Panel events 52 to 57 and 4096; false for any other.
    bool onDevicePanelEvent(long event, int value);

    // --- stream settings (QXLivePreviewViewControllerStream.cpp) -------------------
    // What the worker needs, taken on the main thread: the device, the
    // channel object and the settings page made there.
    struct StreamConfigSnapshot {
        std::shared_ptr<QXDevice> device;
        std::shared_ptr<QXLiveStreamConfigViewController> page;
    };
    // Worker thread: the login, then the page's read; the page goes back to
    // the main thread, shown there in portrait only.
    static void getStreamConfig(std::weak_ptr<platform::ui::Responder> page, StreamConfigSnapshot snapshot);
    void showStreamConfig(const std::shared_ptr<QXLiveStreamConfigViewController>& config);
    const std::shared_ptr<platform::ui::NavigationController>& streamConfigNavigation() const
    {
        return encodeConfigNavCtrl;
    }

    // --- alarm outputs (QXLivePreviewViewControllerAlarm.cpp) --------------------
    // Worker thread: the login, then the alarm-output page prepared for the
    // device; shown in the panel on the main queue, or the error text tipped.
    static void getAlarmoutConfigExe(std::weak_ptr<platform::ui::Responder> page,
                                     std::shared_ptr<QXAlarmoutConfigViewController> alarmPage,
                                     std::shared_ptr<QXDevice> device);
    const std::shared_ptr<QXAlarmoutConfigViewController>& alarmOutViewController() const
    {
        return alarmOutViewController_;
    }

    // --- PTZ, stream and fisheye (QXLivePreviewViewControllerPanels.cpp) ---------
    bool showPTZPanel();
    void hidePTZPanel();
    bool showEncodePanel();
    void hideEncodePanel();
    void openFisheye();
    void onPageChanged() override;
    void onSingleWindowDeleted() override;
    void onDeviceDisconnect_WinIndex(const std::string& uuid, int winIndex) override;

    // --- parts, for the bars and tests ---------------------------------------------------
    Talvo::Mobile::PlayWindow* playWindow() const { return m_playWindow.get(); }
    const std::shared_ptr<ControlPanel>& controlPanel() const { return mControlPanel; }
    const std::shared_ptr<VerticalButtomBar>& verticalBar() const { return mVerticalButtomBar; }
    const std::shared_ptr<HorizontalButtomBar>& horizontalBar() const { return mHorizButtomBar; }
    const std::shared_ptr<BasePanel>& fisheye() const { return fisheyePanel; }
    const std::shared_ptr<platform::ui::Control>& panelMaskView() const { return panelMaskView_; }
    const std::shared_ptr<platform::ui::Button>& playListButton() const { return btnplaylist; }
    bool addGroupAlertViewShown() const { return bAddGruopAlertViewShow_; }

protected:
    void createPager();
    void createPlayWindow();
    void createNavigationBar();
    void createBarsAndPanels();
    // The frame of a panel in the mask (tag 1002: a side panel).
    platform::ui::Rect panelFrameInMask(const platform::ui::View& panel) const;

    std::shared_ptr<QXLivePreviewManager> liveManager;
    std::shared_ptr<ControlPanel> mControlPanel;
    std::shared_ptr<VerticalButtomBar> mVerticalButtomBar;
    std::shared_ptr<HorizontalButtomBar> mHorizButtomBar;
    std::shared_ptr<PTZPanel> m_ptzPanel;
    std::shared_ptr<LightPanel> m_lightPanel;
    std::shared_ptr<ColorPanel> m_colorPanel;
    std::shared_ptr<EncodePanel> m_encodePanel;
    std::shared_ptr<BasePanel> fisheyePanel;
    std::shared_ptr<platform::ui::View> playWindowBackground;
    std::shared_ptr<platform::ui::Control> panelMaskView_;
    std::shared_ptr<platform::ui::Button> btnplaylist;
    std::shared_ptr<Talvo::Mobile::PlayWindow> m_playWindow;
    std::shared_ptr<QXPageControl> m_pager;
    std::shared_ptr<platform::ui::Label> m_lblPager;
    std::shared_ptr<platform::ui::ImageView> m_rubbishView;
    std::shared_ptr<QXChooseViewPannel> m_chooseViewPannel;
    std::shared_ptr<platform::ui::NavigationController> encodeConfigNavCtrl;
    std::shared_ptr<QXAlarmoutConfigViewController> alarmOutViewController_;
    int eptzIndex = 0, audioIndex = 1, recordIndex = 2;
    bool m_bSingleWin = false;
    bool bAddGruopAlertViewShow_ = false;
    // Left with windows open (another menu screen, an alarm): coming back
    // reopens the remembered view.
    bool m_reopenOnReturn = false;
    void reopenAfterReturn();
};

}  // namespace talvo::app
