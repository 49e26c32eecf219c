// Fuzz body shared by the libFuzzer program and the corpus test: the input
// chooses a picture size, a creation variant and mode, and then a sequence of
// parameter calls (values anywhere in int32 or near their ranges), PTZ
// commands, queries and dewarps on a handle made from the planned blocks.
#pragma once

#include <cstddef>
#include <cstdint>

int FisheyeFuzzOneInput(const uint8_t* data, size_t size);
