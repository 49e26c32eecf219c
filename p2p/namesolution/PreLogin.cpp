#include "p2p/namesolution/PreLogin.h"

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "p2p/namesolution/DeviceHandle.h"
#include "p2p/namesolution/DeviceLogins.h"
#include "p2p/namesolution/NameLog.h"
#include "p2p/namesolution/NameSolutionState.h"

using namespace Talvo;
using namespace Talvo::Mobile;
using Talvo::Mobile::NameSolution::LoginDeviceInfoEx;
using Talvo::Mobile::NameSolution::preLoginList;
using Talvo::Mobile::NameSolution::releaseHeld;

namespace {

constexpr int kDefaultCheckPeriodMs = 10000;

struct Service {
    std::mutex mutex;  // the stop flag and the timed wait
    std::condition_variable wake;
    std::atomic<bool> stop{false};  // set under mutex (for the wait), read anywhere
    std::thread thread;
    std::atomic<int> periodMs{kDefaultCheckPeriodMs};

    std::mutex threadMapMutex;
    std::map<std::string, std::thread::id> allLoginThreadMap;
    std::atomic<int> running{0};
};
Service& service()
{
    static Service s;
    return s;
}

void loginThread(LoginDeviceInfoEx entry);

// Starts a login thread for the entry unless one runs for its device. The
// caller holds the list mutex.
void startLoginThread(const LoginDeviceInfoEx& entry)
{
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.threadMapMutex);
    if (s.allLoginThreadMap.count(entry.info.strDeviceID) != 0) return;
    ++s.running;
    std::thread t(loginThread, LoginDeviceInfoEx{entry.info, false});
    s.allLoginThreadMap[entry.info.strDeviceID] = t.get_id();
    t.detach();
}

void loginThread(LoginDeviceInfoEx entry)
{
    Service& s = service();
    entry.info.useThread = true;
    PRELOGIN_LOG("================Start login device: %s\n", entry.info.strDeviceSeq.c_str());
    std::string server;
    LoginHandle h = GetDeviceHandle(entry.info, server);
    if (h.handle != 0) {
        PRELOGIN_LOG("================Login Device OK :%s\n\n", entry.info.strDeviceSeq.c_str());
    } else {
        PRELOGIN_LOG("================Login Device NG : %s\n", entry.info.strDeviceSeq.c_str());
    }
    {
        NameSolution::PreLoginList& list = preLoginList();
        Infra::CGuard guard(list.mutex);
        // An entry owns at most the one reference a successful attempt took:
        // a failed attempt took none, so flagging its entry (or giving a
        // reference back for it) would later give back a reference of
        // another user, whose login then went idle and was logged out under
        // it; a second reference kept for a flagged entry was never given
        // back.
        bool kept = false;
        if (h.handle != 0) {
            for (LoginDeviceInfoEx& e : list.entries) {
                if (e.info.strDeviceID != entry.info.strDeviceID) continue;
                // The reference stays with the entry, unless it has one.
                if (!e.held) {
                    e.held = true;
                    kept = true;
                }
                break;
            }
        }
        if (h.handle != 0 && !kept) Talvo::Mobile::deviceLogins().release(entry.info.strDeviceID.c_str());
        // Leaves the map only now, so that no pass starts a second thread
        // for the device before this one has settled its reference.
        std::lock_guard<std::mutex> lock(s.threadMapMutex);
        s.allLoginThreadMap.erase(entry.info.strDeviceID);
        --s.running;
    }
}

bool loginThreadRuns(const std::string& deviceId)
{
    Service& s = service();
    std::lock_guard<std::mutex> lock(s.threadMapMutex);
    return s.allLoginThreadMap.count(deviceId) != 0;
}

void preLoginServiceThread()
{
    Service& s = service();
    NameSolution::PreLoginList& list = preLoginList();
    std::unique_lock<std::mutex> lock(s.mutex);
    PRELOGIN_LOG("!!!!!!!!!!!!preLoginServiceThread start!!!!!!!!\n");
    {
        Infra::CGuard guard(list.mutex);
        for (const LoginDeviceInfoEx& e : list.entries) startLoginThread(e);
    }
    IDeviceLogins* logins = &Talvo::Mobile::deviceLogins();
    while (!s.stop) {
        {
            Infra::CGuard guard(list.mutex);
            for (const LoginDeviceInfoEx& e : list.entries)
                PRELOGIN_LOG("RefCount:%s = %d\n", e.info.strDeviceSeq.c_str(),
                             logins->getRefCount(e.info.strDeviceID.c_str()));
        }
        // A monotonic wait: clock changes neither shorten nor stretch it.
        s.wake.wait_for(lock, std::chrono::milliseconds(s.periodMs.load()), [&s] { return s.stop.load(); });
        if (s.stop) break;
        PRELOGIN_LOG("＝＝＝＝＝＝＝＝＝Checking＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝\n");
        lock.unlock();  // a stop may come while the pass runs
        {
            Infra::CGuard guard(list.mutex);
            for (LoginDeviceInfoEx& e : list.entries) {
                if (s.stop) break;
                // A device whose login thread still runs is left to it (asking
                // the login component would wait for that login here).
                if (loginThreadRuns(e.info.strDeviceID)) continue;
                LoginHandle h = logins->getLoginHandle(e.info.strDeviceID.c_str());
                if (h.handle != 0) {
                    logins->release(e.info.strDeviceID.c_str());
                    continue;
                }
                // The login was dropped (disconnect, logout): a reference the
                // entry held went with it, and a stop must not give back one
                // of the device's next login in its place.
                e.held = false;
                startLoginThread(e);
            }
        }
        lock.lock();
    }
    PRELOGIN_LOG("＝＝＝＝＝＝＝＝＝Check thread exit OK＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝\n");
}

}  // namespace

void setPreLoginDeviceList(std::list<TagLoginDeviceInfo> devices)
{
    NameSolution::PreLoginList& list = preLoginList();
    Infra::CGuard guard(list.mutex);
    // The references the old entries hold are not given back.
    list.entries.clear();
    for (TagLoginDeviceInfo& d : devices) list.entries.push_back(LoginDeviceInfoEx{std::move(d), false});
}

void deleteDevice(std::string deviceId)
{
    NameSolution::PreLoginList& list = preLoginList();
    Infra::CGuard guard(list.mutex);
    for (auto it = list.entries.begin(); it != list.entries.end(); ++it) {
        if (it->info.strDeviceID != deviceId) continue;
        // A reference the entry holds is not given back.
        list.entries.erase(it);
        return;
    }
}

void updateDevice(TagLoginDeviceInfo record)
{
    NameSolution::PreLoginList& list = preLoginList();
    Infra::CGuard guard(list.mutex);
    for (LoginDeviceInfoEx& e : list.entries) {
        if (e.info.strDeviceID != record.strDeviceID) continue;
        e.info = std::move(record);
        return;
    }
}

int startLoginService(int maxCount)
{
    Service& s = service();
    {
        NameSolution::PreLoginList& list = preLoginList();
        Infra::CGuard guard(list.mutex);
        list.maxCount = maxCount;
    }
    // A second start while the service runs is refused: the first service
    // thread could no longer be stopped and went on logging devices in
    // after every stop.
    if (s.thread.joinable()) return -1;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stop = false;
    }
    try {
        s.thread = std::thread(preLoginServiceThread);
    } catch (...) {
        return -1;
    }
    return 0;
}

int stopLoginService()
{
    Service& s = service();
    PRELOGIN_LOG("＝＝＝＝＝＝＝＝＝stopLoginService＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝＝\n");
    {
        NameSolution::PreLoginList& list = preLoginList();
        Infra::CGuard guard(list.mutex);
        // Login threads still running go on; they are not waited for.
        for (LoginDeviceInfoEx& e : list.entries) releaseHeld(e);
    }
    if (!s.thread.joinable()) return 0;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stop = true;
        s.wake.notify_all();
    }
    s.thread.join();
    return 0;
}

namespace Talvo::Mobile::PreLogin {

std::list<std::pair<std::string, bool>> listedDevices()
{
    NameSolution::PreLoginList& list = preLoginList();
    Infra::CGuard guard(list.mutex);
    std::list<std::pair<std::string, bool>> out;
    for (const LoginDeviceInfoEx& e : list.entries) out.emplace_back(e.info.strDeviceID, e.held);
    return out;
}

int runningLoginThreads() { return service().running.load(); }

void setCheckPeriodMs(int ms) { service().periodMs.store(ms); }

}  // namespace Talvo::Mobile::PreLogin
