// Start and stop of the platform layer. The thread that starts it becomes
// the main thread; the home folder becomes the sandbox (with "Documents"
// and "Library" made in it) and the process's working directory; the bundle
// folder is the app's read-only package; the clock starts at `start`.
#pragma once

#include <functional>
#include <string>

#include "platform/foundation/Device.h"
#include "platform/foundation/Value.h"

namespace talvo::platform::foundation {

struct PlatformConfig {
    // 2016-05-02 09:30:00 UTC: a fixed start, so runs repeat exactly.
    static constexpr double kDefaultStart = 1462181400.0;

    std::string home;
    std::string bundle;
    Date start{kDefaultStart};
    DeviceProfile device;
};

class Platform {
public:
    // Starts the layer; every part is back at its start state (observers,
    // application state, services and their driver settings).
    static void start(const PlatformConfig& config);
    // Lets counted workers finish, drops queued work, resets the parts and
    // returns to the previous working directory.
    static void shutdown();
    static bool isRunning();
    static const PlatformConfig& config();

    // Work run at every start and shutdown, after the layer's own parts are
    // back at their start state: the later libraries of the layer (views,
    // media) reset their state here. Hooks stay for the life of the process.
    static void addResetHook(std::function<void()> hook);
    // Work run at the start of every shutdown, before the main loop stops and
    // the layer's parts go: other threads' work that uses them (views, the
    // application's state) ends here. Hooks stay for the life of the process.
    static void addStopHook(std::function<void()> hook);
};

// Starts the platform for a scope (tests, tools).
class ScopedPlatform {
public:
    explicit ScopedPlatform(const PlatformConfig& config) { Platform::start(config); }
    ~ScopedPlatform() { Platform::shutdown(); }
    ScopedPlatform(const ScopedPlatform&) = delete;
    ScopedPlatform& operator=(const ScopedPlatform&) = delete;
};

}  // namespace talvo::platform::foundation
