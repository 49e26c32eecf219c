// A door station's ring to the phone's ringing screen, in-process on
// loopback: the demo device's push service writes the call's payload file,
// the door intake reads it and raises the ringing screen (ours), beside the
// same payload file read and taken by the intake alone (the bare push path).
// 200 rings each, alternating; the screen is put back between rings.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>

#include "bench/AppBundle.h"
#include "PairRatio.h"
#include "app/core/QXConfigration.h"
#include "app/door/DoorCallingViewController.h"
#include "app/door/DoorDataBaseOperation.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorPushAlarmCenter.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Data.h"
#include "platform/foundation/Json.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoConfigManager.h"
#include "tools/demo-device/DemoPush.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using namespace talvo;

constexpr int kRings = 200;

// True only when each step worked: the file was read, it parsed as JSON, the intake accepted its
// "alarmInfo" and "aps" parts, and the window's root is now the ringing screen. Both timed sides
// go through here, so they differ only in where the file comes from.
bool takePayload(const std::string& file, ui::Window& window)
{
    auto bytes = fd::readFileBytes(file);
    if (!bytes) return false;
    auto payload = fd::jsonValue(std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()));
    if (!payload || !app::DoorPushAlarmCenter::shareInstance().processAlarmInfo((*payload)["alarmInfo"],
                                                                                 (*payload)["aps"]))
        return false;
    // The intake's own result does not show that a screen came up, so the root controller's type
    // is checked as well.
    return dynamic_cast<app::DoorCallingViewController*>(window.rootViewController()) != nullptr;
}

// Returns the window to its idle state after a ring. The call is hung up while its screen is still
// the root; after a failed ring the cast gives null and only the root is set. Settling the main
// loop here keeps this ring's leftover work out of the next timing.
void putBack(ui::Window& window, const std::shared_ptr<ui::ViewController>& root)
{
    if (auto* calling = dynamic_cast<app::DoorCallingViewController*>(window.rootViewController())) calling->hangup();
    window.setRootViewController(root);
    fd::MainLoop::settle();
}

void BM_DoorRing(benchmark::State& state)
{
    talvo::test::TempDir dir("door-ring-bench");
    fd::ScopedPlatform platform(talvo::bench::appBundleConfig(dir));
    fd::Application::shared().launch();  // active: calls ring
    app::QXConfigration::shareInstance().createSupportFolder();
    auto& store = app::DoorDataBaseOperation::shareInstance();
    store.createDevicesSQLForDoor();
    store.createEventsSQLForDoor();
    // The station carries the name and number that the push table below gives as DevName and
    // DevID, and it goes into both the database and the data center's list.
    auto station = std::make_shared<app::DoorDevice>();
    station->m_szDeviceName = "Front gate";
    station->m_szSubscribeTime = "1213200000";
    store.addDeviceForDoor(station);
    app::DoorDataCenter::shareInstance().doorDevices().push_back(station);

    talvo::demo::ConfigManager configs;
    configs.setTable("MobilePushNotificationCfg",
                     R"({"phone+app":{"DevID":"1213200000","DevName":"Front gate","Subscribes":[{"Code":"CallNoAnswered"}]}})");
    std::filesystem::create_directories(dir.file("push"));
    talvo::demo::DemoPush push(dir.file("push"), configs);
    const auto first = push.ring("1", 0, "2026-12-13 20:00:00");
    // The table has a single subscriber entry, so one ring is expected to write exactly one
    // payload file.
    if (first.size() != 1) {
        state.SkipWithError("no payload written");
        return;
    }
    const std::string bare = dir.file("bare.json");
    // The bare side reads its own copy, apart from the files that later rings write.
    std::filesystem::copy_file(first[0], bare);

    auto root = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(root);
    fd::MainLoop::settle();

    bench::PairTimes times;
    // Call 1 made the bare payload; the increment comes first, so the first timed ring is call 2.
    int call = 1;
    for (auto _ : state) {
        times = {};
        const bool ok = bench::alternate(
            kRings,
            [&] {
                const double t = bench::timed([&] {
                    auto files = push.ring(std::to_string(++call), 0, "2026-12-13 20:00:00");
                    return files.size() == 1 && takePayload(files[0], *window);
                });
                // Runs after the time is taken, so hanging up and settling are not counted.
                putBack(*window, root);
                return t;
            },
            [&] {
                const double t = bench::timed([&] { return takePayload(bare, *window); });
                putBack(*window, root);
                return t;
            },
            times);
        if (!ok) {
            state.SkipWithError("a ring did not reach the ringing screen");
            return;
        }
    }
    // The times are in seconds: a median of 0.004 is reported as 4 ms.
    state.counters["ring_median_ms"] = bench::medianOf(times.ours) * 1e3;
    state.counters["bare_median_ms"] = bench::medianOf(times.theirs) * 1e3;
    bench::printPair("door ring", "demo ring, payload file, intake, ringing screen as root",
                     "the same payload file, intake, ringing screen as root", times);
    // The shared store outlives this function, while the temporary folder and the platform end
    // with it.
    app::DoorDataBaseOperation::resetShareInstance();
}
// One iteration already holds all the pairs. The figures to read are the counters, since the
// benchmark's own time also includes putting the screen back.
BENCHMARK(BM_DoorRing)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
