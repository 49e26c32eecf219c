/*
 * Builds a play-time index of audio frames and moves a read cursor through it. PushBack has each
 * entry decoded by CalcIndexTime, which adds the length from FrameElapseTime to the end time of
 * the last kept entry, so entries must arrive in file order. The two seek methods set m_readPos,
 * and ReadOneFrame continues from there. m_lock guards the entries and the cursor; the validity
 * flag is atomic and, once cleared, is not set again.
 */
#include "play/media/RawAudioManager.h"

#include <new>

namespace Talvo::Play {

namespace {

constexpr uint32_t kBitsPerByte = 8;
constexpr uint32_t kMsPerSecond = 1000;

}  // namespace

CRawAudioManager::CRawAudioManager() { m_decoder.Open(); }

CRawAudioManager::~CRawAudioManager()
{
    try {
        m_decoder.Close();
    } catch (...) {
    }
}

bool CRawAudioManager::IsAudioFrame(const __SF_AVINDEX_INFO* entry)
{
    return entry && entry->frame.nFrameType == SF_FRAME_TYPE_AUDIO;
}

bool CRawAudioManager::IsValid(unsigned char frameType)
{
    // Takes no lock and leaves m_entries as they are; from then on PushBack adds nothing, and
    // GetTotalTime and SetPlayedTime return 0.
    if (frameType != SF_FRAME_TYPE_AUDIO) m_valid.store(0, std::memory_order_relaxed);
    return IsValid();
}

void CRawAudioManager::PushBack(__SF_AVINDEX_INFO* entry)
{
    CSFAutoMutexLock guard(m_lock);
    if (!IsValid() || !entry) return;
    if (!IsAudioFrame(entry)) {
        m_entries.clear();
        m_entries.shrink_to_fit();
        m_valid.store(0, std::memory_order_relaxed);
        return;
    }
    // Decoded from an aligned copy: the entry may sit anywhere.
    SFAlignedSlot<RawAudioFrameInfo> copy{*entry};
    if (!CalcIndexTime(copy.value)) return;
    try {
        m_entries.push_back(copy);
    } catch (const std::bad_alloc&) {
    }
}

bool CRawAudioManager::CalcIndexTime(RawAudioFrameInfo& entry)
{
    if (!entry.frame.pContent || entry.frame.nFrameBodyLength == 0) return false;
    __SF_AUDIO_DECODE block{};
    if (m_decoder.Decode(&entry.frame, &block) != SF_AUDIO_DECODE_OK) return false;
    // PushBack appends only after this returns, so back() is still the previous entry; the first
    // entry counts from 0.
    const uint32_t before = m_entries.empty() ? 0 : uint32_t(m_entries.back().value.nPlayTime);
    entry.nPlayTime = int32_t(before + FrameElapseTime(block));
    return true;
}

uint32_t CRawAudioManager::FrameElapseTime(const __SF_AUDIO_DECODE& block)
{
    const uint32_t divisor = block.nSamplesPerSec * block.nChannels * block.nBitsPerSample;
    if (divisor == 0) return 0;
    // For example, 320 PCM bytes at 8000 Hz, one channel and 16 bits give 320 * 8 * 1000 / 128000
    // = 20 ms.
    return block.nPcmLength * kBitsPerByte * kMsPerSecond / divisor;
}

CRawAudioManager::RawAudioFrameInfo* CRawAudioManager::ReadOneFrame()
{
    CSFAutoMutexLock guard(m_lock);
    if (m_readPos < 0 || m_readPos >= int(m_entries.size())) return nullptr;
    return &m_entries[size_t(m_readPos++)].value;
}

int CRawAudioManager::GetFrameNum()
{
    CSFAutoMutexLock guard(m_lock);
    return int(m_entries.size());
}

unsigned CRawAudioManager::GetTotalTime()
{
    CSFAutoMutexLock guard(m_lock);
    if (m_entries.empty() || !IsValid()) return 0;
    return uint32_t(m_entries.back().value.nPlayTime);
}

int CRawAudioManager::SetPositionByFilePos(long long position)
{
    CSFAutoMutexLock guard(m_lock);
    const int count = int(m_entries.size());
    for (int i = 0; i < count; ++i) {
        if (static_cast<long long>(m_entries[size_t(i)].value.nFilePos) >= position) {
            m_readPos = i;
            return 1;
        }
    }
    // An empty index leaves -1 here, which ReadOneFrame answers with null.
    m_readPos = count - 1;
    return 1;
}

int CRawAudioManager::SetPlayedTime(unsigned ms, IFileSeek* seek)
{
    CSFAutoMutexLock guard(m_lock);
    if (!IsValid()) return 0;
    const int count = int(m_entries.size());
    for (int i = 0; i < count; ++i) {
        // With entries ending at 20, 40 and 60 ms, a request for 30 picks the second, the one
        // playing at that moment.
        if (uint32_t(m_entries[size_t(i)].value.nPlayTime) >= ms) {
            m_readPos = i;
            if (seek) seek->OnFileSeek();
            return 1;
        }
    }
    return 0;
}

}  // namespace Talvo::Play
