/*
 * Builds the button bar under the door live video and restyles it for portrait or landscape on
 * each layout pass. The constructor creates the buttons once; layoutSubviews places them and picks
 * the images for the two side buttons by tag. Taps go to a weakly held delegate, while the talk
 * state comes back in through updatePanelUI and changes just the call button.
 */
#include "app/core/MainThread.h"
#include "app/door/DoorLiveFunctionPanel.h"

#include "app/core/Palette.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// Orientation is judged by the parent's shape. A panel without a parent, or in a square one,
// counts as portrait.
bool landscapeOf(const ui::View& view)
{
    const ui::View* parent = view.superview();
    return parent && parent->bounds().width() > parent->bounds().height();
}

}  // namespace

DoorLiveFunctionPanel::DoorLiveFunctionPanel(ui::Rect frame) : ui::View(frame)
{
    // Both lists hold a normal and a highlighted name per button, in tag order. layoutSubviews
    // indexes them by that layout, so a new button needs two entries in each.
    mImages = {"door_livepreview_softkey_cameralist_n", "door_livepreview_softkey_cameralist_h",
               "door_livepreview_softkey_vto_n", "door_livepreview_softkey_vto_h"};
    mImagesLandScape = {"door_horizontal_softkey_cameralist_n", "door_horizontal_softkey_cameralist_n",
                        "door_horizontal_softkey_vto_n", "door_horizontal_softkey_vto_n"};
    mMoreFuncBgView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, frame.width(), 44});
    mMoreFuncBgView->setUserInteractionEnabled(true);
    mMoreFuncBgView->setAutoresizingMask(ui::kAutoresizingFlexibleWidth);
    addSubview(mMoreFuncBgView);
    for (int tag = 1000; tag <= 1001; ++tag) {
        auto button = std::make_shared<ui::Button>(ui::Rect{0, 6, 32, 32});
        button->setTag(tag);
        button->setBackgroundColor(ui::Color::clearColor());
        button->addTarget(
            [this, tag](ui::Control&) {
                // The delegate is looked up at the tap, so it may be set after construction, and a
                // tap without one is ignored.
                if (auto d = delegate.lock()) d->functionButtonEvent(tag);
            },
            ui::kControlEventTouchUpInside);
        mMoreFuncBgView->addSubview(button);
        m_buttons.push_back(button);
    }
    // Centred across the panel and raised 20 points above its top edge: at width 320 it starts at
    // x 127.5.
    m_call = std::make_shared<ui::Button>(ui::Rect{(frame.width() - 65) / 2, -20, 65, 61});
    m_call->setTag(1002);
    m_call->setBackgroundColor(ui::Color::clearColor());
    m_call->setBackgroundImage(ui::Image::imageNamed("door_livepreview_softkey_call_n"), ui::kControlStateNormal);
    m_call->addTarget(
        [this](ui::Control&) {
            if (auto d = delegate.lock()) d->callUpClick();
        },
        ui::kControlEventTouchUpInside);
    addSubview(m_call);
}

void DoorLiveFunctionPanel::layoutSubviews()
{
    ui::View::layoutSubviews();
    const bool landscape = landscapeOf(*this);
    const double w = bounds().width();
    mMoreFuncBgView->setFrame(ui::Rect{0, 0, w, 44});
    if (landscape) {
        mMoreFuncBgView->setBackgroundColor(ui::Color::clearColor());
        mMoreFuncBgView->setImage(ui::Image::imageNamed("horizontal_softkey_bg5_n"));
    } else {
        mMoreFuncBgView->setBackgroundColor(MMColor::grayBgColor());
        mMoreFuncBgView->setImage(nullptr);
    }
    const auto& images = landscape ? mImagesLandScape : mImages;
    for (auto& button : m_buttons) {
        // Tag 1001 gives i = 1 and so images 2 and 3. At width 320 that button sits at x 240,
        // leaving 48 points on its right, as button 1000 has on its left.
        const int i = button->tag() - 1000;
        button->setFrame(ui::Rect{i == 0 ? 48.0 : w - 48 - 32, 6, 32, 32});
        button->setBackgroundImage(ui::Image::imageNamed(images[2 * i]), ui::kControlStateNormal);
        button->setBackgroundImage(ui::Image::imageNamed(images[2 * i + 1]), ui::kControlStateHighlighted);
    }
    // Just the frame is renewed; the image set by updatePanelUI stays, so a rotation does not lose
    // the talk display.
    m_call->setFrame(ui::Rect{(w - 65) / 2, -20, 65, 61});
}

void DoorLiveFunctionPanel::updatePanelUI(int64_t tag, bool state)
{
    // When the call has been passed on to the main thread this one ends here, leaving the views
    // and m_callState to the repeated call. The panel must be owned by a shared_ptr for
    // shared_from_this.
    if (againOnMainThread(std::static_pointer_cast<DoorLiveFunctionPanel>(shared_from_this()),
                          [tag, state](DoorLiveFunctionPanel& p) { p.updatePanelUI(tag, state); }))
        return;
    if (tag != 1002) return;
    m_callState = state;
    m_call->setBackgroundImage(
        ui::Image::imageNamed(state ? "door_livepreview_softkey_call_h" : "door_livepreview_softkey_call_n"),
        ui::kControlStateNormal);
}

}  // namespace talvo::app
