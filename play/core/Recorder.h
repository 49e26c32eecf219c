// The play graph's recording point for incoming frames and raw data. Nothing
// in this system opens it, so it holds no writer: GetOpenType() stays -1, the
// graph's recording branches stay closed and every write returns -1.
#pragma once

#include "play/core/SFThread.h"

struct DEC_OUTPUT_PARAM;  // a decoded picture; defined by the video decoders

namespace Talvo::Play {

struct __SF_FRAME_INFO;
struct __SF_AUDIO_DECODE;

// A record writer as the recorder drives it.
class IRecordWriter {
public:
    virtual ~IRecordWriter() = default;
    virtual int Open(const char* path) = 0;  // not called by the recorder
    virtual int Close() = 0;
    virtual int Write(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* picture, __SF_AUDIO_DECODE* audio) = 0;
    virtual int Write(unsigned char* data, unsigned int length) = 0;
};

// What a recording's writers report to the play graph: the frame rate or the
// resolution of the recorded stream changed (the two or three values are the
// writer's own; the result slot and the text are handed on), or the
// recording failed.
class IRecordEventListener {
public:
    virtual ~IRecordEventListener() = default;
    virtual int OnFrameRateChanged(unsigned int before, unsigned int after, int* result, char* text) = 0;
    virtual int OnResolutionChanged(unsigned int width, unsigned int height, unsigned int rate, int* result,
                                    char* text) = 0;
    virtual int OnRecordOccurError() = 0;
};

class CRecorder {
public:
    CRecorder() = default;
    virtual ~CRecorder();
    CRecorder(const CRecorder&) = delete;
    CRecorder& operator=(const CRecorder&) = delete;

    // Closes and deletes the writer; open type -1. Returns 1.
    int Close();
    // The writer's result, or -1 without a writer.
    int Write(__SF_FRAME_INFO* frame, DEC_OUTPUT_PARAM* picture, __SF_AUDIO_DECODE* audio);
    int Write(unsigned char* data, unsigned int length);
    // -1 when not open; the graph writes only when this is 0.
    int GetOpenType() const { return m_openType; }

private:
    IRecordWriter* m_writer = nullptr;
    int m_openType = -1;
    CSFMutex m_lock;
};

}  // namespace Talvo::Play
