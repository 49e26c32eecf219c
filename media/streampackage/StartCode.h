// The search for start codes (00 00 01) in coded video.
#pragma once

namespace Talvo::StreamParser {

// The first 00 00 01 that starts at or after `from` in b[0, n), or n. Coded
// pictures hold two zero bytes in a row only at start codes (emulation
// prevention), so looking for zero pairs first passes over their bodies
// without stopping at every 01 byte.
unsigned FindStartCode(const unsigned char* b, unsigned from, unsigned n);

}  // namespace Talvo::StreamParser
