/*
 * Shows two stacked buttons that report both press and release, so a listener can act for as long
 * as a finger stays down. showFloatPannel stores the caller's code, and each press sends it along
 * with a top or bottom flag; a release sends a fixed code instead. The view adds itself to its
 * parent hidden, and works out its place from the screen size on each layout.
 */
#include "app/live/FloatOperatePannel.h"

#include <cmath>
#include <cstdio>

#include "app/live/BasePanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

void setButtonImages(ui::Button& button, const std::string& normal, const std::string& highlighted)
{
    button.setImage(ui::Image::imageNamed(normal + ".png"), ui::kControlStateNormal);
    button.setImage(ui::Image::imageNamed(highlighted + ".png"), ui::kControlStateHighlighted);
}

std::shared_ptr<FloatOperatePannel> FloatOperatePannel::create(ui::View& parent, QXLivePreviewViewController* control)
{
    auto pannel = std::make_shared<FloatOperatePannel>();
    pannel->init(parent, control);
    return pannel;
}

void FloatOperatePannel::init(ui::View& parent, QXLivePreviewViewController* control)
{
    mParent = &parent;
    setHidden(true);
    setBackgroundColor(ui::Color::blackColor());
    setFrame({0, 0, 56, 83});
    // Two buttons of 41 with a gap of 1 fill the height of 83. The tags matter, since the touch
    // handlers compare them with 1 to tell top from bottom.
    mButtonTop = std::make_shared<ui::Button>(ui::Rect{0, 0, 56, 41});
    mButtonTop->setTag(1);
    mButtonDown = std::make_shared<ui::Button>(ui::Rect{0, 42, 56, 41});
    mButtonDown->setTag(0);
    initButton(*mButtonTop, "", "");
    initButton(*mButtonDown, "", "");
    addSubview(mButtonTop);
    addSubview(mButtonDown);
    parent.addSubview(sharedView());
    // Without a controller to ask, the portrait place is used.
    willRotateToInterfaceOrientation(control ? control->interfaceOrientation() : ui::InterfaceOrientation::Portrait);
}

void FloatOperatePannel::initButton(ui::Button& button, const std::string& normal, const std::string& highlighted)
{
    setButtonImages(button, normal, highlighted);
    // Weak, because this view owns the buttons that hold these actions.
    std::weak_ptr<ui::View> weak = sharedView();
    button.addTarget(
        [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<FloatOperatePannel>(weak.lock()))
                self->buttonOnTouchDown(static_cast<ui::Button&>(sender));
        },
        ui::kControlEventTouchDown);
    // Both kinds of release are caught, so a finger that slid off the button before lifting still
    // ends the press.
    button.addTarget(
        [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<FloatOperatePannel>(weak.lock()))
                self->buttonOnTouchCancel(static_cast<ui::Button&>(sender));
        },
        ui::kControlEventTouchUpInside | ui::kControlEventTouchUpOutside);
}

void FloatOperatePannel::showFloatPannel(long code, const std::string& topNormal, const std::string& topHighlight,
                                         const std::string& downNormal, const std::string& downHighlight)
{
    // Read again at each press, so a later call with another code changes what the same buttons
    // report.
    mType = code;
    setHidden(false);
    setButtonImage(topNormal, topHighlight, downNormal, downHighlight);
    if (mParent) mParent->bringSubviewToFront(this);
}

void FloatOperatePannel::hideFloatPannel()
{
    setHidden(true);
    // From here getType() returns -1, which tells callers that no code is in use.
    mType = -1;
}

void FloatOperatePannel::setButtonImage(const std::string& topNormal, const std::string& topHighlight,
                                        const std::string& downNormal, const std::string& downHighlight)
{
    setButtonImages(*mButtonTop, topNormal, topHighlight);
    setButtonImages(*mButtonDown, downNormal, downHighlight);
}

void FloatOperatePannel::buttonOnTouchDown(ui::Button& button)
{
    // With code 52 set, pressing the top button sends (52, true) and letting it go sends (64,
    // true).
    if (auto* listener = mListener.get()) listener->onClick_Button(mType, button.tag() == 1);
    else std::fprintf(stderr, "FloatOperatePannel listener is invalid\n");
}

void FloatOperatePannel::buttonOnTouchCancel(ui::Button& button)
{
    if (auto* listener = mListener.get()) listener->onClick_Button(64, button.tag() == 1);
    else std::fprintf(stderr, "FloatOperatePannel listener is invalid\n");
}

void FloatOperatePannel::setPortraitLayout()
{
    const ui::Rect screen = ui::Screen::bounds();
    // Taking the longer and shorter side gives the same numbers whether or not the bounds turn
    // with the device.
    const double L = std::max(screen.size.width, screen.size.height);
    const double S = std::min(screen.size.width, screen.size.height);
    // On longer screens, half of the height left over after 481 (64 + 46 + 76 + 295) is added to
    // 185. For 568 that is 87 * 0.5 + 185 = 228.5, cut to 228.
    const double y = L <= 480 ? 185 : std::trunc((L - 64 - 46 - 76 - 295) * 0.5 + 185);
    // With a width of 56, starting at S - 65 leaves 9 free at the right edge.
    setFrame({S - 65, y, 56, 83});
    if (mParent) mParent->bringSubviewToFront(this);
}

void FloatOperatePannel::setLandscapeLayout()
{
    const ui::Rect screen = ui::Screen::bounds();
    const double L = std::max(screen.size.width, screen.size.height);
    setFrame({L - 65, 185, 56, 83});
    if (mParent) mParent->bringSubviewToFront(this);
}

void FloatOperatePannel::willRotateToInterfaceOrientation(ui::InterfaceOrientation to)
{
    if (isPortraitOrientation(to)) setPortraitLayout();
    else setLandscapeLayout();
}

}  // namespace talvo::app
