// The landscape tool strip over the bottom of the video: it slides in when
// a window is tapped, slides away on a second tap of the same window and
// leaves by itself 4 s after it came or after the last button release.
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

class HorizontalButtomBar : public platform::ui::View, public platform::ui::ScrollViewDelegate {
public:
    static std::shared_ptr<HorizontalButtomBar> create(platform::ui::View& parent,
                                                       QXLivePreviewViewController* control);
    ~HorizontalButtomBar() override;

    void viewDidLayoutSubviews();
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to);
    void scrollViewDidScroll(platform::ui::ScrollView& scroll) override;
    void setPortraitLayout() { hidePanel(); }
    void setLandscapeLayout();

    void showPanel();
    void hidePanel();
    void postToAutoHide();
    void cannelAutoHide();
    void onTouchDown() { cannelAutoHide(); }
    void onTouchUp() { postToAutoHide(); }
    // A window tap ("Panel_ClickCell", the index as decimal text).
    void onClickWindow(const std::string& winIndex);
    void onClickSpliteButton();
    void setSpliteModeBtnImage();

    void notifyPTZEvent(bool on);
    void setPTZBtnImage(bool on);
    void notifyFisheyeEvent(bool on);
    void notifyTalkStateChange(bool on);
    // The record button shows a stop while the selected window records.
    void updateRecordState();
    void notifyAudioStateChange(bool on);
    void onFastPlaybackStateChange(int winIndex) { nFastPlaybackIndex = winIndex; }
    void notifyFastPlaybackEvent(int selectedIndex);
    void enableFastPlaybackMode() { setFastplaybackState(true); }
    void disableFastPlaybackMode() { setFastplaybackState(false); }
    void setFastplaybackState(bool selectedIsFast);
    void setLiveManager(QXLivePreviewManager* manager) { mLiveManager = manager; }
    bool isPannelOpen() const { return mOpen; }
    void setSelectButtomBar(int x);

    std::shared_ptr<platform::ui::ImageView> horizontalbgImgView, rightIc, m_pSelectedBg;
    std::shared_ptr<platform::ui::ScrollView> bottomScroll;
    std::shared_ptr<platform::ui::Button> btnSwitchMode, btnTakePic, btnRecordAV, btnCollection, btnTalk, btnCloud,
        btnFisheye, btnAlarm, btnVoice;
    int nFastPlaybackIndex = -1;
    int nSelectIndex = -1;

private:
    void init(platform::ui::View& parent, QXLivePreviewViewController* control);
    std::shared_ptr<platform::ui::Button> setButton(const std::string& normal, const std::string& highlighted,
                                                    void (HorizontalButtomBar::*action)());
    void markButton(const platform::ui::Button& button);

    void clickTakePic();
    void clickRecord();
    void clickCollection();
    void clickTalk();
    void clickCloud();
    void clickFisheye();
    void clickAlarm();
    void clickVoice();

    platform::ui::WeakRef<platform::ui::View> mParent;
    platform::ui::WeakRef<QXLivePreviewViewController> mParentControl;
    QXLivePreviewManager* mLiveManager = nullptr;
    bool mOpen = true;
};

}  // namespace talvo::app
