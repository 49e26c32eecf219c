// The backends behind the voice unit: sinks take whole periods of output,
// sources deliver whole periods of input; both block until the period is
// due (the device's pace or the monotonic clock).
#pragma once
#ifndef TALVO_INSIDE_platform_audio
#error "platform_audio keeps this header to itself: include platform/audio/Audio.h"
#endif

#include <chrono>
#include <memory>
#include <string>

#include "platform/audio/Audio.h"

namespace talvo::platform::audio::detail {

class OutputSink {
public:
    virtual ~OutputSink() = default;
    // Opens for the format; periodFrames gets the frames per write.
    virtual bool open(const StreamFormat& format, unsigned& periodFrames) = 0;
    // Writes one period; blocks until the device (or the clock) takes it.
    virtual bool write(const uint8_t* data, size_t bytes) = 0;
    virtual void close() = 0;
    virtual std::string name() const = 0;
};

class InputSourceBackend {
public:
    virtual ~InputSourceBackend() = default;
    virtual bool open(const StreamFormat& format, unsigned& periodFrames) = 0;
    // Reads one period; blocks until it is captured.
    virtual bool read(uint8_t* data, size_t bytes) = 0;
    virtual void close() = 0;
    virtual std::string name() const = 0;
};

// Waits period after period on the monotonic clock, `pace` times faster than
// real time; falls back into step when more than a second late.
class Pacer {
public:
    explicit Pacer(double pace) : m_pace(pace > 0 ? pace : 1.0) {}
    void reset() { m_next = std::chrono::steady_clock::now(); }
    void wait(unsigned frames, double rate);

private:
    double m_pace;
    std::chrono::steady_clock::time_point m_next = std::chrono::steady_clock::now();
};

std::unique_ptr<OutputSink> makeNullSink(const Configuration& c);
std::unique_ptr<OutputSink> makeRecordingSink(const Configuration& c);
std::unique_ptr<OutputSink> makePulseSink();
std::unique_ptr<OutputSink> makeAlsaSink();
// PulseAudio, else ALSA, else null, tried at every open.
std::unique_ptr<OutputSink> makeDefaultSink(const Configuration& c);

std::unique_ptr<InputSourceBackend> makeSilenceSource(const Configuration& c);
std::unique_ptr<InputSourceBackend> makeFileSource(const Configuration& c);
std::unique_ptr<InputSourceBackend> makeToneSource(const Configuration& c);
std::unique_ptr<InputSourceBackend> makePulseSource();
std::unique_ptr<InputSourceBackend> makeAlsaSource();
std::unique_ptr<InputSourceBackend> makeDefaultSource(const Configuration& c);

}  // namespace talvo::platform::audio::detail
