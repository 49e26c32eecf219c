// The stream panel: main or extra stream for the window, and the settings
// page of either.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include "app/live/BasePanel.h"

namespace talvo::app {

class EncodePanel : public BasePanel {
public:
    static std::shared_ptr<EncodePanel> create(platform::ui::View& parent, QXLivePreviewViewController* control);

    // 0 main stream, any other value the extra stream.
    int streamType() const { return _streamType; }
    void setStreamType(int type);
    void buttonClick(platform::ui::Button& button);
    void initButton(platform::ui::Button& button, const std::string& normal, const std::string& highlighted) override;
    void setPortraitLayout() override;
    void setLandscapeLayout() override;
    void setPortraitImage();
    void setLandscapeImage() {}
    void showEncodeConfigPanel() {}
    void onSelectWinIndexChange() override { hidePanel(); }

    std::shared_ptr<platform::ui::Button> btnBitMain, btnBitMainConfig, btnBitExtra, btnBitExtraConfig;

private:
    int _streamType = 0;
};

}  // namespace talvo::app
