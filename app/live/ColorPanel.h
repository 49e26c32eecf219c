// The colour panel: brightness, contrast, chroma and saturation buttons that
// open the float panel's more and less buttons, and the default button.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include "app/live/BasePanel.h"

namespace talvo::app {

class ColorPanel : public BasePanel, public FloatOperatePannelListener {
public:
    static std::shared_ptr<ColorPanel> create(platform::ui::View& parent, QXLivePreviewViewController* control);

    void buttonClick(platform::ui::Button& button);
    void initButton(platform::ui::Button& button, const std::string& normal, const std::string& highlighted) override;
    void onClick_Button(long code, bool top) override;
    void setPortraitLayout() override;
    void setLandscapeLayout() override;
    void setPortraitImage();
    void onSelectWinIndexChange() override { hidePanel(); }

    std::shared_ptr<platform::ui::Button> contrast_brightness, contrast_contrast, contrast_chroma, contrast_saturation,
        contrast_default;
};

}  // namespace talvo::app
