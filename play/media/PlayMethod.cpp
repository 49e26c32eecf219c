#include "play/media/PlayMethod.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>

namespace Talvo::Play {

namespace {

// Exact frame rates within this of 0 count as "not given".
constexpr float kNoExactFrameRate = 0.000001f;

bool PlaneFits(const unsigned char* plane, int32_t width, int32_t height, int32_t stride)
{
    return plane != nullptr && width > 0 && height > 0 && stride >= width;
}

// Microseconds an audio block plays for, counted in microseconds rather than
// whole milliseconds: truncated to milliseconds, a 44.1 kHz block of 23.2 ms
// was paced at 23 ms (sound alone ran ahead of its device, and a block under
// a millisecond was paced at 0).
uint64_t AudioPlayTime(const __SF_AUDIO_DECODE& audio)
{
    const uint64_t bitsPerSecond = static_cast<uint64_t>(audio.nSamplesPerSec) * audio.nBitsPerSample * audio.nChannels;
    if (bitsPerSecond == 0) {
        return 0;
    }
    uint64_t us = static_cast<uint64_t>(audio.nPcmLength) * 8 * 1000000 / bitsPerSecond;
    if (audio.nChannelCount != 0) {
        us /= audio.nChannelCount;  // the stream's audio channels play side by side
    }
    return us;
}

void CopyPlane(unsigned char* to, const unsigned char* from, int32_t width, int32_t height, int32_t stride)
{
    for (int32_t row = 0; row < height; ++row) {
        std::memcpy(to + static_cast<ptrdiff_t>(row) * stride, from + static_cast<ptrdiff_t>(row) * stride,
                    static_cast<size_t>(width));
    }
}

}  // namespace

CPlayMethod::CPlayMethod(int port, CPlayTimer* timer, TickClock tick)
    : m_timer(timer != nullptr ? timer : CPlayTimer::Instance()),
      m_tick(tick != nullptr ? tick : &CSFSystem::GetTickCount),
      m_port(port)
{
    m_refFramePool.Create(kPlayRefFrames);
    m_lastShown.picture.nIndex = -1;
    m_lastPlayed.picture.nIndex = -1;
}

CPlayMethod::~CPlayMethod()
{
    if (m_timerSlot >= 0) {
        Stop();
    }
}

int CPlayMethod::Start(IPlayMethod* listener, int lowMemory)
{
    // A second Start while started is refused: it took a second timer slot,
    // the first was never given back, and the play method was called from
    // both (twice per tick, at twice the pace).
    if (listener == nullptr || m_timerSlot >= 0) {
        return -1;
    }
    const int slot = m_timer->Create(this);
    if (slot < 0) {
        return -1;
    }
    m_timerSlot = slot;
    CSFAutoMutexLock guard(m_lock);
    if (lowMemory != 0) {
        m_refFramePool.ResetPoolSize(kPlayLowMemoryRefFrames, kPlayLowMemoryRefMaximum);
    }
    m_gopStore.Create(kPlayGopBlocks);
    m_listener = listener;
    m_delayTime.store(0);
    m_queuedAudio = 0;
    m_queuedVideo = 0;
    m_throwFrame.store(0);
    m_speed.store(1.0f);
    m_lastShown = UNCOMPRESS_FRAME_INFO{};
    m_lastShown.picture.nIndex = -1;
    m_lastShownTick = m_tick();
    m_playedFrames.store(0);
    m_playedTime.store(0);
    m_playedBytes.store(0);
    m_lateTimerCalls.store(0);
    m_passedOver.store(0);
    m_skippedAudio.store(0);
    m_paused = 0;
    m_clearing.store(0);
    m_stepCount = 0;
    m_queuedKeyFrames = 0;
    m_decodeAllowed = 1;
    m_frameGeneration.store(kNoFrameGeneration);
    m_stopped.store(0);
    return 1;
}

int CPlayMethod::Pause(int pause)
{
    CSFAutoMutexLock guard(m_lock);
    if (m_listener == nullptr) {
        return 0;
    }
    m_paused = pause;
    return 1;
}

int CPlayMethod::Stop()
{
    if (m_timerSlot < 0) {
        SF_TRACE(SF_TRACE_FAILURE, "stop failed. invalid timeid:%d", m_timerSlot.load());
        return -1;
    }
    m_timer->Destory(m_timerSlot);
    m_timerSlot = -1;
    // Refuse frames from here on, so none is queued between the emptying
    // below and the end of the stop.
    m_stopped.store(1);
    Clear();
    CSFAutoMutexLock guard(m_lock);
    m_gopStore.Destroy();
    m_listener = nullptr;
    m_gopList.clear();
    m_stopped.store(1);
    m_clearing.store(1);
    m_playedFrames.store(0);
    m_playedTime.store(0);
    m_playedBytes.store(0);
    m_stepCount = 0;
    m_lastPlayed = UNCOMPRESS_FRAME_INFO{};
    m_lastPlayed.picture.nIndex = -1;
    m_lastAudio = __SF_AUDIO_DECODE{};
    m_lastShown = UNCOMPRESS_FRAME_INFO{};
    m_lastShown.picture.nIndex = -1;
    return 1;
}

int CPlayMethod::Clear()
{
    ClearRound();
    return 1;
}

int CPlayMethod::ClearOwnFrame()
{
    const int64_t frameGeneration = m_frameGeneration.load();
    const uint32_t round = ClearRound();
    // The round before ours is the frame's own: no other Clear came between.
    if (frameGeneration != kNoFrameGeneration && static_cast<uint32_t>(frameGeneration) == round - 1) {
        int64_t expected = frameGeneration;
        m_frameGeneration.compare_exchange_strong(expected, round);
    }
    return 1;
}

void CPlayMethod::BeginFrameRead()
{
    m_readGeneration = m_clearRounds.load();
    m_frameGeneration.store(m_readGeneration);
}

void CPlayMethod::EndFrameRead(bool atPlaceSought)
{
    const uint32_t now = m_clearRounds.load();
    if (now != m_readGeneration && atPlaceSought) {
        m_frameGeneration.store(now);
    }
}

bool CPlayMethod::FromOlderGeneration() const
{
    const int64_t frameGeneration = m_frameGeneration.load();
    return frameGeneration != kNoFrameGeneration && static_cast<uint32_t>(frameGeneration) != m_clearRounds.load();
}

uint32_t CPlayMethod::ClearRound()
{
    // Set before the lock: a decoder waiting in GetRefFrame gives up, also
    // one that sleeps through the whole of this call; and a frame read
    // before it is dropped when it is handed over, even before the queues
    // are emptied.
    m_clearing.store(1);
    const uint32_t round = m_clearRounds.fetch_add(1) + 1;
    FrameLetGo();
    CSFAutoMutexLock guard(m_lock);
    FlushGopList();
    const UNCOMPRESS_FRAME_INFO lastPlayed = m_lastPlayed;
    int interval = 0;
    while (PlayFrame(1, 1, &interval, 1) > 0) {
    }
    m_lastPlayed = lastPlayed;
    m_audioPool.Reset(kPlayAudioPoolBlockSize);
    ReleaseLastShown();
    m_lastAudio = __SF_AUDIO_DECODE{};
    m_lastShown = UNCOMPRESS_FRAME_INFO{};
    m_lastShown.picture.nIndex = -1;
    m_lastShownTick = m_tick();
    // Every queued entry is gone: nothing is left to count.
    m_queuedAudio = 0;
    m_queuedVideo = 0;
    m_delayTime.store(0);
    m_queuedKeyFrames = 0;
    m_decodeAllowed = 1;
    m_clearing.store(0);
    return round;
}

int CPlayMethod::AddVideoFrame(__SF_PLAY_DIRECTION direction, DEC_OUTPUT_PARAM* picture, __SF_AVINDEX_INFO* index,
                               int duration, int endMark)
{
    if (m_stopped.load() != 0 || index == nullptr) {
        return -1;
    }
    CSFAutoMutexLock guard(m_lock);
    if (m_stopped.load() != 0) {
        return -1;
    }
    if (FromOlderGeneration()) {
        // Read before a seek (or another emptying) and handed over after it:
        // its place is gone. The reference frame it was decoded into was
        // never marked, so it is free again.
        return 0;
    }
    UNCOMPRESS_FRAME_INFO entry{};
    entry.nType = endMark != 0 ? UNCOMPRESS_END_MARK : UNCOMPRESS_VIDEO;
    entry.index = *index;
    entry.picture.nIndex = -1;
    if (picture != nullptr) {
        entry.picture = *picture;
    }
    entry.nDuration = duration;
    entry.fExactFrameRate = index->frame.fExactFrameRate;
    entry.nThrowFlag = m_throwFrame.load();
    entry.fSpeed = m_speed.load();
    entry.direction = direction;
    if (entry.nType == UNCOMPRESS_VIDEO) {
        CountKeyFrame(index->frame, 1);
        ++m_queuedVideo;
        m_delayTime.fetch_add(duration);
    }
    try {
        if (direction == SF_PLAY_FORWARD || index->frame.nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE) {
            m_playList.push_back(entry);
            if (entry.nType == UNCOMPRESS_VIDEO && HasPicture(entry)) {
                m_refFramePool.MarkBuffer(entry.picture.nIndex, 1);
                // The first picture since the start or an emptying (an
                // opened file, a seek) is shown as soon as it is decoded,
                // not when the pace of what went before would have come.
                if (const int slot = m_timerSlot.load(); slot >= 0 && !HasPicture(m_lastShown)) {
                    m_timer->Wake(slot);
                }
            }
            return 1;
        }
        if (entry.nType == UNCOMPRESS_END_MARK || index->frame.nFrameSubType == SF_FRAME_SUB_TYPE_I) {
            FlushGopList();
        }
        if (entry.nType == UNCOMPRESS_END_MARK) {
            m_playList.push_back(entry);
        } else if (!StoreGopEntry(entry)) {
            // Dropped: it will never be played, so it must not stay counted
            // (a counted key frame could hold decoding back for good).
            Uncount(entry);
        }
        return 1;
    } catch (const std::bad_alloc&) {
        if (entry.nType == UNCOMPRESS_VIDEO) {
            Uncount(entry);
        }
        return -1;
    }
}

int CPlayMethod::AddAudioFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* audio)
{
    if (direction == SF_PLAY_BACKWARD || m_stopped.load() != 0 || frame == nullptr || audio == nullptr ||
        audio->pPcmData == nullptr || audio->nPcmLength == 0) {
        return -1;
    }
    CSFAutoMutexLock guard(m_lock);
    if (m_stopped.load() != 0) {
        return -1;
    }
    if (FromOlderGeneration()) {
        return 0;
    }
    unsigned char* block = m_audioPool.Alloc(audio->nPcmLength);
    if (block == nullptr) {
        return -1;
    }
    std::memcpy(block, audio->pPcmData, audio->nPcmLength);
    UNCOMPRESS_FRAME_INFO entry{};
    entry.nType = UNCOMPRESS_AUDIO;
    entry.index.frame = *frame;
    entry.picture.nIndex = -1;
    entry.direction = direction;
    entry.audio = *audio;
    entry.audio.pPcmData = block;
    entry.audio.nOutputChannel = frame->nAudioChannelIndex;
    entry.audio.nChannelCount = frame->nAudioChannelCount;
    try {
        m_playList.push_back(entry);
    } catch (const std::bad_alloc&) {
        m_audioPool.Free(block, audio->nPcmLength);
        return -1;
    }
    ++m_queuedAudio;
    return 1;
}

int CPlayMethod::OnTime(int catchUp, int* nextInterval)
{
    CSFAutoMutexLock guard(m_lock);
    if (catchUp != 0) {
        ++m_lateTimerCalls;
    }
    if (!m_playList.empty() && m_paused == 0) {
        return PlayFrame(catchUp, catchUp, nextInterval, 0);
    }
    if (m_stepCount != 0) {
        PlayFrame(0, 1, nextInterval, 0);
        return -1;
    }
    const uint64_t now = m_tick();
    const uint64_t redraw = m_paused != 0 ? kPlayPausedRedrawMs : kPlayRedrawMs;
    if (now >= m_lastPlayTick && now - m_lastPlayTick >= redraw) {
        PlayLastFrame(0);
    }
    return -1;
}

int CPlayMethod::PlayNextVideoFrames(int count)
{
    if (count < 1) {
        return 0;
    }
    CSFAutoMutexLock guard(m_lock);
    m_stepCount = count;
    return 1;
}

bool CPlayMethod::StepGo()
{
    CSFAutoMutexLock guard(m_lock);
    int interval = 0;
    return PlayFrame(0, 1, &interval, 0) > 0;
}

bool CPlayMethod::RefreshPlay()
{
    CSFAutoMutexLock guard(m_lock);
    return PlayLastFrame(1) > 0;
}

DEC_REF_FRAME* CPlayMethod::GetRefFrame(unsigned char* exclude)
{
    {
        CSFAutoMutexLock guard(m_lock);
        if (!m_refFramePool.IsRightWidthHeight()) {
            return nullptr;
        }
    }
    const uint32_t clearRound = m_clearRounds.load();
    auto givenUp = [&] { return m_clearing.load() != 0 || m_clearRounds.load() != clearRound; };
    DEC_REF_FRAME* frame = nullptr;
    while (m_stopped.load() == 0 && !givenUp()) {
        // Read before the look: a frame let go after it ends the wait below.
        const uint32_t letGo = m_framesLetGo.load();
        {
            CSFAutoMutexLock guard(m_lock);
            if (m_gopStore.GetFreeCount() > 0 &&
                (m_direction.load() == SF_PLAY_FORWARD || m_decodeAllowed != 0)) {
                frame = m_refFramePool.GetRefFrame(exclude);
                if (frame != nullptr) {
                    break;
                }
                // Low-memory mode: the codec's references take nearly every
                // frame, so waiting would wait for good. Let the pool grow.
                const int maximum = m_refFramePool.GetMaximum();
                if (m_refFramePool.GetCount() >= maximum && maximum < kRefFrameMaxCount &&
                    m_refFramePool.ShortOfFrames(exclude)) {
                    m_refFramePool.ResetPoolSize(m_refFramePool.GetCount(), maximum + 1);
                    SF_TRACE(SF_TRACE_REFUSED, "reference frames raised to %d: the stream keeps more references",
                             maximum + 1);
                }
            }
        }
        std::unique_lock<std::mutex> wait(m_frameWaitLock);
        m_frameWait.wait_for(wait, std::chrono::milliseconds(m_frameLookMs.load()),
                             [&] { return m_framesLetGo.load() != letGo; });
    }
    if (givenUp()) {
        return nullptr;
    }
    return m_stopped.load() != 0 ? nullptr : frame;
}

int CPlayMethod::ResetRefResolution(int width, int height)
{
    CSFAutoMutexLock guard(m_lock);
    return m_refFramePool.Reset(width, height);
}

int CPlayMethod::GetLastFrame(CYuvConvert& converter)
{
    CSFAutoMutexLock guard(m_lock);
    if (!HasPicture(m_lastShown)) {
        return 0;
    }
    DEC_OUTPUT_PARAM picture = m_lastShown.picture;
    return converter.Convert(&picture) ? 1 : 0;
}

int CPlayMethod::GetLastFrameInfo(__SF_FRAME_INFO& frame)
{
    CSFAutoMutexLock guard(m_lock);
    if (!HasPicture(m_lastShown)) {
        return 0;
    }
    frame = m_lastShown.index.frame;
    return 1;
}

int CPlayMethod::GetLastIndexInfo(__SF_AVINDEX_INFO& index)
{
    CSFAutoMutexLock guard(m_lock);
    index = m_lastPlayed.index;
    return 1;
}

int CPlayMethod::GetLastAudioInfo(__SF_AUDIO_DECODE& audio, unsigned int& frameNumber)
{
    CSFAutoMutexLock guard(m_lock);
    if (m_lastAudio.pPcmData == nullptr) {
        return 0;
    }
    audio = m_lastAudio;
    frameNumber = m_lastAudioSeq;
    return 1;
}

int CPlayMethod::GetQueuedVideoCount()
{
    CSFAutoMutexLock guard(m_lock);
    return m_queuedVideo;
}

int CPlayMethod::GetQueuedAudioCount()
{
    CSFAutoMutexLock guard(m_lock);
    return m_queuedAudio;
}

int CPlayMethod::GetGopFreeCount()
{
    CSFAutoMutexLock guard(m_lock);
    return m_gopStore.GetFreeCount();
}

int CPlayMethod::PlayFrame(int videoSkip, int audioSkip, int* nextInterval, int clearing)
{
    if (m_playList.empty()) {
        return -1;
    }
    bool videoPlayed = false;
    for (auto it = m_playList.begin(); it != m_playList.end();) {
        UNCOMPRESS_FRAME_INFO& entry = *it;
        const bool atHead = it == m_playList.begin();
        if (entry.nType == UNCOMPRESS_VIDEO) {
            if (videoPlayed) {
                // One picture per call; the audio up to the next key frame
                // goes with it.
                if (IsKeyFrame(entry.index.frame)) {
                    return 1;
                }
                ++it;
                continue;
            }
            const int sign = entry.direction == SF_PLAY_BACKWARD ? -1 : 1;
            m_playedFrames.fetch_add(sign);
            m_playedTime.fetch_add(sign * static_cast<int64_t>(entry.nDuration / 1000));
            m_playedBytes.fetch_add(sign * static_cast<int64_t>(entry.index.frame.nFrameLength));
            // A late timer skips pictures that a newer one replaces; the
            // newest queued picture is shown, or the screen would keep an
            // older one until more video arrives (for good, at a stream's end).
            // Frames without a picture replace nothing. Once no picture was
            // shown for the redraw time, a late one is shown all the same:
            // a timer that stays late (slow decoding, a busy machine) must
            // not pass over every picture of a file. The first picture since
            // the start or an emptying (an opened file, a seek) is never
            // passed over: it is the one the place was opened or sought for.
            int skip = videoSkip;
            if (skip != 0 && clearing == 0 &&
                (!HasPicture(m_lastShown) || !NewerPictureQueued(it) || LongWithoutPicture())) {
                skip = 0;
            }
            // Out of the queue before it is handed over: the delay the
            // listener reads with it is the play time queued behind it, 0
            // for the last picture of a stream (the end of a playback is
            // told by that).
            --m_queuedVideo;
            m_delayTime.fetch_sub(entry.nDuration);
            // A step (paused, after a seek or one frame on) is done by a
            // picture: a frame the decoder gave none for (a reordering
            // decoder's first frames, pictures it drops) does not end it;
            // counted, such a frame used the step up and nothing was shown.
            const bool picture = HasPicture(entry);
            PlayVideo(entry, skip, nextInterval, clearing);
            if (m_stepCount > 0 && picture) {
                --m_stepCount;
            }
            // A real-time stream with an exact frame rate is drawn as fast as
            // the timer calls: its pace is that of its arrival.
            if (m_streamOpenMode.load() == kPlayRealTimeStream && std::fabs(entry.fExactFrameRate) > kNoExactFrameRate) {
                *nextInterval = 0;
            }
            it = m_playList.erase(it);
            videoPlayed = true;
            continue;
        }
        if (entry.nType == UNCOMPRESS_AUDIO) {
            --m_queuedAudio;
            if (audioSkip != 0) {
                ++m_skippedAudio;
            }
            if (m_listener != nullptr) {
                m_listener->OnPlayAudio(&entry.audio, &entry.index.frame, audioSkip);
            }
            const uint32_t flags = entry.audio.nFlags;
            m_lastAudio = entry.audio;
            m_lastAudioSeq = entry.index.frame.nFrameSeq;
            if (clearing == 0 && entry.audio.pPcmData != nullptr && entry.audio.nPcmLength != 0) {
                m_audioPool.Free(entry.audio.pPcmData, entry.audio.nPcmLength);
            }
            if (atHead && m_lastShown.picture.pY == nullptr && clearing == 0) {
                // Audio alone: one block per call, paced by its length.
                const uint64_t playTime = AudioPlayTime(entry.audio);
                *nextInterval = playTime > INT_MAX ? INT_MAX : static_cast<int>(playTime);
                const uint64_t queued = m_playList.size();
                m_playList.erase(it);
                if (flags != 0 && playTime * queued > kPlayAudioLagLimitUs) {
                    AutoClearAudioFrame(flags);
                }
                return 1;
            }
            it = m_playList.erase(it);
            continue;
        }
        // End mark: taken only from the head, in play order.
        if (atHead) {
            m_lastPlayed = entry;
            if (clearing == 0 && m_listener != nullptr) {
                m_listener->OnPlayFinished(entry.direction);
            }
            m_playList.erase(it);
        }
        return 1;
    }
    return 1;
}

void CPlayMethod::PlayVideo(UNCOMPRESS_FRAME_INFO& entry, int skip, int* nextInterval, int clearing)
{
    CountKeyFrame(entry.index.frame, -1);
    m_lastPlayTick = m_tick();
    *nextInterval = GetCostTime(entry);
    m_lastPlayed = entry;
    const bool gop = IsGopEntry(entry);
    if (gop) {
        DEC_OUTPUT_PARAM& p = entry.picture;
        unsigned char* block = p.nIndex >= 0 ? m_gopStore.GetAddress(p.nIndex) : nullptr;
        if (block == nullptr) {
            p.pY = p.pU = p.pV = nullptr;
            p.nIndex = -1;
        } else {
            p.pY = block;
            p.pU = p.pY + static_cast<ptrdiff_t>(p.nYStride) * p.nYHeight;
            p.pV = p.pU + static_cast<ptrdiff_t>(p.nUStride) * p.nUHeight;
        }
    }
    if (!HasPicture(entry)) {
        if (m_listener != nullptr) {
            m_listener->OnPlayVideo(nullptr, &entry.index.frame, 1);
        }
        return;
    }
    if (clearing == 0 && entry.nThrowFlag != 0) {
        skip = 0;
    }
    if (skip != 0 && clearing == 0) {
        ++m_passedOver;
    }
    if (m_listener != nullptr) {
        // The listener gets a copy: what it does to the record does not
        // change which frame or block this entry holds.
        DEC_OUTPUT_PARAM picture = entry.picture;
        m_listener->OnPlayVideo(&picture, &entry.index.frame, skip);
    }
    if (skip == 0) {
        if (HasPicture(m_lastShown) && IsGopEntry(m_lastShown)) {
            ReleaseGopBlock(m_lastShown);
        }
        m_lastShown = entry;
        m_lastShownTick = m_lastPlayTick;
        if (gop) {
            // The earlier picture's frame is no longer the one on screen.
            m_refFramePool.MarkLastFrame(-1);
        } else {
            m_refFramePool.MarkLastFrame(entry.picture.nIndex);
            m_refFramePool.MarkBuffer(entry.picture.nIndex, 0);
        }
    } else if (gop) {
        ReleaseGopBlock(entry);
    } else {
        m_refFramePool.MarkBuffer(entry.picture.nIndex, 0);
    }
    if (!gop) {
        FrameLetGo();
    }
}

void CPlayMethod::FrameLetGo()
{
    {
        std::lock_guard<std::mutex> g(m_frameWaitLock);
        m_framesLetGo.fetch_add(1);
    }
    m_frameWait.notify_all();
}

int CPlayMethod::PlayLastFrame(int refresh)
{
    if (m_listener != nullptr) {
        if (!HasPicture(m_lastShown)) {
            return -1;
        }
        DEC_OUTPUT_PARAM picture = m_lastShown.picture;
        m_listener->OnPlayLastVideo(&picture, &m_lastShown.index.frame, refresh);
    }
    m_lastPlayTick = m_tick();
    return 1;
}

void CPlayMethod::AutoClearAudioFrame(uint32_t flags)
{
    if (flags == 0 || !TalkPort()) {
        return;
    }
    // Only the audio: pictures keep their frames' holds until they are
    // played. Emptying the whole list dropped the queued pictures with their
    // reference frames still held for display: those frames never came back
    // to the pool and decoding waited for a free one for good.
    for (auto it = m_playList.begin(); it != m_playList.end();) {
        if (it->nType != UNCOMPRESS_AUDIO) {
            ++it;
            continue;
        }
        if (it->audio.pPcmData != nullptr && it->audio.nPcmLength != 0) {
            m_audioPool.Free(it->audio.pPcmData, it->audio.nPcmLength);
        }
        --m_queuedAudio;
        it = m_playList.erase(it);
    }
}

int CPlayMethod::GetCostTime(const UNCOMPRESS_FRAME_INFO& entry) const
{
    const int throwNow = m_throwFrame.load();
    float speed = entry.fSpeed;
    if ((entry.nThrowFlag != 0) == (throwNow != 0) ||
        (throwNow != 0 && entry.nThrowFlag == 0 && entry.direction == SF_PLAY_BACKWARD)) {
        speed = m_speed.load();
    }
    // No usable speed (0, negative, not a number): the entry's own time. The
    // quotient was infinite or not a number, and its conversion to int gave
    // a meaningless (negative) interval.
    if (!(speed > 0.0f)) {
        return entry.nDuration;
    }
    const float cost = static_cast<float>(entry.nDuration) / speed;
    if (cost >= static_cast<float>(INT_MAX)) {
        return INT_MAX;
    }
    if (cost <= static_cast<float>(INT_MIN)) {
        return INT_MIN;
    }
    return static_cast<int>(cost);
}

bool CPlayMethod::StoreGopEntry(UNCOMPRESS_FRAME_INFO& entry)
{
    DEC_OUTPUT_PARAM& p = entry.picture;
    const bool fits = PlaneFits(p.pY, p.nYWidth, p.nYHeight, p.nYStride) &&
                      PlaneFits(p.pU, p.nUWidth, p.nUHeight, p.nUStride) &&
                      PlaneFits(p.pV, p.nVWidth, p.nVHeight, p.nVStride);
    const int64_t ySize = static_cast<int64_t>(p.nYStride) * p.nYHeight;
    const int64_t uSize = static_cast<int64_t>(p.nUStride) * p.nUHeight;
    const int64_t vSize = static_cast<int64_t>(p.nVStride) * p.nVHeight;
    if (!fits || ySize + uSize + vSize > INT_MAX) {
        // No picture to keep: the entry passes without one.
        p.nIndex = -1;
        p.pY = p.pU = p.pV = nullptr;
        m_gopList.push_back(entry);
        return true;
    }
    const int block = m_gopStore.Alloc(static_cast<int>(ySize + uSize + vSize));
    if (block < 0) {
        return false;
    }
    unsigned char* to = m_gopStore.GetAddress(block);
    if (to == nullptr) {
        m_gopStore.Free(block);
        return false;
    }
    // Each plane row by row with its own stride and height; the entry keeps
    // its geometry, so PlayVideo finds the planes again from it. Copied as
    // Y stride x Y height bytes and a quarter of that per chroma plane, a
    // picture whose chroma strides or heights are not half the luma's was
    // read past its planes or stored cut.
    CopyPlane(to, p.pY, p.nYWidth, p.nYHeight, p.nYStride);
    CopyPlane(to + ySize, p.pU, p.nUWidth, p.nUHeight, p.nUStride);
    CopyPlane(to + ySize + uSize, p.pV, p.nVWidth, p.nVHeight, p.nVStride);
    m_gopStore.Release(block, to);
    p.nIndex = block;
    p.pY = p.pU = p.pV = nullptr;
    try {
        m_gopList.push_back(entry);
    } catch (const std::bad_alloc&) {
        m_gopStore.Free(block);
        throw;
    }
    return true;
}

void CPlayMethod::ReleaseGopBlock(UNCOMPRESS_FRAME_INFO& entry)
{
    DEC_OUTPUT_PARAM& p = entry.picture;
    if (p.nIndex >= 0) {
        if (p.pY != nullptr) {
            m_gopStore.Release(p.nIndex, p.pY);
        }
        m_gopStore.Free(p.nIndex);
    }
    p.nIndex = -1;
    p.pY = p.pU = p.pV = nullptr;
}

void CPlayMethod::FlushGopList()
{
    m_gopList.reverse();
    m_playList.splice(m_playList.end(), m_gopList);
}

void CPlayMethod::CountKeyFrame(const __SF_FRAME_INFO& frame, int delta)
{
    if (frame.nFrameType != SF_FRAME_TYPE_VIDEO || m_direction.load() != SF_PLAY_BACKWARD) {
        return;
    }
    int limit = 0;
    if (frame.nFrameSubType == SF_FRAME_SUB_TYPE_I) {
        limit = kPlayQueuedIFrameLimit;
    } else if (frame.nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE) {
        limit = kPlayQueuedKeyAloneLimit;
    } else {
        return;
    }
    m_queuedKeyFrames += delta;
    if (delta > 0 && m_queuedKeyFrames > limit) {
        m_decodeAllowed = 0;
    } else if (delta < 0 && m_queuedKeyFrames <= limit) {
        m_decodeAllowed = 1;
    }
}

void CPlayMethod::Uncount(const UNCOMPRESS_FRAME_INFO& entry)
{
    --m_queuedVideo;
    m_delayTime.fetch_sub(entry.nDuration);
    CountKeyFrame(entry.index.frame, -1);
}

void CPlayMethod::ReleaseLastShown()
{
    if (HasPicture(m_lastShown)) {
        if (IsGopEntry(m_lastShown)) {
            ReleaseGopBlock(m_lastShown);
        } else {
            m_refFramePool.MarkBuffer(m_lastShown.picture.nIndex, 0);
        }
    }
    m_refFramePool.MarkLastFrame(-1);
}

bool CPlayMethod::NewerPictureQueued(PlayList::const_iterator entry) const
{
    // A GOP entry's planes point into its block only once it is played.
    return std::any_of(std::next(entry), m_playList.cend(), [](const UNCOMPRESS_FRAME_INFO& e) {
        return e.nType == UNCOMPRESS_VIDEO && (HasPicture(e) || (IsGopEntry(e) && e.picture.nIndex >= 0));
    });
}

bool CPlayMethod::LongWithoutPicture() const
{
    const uint64_t now = m_tick();
    return now >= m_lastShownTick && now - m_lastShownTick >= kPlayRedrawMs;
}

bool CPlayMethod::IsGopEntry(const UNCOMPRESS_FRAME_INFO& entry)
{
    return entry.nType == UNCOMPRESS_VIDEO && entry.direction == SF_PLAY_BACKWARD &&
           entry.index.frame.nFrameSubType != SF_FRAME_SUB_TYPE_KEY_ALONE;
}

bool CPlayMethod::IsKeyFrame(const __SF_FRAME_INFO& frame)
{
    return frame.nFrameSubType == SF_FRAME_SUB_TYPE_I || frame.nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE;
}

}  // namespace Talvo::Play
