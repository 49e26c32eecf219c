#include "play/core/FileParser.h"

#include <cstring>
#include <memory>

#include "media/streamparser/StreamParser.h"
#include "play/core/SFFile.h"
#include "play/core/SFStreamParser.h"
#include "play/core/SFUtils.h"

namespace Talvo::Play {

namespace {

constexpr int kMsPerSecond = 1000;
constexpr int kPercentDone = 100;
// The head pass gives up once it has read this many blocks more than it found frames.
constexpr int kHeadReadsWithoutFrames = 5;
// The tail window grows by one block per step, up to this many blocks.
constexpr int kTailSteps = 14;

// Stream types that carry calendar dates; the others are timed by frame rate.
bool hasDates(int streamType)
{
    return streamType == SP_STREAM_QXPT || streamType == SP_STREAM_NEW || streamType == SP_STREAM_QXAV ||
           streamType == SP_STREAM_QXAV_SVC;
}

bool isKey(const SP_FRAME_INFO& frame)
{
    return frame.nSubType == SP_FRAME_SUB_TYPE_VIDEO_I || frame.nSubType == SP_FRAME_SUB_TYPE_VIDEO_JPEG;
}

double frameSeconds(const SP_FRAME_INFO& f)
{
    return double(CDateTime::ToSecond(f.nYear, f.nMonth, f.nDay, f.nHour, f.nMinute, f.nSecond));
}

// The resources of one measuring try, released in every case.
struct TimeTry {
    SP_HANDLE parser = nullptr;
    CSFFile file;
    std::unique_ptr<unsigned char[]> block;
    ~TimeTry()
    {
        file.CloseFile();
        if (parser) SP_Destroy(parser);
    }
};

// Offset of the payload in the stored frame; false when the payload does not
// lie inside the frame's bytes.
bool payloadOffset(const SP_FRAME_INFO& frame, uint32_t& offset)
{
    offset = 0;
    if (!frame.pHeader || !frame.pFrameBody) return true;  // no bytes: offset 0
    const uintptr_t start = reinterpret_cast<uintptr_t>(frame.pHeader);
    const uintptr_t body = reinterpret_cast<uintptr_t>(frame.pFrameBody);
    if (body < start) return false;
    const uintptr_t at = body - start;
    if (at > frame.nLength || frame.nFrameBodyLength > frame.nLength - at) return false;
    offset = uint32_t(at);
    return true;
}

}  // namespace

long long CFileParser::DateCache::Seconds(const SP_FRAME_INFO& f)
{
    const int date[] = {f.nYear, f.nMonth, f.nDay, f.nHour, f.nMinute, f.nSecond};
    if (!valid || std::memcmp(date, fields, sizeof(date)) != 0) {
        std::memcpy(fields, date, sizeof(date));
        seconds = CDateTime::ToSecond(f.nYear, f.nMonth, f.nDay, f.nHour, f.nMinute, f.nSecond);
        valid = true;
    }
    return seconds;
}

CFileParser::CFileParser(IFileParserListener* listener) : m_listener(listener)
{
    std::memset(&m_entry, 0, sizeof(m_entry));
}

int CFileParser::Parse(const char* path, long long knownTime)
{
    m_path = path ? path : "";
    m_knownTime = knownTime;
    m_settled.store(0, std::memory_order_release);
    m_cancel.store(0, std::memory_order_release);
    return m_thread.CreateThread(0, &CFileParser::ThreadRoutine, this, 0, nullptr) ? 1 : 0;
}

int CFileParser::Cancel()
{
    m_cancel.store(1, std::memory_order_release);
    int result = int(m_thread.WaitThreadExit(kSFInfinite));
    if (void* handle = m_fileParser.exchange(nullptr)) result = SP_Destroy(handle);
    return result;
}

int CFileParser::GetFrameDataByIndex(SP_INDEX_INFO& index, SP_FRAME_INFO& frame)
{
    void* handle = m_fileParser.load(std::memory_order_acquire);
    return handle && SP_GetFrameByIndex(handle, &index, &frame) == SP_OK ? 1 : 0;
}

void* CFileParser::ThreadRoutine(void* self)
{
    static_cast<CFileParser*>(self)->ParseThread();
    return nullptr;
}

void CFileParser::ParseThread()
{
    // The index is built beside the first pictures: they go first.
    CSFThread::MakeCurrentBackground();
    if (m_knownTime == 0) ParseFileTime();
    if (Cancelled()) return;
    void* handle = SP_CreateFileParser(m_path.c_str(), &CFileParser::FrameCallBack, this);
    if (m_readerMadeHook) m_readerMadeHook();
    m_fileParser.store(handle, std::memory_order_release);
    m_settled.store(1, std::memory_order_release);
    if (!handle && m_listener) m_listener->OnCreateParserFailed();
}

int CFileParser::FrameCallBack(void*, SP_FRAME_INFO* frame, SP_INDEX_INFO* index, int percent, void* user)
{
    auto* self = static_cast<CFileParser*>(user);
    if (!self || self->Cancelled()) return -1;
    // Only the call without a frame ends the index: frames indexed once the
    // last block was read come with 100 too (every frame of a file under one
    // read block), and taken for the end they were lost and the end told
    // before the index was whole.
    if (percent >= kPercentDone && !frame && !index) {
        SF_TRACE(SF_TRACE_INFO, "parse file index finished.");
        if (self->m_listener) self->m_listener->OnParseFinished();
        return -1;
    }
    if (!frame || !index) return -1;
    self->OnFrameInfo(frame, index);
    if (self->m_listener) self->m_listener->OnFileIndexProgress(percent);
    return -1;
}

void CFileParser::ParseFileTime()
{
    double start = 0, end = 0;
    if (!ParseFileTimeUsingAppointMemory(kSFParserOptionLowMemory, kSFTimeBlockSmall, start, end))
        ParseFileTimeUsingAppointMemory(kSFParserOptionDefault, kSFTimeBlockLarge, start, end);
    if (m_listener && !Cancelled()) m_listener->OnFileTime(unsigned(start), unsigned(end + 0.5));
}

int CFileParser::ParseFileTimeUsingAppointMemory(unsigned option, unsigned blockSize, double& start, double& end)
{
    TimeTry t;
    t.parser = SP_CreateStreamParser(int(option));
    if (!t.parser) return 0;
    if (!t.file.SFCreateFile(m_path.c_str(), SF_GENERIC_READ, 0, SF_OPEN_EXISTING, 0)) return 0;
    t.block.reset(new (std::nothrow) unsigned char[blockSize]());
    if (!t.block) return 0;
    const int64_t size = t.file.SFGetFileSize64();
    if (size < 0) return 0;
    t.file.SeekFile(0, SF_SEEK_BEGIN);
    SF_TRACE(SF_TRACE_INFO, "nFileSize:%llu", static_cast<unsigned long long>(size));

    // Head: the first dated key frame gives the start; frames without dates
    // are timed by their rate instead (relative mode, start 0).
    bool startFound = false, relative = false, endFound = false;
    int readsAhead = 0;
    double keySeconds = 0;  // one frame at the last key frame's rate
    SP_FRAME_INFO f;
    while (!startFound && !Cancelled()) {
        if (readsAhead++ >= kHeadReadsWithoutFrames) break;
        const unsigned got = t.file.ReadFile(t.block.get(), blockSize);
        if (got == 0) break;
        SP_ParseData(t.parser, t.block.get(), int(got));
        while (!startFound && SP_GetOneFrame(t.parser, &f) == SP_OK) {
            --readsAhead;
            if (f.nFrameError != SP_FRAME_ERR_NONE) continue;
            if (!hasDates(f.nStreamType)) {
                relative = true;
                start = 0;
                if (f.nType != SP_FRAME_TYPE_VIDEO) continue;
                // (By the whole rate alone, a file of 29.97 pictures a
                // second measured 4 % long: an hour's as 3,720 s.)
                if (isKey(f))
                    keySeconds = f.nRateNumerator != 0 && f.nRateDenominator != 0
                                     ? double(f.nRateDenominator) / f.nRateNumerator
                                     : (f.nFrameRate != 0 ? 1.0 / f.nFrameRate : 0.0);
                end += keySeconds;
            } else if (f.nType == SP_FRAME_TYPE_VIDEO && isKey(f)) {
                start = frameSeconds(f);
                startFound = true;
            }
        }
    }

    // Tail: a window growing from the end; the last dated video frame from
    // its first key frame on gives the end.
    if (startFound && !relative) {
        bool last = false;
        for (int step = 1; step <= kTailSteps && !endFound && !last && !Cancelled(); ++step) {
            int64_t distance = int64_t(step) * blockSize;
            if (distance >= size) {
                distance = size;
                last = true;
            }
            t.file.SeekFile(uint64_t(size - distance), SF_SEEK_BEGIN);
            SP_ClearBuffer(t.parser);
            bool taking = false;
            unsigned got;
            while (!Cancelled() && (got = t.file.ReadFile(t.block.get(), blockSize)) > 0) {
                SP_ParseData(t.parser, t.block.get(), int(got));
                while (SP_GetOneFrame(t.parser, &f) == SP_OK) {
                    if (f.nFrameError != SP_FRAME_ERR_NONE || f.nType != SP_FRAME_TYPE_VIDEO || !IsTimeValid(f))
                        continue;
                    if (!taking && !isKey(f)) continue;
                    taking = true;
                    end = frameSeconds(f);
                    endFound = true;
                }
            }
        }
    }
    return (startFound && endFound) || (relative && end != 0) ? 1 : 0;
}

bool CFileParser::IsTimeValid(const SP_FRAME_INFO& frame)
{
    return frame.nYear != 0 && frame.nMonth >= 1 && frame.nMonth <= 12 && frame.nDay >= 1 && frame.nDay <= 31;
}

int CFileParser::FrameDurationMs(const SP_FRAME_INFO& frame)
{
    if (frame.nRateNumerator != 0 && frame.nRateDenominator != 0)
        return kMsPerSecond * frame.nRateDenominator / frame.nRateNumerator;
    return frame.nFrameRate > 0 ? kMsPerSecond / frame.nFrameRate : 0;
}

int CFileParser::PlaceFrame(const SP_FRAME_INFO& frame)
{
    // A frame lasts FrameDurationMs, whole milliseconds; summed frame by
    // frame those drifted from the file's clock (at 30 per second each
    // frame came 1/3 ms early on the one before: 19,767 ms for the last
    // frame of a 20 s file, and every seek by time landed late). Frames
    // are placed by their exact rate instead: the frames since the rate
    // last changed at that rate, from where it changed. An AVI frame's
    // stream time is its chunk's place at the stream's own rate, which
    // also counts the empty chunks a frame rate higher than the pictures'
    // leaves between them.
    if (frame.nStreamType == SP_STREAM_AVI && frame.nTimeStamp >= 0) return frame.nTimeStamp;
    int64_t num = frame.nFrameRate, den = 1;
    if (frame.nRateNumerator != 0 && frame.nRateDenominator != 0) {
        num = frame.nRateNumerator;
        den = frame.nRateDenominator;
    }
    if (num != m_rateNum || den != m_rateDen) {
        m_rateStart = PlaceAtRate(m_rateFrames);
        m_rateFrames = 0;
        m_rateNum = num;
        m_rateDen = den;
    }
    const int64_t place = PlaceAtRate(m_rateFrames++);
    return place > INT32_MAX ? INT32_MAX : int32_t(place);
}

int64_t CFileParser::PlaceAtRate(int64_t frames) const
{
    return m_rateNum > 0 ? m_rateStart + frames * kMsPerSecond * m_rateDen / m_rateNum : m_rateStart;
}

int CFileParser::OnFrameInfo(SP_FRAME_INFO* frame, SP_INDEX_INFO* index)
{
    if (!frame || !index) return -1;
    ConvertToSFFrameInfo(frame, &m_entry.frame);
    m_entry.nFilePos = uint64_t(index->nFrameOffset);
    m_entry.nTime = uint32_t(m_dateCache.Seconds(*frame));
    if (frame->nType == SF_FRAME_TYPE_VIDEO && frame->nFrameRate > 0) {
        m_entry.nVideoFrameIndex = m_videoFrames++;
        m_entry.nPlayTime = PlaceFrame(*frame);
    }
    uint32_t offset = 0;
    const bool inside = payloadOffset(*frame, offset);
    m_entry.nBodyOffset = offset;
    if (!inside || frame->nFrameError == SP_FRAME_ERR_STRAY_TAIL || frame->nFrameError == SP_FRAME_ERR_LOST) {
        m_entry.nFilePos = kSFUnusableFilePos;
        m_entry.frame.nFrameSeq = kSFUnusableFrameSeq;
        m_entry.frame.nFrameType = kSFUnusableFrameType;
        m_entry.frame.nFrameSubType = kSFUnusableFrameType;
    }
    if (m_cancel.load(std::memory_order_relaxed)) {
        if (m_listener) m_listener->OnParseCanceled();
        return -1;
    }
    if (m_listener) m_listener->OnIndexInfo(&m_entry);
    return 0;
}

}  // namespace Talvo::Play
