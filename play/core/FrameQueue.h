// The frame index of one file: CFrameQueue keeps the index parser's entries in
// file order and hands them back to the file stream source forward, or
// backward one group of pictures at a time (each group from its key frame
// forward, then the group before it). It is positioned by play time, by video
// frame index, or by a byte position with the frame found there.
//
// Entries live in large blocks, so appending never moves entries already handed
// out: a pointer from Read stays valid until Clear.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "media/streampackage/PictureOrder.h"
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

// Large blocks of memory for long-lived tables: 2 MiB each, aligned so that the
// system may back a block with one large page (one fault instead of 512).
void* SFAllocLargeBlock();
void SFFreeLargeBlock(void* block);
constexpr size_t kSFLargeBlockSize = 2u << 20;

// Entries kept in large blocks: appending never moves an entry, so a reader
// may keep the one it was handed while the index grows, and a long file
// costs one allocation per block rather than one per frame.
template <class T>
class CBlockList {
    static_assert(std::is_trivially_copyable_v<T>, "entries live in raw blocks");

public:
    using Slot = SFAlignedSlot<T>;
    static constexpr size_t kPerBlock = kSFLargeBlockSize / sizeof(Slot);
    CBlockList() = default;
    ~CBlockList() { clear(); }
    CBlockList(const CBlockList&) = delete;
    CBlockList& operator=(const CBlockList&) = delete;

    // Throws std::bad_alloc when no block can be had.
    void push_back(const T& value)
    {
        if (m_size % kPerBlock == 0) {
            m_blocks.reserve(m_blocks.size() + 1);
            void* block = SFAllocLargeBlock();
            if (!block) throw std::bad_alloc();
            m_blocks.push_back(static_cast<Slot*>(block));
        }
        m_blocks.back()[m_size % kPerBlock].value = value;
        ++m_size;
    }
    T& operator[](size_t i) { return m_blocks[i / kPerBlock][i % kPerBlock].value; }
    const T& operator[](size_t i) const { return m_blocks[i / kPerBlock][i % kPerBlock].value; }
    size_t size() const { return m_size; }
    void clear()
    {
        for (Slot* block : m_blocks) SFFreeLargeBlock(block);
        m_blocks.clear();
        m_size = 0;
    }

private:
    std::vector<Slot*> m_blocks;
    size_t m_size = 0;
};

class CFrameQueue {
public:
    explicit CFrameQueue(IFileSeek* listener);
    virtual ~CFrameQueue();
    CFrameQueue(const CFrameQueue&) = delete;
    CFrameQueue& operator=(const CFrameQueue&) = delete;

    // Adds a copy; entries before the first key frame are dropped, except
    // audio that leads every picture (muxers put the first audio frames in
    // front of the first picture; they are the file's first sound, which
    // was lost when they were dropped). 1 when stored.
    int PushBack(__SF_AVINDEX_INFO* entry);
    // The next entry in the current direction with its SFReadMark, or null.
    __SF_AVINDEX_INFO* Read(int& mark);

    // 1 when the position was set, 0 (nothing moved) otherwise. In a file
    // whose pictures carry their presentation times (MP4, MKV, TS, PS) the
    // time is taken on those, from the earliest one: reading starts at the
    // last key frame shown at or before it, and as many frames as pictures
    // come before the time are marked before the target, whatever the order
    // the pictures are stored in.
    int SetPositionByTime(int ms);
    int SetPositionByIndex(int frameIndex, __SF_PLAY_DIRECTION direction);
    // Finds the entry at filePosition, else the entry of frame's type,
    // sub-type and sequence, starting near fraction of the entries (an entry
    // ending before filePosition is not that frame). A fraction outside
    // [0, 1) takes the last entry. 0 when none is found. No seek notice.
    int SetPosition(long long filePosition, __SF_FRAME_INFO& frame, float fraction);
    // Steps past the entry at the read position when it is frame (same type,
    // sub-type and sequence): a position found by sequence is the frame
    // already delivered, and reading goes on after it. 1 when stepped.
    int SkipDelivered(const __SF_FRAME_INFO& frame);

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
    // Presentation time of a video entry from the earliest picture.
    int64_t shownAt(int number) const;
    // The seek by presentation times; false when the file has none.
    bool seekByShownTime(int ms);
    // In a file without presentation times whose B-frames are stored ahead
    // of the pictures shown before them: the seek by the shown order the
    // pictures' order counts give; false when they are not known for every
    // picture or nothing is reordered.
    bool seekByPictureOrder(int ms);
    // Notes the picture order of a video entry being kept (lock held).
    void notePictureOrder(const __SF_FRAME_INFO& frame);

    int m_readPos = 0;
    CSFMutex m_lock;
    uint32_t m_lastTime = 0;
    uint32_t m_firstKeyTime = 0;
    CBlockList<__SF_AVINDEX_INFO> m_entries;
    std::map<uint32_t, uint32_t> m_keyMap;  // seconds -> key frame number + 1
    int m_currentKey = 0;
    int m_lastReadBackward = 0;
    int m_seekTarget = -1;
    int m_backwardMark = SF_MARK_ORDINARY;
    int m_keySeen = 0;
    int m_videoSeen = 0;  // a video entry came (kept or not) since the last Clear
    // Every video entry kept so far carries its presentation time (ms), the
    // earliest of them being stampOrigin.
    bool m_stamped = true;
    int64_t m_stampOrigin = INT64_MAX;
    // The picture order of every video entry kept, in stored order (files
    // without presentation times), read from its coded bytes as it is
    // indexed; ordered stays true while every one is known.
    StreamPackage::H264PictureOrder m_avcOrder;
    StreamPackage::H265PictureOrder m_hevcOrder;
    std::vector<StreamPackage::PictureOrderResult> m_orders;
    bool m_ordered = true;
    // Read by other threads without the lock.
    std::atomic<int32_t> m_videoFrames{0};
    std::atomic<int32_t> m_videoTime{0};
    IFileSeek* m_listener;
    __SF_PLAY_DIRECTION m_direction = SF_PLAY_FORWARD;
};

}  // namespace Talvo::Play
