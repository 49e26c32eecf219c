/*
 * Queues decoded PCM for the shared voice unit and feeds it out when the unit asks. CAudioRender
 * picks a slot by output channel, adjusts volume or mutes the block in place, and passes it to
 * CAudioUnitRender, which forwards to the process-wide CAudioRenderInterface. That one sets the
 * unit's format and writes the bytes into a CAudioList ring, which playbackCallback drains from
 * the unit's side. All slots of this kind share the one ring and format, so cleaning or closing
 * one empties the queue for the others too.
 */
#include "play/media/audio/AudioRender.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>

#include "play/core/SFUtils.h"
#include "play/media/audio/AudioDecode.h"
#include "play/media/audio/AudioGlobal.h"

namespace Talvo::Play {

namespace pa = talvo::platform::audio;

namespace {
constexpr int kDefaultRate = 8000;
constexpr int kDefaultBits = 16;
constexpr int kPercent = 100;
constexpr int kPcm8Centre = 128;
}  // namespace

// --- CAudioUnitRender ------------------------------------------------------

int CAudioUnitRender::Open()
{
    CAudioRenderInterface::Instance()->Open();
    return 0;
}

int CAudioUnitRender::Render(__SF_AUDIO_DECODE* block)
{
    // The bytes are copied into the ring before this returns, so the decoder may reuse its buffer
    // for the next frame.
    CAudioRenderInterface::Instance()->Render(block->pPcmData, int(block->nPcmLength), int(block->nBitsPerSample),
                                              int(block->nSamplesPerSec), int(block->nChannels));
    return 0;
}

int CAudioUnitRender::Clean()
{
    CAudioRenderInterface::Instance()->Clean();
    return 0;
}

int CAudioUnitRender::Close()
{
    CAudioRenderInterface::Instance()->Close();
    return 0;
}

std::unique_ptr<ISFAudioRender> CreateAudioRender(int kind)
{
    // Other kinds give null, which CAudioRender turns into a failed Open or Render.
    if (kind == kAudioRenderAudioUnit) return std::make_unique<CAudioUnitRender>();
    return nullptr;
}

// Percent is relative to the present level: 0 leaves it, -100 silences it and 100 doubles it.
// Results are clamped rather than wrapped, so 20000 at 100 percent becomes 32767 and not a
// negative sample. Returns 1 for 16- and 8-bit PCM; other widths stay untouched and give 0.
int AdjustWaveAudio(unsigned char* data, unsigned length, int bits, int percent)
{
    const float factor = 1.0f + float(percent) / kPercent;
    auto scale = [factor](int v) { return std::clamp(int(std::trunc(float(v) * factor)), -32768, 32767); };
    if (bits == 16) {
        for (unsigned i = 0; i + 1 < length; i += 2) {
            const int v = scale(int16_t(data[i] | data[i + 1] << 8));
            data[i] = uint8_t(v);
            data[i + 1] = uint8_t(unsigned(v) >> 8);
        }
        return 1;
    }
    if (bits == 8) {
        // 8-bit PCM is unsigned around 128, so it is centred and widened to the 16-bit range,
        // where the same clamp works. At 50 percent, 160 becomes 32 * 256 = 8192, then 12288, then
        // 48, and is stored as 176.
        for (unsigned i = 0; i < length; ++i) data[i] = uint8_t((scale((data[i] - kPcm8Centre) * 256) >> 8) + kPcm8Centre);
        return 1;
    }
    return 0;
}

// --- CAudioRender ----------------------------------------------------------

CAudioRender::CAudioRender() : m_kind(kAudioRenderAudioUnit), m_opened(0), m_volumeAdjust(0)
{
    std::fill(std::begin(m_enabled), std::end(m_enabled), 1);
}

CAudioRender::~CAudioRender() { Close(); }

int CAudioRender::Open()
{
    CSFAutoMutexLock lock(m_locks[0]);
    // Only channel 0 is opened here; the other channels get their renderer on their first Render.
    if (m_opened || m_slots[0]) return 0;
    m_slots[0] = CreateAudioRender(m_kind);
    if (!m_slots[0] || m_slots[0]->Open() < 0) return -1;
    m_opened = 1;
    return 0;
}

int CAudioRender::Render(__SF_AUDIO_DECODE* block)
{
    if (!m_opened || !block) return SF_AUDIO_RENDER_FAILED;
    const int channel = block->nOutputChannel;
    if (channel >= kAudioRenderChannels) return SF_AUDIO_RENDER_FAILED;
    CSFAutoMutexLock lock(m_locks[channel]);
    if (!m_slots[channel]) {
        m_slots[channel] = CreateAudioRender(m_kind);
        if (!m_slots[channel]) return SF_AUDIO_RENDER_FAILED;
        if (m_slots[channel]->Open() < 0) return SF_AUDIO_RENDER_FAILED;
    }
    // Changes the caller's own block, so a second Render of the same block would scale it again.
    if (m_volumeAdjust != 0)
        AdjustWaveAudio(block->pPcmData, block->nPcmLength, int(block->nBitsPerSample), m_volumeAdjust);
    // A disabled channel still passes on a block of full length, zeroed, so its queue keeps the
    // same pace as when enabled.
    if (!m_enabled[channel]) std::memset(block->pPcmData, 0, block->nPcmLength);
    return m_slots[channel]->Render(block) > 0 ? SF_AUDIO_RENDER_ACCEPTED : SF_AUDIO_RENDER_NOT_TAKEN;
}

int CAudioRender::Clean()
{
    for (int i = 0; i < kAudioRenderChannels; ++i) {
        CSFAutoMutexLock lock(m_locks[i]);
        if (m_slots[i]) m_slots[i]->Clean();
    }
    return 1;
}

int CAudioRender::Pause(int pause)
{
    for (int i = 0; i < kAudioRenderChannels; ++i) {
        CSFAutoMutexLock lock(m_locks[i]);
        if (m_slots[i]) m_slots[i]->Pause(pause);
    }
    return 1;
}

int CAudioRender::Close()
{
    // Cleared before the slots go, so that later Render calls are refused instead of creating a
    // slot again.
    m_opened = 0;
    for (int i = 0; i < kAudioRenderChannels; ++i) {
        CSFAutoMutexLock lock(m_locks[i]);
        if (m_slots[i]) {
            m_slots[i]->Close();
            m_slots[i].reset();
        }
    }
    return 0;
}

// --- CAudioList ------------------------------------------------------------

CommonMutex::CommonMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    // The result is kept because lock, unlock and the destructor must not touch a mutex that
    // failed to initialise; in that case they do nothing.
    m_init = pthread_mutex_init(&m_mutex, &attr);
    pthread_mutexattr_destroy(&attr);
    std::printf("pthread_mutex_init=%d!\n", m_init);
}

CommonMutex::~CommonMutex()
{
    if (m_init == 0) pthread_mutex_destroy(&m_mutex);
}

void CommonMutex::lock()
{
    if (m_init == 0) pthread_mutex_lock(&m_mutex);
}

void CommonMutex::unlock()
{
    if (m_init == 0) pthread_mutex_unlock(&m_mutex);
}

// The positions are byte counts with 0 <= m_read < m_capacity and m_read <= m_write <= m_read +
// m_capacity. So m_write may run past the capacity, which tells a full ring from an empty one, and
// it is folded back when the reader wraps. If the allocation fails, Write and Read both return 0.
CAudioList::CAudioList()
    : m_storage(new (std::nothrow) unsigned char[kCapacity]), m_capacity(kCapacity), m_write(0), m_read(0)
{
}

int CAudioList::Write(const unsigned char* data, int n)
{
    if (m_capacity < n || !m_storage || n < 0 || (!data && n > 0)) {
        SF_TRACE(SF_TRACE_FAILURE, "Playback Write Error. nSize:%d", n);
        return 0;
    }
    // The room is checked and taken under one lock, so two producers can
    // never both fit into the same free space.
    std::lock_guard<CommonMutex> lock(m_lock);
    // A block goes in whole or not at all, so a full ring never leaves part of a sample behind.
    if (m_capacity - (m_write - m_read) < n) {
        SF_TRACE(SF_TRACE_FAILURE, "Playback Write Error, Small Buffer.");
        return 0;
    }
    unsigned char* storage = m_storage.get();
    // Only a block that crosses the end is split. With a capacity of 100 and m_write at 90, 30
    // bytes go 10 to the end and 20 to the start, and m_write becomes 120. Once m_write is at or
    // past the capacity, the room check keeps the copy below m_read, so one piece is enough.
    if (m_write < m_capacity && m_write + n > m_capacity) {
        const int first = m_capacity - m_write;
        std::memcpy(storage + m_write, data, size_t(first));
        std::memcpy(storage, data + first, size_t(n - first));
    } else if (n > 0) {
        std::memcpy(storage + m_write % m_capacity, data, size_t(n));
    }
    m_write += n;
    return 1;
}

int CAudioList::Read(unsigned char* out, int wanted)
{
    std::lock_guard<CommonMutex> lock(m_lock);
    if (m_read >= m_write || !m_storage || wanted <= 0) return 0;
    const int n = std::min(m_write - m_read, wanted);
    const unsigned char* storage = m_storage.get();
    // Strictly less: a read that ends exactly at the capacity takes the other branch, so m_read
    // returns to 0 and stays a valid index. With a capacity of 100, m_read 90 and m_write 120,
    // reading 30 copies 10 and then 20, and leaves both positions at 20.
    if (n < m_capacity - m_read) {
        std::memcpy(out, storage + m_read, size_t(n));
        m_read += n;
    } else {
        const int first = m_capacity - m_read;
        std::memcpy(out, storage + m_read, size_t(first));
        std::memcpy(out + first, storage, size_t(n - first));
        m_read = n - first;
        m_write %= m_capacity;
    }
    return n;
}

void CAudioList::Clear()
{
    std::lock_guard<CommonMutex> lock(m_lock);
    m_read = m_write = 0;
}

int CAudioList::Queued()
{
    std::lock_guard<CommonMutex> lock(m_lock);
    return m_write - m_read;
}

int CAudioList::WritePosition()
{
    std::lock_guard<CommonMutex> lock(m_lock);
    return m_write;
}

int CAudioList::ReadPosition()
{
    std::lock_guard<CommonMutex> lock(m_lock);
    return m_read;
}

void CAudioList::SetPositions(int read, int write)
{
    std::lock_guard<CommonMutex> lock(m_lock);
    // Positions that would break the ring's limits are ignored and the old ones stay.
    if (read < 0 || read >= m_capacity || write < read || write - read > m_capacity) return;
    m_read = read;
    m_write = write;
}

// --- CAudioRenderInterface -------------------------------------------------

CAudioRenderInterface* CAudioRenderInterface::Instance()
{
    static std::once_flag once;
    static CAudioRenderInterface* instance = nullptr;
    std::call_once(once, [] { instance = new CAudioRenderInterface; });  // lives as long as the process
    return instance;
}

CAudioRenderInterface::CAudioRenderInterface()
{
    // The format goes in before the callback, since CAudioGlobal has already started the unit and
    // it may ask for sound at once.
    AdjustAudioParam(kDefaultRate, kDefaultBits);
    const int status = CAudioGlobal::Instance()->GetAudioUnit()->setRenderCallback(
        [this](pa::AudioBufferList& buffers, unsigned) { return playbackCallback(this, &buffers); });
    SF_TRACE(kSFTraceInfo, "Playback kAudioUnitProperty_SetRenderCallback %d", status);
}

int CAudioRenderInterface::Open()
{
    SF_TRACE(kSFTraceInfo, "CAudioRenderInterface::Open.\n");
    return 1;
}

int CAudioRenderInterface::Render(const unsigned char* data, int length, int bits, int rate, int channels)
{
    // Must come before the write: a format change empties the ring and would take the new block
    // with it.
    AdjustAudioParam(rate, bits, channels);
    m_ring.Write(data, length);
    return 0;
}

void CAudioRenderInterface::AdjustAudioParam(int rate, int bits, int channels)
{
    CSFAutoMutexLock lock(m_paramLock);
    // Called for every block, so an unchanged format must return here; otherwise the ring would be
    // cleared each time and little would be heard.
    if (rate == m_rate && bits == m_bits && channels == m_channels) return;
    const pa::StreamFormat format{double(rate), unsigned(bits), unsigned(channels)};
    const int status = CAudioGlobal::Instance()->GetAudioUnit()->setOutputFormat(format);
    SF_TRACE(kSFTraceInfo, "Playback PlaykAudioUnitProperty_StreamFormat %d", status);
    m_bits = bits;
    m_rate = rate;
    m_channels = channels;
    // Bytes queued in the old format would be misread in the new one. The ring's lock is taken
    // inside m_paramLock, while the playback callback takes only the ring's, so the two cannot
    // deadlock.
    m_ring.Clear();
}

pa::StreamFormat CAudioRenderInterface::CurrentFormat()
{
    CSFAutoMutexLock lock(m_paramLock);
    return {double(m_rate), unsigned(m_bits), unsigned(m_channels)};
}

int CAudioRenderInterface::Clean()
{
    m_ring.Clear();
    return 0;
}

int CAudioRenderInterface::Close()
{
    SF_TRACE(kSFTraceInfo, "CAudioRenderInterface::Close !!!\n");
    m_ring.Clear();
    return 0;
}

void CAudioRenderInterface::FillBufferList(pa::AudioBufferList* buffers)
{
    for (unsigned b = 0; b < buffers->numberBuffers; ++b) {
        pa::AudioBuffer& buffer = buffers->buffers[b];
        const int wanted = int(buffer.dataByteSize);
        if (wanted <= 0 || !buffer.data) continue;
        auto* out = static_cast<unsigned char*>(buffer.data);
        int filled = 0;
        // Read may give less than asked, so it is repeated until the ring is empty. The rest is
        // then zeroed, so that an underrun does not play whatever the buffer held before. With 320
        // bytes wanted and 200 queued, the last 120 are zeros.
        while (filled < wanted) {
            const int n = m_ring.Read(out + filled, wanted - filled);
            if (n <= 0) {
                std::memset(out + filled, 0, size_t(wanted - filled));
                break;
            }
            filled += n;
        }
    }
}

int CAudioRenderInterface::playbackCallback(void* data, pa::AudioBufferList* buffers)
{
    if (data) static_cast<CAudioRenderInterface*>(data)->FillBufferList(buffers);
    return 0;
}

}  // namespace Talvo::Play
