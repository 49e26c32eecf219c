// The pair of press-and-hold buttons some slide-in panels float at the
// right edge of the screen: the top one (tag 1) and the bottom one (tag 0)
// report a press with the code of the panel button that opened them and a
// release with code 64.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/Control.h"
#include "platform/ui/Window.h"

namespace talvo::app {

class QXLivePreviewViewController;

class FloatOperatePannelListener {
public:
    virtual ~FloatOperatePannelListener() = default;
    virtual void onClick_Button(long code, bool top) = 0;
};

class FloatOperatePannel : public platform::ui::View {
public:
    // Hidden, with both buttons, added to the parent and laid out for the
    // screen's orientation.
    static std::shared_ptr<FloatOperatePannel> create(platform::ui::View& parent, QXLivePreviewViewController* control);

    void setEventListener(FloatOperatePannelListener* listener) { mListener = listener; }
    void showFloatPannel(long code, const std::string& topNormal, const std::string& topHighlight,
                         const std::string& downNormal, const std::string& downHighlight);
    void hideFloatPannel();
    bool isVisiable() const { return !isHidden(); }
    long getType() const { return mType; }
    platform::ui::Button* getTopButton() const { return mButtonTop.get(); }
    platform::ui::Button* getDownButton() const { return mButtonDown.get(); }

    void setButtonImage(const std::string& topNormal, const std::string& topHighlight, const std::string& downNormal,
                        const std::string& downHighlight);
    void buttonOnTouchDown(platform::ui::Button& button);
    void buttonOnTouchCancel(platform::ui::Button& button);
    void setPortraitLayout();
    void setLandscapeLayout();
    void willRotateToInterfaceOrientation(platform::ui::InterfaceOrientation to);

private:
    void init(platform::ui::View& parent, QXLivePreviewViewController* control);
    void initButton(platform::ui::Button& button, const std::string& normal, const std::string& highlighted);

    platform::ui::WeakRef<platform::ui::View> mParent;
    std::shared_ptr<platform::ui::Button> mButtonTop, mButtonDown;
    long mType = 0;
    platform::ui::WeakRef<FloatOperatePannelListener> mListener;
};

// The two images of a button by name, ".png" appended: normal and
// highlighted.
void setButtonImages(platform::ui::Button& button, const std::string& normal, const std::string& highlighted);

}  // namespace talvo::app
