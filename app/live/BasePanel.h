// The base of the slide-in panels: a white strip that slides up from behind
// the portrait tool strip for one video window, optionally with a float
// panel of press-and-hold buttons, and closes when the selected window
// changes. Panels send their events to a PanelEventListener (the live page).
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "app/live/FloatOperatePannel.h"
#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace talvo::app {

class QXLivePreviewViewController;

class PanelEventListener {
public:
    virtual ~PanelEventListener() = default;
    virtual void onPanelEvent_Value(long event, int value) = 0;
};

class BasePanel : public platform::ui::View {
public:
    // A bare panel: only its open flag and window index are used.
    static std::shared_ptr<BasePanel> create() { return std::make_shared<BasePanel>(); }

    void setEventListener(PanelEventListener* listener) { mListener = listener; }
    PanelEventListener* eventListener() const { return mListener.get(); }
    // Slides in (0.4 s) for the window; nothing when already open.
    void showPanel(int winIndex);
    // Slides out (0.4 s); the float panel hides at once.
    void hidePanel();
    bool isPannelOpen() const { return mOpen; }
    void setPannelOpen(bool open) { mOpen = open; }
    int winIndex() const { return _winIndex; }
    void setWinIndex(int index) { _winIndex = index; }
    FloatOperatePannel* floatPannel() const { return mFloatPannel.get(); }

    virtual void initButton(platform::ui::Button& button, const std::string& normal, const std::string& highlighted);
    void doShowOrHideFloatPannel(long code, const std::string& topNormal, const std::string& topHighlight,
                                 const std::string& downNormal, const std::string& downHighlight);
    virtual void setPortraitLayout();
    virtual void setLandscapeLayout();
    virtual void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to);
    virtual void onSelectWinIndexChange();

protected:
    // Stores the references, adds the panel to the parent (closed: alpha
    // 0), makes the float panel when asked and follows the selected window.
    void init(platform::ui::View& parent, QXLivePreviewViewController* control, bool havePanel);

    platform::ui::WeakRef<platform::ui::View> mParent;
    platform::ui::WeakRef<QXLivePreviewViewController> mParentControl;
    bool mOpen = false;
    int _winIndex = -1;
    std::shared_ptr<FloatOperatePannel> mFloatPannel;
    platform::ui::WeakRef<PanelEventListener> mListener;
};

// Interface orientation of the page as the panels and bars see it.
bool isPortraitOrientation(platform::ui::InterfaceOrientation o);

}  // namespace talvo::app
