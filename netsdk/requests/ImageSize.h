// The picture sizes of the device's resolution codes, shared by every part of
// the SDK that turns a resolution code into a width and height or back. The
// heights of the standard-definition codes depend on the video standard (PAL
// or NTSC); every other code has one height.
#pragma once

namespace imagesize {

enum Standard : int { PAL = 0, NTSC = 1 };

// Number of resolution codes (0 .. kCodeCount - 1).
constexpr int kCodeCount = 33;

// Width and height of code under standard (any non-zero standard is NTSC);
// false, and nothing written, for an unknown code.
bool SizeOfCode(int code, int standard, int& width, int& height);

// The first code whose width and height (under standard) equal the given
// size; false, and code unchanged, when none does.
bool CodeOfSize(int width, int height, int standard, int& code);

}  // namespace imagesize
