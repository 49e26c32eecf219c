// The live page's snapshot, recording, talk, stream-sound and fast-playback
// commands, the tool-bar state callbacks of the manager, the reaction to
// the app-wide talk and the talk list it presents. Main thread.
#include <cstdint>
#include <memory>

#include "app/core/MainThread.h"
#include "app/core/Camera2Channel.h"
#include "app/live/HorizontalButtomBar.h"
#include "app/live/QXLivePreviewViewController.h"
#include "app/live/QXTalkListViewController_iPhone.h"
#include "app/live/VerticalButtomBar.h"
#include "app/shell/ShellSupport.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Navigation.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;

namespace {

// Button methods act on the live manager, and the state callbacks carry its state to whichever of
// the two tool bars exist. The audio, talk and fast-playback callbacks move themselves to the main
// thread first. Pressing and releasing the talk button work as a pair: the press schedules the
// talk list, the release cancels it and switches talk. The app-wide talk notification reuses the
// same callbacks and then settles the manager, in one block on the main queue.
constexpr const char* kShowTalkManager = "ShowTalkManager:";

// The button's address serves as the request's argument, so the release can cancel exactly what
// the press scheduled. It is only compared as a number, not followed.
fd::Value talkButtonKey(ui::Button* button)
{
    return fd::Value(static_cast<long long>(reinterpret_cast<std::intptr_t>(button)));
}

}  // namespace

bool QXLivePreviewViewController::onClickSnapshotButton()
{
    // With no window selected nothing is taken, yet the click still counts as handled.
    if (m_playWindow && m_playWindow->getSelectedWindowIndex() != -1) liveManager->snapshot();
    return true;
}

bool QXLivePreviewViewController::onClickRecordVideoButton()
{
    liveManager->recordStream();
    return true;
}

bool QXLivePreviewViewController::onClickTalkerButton()
{
    liveManager->switchTalk();
    return true;
}

void QXLivePreviewViewController::onClickTalkDown(ui::Button* button)
{
    // The long press for the talk list exists only in portrait and outside single-window mode;
    // elsewhere the release alone switches talk.
    if (!isPortraitOrientation(interfaceOrientation()) || m_bSingleWin) return;
    std::weak_ptr<QXLivePreviewViewController> weak = self<QXLivePreviewViewController>();
    // A release after 0.4 seconds cancels the list before it shows; a button held for 1.5 seconds
    // gets it. Name and key must match those in onClickTalkUp, or the cancel finds nothing.
    fd::performAfterDelay(this, kShowTalkManager, talkButtonKey(button), 1.5, [weak, button] {
        if (auto page = weak.lock()) page->ShowTalkManager(button);
    });
}

void QXLivePreviewViewController::onClickTalkUp(ui::Button* button)
{
    fd::cancelPreviousPerformRequests(this, kShowTalkManager, talkButtonKey(button));
    // Talk is switched on every release, whether or not a list was pending.
    liveManager->switchTalk();
}

void QXLivePreviewViewController::onClickAudioButton()
{
    if (!m_playWindow) return;
    const int w = m_playWindow->getSelectedWindowIndex();
    if (w != -1 && m_playWindow->getPlayerStatus(w) == 0) liveManager->switchAudio();
}

void QXLivePreviewViewController::fastPlayback()
{
    if (liveManager->isCurrentZeroCamera()) return;
    // Passing null spares no panel, so all of them are closed before playback is switched.
    hideOtherPanel(nullptr);
    liveManager->switchFastPlayback();
}

void QXLivePreviewViewController::ShowTalkManager(ui::Button* /*button*/)
{
    auto list = std::make_shared<QXTalkListViewController_iPhone>();
    list->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    auto navigation = std::make_shared<ui::NavigationController>(list);
    navigation->setModalPresentationStyle(ui::ModalPresentationStyle::FullScreen);
    styleNavigationBar(*navigation);
    // The page's own navigation controller presents the list when there is one; otherwise the page
    // does it itself.
    if (auto* own = navigationController()) own->presentViewController(navigation, true);
    else presentViewController(navigation, true);
}

void QXLivePreviewViewController::onAudioStateChange(bool on)
{
    // A true result means the call was handed on to the main thread and will run there again, so
    // this pass must stop before touching the bars.
    if (againOnMainThread(self<QXLivePreviewViewController>(),
                          [on](QXLivePreviewViewController& p) { p.onAudioStateChange(on); }))
        return;
    if (mVerticalButtomBar) mVerticalButtomBar->onAudioStateChange(on);
    if (mHorizButtomBar) mHorizButtomBar->notifyAudioStateChange(on);
}

void QXLivePreviewViewController::onTalkStateChange(bool on)
{
    if (againOnMainThread(self<QXLivePreviewViewController>(),
                          [on](QXLivePreviewViewController& p) { p.onTalkStateChange(on); }))
        return;
    if (mVerticalButtomBar) mVerticalButtomBar->onTalkStateChange(on);
    if (mHorizButtomBar) mHorizButtomBar->notifyTalkStateChange(on);
}

void QXLivePreviewViewController::onRecordStateChange()
{
    if (mVerticalButtomBar) mVerticalButtomBar->updateRecordState();
    if (mHorizButtomBar) mHorizButtomBar->updateRecordState();
}

void QXLivePreviewViewController::onFastPlaybackStateChange(int winIndex)
{
    if (againOnMainThread(self<QXLivePreviewViewController>(),
                          [winIndex](QXLivePreviewViewController& p) { p.onFastPlaybackStateChange(winIndex); }))
        return;
    // Two windows matter here: winIndex is the one whose state changed, while the bars' second
    // call gets the selected one, or -1 without a grid.
    const int selected = m_playWindow ? m_playWindow->getSelectedWindowIndex() : -1;
    if (mVerticalButtomBar) {
        mVerticalButtomBar->onFastPlaybackStateChange(winIndex);
        mVerticalButtomBar->notifyFastPlaybackEvent(selected);
    }
    if (mHorizButtomBar) {
        mHorizButtomBar->onFastPlaybackStateChange(winIndex);
        mHorizButtomBar->notifyFastPlaybackEvent(selected);
    }
}

void QXLivePreviewViewController::onTalkStateChangeNotification(bool on)
{
    // Posted on the device manager's worker: the whole reaction, the
    // manager's sound flag included, runs on the main queue, where that flag
    // is read.
    std::weak_ptr<QXLivePreviewViewController> weak = self<QXLivePreviewViewController>();
    // The page is held weakly because it may close before the main queue reaches this block.
    auto reaction = [weak, on] {
        auto page = weak.lock();
        if (!page) return;
        page->onTalkStateChange(on);
        // Talk starting turns the stream sound off, so the bars and the manager's flag are cleared
        // together; if only one changed, the button would disagree with the manager. Talk ending
        // is passed to the manager's onTalkDisconnect.
        if (on) {
            page->onAudioStateChange(false);
            if (page->liveManager) page->liveManager->setBAudioOpened(false);
        } else if (page->liveManager) {
            page->liveManager->onTalkDisconnect();
        }
    };
    fd::dispatchAsyncMain(reaction);
}

}  // namespace talvo::app
