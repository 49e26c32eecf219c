// Bodies of the audio decoders' fuzz targets; the test binary runs them too.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Talvo::Play::AudioFuzz {

// The first byte picks the codec (and channel count) of the framework's
// simple codecs, the rest is one frame's payload; then the ADPCM entry
// points directly with a block size from the second byte.
int SimpleCodecs(const uint8_t* data, size_t size);

// The first byte picks a framed or library-backed codec (G.723.1, Layer II,
// AAC, MP3, Vorbis, AMR-NB); the rest is cut into payloads whose sizes come
// from the data itself, fed to one CAudioDecode.
int FramedCodecs(const uint8_t* data, size_t size);

}  // namespace Talvo::Play::AudioFuzz
