// The live page's stream settings: the encode panel's edit buttons open the
// live stream settings of the selected window's channel as a bottom panel,
// in portrait only; in landscape the settings are read but not shown. The
// built-in demo device is refused. The device, the channel and the page are
// taken on the main thread; the worker only logs in and reads.
#include <cstdio>

#include "app/config/LivePreviewView/QXLiveStreamConfigViewController.h"
#include "app/core/MMPublicFun.h"
#include "app/core/Palette.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/live/QXLivePreviewViewController.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

void QXLivePreviewViewController::editStreamConfig(bool extra)
{
    if (!m_playWindow || !liveManager) return;
    const QXLivePreviewManager::DeviceTarget target =
        liveManager->deviceTargetOf(m_playWindow->getSelectedWindowIndex());
    if (!target.device) return;
    if (target.device->m_szIP == QXConfigration::demoAddress()) {
        const std::string text = QXPubfun::DPLocalizedString("common_msg_no_permission");
        if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
        return;
    }
    StreamConfigSnapshot snapshot;
    snapshot.device = target.device;
    snapshot.page = std::make_shared<QXLiveStreamConfigViewController>();
    snapshot.page->type = extra ? 1 : 0;
    snapshot.page->m_channel = target.device->channelWithID(target.channel);
    std::weak_ptr<ui::Responder> weak = weak_from_this();
    QXHudPrecess::sharedInstance().showWaiting(
        "", [weak, snapshot]() mutable { getStreamConfig(weak, std::move(snapshot)); }, true, nullptr);
}

void QXLivePreviewViewController::getStreamConfig(std::weak_ptr<ui::Responder> page, StreamConfigSnapshot snapshot)
{
    if (!snapshot.device || !snapshot.page) return;
    QXLiveStreamConfigViewController& config = *snapshot.page;
    bool ok = false;
    MMPublicFun::getDeviceLoginHandle(
        *snapshot.device, true,
        [&config, &ok](LoginHandle* login) {
            if (!login) return;
            if (!config.m_channel) std::fprintf(stderr, "%s\n", "获取通道出错！！");
            const std::string message;
            ok = config.getConfig(message);
            // The read hands over no message, so a failed read shows nothing.
            if (!ok && !message.empty()) QXHudPrecess::sharedInstance().ShowTips(message, 1.0, nullptr);
        },
        nullptr);
    // The page goes back to the main thread, to be shown or let go there.
    fd::dispatchAsyncMain([page, config = std::move(snapshot.page), ok] {
        if (!ok) return;
        if (auto self = std::dynamic_pointer_cast<QXLivePreviewViewController>(page.lock()))
            self->showStreamConfig(config);
    });
}

void QXLivePreviewViewController::showStreamConfig(const std::shared_ptr<QXLiveStreamConfigViewController>& config)
{
    encodeConfigNavCtrl = std::make_shared<ui::NavigationController>(config);
    encodeConfigNavCtrl->setNavigationBarHidden(true, false);
    encodeConfigNavCtrl->view().setBackgroundColor(HexColor::colour_popup_background_n());
    const ui::InterfaceOrientation o = ui::StatusBar::orientation();
    if (o == ui::InterfaceOrientation::Portrait || o == ui::InterfaceOrientation::PortraitUpsideDown)
        showPanelView(encodeConfigNavCtrl->sharedView());
}

}  // namespace talvo::app
