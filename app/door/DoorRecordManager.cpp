#include "app/door/DoorRecordManager.h"

#include <mutex>

#include "app/core/QXHudPrecess.h"
#include "app/core/QXPublicFun.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorTip.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

std::mutex& freeSpaceLock()
{
    static auto* lock = new std::mutex();
    return *lock;
}

std::function<int64_t()>& freeSpaceSource()
{
    static auto* source = new std::function<int64_t()>();
    return *source;
}

int64_t freeSpace()
{
    std::function<int64_t()> source;
    {
        std::lock_guard<std::mutex> lock(freeSpaceLock());
        source = freeSpaceSource();
    }
    return source ? source() : QXPublicFun::freeDiskSpace();
}

bool exists(const std::string& path)
{
    return fd::FileManager::defaultManager().fileExists(path);
}

}  // namespace

void DoorRecordManager::setFreeSpaceSource(std::function<int64_t()> source)
{
    std::lock_guard<std::mutex> lock(freeSpaceLock());
    freeSpaceSource() = std::move(source);
}

std::string DoorRecordManager::stamp()
{
    return fd::DateFormatter("yyyyMMddHHmmss").format(fd::now());
}

std::string DoorRecordManager::freeStem(const std::string& folder, const std::string& stamp,
                                        const std::vector<std::string>& extensions)
{
    for (int n = 0;; ++n) {
        const std::string stem = folder + "/" + stamp + (n == 0 ? std::string() : "_" + std::to_string(n));
        bool taken = false;
        for (const auto& e : extensions) taken = taken || exists(stem + e);
        if (!taken) return stem;
    }
}

void DoorRecordManager::recordPhoto()
{
    auto g = grid();
    if (!g) return;
    const int index = g->getSelectedWindowIndex();
    if (!g->isStreamPlayed(index) && g->getPlayerStatus(index) != 2) return;
    const std::string path = freeStem(DoorFolder::capturesFolderForDoor(), stamp(), {".jpg"}) + ".jpg";
    // The name is taken at once: a second snapshot in the same second
    // finds it and goes on to the next ("_1", ...), instead of writing over
    // the first one (a picture lost).
    fd::FileManager::defaultManager().createFile(path, fd::Bytes());
    m_lastSnapshot = path;
    std::weak_ptr<DoorRecordManager> weak = weak_from_this();
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [weak, path] {
            if (auto self = weak.lock()) self->snapShotExe(path);
        },
        false, nullptr);
}

void DoorRecordManager::snapShotExe(const std::string& path)
{
    auto g = grid();
    int result = 0;
    if (g) {
        // The grid belongs to the main thread.
        fd::dispatchSyncMain([&] { result = g->snapShot(g->getSelectedWindowIndex(), path); });
    }
    if (result == 1) {
        QXPublicFun::playSnapShotSound();
        // The sound alone is easily missed: the saved picture is told too
        // (in the waiting overlay, which stays for the tip's second).
        doorTip("door_snapshot_saved");
        return;
    }
    fd::FileManager::defaultManager().removeItem(path);
    doorTip("preview_snapshot_failed");
}

bool DoorRecordManager::isRecording()
{
    auto g = grid();
    if (!g) return false;
    const int index = g->getSelectedWindowIndex();
    if (g->getPlayerStatus(index) != 0) return false;
    return g->isRecording(index);
}

void DoorRecordManager::recordVideoWnd(const RecordResult& block)
{
    auto g = grid();
    if (!g) return;
    const int index = g->getSelectedWindowIndex();
    auto answer = [&block](bool success, bool recording) {
        if (block) block(success, recording);
    };
    if (!g->isStreamPlayed(index)) {
        answer(false, false);
        return;
    }
    if (g->getPlayerStatus(index) != 0) return;
    if (g->isRecording(index)) {
        g->stopRecord(index);
        answer(true, false);
        return;
    }
    if (freeSpace() <= kLowSpace) {
        doorTip("StorageLowSpace");
        answer(false, false);
        return;
    }
    const std::string folder = DoorFolder::videosFolderForDoor();
    // A stop and a new start within one second would write over the
    // recording just made: the next free stem is taken, as for snapshots.
    const std::string stem = freeStem(folder, stamp(), {".dav", ".jpg"});
    // A start that failed was answered as a recording running (the dot
    // blinking over nothing): it is told and answered as not started.
    if (g->startRecord(index, stem + ".dav", 0) != 1) {
        fd::FileManager::defaultManager().removeItem(stem + ".dav");
        doorTip("preview_record_failed");
        answer(false, false);
        return;
    }
    m_lastRecording = stem + ".dav";
    g->snapShot(index, stem + ".jpg");
    g->startToolbarBtnFlash(index, 2, 0);
    answer(true, true);
}

}  // namespace talvo::app
