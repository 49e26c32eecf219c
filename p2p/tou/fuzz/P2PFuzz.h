// Fuzz bodies of the P2P server protocol, shared by the libFuzzer programs and
// the corpus tests.
//
// PHttpParseFuzzOneInput: the input is one datagram for the message parser; a
// parsed message must lie within the input, and its record is written out
// again and parsed back.
//
// KvmFuzzOneInput: the input is a body text for ParseKVM; only the known keys
// come out, each value at most 1023 characters.
#pragma once

#include <cstddef>
#include <cstdint>

int PHttpParseFuzzOneInput(const uint8_t* data, size_t size);
int KvmFuzzOneInput(const uint8_t* data, size_t size);
