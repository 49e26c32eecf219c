// A text field in the system font, size 14.
#pragma once

#include "platform/ui/TextInput.h"

namespace talvo::app {

class MMTextField : public platform::ui::TextField {
public:
    explicit MMTextField(platform::ui::Rect frame = {});
};

}  // namespace talvo::app
