// The frame index of a file, built for the file stream source: CFileParser
// turns each frame the stream parser's file parser reports into an
// __SF_AVINDEX_INFO (its place in the file, its time, its video frame index
// and play time) and hands it to its listener.
//
// So far this holds the entry building; the index thread, the measurement of
// the file's time span and the file parser handle are still to come.
#pragma once

#include <atomic>
#include <cstdint>

#include "play/core/FrameInfo.h"

struct SP_FRAME_INFO;
struct SP_INDEX_INFO;

namespace Talvo::Play {

class IFileParserListener {
public:
    virtual ~IFileParserListener() = default;
    // One entry; the record is reused for the next frame, so copy what you keep.
    virtual int OnIndexInfo(__SF_AVINDEX_INFO* entry) = 0;
    virtual int OnParseFinished() = 0;
    virtual int OnCreateParserFailed() = 0;
    virtual int OnParseCanceled() = 0;
    // The file's time span in seconds.
    virtual int OnFileTime(unsigned start, unsigned end) = 0;
    virtual int OnFileIndexProgress(int percent) = 0;
};

// Marks of an entry whose frame cannot be used.
constexpr uint64_t kSFUnusableFilePos = ~uint64_t(0);
constexpr uint32_t kSFUnusableFrameSeq = ~uint32_t(0);
constexpr uint8_t kSFUnusableFrameType = 0xFF;

class CFileParser {
public:
    explicit CFileParser(IFileParserListener* listener);
    virtual ~CFileParser() = default;
    CFileParser(const CFileParser&) = delete;
    CFileParser& operator=(const CFileParser&) = delete;

    // Builds the entry of one reported frame and hands it on: 0, or -1 when
    // cancelled (the listener hears OnParseCanceled instead).
    int OnFrameInfo(SP_FRAME_INFO* frame, SP_INDEX_INFO* index);
    void SetCancel() { m_cancel.store(1, std::memory_order_relaxed); }

    static bool IsTimeValid(const SP_FRAME_INFO& frame);
    // Milliseconds of one video frame at its rate, 0 without a rate.
    static int FrameDurationMs(const SP_FRAME_INFO& frame);

private:
    IFileParserListener* m_listener;
    __SF_AVINDEX_INFO m_entry;
    int m_videoFrames = 0;
    int m_playTime = 0;
    std::atomic<int> m_cancel{0};  // set by the caller's thread, polled by the parser threads
};

}  // namespace Talvo::Play
