/*
 * Converts date-times to and from one 32-bit word and tests command bytes against a fixed list,
 * keeping no state.
 */
#include "netsdk/transport/dvrdevice/DvrPacket.h"

namespace DvrPacket {

uint32_t PackTime(int year, int month, int day, int hour, int minute, int second)
{
    // The mask keeps an oversized value out of its neighbours' bits, but the value wraps: year
    // 2064 gives 64 & 63 = 0 and unpacks as 2000.
    auto field = [](int v, unsigned bits) { return static_cast<uint32_t>(v) & ((1u << bits) - 1u); };
    return (field(year - 2000, 6) << 26) | (field(month, 4) << 22) | (field(day, 5) << 17) | (field(hour, 5) << 12) |
           (field(minute, 6) << 6) | field(second, 6);
}

void UnpackTime(uint32_t packed, int out[6])
{
    // The shift leaves just six bits, so no mask is needed; a zero word yields year 2000, month 0,
    // day 0.
    out[0] = static_cast<int>(packed >> 26) + 2000;
    out[1] = static_cast<int>((packed >> 22) & 0xF);
    out[2] = static_cast<int>((packed >> 17) & 0x1F);
    out[3] = static_cast<int>((packed >> 12) & 0x1F);
    out[4] = static_cast<int>((packed >> 6) & 0x3F);
    out[5] = static_cast<int>(packed & 0x3F);
}

bool IsDispatchedByDevice(uint8_t command)
{
    // Codes not listed, such as LoginAnswer (0xB0), give false.
    switch (command) {
    case 0x1A: case 0x1B: case 0x1D: case 0x1E: case 0x20: case 0x24: case 0x60: case 0x62: case 0x69:
    case 0x80: case 0x81: case 0x82: case 0x83: case 0xB1: case 0xB2: case 0xB3: case 0xB4: case 0xB5:
    case 0xB6: case 0xB7: case 0xB8: case 0xBA: case 0xBB: case 0xBC: case 0xC0: case 0xC1: case 0xD1:
    case 0xD2: case 0xDA: case 0xE3: case 0xE4: case 0xE5: case 0xF3: case 0xF4: case 0xF5: case 0xF6:
        return true;
    default:
        return false;
    }
}

}  // namespace DvrPacket
