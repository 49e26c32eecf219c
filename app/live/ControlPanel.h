// The portrait row above the tool strip: the 4, 9 and 16 split buttons,
// the close-all / restore-last-view button and the favourites button.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace talvo::app {

class QXLivePreviewManager;
class QXLivePreviewViewController;

class ControlPanel : public platform::ui::View {
public:
    static std::shared_ptr<ControlPanel> create(platform::ui::View& parent, QXLivePreviewViewController* control);

    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to);
    // Flips the button and tells the screen: true asks to close all windows
    // and keep the view, false to restore the last view.
    void onClickLastMemoryButton();
    void notifyCloseAllState(bool closeAll);
    void updateCloseAllButton();
    bool isPannelOpen() const { return mOpen; }
    bool closeAllState() const { return mCloseAll; }
    void setPortraitLayout() {}
    void setLandscapeLayout() {}

    std::shared_ptr<platform::ui::Button> btnFourSplit, btnNineSplit, btnSixteenSplit, btnCloseOpen_, btnCollection;

private:
    void init(platform::ui::View& parent, QXLivePreviewViewController* control);
    std::shared_ptr<platform::ui::Button> setButtonInRect(platform::ui::Rect rect, const std::string& normal,
                                                          const std::string& highlighted,
                                                          void (ControlPanel::*action)(), platform::ui::View& parent);
    void clickFour();
    void clickNine();
    void clickSixteen();
    void clickCollection();

    platform::ui::WeakRef<platform::ui::View> mParent;
    platform::ui::WeakRef<QXLivePreviewViewController> mParentControl;
    QXLivePreviewManager* mLiveManager = nullptr;
    bool mOpen = false;
    bool mCloseAll = false;
};

}  // namespace talvo::app
