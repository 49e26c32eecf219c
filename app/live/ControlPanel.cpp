/*
 * Lays out a fixed row of five buttons and forwards each tap to the live page, which does the
 * actual work. The only state kept in step with the page is mCloseAll: a tap flips it and tells
 * the page, while notifyCloseAllState() lets the page set it without being called back. Rotation
 * only shows or hides the row. init() must have made the buttons before the close-all state is
 * changed, as updateCloseAllButton() uses its button unchecked.
 */
#include "app/live/ControlPanel.h"

#include "app/core/QXConfigration.h"
#include "app/live/BasePanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

std::shared_ptr<ControlPanel> ControlPanel::create(ui::View& parent, QXLivePreviewViewController* control)
{
    auto panel = std::make_shared<ControlPanel>();
    panel->init(parent, control);
    return panel;
}

void ControlPanel::init(ui::View& parent, QXLivePreviewViewController* control)
{
    mParent = &parent;
    mParentControl = control;
    mLiveManager = control ? control->getLivemanager() : nullptr;
    // A remembered view that is not empty starts the button in its restore state, so the first tap
    // flips the flag to false and asks the page to bring that view back.
    mCloseAll = !QXConfigration::shareInstance().pMemoryFavors_.empty();
    const double W = parent.bounds().size.width, H = parent.bounds().size.height;
    setFrame({0, H - 46 - 76, W, 76});
    setBackgroundColor(ui::Color::whiteColor());
    parent.addSubview(sharedView());

    using C = ControlPanel;
    // The buttons are 39 wide at a step of 57. The last one ends at 254.5 + 39 = 293.5, which
    // leaves 26.5 on both sides of a row 320 wide; the positions do not adapt to other widths.
    btnFourSplit = setButtonInRect({26.5, 18, 39, 39}, "livepreview_softkey_foursplit_n",
                                   "livepreview_softkey_foursplit_h", &C::clickFour, *this);
    btnNineSplit = setButtonInRect({83.5, 18, 39, 39}, "livepreview_softkey_ninesplit_n",
                                   "livepreview_softkey_ninesplit_h", &C::clickNine, *this);
    btnSixteenSplit = setButtonInRect({140.5, 18, 39, 39}, "livepreview_softkey_sixteensplit_n",
                                      "livepreview_softkey_sixteensplit_h", &C::clickSixteen, *this);
    const char* memory = mCloseAll ? "livepreview_softkey_memoryopen" : "livepreview_softkey_closeall";
    btnCloseOpen_ = setButtonInRect({197.5, 18, 39, 39}, std::string(memory) + "_n", std::string(memory) + "_h",
                                    &C::onClickLastMemoryButton, *this);
    btnCollection = setButtonInRect({254.5, 18, 39, 39}, "livepreview_softkey_favorite_n",
                                    "livepreview_softkey_favorite_h", &C::clickCollection, *this);
    // Sets mOpen and the visibility from the page's present orientation, so a panel made in
    // landscape starts hidden; without a page, portrait is assumed.
    willRotateToInterfaceOrientation(control ? control->interfaceOrientation() : ui::InterfaceOrientation::Portrait);
}

std::shared_ptr<ui::Button> ControlPanel::setButtonInRect(ui::Rect rect, const std::string& normal,
                                                          const std::string& highlighted,
                                                          void (ControlPanel::*action)(), ui::View& parent)
{
    auto button = std::make_shared<ui::Button>(rect);
    button->setImage(ui::Image::imageNamed(normal + ".png"), ui::kControlStateNormal);
    button->setImage(ui::Image::imageNamed(highlighted + ".png"), ui::kControlStateHighlighted);
    // The handler is stored in a button this panel owns, so it holds the panel weakly to avoid an
    // ownership cycle.
    std::weak_ptr<ui::View> weak = sharedView();
    button->addTarget(
        [weak, action](ui::Control&) {
            if (auto self = std::static_pointer_cast<ControlPanel>(weak.lock())) ((*self).*action)();
        },
        ui::kControlEventTouchUpInside);
    parent.addSubview(button);
    auto* screen = mParentControl.get();
    // Read once, when the button is made: in single-window mode it starts disabled, and without a
    // page it stays enabled.
    button->setEnabled(!(screen && screen->bSingleWin()));
    return button;
}

void ControlPanel::willRotateToInterfaceOrientation(ui::InterfaceOrientation to)
{
    mOpen = isPortraitOrientation(to);
    setHidden(!mOpen);
}

void ControlPanel::onClickLastMemoryButton()
{
    // The flip comes before the call, so the page receives the new state and the button already
    // shows it if the page calls notifyCloseAllState() in turn.
    mCloseAll = !mCloseAll;
    updateCloseAllButton();
    if (auto* s = mParentControl.get()) s->onClickLastMemoryButton(mCloseAll);
}

void ControlPanel::notifyCloseAllState(bool closeAll)
{
    mCloseAll = closeAll;
    updateCloseAllButton();
}

void ControlPanel::updateCloseAllButton()
{
    // The image names the next action, not the flag: with mCloseAll true the windows were closed,
    // so the restore picture is shown.
    const std::string base = mCloseAll ? "livepreview_softkey_memoryopen" : "livepreview_softkey_closeall";
    btnCloseOpen_->setImage(ui::Image::imageNamed(base + "_n.png"), ui::kControlStateNormal);
    auto pressed = ui::Image::imageNamed(base + "_h.png");
    btnCloseOpen_->setImage(pressed, ui::kControlStateHighlighted);
    btnCloseOpen_->setImage(pressed, ui::kControlStateSelected);
}

void ControlPanel::clickFour()
{
    // The page is held weakly, so a tap after it has gone does nothing; the three handlers below
    // work the same way.
    if (auto* s = mParentControl.get()) s->onClickFoursplitButton();
}
void ControlPanel::clickNine()
{
    if (auto* s = mParentControl.get()) s->onClickNinesplitButton();
}
void ControlPanel::clickSixteen()
{
    if (auto* s = mParentControl.get()) s->onClickSixteenSplitButton();
}
void ControlPanel::clickCollection()
{
    if (auto* s = mParentControl.get()) s->onShowFavoritePanel();
}

}  // namespace talvo::app
