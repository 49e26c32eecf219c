// Alarms that do not come from a picture or an alarm terminal: storage
// faults, network disconnection and address collisions. Each device record
// holds an enable word, sometimes a parameter, and the linkage record. A
// write reads the device's record first and changes only what the
// structure carries, so bytes the structure has no member for survive: a
// record built from zero wiped the device's own settings the structure
// cannot express, and the second alarm-output mask the read gave the caller
// (lost data).
#include <chrono>
#include <cstring>
#include <thread>

#include "netsdk/config/AlarmLinkage.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace alarmcfg {
namespace {

using devconfig::getU32;
using devconfig::putU32;

using devconfig::code;

constexpr int kHandleChannels = 32;
constexpr int kHandleChannels16 = 16;
// The device wants a moment between the parts of the storage alarm.
constexpr auto kPartPause = std::chrono::milliseconds(10);

// Configuration types and record lengths.
enum AlarmType : int {
    kNotExist = 256,
    kFailure = 257,
    kLowSpace = 258,
    kNetBroken = 259,
    kFailureParam = 263,
};
constexpr int kRecord = 252;
constexpr int kRecordWithParam = 256;
constexpr int kParamAt = 4;

int readRecord(CDevConfig& config, afk_device_s* device, int type, unsigned char* record, int length, int waitMs,
               int capacity = 0)
{
    return ReadExact(config, device, type, 0, record, length, capacity, waitMs);
}

int writeRecord(CDevConfig& config, afk_device_s* device, int type, const unsigned char* record, int length)
{
    const int r = config.SetupConfig(device, type, 0, reinterpret_cast<const char*>(record), length);
    return r < 0 ? r : 0;
}

// One storage part: enable byte, linkage at `linkAt`.
struct DiskPart {
    int type;
    int length;
    int linkAt;
    int part;  // QX_DISK_*
    bool hasParam;
};
constexpr DiskPart kDiskParts[] = {
    {kLowSpace, kRecordWithParam, 8, QX_DISK_LOW_SPACE, true},
    {kNotExist, kRecord, 4, QX_DISK_NOT_EXIST, false},
    {kFailure, kRecord, 4, QX_DISK_FAILURE, false},
};

}  // namespace

int GetDevNewConfig_DiskALMCfg(CDevConfig& config, afk_device_s* device, QX_DISK_ALARM_CFG_EX& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    const LinkBounds bounds = BoundsOf(device, kHandleChannels);
    unsigned char record[kRecordWithParam];
    for (const DiskPart& p : kDiskParts) {
        if (const int r = readRecord(config, device, p.type, record, p.length, waitMs, sizeof record); r < 0) return r;
        DISK_ALARM_ITEM_EX& part = cfg.stDiskItem[p.part];
        part.byAlarmEn = record[0];
        if (p.hasParam) part.byValue = record[kParamAt];
        LinkFromDevice(record + p.linkAt, part.stHandle, bounds);
    }
    if (const int r = readRecord(config, device, kFailureParam, record, kRecordWithParam, waitMs); r < 0) return r;
    cfg.stDiskItem[QX_DISK_FAILURE].byValue = record[kParamAt];
    return 0;
}

int SetDevNewConfig_DiskALMCfg(CDevConfig& config, afk_device_s* device, const QX_DISK_ALARM_CFG_EX& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    const LinkBounds bounds = BoundsOf(device, kHandleChannels);
    unsigned char record[kRecordWithParam];
    bool first = true;
    for (const DiskPart& p : kDiskParts) {
        if (!first) std::this_thread::sleep_for(kPartPause);
        first = false;
        if (const int r = readRecord(config, device, p.type, record, p.length, waitMs, sizeof record); r < 0) return r;
        const DISK_ALARM_ITEM_EX& part = cfg.stDiskItem[p.part];
        if (p.hasParam) {
            std::memset(record, 0, 4);
            record[0] = part.byAlarmEn;
            std::memset(record + kParamAt, 0, 4);
            record[kParamAt] = part.byValue;
        } else {
            record[0] = part.byAlarmEn != 0 ? 1 : 0;
        }
        LinkToDevice(part.stHandle, record + p.linkAt, bounds);
        if (const int r = writeRecord(config, device, p.type, record, p.length); r < 0) return r;
    }
    // The failure parameter lives in a record of its own, which older
    // devices do not have.
    if (readRecord(config, device, kFailureParam, record, kRecordWithParam, waitMs) < 0) return 0;
    std::memset(record + kParamAt, 0, 4);
    record[kParamAt] = cfg.stDiskItem[QX_DISK_FAILURE].byValue;
    return writeRecord(config, device, kFailureParam, record, kRecordWithParam);
}

int GetDevNewConfig_NetBrokenALMCfg(CDevConfig& config, afk_device_s* device, QX_NETBROKEN_ALARM_CFG_EX& cfg,
                                    int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    unsigned char record[kRecord];
    if (const int r = readRecord(config, device, kNetBroken, record, kRecord, waitMs); r < 0) return r;
    cfg.byEnable = record[0];
    LinkFromDevice(record + 4, cfg.stHandle, BoundsOf(device, kHandleChannels));
    return 0;
}

int SetDevNewConfig_NetBrokenALMCfg(CDevConfig& config, afk_device_s* device, const QX_NETBROKEN_ALARM_CFG_EX& cfg,
                                    int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    unsigned char record[kRecord];
    if (const int r = readRecord(config, device, kNetBroken, record, kRecord, waitMs); r < 0) return r;
    record[0] = cfg.byEnable != 0 ? 1 : 0;
    LinkToDevice(cfg.stHandle, record + 4, BoundsOf(device, kHandleChannels));
    return writeRecord(config, device, kNetBroken, record, kRecord);
}

int GetCollisionAlarm(CDevConfig& config, afk_device_s* device, int type, __ALARM_IP_COLLISION_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    unsigned char record[kRecord];
    if (const int r = readRecord(config, device, type, record, kRecord, waitMs); r < 0) return r;
    cfg.byEnable = record[0];
    LinkFromDevice(record + 4, cfg.stHandle, BoundsOf(device, kHandleChannels16));
    return 0;
}

int SetCollisionAlarm(CDevConfig& config, afk_device_s* device, int type, const __ALARM_IP_COLLISION_CFG& cfg,
                      int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    unsigned char record[kRecord];
    if (const int r = readRecord(config, device, type, record, kRecord, waitMs); r < 0) return r;
    record[0] = cfg.byEnable;
    LinkToDevice(cfg.stHandle, record + 4, BoundsOf(device, kHandleChannels16));
    return writeRecord(config, device, type, record, kRecord);
}

}  // namespace alarmcfg

namespace alarmcfg {
namespace {

// A site alarm's record: its length and where its parameter and linkage lie.
struct SiteRecord {
    SiteAlarm kind;
    int length;
    int paramAt;  // -1: none
    int linkAt;
};
constexpr SiteRecord kSiteRecords[] = {
    {SiteAlarm::AccPowerOff, 384, 4, 8},
    {SiteAlarm::ExplosionProof, 312, -1, 4},
    {SiteAlarm::RaidEvent, 252, -1, 4},
};
constexpr int kSiteRecordMax = 384;

const SiteRecord& siteOf(SiteAlarm kind)
{
    for (const SiteRecord& r : kSiteRecords)
        if (r.kind == kind) return r;
    return kSiteRecords[0];
}

// The members the site structures share, wherever the parameter puts them.
struct SiteView {
    uint8_t* enable;
    uint32_t* param;  // null without one
    QX_MSG_HANDLE_EX* handle;
    void* structure;
    std::size_t size;
};
SiteView viewOf(SiteAlarm kind, _QXDEV_ACC_POWEROFF_CFG& acc, QXDEV_SITE_ALARM_CFG& site)
{
    if (kind == SiteAlarm::AccPowerOff) return {&acc.enable, &acc.param, &acc.handler, &acc, sizeof acc};
    return {&site.enable, nullptr, &site.handler, &site, sizeof site};
}

}  // namespace

int GetSiteAlarm(CDevConfig& config, afk_device_s* device, SiteAlarm kind, void* cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (const int g = AlarmGate(device, 0, false, nullptr); g < 0) return g;
    const SiteRecord& s = siteOf(kind);
    unsigned char record[kSiteRecordMax];
    if (const int r = readRecord(config, device, static_cast<int>(kind), record, s.length, waitMs); r < 0) return r;
    // Filled into a local structure, handed over only on success.
    _QXDEV_ACC_POWEROFF_CFG acc{};
    QXDEV_SITE_ALARM_CFG site{};
    const SiteView v = viewOf(kind, acc, site);
    *v.enable = record[0];
    if (v.param != nullptr) *v.param = getU32(record + s.paramAt);
    LinkFromDevice(record + s.linkAt, *v.handle, BoundsOf(device, kHandleChannels));
    std::memcpy(cfg, v.structure, v.size);
    return 0;
}

int SetSiteAlarm(CDevConfig& config, afk_device_s* device, SiteAlarm kind, const void* cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (const int g = AlarmGate(device, 0, false, nullptr); g < 0) return g;
    const SiteRecord& s = siteOf(kind);
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    unsigned char record[kSiteRecordMax];
    if (const int r = readRecord(config, device, static_cast<int>(kind), record, s.length, waitMs); r < 0) return r;
    _QXDEV_ACC_POWEROFF_CFG acc{};
    QXDEV_SITE_ALARM_CFG site{};
    const SiteView v = viewOf(kind, acc, site);
    std::memcpy(v.structure, cfg, v.size);
    record[0] = *v.enable;  // the enable word's other bytes keep their value
    if (v.param != nullptr) putU32(record + s.paramAt, *v.param);
    LinkToDevice(*v.handle, record + s.linkAt, BoundsOf(device, kHandleChannels));
    return writeRecord(config, device, static_cast<int>(kind), record, s.length);
}

}  // namespace alarmcfg
