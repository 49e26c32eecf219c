/*
 * Holds one device profile for the whole process and answers questions from it. The setters and
 * profile() take the mutex that sits beside the profile; the single-fact getters and answers()
 * work on a copy that profile() returns, so they hold no lock while they compute.
 */
#include "platform/foundation/Device.h"

#include <cstdlib>
#include <mutex>

namespace talvo::platform::foundation {

namespace {

struct State {
    std::mutex m;
    DeviceProfile profile;
};

State& state()
{
    // Allocated once and never deleted, so the mutex and the profile stay usable while static
    // objects are destroyed at exit.
    static State* s = new State;
    return *s;
}

}  // namespace

DeviceProfile Device::profile()
{
    std::lock_guard lk(state().m);
    return state().profile;
}

void Device::setProfile(const DeviceProfile& profile)
{
    std::lock_guard lk(state().m);
    state().profile = profile;
}

std::string Device::systemVersion() { return profile().systemVersion; }

double Device::systemVersionNumber() { return std::strtod(systemVersion().c_str(), nullptr); }

Idiom Device::userInterfaceIdiom() { return profile().idiom; }

Size Device::screenBounds() { return profile().screen; }

double Device::screenScale() { return profile().scale; }

double Device::nativeScale() { return profile().nativeScale; }

std::vector<std::string> Device::preferredLanguages() { return profile().preferredLanguages; }

bool Device::answers(Capability capability)
{
    // Only the leading digits count: "9.3" gives 9 and passes both version tests, "7.1.2" gives 7
    // and passes only the lower one, and text without a number gives 0.
    int major = std::atoi(systemVersion().c_str());
    switch (capability) {
    case Capability::ScreenScale:
    case Capability::UserInterfaceIdiom: return true;
    case Capability::BarTintColor: return major >= 7;
    case Capability::NativeScale:
    case Capability::AlertController:
    case Capability::RemoteNotificationRegistration: return major >= 8;
    }
    return false;
}

void Device::setSystemVersion(const std::string& version)
{
    std::lock_guard lk(state().m);
    state().profile.systemVersion = version;
}

void Device::setIdiom(Idiom idiom)
{
    std::lock_guard lk(state().m);
    state().profile.idiom = idiom;
}

void Device::setScreen(Size points, double scale, double nativeScale)
{
    // One lock covers the three writes, so a copy from profile() never mixes a new size with an
    // old scale.
    std::lock_guard lk(state().m);
    state().profile.screen = points;
    state().profile.scale = scale;
    state().profile.nativeScale = nativeScale;
}

void Device::setPreferredLanguages(std::vector<std::string> languages)
{
    std::lock_guard lk(state().m);
    state().profile.preferredLanguages = std::move(languages);
}

}  // namespace talvo::platform::foundation
