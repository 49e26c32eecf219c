// The live page's split buttons, its PTZ and stream panels, the fisheye
// mode around the selected window, the PTZ panel's events, and the closing
// of these when the page changes, a window is deleted or a device drops.
// Main thread.
#include "app/core/MainThread.h"
#include "app/core/Camera2Channel.h"
#include "app/live/EncodePanel.h"
#include "app/live/HorizontalButtomBar.h"
#include "app/live/LightPanel.h"
#include "app/live/ColorPanel.h"
#include "app/live/PTZPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/live/VerticalButtomBar.h"
#include "app/shell/MMHelpWindow.h"
#include "components/player/PlatformCamera.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::DirectRTCamera;

// --- splits -------------------------------------------------------------------------------

void QXLivePreviewViewController::onClickFoursplitButton()
{
    if (m_playWindow) m_playWindow->setSplitMode(4);
}

void QXLivePreviewViewController::onClickNinesplitButton()
{
    if (m_playWindow) m_playWindow->setSplitMode(9);
}

void QXLivePreviewViewController::onClickSixteenSplitButton()
{
    if (m_playWindow) m_playWindow->setSplitMode(16);
}

// --- closing panels ----------------------------------------------------------------------------

void QXLivePreviewViewController::hideOtherPanel(BasePanel* keep)
{
    // PTZ and fisheye are closed only when open, because closing them also acts on the manager,
    // and for PTZ on the grid's windows. The panel given as keep is recognised by its address;
    // null closes every panel.
    if (m_ptzPanel && m_ptzPanel.get() != keep && m_ptzPanel->isPannelOpen()) hidePTZPanel();
    if (m_lightPanel && m_lightPanel.get() != keep) m_lightPanel->hidePanel();
    if (m_colorPanel && m_colorPanel.get() != keep) m_colorPanel->hidePanel();
    if (m_encodePanel && m_encodePanel.get() != keep) hideEncodePanel();
    if (fisheyePanel && fisheyePanel.get() != keep && fisheyePanel->isPannelOpen()) closeFisheye();
}

void QXLivePreviewViewController::hidePanel()
{
    // Only PTZ and fisheye are closed here; the light, colour and stream panels stay as they are
    // when the page changes or a window is deleted.
    if (m_ptzPanel && m_ptzPanel->isPannelOpen()) hidePTZPanel();
    if (fisheyePanel && fisheyePanel->isPannelOpen()) closeFisheye();
}

void QXLivePreviewViewController::onPageChanged()
{
    hidePanel();
}

void QXLivePreviewViewController::onSingleWindowDeleted()
{
    hidePanel();
}

void QXLivePreviewViewController::onDeviceDisconnect_WinIndex(const std::string& uuid, int w)
{
    // The uuid is captured by copy, since the caller's string may be gone when the main thread
    // runs this.
    if (againOnMainThread(std::dynamic_pointer_cast<QXLivePreviewViewController>(weak_from_this().lock()),
                          [uuid, w](QXLivePreviewViewController& p) { p.onDeviceDisconnect_WinIndex(uuid, w); }))
        return;
    // Each panel is closed only if it belongs to the dropped window: with PTZ open on window 2, a
    // disconnect of window 1 leaves it alone.
    if (m_ptzPanel && m_ptzPanel->isPannelOpen() && m_ptzPanel->winIndex() == w) {
        hidePTZPanel();
        if (mVerticalButtomBar) mVerticalButtomBar->notifyPTZEvent(false);
        if (mHorizButtomBar) mHorizButtomBar->notifyPTZEvent(false);
    }
    if (m_lightPanel && m_lightPanel->isPannelOpen() && m_lightPanel->winIndex() == w) {
        m_lightPanel->hidePanel();
        if (mVerticalButtomBar) mVerticalButtomBar->notifyFlashEvent(false);
    }
    if (m_colorPanel && m_colorPanel->isPannelOpen() && m_colorPanel->winIndex() == w) {
        m_colorPanel->hidePanel();
        if (mVerticalButtomBar) mVerticalButtomBar->notifyColorEvent(false);
    }
    if (fisheyePanel && fisheyePanel->isPannelOpen() && fisheyePanel->winIndex() == w) closeFisheye();
    // The list shown by showPanelView keeps no window index here, so the selected window decides
    // whether it goes.
    if (m_playWindow && m_playWindow->getSelectedWindowIndex() == w) hidePanelView();
}

// --- PTZ ------------------------------------------------------------------------------------------

bool QXLivePreviewViewController::onClickPTZButton()
{
    // True means the click was dealt with, even though a zero camera gets no panel.
    if (liveManager && liveManager->isCurrentZeroCamera()) return true;
    if (m_ptzPanel && m_ptzPanel->isPannelOpen()) {
        hidePTZPanel();
        return true;
    }
    hideOtherPanel(m_ptzPanel.get());
    return showPTZPanel();
}

bool QXLivePreviewViewController::showPTZPanel()
{
    // The help page is asked for before any check, so it comes up even when the panel cannot open.
    MMHelpWindow::shareInstance().showPage(3);
    if (!m_ptzPanel || !m_playWindow) return false;
    view().bringSubviewToFront(m_ptzPanel.get());
    if (mVerticalButtomBar) view().bringSubviewToFront(mVerticalButtomBar.get());
    auto& grid = *m_playWindow;
    const int i = grid.getSelectedWindowIndex();
    if (i < 0 || grid.getPlayerStatus(i) != 0) return false;
    // The tag remembers how the window was before the panel opened: 1 if already maximised, -1 if
    // not. It must be set before maximizeWindow below, or it would always read 1 and hidePTZPanel
    // would never restore the split.
    m_ptzPanel->setTag(grid.isWindowMaximized() ? 1 : -1);
    grid.setIdentity(i);
    if (liveManager) liveManager->setToolbarEZoomState(i);
    if (m_ptzPanel->tag() != 1) grid.maximizeWindow(i);
    // Electronic zoom is turned off before PTZ is turned on for the window; hidePTZPanel undoes
    // both.
    grid.disableEZoom(i);
    grid.enablePTZ(i);
    m_ptzPanel->showPanel(i);
    if (mHorizButtomBar) mHorizButtomBar->notifyPTZEvent(true);
    if (mVerticalButtomBar) mVerticalButtomBar->notifyPTZEvent(true);
    return true;
}

void QXLivePreviewViewController::hidePTZPanel()
{
    if (!m_ptzPanel) return;
    // The window comes from the panel, not from the selection, which may have moved since the
    // panel opened.
    const int w = m_ptzPanel->winIndex();
    // A movement the panel started ends with the panel.
    if (liveManager) liveManager->stopPtzMovement();
    if (m_playWindow && w >= 0) {
        // Opened from a split, the tag is -1 and the window returns to its place; opened on an
        // enlarged window, the tag is 1 and it stays enlarged.
        if (m_ptzPanel->tag() != 1 && m_playWindow->isWindowMaximized()) m_playWindow->resumeWindow(w);
        m_playWindow->disablePTZ(w);
        m_playWindow->enableEZoom(w);
    }
    m_ptzPanel->hidePanel();
    // Both bars are told here, so every way of closing PTZ resets their buttons.
    if (mHorizButtomBar) mHorizButtomBar->notifyPTZEvent(false);
    if (mVerticalButtomBar) mVerticalButtomBar->notifyPTZEvent(false);
}

// --- stream ------------------------------------------------------------------------------------------

bool QXLivePreviewViewController::onClickEncodeButton()
{
    if (m_playWindow) {
        auto camera = m_playWindow->getCamera(m_playWindow->getSelectedWindowIndex());
        // A zero camera has no stream choice: the click is taken as handled and nothing opens or
        // closes.
        if (camera && Camera2Channel::isZeroCamera(camera.get())) return true;
    }
    if (m_encodePanel && m_encodePanel->isPannelOpen()) {
        hideEncodePanel();
        return true;
    }
    hideOtherPanel(m_encodePanel.get());
    return showEncodePanel();
}

bool QXLivePreviewViewController::showEncodePanel()
{
    if (!m_encodePanel || !m_playWindow) return false;
    view().bringSubviewToFront(m_encodePanel.get());
    if (mVerticalButtomBar) view().bringSubviewToFront(mVerticalButtomBar.get());
    const int i = m_playWindow->getSelectedWindowIndex();
    if (i < 0 || m_playWindow->getPlayerStatus(i) != 0) return false;
    // Stream type 2 selects 0 on the panel and every other type selects 1. For a camera of another
    // class the panel keeps the choice it had.
    if (auto camera = std::dynamic_pointer_cast<DirectRTCamera>(m_playWindow->getCamera(i)))
        m_encodePanel->setStreamType(camera->streamType == 2 ? 0 : 1);
    m_encodePanel->showPanel(i);
    if (mVerticalButtomBar) mVerticalButtomBar->notifyEncodeEvent(true);
    return true;
}

void QXLivePreviewViewController::hideEncodePanel()
{
    // This may be called with the panel already closed, as hideOtherPanel does; the bar is then
    // simply told false again.
    if (m_encodePanel) m_encodePanel->hidePanel();
    if (mVerticalButtomBar) mVerticalButtomBar->notifyEncodeEvent(false);
}

void QXLivePreviewViewController::switchStreamType(int type)
{
    if (liveManager) liveManager->switchStream(type);
}

// --- fisheye ------------------------------------------------------------------------------------------

void QXLivePreviewViewController::onClickFisheyeButton(bool on)
{
    if (on) {
        // The other panels go first, so an open PTZ panel gives its window back before the manager
        // opens the fisheye.
        hideOtherPanel(fisheyePanel.get());
        openFisheye();
    } else {
        closeFisheye();
    }
}

void QXLivePreviewViewController::openFisheye()
{
    // A missing manager counts as a failed opening. The same result goes to both bars and the
    // panel, so a failure leaves all three showing closed.
    const bool ok = liveManager && liveManager->openFisheye();
    if (mVerticalButtomBar) mVerticalButtomBar->notifyFisheyeEvent(ok);
    if (mHorizButtomBar) mHorizButtomBar->notifyFisheyeEvent(ok);
    if (fisheyePanel) {
        fisheyePanel->setPannelOpen(ok);
        // The window is stored so that onDeviceDisconnect_WinIndex can tell whose fisheye to
        // close; closeFisheye sets it back to -1.
        if (ok && m_playWindow) fisheyePanel->setWinIndex(m_playWindow->getSelectedWindowIndex());
    }
}

void QXLivePreviewViewController::closeFisheye()
{
    // Only an open fisheye is closed: the return to the foreground calls
    // this too and must not shrink a window the user enlarged.
    const bool open = fisheyePanel && fisheyePanel->isPannelOpen();
    if (fisheyePanel) {
        // The open state was read above, before this clears it; the other way round, the manager
        // would never be told to close.
        fisheyePanel->setPannelOpen(false);
        fisheyePanel->setWinIndex(-1);
    }
    if (open && liveManager) liveManager->closeFisheye();
    // The bars are reset even when no fisheye was open, which brings a stale button back in line.
    if (mHorizButtomBar) mHorizButtomBar->notifyFisheyeEvent(false);
    if (mVerticalButtomBar) mVerticalButtomBar->notifyFisheyeEvent(false);
}

// --- panel events ------------------------------------------------------------------------------------------

void QXLivePreviewViewController::onPanelEvent_Value(long event, int value)
{
    if (!liveManager) return;
    switch (event) {
    // Each of these three events covers a pair of commands, with value picking the side: event 49
    // with value 1 sends 3, with value 0 sends 4. Event 64 sends 0 whatever its value.
    case 48: liveManager->ptzCommond(value != 0 ? 1 : 2); break;
    case 49: liveManager->ptzCommond(value != 0 ? 3 : 4); break;
    case 50: liveManager->ptzCommond(value != 0 ? 5 : 6); break;
    case 64: liveManager->ptzCommond(0); break;
    case 51: liveManager->ptzPreset(value); break;
    // Events not handled here go to the light and colour handler, and its answer is dropped, so an
    // unknown event has no effect.
    default: onDevicePanelEvent(event, value); break;
    }
}

}  // namespace talvo::app
