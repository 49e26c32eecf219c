/*
 * Keeps one process-wide record of the audio session and plays the platform's part for tests. The
 * AudioSession object holds no fields of its own: its methods reach a SessionState through state()
 * and hold its mutex while they touch it. Setters store what was asked and report success, except
 * setActive, which failActivations can make fail. changeRoute and interrupt update the record
 * first, then call copies of the listeners on the caller's thread once the lock is released.
 */
#include <mutex>
#include <vector>

#include "platform/audio/Audio.h"

namespace talvo::platform::audio {

namespace {

constexpr char kDefaultRoute[] = "Speaker";

struct SessionState {
    mutable std::mutex m;
    AudioSession::InterruptionListener interruption;
    std::vector<AudioSession::RouteChangeListener> routeListeners;
    SessionCategory category = SessionCategory::None;
    RouteOverride routeOverride = RouteOverride::None;
    std::string route = kDefaultRoute;
    bool active = false;
    int failing = 0;
    int attempts = 0;
};

SessionState& state()
{
    // Allocated once and never deleted, so no static destructor can take it from threads still
    // running at exit.
    static SessionState* s = new SessionState;  // lives as long as the process
    return *s;
}

}  // namespace

AudioSession& AudioSession::shared()
{
    static AudioSession session;
    return session;
}

int AudioSession::initialize(InterruptionListener listener)
{
    std::lock_guard lk(state().m);
    // Replaces the earlier listener, whereas addRouteChangeListener appends.
    state().interruption = std::move(listener);
    return 0;
}

int AudioSession::setCategory(SessionCategory category)
{
    std::lock_guard lk(state().m);
    state().category = category;
    return 0;
}

SessionCategory AudioSession::category() const
{
    std::lock_guard lk(state().m);
    return state().category;
}

int AudioSession::setOverride(RouteOverride routeOverride)
{
    std::lock_guard lk(state().m);
    state().routeOverride = routeOverride;
    return 0;
}

RouteOverride AudioSession::routeOverride() const
{
    std::lock_guard lk(state().m);
    return state().routeOverride;
}

std::string AudioSession::routeName() const
{
    std::lock_guard lk(state().m);
    return state().route;
}

int AudioSession::addRouteChangeListener(RouteChangeListener listener)
{
    std::lock_guard lk(state().m);
    state().routeListeners.push_back(std::move(listener));
    return 0;
}

// The status of a failed activation, as the platform would give it.
constexpr int kSessionActivationFailed = 0x21696e74;  // '!int'

// Only activations count as attempts and can fail; a failed one leaves the active flag as it was.
// After failActivations(2), three setActive(true) calls give two failures and a success, with
// activationAttempts() up by 3.
int AudioSession::setActive(bool active)
{
    std::lock_guard lk(state().m);
    if (active) {
        ++state().attempts;
        if (state().failing > 0) {
            --state().failing;
            return kSessionActivationFailed;
        }
    }
    state().active = active;
    return 0;
}

bool AudioSession::active() const
{
    std::lock_guard lk(state().m);
    return state().active;
}

int AudioSession::activationAttempts() const
{
    std::lock_guard lk(state().m);
    return state().attempts;
}

void AudioSession::changeRoute(const std::string& name, int reason)
{
    // Copied because the mutex is not recursive: a listener calling back into the session under
    // the lock would deadlock.
    std::vector<RouteChangeListener> listeners;
    {
        std::lock_guard lk(state().m);
        state().route = name;
        listeners = state().routeListeners;
    }
    for (auto& l : listeners) l(reason);
}

void AudioSession::interrupt(unsigned interruption)
{
    InterruptionListener listener;
    {
        std::lock_guard lk(state().m);
        // The end of an interruption does not restore the flag; it stays false until
        // setActive(true) succeeds.
        if (interruption == kBeginInterruption) state().active = false;
        listener = state().interruption;
    }
    // Empty until initialize is called, and calling an empty std::function throws.
    if (listener) listener(interruption);
}

void AudioSession::failActivations(int count)
{
    std::lock_guard lk(state().m);
    // Sets the number of failures still to come rather than adding to it; 0 ends them.
    state().failing = count;
}

}  // namespace talvo::platform::audio
