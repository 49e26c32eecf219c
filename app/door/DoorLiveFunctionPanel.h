// The bar below the door live video: the device list (1000) and unlock
// (1001) buttons and the central call button (1002). Buttons report their
// tags to the delegate; the screen tells the call button whether talk runs.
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

class DoorLiveFunctionPanelDelegate {
public:
    virtual ~DoorLiveFunctionPanelDelegate() = default;
    virtual void functionButtonEvent(int64_t tag) = 0;
    virtual void callUpClick() = 0;
};

class DoorLiveFunctionPanel : public platform::ui::View {
public:
    explicit DoorLiveFunctionPanel(platform::ui::Rect frame);
    // Tag 1002: the call button shows talking (true) or not; other tags
    // change nothing. From another thread the change goes to the main queue.
    void updatePanelUI(int64_t tag, bool state);
    void layoutSubviews() override;

    std::weak_ptr<DoorLiveFunctionPanelDelegate> delegate;
    platform::ui::Button* call() const { return m_call.get(); }
    bool callState() const { return m_callState; }

private:
    std::vector<std::string> mImages;
    std::vector<std::string> mImagesLandScape;
    std::shared_ptr<platform::ui::ImageView> mMoreFuncBgView;
    std::vector<std::shared_ptr<platform::ui::Button>> m_buttons;
    std::shared_ptr<platform::ui::Button> m_call;
    bool m_callState = false;
};

}  // namespace talvo::app
