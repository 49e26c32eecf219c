// Alarms (command 7) in the form of devices of protocol 3 and above: one
// block per kind (types 250-259, 263), each record a head and the device's
// linkage record, with the arming schedules of the kinds that have them.
// Writes are read-modify-write: a record keeps what the SDK record lacks.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

enum AlarmBlock : int {
    kBlockLocalIn = 250,
    kBlockNetIn = 251,
    kBlockMotion = 253,
    kBlockBlind = 254,
    kBlockLoss = 255,
    kBlockNoDisk = 256,
    kBlockDiskFailure = 257,
    kBlockLowSpace = 258,
    kBlockNetBroken = 259,
    kBlockDiskExtra = 263,
};
enum ScheduleKind : int { kSheetLocalIn = 2, kSheetNetIn = 3, kSheetMotion = 4, kSheetBlind = 5, kSheetLoss = 6 };
constexpr int kRecords = 16;
constexpr int kShortRecord = 252;  // head word and linkage
constexpr int kWideRecord = 256;   // two head words and linkage
constexpr int kMotionRecord = 384;
constexpr int kMotionGrid = 8;
constexpr int kMotionHandler = 136;
constexpr int kGridMax = 32;
constexpr int kDefaultCols = 16;
constexpr int kDefaultRows = 12;
constexpr int kSysInfoGrid = 14;
constexpr int kGridInfoSize = 16;
constexpr auto kWritePause = std::chrono::milliseconds(10);
constexpr int kNewFormProtocol = 3;
constexpr int kDeviceTypeA = 26;
constexpr int kDeviceTypeB = 51;
// The device's protocol support flags (device information 20).
constexpr std::size_t kSupportFlags = 80;
constexpr std::size_t kHasAlarmInputs = 55;
constexpr std::size_t kHasVideoDetection = 56;

#define IN(m) static_cast<uint32_t>(offsetof(QX_ALARMIN_CFG, m))
#define BLIND(m) static_cast<uint32_t>(offsetof(QX_BLIND_CFG, m))
#define LOSS(m) static_cast<uint32_t>(offsetof(QX_VIDEO_LOST_CFG, m))
#define MOTION(m) static_cast<uint32_t>(offsetof(QX_MOTION_DETECT_CFG, m))
#define DISK(m) static_cast<uint32_t>(offsetof(DISK_ALARM_ITEM, m))
#define BROKEN(m) static_cast<uint32_t>(offsetof(QX_NETBROKEN_ALARM_CFG, m))

constexpr FieldRow kInputHead[] = {{0, 4, IN(byAlarmEn), Conv::Flag}, {4, 4, IN(bySensorType), Conv::UInt, 1}};
constexpr FieldRow kBlindHead[] = {{0, 4, BLIND(byBlindEnable), Conv::UInt, 1}, {4, 4, BLIND(byBlindLevel), Conv::UInt, 1}};
constexpr FieldRow kLossHead[] = {{0, 4, LOSS(byAlarmEn), Conv::Flag}};
constexpr FieldRow kMotionHead[] = {{0, 4, MOTION(byMotionEn), Conv::UInt, 1}, {4, 4, MOTION(wSenseLevel), Conv::UInt, 2}};
constexpr FieldRow kDiskHead[] = {{0, 4, DISK(byAlarmEn), Conv::UInt, 1}};
constexpr FieldRow kLowSpaceHead[] = {{0, 4, DISK(byAlarmEn), Conv::UInt, 1}, {4, 4, DISK(byValue), Conv::UInt, 1}};
constexpr FieldRow kBrokenHead[] = {{0, 4, BROKEN(byEnable), Conv::Flag}};
constexpr FieldRow kDiskExtraValue[] = {{4, 4, DISK(byValue), Conv::UInt, 1}};

// One kind: its block, record layout, head rows and schedule.
struct Kind {
    int type;
    int records;  // 16, or 1 for the one-record blocks
    int recordSize;
    int handlerAt;
    std::span<const FieldRow> head;
    bool alarmInput;
    int sheet;  // 0: none
};

// The records of `kind` from its block into `cfg[0..records)`.
template <typename Cfg>
int readKind(CDevConfig& config, afk_device_s* device, const Kind& kind, Cfg* cfg, int waitMs)
{
    const int length = kind.records * kind.recordSize;
    std::vector<unsigned char> block(static_cast<std::size_t>(length), 0);
    const int got = ReadBlock(config, device, kind.type, 0, block, length, waitMs);
    if (got < 0) return got;
    if (got != length) return LengthError(got, length);
    for (int i = 0; i < kind.records; ++i) {
        const auto record = ChannelRecord(block, got, i, kind.recordSize);
        DecodeFields(kind.head, record, &cfg[i]);
        HandlerToMessage(record.subspan(static_cast<std::size_t>(kind.handlerAt)), cfg[i].stHandle, kind.alarmInput);
    }
    return 0;
}

// The device's block with the records of `cfg` written over it, and sent.
template <typename Cfg, typename Extra>
int writeKind(CDevConfig& config, afk_device_s* device, const Kind& kind, const Cfg* cfg, int waitMs,
              const Extra& extra)
{
    const int length = kind.records * kind.recordSize;
    std::vector<unsigned char> block(static_cast<std::size_t>(length), 0);
    const int got = ReadBlock(config, device, kind.type, 0, block, length, waitMs);
    if (got < 0) return got;
    if (got != length) return LengthError(got, length);
    for (int i = 0; i < kind.records; ++i) {
        const auto record = ChannelRecord(block, got, i, kind.recordSize);
        EncodeFields(kind.head, &cfg[i], record);
        MessageIntoHandler(cfg[i].stHandle, record.subspan(static_cast<std::size_t>(kind.handlerAt)));
        extra(i, record);
    }
    return config.SetupConfig(device, kind.type, 0, reinterpret_cast<const char*>(block.data()), length, waitMs);
}

constexpr auto kNoExtra = [](int, std::span<unsigned char>) {};

int alarmInputs(CDevConfig& config, afk_device_s* device, int waitMs, int fallback)
{
    tagafk_dev_attribute_s attribute{};
    if (config.QueryAttribute(device, attribute, waitMs) < 0) return fallback;
    return std::clamp(static_cast<int>(attribute.nAlarmInCount), 0, kRecords);
}

template <typename Cfg>
int readSchedules(CDevConfig& config, afk_device_s* device, int kind, Cfg* cfg, int count, int waitMs)
{
    if (count <= 0) return 0;
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(count));
    const int r = config.GetDevConfig_WorkSheet(device, kind, sheets.data(), waitMs, count, 0);
    if (r < 0) return r;
    for (int i = 0; i < count; ++i) std::memcpy(cfg[i].stSect, sheets[static_cast<std::size_t>(i)].stSect, sizeof cfg[i].stSect);
    return 0;
}

template <typename Cfg>
int writeSchedules(CDevConfig& config, afk_device_s* device, int kind, const Cfg* cfg, int count, int waitMs)
{
    if (count <= 0) return 0;
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        sheets[static_cast<std::size_t>(i)].nIndex = static_cast<uint32_t>(i);
        std::memcpy(sheets[static_cast<std::size_t>(i)].stSect, cfg[i].stSect, sizeof cfg[i].stSect);
    }
    return config.SetDevConfig_WorkSheet(device, kind, sheets.data(), waitMs, count, 0);
}

const Kind kLocalIn{kBlockLocalIn, kRecords, kWideRecord, 8, kInputHead, true, kSheetLocalIn};
const Kind kNetIn{kBlockNetIn, kRecords, kWideRecord, 8, kInputHead, true, kSheetNetIn};
const Kind kBlind{kBlockBlind, kRecords, kWideRecord, 8, kBlindHead, false, kSheetBlind};
const Kind kLoss{kBlockLoss, kRecords, kShortRecord, 4, kLossHead, false, kSheetLoss};
const Kind kMotion{kBlockMotion, kRecords, kMotionRecord, kMotionHandler, kMotionHead, false, kSheetMotion};
const Kind kNoDisk{kBlockNoDisk, 1, kShortRecord, 4, kDiskHead, false, 0};
const Kind kDiskFailure{kBlockDiskFailure, 1, kShortRecord, 4, kDiskHead, false, 0};
const Kind kLowSpace{kBlockLowSpace, 1, kWideRecord, 8, kLowSpaceHead, false, 0};
const Kind kNetBroken{kBlockNetBroken, 1, kShortRecord, 4, kBrokenHead, false, 0};

// The motion grid the device reports: columns and rows.
std::pair<int, int> motionGrid(CDevConfig& config, afk_device_s* device, int waitMs)
{
    unsigned char info[kGridInfoSize] = {};
    int got = 0;
    if (config.QuerySystemInfo(device, kSysInfoGrid, reinterpret_cast<char*>(info), sizeof info, &got, waitMs) == 0 &&
        got == kGridInfoSize && getU32(info) == 1)
        return {std::min<int>(static_cast<int>(getU32(info + 4)), kGridMax), std::min<int>(static_cast<int>(getU32(info + 8)), kGridMax)};
    return {kDefaultCols, kDefaultRows};
}

int schedulesOfChannels(afk_device_s* device) { return std::min(device->channelcount(device), kRecords); }

struct Support {
    bool inputs = false;
    bool video = false;
    bool typeRefuses = false;
};

Support support(afk_device_s* device)
{
    unsigned char flags[kSupportFlags] = {};
    device->get_info(device, DeviceInfo::UserRights, flags);
    Support s;
    s.inputs = device->alarminputcount(device) != 0 && flags[kHasAlarmInputs] == 1;
    s.video = flags[kHasVideoDetection] == 1;
    const int type = device->type(device);
    s.typeRefuses = type == kDeviceTypeA || type == kDeviceTypeB;
    return s;
}

}  // namespace

int CDevConfig::GetDevConfig_AlmCfgLocalAlarm(afk_device_s* device, QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = readKind(*this, device, kLocalIn, cfg, waitMs);
    return r < 0 ? r : readSchedules(*this, device, kSheetLocalIn, cfg, alarmInputs(*this, device, waitMs, kRecords), waitMs);
}

int CDevConfig::GetDevConfig_AlmCfgNetAlarm(afk_device_s* device, QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = readKind(*this, device, kNetIn, cfg, waitMs);
    return r < 0 ? r : readSchedules(*this, device, kSheetNetIn, cfg, alarmInputs(*this, device, waitMs, kRecords), waitMs);
}

int CDevConfig::GetDevConfig_AlmCfgBlind(afk_device_s* device, QX_BLIND_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = readKind(*this, device, kBlind, cfg, waitMs);
    return r < 0 ? r : readSchedules(*this, device, kSheetBlind, cfg, schedulesOfChannels(device), waitMs);
}

int CDevConfig::GetDevConfig_AlmCfgLoss(afk_device_s* device, QX_VIDEO_LOST_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = readKind(*this, device, kLoss, cfg, waitMs);
    return r < 0 ? r : readSchedules(*this, device, kSheetLoss, cfg, schedulesOfChannels(device), waitMs);
}

int CDevConfig::GetDevConfig_AlmCfgMotion(afk_device_s* device, QX_MOTION_DETECT_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kMotionRecord, 0);
    const int got = ReadBlock(*this, device, kBlockMotion, 0, block, kRecords * kMotionRecord, waitMs);
    if (got < 0) return got;
    if (got != kRecords * kMotionRecord) return LengthError(got, kRecords * kMotionRecord);
    for (int i = 0; i < kRecords; ++i) {
        const auto record = ChannelRecord(block, got, i, kMotionRecord);
        QX_MOTION_DETECT_CFG& m = cfg[i];
        DecodeFields(kMotionHead, record, &m);
        HandlerToMessage(record.subspan(kMotionHandler), m.stHandle, false);
        const auto [cols, rows] = motionGrid(*this, device, waitMs);
        m.wMotionCol = static_cast<uint16_t>(cols);
        m.wMotionRow = static_cast<uint16_t>(rows);
        for (int j = 0; j < rows; ++j) {
            const uint32_t word = getU32(record.data() + kMotionGrid + 4 * j);
            for (int k = 0; k < cols; ++k) m.byDetected[j][k] = (word >> k & 1u) != 0 ? 1 : 0;
        }
    }
    return readSchedules(*this, device, kSheetMotion, cfg, schedulesOfChannels(device), waitMs);
}

int CDevConfig::GetDevConfig_AlmCfgDisk(afk_device_s* device, QX_DISK_ALARM_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    int r = readKind(*this, device, kLowSpace, &cfg->stDiskItem[1], waitMs);
    if (r >= 0) r = readKind(*this, device, kNoDisk, &cfg->stDiskItem[0], waitMs);
    if (r >= 0) r = readKind(*this, device, kDiskFailure, &cfg->stDiskItem[2], waitMs);
    if (r < 0) return r;
    std::vector<unsigned char> extra(kWideRecord, 0);
    if (ReadBlock(*this, device, kBlockDiskExtra, 0, extra, kWideRecord, waitMs) == kWideRecord)
        DecodeFields(kDiskExtraValue, extra, &cfg->stDiskItem[2]);
    return 0;
}

int CDevConfig::GetDevConfig_AlmCfgNetBroken(afk_device_s* device, QX_NETBROKEN_ALARM_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    return readKind(*this, device, kNetBroken, cfg, waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgLocalAlarm(afk_device_s* device, const QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = writeKind(*this, device, kLocalIn, cfg, waitMs, kNoExtra);
    if (r < 0) return r;
    std::this_thread::sleep_for(kWritePause);
    return writeSchedules(*this, device, kSheetLocalIn, cfg, alarmInputs(*this, device, waitMs, 0), waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgNetAlarm(afk_device_s* device, const QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    return writeKind(*this, device, kNetIn, cfg, waitMs, kNoExtra);
}

int CDevConfig::SetDevConfig_AlmCfgBlind(afk_device_s* device, const QX_BLIND_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = writeKind(*this, device, kBlind, cfg, waitMs, kNoExtra);
    return r < 0 ? r : writeSchedules(*this, device, kSheetBlind, cfg, kRecords, waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgLoss(afk_device_s* device, const QX_VIDEO_LOST_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = writeKind(*this, device, kLoss, cfg, waitMs, kNoExtra);
    return r < 0 ? r : writeSchedules(*this, device, kSheetLoss, cfg, kRecords, waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgMotion(afk_device_s* device, const QX_MOTION_DETECT_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // Grid bits the record does not cover stay the device's.
    const int r = writeKind(*this, device, kMotion, cfg, waitMs, [cfg](int i, std::span<unsigned char> record) {
        const QX_MOTION_DETECT_CFG& m = cfg[i];
        const int rows = std::min<int>(m.wMotionRow, kGridMax);
        const int cols = std::min<int>(m.wMotionCol, kGridMax);
        for (int j = 0; j < rows; ++j) {
            uint32_t word = getU32(record.data() + kMotionGrid + 4 * j);
            for (int k = 0; k < cols; ++k) word = m.byDetected[j][k] != 0 ? word | (1u << k) : word & ~(1u << k);
            putU32(record.data() + kMotionGrid + 4 * j, word);
        }
    });
    return r < 0 ? r : writeSchedules(*this, device, kSheetMotion, cfg, kRecords, waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgDisk(afk_device_s* device, const QX_DISK_ALARM_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    int r = writeKind(*this, device, kLowSpace, &cfg->stDiskItem[1], waitMs, kNoExtra);
    if (r < 0) return r;
    std::this_thread::sleep_for(kWritePause);
    r = writeKind(*this, device, kNoDisk, &cfg->stDiskItem[0], waitMs, kNoExtra);
    if (r < 0) return r;
    std::this_thread::sleep_for(kWritePause);
    r = writeKind(*this, device, kDiskFailure, &cfg->stDiskItem[2], waitMs, kNoExtra);
    if (r < 0) return r;
    std::vector<unsigned char> extra(kWideRecord, 0);
    if (ReadBlock(*this, device, kBlockDiskExtra, 0, extra, kWideRecord, waitMs) != kWideRecord) return 0;
    EncodeFields(kDiskExtraValue, &cfg->stDiskItem[2], extra);
    return SetupConfig(device, kBlockDiskExtra, 0, reinterpret_cast<const char*>(extra.data()), kWideRecord, waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgNetBroken(afk_device_s* device, const QX_NETBROKEN_ALARM_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    return writeKind(*this, device, kNetBroken, cfg, waitMs, kNoExtra);
}

int CDevConfig::GetDevConfig_AlmCfgNew(afk_device_s* device, QXDEV_ALARM_SCHEDULE& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const Support s = support(device);
    cfg = {};
    cfg.dwSize = sizeof cfg;
    int r = 0;
    if (s.inputs) {
        if ((r = GetDevConfig_AlmCfgLocalAlarm(device, cfg.stLocalAlarmIn, waitMs)) < 0) return r;
        if ((r = GetDevConfig_AlmCfgNetAlarm(device, cfg.stNetAlarmIn, waitMs)) < 0) return r;
    }
    if (s.typeRefuses) return 0;
    if (s.video) {
        if ((r = GetDevConfig_AlmCfgMotion(device, cfg.stMotion, waitMs)) < 0) return r;
        if ((r = GetDevConfig_AlmCfgLoss(device, cfg.stVideoLost, waitMs)) < 0) return r;
        if ((r = GetDevConfig_AlmCfgBlind(device, cfg.stBlind, waitMs)) < 0) return r;
    }
    if ((r = GetDevConfig_AlmCfgDisk(device, &cfg.stDiskAlarm, waitMs)) < 0) return r;
    return std::min(GetDevConfig_AlmCfgNetBroken(device, &cfg.stNetBrokenAlarm, waitMs), 0);
}

int CDevConfig::SetDevConfig_AlmCfgNew(afk_device_s* device, const QXDEV_ALARM_SCHEDULE& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const Support s = support(device);
    DeviceLock lock = LockDevice(device);
    auto step = [&](int r) {
        if (r >= 0) std::this_thread::sleep_for(kWritePause);
        return r;
    };
    int r = 0;
    if (s.inputs) {
        if ((r = step(SetDevConfig_AlmCfgLocalAlarm(device, cfg.stLocalAlarmIn, waitMs))) < 0) return r;
        if ((r = step(SetDevConfig_AlmCfgNetAlarm(device, cfg.stNetAlarmIn, waitMs))) < 0) return r;
    }
    if (s.typeRefuses) return 0;
    if (s.video) {
        if ((r = step(SetDevConfig_AlmCfgMotion(device, cfg.stMotion, waitMs))) < 0) return r;
        if ((r = step(SetDevConfig_AlmCfgLoss(device, cfg.stVideoLost, waitMs))) < 0) return r;
        if ((r = step(SetDevConfig_AlmCfgBlind(device, cfg.stBlind, waitMs))) < 0) return r;
    }
    if ((r = step(SetDevConfig_AlmCfgDisk(device, &cfg.stDiskAlarm, waitMs))) < 0) return r;
    return std::min(step(SetDevConfig_AlmCfgNetBroken(device, &cfg.stNetBrokenAlarm, waitMs)), 0);
}

// --- audio detection (command 30) -----------------------------------------------------------------

namespace {

constexpr int kBlockAudio = 262;
constexpr int kAudioRecord = 260;
constexpr int kAudioHandler = 12;
constexpr int kSheetAudio = 4;
constexpr int kAbilityAudioDetect = 12;
constexpr uint32_t kErrAudioWrite = 0x8000004B;
#define AUDIO(m) static_cast<uint32_t>(offsetof(AUDIO_DETECT_ITEM, m))
constexpr FieldRow kAudioHead[] = {
    {0, 1, AUDIO(byValue), Conv::UInt}, {4, 4, AUDIO(dwValue1), Conv::UInt}, {8, 4, AUDIO(dwValue2), Conv::UInt}};

bool hasAudioDetection(CDevConfig& config, afk_device_s* device, int waitMs)
{
    QXDEV_ABILITY_MASKS masks{};
    return ReadAbilityMasks(config, device, masks, waitMs) && masks.dwAbilityMask[kAbilityAudioDetect] != 0;
}

}  // namespace

int CDevConfig::GetDevConfig_AudioDetectCfg(afk_device_s* device, QX_AUDIO_DETECT_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!hasAudioDetection(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    cfg->dwSize = sizeof *cfg;
    std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kAudioRecord, 0);
    const int got = ReadBlock(*this, device, kBlockAudio, 0, block, kRecords * kAudioRecord, waitMs);
    if (got < 0) return got;
    if (got <= 0 || got % kAudioRecord != 0) return LengthError(got, kAudioRecord);
    int32_t count = got / kAudioRecord;
    // The writer sends as many records as the device gave.
    device->set_info(device, DeviceInfo::CoreValue12, &count);
    cfg->nAudioNum = std::min(count, kRecords);
    for (int i = 0; i < cfg->nAudioNum; ++i) {
        const auto record = ChannelRecord(block, got, i, kAudioRecord);
        DecodeFields(kAudioHead, record, &cfg->stAudio[i]);
        HandlerToMessage(record.subspan(kAudioHandler), cfg->stAudio[i].stHandle, false);
    }
    return readSchedules(*this, device, kSheetAudio, cfg->stAudio, cfg->nAudioNum, waitMs);
}

int CDevConfig::SetDevConfig_AudioDetectCfg(afk_device_s* device, const QX_AUDIO_DETECT_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    int32_t count = 0;
    device->get_info(device, DeviceInfo::CoreValue12, &count);
    count = count <= 0 ? kRecords : std::min(count, kRecords);
    if (!hasAudioDetection(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    // The device takes this block whole.
    std::vector<unsigned char> block(static_cast<std::size_t>(count) * kAudioRecord, 0);
    for (int i = 0; i < count; ++i) {
        const auto record = ChannelRecord(block, count * kAudioRecord, i, kAudioRecord);
        EncodeFields(kAudioHead, &cfg->stAudio[i], record);
        MessageIntoHandler(cfg->stAudio[i].stHandle, record.subspan(kAudioHandler));
    }
    if (SetupConfig(device, kBlockAudio, 0, reinterpret_cast<const char*>(block.data()), count * kAudioRecord, waitMs) < 0)
        return code(kErrAudioWrite);
    std::this_thread::sleep_for(kWritePause);
    return writeSchedules(*this, device, kSheetAudio, cfg->stAudio, count, waitMs);
}

namespace devconfig {

int GetAlarmCommand(CDevConfig& config, afk_device_s* device, void* buffer, uint32_t* returned, int waitMs)
{
    int32_t protocol = 0;
    device->get_info(device, DeviceInfo::ProtocolVersion, &protocol);
    if (protocol < kNewFormProtocol) return code(NET_UNSUPPORTED);  // the older form is not read here yet
    std::unique_ptr<QXDEV_ALARM_SCHEDULE> local(new (std::nothrow) QXDEV_ALARM_SCHEDULE{});
    if (!local) return code(NET_SYSTEM_ERROR);
    const int r = config.GetDevConfig_AlmCfgNew(device, *local, waitMs);
    if (r < 0) return r;
    std::memcpy(buffer, local.get(), sizeof *local);
    *returned = sizeof *local;
    return r;
}

int SetAlarmCommand(CDevConfig& config, afk_device_s* device, const void* buffer, int waitMs)
{
    int32_t protocol = 0;
    device->get_info(device, DeviceInfo::ProtocolVersion, &protocol);
    if (protocol < kNewFormProtocol) return code(NET_UNSUPPORTED);
    std::unique_ptr<QXDEV_ALARM_SCHEDULE> local(new (std::nothrow) QXDEV_ALARM_SCHEDULE{});
    if (!local) return code(NET_SYSTEM_ERROR);
    std::memcpy(local.get(), buffer, sizeof *local);
    return config.SetDevConfig_AlmCfgNew(device, *local, waitMs);
}

}  // namespace devconfig
