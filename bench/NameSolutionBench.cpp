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
#include <benchmark/benchmark.h>

#include <string>

#include "base/Log/MobileLog.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "p2p/namesolution/DeviceHandle.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

talvo::demo::DemoDevice* g_device = nullptr;

TagLoginDeviceInfo addressDevice(const std::string& id)
{
    TagLoginDeviceInfo d;
    d.loginType = DEVICE_LOGIN_BY_ADDRESS;
    d.strDeviceID = id;
    d.strDomain = "127.0.0.1";
    d.strUser = "bench";
    d.strPassWord = "bench";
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
