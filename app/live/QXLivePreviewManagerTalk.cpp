// The manager's talk and stream sound of the selected window, kept apart
// (a talk turns the sound off, the sound ends a talk), and its snapshot and
// recording commands. Main thread, except where said.
#include <memory>

#include "app/core/MainThread.h"
#include "app/core/Camera2Channel.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/live/QXLivePreviewManager.h"
#include "app/live/QXRecordVideoManager.h"
#include "app/live/QXSnapshotManager.h"
#include "components/player/PlatformCamera.h"
#include "platform/foundation/Permissions.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

// A key whose localized text is empty shows no tip at all.
void talkTip(const std::string& key)
{
    const std::string text = QXPubfun::DPLocalizedString(key);
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

// Queues the talk state to the manager on the main queue while it lives.
TalkInfo::Result talkStateTo(std::weak_ptr<QXLivePreviewManager> weak, bool fromTalker)
{
    // The callback holds the manager weakly, so a pending talk request does not keep it alive. The
    // id and the flag are worked out here, before queuing, so neither the device nor the talker
    // travels to the main queue.
    return [weak, fromTalker](std::shared_ptr<QXDevice> device, std::shared_ptr<IOSITalker> talker) {
        const int id = device ? device->m_nDeviceID : 0;
        // A start counts as on only when a talker came back, so a failed start reports off. A stop
        // passes fromTalker as false and reports off whatever the talker argument holds.
        const bool on = fromTalker && talker != nullptr;
        fd::dispatchAsyncMain([weak, id, on] {
            if (auto self = weak.lock()) self->onTalkStateChange_TalkState(id, on);
        });
    };
}

}  // namespace

void QXLivePreviewManager::switchTalk()
{
    // The platform's table: 0 not asked, 1 restricted, 2 refused, 3 allowed.
    const auto status = fd::Permissions::status(fd::Permission::Microphone);
    // A permission not asked for yet passes this check; only restricted and refused end here with
    // a tip.
    if (status != fd::AuthorizationStatus::NotDetermined && status != fd::AuthorizationStatus::Authorized) {
        talkTip("access_deny_microphone");
        return;
    }
    // A running talk is ended whichever window it belongs to, and before the playing check, so it
    // can be stopped while the selected window shows nothing.
    if (QXDeviceManager::instance().isTalking()) {
        doStopTalkEvent();
        return;
    }
    if (!currentWindowPlaying()) return;
    // With the flag set, switchAudio can only take its closing branch, so the sound is off before
    // the talk starts.
    if (bAudioOpened_) switchAudio();
    if (auto* grid = m_playWindow.get()) doStartTalkEvent(grid->getSelectedWindowIndex());
}

// Needs a camera of the direct kind, its channel and a known device. If one is missing it returns
// without a talk state report.
void QXLivePreviewManager::doStartTalkEvent(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    auto camera = std::dynamic_pointer_cast<Talvo::Mobile::DirectBaseCamera>(grid->getCamera(w));
    if (!camera) return;
    auto channel = Camera2Channel::camera2channel(camera.get());
    auto device = QXDeviceManager::getDeviceByUUID(camera->loginDeviceInfo.strDeviceID);
    if (!channel || !device) return;
    // A zero-channel size of 0 with channel number 3 passes 3; a size of 1 passes -1 instead of
    // the channel number.
    doStartTalkEvent_Channel_WinIndex(device, channel->m_nZeroChannelSize <= 0 ? channel->m_nChannel : -1, w);
}

void QXLivePreviewManager::doStartTalkEvent_Channel_WinIndex(const std::shared_ptr<QXDevice>& device, int channel,
                                                             int w)
{
    QXDeviceManager::instance().startTalkToDevice(device, channel, w, talkStateTo(weak_from_this(), true), true);
}

// Without a running talk this does nothing and reports nothing, so callers such as the player
// result handler need not check first.
void QXLivePreviewManager::doStopTalkEvent()
{
    auto& devices = QXDeviceManager::instance();
    if (!devices.isTalking()) return;
    devices.stopTalkToDevice(talkStateTo(weak_from_this(), false), true);
}

void QXLivePreviewManager::onTalkStateChange_TalkState(int /*deviceId*/, bool talking)
{
    if (auto* cb = m_callback.get()) cb->onTalkStateChange(talking);
    const int w = QXDeviceManager::instance().getTalkerWinIndex();
    // An index of -1 means no window holds the talk, so no button is touched. Otherwise the button
    // is set from what the device manager says now, not from the flag, which may have waited in
    // the queue.
    if (w != -1) setToolbarTalkerState(w);
}

void QXLivePreviewManager::onTalkDisconnect()
{
    if (againOnMainThread(weak_from_this(), [](QXLivePreviewManager& m) { m.onTalkDisconnect(); })) return;
    auto* grid = m_playWindow.get();
    if (!grid) return;
    // The report names no window, so the button is cleared on all pages: 4 cells on 3 pages give
    // windows 11 down to 0.
    const int n = grid->getPageCellNumber() * grid->getTotalPageCount();
    for (int w = n - 1; w >= 0; --w) setToolbarState_Btn_Hight(w, 1, false);
}

void QXLivePreviewManager::switchAudio()
{
    if (bAudioOpened_) {
        closeAudio();
    } else if (QXDeviceManager::instance().isTalking()) {
        std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
        // The talk has to end before the sound opens, so the stop runs as the work of the waiting
        // display.
        QXHudPrecess::sharedInstance().showWaiting(
            "",
            [weak] {
                if (auto self = weak.lock()) self->stopTalkAndOpenAudioExe();
            },
            true, nullptr);
    } else {
        openAudio();
    }
}

void QXLivePreviewManager::stopTalkAndOpenAudioExe()
{
    std::weak_ptr<QXLivePreviewManager> weak = weak_from_this();
    QXDeviceManager::instance().stopTalkToDevice(talkStateTo(weak, false), false);
    // Opening the sound touches the grid and the callback, so it goes to the main queue, after the
    // stop call has returned.
    fd::dispatchAsyncMain([weak] {
        if (auto self = weak.lock()) self->openAudio();
    });
}

void QXLivePreviewManager::openAudio()
{
    if (auto* grid = m_playWindow.get()) grid->playAudio(grid->getSelectedWindowIndex());
    // Set even without a grid: onPlayerResult reads this flag to start the selected window's sound
    // again when a stream begins.
    bAudioOpened_ = true;
    if (auto* cb = m_callback.get()) cb->onAudioStateChange(true);
}

void QXLivePreviewManager::closeAudio()
{
    if (auto* grid = m_playWindow.get()) grid->stopAudio(grid->getSelectedWindowIndex());
    bAudioOpened_ = false;
    if (auto* cb = m_callback.get()) cb->onAudioStateChange(false);
}

void QXLivePreviewManager::snapshot()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (!snapshotManager_) {
        snapshotManager_ = std::make_shared<QXSnapshotManager>();
        snapshotManager_->setPlayWindow(grid);
    }
    // Set for each snapshot, because the manager object is kept while the selection changes.
    snapshotManager_->setSnapShotWndIndex(grid->getSelectedWindowIndex());
    snapshotManager_->snapShot();
}

void QXLivePreviewManager::recordStream()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (!recordVideoManager_) {
        recordVideoManager_ = std::make_shared<QXRecordVideoManager>();
        recordVideoManager_->setPlayWindow(grid);
        // Handed over only at creation, so m_recordIndex must hold its value before the first
        // recording.
        recordVideoManager_->setRecordIndex(m_recordIndex);
    }
    recordVideoManager_->startRecord();
    if (auto* cb = m_callback.get()) cb->onRecordStateChange();
}

bool QXLivePreviewManager::isSelectedWindowRecording()
{
    auto* grid = m_playWindow.get();
    return grid && grid->isRecording(grid->getSelectedWindowIndex());
}

// Gives -1 until the first snapshot has created the snapshot manager.
int QXLivePreviewManager::snapShotWndIndex()
{
    return snapshotManager_ ? snapshotManager_->snapShotWndIndex() : -1;
}

void QXLivePreviewManager::stopSnapshot()
{
    if (snapshotManager_) snapshotManager_->stopSnapshot();
}

}  // namespace talvo::app
