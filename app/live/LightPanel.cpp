/*
 * Ties an on/off switch to the float buttons that come from the base panel. While the switch is
 * on, those buttons are shown, and their presses and releases pass through onClick_Button to the
 * panel's listener. A move by the user is reported as event 4096, while setSwitchFlag brings the
 * same views in line without calling the listener.
 */
#include "app/live/LightPanel.h"

#include <cstdio>

#include "app/core/QXPubfun.h"
#include "app/live/QXLivePreviewViewController.h"

namespace talvo::app {

namespace ui = platform::ui;

std::shared_ptr<LightPanel> LightPanel::create(ui::View& parent, QXLivePreviewViewController* control)
{
    auto panel = std::make_shared<LightPanel>();
    panel->init(parent, control, true);
    // Needs the float panel to exist, so it comes after the base init.
    panel->mFloatPannel->setEventListener(panel.get());
    panel->pushSwitch = std::make_shared<ui::Switch>(ui::Rect{120, 5, 100, 30});
    std::weak_ptr<ui::View> weak = panel->sharedView();
    panel->pushSwitch->addTarget(
        [weak](ui::Control&) {
            if (auto self = std::static_pointer_cast<LightPanel>(weak.lock())) self->pushSwithChange();
        },
        ui::kControlEventValueChanged);
    panel->offLabel = std::make_shared<ui::Label>(ui::Rect{20, 30, 80, 30});
    panel->offLabel->setTextAlignment(ui::TextAlignment::Right);
    panel->offLabel->setText(QXPubfun::DPLocalizedString("preview_flashlight_off"));
    panel->onLabel = std::make_shared<ui::Label>(ui::Rect{30, 30, 80, 30});
    panel->onLabel->setTextAlignment(ui::TextAlignment::Left);
    panel->onLabel->setText(QXPubfun::DPLocalizedString("preview_flashlight_on"));
    panel->addSubview(panel->pushSwitch);
    panel->addSubview(panel->offLabel);
    panel->addSubview(panel->onLabel);
    panel->setPortraitLayout();
    return panel;
}

void LightPanel::showLightFloat()
{
    if (mFloatPannel)
        mFloatPannel->showFloatPannel(52, "filllight_body_big_n", "filllight_body_big_h", "filllight_body_narrow_n",
                                      "filllight_body_narrow_h");
}

// Unlike pushSwithChange, this does not call the listener, so showing a known state sends nothing
// onward.
void LightPanel::setSwitchFlag(bool on)
{
    pushSwitch->setOn(on);
    if (on) showLightFloat();
    else if (mFloatPannel) mFloatPannel->hideFloatPannel();
}

void LightPanel::pushSwithChange()
{
    const bool on = pushSwitch->isOn();
    if (on) showLightFloat();
    else if (mFloatPannel) mFloatPannel->hideFloatPannel();
    if (auto* listener = mListener.get()) listener->onPanelEvent_Value(4096, on ? 1 : 0);
}

void LightPanel::onClick_Button(long code, bool top)
{
    auto* listener = mListener.get();
    if (!listener) {
        std::fprintf(stderr, "LightPanel listener is invalid\n");
        return;
    }
    // With the switch off, presses and releases alike stop here.
    if (!pushSwitch->isOn()) {
        std::fprintf(stderr, "[Waring] LightPanel switch is off\n");
        return;
    }
    // The code goes on unchanged: a press on the top button arrives as (52, 1), its release as
    // (64, 1).
    listener->onPanelEvent_Value(code, top ? 1 : 0);
}

void LightPanel::setPortraitLayout()
{
    BasePanel::setPortraitLayout();
    // Lets the layout run before create has made the controls. Testing the switch alone is enough
    // as long as no layout runs between making it and the labels.
    if (!pushSwitch) return;
    // These centres replace the positions given in create and keep the sizes; the labels sit 85 to
    // either side of the switch.
    pushSwitch->setCenter({160, 37.5});
    offLabel->setCenter({75, 37.5});
    onLabel->setCenter({245, 37.5});
}

void LightPanel::setLandscapeLayout()
{
    // Adds to the present position, so the result depends on where the panel stood before.
    setCenter({center().x, center().y + 76});
}

}  // namespace talvo::app
