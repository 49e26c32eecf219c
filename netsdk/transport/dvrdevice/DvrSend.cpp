/*
 * Builds the live-view, I-frame and flux-limit requests and writes them to a socket. Device
 * packets go through sendcammand_dvr2, which picks the main connection and hands over to sendTo,
 * except the multi-channel request, which writes to that connection itself. The monitor and
 * preview builders choose their form by protocol version: above 5 they send text through sendText,
 * otherwise a fixed binary layout, with a second text form for monitor requests the binary one
 * cannot hold. The _comm functions sit on top, either supplying transaction number 0 or refusing
 * device types outside the standard ranges. Builders return 1 or 0, while the two raw senders pass
 * on the negative codes of the write.
 */
#include "netsdk/transport/dvrdevice/DvrSend.h"

#include <arpa/inet.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "netsdk/transport/Net/TcpSocket.h"
#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrPacket.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

const char* const kSource = "dvrdevice/dvrpacket_dvr2";

// A missing socket is logged and gives -1; otherwise the result of WriteData is passed on
// unchanged, so callers test for a value of 0 or more.
int sendTo(CTcpSocket* socket, const unsigned char* packet, int length)
{
    if (socket == nullptr) {
        SDK_LOG(kSource, SDKLOG_ERROR, 0x9001000b, "invalid socket");
        return -1;
    }
    return socket->WriteData(reinterpret_cast<char*>(const_cast<unsigned char*>(packet)), length);
}

// A text-protocol packet (0xF4) around `text`.
int sendText(CDvrDevice* device, unsigned char command, const std::string& text, const unsigned char* header = nullptr)
{
    std::string packet(DvrPacket::kHeaderSize, '\0');
    // The template goes in first, so that the command and the text length written next replace
    // whatever it held in those fields.
    if (header != nullptr) std::memcpy(packet.data(), header, DvrPacket::kHeaderSize);
    packet[0] = static_cast<char>(command);
    DvrPacket::SetExtLength(reinterpret_cast<uint8_t*>(packet.data()), static_cast<uint32_t>(text.size()));
    packet += text;
    return sendcammand_dvr2(device, reinterpret_cast<const unsigned char*>(packet.data()),
                            static_cast<int>(packet.size())) >= 0
               ? 1
               : 0;
}

std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char* fmt, ...)
{
    char buf[1024];
    va_list args;
    va_start(args, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, args);
    va_end(args);
    if (n < 0) return {};
    // vsnprintf returns the length it wanted, not what it stored, so the copy is limited to the
    // buffer: a text of 1500 characters comes back as its first 1023.
    return std::string(buf, static_cast<std::size_t>(n < static_cast<int>(sizeof buf) ? n : sizeof buf - 1));
}

// Dereferences the device unchecked; callers rule out null first.
int channelCount(CDvrDevice* device) { return static_cast<int>(device->Description().channelcount); }

// Per-channel states of the old binary monitor request: byte 8+i open, byte
// 32+i stream kind, for the first min(n, 16) channels.
void fillChannelStates(CDvrDevice* device, unsigned char* packet, int n)
{
    // Touches bytes 8-23 and 32-47, so the packet must have at least 48 bytes.
    for (int i = 0; i < n && i < 16; ++i) {
        bool open = false;
        int stream = device->StreamTypeOfOpenMedia(i, &open);
        packet[8 + i] = open ? 1 : 0;
        packet[32 + i] = static_cast<unsigned char>(stream);
    }
}

}  // namespace

int sendcammand_dvr2(CDvrDevice* device, const unsigned char* packet, int length)
{
    // A null device takes the same path as a missing connection: sendTo logs it and returns -1.
    return sendTo(device != nullptr ? device->GetMainSocket() : nullptr, packet, length);
}

int sendSocketData_dvr2(CTcpSocket* socket, const unsigned char* packet, int length)
{
    return sendTo(socket, packet, length);
}

// The gaps are deliberate parts of the test: 13, 14, 52, 54 and 56 are refused, as is everything
// below 6 or above 60.
bool IsStandardDeviceType(int type)
{
    if (type >= 6 && type <= 12) return true;
    if (type >= 15 && type <= 51) return true;
    return type == 53 || type == 55 || (type >= 57 && type <= 60);
}

// Tries three forms in order: the parameter text for protocol versions above 5, the binary channel
// table, and last a text under the Monitor command for channels or devices the table cannot
// describe.
int sendMonitor_dvr2(CDvrDevice* device, int channel, int stream, bool state, ConnectionKind protocol, int connectionId,
                     const char* ip, int port, uint32_t transactionId)
{
    if (device == nullptr) return 0;
    // Just the low 24 bits of the connection number are sent: 0x01000005 becomes 5.
    const int id = connectionId & 0xFFFFFF;
    const char* addr = ip != nullptr ? ip : "";
    if (device->ProtocolVersion() > 5) {
        std::string text =
            protocol == ConnectionKind::Udp
                ? format("TransactionID:%u\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.Monitor."
                         "General\r\nchannel:%d\r\nstate:%d\r\nConnectionID:%d\r\nstream:%d\r\nIP:%s\r\nPort:%d\r\n\r\n",
                         transactionId, channel, state ? 1 : 0, id, stream, addr, port)
                : format("TransactionID:%u\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.Monitor."
                         "General\r\nchannel:%d\r\nstate:%d\r\nConnectionID:%d\r\nstream:%d\r\n\r\n",
                         transactionId, channel, state ? 1 : 0, id, stream);
        return sendText(device, DvrPacket::Cmd::TextProtocol, text);
    }
    const int n = channelCount(device);
    // Stays 0 when the device does not fill it in, which counts as below 2 in the test that
    // follows.
    int m37 = 0;
    device->device_get_info(DeviceInfo::PicInPicAbility, &m37);
    // The binary form has one byte per channel for channels 0-15 only: a
    // channel outside them (on a device reporting fewer channels) would be
    // written over other fields or past the packet, so it takes the text form.
    if (n <= 16 && (m37 < 2 || channel <= 15) && channel >= 0 && channel < 16) {
        // Large enough for the longest form used here, a 32-byte header with a 40-byte extension.
        unsigned char packet[96] = {};
        packet[0] = DvrPacket::Cmd::Monitor;
        packet[3] = 1;
        // The table describes the open state of the device's channels together, so the current
        // states are filled in first and the requested channel is then written over them.
        // Reversing the two would undo the request.
        fillChannelStates(device, packet, n);
        packet[8 + channel] = state ? 1 : 0;
        // Stream 0 leaves the stream byte that fillChannelStates took from the open media.
        if (stream != 0) packet[32 + channel] = static_cast<unsigned char>(stream);
        int split = 0;
        int sub = 0;
        // Only the yes or no answer matters; split and sub just receive the values the call hands
        // back.
        if (device->PreviewOpenAt(n, &split, &sub)) DvrPacket::SetU16(packet + 24, 0x00FF);
        uint32_t ext = 16;
        if (protocol == ConnectionKind::Udp || (protocol == ConnectionKind::Multicast && device->ProtocolVersion() <= 4)) {
            packet[26] = static_cast<unsigned char>(protocol);
            ext = 40;
            // Wipes the per-channel stream bytes filled in above, since this longer extension uses
            // the same place for the address, port and one channel's state. The packet then has 32
            // + 40 = 72 bytes.
            std::memset(packet + 32, 0, 40);
            if (protocol == ConnectionKind::Udp) {
                in_addr a{};
                ::inet_pton(AF_INET, addr, &a);
                // s_addr is already in network byte order, so it is copied raw and must not go
                // through a byte-order helper.
                std::memcpy(packet + 32, &a.s_addr, 4);
                DvrPacket::SetU16(packet + 36, static_cast<uint16_t>(port));
            }
            packet[38] = static_cast<unsigned char>(channel);
            packet[39] = state ? 1 : 0;
            packet[40] = static_cast<unsigned char>(stream);
        } else if (protocol == ConnectionKind::Multicast) {
            // Reached only by version 5: higher versions left with the text form, and 4 or lower
            // took the long extension. The 16 stream bytes stay in use.
            packet[26] = 2;
        }
        DvrPacket::SetExtLength(packet, ext);
        return sendcammand_dvr2(device, packet, static_cast<int>(32 + ext)) >= 0 ? 1 : 0;
    }
    // sendText copies this header and then sets the command and length itself, so only the other
    // fields are given here.
    unsigned char header[32] = {};
    header[3] = 1;
    header[26] = 8;
    std::string text;
    if (protocol == ConnectionKind::Udp) {
        text = format("ChannelName:%d\r\nStream:%d\r\nOperate:%d\r\nProtocol:udp\r\nip:%s\r\nport:%d\r\n\r\n", channel,
                      stream, state ? 1 : 0, addr, port);
    } else if (protocol == ConnectionKind::Multicast) {
        text = format("ChannelName:%d\r\nStream:%d\r\nOperate:%d\r\nProtocol:multicast\r\n\r\n", channel, stream,
                      state ? 1 : 0);
    } else {
        text = format("ChannelName:%d\r\nStream:%d\r\nOperate:%d\r\nProtocol:tcp\r\n\r\n", channel, stream,
                      state ? 1 : 0);
    }
    return sendText(device, DvrPacket::Cmd::Monitor, text, header);
}

// Starts from the current channel states and lays the entries over them, so one packet changes
// several channels at once. With null entries it sends the current states as they are.
int sendMonitor_dvr2_multirealplay(CDvrDevice* device, const afk_channel_connect_handle_param* entries, int count,
                                   bool state)
{
    if (device == nullptr || device->GetMainSocket() == nullptr) return 0;
    unsigned char packet[48] = {};
    packet[0] = DvrPacket::Cmd::Monitor;
    packet[3] = 1;
    // The table has 16 places, so entries are accepted only below the smaller of 16 and the
    // channel count; others are skipped without failing the call. On an 8-channel device channel 8
    // is ignored.
    int bound = channelCount(device) < 16 ? channelCount(device) : 16;
    fillChannelStates(device, packet, bound);
    for (int i = 0; entries != nullptr && i < count; ++i) {
        int c = entries[i].channel;
        if (c >= 0 && c < bound) {
            packet[8 + c] = state ? 1 : 0;
            packet[32 + c] = static_cast<unsigned char>(entries[i].streamKind);
        }
    }
    DvrPacket::SetExtLength(packet, 16);
    return device->GetMainSocket()->WriteData(reinterpret_cast<char*>(packet), sizeof packet) >= 0 ? 1 : 0;
}

int sendPreview_dvr2(CDvrDevice* device, int splitType, int channel, bool on, ConnectionKind protocol, int connectionId,
                     const char* ip, int port, uint32_t transactionId)
{
    if (device == nullptr) return 0;
    // The group of the split the channel falls in: channel 5 with a split of 4 gives 1. A split of
    // 0 would divide by zero, hence the test.
    const int sub = splitType != 0 ? channel / splitType : 0;
    const int id = connectionId & 0xFFFFFF;
    if (device->ProtocolVersion() > 5) {
        // The text form has no on/off field, so switching off is expressed as split type 0.
        int split = on ? splitType : 0;
        std::string text =
            protocol == ConnectionKind::Udp
                ? format("TransactionID:%u\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.Preview."
                         "General\r\nSplitType:%d\r\nConnectionID:%d\r\nSubMode:%d\r\nIP:%s\r\nPort:%d\r\nChannel:%d\r\n\r\n",
                         transactionId, split, id, sub, ip != nullptr ? ip : "", port, channel)
                : format("TransactionID:%u\r\nMethod:GetParameterNames\r\nParameterName:Talvo.Device.Network.Preview."
                         "General\r\nSplitType:%d\r\nConnectionID:%d\r\nSubMode:%d\r\nChannel:%d\r\n\r\n",
                         transactionId, split, id, sub, channel);
        return sendText(device, DvrPacket::Cmd::TextProtocol, text);
    }
    // The binary form carries neither the connection number nor the address and protocol; when
    // off, bytes 24 and 25 simply stay 0.
    unsigned char packet[32] = {};
    packet[0] = DvrPacket::Cmd::Monitor;
    packet[3] = 1;
    std::memset(packet + 8, 2, 16);
    if (on) {
        packet[24] = static_cast<unsigned char>(splitType);
        if (splitType != 0) packet[25] = static_cast<unsigned char>(sub);
    }
    return sendcammand_dvr2(device, packet, sizeof packet) >= 0 ? 1 : 0;
}

int sendForceIframe_dvr2(CDvrDevice* device, int channel, int stream)
{
    unsigned char packet[32] = {};
    packet[0] = DvrPacket::Cmd::ForceIFrame;
    // The channel's place depends on the stream: channel 3 goes into byte 8 for stream 0 and into
    // byte 9 for any other.
    packet[stream == 0 ? 8 : 9] = static_cast<unsigned char>(channel);
    packet[12] = static_cast<unsigned char>(stream);
    return sendcammand_dvr2(device, packet, sizeof packet) >= 0 ? 1 : 0;
}

int sendLimitFlux_dvr2(CDvrDevice* device, int value)
{
    unsigned char packet[32] = {};
    packet[0] = DvrPacket::Cmd::LimitFlux;
    // The field has 16 bits, so higher bits of the value are dropped.
    DvrPacket::SetU16(packet + 8, static_cast<uint16_t>(value));
    return sendcammand_dvr2(device, packet, sizeof packet) >= 0 ? 1 : 0;
}

int sendMonitor_comm(CDvrDevice* device, int channel, int stream, bool state, ConnectionKind protocol, int connectionId,
                     const char* ip, int port)
{
    return sendMonitor_dvr2(device, channel, stream, state, protocol, connectionId, ip, port, 0);
}

int sendPreview_comm(CDvrDevice* device, int splitType, int channel, bool on, ConnectionKind protocol, int connectionId,
                     const char* ip, int port)
{
    return sendPreview_dvr2(device, splitType, channel, on, protocol, connectionId, ip, port, 0);
}

int sendForceIframe_comm(CDvrDevice* device, int channel, int stream)
{
    // The type is checked before anything is built, so a refused device gets no packet and the
    // caller gets 0.
    if (device == nullptr || !IsStandardDeviceType(device->afk_device_s::type(device))) return 0;
    return sendForceIframe_dvr2(device, channel, stream);
}

int sendLimitFlux_comm(CDvrDevice* device, int value)
{
    if (device == nullptr || !IsStandardDeviceType(device->afk_device_s::type(device))) return 0;
    return sendLimitFlux_dvr2(device, value);
}

int getframerate_comm(CDvrDevice*, int code)
{
    static const int rates[14] = {1, 1, 1, 1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 20};
    // Codes 49 to 62 index the table from 0: 57 gives entry 8, which is 6. Any other code gives 0,
    // and the device is not consulted.
    return code >= 49 && code <= 62 ? rates[code - 49] : 0;
}
