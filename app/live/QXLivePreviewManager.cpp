/*
 * Sets up the manager of a live grid and keeps the page indicator under it. Construction names the
 * grid events the manager answers and ties each application, device, talk and door notification to
 * one method. The indicator shows dots for a few pages and text from nine on, with neither for a
 * single page. One method recounts the pages itself, while the other takes the count and current
 * page from its caller.
 */
#include "app/live/QXLivePreviewManager.h"

#include <cstdio>

#include "app/core/QXPageControl.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app {

namespace fd = platform::foundation;

std::shared_ptr<QXLivePreviewManager> QXLivePreviewManager::create()
{
    // init calls shared_from_this, which throws unless a shared pointer already owns the manager,
    // so it cannot run from the constructor.
    auto manager = std::make_shared<QXLivePreviewManager>();
    manager->init();
    return manager;
}

QXLivePreviewManager::QXLivePreviewManager() = default;

QXLivePreviewManager::~QXLivePreviewManager()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
}

void QXLivePreviewManager::init()
{
    using C = Talvo::Mobile::GridCallback;
    answer({C::onPlayerResult, C::onStreamPlayed, C::onStreamStartRequest, C::onNetworkDisconnected,
            C::onPlayFinished, C::onRecordStop, C::onControlClick});
    initGestures();
    // 128 is also what ptzCommandOfDirection gives for no valid direction, so the manager starts
    // with no steering command.
    ptzCmd = 128;
    bAudioOpened_ = false;
    // The SDK's records carry their own size, so each one is filled in, down to the time section
    // nested in every colour entry.
    videoColor_.nStructSize = static_cast<int32_t>(sizeof(AV_CFG_ChannelVideoColor));
    for (auto& entry : videoColor_.stuColor) {
        entry.nStructSize = static_cast<int32_t>(sizeof(AV_CFG_VideoColor));
        entry.stuTimeSection.nStructSize = static_cast<int32_t>(sizeof(AV_CFG_TimeSection));
    }

    auto& centre = fd::NotificationCenter::defaultCenter();
    auto self = shared_from_this();
    using M = QXLivePreviewManager;
    using N = fd::Notification;
    // The handlers capture nothing and receive the manager as an argument, so no closure here
    // holds it.
    centre.addObserver<M>(self, fd::kApplicationWillResignActiveNotification, fd::Value(),
                          [](M& m, const N&) { m.applicationWillResignActive(); });
    centre.addObserver<M>(self, fd::kApplicationDidBecomeActiveNotification, fd::Value(),
                          [](M& m, const N&) { m.applicationDidBecomeActive(); });
    centre.addObserver<M>(self, fd::kApplicationDidEnterBackgroundNotification, fd::Value(),
                          [](M& m, const N&) { m.applicationDidEnterBackground(); });
    centre.addObserver<M>(self, fd::kApplicationWillEnterForegroundNotification, fd::Value(),
                          [](M& m, const N&) { m.applicationWillEnterForeground(); });
    centre.addObserver<M>(self, "DeviceDisconnect", fd::Value(),
                          [](M& m, const N& n) { m.onDeviceDisconnect(n.object.stringValue()); });
    centre.addObserver<M>(self, "pswProtectConfirm", fd::Value(), [](M& m, const N&) { m.handlePswProtectConfirm(); });
    centre.addObserver<M>(self, "TalkStateDisconnect", fd::Value(), [](M& m, const N&) { m.onTalkDisconnect(); });
    centre.addObserver<M>(self, "door_answerCallingNotify", fd::Value(), [](M& m, const N&) { m.answerCalling(); });
    centre.addObserver<M>(self, "door_hangUpCallingNotify", fd::Value(), [](M& m, const N&) { m.hangUpCalling(); });
    centre.addObserver<M>(self, "door_callingNotify", fd::Value(), [](M& m, const N&) { m.handleCalling(); });
    centre.addObserver<M>(self, "ChannelNameChangeNotify", fd::Value(), [](M& m, const N&) { m.onChannelNameChanged(); });
}

void QXLivePreviewManager::onPageCountChanged()
{
    auto* grid = m_playWindow.get();
    long n = grid ? grid->getTotalPageCount() : 0;
    // In saved-view mode each view counts as one page, so three views give 3. The exception is a
    // window maximised out of a split of more than one, where the grid's own count stays.
    if (m_bInViewMode && !(grid && grid->isWindowMaximized() && grid->getSplitNumber() != 1))
        n = static_cast<long>(pViewsGroups.size());
    if (m_lblPager) m_lblPager->setHidden(n < 9);
    if (m_pager) {
        m_pager->setHidden(n == 1 || n >= 9);
        m_pager->setNumberOfPages(n);
    }
}

void QXLivePreviewManager::updatePager_current(long pages, int current)
{
    // Large enough for the longest values: 11 characters, the slash, 20 more and the terminator
    // make 33.
    char text[48];
    std::snprintf(text, sizeof text, "%d/%ld", current, pages);
    if (m_lblPager) {
        m_lblPager->setText(text);
        m_lblPager->setHidden(pages < 9);
    }
    if (m_pager) {
        m_pager->setNumberOfPages(pages);
        // Pages count from 1 in the text but from 0 in the dots: page 3 of 5 reads "3/5" and
        // lights dot 2.
        m_pager->setCurrentPage(current - 1);
        m_pager->updateDots();
        m_pager->setHidden(pages == 1 || pages > 8);
    }
}

}  // namespace talvo::app
