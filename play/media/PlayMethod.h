// The play method of a play port: it sits between decoding and output. The
// decoding thread queues each decoded picture (AddVideoFrame) and audio block
// (AddAudioFrame) in decode order; the render timer calls OnTime on a render
// thread, and each call hands the next picture and the audio blocks before
// the next key frame to the listener (the play graph), which draws and plays
// them. The interval OnTime answers is the shown picture's time at the
// current speed, so the play method sets the pace of video and audio.
//
// It also owns the pool of reference frames the decoders write into: every
// queued picture holds its frame until it is played, and GetRefFrame makes
// the decoding thread wait for a free one, which bounds how far decoding runs
// ahead of display. Backward play copies the pictures of one group of
// pictures (GOP) into a block store and hands them out in reverse once the
// next key frame (or the end mark) arrives.
//
// Threads: OnTime on a render thread, AddVideoFrame / AddAudioFrame /
// GetRefFrame / ResetRefResolution on the decoding thread, control from the
// caller's thread. One recursive lock guards the lists, the pools and the
// records; the listener is called under it. GetRefFrame takes the lock for
// each query and sleeps without it (the render thread needs it to play the
// frames that free reference frames). Speed, direction, throw-frame flag,
// stream open mode, delay time, the stopped and clearing flags and the
// played counters are atomics, read and set without the lock.
//
// Low-memory mode starts the reference pool at 2 frames with a maximum of 4;
// when the frames a codec keeps as references leave too few to decode into
// (the pool's own growth rule), the maximum is raised by one, up to the
// pool's 18, so streams whose decoder keeps more references still play.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>

#include "play/core/PlayCore.h"
#include "play/media/DecodeTypes.h"
#include "play/media/ImageConvert.h"
#include "play/media/RefFramePool.h"

namespace Talvo::Play {

// Kinds of play list entries (UNCOMPRESS_FRAME_INFO::nType).
enum UncompressFrameType : int32_t {
    UNCOMPRESS_VIDEO = 0,
    UNCOMPRESS_AUDIO = 1,
    UNCOMPRESS_END_MARK = 2,
};

// One entry of the play list and of the GOP list.
struct UNCOMPRESS_FRAME_INFO {
    int32_t nType;                  // UncompressFrameType
    alignas(8) __SF_AVINDEX_INFO index;  // for audio only the frame record is filled
    DEC_OUTPUT_PARAM picture;       // zero without a picture; nIndex: reference frame,
                                    // GOP store block for a GOP entry, -1 for none
    int32_t nDuration;              // microseconds at normal speed
    float fExactFrameRate;          // from the frame record
    int32_t nThrowFlag;             // throw-frame flag when added
    float fSpeed;                   // play speed when added
    __SF_PLAY_DIRECTION direction;
    __SF_AUDIO_DECODE audio;        // audio: PCM data in the audio pool
};

// The play graph's side: called under the play method's lock, on a render
// thread (or on the caller's thread while Clear empties the queues).
class IPlayMethod {
public:
    virtual ~IPlayMethod() = default;
    // A picture is due; skip 1: not to be shown. Null for a frame without a
    // picture (then skip is 1).
    virtual int OnPlayVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO* frame, int skip) = 0;
    // Show the last shown picture again; refresh 1 when asked for, 0 for the
    // periodic redraw.
    virtual int OnPlayLastVideo(DEC_OUTPUT_PARAM* picture, __SF_FRAME_INFO* frame, int refresh) = 0;
    // An audio block is due; skip 1: not to be played. The listener may set
    // the block's nFlags to 1 to have late real-time audio dropped.
    virtual int OnPlayAudio(__SF_AUDIO_DECODE* audio, __SF_FRAME_INFO* frame, int skip) = 0;
    // The end mark of a file was reached in play order.
    virtual int OnPlayFinished(__SF_PLAY_DIRECTION direction) = 0;
};

// Reference frames the pool is created with.
constexpr int kPlayRefFrames = 4;
// Low-memory mode: frames at start and the maximum before a stream needs more.
constexpr int kPlayLowMemoryRefFrames = 2;
constexpr int kPlayLowMemoryRefMaximum = 4;
// Blocks of the backward-play GOP store.
constexpr int kPlayGopBlocks = 500;
// Ring size of the audio pool.
constexpr unsigned kPlayAudioPoolBlockSize = 65536;
// GetRefFrame's wait between queries.
constexpr unsigned kPlayRefFrameWaitMs = 8;
// The last picture is shown again after this long without a played picture.
constexpr uint64_t kPlayRedrawMs = 500;
constexpr uint64_t kPlayPausedRedrawMs = 100;
// Backward play: decoding waits while more key frames than these are queued
// (I frames, key frames of sub-type 8).
constexpr int kPlayQueuedIFrameLimit = 3;
constexpr int kPlayQueuedKeyAloneLimit = 50;
// Ports whose lagging real-time audio is dropped (the talk path's ports).
constexpr int kPlayTalkAudioPort = 99;
constexpr int kPlayRawPcmPort = 100;
// Queued audio beyond this (microseconds) is dropped when the listener asks.
constexpr uint64_t kPlayAudioLagLimitUs = 2000000;
// Stream open mode of a real-time stream.
constexpr int kPlayRealTimeStream = 0;

class CPlayMethod : public IPlayTimer {
public:
    // Milliseconds of a clock that does not go back.
    using TickClock = uint64_t (*)();

    // timer: the render timer to take a slot of (null: CPlayTimer::Instance());
    // tick: the clock of the redraw rule (null: CSFSystem::GetTickCount).
    explicit CPlayMethod(int port, CPlayTimer* timer = nullptr, TickClock tick = nullptr);
    ~CPlayMethod() override;  // stops first when still started
    CPlayMethod(const CPlayMethod&) = delete;
    CPlayMethod& operator=(const CPlayMethod&) = delete;

    static int Startup() { return 1; }
    static int Cleanup() { return 1; }

    // 1, or -1 for a null listener, a play method already started, or no
    // free timer slot.
    int Start(IPlayMethod* listener, int lowMemory);
    bool IsStarted() const { return m_stopped.load() == 0; }
    // 1 with a listener set, else 0.
    int Pause(int pause);
    // 1, or -1 ("stop failed. invalid timeid:%d") when not started.
    int Stop();
    // Hands every queued entry to the listener as skipped, releasing every
    // reference frame hold and GOP block; 1. Each call starts a new seek
    // generation.
    int Clear();
    // Clear made by the decoding thread itself in the middle of a frame (the
    // first frame at the place sought): the frame goes on in the new
    // generation, unless another Clear came since its generation was taken
    // (it is then from before that one and stays dropped). 1.
    int ClearOwnFrame();

    // Seek generations: a frame read or decoded before a Clear must not be
    // queued after it. The decoding thread calls BeginFrameRead just before
    // it reads a frame (or a block of a stream) and EndFrameRead just after,
    // when it knows whether the frame lies at a place sought (the first ones
    // read after a seek, which come marked); AddVideoFrame and AddAudioFrame
    // then drop, under the lock, what they are handed while the play method
    // is in a later generation. A Clear during the read itself came before
    // the reading of a frame at the place sought, and after that of any
    // other. Until BeginFrameRead is called after a Start, nothing is dropped
    // (a stream pushed in reads nothing itself).
    void BeginFrameRead();
    void EndFrameRead(bool atPlaceSought);

    // picture may be null (a frame without a picture still passes, with its
    // index); endMark 1 queues the end of a file. 1, 0 when dropped as of an
    // older seek generation, or -1 when stopped, for a null index or without
    // memory.
    int AddVideoFrame(__SF_PLAY_DIRECTION direction, DEC_OUTPUT_PARAM* picture, __SF_AVINDEX_INFO* index,
                      int duration, int endMark);
    // 1, 0 when dropped as of an older seek generation, or -1 for backward,
    // when stopped, for missing PCM data or when the audio pool has no room.
    int AddAudioFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame, __SF_AUDIO_DECODE* audio);

    int OnTime(int catchUp, int* nextInterval) override;

    // 0 for a count below 1; otherwise plays that many pictures (also while
    // paused) and returns 1.
    int PlayNextVideoFrames(int count);
    // Plays the next picture at once (audio skipped); false when nothing was
    // queued.
    bool StepGo();
    // Shows the last shown picture again (refresh 1); false only when a
    // listener is set and no picture has been shown.
    bool RefreshPlay();

    // A free reference frame other than exclude's; waits while none is free.
    // Null when the pool has no picture size, or once the play method stops
    // or a Clear starts during the call.
    DEC_REF_FRAME* GetRefFrame(unsigned char* exclude);
    int ResetRefResolution(int width, int height);

    // Microseconds of video queued.
    int GetDelayTime() const { return m_delayTime.load(); }
    void SetPlaySpeed(float speed) { m_speed.store(speed); }
    void SetThrowFrameFlag(int flag) { m_throwFrame.store(flag); }
    void SetPlayDirection(__SF_PLAY_DIRECTION direction) { m_direction.store(direction); }
    void SetStreamOpenMode(int mode) { m_streamOpenMode.store(mode); }
    void SetPlayedFrames(int frames) { m_playedFrames.store(frames); }
    void SetPlayedTimes(int milliseconds) { m_playedTime.store(milliseconds); }

    // The last shown picture packed by converter: its result, 0 without one.
    int GetLastFrame(CYuvConvert& converter);
    // 1 with the last shown picture's frame record, else 0.
    int GetLastFrameInfo(__SF_FRAME_INFO& frame);
    // The index of the last played video entry or end mark (zero before the
    // first); 1.
    int GetLastIndexInfo(__SF_AVINDEX_INFO& index);
    // 1 with the last played audio block and its frame sequence, else 0.
    int GetLastAudioInfo(__SF_AUDIO_DECODE& audio, unsigned int& frameNumber);
    // Since the play method started: the timer's calls that came a whole
    // interval late (catchUp 1), the pictures such calls passed over (handed
    // on not to be shown, a newer one queued; an emptying's are not
    // counted), and the audio blocks handed on unplayed.
    uint32_t GetLateTimerCalls() const { return m_lateTimerCalls.load(); }
    uint32_t GetPassedOverPictures() const { return m_passedOver.load(); }
    uint32_t GetSkippedAudioBlocks() const { return m_skippedAudio.load(); }

    // For tests and diagnostics.
    // Milliseconds between a waiting decoder's looks at the pool.
    void SetFrameLookTimeForTests(unsigned ms) { m_frameLookMs.store(ms); }
    int GetQueuedVideoCount();
    int GetQueuedAudioCount();
    int GetGopFreeCount();
    // Calls f(pool) under the lock.
    template <typename F>
    auto WithRefFramePool(F&& f)
    {
        CSFAutoMutexLock guard(m_lock);
        return f(static_cast<const CRefFramePool&>(m_refFramePool));
    }

private:
    using PlayList = std::list<UNCOMPRESS_FRAME_INFO>;

    // Starts a new generation and empties the queues; the new generation.
    uint32_t ClearRound();
    // Whether the decoding thread's frames are of an older generation
    // (under the lock).
    bool FromOlderGeneration() const;
    int PlayFrame(int videoSkip, int audioSkip, int* nextInterval, int clearing);
    void PlayVideo(UNCOMPRESS_FRAME_INFO& entry, int skip, int* nextInterval, int clearing);
    int PlayLastFrame(int refresh);
    void AutoClearAudioFrame(uint32_t flags);
    int GetCostTime(const UNCOMPRESS_FRAME_INFO& entry) const;
    // Copies the entry's picture into a GOP store block; false when none
    // could be had (the entry is then dropped).
    bool StoreGopEntry(UNCOMPRESS_FRAME_INFO& entry);
    void ReleaseGopBlock(UNCOMPRESS_FRAME_INFO& entry);
    void FlushGopList();
    // Key frames queued in backward play (+1 when added, -1 when played).
    void CountKeyFrame(const __SF_FRAME_INFO& frame, int delta);
    void Uncount(const UNCOMPRESS_FRAME_INFO& entry);
    void ReleaseLastShown();
    // Whether a video entry after `entry` has a picture to show.
    bool NewerPictureQueued(PlayList::const_iterator entry) const;
    // No picture shown for the redraw time (since the start or the last
    // emptying when none was).
    bool LongWithoutPicture() const;
    static bool IsGopEntry(const UNCOMPRESS_FRAME_INFO& entry);
    static bool IsKeyFrame(const __SF_FRAME_INFO& frame);
    static bool HasPicture(const UNCOMPRESS_FRAME_INFO& entry) { return entry.picture.pY != nullptr; }
    bool TalkPort() const { return m_port == kPlayTalkAudioPort || m_port == kPlayRawPcmPort; }

    CPlayTimer* m_timer;
    TickClock m_tick;
    std::atomic<int> m_timerSlot{-1};  // read by the decoding thread (Wake)
    std::atomic<int> m_stopped{1};
    std::atomic<int> m_clearing{0};
    std::atomic<uint32_t> m_clearRounds{0};  // Clear calls so far: the seek generation
    // A decoder waiting for a frame (GetRefFrame) sleeps on this between its
    // looks at the pool, woken when the play method lets a frame go or an
    // emptying begins: a seek's decoding starts then, not at the next look.
    std::mutex m_frameWaitLock;
    std::condition_variable m_frameWait;
    std::atomic<uint32_t> m_framesLetGo{0};
    std::atomic<unsigned> m_frameLookMs{kPlayRefFrameWaitMs};  // between looks
    void FrameLetGo();
    // The generation of what the decoding thread hands over; kNoFrameGeneration
    // until it gives one.
    static constexpr int64_t kNoFrameGeneration = -1;
    std::atomic<int64_t> m_frameGeneration{kNoFrameGeneration};
    uint32_t m_readGeneration = 0;  // at BeginFrameRead (decoding thread only)
    IPlayMethod* m_listener = nullptr;
    CRefFramePool m_refFramePool;
    CFIFOMemPool m_audioPool{kPlayAudioPoolBlockSize};
    CSFMutex m_lock;
    int m_queuedAudio = 0;
    int m_queuedVideo = 0;
    std::atomic<int32_t> m_delayTime{0};
    int m_stepCount = 0;
    std::atomic<__SF_PLAY_DIRECTION> m_direction{SF_PLAY_FORWARD};
    std::atomic<int> m_throwFrame{0};
    int m_paused = 0;
    std::atomic<float> m_speed{1.0f};
    UNCOMPRESS_FRAME_INFO m_lastShown{};
    __SF_AUDIO_DECODE m_lastAudio{};
    uint32_t m_lastAudioSeq = 0;
    UNCOMPRESS_FRAME_INFO m_lastPlayed{};
    uint64_t m_lastPlayTick = 0;
    uint64_t m_lastShownTick = 0;  // when a picture was last shown (skip 0)
    PlayList m_playList;
    CBlockVirtualMemory m_gopStore;
    PlayList m_gopList;
    std::atomic<int32_t> m_playedFrames{0};
    std::atomic<int64_t> m_playedTime{0};   // milliseconds
    std::atomic<int64_t> m_playedBytes{0};
    std::atomic<uint32_t> m_lateTimerCalls{0};
    std::atomic<uint32_t> m_passedOver{0};
    std::atomic<uint32_t> m_skippedAudio{0};
    int m_queuedKeyFrames = 0;
    int m_decodeAllowed = 1;
    int m_port;
    std::atomic<int> m_streamOpenMode{0};
};

}  // namespace Talvo::Play
