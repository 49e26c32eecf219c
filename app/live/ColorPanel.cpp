/*
 * Builds a strip of five buttons and turns their taps into panel events. A tap on one of the first
 * four toggles the float panel under the button's tag as its code; the float panel reports its
 * presses to onClick_Button(), which passes them on to the event listener. The fifth button skips
 * that detour and sends its event directly. create() has to run init() first, because the float
 * panel it wires up is made there.
 */
#include "app/live/ColorPanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/live/QXLivePreviewViewController.h"

namespace talvo::app {

namespace ui = platform::ui;

namespace {

// Base names of the colour buttons in tag order (53 to 57) and of the float
// images each opener shows.
const char* const kColorButtonImages[] = {"contrast_body_brightness", "contrast_body_contrast", "contrast_body_chroma",
                                          "contrast_body_saturation", "contrast_body_default"};
// One entry fewer than the button images, since the default button opens no float panel;
// buttonClick() checks the tag range before indexing here.
const char* const kColorFloatImages[] = {"contrast_body_brightness", "contrast_body_contrast", "contrast_body_chroma",
                                         "contrast_body_saturation"};

}  // namespace

std::shared_ptr<ColorPanel> ColorPanel::create(ui::View& parent, QXLivePreviewViewController* control)
{
    auto panel = std::make_shared<ColorPanel>();
    panel->init(parent, control, true);
    panel->mFloatPannel->setEventListener(panel.get());
    std::shared_ptr<ui::Button>* buttons[] = {&panel->contrast_brightness, &panel->contrast_contrast,
                                              &panel->contrast_chroma, &panel->contrast_saturation,
                                              &panel->contrast_default};
    for (int i = 0; i < 5; ++i) {
        *buttons[i] = std::make_shared<ui::Button>();
        (*buttons[i])->setTag(53 + i);
        // The names are empty because setPortraitImage() sets the real images at the end of
        // create(); this call is here for the tap handler.
        panel->initButton(**buttons[i], "", "");
        panel->addSubview(*buttons[i]);
    }
    panel->setPortraitLayout();
    return panel;
}

void ColorPanel::initButton(ui::Button& button, const std::string& normal, const std::string& highlighted)
{
    BasePanel::initButton(button, normal, highlighted);
    // Keeps a repeated call from adding a second handler, with which one tap would open the float
    // panel and close it again.
    if (button.hasActionsForEvents(ui::kControlEventTouchUpInside)) return;
    // The panel owns the button and the button owns the handler, so a strong pointer here would
    // keep the panel alive for good.
    std::weak_ptr<ui::View> weak = sharedView();
    button.addTarget(
        [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<ColorPanel>(weak.lock()))
                self->buttonClick(static_cast<ui::Button&>(sender));
        },
        ui::kControlEventTouchUpInside);
}

void ColorPanel::buttonClick(ui::Button& button)
{
    const int tag = button.tag();
    if (tag >= 53 && tag <= 56) {
        // Tag 53 maps to entry 0 and tag 56 to entry 3; the same tag is the event code the
        // listener receives later.
        const std::string base = kColorFloatImages[tag - 53];
        doShowOrHideFloatPannel(tag, base + "big_n", base + "big_h", base + "reduce_n", base + "reduce_h");
        return;
    }
    if (tag == 57) {
        if (mFloatPannel) mFloatPannel->hideFloatPannel();
        if (auto* listener = mListener.get()) listener->onPanelEvent_Value(57, 1);
    }
}

void ColorPanel::onClick_Button(long code, bool top)
{
    // The value tells the two float buttons apart: 1 for the top one, 0 for the lower one.
    if (auto* listener = mListener.get()) listener->onPanelEvent_Value(code, top ? 1 : 0);
    else std::fprintf(stderr, "ColorPanel listener is invalid\n");
}

void ColorPanel::setPortraitLayout()
{
    BasePanel::setPortraitLayout();
    // The default button is the last one create() makes, so once it exists the other four do too
    // and can be used below without a check.
    if (!contrast_default) return;
    const ui::Rect screen = ui::Screen::bounds();
    const double S = std::min(screen.size.width, screen.size.height);
    // Whole-point widths: 320 gives 64 each, while 414 gives 82 and leaves 4 points free at the
    // right edge.
    const double c = std::trunc(S / 5);
    ui::Button* buttons[] = {contrast_brightness.get(), contrast_contrast.get(), contrast_chroma.get(),
                             contrast_saturation.get(), contrast_default.get()};
    for (int i = 0; i < 5; ++i) buttons[i]->setFrame({c * i, 18, c, 39});
    setPortraitImage();
}

void ColorPanel::setPortraitImage()
{
    ui::Button* buttons[] = {contrast_brightness.get(), contrast_contrast.get(), contrast_chroma.get(),
                             contrast_saturation.get(), contrast_default.get()};
    for (int i = 0; i < 5; ++i)
        setButtonImages(*buttons[i], std::string(kColorButtonImages[i]) + "_n", std::string(kColorButtonImages[i]) + "_h");
}

void ColorPanel::setLandscapeLayout()
{
    setCenter({center().x, center().y + 76});
}

}  // namespace talvo::app
