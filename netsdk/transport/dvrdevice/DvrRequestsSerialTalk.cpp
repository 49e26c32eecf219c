// Serial-port settings and transparent data, and the talk request and its
// audio data.
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "netsdk/transport/dvrdevice/DvrRequestsShared.h"

using namespace DvrRequestsShared;

// Opening takes two packets from one buffer: byte 9 is 1 in the first and 3 in the second, which
// goes out only if the first was accepted. Without set, only the byte 9 = 3 packet is sent, with
// byte 14 at 0.
int sendSettingSerial_dvr2(CDvrDevice* d, const afk_trans_channel_param_s* p, bool set)
{
    if (p == nullptr) return 0;
    Req r(DvrPacket::Cmd::Serial);
    // The low half of port goes out plus one, the high half in byte 15: port 0x00020001 gives byte
    // 8 = 2 and byte 15 = 2.
    r[8] = static_cast<uint8_t>((p->port & 0xFFFF) + 1);
    std::memcpy(&r[10], p->settings, 4);
    r[15] = static_cast<uint8_t>(p->port >> 16);
    if (set) {
        r[9] = 1;
        r[14] = 1;
        if (r.write(d) < 0) return 0;
        r[9] = 3;
        return r.send(d);
    }
    r[9] = 3;
    r[14] = 0;
    return r.send(d);
}

int sendTransSerialData_dvr2(CDvrDevice* d, int port, const unsigned char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    Req r(DvrPacket::Cmd::Serial);
    // Unlike the settings packet, byte 8 here only tells a zero low half from a non-zero one.
    r[8] = (port & 0xFFFF) != 0 ? 1 : 0;
    r[9] = 2;
    r[15] = static_cast<uint8_t>(static_cast<uint32_t>(port) >> 16);
    r.ext(data, static_cast<std::size_t>(length));
    return r.send(d);
}

int sendTalkRequest_dvr2(CDvrDevice* d, int channel, bool start, int value, bool flag)
{
    if (d == nullptr) return 0;
    // Starts at 0, so unless the device reports 1 the second request below is sent too.
    int32_t v = 0;
    d->device_get_info(DeviceInfo::TalkTransferMode, &v);
    Req r(DvrPacket::Cmd::Talk);
    r[8] = start ? 2 : 3;
    r[12] = static_cast<uint8_t>(channel);
    r[13] = static_cast<uint8_t>(value);
    r[14] = static_cast<uint8_t>(v);
    r[15] = flag ? 1 : 0;
    int result = r.send(d);
    // The second request follows only a queued first one, and its outcome replaces the result: 0
    // can therefore mean that just the first was queued.
    if (result != 0 && v != 1) {
        Req c(DvrPacket::Cmd::TalkRequest);
        c[8] = static_cast<uint8_t>(channel);
        c[12] = start ? 1 : 0;
        result = c.send(d);
    }
    return result;
}

namespace {
// Callers must reject negative lengths first, because the cast to size_t would turn them into huge
// ones.
Req talkData(int channel, const unsigned char* data, int length, int value)
{
    Req r(DvrPacket::Cmd::Talk);
    r[8] = 2;
    r[12] = static_cast<uint8_t>(channel);
    r[13] = static_cast<uint8_t>(value);
    r.ext(data, static_cast<std::size_t>(length));
    return r;
}
}  // namespace

int sendTalkData_dvr2(CDvrDevice* d, int channel, const unsigned char* data, int length, int value)
{
    if (length <= 0 || data == nullptr) return 0;
    return talkData(channel, data, length, value).send(d);
}

// Writes to the given socket instead of the device's main connection, and turns the send code into
// 1 or 0.
int sendTalkDataV6_dvr2(CTcpSocket* socket, int channel, const unsigned char* data, int length, int value)
{
    if (length <= 0 || data == nullptr) return 0;
    Req r = talkData(channel, data, length, value);
    return sendSocketData_dvr2(socket, r.bytes.data(), static_cast<int>(r.bytes.size())) >= 0 ? 1 : 0;
}
