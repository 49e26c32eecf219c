#include "app/core/MMLabel.h"

#include "platform/ui/Font.h"

namespace talvo::app {

// The platform draws every font with its pinned family; the name is kept.
MMLabel::MMLabel(platform::ui::Rect frame) : platform::ui::Label(frame)
{
    setFont(platform::ui::Font::fontWithName("STXihei", 14));
}

}  // namespace talvo::app
