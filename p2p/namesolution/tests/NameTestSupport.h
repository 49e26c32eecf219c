// Shared pieces of the name-solution tests: quick SDK waits, a demo device
// with an account, and a scripted proxy client standing in for the P2P
// library (its "mapping" leads to a port given by the test).
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "components/login/LoginManager.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/namesolution/P2PSolution.h"
#include "p2p/namesolution/PreLogin.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"

namespace nametest {

using namespace std::chrono_literals;

constexpr const char* kUser = "operator";
constexpr const char* kPassword = "Dev<&>pass-9";

using talvo::test::waitFor;

inline talvo::demo::DeviceOptions account()
{
    talvo::demo::DeviceOptions o;
    o.authenticate = true;
    o.user = kUser;
    o.password = kPassword;
    return o;
}

inline void quickSdkParams()
{
    NET_PARAM p{};
    p.nLoginWaitMs = 2000;
    p.nConnectTimeoutMs = 1000;
    p.nConnectTries = 1;
    CLIENT_SetNetworkParam(&p);
}

// The start of every test that resolves devices: the process's login
// manager with short SDK waits, the pre-login service stopped and its list
// empty.
inline void freshNameSolution()
{
    CLoginManager::instance();
    quickSdkParams();
    stopLoginService();
    setPreLoginDeviceList({});
}

// The scripted proxy client: one "client" per P2P server address; addPort
// hands out the local port the test set (a demo device's), and the channel
// reports the state the test scripts.
struct FakeProxy {
    struct Call {
        std::string what;
        std::string server;
        int value;
    };
    std::mutex mutex;
    std::vector<Call> calls;
    std::vector<std::string> clients;  // addresses given to init
    int localPort = 0;
    int channelState = Talvo::Mobile::PROXY_CHANNEL_CONNECTED;
    int clientState = Talvo::Mobile::PROXY_STATE_ONLINE;
    int deviceState = Talvo::Mobile::PROXY_STATE_ONLINE;

    static FakeProxy*& current()
    {
        static FakeProxy* p = nullptr;
        return p;
    }
    static std::string serverOf(Talvo::Mobile::ProxyClientHandle c)
    {
        FakeProxy& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        const std::size_t i = reinterpret_cast<std::size_t>(c) - 1;
        return i < f.clients.size() ? f.clients[i] : std::string("?");
    }
    void record(const std::string& what, Talvo::Mobile::ProxyClientHandle c, int value)
    {
        const std::string server = serverOf(c);
        std::lock_guard<std::mutex> lock(mutex);
        calls.push_back({what, server, value});
    }
    std::vector<Call> callList()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    int count(const std::string& what)
    {
        int n = 0;
        for (const Call& c : callList()) n += c.what == what;
        return n;
    }

    static Talvo::Mobile::ProxyClientHandle init(const char* server, int, const char*)
    {
        FakeProxy& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        f.clients.push_back(server);
        return reinterpret_cast<Talvo::Mobile::ProxyClientHandle>(f.clients.size());
    }
    static int addPort(Talvo::Mobile::ProxyClientHandle c, const char*, int devicePort, int* local)
    {
        FakeProxy& f = *current();
        f.record("addPort", c, devicePort);
        std::lock_guard<std::mutex> lock(f.mutex);
        *local = f.localPort;
        return 0;
    }
    static int delPort(Talvo::Mobile::ProxyClientHandle c, int local)
    {
        current()->record("delPort", c, local);
        return 0;
    }
    static int channel(Talvo::Mobile::ProxyClientHandle c, int, int* state)
    {
        FakeProxy& f = *current();
        f.record("channelState", c, 0);
        std::lock_guard<std::mutex> lock(f.mutex);
        *state = f.channelState;
        return 0;
    }
    static int client(Talvo::Mobile::ProxyClientHandle, int* state)
    {
        FakeProxy& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        *state = f.clientState;
        return 0;
    }
    static int device(Talvo::Mobile::ProxyClientHandle, const char*, int* state)
    {
        FakeProxy& f = *current();
        std::lock_guard<std::mutex> lock(f.mutex);
        *state = f.deviceState;
        return 0;
    }
    static Talvo::Mobile::ProxyClientApi table()
    {
        return Talvo::Mobile::ProxyClientApi{init, addPort, delPort, channel, client, device};
    }
};

// Installs a FakeProxy for the test's life.
class ScopedFakeProxy {
public:
    ScopedFakeProxy()
    {
        FakeProxy::current() = &proxy;
        m_previous = Talvo::Mobile::setProxyClientApi(FakeProxy::table());
    }
    ~ScopedFakeProxy()
    {
        Talvo::Mobile::setProxyClientApi(m_previous);
        FakeProxy::current() = nullptr;
    }
    FakeProxy proxy;

private:
    Talvo::Mobile::ProxyClientApi m_previous;
};

}  // namespace nametest
