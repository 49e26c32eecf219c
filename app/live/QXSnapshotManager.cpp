#include "app/live/QXSnapshotManager.h"

#include "app/core/QXConfigration.h"
#include "app/core/QXFolderPath.h"
#include "app/core/QXHudPrecess.h"
#include "app/core/QXPubfun.h"
#include "app/core/QXPublicFun.h"
#include "components/video/PlayWindow.h"
#include "platform/foundation/DateFormat.h"
#include "platform/foundation/FileManager.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::app {

namespace fd = platform::foundation;

namespace {

constexpr const char* kNextShot = "snapShotOperator";

}  // namespace

QXSnapshotManager::~QXSnapshotManager() { fd::cancelPreviousPerformRequests(this); }

std::string QXSnapshotManager::stamp() { return fd::DateFormatter("yyyyMMddHHmmss").format(fd::now()); }

std::string QXSnapshotManager::freeStem(const std::string& folder, const std::string& stamp,
                                        std::initializer_list<const char*> extensions)
{
    auto& files = fd::FileManager::defaultManager();
    for (int n = 0;; ++n) {
        const std::string stem = folder + "/" + stamp + (n == 0 ? std::string() : "_" + std::to_string(n));
        bool taken = false;
        for (const char* e : extensions) taken = taken || files.fileExists(stem + e);
        if (!taken) return stem;
    }
}

void QXSnapshotManager::snapShot()
{
    if (nSnapshotCount_ > 0) return;
    nSnapshotCount_ = QXConfigration::shareInstance().nSnapshot();
    m_savedInBurst = 0;
    snapShotOperator();
}

void QXSnapshotManager::stopSnapshot()
{
    nSnapshotCount_ = 0;
    fd::cancelPreviousPerformRequests(this, kNextShot, fd::Value());
}

void QXSnapshotManager::snapShotOperator()
{
    auto* grid = m_playWindow.get();
    const int i = m_snapShotWndIndex;
    bool can = false;
    if (grid) {
        if (m_curMode == 1) can = grid->getPlayerStatus(i) != 1;
        else can = grid->isStreamPlayed(i) || grid->getPlayerStatus(i) == 2;
    }
    if (!can) {
        nSnapshotCount_ = 0;
        finishBurst();
        return;
    }
    nTickCount = platformTick();
    // The name is taken here, on the main thread, and held by an empty file
    // until the picture replaces it: a second shot within the same second
    // goes on to the next free name instead of overwriting this one.
    m_lastPath = freeStem(QXFolderPath::capturesFolder(), stamp(), {".jpg"}) + ".jpg";
    fd::FileManager::defaultManager().createFile(m_lastPath, fd::Bytes());
    std::weak_ptr<QXSnapshotManager> weak = weak_from_this();
    QXHudPrecess::sharedInstance().showWaiting(
        "",
        [weak] {
            if (auto self = weak.lock()) self->snapShotExe();
        },
        false, nullptr);
}

void QXSnapshotManager::snapShotExe()
{
    const std::string path = m_lastPath;
    int result = 0;
    // The grid is the main thread's.
    fd::dispatchSyncMain([&] {
        if (auto* grid = m_playWindow.get()) result = grid->snapShot(m_snapShotWndIndex, path);
        if (result == 1) ++m_savedInBurst;
    });
    if (result == 1) {
        QXPublicFun::playSnapShotSound();
    } else {
        fd::FileManager::defaultManager().removeItem(path);
        const std::string text = QXPubfun::DPLocalizedString("preview_snapshot_failed");
        if (!text.empty()) QXHudPrecess::sharedInstance().ShowTips(text, 1.0, nullptr);
    }
    fd::dispatchSyncMain([this] { onSnapShotEnd(); });
}

void QXSnapshotManager::finishBurst()
{
    // The sound alone is easily missed: the saved pictures are also told.
    if (m_savedInBurst > 0) {
        const std::string text = QXPubfun::DPLocalizedString("preview_snapshot_saved");
        if (!text.empty()) QXHudPrecess::sharedInstance().ShowOwnTips(text, 1.0, nullptr);
    }
    m_savedInBurst = 0;
}

uint64_t QXSnapshotManager::platformTick()
{
    // Milliseconds of the platform's clock, the one the run loop's delays
    // follow: a burst keeps its pace wherever that clock is driven from.
    return static_cast<uint64_t>(fd::now().since1970 * 1000.0);
}

double QXSnapshotManager::nextShotDelay(uint64_t startTick, uint64_t nowTick)
{
    const uint64_t elapsed = nowTick - startTick;  // unsigned: a tick gone back is a long wait
    return elapsed < 1000 ? static_cast<double>(1000 - elapsed) / 1000.0 : 0.1;
}

void QXSnapshotManager::onSnapShotEnd()
{
    if (nSnapshotCount_ > 0) --nSnapshotCount_;
    if (nSnapshotCount_ <= 0) {
        nSnapshotCount_ = 0;
        m_snapShotWndIndex = -1;
        fd::sleepFor(0.5);
        // After the pause, so that the tip has its whole time on screen.
        finishBurst();
        return;
    }
    const double delay = nextShotDelay(nTickCount, platformTick());
    std::weak_ptr<QXSnapshotManager> weak = weak_from_this();
    fd::performAfterDelay(this, kNextShot, fd::Value(), delay, [weak] {
        if (auto self = weak.lock()) self->snapShotOperator();
    });
}

}  // namespace talvo::app
