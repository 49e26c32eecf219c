/*
 * Builds four buttons once, then arranges and redraws them on every layout pass. Snapshot and
 * recording take their pictures from a table per orientation; the microphone and stream buttons
 * take theirs from two stored flags. updateWndPanelUI stores a flag before it redraws, so a later
 * layout after a rotation still shows the right state.
 */
#include "app/core/MainThread.h"
#include "app/door/DoorWndFunctionPanel.h"

#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

constexpr double kWndButton = 32;

void setImages(ui::Button& button, const std::string& normal, const std::string& highlighted)
{
    button.setBackgroundImage(ui::Image::imageNamed(normal), ui::kControlStateNormal);
    button.setBackgroundImage(ui::Image::imageNamed(highlighted), ui::kControlStateHighlighted);
}

}  // namespace

DoorWndFunctionPanel::DoorWndFunctionPanel(ui::Rect frame) : ui::View(frame)
{
    // Pictures come in pairs, normal then highlighted, in tag order. Tag 102 is button 2, so its
    // pair is entries 4 and 5. Both tables must keep this order.
    mImages = {"door_body_off_n",           "door_body_off_n",           "livepreview_softkey_snapshot_n",
               "livepreview_softkey_snapshot_h", "livepreview_softkey_record_n", "livepreview_softkey_record_h",
               "door_body_clear_n",         "door_body_clear_h"};
    mImagesLandScape = {"door_horizontal_softkey_off_n",      "door_horizontal_softkey_off_n",
                        "door_horizontal_softkey_snapshot_n", "door_horizontal_softkey_snapshot_n",
                        "door_horizontal_softkey_record_n",   "door_horizontal_softkey_record_n",
                        "door_horizontal_softkey_clear_n",    "door_horizontal_softkey_clear_h"};
    mFuncBgView = std::make_shared<ui::ImageView>(ui::Rect{0, 0, frame.width(), 76});
    mFuncBgView->setUserInteractionEnabled(true);
    mFuncBgView->setBackgroundColor(ui::Color::whiteColor());
    addSubview(mFuncBgView);
    // Creation order matters: layoutSubviews takes a button's place in m_buttons as its picture
    // index, which holds as long as place i carries tag 100 + i.
    for (int tag = 100; tag <= 103; ++tag) {
        auto b = std::make_shared<ui::Button>(ui::Rect{0, 0, kWndButton, kWndButton});
        b->setTag(tag);
        b->setBackgroundColor(ui::Color::clearColor());
        const int i = tag - 100;
        setImages(*b, mImages[2 * i], mImages[2 * i + 1]);
        b->addTarget(
            [this, tag](ui::Control&) {
                // The delegate is held weakly. A tap after it has gone is dropped, and the lock
                // keeps it alive while it handles the event.
                if (auto d = delegate.lock()) d->wndFuncButtonEvent(tag);
            },
            ui::kControlEventTouchUpInside);
        mFuncBgView->addSubview(b);
        m_buttons.push_back(b);
    }
}

bool DoorWndFunctionPanel::landscape() const
{
    // The parent's shape decides, since the panel itself is a wide row in portrait and a tall
    // column in landscape. With no parent, or a square one, the answer is portrait.
    const ui::View* parent = superview();
    return parent && parent->bounds().width() > parent->bounds().height();
}

ui::Button* DoorWndFunctionPanel::button(int tag) const
{
    for (const auto& b : m_buttons)
        if (b->tag() == tag) return b.get();
    // Callers dereference the result unchecked for 100 and 103, which is sound because the
    // constructor makes both.
    return nullptr;
}

void DoorWndFunctionPanel::layoutSubviews()
{
    ui::View::layoutSubviews();
    const bool wide = landscape();
    const double w = bounds().width(), h = bounds().height();
    mFuncBgView->setFrame(ui::Rect{0, 0, w, h});
    if (wide) {
        mFuncBgView->setBackgroundColor(ui::Color::clearColor());
        mFuncBgView->setImage(ui::Image::imageNamed("horizontal_softkey_bg5_n"));
    } else {
        mFuncBgView->setBackgroundColor(ui::Color::whiteColor());
        mFuncBgView->setImage(nullptr);
    }
    const auto& images = wide ? mImagesLandScape : mImages;
    const int n = static_cast<int>(m_buttons.size());
    for (int i = 0; i < n; ++i) {
        auto& b = *m_buttons[static_cast<size_t>(i)];
        if (wide) {
            // Spreads the buttons evenly between margins of 10. With h = 352 and four buttons the
            // gap is (352 - 20 - 32) / 3 = 100, so the tops are 10, 110, 210 and 310 and the last
            // ends at 342. The n > 1 test avoids dividing by zero.
            const double gap = n > 1 ? (h - 20 - kWndButton) / (n - 1) : 0;
            b.setFrame(ui::Rect{10, 10 + gap * i, kWndButton, kWndButton});
        } else {
            // The same along the width with margins of 24: w = 380 gives lefts of 24, 124, 224 and
            // 324. A top of 22 centres a 32-high button in a bar 76 high.
            const double gap = n > 1 ? (w - 48 - kWndButton) / (n - 1) : 0;
            b.setFrame(ui::Rect{24 + gap * i, 22, kWndButton, kWndButton});
        }
        // The other two buttons depend on state as well as orientation, so they are drawn after
        // the loop.
        if (b.tag() == 101 || b.tag() == 102) setImages(b, images[2 * i], images[2 * i + 1]);
    }
    refreashButton(*button(100), bSoundState);
    updateStreamButton(*button(103));
}

void DoorWndFunctionPanel::updateWndPanelUI(int64_t tag, bool state)
{
    // When the call is handed over to the main thread this one stops here, so the flags and
    // buttons are touched there only. shared_from_this needs the panel to be owned by a
    // shared_ptr, even when already on the main thread.
    if (againOnMainThread(std::static_pointer_cast<DoorWndFunctionPanel>(shared_from_this()),
                          [tag, state](DoorWndFunctionPanel& p) { p.updateWndPanelUI(tag, state); }))
        return;
    if (tag == 103) {
        // Must be set before the redraw, because updateStreamButton reads the field and takes no
        // state argument.
        bMainStream = state;
        updateStreamButton(*button(103));
    } else if (tag == 100) {
        bSoundState = state;
        refreashButton(*button(100), state);
    }
}

void DoorWndFunctionPanel::refreashButton(ui::Button& b, bool state)
{
    const bool wide = landscape();
    const char* name = state ? (wide ? "door_horizontal_softkey_off_n" : "door_body_off_n")
                             : (wide ? "door_horizontal_softkey_off_h" : "door_body_off_h");
    // One picture serves both control states, so pressing the button does not change its look.
    setImages(b, name, name);
}

void DoorWndFunctionPanel::updateStreamButton(ui::Button& b)
{
    const bool wide = landscape();
    if (!bMainStream) {
        if (wide) setImages(b, "door_horizontal_softkey_clear_n", "door_horizontal_softkey_clear_h");
        else setImages(b, "door_body_clear_n", "door_body_clear_h");
    } else {
        if (wide) setImages(b, "door_horizontal_softkey_smooth_n", "door_horizontal_softkey_smooth_h");
        else setImages(b, "door_body_smooth_n", "door_body_smooth_h");
    }
}

}  // namespace talvo::app
