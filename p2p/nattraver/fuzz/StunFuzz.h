// Fuzz body shared by the libFuzzer program and the corpus test: the input is
// one datagram for the STUN parser; an accepted message has every recorded
// attribute checked to lie inside the declared length, and its address
// attributes decoded.
#pragma once

#include <cstddef>
#include <cstdint>

int StunParseFuzzOneInput(const uint8_t* data, size_t size);
