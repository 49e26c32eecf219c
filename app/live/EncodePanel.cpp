/*
 * Puts four tagged buttons on a panel: two choose the main or extra stream, two open the settings
 * of one of them. Creation runs the base init, makes and tags the buttons, then lays them out. A
 * tap reaches buttonClick through one shared action, which picks the controller call by tag. The
 * images and the stored stream type change through setStreamType, which tells the controller
 * nothing, so it can also be used just to show a state.
 */
#include "app/live/EncodePanel.h"

#include "app/live/QXLivePreviewViewController.h"

namespace talvo::app {

namespace ui = platform::ui;

std::shared_ptr<EncodePanel> EncodePanel::create(ui::View& parent, QXLivePreviewViewController* control)
{
    auto panel = std::make_shared<EncodePanel>();
    panel->init(parent, control, false);
    const int tags[] = {51, 52, 53, 54};
    // Pointers to the members themselves, so the loop fills them in place; the order must match
    // tags, for example tags[2] = 53 goes to btnBitExtra.
    std::shared_ptr<ui::Button>* buttons[] = {&panel->btnBitMain, &panel->btnBitMainConfig, &panel->btnBitExtra,
                                              &panel->btnBitExtraConfig};
    for (int i = 0; i < 4; ++i) {
        *buttons[i] = std::make_shared<ui::Button>();
        (*buttons[i])->setTag(tags[i]);
        panel->initButton(**buttons[i], "", "");
        panel->addSubview(*buttons[i]);
    }
    // Has to follow the loop, because the layout dereferences all four buttons without a check.
    panel->setPortraitLayout();
    return panel;
}

void EncodePanel::initButton(ui::Button& button, const std::string& normal, const std::string& highlighted)
{
    BasePanel::initButton(button, normal, highlighted);
    // A second call for the same button then changes only its images; another action would make
    // one tap run buttonClick twice.
    if (button.hasActionsForEvents(ui::kControlEventTouchUpInside)) return;
    // The panel owns the button and the button owns the action, so a strong pointer here would
    // keep the panel alive for good.
    std::weak_ptr<ui::View> weak = sharedView();
    button.addTarget(
        [weak](ui::Control& sender) {
            if (auto self = std::static_pointer_cast<EncodePanel>(weak.lock()))
                self->buttonClick(static_cast<ui::Button&>(sender));
        },
        ui::kControlEventTouchUpInside);
}

void EncodePanel::setPortraitLayout()
{
    BasePanel::setPortraitLayout();
    // Each pair has a gap of 4 (40 + 74 = 114, next at 118), and the two pairs together run from
    // 40 to 280.
    btnBitExtra->setFrame({40, 30, 74, 30});
    btnBitExtraConfig->setFrame({118, 30, 35, 30});
    btnBitMain->setFrame({167, 30, 74, 30});
    btnBitMainConfig->setFrame({245, 30, 35, 30});
    setPortraitImage();
}

void EncodePanel::setLandscapeLayout()
{
    // Relative to the present centre, so two calls in a row move the panel by 152.
    setCenter({center().x, center().y + 76});
}

void EncodePanel::setPortraitImage()
{
    setButtonImages(*btnBitMainConfig, "stream_body_edit_n", "stream_body_edit_h");
    setButtonImages(*btnBitExtraConfig, "stream_body_edit_n", "stream_body_edit_h");
}

void EncodePanel::setStreamType(int type)
{
    _streamType = type;
    if (type == 0) {
        // The chosen stream has its image names swapped: it rests on the "_h" image and shows "_n"
        // while pressed.
        setButtonImages(*btnBitMain, "stream_body_clear_h", "stream_body_clear_n");
        setButtonImages(*btnBitExtra, "stream_body_smooth_n", "stream_body_smooth_h");
    } else {
        setButtonImages(*btnBitMain, "stream_body_clear_n", "stream_body_clear_h");
        setButtonImages(*btnBitExtra, "stream_body_smooth_h", "stream_body_smooth_n");
    }
}

void EncodePanel::buttonClick(ui::Button& button)
{
    auto* screen = mParentControl.get();
    switch (button.tag()) {
    case 51:
        if (screen) screen->switchStreamType(0);
        // Runs even when the controller is gone, so the panel still shows the choice.
        setStreamType(0);
        break;
    case 52:
        if (screen) screen->editStreamConfig(false);
        break;
    case 53:
        if (screen) screen->switchStreamType(1);
        setStreamType(1);
        break;
    case 54:
        if (screen) screen->editStreamConfig(true);
        break;
    default:
        break;
    }
}

}  // namespace talvo::app
