/*
 * Builds the drop-down bar and turns its taps into two requests to the delegate: switch the module
 * or close the menu. A module button's tag becomes an index, and an index equal to the current one
 * merely closes the menu. The view keeps its own current index, which moves on as soon as the
 * switch has been requested, without waiting for the delegate to carry it out.
 */
#include "app/door/DoorRootMenuView.h"

#include "app/core/Palette.h"
#include "app/door/DoorRootViewController.h"
#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

DoorRootMenuView::DoorRootMenuView(ui::Rect frame) : ui::View(frame)
{
    // Normal and highlighted names alternate, so button 1 uses entries 2 and 3. The list must be
    // filled before initUI reads it.
    mImages = {"door_body_livepreview_n", "door_body_livepreview_h", "door_body_video_n",
               "door_body_video_h",       "door_body_event_n",       "door_body_event_h"};
    initUI();
}

void DoorRootMenuView::initUI()
{
    const double w = bounds().width();
    // Added first so that the bar lies above it and gets its own taps. The root creates this view
    // with height 0; the flexible mask lets the button grow as the menu opens.
    auto dismiss = std::make_shared<ui::Button>(bounds());
    dismiss->setBackgroundColor(ui::Color::clearColor());
    dismiss->setAutoresizingMask(ui::kAutoresizingFlexibleWidth | ui::kAutoresizingFlexibleHeight);
    dismiss->addTarget([this](ui::Control&) { dismissClick(); }, ui::kControlEventTouchUpInside);
    addSubview(dismiss);
    auto bar = std::make_shared<ui::View>(ui::Rect{0, 0, w, 50});
    bar->setBackgroundColor(colorWithHexString("f3f3f3"));
    addSubview(bar);
    auto line = std::make_shared<ui::View>(ui::Rect{0, 49, w, 0.5});
    line->setBackgroundColor(ui::Color::lightGrayColor());
    addSubview(line);
    for (int i = 0; i < 3; ++i) {
        auto b = std::make_shared<ui::Button>(ui::Rect{56.0 + 88.0 * i, (50 - 32) / 2.0, 32, 32});
        b->setBackgroundColor(ui::Color::clearColor());
        b->setTag(150 + i);
        b->setBackgroundImage(ui::Image::imageNamed(mImages[2 * static_cast<size_t>(i)]), ui::kControlStateNormal);
        b->setBackgroundImage(ui::Image::imageNamed(mImages[2 * static_cast<size_t>(i) + 1]),
                              ui::kControlStateHighlighted);
        b->addTarget([this](ui::Control& c) { menuFunctionClick(static_cast<ui::Button&>(c)); },
                     ui::kControlEventTouchUpInside);
        bar->addSubview(b);
    }
}

void DoorRootMenuView::change2ModuleController(int64_t index)
{
    if (index == mCurrentType) {
        dismissClick();
        return;
    }
    const int64_t old = mCurrentType;
    if (auto d = delegate.lock()) d->moveFromOldModuleController(old, index);
    mCurrentType = index;
}

void DoorRootMenuView::menuFunctionClick(ui::Button& button)
{
    // Tag 151 gives index 1.
    change2ModuleController(button.tag() - 150);
}

void DoorRootMenuView::dismissClick()
{
    if (auto d = delegate.lock()) d->dismissSelf();
}

}  // namespace talvo::app
