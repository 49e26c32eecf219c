// Exact seeks in files that are read as a stream (MPEG transport and program
// streams): CStreamSeekIndex scans such a file once on a thread of its own
// and keeps, for every video picture in stored order, its presentation time,
// whether it is a key frame, and a byte place at or before the start of its
// stored bytes. A seek to a time then names the key frame to decode from, the
// place to read from, and how many pictures decoded from there are shown
// before the time (and so are decoded but not shown).
//
// FindShownTimeSeek is the lookup itself, shared with the frame index of
// files read frame by frame.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "play/core/FrameInfo.h"
#include "play/core/SFStreamParser.h"
#include "play/core/SFSystem.h"
#include "play/core/SFThread.h"

namespace Talvo::Play {

// The last key frame shown at or before ms among entries [0, count), and the
// target: the video entry as many after it as pictures from the key frame
// are shown before ms (a time past the last picture gives the last one). A
// picture stored after a later key frame may still be shown before it (open
// groups): the count goes on until two key frames past the time. video(i),
// key(i) and shown(i) (ms) describe entry i; key frames are stored in the
// order they are shown. False when no key frame is shown at or before ms.
template <class Video, class Key, class Shown>
bool FindShownTimeSeek(int count, int64_t ms, Video video, Key key, Shown shown, int& keyOut, int& targetOut)
{
    int found = -1;
    for (int i = 0; i < count; ++i) {
        if (!key(i)) continue;
        if (shown(i) > ms) break;
        found = i;
    }
    if (found < 0) return false;
    const int64_t from = shown(found);
    int before = 0, later = 0;
    for (int i = found; i < count && later < 2; ++i) {
        if (!video(i)) continue;
        const int64_t at = shown(i);
        if (at >= from && at < ms) ++before;
        if (i != found && key(i) && at > ms) ++later;
    }
    int target = -1, last = -1, seen = 0;
    for (int i = found; i < count; ++i) {
        if (!video(i)) continue;
        last = i;
        if (seen++ == before) {
            target = i;
            break;
        }
    }
    keyOut = found;
    targetOut = target < 0 ? last : target;
    return true;
}

class CStreamSeekIndex : private ISFParserCallback {
public:
    // Where a seek reads from.
    struct Point {
        uint64_t position = 0;  // a byte place at or before the key frame
        uint32_t keyStamp = 0;  // the key frame's own time stamp (nTimeStamp)
        int before = 0;         // pictures decoded from the key frame before the one sought
        uint32_t keyPrint = 0;  // KeyPrint of the key frame
        // Key frames stored before it that reading from position may meet
        // first, at most; whether one of them has the same print (the stamp
        // then tells them apart).
        int earlierKeys = 0;
        bool printShared = false;
    };

    // A print of a frame's coded bytes: the key frame sought is known by it,
    // not by its stamp (read from another place in the stream, a picture
    // without a time of its own is given one by the pictures read before it,
    // which differ).
    static uint32_t KeyPrint(const __SF_FRAME_INFO& frame);

    CStreamSeekIndex() = default;
    ~CStreamSeekIndex() override { Stop(); }
    CStreamSeekIndex(const CStreamSeekIndex&) = delete;
    CStreamSeekIndex& operator=(const CStreamSeekIndex&) = delete;

    // Starts the scan of path (once; again after Stop). False when the scan
    // thread cannot start.
    bool Start(const std::string& path);
    // Ends the scan and forgets what it found.
    void Stop();

    // The seek to ms from the earliest picture; false when the scan has not
    // reached the time yet or the file's pictures carry no presentation times.
    bool Find(int ms, Point& point);

    // The scan, in pieces (also for tests): the pictures of one block read at
    // offset, then the end.
    void Scan(const unsigned char* data, unsigned length, uint64_t offset);
    void Finish();
    bool Finished() const { return m_finished.load(); }
    int Pictures();

    // Bytes read per step of the scan.
    static constexpr unsigned kBlock = 64 * 1024;

private:
    struct Picture {
        int64_t stamp;
        uint64_t position;
        uint64_t endBound;  // the picture starts before this byte place
        uint32_t ownStamp;
        uint32_t print;  // key frames only
        bool key;
    };
    static void* ThreadRoutine(void* self);
    void Run();
    int onOutputFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) override;
    int onOutputData(unsigned char*, unsigned int, int) override { return 0; }

    std::string m_path;
    CSFThread m_thread;
    std::atomic<int> m_stop{0};
    std::atomic<bool> m_finished{false};
    bool m_started = false;
    CSFStreamParser m_parser;
    // Scan state (scan thread).
    uint64_t m_blockOffset = 0;
    uint64_t m_blockEnd = 0;
    uint64_t m_nextPosition = 0;  // where the next picture starts at the latest
    // The pictures, under m_lock.
    CSFMutex m_lock;
    std::vector<Picture> m_pictures;
    int64_t m_origin = INT64_MAX;
    bool m_stamped = true;
};

}  // namespace Talvo::Play
