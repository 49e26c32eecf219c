// The live page's favourites command.
#include "app/core/Camera2Channel.h"
#include "app/live/QXFavoriteGroupPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "components/video/PlayWindow.h"

namespace talvo::app {

// Hands the selected window's channel to a new favourites panel and shows it; without a grid or a
// camera the panel is still made, with a null channel.
void QXLivePreviewViewController::onShowFavoritePanel()
{
    std::shared_ptr<QXChannel> channel;
    if (auto* grid = playWindow()) {
        auto camera = grid->getCamera(grid->getSelectedWindowIndex());
        if (camera) channel = Camera2Channel::camera2channel(camera.get());
    }
    showPanelView(QXFavoriteGroupPanel::create(this, channel));
}

}  // namespace talvo::app
