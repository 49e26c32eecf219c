// The stream source of a play port opened for pushed data. The caller pushes
// raw stream bytes of any container the stream parser recognises; the source
// cuts them into frames at once on the caller's thread, copies each frame
// into its memory pool and queues it, and a frame thread of its own hands the
// queued frames one at a time, in arrival order, to the frame sink (the play
// graph).
//
// It is also a small jitter buffer: it keeps the play time of the video
// frames it holds (the delay time), and once the stream has shown its first
// sound key frame it holds video back until the sink says that enough has
// been buffered (SetEnoughFrameFlag).
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>

#include "play/core/MemPool.h"
#include "play/core/SFStreamParser.h"
#include "play/core/SFThread.h"

namespace Talvo::Play {

// The receiver of the queued frames (implemented by the play graph).
class INetFrame {
public:
    virtual ~INetFrame() = default;
    // On the frame thread. The frame's data is valid only during the call.
    virtual int onNetFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) = 0;
    // On the pushing thread: every pushed chunk after its frames were queued.
    virtual int onNetData(unsigned char* data, unsigned int length, int psOrTs) = 0;
};

// One queued frame.
struct NET_FRAME_INFO {
    __SF_PLAY_DIRECTION direction;
    // Its data lives in the source's pool; for a frame with an error code
    // both pointers are null and both lengths 0.
    __SF_FRAME_INFO frame;
    int frameInterval;  // microseconds, the source's frame interval when queued
};

// Block size of the frame data pool, normally and in low-memory mode.
constexpr unsigned int kSFStreamPoolBlockSize = 1048576;
constexpr unsigned int kSFStreamPoolBlockSizeLowMemory = 512000;
// Wait of the frame thread when it has nothing to hand on, milliseconds.
constexpr unsigned kSFFrameThreadIdleMs = 10;

class CNetStreamSource : public ISFParserCallback {
public:
    CNetStreamSource();
    ~CNetStreamSource() override;
    CNetStreamSource(const CNetStreamSource&) = delete;
    CNetStreamSource& operator=(const CNetStreamSource&) = delete;

    // Opens the parser and starts the frame thread; 1 on success, 0 on
    // failure or when the source is open already. lowMemory: only video is
    // queued, the parser and the pool are made smaller.
    int OpenStream(INetFrame* sink, unsigned int maxPoolSize, int lowMemory);
    // Closes the parser, stops and joins the frame thread and resets the
    // counters; the queued frames stay (ClearRemainData drops them). 1.
    int CloseStream();
    // Parses the bytes on the calling thread; 1 when the parser took them.
    int InputData(char* data, int length);
    // Microseconds of video queued.
    int GetDelayTime();
    // Bytes that count as buffered; the maximum pool size while the pool is
    // full.
    unsigned int GetRemainDataSize();
    // Drops everything buffered (queued frames, both parsers' bytes); 1.
    int ClearRemainData();
    // -1 for the current direction; otherwise drops everything buffered,
    // takes the direction and returns 1.
    int SetPlayDirection(__SF_PLAY_DIRECTION direction);
    void SetEnoughFrameFlag(int enough);
    unsigned int GetMaxBufferPoolSize();

    // Caps the frame data pool (0: no cap, the default). A frame that finds
    // no room is dropped and the pool counts as full until the queue drains.
    void SetPoolLimit(uint64_t bytes);

    int onOutputFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) override;
    int onOutputData(unsigned char* data, unsigned int length, int psOrTs) override;

private:
    static void* FrameThread(void* self);
    void FrameLoop();
    bool HandOnOne();
    // Nothing may be handed on now: no sink, or video held back.
    bool HoldsLocked() const;
    void DropQueuedLocked();
    void ResetCountersLocked();

    std::atomic<INetFrame*> m_sink{nullptr};
    __SF_PLAY_DIRECTION m_direction = SF_PLAY_FORWARD;
    CSFStreamParser m_parser;
    CSFThread m_thread;
    // Wakes the frame thread early: on stop, on a new frame, on a buffer
    // drop and when the sink says that enough is buffered.
    CSFEvent m_wakeEvent;
    std::atomic<bool> m_stop{false};
    // Set while the frame thread waits for work: only then does a new frame
    // need to signal it.
    std::atomic<bool> m_frameThreadIdle{false};
    CFIFOMemPool m_pool{kSFStreamPoolBlockSize};
    std::deque<NET_FRAME_INFO> m_list;
    // Guards the list, the pool and the counters below.
    CSFMutex m_listLock;
    // Serialises the parser's users (pushing, dropping, opening, closing).
    // Order: feed lock, then list lock.
    CSFMutex m_feedLock;
    int m_delayTime = 0;
    int m_frameInterval = 0;
    std::atomic<int> m_enoughFrames{0};
    std::atomic<int> m_keyFrameWait{1};
    std::atomic<unsigned int> m_maxPoolSize{0};
    int m_queuedBytes = 0;
    std::atomic<int> m_poolFull{0};
    int m_queuedVideo = 0;
    int m_lowMemory = 0;
};

}  // namespace Talvo::Play
