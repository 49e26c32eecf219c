// Bodies of the audio decoders' fuzz targets; the test binary runs them too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Talvo::Play::AudioFuzz {

// The first byte picks the codec (and channel count) of the framework's
// simple codecs, the rest is one frame's payload; then the ADPCM entry
// points directly with a block size from the second byte.
int SimpleCodecs(const uint8_t* data, size_t size);

}  // namespace Talvo::Play::AudioFuzz
