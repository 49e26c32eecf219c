#include "play/media/graph/FileStreamSource.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "media/streamparser/StreamParser.h"

namespace Talvo::Play {

namespace {

constexpr int kPercentPerWhole = 100;
constexpr int kMsPerSecond = 1000;

}  // namespace

CFileStreamSource::CFileStreamSource() : m_queue(this)
{
    m_stopEvent.SFCreateEvent(0, 0);
}

CFileStreamSource::~CFileStreamSource()
{
    CloseStream();
    m_stopEvent.CloseEvent();
}

bool CFileStreamSource::IsRemote() const { return CFileEX::GetFileType(m_path.c_str()) == SF_FILE_EFS; }

int CFileStreamSource::SetSourcePath(const char* path)
{
    CFileEX file;
    if (!file.Open(path, SF_FILE_MODE_READ)) {
        file.Close();
        SF_TRACE(SF_TRACE_FAILURE, "Open file fail.file=%s", path ? path : "");
        return 0;
    }
    __FileStat status{};
    const int got = file.GetStat(status);
    file.Close();
    if (!got) {
        SF_TRACE(SF_TRACE_FAILURE, "Get stat fail.file=%s", path);
        return 0;
    }
    m_fileSize = status.size;
    m_modificationTime = status.modificationTime;
    m_changeTime = status.changeTime;
    if (m_path != path) m_path = path;
    return 1;
}

int CFileStreamSource::PrepareStream(ISFDataCallback* callback)
{
    m_callback = callback;
    if (m_path.empty()) return 0;
    if (!m_indexParser) m_indexParser = std::make_unique<CFileParser>(this);
    m_indexParser->SetReaderMadeHook(m_readerMadeHook);
    if (!m_readBuffer) {
        m_readBuffer.reset(new (std::nothrow) unsigned char[kSFFileReadBlock]());
        if (!m_readBuffer) return 0;
    }
    ForgetKeptSeek();
    m_lostFrames.store(0);
    m_indexDone.store(0);
    m_fileStart.store(0);
    m_fileEnd.store(0);
    NewPlace();
    m_endPlace.store(kNoEnd);
    m_indexEnded.store(0);
    m_queue.Clear();
    if (!m_indexParser->Parse(m_path.c_str(), 0)) {
        CSFAutoMutexLock guard(m_fileLock);
        m_file.Close();
        m_fileOpen = false;
        return 0;
    }
    return 1;
}

int CFileStreamSource::Start()
{
    if (m_started.load()) return -1;
    m_blockSeeks = m_byteSeeks.load();  // before the read thread: the file's place is where streaming starts
    m_targetPending = false;
    m_indexSeek.store(0);
    if (OpenStream() != 0) return -1;
    m_started.store(1);
    return 1;
}

int CFileStreamSource::OpenStream()
{
    CSFAutoMutexLock guard(m_fileLock);
    if (!m_readBuffer) return -1;  // not prepared
    if (!m_fileOpen) {
        if (!m_file.Open(m_path.c_str(), SF_FILE_MODE_READ)) {
            m_file.Close();
            return -1;
        }
        m_fileOpen = true;
    }
    return m_readThread.CreateThread(0, &CFileStreamSource::ReadThreadRoutine, this, 0, nullptr) ? 0 : -1;
}

int CFileStreamSource::Stop()
{
    m_stopEvent.SetEvent();
    m_readThread.WaitThreadExit(kSFInfinite);
    m_stopEvent.ResetEvent();  // a signal no thread took must not end the next one
    if (!m_started.load()) return -1;
    m_started.store(0);
    m_streamedPos.store(0);
    {
        CSFAutoMutexLock guard(m_fileLock);
        m_seekKept.store(0);
        m_file.Seek(0, SF_FILE_BEGIN);
    }
    m_queue.Reset();
    m_streamOn.store(0);
    m_direction.store(SF_PLAY_FORWARD);
    NewPlace();
    m_endPlace.store(kNoEnd);
    m_rawAudio.SetPlayedTime(0, nullptr);
    return 0;
}

int CFileStreamSource::CloseStream()
{
    m_stopEvent.SetEvent();
    m_readThread.WaitThreadExit(kSFInfinite);
    m_stopEvent.ResetEvent();
    if (m_indexParser) m_indexParser->Cancel();
    m_streamIndex.Stop();
    m_scanOn.store(0);
    m_queue.Clear();
    {
        CSFAutoMutexLock guard(m_fileLock);
        m_seekKept.store(0);
        m_file.Close();
        m_fileOpen = false;
    }
    m_readBuffer.reset();
    m_indexParser.reset();
    m_path.clear();
    m_callback = nullptr;
    m_handover.store(0);
    m_streamOn.store(0);
    m_direction.store(SF_PLAY_FORWARD);
    m_keyFrameRate = 0;
    m_indexDone.store(0);
    m_indexEnded.store(0);
    m_fileListener = nullptr;
    m_fileStart.store(0);
    m_fileEnd.store(0);
    m_fileSize = m_modificationTime = m_changeTime = 0;
    NewPlace();
    m_endPlace.store(kNoEnd);
    m_blockSeeks = m_byteSeeks.load();
    m_targetPending = false;
    m_exact = m_exactAsked = ExactSeek{};
    m_indexSeek.store(0);
    m_earlyIndex.store(0);
    m_started.store(0);
    m_streamedPos.store(0);
    m_frameDelivered.store(0);
    m_flushPending = 1;
    m_lastProgress = 0;
    return 0;
}

int CFileStreamSource::SetPlayDirection(__SF_PLAY_DIRECTION direction, int frameIndex)
{
    if (direction == m_direction.load()) return -1;
    m_direction.store(direction);
    SeekByIndex(frameIndex);
    return 1;
}

int CFileStreamSource::SeekByIndex(int frameIndex)
{
    ForgetKeptSeek();
    m_streamOn.store(0);
    CSFAutoMutexLock guard(m_readLock);
    if (!m_queue.SetPositionByIndex(frameIndex, __SF_PLAY_DIRECTION(m_direction.load()))) return -1;
    NewPlace();
    return 1;
}

int CFileStreamSource::SeekStream(float fraction)
{
    ForgetKeptSeek();
    m_streamOn.store(0);
    const int ms = int(fraction * float(m_queue.GetVideoTimes()));
    CSFAutoMutexLock guard(m_readLock);
    if (!m_queue.SetPositionByTime(ms)) return -1;
    NewPlace();
    return 1;
}

int CFileStreamSource::SetPlayPos(float fraction)
{
    ForgetKeptSeek();
    if (m_indexDone.load()) {
        m_indexSeek.store(1);
        return SeekStream(fraction) == 1 ? 1 : 0;
    }
    if (m_fileSize <= 0) return -1;
    // The moment is taken on the file's measured span, as the total time is
    // before the index is done.
    const unsigned total = GetTotalTimes();
    if (total != 0 && fraction >= 0.0f && SeekIndexedPart(int(fraction * float(total)))) return 1;
    if (total != 0 && fraction >= 0.0f && SeekStreamIndex(int(fraction * float(total)))) return 1;
    return SeekBytePosition(fraction);
}

int CFileStreamSource::SetPlayTime(unsigned ms, float& fraction)
{
    ForgetKeptSeek();
    fraction = 0.0f;
    if (m_indexDone.load()) return SeekIndexTime(ms, fraction);
    if (m_fileSize <= 0) return -1;
    // Before the index is done: the part indexed holds the time exactly, a
    // byte position is a share of the measured span.
    const unsigned total = SpanBeforeIndex();
    fraction = total == 0 ? 0.0f : ms < total ? float(ms) / float(total) : 1.0f;
    if (SeekBeforeIndex(ms)) return 1;
    if (total != 0) return SeekBytePosition(fraction);
    // Nothing knows the time yet: the file's span is still being measured
    // (a file whose frames carry no dates is read whole for it, at a low
    // priority, and a short one may be played to its end meanwhile), and
    // the index and the stream scan come after it. The seek waits for them.
    if (!PlacingToCome()) return 0;
    KeepSeek(ms);
    return 1;
}

int CFileStreamSource::SeekIndexTime(unsigned ms, float& fraction)
{
    if (m_rawAudio.IsValid()) {
        const unsigned sound = m_rawAudio.GetTotalTime();
        if (sound == 0 || !m_rawAudio.SetPlayedTime(std::min(ms, sound), this)) return 0;
        fraction = ms < sound ? float(ms) / float(sound) : 1.0f;
        NewPlace();
        return 1;
    }
    const int total = m_queue.GetVideoTimes();
    if (total <= 0) return 0;
    const int at = ms < unsigned(total) ? int(ms) : total;
    fraction = float(at) / float(total);
    m_indexSeek.store(1);
    m_streamOn.store(0);
    CSFAutoMutexLock guard(m_readLock);
    if (!m_queue.SetPositionByTime(at)) return 0;
    NewPlace();
    return 1;
}

bool CFileStreamSource::SeekBeforeIndex(unsigned ms)
{
    return ms <= unsigned(INT32_MAX) && (SeekIndexedPart(int(ms)) || SeekStreamIndex(int(ms)));
}

unsigned CFileStreamSource::SpanBeforeIndex()
{
    // Until a picture is found the file may be one of sound only, whose
    // time is known only once its sound index is done.
    return m_rawAudio.IsValid() ? 0 : GetTotalTimes();
}

bool CFileStreamSource::PlacingToCome() const
{
    if (m_indexDone.load() || !m_indexEnded.load()) return true;
    return m_scanOn.load() && !m_streamIndex.Finished();
}

void CFileStreamSource::KeepSeek(unsigned ms)
{
    CSFAutoMutexLock guard(m_fileLock);
    // Reading leaves its place at once: what was read there is dropped, its
    // end is not reported, and nothing more is read until the seek is placed.
    if (m_fileListener) m_fileListener->OnFileSeek();
    m_keptMs = ms;
    m_seekKept.store(1);
    NewPlace();
}

void CFileStreamSource::ForgetKeptSeek()
{
    // Waits for the read thread to finish placing one: the seek asked now
    // comes after it.
    CSFAutoMutexLock guard(m_fileLock);
    m_seekKept.store(0);
}

bool CFileStreamSource::PlaceKeptSeek()
{
    CSFAutoMutexLock guard(m_fileLock);
    if (!m_seekKept.load()) return true;
    const unsigned ms = m_keptMs;
    if (m_indexDone.load()) {
        m_seekKept.store(0);
        float fraction = 0.0f;
        SeekIndexTime(ms, fraction);  // nothing placed: reading goes on where it was
        return true;
    }
    if (SeekBeforeIndex(ms)) {
        m_seekKept.store(0);
        return true;
    }
    if (PlacingToCome()) return false;
    // The index and the scan are over without placing the time: a byte
    // position on the span measured, if any; without one the seek is given
    // up and reading goes on where it was.
    m_seekKept.store(0);
    const unsigned total = SpanBeforeIndex();
    if (total != 0) SeekBytePosition(ms < total ? float(ms) / float(total) : 1.0f);
    return true;
}

int CFileStreamSource::SeekBytePosition(float fraction)
{
    if (m_fileSize <= 0) return -1;
    const long long position = (long long)(fraction * float(m_fileSize));
    {
        CSFAutoMutexLock guard(m_fileLock);
        if (m_fileListener) m_fileListener->OnFileSeek();
        m_file.Seek((unsigned long long)position, SF_FILE_BEGIN);
        m_streamedPos.store(position);
        m_exactAsked = ExactSeek{};
        m_byteSeeks.fetch_add(1);
        // Reading may be going through the part indexed, after a seek into
        // it: a place past that part is streamed from, as if no seek had
        // gone through the index, and the index takes over where streaming
        // is once it is complete. (Left reading through the index, the read
        // thread played on from the earlier seek and this one was lost.)
        m_earlyIndex.store(0);
        m_indexSeek.store(0);
        NewPlace();
    }
    return 1;
}

bool CFileStreamSource::SeekStreamIndex(int ms)
{
    CStreamSeekIndex::Point point;
    if (m_indexDone.load() || m_earlyIndex.load() || !m_streamIndex.Find(ms, point)) return false;
    {
        CSFAutoMutexLock guard(m_fileLock);
        if (m_fileListener) m_fileListener->OnFileSeek();
        m_file.Seek(point.position, SF_FILE_BEGIN);
        m_streamedPos.store((long long)point.position);
        m_exactAsked = ExactSeek{true, -1, point};
        m_byteSeeks.fetch_add(1);
        NewPlace();
    }
    return true;
}

bool CFileStreamSource::ExactStreamMark(const __SF_FRAME_INFO& frame, int& mark)
{
    const bool video = frame.nFrameType == SF_FRAME_TYPE_VIDEO;
    if (m_exact.shown < 0) {
        const bool key = video && (frame.nFrameSubType == SF_FRAME_SUB_TYPE_I ||
                                   frame.nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE);
        if (!key) return false;  // before the key frame
        CStreamSeekIndex::Point& point = m_exact.point;
        // (A reader that began elsewhere than the scan may count a picture's
        // time a millisecond apart: see the readers' PictureMilliseconds.
        // Two key frames are never that close.)
        const int32_t apart = int32_t(frame.nTimeStamp - point.keyStamp);
        if (CStreamSeekIndex::KeyPrint(frame) != point.keyPrint || (point.printShared && (apart > 1 || apart < -1))) {
            // One of the key frames stored before the one sought, read on
            // the way to it.
            if (point.earlierKeys > 0) {
                --point.earlierKeys;
                return false;
            }
            // One after it (the scan and this reading disagree): played
            // from here as a seek by position would.
            m_exact.active = false;
            mark = SF_MARK_TARGET;
            return true;
        }
    }
    if (!video) {
        if (m_exact.shown < m_exact.point.before) return false;  // sound before the picture sought
        mark = SF_MARK_ORDINARY;
        return true;
    }
    ++m_exact.shown;
    if (m_exact.shown < m_exact.point.before) {
        mark = SF_MARK_BEFORE_TARGET;
    } else {
        mark = SF_MARK_TARGET;
        m_exact.active = false;
    }
    return true;
}

bool CFileStreamSource::SeekIndexedPart(int ms)
{
    // The index grows from the file's start while the file plays: a moment
    // it already covers is found exactly there (the key frame before it,
    // then the frame itself), where a byte position is only a guess and may
    // lie seconds away from it.
    // The part indexed comes from the index's reader, which may be indexing
    // a while before its maker hands it back (a thread slow to wake on a busy
    // machine): a seek into that part goes through it all the same, and
    // reading through the index waits for the reader. (Refused meanwhile,
    // the seek went by byte position, seconds from the time sought.)
    if (m_rawAudio.IsValid() || !m_indexParser) return false;
    if (ms < 0 || ms >= m_queue.GetVideoTimes()) return false;  // not indexed yet
    // Set before the seek notice: no streamed frame is handed on after it,
    // and the handover leaves the position alone.
    const int before = m_indexSeek.exchange(1);
    CSFAutoMutexLock guard(m_readLock);
    if (!m_queue.SetPositionByTime(ms)) {
        m_indexSeek.store(before);
        return false;
    }
    m_earlyIndex.store(1);
    NewPlace();
    return true;
}

int CFileStreamSource::GetFileTime(unsigned& start, unsigned& end) const
{
    const unsigned s = m_fileStart.load(), e = m_fileEnd.load();
    if ((s == 0 && e == 0) || e < s) return 0;
    start = s;
    end = e;
    return 1;
}

int CFileStreamSource::GetTotalFrames() const { return m_indexDone.load() ? m_queue.GetVideoFrames() : -1; }

unsigned CFileStreamSource::GetTotalTimes()
{
    if (m_rawAudio.IsValid()) return m_rawAudio.GetTotalTime();
    if (m_indexDone.load()) return unsigned(m_queue.GetVideoTimes());
    unsigned start = 0, end = 0;
    if (GetFileTime(start, end)) return (end - start) * unsigned(kMsPerSecond);
    return 0;
}

int CFileStreamSource::GetFileSize(long long* size) const
{
    if (m_fileSize <= 0 || !size) return 0;
    *size = m_fileSize;
    return 1;
}

int CFileStreamSource::SetRawAudioPlayedTime(unsigned ms)
{
    ForgetKeptSeek();
    if (!m_indexDone.load() || !m_rawAudio.IsValid()) return 0;
    if (!m_rawAudio.SetPlayedTime(ms, this)) return 0;
    NewPlace();
    return 1;
}

// ---- index parser events ----

int CFileStreamSource::OnIndexInfo(__SF_AVINDEX_INFO* entry)
{
    if (entry->frame.nFrameType == SF_FRAME_TYPE_VIDEO) {
        if (IsKeyFrame(entry))
            m_keyFrameRate = entry->frame.nFrameRate;
        else
            entry->frame.nFrameRate = m_keyFrameRate;
    }
    m_queue.PushBack(entry);
    m_rawAudio.PushBack(entry);
    // The raw audio index times its frames by decoding them: their bytes are
    // wanted while it may still be used, and only then.
    return m_rawAudio.IsValid() ? 0 : -1;
}

int CFileStreamSource::OnParseFinished()
{
    if (m_rawAudio.IsValid() && m_rawAudio.GetFrameNum() >= 1) {
        m_indexDone.store(1);
        return 0;
    }
    if (m_queue.GetSize() > 0) m_indexDone.store(1);
    // A file the measurement could not time (no dates, not readable as a
    // stream) spans from 0 to its indexed play time: without it such a file
    // (an MP4, an MKV) never told its span, and a file player could show no
    // time for it nor seek in it by time.
    unsigned start = 0, end = 0;
    if (m_indexDone.load() && m_queue.GetVideoFrames() > 0 && !GetFileTime(start, end))
        OnFileTime(0, unsigned((m_queue.GetVideoTimes() + kMsPerSecond / 2) / kMsPerSecond));
    // A file without an index (read as a stream) is scanned for its key
    // frames, so that seeks in it land exactly.
    if (!m_indexDone.load()) StartStreamScan();
    m_indexEnded.store(1);
    if (m_fileListener) m_fileListener->OnIndexFinished(m_queue.GetVideoFrames() > 0 ? 1 : 0, 1);
    return 0;
}

int CFileStreamSource::OnCreateParserFailed()
{
    StartStreamScan();
    m_indexEnded.store(1);
    if (m_fileListener) m_fileListener->OnIndexFinished(0, 1);
    return 0;
}

void CFileStreamSource::StartStreamScan()
{
    // A scan that cannot start places no seek: one waiting for it is not
    // kept waiting.
    m_scanOn.store(m_streamIndex.Start(m_path) ? 1 : 0);
}

int CFileStreamSource::OnParseCanceled()
{
    m_indexDone.store(0);
    return 0;
}

int CFileStreamSource::OnFileTime(unsigned start, unsigned end)
{
    if (m_fileTimeHook) m_fileTimeHook();
    m_fileStart.store(start);
    m_fileEnd.store(end);
    m_streamedTime.store(start);
    if (m_fileListener) m_fileListener->OnFileTime(start, end);
    return 0;
}

int CFileStreamSource::OnFileIndexProgress(int percent)
{
    if (m_fileListener && percent % kSFProgressStep == 0 && percent != m_lastProgress)
        m_fileListener->OnFileIndexProgress(float(percent) / kPercentPerWhole);
    m_lastProgress = percent;
    return 0;
}

int CFileStreamSource::OnFileSeek()
{
    if (m_fileListener) m_fileListener->OnFileSeek();
    return 1;
}

// ---- read thread ----

void* CFileStreamSource::ReadThreadRoutine(void* self)
{
    static_cast<CFileStreamSource*>(self)->ReadThread();
    return nullptr;
}

void CFileStreamSource::ReadThread()
{
    m_parser.Open(SF_PLAY_FORWARD, this, 0);
    while (m_stopEvent.WaitForEvent(0) != 0) {
        if (m_seekKept.load() && !PlaceKeptSeek()) {
            // A seek by time waits for the index or the scan to place it.
            CSFSystem::SFSleep(kSFIndexEndWaitMs);
            continue;
        }
        const bool beforeIndex = !m_indexDone.load() && !m_earlyIndex.load();
        if (beforeIndex || m_streamOn.load()) {
            // Streaming before the index is complete (again, after a seek
            // past the part indexed): the index takes over afresh once it is.
            if (beforeIndex) m_handover.store(0);
            StreamOneBlock();
            continue;
        }
        if (!m_handover.load()) {
            HandOver();
            m_handover.store(1);
            // The index does not know where streaming is: streaming plays on.
            if (m_streamOn.load()) continue;
        }
        // The index is complete, or holds a time sought through its first
        // part, a moment before its reader can fetch frames: reading through
        // it waits for that, or it would pass over the frames it cannot fetch.
        if (m_indexParser && !m_indexParser->ReaderSettled()) {
            AtReadPoint(SFReadPoint::ReaderAwaited, SF_MARK_ORDINARY);
            CSFSystem::SFSleep(1);
            continue;
        }
        if (m_rawAudio.IsValid())
            ReadRawAudioFrame();
        else
            ReadIndexFrame();
    }
    m_parser.Close();
}

bool CFileStreamSource::ReportEnd(__SF_AVINDEX_INFO& record, unsigned place)
{
    if (!m_callback || place != m_place.load() || m_endPlace.load() == int64_t(place)) return false;
    m_endPlace.store(int64_t(place));
    m_callback->onFinished(__SF_PLAY_DIRECTION(m_direction.load()), &record);
    return true;
}

void CFileStreamSource::StreamOneBlock()
{
    unsigned got = 0;
    bool sought = false;
    unsigned place = 0;
    FrameRead(kSFBeforeRead);
    {
        CSFAutoMutexLock guard(m_fileLock);
        if (m_seekKept.load()) {
            // A seek by time was kept since the loop looked: nothing is read
            // until it is placed (at the file's end this read would report
            // the end of the place the seek made, while the seek waits).
            FrameRead(SF_MARK_ORDINARY);
            return;
        }
        place = m_place.load();
        got = m_file.Read(m_readBuffer.get(), kSFFileReadBlock);
        // A seek by byte position moves the file under this lock: the block
        // is the first one read at the place sought when one came since the
        // last block.
        const unsigned seeks = m_byteSeeks.load();
        sought = seeks != m_blockSeeks;
        m_blockSeeks = seeks;
        if (sought) {
            m_exact = m_exactAsked;
            m_exactAsked = ExactSeek{};
        }
        FrameRead(sought ? SF_MARK_TARGET : SF_MARK_ORDINARY);
    }
    if (sought) {
        // What the parser still holds was read before the seek: a frame
        // begun there must not be completed with the bytes of the new place.
        m_parser.ClearRemainData();
        m_targetPending = true;
        m_flushPending = 1;
    }
    if (got == 0) {
        if (m_flushPending) {
            m_parser.FlushBuffer();
            m_flushPending = 0;
        }
        // A remote file reports its end only once it is indexed. A file that
        // streaming found nothing in ends once the index has nothing either
        // (no reader knows it, or it holds no frame): the caller is told, not
        // left waiting. Once the index has taken over, the end streaming finds
        // is not the end of what is played: the index was done while the
        // block was streamed (streaming refused the rest of it, which the
        // index reads now), or a seek went through the index (the place
        // streamed is left; the seek may have come after the block's place
        // was taken). The index reports the end. Where the index could not
        // take over (it does not know the last frame streamed), streaming
        // plays on to the end and reports it.
        const bool indexTookOver =
            (m_indexDone.load() || m_indexSeek.load() || m_earlyIndex.load()) && !m_streamOn.load();
        if (!indexTookOver && ((m_frameDelivered.load() && !IsRemote()) || m_indexEnded.load())) {
            alignas(8) __SF_AVINDEX_INFO end{};
            end.nFilePos = uint64_t(m_fileSize);
            end.nVideoFrameIndex = -1;
            ReportEnd(end, place);
        }
        CSFSystem::SFSleep(kSFStreamEndWaitMs);
    }
    m_parser.InputData(__SF_PLAY_DIRECTION(m_direction.load()), m_readBuffer.get(), got);
}

int CFileStreamSource::onOutputFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame)
{
    // Reading went over to the index.
    if (m_handover.load() && !m_streamOn.load()) return -1;
    // A seek went through the index: what streaming still holds is from
    // before it, and is dropped.
    if (m_indexSeek.load() || m_earlyIndex.load()) return -1;
    // A seek by time waits to be placed: what streaming still holds is from
    // the place it left.
    if (m_seekKept.load()) return -1;
    // A seek by byte position came while this block was parsed: the rest of
    // it is from before the seek, and is dropped.
    if (m_byteSeeks.load() != m_blockSeeks) return -1;
    m_rawAudio.IsValid(frame->nFrameType);
    const long long position = m_streamedPos.fetch_add(frame->nFrameLength) + frame->nFrameLength;
    const unsigned time = unsigned(
        CDateTime::ToSecond(frame->nYear, frame->nMonth, frame->nDay, frame->nHour, frame->nMinute, frame->nSecond));
    m_streamedTime.store(time);
    alignas(8) __SF_AVINDEX_INFO record{};
    record.nFilePos = uint64_t(position);
    record.nTime = time;
    record.nVideoFrameIndex = -1;
    record.nPlayTime = -1;
    record.frame = *frame;
    int mark = m_targetPending ? SF_MARK_TARGET : SF_MARK_ORDINARY;
    if (m_exact.active && !ExactStreamMark(*frame, mark)) return 0;
    m_targetPending = false;
    if (m_callback) m_callback->onFileFrame(direction, &record, mark);
    if (frame->nFrameError == 0) m_lastSoundFrame = *frame;
    m_frameDelivered.store(1);
    if (!m_indexDone.load() || m_streamOn.load() || !m_indexParser) return 0;
    // The index is complete: it takes over after this frame, and refusing
    // makes the parser drop what it still holds. Where the index does not
    // know this frame, nothing is refused: streaming plays on with the rest
    // of the block, which the file has already moved past. The hand-over
    // needs the index only, not its reader, which the read thread waits for
    // before it reads through the index (put off until the reader was handed
    // back, it let streaming play on through the rest of the block, a small
    // file's whole rest, and the index never took over).
    HandOver();
    m_handover.store(1);
    return m_streamOn.load() ? 0 : -1;
}

int CFileStreamSource::onOutputData(unsigned char* data, unsigned int length, int)
{
    if (m_callback) m_callback->onFileData(data, length);
    return 0;
}

void CFileStreamSource::HandOver()
{
    if (m_fileSize <= 0) return;
    const long long position = m_streamedPos.load();
    if (m_rawAudio.IsValid()) {
        m_rawAudio.SetPositionByFilePos(position);
        return;
    }
    // A seek through the index made meanwhile keeps its place: the check and
    // the move are one step against it.
    CSFAutoMutexLock guard(m_readLock);
    if (m_indexSeek.load() || position == 0) return;
    // Reading goes on at the first frame streaming has not delivered. An
    // offset match is that frame (the streamed position ends the last one);
    // a container's offsets differ from the streamed bytes, and the frame
    // found by sequence is the last one delivered: it is not read twice.
    if (m_queue.SetPosition(position, m_lastSoundFrame, float(position) / float(m_fileSize)) == 1) {
        m_queue.SkipDelivered(m_lastSoundFrame);
        return;
    }
    // The index does not know the last frame streamed (a damaged file, whose
    // reader and index passed over its damage differently): streaming plays
    // on to the end rather than reading again from the index's start. A seek
    // reads through the index from then on.
    m_streamOn.store(1);
}

bool CFileStreamSource::FetchFrame(__SF_AVINDEX_INFO& entry)
{
    if (!m_indexParser) return false;
    SP_INDEX_INFO index{};
    index.nFrameOffset = int64_t(entry.nFilePos);
    index.nBodyOffset = int64_t(entry.nFilePos + entry.nBodyOffset);
    SP_FRAME_INFO frame{};
    if (!m_indexParser->GetFrameDataByIndex(index, frame)) return false;
    // The lengths come with the bytes: an entry indexed without its bytes
    // knows only the stored length.
    entry.frame.pHeader = frame.pHeader;
    entry.frame.nFrameLength = frame.nLength;
    entry.frame.pContent = frame.pFrameBody;
    entry.frame.nFrameBodyLength = frame.nFrameBodyLength;
    return frame.pHeader != nullptr || frame.pFrameBody != nullptr;
}

bool CFileStreamSource::FetchTaken(__SF_AVINDEX_INFO& entry, unsigned place)
{
    // A frame whose bytes are passed over is lost without a word, and the
    // end of the file is reported before it was shown: a read that failed
    // (a moment's shortage of memory or of the file) is made again.
    for (unsigned tries = 1;; ++tries) {
        if (!(m_fetchFailHook && m_fetchFailHook(entry)) && FetchFrame(entry)) return true;
        if (tries >= kSFFetchTries) break;
        CSFSystem::SFSleep(kSFFetchRetryWaitMs);
        if (place != m_place.load() || m_stopEvent.GetCount() > 0) return false;
    }
    m_lostFrames.fetch_add(1);
    SF_TRACE(SF_TRACE_FAILURE, "frame lost: its bytes could not be read. pos=%llu type=%d seq=%u",
             static_cast<unsigned long long>(entry.nFilePos), int(entry.frame.nFrameType),
             unsigned(entry.frame.nFrameSeq));
    return false;
}

void CFileStreamSource::ReadIndexFrame()
{
    int mark = SF_MARK_ORDINARY;
    const unsigned place = m_place.load();
    FrameRead(kSFBeforeRead);
    __SF_AVINDEX_INFO* entry = nullptr;
    {
        CSFAutoMutexLock guard(m_readLock);
        entry = m_queue.Read(mark);
        if (entry) {
            AtReadPoint(SFReadPoint::FrameTaken, mark);
            FrameRead(mark);
        }
    }
    const __SF_PLAY_DIRECTION direction = __SF_PLAY_DIRECTION(m_direction.load());
    if (!entry) {
        if (!m_indexDone.load() && !m_indexEnded.load()) {
            // Read ahead of the index (after a seek through its first part):
            // the entries still to come are waited for, not taken for the end.
            CSFSystem::SFSleep(kSFIndexEndWaitMs);
            return;
        }
        alignas(8) __SF_AVINDEX_INFO end{};
        if (direction == SF_PLAY_FORWARD) {
            end.nFilePos = uint64_t(m_fileSize);
            end.nVideoFrameIndex = m_queue.GetVideoFrames() - 1;
            end.nPlayTime = m_queue.GetVideoTimes();
        }
        AtReadPoint(SFReadPoint::EndFound, SF_MARK_ORDINARY);
        ReportEnd(end, place);
        CSFSystem::SFSleep(kSFIndexEndWaitMs);
        return;
    }
    if (!FetchTaken(*entry, place)) return;
    if (!m_callback) return;
    m_callback->onFileData(entry->frame.pHeader, entry->frame.nFrameLength);
    m_callback->onFileFrame(direction, entry, mark);
}

void CFileStreamSource::ReadRawAudioFrame()
{
    if (!m_callback) return;
    const unsigned place = m_place.load();
    FrameRead(kSFBeforeRead);
    if (__SF_AVINDEX_INFO* entry = m_rawAudio.ReadOneFrame()) {
        if (FetchTaken(*entry, place))
            m_callback->onFileFrame(__SF_PLAY_DIRECTION(m_direction.load()), entry, SF_MARK_ORDINARY);
        return;
    }
    alignas(8) __SF_AVINDEX_INFO end{};
    ReportEnd(end, place);
    CSFSystem::SFSleep(kSFIndexEndWaitMs);
}

}  // namespace Talvo::Play
