#include "play/core/StreamSeekIndex.h"

#include <algorithm>
#include <memory>
#include <new>

#include "play/core/FileEX.h"

namespace Talvo::Play {

namespace {

bool streamCarriesShownTime(const __SF_FRAME_INFO& frame)
{
    return frame.nStreamType == SF_STREAM_TYPE_TS || frame.nStreamType == SF_STREAM_TYPE_PS;
}

}  // namespace

bool CStreamSeekIndex::Start(const std::string& path)
{
    if (m_started) return true;
    m_path = path;
    m_stop.store(0);
    m_finished.store(false);
    if (!m_thread.CreateThread(0, &CStreamSeekIndex::ThreadRoutine, this, 0, nullptr)) return false;
    m_started = true;
    return true;
}

void CStreamSeekIndex::Stop()
{
    if (m_started) {
        m_stop.store(1);
        m_thread.WaitThreadExit(kSFInfinite);
        m_started = false;
    }
    CSFAutoMutexLock guard(m_lock);
    m_pictures.clear();
    m_origin = INT64_MAX;
    m_stamped = true;
    m_blockOffset = m_blockEnd = m_nextPosition = 0;
    m_finished.store(false);
}

void* CStreamSeekIndex::ThreadRoutine(void* self)
{
    static_cast<CStreamSeekIndex*>(self)->Run();
    return nullptr;
}

void CStreamSeekIndex::Run()
{
    // The scan runs beside the pictures being played: they go first.
    CSFThread::MakeCurrentBackground();
    CFileEX file;
    std::unique_ptr<unsigned char[]> block(new (std::nothrow) unsigned char[kBlock]);
    if (!block || !file.Open(m_path.c_str(), SF_FILE_MODE_READ)) {
        file.Close();
        Finish();
        return;
    }
    uint64_t offset = 0;
    while (!m_stop.load()) {
        const unsigned got = file.Read(block.get(), kBlock);
        if (got == 0) break;
        Scan(block.get(), got, offset);
        offset += got;
    }
    file.Close();
    if (!m_stop.load()) Finish();
}

void CStreamSeekIndex::Scan(const unsigned char* data, unsigned length, uint64_t offset)
{
    if (!m_parser.IsOpen()) m_parser.Open(SF_PLAY_FORWARD, this, 0);
    m_blockOffset = offset;
    m_blockEnd = offset + length;
    m_parser.InputData(SF_PLAY_FORWARD, const_cast<unsigned char*>(data), length);
}

void CStreamSeekIndex::Finish()
{
    if (m_parser.IsOpen()) {
        m_parser.FlushBuffer();
        m_parser.Close();
    }
    m_finished.store(true);
}

uint32_t CStreamSeekIndex::KeyPrint(const __SF_FRAME_INFO& frame)
{
    uint32_t h = 2166136261u ^ frame.nFrameBodyLength;
    if (frame.pContent == nullptr) return h;
    for (uint32_t i = 0; i < frame.nFrameBodyLength; ++i) h = (h ^ frame.pContent[i]) * 16777619u;
    return h;
}

int CStreamSeekIndex::Pictures()
{
    CSFAutoMutexLock guard(m_lock);
    return int(m_pictures.size());
}

int CStreamSeekIndex::onOutputFrame(__SF_PLAY_DIRECTION, __SF_FRAME_INFO* frame)
{
    if (frame->nFrameType != SF_FRAME_TYPE_VIDEO || frame->nFrameError != 0) return 0;
    Picture p{};
    p.ownStamp = frame->nTimeStamp;
    p.stamp = int64_t(int32_t(frame->nTimeStamp));
    p.key = frame->nFrameSubType == SF_FRAME_SUB_TYPE_I || frame->nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE;
    p.print = p.key ? KeyPrint(*frame) : 0;
    // A picture is handed out once the next one begins, in the block being
    // parsed or in what the parser kept of the one before: this picture
    // starts after the place noted when the one before it came, and the
    // next one no earlier than a block before this block.
    p.position = m_nextPosition;
    p.endBound = m_blockEnd;
    m_nextPosition = m_blockOffset >= kBlock ? m_blockOffset - kBlock : 0;
    CSFAutoMutexLock guard(m_lock);
    if (!streamCarriesShownTime(*frame)) m_stamped = false;
    if (m_pictures.empty() && !p.key) return 0;  // nothing decodes before the first key frame
    m_origin = std::min(m_origin, p.stamp);
    m_pictures.push_back(p);
    return 0;
}

bool CStreamSeekIndex::Find(int ms, Point& point)
{
    CSFAutoMutexLock guard(m_lock);
    if (!m_stamped || m_pictures.empty() || ms < 0) return false;
    const int count = int(m_pictures.size());
    // Before the scan ends the time must lie inside what it has seen, two
    // key frames past it included.
    if (!m_finished.load()) {
        int later = 0;
        for (int i = count - 1; i >= 0 && later < 2; --i)
            if (m_pictures[size_t(i)].key && m_pictures[size_t(i)].stamp - m_origin > ms) ++later;
        if (later < 2) return false;
    }
    int key = -1, target = -1;
    const auto shown = [&](int i) { return m_pictures[size_t(i)].stamp - m_origin; };
    if (!FindShownTimeSeek(count, ms, [](int) { return true; }, [&](int i) { return m_pictures[size_t(i)].key; },
                           shown, key, target))
        return false;
    point.position = m_pictures[size_t(key)].position;
    point.keyStamp = m_pictures[size_t(key)].ownStamp;
    point.before = target - key;
    point.keyPrint = m_pictures[size_t(key)].print;
    point.earlierKeys = 0;
    point.printShared = false;
    for (int i = key - 1; i >= 0 && m_pictures[size_t(i)].endBound > point.position; --i) {
        if (!m_pictures[size_t(i)].key) continue;
        ++point.earlierKeys;
        point.printShared = point.printShared || m_pictures[size_t(i)].print == point.keyPrint;
    }
    return true;
}

}  // namespace Talvo::Play
