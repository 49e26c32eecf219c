// The layout of buttons that show an icon and a text side by side: the text
// gets a room of its measured width + 15 points (215 above 200), the button
// the room plus the image's width; orientation 3 puts the text before the
// image, any other the image before the text.
#pragma once

#include <memory>
#include <string>

namespace talvo::platform::ui {
class Button;
class Image;
}  // namespace talvo::platform::ui

namespace talvo::app {

// The room a text measured that wide gets.
double textRoomForWidth(double measured);

void setImage_withLabel_forState_ortion(platform::ui::Button& button, std::shared_ptr<const platform::ui::Image> image,
                                        const std::string& label, unsigned state, int32_t ortion);

}  // namespace talvo::app
