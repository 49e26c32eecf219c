// Name solution's cost to a usable login handle, against the demo device in
// this process:
//
//   DirectLogin: CLIENT_LoginEx2 and CLIENT_Logout straight on the SDK, the
//     figure the resolutions below are measured against.
//   AddressResolution: GetDeviceHandle of an address device that has no
//     login yet (name solution, login component, SDK login), then logout.
//   CachedHandle: GetDeviceHandle of a device that is logged in, then the
//     reference given back; the counter "deviceBytes" is the bytes the device
//     received meanwhile (must stay 0: no network traffic).
//   SerialDirect: GetDeviceHandle of a serial-number device with no login and
//     no mapping (web-service lookup at our name service, a new mapping
//     through the proxy client, our P2P server and device end on loopback,
//     the SDK login over the mapped port), then logout (which deletes the
//     port, so every round maps anew).
//   SerialRelay: the same with a device end that advertises an address the
//     phone cannot reach, so that the direct check fails and the channel
//     comes up through the P2P server's relay.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "base/Log/MobileLog.h"
#include "components/login/LoginManager.h"
#include "p2p/namesolution/P2PSolution.h"
#include "tools/name-service/NameService.h"
#include "tools/p2p-device/P2PDeviceAgent.h"
#include "tools/p2p-server/P2PServer.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/namesolution/DeviceHandle.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

talvo::demo::DemoDevice* g_device = nullptr;

TagLoginDeviceInfo addressDevice(const std::string& id)
{
    TagLoginDeviceInfo d;
    d.nLoginType = DEVICE_LOGIN_BY_ADDRESS;
    d.strDeviceID = id;
    d.strDomain = "127.0.0.1";
    d.strUser = "bench";
    d.strPassword = "bench";
    d.nPort = g_device->port();
    return d;
}

uint64_t deviceBytes()
{
    uint64_t n = 0;
    for (auto c : g_device->connections()) n += g_device->rawReceived(c).size();
    return n;
}

void DirectLogin(benchmark::State& state)
{
    for (auto _ : state) {
        int error = 0;
        LLONG h = CLIENT_LoginEx2("127.0.0.1", g_device->port(), "bench", "bench", EM_LOGIN_SPEC_CAP_MOBILE, nullptr,
                                  nullptr, &error);
        if (h == 0) state.SkipWithError("login failed");
        CLIENT_Logout(h);
    }
}
BENCHMARK(DirectLogin)->Unit(benchmark::kMillisecond)->UseRealTime();

void AddressResolution(benchmark::State& state)
{
    int n = 0;
    for (auto _ : state) {
        TagLoginDeviceInfo d = addressDevice("bench-address-" + std::to_string(++n));
        std::string server;
        LoginHandle h = GetDeviceHandle(d, server);
        if (h.handle == 0) state.SkipWithError("resolution failed");
        CLoginManager::instance()->logout(d.strDeviceID.c_str());
    }
}
BENCHMARK(AddressResolution)->Unit(benchmark::kMillisecond)->UseRealTime();

void CachedHandle(benchmark::State& state)
{
    TagLoginDeviceInfo d = addressDevice("bench-cached");
    std::string server;
    LoginHandle first = GetDeviceHandle(d, server);
    if (first.handle == 0) {
        state.SkipWithError("login failed");
        return;
    }
    // The SDK's own requests right after a login are not the cached path's.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const uint64_t before = deviceBytes();
    for (auto _ : state) {
        LoginHandle h = GetDeviceHandle(d, server);
        benchmark::DoNotOptimize(h.handle);
        CLoginManager::instance()->release(d.strDeviceID.c_str());
    }
    state.counters["deviceBytes"] = static_cast<double>(deviceBytes() - before);
    CLoginManager::instance()->logout(d.strDeviceID.c_str());
}
BENCHMARK(CachedHandle)->Unit(benchmark::kMicrosecond);

// Our P2P server at ip with the device end registered as serial, and the
// name service answering for it.
struct P2PPath {
    std::unique_ptr<talvo::p2pserver::P2PServer> server;
    std::unique_ptr<talvo::p2pdevice::DeviceAgent> agent;
    talvo::names::NameService names;
    std::string why;

    bool fail(const std::string& reason)
    {
        why = reason;
        return false;
    }

    bool start(const std::string& ip, const std::string& serial, const std::string& publicAddress)
    {
        talvo::p2pserver::Options o;
        o.bindIp = ip;
        o.port = 0;
        server = std::make_unique<talvo::p2pserver::P2PServer>(o);
        if (!server->start()) return fail("P2P server: " + server->error());
        talvo::p2pdevice::Options d;
        d.deviceId = serial;
        d.serverHost = ip;
        d.serverPort = server->port();
        d.password = talvo::p2pserver::kDefaultPassword;
        d.publicAddress = publicAddress;
        agent = std::make_unique<talvo::p2pdevice::DeviceAgent>(d);
        if (!agent->start()) return fail("device end did not start");
        for (int i = 0; i < 100 && !agent->registered(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (!agent->registered()) return fail("device end not registered");
        names.setSerial(serial, "port:" + std::to_string(g_device->port()) + ",");
        if (!names.start()) return fail("name service did not start");
        Talvo::Mobile::CP2PSolution::GetInstance()->addP2PInfo(ip, talvo::p2pserver::kDefaultPassword,
                                                               names.hostText(), server->port());
        return true;
    }
};

void serialRounds(benchmark::State& state, const std::string& ip, const std::string& publicAddress)
{
    const std::string serial = "SN-BENCH-" + ip.substr(ip.rfind('.') + 1);
    P2PPath path;
    if (!path.start(ip, serial, publicAddress)) {
        state.SkipWithError(("P2P path did not start: " + path.why).c_str());
        return;
    }
    int n = 0;
    for (auto _ : state) {
        TagLoginDeviceInfo d;
        d.nLoginType = DEVICE_LOGIN_BY_SERIAL;
        d.strDeviceID = "bench-serial-" + ip + "-" + std::to_string(++n);
        d.strDeviceSeq = serial;
        d.strUser = "bench";
        d.strPassword = "bench";
        d.vecP2PServers = {ip};
        std::string server;
        LoginHandle h = GetDeviceHandle(d, server);
        if (h.handle == 0) state.SkipWithError("resolution failed");
        state.PauseTiming();
        CLoginManager::instance()->logout(d.strDeviceID.c_str());
        state.ResumeTiming();
    }
    state.counters["channels"] = path.agent->counters().connected;
}

void SerialDirect(benchmark::State& state) { serialRounds(state, "127.0.0.91", ""); }
BENCHMARK(SerialDirect)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void SerialRelay(benchmark::State& state) { serialRounds(state, "127.0.0.92", "127.0.0.250:9"); }
BENCHMARK(SerialRelay)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace

int main(int argc, char** argv)
{
    talvo::demo::DemoDevice device;
    if (!device.start()) return 1;
    g_device = &device;
    CLoginManager::instance();
    // Keep the log lines of every resolution off the figures.
    setMobileLogLevel(0, nullptr);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
