/*
 * Plays one local video file in the selected window of a grid and keeps the screen in step with
 * it. A command reads the window's player status, chooses between starting, resuming and pausing,
 * and takes a result of 1 from the grid as success. The outcome goes two ways: straight to the
 * delegate for the play button, and through the main queue to the buttons drawn over the window.
 * Grid callbacks come back here and are passed on or turned into toolbar changes. Methods that
 * drive the grid fetch it first and do nothing when it is gone.
 */
#include "app/door/DoorPlaybackManager.h"

#include <cmath>
#include <thread>

#include "components/video/CellWindow.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::GridCallback;
using Talvo::Mobile::PlayWindow;

namespace {

void onMainQueue(std::function<void()> task)
{
    fd::dispatchAsyncMain(std::move(task));
}

}  // namespace

DoorPlaybackManager::DoorPlaybackManager()
{
    answer({GridCallback::onFileTime, GridCallback::onPlayerTime, GridCallback::onPlayFinished,
            GridCallback::onControlClick, GridCallback::onWindowDBClick, GridCallback::onEZooming,
            GridCallback::onEZoomBegin, GridCallback::onEZoomEnd, GridCallback::onTranslateBegin,
            GridCallback::onTranslate, GridCallback::onTranslateEnd});
}

// The manager has to be owned by a shared_ptr: queued tasks find it through weak_from_this, which
// would be empty otherwise, and requestSeek's shared_from_this would throw.
std::shared_ptr<DoorPlaybackManager> DoorPlaybackManager::initWithPlayWindow(
    const std::shared_ptr<PlayWindow>& playWindow, const std::string& url)
{
    auto manager = std::make_shared<DoorPlaybackManager>();
    manager->setMFileUrl(url);
    manager->setMPlayWindow(playWindow);
    return manager;
}

std::string DoorPlaybackManager::toolbarTextOf(const std::string& path)
{
    const size_t videos = path.find("Videos");
    // The 7 skips "Videos" and the separator after it, so "/a/Videos/cam/one.dav" gives "cam/one".
    // The size check keeps substr from throwing when the path ends right at "Videos".
    if (videos != std::string::npos && videos + 7 <= path.size()) {
        const std::string rest = path.substr(videos + 7);
        const size_t dav = rest.find(".dav");
        if (dav != std::string::npos) return rest.substr(0, dav);
    }
    // Not a door recording's path: its base name.
    const size_t slash = path.find_last_of('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.find_last_of('.');
    // A dot in first place does not count as an extension: "clip.mp4" becomes "clip", but ".clip"
    // stays whole.
    return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

std::string DoorPlaybackManager::speedImageKey(float speed)
{
    static const std::pair<float, const char*> kKeys[] = {
        {0.125f, "playback_1_8x_h"}, {0.25f, "playback_1_4x_h"}, {0.5f, "playback_1_2x_h"},
        {2.0f, "playback_2x_h"},     {4.0f, "playback_4x_h"},    {8.0f, "playback_8x_h"},
    };
    // Normal speed, 1, is not in the table, so it yields an empty key, which setPlaySpeedIcon
    // takes as the order to hide the icon.
    for (const auto& [value, key] : kKeys)
        if (std::fabs(speed - value) < 1e-6f) return key;
    return {};
}

int DoorPlaybackManager::selectedIndex()
{
    auto grid = playWindow();
    return grid ? grid->getSelectedWindowIndex() : 0;
}

void DoorPlaybackManager::setWindowCamera(int index, const std::string& url)
{
    auto grid = playWindow();
    if (!grid) return;
    // One camera object serves every window, and its path is filled in before its address goes to
    // the grid.
    mCamera.filePath = url;
    grid->addCamera(&mCamera, index);
    grid->setToolbarText(index, toolbarTextOf(url));
}

void DoorPlaybackManager::playOrPauseLocalVideo()
{
    auto grid = playWindow();
    if (!grid) return;
    const int index = grid->getSelectedWindowIndex();
    // A window without a camera has not been given the file yet, so the first press has to go
    // through playLocalVideo, which attaches it.
    if (!grid->getCamera(index)) {
        playLocalVideo(index);
        return;
    }
    // Status 0 is paused and 2 is resumed; 1 and 4 need the file played afresh. Any other status
    // ignores the press.
    switch (grid->getPlayerStatus(index)) {
    case 0: pauseLocalVideo(index); break;
    case 1:
    case 4: replayLocalVideo(index); break;
    case 2: resumeLocalVideo(index); break;
    default: break;
    }
}

void DoorPlaybackManager::seekLocalVideo(const Talvo::Mobile::TimeInfo& time)
{
    auto grid = playWindow();
    if (!grid) return;
    const int index = grid->getSelectedWindowIndex();
    // The window is brought back to playing before the seek: started without a camera, replayed
    // from status 1 or 4, resumed from 2. The seek is issued whatever those calls return.
    if (!grid->getCamera(index)) playLocalVideo(index);
    else {
        const int status = grid->getPlayerStatus(index);
        if (status == 1 || status == 4) replayLocalVideo(index);
        else if (status == 2) resumeLocalVideo(index);
    }
    grid->seek(index, time);
    ++m_seeksRun;
}

// Returns before the seek has run. The time is copied into the thread, so the caller's object need
// not outlive this call.
void DoorPlaybackManager::requestSeek(const Talvo::Mobile::TimeInfo& time)
{
    // Each seek on a thread of its own, which keeps the manager while it runs.
    std::thread([self = shared_from_this(), time] { self->seekLocalVideo(time); }).detach();
}

void DoorPlaybackManager::slowLocalVideo()
{
    auto grid = playWindow();
    if (!grid) return;
    const int index = grid->getSelectedWindowIndex();
    // Works from the grid's current speed, not from mPlaySpeed. Repeated presses from 1 give 0.5,
    // 0.25 and 0.125; the next half, 0.0625, is below the limit and wraps to 1.
    float speed = grid->playSpeed(index) / 2;
    if (speed < 0.125f) speed = 1.0f;
    mPlaySpeed = speed;
    if (!grid->getCamera(index)) return;
    const int status = grid->getPlayerStatus(index);
    if (status == 1 || status == 4) return;
    // A paused window resumes first, so pressing slow down also restarts the picture.
    if (status == 2) resumeLocalVideo(index);
    grid->setPlaySpeed(speed, index);
    setPlaySpeedIcon(speed, index);
}

void DoorPlaybackManager::playLocalVideo(int index)
{
    auto grid = playWindow();
    if (!grid) return;
    setWindowCamera(index, mFileUrl);
    // Zooming is enabled only once the file plays. A failed start brings up the refresh button and
    // reports not playing.
    if (grid->playVideo(index) == 1) {
        grid->enableEZoom(index);
        updatePlayWindowState(2, true);
    } else {
        updatePlayWindowState(5, false);
    }
}

void DoorPlaybackManager::replayLocalVideo(int index)
{
    auto grid = playWindow();
    if (!grid) return;
    if (grid->playVideo(index) == 1) updatePlayWindowState(2, true);
    else updatePlayWindowState(5, false);
}

void DoorPlaybackManager::resumeLocalVideo(int index)
{
    auto grid = playWindow();
    if (!grid) return;
    if (grid->resume(index) == 1) updatePlayWindowState(2, true);
    else updatePlayWindowState(5, false);
}

void DoorPlaybackManager::pauseLocalVideo(int index)
{
    auto grid = playWindow();
    if (!grid) return;
    // When the pause fails the video is taken to be still running, so the play button is put back
    // to playing.
    if (grid->pause(index) == 1) updatePlayWindowState(3, false);
    else updatePlayWindowState(2, true);
}

void DoorPlaybackManager::stopLocalVideo(int index)
{
    auto grid = playWindow();
    if (!grid) return;
    const int status = grid->getPlayerStatus(index);
    // A successful stop offers the replay button and reports not playing.
    if (grid->stopVideo(index) == 1) updatePlayWindowState(4, false);
    else if (status == 2) updatePlayWindowState(3, true);
    else updatePlayWindowState(2, true);
}

void DoorPlaybackManager::applicationDidEnterBackground()
{
    auto grid = playWindow();
    if (!grid) return;
    const int index = grid->getSelectedWindowIndex();
    // A window with no camera, or with status 1, is left as it is.
    if (grid->getCamera(index) && grid->getPlayerStatus(index) != 1) stopLocalVideo(index);
}

// Makes at most one overlay visible: 0 open, 1 wait, 4 replay, 5 refresh. States 2 and 3 hide all
// four; values outside 0 to 5 are ignored.
void DoorPlaybackManager::updatePlayWindowState(long state)
{
    if (state < 0 || state > 5) return;
    std::weak_ptr<PlayWindow> weakGrid = mPlayWindow;
    std::weak_ptr<DoorPlaybackManager> weak = weak_from_this();
    // Both objects are held weakly, so a task still queued when the screen closes does nothing.
    // The selected window is looked up when the task runs, not when it was queued.
    onMainQueue([weakGrid, weak, state] {
        auto grid = weakGrid.lock();
        auto self = weak.lock();
        if (!grid || !self) return;
        auto* cell = grid->getWindow(grid->getSelectedWindowIndex());
        if (!cell) return;
        state == 0 ? cell->showOpenBtn() : cell->hideOpenBtn();
        state == 5 ? cell->showRefreshBtn() : cell->hideRefreshBtn();
        state == 4 ? cell->showReplayBtn() : cell->hideReplayBtn();
        state == 1 ? cell->showWaitProgress() : cell->hideWaitProgress();
    });
}

void DoorPlaybackManager::updatePlayWindowState(long state, bool playing)
{
    // The delegate is called on the current thread, which is a background one during requestSeek;
    // a receiver that touches views has to hop to the main thread itself.
    if (auto d = reportTo()) d->onPlayOrPauseBtnStateChange(playing);
    updatePlayWindowState(state);
}

void DoorPlaybackManager::setPlaySpeedIcon(float speed, int index)
{
    const std::string key = speedImageKey(speed);
    std::weak_ptr<PlayWindow> weakGrid = mPlayWindow;
    // The button number and key are copied into the task, so it needs only the grid and not the
    // manager.
    const int button = speedIndex;
    onMainQueue([weakGrid, key, index, button] {
        auto grid = weakGrid.lock();
        if (!grid) return;
        if (key.empty()) {
            grid->setToolbarImageVisible(index, button, false);
            return;
        }
        grid->setToolbarImageVisible(index, button, true);
        grid->showToolbarImage(index, button, key);
    });
}

void DoorPlaybackManager::setToolbarState(int index, int button, bool high)
{
    auto grid = playWindow();
    if (!grid) return;
    // Button -1 means reset: the zoom flash stops and the speed icon is hidden, whatever the value
    // of high.
    if (button == -1) {
        grid->stopToolbarBtnFlash(index, eptazIndex, 0);
        grid->setToolbarImageVisible(index, speedIndex, false);
    } else if (high) {
        grid->startToolbarBtnFlash(index, button, 0);
    } else {
        grid->stopToolbarBtnFlash(index, button, 0);
    }
}

void DoorPlaybackManager::onFileTime(int, int64_t beginTime, int64_t endTime)
{
    if (auto d = reportTo()) d->onFileStartTime(beginTime, endTime);
}

void DoorPlaybackManager::onPlayerTime(int winIndex, int64_t time)
{
    if (auto d = reportTo()) d->onPlayerTime(winIndex, time);
}

void DoorPlaybackManager::onPlayFinished(int winIndex)
{
    // Queued ahead of the toolbar reset, so the replay button comes up first. The delegate is told
    // directly, without waiting for either task.
    updatePlayWindowState(4);
    std::weak_ptr<DoorPlaybackManager> weak = weak_from_this();
    onMainQueue([weak] {
        if (auto self = weak.lock()) self->setToolbarState(0, -1, false);
    });
    if (auto d = reportTo()) d->onPlayFinished(winIndex);
}

void DoorPlaybackManager::onControlClick(int winIndex, int control)
{
    // Only control 2 is acted on; it plays the file again in the window that was clicked.
    if (control == 2) replayLocalVideo(winIndex);
}

bool DoorPlaybackManager::onWindowDBClick(int winIndex, int)
{
    auto grid = playWindow();
    // Reports the double click as handled only when there was a zoom to undo. At scale 1 or less
    // it returns false and changes nothing.
    if (!grid || grid->getScale(winIndex) <= 1.0f) return false;
    grid->setIdentity(winIndex);
    grid->stopToolbarBtnFlash(winIndex, eptazIndex, 0);
    return true;
}

void DoorPlaybackManager::onEZooming(int winIndex, float)
{
    auto grid = playWindow();
    if (!grid) return;
    // Uses the scale held by the grid rather than the callback's argument: at 1.5 the toolbar
    // button flashes, and back at 1 it stops.
    setToolbarState(winIndex, eptazIndex, grid->getScale(winIndex) > 1.0f);
}

}  // namespace talvo::app
