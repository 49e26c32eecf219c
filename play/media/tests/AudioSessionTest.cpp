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
    auto* global = CAudioGlobal::Instance();
    auto& session = pa::AudioSession::shared();
    EXPECT_EQ(session.category(), pa::SessionCategory::PlayAndRecord);
    EXPECT_TRUE(session.active());
    EXPECT_TRUE(global->GetAudioUnit()->running());
    EXPECT_EQ(session.routeOverride(), pa::RouteOverride::Speaker);
}

TEST(AudioSession, HeadsetsTakeTheSoundAndOtherReasonsChangeNothing)
{
    CAudioGlobal::Instance();
    auto& session = pa::AudioSession::shared();
    struct Step {
        const char* route;
        int reason;
        pa::RouteOverride expected;
    };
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
    session.interrupt(pa::kBeginInterruption);
    EXPECT_FALSE(global->GetAudioUnit()->running());
    EXPECT_FALSE(session.active());

    auto* output = CAudioRenderInterface::Instance();
    std::vector<uint8_t> queued(4000, 1);
    output->Ring().Write(queued.data(), int(queued.size()));
    EXPECT_EQ(output->Ring().Queued(), 4000);

    session.failActivations(11);
    const int attempts = session.activationAttempts();
    const auto start = std::chrono::steady_clock::now();
    session.interrupt(pa::kEndInterruption);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(session.activationAttempts() - attempts, 11);
    EXPECT_GE(took, std::chrono::milliseconds(1900));
    EXPECT_FALSE(session.active());
    EXPECT_TRUE(global->GetAudioUnit()->running()) << "the unit starts anyway";
    EXPECT_EQ(output->Ring().Queued(), 0) << "queued playback is discarded";

    // An interruption that ends with the session available activates it at once.
    session.interrupt(pa::kBeginInterruption);
    session.interrupt(pa::kEndInterruption);
    EXPECT_TRUE(session.active());
    EXPECT_TRUE(global->GetAudioUnit()->running());
}

}  // namespace
}  // namespace Talvo::Play
