// Reader interfaces of the stream parser and the parsing loop most stream
// readers share: walk the window byte by byte, recognise a frame start by a
// four-byte code, let the reader build and verify the frame, report it and go
// on after it; keep the unfinished tail for the next call.
#pragma once
#ifndef TALVO_INSIDE_media_streamparser
#error "media_streamparser keeps this header to itself: include media/streamparser/StreamParser.h"
#endif

#include <atomic>

#include "media/streamparser/ParserBuffers.h"
#include "media/streamparser/StreamParser.h"

namespace Talvo::StreamParser {

class IFrameCallBack {
public:
    virtual ~IFrameCallBack() = default;
    virtual int OnFrame(SP_FRAME_INFO* frame) = 0;
};

class IGetError {
public:
    virtual ~IGetError() = default;
    virtual int GetLastError() = 0;
};

class IIndexCallBack {
public:
    virtual ~IIndexCallBack() = default;
    virtual int OnIndex(SP_INDEX_INFO* index, SP_FRAME_INFO* frame) = 0;
};

// The last result code; a file parser's index thread and its caller both
// write it.
class CError {
public:
    int Get() const { return m_code.load(std::memory_order_relaxed); }
    void Set(int code) { m_code.store(code, std::memory_order_relaxed); }

private:
    std::atomic<int> m_code{0};
};

// What a reader saw of the soundness of its input since it was last asked.
struct InputHealth {
    long long skippedBytes = 0;  // bytes passed over between frames (resynchronisation)
    int badFrames = 0;           // frames handed out (or left out) for errors
    void Clear() { *this = InputHealth(); }
    bool Damaged() const { return skippedBytes > 0 || badFrames > 0; }
};

class IStreamAnalzyer {
public:
    virtual ~IStreamAnalzyer() = default;
    virtual int ParseData(CLogicData* data, IFrameCallBack* callback) = 0;
    virtual int GetType() = 0;
    virtual int GetParam(const char*, long long&) { return 1; }
    virtual int SetParam(const char*, long long) { return 1; }
    virtual int Init() { return 0; }
    virtual int FlushBuffer(CLogicData*, IFrameCallBack*) { return 0; }
    virtual int SetExtInfo(unsigned, unsigned char*, int) { return 0; }
    // The reader's account of damaged input, null for readers that keep none.
    virtual InputHealth* Health() { return nullptr; }
    // The data goes on at another place (its buffer was cleared): times
    // carried over from the data before are forgotten.
    virtual void NewPlace() {}
};

// Ends a stream on a reader: it hands out what it still holds
// (FlushBuffer), then four FF bytes let it close a last frame that waits for
// a following code. `leftover` receives the bytes the reader still keeps
// beyond that pad: a frame the data cut short. Returns the reader's result.
int FinishStream(IStreamAnalzyer* reader, CLogicData& data, IFrameCallBack* callback, int& leftover);

class CStreamParseBase : public IStreamAnalzyer {
public:
    // Bytes a frame may hold back while it waits for its end; past this the
    // loop gives up on that start code and resynchronises on the next one.
    static constexpr int kMaxPendingBytes = 32 * 1024 * 1024;

    int ParseData(CLogicData* data, IFrameCallBack* callback) override;

    // Changes the bound on bytes held back for one frame (tests use small ones).
    void SetMaxPendingBytes(int bytes) { m_maxPending = bytes > 0 ? bytes : kMaxPendingBytes; }
    InputHealth* Health() override { return &m_health; }

protected:
    virtual bool CheckFrameID(int code) = 0;
    virtual bool BuildFrame(CLogicData* data, int start, SP_FRAME_INFO& frame) = 0;
    virtual void FrameVerify(CLogicData* data, int start, SP_FRAME_INFO& frame) = 0;
    virtual bool IsBorderID(int code) = 0;
    virtual int DoCallBack(SP_FRAME_INFO* frame);
    virtual void DoInit() {}
    virtual void SetActualFrameLength(int start, int code, int end, SP_FRAME_INFO& frame);
    virtual void OnOneParseOver() {}
    virtual bool GetActualFrameLength(CLogicData* data, int start, SP_FRAME_INFO& frame);

    // True for formats whose frames follow one another without a gap: bytes
    // between a frame's end and the next frame's start are then damage.
    virtual bool FramesTile() const { return false; }
    // Counts the bytes between the end of the last frame handed out and a
    // frame beginning at window position `start` as passed over (for readers
    // whose frames tile the stream), and notes where this frame ends.
    void NoteFrameAt(CLogicData* data, int start, int length);
    // After a flush that appended `closing` bytes to end the last frame:
    // when nothing but those bytes is kept, they are dropped (more kept is a
    // frame the data cut short, left for the caller to learn of).
    static void DropClosingBytes(CLogicData* data, int closing);

    IFrameCallBack* m_callback = nullptr;
    int m_lastCode = 0;
    int m_maxPending = kMaxPendingBytes;
    InputHealth m_health;

private:
    long long m_nextFrameKey = -1;  // stream position where the last frame ended
};

}  // namespace Talvo::StreamParser
