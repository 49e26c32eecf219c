#include "platform/foundation/Platform.h"

#include <unistd.h>

#include <climits>
#include <vector>

#include "platform/foundation/FileManager.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/PlatformInternal.h"

namespace talvo::platform::foundation {

namespace {

struct State {
    PlatformConfig config;
    bool running = false;
    std::string previousDirectory;
};

State& state()
{
    static State* s = new State;
    return *s;
}

std::vector<std::function<void()>>& resetHooks()
{
    static auto* v = new std::vector<std::function<void()>>;
    return *v;
}

std::vector<std::function<void()>>& stopHooks()
{
    static auto* v = new std::vector<std::function<void()>>;
    return *v;
}

void resetParts()
{
    NotificationCenter::defaultCenter().reset();
    detail::resetApplication();
    detail::resetBundles();
    detail::resetServices();
    detail::resetAudio();
    for (const auto& hook : resetHooks()) hook();
}

}  // namespace

void Platform::start(const PlatformConfig& config)
{
    State& s = state();
    if (s.running) shutdown();
    s.config = config;
    auto& fm = FileManager::defaultManager();
    if (!config.home.empty()) {
        fm.createDirectory(config.home, true);
        for (auto dir : {SearchPathDirectory::Documents, SearchPathDirectory::Library})
            fm.createDirectory(searchPathForDirectories(dir, true).front(), true);
        char cwd[PATH_MAX];
        s.previousDirectory = ::getcwd(cwd, sizeof cwd) ? cwd : "";
        if (::chdir(config.home.c_str()) != 0) detail::warn("cannot enter the home folder " + config.home);
    }
    Device::setProfile(config.device);
    detail::startLoop(config.start);
    resetParts();
    s.running = true;
}

void Platform::shutdown()
{
    State& s = state();
    if (!s.running) return;
    for (const auto& hook : stopHooks()) hook();
    detail::stopLoop();
    resetParts();
    if (!s.previousDirectory.empty() && ::chdir(s.previousDirectory.c_str()) != 0)
        detail::warn("cannot return to " + s.previousDirectory);
    s.previousDirectory.clear();
    s.running = false;
}

void Platform::addResetHook(std::function<void()> hook) { resetHooks().push_back(std::move(hook)); }

void Platform::addStopHook(std::function<void()> hook) { stopHooks().push_back(std::move(hook)); }

bool Platform::isRunning() { return state().running; }

const PlatformConfig& Platform::config() { return state().config; }

}  // namespace talvo::platform::foundation
