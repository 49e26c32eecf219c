// The detection region editor: the region grid over the live video of one
// channel, with draw, erase and move-and-zoom modes. Save copies the grid
// back into the caller's region bytes; nothing reaches the device here.
#pragma once
#ifndef TALVO_INSIDE_app_config
#error "app_config keeps this header to itself: include app/config/ConfigPages.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "app/shell/MMViewController.h"
#include "platform/ui/ScrollView.h"

namespace Talvo::Mobile {
class PlayWindow;
}
namespace talvo::platform::ui {
class Button;
}

namespace talvo::app {

class ChannelVideo;
class QXChannel;
class QXRegionEditView;

class QXRegionEditViewController : public MMViewController, public platform::ui::ScrollViewDelegate {
public:
    QXRegionEditViewController();
    std::string className() const override { return "QXRegionEditViewController"; }

    // The caller's 32 x 32 region bytes, which must outlive the editor's
    // use of them: copied into the grid now, written on save.
    void SetRegion(uint8_t (*region)[32]);
    void cancel();
    void save();
    void OnSegmentValueChanged(int mode);
    void startPreview();

    std::shared_ptr<QXChannel> m_pChannel;
    const std::shared_ptr<QXRegionEditView>& m_pRegionEditView() const { return m_grid; }
    const std::shared_ptr<platform::ui::ScrollView>& m_pScrollview() const { return m_scroll; }
    const std::shared_ptr<platform::ui::View>& pComboView() const { return m_combo; }
    const std::shared_ptr<Talvo::Mobile::PlayWindow>& playWindow() const { return m_playWindow; }
    // The channel's live video under the grid (null without the live library).
    const std::shared_ptr<ChannelVideo>& channelVideo() const { return m_live; }
    double m_totoalScale() const { return m_totalScale; }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool shouldAutorotate() const override { return false; }
    unsigned supportedInterfaceOrientations() const override { return platform::ui::kOrientationMaskPortrait; }
    // Asked per orientation, portrait either way up is accepted.
    bool shouldAutorotateToInterfaceOrientation(platform::ui::InterfaceOrientation orientation) const override
    {
        return orientation == platform::ui::InterfaceOrientation::Portrait ||
               orientation == platform::ui::InterfaceOrientation::PortraitUpsideDown;
    }

    platform::ui::View* viewForZoomingInScrollView(platform::ui::ScrollView&) override { return m_combo.get(); }
    void scrollViewDidEndZooming(platform::ui::ScrollView& scrollView, platform::ui::View*, double scale) override;

    static constexpr double kWidth = 310;
    static constexpr double kHeight = 260;

private:
    void buildToolbar();
    void showMode(int mode);

    uint8_t (*m_pRegion)[32] = nullptr;
    std::shared_ptr<QXRegionEditView> m_grid;
    std::shared_ptr<platform::ui::ScrollView> m_scroll;
    std::shared_ptr<platform::ui::View> m_combo;
    std::shared_ptr<Talvo::Mobile::PlayWindow> m_playWindow;
    std::shared_ptr<ChannelVideo> m_live;
    std::shared_ptr<platform::ui::View> editToolbar_;
    // The draw, erase and move buttons, by mode.
    std::shared_ptr<platform::ui::Button> editBtn_, clearBtn_, moveBtn_;
    std::shared_ptr<platform::ui::Button>& toolButton(int mode)
    {
        return mode == 0 ? editBtn_ : mode == 1 ? clearBtn_ : moveBtn_;
    }
    double m_totalScale = 1;
};

}  // namespace talvo::app
