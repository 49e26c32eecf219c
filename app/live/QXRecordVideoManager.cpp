/*
 * Toggles recording of the grid's selected window: one call stops the recording running there,
 * another starts a new one if enough space is free, with a snapshot as its thumbnail. The toolbar
 * button flashes from the start to the stop, and the path kept at the start tells the stop where a
 * leftover picture would be. The free-space figure comes from a process-wide source behind a
 * mutex, or from the platform when none is set.
 */
#include "app/live/QXRecordVideoManager.h"

#include <mutex>

#include "app/core/QXFolderPath.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "app/live/QXSnapshotManager.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/FileManager.h"

namespace talvo::app {

namespace fd = talvo::platform::foundation;

namespace {

std::mutex& liveFreeSpaceLock()
{
    // Created on first use and never deleted, so the lock still exists while other statics are
    // destroyed at exit.
    static auto* lock = new std::mutex();
    return *lock;
}

std::function<int64_t()>& liveFreeSpaceSource()
{
    static auto* source = new std::function<int64_t()>();
    return *source;
}

}  // namespace

void QXRecordVideoManager::setFreeSpaceSource(std::function<int64_t()> source)
{
    std::lock_guard<std::mutex> lock(liveFreeSpaceLock());
    liveFreeSpaceSource() = std::move(source);
}

int64_t QXRecordVideoManager::freeSpace()
{
    // The source is copied under the lock but called after its release, so one that itself calls
    // setFreeSpaceSource cannot deadlock.
    std::function<int64_t()> source;
    {
        std::lock_guard<std::mutex> lock(liveFreeSpaceLock());
        source = liveFreeSpaceSource();
    }
    return source ? source() : QXPublicFun::freeDiskSpace();
}

bool QXRecordVideoManager::startRecord()
{
    auto* grid = m_playWindow.get();
    if (!grid) return false;
    const int i = grid->getSelectedWindowIndex();
    if (!grid->isStreamPlayed(i) || grid->getPlayerStatus(i) != 0) return false;
    if (grid->isRecording(i)) {
        grid->stopRecord(i);
        grid->stopToolbarBtnFlash(i, m_recordIndex, 0);
        // A recording stopped before its first frame leaves no file; its
        // picture goes with it.
        auto& files = fd::FileManager::defaultManager();
        // A kept path ends in ".dav", so cutting four characters turns "clip.dav" into "clip.jpg";
        // the empty test keeps the subtraction from wrapping.
        if (!m_lastPath.empty() && !files.fileExists(m_lastPath))
            files.removeItem(m_lastPath.substr(0, m_lastPath.size() - 4) + ".jpg");
        return false;
    }
    if (freeSpace() <= kLowSpace) {
        const std::string text = QXPubfun::DPLocalizedString("StorageLowSpace");
        if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
        return false;
    }
    const std::string stem =
        QXSnapshotManager::freeStem(QXFolderPath::videosFolder(), QXSnapshotManager::stamp(), {".dav", ".jpg"});
    m_lastPath = stem + ".dav";
    grid->startRecord(i, stem + ".dav", 0);
    grid->snapShot(i, stem + ".jpg");
    grid->startToolbarBtnFlash(i, m_recordIndex, 0);
    return true;
}

}  // namespace talvo::app
