// Configuration by name from a binary-protocol device: every name of the
// bridge's table read once from the demo device over loopback per round
// (real time per round; `served` names answered, the others refused before
// any request). The fixed-name converter here only wraps the structure's
// size, so the figure is the device exchanges and the bridge's own work.
// None of the reads sleeps: the pauses of 10, 20 and 30 ms belong to writes
// (between a table and its schedules, between schedule records, after the
// FTP block), so `pause_ms` is 0 by construction and reported to say so.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/config/BinaryConfigBridge.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_newconfig.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoConfigBlocks.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"

namespace {

const char* const kNames[] = {
    "Encode", "NAS", "Network", "RTSP", "DDNS", "AccessFilter", "Email", "AlarmServer", "Alarm", "NetAlarm",
    "StorageNotExist", "StorageLowSpace", "StorageFailure", "NetAbort", "IPConflict", "MacConflict", "Locales",
    "Language", "NTP", "RemoteDevice", "AutoMaintain", "ChannelTitle", "StorageGlobal", "General", "MediaGlobal",
    "VideoColor", "Ptz", "RecordMode", "Record", "RecordSource", "LossDetect", "BlindDetect", "MotionDetect",
    "VideoStandard", "DVRIP", "PPPoE", "VideoWidget", "VideoWaterMark", "StorageGroup", "Comm", "Web",
    "RemoteStorageLimit", "Multicast", "VideoInOptions", "IPv6",
};

class SizeConverter : public INewConfigFixConverter {
public:
    bool Serialize(const NewConfigFixRequest& r, std::string& reply) override
    {
        reply = "{\"channel\":" + std::to_string(r.channel) + ",\"id\":0,\"params\":{\"table\":{\"Size\":" +
                std::to_string(r.packetLength) + "}},\"result\":true}\n";
        return true;
    }
    int Deserialize(const NewConfigFixRequest&, const char*) override { return 1; }
};

class Host : public IDevConfigHost, public IBinaryBridgeHost {
public:
    afk_device_s* device = nullptr;
    std::unique_ptr<CDevConfig> config;
    bool IsDeviceValid(afk_device_s* d) override { return d != nullptr && d == device; }
    int DefaultWaitMs() override { return 1000; }
    void SetLastError(uint32_t) override {}
    int TextQuery(afk_device_s*, TextRequest, const char*, char*, int, int*, int) override
    {
        return static_cast<int>(NET_UNSUPPORTED);
    }
    int ListServices(afk_device_s*, char*, int, int*, int) override { return static_cast<int>(NET_UNSUPPORTED); }
    int StreamMediaAbility(afk_device_s*, QX_STREAM_MEDIA_EN*, int) override
    {
        return static_cast<int>(NET_UNSUPPORTED);
    }
    int ChannelCount(afk_device_s* d) override { return d->channelcount(d); }
    int GetDevConfig(afk_device_s* d, uint32_t command, int channel, void* buffer, uint32_t size, uint32_t* returned,
                     int waitMs) override
    {
        if (command >= 37)
            return CNumberedConfig(*this, *config).GetDevNewConfig(d, command, channel, buffer, size, returned, waitMs);
        return config->GetDevConfig(d, command, channel, buffer, size, returned, waitMs);
    }
    int SetDevConfig(afk_device_s* d, uint32_t command, int channel, void* buffer, uint32_t size, int waitMs) override
    {
        if (command >= 37) return CNumberedConfig(*this, *config).SetDevNewConfig(d, command, channel, buffer, size, waitMs);
        return config->SetDevConfig(d, command, channel, buffer, size, waitMs);
    }
    std::unique_ptr<INewConfigFixConverter> MakeFixConverter() override { return std::make_unique<SizeConverter>(); }
};

talvo::demo::DeviceOptions benchOptions()
{
    talvo::demo::DeviceOptions options;
    options.authenticate = true;
    options.user = "bench";
    options.password = "bench-pass";
    return options;
}

LLONG benchLogin(talvo::demo::DemoDevice& device)
{
    int error = 0;
    NET_DEVICEINFO_Ex info{};
    return CLIENT_LoginEx2("127.0.0.1", device.port(), "bench", "bench-pass", EM_LOGIN_SPEC_CAP_MOBILE, nullptr,
                           &info, &error);
}

// The blocks every name of the round reads: the device's images plus the
// alarm, storage, FTP, snapshot, network, cover, title, watermark and camera
// records.
void installBenchBlocks(talvo::demo::DemoDevice& device, talvo::demo::ConfigServices& services,
                        const talvo::demo::DeviceOptions& options)
{
    talvo::demo::installDeviceBlockImages(device, services);
    services.setBlock(0, 1, "3&&2026,3,5,0,2,0::2026,10,5,0,3,0");
    services.setBlock(120, 0, std::string("\x03\0\0\0\x11\0\0\0", 8));
    services.setBlock(2, 0, std::string(88, '\0'));
    services.setBlock(137, 0, std::string(64, '\0'));
    services.setBlock(46, 0, std::string(256, '\0'));
    services.setBlock(57, 0, std::string(14916, '\0'));
    services.setBlock(156, 0, std::string(256, '\0'));
    for (const int type : {256, 257, 259, 266, 268}) services.setBlock(type, 0, std::string(252, '\0'));
    for (const int type : {258, 263}) services.setBlock(type, 0, std::string(256, '\0'));
    services.setBlock(250, 0, std::string(16 * 256, '\0'));
    services.setBlock(251, 0, std::string(16 * 256, '\0'));
    services.setBlock(253, 0, std::string(16 * 384, '\0'));
    services.setBlock(254, 0, std::string(16 * 256, '\0'));
    services.setBlock(255, 0, std::string(16 * 252, '\0'));
    for (int i = 0; i < 16; ++i)
        for (const int kind : {2, 3, 4, 5, 6}) services.setBlock(125, (kind << 16) | (i + 1), std::string(1180, '\0'));
    // The merged names' network, DNS, mail, cover and custom-title blocks, the
    // watermarks and the camera records.
    talvo::demo::installNetworkBlockImages(services);
    services.setBlock(40, 0, "PrimaryIp=1.1.1.1::SecondaryIp=2.2.2.2");
    talvo::demo::installCoverImages(services, options.channelCount);
    talvo::demo::installOsdImages(services, options.channelCount);
    talvo::demo::installWatermarkImages(services, options.channelCount);
    talvo::demo::installCameraImages(services, options.channelCount);
    talvo::demo::installSerialBlockImages(services);
    talvo::demo::installNetworkServiceImages(services);
    talvo::demo::installAlarmImages(services);
    services.setSystemInfo(26, "DHCP:1:RequestIP&&DEFAULTQUERY:1:DQUERY&&Talvo.MultiNet:1:Config&&AutoRegister:1:Login"
                               "&&NTP:1:AdjustSysTime");
    services.setBlock(123, 0, std::string(16 * 16, '\0'));                              // timed snapshots
    services.setBlock(19, 0, std::string("\x01\x00\x7B\x00\x0A\x00\x00\x7B\x3C\x00\x00\x00\x0D\x00\x00\x00", 16));  // NTP
    services.setBlock(127, 0, std::string(static_cast<std::size_t>(options.channelCount) * 180, '\0'));  // encode
}

// The SDK started, the demo device with the blocks of the round, and a login
// to it; the login is ended and the SDK stopped when it goes.
struct BenchDevice {
    talvo::demo::DeviceOptions options = benchOptions();
    talvo::demo::DemoDevice device{options};
    talvo::demo::ConfigServices services;
    talvo::demo::ConfigManager manager;
    LLONG login = 0;

    BenchDevice() { CLIENT_Init(nullptr, 0); }
    ~BenchDevice()
    {
        if (login != 0) CLIENT_Logout(login);
        CLIENT_Cleanup();
    }
    // False with the reason given to the benchmark.
    bool open(benchmark::State& state, bool withConfigManager)
    {
        talvo::demo::installConfigServices(device, &services);
        if (withConfigManager) talvo::demo::installConfigManager(device, &manager);
        if (!device.start()) {
            state.SkipWithError("the demo device did not start");
            return false;
        }
        installBenchBlocks(device, services, options);
        login = benchLogin(device);
        if (login == 0) state.SkipWithError("no login");
        return login != 0;
    }
};

void BM_ReadAllNames(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.open(state, false)) return;
    Host host;
    host.device = reinterpret_cast<afk_device_s*>(bench.login);
    host.config = std::make_unique<CDevConfig>(static_cast<IDevConfigHost*>(&host));
    std::vector<char> out(65536);
    int served = 0;
    std::string missing;
    for (auto _ : state) {
        served = 0;
        missing.clear();
        for (const char* name : kNames) {
            CBinaryConfigBridge bridge(host, *host.config);
            const int r = bridge.GetDevConfigFromBinary(host.device, name, 0, out.data(),
                                                        static_cast<uint32_t>(out.size()), 1000);
            if (r == 1) {
                ++served;
            } else {
                char code[16];
                std::snprintf(code, sizeof code, "%x", static_cast<unsigned>(r));
                missing += std::string(missing.empty() ? "" : ",") + name + " " + code;
            }
        }
    }
    if (!missing.empty()) state.SetLabel("not answered: " + missing);
    state.counters["served"] = served;
    state.counters["names"] = static_cast<double>(std::size(kNames));
    state.counters["pause_ms"] = 0;
    host.config.reset();
}
BENCHMARK(BM_ReadAllNames)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same names through the exported function and the SDK's own converter,
// on a device that announces neither JSON-RPC nor text configurations, so
// every name goes to the binary bridge: the device exchanges plus the real
// conversion to JSON.
void BM_ReadAllNamesThroughTheSdk(benchmark::State& state)
{
    BenchDevice bench;
    if (!bench.open(state, true)) return;
    const LLONG login = bench.login;
    afk_device_s* d = reinterpret_cast<afk_device_s*>(login);
    std::vector<unsigned char> record(2048, 0);
    d->set_info(d, DeviceInfo::AbilityRecord, record.data());
    int32_t json = 0;
    d->set_info(d, DeviceInfo::SupportsF6, &json);
    std::vector<char> out(256 * 1024);
    int served = 0;
    std::string missing;
    for (auto _ : state) {
        served = 0;
        missing.clear();
        for (const char* name : kNames) {
            int answerError = 0;
            if (CLIENT_GetNewDevConfig(login, const_cast<char*>(name), 0, out.data(), static_cast<int>(out.size()),
                                       &answerError, 1000) == 1)
                ++served;
            else
                missing += std::string(missing.empty() ? "" : ",") + name;
        }
    }
    state.counters["served"] = served;
    state.counters["names"] = static_cast<double>(std::size(kNames));
    state.counters["pause_ms"] = 0;
    if (!missing.empty()) state.SetLabel("not answered: " + missing);
}
BENCHMARK(BM_ReadAllNamesThroughTheSdk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
