#include "play/media/tests/AudioTestSupport.h"

// Every test process of the play/media tests plays into the recording
// backend and captures from the test's WAV file.
static ::testing::Environment* const g_soundEnvironment =
    ::testing::AddGlobalTestEnvironment(new Talvo::Play::AudioTest::SoundEnvironment);
