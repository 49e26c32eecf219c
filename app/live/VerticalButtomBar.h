// The portrait tool strip under the control row: twelve buttons in a
// horizontally scrolling strip (snapshot, record, fast playback, talk,
// door lock, PTZ, fisheye, stream, alarm outputs, audio, flash light,
// colour) with a marker under the button whose panel or mode is on.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"

namespace talvo::app {

class QXLivePreviewManager;
class QXLivePreviewViewController;

class VerticalButtomBar : public platform::ui::View, public platform::ui::ScrollViewDelegate {
public:
    static std::shared_ptr<VerticalButtomBar> create(platform::ui::View& parent, QXLivePreviewViewController* control);
    ~VerticalButtomBar() override;

    // Lays out the background to the bar's bounds.
    void viewDidLayoutSubviews();
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to);
    void scrollViewDidScroll(platform::ui::ScrollView& scroll) override;

    void notifyPTZEvent(bool on);
    void notifyEncodeEvent(bool on);
    void notifyColorEvent(bool on);
    void notifyFlashEvent(bool on);
    void notifyFisheyeEvent(bool on);
    void hideOtherPanel(platform::ui::Button* keep);
    void hideAllPanel();
    void notifyLockEvent(bool on);
    void onAudioStateChange(bool on);
    void onTalkStateChange(bool on);
    // The record button shows a stop while the selected window records.
    void updateRecordState();
    void onFastPlaybackStateChange(int winIndex) { nFastPlaybackIndex = winIndex; }
    void notifyFastPlaybackEvent(int selectedIndex);
    void enableFastPlaybackMode();
    void disableFastPlaybackMode();
    void setFastplaybackState(bool selectedIsFast);
    bool isPannelOpen() const { return mOpen; }
    void setPortraitLayout() {}
    void setLandscapeLayout() { hidePanel(); }
    void setLiveManager(QXLivePreviewManager*) {}
    void showPanel() {}
    void hidePanel() {}
    void onClickWindow(const std::string&) {}
    // 0 hides the marker, any other x shows it centred at (x, 41).
    void setSelectButtomBar(int x);

    void UIShowPTZPanel();
    void UIHidePTZPanel();
    void UIShowFisheyePanel();
    void UIHideFisheyePanel();
    void UIShowEncodePanel();
    void UIHideEncodePanel();
    void UIShowColorPanel();
    void UIHideColorPanel();
    void UIShowLightPanel();
    void UIHideLightPanel();
    void UIShowFastPlayback();
    void UIHideFastPlayback();

    std::shared_ptr<platform::ui::ScrollView> bottomScroll;
    std::shared_ptr<platform::ui::ImageView> bg, rightIc, m_pSelectedBg;
    std::shared_ptr<platform::ui::Button> btnTakePic, btnRecordAV, btnFastPlayback, btnTalk_, lockbtn, btnCloud,
        btnFisheye, btnStream_, btnRelayout_, btnSound_, btnLight, btnColor;
    int nFastPlaybackIndex = -1;

private:
    void init(platform::ui::View& parent, QXLivePreviewViewController* control);
    std::shared_ptr<platform::ui::Button> setButtonInRect(platform::ui::Rect rect, const std::string& normal,
                                                          const std::string& highlighted,
                                                          void (VerticalButtomBar::*action)(),
                                                          platform::ui::View& parent);
    void reSetButtonSize(platform::ui::Button& button);
    void markButton(const platform::ui::Button& button);
    void setNormalImage(platform::ui::Button& button, const std::string& name);

    void clickTakePic();
    void clickRecord();
    void clickFastPlayback();
    void clickLock();
    void clickCloud();
    void clickFisheye();
    void clickStream();
    void clickRelayout();
    void clickSound();
    void clickLight();
    void clickColor();

    platform::ui::WeakRef<platform::ui::View> mParent;
    platform::ui::WeakRef<QXLivePreviewViewController> mParentControl;
    QXLivePreviewManager* mLiveManager = nullptr;
    bool mOpen = false;
};

}  // namespace talvo::app
