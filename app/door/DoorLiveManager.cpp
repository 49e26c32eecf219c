/*
 * Runs the live video of one door station in a window of the video grid. previewWithDevice closes
 * what was there, adds a camera and starts it; the outcome returns through onPlayerResult to
 * handlePlayResult on the main thread, which updates the window and tells the delegate. mDevice
 * links these steps and outlives a move to the background, so that the foreground handler knows
 * what to restart. Dragging a window to the top edge asks the delegate to remove it.
 */
#include "app/door/DoorLiveManager.h"

#include <algorithm>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/MMPublicFun.h"
#include "app/core/MainThread.h"
#include "app/core/Models.h"
#include "base/Log/MobileLog.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellWindow.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/Image.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using Talvo::Mobile::DirectRTCamera;

namespace {

// Used both while dragging and on release, so the highlighted bin agrees with the outcome: y 31
// removes, y 32 does not.
constexpr double kDeleteLine = 32;
constexpr double kForegroundDelay = 0.3;

}  // namespace

DoorLiveManager::DoorLiveManager()
{
    answer({Talvo::Mobile::GridCallback::onPlayerResult, Talvo::Mobile::GridCallback::onControlClick,
            Talvo::Mobile::GridCallback::onWindowSelected, Talvo::Mobile::GridCallback::onWindowDBClick,
            Talvo::Mobile::GridCallback::onMoveWindowBegin, Talvo::Mobile::GridCallback::onMovingWindow,
            Talvo::Mobile::GridCallback::onMoveWindowEnd, Talvo::Mobile::GridCallback::onTranslateBegin,
            Talvo::Mobile::GridCallback::onTranslate, Talvo::Mobile::GridCallback::onTranslateEnd});
}

// Registration needs a shared_ptr to the manager, which does not exist yet inside the constructor,
// so it happens here and the manager must be made through this function.
std::shared_ptr<DoorLiveManager> DoorLiveManager::create()
{
    std::shared_ptr<DoorLiveManager> manager(new DoorLiveManager());
    auto& center = fd::NotificationCenter::defaultCenter();
    center.addObserver<DoorLiveManager>(manager, fd::kApplicationDidEnterBackgroundNotification, fd::Value(),
                                        [](DoorLiveManager& m, const fd::Notification&) {
                                            m.applicationDidEnterBackground();
                                        });
    center.addObserver<DoorLiveManager>(manager, fd::kApplicationWillEnterForegroundNotification, fd::Value(),
                                        [](DoorLiveManager& m, const fd::Notification&) {
                                            m.applicationWillEnterForeground();
                                        });
    // The notification's object carries the device id as a string.
    center.addObserver<DoorLiveManager>(manager, kDeviceDisconnectNotification, fd::Value(),
                                        [](DoorLiveManager& m, const fd::Notification& n) {
                                            m.onDeviceDisconnect(n.object.stringValue());
                                        });
    return manager;
}

DoorLiveManager::~DoorLiveManager()
{
    fd::NotificationCenter::defaultCenter().removeObserver(this);
}

bool DoorLiveManager::hasCamera()
{
    // Without a grid the answer is false.
    auto g = grid();
    return g && g->isCameraExist(g->getSelectedWindowIndex());
}

void DoorLiveManager::previewWithDevice(const std::shared_ptr<DoorDevice>& given)
{
    // A copy: the caller may hand `mDevice` itself, which the close below
    // empties (the foreground's restart of a stopped window then played
    // nothing).
    const std::shared_ptr<DoorDevice> device = given;
    closePreView();
    // Set after the close, which may clear it. A null device thus ends up as a plain close with
    // nothing remembered.
    mDevice = device;
    auto g = grid();
    if (!g || !device) return;
    const int index = g->getSelectedWindowIndex();
    if (auto* cell = g->getWindow(index)) {
        cell->showWaitProgress();
        cell->hideRefreshBtn();
    }
    DirectRTCamera camera;
    camera.loginDeviceInfo = MMPublicFun::getLoginDevice(*device);
    camera.channel = 0;
    // Each new preview starts on the sub stream; switchStream changes to the main one.
    camera.streamType = kSubStream;
    g->addCamera(&camera, index);
    // The camera has already been added at this point, although it is not played. refreshAt needs
    // a camera in the window, so without it the refresh button would do nothing.
    if (auto kept = MMPublicFun::keptRefusal(*device)) {
        // Each wrong attempt counts toward locking the user: the camera
        // waits for the refresh button, the screen says why.
        if (auto* cell = g->getWindow(index)) {
            cell->hideWaitProgress();
            cell->showRefreshBtn();
        }
        m_keptShown = true;
        if (auto d = delegate.lock()) d->playDevice(device, *kept);
        return;
    }
    g->playVideoAsync(index);
    if (auto* cell = g->getWindow(index)) {
        cell->showWaitProgress();
        cell->hideRefreshBtn();
    }
}

void DoorLiveManager::closePreView()
{
    auto g = grid();
    if (!g) return;
    const int index = g->getSelectedWindowIndex();
    if (!g->isCameraExist(index)) return;
    mDevice = nullptr;
    stopVideoAtIndex(index);
    g->removeCamera(index);
    // The cell is looked up again when the block runs, because the grid may be gone by then.
    std::weak_ptr<Talvo::Mobile::PlayWindow> weak = g;
    onMainThread([weak, index] {
        auto grid = weak.lock();
        auto* cell = grid ? grid->getWindow(index) : nullptr;
        if (!cell) return;
        cell->showRefreshBtn();
        cell->hideWaitProgress();
    });
}

// The delegate hears of the stop before the grid is asked to carry it out.
void DoorLiveManager::stopVideoAtIndex(int index)
{
    if (auto d = delegate.lock()) d->closeVideonNotifyUIUpdate();
    if (auto g = grid()) g->stopVideoAsync(index);
}

// Returns true when the window has been switched to the main stream, false when it went to the sub
// stream: a window on the sub stream gives true. With no grid or no DirectRTCamera nothing is
// switched and the result is true as well.
bool DoorLiveManager::switchStream()
{
    auto g = grid();
    if (!g) return true;
    const int index = g->getSelectedWindowIndex();
    auto camera = std::dynamic_pointer_cast<DirectRTCamera>(g->getCamera(index));
    if (!camera) return true;
    const int was = camera->streamType;
    // The change is made on a copy, so the camera in the grid keeps its stream type until it has
    // been stopped and replaced in the same window.
    DirectRTCamera next = *camera;
    next.streamType = was == kMainStream ? kSubStream : kMainStream;
    stopVideoAtIndex(index);
    g->addCamera(&next, index);
    g->playVideoAsync(index);
    return was != kMainStream;
}

void DoorLiveManager::refreshAt(int index)
{
    auto g = grid();
    if (!g || !g->isCameraExist(g->getSelectedWindowIndex())) return;
    // A person's tap: a kept refusal is tried again.
    if (mDevice) MMPublicFun::forgetRefusal(*mDevice);
    if (auto* cell = g->getWindow(index)) {
        cell->showWaitProgress();
        cell->hideRefreshBtn();
    }
    g->playVideoAsync(index);
}

void DoorLiveManager::onPlayerResult(int result, int winIndex, int type)
{
    MobileLogPrintFull(nullptr, 0, nullptr, Talvo::Mobile::LOG_LEVEL_INFO, "DoorLiveManager",
                       "onPlayerResult resultcode:%d, index:%d, optType:%d", result, winIndex, type);
    // Results of other operation types are just logged.
    if (type != 0) return;
    // The manager may be destroyed before the block runs, so the block must not keep or assume it.
    std::weak_ptr<DoorLiveManager> weak = weak_from_this();
    onMainThread([weak, result, winIndex] {
        if (auto self = weak.lock()) self->handlePlayResult(result, winIndex);
    });
}

void DoorLiveManager::handlePlayResult(int result, int winIndex)
{
    // The window's login outcome: a refusal for the credentials is kept, so
    // that nothing tries the station's entry again by itself.
    if (mDevice) MMPublicFun::noteLoginOutcome(*mDevice, static_cast<unsigned>(result) < 2 ? 0 : result);
    m_keptShown = false;
    auto g = grid();
    if (g) {
        auto* cell = g->getWindow(winIndex);
        // Results 0 and 1 count as success. The cast makes negative codes large, so -1 becomes
        // 4294967295 with a 32-bit unsigned and lands in the failure branch with 2 and above.
        if (static_cast<unsigned>(result) < 2) {
            if (cell) cell->hideWaitProgress();
            g->setIdentity(winIndex);
            g->enableEZoom(winIndex);
        } else if (cell) {
            cell->showRefreshBtn();
            cell->hideWaitProgress();
        }
    }
    // The delegate gets failures as well as successes. mDevice is read now, not when play began,
    // so it can be null if the video was closed in between.
    if (auto d = delegate.lock()) d->playDevice(mDevice, result);
}

void DoorLiveManager::onControlClick(int winIndex, int control)
{
    // Control 1 is treated as the refresh button; other controls are ignored here.
    if (control == 1) refreshAt(winIndex);
}

void DoorLiveManager::onWindowSelected(int)
{
    if (auto d = delegate.lock()) d->wndOnClickEvent();
}

bool DoorLiveManager::onWindowDBClick(int winIndex, int)
{
    auto g = grid();
    // Acts just on a window scaled above 1.0. At normal size it returns false and changes nothing.
    if (!g || g->getScale(winIndex) <= 1.0f) return false;
    g->setIdentity(winIndex);
    g->stopToolbarBtnFlash(winIndex, 0, 0);
    return true;
}

void DoorLiveManager::showDeleteImage(bool highlighted)
{
    auto rubbish = mRubbishView.lock();
    if (!rubbish) return;
    const ui::Rect screen = ui::Screen::bounds();
    // The bin image is chosen by its view's width against the screen's shorter side. On a 390 by
    // 844 screen a view 844 wide gets the horizontal image, while one 390 wide is not wider than
    // the short side and gets the portrait image.
    const bool wide = rubbish->bounds().size.width > std::min(screen.size.width, screen.size.height);
    const char* name = wide ? (highlighted ? "horizontal_delete2_h" : "horizontal_delete2")
                            : (highlighted ? "livepreview_body_delete_h" : "livepreview_body_delete_n");
    rubbish->setImage(ui::Image::imageNamed(name));
}

bool DoorLiveManager::onMoveWindowBegin(int winIndex)
{
    auto g = grid();
    auto rubbish = mRubbishView.lock();
    // An empty window has nothing to delete, so the bin is hidden and true is returned; a window
    // with a camera returns false.
    if (!g || !g->isCameraExist(winIndex)) {
        if (rubbish) rubbish->setHidden(true);
        return true;
    }
    if (rubbish) {
        // Unhidden, reset to the plain image and brought to the front before the fade, so that the
        // fade is visible and a highlight from an earlier drag is gone.
        rubbish->setHidden(false);
        showDeleteImage(false);
        if (auto* parent = rubbish->superview()) parent->bringSubviewToFront(rubbish.get());
        ui::View::animate(0.3, [rubbish] { rubbish->setAlpha(1.0); });
    }
    return false;
}

bool DoorLiveManager::onMovingWindow(int winIndex, ui::Point point)
{
    auto g = grid();
    if (!g || !g->isCameraExist(winIndex)) return true;
    showDeleteImage(point.y < kDeleteLine);
    return false;
}

bool DoorLiveManager::onMoveWindowEnd(int winIndex, ui::Point point)
{
    auto g = grid();
    if (!g || !g->isCameraExist(winIndex)) return true;
    if (auto rubbish = mRubbishView.lock()) ui::View::animate(0.3, [rubbish] { rubbish->setAlpha(0.0); });
    // The manager does not close the video itself here; the release is reported and the removal is
    // left to the delegate.
    if (point.y < kDeleteLine && g->isCameraExist(winIndex))
        if (auto d = delegate.lock()) d->removeWndEvent();
    return false;
}

// Stops and removes the camera directly instead of calling closePreView, which would clear mDevice
// and leave the return to the foreground with nothing to restart. A window whose player status is
// not 0 is left as it is.
void DoorLiveManager::applicationDidEnterBackground()
{
    auto g = grid();
    if (!g) return;
    const int index = g->getSelectedWindowIndex();
    if (!g->isCameraExist(index) || g->getPlayerStatus(index) != 0) return;
    stopVideoAtIndex(index);
    g->removeCamera(index);
}

void DoorLiveManager::applicationWillEnterForeground()
{
    if (!mDevice) return;
    std::weak_ptr<DoorLiveManager> weak = weak_from_this();
    // The device is read when the restart runs, not when it is queued: a
    // station chosen (or a video closed) within the delay is not replaced by
    // the one that played before the background.
    fd::dispatchAfterMain(kForegroundDelay, [weak] {
        auto self = weak.lock();
        // Goes through the full preview path, so a refusal that was kept for the station also
        // holds back this restart.
        if (self && self->mDevice) self->previewWithDevice(self->mDevice);
    });
}

void DoorLiveManager::onDeviceDisconnect(const std::string& deviceId)
{
    std::weak_ptr<DoorLiveManager> weak = weak_from_this();
    fd::dispatchAsyncMain([weak, deviceId] {
        auto self = weak.lock();
        auto g = self ? self->grid() : nullptr;
        if (!g) return;
        // Looks at window 0, not at the selected window. Without a DirectRTCamera there, the
        // delegate is not told either.
        auto camera = std::dynamic_pointer_cast<DirectRTCamera>(g->getCamera(0));
        if (!camera) return;
        // Only a matching id stops the video. The camera stays in the window, so the refresh
        // button shown here can play it again.
        if (camera->loginDeviceInfo.strDeviceID == deviceId) {
            self->stopVideoAtIndex(0);
            if (auto* cell = g->getWindow(0)) {
                cell->showRefreshBtn();
                cell->hideWaitProgress();
                cell->hideOpenBtn();
            }
        }
        // Told for each disconnected device that gets this far, including one other than the
        // station in the window, so the delegate has to compare the id itself.
        if (auto d = self->delegate.lock()) d->onDeviceDisconnect(deviceId);
    });
}

}  // namespace talvo::app
