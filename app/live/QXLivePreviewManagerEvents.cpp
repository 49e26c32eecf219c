// The manager's outside events: a device whose connection breaks, the app
// going to the background and coming back (after the app lock's passcode
// when the lock is on), and the door station's calls. The disconnect comes
// on a network thread and only its device identifier crosses to the main
// queue; everything else runs on the main thread.
#include <memory>
#include <string>

#include "app/core/MainThread.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/player/IPlayer.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellWindow.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// The device identifier of the window's camera ("" without one).
std::string deviceOfWindow(Talvo::Mobile::PlayWindow& grid, int winIndex)
{
    auto camera = std::dynamic_pointer_cast<Talvo::Mobile::DirectBaseCamera>(grid.getCamera(winIndex));
    return camera ? camera->loginDeviceInfo.strDeviceID : std::string();
}

}  // namespace

// --- channel names ------------------------------------------------------------------------------

void QXLivePreviewManager::onChannelNameChanged()
{
    auto self = weak_from_this();
    onMainThread([self] {
        auto manager = self.lock();
        auto* grid = manager ? manager->m_playWindow.get() : nullptr;
        if (!grid) return;
        const int n = grid->getPageCellNumber() * grid->getTotalPageCount();
        for (int p = 0; p < n; ++p) {
            const int w = grid->getIndexByWinPosition(p);
            if (!grid->isCameraExist(w) || grid->getPlayerStatus(w) != Talvo::Mobile::PLAYER_PLAYING) continue;
            grid->setToolbarText(w, manager->getToolbarShowText_ResultCode(w, 0));
        }
    });
}

// --- lost connection ---------------------------------------------------------------------------

void QXLivePreviewManager::onDeviceDisconnect(const std::string& uuid)
{
    // The grid changes on the main thread only: nothing of it is read here.
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    fd::dispatchAsyncMain([weak, uuid] {
        if (auto self = weak.lock()) self->onDeviceDisconnectMain(uuid);
    });
}

void QXLivePreviewManager::onDeviceDisconnectMain(const std::string& uuid)
{
    auto* grid = m_playWindow.get();
    int last = -1;
    if (grid && !uuid.empty()) {
        const int n = grid->getPageCellNumber() * grid->getTotalPageCount();
        for (int p = 0; p < n; ++p) {
            const int w = grid->getIndexByWinPosition(p);
            if (!grid->isCameraExist(w) || deviceOfWindow(*grid, w) != uuid) continue;
            grid->stopVideoAsync(w);
            if (auto* cell = grid->getWindow(w)) {
                cell->showRefreshBtn();
                cell->hideWaitProgress();
                cell->hideOpenBtn();
            }
            std::string text;
            QXPublicFun::getDeviceNameInfo(
                [&](const std::string& device, const std::string& channel) {
                    text = QXPubfun::DPLocalizedString("dev_state_disconnected") + " - " + device + "-" + channel;
                },
                grid->getCamera(w).get());
            grid->setToolbarText(w, text);
            grid->stopToolbarBtnFlash(w, m_eptazIndex, 0);
            grid->stopToolbarBtnFlash(w, m_audioIndex, 0);
            grid->stopToolbarBtnFlash(w, m_recordIndex, 0);
            last = w;
        }
    }

    const std::shared_ptr<QXDevice> device = QXDeviceManager::getDeviceByUUID(uuid);
    if (device && QXDeviceManager::instance().isTalking(uuid)) {
        onTalkStateChange_TalkState(device->m_nDeviceID, false);
        fd::NotificationCenter::defaultCenter().post("DeviceListChanged");
    }
    if (auto* cb = m_callback.get()) cb->onDeviceDisconnect_WinIndex(std::to_string(device ? device->m_nDeviceID : 0), last);
}

// --- background and foreground -----------------------------------------------------------------

void QXLivePreviewManager::applicationDidEnterBackground()
{
    // A restart still waiting from an earlier return must not undo this.
    ++m_stopGeneration;
    // A camera must not keep turning while the app is away.
    stopPtzMovement();
    if (snapShotWndIndex() != -1) stopSnapshot();
    closeAllVideo();
    // The talk ends on this thread without the waiting overlay; its state
    // reaches the bars at once.
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    QXDeviceManager::instance().stopTalkToDevice(
        [weak](std::shared_ptr<QXDevice> device, std::shared_ptr<IOSITalker>) {
            const int id = device ? device->m_nDeviceID : 0;
            auto self = weak.lock();
            if (!self) return;
            onMainThread([weak, id] {
                if (auto s = weak.lock()) s->onTalkStateChange_TalkState(id, false);
            });
        },
        false);
}

void QXLivePreviewManager::applicationWillEnterForeground()
{
    if (QXConfigration::shareInstance().bPswProtect()) return;
    restartAllVideoLater();
}

void QXLivePreviewManager::handlePswProtectConfirm() { restartAllVideoLater(); }

void QXLivePreviewManager::restartAllVideoLater()
{
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    const unsigned generation = m_stopGeneration;
    fd::dispatchAfterMain(kRestartDelay, [weak, generation] {
        auto self = weak.lock();
        if (self && self->m_stopGeneration == generation) self->restartAllVideo();
    });
}

// --- door-station calls ----------------------------------------------------------------------

void QXLivePreviewManager::handleCalling() { applicationDidEnterBackground(); }

void QXLivePreviewManager::answerCalling() { closeAndOpen(true); }

void QXLivePreviewManager::hangUpCalling() { restartAllVideoLater(); }

}  // namespace talvo::app
