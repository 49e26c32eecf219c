// The audio-only index of a file whose frames are all audio: such a file has
// no video play times to seek by, so CRawAudioManager times every audio frame
// by decoding it once and measuring the decoded length. It gives up for good
// at the first frame that is not audio.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <cstdint>
#include <deque>

#include "play/core/FrameInfo.h"
#include "play/core/FrameQueue.h"
#include "play/core/SFThread.h"
#include "play/media/audio/AudioDecode.h"

namespace Talvo::Play {

class CRawAudioManager {
public:
    // An index entry whose play time is the time at which the frame ends: the
    // durations of this frame and every entry before it, in milliseconds.
    using RawAudioFrameInfo = __SF_AVINDEX_INFO;

    CRawAudioManager();
    ~CRawAudioManager();
    CRawAudioManager(const CRawAudioManager&) = delete;
    CRawAudioManager& operator=(const CRawAudioManager&) = delete;

    // An audio entry is timed and kept (left out when it does not decode);
    // any other entry empties the index and ends it.
    void PushBack(__SF_AVINDEX_INFO* entry);
    static bool IsAudioFrame(const __SF_AVINDEX_INFO* entry);
    bool IsValid() const { return m_valid.load(std::memory_order_relaxed) != 0; }
    // Ends the index unless frameType is audio (the streaming path's check).
    bool IsValid(unsigned char frameType);

    // The entry at the read position, advancing it; null past the end.
    RawAudioFrameInfo* ReadOneFrame();
    int GetFrameNum();
    // End time of the last entry in milliseconds; 0 when empty or ended.
    unsigned GetTotalTime();
    // Reads next from the first entry at or after a byte position, else the
    // last entry. Returns 1.
    int SetPositionByFilePos(long long position);
    // Reads next from the first entry ending at or after ms; 0 (nothing
    // moved) when there is none or the index has ended.
    int SetPlayedTime(unsigned ms, IFileSeek* seek);

    // Decodes the entry and sets its end time; false when it does not decode.
    bool CalcIndexTime(RawAudioFrameInfo& entry);
    // Milliseconds of a decoded block; 0 when its format is empty.
    static uint32_t FrameElapseTime(const __SF_AUDIO_DECODE& block);

private:
    // A deque: appending never moves an entry ReadOneFrame handed out.
    std::deque<SFAlignedSlot<RawAudioFrameInfo>> m_entries;  // aligned records
    CSFMutex m_lock;
    CAudioDecode m_decoder;
    std::atomic<uint8_t> m_valid{1};  // written by the read thread without the lock
    int m_readPos = 0;
};

}  // namespace Talvo::Play
