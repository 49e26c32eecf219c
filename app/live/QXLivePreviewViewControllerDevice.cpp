// The live page's device-backed settings of the selected window: the colour
// panel (read, step, reset) and the light panel (capability check, read,
// switch, brightness steps) with their panel events. What a worker needs is
// taken on the main thread before it starts; panels change only there.
#include "app/config/RemoteConfigView/QXConfigDeviceAlarmInfo.h"
#include "app/core/Camera2Channel.h"
#include "app/core/MMPublicFun.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/live/ColorPanel.h"
#include "app/live/LightPanel.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/live/VerticalButtomBar.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// Colour and light run in two stages. The button methods need a selected window whose player
// status is 0; an open panel is simply closed, otherwise a read is started. The panel is shown
// later by a separate call, onColorPanel or onLightPannel_Result, so neither button opens it
// directly. Steps made on an open panel come in through onDevicePanelEvent, which passes on the
// window the panel was opened for. The light check and the door command take their device target
// on the calling thread and hold the manager weakly while the worker runs.
constexpr int kColourStep = 10;

void tipOfKey(const char* key)
{
    const std::string text = QXPubfun::DPLocalizedString(key);
    // A key without a text shows no tip at all.
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

}  // namespace

// --- colour ------------------------------------------------------------------------------------

void QXLivePreviewViewController::onClickColorButton()
{
    if (m_colorPanel) view().bringSubviewToFront(m_colorPanel.get());
    if (mVerticalButtomBar) view().bringSubviewToFront(mVerticalButtomBar.get());
    if (!m_playWindow || !liveManager) return;
    const int i = m_playWindow->getSelectedWindowIndex();
    // A window that is not playing, or a zero camera, has no colour to read, so the click ends
    // here; the panel and bar were already brought to the front.
    if (i < 0 || m_playWindow->getPlayerStatus(i) != 0 || liveManager->isCurrentZeroCamera()) return;
    if (m_colorPanel && m_colorPanel->isPannelOpen()) {
        m_colorPanel->hidePanel();
        if (mVerticalButtomBar) mVerticalButtomBar->notifyColorEvent(false);
        return;
    }
    // The colour panel itself is spared, and the other panels are closed before the read begins.
    hideOtherPanel(m_colorPanel.get());
    liveManager->getColorConfig(i);
}

// The selection is read again here because it may have moved since the click: the panel binds to
// the window selected now, and opens only if that one is playing.
void QXLivePreviewViewController::onColorPanel(int /*result*/)
{
    if (!m_playWindow || !m_colorPanel) return;
    const int i = m_playWindow->getSelectedWindowIndex();
    if (i < 0 || m_playWindow->getPlayerStatus(i) != 0) return;
    m_colorPanel->showPanel(i);
    if (mVerticalButtomBar) mVerticalButtomBar->notifyColorEvent(true);
}

// --- light -------------------------------------------------------------------------------------

void QXLivePreviewViewController::onClickFlashButton()
{
    if (mVerticalButtomBar) view().bringSubviewToFront(mVerticalButtomBar.get());
    if (!m_playWindow || !liveManager) return;
    const int i = m_playWindow->getSelectedWindowIndex();
    if (i < 0 || m_playWindow->getPlayerStatus(i) != 0) return;
    if (m_lightPanel && m_lightPanel->isPannelOpen()) {
        m_lightPanel->hidePanel();
        if (mVerticalButtomBar) mVerticalButtomBar->notifyFlashEvent(false);
        return;
    }
    // The worker gets the window's device and channel as they are now; a
    // window that has lost its camera meanwhile stops the check quietly.
    const QXLivePreviewManager::DeviceTarget target = liveManager->deviceTargetOf(i);
    if (!target.device) return;
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    // The closure holds page and manager weakly, so a slow device does not keep a closed page
    // alive; the target is copied and stays valid.
    std::weak_ptr<QXLivePreviewManager> manager = liveManager;
    QXHudPrecess::sharedInstance().showWaiting(
        "", [weak, manager, target] { checkCameraFlashCapExe(weak, manager, target); }, true, nullptr);
}

// Both callbacks write to a local of this frame, so the answer must be in before the return.
// Without a login handle the local stays false, and the caller then reports the camera as not
// supported.
bool QXLivePreviewViewController::isCurrentCameraSupportFlash(const QXLivePreviewManager::DeviceTarget& target)
{
    if (!target.device) return false;
    bool flash = false;
    MMPublicFun::getDeviceLoginHandle(
        *target.device, false,
        [&flash](LoginHandle* handle) {
            if (!handle) return;
            QXConfigDeviceAlarmInfo::getFlashlightAndPIRCaps([&flash](bool light, bool) { flash = light; },
                                                             handle->handle);
        },
        nullptr);
    return flash;
}

void QXLivePreviewViewController::checkCameraFlashCapExe(std::weak_ptr<platform::ui::Responder> page,
                                                         std::weak_ptr<QXLivePreviewManager> manager,
                                                         const QXLivePreviewManager::DeviceTarget& target)
{
    // The capability is asked first, so a camera without a light is never queried for its flag and
    // gets its own message.
    if (!isCurrentCameraSupportFlash(target)) {
        tipOfKey("common_msg_dev_not_supported");
        return;
    }
    auto m = manager.lock();
    if (!m) return;
    if (!m->getFlashFlagOf(target)) {
        tipOfKey("common_msg_get_cfg_failed");
        return;
    }
    // Success only closes the other panels here; the light panel is opened by onLightPannel_Result
    // with kind 1. Views are touched on the main thread, and the page may be gone by then.
    fd::dispatchAsyncMain([page] {
        auto self = std::dynamic_pointer_cast<QXLivePreviewViewController>(page.lock());
        if (self && self->m_lightPanel) self->hideOtherPanel(self->m_lightPanel.get());
    });
}

void QXLivePreviewViewController::onLightPannel_Result(int kind, int result)
{
    if (!m_lightPanel) return;
    // Kind 1 with any result but -1 opens the panel: result 0 shows the switch off, 1 shows it on.
    // A result of -1 for kinds 1 to 3 just turns the switch off and leaves the panel as it was.
    if (kind == 1 && result != -1) {
        if (!m_playWindow) return;
        m_lightPanel->setSwitchFlag(result != 0);
        view().bringSubviewToFront(m_lightPanel.get());
        if (mVerticalButtomBar) view().bringSubviewToFront(mVerticalButtomBar.get());
        m_lightPanel->showPanel(m_playWindow->getSelectedWindowIndex());
        if (mVerticalButtomBar) mVerticalButtomBar->notifyFlashEvent(true);
        return;
    }
    if ((kind == 1 || kind == 2 || kind == 3) && result == -1) m_lightPanel->setSwitchFlag(false);
}

// --- panel events --------------------------------------------------------------------------------

bool QXLivePreviewViewController::onDevicePanelEvent(long event, int value)
{
    if (!liveManager) return false;
    // Value 1 steps up and anything else steps down: event 54 with value 0 passes (0, -10, 0, 0).
    const int d = value == 1 ? kColourStep : -kColourStep;
    // The panels' own windows are used, not the selected one, so a step still goes to the window
    // the panel was opened for. Without a panel the index is -1.
    const int colourWin = m_colorPanel ? m_colorPanel->winIndex() : -1;
    const int lightWin = m_lightPanel ? m_lightPanel->winIndex() : -1;
    switch (event) {
    // The two light events return at once; the colour events break out of the switch to reach
    // setColorConfig below.
    case 52: liveManager->setFlashValue_Value(lightWin, value); return true;
    case 4096: liveManager->setFlashFlag_Value(lightWin, value != 0); return true;
    case 53: liveManager->setVideoColor_Contrast_Hue_Saturation(d, 0, 0, 0); break;
    case 54: liveManager->setVideoColor_Contrast_Hue_Saturation(0, d, 0, 0); break;
    case 55: liveManager->setVideoColor_Contrast_Hue_Saturation(0, 0, d, 0); break;
    case 56: liveManager->setVideoColor_Contrast_Hue_Saturation(0, 0, 0, d); break;
    case 57: liveManager->resetVideoColor(); break;
    default: return false;
    }
    // Each colour event first changes the manager's values, then applies them to the colour
    // panel's window through this one call.
    liveManager->setColorConfig(colourWin);
    return true;
}

// --- door ----------------------------------------------------------------------------------------

void QXLivePreviewViewController::openClock()
{
    if (!m_playWindow || !liveManager || liveManager->isCurrentZeroCamera()) return;
    const int i = m_playWindow->getSelectedWindowIndex();
    if (i < 0) return;
    // Only a door-station channel: the login marks every channel of a
    // door-station device as one.
    auto camera = m_playWindow->getCamera(i);
    auto channel = camera ? Camera2Channel::camera2channel(camera.get()) : nullptr;
    if (!channel || !channel->m_bHaveVto) return;
    const QXLivePreviewManager::DeviceTarget target = liveManager->deviceTargetOf(i);
    if (!target.device) return;
    std::weak_ptr<QXLivePreviewManager> manager = liveManager;
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [manager, target] {
            // If the manager has gone before the worker gets here, no open command is given.
            if (auto m = manager.lock()) m->accessOpenOf(target);
        },
        true, nullptr);
}

}  // namespace talvo::app
