// Numbered commands whose device block holds "Key:value" lines: urgency
// recording (type 158, written back as an 8-byte block), the elevator
// attributes (type 59, text both ways) and the wireless router (type 138).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
#include <string>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

// Exchanges three small groups of settings with the device as lines of text. Readers fetch the
// whole text through readText and then pick values by key: valueOf turns a missing key into 0,
// while textOf reports it so that the router reader can refuse the reply. Writers build their data
// from the caller's structure alone and send it without reading the device first, so every value
// sent comes from that structure or is a zero or empty substitute.
int code(uint32_t c) { return static_cast<int>(c); }

constexpr int kTextBuffer = 1024;
// Numeric values must be shorter than this. The router reader allows eight times as much, 512, for
// its texts.
constexpr int kValueBuffer = 64;
constexpr uint32_t kTraceEmpty = 0x90000020;
constexpr int kUrgencyType = 158;
constexpr int kUrgencyBlock = 8;
// The caller's dwSize from which a member is taken (older callers sent
// shorter structures).
constexpr std::size_t kUrgencyEnableSize = 5;
// With dwSize 8 the enable member (5) is covered but the time (9) is not, so the time goes out as
// zero.
constexpr std::size_t kUrgencyTimeSize = 9;
constexpr int kElevatorType = 59;
constexpr int kRoutingType = 138;
constexpr int kLongValue = 128;
// The position in the list is the number in the caller's structure: 2 stands for "WPA-PSK".
// Reordering the entries would change the meaning of callers' values, and the same holds for the
// encryptions below.
constexpr const char* kSafeTypes[] = {"OPEN", "WEP", "WPA-PSK", "WPA2-PSK"};
constexpr const char* kEncryptions[] = {"AUTO", "OPEN", "SHARED", "TKIP", "AES"};

// The number after `key` up to the line's end; 0 when the key is absent or
// its value does not fit.
int32_t valueOf(const std::string& text, const char* key)
{
    // The first occurrence anywhere in the text counts; it need not be at a line start. Keys are
    // passed with their colon.
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    const std::size_t from = at + std::strlen(key);
    // A last line without a line end yields npos, which the minimum turns into the text's end.
    const std::size_t end = std::min(text.find("\r\n", from), text.size());
    if (end - from >= kValueBuffer) return 0;
    // Conversion stops at the first character that is no digit, and a value with no digits gives
    // 0. A caller cannot tell a reported 0 from a missing key.
    return static_cast<int32_t>(std::strtol(text.substr(from, end - from).c_str(), nullptr, 10));
}

int readText(CDevConfig& config, afk_device_s* device, int type, std::string& text, int waitMs)
{
    std::vector<char> reply(kTextBuffer, 0);
    int got = 0;
    const int r = config.QueryConfig(device, type, 0, reply.data(), kTextBuffer, &got, waitMs);
    if (r < 0) return r;
    // A successful query with no bytes is treated as an error, so the callers never parse an empty
    // reply as a set of zeros.
    if (got <= 0) {
        SetBasicInfo("DevConfigEx.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(kTraceEmpty), "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    // The text ends at the first zero byte or after the received bytes, so padding behind it is
    // not searched for keys.
    text.assign(reply.data(), ::strnlen(reply.data(), static_cast<std::size_t>(got)));
    return r;
}

// Whether the caller's dwSize covers a member ending at `end`.
bool covers(uint32_t size, std::size_t end) { return size >= end; }

}  // namespace

int numbered::GetDevNewConfig_UrgencyRecordCfg(CDevConfig& config, afk_device_s* device, __DEV_URGENCY_RECORD_CFG& cfg,
                                               int waitMs)
{
    std::string text;
    const int r = readText(config, device, kUrgencyType, text, waitMs);
    // Cleared before the result is checked, so a failed read leaves zeros rather than the caller's
    // old values.
    cfg.bEnable = 0;
    cfg.nMaxRecordTime = 0;
    if (r < 0) return r;
    cfg.bEnable = valueOf(text, "Enable:") != 0 ? 1 : 0;
    cfg.nMaxRecordTime = valueOf(text, "MaxRecordTime:");
    return r;
}

int numbered::SetDevNewConfig_UrgencyRecordCfg(CDevConfig& config, afk_device_s* device,
                                               const __DEV_URGENCY_RECORD_CFG& cfg, int waitMs)
{
    // Starts as zeros, so members the caller's dwSize does not reach, and bytes 1 to 3, are sent
    // as zero.
    unsigned char block[kUrgencyBlock] = {};
    if (covers(cfg.dwSize, kUrgencyEnableSize)) block[0] = cfg.bEnable;
    if (covers(cfg.dwSize, kUrgencyTimeSize))
        devconfig::putU32(block + 4, static_cast<uint32_t>(cfg.nMaxRecordTime));
    return config.SetupConfig(device, kUrgencyType, 0, reinterpret_cast<const char*>(block), kUrgencyBlock, waitMs);
}

int numbered::GetElevator(CDevConfig& config, afk_device_s* device, __DEV_ELEVATOR_ATTRI_CFG& cfg, int waitMs)
{
    std::string text;
    const int r = readText(config, device, kElevatorType, text, waitMs);
    // On failure the structure is left as it was, unlike the urgency reader, which clears its
    // members first.
    if (r < 0) return r;
    cfg.nMaxFloorNum = valueOf(text, "MaxFloorNum:");
    cfg.nMaxFloorDelayTime = valueOf(text, "MaxFloorDelayTime:");
    cfg.nMaxIntervalTime = valueOf(text, "MaxIntervalTime:");
    return r;
}

int numbered::SetElevator(CDevConfig& config, afk_device_s* device, const __DEV_ELEVATOR_ATTRI_CFG& cfg,
                          int waitMs)
{
    // The parameter must stay a reference: the offset is the distance between the member's address
    // and the structure's start, and a copy would have an unrelated address. A 4-byte member at
    // offset 8 ends at 12, so dwSize 12 sends it and dwSize 8 sends 0.
    const auto member = [&](const int32_t& value) {
        const std::size_t end = static_cast<std::size_t>(reinterpret_cast<const char*>(&value) -
                                                         reinterpret_cast<const char*>(&cfg)) + sizeof value;
        return covers(cfg.dwSize, end) ? value : 0;
    };
    char text[kTextBuffer];
    const int n = std::snprintf(text, sizeof text, "MaxFloorNum:%d\r\nMaxFloorDelayTime:%d\r\nMaxIntervalTime:%d\r\n",
                                member(cfg.nMaxFloorNum), member(cfg.nMaxFloorDelayTime), member(cfg.nMaxIntervalTime));
    // The length is that of the text without its terminator. Three numbers of at most 11
    // characters make the text 85 characters at the longest, so the buffer cannot cut it.
    return config.SetupConfig(device, kElevatorType, 0, text, n, waitMs);
}

namespace {

// The text after `key` up to the line's end when it is shorter than
// `limit`; false when the key is absent or the value too long.
bool textOf(const std::string& text, const char* key, std::size_t limit, std::string& value)
{
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return false;
    const std::size_t from = at + std::strlen(key);
    const std::size_t end = std::min(text.find("\r\n", from), text.size());
    if (end - from >= limit) return false;
    value = text.substr(from, end - from);
    return true;
}

// The copy is cut at size - 1 bytes and the cleared remainder terminates it, so size must be at
// least 1.
void copyCut(char* member, std::size_t size, const std::string& value)
{
    std::memset(member, 0, size);
    std::memcpy(member, value.data(), std::min(value.size(), size - 1));
}

template <std::size_t N>
int32_t indexOf(const char* const (&names)[N], const std::string& value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (::strcasecmp(names[i], value.c_str()) == 0) return static_cast<int32_t>(i);
    return 0;
}

template <std::size_t N>
const char* nameOf(const char* const (&names)[N], int32_t index)
{
    // The sign is tested before the cast, which would turn a negative index into a huge one. An
    // index outside the list gives an empty value: the four safe types accept 0 to 3.
    return index >= 0 && static_cast<std::size_t>(index) < N ? names[index] : "";
}

}  // namespace

int numbered::GetWirelessRouting(CDevConfig& config, afk_device_s* device, QXDEV_WIRELESS_ROUTING_CFG& cfg,
                                 int waitMs)
{
    std::string text;
    const int r = readText(config, device, kRoutingType, text, waitMs);
    if (r < 0) return r;
    // Every key is required; the structure is filled only when all are there.
    std::string v[12];
    // The order is fixed by the indexes used below, where v[7] is the safe type and v[9] the key.
    // Moving an entry means changing both places.
    const char* keys[12] = {"iEnable:", "SSID:", "HideSSIDEn:", "IP:", "SubMask:", "GateWay:",
                            "Country:", "SafeType:", "Encryption:", "Key:", "Channel:", "AutoChannelSelectEn:"};
    for (int i = 0; i < 12; ++i)
        if (!textOf(text, keys[i], kValueBuffer * 8, v[i])) return code(NET_RETURN_DATA_ERROR);
    // Filled on the side and assigned in one step at the end, so the caller's structure is
    // unchanged when the query fails or a key is missing.
    QXDEV_WIRELESS_ROUTING_CFG out{};
    out.bEnable = std::atoi(v[0].c_str()) != 0 ? 1 : 0;
    // The text is held to 128 bytes and then to the member's size less one, whichever is smaller.
    copyCut(out.szSSID, sizeof out.szSSID, v[1].substr(0, kLongValue));
    out.bHideSSID = static_cast<uint8_t>(std::atoi(v[2].c_str()));
    copyCut(out.szIP, sizeof out.szIP, v[3]);
    copyCut(out.szSubMark, sizeof out.szSubMark, v[4]);
    copyCut(out.szGateWay, sizeof out.szGateWay, v[5]);
    copyCut(out.szCountry, sizeof out.szCountry, v[6].substr(0, kLongValue));
    out.nSafeType = indexOf(kSafeTypes, v[7]);
    out.nEncryption = indexOf(kEncryptions, v[8]);
    copyCut(out.szKey, sizeof out.szKey, v[9].substr(0, kLongValue));
    out.nChannel = std::atoi(v[10].c_str());
    out.bAutoChannelSelect = std::atoi(v[11].c_str()) != 0 ? 1 : 0;
    cfg = out;
    return r;
}

int numbered::SetWirelessRouting(CDevConfig& config, afk_device_s* device, const QXDEV_WIRELESS_ROUTING_CFG& cfg,
                                 int waitMs)
{
    // Caller text must not carry line ends into the device's key list.
    for (const auto& [member, size] : {std::pair<const char*, std::size_t>{cfg.szSSID, sizeof cfg.szSSID},
                                       {cfg.szIP, sizeof cfg.szIP}, {cfg.szSubMark, sizeof cfg.szSubMark},
                                       {cfg.szGateWay, sizeof cfg.szGateWay}, {cfg.szCountry, sizeof cfg.szCountry},
                                       {cfg.szKey, sizeof cfg.szKey}})
        if (!devconfig::SafeInText(member, size, {})) return code(NET_ILLEGAL_PARAM);
    // Members may fill their array without a terminator, so each is measured within its size
    // before it becomes a string for the format.
    const auto text = [](const char* member, std::size_t size) { return std::string(member, ::strnlen(member, size)); };
    std::vector<char> block(kTextBuffer, 0);
    // The keys must match those the reader requires. The tabs before SafeType do no harm there,
    // because keys are searched for anywhere in the text.
    std::snprintf(block.data(), block.size(),
                  "iEnable:%s\r\nSSID:%s\r\nHideSSIDEn:%s\r\nIP:%s\r\nSubMask:%s\r\nGateWay:%s\r\nCountry:%s\r\n"
                  "\t\t\t\t\tSafeType:%s\r\nEncryption:%s\r\nKey:%s\r\nChannel:%d\r\nAutoChannelSelectEn:%s\r\n\r\n",
                  cfg.bEnable != 0 ? "1" : "0", text(cfg.szSSID, sizeof cfg.szSSID).c_str(),
                  cfg.bHideSSID != 0 ? "1" : "0", text(cfg.szIP, sizeof cfg.szIP).c_str(),
                  text(cfg.szSubMark, sizeof cfg.szSubMark).c_str(), text(cfg.szGateWay, sizeof cfg.szGateWay).c_str(),
                  text(cfg.szCountry, sizeof cfg.szCountry).c_str(), nameOf(kSafeTypes, cfg.nSafeType),
                  nameOf(kEncryptions, cfg.nEncryption), text(cfg.szKey, sizeof cfg.szKey).c_str(), cfg.nChannel,
                  cfg.bAutoChannelSelect != 0 ? "1" : "0");
    // The full 1024 bytes go out with zeros behind the text, not just the text's length as for the
    // elevator.
    return config.SetupConfig(device, kRoutingType, 0, block.data(), kTextBuffer, waitMs);
}
