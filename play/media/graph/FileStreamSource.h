// The file side of a play graph: CFileStreamSource opens a local file or an
// "efs://" address and hands its frames, one __SF_AVINDEX_INFO at a time, to
// the graph on a read thread of its own.
//
// Playback starts at once. While the index parser builds the frame index in
// the background, the read thread streams the file through the stream parser
// in 1 MiB blocks. Once the index is complete it carries the position streaming
// had reached over into the frame queue and from then on reads frame by frame
// through the index, which makes seeking by time or frame, backward play and
// exact totals possible. A file of audio frames only is read through the raw
// audio index instead.
//
// Threads: the public operations run on the caller's thread (under the port
// lock); the read thread streams and reads; the index callbacks come on the
// index parser's threads. The file object is guarded by the file lock, the
// frame queue and the raw audio index lock themselves, and the flags shared
// between the threads are atomics.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "play/core/PlayCore.h"
#include "play/core/StreamSeekIndex.h"
#include "play/media/RawAudioManager.h"

namespace Talvo::Play {

// Where the file source's frames go (the play graph).
class ISFDataCallback {
public:
    virtual ~ISFDataCallback() = default;
    // A frame with its SFReadMark.
    virtual int onFileFrame(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry, int mark) = 0;
    // The frame's stored bytes, just before onFileFrame when reading through
    // the index; every block as read when streaming.
    virtual int onFileData(unsigned char* data, unsigned int length) = 0;
    // The end of the file in this direction (see CFileStreamSource::EndRecord).
    virtual int onFinished(__SF_PLAY_DIRECTION direction, __SF_AVINDEX_INFO* entry) = 0;
};

// The file source's events (the play graph).
class ISFFileSourceListener {
public:
    virtual ~ISFFileSourceListener() = default;
    virtual int OnIndexFinished(int indexed, int firstTime) = 0;
    virtual int OnFileTime(unsigned int start, unsigned int end) = 0;
    virtual int OnIndexInfo(__SF_AVINDEX_INFO* entry, int last) = 0;
    virtual int OnFileSeek() = 0;
    virtual int OnFileIndexProgress(float fraction) = 0;
};

// The read hook's argument before a read (after one it is the frame's mark).
constexpr int kSFBeforeRead = -1;

// Points of the read thread a test may hold it at, to force the order of a
// read and a seek made meanwhile: a frame just taken from the index (its mark
// not yet passed on), and the end of the index just found (not yet reported;
// the mark is then SF_MARK_ORDINARY). And, to force the order of the index's
// completion and the hand-back of its reader: reading through the index
// about to wait a moment for that reader (the mark SF_MARK_ORDINARY).
enum class SFReadPoint { FrameTaken, EndFound, ReaderAwaited };

// Reads of a frame's bytes through the index before it is given up as lost,
// and the wait between two of them, milliseconds.
constexpr unsigned kSFFetchTries = 5;
constexpr unsigned kSFFetchRetryWaitMs = 20;

// Bytes read per streaming pass.
constexpr unsigned kSFFileReadBlock = 1024 * 1024;
// Waits of the read thread at the end of the data, milliseconds.
constexpr unsigned kSFStreamEndWaitMs = 8;
constexpr unsigned kSFIndexEndWaitMs = 10;
// Index progress is passed on in steps of this many percent.
constexpr int kSFProgressStep = 5;

class CFileStreamSource : public IFileParserListener, public ISFParserCallback, public IFileSeek {
public:
    CFileStreamSource();
    ~CFileStreamSource() override;  // closes the stream first when still open
    CFileStreamSource(const CFileStreamSource&) = delete;
    CFileStreamSource& operator=(const CFileStreamSource&) = delete;

    static int Startup() { return 0; }

    // Checks that the path opens and keeps its size and times; 1 or 0.
    int SetSourcePath(const char* path);
    const char* GetSourcePath() const { return m_path.empty() ? nullptr : m_path.c_str(); }
    void SetFileSourceListener(ISFFileSourceListener* listener) { m_fileListener = listener; }
    // Called on the read thread just before each read of a block or a frame
    // (with kSFBeforeRead) and, reading through the index, just after a frame
    // was taken (with its mark); streaming, as a block is read (under the
    // file lock; SF_MARK_TARGET for the first block at a place sought by
    // byte position): the graph tells by it whether a seek came while the
    // frame was read. Set before Start.
    void SetFrameReadHook(std::function<void(int mark)> hook) { m_readHook = std::move(hook); }
    // Tests only: called at the read thread's SFReadPoints. Set before Start.
    void SetReadPointHook(std::function<void(SFReadPoint, int mark)> hook) { m_readPointHook = std::move(hook); }
    // Tests only: called on the read thread before each read of a frame's
    // bytes through the index; true makes that read fail as a read the file
    // refused would. Set before Start.
    void SetFetchFailHook(std::function<bool(const __SF_AVINDEX_INFO&)> hook) { m_fetchFailHook = std::move(hook); }
    // Tests only: called on the index thread when the file's span comes,
    // before the source takes it (a test holds it back there). Set before
    // PrepareStream.
    void SetFileTimeHook(std::function<void()> hook) { m_fileTimeHook = std::move(hook); }
    // Tests only: called on the index thread once the index's reader is made
    // (indexing may be under way), before it is handed back and frames can
    // be fetched through it. Set before PrepareStream.
    void SetReaderMadeHook(std::function<void()> hook) { m_readerMadeHook = std::move(hook); }
    // Starts indexing, frames to go to callback; 1 or 0.
    int PrepareStream(ISFDataCallback* callback);
    // Starts the read thread: 1, or -1 when started already or it cannot start.
    int Start();
    virtual int OpenStream();
    // Ends the read thread and rewinds to the start (the index stays): 0, or
    // -1 when not started.
    int Stop();
    // Ends every thread and releases everything; the source can be prepared
    // again. 0.
    int CloseStream();

    // -1 when the direction is the current one; else turns round at the
    // frame with that video index and returns 1.
    int SetPlayDirection(__SF_PLAY_DIRECTION direction, int frameIndex);
    int SeekByIndex(int frameIndex);
    // Seeks to fraction of the total play time through the index.
    int SeekStream(float fraction);
    // Through the index once it is done (1 or 0); before that through the
    // part already indexed when it holds the moment sought (1), otherwise by
    // byte position (1, or -1 for an empty file).
    int SetPlayPos(float fraction);
    // As SetPlayPos, to a play time in milliseconds taken on the span the
    // source holds at this moment (the indexed play time once the index is
    // done, the measured span before; a time past it is its end). fraction
    // receives the share of that span the time is. Asked before anything
    // can place the time (no span measured yet, the time past the part
    // indexed, the stream scan not there), the seek is kept and 1 returned
    // with fraction 0: reading leaves its place at once and waits, and the
    // read thread carries the seek out as soon as the index or the scan
    // place the time, or once both are over by byte position on the span
    // (given up without one). Any later seek, a stop or a close forgets it.
    // 0 when nothing is left to place it.
    int SetPlayTime(unsigned ms, float& fraction);

    int GetFileTime(unsigned& start, unsigned& end) const;
    __SF_AVINDEX_INFO* GetIndexInfo(unsigned seconds) { return m_queue.GetIndexInfo(seconds); }
    int IsIndexDone() const { return m_indexDone.load(); }
    // 1 once the index thread is over, with an index (IsIndexDone) or
    // without one (the stream scan then places seeks by time).
    int IsIndexEnded() const { return m_indexEnded.load(); }
    // 1 once every seek by time lands exactly: through the index, or in a
    // file read as a stream through its key-frame scan once that is over
    // (before, a seek past what it has found goes by byte position).
    int IsTimeSeekExact() const
    {
        return m_indexDone.load() || (m_indexEnded.load() && m_scanOn.load() && m_streamIndex.Finished()) ? 1 : 0;
    }
    // Video frames once indexed, -1 before.
    int GetTotalFrames() const;
    // Milliseconds; 0 when not known.
    unsigned GetTotalTimes();
    int GetFileSize(long long* size) const;
    bool IsRawAudio() const { return m_rawAudio.IsValid(); }
    unsigned GetRawAudioFileTime() { return m_rawAudio.GetTotalTime(); }
    int SetRawAudioPlayedTime(unsigned ms);

    // Index parser events (index threads).
    int OnIndexInfo(__SF_AVINDEX_INFO* entry) override;
    int OnParseFinished() override;
    int OnCreateParserFailed() override;
    int OnParseCanceled() override;
    int OnFileTime(unsigned start, unsigned end) override;
    int OnFileIndexProgress(int percent) override;

    // Streamed frames (read thread).
    int onOutputFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame) override;
    int onOutputData(unsigned char* data, unsigned int length, int psOrTs) override;

    int OnFileSeek() override;

    // State, for tests.
    int IsStarted() const { return m_started.load(); }
    long long StreamedPosition() const { return m_streamedPos.load(); }
    // Frames taken from the index whose bytes the file would not give
    // (every read of them failed): each is reported as it is given up.
    int LostFrames() const { return m_lostFrames.load(); }

private:
    static void* ReadThreadRoutine(void* self);
    void ReadThread();
    void StreamOneBlock();
    void HandOver();
    void ReadIndexFrame();
    void ReadRawAudioFrame();
    // Fetches the entry's bytes through the index parser.
    bool FetchFrame(__SF_AVINDEX_INFO& entry);
    // Fetches the bytes of a frame taken from the index at place, reading
    // them again when a read fails: false when a seek or a stop came
    // meanwhile (the frame is of a place left), or when every read failed
    // (the frame is reported lost).
    bool FetchTaken(__SF_AVINDEX_INFO& entry, unsigned place);
    // A seek before the index is done, through the part indexed so far, to
    // a play time; false when that part does not reach it.
    bool SeekIndexedPart(int ms);
    // A seek by time once the index is done (through the raw audio index
    // for a file of sound only): 1 or 0.
    int SeekIndexTime(unsigned ms, float& fraction);
    // Through the part indexed or the stream scan; false when neither
    // places the time yet.
    bool SeekBeforeIndex(unsigned ms);
    // The span a seek before the index is done takes its share of: the
    // measured one, 0 when not known.
    unsigned SpanBeforeIndex();
    // Whether the index or the stream scan may still place a time (the
    // index is done or still being made, or the scan still runs).
    bool PlacingToCome() const;
    // A seek by time nothing places yet (caller's thread); forgetting it
    // (a later seek); carrying it out (read thread: false while it still
    // waits).
    void KeepSeek(unsigned ms);
    void ForgetKeptSeek();
    bool PlaceKeptSeek();
    void StartStreamScan();
    // A seek before the index is done by byte position (fraction of the
    // file): 1, or -1 for an empty file.
    int SeekBytePosition(float fraction);
    // A seek in a file read as a stream, through its scan: streaming goes on
    // from before the key frame the time is decoded from; false when the
    // scan cannot tell.
    bool SeekStreamIndex(int ms);
    // The mark of a frame streamed after such a seek; false drops it (a
    // frame before the key frame, or sound before the picture sought).
    bool ExactStreamMark(const __SF_FRAME_INFO& frame, int& mark);
    void FrameRead(int mark)
    {
        if (m_readHook) m_readHook(mark);
    }
    void AtReadPoint(SFReadPoint point, int mark)
    {
        if (m_readPointHook) m_readPointHook(point, mark);
    }
    // Reading goes on at a new place (a seek, a stop): its end is reported
    // anew.
    void NewPlace() { m_place.fetch_add(1); }
    // Reports the end of the place read from once; false when it was
    // reported already, or when a seek came since the place was taken (the
    // end found is that of a place left: the end of the new one is yet to
    // come).
    bool ReportEnd(__SF_AVINDEX_INFO& record, unsigned place);
    bool IsRemote() const;

    std::string m_path;
    ISFDataCallback* m_callback = nullptr;
    std::function<void(int mark)> m_readHook;
    std::function<void(SFReadPoint, int mark)> m_readPointHook;
    std::function<void()> m_fileTimeHook;
    std::function<void()> m_readerMadeHook;
    std::function<bool(const __SF_AVINDEX_INFO&)> m_fetchFailHook;
    std::atomic<int> m_lostFrames{0};
    CSFStreamParser m_parser;
    std::atomic<int> m_handover{0};
    // 1 when the index could not take over where streaming was: streaming
    // goes on until a seek through the index.
    std::atomic<int> m_streamOn{0};
    CFileEX m_file;
    bool m_fileOpen = false;
    CSFMutex m_fileLock;
    std::unique_ptr<unsigned char[]> m_readBuffer;
    std::atomic<int> m_direction{SF_PLAY_FORWARD};
    CFrameQueue m_queue;
    uint8_t m_keyFrameRate = 0;
    std::atomic<int> m_indexDone{0};
    // 1 once the index parser has ended without an index to read through
    // (no reader for the file) or with whatever it found.
    std::atomic<int> m_indexEnded{0};
    std::unique_ptr<CFileParser> m_indexParser;
    ISFFileSourceListener* m_fileListener = nullptr;
    std::atomic<unsigned> m_fileStart{0};
    std::atomic<unsigned> m_fileEnd{0};
    alignas(8) __SF_FRAME_INFO m_lastSoundFrame{};
    int64_t m_fileSize = 0;
    int64_t m_modificationTime = 0;
    int64_t m_changeTime = 0;
    // The place reading is at: counts the seeks (and stops). The read thread
    // takes it before each read and reports an end only for the place it
    // still is; m_endPlace is the place whose end was reported.
    static constexpr int64_t kNoEnd = -1;
    std::atomic<unsigned> m_place{0};
    std::atomic<int64_t> m_endPlace{kNoEnd};
    // A seek through the index and the read of a frame with the passing on
    // of its mark do not interleave: the seek generation the frame is given
    // is the one of the place it was read at, never that of a seek made
    // after it was taken.
    CSFMutex m_readLock;
    // Seeks by byte position so far (counted under the file lock with the
    // move of the file), and the count the block being streamed was read
    // at (read thread).
    std::atomic<unsigned> m_byteSeeks{0};
    unsigned m_blockSeeks = 0;
    // The next frame streamed is the first one at a place sought (read thread).
    bool m_targetPending = false;
    // Files read as a stream: their scan, the seek through it asked for
    // (under the file lock) and the one streaming is at (read thread): where
    // the scan placed it (the key frame, the pictures decoded from it before
    // the one sought, the key frames that may come first); shown counts the
    // pictures streamed since the key frame, -1 before it.
    CStreamSeekIndex m_streamIndex;
    struct ExactSeek {
        bool active = false;
        int shown = -1;
        CStreamSeekIndex::Point point;
    };
    ExactSeek m_exactAsked;
    ExactSeek m_exact;
    std::atomic<int> m_indexSeek{0};
    // 1 while the scan runs or has run (index thread sets it).
    std::atomic<int> m_scanOn{0};
    // A seek by time kept until it can be placed (SetPlayTime): the flag is
    // changed and the time kept under the file lock, which the read thread
    // holds while it places the seek.
    std::atomic<int> m_seekKept{0};
    unsigned m_keptMs = 0;
    // 1 once a seek made while indexing went through the part already
    // indexed: reading is through the index from then on, waiting at its
    // end for the entries still to come [0].
    std::atomic<int> m_earlyIndex{0};
    std::atomic<int> m_started{0};
    CSFThread m_readThread;
    CSFEvent m_stopEvent;
    std::atomic<long long> m_streamedPos{0};
    std::atomic<unsigned> m_streamedTime{0};
    std::atomic<int> m_frameDelivered{0};
    int m_flushPending = 1;
    CRawAudioManager m_rawAudio;
    int m_lastProgress = 0;
};

}  // namespace Talvo::Play
