/*
 * Converts resolution codes to picture sizes and back through one constant table whose row number
 * is the code. SizeOfCode indexes the table after a range check, while CodeOfSize scans it from
 * code 0 upwards. Both take the height from heightOf, so the two directions agree on the video
 * standard.
 */
#include "netsdk/requests/ImageSize.h"

#include <iterator>

namespace imagesize {
namespace {

struct Size {
    int width;
    int palHeight;
    int ntscHeight;
};

// By code. The NTSC heights differ only for the standard-definition sizes
// (codes 0 to 4) and the wide 960-pixel size (code 28).
constexpr Size kSizes[] = {
    {704, 576, 480},   {352, 576, 480},   {704, 288, 240},   {352, 288, 240},   {176, 144, 120},
    {640, 480, 480},   {320, 240, 240},   {480, 480, 480},   {160, 128, 128},   {800, 592, 592},
    {1024, 768, 768},  {1280, 800, 800},  {1280, 1024, 1024}, {1600, 1024, 1024}, {1600, 1200, 1200},
    {1920, 1200, 1200}, {240, 192, 192},  {1280, 720, 720},  {1920, 1080, 1080}, {1280, 960, 960},
    {1872, 1408, 1408}, {3744, 1408, 1408}, {2048, 1536, 1536}, {2432, 2050, 2050}, {1216, 1024, 1024},
    {1408, 1024, 1024}, {3296, 2472, 2472}, {2560, 1920, 1920}, {960, 576, 480},  {960, 720, 720},
    {640, 360, 360},   {320, 180, 180},   {160, 90, 90},
};
// Ties the table to the bound both functions use: a row added without raising kCodeCount stops the
// build.
static_assert(std::size(kSizes) == kCodeCount, "one size per resolution code");

int heightOf(const Size& s, int standard)
{
    return standard != PAL ? s.ntscHeight : s.palHeight;
}

}  // namespace

bool SizeOfCode(int code, int standard, int& width, int& height)
{
    if (code < 0 || code >= kCodeCount) {
        return false;
    }
    width = kSizes[code].width;
    height = heightOf(kSizes[code], standard);
    return true;
}

bool CodeOfSize(int width, int height, int standard, int& code)
{
    // 704 by 480 gives code 0 under NTSC; under PAL no row matches.
    for (int c = 0; c < kCodeCount; ++c) {
        if (kSizes[c].width == width && heightOf(kSizes[c], standard) == height) {
            code = c;
            return true;
        }
    }
    return false;
}

}  // namespace imagesize
