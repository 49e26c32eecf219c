// The frame index of a file, built for the file stream source. On a thread of
// its own CFileParser first measures the file's time span from a little of its
// head and tail, then opens the stream parser's file parser, which reads the
// whole file on its own thread and reports every frame. Each frame becomes an
// __SF_AVINDEX_INFO (its place in the file, its time, its video frame index
// and play time) handed to the listener; later the bytes of any indexed frame
// are fetched back through the same file parser.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "play/core/FrameInfo.h"
#include "play/core/SFThread.h"

struct SP_FRAME_INFO;
struct SP_INDEX_INFO;

namespace Talvo::Play {

class IFileParserListener {
public:
    virtual ~IFileParserListener() = default;
    // One entry; the record is reused for the next frame, so copy what you
    // keep. The result goes back to the file parser: a negative one tells it
    // the frames' bytes are not needed while indexing (it may then skip
    // reading them, and entries without bytes get payload offset 0).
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

// Blocks of the time measurement: a small first try, then a large one.
constexpr unsigned kSFTimeBlockSmall = 64 * 1024;
constexpr unsigned kSFTimeBlockLarge = 1024 * 1024;

class CFileParser {
public:
    explicit CFileParser(IFileParserListener* listener);
    virtual ~CFileParser() = default;
    CFileParser(const CFileParser&) = delete;
    CFileParser& operator=(const CFileParser&) = delete;

    // Starts indexing path on the index thread; knownTime non-zero skips the
    // time measurement. 1 when the thread started, 0 otherwise.
    int Parse(const char* path, long long knownTime);
    // Stops the measurement and the callbacks, joins the index thread and
    // destroys the file parser (ending its indexing thread). The result of
    // the last step run.
    int Cancel();
    // The bytes of an indexed frame (index.nFrameOffset is the key); they
    // stay in the file parser's buffer until the next request. 1 or 0.
    int GetFrameDataByIndex(SP_INDEX_INFO& index, SP_FRAME_INFO& frame);
    // True once the parse thread has its reader (or knows it has none). The
    // index is reported complete from inside the reader's making, a moment
    // before the reader can fetch frames.
    bool ReaderSettled() const { return m_settled.load(std::memory_order_acquire) != 0; }
    // Tests only: called on the parse thread once the reader is made (its
    // indexing may already be under way), before it is handed back; a test
    // holds it there. Set before Parse.
    void SetReaderMadeHook(std::function<void()> hook) { m_readerMadeHook = std::move(hook); }

    // The file parser's callback, with this object as user value: one frame,
    // or the end of indexing (percent 100, no records). Always -1.
    static int FrameCallBack(void* parser, SP_FRAME_INFO* frame, SP_INDEX_INFO* index, int percent, void* user);
    static void* ThreadRoutine(void* self);

    // Measures the file's span and reports OnFileTime (not when cancelled).
    void ParseFileTime();
    // One try of the measurement with a stream parser made with option,
    // reading blocks of blockSize; 1 when a span was found.
    int ParseFileTimeUsingAppointMemory(unsigned option, unsigned blockSize, double& start, double& end);

    // Builds the entry of one reported frame and hands it on: 0, or -1 when
    // cancelled (the listener hears OnParseCanceled).
    int OnFrameInfo(SP_FRAME_INFO* frame, SP_INDEX_INFO* index);

    static bool IsTimeValid(const SP_FRAME_INFO& frame);
    // Milliseconds of one video frame at its rate, 0 without a rate.
    static int FrameDurationMs(const SP_FRAME_INFO& frame);
    // The play time of the next video frame (ms from the first one), by its
    // exact rate.
    int32_t PlaceFrame(const SP_FRAME_INFO& frame);

private:
    void ParseThread();
    bool Cancelled() const { return m_cancel.load(std::memory_order_acquire) != 0; }

    // The seconds of the last date converted: the frames of one second share
    // them, and the conversion asks the system's time zone each time.
    struct DateCache {
        int fields[6] = {};
        long long seconds = 0;
        bool valid = false;
        long long Seconds(const SP_FRAME_INFO& frame);
    };

    IFileParserListener* m_listener;
    __SF_AVINDEX_INFO m_entry;
    DateCache m_dateCache;
    int m_videoFrames = 0;
    // The play time of the frames at one rate (num / den per second): the
    // place of the first of them (ms) and how many came so far.
    int64_t PlaceAtRate(int64_t frames) const;
    int64_t m_rateStart = 0;
    int64_t m_rateFrames = 0;
    int64_t m_rateNum = 0;
    int64_t m_rateDen = 1;
    CSFThread m_thread;
    std::string m_path;
    std::atomic<int> m_cancel{0};  // set by the caller's thread, polled by the parser threads
    // Written by the index thread, read by the reader and Cancel.
    std::atomic<void*> m_fileParser{nullptr};
    std::atomic<int> m_settled{0};
    std::function<void()> m_readerMadeHook;
    long long m_knownTime = 0;
};

}  // namespace Talvo::Play
