// The frame index of one file: CFrameQueue keeps the index parser's entries in
// file order and hands them back to the file stream source forward, or
// backward one group of pictures at a time (each group from its key frame
// forward, then the group before it). It is positioned by play time, by video
// frame index, or by a byte position with the frame found there.
//
// Entries live in a deque, so appending never moves entries already handed
// out: a pointer from Read stays valid until Clear.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>

#include "play/core/FrameInfo.h"
#include "play/core/SFStreamParser.h"
#include "play/core/SFThread.h"

namespace Talvo::Play {

// Told after each seek by time or by frame index (the file stream source).
class IFileSeek {
public:
    virtual ~IFileSeek() = default;
    virtual int OnFileSeek() = 0;
};

// Marks that Read hands out with an entry, and that file frames carry down
// the frame path.
enum SFReadMark : int {
    SF_MARK_ORDINARY = 0,
    SF_MARK_BEFORE_TARGET = 1,  // decoded but not shown: before the sought frame
    SF_MARK_TARGET = 2,         // the sought frame, or the first one after a repositioning
};

// A video frame that decodes alone (an I-frame or the second key kind).
bool IsKeyFrame(const __SF_AVINDEX_INFO* entry);
// Year not 0, month 1 to 12, day 1 to 31.
bool IsTimeValid(const __SF_FRAME_INFO& frame);

class CFrameQueue {
public:
    explicit CFrameQueue(IFileSeek* listener);
    virtual ~CFrameQueue();
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    // Adds a copy; entries before the first key frame are dropped. 1 when
    // stored.
    int PushBack(__SF_AVINDEX_INFO* entry);
    // The next entry in the current direction with its SFReadMark, or null.
    __SF_AVINDEX_INFO* Read(int& mark);

    // 1 when the position was set, 0 (nothing moved) otherwise.
    int SetPositionByTime(int ms);
    int SetPositionByIndex(int frameIndex, __SF_PLAY_DIRECTION direction);
    // Finds the entry at filePosition, else the entry of frame's type,
    // sub-type and sequence, starting near fraction of the entries. A
    // fraction outside [0, 1) takes the last entry. No seek notice.
    int SetPosition(long long filePosition, __SF_FRAME_INFO& frame, float fraction);

    // The key frame at or before a time in seconds, or null.
    __SF_AVINDEX_INFO* GetIndexInfo(unsigned seconds);
    int NextFrameIsIFrame();
    // The nearest key frame below the current group (after a backward read)
    // or below the read position; -1 when none.
    int GetReverseIFramePos();
    void SetCurrentIFramePos(__SF_AVINDEX_INFO* entry, int number);

    int GetSize();
    int GetVideoFrames() const { return m_videoFrames.load(std::memory_order_relaxed); }
    int GetVideoTimes() const { return m_videoTime.load(std::memory_order_relaxed); }

    // Drops entries and key map; the video frame count and time stay.
    void Clear();
    // Rewinds to forward reading from the first entry.
    void Reset();

private:
    __SF_AVINDEX_INFO* forwardRead(int& mark);
    __SF_AVINDEX_INFO* reverseRead(int& mark);
    int size() const { return static_cast<int>(m_entries.size()); }
    bool isKey(int number) const;
    // Nearest key frame at or below number; -1 when none.
    int keyAtOrBefore(int number) const;
    // Moves reading to a sought target: read from its group's key frame.
    void seekTo(int target, int key);

    int m_readPos = 0;
    CSFMutex m_lock;
    uint32_t m_lastTime = 0;
    uint32_t m_firstKeyTime = 0;
    std::deque<__SF_AVINDEX_INFO> m_entries;
    std::map<uint32_t, uint32_t> m_keyMap;  // seconds -> key frame number + 1
    int m_currentKey = 0;
    int m_lastReadBackward = 0;
    int m_seekTarget = -1;
    int m_backwardMark = SF_MARK_ORDINARY;
    int m_keySeen = 0;
    // Read by other threads without the lock.
    std::atomic<int32_t> m_videoFrames{0};
    std::atomic<int32_t> m_videoTime{0};
    IFileSeek* m_listener;
    __SF_PLAY_DIRECTION m_direction = SF_PLAY_FORWARD;
};

}  // namespace Talvo::Play
