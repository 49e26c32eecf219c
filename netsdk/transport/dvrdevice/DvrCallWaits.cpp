// The list of waits of calls in progress, woken by a logout or a shut-down.
#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>
#include <vector>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/transport/platform/SdkBase.h"

// The device, the waker and its argument stay as the constructor set them. The flag is atomic
// because woken() reads it without the list's mutex while a waker may be setting it.
struct DvrCallWait::Entry {
    afk_device_s* device;
    Waker wake;
    void* arg;
    std::atomic<bool> woken{false};
};

namespace {

// The mutex guards all three members. wokenDevices is a set, so marking a device twice leaves one
// mark, which a single EndDvrCallWake removes.
struct Waits {
    std::mutex mutex;
    std::vector<DvrCallWait::Entry*> listed;
    std::set<afk_device_s*> wokenDevices;  // logouts in progress
    bool allWoken = false;                 // a shut-down in progress
};

Waits& waits()
{
    static Waits* w = new Waits;  // outlives every call, also at exit
    return *w;
}

// Runs with the list's mutex held, so a waker must not call back into this list: the mutex is not
// recursive. The flag is set before the waker runs, so a thread it resumes already sees woken() as
// true.
void wakeEntry(DvrCallWait::Entry* e)
{
    e->woken = true;
    if (e->wake != nullptr) e->wake(e->arg);
}

void signalEvent(void* event) { SetEventEx(*static_cast<COSEvent*>(event)); }

}  // namespace

DvrCallWait::DvrCallWait(afk_device_s* device, Waker wake, void* arg) : m_entry(new Entry{device, wake, arg})
{
    Waits& w = waits();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.listed.push_back(m_entry);
    // A wait that begins during a logout or shut-down missed the walk over the list. Without this
    // check it would sleep for its whole time-out.
    if (w.allWoken || w.wokenDevices.count(device) != 0) wakeEntry(m_entry);
}

DvrCallWait::DvrCallWait(afk_device_s* device, COSEvent& event) : DvrCallWait(device, signalEvent, &event) {}

DvrCallWait::~DvrCallWait()
{
    Waits& w = waits();
    {
        // After this no waker of this entry runs.
        std::lock_guard<std::mutex> lock(w.mutex);
        w.listed.erase(std::remove(w.listed.begin(), w.listed.end(), m_entry), w.listed.end());
    }
    delete m_entry;
}

bool DvrCallWait::woken() const { return m_entry->woken.load(); }

void WakeDvrCallWaits(afk_device_s* device)
{
    Waits& w = waits();
    std::lock_guard<std::mutex> lock(w.mutex);
    // The mark outlasts the walk below and also catches waits that are listed later, until
    // EndDvrCallWake.
    w.wokenDevices.insert(device);
    for (DvrCallWait::Entry* e : w.listed) {
        if (e->device == device) wakeEntry(e);
    }
}

void EndDvrCallWake(afk_device_s* device)
{
    Waits& w = waits();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.wokenDevices.erase(device);
}

bool DvrCallWaitsWoken(afk_device_s* device)
{
    Waits& w = waits();
    std::lock_guard<std::mutex> lock(w.mutex);
    return w.allWoken || w.wokenDevices.count(device) != 0;
}

void WakeAllDvrCallWaits()
{
    Waits& w = waits();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.allWoken = true;
    for (DvrCallWait::Entry* e : w.listed) wakeEntry(e);
}

void EndAllDvrCallWake()
{
    Waits& w = waits();
    std::lock_guard<std::mutex> lock(w.mutex);
    w.allWoken = false;
}

int WaitForDeviceAnswer(afk_device_s* device, COSEvent& event, unsigned timeoutMs)
{
    DvrCallWait listed(device, event);
    const int w = WaitForSingleObjectEx(event, timeoutMs);
    // The answer and a waker signal the same event, so a result of 0 alone does not prove an
    // answer. If both happened, the call still fails with -1.
    return w == 0 && !listed.woken() ? 0 : -1;
}
