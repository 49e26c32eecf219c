#include "play/core/NetStreamSource.h"

#include <cstring>

#include "play/core/SFUtils.h"

namespace Talvo::Play {

namespace {

constexpr int kMicrosecondsPerSecond = 1000000;
constexpr float kRateEpsilon = 0.000001f;
// onOutputFrame result for a frame dropped because the pool had no room.
constexpr int kFrameDropped = 2;

bool isVideo(const __SF_FRAME_INFO& f)
{
    return f.nFrameType == SF_FRAME_TYPE_VIDEO;
}

bool isKeyFrame(const __SF_FRAME_INFO& f)
{
    return isVideo(f) && (f.nFrameSubType == SF_FRAME_SUB_TYPE_I || f.nFrameSubType == SF_FRAME_SUB_TYPE_KEY_ALONE);
}

// What of a sound frame goes into the pool: the whole frame with its payload
// at the same offset; or, for a transport stream (whose payload was gathered
// from many packets into a buffer of its own) and for a payload that does not
// lie inside the frame, the payload alone.
struct CopyPlan {
    const unsigned char* source = nullptr;
    uint32_t length = 0;
    uint32_t payloadOffset = 0;
};

CopyPlan planCopy(const __SF_FRAME_INFO& f)
{
    const bool payloadInside = f.pHeader != nullptr && f.pContent != nullptr && f.pContent >= f.pHeader &&
                               f.nFrameBodyLength <= f.nFrameLength &&
                               static_cast<uint64_t>(f.pContent - f.pHeader) <= f.nFrameLength - f.nFrameBodyLength;
    if (f.nStreamType != SF_STREAM_TYPE_TS && payloadInside) {
        return {f.pHeader, f.nFrameLength, static_cast<uint32_t>(f.pContent - f.pHeader)};
    }
    if (f.pContent != nullptr) {
        return {f.pContent, f.nFrameBodyLength, 0};
    }
    return {};
}

}  // namespace

CNetStreamSource::CNetStreamSource()
{
    CloseStream();
}

CNetStreamSource::~CNetStreamSource()
{
    CloseStream();
    CSFAutoMutexLock list(m_listLock);
    m_list.clear();
}

int CNetStreamSource::OpenStream(INetFrame* sink, unsigned int maxPoolSize, int lowMemory)
{
    CSFAutoMutexLock feed(m_feedLock);
    if (m_thread.IsRunning()) {
        return 0;
    }
    if (m_parser.Open(SF_PLAY_FORWARD, this, lowMemory) != 0) {
        return 0;
    }
    if (m_wakeEvent.SFCreateEvent(0, 0) == 0) {
        m_parser.Close();
        return 0;
    }
    {
        CSFAutoMutexLock list(m_listLock);
        // Frames left from an earlier open belong to that stream.
        DropQueuedLocked();
        if (lowMemory != 0) {
            m_pool.Reset(kSFStreamPoolBlockSizeLowMemory);
        }
        ResetCountersLocked();
        m_direction = SF_PLAY_FORWARD;
        m_lowMemory = lowMemory;
        m_maxPoolSize = maxPoolSize;
    }
    m_sink = sink;
    m_stop = false;
    if (m_thread.CreateThread(0, &CNetStreamSource::FrameThread, this, 0, nullptr) == 0) {
        m_parser.Close();
        m_wakeEvent.CloseEvent();
        m_sink = nullptr;
        return 0;
    }
    return 1;
}

int CNetStreamSource::CloseStream()
{
    {
        CSFAutoMutexLock feed(m_feedLock);
        m_parser.Close();
        m_stop = true;
        m_wakeEvent.SetEvent();
    }
    // Joined without the feed lock: the sink may ask for the buffered size
    // from its frame callback.
    m_thread.WaitThreadExit(kSFInfinite);
    CSFAutoMutexLock feed(m_feedLock);
    m_wakeEvent.CloseEvent();
    m_sink = nullptr;
    CSFAutoMutexLock list(m_listLock);
    m_direction = SF_PLAY_FORWARD;
    ResetCountersLocked();
    m_enoughFrames = 0;
    m_maxPoolSize = 0;
    m_keyFrameWait = 1;
    return 1;
}

void CNetStreamSource::ResetCountersLocked()
{
    m_delayTime = 0;
    m_frameInterval = 0;
    m_queuedBytes = 0;
    m_queuedVideo = 0;
    m_poolFull = 0;
}

int CNetStreamSource::InputData(char* data, int length)
{
    if (data == nullptr || length <= 0) {
        return 0;
    }
    CSFAutoMutexLock feed(m_feedLock);
    const int result =
        m_parser.InputData(m_direction, reinterpret_cast<unsigned char*>(data), static_cast<unsigned int>(length));
    return result > 0 ? 1 : 0;
}

int CNetStreamSource::GetDelayTime()
{
    CSFAutoMutexLock list(m_listLock);
    return m_delayTime;
}

unsigned int CNetStreamSource::GetRemainDataSize()
{
    const unsigned int maxPool = m_maxPoolSize;
    if (m_poolFull != 0 && maxPool != 0) {
        return maxPool;
    }
    CSFAutoMutexLock feed(m_feedLock);
    unsigned int queued;
    {
        CSFAutoMutexLock list(m_listLock);
        queued = static_cast<unsigned int>(m_queuedBytes);
    }
    return queued == 0 ? 0 : queued + m_parser.GetRemainDataSize();
}

void CNetStreamSource::DropQueuedLocked()
{
    // Newest first: each block is then the newest of its ring, which the ring
    // can always take back, also while the frame thread still holds the
    // oldest one.
    for (auto it = m_list.rbegin(); it != m_list.rend(); ++it) {
        if (it->frame.pHeader != nullptr) {
            m_pool.Free(it->frame.pHeader, it->frame.nFrameLength);
        }
    }
    m_list.clear();
}

int CNetStreamSource::ClearRemainData()
{
    CSFAutoMutexLock feed(m_feedLock);
    {
        CSFAutoMutexLock list(m_listLock);
        DropQueuedLocked();
        ResetCountersLocked();
        if (m_parser.IsOpen()) {
            m_parser.ClearRemainData();
            m_parser.Close();
            m_parser.Open(m_direction, this, m_lowMemory);
        }
    }
    m_wakeEvent.SetEvent();
    return 1;
}

int CNetStreamSource::SetPlayDirection(__SF_PLAY_DIRECTION direction)
{
    CSFAutoMutexLock feed(m_feedLock);
    if (direction == m_direction) {
        return -1;
    }
    ClearRemainData();
    m_direction = direction;
    return 1;
}

void CNetStreamSource::SetEnoughFrameFlag(int enough)
{
    m_enoughFrames = enough;
    if (enough != 0) {
        m_wakeEvent.SetEvent();
    }
}

unsigned int CNetStreamSource::GetMaxBufferPoolSize()
{
    return m_maxPoolSize;
}

void CNetStreamSource::SetPoolLimit(uint64_t bytes)
{
    CSFAutoMutexLock list(m_listLock);
    m_pool.SetLimit(bytes);
}

int CNetStreamSource::onOutputFrame(__SF_PLAY_DIRECTION direction, __SF_FRAME_INFO* frame)
{
    if (frame == nullptr) {
        return -1;
    }
    if (m_lowMemory != 0 && !isVideo(*frame)) {
        return 0;
    }
    if (isKeyFrame(*frame) && frame->nFrameRate != 0) {
        const float rate = frame->fExactFrameRate;
        if (rate > kRateEpsilon || rate < -kRateEpsilon) {
            m_frameInterval = static_cast<int>(kMicrosecondsPerSecond / rate);
        } else {
            m_frameInterval = kMicrosecondsPerSecond / frame->nFrameRate;
        }
    }

    NET_FRAME_INFO entry;
    entry.direction = direction;
    entry.frame = *frame;
    entry.frameInterval = m_frameInterval;
    __SF_FRAME_INFO& f = entry.frame;
    const CopyPlan plan = frame->nFrameError == 0 ? planCopy(*frame) : CopyPlan{};
    if (plan.length == 0) {
        f.pHeader = nullptr;
        f.pContent = nullptr;
        f.nFrameLength = 0;
        f.nFrameBodyLength = 0;
    } else {
        unsigned char* block;
        {
            CSFAutoMutexLock list(m_listLock);
            block = m_pool.Alloc(plan.length);
        }
        if (block == nullptr) {
            m_poolFull = 1;
            SF_TRACE(SF_TRACE_FAILURE, "alloc frame data memory failed.");
            return kFrameDropped;
        }
        m_poolFull = 0;
        std::memcpy(block, plan.source, plan.length);
        f.pHeader = block;
        f.nFrameLength = plan.length;
        f.pContent = block + plan.payloadOffset;
    }

    {
        CSFAutoMutexLock list(m_listLock);
        m_list.push_back(entry);
        if (isVideo(f)) {
            m_delayTime += entry.frameInterval;
            ++m_queuedVideo;
        }
        m_queuedBytes += static_cast<int>(f.nFrameLength);
    }
    if (m_frameThreadIdle) {
        m_wakeEvent.SetEvent();
    }
    return 0;
}

int CNetStreamSource::onOutputData(unsigned char* data, unsigned int length, int psOrTs)
{
    INetFrame* sink = m_sink;
    if (sink != nullptr) {
        sink->onNetData(data, length, psOrTs);
    }
    return 0;
}

void* CNetStreamSource::FrameThread(void* self)
{
    static_cast<CNetStreamSource*>(self)->FrameLoop();
    return nullptr;
}

void CNetStreamSource::FrameLoop()
{
    bool handed = true;
    while (!m_stop) {
        if (!handed) {
            // Idle first, then look again: a frame queued in between either
            // sees the idle mark and signals, or is found here.
            // Held video waits as an empty queue does: the sink's word that
            // enough is buffered wakes the thread.
            m_frameThreadIdle = true;
            bool nothing;
            {
                CSFAutoMutexLock list(m_listLock);
                nothing = m_list.empty() || HoldsLocked();
            }
            if (nothing) {
                m_wakeEvent.WaitForEvent(kSFFrameThreadIdleMs);
            }
            m_frameThreadIdle = false;
            if (m_stop) {
                break;
            }
        }
        handed = HandOnOne();
    }
}

bool CNetStreamSource::HoldsLocked() const
{
    // Video is held back to build up the buffer once the stream has shown its
    // first key frame, until the sink says enough is buffered.
    return m_sink.load() == nullptr || (m_enoughFrames == 0 && m_keyFrameWait == 0 && m_queuedVideo != 0);
}

bool CNetStreamSource::HandOnOne()
{
    NET_FRAME_INFO entry;
    INetFrame* sink;
    {
        CSFAutoMutexLock list(m_listLock);
        sink = m_sink;
        if (m_list.empty()) {
            // Nothing is held any more: a full pool has room again. (Kept
            // set until the buffer was dropped, the mark refused every later
            // push while nothing was queued, and a live picture froze for
            // good.)
            m_poolFull = 0;
            return false;
        }
        if (sink == nullptr || HoldsLocked()) {
            return false;
        }
        entry = m_list.front();
        m_list.pop_front();
        if (isVideo(entry.frame)) {
            m_delayTime -= entry.frameInterval;
            --m_queuedVideo;
        }
        m_queuedBytes -= static_cast<int>(entry.frame.nFrameLength);
    }
    if (m_keyFrameWait != 0 && isKeyFrame(entry.frame) && entry.frame.nFrameError == 0) {
        m_keyFrameWait = 0;
    }
    sink->onNetFrame(entry.direction, &entry.frame);
    CSFAutoMutexLock list(m_listLock);
    if (entry.frame.pHeader != nullptr) {
        m_pool.Free(entry.frame.pHeader, entry.frame.nFrameLength);
    }
    if (m_list.empty()) {
        m_poolFull = 0;
    }
    return true;
}

}  // namespace Talvo::Play
