/*
 * Keeps the process-wide settings and the shutdown flag, and works out when a resolution must
 * stop. Settings are copied in and out under one mutex, so a caller's copy stays as it was when
 * others change them. A ResolveBudget is over on shutdown, on cancellation or at its deadline,
 * checked in that order, and remainingMs starts from the same test.
 */
#include "p2p/namesolution/NameSettings.h"

#include <atomic>
#include <mutex>

#include "base/Infra3/Time.h"

namespace Talvo::Mobile {

namespace {
// Never destroyed: a player's task thread may still look a device up while
// the program exits.
std::mutex& settingsMutex()
{
    static std::mutex* m = new std::mutex;
    return *m;
}
NameSolutionSettings& settingsStore()
{
    static NameSolutionSettings* s = new NameSolutionSettings;
    return *s;
}
// Nothing here sets it back to false, so a shutdown lasts for the rest of the process.
std::atomic<bool> g_shutdown{false};
}  // namespace

NameSolutionSettings nameSolutionSettings()
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    return settingsStore();
}

void setNameSolutionSettings(const NameSolutionSettings& settings)
{
    std::lock_guard<std::mutex> lock(settingsMutex());
    settingsStore() = settings;
}

ResolveBudget ResolveBudget::fromNow(int64_t ms, std::function<bool()> cancelled)
{
    ResolveBudget b;
    b.deadlineMs = ms > 0 ? Infra::CTime::getCurrentMilliSecond() + static_cast<uint64_t>(ms) : 0;
    b.cancelled = std::move(cancelled);
    return b;
}

bool ResolveBudget::over() const
{
    if (g_shutdown.load(std::memory_order_acquire)) return true;
    if (cancelled && cancelled()) return true;
    return deadlineMs != 0 && Infra::CTime::getCurrentMilliSecond() >= deadlineMs;
}

int64_t ResolveBudget::remainingMs() const
{
    if (over()) return 0;
    // Stands for no deadline; adding to this value would overflow.
    if (deadlineMs == 0) return INT64_MAX;
    return static_cast<int64_t>(deadlineMs - Infra::CTime::getCurrentMilliSecond());
}

void shutdownNameSolution() { g_shutdown.store(true, std::memory_order_release); }
bool nameSolutionShutDown() { return g_shutdown.load(std::memory_order_acquire); }

}  // namespace Talvo::Mobile
