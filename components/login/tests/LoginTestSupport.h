// A scripted stand-in for the SDK's login functions (a LoginSdk table), a
// settable clock and a recording listener, shared by the login tests.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "components/login/LoginManager.h"
#include "tools/testsupport/TestSupport.h"

namespace logintest {

using namespace std::chrono_literals;

using talvo::test::waitFor;

// The SDK stand-in: hands out increasing handles, keeps the set of handles
// logged in, and lets a test make logins fail, block or record their order.
struct FakeSdk {
    std::mutex mutex;
    std::condition_variable changed;
    std::set<LLONG> live;
    std::vector<std::string> events;  // "login <ip> <type>", "logout <handle>"
    LLONG next = 1000;
    int logins = 0;
    int logouts = 0;
    int badLogouts = 0;  // logouts of a handle that was not logged in
    // Decides each login (true succeeds); null: every login succeeds.
    std::function<bool(const std::string& ip)> decide;
    // Blocks logins to this address until released.
    std::string holdIp;
    bool holding = false;
    uint32_t failCode = NET_LOGIN_ERROR_PASSWORD;

    static FakeSdk*& current()
    {
        static FakeSdk* s = nullptr;
        return s;
    }
    static thread_local uint32_t lastError;

    static BOOL init(fDisConnect, LLONG) { return 1; }
    static BOOL optimize(int32_t, void*) { return 1; }
    static LLONG login(const char* ip, int32_t, const char*, const char*, int32_t type, void*, NET_DEVICEINFO_Ex* info,
                       int32_t* error)
    {
        FakeSdk& f = *current();
        std::unique_lock<std::mutex> lock(f.mutex);
        f.changed.wait(lock, [&] { return !(f.holding && f.holdIp == ip); });
        ++f.logins;
        f.events.push_back(std::string("login ") + ip + " " + std::to_string(type));
        bool ok = f.decide ? f.decide(ip) : true;
        if (!ok) {
            lastError = f.failCode;
            *error = 1;
            return 0;
        }
        LLONG h = f.next++;
        f.live.insert(h);
        std::memset(info, 0, sizeof *info);
        std::snprintf(info->szSerial, sizeof info->szSerial, "SN-%lld", static_cast<long long>(h));
        info->nAlarmIn = 2;
        info->nAlarmOut = 3;
        info->nDisks = 1;
        info->nDevType = 65;
        info->nChannels = 8;
        lastError = 0;
        return h;
    }
    static BOOL logout(LLONG h)
    {
        FakeSdk& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        ++f.logouts;
        f.events.push_back("logout " + std::to_string(h));
        if (f.live.erase(h) == 0) {
            // A handler logged out before its login ran logs out handle 0.
            if (h != 0) ++f.badLogouts;
            return 0;
        }
        return 1;
    }
    static uint32_t getLastError() { return lastError; }

    void hold(const std::string& ip)
    {
        std::lock_guard<std::mutex> lock(mutex);
        holdIp = ip;
        holding = true;
    }
    void unhold()
    {
        std::lock_guard<std::mutex> lock(mutex);
        holding = false;
        changed.notify_all();
    }
    bool isLive(LLONG h)
    {
        std::lock_guard<std::mutex> lock(mutex);
        return live.count(h) != 0;
    }
    std::size_t liveCount()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return live.size();
    }
    std::vector<std::string> eventList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return events;
    }

    Talvo::Mobile::Login::LoginSdk table() const
    {
        return Talvo::Mobile::Login::LoginSdk{init, optimize, login, logout, getLastError};
    }
};
inline thread_local uint32_t FakeSdk::lastError = 0;

// A clock the test moves.
struct FakeClock {
    static std::atomic<uint64_t>& now()
    {
        static std::atomic<uint64_t> s{1'000'000};
        return s;
    }
    static uint64_t read() { return now().load(); }
};

// Records every listener call as a line; optionally refuses logins.
class RecordingListener : public ILoginListener {
public:
    explicit RecordingListener(std::string name = "L", FakeSdk* sdk = nullptr) : m_name(std::move(name)), m_sdk(sdk) {}

    void onDisConnect(const char* ip, int port, const char* deviceId) override
    {
        add("disconnect " + std::string(deviceId) + " " + ip + ":" + std::to_string(port));
    }
    bool onDeviceRealLogin(const LoginInfo*, const LoginHandle* handle, const char* deviceId) override
    {
        add("login " + std::string(deviceId) + " handle=" + (handle->handle != 0 ? "set" : "0"));
        if (refuseCode != 0) {
            const_cast<LoginHandle*>(handle)->errorCode = refuseCode;
            return false;
        }
        return true;
    }
    void onBeforeLogout(const char* deviceId) override
    {
        // Shows whether the SDK login was still there when the notice came.
        std::string live;
        if (m_sdk != nullptr) live = m_sdk->liveCount() == 0 ? " (already out)" : " (still in)";
        add("beforeLogout " + std::string(deviceId) + live);
    }

    std::vector<std::string> lines()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    int32_t refuseCode = 0;

private:
    void add(const std::string& line)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_lines.push_back(m_name + ": " + line);
    }
    std::string m_name;
    FakeSdk* m_sdk;
    std::mutex m_mutex;
    std::vector<std::string> m_lines;
};

inline LoginInfo request(const char* deviceId, const char* ip, int port, const char* user = "operator",
                         const char* password = "s3cret-pass", LoginType type = LOGIN_TYPE_BLOCK)
{
    return LoginInfo{deviceId, ip, port, user, password, type};
}

}  // namespace logintest
