// Reader interfaces of the stream parser and the parsing loop most stream
// readers share: walk the window byte by byte, recognise a frame start by a
// four-byte code, let the reader build and verify the frame, report it and go
// on after it; keep the unfinished tail for the next call.
#pragma once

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
};

class CStreamParseBase : public IStreamAnalzyer {
public:
    // Bytes a frame may hold back while it waits for its end; past this the
    // loop gives up on that start code and resynchronises on the next one.
    static constexpr int kMaxPendingBytes = 32 * 1024 * 1024;

    int ParseData(CLogicData* data, IFrameCallBack* callback) override;

    // Changes the bound on bytes held back for one frame (tests use small ones).
    void SetMaxPendingBytes(int bytes) { m_maxPending = bytes > 0 ? bytes : kMaxPendingBytes; }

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

    IFrameCallBack* m_callback = nullptr;
    int m_lastCode = 0;
    int m_maxPending = kMaxPendingBytes;
};

}  // namespace Talvo::StreamParser
