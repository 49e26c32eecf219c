// The phone's sound hardware as the driver sets it up. One voice-processing
// unit (platform/audio) serves the play engine's sound and talk capture; the
// app's audio session (platform/foundation) and the engine's session facade
// (platform/audio) are the two faces of the phone's one session. This file
// ties them together for the driver:
//   - where the unit's output goes (a WAV file the sound is written to, or
//     nowhere) and what its input hears (a WAV file, or silence);
//   - the current route ("Speaker", "Headphone", "Headset", ...) and
//     interruptions, told to both sessions' listeners on the main loop.
#pragma once

#include <string>

namespace talvo::platform::media {

struct AudioDeviceSetup {
    // Empty: the sound goes nowhere (paced by the clock), else into this
    // WAV file (and kept in memory, see audio::Recording).
    std::string outputWav;
    // Empty: the microphone hears silence, else this WAV file once, then
    // silence. Its format must be the one capture asks for.
    std::string inputWav;
    // Faster than real time for tests (1: real time).
    double pace = 1.0;
};

// Takes effect for the next unit made (the engine makes one per process on
// its first sound or capture).
void setUpAudioDevice(const AudioDeviceSetup& setup);

// Route-change reasons as the platform numbers them.
enum class RouteChange { NewDeviceAvailable = 1, OldDeviceUnavailable = 2, CategoryChange = 3 };

// The route changes to `name` for the reason; both sessions' listeners hear
// it on the main loop.
void changeAudioRoute(const std::string& name, RouteChange reason);
// A phone call or an alarm begins or ends; both sessions' listeners hear it
// on the main loop.
void interruptAudio(bool begins);

}  // namespace talvo::platform::media
