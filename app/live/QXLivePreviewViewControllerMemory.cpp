// The live page's memory button: close everything and keep the view, or
// reopen the kept view.
#include "app/live/ControlPanel.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/live/QXLivePreviewViewController.h"

namespace talvo::app {

void QXLivePreviewViewController::onClickLastMemoryButton(bool closeAll)
{
    auto* manager = getLivemanager();
    if (!manager) return;
    if (closeAll) manager->stopTalk();
    if (manager->shouldClose(!closeAll)) manager->closeAndOpen(closeAll);
    else if (auto panel = controlPanel()) panel->notifyCloseAllState(!closeAll);
}

}  // namespace talvo::app
