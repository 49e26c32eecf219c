// The backends over real sound servers and devices: PulseAudio (its simple
// blocking interface) and ALSA ("default" device), and the default choice
// between them and the clock-paced ones.
#include <alsa/asoundlib.h>
#include <pulse/simple.h>

#include <cstring>
#include <vector>

#include "platform/audio/Backends.h"

namespace talvo::platform::audio::detail {

namespace {

// The period of the PulseAudio streams, and the fallback for ALSA when it reports none.
constexpr unsigned kDevicePeriodFrames = 512;
constexpr unsigned kAlsaLatencyUs = 100000;
constexpr char kClientName[] = "talvo";

// PulseAudio has no signed 8-bit samples: they travel unsigned.
pa_sample_format_t pulseFormat(const StreamFormat& f)
{
    return f.bitsPerChannel == 8 ? PA_SAMPLE_U8 : PA_SAMPLE_S16LE;
}

// Checked before either library is called. It also guarantees what later code relies on: a frame
// of at least one byte, so ALSA's transfer can divide by it, and a channel count that fits
// PulseAudio's 8-bit field.
bool supported(const StreamFormat& f)
{
    return (f.bitsPerChannel == 8 || f.bitsPerChannel == 16) && f.channels >= 1 && f.channels <= 8 &&
           f.sampleRate >= 1000 && f.sampleRate <= 192000;
}

// The connection shared by PulseSink and PulseSource. m_stream is null whenever nothing is open,
// and write, read and close go by that.
class PulseStream {
protected:
    bool openStream(pa_stream_direction_t direction, const StreamFormat& f, unsigned& periodFrames)
    {
        if (!supported(f)) return false;
        m_format = f;
        pa_sample_spec spec{pulseFormat(f), uint32_t(f.sampleRate), uint8_t(f.channels)};
        pa_buffer_attr attr;
        std::memset(&attr, 0xff, sizeof attr);  // the server's defaults
        periodFrames = kDevicePeriodFrames;
        // Only the field for this direction is set. In 16-bit mono a period is 512 * 2 = 1024
        // bytes: capture asks for fragments of that size, so a read needn't wait for more than its
        // period, while playback aims at four periods, 4096 bytes or 256 ms at 8000 Hz.
        uint32_t bytes = periodFrames * f.bytesPerFrame();
        if (direction == PA_STREAM_RECORD) attr.fragsize = bytes;
        else attr.tlength = bytes * 4;
        int error = 0;
        // The null server and device names select the user's defaults. With no server to reach
        // this returns null, and the default backends then move on to ALSA.
        m_stream = pa_simple_new(nullptr, kClientName, direction, nullptr,
                                 direction == PA_STREAM_RECORD ? "talk" : "play", &spec, nullptr, &attr, &error);
        return m_stream != nullptr;
    }
    void closeStream()
    {
        if (m_stream) pa_simple_free(m_stream);
        m_stream = nullptr;
    }
    pa_simple* m_stream = nullptr;
    StreamFormat m_format;
    std::vector<uint8_t> m_convert;
};

class PulseSink : public OutputSink, PulseStream {
public:
    ~PulseSink() override { close(); }
    bool open(const StreamFormat& f, unsigned& periodFrames) override
    {
        return openStream(PA_STREAM_PLAYBACK, f, periodFrames);
    }
    bool write(const uint8_t* data, size_t bytes) override
    {
        if (!m_stream) return false;
        int error = 0;
        // The const input is converted in m_convert, a member so that its memory is reused from
        // period to period. Flipping the top bit turns signed into unsigned: 0 becomes 128, -128
        // becomes 0.
        if (m_format.bitsPerChannel == 8) {
            m_convert.assign(data, data + bytes);
            for (auto& b : m_convert) b ^= 0x80;
            data = m_convert.data();
        }
        return pa_simple_write(m_stream, data, bytes, &error) == 0;
    }
    void close() override
    {
        int error = 0;
        // Blocks until the queued sound has played; freeing the stream straight away would cut off
        // its end. PulseSource has nothing to play out and skips this.
        if (m_stream) pa_simple_drain(m_stream, &error);
        closeStream();
    }
    std::string name() const override { return "pulse"; }
};

class PulseSource : public InputSourceBackend, PulseStream {
public:
    ~PulseSource() override { close(); }
    bool open(const StreamFormat& f, unsigned& periodFrames) override
    {
        return openStream(PA_STREAM_RECORD, f, periodFrames);
    }
    bool read(uint8_t* data, size_t bytes) override
    {
        int error = 0;
        // pa_simple_read returns once all the bytes are there or it has failed, so no loop is
        // needed for partial reads.
        if (!m_stream || pa_simple_read(m_stream, data, bytes, &error) != 0) return false;
        // The same flip as in PulseSink::write, back to signed, done in place because the buffer
        // is writable.
        if (m_format.bitsPerChannel == 8)
            for (size_t i = 0; i < bytes; ++i) data[i] ^= 0x80;
        return true;
    }
    void close() override { closeStream(); }
    std::string name() const override { return "pulse"; }
};

// Swallows the messages ALSA would otherwise print to stderr, for instance when a machine has no
// default device and the open is just a probe.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

class AlsaStream {
protected:
    bool openPcm(snd_pcm_stream_t direction, const StreamFormat& f, unsigned& periodFrames)
    {
        if (!supported(f)) return false;
        // The handler is global to the process, so it silences other users of ALSA too.
        snd_lib_error_set_handler(quietAlsa);
        m_format = f;
        if (snd_pcm_open(&m_pcm, "default", direction, 0) < 0) {
            m_pcm = nullptr;
            return false;
        }
        snd_pcm_format_t format = f.bitsPerChannel == 8 ? SND_PCM_FORMAT_S8 : SND_PCM_FORMAT_S16_LE;
        // The 1 lets ALSA resample in software, so a rate the hardware lacks, such as 8000 Hz, can
        // still open. The latency is in microseconds: 100 ms, or 800 frames at 8000 Hz.
        if (snd_pcm_set_params(m_pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, f.channels, unsigned(f.sampleRate), 1,
                               kAlsaLatencyUs) < 0) {
            // Closing also nulls m_pcm, so a handle that failed halfway is neither leaked nor used
            // by a later transfer.
            closePcm();
            return false;
        }
        snd_pcm_uframes_t buffer = 0, period = 0;
        snd_pcm_get_params(m_pcm, &buffer, &period);
        // ALSA picks the period from the latency, so the caller must size its buffers by this
        // value and not by the one it had before.
        periodFrames = period ? unsigned(period) : kDevicePeriodFrames;
        return true;
    }
    void closePcm()
    {
        if (m_pcm) snd_pcm_close(m_pcm);
        m_pcm = nullptr;
    }
    // Runs one transfer of whole frames, recovering from under- and overruns.
    template <class Transfer>
    bool transfer(uint8_t* data, size_t bytes, Transfer io)
    {
        if (!m_pcm) return false;
        // ALSA counts in frames, and one call may move fewer than asked. If 300 of 512 go through
        // in 16-bit mono, data advances 600 bytes and the loop asks for the other 212.
        snd_pcm_uframes_t frames = bytes / m_format.bytesPerFrame();
        while (frames > 0) {
            snd_pcm_sframes_t n = io(m_pcm, data, frames);
            // A successful recovery returns 0, so nothing advances and the same frames are tried
            // again; an error it can't repair stays negative and ends the transfer. The 1 keeps it
            // from printing.
            if (n < 0) n = snd_pcm_recover(m_pcm, int(n), 1);
            if (n < 0) return false;
            frames -= snd_pcm_uframes_t(n);
            data += size_t(n) * m_format.bytesPerFrame();
        }
        return true;
    }
    snd_pcm_t* m_pcm = nullptr;
    StreamFormat m_format;
};

class AlsaSink : public OutputSink, AlsaStream {
public:
    ~AlsaSink() override { close(); }
    bool open(const StreamFormat& f, unsigned& periodFrames) override
    {
        return openPcm(SND_PCM_STREAM_PLAYBACK, f, periodFrames);
    }
    bool write(const uint8_t* data, size_t bytes) override
    {
        // The cast only fits the signature transfer shares with capture; snd_pcm_writei does not
        // modify the samples.
        return transfer(const_cast<uint8_t*>(data), bytes, [](snd_pcm_t* p, uint8_t* d, snd_pcm_uframes_t n) {
            return snd_pcm_writei(p, d, n);
        });
    }
    void close() override
    {
        // Lets the buffered sound finish before closing, as PulseSink does.
        if (m_pcm) snd_pcm_drain(m_pcm);
        closePcm();
    }
    std::string name() const override { return "alsa"; }
};

class AlsaSource : public InputSourceBackend, AlsaStream {
public:
    ~AlsaSource() override { close(); }
    bool open(const StreamFormat& f, unsigned& periodFrames) override
    {
        return openPcm(SND_PCM_STREAM_CAPTURE, f, periodFrames);
    }
    bool read(uint8_t* data, size_t bytes) override
    {
        return transfer(data, bytes, [](snd_pcm_t* p, uint8_t* d, snd_pcm_uframes_t n) { return snd_pcm_readi(p, d, n); });
    }
    void close() override { closePcm(); }
    std::string name() const override { return "alsa"; }
};

// Tries each backend in order at every open and keeps the first that opens.
template <class Backend, class Make>
class FirstThatOpens : public Backend {
public:
    explicit FirstThatOpens(std::vector<Make> candidates) : m_candidates(std::move(candidates)) {}
    bool open(const StreamFormat& f, unsigned& periodFrames) override
    {
        for (auto& make : m_candidates) {
            // A new backend is made for each try, and the assignment destroys the one before it,
            // whose destructor closes any device it still holds. A device that appears later is
            // therefore found at the next open.
            m_chosen = make();
            if (m_chosen->open(f, periodFrames)) return true;
        }
        m_chosen.reset();
        return false;
    }
    void close() override
    {
        // m_chosen is kept after closing, so name() still tells which backend was in use.
        if (m_chosen) m_chosen->close();
    }
    std::string name() const override { return m_chosen ? m_chosen->name() : "none"; }

protected:
    std::vector<Make> m_candidates;
    std::unique_ptr<Backend> m_chosen;
};

using MakeSink = std::function<std::unique_ptr<OutputSink>()>;
using MakeSource = std::function<std::unique_ptr<InputSourceBackend>()>;

class DefaultSink : public FirstThatOpens<OutputSink, MakeSink> {
public:
    using FirstThatOpens::FirstThatOpens;
    // Fails instead of dereferencing null when no open has succeeded yet.
    bool write(const uint8_t* data, size_t bytes) override { return m_chosen && m_chosen->write(data, bytes); }
};

class DefaultSource : public FirstThatOpens<InputSourceBackend, MakeSource> {
public:
    using FirstThatOpens::FirstThatOpens;
    bool read(uint8_t* data, size_t bytes) override { return m_chosen && m_chosen->read(data, bytes); }
};

}  // namespace

std::unique_ptr<OutputSink> makePulseSink() { return std::make_unique<PulseSink>(); }
std::unique_ptr<OutputSink> makeAlsaSink() { return std::make_unique<AlsaSink>(); }
std::unique_ptr<InputSourceBackend> makePulseSource() { return std::make_unique<PulseSource>(); }
std::unique_ptr<InputSourceBackend> makeAlsaSource() { return std::make_unique<AlsaSource>(); }

std::unique_ptr<OutputSink> makeDefaultSink(const Configuration& c)
{
    // The lambda copies the configuration because it runs at later opens, when the caller's
    // reference may be gone. NullSink::open accepts everything, so this sink always opens: a
    // 24-bit format, refused by both devices, ends up there.
    return std::make_unique<DefaultSink>(
        std::vector<MakeSink>{makePulseSink, makeAlsaSink, [c] { return makeNullSink(c); }});
}

std::unique_ptr<InputSourceBackend> makeDefaultSource(const Configuration& c)
{
    // The same order for input, with silence last; that one still refuses a format with zero bytes
    // per frame.
    return std::make_unique<DefaultSource>(
        std::vector<MakeSource>{makePulseSource, makeAlsaSource, [c] { return makeSilenceSource(c); }});
}

}  // namespace talvo::platform::audio::detail
