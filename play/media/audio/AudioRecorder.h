// Microphone capture for talk: one CAudioRecorder for the process drives the
// platform capture (CIOSAudioRecorder over CAudioRecordInterface), which
// takes each captured block from the voice unit's input side and hands it to
// the caller's function on the capture thread. Blocks are signed
// little-endian mono samples; their size follows the backend's period.
#pragma once
#ifndef TALVO_INSIDE_play_media
#error "play_media keeps this header to itself: include play/media/graph/PlayApi.h"
#endif

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace Talvo::Play {

using AudioRecordFunction = void (*)(unsigned char* data, unsigned length, void* user);

class ISFAudioRecorder {
public:
    virtual ~ISFAudioRecorder() = default;
    virtual int Start(AudioRecordFunction callback, int channels, int bits, int rate, int blockLength, void* user) = 0;
    virtual int Stop() = 0;
    virtual int GetAudioHandle() = 0;
};

class CAudioRecorder {
public:
    CAudioRecorder() = default;
    virtual ~CAudioRecorder();

    int Start(AudioRecordFunction callback, int channels, int bits, int rate, int blockLength, void* user);
    // Returns once no block is being delivered any more.
    int Stop();
    void OnAudioRecord(unsigned char* data, unsigned length);
    void PCMDataScaling(unsigned char* data, int length);

private:
    std::unique_ptr<ISFAudioRecorder> m_recorder;
    float m_gain = 1.0f;
    AudioRecordFunction m_callback = nullptr;
    void* m_user = nullptr;
    int m_bits = 0;
};

void AudioRecordCallback(unsigned char* data, unsigned length, void* user);
std::unique_ptr<ISFAudioRecorder> GetAudioRecorder();

class CIOSAudioRecorder : public ISFAudioRecorder {
public:
    CIOSAudioRecorder();
    ~CIOSAudioRecorder() override;
    int Start(AudioRecordFunction callback, int channels, int bits, int rate, int blockLength, void* user) override;
    int Stop() override;
    int GetAudioHandle() override { return 1; }
};

class CAudioRecordInterface {
public:
    static CAudioRecordInterface* Instance();

    int StartAudioRecord(int rate, int bits, AudioRecordFunction callback, void* user, int blockLength);
    void AdjustAudioParam(int rate, int bits);
    // Clears the running flag and waits until no delivery runs (unless
    // called from a delivery itself).
    int StopAudioRecord();
    static int Startup() { return 0; }
    static void Cleanup() {}

    // The unit's input callback.
    static int recordingCallback(void* data, unsigned frames);

    // Blocks whose pull failed (not delivered), for tests.
    unsigned FailedPulls();

private:
    CAudioRecordInterface();

    std::mutex m_mutex;
    std::condition_variable m_idle;
    int m_bits = 0;
    int m_rate = 0;
    AudioRecordFunction m_callback = nullptr;
    void* m_user = nullptr;
    bool m_running = false;
    int m_delivering = 0;
    std::thread::id m_deliveryThread;
    unsigned m_failedPulls = 0;
    std::vector<unsigned char> m_buffer;  // made once, before any capture
};

}  // namespace Talvo::Play
