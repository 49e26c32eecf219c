#include "platform/foundation/Platform.h"

#include <unistd.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <climits>
#include <mutex>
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

// The process keeps the memory it frees for its next allocations, as a
// phone's allocator does, instead of handing large blocks back to the system
// and faulting fresh pages in for the next ones. A player opened after
// another one closed reuses its pictures' and decoder's memory: on a virtual
// machine a fresh page costs about ten microseconds, and a 1080p decoder's
// first picture touched 6 MB of fresh pages (1,500 faults, about 20 ms)
// when each new thread's allocations came from an arena of its own and
// blocks past 128 KB were mapped and unmapped one by one.
void keepFreedMemory()
{
#if defined(__GLIBC__)
    static std::once_flag once;
    std::call_once(once, [] {
        // Threads share few arenas, so a block freed by one thread's work is
        // there for the next thread's. (Two made the 16-window launch slower
        // under load; four did not.)
        constexpr int kArenas = 4;
        // Blocks up to a 4K picture come from the heap, not from their own mapping.
        constexpr int kMappedFrom = 16 << 20;
        // Free memory at the heap's top is kept up to this much.
        constexpr int kKeptFree = 64 << 20;
        mallopt(M_ARENA_MAX, kArenas);
        mallopt(M_MMAP_THRESHOLD, kMappedFrom);
        mallopt(M_TRIM_THRESHOLD, kKeptFree);
    });
#endif
}

}  // namespace

void Platform::start(const PlatformConfig& config)
{
    State& s = state();
    if (s.running) shutdown();
    keepFreedMemory();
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
