// Fuzz body shared by the libFuzzer program and the corpus test: feeds the
// bytes to stream parsers (detecting, forced to the maker's container and to
// one other forced format, and as RTP packets) in block sizes taken from the
// input itself, and takes every frame.
#pragma once

#include <cstddef>
#include <cstdint>

int SPFuzzOneInput(const uint8_t* data, size_t size);
