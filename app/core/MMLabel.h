// A label in the app's default font, size 14.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include "platform/ui/Control.h"

namespace talvo::app {

class MMLabel : public platform::ui::Label {
public:
    explicit MMLabel(platform::ui::Rect frame = {});
};

}  // namespace talvo::app
