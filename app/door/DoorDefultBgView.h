// The door placeholder where no video plays: a picture in the middle and a
// line of text near the bottom.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/Control.h"

namespace talvo::app {

class DoorDefultBgView : public platform::ui::View {
public:
    DoorDefultBgView(platform::ui::Rect frame, std::shared_ptr<const platform::ui::Image> infoImaga,
                     const std::string& infoText);

private:
    void initUI(std::shared_ptr<const platform::ui::Image> image, const std::string& text);
};

}  // namespace talvo::app
