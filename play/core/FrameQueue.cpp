/*
 * Keeps a file's index entries in stored order and hands them out one at a time, forwards or
 * backwards by groups that start at a key frame. PushBack fills the queue while Read and the seeks
 * may already be using it, all under m_lock. A seek picks a target picture and the key frame at or
 * before it; reading then restarts at that key frame, and the marks tell the reader where the
 * target lies. Seeking by time tries presentation stamps first, then picture order counts, then
 * plain play times.
 */
#include "play/core/FrameQueue.h"

#include <sys/mman.h>

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

#include "play/core/SFUtils.h"
#include "play/core/StreamSeekIndex.h"

namespace Talvo::Play {

void* SFAllocLargeBlock()
{
    // aligned_alloc wants a size that is a multiple of the alignment, which holds as both are the
    // same. The result of madvise is ignored because the block works with ordinary pages too; a
    // failed allocation returns null.
    void* block = std::aligned_alloc(kSFLargeBlockSize, kSFLargeBlockSize);
    if (block) madvise(block, kSFLargeBlockSize, MADV_HUGEPAGE);  // a hint; refused on some systems
    return block;
}

void SFFreeLargeBlock(void* block) { std::free(block); }

namespace {

bool isVideo(const __SF_AVINDEX_INFO& entry) { return entry.frame.nFrameType == SF_FRAME_TYPE_VIDEO; }

// Video codec numbers whose pictures' order counts are read.
constexpr uint8_t kH264 = 2, kH264Other = 4, kH265 = 12;

// Containers whose frames carry the picture's presentation time in ms.
bool carriesShownTime(const __SF_FRAME_INFO& frame)
{
    switch (frame.nStreamType) {
    case SF_STREAM_TYPE_MP4:
    case SF_STREAM_TYPE_MKV:
    case SF_STREAM_TYPE_TS:
    case SF_STREAM_TYPE_PS: return true;
    default: return false;
    }
}

// The stamp is read as signed, so a picture timed slightly before zero (0xFFFFFFF0 is -16) sorts
// ahead of the others instead of far behind them.
int64_t stampOf(const __SF_FRAME_INFO& frame) { return int64_t(int32_t(frame.nTimeStamp)); }

// (count - 1) x part / whole in single precision, truncated and kept inside
// the entries (a whole of 0 starts at the first entry).
int estimate(int count, int part, int whole)
{
    // A first guess from which the searches walk both ways. With 1001 entries, 30000 of 60000 ms
    // gives 1000 x 0.5 = entry 500.
    if (whole <= 0) return 0;
    const float at = float(count - 1) * (float(part) / float(whole));
    // Written as a negation so that NaN also ends at entry 0.
    if (!(at >= 0.0f)) return 0;
    if (at >= float(count - 1)) return count - 1;
    return static_cast<int>(at);
}

}  // namespace

bool IsKeyFrame(const __SF_AVINDEX_INFO* entry)
{
    return entry && entry->frame.nFrameType == SF_FRAME_TYPE_VIDEO &&
           (entry->frame.nFrameSubType == SF_FRAME_SUB_TYPE_I ||
            entry->frame.nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE);
}

bool IsTimeValid(const __SF_FRAME_INFO& frame)
{
    return frame.nYear != 0 && frame.nMonth >= 1 && frame.nMonth <= 12 && frame.nDay >= 1 && frame.nDay <= 31;
}

CFrameQueue::CFrameQueue(IFileSeek* listener) : m_listener(listener) {}

CFrameQueue::~CFrameQueue() { Clear(); }

bool CFrameQueue::isKey(int number) const
{
    return number >= 0 && number < size() && IsKeyFrame(&m_entries[size_t(number)]);
}

int CFrameQueue::keyAtOrBefore(int number) const
{
    // A number past the end starts at the last entry; a negative one skips the loop and gives -1.
    for (int i = number < size() ? number : size() - 1; i >= 0; --i)
        if (isKey(i)) return i;
    return -1;
}

int CFrameQueue::PushBack(__SF_AVINDEX_INFO* entry)
{
    if (!entry) return 0;
    const bool key = IsKeyFrame(entry);
    CSFAutoMutexLock guard(m_lock);
    // Sound stored ahead of every picture is kept: left out, a file whose
    // muxer writes its first audio frames first lost its opening sound.
    const bool leadingAudio = entry->frame.nFrameType == SF_FRAME_TYPE_AUDIO && !m_videoSeen;
    if (isVideo(*entry)) m_videoSeen = 1;
    // Entries before the first key frame are dropped, as nothing could decode them. The exception
    // for leading sound ends with the first video frame, even when that frame is itself dropped
    // here.
    if (!m_keySeen && !key && !leadingAudio) return 0;
    if (isVideo(*entry)) {
        // One frame without a presentation time rules out seeking by stamps for the whole file;
        // picture order counts are gathered for such frames instead.
        if (!carriesShownTime(entry->frame)) {
            m_stamped = false;
            notePictureOrder(entry->frame);
        }
        m_stampOrigin = std::min(m_stampOrigin, stampOf(entry->frame));
        m_videoFrames.store(entry->nVideoFrameIndex + 1, std::memory_order_relaxed);
        m_videoTime.store(entry->nPlayTime, std::memory_order_relaxed);
    }
    // An undated entry leaves m_lastTime alone, so an undated key frame is filed below under the
    // last known time.
    if (IsTimeValid(entry->frame)) m_lastTime = entry->nTime;
    try {
        m_entries.push_back(*entry);
        // The map holds the entry's number plus 1, leaving 0 to mean none. Two key frames in one
        // second share a slot and the later wins: with keys at entries 0 and 25, the slot ends up
        // holding 26.
        if (key) m_keyMap[m_lastTime] = uint32_t(m_entries.size());
    } catch (const std::bad_alloc&) {
        SF_TRACE(SF_TRACE_FAILURE, "ERROR:Unable to allocate memory for FileIndex! Video displayed may be error!\n");
        return 0;
    }
    if (key) {
        if (m_firstKeyTime == 0) m_firstKeyTime = m_lastTime;
        m_keySeen = 1;
    }
    return 1;
}

__SF_AVINDEX_INFO* CFrameQueue::Read(int& mark)
{
    CSFAutoMutexLock guard(m_lock);
    return m_direction == SF_PLAY_BACKWARD ? reverseRead(mark) : forwardRead(mark);
}

__SF_AVINDEX_INFO* CFrameQueue::forwardRead(int& mark)
{
    // At the end the position stays put, so reading goes on once PushBack has added more entries.
    if (m_readPos < 0 || m_readPos >= size()) return nullptr;
    // For a target of 12 with its key frame at 10, entries 10 and 11 are marked as before the
    // target, 12 as the target, and the ones after it as ordinary.
    if (m_seekTarget < 0) {
        mark = SF_MARK_ORDINARY;
    } else if (m_readPos < m_seekTarget) {
        mark = SF_MARK_BEFORE_TARGET;
    } else {
        // At the target, or past one that a byte-position switch skipped.
        mark = m_readPos == m_seekTarget ? SF_MARK_TARGET : SF_MARK_ORDINARY;
        m_seekTarget = -1;
    }
    __SF_AVINDEX_INFO* entry = &m_entries[size_t(m_readPos)];
    if (IsKeyFrame(entry)) m_currentKey = m_readPos;
    ++m_readPos;
    m_lastReadBackward = 0;
    return entry;
}

__SF_AVINDEX_INFO* CFrameQueue::reverseRead(int& mark)
{
    if (m_readPos < 0) return nullptr;
    // Taken before the reset further down, so only the first entry read after a backward seek
    // carries the target mark.
    mark = m_backwardMark;
    // The end of the entries ends the last group like the next key frame.
    const bool groupDone = m_seekTarget >= 0 ? m_seekTarget < m_readPos : (m_readPos >= size() || isKey(m_readPos));
    if (groupDone) {
        // With key frames at 0, 10 and 20, entries 20 to the end are read in rising order, then 10
        // to 19, then 0 to 9; after that the position becomes -1 and further reads return null.
        // After a seek the first group stops at the target instead of at the next key frame.
        // GetReverseIFramePos locks m_lock again while Read holds it, so the lock must allow
        // re-entry by its owner.
        m_readPos = GetReverseIFramePos();
        m_seekTarget = -1;
        if (m_readPos < 0) return nullptr;
    }
    if (m_readPos >= size()) return nullptr;
    m_backwardMark = SF_MARK_ORDINARY;
    __SF_AVINDEX_INFO* entry = &m_entries[size_t(m_readPos)];
    if (IsKeyFrame(entry)) m_currentKey = m_readPos;
    ++m_readPos;
    m_lastReadBackward = 1;
    return entry;
}

void CFrameQueue::seekTo(int target, int key)
{
    // The key must not lie after the target, and m_direction must already be final, since it
    // decides whether the backward mark is set.
    m_seekTarget = target;
    m_readPos = key;
    m_currentKey = key;
    m_lastReadBackward = 0;
    if (m_direction == SF_PLAY_BACKWARD) m_backwardMark = SF_MARK_TARGET;
}

int64_t CFrameQueue::shownAt(int number) const { return stampOf(m_entries[size_t(number)].frame) - m_stampOrigin; }

bool CFrameQueue::seekByShownTime(int ms)
{
    const int count = size();
    // Stamps count only while every accepted video frame has carried one. The requested time is
    // measured from the smallest stamp, as a file's stamps need not start at 0.
    if (!m_stamped || !m_videoSeen || count == 0) return false;
    int key = -1, target = -1;
    if (!FindShownTimeSeek(
            count, ms, [&](int i) { return isVideo(m_entries[size_t(i)]); }, [&](int i) { return isKey(i); },
            [&](int i) { return shownAt(i); }, key, target))
        return false;
    seekTo(target, key);
    return true;
}

void CFrameQueue::notePictureOrder(const __SF_FRAME_INFO& frame)
{
    if (!m_ordered) return;
    StreamPackage::PictureOrderResult r;
    if (frame.pContent != nullptr && frame.nFrameBodyLength > 0) {
        if (frame.nEncodeType == kH264 || frame.nEncodeType == kH264Other) {
            r = m_avcOrder.FeedStartCodes(frame.pContent, frame.nFrameBodyLength);
        } else if (frame.nEncodeType == kH265) {
            r = m_hevcOrder.FeedStartCodes(frame.pContent, frame.nFrameBodyLength);
        }
    }
    // The list needs one result for each video entry, so a single unknown picture gives up this
    // way of seeking for the whole file.
    if (!r.known) {
        m_ordered = false;
        m_orders.clear();
        return;
    }
    try {
        m_orders.push_back(r);
    } catch (const std::bad_alloc&) {
        m_ordered = false;
        m_orders.clear();
    }
}

bool CFrameQueue::seekByPictureOrder(int ms)
{
    const int count = size();
    if (!m_ordered || m_orders.empty()) return false;
    StreamPackage::CompositionOrder order;
    // Worked out anew on each seek, because indexing may have added pictures since the last one.
    for (const StreamPackage::PictureOrderResult& r : m_orders) order.Add(r);
    // Without reordering, stored order is display order and the plain search on play times is
    // enough.
    if (!order.AnyReordered()) return false;
    const std::vector<int32_t> offsets = order.Offsets();
    // The video entries in stored order; picture k is shown in the place of
    // stored picture k + offset, at that one's play time.
    std::vector<int> video;
    for (int i = 0; i < count; ++i)
        if (isVideo(m_entries[size_t(i)])) video.push_back(i);
    // The counts differ when some video frames carried stamps and never reached notePictureOrder;
    // offsets would then be matched to the wrong pictures.
    if (video.size() != offsets.size()) return false;
    std::vector<int64_t> shown(size_t(count), 0);
    for (size_t k = 0; k < video.size(); ++k) {
        const int64_t place = int64_t(k) + offsets[k];
        if (place < 0 || place >= int64_t(video.size())) return false;
        // For stored pictures I P B B shown as I B B P, the offsets are 0, 2, -1, -1. With play
        // times 0, 40, 80 and 120, P is shown at 120 and the two B pictures at 40 and 80.
        shown[size_t(video[k])] = m_entries[size_t(video[size_t(place)])].nPlayTime;
    }
    int key = -1, target = -1;
    if (!FindShownTimeSeek(
            count, ms, [&](int i) { return isVideo(m_entries[size_t(i)]); }, [&](int i) { return isKey(i); },
            [&](int i) { return shown[size_t(i)]; }, key, target))
        return false;
    seekTo(target, key);
    return true;
}

int CFrameQueue::SetPositionByTime(int ms)
{
    CSFAutoMutexLock guard(m_lock);
    const int total = GetVideoTimes();
    const int count = size();
    if (ms < 0 || total <= 0 || total < ms || count == 0) return 0;
    if (seekByShownTime(ms) || seekByPictureOrder(ms)) {
        // The listener is called with m_lock held, so it must not wait for another thread that
        // needs this queue.
        if (m_listener) m_listener->OnFileSeek();
        return 1;
    }
    int target = -1;
    // Walks back to a picture at or before ms, then forward to the first at or after it; the
    // earlier one stays only if no later one exists. For pictures at 0, 40 and 80 and a request of
    // 50, the guess is entry 1 (40) and the target becomes entry 2 (80).
    int i = estimate(count, ms, total);
    for (; i >= 0; --i) {
        if (isVideo(m_entries[size_t(i)]) && m_entries[size_t(i)].nPlayTime <= ms) {
            target = i;
            break;
        }
    }
    for (int j = i < 0 ? 0 : i; j < count; ++j) {
        if (isVideo(m_entries[size_t(j)]) && m_entries[size_t(j)].nPlayTime >= ms) {
            target = j;
            break;
        }
    }
    if (target < 0) return 0;
    const int key = keyAtOrBefore(target);
    if (key < 0) return 0;
    seekTo(target, key);
    if (m_listener) m_listener->OnFileSeek();
    return 1;
}

int CFrameQueue::SetPositionByIndex(int frameIndex, __SF_PLAY_DIRECTION direction)
{
    CSFAutoMutexLock guard(m_lock);
    const int frames = GetVideoFrames();
    const int count = size();
    if (frameIndex < 0 || frames < frameIndex || count == 0) return 0;
    // Sound between the pictures makes the guess inexact, so both directions are searched. Each
    // walk stops once the frame indexes have passed the wanted one, which relies on them rising
    // through the queue.
    const int start = estimate(count, frameIndex, frames);
    int target = -1;
    for (int i = start; i < count && target < 0; ++i) {
        const __SF_AVINDEX_INFO& entry = m_entries[size_t(i)];
        if (!isVideo(entry)) continue;
        if (entry.nVideoFrameIndex == frameIndex) target = i;
        else if (entry.nVideoFrameIndex > frameIndex) break;
    }
    for (int i = start; i >= 0 && target < 0; --i) {
        const __SF_AVINDEX_INFO& entry = m_entries[size_t(i)];
        if (!isVideo(entry)) continue;
        if (entry.nVideoFrameIndex == frameIndex) target = i;
        else if (entry.nVideoFrameIndex < frameIndex) break;
    }
    if (target < 0) return 0;
    const int key = keyAtOrBefore(target);
    if (key < 0) return 0;
    // Changed only once the seek is certain to succeed, and before seekTo, which reads it.
    m_direction = direction;
    seekTo(target, key);
    if (m_listener) m_listener->OnFileSeek();
    return 1;
}

int CFrameQueue::SetPosition(long long filePosition, __SF_FRAME_INFO& frame, float fraction)
{
    CSFAutoMutexLock guard(m_lock);
    const int count = size();
    const float at = float(count) * fraction;
    if (!(at >= 0.0f) || at >= float(count)) {
        m_readPos = count - 1;
        return 1;
    }
    // Looks for the exact byte position around the guess first, then for the frame's number.
    // Unlike the other seeks it does not go back to a key frame: reading resumes at the very entry
    // found, and a failure leaves the position unchanged.
    const int start = static_cast<int>(at);
    auto position = [&](int i) { return static_cast<long long>(m_entries[size_t(i)].nFilePos); };
    for (int i = start; i < count && position(i) <= filePosition; ++i) {
        if (position(i) == filePosition) {
            m_readPos = i;
            return 1;
        }
    }
    for (int i = start; i >= 0 && position(i) >= filePosition; --i) {
        if (position(i) == filePosition) {
            m_readPos = i;
            return 1;
        }
    }
    // Numbers are compared within one type and sub-type only, so a frame of another kind neither
    // matches nor ends the search.
    auto sameKind = [&](int i) {
        const __SF_FRAME_INFO& f = m_entries[size_t(i)].frame;
        return f.nFrameType == frame.nFrameType && f.nFrameSubType == frame.nFrameSubType;
    };
    for (int i = start; i < count; ++i) {
        if (!sameKind(i)) continue;
        const uint32_t seq = m_entries[size_t(i)].frame.nFrameSeq;
        if (seq == frame.nFrameSeq) {
            m_readPos = i;
            return 1;
        }
        if (seq > frame.nFrameSeq) break;
    }
    for (int i = start; i >= 0; --i) {
        if (!sameKind(i)) continue;
        const uint32_t seq = m_entries[size_t(i)].frame.nFrameSeq;
        if (seq == frame.nFrameSeq) {
            // Streaming passed no more bytes than the file holds up to the
            // end of the frame it stopped at: an entry that ends before that
            // is another frame with the same number (the reader of a damaged
            // file numbered its frames anew).
            if (position(i) + static_cast<long long>(m_entries[size_t(i)].frame.nFrameLength) < filePosition)
                return 0;
            m_readPos = i;
            return 1;
        }
        if (seq < frame.nFrameSeq) return 0;
    }
    return 0;
}

int CFrameQueue::SkipDelivered(const __SF_FRAME_INFO& frame)
{
    CSFAutoMutexLock guard(m_lock);
    if (m_readPos < 0 || m_readPos >= size()) return 0;
    const __SF_FRAME_INFO& f = m_entries[size_t(m_readPos)].frame;
    // All three must match before the entry is passed over; otherwise the position stays, so that
    // a frame not yet delivered is not lost.
    if (f.nFrameType != frame.nFrameType || f.nFrameSubType != frame.nFrameSubType || f.nFrameSeq != frame.nFrameSeq)
        return 0;
    ++m_readPos;
    return 1;
}

__SF_AVINDEX_INFO* CFrameQueue::GetIndexInfo(unsigned seconds)
{
    CSFAutoMutexLock guard(m_lock);
    if (seconds < m_firstKeyTime || seconds > m_lastTime) return nullptr;
    // The latest key time at or before seconds; time 0 (undated) never answers.
    auto it = m_keyMap.upper_bound(seconds);
    if (it == m_keyMap.begin()) return nullptr;
    // With key frames at seconds 100 and 104, asking for 102 lands on 104 and steps back to 100.
    // The pointer returned leads into the queue and does not outlive Clear.
    --it;
    if (it->first == 0 || it->second == 0 || it->second > m_entries.size()) return nullptr;
    return &m_entries[it->second - 1];
}

int CFrameQueue::NextFrameIsIFrame()
{
    CSFAutoMutexLock guard(m_lock);
    return isKey(m_readPos) ? 1 : 0;
}

int CFrameQueue::GetReverseIFramePos()
{
    CSFAutoMutexLock guard(m_lock);
    // After a backward read the search starts before the current group's key frame, giving the
    // group before it. After a forward read or a seek it starts just before the read position, so
    // a group partly read is found again from its own key frame.
    const int from = m_lastReadBackward ? m_currentKey - 1 : m_readPos - 1;
    return keyAtOrBefore(from);
}

void CFrameQueue::SetCurrentIFramePos(__SF_AVINDEX_INFO* entry, int number)
{
    CSFAutoMutexLock guard(m_lock);
    // The number is stored unchecked and must be the entry's place in this queue, as the next
    // backward step searches from the one before it.
    if (IsKeyFrame(entry)) m_currentKey = number;
}

int CFrameQueue::GetSize()
{
    CSFAutoMutexLock guard(m_lock);
    return size();
}

void CFrameQueue::Clear()
{
    // Forgets the entries and what was learnt from them; direction, marks and a pending seek are
    // left to Reset. The order readers are replaced because they are fed picture after picture,
    // and INT64_MAX lets the first stamp become the origin.
    CSFAutoMutexLock guard(m_lock);
    m_readPos = 0;
    m_lastTime = 0;
    m_firstKeyTime = 0;
    m_keySeen = 0;
    m_videoSeen = 0;
    m_stamped = true;
    m_stampOrigin = INT64_MAX;
    m_avcOrder = StreamPackage::H264PictureOrder();
    m_hevcOrder = StreamPackage::H265PictureOrder();
    m_orders.clear();
    m_ordered = true;
    m_keyMap.clear();
    m_entries.clear();
}

void CFrameQueue::Reset()
{
    // Returns reading to the start, forwards and with no seek pending, while the entries and the
    // key map stay usable.
    CSFAutoMutexLock guard(m_lock);
    m_readPos = 0;
    m_seekTarget = -1;
    m_backwardMark = SF_MARK_ORDINARY;
    m_direction = SF_PLAY_FORWARD;
    m_currentKey = 0;
    m_lastReadBackward = 0;
}

}  // namespace Talvo::Play
