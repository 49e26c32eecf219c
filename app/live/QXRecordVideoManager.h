// Local recording of the selected window of a live or playback grid into
// the videos folder: "<stamp>.dav" with the thumbnail "<stamp>.jpg" beside
// it, the stamp the local time "yyyyMMddHHmmss"; a stem already taken by
// either file gets "_1", "_2", ... so a recording restarted within the same
// second keeps the earlier one. Refused when not more than 30 MiB are free.
// Main thread.
#pragma once
#ifndef TALVO_INSIDE_app_live
#error "app_live keeps this header to itself: include app/live/LivePages.h"
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/View.h"

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class QXRecordVideoManager {
public:
    // Free bytes at or under which a recording is refused (30 MiB).
    static constexpr int64_t kLowSpace = 31457280;

    Talvo::Mobile::PlayWindow* playWindow() const { return m_playWindow.get(); }
    void setPlayWindow(Talvo::Mobile::PlayWindow* window) { m_playWindow = window; }
    int recordIndex() const { return m_recordIndex; }
    void setRecordIndex(int index) { m_recordIndex = index; }

    // Starts recording the selected window (YES), or stops its recording or
    // does nothing (NO).
    bool startRecord();

    // The free bytes the recording checks: the platform's by default; a
    // source set here stands in for it (tests), none puts the default back.
    static void setFreeSpaceSource(std::function<int64_t()> source);
    static int64_t freeSpace();
    // The recording started last (tests).
    std::string lastPath() const { return m_lastPath; }

private:
    platform::ui::WeakRef<Talvo::Mobile::PlayWindow> m_playWindow;
    int m_recordIndex = 0;
    std::string m_lastPath;
};

}  // namespace talvo::app
