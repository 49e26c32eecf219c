/*
 * Sets the field's font during construction, after the base has taken the frame.
 */
#include "app/core/MMTextField.h"

#include "platform/ui/Font.h"

namespace talvo::app {

MMTextField::MMTextField(platform::ui::Rect frame) : platform::ui::TextField(frame)
{
    setFont(platform::ui::Font::systemFontOfSize(14));
}

}  // namespace talvo::app
