#include "play/media/audio/AudioGlobal.h"

#include <unistd.h>

#include <mutex>

#include "play/core/SFUtils.h"
#include "play/media/audio/AudioDecode.h"
#include "play/media/audio/AudioRender.h"

namespace Talvo::Play {

namespace pa = talvo::platform::audio;

namespace {
constexpr char kHeadphone[] = "Headphone";
constexpr char kHeadset[] = "Headset";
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
    SF_TRACE(kSFTraceInfo, "AudioComponentInstanceNew %d", m_unit ? 0 : -1);
    SF_TRACE(kSFTraceInfo, "kAudioOutputUnitProperty_EnableIO input %d", 0);
    SF_TRACE(kSFTraceInfo, "kAudioOutputUnitProperty_EnableIO output %d", 0);
    SF_TRACE(kSFTraceInfo, "AudioUnitInitialize %d", m_unit->initialize());
    SF_TRACE(kSFTraceInfo, "AudioOutputUnitStart %d", m_unit->start());
    auto& session = pa::AudioSession::shared();
    session.initialize([](unsigned state) { interruptionListener(nullptr, state); });
    SF_TRACE(kSFTraceInfo, "AudioSessionSetProperty PlayAndRecord %d",
             session.setCategory(pa::SessionCategory::PlayAndRecord));
    session.addRouteChangeListener([](int reason) { propListener(nullptr, reason); });
    ResetOutputTarget();
    session.setActive(true);
}

bool CAudioGlobal::HasHeadset()
{
    const std::string route = pa::AudioSession::shared().routeName();
    if (route.empty()) return false;
    return route.find(kHeadphone) != std::string::npos || route.find(kHeadset) != std::string::npos;
}

void CAudioGlobal::ResetOutputTarget()
{
    const int status = pa::AudioSession::shared().setOverride(HasHeadset() ? pa::RouteOverride::None
                                                                            : pa::RouteOverride::Speaker);
    SF_TRACE(kSFTraceInfo, "AudioSessionSetProperty OverrideAudioRoute %d", status);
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
        SF_TRACE(kSFTraceInfo, "kAudioSessionBeginInterruption.");
        session.setActive(false);
        SF_TRACE(kSFTraceInfo, "AudioOutputUnitStop %d", unit->stop());
    } else if (state == pa::kEndInterruption) {
        SF_TRACE(kSFTraceInfo, "kAudioSessionEndInterruption.");
        if (session.setActive(true) != 0) {
            for (int retry = 1; retry <= kActivationRetries; ++retry) {
                usleep(kActivationRetryWaitUs);
                const int status = session.setActive(true);
                if (status == 0) {
                    SF_TRACE(kSFTraceInfo, "kAudioSessionEndInterruption AudioSessionSetActive Success.");
                    break;
                }
                SF_TRACE(kSFTraceInfo, "kAudioSessionEndInterruption AudioSessionSetActive Failed. %d, %d", status,
                         retry);
            }
        }
        session.setCategory(pa::SessionCategory::PlayAndRecord);
        SF_TRACE(kSFTraceInfo, "AudioOutputUnitStart %d", unit->start());
        Instance()->ResetOutputTarget();
        CAudioRenderInterface::Instance()->Clean();
    }
}

}  // namespace Talvo::Play
