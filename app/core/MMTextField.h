// A text field in the system font, size 14.
#pragma once
#ifndef TALVO_INSIDE_app_core
#error "app_core keeps this header to itself: include app/core/Models.h"
#endif

#include "platform/ui/TextInput.h"

namespace talvo::app {

class MMTextField : public platform::ui::TextField {
public:
    explicit MMTextField(platform::ui::Rect frame = {});
};

}  // namespace talvo::app
