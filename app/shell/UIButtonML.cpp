#include "app/shell/UIButtonML.h"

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
    double room = textRoomForWidth(button.titleLabel().font().sizeOfText(label).width);
    double imageWidth = image ? image->size().width : 0;
    ui::Rect frame = button.frame();
    button.setFrame(ui::Rect(frame.x(), frame.y(), room + imageWidth, frame.height()));
    button.imageView().setContentMode(ui::ContentMode::Center);
    if (ortion == 3) button.setImageEdgeInsets(ui::EdgeInsets{0, room, 0, 0});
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
