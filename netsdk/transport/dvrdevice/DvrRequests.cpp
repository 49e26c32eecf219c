// The checks of caller texts and the status queries and settings: channel
// names, alarm inputs and outputs, device time, protocol, device state,
// serial ports, logs, system information, user operations and the e-mail
// test.
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "netsdk/transport/dvrdevice/DvrRequestsShared.h"

using namespace DvrRequestsShared;

// Checks caller texts and turns status queries and settings into small binary packets. Each sender
// creates a Req with its command, writes the parameters into header bytes, appends caller data
// with ext() where the request carries some, and returns what send() reports. The channel name
// query differs in that it sends two packets and joins their results. Nothing is kept between
// calls, and a length or buffer that fails a check gives 0 before send() is reached.
bool DvrTextFieldOk(const char* text, std::size_t maxLength)
{
    if (text == nullptr) return false;
    // Looking one byte past the limit tells a text that just fits from one that is too long,
    // without scanning further: with maxLength 8, eight characters give 8 and pass, while nine or
    // more give 9 and are refused.
    std::size_t n = ::strnlen(text, maxLength + 1);
    if (n > maxLength) return false;
    return std::memchr(text, '\r', n) == nullptr && std::memchr(text, '\n', n) == nullptr;
}

int sendQueryChannelName_dvr2(CDvrDevice* d)
{
    Req a(DvrPacket::Cmd::QueryChannelName);
    Req b(DvrPacket::Cmd::QueryChannelName);
    b[8] = 1;
    // Both queries go out even when the first one fails; the result is 1 only when both succeed.
    int r1 = a.send(d);
    int r2 = b.send(d);
    return r1 != 0 && r2 != 0 ? 1 : 0;
}

int sendQueryAlarmInput_dvr2(CDvrDevice* d) { Req r(0x23); return r.send(d); }
int sendQueryAlarmOutput_dvr2(CDvrDevice* d) { Req r(0x23); r[8] = 1; return r.send(d); }
int sendQueryAlarmTrrigerMode_dvr2(CDvrDevice* d) { Req r(0x23); r[8] = 5; return r.send(d); }
int sendQueryDeviceTime_dvr2(CDvrDevice* d) { Req r(DvrPacket::Cmd::DeviceTime); return r.send(d); }

int sendSetupDeviceTime_dvr2(CDvrDevice* d, int year, int month, int day, int hour, int minute, int second)
{
    Req r(DvrPacket::Cmd::DeviceTime);
    r[8] = 1;
    // The year travels as two digits, so 2024 is sent as 24.
    r[16] = static_cast<uint8_t>(year % 100);
    r[17] = static_cast<uint8_t>(month);
    r[18] = static_cast<uint8_t>(day);
    r[19] = static_cast<uint8_t>(hour);
    r[20] = static_cast<uint8_t>(minute);
    r[21] = static_cast<uint8_t>(second);
    return r.send(d);
}

int sendQueryProtocol_dvr2(CDvrDevice* d, int kind, uint32_t value)
{
    Req r(DvrPacket::Cmd::QueryProtocol);
    r[8] = static_cast<uint8_t>(kind);
    r[9] = static_cast<uint8_t>(value);
    return r.send(d);
}

int sendQuerydevstate_dvr2(CDvrDevice* d, uint8_t kind, uint8_t value)
{
    Req r(DvrPacket::Cmd::QueryDevState);
    // The order is the reverse of sendQueryProtocol_dvr2: here the value goes to byte 8 and the
    // kind to byte 9.
    r[8] = value;
    r[9] = kind;
    return r.send(d);
}

int sendQueryTransCom_dvr2(CDvrDevice* d, int port)
{
    Req r(DvrPacket::Cmd::Serial);
    // Ports count from 0 in the argument but from 1 in the packet, so port 0 is sent as 1. Bits 16
    // to 23 of the argument travel separately in byte 15.
    r[8] = static_cast<uint8_t>(port + 1);
    r[9] = 5;
    r[15] = static_cast<uint8_t>(static_cast<uint32_t>(port) >> 16);
    return r.send(d);
}

int sendQueryLog_dvr2(CDvrDevice* d, int offset, int kind, const unsigned char* data, int length)
{
    Req r(DvrPacket::Cmd::QueryLog);
    // The request's buffer has 1024 bytes after the header: longer data
    // would overrun it, and data the caller does not have cannot be sent.
    if ((kind == 2 || kind == 3) && (length < 0 || length > 1024 || (data == nullptr && length > 0))) return 0;
    switch (kind) {
    case 0:
        // An offset of -1 leaves bytes 9 and 16 as they are, and offset 0 also sets byte 9. Only
        // the low byte of other offsets is sent.
        if (offset != -1) {
            if (offset == 0) r[9] = 1;
            r[16] = static_cast<uint8_t>(offset);
        }
        break;
    case 1:
        if (offset != -1) {
            if (offset == 0) r[9] = 1;
            r[16] = static_cast<uint8_t>(offset);
            r[17] = 1;
        }
        break;
    case 2:
        r[9] = 2;
        r[16] = static_cast<uint8_t>(offset);
        r.ext(data, static_cast<std::size_t>(length));
        break;
    case 3:
        r[9] = 3;
        r.ext(data, static_cast<std::size_t>(length));
        break;
    default: break;
    }
    return r.send(d);
}

int sendQuerySystemInfo_dvr2(CDvrDevice* d, int kind, int value, const unsigned char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    Req r(DvrPacket::Cmd::QuerySystemInfo);
    r[8] = static_cast<uint8_t>(kind);
    r.ext(data, static_cast<std::size_t>(length));
    if (kind == 4) r[12] = 0xFF;
    if (kind == 31) r[20] = 1;
    // The value is split over two bytes that are not adjacent: 0x1234 puts 0x34 in byte 12 and
    // 0x12 in byte 20.
    if (kind == 34) {
        r[12] = static_cast<uint8_t>(value);
        r[20] = static_cast<uint8_t>(value >> 8);
    }
    if (kind == 36 || kind == 47) r[12] = static_cast<uint8_t>(value);
    return r.send(d);
}

int sendUserOperate_dvr2(CDvrDevice* d, int operation, const unsigned char* data, int length)
{
    if (length < 0 || (data == nullptr && length > 0)) return 0;
    Req r(DvrPacket::Cmd::UserOperate);
    r[8] = static_cast<uint8_t>(operation);
    r.ext(data, static_cast<std::size_t>(length));
    return r.send(d);
}

int sendEmailTestFunc_dvr2(CDvrDevice* d, int kind, int, const unsigned char* data, int dataLength)
{
    Req r(DvrPacket::Cmd::EmailTest);
    r[8] = static_cast<uint8_t>(kind);
    if (kind == 4) {
        if (data == nullptr || dataLength < 0) return 0;
        // The text ends at its first NUL or at dataLength, whichever comes first, so the buffer
        // needs no terminator and none is sent.
        r.ext(data, ::strnlen(reinterpret_cast<const char*>(data), static_cast<std::size_t>(dataLength)));
    } else if (kind == 3) {
        // The test record is 376 bytes: a shorter buffer is refused, never read past.
        if (data == nullptr || dataLength < 376) return 0;
        r.ext(data, 376);
    }
    return r.send(d);
}
