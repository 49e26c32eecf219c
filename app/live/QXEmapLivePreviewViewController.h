// The e-map live page: the live video of one channel (a tapped marker's) in
// a grid of one window, driven by a live manager of the page's own. The
// video runs from the moment the page comes into view until it is about to
// leave the screen.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <memory>
#include <string>

#include "app/core/Models.h"
#include "app/shell/MMViewController.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class QXLivePreviewManager;

class QXEmapLivePreviewViewController : public MMViewController {
public:
    std::string className() const override { return "QXEmapLivePreviewViewController"; }

    // Held weakly: the page does not keep the channel alive.
    void setM_pChannel(const std::shared_ptr<QXChannel>& channel) { m_pChannel = channel; }
    std::shared_ptr<QXChannel> m_pChannelNow() const { return m_pChannel.lock(); }

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;
    unsigned supportedInterfaceOrientations() const override;

    void startPreview();
    void Back();

    QXLivePreviewManager* livePreviewManager() const { return m_manager.get(); }
    Talvo::Mobile::PlayWindow* playWindow() const { return m_playWindow.get(); }

    static constexpr double kGridWidth = 320;
    static constexpr double kGridHeight = 260;

private:
    std::weak_ptr<QXChannel> m_pChannel;
    std::shared_ptr<QXLivePreviewManager> m_manager;
    std::shared_ptr<Talvo::Mobile::PlayWindow> m_playWindow;
};

}  // namespace talvo::app
