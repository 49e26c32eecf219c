// Image buttons for a page's navigation bar.
#pragma once

#include <functional>
#include <string>

#include "platform/ui/Geometry.h"

namespace talvo::platform::ui {
class ViewController;
}

namespace talvo::app {

class QXUIButtonHelper {
public:
    // A custom button with background images for the normal and highlighted
    // states calling the action on touch-up-inside, placed as the page's
    // left (type 0) or right (type 1) bar item; any other type places
    // nothing. A missing image leaves the button without one.
    static void initNavigationButton(platform::ui::ViewController& controller, platform::ui::Rect frame,
                                     const std::string& nomalImage, const std::string& highlightImage,
                                     int32_t ButtonType, std::function<void()> selector);
};

}  // namespace talvo::app
