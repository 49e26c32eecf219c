// Fuzz body shared by the libFuzzer program and the corpus test: feeds the
// bytes through the stream-to-file path (StreamToFile components for MP4 and
// FLV written through a data callback, and a StreamToStream to the transport
// stream and the standard program stream) in block sizes taken from the
// input itself.
#pragma once

#include <cstddef>
#include <cstdint>

int SCFuzzOneInput(const uint8_t* data, size_t size);
