// The manager's answers to the grid's gestures (selection, double click,
// maximise and restore, paging, split, dragging onto the delete target,
// swaps, PTZ swipes and pinches, electronic zoom) and the owner's split,
// zoom reset and fisheye operations. Main thread.
#include <algorithm>
#include <cstdio>
#include <string>

#include "app/core/QXConfigration.h"
#include "app/core/QXWindowMemory.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/player/PlatformCamera.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/Image.h"
#include "platform/ui/View.h"
#include "platform/ui/Window.h"

namespace talvo::app {

namespace fd = platform::foundation;
namespace ui = platform::ui;
using Talvo::Mobile::DirectRTCamera;

namespace {

// The index travels as decimal text, so an observer receives "3" for window 3 and has to convert
// it back to a number.
void postWindowIndex(const char* name, int winIndex)
{
    fd::NotificationCenter::defaultCenter().post(name, fd::Value(std::to_string(winIndex)));
}

// The shown or touched image of the delete target, by its width: wider than
// the screen's shorter side is the landscape picture.
std::shared_ptr<const ui::Image> deleteTargetImage(const ui::ImageView& view, bool touched)
{
    const ui::Rect screen = ui::Screen::bounds();
    // On a 390 by 844 screen the shorter side is 390: a view 390 wide still takes the upright
    // picture, because the comparison is strict, and one 844 wide takes the landscape picture.
    const bool wide = view.frame().size.width > std::min(screen.size.width, screen.size.height);
    if (wide) return ui::Image::imageNamed(touched ? "horizontal_delete2_h" : "horizontal_delete2");
    return ui::Image::imageNamed(touched ? "livepreview_body_delete_h" : "livepreview_body_delete_n");
}

}  // namespace

void QXLivePreviewManager::initGestures()
{
    using C = Talvo::Mobile::GridCallback;
    answer({C::onSelectWinIndexChange, C::onWindowSelected, C::onWindowUnSelected, C::onWindowDBClick,
            C::onMaximineWindowSize, C::onResumeWindowSize, C::onPageChange, C::onSplitNumber, C::onNoMorePage,
            C::onMoveWindowBegin, C::onMovingWindow, C::onMoveWindowEnd, C::onSwapCell, C::onSlippingBegin,
            C::onSlippingEnd, C::onEZoomBegin, C::onEZooming, C::onEZoomEnd, C::onPTZZoomBegin, C::onPTZZoomEnd,
            C::onTranslateBegin, C::onTranslate, C::onTranslateEnd, C::onEvent});
}

// Translates a swipe direction, counted from 1, into the command passed to
// ptzControl_param1_param2_param3. Direction 3 reads kCommands[2] and gives 0, and direction 5
// gives 32. Anything outside 1 to 8 gives 128, the same value onSlippingEnd sends, so an unknown
// direction never indexes past the table.
uint32_t QXLivePreviewManager::ptzCommandOfDirection(int direction)
{
    static constexpr uint32_t kCommands[8] = {2, 3, 0, 1, 32, 33, 34, 35};
    return direction >= 1 && direction <= 8 ? kCommands[direction - 1] : 128;
}

// --- selection ------------------------------------------------------------------------

void QXLivePreviewManager::onSelectWinIndexChange(int newIndex, int oldIndex)
{
    // Selecting the same window again must not interrupt a running PTZ movement or restart its
    // sound.
    if (newIndex == oldIndex) return;
    auto* grid = m_playWindow.get();
    // A movement started from the old window stops there, not on the new one.
    stopPtzMovement();
    // Sound follows the selection. Closing all audio has to come first, since the other order
    // would silence the window just started.
    if (bAudioOpened_ && grid) {
        grid->closeAllAudio();
        grid->playAudio(newIndex);
    }
    notifyLockState_open(oldIndex, false);
    notifyLockState_open(newIndex, true);
    // This notification carries no index; the selected window has to be read from the grid.
    fd::NotificationCenter::defaultCenter().post("Panel_SelectWinIndexChange");
}

void QXLivePreviewManager::onWindowSelected(int winIndex)
{
    if (auto* cb = m_callback.get()) cb->clickWindow(winIndex);
    postWindowIndex("Panel_ClickCell", winIndex);
}

// Stops the sound of this window only. bAudioOpened_ stays set, which is how
// onSelectWinIndexChange knows to start the sound in the next selected window.
void QXLivePreviewManager::onWindowUnSelected(int winIndex)
{
    if (auto* grid = m_playWindow.get(); grid && bAudioOpened_) grid->stopAudio(winIndex);
}

// A double click does one thing at a time: on a zoomed window it only takes the zoom back, and a
// further one is needed to leave the single split. True is returned where the click was used up
// here, false where nothing was changed beyond the snapshot flag.
bool QXLivePreviewManager::onWindowDBClick(int winIndex, int /*maximised*/)
{
    auto* grid = m_playWindow.get();
    if (!grid) return false;
    // Set before the early returns below, so that the page change following this double click does
    // not end the snapshot; onPageChange reads the flag and clears it. The check for winIndex >= 0
    // is needed because -1 is what snapShotWndIndex() gives when no window has a snapshot.
    if (snapShotWndIndex() == winIndex && winIndex >= 0) bSnapshotWindowDBClick_ = true;
    if (grid->getScale(winIndex) > 1) {
        grid->setIdentity(winIndex);
        grid->stopToolbarBtnFlash(winIndex, m_eptazIndex, 0);
        return true;
    }
    // nWindowModeBeforeSingle is recorded by playMultiFavor before it goes to a single window.
    // Coming from a split of 4, the double click therefore goes back to 4. In saved-view mode the
    // split belongs to the view and is left alone.
    if (grid->getSplitNumber() != 1 || m_bInViewMode) return false;
    grid->setSplitMode(nWindowModeBeforeSingle);
    return true;
}

// --- maximise, restore, pages and splits ----------------------------------------------------

void QXLivePreviewManager::onMaximineWindowSize(int /*winIndex*/, int /*prePage*/, int /*preCellNumber*/)
{
    onPageCountChanged();
    // With no channel in the grid, currentPlayViewState would return an empty list outside
    // saved-view mode, and saving it would wipe the remembered view. The same guard stands before
    // the other layout-driven saves here.
    if (!channelsBindtoPlayer().empty()) updateMemory();
}

void QXLivePreviewManager::onResumeWindowSize(int winIndex, int /*curPage*/, int /*curCellNumber*/)
{
    onPageCountChanged();
    // In saved-view mode the pager counts views instead of pages: nCurViewIndex 0 among three
    // views shows as 1 of 3.
    if (m_bInViewMode) updatePager_current(static_cast<long>(pViewsGroups.size()), nCurViewIndex + 1);
    if (!channelsBindtoPlayer().empty()) updateMemory();
    postWindowIndex("Panel_ResumeWindow", winIndex);
}

bool QXLivePreviewManager::onPageChange(int page, int /*prePage*/)
{
    auto* grid = m_playWindow.get();
    if (!grid) return false;
    // The flag spares the snapshot for one page change only, as it is cleared right after whether
    // or not it was needed.
    if (snapShotWndIndex() != -1 && !bSnapshotWindowDBClick_) stopSnapshot();
    bSnapshotWindowDBClick_ = false;
    // A movement started on the page left would go on turning its camera.
    stopPtzMovement();
    // Pages are counted outside saved-view mode, and also inside it while a window is maximised
    // out of a larger split, because swiping then moves through the windows of the view. Otherwise
    // the pager keeps showing the view number. The page is counted from 0, hence the + 1.
    if (!m_bInViewMode || (grid->isWindowMaximized() && grid->getSplitNumber() > 1))
        updatePager_current(grid->getTotalPageCount(), page + 1);
    const int cells = grid->getPageCellNumber();
    const int first = grid->getCurrentPage() * cells;
    // Positions and window indices differ once windows have been swapped, so each position is
    // translated first. With 4 cells, page 1 covers positions 4 to 7.
    for (int pos = first; pos < first + cells; ++pos) doShowCellStateView(grid->getIndexByWinPosition(pos));
    if (auto* cb = m_callback.get()) cb->onPageChanged();
    return false;
}

void QXLivePreviewManager::onSplitNumber(int /*split*/, int page, int /*preSplit*/, int /*prePage*/)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    // Unlike onPageChange, a maximised window is enough here to show page numbers in saved-view
    // mode, whatever the split.
    if (grid->isWindowMaximized() || !m_bInViewMode) updatePager_current(grid->getTotalPageCount(), page + 1);
    const int cells = grid->getPageCellNumber();
    const int first = grid->getCurrentPage() * cells;
    for (int pos = first; pos < first + cells; ++pos) doShowCellStateView(grid->getIndexByWinPosition(pos));
}

// Swiping past the first or last page moves to the neighbouring saved view. Both play functions
// return without change at their end of the list, so the views do not wrap around.
void QXLivePreviewManager::onNoMorePage(bool noPrevious)
{
    auto* grid = m_playWindow.get();
    if (!grid || !m_bInViewMode) return;
    // While a window is maximised out of a larger split, the swipes move between windows of the
    // same view, and running out of them must not change the view.
    if (grid->isWindowMaximized() && grid->getSplitNumber() != 1) return;
    if (noPrevious) playPreviousMultiFavor();
    else playNextMultiFavor();
}

// --- dragging and swapping ------------------------------------------------------------------

bool QXLivePreviewManager::onMoveWindowBegin(int winIndex)
{
    auto* grid = m_playWindow.get();
    if (m_bSingleWin || !grid || !grid->isCameraExist(winIndex)) {
        if (m_rubbishView) m_rubbishView->setHidden(true);
        return true;
    }
    if (auto view = m_rubbishView) {
        view->setImage(deleteTargetImage(*view, false));
        view->setHidden(false);
        if (auto* parent = view->superview()) parent->bringSubviewToFront(view.get());
        // The block holds its own shared pointer, so the view stays alive until the animation has
        // used it. onMoveWindowEnd fades the alpha back to 0 without hiding the view.
        ui::View::animate(0.3, [view] { view->setAlpha(1); });
    }
    return false;
}

bool QXLivePreviewManager::onMovingWindow(int winIndex, ui::Point point)
{
    auto* grid = m_playWindow.get();
    if (m_bSingleWin || !grid || !grid->isCameraExist(winIndex)) return true;
    // The same height limit decides the deletion in onMoveWindowEnd, so the touched picture shows
    // exactly when letting go would delete the window.
    if (m_rubbishView) m_rubbishView->setImage(deleteTargetImage(*m_rubbishView, point.y < kRubbishHeight));
    return false;
}

bool QXLivePreviewManager::onMoveWindowEnd(int winIndex, ui::Point point)
{
    auto* grid = m_playWindow.get();
    if (m_bSingleWin || !grid || !grid->isCameraExist(winIndex)) return true;
    if (auto view = m_rubbishView) ui::View::animate(0.3, [view] { view->setAlpha(0); });
    if (point.y >= kRubbishHeight || !grid->isCameraExist(winIndex)) return false;

    // The entry is taken out of the saved view while the camera is still in the window, because
    // its channel number and device ID are what identify the entry. After closeAt_removeCamera
    // they could no longer be read.
    auto camera = std::dynamic_pointer_cast<DirectRTCamera>(grid->getCamera(winIndex));
    if (m_bInViewMode && camera && nCurViewIndex >= 0 && nCurViewIndex < static_cast<int>(pViewsGroups.size()) &&
        pViewsGroups[nCurViewIndex]) {
        auto& members = pViewsGroups[nCurViewIndex]->m_pChannels;
        auto sameChannel = [&](const std::shared_ptr<FavorMember>& m) {
            const QXChannel* ch = m ? m->memberChannel() : nullptr;
            return ch && ch->m_nChannel == camera->channel && ch->m_pDevice &&
                   ch->m_pDevice->m_szUUID == camera->loginDeviceInfo.strDeviceID;
        };
        // A channel shown in two windows of the view: the entry of the
        // dragged window goes, not the first one with that channel.
        auto it = std::find_if(members.begin(), members.end(), [&](const std::shared_ptr<FavorMember>& m) {
            auto memory = std::dynamic_pointer_cast<QXWindowMemory>(m);
            return memory && memory->nWindowID == winIndex && sameChannel(m);
        });
        // When no entry carries this window's number with the same channel, the first entry of
        // that channel is taken. At most one entry is erased either way.
        if (it == members.end()) it = std::find_if(members.begin(), members.end(), sameChannel);
        if (it != members.end()) members.erase(it);
    }
    closeAt_removeCamera(winIndex, true);
    if (auto* cb = m_callback.get()) cb->onSingleWindowDeleted();
    // Saved last, when both sources are up to date: updateMemory stores pViewsGroups in saved-view
    // mode and the grid's cameras otherwise.
    updateMemory();
    fd::NotificationCenter::defaultCenter().post("Panel_SelectWinIndexChange");
    return false;
}

void QXLivePreviewManager::onSwapCell(int moved, int other)
{
    if (channelsBindtoPlayer().empty()) return;
    // Only saved views need their window numbers exchanged. Outside that mode the memory is
    // rebuilt from the grid's positions, which already show the swap.
    if (m_bInViewMode && nCurViewIndex >= 0 && nCurViewIndex < static_cast<int>(pViewsGroups.size()) &&
        pViewsGroups[nCurViewIndex]) {
        for (auto& member : pViewsGroups[nCurViewIndex]->m_pChannels) {
            auto memory = std::dynamic_pointer_cast<QXWindowMemory>(member);
            if (!memory) continue;
            // The else matters: swapping 1 and 4, an entry just changed from 1 to 4 would
            // otherwise match the second test and go straight back to 1.
            if (memory->nWindowID == moved) memory->nWindowID = other;
            else if (memory->nWindowID == other) memory->nWindowID = moved;
        }
    }
    updateMemory();
}

// --- PTZ gestures and electronic zoom ---------------------------------------------------------

void QXLivePreviewManager::onSlippingBegin(int direction)
{
    std::fprintf(stderr, "onSlippingBegin\n");
    // The configured step is narrowed to one byte and passed as both of the first two parameters,
    // in the stop command as well.
    const auto s = static_cast<uint8_t>(QXConfigration::shareInstance().nPtzStep());
    ptzControl_param1_param2_param3(ptzCommandOfDirection(direction), s, s, 0);
}

void QXLivePreviewManager::onSlippingEnd(int /*direction*/)
{
    const auto s = static_cast<uint8_t>(QXConfigration::shareInstance().nPtzStep());
    ptzControl_param1_param2_param3(128, s, s, 0);
}

void QXLivePreviewManager::onPTZZoomBegin(int /*winIndex*/, int zoomType)
{
    // Zoom type 1 sends 1 and every other type sends 2; onPTZZoomEnd sends 0 for both.
    ptzCommond(zoomType == 1 ? 1 : 2);
}

void QXLivePreviewManager::onPTZZoomEnd(int /*winIndex*/, int /*zoomType*/)
{
    ptzCommond(0);
}

void QXLivePreviewManager::onEZooming(int winIndex, float /*scale*/)
{
    setToolbarEZoomState(winIndex);
}

bool QXLivePreviewManager::onTranslateBegin(int /*winIndex*/) { return true; }
bool QXLivePreviewManager::onTranslate(int /*winIndex*/, float /*dx*/, float /*dy*/) { return true; }
bool QXLivePreviewManager::onTranslateEnd(int /*winIndex*/) { return true; }

bool QXLivePreviewManager::onEvent(int event, const std::string& /*param1*/, const std::string& /*param2*/)
{
    // The pager goes back to page 1 without asking the grid for its current page. In saved-view
    // mode it shows the view number and is left as it is.
    if (event == 0 && !m_bInViewMode)
        if (auto* grid = m_playWindow.get()) updatePager_current(grid->getTotalPageCount(), 1);
    return true;
}

// --- the owner's operations ---------------------------------------------------------------------

void QXLivePreviewManager::switchWindowMode(int split)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    // The zoom is reset before the split changes, because resetZoom takes its range of windows
    // from the layout the grid has at that moment.
    resetZoom();
    grid->setSplitMode(split);
    onPageCountChanged();
    if (!channelsBindtoPlayer().empty()) updateMemory();
}

void QXLivePreviewManager::resetZoom()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    const int n = std::max(0, grid->getPageCellNumber() * grid->getTotalPageCount());
    for (int w = 0; w < n; ++w)
        if (grid->getScale(w) > 1) {
            grid->setIdentity(w);
            // Goes together with setIdentity, as in onWindowDBClick: the flashing zoom button has
            // to stop when the scale returns to normal.
            grid->stopToolbarBtnFlash(w, m_eptazIndex, 0);
        }
}

bool QXLivePreviewManager::openFisheye()
{
    auto* grid = m_playWindow.get();
    if (!grid) return false;
    const int w = grid->getSelectedWindowIndex();
    // enableFishEye stands last because it changes the window. The cheaper tests before it make
    // sure it is not called without a selection or for a window whose player status is not 0.
    if (w == -1 || grid->getPlayerStatus(w) != 0 || !grid->enableFishEye(w)) return false;
    setToolbarEZoomState(w);
    grid->maximizeWindow(w);
    // Electronic zoom stays off for as long as fisheye is on; closeFisheye turns it on again.
    grid->disableEZoom(w);
    return true;
}

void QXLivePreviewManager::closeFisheye()
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    const int w = grid->getSelectedWindowIndex();
    if (w == -1) return;
    // The window may have been restored from its maximised size since fisheye was opened, so this
    // step depends on the grid's present state while the two below always run.
    if (grid->isWindowMaximized()) grid->resumeWindow(w);
    grid->disableFishEye(w);
    grid->enableEZoom(w);
}

}  // namespace talvo::app
