// The live page's alarm-output panel: the outputs of the selected window's
// device listed (names read-only) with their switches. The device and the
// page are taken and made on the main thread; the login and the device's
// answers are waited for on a worker behind the waiting overlay.
#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXAlarmoutConfigViewController.h"
#include "app/live/QXLivePreviewViewController.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

void QXLivePreviewViewController::onShowAlarmPanel()
{
    if (!liveManager || !m_playWindow || !liveManager->currentWindowPlaying()) return;
    const QXLivePreviewManager::DeviceTarget target = liveManager->deviceTargetOf(m_playWindow->getSelectedWindowIndex());
    if (!target.device) return;
    // The worker rewrites the device's output list: a list shown now goes
    // first, so no table reads it meanwhile.
    if (alarmOutViewController_ && alarmOutViewController_->isViewLoaded() &&
        alarmOutViewController_->view().superview() != nullptr)
        hidePanelView();
    if (!alarmOutViewController_) {
        alarmOutViewController_ = std::make_shared<QXAlarmoutConfigViewController>();
        alarmOutViewController_->m_bLivePreview = true;
    }
    alarmOutViewController_->setTitle(target.device->m_szDeviceName);
    std::weak_ptr<platform::ui::Responder> weak = weak_from_this();
    auto alarmPage = alarmOutViewController_;
    auto device = target.device;
    QXHudPrecess::sharedInstance().showWaiting(
        QXPubfun::DPLocalizedString("common_msg_connecting"),
        [weak, alarmPage, device] { getAlarmoutConfigExe(weak, alarmPage, device); }, true, nullptr);
}

void QXLivePreviewViewController::getAlarmoutConfigExe(std::weak_ptr<platform::ui::Responder> page,
                                                       std::shared_ptr<QXAlarmoutConfigViewController> alarmPage,
                                                       std::shared_ptr<QXDevice> device)
{
    if (!alarmPage || !device) return;
    MMPublicFun::getDeviceLoginHandle(
        *device, true,
        [&](LoginHandle* handle) {
            if (!handle) return;
            std::string error;
            if (!alarmPage->getAlarmOut_withDevice(error, device)) {
                QXPublicFun::showMsgTip(error);
                return;
            }
            fd::dispatchAsyncMain([page, alarmPage] {
                auto self = std::dynamic_pointer_cast<QXLivePreviewViewController>(page.lock());
                if (!self) return;
                auto shown = alarmPage->sharedView();
                alarmPage->viewWillAppear(false);
                self->showPanelView(shown);
            });
        },
        nullptr);
}

}  // namespace talvo::app
