// The manager's answers to the grid's player reports: cell states, the
// information-bar text and buttons, the door-opening button of the owner
// page. Reports come on any thread; everything that touches the grid or its
// views runs on the main queue, and the bar's text is made there from what
// the grid holds at that moment.
#include <cstdio>
#include <memory>
#include <string>

#include "app/core/Camera2Channel.h"
#include "app/core/MMPublicFun.h"
#include "app/core/MainThread.h"
#include "app/core/Models.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/player/IPlayer.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::CellWindow;

namespace {

constexpr int kFastBase = QXLivePreviewManager::kFastPlaybackIndexBase;

bool isFastPlayback(int index) { return index >= kFastBase; }
int windowOf(int index) { return isFastPlayback(index) ? index - kFastBase : index; }

void tipKey(const std::string& key)
{
    const std::string text = QXPubfun::DPLocalizedString(key);
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

void tipText(const std::string& text)
{
    if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
}

// Runs the work on the main thread while the manager lives: at once when
// already there (and `now`), else queued.
template <class Work>
void onMainWhileAlive(std::weak_ptr<QXLivePreviewManager> manager, bool now, Work work)
{
    auto guarded = [manager = std::move(manager), work = std::move(work)] {
        if (auto self = manager.lock()) work();
    };
    if (now) onMainThread(std::move(guarded));
    else fd::dispatchAsyncMain(std::move(guarded));
}

}  // namespace

void QXLivePreviewManager::onPlayerResult(int result, int winIndex, int type)
{
    const int a = winIndex;
    const int w = windowOf(a);
    const int code = result;
    std::fprintf(stderr, "onPlayerResult resultcode:%d, index:%d, optType:%d\n", code, w, type);
    // One main-queue turn for the whole answer: the grid and the cells are
    // the main thread's, and so is the snapshot the bar's text is made from.
    onMainWhileAlive(weak_from_this(), true, [this, a, w, code, type] {
        auto* grid = m_playWindow.get();
        if (!grid) return;
        // A live window's login outcome: a refusal for the credentials is
        // kept, so that nothing tries the entry again by itself.
        if (type == 0 && !isFastPlayback(a))
            if (auto device = windowDevice(w)) MMPublicFun::noteLoginOutcome(*device, code == 0 || code == 1 ? 0 : code);
        if (!grid->isCameraExist(w)) showOpenView(w);
        const std::string text = getToolbarShowText_ResultCode(w, code);
        if (type != 0) {
            setToolbarState_Btn_Hight(w, -1, false);
            if (isFastPlayback(a)) {
                if (grid->isCameraExist(w) && code >= 0) {
                    grid->switchPlayer(w, false);
                    grid->removeBrotherCamera(w);
                    if (fd::Application::shared().applicationState() == fd::ApplicationState::Active) {
                        grid->playVideoAsync(w);
                        if (CellWindow* cell = grid->getWindow(w)) {
                            cell->showWaitProgress();
                            cell->hideRefreshBtn();
                        }
                    }
                }
                showReplayCaption(w, false);
                if (auto* cb = m_callback.get()) cb->onFastPlaybackStateChange(-1);
            }
            if (QXDeviceManager::instance().getTalkerWinIndex() == w) doStopTalkEvent();
            notifyLockState_open(w, false);
        } else if (code == 0 || code == 1) {
            if (!grid->isCameraExist(w)) {
                showOpenView(w);
            } else {
                if (bAudioOpened_) {
                    const int selected = grid->getSelectedWindowIndex();
                    grid->playAudio(selected);
                    grid->stopAudio(selected);
                    grid->playAudio(selected);
                }
                grid->setToolbarText(w, text);
                notifyLockState_open(w, true);
            }
            if (isFastPlayback(a)) {
                // The window says it shows a replay, and of when.
                showReplayCaption(w, true);
                if (auto* cb = m_callback.get()) cb->onFastPlaybackStateChange(w);
            }
            grid->enableEZoom(w);
        } else {
            if (!grid->isCameraExist(w)) showOpenView(w);
            else showStopView(w);
            grid->setToolbarText(w, text);
            if (isFastPlayback(a)) {
                closeFastPlayback(w);
                tipText(getNetSDKError(code));
            }
        }
    });
}

// Whether the window's player was stopped or failed since it reported: its
// report is then out of date. A player's first picture is reported from its
// decoding thread and reaches the main queue later; on a loaded machine it
// may come after the player was stopped (a device that went away stops its
// windows and puts their refresh buttons up), and must not take down what
// the stop put up.
bool QXLivePreviewManager::windowStoppedSince(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid || !grid->isCameraExist(w)) return false;
    const int status = grid->getPlayerStatus(w);
    return status == Talvo::Mobile::PLAYER_STOPPED || status == Talvo::Mobile::PLAYER_FAILED;
}

void QXLivePreviewManager::onStreamPlayed(int winIndex)
{
    onMainWhileAlive(weak_from_this(), false, [this, w = windowOf(winIndex)] {
        if (!windowStoppedSince(w)) showPlayView(w);
    });
}

void QXLivePreviewManager::onStreamStartRequest(int winIndex)
{
    // Mapped back like every other report: a fast-playback camera's window
    // shows its spinner while the replay is requested (unless it was
    // stopped before the request was heard here).
    onMainWhileAlive(weak_from_this(), false, [this, w = windowOf(winIndex)] {
        if (!windowStoppedSince(w)) showWaitView(w);
    });
}

void QXLivePreviewManager::onNetworkDisconnected(int winIndex)
{
    onMainWhileAlive(weak_from_this(), true, [this, w = windowOf(winIndex)] { showStopView(w); });
}

void QXLivePreviewManager::onPlayFinished(int winIndex)
{
    onMainWhileAlive(weak_from_this(), true, [this, w = windowOf(winIndex)] { closeFastPlayback(w); });
}

void QXLivePreviewManager::onRecordStop(int winIndex, int errorCode)
{
    onMainWhileAlive(weak_from_this(), true, [this, winIndex, errorCode] {
        if (auto* grid = m_playWindow.get()) grid->stopToolbarBtnFlash(winIndex, m_recordIndex, 0);
        tipKey(errorCode != 0 ? "common_msg_low_memory" : "pb_record_finish");
        if (auto* cb = m_callback.get()) cb->onRecordStateChange();
    });
}

void QXLivePreviewManager::onControlClick(int winIndex, int control)
{
    if (control == 1) refreshAt(winIndex);
    else if (control == 0)
        if (auto* cb = m_callback.get()) cb->clickCross(winIndex);
}

// --- cell states ------------------------------------------------------------------

void QXLivePreviewManager::showOpenView(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (CellWindow* cell = grid->getWindow(w)) {
        cell->hideAllControlBtn();
        cell->showOpenBtn();
    }
    setToolbarState_Btn_Hight(w, -1, false);
}

void QXLivePreviewManager::showWaitView(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (!grid->isCameraExist(w)) return showOpenView(w);
    if (CellWindow* cell = grid->getWindow(w)) {
        cell->hideAllControlBtn();
        cell->showWaitProgress();
    }
    setToolbarState_Btn_Hight(w, -1, false);
}

void QXLivePreviewManager::showStopView(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (!grid->isCameraExist(w)) return showOpenView(w);
    if (CellWindow* cell = grid->getWindow(w)) {
        cell->hideAllControlBtn();
        cell->showRefreshBtn();
    }
    setToolbarState_Btn_Hight(w, -1, false);
}

void QXLivePreviewManager::showPlayView(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (!grid->isCameraExist(w)) return showOpenView(w);
    if (CellWindow* cell = grid->getWindow(w)) cell->hideAllControlBtn();
    setToolbarRecordState(w);
    setToolbarTalkerState(w);
    setToolbarEZoomState(w);
}

void QXLivePreviewManager::doShowCellStateView(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (!grid->isCameraExist(w)) return showOpenView(w);
    switch (grid->getPlayerStatus(w)) {
    case 0: showPlayView(w); break;
    case 1:
    case 4: showStopView(w); break;
    case 2: std::fprintf(stderr, "[Error] realtime recieve pause??\n"); break;
    default: break;
    }
}

// --- information-bar buttons ------------------------------------------------------

void QXLivePreviewManager::setToolbarState_Btn_Hight(int w, int button, bool on)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    if (button == -1) {
        grid->stopToolbarBtnFlash(w, m_eptazIndex, 0);
        grid->stopToolbarBtnFlash(w, m_audioIndex, 0);
        grid->stopToolbarBtnFlash(w, m_recordIndex, 0);
    } else if (on) {
        grid->startToolbarBtnFlash(w, button, 0);
    } else {
        grid->stopToolbarBtnFlash(w, button, 0);
    }
}

void QXLivePreviewManager::setToolbarRecordState(int w)
{
    auto* grid = m_playWindow.get();
    if (grid) setToolbarState_Btn_Hight(w, m_recordIndex, grid->isRecording(w));
}

void QXLivePreviewManager::setToolbarTalkerState(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    auto camera = std::dynamic_pointer_cast<Talvo::Mobile::DirectBaseCamera>(grid->getCamera(w));
    if (!camera) return;
    auto& devices = QXDeviceManager::instance();
    const bool talking = devices.isTalking(camera->loginDeviceInfo.strDeviceID) && devices.getTalkerWinIndex() == w;
    setToolbarState_Btn_Hight(w, m_audioIndex, talking);
}

void QXLivePreviewManager::setToolbarEZoomState(int w)
{
    auto* grid = m_playWindow.get();
    if (grid) setToolbarState_Btn_Hight(w, m_eptazIndex, grid->getScale(w) > 1.0f);
}

void QXLivePreviewManager::notifyLockState_open(int w, bool open)
{
    auto* grid = m_playWindow.get();
    auto* cb = m_callback.get();
    if (!grid || !cb || w != grid->getSelectedWindowIndex()) return;
    auto camera = grid->getCamera(w);
    auto channel = camera ? Camera2Channel::camera2channel(camera.get()) : nullptr;
    if (channel && (channel->m_bHaveVto != 0 || (channel->m_pDevice && channel->m_pDevice->m_bVTO)))
        cb->onOpenDoorButtonState(open);
    else
        cb->onOpenDoorButtonState(false);
}

std::string QXLivePreviewManager::getToolbarShowText_ResultCode(int w, int code)
{
    auto* grid = m_playWindow.get();
    if (!grid || !grid->isCameraExist(w)) return "";
    auto camera = grid->getCamera(w);
    std::string text;
    QXPublicFun::getDeviceNameInfo(
        [&](const std::string& device, const std::string& channel) {
            if (code == 0 || code == 1) text = device + "-" + channel + " ";
            else text = getNetSDKError(code) + " - " + device + "-" + channel;
        },
        camera.get());
    return text;
}

std::string QXLivePreviewManager::getNetSDKError(int code) { return QXPublicFun::getErrDescription(code); }

std::shared_ptr<QXDevice> QXLivePreviewManager::windowDevice(int w)
{
    auto* grid = m_playWindow.get();
    if (!grid || !grid->isCameraExist(w)) return nullptr;
    auto camera = grid->getCamera(w);
    auto channel = camera ? Camera2Channel::camera2channel(camera.get()) : nullptr;
    return channel ? channel->m_pDevice : nullptr;
}

bool QXLivePreviewManager::showKeptRefusal(int w)
{
    auto device = windowDevice(w);
    auto kept = device ? MMPublicFun::keptRefusal(*device) : std::nullopt;
    if (!kept) return false;
    auto* grid = m_playWindow.get();
    showStopView(w);
    std::string text;
    QXPublicFun::getDeviceNameInfo(
        [&](const std::string& name, const std::string& channel) {
            text = MMPublicFun::keptRefusalText(*kept) + " - " + name + "-" + channel;
        },
        grid->getCamera(w).get());
    grid->setToolbarText(w, text);
    return true;
}

}  // namespace talvo::app
