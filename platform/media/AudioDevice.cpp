/*
 * Translates the driver's setup into an audio configuration, and passes route changes and
 * interruptions to the foundation session directly and to the audio session through the main loop.
 */
#include "platform/media/AudioDevice.h"

#include "platform/audio/Audio.h"
#include "platform/foundation/Audio.h"
#include "platform/foundation/RunLoop.h"

namespace talvo::platform::media {

void setUpAudioDevice(const AudioDeviceSetup& setup)
{
    audio::Configuration c;
    // An empty path selects the silent variant on either side, so no separate switch exists.
    c.output = setup.outputWav.empty() ? audio::OutputBackend::Null : audio::OutputBackend::Recording;
    c.recordingPath = setup.outputWav;
    c.input = setup.inputWav.empty() ? audio::InputSource::Silence : audio::InputSource::File;
    c.inputFile = setup.inputWav;
    c.pace = setup.pace;
    audio::configure(c);
}

void changeAudioRoute(const std::string& name, RouteChange reason)
{
    // The casts carry the number over unchanged, so RouteChange must stay numbered like the
    // foundation enum.
    foundation::AudioSession::shared().changeRoute(name, static_cast<foundation::AudioRouteChangeReason>(reason));
    // The name is captured by value because the caller's string may be gone when this runs.
    foundation::dispatchAsyncMain(
        [name, reason] { audio::AudioSession::shared().changeRoute(name, static_cast<int>(reason)); });
}

void interruptAudio(bool begins)
{
    foundation::AudioSession::shared().interrupt(begins ? foundation::AudioInterruption::Began
                                                        : foundation::AudioInterruption::Ended);
    foundation::dispatchAsyncMain([begins] {
        audio::AudioSession::shared().interrupt(begins ? audio::kBeginInterruption : audio::kEndInterruption);
    });
}

}  // namespace talvo::platform::media
