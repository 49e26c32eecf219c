/*
 * Creates the five subviews once and places them again on each layout pass. The cell sets fonts
 * and colours but no content: whoever shows an event fills the public views. Type and name stretch
 * with the width, while the time and the read mark keep their distance from the right edge.
 */
#include "app/door/EventDetailViewCell.h"

#include "app/core/Palette.h"

namespace talvo::app {

namespace ui = platform::ui;

EventDetailViewCell::EventDetailViewCell()
    : ui::TableViewCell(ui::TableViewCellStyle::Default, "EventDetailViewCell"),
      icon(std::make_shared<ui::ImageView>()),
      readflag(std::make_shared<ui::ImageView>()),
      eventType(std::make_shared<ui::Label>()),
      eventTime(std::make_shared<ui::Label>()),
      deviceName(std::make_shared<ui::Label>())
{
    eventType->setFont(ui::Font::systemFontOfSize(15));
    eventTime->setFont(ui::Font::systemFontOfSize(12));
    eventTime->setTextColor(MMColor::lighterTextColor());
    eventTime->setTextAlignment(ui::TextAlignment::Right);
    deviceName->setFont(ui::Font::systemFontOfSize(12));
    deviceName->setTextColor(MMColor::lighterTextColor());
    // The braced list needs one common element type, hence the casts to the base view.
    for (const auto& v : {std::static_pointer_cast<ui::View>(icon), std::static_pointer_cast<ui::View>(readflag),
                          std::static_pointer_cast<ui::View>(eventType), std::static_pointer_cast<ui::View>(eventTime),
                          std::static_pointer_cast<ui::View>(deviceName)})
        contentView().addSubview(v);
}

void EventDetailViewCell::layoutSubviews()
{
    ui::TableViewCell::layoutSubviews();
    const double w = contentView().bounds().width();
    icon->setFrame({10, 10, 32, 32});
    eventType->setFrame({52, 6, w - 52 - 130, 22});
    deviceName->setFrame({52, 28, w - 52 - 130, 18});
    // Measured from the right: with w = 320 the time spans 160 to 270 and the read mark 278 to
    // 302. Right alignment keeps the time's end 8 points from the mark.
    eventTime->setFrame({w - 160, 16, 110, 20});
    readflag->setFrame({w - 42, 14, 24, 24});
}

}  // namespace talvo::app
