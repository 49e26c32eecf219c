// The audio session as a facade (category and options, activation, output
// route override, the current route, route-change and interruption
// listeners run on the main loop) and an audio player for sound files: it
// reads a sound's duration (WAV, AIFF, CAF and the other formats libsndfile
// knows) and, once started, reports the end after that long on the platform
// clock. No sound is made.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

enum class AudioCategory { Ambient, SoloAmbient, Playback, Record, PlayAndRecord };

enum AudioCategoryOption : unsigned {
    kAudioCategoryOptionMixWithOthers = 0x1,
    kAudioCategoryOptionDuckOthers = 0x2,
    kAudioCategoryOptionAllowBluetooth = 0x4,
    kAudioCategoryOptionDefaultToSpeaker = 0x8,
};

enum class AudioRouteOverride { None, Speaker };

// Why the route changed (the platform's numbering).
enum class AudioRouteChangeReason {
    Unknown = 0,
    NewDeviceAvailable = 1,
    OldDeviceUnavailable = 2,
    CategoryChange = 3,
    Override = 4,
};

enum class AudioInterruption { Ended = 0, Began = 1 };

inline constexpr char kDefaultAudioRoute[] = "Speaker";

class AudioSession {
public:
    using RouteChangeListener = std::function<void(AudioRouteChangeReason)>;
    using InterruptionListener = std::function<void(AudioInterruption)>;
    using ListenerId = uint64_t;

    static AudioSession& shared();

    bool setCategory(AudioCategory category, unsigned options = 0, std::string* error = nullptr);
    AudioCategory category() const;
    unsigned categoryOptions() const;
    // Fails while the driver makes activations fail.
    bool setActive(bool active, std::string* error = nullptr);
    bool isActive() const;
    bool overrideOutputAudioPort(AudioRouteOverride routeOverride, std::string* error = nullptr);
    AudioRouteOverride outputOverride() const;
    // The name of the current output route ("Speaker" until the driver says
    // otherwise, for example "Headphone").
    std::string currentRouteName() const;

    ListenerId addRouteChangeListener(RouteChangeListener listener);
    ListenerId addInterruptionListener(InterruptionListener listener);
    void removeListener(ListenerId id);

    // Driver: a new route (listeners hear the reason on the main loop), an
    // interruption beginning (the session is inactive then) or ending, and
    // activations that fail (the next `count` ones).
    void changeRoute(const std::string& routeName, AudioRouteChangeReason reason);
    void interrupt(AudioInterruption state);
    void failActivations(int count);
    int activationAttempts() const;
};

class AudioPlayer;

// Optional operations of an audio player's delegate.
class AudioPlayerDelegate {
public:
    virtual ~AudioPlayerDelegate() = default;
    virtual void audioPlayerDidFinishPlaying(AudioPlayer& /*player*/, bool /*successfully*/) {}
};

class AudioPlayer : public std::enable_shared_from_this<AudioPlayer> {
public:
    // Opens a sound file; nothing (with the reason) when it cannot be read
    // as sound.
    static std::shared_ptr<AudioPlayer> withContentsOfFile(const std::string& path, std::string* error = nullptr);
    // Dropping a playing player ends its sound; its delegate hears nothing.
    ~AudioPlayer();

    const std::string& path() const { return m_path; }
    double duration() const { return m_duration; }
    void setDelegate(std::weak_ptr<AudioPlayerDelegate> delegate) { m_delegate = std::move(delegate); }
    bool prepareToPlay() { return true; }
    // Starts (or resumes) the sound; the delegate hears the end after the
    // rest of the duration on the platform clock.
    bool play();
    void pause();
    // Stops without telling the delegate; the position stays where it was.
    void stop();
    bool isPlaying() const { return m_playing; }
    double currentTime() const;
    void setCurrentTime(double seconds);

    // Driver: the files whose playing started, in order.
    static std::vector<std::string> startedSounds();

private:
    AudioPlayer(std::string path, double duration);
    void finished(uint64_t generation);

    std::string m_path;
    double m_duration;
    std::weak_ptr<AudioPlayerDelegate> m_delegate;
    bool m_playing = false;
    double m_position = 0;   // seconds played before the current start
    double m_startedAt = 0;  // platform clock at the current start
    uint64_t m_generation = 0;
};

}  // namespace talvo::platform::foundation
