// An answered door call to talk, in-process on loopback: the wall time from
// the answer handed to the call manager to the first talk audio packet at
// the demo device (call-state query, subscription, talk start, microphone),
// 50 calls, each ended (detach, hang-up, talk stopped) before the next.
// Beside it in the same run, alternating: the login to the first live byte
// of the same device (a fresh login and a sub-stream start), and one bare
// call-state query (talk-phone object, "getCallState", destroy).
// Target: the answer at most the login time plus three round trips plus
// 20 ms.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench/AppBundle.h"
#include "PairRatio.h"
#include "app/core/GlobalLoginCallback.h"
#include "app/core/MMDeviceManager.h"
#include "app/core/QXConfigration.h"
#include "app/door/DoorEvent.h"
#include "app/door/DoorTalkManager.h"
#include "app/door/DoorVTOHelper.h"
#include "components/login/LoginManager.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "platform/audio/Audio.h"
#include "platform/foundation/Application.h"
#include "platform/foundation/Platform.h"
#include "platform/foundation/RunLoop.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "tools/demo-device/DemoClip.h"
#include "tools/demo-device/DemoConfigServices.h"
#include "tools/demo-device/DemoDomain.h"
#include "tools/demo-device/DemoVideoTalk.h"
#include "tools/testsupport/TestSupport.h"

namespace {

namespace fd = talvo::platform::foundation;
namespace ui = talvo::platform::ui;
using namespace talvo;

// The number of alternating rounds inside the benchmark's single iteration, each with one answered
// call, one login and one bare query.
constexpr int kCalls = 50;

// Builds a 104-byte reply: a 32-byte head followed by one 72-byte record. The rate is stored low
// byte first at offset 4 of the record, so 8000 (0x1F40) becomes 40 1F 00 00.
std::string alawFormats()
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

// Turns the main loop until the condition holds (10 s bound).
bool turnUntil(const std::function<bool()>& done)
{
    // The app's work on the main loop advances just while this function turns it. The condition is
    // tested before and after each turn and once more after the deadline. The 200 microsecond
    // sleep between turns is part of any time measured through here.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        fd::MainLoop::settle(0.001);
        fd::MainLoop::advance(0.001);
        if (done()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    return done();
}

// Atomic because the SDK may deliver live data on another thread while the benchmark thread polls
// the flag.
std::atomic<bool> g_liveByte{false};
void onLiveData(LLONG, uint32_t, unsigned char*, uint32_t size, int32_t, LLONG)
{
    if (size > 0) g_liveByte = true;
}

// The locals are destroyed in reverse order, so their order of declaration matters: the folder
// outlives the platform, and the demo services outlive the device they are installed on.
void BM_DoorAnswerToTalk(benchmark::State& state)
{
    // A null output and a generated tone as microphone let the bench run without sound hardware,
    // while the talk still has audio to send.
    talvo::platform::audio::Configuration sound;
    sound.output = talvo::platform::audio::OutputBackend::Null;
    sound.input = talvo::platform::audio::InputSource::Tone;
    talvo::platform::audio::configure(sound);

    talvo::test::TempDir dir("door-answer-bench");
    fd::ScopedPlatform platform(talvo::bench::appBundleConfig(dir));
    fd::Application::shared().launch();
    app::QXConfigration::shareInstance().createSupportFolder();
    static auto callback = app::GlobalLoginCallback::init();

    demo::DeviceOptions options;
    options.subClip = {dir.file("sub.h264"), 320, 180, 25};
    options.mainClip = options.subClip;
    // The clip has to exist before the device is started; main and sub stream both use this one
    // file.
    if (!demo::makeClip(options.subClip.path, 320, 180, 25, 50)) {
        state.SkipWithError("no clip (ffmpeg?)");
        return;
    }
    options.livePace = 0;
    demo::DemoDomain domain(demo::DemoVideoTalk::objects());
    demo::DemoVideoTalk phone(domain);
    demo::ConfigServices configs;
    configs.setSystemInfo(10, alawFormats());
    demo::DemoDevice device(options);
    // The services are installed before the start, so the first login already finds them. The
    // device is given a pointer to configs, which therefore must stay alive as long as the device.
    domain.install(device);
    demo::installConfigServices(device, &configs);
    if (!device.start()) {
        state.SkipWithError("the demo device did not start");
        return;
    }
    auto station = std::make_shared<app::DoorDevice>();
    station->m_szDeviceName = "Front gate";
    station->m_szIP = "127.0.0.1";
    // Read after the start, when the device is listening on its port.
    station->m_nPort = device.port();
    station->m_szUser = "admin";
    station->m_szPassword = "admin";
    station->m_ddnsType = 3;

    auto root = std::make_shared<ui::ViewController>();
    auto window = std::make_shared<ui::Window>();
    window->makeKeyAndVisible();
    window->setRootViewController(root);
    // Lets the window set-up finish, so that its work does not fall into the first timed call.
    fd::MainLoop::settle();
    auto manager = app::DoorTalkManager::create();
    auto& talk = app::MMDeviceManager::instance();

    int32_t error = 0;
    // This login stays open for all rounds, so the bare queries are measured without any login
    // cost.
    const LLONG bare = CLIENT_LoginEx2("127.0.0.1", device.port(), "admin", "admin", 0, nullptr, nullptr, &error);
    if (bare == 0) {
        state.SkipWithError("no login");
        return;
    }

    bench::PairTimes answerVsLogin;
    std::vector<double> queries;
    int call = 0;
    for (auto _ : state) {
        answerVsLogin = {};
        queries.clear();
        const bool ok = bench::alternate(
            kCalls,
            [&] {
                // Each call has its own id (b-1, b-2 and so on), and the device must report it as
                // "Calling" before the event is handed over, because answering begins with a
                // call-state query.
                const std::string id = "b-" + std::to_string(++call);
                phone.setCallState(id, "Calling");
                auto event = std::make_shared<app::DoorEvent>();
                event->m_pDevice = station;
                event->m_szCallID = id;
                // The audio count is taken before the call and compared with later, so audio left
                // from earlier calls does not stop the clock.
                const size_t heard = device.talkAudioReceived().size();
                const double t = bench::timed([&] {
                    manager->processCall(event);
                    return turnUntil([&] { return device.talkAudioReceived().size() > heard; });
                });
                // Ending the call is not timed. The next round must start from rest, so this waits
                // until the talk has stopped and the device has no subscriber left; if that takes
                // more than 10 seconds, the round fails with -1.0.
                manager->doStopTalkEvent(false);
                talk.drain();
                if (!turnUntil([&] { return !talk.isTalking() && phone.subscribers() == 0; })) return -1.0;
                return t;
            },
            [&] {
                // Cleared before the login, or the flag from the previous round would end the wait
                // at once.
                g_liveByte = false;
                LLONG login = 0, live = 0;
                const double t = bench::timed([&] {
                    int32_t e = 0;
                    login = CLIENT_LoginEx2("127.0.0.1", device.port(), "admin", "admin", 0, nullptr, nullptr, &e);
                    if (login == 0) return false;
                    live = CLIENT_StartRealPlay(login, 0, nullptr, 3, &onLiveData, nullptr, 0, 10000);
                    if (live == 0) return false;
                    // This side polls with short sleeps instead of turning the main loop, since
                    // the data callback sets the flag directly.
                    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
                    while (!g_liveByte.load() && std::chrono::steady_clock::now() < end)
                        std::this_thread::sleep_for(std::chrono::microseconds(50));
                    return g_liveByte.load();
                });
                // The clean-up also runs when the timed part gave up halfway; a zero handle means
                // that step was not reached or failed. The view is stopped before its login is
                // closed.
                if (live) CLIENT_StopRealPlay(live);
                if (login) CLIENT_Logout(login);
                // One bare call-state query on the kept login.
                queries.push_back(bench::timed([&] { return app::DoorVTOHelper::isDeviceCalling(bare, "b-0") || true; }));
                return t;
            },
            answerVsLogin);
        if (!ok) {
            state.SkipWithError("a call did not reach talk, or the live view did not start");
            break;
        }
    }
    CLIENT_Logout(bare);
    CLoginManager::instance()->logout(station->m_szUUID.c_str());
    // The times are in seconds and are turned into milliseconds here. The first function given to
    // alternate fills ours, the second fills theirs.
    const double answer = bench::medianOf(answerVsLogin.ours) * 1e3;
    const double login = bench::medianOf(answerVsLogin.theirs) * 1e3;
    const double query = bench::medianOf(queries) * 1e3;
    state.counters["answer_median_ms"] = answer;
    state.counters["login_live_median_ms"] = login;
    state.counters["query_median_ms"] = query;
    // One bare query consists of three round trips (object, getCallState, destroy), so its median
    // stands for them. With a login of 12 ms and a query of 3 ms the target would be 35 ms.
    state.counters["target_ms"] = login + query + 20;
    bench::printPair("door answer", "answer to the first talk audio packet at the station",
                     "login to the first live byte of the same station", answerVsLogin);
    std::printf("door answer: bare call-state query (object, getCallState, destroy) median %.3f ms; "
                "target answer <= %.3f ms (login + three round trips + 20 ms): %s\n",
                query, login + query + 20, answer <= login + query + 20 ? "met" : "missed");
    // The manager is released first and the loop then settled, so work it leaves behind runs while
    // the window and the platform still exist.
    manager.reset();
    fd::MainLoop::settle();
}
// One iteration is enough because the repetition is inside it. The time the library reports covers
// all rounds together; the medians are in the counters.
BENCHMARK(BM_DoorAnswerToTalk)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
