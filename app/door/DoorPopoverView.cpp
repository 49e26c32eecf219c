#include "app/door/DoorPopoverView.h"

#include "platform/ui/Image.h"

namespace talvo::app {

namespace ui = platform::ui;

DoorPopoverView::DoorPopoverView(ui::Rect frame) : ui::View(frame)
{
    background = std::make_shared<ui::ImageView>(bounds());
    background->setImage(ui::Image::imageNamed("playback_body_timebg_n"));
    addSubview(background);
    label = std::make_shared<ui::Label>(ui::Rect{0, 2, 76, 22});
    label->setFont(ui::Font::systemFontOfSize(10));
    label->setTextAlignment(ui::TextAlignment::Center);
    label->setTextColor(ui::Color::whiteColor());
    label->setBackgroundColor(ui::Color::clearColor());
    label->setText("00:00:00");
    addSubview(label);
}

void DoorPopoverView::layoutSubviews()
{
    ui::View::layoutSubviews();
    background->setFrame(bounds());
}

}  // namespace talvo::app
