/*
 * Simulates audio output: a session shared by the whole process, and players that time a sound on
 * the platform clock instead of sounding it. The session's data sits in one SessionState behind a
 * mutex, and the driver's changes reach listeners through blocks queued on the main loop. A player
 * takes the duration from the file once, and play() then schedules a delayed call to finished()
 * for the time that is left. Pausing, seeking or destroying the player cancels that call, and a
 * generation number lets finished() ignore one that belongs to an earlier start.
 */
#include "platform/foundation/Audio.h"

#include <sndfile.h>

#include <map>
#include <mutex>

#include "platform/foundation/PlatformInternal.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::foundation {

namespace {

constexpr char kFinishSelector[] = "audioPlayerDidFinishPlaying";

struct SessionState {
    std::mutex m;
    AudioCategory category = AudioCategory::SoloAmbient;
    unsigned options = 0;
    bool active = false;
    AudioRouteOverride routeOverride = AudioRouteOverride::None;
    std::string route = kDefaultAudioRoute;
    int failingActivations = 0;
    int activationAttempts = 0;
    // One counter serves both kinds of listener, so an identifier occurs in at most one of the two
    // maps and removeListener() need not know the kind.
    uint64_t nextListener = 1;
    std::map<uint64_t, AudioSession::RouteChangeListener> routeListeners;
    std::map<uint64_t, AudioSession::InterruptionListener> interruptionListeners;
    std::vector<std::string> startedSounds;
};

SessionState& session()
{
    static SessionState* s = new SessionState;
    return *s;
}

// Calls the listeners of one kind on the main loop, each that is still
// registered when its turn comes.
template <class Listener, class Arg>
void notifyOnMain(std::map<uint64_t, Listener> SessionState::*listeners, Arg arg)
{
    dispatchAsyncMain([listeners, arg] {
        // Identifiers are gathered first and each listener is looked up again just before its
        // call, because a listener may add or remove others. If listener 1 removes listener 2,
        // then 2 is skipped; one added during the round waits for the next.
        std::vector<uint64_t> ids;
        {
            std::lock_guard lk(session().m);
            for (const auto& [id, l] : session().*listeners) ids.push_back(id);
        }
        for (uint64_t id : ids) {
            Listener l;
            {
                std::lock_guard lk(session().m);
                auto it = (session().*listeners).find(id);
                if (it == (session().*listeners).end()) continue;
                // Copied so that the call runs without the lock; the listener may then use the
                // session or even remove itself.
                l = it->second;
            }
            l(arg);
        }
    });
}

}  // namespace

namespace detail {

void resetAudio()
{
    // Values are copied one by one because the mutex makes SessionState impossible to assign.
    // nextListener is left alone, so an identifier from before the reset can never match a
    // listener added after it.
    SessionState fresh;
    std::lock_guard lk(session().m);
    auto& s = session();
    s.category = fresh.category;
    s.options = fresh.options;
    s.active = false;
    s.routeOverride = AudioRouteOverride::None;
    s.route = kDefaultAudioRoute;
    s.failingActivations = 0;
    s.activationAttempts = 0;
    s.routeListeners.clear();
    s.interruptionListeners.clear();
    s.startedSounds.clear();
}

}  // namespace detail

// --- audio session ---------------------------------------------------------

AudioSession& AudioSession::shared()
{
    static AudioSession instance;
    return instance;
}

// Succeeds for any category, so the error string is left untouched.
bool AudioSession::setCategory(AudioCategory category, unsigned options, std::string*)
{
    std::lock_guard lk(session().m);
    session().category = category;
    session().options = options;
    return true;
}

AudioCategory AudioSession::category() const
{
    std::lock_guard lk(session().m);
    return session().category;
}

unsigned AudioSession::categoryOptions() const
{
    std::lock_guard lk(session().m);
    return session().options;
}

bool AudioSession::setActive(bool active, std::string* error)
{
    std::lock_guard lk(session().m);
    // Only activations are counted and can fail; deactivating always works. After
    // failActivations(2), two calls with true return false and leave the active flag as it was,
    // and the third succeeds, with activationAttempts() up by 3.
    if (active) {
        ++session().activationAttempts;
        if (session().failingActivations > 0) {
            --session().failingActivations;
            if (error) *error = "the audio session cannot be activated now";
            return false;
        }
    }
    session().active = active;
    return true;
}

bool AudioSession::isActive() const
{
    std::lock_guard lk(session().m);
    return session().active;
}

bool AudioSession::overrideOutputAudioPort(AudioRouteOverride routeOverride, std::string*)
{
    std::lock_guard lk(session().m);
    session().routeOverride = routeOverride;
    return true;
}

AudioRouteOverride AudioSession::outputOverride() const
{
    std::lock_guard lk(session().m);
    return session().routeOverride;
}

std::string AudioSession::currentRouteName() const
{
    std::lock_guard lk(session().m);
    return session().route;
}

AudioSession::ListenerId AudioSession::addRouteChangeListener(RouteChangeListener listener)
{
    std::lock_guard lk(session().m);
    uint64_t id = session().nextListener++;
    session().routeListeners.emplace(id, std::move(listener));
    return id;
}

AudioSession::ListenerId AudioSession::addInterruptionListener(InterruptionListener listener)
{
    std::lock_guard lk(session().m);
    uint64_t id = session().nextListener++;
    session().interruptionListeners.emplace(id, std::move(listener));
    return id;
}

void AudioSession::removeListener(ListenerId id)
{
    std::lock_guard lk(session().m);
    session().routeListeners.erase(id);
    session().interruptionListeners.erase(id);
}

void AudioSession::changeRoute(const std::string& routeName, AudioRouteChangeReason reason)
{
    {
        std::lock_guard lk(session().m);
        session().route = routeName;
    }
    // Queued after the new name is stored, so listeners that ask for currentRouteName() get it.
    // With two changes before the loop turns, they hear both reasons but read the second name each
    // time.
    notifyOnMain(&SessionState::routeListeners, reason);
}

// The end of an interruption does not make the session active again; that takes a setActive(true).
void AudioSession::interrupt(AudioInterruption state)
{
    if (state == AudioInterruption::Began) {
        std::lock_guard lk(session().m);
        session().active = false;
    }
    notifyOnMain(&SessionState::interruptionListeners, state);
}

void AudioSession::failActivations(int count)
{
    std::lock_guard lk(session().m);
    // Replaces what is left of an earlier count rather than adding to it; 0 lets activations
    // succeed again.
    session().failingActivations = count;
}

int AudioSession::activationAttempts() const
{
    std::lock_guard lk(session().m);
    return session().activationAttempts;
}

// --- audio player ----------------------------------------------------------

AudioPlayer::AudioPlayer(std::string path, double duration) : m_path(std::move(path)), m_duration(duration) {}

// The finish request is registered under this address, so it is withdrawn before the address can
// belong to another object.
AudioPlayer::~AudioPlayer() { cancelPreviousPerformRequests(this); }

std::shared_ptr<AudioPlayer> AudioPlayer::withContentsOfFile(const std::string& path, std::string* error)
{
    // Zeroed because libsndfile expects the format field to be 0 when a file is opened for
    // reading.
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    if (!f) {
        // With no file handle to ask, the null argument makes libsndfile report why the last open
        // failed.
        if (error) *error = "cannot play " + path + ": " + sf_strerror(nullptr);
        return nullptr;
    }
    sf_close(f);
    if (info.samplerate <= 0) {
        if (error) *error = "cannot play " + path + ": no sample rate";
        return nullptr;
    }
    // A frame holds one sample for each channel, so the channel count plays no part: 66150 frames
    // at 44100 Hz last 1.5 seconds. The check above keeps the divisor positive.
    double duration = static_cast<double>(info.frames) / info.samplerate;
    // The constructor is private, which rules out make_shared. Shared ownership is needed because
    // play() relies on weak_from_this().
    return std::shared_ptr<AudioPlayer>(new AudioPlayer(path, duration));
}

bool AudioPlayer::play()
{
    if (m_playing) return true;
    // A sound that was left at or past its end starts over from the beginning.
    if (m_position >= m_duration) m_position = 0;
    m_playing = true;
    m_startedAt = now().since1970;
    ++m_generation;
    {
        std::lock_guard lk(session().m);
        // Logged at each real start, so resuming after a pause or seeking while playing adds the
        // path again.
        session().startedSounds.push_back(m_path);
    }
    std::weak_ptr<AudioPlayer> weak = weak_from_this();
    uint64_t generation = m_generation;
    // Waits only for what is left: a 3 second sound paused at 1.2 finishes 1.8 seconds after it
    // resumes. The weak pointer keeps the pending request from holding the player alive.
    performAfterDelay(this, kFinishSelector, Value(static_cast<int64_t>(generation)), m_duration - m_position,
                      [weak, generation] {
                          if (auto self = weak.lock()) self->finished(generation);
                      });
    return true;
}

void AudioPlayer::pause()
{
    if (!m_playing) return;
    // Must be read before m_playing is cleared, since currentTime() then returns the old
    // m_position and the time played since the start would be lost.
    m_position = currentTime();
    m_playing = false;
    cancelPreviousPerformRequests(this);
}

void AudioPlayer::stop() { pause(); }

double AudioPlayer::currentTime() const
{
    if (!m_playing) return m_position;
    // With 1.2 seconds played before a start at clock 100.0, a reading at 100.5 gives 1.7. The
    // result is capped at the duration because the finish call may run a little late.
    double t = m_position + (now().since1970 - m_startedAt);
    return t < m_duration ? t : m_duration;
}

void AudioPlayer::setCurrentTime(double seconds)
{
    bool wasPlaying = m_playing;
    // Drops the finish request timed for the old position; play() below schedules a new one.
    // Seeking a playing 3 second sound to 5 makes play() start it from 0.
    pause();
    m_position = seconds < 0 ? 0 : seconds;
    if (wasPlaying) play();
}

void AudioPlayer::finished(uint64_t generation)
{
    if (!m_playing || generation != m_generation) return;
    // The player is back at rest at position 0 before the delegate is told, so the delegate can
    // call play() from the callback to loop the sound.
    m_playing = false;
    m_position = 0;
    if (auto d = m_delegate.lock()) d->audioPlayerDidFinishPlaying(*this, true);
}

std::vector<std::string> AudioPlayer::startedSounds()
{
    std::lock_guard lk(session().m);
    return session().startedSounds;
}

}  // namespace talvo::platform::foundation
