// The time bubble over the playback slider's thumb: a background picture
// and a centred white time text.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>

#include "platform/ui/Control.h"

namespace talvo::app {

class DoorPopoverView : public platform::ui::View {
public:
    explicit DoorPopoverView(platform::ui::Rect frame);
    const std::shared_ptr<platform::ui::ImageView>& background() const { return _background; }
    const std::shared_ptr<platform::ui::Label>& label() const { return _label; }
    void layoutSubviews() override;

private:
    std::shared_ptr<platform::ui::ImageView> _background;
    std::shared_ptr<platform::ui::Label> _label;
};

}  // namespace talvo::app
