// The time bubble over the playback slider's thumb: a background picture
// and a centred white time text.
#pragma once

#include <memory>

#include "platform/ui/Control.h"

namespace talvo::app {

class DoorPopoverView : public platform::ui::View {
public:
    explicit DoorPopoverView(platform::ui::Rect frame);
    std::shared_ptr<platform::ui::ImageView> background;
    std::shared_ptr<platform::ui::Label> label;
    void layoutSubviews() override;
};

}  // namespace talvo::app
