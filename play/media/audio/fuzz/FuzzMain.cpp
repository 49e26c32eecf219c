// libFuzzer entry of one audio decoder target, chosen when building.
#include <cstddef>
#include <cstdint>

#include "play/media/audio/fuzz/AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return Talvo::Play::AudioFuzz::PLAY_AUDIO_FUZZ_BODY(data, size);
}
