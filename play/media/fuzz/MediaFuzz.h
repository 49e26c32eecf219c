// Fuzz body shared by the libFuzzer program and the corpus test. Input:
//   byte 0: what to drive (low two bits): 0 H.264 and 1 H.265 frames through
//     the decoder front into pool frames; 2 a slice table through the
//     multi-decoder's parser; 3 the snapshot JPEG writer. With bit 2 set:
//     MPEG-4 (bit 0 clear) or Motion JPEG frames through the front instead;
//   bytes 1 and 2: a picture size in units of 16 pixels (plus the low bits of
//     byte 0 for the writer's layout and quality);
//   the rest: an elementary stream or Motion JPEG stream (cut into frames by libavcodec's parser),
//   a frame with its slice table, or picture bytes.
// Invariants (a frame still held after the decoder closed, a write outside
// the room given) abort.
#pragma once

#include <cstddef>
#include <cstdint>

int PlayMediaFuzzOneInput(const uint8_t* data, size_t size);
