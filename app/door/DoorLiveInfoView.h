// The strip over the door live video: a text line and the blinking
// recording dot.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <memory>
#include <string>

#include "platform/ui/Control.h"

namespace talvo::platform::foundation {
class Timer;
}

namespace talvo::app {

class DoorLiveInfoView : public platform::ui::View {
public:
    explicit DoorLiveInfoView(platform::ui::Rect frame);
    ~DoorLiveInfoView() override;

    void resetInfo(const std::string& text);
    // true: the dot shows and blinks every second (a running blink is
    // replaced, never doubled); false: hidden, the blink stops.
    void switchRecordState(bool recording);
    void stopRecord();
    void recording();

    std::string infoText() const;
    bool recordDotVisible() const;
    bool blinking() const { return mTimer != nullptr; }

private:
    std::shared_ptr<platform::ui::ImageView> m_bg;
    std::shared_ptr<platform::ui::Label> mInfoLabel;
    std::shared_ptr<platform::ui::ImageView> mRecordView;
    std::shared_ptr<platform::foundation::Timer> mTimer;
};

}  // namespace talvo::app
