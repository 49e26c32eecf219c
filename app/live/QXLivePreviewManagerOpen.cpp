// The manager's opening and closing of windows, the stream switch and the
// queries over the grid's cameras. Main thread.
#include <memory>

#include "app/core/Camera2Channel.h"
#include "app/core/MMPublicFun.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXWindowMemory.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/player/PlatformCamera.h"
#include "components/video/CellWindow.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app {

namespace fd = platform::foundation;
using Talvo::Mobile::CellWindow;
using Talvo::Mobile::DirectRTCamera;

namespace {

// Window indices 0 .. cells x pages - 1 of the grid.
int allWindowCount(Talvo::Mobile::PlayWindow& grid)
{
    // A negative product is turned into 0, so the loops over all windows simply do nothing.
    const int n = grid.getPageCellNumber() * grid.getTotalPageCount();
    return n > 0 ? n : 0;
}

// A closed window's cell: no spinner, no refresh button, no text; the open
// button where the camera was removed.
void resetCell(Talvo::Mobile::PlayWindow& grid, int w, bool removed)
{
    // The grid may have no cell for this index. The toolbar text is cleared even then.
    Talvo::Mobile::CellWindow* cell = grid.getWindow(w);
    if (cell && removed) cell->showOpenBtn();
    if (cell) {
        cell->hideRefreshBtn();
        cell->hideWaitProgress();
    }
    grid.setToolbarText(w, "");
}

// Takes a position, not a window index. With 4 cells, page 1 accepts positions 4 to 7; with 0
// cells no position is accepted.
bool onCurrentPage(Talvo::Mobile::PlayWindow& grid, int position)
{
    const int c = grid.getPageCellNumber();
    const int page = grid.getCurrentPage();
    return c * page <= position && position < c * (page + 1);
}

}  // namespace

// Gives 2 when the device's preview stream setting is 0, and 3 for other settings or a channel
// without a device. These are the same two values switchStream chooses between.
int QXLivePreviewManager::defaultStreamType(const QXChannel& channel)
{
    return channel.m_pDevice && channel.m_pDevice->m_emPreviewStream == 0 ? 2 : 3;
}

void QXLivePreviewManager::openVideo_atWindow(const std::shared_ptr<QXChannel>& channel, int winIndex)
{
    // Checked here because the next line dereferences the channel before the called method can
    // test it.
    if (!channel) return;
    openVideo_atWindow_streamType(channel, winIndex, defaultStreamType(*channel));
}

// Binds a live camera to the window and asks for playback. The camera must be added before
// playVideoAt, which works only on the window index. A channel without a device is ignored and
// leaves the window as it was.
void QXLivePreviewManager::openVideo_atWindow_streamType(const std::shared_ptr<QXChannel>& channel, int winIndex,
                                                         int streamType)
{
    auto* grid = m_playWindow.get();
    if (!grid || !channel || !channel->m_pDevice) return;
    DirectRTCamera camera;
    camera.loginDeviceInfo = MMPublicFun::getLoginDevice(*channel->m_pDevice);
    const int z = channel->m_nZeroChannelSize;
    if (z <= 0) {
        camera.channel = channel->m_nChannel;
        camera.streamType = streamType;
    } else {
        // Zero channels get negative numbers so they cannot collide with ordinary ones. With size
        // 4, channel 0 becomes -4 and channel 1 becomes -8; without the + 1, channel 0 would stay
        // 0. The stream type asked for is ignored: size 4 uses 7 and every other size uses 10.
        camera.channel = -z * (channel->m_nChannel + 1);
        camera.streamType = z == 4 ? 7 : 10;
    }
    grid->addCamera(&camera, winIndex);
    QXDeviceManager::setDeviceChannelSelect(channel, true);
    playVideoAt(winIndex);
}

void QXLivePreviewManager::playVideoAt(int winIndex)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    // A window on another page keeps its camera but is not started. showKeptRefusal returning true
    // also holds the start back, and refreshAt is the way past that. The owner's callback below is
    // called in each case, since the camera is bound either way.
    if (onCurrentPage(*grid, grid->getWinPositionByIndex(winIndex)) && !showKeptRefusal(winIndex))
        grid->playVideoAsync(winIndex);
    if (auto* cb = m_callback.get()) cb->onCameraBinded();
}

void QXLivePreviewManager::previewWithChannel(const std::shared_ptr<QXChannel>& channel)
{
    auto* grid = m_playWindow.get();
    if (!grid || !channel) return;
    const int w = grid->getSelectedWindowIndex();
    openVideo_atWindow(channel, w);
    if (m_bInViewMode && nCurViewIndex >= 0 && nCurViewIndex < static_cast<int>(pViewsGroups.size()) &&
        pViewsGroups[nCurViewIndex]) {
        auto memory = std::make_shared<QXWindowMemory>();
        memory->pChannel = channel;
        // The stream type is read back from the window rather than assumed, because a zero channel
        // is opened with 7 or 10 instead of the default type.
        auto camera = std::dynamic_pointer_cast<DirectRTCamera>(grid->getCamera(w));
        memory->nStreamType = camera ? camera->streamType : defaultStreamType(*channel);
        memory->nWindowID = w;
        pViewsGroups[nCurViewIndex]->m_pChannels.push_back(memory);
    }
    // Comes after the entry was added, since in saved-view mode it is pViewsGroups that gets
    // stored.
    updateMemory();
    if (channel->m_pDevice)
        QXDeviceManager::setDeviceChannelSelect(channel->m_pDevice->m_nDeviceID, channel->m_nChannel, true);
}

void QXLivePreviewManager::previewWithDevice(const std::shared_ptr<QXDevice>& device)
{
    auto* grid = m_playWindow.get();
    if (!grid || !device) return;
    // Saved-view mode has to end before the save at the bottom, or updateMemory would store the
    // old views instead of the device's windows.
    m_bInViewMode = false;
    closeAll();
    // Counts only the channels really opened, so skipped entries leave no empty window: if the
    // second of three is skipped, the third opens in window 1.
    int k = 0;
    const TagLoginDeviceInfo login = MMPublicFun::getLoginDevice(*device);
    const int streamType = device->m_emPreviewStream == 0 ? 2 : 3;
    for (const auto& ch : device->m_Channels) {
        if (!ch || ch->m_nZeroChannelSize >= 1) continue;
        QXDeviceManager::setDeviceChannelSelect(ch, true);
        if (CellWindow* cell = grid->getWindow(k)) {
            cell->showWaitProgress();
            cell->hideOpenBtn();
            cell->hideRefreshBtn();
        }
        DirectRTCamera camera;
        camera.loginDeviceInfo = login;
        // The channel's own number: a list with a gap (0, 1, 3) opens 3, not
        // a running count that names a channel the device lacks.
        camera.channel = ch->m_nChannel;
        camera.streamType = streamType;
        grid->addCamera(&camera, k);
        if (onCurrentPage(*grid, k) && !showKeptRefusal(k)) grid->playVideoAsync(k);
        ++k;
    }
    if (auto* cb = m_callback.get()) cb->onCameraBinded();
    onPageCountChanged();
    updatePager_current(grid->getTotalPageCount(), grid->getCurrentPage() + 1);
    updateMemory();
}

void QXLivePreviewManager::previewWithChannels(const std::vector<std::shared_ptr<QXChannel>>& channels)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    m_bInViewMode = false;
    closeAll();
    // The place in the list is the window number. A null channel is ignored by openVideo_atWindow
    // and leaves its window empty, where previewWithDevice would close the gap.
    for (size_t k = 0; k < channels.size(); ++k) openVideo_atWindow(channels[k], static_cast<int>(k));
    onPageCountChanged();
    updatePager_current(grid->getTotalPageCount(), grid->getCurrentPage() + 1);
    updateMemory();
}

void QXLivePreviewManager::refreshAt(int winIndex)
{
    auto* grid = m_playWindow.get();
    if (!grid || !grid->isCameraExist(winIndex)) return;
    // Has to come before the new start. The playback below is also requested directly, not through
    // playVideoAt, so showKeptRefusal cannot hold back a refresh the user asked for.
    if (auto device = windowDevice(winIndex)) MMPublicFun::forgetRefusal(*device);
    if (CellWindow* cell = grid->getWindow(winIndex)) {
        cell->showWaitProgress();
        cell->hideRefreshBtn();
        cell->hideOpenBtn();
    }
    grid->playVideoAsync(winIndex);
}

void QXLivePreviewManager::switchStream(int stream)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    const int wanted = stream != 0 ? 3 : 2;
    const int w = grid->getSelectedWindowIndex();
    auto camera = std::dynamic_pointer_cast<DirectRTCamera>(grid->getCamera(w));
    // A window in fast playback fails the cast to a live camera and is left alone. So is a zero
    // channel, whose stream type follows from its size, and a window already on the wanted stream,
    // which would restart for nothing.
    if (!camera || Camera2Channel::isZeroCamera(camera.get()) || camera->streamType == wanted) return;
    grid->stopVideoAsync(w);
    // The change is made on a copy, so the camera object the grid handed out is not altered. The
    // old stream is stopped before the camera is replaced, and the new one starts after it.
    DirectRTCamera changed = *camera;
    changed.streamType = wanted;
    grid->addCamera(&changed, w);
    grid->playVideoAsync(w);
    if (m_bInViewMode && nCurViewIndex >= 0 && nCurViewIndex < static_cast<int>(pViewsGroups.size()) &&
        pViewsGroups[nCurViewIndex]) {
        for (auto& member : pViewsGroups[nCurViewIndex]->m_pChannels)
            if (auto memory = std::dynamic_pointer_cast<QXWindowMemory>(member); memory && memory->nWindowID == w) {
                // Keeps the saved view in step with the window, so that reopening it uses the new
                // stream. Only the first entry with this window number is changed.
                memory->nStreamType = wanted;
                break;
            }
    }
    updateMemory();
}

void QXLivePreviewManager::closeAt_removeCamera(int winIndex, bool remove)
{
    if (!m_playWindow.get()) return;
    closeWindow(winIndex, remove);
    // Runs when the last camera has gone. With remove false the camera stays in its window, so as
    // long as one exists only the single window is reset.
    if (!hasCameras()) resetEveryWindow(remove);
}

void QXLivePreviewManager::closeWindow(int winIndex, bool remove)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    // A PTZ movement running on the window would otherwise go on turning
    // the camera after its window closed.
    stopPtzMovement(winIndex);
    if (remove) {
        // The channel is worked out from the window's camera, so it must be deselected before
        // removeCamera takes that camera away.
        if (auto camera = grid->getCamera(winIndex))
            if (auto channel = Camera2Channel::camera2channel(camera.get()))
                QXDeviceManager::setDeviceChannelSelect(channel, false);
        grid->removeCamera(winIndex);
        onPlayerResult(0, winIndex, 1);
        // The result is also reported for the index shifted by kFastPlaybackIndexBase, the
        // constant fast playback gives to its partner camera, so both numbers of the window are
        // covered.
        onPlayerResult(-1, winIndex + kFastPlaybackIndexBase, 1);
    }
    grid->stopVideoAsync(winIndex);
    grid->stopToolbarBtnFlash(winIndex, m_recordIndex, 0);
    resetCell(*grid, winIndex, remove);
}

void QXLivePreviewManager::resetEveryWindow(bool removed)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    // Windows 0 to 15, whatever the grid's count: each window closed by the
    // manager was reset on its own already.
    constexpr int kResetWindows = 16;
    for (int w = 0; w < kResetWindows; ++w) {
        grid->stopToolbarBtnFlash(w, m_recordIndex, 0);
        resetCell(*grid, w, removed);
    }
}

// Removes every camera and leaves the grid empty. A caller that wants the view remembered has to
// save it first, as closeAndOpen does, because afterwards currentPlayViewState finds no cameras to
// record.
void QXLivePreviewManager::closeAll()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    // Read once before anything is removed, so the loop's range does not depend on what removing
    // cameras does to the page count.
    const int n = allWindowCount(*grid);
    // Each window closed, then every cell reset once (not once a window).
    for (int w = n - 1; w >= 0; --w) {
        // Recording is stopped while the window's video still runs; closeWindow then stops the
        // video itself.
        grid->stopRecord(w);
        closeWindow(w, true);
    }
    if (!hasCameras()) resetEveryWindow(true);
    grid->clearCameras();
    if (auto* cb = m_callback.get()) cb->onFastPlaybackStateChange(-1);
    updatePager_current(grid->getTotalPageCount(), grid->getCurrentPage() + 1);
    onPageCountChanged();
    fd::NotificationCenter::defaultCenter().post("Panel_SelectWinIndexChange");
}

// Stops the video but keeps the cameras in their windows, which is what lets restartAllVideo play
// them again.
void QXLivePreviewManager::closeAllVideo()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    const int n = allWindowCount(*grid);
    for (int w = 0; w < n; ++w) closeWindow(w, false);
    if (!hasCameras()) resetEveryWindow(false);
}

void QXLivePreviewManager::restartAllVideo()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    const int n = allWindowCount(*grid);
    // playVideoAt checks the page once more, so windows on other pages are not started, though the
    // owner's callback comes once for each window with a camera.
    for (int w = 0; w < n; ++w)
        if (grid->isCameraExist(w)) playVideoAt(w);
}

void QXLivePreviewManager::exitLiveMoudle()
{
    closeAll();
    // Cleared after closeAll, so the page count is refreshed once more to leave the pager without
    // the saved-view numbering.
    m_bInViewMode = false;
    onPageCountChanged();
    QXDeviceManager::instance().stopTalkToDevice(nullptr, false);
}

// Saved-view mode always answers true. With restore set, the answer is whether the stored memory
// holds a view with channels; without it, whether the grid has a camera, after the pager has been
// refreshed.
bool QXLivePreviewManager::shouldClose(bool restore)
{
    if (m_bInViewMode) return true;
    if (restore) {
        auto& memory = QXConfigration::shareInstance().pMemoryFavors_;
        // Walks from the end so that an erase shifts only entries already looked at. With an empty
        // view, a filled one and a null, index 2 goes, 1 stays and 0 goes. The stored list itself
        // is changed, not a copy.
        for (size_t i = memory.size(); i-- > 0;)
            if (!memory[i] || memory[i]->m_pChannels.empty()) memory.erase(memory.begin() + static_cast<long>(i));
        return !memory.empty() && !memory.front()->m_pChannels.empty();
    }
    if (auto* grid = m_playWindow.get()) updatePager_current(grid->getTotalPageCount(), grid->getCurrentPage() + 1);
    return hasCameras();
}

// A camera counts even when its video is stopped or its window is on another page.
bool QXLivePreviewManager::hasCameras()
{
    auto* grid = m_playWindow.get();
    if (!grid) return false;
    const int n = allWindowCount(*grid);
    for (int w = 0; w < n; ++w)
        if (grid->isCameraExist(w)) return true;
    return false;
}

bool QXLivePreviewManager::currentWindowPlaying()
{
    auto* grid = m_playWindow.get();
    return grid && grid->isStreamPlayed(grid->getSelectedWindowIndex());
}

bool QXLivePreviewManager::isCurrentZeroCamera()
{
    auto* grid = m_playWindow.get();
    if (!grid) return false;
    auto camera = grid->getCamera(grid->getSelectedWindowIndex());
    return camera && Camera2Channel::isZeroCamera(camera.get());
}

// Lists the channels by window index, not by position on the page. A channel open in two windows
// is added for both, and a camera with no matching channel is skipped, so the result can be empty
// although hasCameras() is true.
std::vector<std::shared_ptr<QXChannel>> QXLivePreviewManager::channelsBindtoPlayer()
{
    std::vector<std::shared_ptr<QXChannel>> out;
    auto* grid = m_playWindow.get();
    if (!grid) return out;
    const int n = allWindowCount(*grid);
    for (int w = 0; w < n; ++w) {
        if (!grid->isCameraExist(w)) continue;
        auto camera = grid->getCamera(w);
        if (auto channel = Camera2Channel::camera2channel(camera.get())) out.push_back(channel);
    }
    return out;
}

}  // namespace talvo::app
