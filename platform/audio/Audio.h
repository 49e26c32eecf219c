// The sound device of the play engine, as a headless machine can offer it:
// one voice unit with an output side that a pull thread feeds from a fill
// routine and an input side that a capture thread hands to an input routine,
// over one of several backends, and the audio session beside it (category,
// loudspeaker override, route and interruption listeners), which on this
// machine only records what is asked and lets tests inject route changes and
// interruptions.
//
// Output backends: null (paced by the monotonic clock, the sound is thrown
// away), recording (paced like null, the sound kept in memory and optionally
// written to a WAV file, for tests), PulseAudio and ALSA. Input sources:
// silence, a WAV file or a tone (both paced by the clock), PulseAudio, ALSA.
// The configuration picks them; by default PulseAudio when a server answers,
// else ALSA when a device opens, else null (silence for input).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace talvo::platform::audio {

// Linear PCM, signed, packed, channels interleaved, little-endian.
struct StreamFormat {
    double sampleRate = 8000;
    unsigned bitsPerChannel = 16;
    unsigned channels = 1;
    unsigned bytesPerFrame() const { return bitsPerChannel / 8 * channels; }
    bool operator==(const StreamFormat&) const = default;
};

enum class OutputBackend { Default, Null, Recording, Pulse, Alsa };
enum class InputSource { Default, Silence, File, Tone, Pulse, Alsa };

struct Configuration {
    OutputBackend output = OutputBackend::Default;
    InputSource input = InputSource::Default;
    // File: a WAV file whose samples are delivered (its own format is
    // converted to nothing: it must match what the capture asks for, else
    // the source delivers silence); played once, then silence.
    std::string inputFile;
    // Tone: a sine of this frequency and peak amplitude (of full scale).
    double toneHz = 440;
    double toneAmplitude = 0.5;
    // Clock-paced backends (null, recording, silence, file, tone) run this
    // many times faster than real time.
    double pace = 1.0;
    // Frames per period of the clock-paced backends.
    unsigned periodFrames = 512;
    // Recording: also written to this WAV file (the header is completed on
    // every format change and when the output stops); empty: memory only.
    std::string recordingPath;
};

// Sets the configuration used by the next unit made; a unit already made
// takes its input source from it too, from its capture's next period (the
// microphone swapped under a running capture). Without a call, the
// environment decides: TALVO_AUDIO_OUTPUT (null, recording, pulse, alsa) and
// TALVO_AUDIO_INPUT (silence, tone, pulse, alsa, or file:<path>).
void configure(const Configuration& configuration);
Configuration configuration();

// What the platform's buffer list is: buffers the fill routine fills whole.
struct AudioBuffer {
    unsigned numberChannels = 1;
    unsigned dataByteSize = 0;
    void* data = nullptr;
};
struct AudioBufferList {
    unsigned numberBuffers = 0;
    AudioBuffer buffers[1];
};

// Results of the unit's operations.
enum UnitStatus : int {
    kUnitNoErr = 0,
    kUnitErrNotRunning = -1,   // a pull outside an input call
    kUnitErrTooLarge = -2,     // a pull larger than the captured period
    kUnitErrCapture = -3,      // the backend failed to capture this period
    kUnitErrFormat = -4,       // a format the unit cannot take
};

class VoiceUnit {
public:
    // Called on the output thread for every period; fills the list whole.
    using RenderCallback = std::function<int(AudioBufferList& buffers, unsigned frames)>;
    // Called on the capture thread for every captured period; pullInput
    // takes the samples out during the call.
    using InputCallback = std::function<int(unsigned frames)>;

    virtual ~VoiceUnit() = default;

    // Formats take effect at the next period; every status is logged by the
    // caller. The input side opens its source only once it has a callback.
    virtual int setOutputFormat(const StreamFormat& format) = 0;
    virtual int setInputFormat(const StreamFormat& format) = 0;
    virtual int setRenderCallback(RenderCallback callback) = 0;
    virtual int setInputCallback(InputCallback callback) = 0;
    virtual int initialize() = 0;
    // Starts and stops both threads; stop returns once no callback runs.
    virtual int start() = 0;
    virtual int stop() = 0;
    virtual bool running() const = 0;
    // Inside an input call: copies the period's captured bytes (at most what
    // was captured) to data. kUnitErrCapture when the period failed.
    virtual int pullInput(unsigned char* data, size_t bytes) = 0;
    // The most frames one input call delivers.
    virtual unsigned maximumFramesPerSlice() const = 0;
    // Which backends are in use (for logs and tests).
    virtual std::string outputName() const = 0;
    virtual std::string inputName() const = 0;
};

// A unit per the configuration.
std::unique_ptr<VoiceUnit> makeVoiceUnit();

// The recording backend's sound, shared by every unit of the process.
struct Recording {
    static std::vector<uint8_t> bytes();
    static StreamFormat format();
    static size_t size();
    static void clear();
};

// --- audio session -------------------------------------------------------

enum class SessionCategory { None, PlayAndRecord };
enum class RouteOverride { None, Speaker };
// Route-change reasons as the platform numbers them.
enum RouteChangeReason : int {
    kRouteChangeUnknown = 0,
    kRouteChangeNewDeviceAvailable = 1,
    kRouteChangeOldDeviceUnavailable = 2,
    kRouteChangeCategoryChange = 3,
};
enum InterruptionState : unsigned { kEndInterruption = 0, kBeginInterruption = 1 };

// The session: what is asked is recorded; sound goes where the backend
// sends it whatever the override says.
class AudioSession {
public:
    using InterruptionListener = std::function<void(unsigned state)>;
    using RouteChangeListener = std::function<void(int reason)>;

    static AudioSession& shared();

    int initialize(InterruptionListener listener);
    int setCategory(SessionCategory category);
    SessionCategory category() const;
    int setOverride(RouteOverride routeOverride);
    RouteOverride routeOverride() const;
    // The current route's name ("Speaker" until a test changes it).
    std::string routeName() const;
    int addRouteChangeListener(RouteChangeListener listener);
    // Fails while tests make activations fail.
    int setActive(bool active);
    bool active() const;
    int activationAttempts() const;

    // Test injection: listeners run on the calling thread, which stands in
    // for the main run loop.
    void changeRoute(const std::string& name, int reason);
    void interrupt(unsigned state);
    void failActivations(int count);

private:
    AudioSession() = default;
};

}  // namespace talvo::platform::audio
