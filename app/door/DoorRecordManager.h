// The door mode's local media: a snapshot of the selected window into the
// door capture folder, and a local recording of it into the door video
// folder with a thumbnail of the same stem. Names are the local time stamp
// "yyyyMMddHHmmss"; a name already taken gets "_1", "_2", ... before the
// extension (a recording and its thumbnail keep one stem).
#pragma once
#ifndef TALVO_INSIDE_app_door
#error "app_door keeps this header to itself: include app/door/DoorMode.h"
#endif

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Talvo::Mobile {
class PlayWindow;
}

namespace talvo::app {

class DoorRecordManagerDelegate {
public:
    virtual ~DoorRecordManagerDelegate() = default;
    virtual void stopRecordViewState() = 0;
};

class DoorRecordManager : public std::enable_shared_from_this<DoorRecordManager> {
public:
    // Free bytes at or under which a recording is refused (30 MiB).
    static constexpr int64_t kLowSpace = 31457280;
    using RecordResult = std::function<void(bool success, bool recording)>;

    void setManagerOwner(const std::shared_ptr<Talvo::Mobile::PlayWindow>& playWindow) { mPlayWnd = playWindow; }
    std::weak_ptr<DoorRecordManagerDelegate> delegate;

    // Snapshot of the selected window, behind the waiting overlay.
    void recordPhoto();
    bool isRecording();
    // Starts recording the selected window, or stops the running recording.
    void recordVideoWnd(const RecordResult& block);

    // The free space the recording checks (by default the platform's).
    static void setFreeSpaceSource(std::function<int64_t()> source);
    // "<folder>/<stem><extension>" with the first free stem from `stamp`
    // (every extension in `extensions` must be free for that stem).
    static std::string freeStem(const std::string& folder, const std::string& stamp,
                                const std::vector<std::string>& extensions);
    // The local time stamp of now.
    static std::string stamp();
    // The paths of the last snapshot and recording (tests).
    std::string lastSnapshot() const { return m_lastSnapshot; }
    std::string lastRecording() const { return m_lastRecording; }

private:
    void snapShotExe(const std::string& path);
    std::shared_ptr<Talvo::Mobile::PlayWindow> grid() const { return mPlayWnd.lock(); }

    std::weak_ptr<Talvo::Mobile::PlayWindow> mPlayWnd;
    std::string m_lastSnapshot;
    std::string m_lastRecording;
};

}  // namespace talvo::app
