#include "netsdk/core/NetPlayBackBuffer.h"

#include <cstring>
#include <new>

#include "netsdk/core/CoreLog.h"

namespace {
const char* const kSource = "NetPlayBackBuffer";
}

int CNetPlayBackBuffer::init(int totalSize, int pauseLevel, int resumeLevel, PauseCallback callback, void* user,
                             const char*)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_iPauseFlag = 0;
    if (totalSize <= 0 || callback == nullptr) return 0;
    m_nTotalSize = totalSize;
    m_nPauseLevel = pauseLevel;
    m_nResumeLevel = resumeLevel;
    try {
        std::vector<unsigned char>(static_cast<std::size_t>(totalSize)).swap(m_data);
    } catch (const std::bad_alloc&) {
        m_data.clear();
        return 0;
    }
    m_nReadPos = 0;
    m_nWritePos = 0;
    m_callback = callback;
    m_user = user;
    m_nReady = 1;
    return 1;
}

bool CNetPlayBackBuffer::IsInited()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return !m_data.empty();
}

void CNetPlayBackBuffer::compactLocked()
{
    if (m_nReadPos == 0) return;
    const int queued = m_nWritePos - m_nReadPos;
    if (queued > 0) std::memmove(m_data.data(), m_data.data() + m_nReadPos, static_cast<std::size_t>(queued));
    m_nWritePos = queued;
    m_nReadPos = 0;
}

int CNetPlayBackBuffer::AddData(const unsigned char* bytes, int length)
{
    if (bytes == nullptr || length < 1) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_data.empty()) return 0;
    if (m_nWritePos + length > m_nTotalSize) {
        compactLocked();
        if (m_nWritePos + length >= m_nTotalSize) {
            // The source did not stop in time. Keep the bytes: grow the
            // buffer (the source stays paused until the data drains).
            // Dropped, they left a hole in the played recording.
            CORE_LOG(kSource, SDKLOG_INFO, 0x90030002,
                     "playback buffer full (queued %d, adding %d, size %d): growing instead of dropping",
                     m_nWritePos, length, m_nTotalSize);
            const std::size_t want = static_cast<std::size_t>(m_nWritePos) + static_cast<std::size_t>(length) + 1;
            try {
                m_data.resize(want);
            } catch (const std::bad_alloc&) {
                CORE_LOG(kSource, SDKLOG_ERROR, 0x90030002,
                         "ERROR in playback, no space in receive memory, param this:%p, datelen:%d, writelen: %d, "
                         "internal m_nTotalSize:%d",
                         static_cast<void*>(this), length, m_nWritePos, m_nTotalSize);
                return 0;
            }
            m_nTotalSize = static_cast<int>(want);
        }
    }
    std::memcpy(m_data.data() + m_nWritePos, bytes, static_cast<std::size_t>(length));
    m_nWritePos += length;
    if (m_nWritePos >= m_nPauseLevel && m_nReadPos != 0) compactLocked();
    OutputState();
    return 1;
}

int CNetPlayBackBuffer::OutputState()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const int queued = m_nWritePos - m_nReadPos;
    if ((m_iPauseFlag & 1) != 0 && queued <= m_nResumeLevel) {
        compactLocked();
        if ((m_iPauseFlag & 1) != 0) Resume(PAUSE_RESUME_FILL_LEVEL);
        return 1;
    }
    if ((m_iPauseFlag & 1) == 0 && m_nWritePos >= m_nPauseLevel) Pause(PAUSE_RESUME_FILL_LEVEL);
    return 0;
}

int CNetPlayBackBuffer::GetData(unsigned char* out, int max)
{
    if (max <= 0 || out == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    int n = m_nWritePos - m_nReadPos;
    if (n > max) n = max;
    if (n > 0) std::memcpy(out, m_data.data() + m_nReadPos, static_cast<std::size_t>(n));
    OutputState();
    return n < 0 ? 0 : n;
}

void CNetPlayBackBuffer::DecDataLength(int n)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // Never past the queued data: a read position beyond the write position
    // made the next read copy from before the buffer's data.
    if (n < 0) n = 0;
    if (n > m_nWritePos - m_nReadPos) n = m_nWritePos - m_nReadPos;
    m_nReadPos += n;
    OutputState();
}

void CNetPlayBackBuffer::Pause(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CORE_LOG(kSource, SDKLOG_INFO, 0, "==In==Pause:id=%d, m_iPauseFlag:%d", id, m_iPauseFlag);
    if (m_iPauseFlag == 0 && m_callback != nullptr) m_callback(true, m_user);
    m_iPauseFlag |= 1 << id;
    CORE_LOG(kSource, SDKLOG_INFO, 0, "==Out=Pause:id=%d, m_iPauseFlag:%d", id, m_iPauseFlag);
}

void CNetPlayBackBuffer::Resume(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    CORE_LOG(kSource, SDKLOG_INFO, 0, "==In==Resume:id=%d, m_iPauseFlag:%d", id, m_iPauseFlag);
    const int before = m_iPauseFlag;
    m_iPauseFlag &= ~(1 << id);
    CORE_LOG(kSource, SDKLOG_INFO, 0, "==Out=Resume:id=%d, m_iPauseFlag:%d", id, m_iPauseFlag);
    if (before != 0 && m_iPauseFlag == 0 && m_callback != nullptr) m_callback(false, m_user);
}

bool CNetPlayBackBuffer::IsPaused(int id)
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return (m_iPauseFlag & (1 << id)) != 0;
}

void CNetPlayBackBuffer::IsRePause()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_nWritePos - m_nReadPos >= m_nPauseLevel) Pause(PAUSE_RESUME_FILL_LEVEL);
}

int CNetPlayBackBuffer::Queued()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_nWritePos - m_nReadPos;
}

int CNetPlayBackBuffer::TotalSize()
{
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    return m_nTotalSize;
}

bool CNetPlayBack::InitBuffer(const char* text, int size)
{
    if (m_buffer.IsInited()) return true;
    return m_buffer.init(size, (4 * size) / 5, size / 10, NetPlayBackBufferPlayFunction, this, text) != 0;
}

bool CNetPlayBack::NetPlayBackBufferPlayFunction(bool pause, void* user)
{
    auto* self = static_cast<CNetPlayBack*>(user);
    if (self != nullptr && self->m_callback != nullptr) self->m_callback(pause, self->m_channel);
    return true;
}
