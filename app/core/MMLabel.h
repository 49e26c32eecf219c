// A label in the app's default font, size 14.
#pragma once

#include "platform/ui/Control.h"

namespace talvo::app {

class MMLabel : public platform::ui::Label {
public:
    explicit MMLabel(platform::ui::Rect frame = {});
};

}  // namespace talvo::app
