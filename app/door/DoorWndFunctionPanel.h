// The bar of the door live video window: microphone (100), snapshot (101),
// recording (102) and stream quality (103). A row below the video in
// portrait, a column at the right edge in landscape. Buttons report their
// tags; the screen tells the microphone and stream buttons their states.
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Control.h"

namespace talvo::app {

class DoorWndFunctionPanelDelegate {
public:
    virtual ~DoorWndFunctionPanelDelegate() = default;
    virtual void wndFuncButtonEvent(int64_t tag) = 0;
};

class DoorWndFunctionPanel : public platform::ui::View {
public:
    explicit DoorWndFunctionPanel(platform::ui::Rect frame);
    // Tag 103: the main stream shown (true) or the sub-stream; tag 100: the
    // microphone on (true) or muted. Other tags change nothing. From another
    // thread the work goes to the main queue.
    void updateWndPanelUI(int64_t tag, bool state);
    void refreashButton(platform::ui::Button& button, bool state);
    void updateStreamButton(platform::ui::Button& button);
    void layoutSubviews() override;

    std::weak_ptr<DoorWndFunctionPanelDelegate> delegate;
    bool bSoundState = true;
    bool bMainStream = false;

private:
    bool landscape() const;
    platform::ui::Button* button(int tag) const;

    std::vector<std::string> mImages;
    std::vector<std::string> mImagesLandScape;
    std::shared_ptr<platform::ui::ImageView> mFuncBgView;
    std::vector<std::shared_ptr<platform::ui::Button>> m_buttons;
};

}  // namespace talvo::app
