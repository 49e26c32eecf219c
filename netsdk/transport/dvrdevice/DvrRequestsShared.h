// Pieces the builders of the binary device protocol share (DvrRequests*.cpp):
// the request packet with its 32-byte header, the formatting of request
// texts, the standard-device test of the send layer, the write on the main
// connection, the two-byte channel field and the base name of a path.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <algorithm>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"

namespace DvrRequestsShared {

inline constexpr const char* kSource = "dvrdevice/dvrpacket_dvr2";

using DvrPacket::SetU16;
using DvrPacket::SetU32;

// One request packet: a 32-byte header and an extension.
struct Req {
    explicit Req(uint8_t command) : bytes(32, 0) { bytes[0] = command; }
    uint8_t& operator[](std::size_t i) { return bytes[i]; }
    void u16(std::size_t at, uint16_t v) { SetU16(bytes.data() + at, v); }
    void u32(std::size_t at, uint32_t v) { SetU32(bytes.data() + at, v); }
    void ext(const void* data, std::size_t n)
    {
        bytes.resize(32);
        if (n > 0) bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + n);
        SetU32(bytes.data() + 4, static_cast<uint32_t>(n));
    }
    void ext(const std::string& s) { ext(s.data(), s.size()); }
    int write(CDvrDevice* d) const
    {
        return sendcammand_dvr2(d, bytes.data(), static_cast<int>(bytes.size()));
    }
    int send(CDvrDevice* d) const { return write(d) >= 0 ? 1 : 0; }
    std::vector<uint8_t> bytes;
};

inline std::string fmt(const char* f, ...) __attribute__((format(printf, 1, 2)));
inline std::string fmt(const char* f, ...)
{
    char buf[2048];
    va_list a;
    va_start(a, f);
    int n = std::vsnprintf(buf, sizeof buf, f, a);
    va_end(a);
    return n < 0 ? std::string() : std::string(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
}

inline bool standard(CDvrDevice* d) { return d != nullptr && IsStandardDeviceType(d->afk_device_s::type(d)); }

inline int writeMain(CDvrDevice* d, const Req& r)
{
    CTcpSocket* s = d != nullptr ? d->GetMainSocket() : nullptr;
    if (s == nullptr) return 0;
    std::vector<uint8_t> copy = r.bytes;
    return s->WriteData(reinterpret_cast<char*>(copy.data()), static_cast<int>(copy.size())) >= 0 ? 1 : 0;
}

inline void channelBytes(Req& r, int channel)
{
    const unsigned v = static_cast<unsigned>(channel + 1);
    r[2] = static_cast<uint8_t>(v >> 8);
    r[8] = static_cast<uint8_t>(v & 0xFF);
}

inline const char* baseName(const char* path)
{
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

}  // namespace DvrRequestsShared
