/*
 * Puts a label with a fixed frame over a background picture, added first so that it lies behind,
 * and refits only the picture when the view is laid out.
 */
#include "app/door/DoorPopoverView.h"

#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

DoorPopoverView::DoorPopoverView(ui::Rect frame) : ui::View(frame)
{
    _background = std::make_shared<ui::ImageView>(bounds());
    _background->setImage(ui::Image::imageNamed("playback_body_timebg_n"));
    addSubview(_background);
    _label = std::make_shared<ui::Label>(ui::Rect{0, 2, 76, 22});
    _label->setFont(ui::Font::systemFontOfSize(10));
    _label->setTextAlignment(ui::TextAlignment::Center);
    _label->setTextColor(ui::Color::whiteColor());
    _label->setBackgroundColor(ui::Color::clearColor());
    // Shown until the owner sets another text through label().
    _label->setText("00:00:00");
    addSubview(_label);
}

void DoorPopoverView::layoutSubviews()
{
    ui::View::layoutSubviews();
    _background->setFrame(bounds());
}

}  // namespace talvo::app
