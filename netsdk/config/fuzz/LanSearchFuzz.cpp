// libFuzzer entry point: one received LAN search datagram, decoded as the
// search decodes every answer (both forms, every length field).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "netsdk/config/DevLanSearch.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy exactly as long as the datagram, so that any read past it shows.
    std::vector<unsigned char> datagram(data, data + size);
    CLanSearch::DecodeDatagram(datagram.data(), datagram.size(), [](DEVICE_NET_INFO_EX& r) {
        if (::strnlen(r.szIP, sizeof r.szIP) == sizeof r.szIP) __builtin_trap();
    });
    return 0;
}
