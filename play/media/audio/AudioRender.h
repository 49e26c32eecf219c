// Audio output: each play graph's CAudioRender keeps up to ten outputs, one
// per output channel of the blocks; every output feeds the one process-wide
// CAudioRenderInterface, whose 2 MiB ring (CAudioList) the voice unit's
// output thread drains through FillBufferList. The output format follows the
// last block: its rate, bits and channel count.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <pthread.h>

#include <cstdint>
#include <memory>

#include "platform/audio/Audio.h"
#include "play/core/FrameInfo.h"
#include "play/core/SFThread.h"

namespace Talvo::Play {

constexpr int kAudioRenderChannels = 10;
// Output kinds of CreateAudioRender.
constexpr int kAudioRenderAudioUnit = 1;

class ISFAudioRender {
public:
    virtual ~ISFAudioRender() = default;
    virtual int Open() = 0;
    virtual int Render(__SF_AUDIO_DECODE* block) = 0;
    virtual int AudioIsFinished() = 0;
    virtual int Clean() = 0;
    virtual int Pause(int pause) = 0;
    virtual int Close() = 0;
    virtual int GetAudioVolume() = 0;
    virtual int SetAudioVolume(int volume) = 0;
};

// The adapter over the process-wide playback interface.
class CAudioUnitRender : public ISFAudioRender {
public:
    int Open() override;
    int Render(__SF_AUDIO_DECODE* block) override;
    int AudioIsFinished() override { return 0; }
    int Clean() override;
    int Pause(int) override { return 0; }  // queued audio keeps playing
    int Close() override;
    int GetAudioVolume() override { return 0; }
    int SetAudioVolume(int) override { return 0; }
};

std::unique_ptr<ISFAudioRender> CreateAudioRender(int kind);

// Scales PCM in place by 1 + percent/100 with clipping; 1 for 8 or 16 bits,
// else 0.
int AdjustWaveAudio(unsigned char* data, unsigned length, int bits, int percent);

// Results of CAudioRender::Render.
enum SFAudioRenderResult : int {
    SF_AUDIO_RENDER_ACCEPTED = 0,
    SF_AUDIO_RENDER_FAILED = -1,
    SF_AUDIO_RENDER_NOT_TAKEN = -2,  // the output returned 0 or less (also: queued)
};

class CAudioRender {
public:
    CAudioRender();
    virtual ~CAudioRender();
    CAudioRender(const CAudioRender&) = delete;
    CAudioRender& operator=(const CAudioRender&) = delete;

    int Open();
    int Render(__SF_AUDIO_DECODE* block);
    int Clean();
    int Pause(int pause);
    int Close();

    bool IsOpened() const { return m_opened; }
    bool HasOutput(int channel) const { return channel >= 0 && channel < kAudioRenderChannels && m_slots[channel]; }

private:
    std::unique_ptr<ISFAudioRender> m_slots[kAudioRenderChannels];
    int m_enabled[kAudioRenderChannels];
    CSFMutex m_locks[kAudioRenderChannels];
    int m_kind;
    int m_opened;
    int m_volumeAdjust;
};

// The ring's lock: a recursive mutex whose start reports its result on
// standard output. lock() and unlock() make it usable by std::lock_guard.
class CommonMutex {
public:
    CommonMutex();
    ~CommonMutex();
    CommonMutex(const CommonMutex&) = delete;
    CommonMutex& operator=(const CommonMutex&) = delete;

    void lock();
    void unlock();
    // The result of the mutex's initialisation (0 when it started).
    int InitResult() const { return m_init; }

private:
    pthread_mutex_t m_mutex;
    int m_init;
};

// The shared PCM ring: blocks are queued whole or not at all.
class CAudioList {
public:
    static constexpr int kCapacity = 2097152;

    CAudioList();
    // 1 when queued, 0 when dropped.
    int Write(const unsigned char* data, int length);
    // The bytes copied (0 when empty).
    int Read(unsigned char* out, int wanted);
    void Clear();
    int Queued();
    // Positions, for tests and tracing.
    int WritePosition();
    int ReadPosition();
    // Places the positions (an empty ring only), for tests of the wrap.
    void SetPositions(int read, int write);

private:
    std::unique_ptr<unsigned char[]> m_storage;
    int m_capacity;
    int m_write;
    int m_read;
    CommonMutex m_lock;
};

class CAudioRenderInterface {
public:
    static CAudioRenderInterface* Instance();

    int Open();
    int Render(const unsigned char* data, int length, int bits, int rate, int channels = 1);
    void AdjustAudioParam(int rate, int bits, int channels = 1);
    int Clean();
    int Close();
    void FillBufferList(talvo::platform::audio::AudioBufferList* buffers);

    CAudioList& Ring() { return m_ring; }
    talvo::platform::audio::StreamFormat CurrentFormat();

    // The unit's render callback.
    static int playbackCallback(void* data, talvo::platform::audio::AudioBufferList* buffers);

private:
    CAudioRenderInterface();

    CSFMutex m_paramLock;
    int m_bits = 0;
    int m_rate = 0;
    int m_channels = 0;
    CAudioList m_ring;
};

}  // namespace Talvo::Play
