// The flash-light panel: an on/off switch and, while the light is on, the
// float panel's brighter and darker buttons.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include "app/live/BasePanel.h"
#include "platform/ui/Controls.h"

namespace talvo::app {

class LightPanel : public BasePanel, public FloatOperatePannelListener {
public:
    static std::shared_ptr<LightPanel> create(platform::ui::View& parent, QXLivePreviewViewController* control);

    // The device's state, shown without an event.
    void setSwitchFlag(bool on);
    // The user moved the switch.
    void pushSwithChange();
    void onClick_Button(long code, bool top) override;
    void setPortraitLayout() override;
    void setLandscapeLayout() override;
    void onSelectWinIndexChange() override { hidePanel(); }

    std::shared_ptr<platform::ui::Switch> pushSwitch;
    std::shared_ptr<platform::ui::Label> offLabel, onLabel;

private:
    void showLightFloat();
};

}  // namespace talvo::app
