// Numbered commands whose device block holds "Key:value" lines: urgency
// recording (type 158, written back as an 8-byte block) and the elevator
// attributes (type 59, text both ways).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

int code(uint32_t c) { return static_cast<int>(c); }

constexpr int kTextBuffer = 1024;
constexpr int kValueBuffer = 64;
constexpr uint32_t kTraceEmpty = 0x90000020;
constexpr int kUrgencyType = 158;
constexpr int kUrgencyBlock = 8;
// The caller's dwSize from which a member is taken (older callers sent
// shorter structures).
constexpr std::size_t kUrgencyEnableSize = 5;
constexpr std::size_t kUrgencyTimeSize = 9;
constexpr int kElevatorType = 59;

// The number after `key` up to the line's end; 0 when the key is absent or
// its value does not fit.
int32_t valueOf(const std::string& text, const char* key)
{
    const std::size_t at = text.find(key);
    if (at == std::string::npos) return 0;
    const std::size_t from = at + std::strlen(key);
    const std::size_t end = std::min(text.find("\r\n", from), text.size());
    if (end - from >= kValueBuffer) return 0;
    return static_cast<int32_t>(std::strtol(text.substr(from, end - from).c_str(), nullptr, 10));
}

int readText(CDevConfig& config, afk_device_s* device, int type, std::string& text, int waitMs)
{
    std::vector<char> reply(kTextBuffer, 0);
    int got = 0;
    const int r = config.QueryConfig(device, type, 0, reply.data(), kTextBuffer, &got, waitMs);
    if (r < 0) return r;
    if (got <= 0) {
        SetBasicInfo("DevConfigEx.cpp", __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(kTraceEmpty), "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    text.assign(reply.data(), ::strnlen(reply.data(), static_cast<std::size_t>(got)));
    return r;
}

// Whether the caller's dwSize covers a member ending at `end`.
bool covers(uint32_t size, std::size_t end) { return size >= end; }

}  // namespace

int numbered::GetUrgencyRecord(CDevConfig& config, afk_device_s* device, __DEV_URGENCY_RECORD_CFG& cfg, int waitMs)
{
    std::string text;
    const int r = readText(config, device, kUrgencyType, text, waitMs);
    cfg.bEnable = 0;
    cfg.nMaxRecordTime = 0;
    if (r < 0) return r;
    cfg.bEnable = valueOf(text, "Enable:") != 0 ? 1 : 0;
    cfg.nMaxRecordTime = valueOf(text, "MaxRecordTime:");
    return r;
}

int numbered::SetUrgencyRecord(CDevConfig& config, afk_device_s* device, const __DEV_URGENCY_RECORD_CFG& cfg)
{
    unsigned char block[kUrgencyBlock] = {};
    if (covers(cfg.dwSize, kUrgencyEnableSize)) block[0] = cfg.bEnable;
    if (covers(cfg.dwSize, kUrgencyTimeSize))
        devconfig::putU32(block + 4, static_cast<uint32_t>(cfg.nMaxRecordTime));
    return config.SetupConfig(device, kUrgencyType, 0, reinterpret_cast<const char*>(block), kUrgencyBlock);
}

int numbered::GetElevator(CDevConfig& config, afk_device_s* device, __DEV_ELEVATOR_ATTRI_CFG& cfg, int waitMs)
{
    std::string text;
    const int r = readText(config, device, kElevatorType, text, waitMs);
    if (r < 0) return r;
    cfg.nMaxFloorNum = valueOf(text, "MaxFloorNum:");
    cfg.nMaxFloorDelayTime = valueOf(text, "MaxFloorDelayTime:");
    cfg.nMaxIntervalTime = valueOf(text, "MaxIntervalTime:");
    return r;
}

int numbered::SetElevator(CDevConfig& config, afk_device_s* device, const __DEV_ELEVATOR_ATTRI_CFG& cfg)
{
    const auto member = [&](const int32_t& value) {
        const std::size_t end = static_cast<std::size_t>(reinterpret_cast<const char*>(&value) -
                                                         reinterpret_cast<const char*>(&cfg)) + sizeof value;
        return covers(cfg.dwSize, end) ? value : 0;
    };
    char text[kTextBuffer];
    const int n = std::snprintf(text, sizeof text, "MaxFloorNum:%d\r\nMaxFloorDelayTime:%d\r\nMaxIntervalTime:%d\r\n",
                                member(cfg.nMaxFloorNum), member(cfg.nMaxFloorDelayTime), member(cfg.nMaxIntervalTime));
    return config.SetupConfig(device, kElevatorType, 0, text, n);
}
