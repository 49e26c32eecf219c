// The network configuration's basic block (type 2, 88 bytes) between its
// bytes and the network record, and the baud table of the serial lines.
#include <array>
#include <cstring>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

constexpr std::array<int, 10> kBaudRates = {300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};

constexpr int kHostNameOffset = 8;
constexpr std::size_t kHostNameBytes = 15;  // byte 23 stays the device's
constexpr int kMulticastFlagOffset = 47;

enum SpeedDuplex : uint8_t { k100MbitAuto = 5 };

#define NET(member) offsetof(QXDEV_NET_CFG, member)
#define HOST(i, member) (NET(stRemoteHost) + (i) * sizeof(QXDEV_REMOTE_HOST) + offsetof(QXDEV_REMOTE_HOST, member))
constexpr uint8_t kAddr = sizeof(QXDEV_REMOTE_HOST::szAddress);
constexpr uint8_t kCardText = sizeof(QXDEV_ETHERNET::szIP);

// Card address rows, relative to the card.
constexpr FieldRow kCardRows[] = {
    {24, 4, offsetof(QXDEV_ETHERNET, szIP), Conv::Ipv4, kCardText},
    {28, 4, offsetof(QXDEV_ETHERNET, szSubnetMask), Conv::Ipv4, kCardText},
    {32, 4, offsetof(QXDEV_ETHERNET, szGateway), Conv::Ipv4, kCardText},
};

// The ports and the multicast flag: always written.
constexpr FieldRow kPortRows[] = {
    {62, 2, NET(wHttpPort), Conv::UInt},       {64, 2, NET(wServicePort), Conv::UInt},
    {66, 2, NET(wTcpPort), Conv::UInt},        {68, 2, NET(wMaxConnections), Conv::UInt},
    {70, 2, NET(wSslPort), Conv::UInt},        {72, 2, NET(wUdpPort), Conv::UInt},
    {kMulticastFlagOffset, 1, HOST(3, byEnable), Conv::Bit, 0},
};

// One server's rows: written only when its address text is not empty.
struct ServerRows {
    std::size_t address;  // the record offset of the address text
    FieldRow rows[3];
    int count;
};
const ServerRows kServers[] = {
    {HOST(0, szAddress),
     {{40, 4, HOST(0, szAddress), Conv::Ipv4, kAddr}, {44, 2, HOST(0, wPort), Conv::UInt},
      {84, 1, HOST(0, byEnable), Conv::UInt}},
     3},
    {HOST(1, szAddress), {{56, 4, HOST(1, szAddress), Conv::Ipv4, kAddr}, {60, 2, HOST(1, wPort), Conv::UInt}}, 2},
    {HOST(3, szAddress), {{76, 4, HOST(3, szAddress), Conv::Ipv4, kAddr}, {80, 2, HOST(3, wPort), Conv::UInt}}, 2},
    {HOST(2, szAddress), {{48, 4, HOST(2, szAddress), Conv::Ipv4, kAddr}, {52, 2, HOST(2, wPort), Conv::UInt}}, 2},
    {NET(stAuxHost.szAddress), {{36, 4, NET(stAuxHost.szAddress), Conv::Ipv4, kAddr}}, 1},
};

constexpr FieldRow kHostNameRow[] = {{kHostNameOffset, kHostNameBytes, NET(szHostName), Conv::Text}};

}  // namespace

namespace devconfig {

int BaudRateOfIndex(int index)
{
    return index >= 0 && index < static_cast<int>(kBaudRates.size()) ? kBaudRates[static_cast<std::size_t>(index)]
                                                                       : -1;
}

int BaudIndexOfRate(uint32_t rate)
{
    for (std::size_t i = 0; i < kBaudRates.size(); ++i)
        if (static_cast<uint32_t>(kBaudRates[i]) == rate) return static_cast<int>(i);
    return -1;
}

void NetworkFromBlock(std::span<const unsigned char> block, QXDEV_NET_CFG& config)
{
    DecodeFields(kHostNameRow, block, &config);
    DecodeFields(kPortRows, block, &config);
    for (const ServerRows& s : kServers) DecodeFields(std::span(s.rows, static_cast<std::size_t>(s.count)), block, &config);
    QXDEV_ETHERNET& card = config.stEthernet[0];
    DecodeFields(kCardRows, block, &card);
    card.byKind = 0;
    card.byFlags = 1;
    card.byDefault = 1;
    card.bySpeedDuplex = k100MbitAuto;
}

void NetworkIntoBlock(const QXDEV_NET_CFG& config, std::span<unsigned char> block)
{
    if (block.size() < static_cast<std::size_t>(kNetworkBlockSize)) return;
    for (const QXDEV_ETHERNET& card : config.stEthernet) {
        if (card.byKind != 0) continue;
        if (card.szIP[0] != '\0') EncodeFields(kCardRows, &card, block);
        break;
    }
    const auto* bytes = reinterpret_cast<const char*>(&config);
    for (const ServerRows& s : kServers)
        if (bytes[s.address] != '\0') EncodeFields(std::span(s.rows, static_cast<std::size_t>(s.count)), &config, block);
    std::memset(block.data() + kHostNameOffset, 0, kHostNameBytes);
    std::memcpy(block.data() + kHostNameOffset, config.szHostName, ::strnlen(config.szHostName, kHostNameBytes));
    EncodeFields(kPortRows, &config, block);
}

}  // namespace devconfig
