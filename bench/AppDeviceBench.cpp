// The app core's device work against the demo device on loopback, side by
// side in one run:
// - a fresh login through `MMPublicFun::getDeviceLoginHandle` (name
//   solution, the login component and the app's listener with its two
//   queries: the attribute record and the multi-picture flag) beside a
//   login manager without listener followed by the same two CLIENT_
//   queries made directly; the login is logged out between runs;
// - a camera-mode talk started through `QXDeviceManager::startTalkToDevice`
//   (no overlay: on the calling thread, until the talker has started)
//   beside the talk component's create and startTalk on a held login
//   handle; each talk is stopped between runs.
// BM_Pair_Login and BM_Pair_Talk print one line each with both times and
// "ratio = ours / theirs (lower is better)".
//   build/release/bench/bench_app_device
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/core/GlobalLoginCallback.h"
#include "app/core/MMPublicFun.h"
#include "app/core/Models.h"
#include "app/core/QXConfigration.h"
#include "app/core/QXDeviceManager.h"
#include "bench/PairRatio.h"
#include "components/login/LoginManager.h"
#include "components/talk/AudioTalk.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "p2p/namesolution/NameSolution.h"
#include "platform/audio/Audio.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDevice.h"
#include "tools/testsupport/TestSupport.h"
#include "app/core/AppResources.h"

namespace {

namespace app = talvo::app;
namespace fd = talvo::platform::foundation;
namespace tb = talvo::bench;
using Talvo::Mobile::Talk::audioTalk;

constexpr int kRuns = 30;

std::string alawFormatList()
{
    std::string reply(32, '\0');
    reply[0] = 1;
    std::string r(72, '\0');
    r[0] = 2;
    r[2] = 16;
    const uint32_t rate = 8000;
    for (int i = 0; i < 4; ++i) r[4 + static_cast<size_t>(i)] = static_cast<char>(rate >> (8 * i));
    return reply + r;
}

struct World {
    World()
    {
        talvo::platform::audio::Configuration sound;
        sound.output = talvo::platform::audio::OutputBackend::Null;
        sound.input = talvo::platform::audio::InputSource::Tone;
        talvo::platform::audio::configure(sound);
        fd::PlatformConfig config;
        config.home = dir.file("home");
        config.bundle = TALVO_APP_RESOURCES;
        platform = std::make_unique<fd::ScopedPlatform>(config);
        callback = app::GlobalLoginCallback::init();
        services.setSystemInfo(10, alawFormatList());
        talvo::demo::DeviceOptions o;
        o.channelCount = 16;
        device = std::make_unique<talvo::demo::DemoDevice>(o);
        talvo::demo::installConfigServices(*device, &services);
        device->start();
        record = std::make_shared<app::QXDevice>();
        record->m_szIP = "127.0.0.1";
        record->m_nPort = device->port();
        record->m_szUser = "admin";
        record->m_szPassword = "admin";
        record->m_ddnsType = 3;
        // The other side's manager: the same SDK, no listener (the SDK is
        // already set up by the app's).
        Talvo::Mobile::Login::LoginOptions options;
        options.sdk.init = [](fDisConnect, LLONG) -> BOOL { return 1; };
        plain = std::make_unique<CLoginManager>(options);
    }
    ~World()
    {
        CLoginManager::instance()->logout(record->m_szUUID.c_str());
        plain.reset();
        device.reset();
    }
    talvo::test::TempDir dir{"appbench"};
    std::unique_ptr<fd::ScopedPlatform> platform;
    std::shared_ptr<app::GlobalLoginCallback> callback;
    talvo::demo::ConfigServices services;
    std::unique_ptr<talvo::demo::DemoDevice> device;
    std::shared_ptr<app::QXDevice> record;
    std::unique_ptr<CLoginManager> plain;
};

World& world()
{
    static World w;
    return w;
}

// Ours: the app's login with its listener; then logged out (untimed).
double loginOurs(World& w)
{
    bool ok = false;
    const double t0 = tb::wallSeconds();
    app::MMPublicFun::getDeviceLoginHandle(*w.record, false, [&](LoginHandle* h) { ok = h->handle != 0; }, {});
    const double t = tb::wallSeconds() - t0;
    CLoginManager::instance()->logout(w.record->m_szUUID.c_str());
    fd::MainLoop::settle();
    return ok ? t : -1;
}

// Theirs: a login manager without listener and the two queries, directly.
double loginTheirs(World& w)
{
    const std::string port = std::to_string(w.device->port());
    LoginInfo info{"bench-plain", "127.0.0.1", w.device->port(), "admin", "admin", LOGIN_TYPE_BLOCK};
    const double t0 = tb::wallSeconds();
    LoginHandle h = w.plain->getLoginHandle(&info);
    if (h.handle == 0) return -1;
    QXDEV_SOFTWARE_VERSION attributes{};
    int32_t returned = 0;
    CLIENT_QueryDevState(h.handle, QX_DEVSTATE_SOFTWARE, reinterpret_cast<char*>(&attributes), sizeof attributes,
                         &returned, 5000);
    char multi[12] = {};
    CLIENT_QuerySystemInfo(h.handle, ABILITY_MULTI_REALPLAY, multi, sizeof multi, &returned, 5000);
    w.plain->release(info.deviceId);
    const double t = tb::wallSeconds() - t0;
    w.plain->logout(info.deviceId);
    return t;
}

void BM_Pair_Login(benchmark::State& state)
{
    World& w = world();
    tb::PairTimes times;
    for (auto _ : state) {
        if (!tb::alternate(kRuns, [&] { return loginOurs(w); }, [&] { return loginTheirs(w); }, times))
            state.SkipWithError("a login failed");
    }
    tb::printPair("fresh login with the attribute and multi-picture queries",
                  "MMPublicFun::getDeviceLoginHandle, app listener", "CLoginManager::getLoginHandle + 2 CLIENT_ queries",
                  times);
}
BENCHMARK(BM_Pair_Login)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// Ours: the manager's start on the calling thread until the talker runs;
// then stopped (untimed).
double talkOurs(World& w)
{
    auto& manager = app::QXDeviceManager::instance();
    bool started = false;
    const double t0 = tb::wallSeconds();
    manager.startTalkToDevice(w.record, 0, 0,
                              [&](std::shared_ptr<app::QXDevice>, std::shared_ptr<app::IOSITalker> talker) {
                                  started = talker != nullptr;
                              },
                              false);
    const double t = tb::wallSeconds() - t0;
    manager.stopTalkToDevice({}, false);
    fd::MainLoop::settle();
    return started ? t : -1;
}

// Theirs: the talk component on a held login handle.
double talkTheirs(int64_t handle)
{
    const double t0 = tb::wallSeconds();
    auto talker = audioTalk::createDeviceTalk(handle, false, 0);
    const bool ok = talker && talker->startTalk(2000) == 1;
    const double t = tb::wallSeconds() - t0;
    if (talker) {
        talker->stopTalk(2000);
        audioTalk::destroyTalk(talker);
    }
    return ok ? t : -1;
}

void BM_Pair_Talk(benchmark::State& state)
{
    World& w = world();
    // The login both sides share, held for the run.
    TagLoginDeviceInfo info = app::MMPublicFun::getLoginDevice(*w.record);
    std::string server;
    const LoginHandle held = NameSolution::GetDeviceHandle(&info, &server);
    if (held.handle == 0) {
        state.SkipWithError("no login");
        return;
    }
    tb::PairTimes times;
    for (auto _ : state) {
        if (!tb::alternate(kRuns, [&] { return talkOurs(w); }, [&] { return talkTheirs(held.handle); }, times))
            state.SkipWithError("a talk failed");
    }
    CLoginManager::instance()->release(info.strDeviceID.c_str());
    tb::printPair("talk started", "QXDeviceManager::startTalkToDevice, no overlay",
                  "audioTalk::createDeviceTalk + startTalk on a held handle", times);
}
BENCHMARK(BM_Pair_Talk)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
