// The voice unit: an output thread that asks the render callback for each
// period and writes it to the sink, and a capture thread that reads each
// period from the source and offers it to the input callback.
#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/audio/Backends.h"

namespace talvo::platform::audio {

namespace {

// Upper bound on the frames handed to a callback in one call. Both loops cut the period from
// open() down to it before sizing their buffers, so at 16-bit stereo (4 bytes a frame) a buffer
// holds at most 16384 bytes.
constexpr unsigned kMaximumFramesPerSlice = 4096;
// How long the capture thread sleeps while it has no callback or no usable format. Only stop()
// notifies m_wake, so a callback set later is noticed at the latest when this wait runs out.
constexpr auto kIdleWait = std::chrono::milliseconds(10);

// Guards g_configured and g_config. The capture thread takes it while holding a unit's m_mutex, so
// code that holds this mutex must not lock a unit's m_mutex.
std::mutex g_configMutex;
bool g_configured = false;
Configuration g_config;
// Bumped by every configure(): a running capture takes the new source.
std::atomic<unsigned> g_configGeneration{0};

Configuration fromEnvironment()
{
    Configuration c;
    if (const char* out = std::getenv("TALVO_AUDIO_OUTPUT")) {
        std::string v = out;
        if (v == "null") c.output = OutputBackend::Null;
        else if (v == "recording") c.output = OutputBackend::Recording;
        else if (v == "pulse") c.output = OutputBackend::Pulse;
        else if (v == "alsa") c.output = OutputBackend::Alsa;
    }
    if (const char* in = std::getenv("TALVO_AUDIO_INPUT")) {
        std::string v = in;
        if (v == "silence") c.input = InputSource::Silence;
        else if (v == "tone") c.input = InputSource::Tone;
        else if (v == "pulse") c.input = InputSource::Pulse;
        else if (v == "alsa") c.input = InputSource::Alsa;
        else if (v.rfind("file:", 0) == 0) {
            // rfind with position 0 matches only at the start, and 5 is the length of "file:", so
            // "file:/tmp/a.wav" gives the path "/tmp/a.wav". A plain "file" counts as an unknown
            // word and leaves the default.
            c.input = InputSource::File;
            c.inputFile = v.substr(5);
        }
    }
    return c;
}

std::unique_ptr<detail::OutputSink> makeSink(const Configuration& c)
{
    switch (c.output) {
    case OutputBackend::Null: return detail::makeNullSink(c);
    case OutputBackend::Recording: return detail::makeRecordingSink(c);
    case OutputBackend::Pulse: return detail::makePulseSink();
    case OutputBackend::Alsa: return detail::makeAlsaSink();
    case OutputBackend::Default: break;
    }
    return detail::makeDefaultSink(c);
}

std::unique_ptr<detail::InputSourceBackend> makeSource(const Configuration& c)
{
    switch (c.input) {
    case InputSource::Silence: return detail::makeSilenceSource(c);
    case InputSource::File: return detail::makeFileSource(c);
    case InputSource::Tone: return detail::makeToneSource(c);
    case InputSource::Pulse: return detail::makePulseSource();
    case InputSource::Alsa: return detail::makeAlsaSource();
    case InputSource::Default: break;
    }
    return detail::makeDefaultSource(c);
}

// Accepts 8- or 16-bit samples with at least one channel and a positive rate. The all-zero initial
// m_inputFormat fails this test, which is how inputLoop() knows that no input format has been set
// yet.
bool usable(const StreamFormat& f)
{
    return (f.bitsPerChannel == 8 || f.bitsPerChannel == 16) && f.channels >= 1 && f.sampleRate > 0;
}

class Unit : public VoiceUnit {
public:
    explicit Unit(const Configuration& c, unsigned generation)
        : m_config(c), m_sink(makeSink(c)), m_source(makeSource(c)), m_sourceGeneration(generation)
    {
    }
    // A std::thread destroyed while joinable ends the process, and both loops use this object, so
    // the threads are joined before the members go.
    ~Unit() override { stop(); }

    int setOutputFormat(const StreamFormat& format) override
    {
        if (!usable(format)) return kUnitErrFormat;
        std::lock_guard lk(m_mutex);
        m_outputFormat = format;
        m_outputChanged = true;
        return kUnitNoErr;
    }
    int setInputFormat(const StreamFormat& format) override
    {
        if (!usable(format)) return kUnitErrFormat;
        std::lock_guard lk(m_mutex);
        m_inputFormat = format;
        m_inputChanged = true;
        return kUnitNoErr;
    }
    int setRenderCallback(RenderCallback callback) override
    {
        std::lock_guard lk(m_mutex);
        m_render = std::move(callback);
        return kUnitNoErr;
    }
    int setInputCallback(InputCallback callback) override
    {
        std::lock_guard lk(m_mutex);
        m_input = std::move(callback);
        return kUnitNoErr;
    }
    int initialize() override { return kUnitNoErr; }
    int start() override
    {
        std::lock_guard lk(m_startStop);
        if (m_running) return kUnitNoErr;
        // Set before the threads exist, because each loop leaves at once when it finds m_running
        // false.
        m_running = true;
        m_outputThread = std::thread([this] { outputLoop(); });
        m_inputThread = std::thread([this] { inputLoop(); });
        return kUnitNoErr;
    }
    // Must not be called from a render or input callback, since it joins the threads those run on.
    // Afterwards start() can be used again: each loop begins with its device closed and opens it
    // anew.
    int stop() override
    {
        std::lock_guard lk(m_startStop);
        if (!m_running) return kUnitNoErr;
        {
            std::lock_guard l(m_mutex);
            // Changed under m_mutex so that the capture thread cannot miss the notify between its
            // check of m_running and its wait.
            m_running = false;
        }
        m_wake.notify_all();
        if (m_outputThread.joinable()) m_outputThread.join();
        if (m_inputThread.joinable()) m_inputThread.join();
        return kUnitNoErr;
    }
    bool running() const override
    {
        std::lock_guard lk(m_mutex);
        return m_running;
    }
    int pullInput(unsigned char* data, size_t bytes) override
    {
        // The thread id is tested first, so m_inInputCall, a plain bool, is read only on the
        // capture thread that also writes it.
        if (std::this_thread::get_id() != m_inputThreadId || !m_inInputCall) return kUnitErrNotRunning;
        if (!m_captureOk) return kUnitErrCapture;
        // A pull copies from the start of the period and keeps no position, so two pulls in one
        // input call get the same bytes. With 512 bytes captured, asking for 514 fails and nothing
        // is copied.
        if (bytes > m_captured.size()) return kUnitErrTooLarge;
        std::memcpy(data, m_captured.data(), bytes);
        return kUnitNoErr;
    }
    unsigned maximumFramesPerSlice() const override { return kMaximumFramesPerSlice; }
    std::string outputName() const override
    {
        std::lock_guard lk(m_mutex);
        return m_sink->name();
    }
    std::string inputName() const override
    {
        std::lock_guard lk(m_mutex);
        return m_source->name();
    }

private:
    void outputLoop()
    {
        std::vector<uint8_t> buffer;
        bool open = false;
        StreamFormat format;
        unsigned frames = 0;
        detail::Pacer idle(1.0);
        for (;;) {
            RenderCallback render;
            {
                std::lock_guard lk(m_mutex);
                if (!m_running) break;
                if (m_outputChanged || !open) {
                    if (open) m_sink->close();
                    format = m_outputFormat;
                    open = m_sink->open(format, frames);
                    frames = std::min(frames, kMaximumFramesPerSlice);
                    m_outputChanged = false;
                    buffer.assign(size_t(frames) * format.bytesPerFrame(), 0);
                    idle.reset();
                }
                // The callback is copied under the lock and called after the lock is released, so
                // it may call the setters without a deadlock.
                render = m_render;
            }
            AudioBufferList list;
            list.numberBuffers = 1;
            // The list points at buffer, which is reused: whatever the callback leaves unwritten
            // goes out again as the previous period's sound. The callback's return value is
            // ignored.
            list.buffers[0] = {format.channels, unsigned(buffer.size()), buffer.data()};
            if (render) render(list, frames);
            else std::memset(buffer.data(), 0, buffer.size());
            // A sink that cannot take the period (no device any more) is
            // replaced by waiting out the period.
            if (!open || !m_sink->write(buffer.data(), buffer.size())) idle.wait(frames, format.sampleRate);
        }
        std::lock_guard lk(m_mutex);
        if (open) m_sink->close();
    }

    void inputLoop()
    {
        m_inputThreadId = std::this_thread::get_id();
        bool open = false;
        StreamFormat format;
        unsigned frames = 0;
        detail::Pacer idle(1.0);
        for (;;) {
            InputCallback input;
            {
                std::unique_lock lk(m_mutex);
                if (!m_running) break;
                if (!m_input || !usable(m_inputFormat)) {
                    if (open) m_source->close();
                    open = false;
                    m_wake.wait_for(lk, kIdleWait);
                    continue;
                }
                // A microphone configured anew since the source was made
                // replaces it from the next period on.
                if (const unsigned generation = g_configGeneration.load(); generation != m_sourceGeneration) {
                    if (open) m_source->close();
                    open = false;
                    // The generation was loaded before the settings are read. A configure() in
                    // between yields the newer settings with the older number, and the next period
                    // merely makes the source once more; stale settings are never kept.
                    m_source = makeSource(configuration());
                    m_sourceGeneration = generation;
                }
                if (m_inputChanged || !open) {
                    if (open) m_source->close();
                    format = m_inputFormat;
                    open = m_source->open(format, frames);
                    frames = std::min(frames, kMaximumFramesPerSlice);
                    m_inputChanged = false;
                    m_captured.assign(size_t(frames) * format.bytesPerFrame(), 0);
                    idle.reset();
                }
                input = m_input;
            }
            // The read runs outside m_mutex, so a wait for sound does not hold up the setters.
            // When it fails, the input callback is still called and its pullInput() reports
            // kUnitErrCapture.
            m_captureOk = open && m_source->read(m_captured.data(), m_captured.size());
            if (!open) idle.wait(frames, format.sampleRate);
            m_inInputCall = true;
            input(frames);
            m_inInputCall = false;
        }
        std::lock_guard lk(m_mutex);
        if (open) m_source->close();
    }

    Configuration m_config;
    mutable std::mutex m_mutex;
    std::mutex m_startStop;
    std::condition_variable m_wake;
    std::unique_ptr<detail::OutputSink> m_sink;
    std::unique_ptr<detail::InputSourceBackend> m_source;
    // The configuration generation m_source was made from (capture thread,
    // under m_mutex).
    unsigned m_sourceGeneration = 0;
    StreamFormat m_outputFormat;
    StreamFormat m_inputFormat{0, 0, 0};
    bool m_outputChanged = false;
    bool m_inputChanged = false;
    RenderCallback m_render;
    InputCallback m_input;
    bool m_running = false;
    std::thread m_outputThread;
    std::thread m_inputThread;
    // Capture thread only.
    std::atomic<std::thread::id> m_inputThreadId;
    std::vector<uint8_t> m_captured;
    bool m_captureOk = false;
    bool m_inInputCall = false;
};

}  // namespace

void configure(const Configuration& c)
{
    std::lock_guard lk(g_configMutex);
    g_config = c;
    g_configured = true;
    // Raised after g_config is stored and under the same mutex, so a thread that sees the new
    // number and then calls configuration() gets these settings or later ones.
    ++g_configGeneration;
}

Configuration configuration()
{
    std::lock_guard lk(g_configMutex);
    // Until configure() has been called, the environment is read anew each time; afterwards it is
    // no longer looked at.
    return g_configured ? g_config : fromEnvironment();
}

std::unique_ptr<VoiceUnit> makeVoiceUnit()
{
    std::lock_guard lk(g_configMutex);
    // Read under the same lock as the settings, so that number and settings belong together. The
    // settings are taken directly below because configuration() would lock g_configMutex a second
    // time.
    const unsigned generation = g_configGeneration.load();
    return std::make_unique<Unit>(g_configured ? g_config : fromEnvironment(), generation);
}

}  // namespace talvo::platform::audio
