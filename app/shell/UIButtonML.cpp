#include "app/shell/UIButtonML.h"

#include <algorithm>

#include "platform/ui/Control.h"
#include "platform/ui/Font.h"

namespace talvo::app {

namespace ui = platform::ui;

double textRoomForWidth(double measured)
{
    return measured > 200 ? 215 : measured + 15;
}

void setImage_withLabel_forState_ortion(ui::Button& button, std::shared_ptr<const ui::Image> image,
                                        const std::string& label, unsigned state, int32_t ortion)
{
    const double measured = button.titleLabel().font().sizeOfText(label).width;
    double room = textRoomForWidth(measured);
    double imageWidth = image ? image->size().width : 0;
    ui::Rect frame = button.frame();
    button.setFrame(ui::Rect(frame.x(), frame.y(), room + imageWidth, frame.height()));
    button.imageView().setContentMode(ui::ContentMode::Center);
    // The text before the image. An inset moves a centred image by half the
    // difference of its sides, so the right inset (the text's width, as laid
    // out) takes the image the rest of the way: it starts at the text room,
    // after the text, and ends at the button's right edge (with the left
    // inset alone the image sat half-way, over the text).
    if (ortion == 3) button.setImageEdgeInsets(ui::EdgeInsets{0, room, 0, -std::min(measured, room)});
    button.setImage(std::move(image), state);
    button.titleLabel().setContentMode(ui::ContentMode::Center);
    button.titleLabel().setBackgroundColor(ui::Color::clearColor());
    button.setTitleColor(ui::Color(46 / 255.0, 46 / 255.0, 46 / 255.0, 1), state);
    double w = button.imageView().frame().width();
    if (w <= 0) w = imageWidth;
    if (ortion == 3) button.setTitleEdgeInsets(ui::EdgeInsets{0, -w, 0, w});
    else button.setTitleEdgeInsets(ui::EdgeInsets{0, w - 40, 0, 0});
    button.setTitle(label, state);
}

}  // namespace talvo::app
