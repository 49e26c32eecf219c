/*
 * Carries captured sound from the shared voice unit to one caller-supplied function. The unit's
 * input callback enters recordingCallback, which pulls the samples into a fixed buffer and passes
 * them to AudioRecordCallback; that finds its CAudioRecorder through the user pointer, applies the
 * gain in place and calls the caller's function. Starting and stopping only switch a flag and the
 * target function in the process-wide CAudioRecordInterface, whose mutex guards that state. The
 * delivery count lets a stop wait for a block still on its way.
 */
#include "play/media/audio/AudioRecorder.h"

#include <cmath>

#include "play/core/SFUtils.h"
#include "play/media/audio/AudioDecode.h"
#include "play/media/audio/AudioGlobal.h"

namespace Talvo::Play {

namespace pa = talvo::platform::audio;

namespace {
constexpr float kGainTolerance = 0.000001f;
constexpr unsigned kMaxBytesPerSample = 2;
constexpr unsigned kCaptureChannels = 1;
}  // namespace

// --- CAudioRecorder --------------------------------------------------------

CAudioRecorder::~CAudioRecorder() { Stop(); }

int CAudioRecorder::Start(AudioRecordFunction callback, int channels, int bits, int rate, int blockLength, void* user)
{
    if (!m_recorder) {
        m_recorder = GetAudioRecorder();
        if (!m_recorder) return 0;
    }
    // Set before the platform recorder starts, because the first block can arrive on the capture
    // thread before Start returns, and OnAudioRecord reads all three.
    m_bits = bits;
    m_callback = callback;
    m_user = user;
    return m_recorder->Start(AudioRecordCallback, channels, bits, rate, blockLength, this);
}

int CAudioRecorder::Stop()
{
    if (m_recorder) {
        // Stopping first waits out a running delivery, so on return from another thread no block
        // still uses this object. The next Start makes a new recorder.
        m_recorder->Stop();
        m_recorder.reset();
    }
    return 1;
}

void CAudioRecorder::OnAudioRecord(unsigned char* data, unsigned length)
{
    if (std::fabs(m_gain - 1.0f) > kGainTolerance) PCMDataScaling(data, int(length));
    if (m_callback) m_callback(data, length, m_user);
}

void CAudioRecorder::PCMDataScaling(unsigned char* data, int length)
{
    Talvo::Play::PCMDataScaling(data, length, m_bits, m_gain);
}

void AudioRecordCallback(unsigned char* data, unsigned length, void* user)
{
    static_cast<CAudioRecorder*>(user)->OnAudioRecord(data, length);
}

std::unique_ptr<ISFAudioRecorder> GetAudioRecorder() { return std::make_unique<CIOSAudioRecorder>(); }

// --- CIOSAudioRecorder -----------------------------------------------------

CIOSAudioRecorder::CIOSAudioRecorder() { CAudioRecordInterface::Startup(); }
CIOSAudioRecorder::~CIOSAudioRecorder() { CAudioRecordInterface::Cleanup(); }

int CIOSAudioRecorder::Start(AudioRecordFunction callback, int, int bits, int rate, int blockLength, void* user)
{
    // The channel count is not passed on and the block length is ignored by StartAudioRecord:
    // capture is mono, and the unit's frame count decides the size of each block.
    CAudioRecordInterface::Instance()->StartAudioRecord(rate, bits, callback, user, blockLength);
    return 1;
}

int CIOSAudioRecorder::Stop()
{
    CAudioRecordInterface::Instance()->StopAudioRecord();
    return 1;
}

// --- CAudioRecordInterface -------------------------------------------------

CAudioRecordInterface* CAudioRecordInterface::Instance()
{
    static std::once_flag once;
    static CAudioRecordInterface* instance = nullptr;
    std::call_once(once, [] { instance = new CAudioRecordInterface; });  // lives as long as the process
    return instance;
}

// Sized for the largest slice at 16-bit mono, so 1024 frames would give 2048 bytes. The capture
// thread then never has to allocate.
CAudioRecordInterface::CAudioRecordInterface()
    : m_buffer(size_t(CAudioGlobal::Instance()->GetAudioUnit()->maximumFramesPerSlice()) * kMaxBytesPerSample)
{
}

int CAudioRecordInterface::StartAudioRecord(int rate, int bits, AudioRecordFunction callback, void* user, int)
{
    std::lock_guard lk(m_mutex);
    // Both values begin at 0, so the first start with a real format installs the callback. It
    // stays installed after a stop, and a restart in the same format only replaces the target and
    // sets the flag.
    if (rate != m_rate || bits != m_bits) {
        AdjustAudioParam(rate, bits);
        const int status = CAudioGlobal::Instance()->GetAudioUnit()->setInputCallback(
            [this](unsigned frames) { return recordingCallback(this, frames); });
        SF_TRACE(kSFTraceInfo, "Record kAudioOutputUnitProperty_SetInputCallback %d", status);
        m_bits = bits;
        m_rate = rate;
    }
    m_callback = callback;
    m_user = user;
    m_running = true;
    return 1;
}

void CAudioRecordInterface::AdjustAudioParam(int rate, int bits)
{
    const int status = CAudioGlobal::Instance()->GetAudioUnit()->setInputFormat(
        pa::StreamFormat{double(rate), unsigned(bits), kCaptureChannels});
    SF_TRACE(kSFTraceInfo, "Record kAudioUnitProperty_StreamFormat %d", status);
}

// Waits for a block being handed on (unless called from that very callback):
// returning at once, the caller's function could still be running with the
// caller's data after Stop returned, and a caller that freed its data on
// Stop had it used after free.
int CAudioRecordInterface::StopAudioRecord()
{
    std::unique_lock lk(m_mutex);
    m_running = false;
    // The delivery count cannot fall until this very callback returns, so waiting here would hang.
    // The count is tested as well because the thread id stays set after a delivery ends.
    if (m_delivering > 0 && std::this_thread::get_id() == m_deliveryThread) return 1;
    m_idle.wait(lk, [this] { return m_delivering == 0; });
    return 1;
}

unsigned CAudioRecordInterface::FailedPulls()
{
    std::lock_guard lk(m_mutex);
    return m_failedPulls;
}

int CAudioRecordInterface::recordingCallback(void* data, unsigned frames)
{
    if (!data) return 0;
    auto* self = static_cast<CAudioRecordInterface*>(data);
    AudioRecordFunction callback;
    void* user;
    unsigned size;
    {
        std::lock_guard lk(self->m_mutex);
        if (!self->m_running) return 0;
        // Bits times frames over 8 gives mono bytes: 16 bits and 160 frames make 320.
        size = unsigned(self->m_bits) * frames / 8;
        if (size > self->m_buffer.size()) return 0;  // more than the unit ever delivers: dropped
        callback = self->m_callback;
        user = self->m_user;
        // Raised under the same lock that checked m_running: a stop either comes first and this
        // block is dropped, or sees the count and waits.
        ++self->m_delivering;
        self->m_deliveryThread = std::this_thread::get_id();
    }
    // The lock is not held during the pull and the delivery. The mutex is not recursive, so a
    // caller's function that stops the recording would otherwise block on itself.
    const int status = CAudioGlobal::Instance()->GetAudioUnit()->pullInput(self->m_buffer.data(), size);
    // A block whose pull failed holds nothing captured: it is not handed on.
    if (status == pa::kUnitNoErr && callback) callback(self->m_buffer.data(), size, user);
    {
        std::lock_guard lk(self->m_mutex);
        if (status != pa::kUnitNoErr) ++self->m_failedPulls;
        --self->m_delivering;
    }
    self->m_idle.notify_all();
    return status;
}

}  // namespace Talvo::Play
