// Fuzz bodies of the proxy client, shared by the libFuzzer programs and the
// corpus tests.
//
// TouFuzzOneInput: the input is a run of Tou packets (each a big-endian
// 16-bit length and that many bytes) arriving for one session whose local
// socket is one end of a socket pair. Packets of a wrong size are refused;
// the bytes that reach the socket are exactly the payloads of the accepted
// data packets, in order, until the session ends; its queue never holds more
// than its limit.
//
// CandidatesFuzzOneInput: the input is a body text of a candidate answer;
// the entries read from it stay within the record (at most 16, terminated
// addresses, ports of 0 to 65535, port ranges within 65535 after guessing),
// and the keys written from them read back as addresses that were written.
#pragma once

#include <cstddef>
#include <cstdint>

int TouFuzzOneInput(const uint8_t* data, size_t size);
int CandidatesFuzzOneInput(const uint8_t* data, size_t size);
