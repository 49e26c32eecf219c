// The audio session set-up: the loudspeaker override follows the headset,
// and an interruption stops the unit until it ends, with the activation
// retried ten times.
#include <chrono>
#include <thread>

#include "play/media/tests/AudioTestSupport.h"

namespace Talvo::Play {
namespace {

namespace pa = talvo::platform::audio;

TEST(AudioSession, SetUpPlaysAndRecordsThroughTheLoudspeaker)
{
    // The test sets nothing up itself: the state checked below has to be there once Instance() has
    // returned.
    auto* global = CAudioGlobal::Instance();
    auto& session = pa::AudioSession::shared();
    EXPECT_EQ(session.category(), pa::SessionCategory::PlayAndRecord);
    EXPECT_TRUE(session.active());
    EXPECT_TRUE(global->GetAudioUnit()->running());
    EXPECT_EQ(session.routeOverride(), pa::RouteOverride::Speaker);
}

TEST(AudioSession, HeadsetsTakeTheSoundAndOtherReasonsChangeNothing)
{
    // Called for its effect only: the global object must exist before routes change.
    CAudioGlobal::Instance();
    auto& session = pa::AudioSession::shared();
    struct Step {
        const char* route;
        int reason;
        pa::RouteOverride expected;
    };
    // The steps build on each other. The second names the loudspeaker but keeps the first step's
    // None, as its reason is ignored; the third, with a reason that counts, switches over.
    const Step steps[] = {
        {"Headphone", pa::kRouteChangeNewDeviceAvailable, pa::RouteOverride::None},
        {"Speaker", pa::kRouteChangeCategoryChange, pa::RouteOverride::None},  // ignored reason
        {"Speaker", pa::kRouteChangeOldDeviceUnavailable, pa::RouteOverride::Speaker},
        {"HeadsetInOut", pa::kRouteChangeNewDeviceAvailable, pa::RouteOverride::None},
        {"Wireless Buds", pa::kRouteChangeNewDeviceAvailable, pa::RouteOverride::Speaker},
        {"headphone", pa::kRouteChangeNewDeviceAvailable, pa::RouteOverride::Speaker},  // case-sensitive
    };
    for (const auto& s : steps) {
        session.changeRoute(s.route, s.reason);
        EXPECT_EQ(session.routeOverride(), s.expected) << s.route << " reason " << s.reason;
    }
}

TEST(AudioSession, InterruptionStopsTheUnitAndItsEndRetriesActivation)
{
    auto* global = CAudioGlobal::Instance();
    auto& session = pa::AudioSession::shared();
    // Each status is a line of the console log (standard error).
    const std::string begun = talvo::test::captureStderr([&] { session.interrupt(pa::kBeginInterruption); });
    // Compared whole, so an additional status line or another order fails too.
    EXPECT_EQ(begun, "kAudioSessionBeginInterruption.\nAudioOutputUnitStop 0\n");
    EXPECT_FALSE(global->GetAudioUnit()->running());
    EXPECT_FALSE(session.active());

    auto* output = CAudioRenderInterface::Instance();
    std::vector<uint8_t> queued(4000, 1);
    // With the unit stopped nothing drains the ring, so these bytes are still there when the
    // interruption ends.
    output->Ring().Write(queued.data(), int(queued.size()));
    EXPECT_EQ(output->Ring().Queued(), 4000);

    // One failure for the first attempt and one for each of the ten retries, so none succeeds.
    session.failActivations(11);
    // The counter runs on across tests, so only the difference is compared.
    const int attempts = session.activationAttempts();
    const auto start = std::chrono::steady_clock::now();
    const std::string ended = talvo::test::captureStderr([&] { session.interrupt(pa::kEndInterruption); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(ended.rfind("kAudioSessionEndInterruption.\n", 0), 0u) << ended;
    size_t failures = 0;
    for (size_t at = ended.find("AudioSessionSetActive Failed. "); at != std::string::npos;
         at = ended.find("AudioSessionSetActive Failed. ", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 10u) << ended;
    // The last failure carries the number 10. The unit start and the route override must follow it
    // directly, in that order.
    EXPECT_NE(ended.find(", 10\nAudioOutputUnitStart 0\nAudioSessionSetProperty OverrideAudioRoute 0\n"),
              std::string::npos)
        << ended;
    EXPECT_EQ(session.activationAttempts() - attempts, 11);
    // The retries have to be spaced out: 1900 ms over ten of them is 190 ms each on average.
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_FALSE(session.active());
    EXPECT_TRUE(global->GetAudioUnit()->running()) << "the unit starts anyway";
    EXPECT_EQ(output->Ring().Queued(), 0) << "queued playback is discarded";

    // An interruption that ends with the session available activates it at once.
    session.interrupt(pa::kBeginInterruption);
    // The eleven failures are used up by now, so this activation succeeds, and the session is left
    // active with the unit running.
    session.interrupt(pa::kEndInterruption);
    EXPECT_TRUE(session.active());
    EXPECT_TRUE(global->GetAudioUnit()->running());
}

}  // namespace
}  // namespace Talvo::Play
