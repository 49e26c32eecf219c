/*
 * Builds and starts the shared voice unit and sets up the audio session around it, all within the
 * first call of Instance(). After that the session drives the code through two static listeners: a
 * device change leads back to ResetOutputTarget, and an interruption stops the unit and later
 * brings session, unit and route up again. Statuses are logged rather than returned, so a failing
 * step does not hold back the ones after it.
 */
#include "play/media/audio/AudioGlobal.h"

#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "play/media/audio/AudioDecode.h"
#include "play/media/audio/AudioRender.h"

namespace Talvo::Play {

namespace pa = talvo::platform::audio;

namespace {
constexpr char kHeadphone[] = "Headphone";
constexpr char kHeadset[] = "Headset";

// The session's statuses go to the platform's console log (standard error),
// one line each.
__attribute__((format(printf, 1, 2))) void ConsoleLog(const char* format, ...)
{
    // Longer messages are cut to 255 characters plus the terminator.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "%s\n", line);
}
}  // namespace

CAudioGlobal* CAudioGlobal::Instance()
{
    static std::once_flag once;
    static CAudioGlobal* instance = nullptr;
    std::call_once(once, [] { instance = new CAudioGlobal; });  // lives as long as the process
    return instance;
}

CAudioGlobal::CAudioGlobal() : m_unit(pa::makeVoiceUnit())
{
    ConsoleLog("AudioComponentInstanceNew %d", m_unit ? 0 : -1);
    ConsoleLog("kAudioOutputUnitProperty_EnableIO input %d", 0);
    ConsoleLog("kAudioOutputUnitProperty_EnableIO output %d", 0);
    ConsoleLog("AudioUnitInitialize %d", m_unit->initialize());
    ConsoleLog("AudioOutputUnitStart %d", m_unit->start());
    auto& session = pa::AudioSession::shared();
    session.initialize([](unsigned state) { interruptionListener(nullptr, state); });
    ConsoleLog("AudioSessionSetProperty PlayAndRecord %d",
             session.setCategory(pa::SessionCategory::PlayAndRecord));
    session.addRouteChangeListener([](int reason) { propListener(nullptr, reason); });
    // The route listener acts on later changes only, so the route present at start-up has to be
    // handled here.
    ResetOutputTarget();
    session.setActive(true);
}

bool CAudioGlobal::HasHeadset()
{
    const std::string route = pa::AudioSession::shared().routeName();
    if (route.empty()) return false;
    // A substring match, so a longer route name that contains either word counts as well; an empty
    // name counts as no headset.
    return route.find(kHeadphone) != std::string::npos || route.find(kHeadset) != std::string::npos;
}

void CAudioGlobal::ResetOutputTarget()
{
    // With a headset the override is lifted so that sound follows the plugged-in device; without
    // one it is forced to the loudspeaker.
    const int status = pa::AudioSession::shared().setOverride(HasHeadset() ? pa::RouteOverride::None
                                                                            : pa::RouteOverride::Speaker);
    ConsoleLog("AudioSessionSetProperty OverrideAudioRoute %d", status);
}

void CAudioGlobal::propListener(void*, int reason)
{
    if (reason == pa::kRouteChangeNewDeviceAvailable || reason == pa::kRouteChangeOldDeviceUnavailable)
        Instance()->ResetOutputTarget();
}

void CAudioGlobal::interruptionListener(void*, unsigned state)
{
    auto& session = pa::AudioSession::shared();
    auto* unit = Instance()->GetAudioUnit();
    if (state == pa::kBeginInterruption) {
        ConsoleLog("kAudioSessionBeginInterruption.");
        session.setActive(false);
        ConsoleLog("AudioOutputUnitStop %d", unit->stop());
    } else if (state == pa::kEndInterruption) {
        ConsoleLog("kAudioSessionEndInterruption.");
        // One immediate attempt, then up to 10 more with 200 ms before each, so this can hold the
        // calling thread for about 2 seconds. When they all fail, the steps below still run.
        if (session.setActive(true) != 0) {
            for (int retry = 1; retry <= kActivationRetries; ++retry) {
                usleep(kActivationRetryWaitUs);
                const int status = session.setActive(true);
                if (status == 0) {
                    ConsoleLog("kAudioSessionEndInterruption AudioSessionSetActive Success.");
                    break;
                }
                ConsoleLog("kAudioSessionEndInterruption AudioSessionSetActive Failed. %d, %d", status,
                         retry);
            }
        }
        session.setCategory(pa::SessionCategory::PlayAndRecord);
        ConsoleLog("AudioOutputUnitStart %d", unit->start());
        Instance()->ResetOutputTarget();
        // Drops PCM queued before or during the interruption, which would otherwise play late once
        // the unit runs again.
        CAudioRenderInterface::Instance()->Clean();
    }
}

}  // namespace Talvo::Play
