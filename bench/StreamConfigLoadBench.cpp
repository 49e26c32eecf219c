// The load of one channel's stream configuration by the stream
// configuration manager (login reference, "Encode" read and parse, system
// attributes, the capability query for the configuration, the DSP state),
// against the demo device on loopback, beside the same SDK calls made bare
// on a held login. 200 loads each, alternating.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/AppBundle.h"
#include "PairRatio.h"
#include "app/config/RemoteConfigView/QXRemoteConfigHelper.h"
#include "app/config/Share/Manager/streamConfig/StreamConfigManager.h"
#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDataBaseOperation.h"
#include "configsdk/qxconfigsdk.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/foundation/Platform.h"
#include "tools/demo-device/DemoRemoteConfig.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace fd = talvo::platform::foundation;
using namespace talvo;

// Times the loading of one channel's encode configuration through StreamConfigManager and through
// the bare SDK calls in bareLoad, against a demo device run by this program. The platform and the
// database come first, then the device, whose port goes into the QXDevice record. A login is then
// taken and held over all loads, so that neither side's time is meant to include a fresh one. A
// failed load ends the benchmark with an error instead of figures.
constexpr int kLoads = 200;
// Passed to the four calls that query the device; the parse and pack calls take no wait.
constexpr int kWait = 5000;

// Each step feeds the next: the text read from the device is parsed into a structure, and the
// structure is packed into text again for the capability query. The first call that fails ends the
// load with false.
bool bareLoad(int64_t login)
{
    std::vector<char> text(32768, '\0');
    if (CLIENT_GetNewDevConfig(login, const_cast<char*>("Encode"), 0, text.data(), 32768, nullptr, kWait) == 0)
        return false;
    auto encode = std::make_unique<tagCFG_ENCODE_INFO>();
    std::memset(encode.get(), 0, sizeof *encode);
    if (CLIENT_ParseData("Encode", text.data(), encode.get(), sizeof *encode, nullptr) == 0) return false;
    QXDEV_SYSTEM_ATTR_CFG attr{};
    // The structure carries its own size, which is set before the call that receives it.
    attr.dwSize = sizeof attr;
    uint32_t returned = 0;
    if (CLIENT_GetDevConfig(login, 1, 0, &attr, sizeof attr, &returned, kWait) == 0) return false;
    std::vector<char> packed(32768, '\0');
    if (CLIENT_PacketData("Encode", encode.get(), sizeof *encode, packed.data(), 32768) == 0) return false;
    // Holds only a pointer to the packed text, so that buffer has to live until the query returns.
    tagNET_IN_ENCODE_CFG_CAPS in{sizeof in, 0, 0, packed.data()};
    auto out = std::make_unique<tagNET_OUT_ENCODE_CFG_CAPS>();
    std::memset(out.get(), 0, sizeof *out);
    out->dwSize = sizeof *out;
    if (CLIENT_GetDevCaps(login, 2, &in, out.get(), kWait) == 0) return false;
    QXDEV_DSP_ENCODE_CAPS dsp{};
    int32_t got = 0;
    return CLIENT_QueryDevState(login, 17, reinterpret_cast<char*>(&dsp), sizeof dsp, &got, kWait) != 0;
}

void BM_StreamConfigLoad(benchmark::State& state)
{
    talvo::test::TempDir dir("stream-config-bench");
    fd::ScopedPlatform platform(talvo::bench::appBundleConfig(dir));
    app::QXConfigration::shareInstance().createSupportFolder();
    app::QXDataBaseOperation::shareInstance().createDevicesSQL();

    talvo::demo::DeviceOptions options;
    options.authenticate = true;
    talvo::demo::DemoDevice demo(options);
    talvo::demo::RemoteConfigDevice rc;
    talvo::demo::installRemoteConfig(demo, &rc);
    // Started before the device record is filled in, because the record takes its port from the
    // running device.
    if (!demo.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto device = std::make_shared<app::QXDevice>();
    device->m_szIP = "127.0.0.1";
    device->m_nPort = demo.port();
    device->m_ddnsType = 3;
    device->m_szUser = "admin";
    device->m_szPassword = "admin";
    app::QXDataBaseOperation::shareInstance().addDevice(device);
    auto channel = std::make_shared<app::QXChannel>();
    channel->m_pDevice = device;

    // The device stays logged in across the loads, as while a page is open.
    app::DeviceHandleHold hold = app::QXRemoteConfigHelper::getDeviceHandle(*device);
    if (!hold) {
        state.SkipWithError("no login");
        return;
    }
    bench::PairTimes times;
    for (auto _ : state) {
        times = {};
        const bool ok = bench::alternate(
            kLoads,
            [&] {
                // The page makes its manager (the choice lists) before it loads.
                app::StreamConfigManager m;
                // A new manager for every load, so no result is kept in the object from the load
                // before. It is built outside the timed part, which covers just the three calls
                // below; they run in order and stop at the first failure.
                m.m_channel = channel;
                return bench::timed([&] { return m.getNewDevConfig(0) && m.getEncodeCaps(0) && m.getDspInfo(0); });
            },
            [&] { return bench::timed([&] { return bareLoad(hold.handle()); }); }, times);
        // On failure the function returns before any counter is set, and the hold ends with its
        // scope.
        if (!ok) {
            state.SkipWithError("a load failed");
            return;
        }
    }
    state.counters["manager_median_ms"] = bench::medianOf(times.ours) * 1e3;
    state.counters["bare_median_ms"] = bench::medianOf(times.theirs) * 1e3;
    bench::printPair("stream configuration load",
                     "StreamConfigManager: login reference, Encode read and parse, attributes, caps, DSP state",
                     "the same SDK calls and conversions on a held login", times);
    // Released by hand because the hold would otherwise last to the end of the function, past the
    // reset of both shared instances.
    hold.release();
    device->m_Channels.clear();
    // The shared instances are reset in the reverse of the order they were first used, while the
    // platform and its temporary folder still exist.
    app::QXDataBaseOperation::resetShareInstance();
    app::QXConfigration::resetShareInstance();
}
BENCHMARK(BM_StreamConfigLoad)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
