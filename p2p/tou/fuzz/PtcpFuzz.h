// Fuzz bodies shared by the libFuzzer programs and the corpus tests.
//
// PtcpSegmentFuzzOneInput: an engine is opened by a scripted handshake and
// given a few packets to send; then the input is cut into datagrams (raw
// bytes, or a "PTCP" header with fields and an option area taken from the
// input) fed to it between clock ticks, and what the engine hands out is
// drained. The hole-list reader also runs on each datagram alone.
//
// ReceiverBufferFuzzOneInput: the input is a list of writes at offsets,
// reads and count updates on a receive buffer whose invariants are checked
// after every step (parked bytes within the free space, packets read back in
// position order).
#pragma once

#include <cstddef>
#include <cstdint>

int PtcpSegmentFuzzOneInput(const uint8_t* data, size_t size);
int ReceiverBufferFuzzOneInput(const uint8_t* data, size_t size);
