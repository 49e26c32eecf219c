// The manager's remembered view (what the grid showed, kept across closes
// and restarts) and its saved-view mode (a list of views played one after
// the other). Main thread; the database writes on the calling thread under
// its own lock.
#include <algorithm>
#include <memory>
#include <unordered_set>

#include "app/core/Camera2Channel.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "app/core/QXDeviceManager.h"
#include "app/core/QXWindowMemory.h"
#include "app/live/QXLivePreviewManager.h"
#include "components/player/PlatformCamera.h"
#include "platform/foundation/NotificationCenter.h"

namespace talvo::app {

using Talvo::Mobile::DirectRTCamera;
namespace fd = platform::foundation;

namespace {

using MemoryViews = std::vector<std::shared_ptr<QXMultiFavor>>;

// Copies of the views: whoever holds the copies (the settings store, the
// database writer) never sees the originals change underneath.
MemoryViews copiesOfViews(const MemoryViews& views)
{
    MemoryViews out;
    for (const auto& v : views)
        if (v) out.push_back(v->copyWithZone());
    return out;
}

// The live camera of a window: the window's own, or the live partner kept
// beside a fast playback.
std::shared_ptr<DirectRTCamera> liveCameraOfWindow(Talvo::Mobile::PlayWindow& grid, int winIndex)
{
    if (auto live = std::dynamic_pointer_cast<DirectRTCamera>(grid.getCamera(winIndex))) return live;
    return std::dynamic_pointer_cast<DirectRTCamera>(grid.getBrotherCamera(winIndex));
}

}  // namespace

void QXLivePreviewManager::updateMemory()
{
    if (m_bSingleWin) return;
    QXConfigration::shareInstance().pMemoryFavors_ = copiesOfViews(currentPlayViewState());
    QXDataBaseOperation::shareInstance().updateMemorys();
}

std::vector<std::shared_ptr<QXMultiFavor>> QXLivePreviewManager::currentPlayViewState()
{
    if (m_bInViewMode) return pViewsGroups;
    MemoryViews out;
    auto* grid = m_playWindow.get();
    if (!grid) return out;
    auto view = std::make_shared<QXMultiFavor>();
    view->m_nType = 3;
    const int cells = grid->getPageCellNumber();
    view->m_nWndMod = cells;
    const int positions = std::max(0, cells * grid->getTotalPageCount());
    for (int p = 0; p < positions; ++p) {
        const int w = grid->getIndexByWinPosition(p);
        if (!grid->isCameraExist(w)) continue;
        auto camera = liveCameraOfWindow(*grid, w);
        if (!camera) continue;
        auto channel = Camera2Channel::camera2channel(camera.get());
        if (!channel) continue;
        auto entry = std::make_shared<QXWindowMemory>();
        entry->pChannel = channel;
        entry->nWindowID = p;
        entry->nStreamType = camera->streamType;
        view->m_pChannels.push_back(std::move(entry));
    }
    if (!view->m_pChannels.empty()) out.push_back(std::move(view));
    return out;
}

void QXLivePreviewManager::openMemory()
{
    closeAll();
    auto& stored = QXConfigration::shareInstance().pMemoryFavors_;
    for (size_t i = stored.size(); i-- > 0;)
        if (!stored[i] || stored[i]->m_pChannels.empty()) stored.erase(stored.begin() + static_cast<long>(i));
    // The list is rewritten while the views open; work on what it held.
    const MemoryViews views = stored;
    if (views.size() > 1) {
        m_bInViewMode = true;
        previewWithMultiFavors(views);
    } else if (views.size() == 1) {
        playMultiFavor(views.front());
    }
    for (const auto& view : views)
        for (const auto& member : view->m_pChannels)
            if (auto memory = std::dynamic_pointer_cast<QXWindowMemory>(member); memory && memory->pChannel)
                QXDeviceManager::setDeviceChannelSelect(memory->pChannel, true);
}

void QXLivePreviewManager::closeAndOpen(bool close)
{
    if (!close) {
        openMemory();
        return;
    }
    updateMemory();
    m_bInViewMode = false;
    closeAll();
    QXDeviceManager::clearDeviceSelect();
    doStopTalkEvent();
}

void QXLivePreviewManager::previewWithMultiFavors(const std::vector<std::shared_ptr<QXMultiFavor>>& views)
{
    // An empty list has no first view to show: nothing opens and the mode
    // stays as it was.
    MemoryViews copies = copiesOfViews(views);
    if (copies.empty()) return;
    m_bInViewMode = true;
    pViewsGroups = std::move(copies);
    nCurViewIndex = 0;
    playMultiFavor(pViewsGroups.front());
    updateMemory();
}

void QXLivePreviewManager::playMultiFavor(const std::shared_ptr<QXMultiFavor>& view)
{
    auto* grid = m_playWindow.get();
    if (!grid || !view) return;
    closeAll();
    if (view->m_nWndMod == 1 && grid->getSplitNumber() != 1) nWindowModeBeforeSingle = grid->getSplitNumber();
    grid->setSplitMode(view->m_nWndMod);
    if (auto* cb = m_callback.get()) cb->splitModeChanged(view->m_nWndMod);
    // The entry list may change while windows open (the owner's callbacks);
    // walk a snapshot of it.
    const auto entries = view->m_pChannels;
    for (const auto& member : entries)
        if (auto memory = std::dynamic_pointer_cast<QXWindowMemory>(member); memory && memory->pChannel)
            openVideo_atWindow_streamType(memory->pChannel, memory->nWindowID, memory->nStreamType);
    onPageCountChanged();
    if (m_bInViewMode) updatePager_current(static_cast<long>(pViewsGroups.size()), nCurViewIndex + 1);
    else updatePager_current(grid->getTotalPageCount(), grid->getCurrentPage() + 1);
}

void QXLivePreviewManager::playNextMultiFavor()
{
    if (nCurViewIndex + 1 >= static_cast<int>(pViewsGroups.size())) return;
    ++nCurViewIndex;
    playMultiFavor(pViewsGroups[static_cast<size_t>(nCurViewIndex)]);
}

void QXLivePreviewManager::playPreviousMultiFavor()
{
    if (nCurViewIndex <= 0 || pViewsGroups.empty()) return;
    nCurViewIndex = std::min(nCurViewIndex, static_cast<int>(pViewsGroups.size())) - 1;
    playMultiFavor(pViewsGroups[static_cast<size_t>(nCurViewIndex)]);
}

std::shared_ptr<QXMultiFavor> QXLivePreviewManager::getCurMultiFavorInViewMode() const
{
    if (!m_bInViewMode || nCurViewIndex < 0 || nCurViewIndex >= static_cast<int>(pViewsGroups.size())) return nullptr;
    return pViewsGroups[static_cast<size_t>(nCurViewIndex)];
}

void QXLivePreviewManager::saveCurrentView(const std::string& name)
{
    auto* grid = m_playWindow.get();
    if (!grid) return;
    auto view = std::make_shared<QXMultiFavor>();
    const int cells = grid->getPageCellNumber();
    view->m_nWndMod = cells;
    // The field keeps 79 bytes and never ends inside a character.
    view->m_szName = name;
    view->m_nType = 1;
    const auto& devices = QXConfigration::shareInstance().pDevicesArray_;
    const int first = cells * grid->getCurrentPage();
    for (int p = first; cells > 0 && p < first + cells; ++p) {
        const int w = grid->getIndexByWinPosition(p);
        if (!grid->isCameraExist(w)) continue;
        // A window in fast playback is saved as the live camera beside it:
        // the replay's record stream number (1 or 2) is no live stream type,
        // and the view would reopen on the wrong stream.
        auto camera = liveCameraOfWindow(*grid, w);
        if (!camera) continue;
        auto device = std::find_if(devices.begin(), devices.end(), [&](const std::shared_ptr<QXDevice>& d) {
            return d && d->m_szUUID == camera->loginDeviceInfo.strDeviceID;
        });
        if (device == devices.end()) continue;
        const auto& channels = (*device)->m_Channels;
        auto channel = std::find_if(channels.begin(), channels.end(), [&](const std::shared_ptr<QXChannel>& c) {
            return c && c->m_nChannel == camera->channel;
        });
        if (channel == channels.end()) continue;
        auto entry = std::make_shared<QXWindowMemory>();
        entry->pChannel = *channel;
        entry->nStreamType = camera->streamType;
        entry->nWindowID = p - first;
        view->m_pChannels.push_back(std::move(entry));
    }
    QXDataBaseOperation::shareInstance().addMultiFavor(view);
    QXConfigration::shareInstance().pMultiFavorsArray_.push_back(view);
    fd::NotificationCenter::defaultCenter().post("ViewGroupChanged");
}

std::vector<std::shared_ptr<QXChannel>> QXLivePreviewManager::channelsBindtoViews() const
{
    std::vector<std::shared_ptr<QXChannel>> out;
    std::unordered_set<const QXChannel*> seen;
    for (const auto& view : pViewsGroups) {
        if (!view) continue;
        for (const auto& member : view->m_pChannels)
            if (auto memory = std::dynamic_pointer_cast<QXWindowMemory>(member);
                memory && memory->pChannel && seen.insert(memory->pChannel.get()).second)
                out.push_back(memory->pChannel);
    }
    return out;
}

}  // namespace talvo::app
