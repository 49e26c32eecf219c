// The device packet: a fixed 32-byte header followed by an extension whose
// length the header carries at bytes 4-7. All integers are little-endian and
// are read and written only through the accessors below. This header also
// names the command codes and the packed date-time of record queries.
#pragma once
#ifndef TALVO_INSIDE_netsdk_transport
#error "netsdk_transport keeps this header to itself: include netsdk/transport/dvrdevice/DvrInterface.h"
#endif

#include <cstddef>
#include <cstdint>

namespace DvrPacket {

constexpr std::size_t kHeaderSize = 32;
// Packets of this size or more are refused by the receiving connection.
constexpr std::size_t kMaxPacketSize = 51200;

// Byte offsets inside the header.
constexpr std::size_t kOffCommand = 0;
constexpr std::size_t kOffChannelHigh = 2;  // high byte of the 1-based channel
constexpr std::size_t kOffExtLength = 4;    // u32
constexpr std::size_t kOffSubCommand = 8;   // also the low byte of the 1-based channel

// Little-endian accessors.
inline uint16_t GetU16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
inline uint32_t GetU32(const uint8_t* p)
{
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}
inline void SetU16(uint8_t* p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void SetU32(uint8_t* p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

inline uint8_t Command(const uint8_t* header) { return header[kOffCommand]; }
inline uint32_t ExtLength(const uint8_t* header) { return GetU32(header + kOffExtLength); }
inline void SetExtLength(uint8_t* header, uint32_t length) { SetU32(header + kOffExtLength, length); }
// Whole packet length (header + extension) as a 64-bit value, so that a hostile
// extension length cannot wrap.
inline uint64_t PacketLength(const uint8_t* header) { return kHeaderSize + static_cast<uint64_t>(ExtLength(header)); }

// Channel numbers travel 1-based: the low byte of (channel + 1) at byte 8,
// its high byte at byte 2.
inline void SetChannel(uint8_t* header, int channel)
{
    unsigned v = static_cast<unsigned>(channel + 1);
    header[kOffSubCommand] = static_cast<uint8_t>(v & 0xFF);
    header[kOffChannelHigh] = static_cast<uint8_t>((v >> 8) & 0xFF);
}
// The 0-based channel of a header written by SetChannel.
inline int GetChannel(const uint8_t* header)
{
    return static_cast<int>(header[kOffSubCommand] | (header[kOffChannelHigh] << 8)) - 1;
}
// The value at byte 8 that stands for all channels in the record query.
constexpr uint8_t kAllChannels = 0xFF;

// Packed time (u32): bits 31-26 year - 2000, 25-22 month, 21-17 day,
// 16-12 hour, 11-6 minute, 5-0 second.
uint32_t PackTime(int year, int month, int day, int hour, int minute, int second);
// Fields in the order year, month, day, hour, minute, second.
void UnpackTime(uint32_t packed, int out[6]);

// Command codes.
namespace Cmd {
// requests (client to device)
constexpr uint8_t CloseDevice = 0x0A;
constexpr uint8_t Monitor = 0x11;
constexpr uint8_t Control = 0x12;
constexpr uint8_t AlarmSetting = 0x1A;
constexpr uint8_t DecoderAlarmSetting = 0x1B;
constexpr uint8_t Talk = 0x1D;
constexpr uint8_t Serial = 0x20;
constexpr uint8_t AlarmQuery = 0x23;
constexpr uint8_t DeviceTime = 0x24;
constexpr uint8_t DeviceControl = 0x60;
constexpr uint8_t BurningControl = 0x61;
constexpr uint8_t EmailTest = 0x62;
constexpr uint8_t AlarmSubscribe = 0x68;
constexpr uint8_t ForceIFrame = 0x80;
constexpr uint8_t LimitFlux = 0x81;
constexpr uint8_t QueryDevState = 0x82;
constexpr uint8_t QueryConfig210 = 0x83;
constexpr uint8_t TransPtz = 0x98;
constexpr uint8_t TransPtz2 = 0x99;
constexpr uint8_t Login = 0xA0;
constexpr uint8_t KeepAlive = 0xA1;  // also the old-style alarm query
constexpr uint8_t QueryLog = 0xA2;
constexpr uint8_t QueryConfig = 0xA3;
constexpr uint8_t QuerySystemInfo = 0xA4;
constexpr uint8_t QueryRecord = 0xA5;
constexpr uint8_t UserOperate = 0xA6;
constexpr uint8_t QueryChannelName = 0xA8;
constexpr uint8_t TalkRequest = 0xC0;
constexpr uint8_t SetupConfig = 0xC1;
constexpr uint8_t DownloadByFile = 0xC2;
constexpr uint8_t RecordState = 0xC5;
constexpr uint8_t SetupConfig2 = 0xC6;
constexpr uint8_t Upgrade = 0xC7;
constexpr uint8_t DownloadStop = 0xC9;
constexpr uint8_t DownloadControl = 0xCA;
constexpr uint8_t DownloadByTime = 0xCB;
constexpr uint8_t DownloadPause = 0xCC;
constexpr uint8_t QueryProtocol = 0xCD;
constexpr uint8_t PlaySpeed = 0xCE;
constexpr uint8_t CameraUpgrade = 0xD1;
constexpr uint8_t BlackWhiteList = 0xD2;
constexpr uint8_t JsonKind65 = 0xDA;
constexpr uint8_t SubConnection = 0xF1;
constexpr uint8_t ConfigFile = 0xF3;
constexpr uint8_t TextProtocol = 0xF4;
constexpr uint8_t NewConfig = 0xF5;
constexpr uint8_t Json = 0xF6;
// answers and reports (device to client) that only the device sends
constexpr uint8_t Answer0B = 0x0B;
constexpr uint8_t LoginAnswer = 0xB0;
constexpr uint8_t Answer4 = 0xB4;
constexpr uint8_t Media = 0xBC;
}  // namespace Cmd

// Codes that the receive dispatch routes when the device sends them.
bool IsDispatchedByDevice(uint8_t command);

}  // namespace DvrPacket
