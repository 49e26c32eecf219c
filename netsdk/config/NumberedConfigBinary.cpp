// The numbered commands the binary configuration module serves: serial
// ports (82), the backup video format (84), the network configuration with
// ten interfaces (91), the mobile-network flow of each module (93), the
// snapshot settings of every channel (119), the wireless networks the device
// sees (88) and the bit-rate limit (118).
#include <algorithm>
#include <cstring>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/config/ExConfigLog.h"
#include "netsdk/transport/platform/LogManager.h"


namespace {

using devconfig::code;

using devconfig::getU32;
using devconfig::putU32;

constexpr uint32_t kTraceParam = 0x90000001;
constexpr uint32_t kTraceLength = 0x90000021;

// The flow of one mobile-network module: configuration type 129, the
// module's index, a block of this length; the module count is the first
// byte of device state 46, asked with a wait of its own.
constexpr int kFlowType = 129;
constexpr int kModuleState = 46;
constexpr int kModuleStateSize = 256;
constexpr int kModuleStateWaitMs = 1000;

// The snapshot settings of a device of type 28 leave out four channels.
constexpr int kFewerSnapshotType = 28;
constexpr int kFewerSnapshotChannels = 4;

// The bit-rate limit: configuration type 20, parameter 0, 32 bytes whose
// first word is the limit in bits per second; asked into a larger buffer.
constexpr int kBitRateType = 20;
constexpr int kBitRateBlock = 32;
constexpr int kBitRateAsk = 68;
constexpr int kBitRateShift = 10;

// The wireless networks: the device must have wireless (system information
// 18, first byte 1), then configuration type 135 lists them, 128-byte
// entries (parameter 1) or on older devices 44-byte ones (parameter 0).
constexpr int kWirelessInfo = 18;
constexpr int kWirelessInfoSize = 4;
// The list holds 32 networks (4096 or 1408 bytes of entries); a device that
// sees more sends them all and the first 32 are kept, so the reply buffer
// takes a longer list.
constexpr int kWlanType = 135;
constexpr int kWlanParam = 1;
constexpr int kWlanEntry = 128;
constexpr int kWlanOlderParam = 0;
constexpr int kWlanOlderEntry = 44;
constexpr int kWlanReplyLimit = 64 * 1024;
constexpr uint8_t kWlanValueOffset = 3;

// Entry offsets of the wireless networks.
enum WlanAt : int {
    kWlanName = 0,
    kWlanSecond = 36,
    kWlanPair = 54,
    kWlanValue1 = 56,
    kWlanValue2 = 60,
    kWlanTriple = 64,
    kWlanOlderPair = 36,
    kWlanOlderTriple = 40,
};

// The interfaces of the network configuration the command carries.
constexpr int kNetInterfaces = QX_NET_SHORT_ETHERNET;
constexpr std::size_t kInterfaceName = sizeof(NET_CFG_SHORT_ETHERNET::szName) - 1;

// The structures of the commands: one each, or one per module or channel.
constexpr uint32_t kFlowSize = sizeof(QXDEV_3GFLOW_INFO_CFG);

// A text of the device (UTF-8, the local code page here) into a member:
// at most size - 1 bytes, never ending inside a character.
void textIn(char* member, std::size_t size, const unsigned char* from, std::size_t width)
{
    const auto* text = reinterpret_cast<const char*>(from);
    std::size_t n = ::strnlen(text, std::min(width, size - 1));
    if (n == size - 1 && n < width && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    std::memset(member, 0, size);
    std::memcpy(member, text, n);
}

int lengthError(int got, int expected)
{
    EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d.", got, expected);
    return code(NET_RETURN_DATA_ERROR);
}

constexpr const char* kReadSizeMessage = "Error config size. dwOutBufferSize=%d, expectedSize=%d";
constexpr const char* kWriteSizeMessage = "Error config size. dwInBufferSize=%d, expectedSize=%d";

int sizeError(const char* message, uint32_t length, uint32_t expected)
{
    EXCONFIG_LOG(kTraceParam, message, static_cast<int>(length), static_cast<int>(expected));
    return code(NET_ILLEGAL_PARAM);
}

// --- command 91 --------------------------------------------------------------------

// The mail server's settings as the command's remote host.
void mailHostOf(const QXDEV_NET_MAIL& mail, QXDEV_REMOTE_HOST& host)
{
    std::memcpy(host.szAddress, mail.szServer, sizeof host.szAddress);
    host.wPort = mail.wPort;
    std::memcpy(host.szUserName, mail.szUserName, sizeof mail.szUserName);
    std::memcpy(host.szPassword, mail.szPassword, sizeof mail.szPassword);
}

uint16_t skipMailMarker(const QXDEV_REMOTE_HOST& host)
{
    const auto* at = reinterpret_cast<const unsigned char*>(host.szAddress) + QX_NET_SHORT_SKIP_MAIL_AT;
    return static_cast<uint16_t>(at[0] | (at[1] << 8));
}

void mailOf(const QXDEV_REMOTE_HOST& host, QXDEV_NET_MAIL& mail)
{
    if (skipMailMarker(host) == 1) {
        mail.wNoUpdate = 1;
        return;
    }
    std::memcpy(mail.szServer, host.szAddress, sizeof mail.szServer);
    mail.szServer[sizeof mail.szServer - 1] = '\0';
    mail.wPort = host.wPort;
    std::memcpy(mail.szUserName, host.szUserName, sizeof mail.szUserName - 1);
    mail.szUserName[sizeof mail.szUserName - 1] = '\0';
    std::memcpy(mail.szPassword, host.szPassword, sizeof mail.szPassword - 1);
    mail.szPassword[sizeof mail.szPassword - 1] = '\0';
}

// The members both structures carry, one way or the other.
template <typename From, typename To>
void commonNetMembers(const From& from, To& to)
{
    std::memcpy(to.szHostName, from.szHostName, sizeof to.szHostName);
    to.wMaxConnections = from.wMaxConnections;
    to.wTcpPort = from.wTcpPort;
    to.wUdpPort = from.wUdpPort;
    to.wHttpPort = from.wHttpPort;
    to.wServicePort = from.wServicePort;
    to.wSslPort = from.wSslPort;
    to.nEthernetNum = from.nEthernetNum;
    std::copy(std::begin(from.stRemoteHost), std::end(from.stRemoteHost), std::begin(to.stRemoteHost));
    to.stPppoe = from.stPppoe;
    std::memcpy(to.szPppoeAddress, from.szPppoeAddress, sizeof to.szPppoeAddress);
    to.stDomainHost = from.stDomainHost;
    std::memcpy(to.szDomainName, from.szDomainName, sizeof to.szDomainName);
    to.stAuxHost = from.stAuxHost;
}

int interfaceCount(int32_t declared) { return std::clamp(declared, 0, kNetInterfaces); }

template <typename From, typename To>
void interfaceMembers(const From& from, To& to)
{
    std::memcpy(to.szIP, from.szIP, sizeof to.szIP);
    std::memcpy(to.szSubnetMask, from.szSubnetMask, sizeof to.szSubnetMask);
    std::memcpy(to.szGateway, from.szGateway, sizeof to.szGateway);
    to.bySpeedDuplex = from.bySpeedDuplex;
    to.byKind = from.byKind;
    to.byFlags = from.byFlags;
    to.byDefault = from.byDefault;
    std::memcpy(to.szMAC, from.szMAC, sizeof to.szMAC);
    to.byBondMode = from.byBondMode;
}

int readNetShort(CDevConfig& config, afk_device_s* device, NET_CFG_SHORT& out, int waitMs)
{
    NET_CFG_EX net{};
    if (const int r = config.GetDevConfig_NetCfg(device, net, kNetInterfaces, waitMs); r < 0) return r;
    out.dwSize = sizeof out;
    commonNetMembers(net, out);
    mailHostOf(net.stMail, out.stMailHost);
    for (int i = 0; i < interfaceCount(net.nEthernetNum); ++i) {
        interfaceMembers(net.stEthernet[i], out.stEthernet[i]);
        std::memcpy(out.stEthernet[i].szName, net.stEthernet[i].szName, kInterfaceName);
    }
    return 0;
}

// The device's network configuration with what the command carries laid
// over it: the interface names, the mail settings the command does not carry
// and the interfaces' other bytes keep the device's values.
// Written from a zeroed configuration instead, every mail setting the short
// structure has no room for (receivers, sender, ...) was wiped on the device.
int writeNetShort(CDevConfig& config, afk_device_s* device, const NET_CFG_SHORT& in, int waitMs)
{
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    NET_CFG_EX net{};
    if (const int r = config.GetDevConfig_NetCfg(device, net, kNetInterfaces, waitMs); r < 0) return r;
    net.dwSize = sizeof net;
    commonNetMembers(in, net);
    net.nEthernetNum = interfaceCount(in.nEthernetNum);
    for (int i = 0; i < net.nEthernetNum; ++i) interfaceMembers(in.stEthernet[i], net.stEthernet[i]);
    mailOf(in.stMailHost, net.stMail);
    return config.SetDevConfig_NetCfg(device, &net, kNetInterfaces, waitMs);
}

// --- command 88 --------------------------------------------------------------------

int readWlanList(CDevConfig& config, afk_device_s* device, QXDEV_WLAN_DEVICE_LIST_EX& out, int waitMs)
{
    char wireless[kWirelessInfoSize] = {};
    int got = 0;
    if (config.QuerySystemInfo(device, kWirelessInfo, wireless, kWirelessInfoSize, &got, waitMs) != 0 ||
        got != kWirelessInfoSize || wireless[0] != 1)
        return code(NET_UNSUPPORTED);
    out.dwSize = sizeof out;
    std::vector<unsigned char> block(kWlanReplyLimit, 0);
    got = 0;
    int entry = kWlanEntry;
    if (config.QueryConfig(device, kWlanType, kWlanParam, reinterpret_cast<char*>(block.data()), kWlanReplyLimit,
                           &got, waitMs) < 0) {
        entry = kWlanOlderEntry;
        got = 0;
        std::fill(block.begin(), block.end(), 0);
        const int r = config.QueryConfig(device, kWlanType, kWlanOlderParam, reinterpret_cast<char*>(block.data()),
                                         kWlanReplyLimit, &got, waitMs);
        if (r < 0) return r;
    }
    if (got <= 0 || got % entry != 0) return lengthError(got, entry);
    const int count = std::min(got / entry, QX_MAX_WLAN_DEVICE_EX);
    out.bWlanDevCount = static_cast<uint8_t>(count);
    for (int i = 0; i < count; ++i) {
        const unsigned char* e = block.data() + static_cast<std::size_t>(i) * static_cast<std::size_t>(entry);
        QXDEV_WLAN_DEVICE_EX& d = out.lstWlanDev[i];
        textIn(d.szSSID, sizeof d.szSSID, e + kWlanName, sizeof d.szSSID);
        if (entry == kWlanOlderEntry) {
            d.byPair[0] = e[kWlanOlderPair];
            d.byTriple[1] = e[kWlanOlderTriple];
            continue;
        }
        std::memcpy(d.szSecond, e + kWlanSecond, sizeof d.szSecond);
        d.szSecond[sizeof d.szSecond - 1] = '\0';
        std::memcpy(d.byPair, e + kWlanPair, sizeof d.byPair);
        d.dwValue1 = getU32(e + kWlanValue1);
        d.dwValue2 = getU32(e + kWlanValue2);
        d.byTriple[0] = e[kWlanTriple];
        d.byTriple[1] = e[kWlanTriple + 1] != 0 ? static_cast<uint8_t>(e[kWlanTriple + 1] + kWlanValueOffset) : 0;
        d.byTriple[2] = e[kWlanTriple + 2];
    }
    return 0;
}

// --- command 118 -------------------------------------------------------------------

int readBitRate(CDevConfig& config, afk_device_s* device, _QXDEV_BIT_RATE& out, int waitMs)
{
    unsigned char block[kBitRateAsk] = {};
    int got = 0;
    const int r = config.QueryConfig(device, kBitRateType, 0, reinterpret_cast<char*>(block), kBitRateAsk, &got,
                                     waitMs);
    if (r < 0) return r;
    if (got != kBitRateBlock) return lengthError(got, kBitRateBlock);
    out.dwLimitBitRate = getU32(block) >> kBitRateShift;
    return r;
}

int writeBitRate(CDevConfig& config, afk_device_s* device, const _QXDEV_BIT_RATE& in, int waitMs)
{
    unsigned char block[kBitRateBlock] = {};
    putU32(block, in.dwLimitBitRate << kBitRateShift);
    return config.SetupConfig(device, kBitRateType, 0, reinterpret_cast<const char*>(block), kBitRateBlock, waitMs);
}

// --- command 93 --------------------------------------------------------------------

int readFlows(CDevConfig& config, afk_device_s* device, char* out, uint32_t length, uint32_t* returned, int waitMs)
{
    std::vector<char> state(kModuleStateSize, 0);
    int got = 0;
    if (const int r = config.QueryDevState(device, kModuleState, state.data(), kModuleStateSize, &got,
                                           kModuleStateWaitMs, 0);
        r < 0)
        return r;
    const uint32_t modules = std::min<uint32_t>(length / kFlowSize, static_cast<unsigned char>(state[0]));
    for (uint32_t i = 0; i < modules; ++i) {
        std::vector<char> block(kFlowSize, 0);
        got = 0;
        const int r = config.QueryConfig(device, kFlowType, static_cast<int>(i), block.data(),
                                         static_cast<int>(kFlowSize), &got, waitMs);
        if (r < 0) return r;
        if (static_cast<uint32_t>(got) != kFlowSize) return lengthError(got, static_cast<int>(kFlowSize));
        std::memcpy(out + i * kFlowSize, block.data(), kFlowSize);
    }
    *returned = modules * kFlowSize;
    return 0;
}

int writeFlows(CDevConfig& config, afk_device_s* device, const char* in, uint32_t length, int waitMs)
{
    int result = 0;
    for (uint32_t i = 0; i < length / kFlowSize; ++i) {
        result = config.SetupConfig(device, kFlowType, static_cast<int>(i), in + i * kFlowSize,
                                    static_cast<int>(kFlowSize), waitMs);
        if (result < 0) return result;
    }
    return result;
}

// --- command 119 -------------------------------------------------------------------

int snapshotChannels(afk_device_s* device)
{
    const int channels = device->channelcount != nullptr ? device->channelcount(device) : 0;
    const int type = device->type != nullptr ? device->type(device) : 0;
    return std::max(type == kFewerSnapshotType ? channels - kFewerSnapshotChannels : channels, 0);
}

// The snapshot settings of every channel, when the caller's buffer holds
// them: the channel count, or the size error.
int snapshotsFor(afk_device_s* device, uint32_t length, const char* message, std::vector<QXDEV_SNAP_CFG_EX>& snaps)
{
    const int n = snapshotChannels(device);
    const uint32_t expected = static_cast<uint32_t>(n) * sizeof(QXDEV_SNAP_CFG_EX);
    if (length < expected) return sizeError(message, length, expected);
    // A device without snapshot channels is still asked, with room for a
    // record it never fills.
    snaps.assign(static_cast<std::size_t>(std::max(n, 1)), QXDEV_SNAP_CFG_EX{});
    return n;
}

// One structure read by `read` into the caller's buffer.
template <typename T, typename Read>
int readInto(char* out, uint32_t& delivered, Read read)
{
    T cfg{};
    const int r = read(cfg);
    delivered = sizeof cfg;
    std::memcpy(out, &cfg, sizeof cfg);
    return r;
}

// A structure copied into an aligned one for the module and back.
template <typename T>
T structureOf(const char* in)
{
    T t;
    std::memcpy(&t, in, sizeof t);
    return t;
}

}  // namespace

namespace numbered {

int ReadBinaryRow(CDevConfig& config, afk_device_s* device, uint32_t command, char* out, uint32_t length,
                  uint32_t* returned, int waitMs)
{
    int r = 0;
    uint32_t delivered = 0;
    switch (command) {
    case kCmdComm:
        r = readInto<QXDEV_COMM_CFG_EX>(out, delivered,
                                        [&](auto& c) { return config.GetDevConfig_ComCfg_EX(device, c, waitMs); });
        break;
    case kCmdBackupFormat:
        r = readInto<QXDEV_BACKUP_VIDEO_FORMAT>(
            out, delivered, [&](auto& c) { return config.GetDevConfig_BackupVideoFormat(device, &c, waitMs); });
        break;
    case kCmdNetShort:
        r = readInto<NET_CFG_SHORT>(out, delivered, [&](auto& c) { return readNetShort(config, device, c, waitMs); });
        break;
    case kCmdWlanList:
        r = readInto<QXDEV_WLAN_DEVICE_LIST_EX>(out, delivered,
                                                [&](auto& c) { return readWlanList(config, device, c, waitMs); });
        break;
    case kCmdBitRate:
        r = readInto<_QXDEV_BIT_RATE>(out, delivered, [&](auto& c) { return readBitRate(config, device, c, waitMs); });
        break;
    case kCmdFlow:
        if (length % kFlowSize != 0) return sizeError(kReadSizeMessage, length, kFlowSize);
        return readFlows(config, device, out, length, returned, waitMs);
    case kCmdSnapshots: {
        std::vector<QXDEV_SNAP_CFG_EX> snaps;
        const int n = snapshotsFor(device, length, kReadSizeMessage, snaps);
        if (n < 0) return n;
        r = config.GetDevConfig_SnapCfg(device, snaps.data(), n, waitMs);
        if (r < 0) return r;
        delivered = static_cast<uint32_t>(n) * sizeof(QXDEV_SNAP_CFG_EX);
        std::memcpy(out, snaps.data(), delivered);
        break;
    }
    default: return code(NET_UNSUPPORTED);
    }
    if (r < 0) {
        std::memset(out, 0, delivered);
        return r;
    }
    *returned = delivered;
    return r;
}

int WriteBinaryRow(CDevConfig& config, afk_device_s* device, uint32_t command, const char* in, uint32_t length,
                   int waitMs)
{
    switch (command) {
    case kCmdComm: {
        const auto cfg = structureOf<QXDEV_COMM_CFG_EX>(in);
        return config.SetDevConfig_ComCfg_EX(device, &cfg, waitMs);
    }
    case kCmdBackupFormat: {
        const auto cfg = structureOf<QXDEV_BACKUP_VIDEO_FORMAT>(in);
        return config.SetDevConfig_BackupVideoFormat(device, &cfg, waitMs);
    }
    case kCmdNetShort: return writeNetShort(config, device, structureOf<NET_CFG_SHORT>(in), waitMs);
    case kCmdBitRate: return writeBitRate(config, device, structureOf<_QXDEV_BIT_RATE>(in), waitMs);
    case kCmdFlow:
        if (length % kFlowSize != 0) return sizeError(kWriteSizeMessage, length, kFlowSize);
        return writeFlows(config, device, in, length, waitMs);
    case kCmdSnapshots: {
        std::vector<QXDEV_SNAP_CFG_EX> snaps;
        const int n = snapshotsFor(device, length, kWriteSizeMessage, snaps);
        if (n < 0) return n;
        std::memcpy(snaps.data(), in, static_cast<std::size_t>(n) * sizeof(QXDEV_SNAP_CFG_EX));
        return config.SetDevConfig_SnapCfg(device, snaps.data(), n, waitMs);
    }
    default: return code(NET_UNSUPPORTED);
    }
}

uint32_t BinaryRowSize(uint32_t command)
{
    switch (command) {
    case kCmdComm: return sizeof(QXDEV_COMM_CFG_EX);
    case kCmdBackupFormat: return sizeof(QXDEV_BACKUP_VIDEO_FORMAT);
    case kCmdNetShort: return sizeof(NET_CFG_SHORT);
    case kCmdWlanList: return sizeof(QXDEV_WLAN_DEVICE_LIST_EX);
    case kCmdBitRate: return sizeof(_QXDEV_BIT_RATE);
    case kCmdFlow: return kFlowSize;
    case kCmdSnapshots: return sizeof(QXDEV_SNAP_CFG_EX);
    default: return 0;
    }
}

void SetSkipMail(NET_CFG_SHORT& cfg)
{
    auto* at = reinterpret_cast<unsigned char*>(cfg.stMailHost.szAddress) + QX_NET_SHORT_SKIP_MAIL_AT;
    at[0] = 1;
    at[1] = 0;
}

}  // namespace numbered
