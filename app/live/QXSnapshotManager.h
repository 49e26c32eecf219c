// Snapshot bursts of one window of a live or playback grid into the
// captures folder: at most one shot a second, as many as the settings
// store's snapshot count. Files are named by the local time stamp
// "yyyyMMddHHmmss" with ".jpg"; a name already taken gets "_1", "_2", ...
// before the extension, so two shots in one second keep both pictures.
// Main thread; only the capture itself runs on the waiting overlay's worker.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <cstdint>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class QXSnapshotManager : public std::enable_shared_from_this<QXSnapshotManager> {
public:
    QXSnapshotManager() = default;
    ~QXSnapshotManager();

    Talvo::Mobile::PlayWindow* playWindow() const { return m_playWindow.get(); }
    void setPlayWindow(Talvo::Mobile::PlayWindow* window) { m_playWindow = window; }
    int snapShotWndIndex() const { return m_snapShotWndIndex; }
    void setSnapShotWndIndex(int index) { m_snapShotWndIndex = index; }
    int curMode() const { return m_curMode; }
    void setCurMode(int mode) { m_curMode = mode; }
    int snapshotsLeft() const { return nSnapshotCount_; }

    // Starts a burst on `snapShotWndIndex`; ignored while one runs.
    void snapShot();
    // Ends the burst: no shots left and the pending next shot cancelled.
    void stopSnapshot();

    // "<folder>/<stamp>[_n]" with the first n for which every extension is
    // free (none for n = 0).
    static std::string freeStem(const std::string& folder, const std::string& stamp,
                                std::initializer_list<const char*> extensions);
    // The local time stamp of the platform clock's now, "yyyyMMddHHmmss".
    static std::string stamp();
    // Seconds to wait before the next shot of a burst: the rest of the
    // second the shot started in, else 0.1 s (also when the tick went back).
    static double nextShotDelay(uint64_t startTick, uint64_t nowTick);
    // The millisecond tick of the platform's clock.
    static uint64_t platformTick();
    // The path of the last shot taken (tests).
    std::string lastPath() const { return m_lastPath; }

private:
    void snapShotOperator();
    void snapShotExe();
    void onSnapShotEnd();
    // The burst is over: when it saved pictures, a tip says where they are.
    void finishBurst();

    platform::ui::WeakRef<Talvo::Mobile::PlayWindow> m_playWindow;
    int m_snapShotWndIndex = -1;
    int m_curMode = 0;
    int nSnapshotCount_ = 0;
    // Millisecond tick (platformTick) at which the current shot started.
    uint64_t nTickCount = 0;
    std::string m_lastPath;
    // Pictures the running burst saved (main thread).
    int m_savedInBurst = 0;
};

}  // namespace talvo::app
