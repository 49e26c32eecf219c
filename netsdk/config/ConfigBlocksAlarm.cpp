// Alarms (command 7) and audio detection (30). Devices of protocol 3 and
// above keep one block per kind (types 250-259, 263), each record a head and
// the device's linkage record, with the arming schedules of the kinds that
// have them; older devices keep the alarm inputs in block 7 and the video
// detection in block 6. Writes are read-modify-write: a record keeps what
// the SDK record lacks.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <memory>
#include <thread>
#include <vector>

#include "netsdk/config/AlarmOldRecords.h"
#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

// Carries alarm, audio detection and infrared input settings between the device's packed
// configuration blocks and the SDK's structures. GetAlarmCommand and SetAlarmCommand at the end
// pick the block-per-kind methods or the older two-table pair by protocol version. A read fetches
// a block, decodes its head fields through row tables, unpacks the linkage record and then
// requests the schedules separately. The alarm writers fetch the same block first, encode over it,
// send it, and then send schedules for the kinds that write them. The combined writers and the
// infrared writer hold the device lock across their steps and pause between sends.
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
// Schedule kinds as the work sheet calls number them. They are a separate numbering from the block
// types: motion is block 253 but schedule 4.
enum ScheduleKind : int { kSheetLocalIn = 2, kSheetNetIn = 3, kSheetMotion = 4, kSheetBlind = 5, kSheetLoss = 6 };
// Record count of the multi-record blocks and of the matching arrays in the SDK structures, so
// counts reported by the device are capped to it before they index those arrays.
constexpr int kRecords = 16;
constexpr int kShortRecord = 252;  // head word and linkage
constexpr int kWideRecord = 256;   // two head words and linkage
// A motion record is 8 head bytes, 32 grid rows of 4 bytes and the linkage: 8 + 128 = 136, which
// is kMotionHandler. The remaining 384 - 136 = 248 bytes equal the linkage size of the other
// layouts, 252 - 4 and 256 - 8.
constexpr int kMotionRecord = 384;
constexpr int kMotionGrid = 8;
constexpr int kMotionHandler = 136;
// Upper bound for grid columns and rows: a row is one 32-bit word with a bit per column, and the
// space before the linkage holds 32 such words. A larger column count would also shift past the
// word's width.
constexpr int kGridMax = 32;
// Grid of 16 columns by 12 rows assumed when the device does not report one.
constexpr int kDefaultCols = 16;
constexpr int kDefaultRows = 12;
constexpr int kSysInfoGrid = 14;
constexpr int kGridInfoSize = 16;
constexpr auto kWritePause = std::chrono::milliseconds(10);
// First protocol version that uses one block per kind; versions 0 to 2 go to the older methods.
constexpr int kNewFormProtocol = 3;
// Device types for which the newer combined read and write stop after the alarm inputs.
constexpr int kDeviceTypeA = 26;
constexpr int kDeviceTypeB = 51;
// The device's protocol support flags (device information 20).
constexpr std::size_t kSupportFlags = 80;
// Byte positions in the flag array filled by get_info. Each must stay below kSupportFlags, the
// array's size.
constexpr std::size_t kHasAlarmInputs = 55;
constexpr std::size_t kHasVideoDetection = 56;

// Member offsets for the row tables below. Taking them with offsetof keeps the tables right when a
// member moves inside its structure.
#define IN(m) static_cast<uint32_t>(offsetof(QX_ALARMIN_CFG, m))
#define BLIND(m) static_cast<uint32_t>(offsetof(QX_BLIND_CFG, m))
#define LOSS(m) static_cast<uint32_t>(offsetof(QX_VIDEO_LOST_CFG, m))
#define MOTION(m) static_cast<uint32_t>(offsetof(QX_MOTION_DETECT_CFG, m))
#define DISK(m) static_cast<uint32_t>(offsetof(DISK_ALARM_ITEM, m))
#define BROKEN(m) static_cast<uint32_t>(offsetof(QX_NETBROKEN_ALARM_CFG, m))

// A row gives the offset and size in the device record, then the member's offset in the SDK
// structure and the conversion. The same table serves both directions, through DecodeFields and
// EncodeFields, so one change here alters reading and writing together.
constexpr FieldRow kInputHead[] = {{0, 4, IN(byAlarmEn), Conv::Bool}, {4, 4, IN(bySensorType), Conv::UInt, 1}};
constexpr FieldRow kBlindHead[] = {{0, 4, BLIND(byBlindEnable), Conv::UInt, 1}, {4, 4, BLIND(byBlindLevel), Conv::UInt, 1}};
constexpr FieldRow kLossHead[] = {{0, 4, LOSS(byAlarmEn), Conv::Bool}};
constexpr FieldRow kMotionHead[] = {{0, 4, MOTION(byMotionEn), Conv::UInt, 1}, {4, 4, MOTION(wSenseLevel), Conv::UInt, 2}};
constexpr FieldRow kDiskHead[] = {{0, 4, DISK(byAlarmEn), Conv::UInt, 1}};
// Low space adds a value at offset 4 to the switch that the other disk kinds have alone, so it
// needs the wide record with its linkage at 8.
constexpr FieldRow kLowSpaceHead[] = {{0, 4, DISK(byAlarmEn), Conv::UInt, 1}, {4, 4, DISK(byValue), Conv::UInt, 1}};
constexpr FieldRow kBrokenHead[] = {{0, 4, BROKEN(byEnable), Conv::Bool}};
// The value of the disk failure item does not fit in its own short record; it is kept at offset 4
// of block 263, which the disk methods read and write in an extra step.
constexpr FieldRow kDiskExtraValue[] = {{4, 4, DISK(byValue), Conv::UInt, 1}};

// One kind: its block, record layout, head rows and schedule.
struct Kind {
    int type;
    int records;  // 16, or 1 for the one-record blocks
    // Bytes per record; multiplied by the record count it gives the exact block length that
    // readKind and writeKind insist on.
    int recordSize;
    // Offset of the linkage record, directly after the head words: 4, 8 or, for motion, 136.
    int handlerAt;
    std::span<const FieldRow> head;
    // True for the local and network inputs; readKind hands it to HandlerToMessage when it unpacks
    // the linkage.
    bool alarmInput;
    int sheet;  // 0: none
};

// The records of `kind` from its block into `cfg[0..records)`.
template <typename Cfg>
int readKind(CDevConfig& config, afk_device_s* device, const Kind& kind, Cfg* cfg, int waitMs)
{
    // Full block length, for example 16 * 256 = 4096 bytes for local inputs or 1 * 252 = 252 for
    // the no-disk block.
    const int length = kind.records * kind.recordSize;
    std::vector<unsigned char> block(static_cast<std::size_t>(length), 0);
    const int got = ReadBlock(config, device, kind.type, 0, block, length, waitMs);
    if (got < 0) return got;
    // A reply of another length is refused before anything is decoded, since the record offsets
    // below assume this layout. The caller's records are then unchanged.
    if (got != length) return LengthError(got, length);
    for (int i = 0; i < kind.records; ++i) {
        const auto record = ChannelRecord(block, got, i, kind.recordSize);
        // `cfg` must point to at least kind.records elements. Members that neither the head table
        // nor the linkage covers, such as the schedules, are left for the caller to fill.
        DecodeFields(kind.head, record, &cfg[i]);
        HandlerToMessage(record.subspan(static_cast<std::size_t>(kind.handlerAt)), cfg[i].stHandle, kind.alarmInput);
    }
    return 0;
}

// The device's block with the records of `cfg` written over it, and sent.
// The block is read first: one built from zeros would clear, on every
// write, what the records cannot carry (the linkage mask bits of channels
// and outputs 16-31, the motion grid outside the record's rows and columns,
// the bytes no member names) and so lose the device's settings for them.
template <typename Cfg, typename Extra>
int writeKind(CDevConfig& config, afk_device_s* device, const Kind& kind, const Cfg* cfg, int waitMs,
              const Extra& extra)
{
    const int length = kind.records * kind.recordSize;
    std::vector<unsigned char> block(static_cast<std::size_t>(length), 0);
    const int got = ReadBlock(config, device, kind.type, 0, block, length, waitMs);
    // A failed or odd-sized read ends the write here, so a block that was not fully fetched is not
    // sent back over the device's settings.
    if (got < 0) return got;
    if (got != length) return LengthError(got, length);
    for (int i = 0; i < kind.records; ++i) {
        const auto record = ChannelRecord(block, got, i, kind.recordSize);
        // Head and linkage are encoded into the span over the fetched block, so each change lands
        // in place among the device's own bytes.
        EncodeFields(kind.head, &cfg[i], record);
        MessageIntoHandler(cfg[i].stHandle, record.subspan(static_cast<std::size_t>(kind.handlerAt)));
        // Hook for data beyond head and linkage; the motion writer uses it to merge the grid. It
        // runs last for each record, with the record's index and its bytes.
        extra(i, record);
    }
    return config.SetupConfig(device, kind.type, 0, reinterpret_cast<const char*>(block.data()), length, waitMs);
}

// Passed to writeKind by the kinds whose record is just head and linkage.
constexpr auto kNoExtra = [](int, std::span<unsigned char>) {};

// Number of alarm inputs to move schedules for, held between 0 and 16. `fallback` is returned when
// the attribute query fails: the readers pass 16 and so try the full array, while the local input
// writer passes 0 and so sends no schedules.
int alarmInputs(CDevConfig& config, afk_device_s* device, int waitMs, int fallback)
{
    tagafk_dev_attribute_s attribute{};
    if (config.QueryAttribute(device, attribute, waitMs) < 0) return fallback;
    return std::clamp(static_cast<int>(attribute.nAlarmInCount), 0, kRecords);
}

// Fetches `count` schedules in one request and copies the section table of each into the record of
// the same index. `cfg` must have at least `count` elements. A count of zero or less succeeds
// without a request.
template <typename Cfg>
int readSchedules(CDevConfig& config, afk_device_s* device, int kind, Cfg* cfg, int count, int waitMs)
{
    if (count <= 0) return 0;
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(count));
    const int r = config.GetDevConfig_WorkSheet(device, kind, sheets.data(), waitMs, count, 0);
    // The schedules go through a temporary array, so a failed request leaves the sections in `cfg`
    // as they were, although the caller's other fields may already be filled.
    if (r < 0) return r;
    for (int i = 0; i < count; ++i) std::memcpy(cfg[i].stSect, sheets[static_cast<std::size_t>(i)].stSect, sizeof cfg[i].stSect);
    return 0;
}

// Counterpart of readSchedules: gathers the section tables of the first `count` records and sends
// them in one request. Nothing is sent for a count of zero or less.
template <typename Cfg>
int writeSchedules(CDevConfig& config, afk_device_s* device, int kind, const Cfg* cfg, int count, int waitMs)
{
    if (count <= 0) return 0;
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        // Each sheet carries its own index, set here to the record's position so that schedule i
        // belongs to record i.
        sheets[static_cast<std::size_t>(i)].nIndex = static_cast<uint32_t>(i);
        std::memcpy(sheets[static_cast<std::size_t>(i)].stSect, cfg[i].stSect, sizeof cfg[i].stSect);
    }
    return config.SetDevConfig_WorkSheet(device, kind, sheets.data(), waitMs, count, 0);
}

// Values follow the order of Kind's members. Record size, linkage offset and head table must
// agree: an 8-byte head goes with 256 and 8, a 4-byte head with 252 and 4.
const Kind kLocalIn{kBlockLocalIn, kRecords, kWideRecord, 8, kInputHead, true, kSheetLocalIn};
const Kind kNetIn{kBlockNetIn, kRecords, kWideRecord, 8, kInputHead, true, kSheetNetIn};
const Kind kBlind{kBlockBlind, kRecords, kWideRecord, 8, kBlindHead, false, kSheetBlind};
const Kind kLoss{kBlockLoss, kRecords, kShortRecord, 4, kLossHead, false, kSheetLoss};
// The motion writer uses this with writeKind and its grid hook; the motion reader has its own loop
// over the same layout because it must also unpack the grid.
const Kind kMotion{kBlockMotion, kRecords, kMotionRecord, kMotionHandler, kMotionHead, false, kSheetMotion};
// The device-wide kinds from here down have a single record and no schedule.
const Kind kNoDisk{kBlockNoDisk, 1, kShortRecord, 4, kDiskHead, false, 0};
const Kind kDiskFailure{kBlockDiskFailure, 1, kShortRecord, 4, kDiskHead, false, 0};
const Kind kLowSpace{kBlockLowSpace, 1, kWideRecord, 8, kLowSpaceHead, false, 0};
const Kind kNetBroken{kBlockNetBroken, 1, kShortRecord, 4, kBrokenHead, false, 0};

// The motion grid the device reports: columns and rows.
std::pair<int, int> motionGrid(CDevConfig& config, afk_device_s* device, int waitMs)
{
    // The reply is 16 bytes and counts only when its first word is 1; columns follow at offset 4
    // and rows at 8. A failed query, another length or another first word gives the 16 by 12
    // default. A reported 40 columns would be cut to 32.
    unsigned char info[kGridInfoSize] = {};
    int got = 0;
    if (config.QuerySystemInfo(device, kSysInfoGrid, reinterpret_cast<char*>(info), sizeof info, &got, waitMs) == 0 &&
        got == kGridInfoSize && getU32(info) == 1)
        return {std::min<int>(static_cast<int>(getU32(info + 4)), kGridMax), std::min<int>(static_cast<int>(getU32(info + 8)), kGridMax)};
    return {kDefaultCols, kDefaultRows};
}

// Channel count limited to the 16 records of the arrays: a 32-channel device gets schedules for
// its first 16 channels, a 4-channel device for 4.
int schedulesOfChannels(afk_device_s* device) { return std::min(device->channelcount(device), kRecords); }

// What the newer combined methods may touch on this device. Both of them derive it through
// support(), so reading and writing cover the same set of kinds.
struct Support {
    bool inputs = false;
    bool video = false;
    bool typeRefuses = false;
};

Support support(afk_device_s* device)
{
    // Starts zeroed, so a flag that get_info does not fill in counts as unsupported.
    unsigned char flags[kSupportFlags] = {};
    device->get_info(device, DeviceInfo::UserRights, flags);
    Support s;
    // Inputs need both a non-zero input count and the support flag. The older form below goes by
    // the flag alone.
    s.inputs = device->alarminputcount(device) != 0 && flags[kHasAlarmInputs] == 1;
    s.video = flags[kHasVideoDetection] == 1;
    const int type = device->type(device);
    s.typeRefuses = type == kDeviceTypeA || type == kDeviceTypeB;
    return s;
}

}  // namespace

// Reads the records first, then the schedules for as many inputs as the device reports. If the
// schedule request fails, the negative code is returned although the records are already filled.
int CDevConfig::GetDevConfig_AlmCfgLocalAlarm(afk_device_s* device, QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = readKind(*this, device, kLocalIn, cfg, waitMs);
    return r < 0 ? r : readSchedules(*this, device, kSheetLocalIn, cfg, alarmInputs(*this, device, waitMs, kRecords), waitMs);
}

// Same path as the local inputs with block 251 and schedule kind 3; the schedule count again comes
// from the device's alarm input count.
int CDevConfig::GetDevConfig_AlmCfgNetAlarm(afk_device_s* device, QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = readKind(*this, device, kNetIn, cfg, waitMs);
    return r < 0 ? r : readSchedules(*this, device, kSheetNetIn, cfg, alarmInputs(*this, device, waitMs, kRecords), waitMs);
}

// Schedules are fetched per video channel here, not per alarm input, and at most 16.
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

// Reads the motion block like readKind, and in addition unpacks the detection grid, which the row
// tables cannot express.
int CDevConfig::GetDevConfig_AlmCfgMotion(afk_device_s* device, QX_MOTION_DETECT_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kMotionRecord, 0);
    const int got = ReadBlock(*this, device, kBlockMotion, 0, block, kRecords * kMotionRecord, waitMs);
    if (got < 0) return got;
    // Expected length is 16 * 384 = 6144 bytes.
    if (got != kRecords * kMotionRecord) return LengthError(got, kRecords * kMotionRecord);
    for (int i = 0; i < kRecords; ++i) {
        const auto record = ChannelRecord(block, got, i, kMotionRecord);
        QX_MOTION_DETECT_CFG& m = cfg[i];
        DecodeFields(kMotionHead, record, &m);
        HandlerToMessage(record.subspan(kMotionHandler), m.stHandle, false);
        // The grid size is not part of the record, so it is queried from the device, once per
        // record. It is stored beside the cells because the writers use wMotionCol and wMotionRow
        // to decide which bits to replace.
        const auto [cols, rows] = motionGrid(*this, device, waitMs);
        m.wMotionCol = static_cast<uint16_t>(cols);
        m.wMotionRow = static_cast<uint16_t>(rows);
        for (int j = 0; j < rows; ++j) {
            const uint32_t word = getU32(record.data() + kMotionGrid + 4 * j);
            // Bit k of row word j is column k. A word of 0x5 sets columns 0 and 2 and clears the
            // others within `cols`; cells outside the reported grid are not written.
            for (int k = 0; k < cols; ++k) m.byDetected[j][k] = (word >> k & 1u) != 0 ? 1 : 0;
        }
    }
    return readSchedules(*this, device, kSheetMotion, cfg, schedulesOfChannels(device), waitMs);
}

// Gathers four blocks into three items: item 0 is no disk, item 1 low space, item 2 disk failure.
// The first failing block ends the read, so later items may be unset on a negative return.
int CDevConfig::GetDevConfig_AlmCfgDisk(afk_device_s* device, QX_DISK_ALARM_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    int r = readKind(*this, device, kLowSpace, &cfg->stDiskItem[1], waitMs);
    if (r >= 0) r = readKind(*this, device, kNoDisk, &cfg->stDiskItem[0], waitMs);
    if (r >= 0) r = readKind(*this, device, kDiskFailure, &cfg->stDiskItem[2], waitMs);
    if (r < 0) return r;
    std::vector<unsigned char> extra(kWideRecord, 0);
    // The failure item's value is optional: if block 263 cannot be read at its full length,
    // byValue keeps what it had and the call still succeeds. This comes after the block 257 read
    // that fills the rest of the same item.
    if (ReadBlock(*this, device, kBlockDiskExtra, 0, extra, kWideRecord, waitMs) == kWideRecord)
        DecodeFields(kDiskExtraValue, extra, &cfg->stDiskItem[2]);
    return 0;
}

int CDevConfig::GetDevConfig_AlmCfgNetBroken(afk_device_s* device, QX_NETBROKEN_ALARM_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    return readKind(*this, device, kNetBroken, cfg, waitMs);
}

// Sends the records, waits, then sends the schedules. A negative result can therefore mean that
// the records were accepted and the schedules were not.
int CDevConfig::SetDevConfig_AlmCfgLocalAlarm(afk_device_s* device, const QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int r = writeKind(*this, device, kLocalIn, cfg, waitMs, kNoExtra);
    if (r < 0) return r;
    // Leaves the device 10 ms between two writes, as the combined writers below also do.
    std::this_thread::sleep_for(kWritePause);
    // One schedule per alarm input, at most the 16 records the array holds
    // (a larger count would read past it).
    return writeSchedules(*this, device, kSheetLocalIn, cfg, alarmInputs(*this, device, waitMs, 0), waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgNetAlarm(afk_device_s* device, const QX_ALARMIN_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    return writeKind(*this, device, kNetIn, cfg, waitMs, kNoExtra);
}

// Unlike the reader, which asks for the channels the device has, this sends all 16 schedules, so
// the whole `cfg` array must be filled.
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
        // The grid size comes from the caller's record, so both bounds are cut to 32 to stay
        // within the row words and the shift range. Zero rows or columns leave the device's grid
        // as it is.
        const int rows = std::min<int>(m.wMotionRow, kGridMax);
        const int cols = std::min<int>(m.wMotionCol, kGridMax);
        for (int j = 0; j < rows; ++j) {
            uint32_t word = getU32(record.data() + kMotionGrid + 4 * j);
            // Merges the covered columns into the device's word. With 16 columns, a device word of
            // 0xFFFF0003 and only cell 2 set, the result is 0xFFFF0004: bits 0-15 come from the
            // record and bits 16-31 stay.
            for (int k = 0; k < cols; ++k) word = m.byDetected[j][k] != 0 ? word | (1u << k) : word & ~(1u << k);
            putU32(record.data() + kMotionGrid + 4 * j, word);
        }
    });
    return r < 0 ? r : writeSchedules(*this, device, kSheetMotion, cfg, kRecords, waitMs);
}

// Writes the same blocks as the reader in the same order, with a pause between the three main
// ones. A failure stops the sequence, and blocks already sent stay changed on the device.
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
    // If block 263 cannot be read in full there is nothing to merge the value into, so it is left
    // unwritten and the call succeeds with the three main blocks stored.
    if (ReadBlock(*this, device, kBlockDiskExtra, 0, extra, kWideRecord, waitMs) != kWideRecord) return 0;
    EncodeFields(kDiskExtraValue, &cfg->stDiskItem[2], extra);
    return SetupConfig(device, kBlockDiskExtra, 0, reinterpret_cast<const char*>(extra.data()), kWideRecord, waitMs);
}

int CDevConfig::SetDevConfig_AlmCfgNetBroken(afk_device_s* device, const QX_NETBROKEN_ALARM_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    return writeKind(*this, device, kNetBroken, cfg, waitMs, kNoExtra);
}

// Reads each supported kind in turn into one schedule structure and stops at the first error.
// Kinds that the device does not support stay zero.
int CDevConfig::GetDevConfig_AlmCfgNew(afk_device_s* device, QXDEV_ALARM_SCHEDULE& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const Support s = support(device);
    // Clears the structure before dwSize is set; the reverse order would wipe the size.
    cfg = {};
    cfg.dwSize = sizeof cfg;
    int r = 0;
    if (s.inputs) {
        if ((r = GetDevConfig_AlmCfgLocalAlarm(device, cfg.stLocalAlarmIn, waitMs)) < 0) return r;
        if ((r = GetDevConfig_AlmCfgNetAlarm(device, cfg.stNetAlarmIn, waitMs)) < 0) return r;
    }
    // These device types end here with success: motion, loss, blind, disk and network records stay
    // zero.
    if (s.typeRefuses) return 0;
    if (s.video) {
        if ((r = GetDevConfig_AlmCfgMotion(device, cfg.stMotion, waitMs)) < 0) return r;
        if ((r = GetDevConfig_AlmCfgLoss(device, cfg.stVideoLost, waitMs)) < 0) return r;
        if ((r = GetDevConfig_AlmCfgBlind(device, cfg.stBlind, waitMs)) < 0) return r;
    }
    if ((r = GetDevConfig_AlmCfgDisk(device, &cfg.stDiskAlarm, waitMs)) < 0) return r;
    // Turns a positive result into 0, so callers see either 0 or a negative code.
    return std::min(GetDevConfig_AlmCfgNetBroken(device, &cfg.stNetBrokenAlarm, waitMs), 0);
}

// Writes the kinds in the order of the combined read and stops at the first error, leaving those
// already sent in force. Unsupported kinds in `cfg` are skipped without an error.
int CDevConfig::SetDevConfig_AlmCfgNew(afk_device_s* device, const QXDEV_ALARM_SCHEDULE& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const Support s = support(device);
    // Held until return, so the sequence of block reads and writes below runs under one lock. The
    // single-kind setters take none themselves in this file, so a direct caller of one does not
    // get it.
    DeviceLock lock = LockDevice(device);
    // Passes the result through and pauses after a success, which spaces out the writes of
    // consecutive kinds. After a failure it returns at once, as the sequence ends there.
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

// --- the older form (protocols below 3): blocks 7 and 6 ---------------------------------------------

namespace {

// Pause after writing one of the older tables, three times the 10 ms used for the newer blocks.
constexpr auto kOldWritePause = std::chrono::milliseconds(30);
// Wait for the input switch command, used in place of the caller's waitMs.
constexpr int kIoWait = 1000;
// Result of the older writer when at least one of its steps failed; the other steps may have taken
// effect.
constexpr uint32_t kErrOldPartly = 0x8000003E;
// Action bits of the linkage flag word.
constexpr uint32_t kAct0 = 0x1;
constexpr uint32_t kActRecord = 0x2;
constexpr uint32_t kActMail = 0x8;
constexpr uint32_t kActTour = 0x10;
constexpr uint32_t kActTip = 0x20;
constexpr uint32_t kActOut = 0x40;
// The byte switches of an input record and their action bits.
struct ByteSwitch {
    int at;
    uint32_t bit;
};
using namespace oldalarm;
// Pairs each one-byte switch in an input record with its action bit. The older reader and writer
// both loop over this table, so a new entry is handled in both directions.
constexpr ByteSwitch kInputSwitches[] = {
    {kInputTip, kActTip}, {kInputTour, kActTour}, {kInputMail, kActMail}, {kInputAction0, kAct0}};
// Offsets of the two link words in which the writer updates the output and tip bits.
constexpr int kInputOutputWords[] = {kInputLinkWord1, kInputLinkWord2};

// Sets or clears `bit` in a stored word and keeps the rest: with a word of 0x5, turning 0x2 on
// gives 0x7 and turning 0x4 off gives 0x1.
void setBit(unsigned char* word, uint32_t bit, bool on)
{
    putU32(word, on ? getU32(word) | bit : getU32(word) & ~bit);
}

}  // namespace

// Fills the schedule structure from the older input table, the live input states and the older
// video table, in that order. Fields for which these have no data, such as network inputs, disks
// and schedules, stay zero.
int CDevConfig::GetDevConfig_AlmCfg(afk_device_s* device, QXDEV_ALARM_SCHEDULE& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    cfg = {};
    cfg.dwSize = sizeof cfg;
    {
        unsigned char flags[kSupportFlags] = {};
        device->get_info(device, DeviceInfo::UserRights, flags);
        if (flags[kHasAlarmInputs] == 1) {
            std::vector<unsigned char> block(kRecords * kInputRecord, 0);
            const int got = ReadBlock(*this, device, kInputTable, 0, block, kRecords * kInputRecord, waitMs);
            if (got < 0) return got;
            if (got != kRecords * kInputRecord) return LengthError(got, kRecords * kInputRecord);
            for (int i = 0; i < kRecords; ++i) {
                const unsigned char* r = block.data() + i * kInputRecord;
                QX_ALARMIN_CFG& in = cfg.stLocalAlarmIn[i];
                ALARM_MSG_HANDLE& h = in.stHandle;
                h.dwActionMask = kInputActions;
                in.bySensorType = r[kSensor];
                // The table has no enable switch, so each input starts as enabled; the state query
                // below replaces this when it succeeds.
                in.byAlarmEn = 1;
                // Recording has no switch in the record and is reported as set. The byte switches
                // then add their bits: a record with just the tip byte set gives 0x2 | 0x20 =
                // 0x22.
                h.dwActionFlag = kActRecord;
                for (const ByteSwitch& b : kInputSwitches) h.dwActionFlag |= r[b.at] != 0 ? b.bit : 0;
                MaskToEntries(getU32(r + kInputOutputs), h.byAlarmOut);
                MaskToEntries(getU32(r + kInputRecords), h.byRecord);
                h.dwAlarmOutLatch = getU32(r + kInputLatch);
                h.dwRecordLatch = r[kInputRecordLatch];
            }
        }
        int count = 0;
        // The first call passes no buffer and asks for the number of inputs. More than 16 would
        // not fit in `states`, so such a device keeps the values set above.
        if (QueryIOControlState(device, QX_ALARMINPUT, nullptr, 0, &count, waitMs) >= 0 && count >= 0 && count <= kRecords) {
            QX_ALARM_CONTROL states[kRecords] = {};
            // Failure here is not an error: byAlarmEn keeps its earlier value. The count is
            // limited again because this second call can change it.
            if (QueryIOControlState(device, QX_ALARMINPUT, states, sizeof states, &count, waitMs) >= 0)
                for (int i = 0; i < std::min(count, kRecords); ++i)
                    cfg.stLocalAlarmIn[i].byAlarmEn = static_cast<uint8_t>(states[i].wState);
        }
        // Without video detection the read is complete, and the motion, loss and blind records
        // stay zero.
        if (flags[kHasVideoDetection] == 0) return 0;
    }
    std::vector<unsigned char> block(kRecords * kVideoRecord, 0);
    const int got = ReadBlock(*this, device, kVideoTable, 0, block, kRecords * kVideoRecord, waitMs);
    // A failed video read still returns success, so the input data already gathered is not thrown
    // away. A reply of the wrong length is reported as an error.
    if (got < 0) return 0;
    if (got != kRecords * kVideoRecord) return LengthError(got, kRecords * kVideoRecord);
    for (int i = 0; i < kRecords; ++i) {
        const auto [cols, gridRows] = motionGrid(*this, device, waitMs);  // asked for each channel
        // The older record has room for kGridRows row words, so the reported row count is limited
        // to that as well.
        const int rows = std::min(gridRows, kGridRows);
        const unsigned char* r = block.data() + i * kVideoRecord;
        QX_MOTION_DETECT_CFG& m = cfg.stMotion[i];
        QX_VIDEO_LOST_CFG& l = cfg.stVideoLost[i];
        QX_BLIND_CFG& b = cfg.stBlind[i];
        // One video record feeds three SDK records, and none of them has an enable switch in it,
        // so all three are reported as enabled.
        m.byMotionEn = l.byAlarmEn = b.byBlindEnable = 1;
        m.stHandle.dwActionMask = kMotionActions;
        l.stHandle.dwActionMask = b.stHandle.dwActionMask = kOtherActions;
        m.wSenseLevel = r[kMotionLevel];
        m.wMotionCol = static_cast<uint16_t>(cols);
        m.wMotionRow = static_cast<uint16_t>(rows);
        for (int j = 0; j < rows; ++j) {
            const uint32_t word = getU32(r + kMotionRows + 4 * j);
            for (int k = 0; k < cols; ++k) m.byDetected[j][k] = (word >> k & 1u) != 0 ? 1 : 0;
        }
        MaskToEntries(getU32(r + kMotionRecords), m.stHandle.byRecord);
        MaskToEntries(getU32(r + kMotionOutputs), m.stHandle.byAlarmOut);
        m.stHandle.dwAlarmOutLatch = getU32(r + kMotionLatch);
        MaskToEntries(getU32(r + kBlindOutputs), b.stHandle.byAlarmOut);
        MaskToEntries(getU32(r + kLossOutputs), l.stHandle.byAlarmOut);
        // The output action is reported as set for the three kinds; tip has its own byte for blind
        // and for loss. Mail and action 0 exist once per video record and are reported on motion.
        b.stHandle.dwActionFlag = kActOut | (r[kBlindTip] != 0 ? kActTip : 0);
        l.stHandle.dwActionFlag = kActOut | (r[kLossTip] != 0 ? kActTip : 0);
        m.stHandle.dwActionFlag = kActOut | (r[kVideoMail] != 0 ? kActMail : 0) | (r[kVideoAction0] != 0 ? kAct0 : 0);
    }
    return 0;
}

// Updates the two older tables and the input switches. Errors are counted instead of ending the
// call, so a failed input table does not keep the video table from being written.
int CDevConfig::SetDevConfig_AlmCfg(afk_device_s* device, const QXDEV_ALARM_SCHEDULE* cfg, int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device) || cfg == nullptr) return code(NET_INVALID_HANDLE);
    unsigned char flags[kSupportFlags] = {};
    device->get_info(device, DeviceInfo::UserRights, flags);
    // Taken after the validity check and held across the read and write of both tables, so the
    // merge works on data fetched under the same lock.
    DeviceLock lock = LockDevice(device);
    int failures = 0;
    if (flags[kHasAlarmInputs] == 1) {
        std::vector<unsigned char> block(kRecords * kInputRecord, 0);
        const int got = ReadBlock(*this, device, kInputTable, 0, block, kRecords * kInputRecord, waitMs);
        // Covers negative codes and wrong lengths alike: the table is not written, but the switch
        // write below is still tried.
        if (got != kRecords * kInputRecord) {
            ++failures;
        } else {
            // The masks keep the device's bits 16-31, which the records have
            // no entries for (see writeKind).
            for (int i = 0; i < kRecords; ++i) {
                unsigned char* r = block.data() + i * kInputRecord;
                const QX_ALARMIN_CFG& in = cfg->stLocalAlarmIn[i];
                const ALARM_MSG_HANDLE& h = in.stHandle;
                putU32(r + kInputOutputs, EntriesIntoMask(h.byAlarmOut, getU32(r + kInputOutputs)));
                putU32(r + kInputRecords, EntriesIntoMask(h.byRecord, getU32(r + kInputRecords)));
                for (const ByteSwitch& b : kInputSwitches) r[b.at] = (h.dwActionFlag & b.bit) != 0 ? 1 : 0;
                r[kSensor] = in.bySensorType;
                putU32(r + kInputLatch, h.dwAlarmOutLatch);
                // The record has one byte for this latch, so only the low 8 bits are stored: 300
                // (0x12C) would become 44 (0x2C).
                r[kInputRecordLatch] = static_cast<unsigned char>(h.dwRecordLatch);
                for (int w : kInputOutputWords) {
                    // The output and tip actions are repeated as bits in both link words; the
                    // other bits of those words stay the device's.
                    setBit(r + w, kLinkOutputBit, (h.dwActionFlag & kActOut) != 0);
                    setBit(r + w, kLinkTipBit, (h.dwActionFlag & kActTip) != 0);
                }
            }
            if (SetupConfig(device, kInputTable, 0, reinterpret_cast<const char*>(block.data()), got, waitMs) < 0)
                ++failures;
            else
                std::this_thread::sleep_for(kOldWritePause);
        }
        // The enable switches are not in the table and go out as a separate control command, for
        // as many inputs as the device reports.
        int count = 0;
        if (QueryIOControlState(device, QX_ALARMINPUT, nullptr, 0, &count, waitMs) < 0) {
            ++failures;
        } else {
            // Keeps a negative count from being used and a count above 16 from running past
            // `states` and the input records.
            const int n = std::clamp(count, 0, kRecords);
            QX_ALARM_CONTROL states[kRecords] = {};
            for (int i = 0; i < n; ++i) {
                states[i].wIndex = static_cast<uint16_t>(i);
                states[i].wState = cfg->stLocalAlarmIn[i].byAlarmEn;
            }
            // No input states, nothing to send: an empty switch write was
            // refused and reported a whole write as partly failed.
            if (n > 0 && IOControl(device, QX_ALARMINPUT, states, n * static_cast<int>(sizeof(QX_ALARM_CONTROL)), kIoWait) < 0)
                ++failures;
            else
                std::this_thread::sleep_for(kWritePause);
        }
    }
    if (flags[kHasVideoDetection] == 1) {
        std::vector<unsigned char> block(kRecords * kVideoRecord, 0);
        const int got = ReadBlock(*this, device, kVideoTable, 0, block, kRecords * kVideoRecord, waitMs);
        if (got != kRecords * kVideoRecord) {
            ++failures;
        } else {
            for (int i = 0; i < kRecords; ++i) {
                unsigned char* r = block.data() + i * kVideoRecord;
                const QX_MOTION_DETECT_CFG& m = cfg->stMotion[i];
                const QX_VIDEO_LOST_CFG& l = cfg->stVideoLost[i];
                const QX_BLIND_CFG& b = cfg->stBlind[i];
                putU32(r + kBlindOutputs, EntriesIntoMask(b.stHandle.byAlarmOut, getU32(r + kBlindOutputs)));
                putU32(r + kMotionOutputs, EntriesIntoMask(m.stHandle.byAlarmOut, getU32(r + kMotionOutputs)));
                putU32(r + kLossOutputs, EntriesIntoMask(l.stHandle.byAlarmOut, getU32(r + kLossOutputs)));
                putU32(r + kMotionRecords, EntriesIntoMask(m.stHandle.byRecord, getU32(r + kMotionRecords)));
                putU32(r + kMotionLatch, m.stHandle.dwAlarmOutLatch);
                // Mail and action 0 have a single byte each for the whole video record, so either
                // is switched on if motion, loss or blind asks for it. Mail set just on the blind
                // record will be read back on the motion record.
                const uint32_t any = m.stHandle.dwActionFlag | l.stHandle.dwActionFlag | b.stHandle.dwActionFlag;
                r[kBlindTip] = (b.stHandle.dwActionFlag & kActTip) != 0 ? 1 : 0;
                r[kLossTip] = (l.stHandle.dwActionFlag & kActTip) != 0 ? 1 : 0;
                r[kVideoMail] = (any & kActMail) != 0 ? 1 : 0;
                r[kVideoAction0] = (any & kAct0) != 0 ? 1 : 0;
                r[kMotionLevel] = static_cast<unsigned char>(m.wSenseLevel);
                const int rows = std::min<int>(m.wMotionRow, kGridRows);
                const int cols = std::min<int>(m.wMotionCol, kGridMax);
                for (int j = 0; j < rows; ++j) {
                    uint32_t word = getU32(r + kMotionRows + 4 * j);
                    // The same merge as in the newer motion writer: bits of columns at or beyond
                    // `cols`, and rows at or beyond `rows`, keep the device's values.
                    for (int k = 0; k < cols; ++k) word = m.byDetected[j][k] != 0 ? word | (1u << k) : word & ~(1u << k);
                    putU32(r + kMotionRows + 4 * j, word);
                }
            }
            if (SetupConfig(device, kVideoTable, 0, reinterpret_cast<const char*>(block.data()), got, waitMs) < 0)
                ++failures;
            else
                std::this_thread::sleep_for(kOldWritePause);
        }
    }
    return failures == 0 ? 0 : code(kErrOldPartly);
}

// --- audio detection (command 30) -----------------------------------------------------------------

namespace {

constexpr int kBlockAudio = 262;
// 12 head bytes and a linkage of 260 - 12 = 248 bytes, the linkage size of the alarm records.
constexpr int kAudioRecord = 260;
constexpr int kAudioHandler = 12;
constexpr int kSheetAudio = 4;
constexpr int kAbilityAudioDetect = 12;
constexpr uint32_t kErrAudioWrite = 0x8000004B;
#define AUDIO(m) static_cast<uint32_t>(offsetof(AUDIO_DETECT_ITEM, m))
constexpr FieldRow kAudioHead[] = {
    {0, 1, AUDIO(byValue), Conv::UInt}, {4, 4, AUDIO(dwValue1), Conv::UInt}, {8, 4, AUDIO(dwValue2), Conv::UInt}};

// A failed ability query counts as no audio detection, so both audio methods then answer
// NET_UNSUPPORTED.
bool hasAudioDetection(CDevConfig& config, afk_device_s* device, int waitMs)
{
    QXDEV_ABILITY_MASKS masks{};
    return ReadAbilityMasks(config, device, masks, waitMs) && masks.dwAbilityMask[kAbilityAudioDetect] != 0;
}

}  // namespace

// Reads as many audio records as the device sends and then one schedule for each. `cfg` is
// untouched if the device lacks the ability.
int CDevConfig::GetDevConfig_AudioDetectCfg(afk_device_s* device, QX_AUDIO_DETECT_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!hasAudioDetection(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    cfg->dwSize = sizeof *cfg;
    std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kAudioRecord, 0);
    const int got = ReadBlock(*this, device, kBlockAudio, 0, block, kRecords * kAudioRecord, waitMs);
    if (got < 0) return got;
    // The number of records is not fixed, so the length need just be a positive multiple of 260:
    // 1040 bytes are 4 records, while 1000 bytes are refused.
    if (got <= 0 || got % kAudioRecord != 0) return LengthError(got, kAudioRecord);
    int32_t count = got / kAudioRecord;
    // The writer sends as many records as the device gave.
    device->set_info(device, DeviceInfo::CoreValue12, &count);
    // The count kept with the device is the uncapped one; the records handed to the caller are
    // limited to 16.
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
    // The count stored by the last audio read decides how many records are sent. If none was
    // stored, or it is not positive, 16 are sent, so the caller's array must then be filled to
    // that length.
    count = count <= 0 ? kRecords : std::min(count, kRecords);
    if (!hasAudioDetection(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    // The device takes this block whole.
    std::vector<unsigned char> block(static_cast<std::size_t>(count) * kAudioRecord, 0);
    for (int i = 0; i < count; ++i) {
        const auto record = ChannelRecord(block, count * kAudioRecord, i, kAudioRecord);
        EncodeFields(kAudioHead, &cfg->stAudio[i], record);
        MessageIntoHandler(cfg->stAudio[i].stHandle, record.subspan(kAudioHandler));
    }
    // The device's own error code is replaced by the audio write error, and the schedules are not
    // sent.
    if (SetupConfig(device, kBlockAudio, 0, reinterpret_cast<const char*>(block.data()), count * kAudioRecord, waitMs) < 0)
        return code(kErrAudioWrite);
    std::this_thread::sleep_for(kWritePause);
    // The schedules are read before they are written.
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(count));
    const int r = GetDevConfig_WorkSheet(device, kSheetAudio, sheets.data(), waitMs, count, 0);
    if (r < 0) return r;
    return writeSchedules(*this, device, kSheetAudio, cfg->stAudio, count, waitMs);
}

// --- infrared alarm inputs (command 25) ----------------------------------------------------------

namespace {

constexpr int kBlockInfraredLists = 134;
constexpr int kBlockInfraredInputs = 261;
constexpr int kListRecord = 160;
// An infrared record keeps its linkage at 284, and 532 - 284 = 248 bytes remain for it as in the
// other kinds.
constexpr int kInfraredRecord = 532;
constexpr int kInfraredHandler = 284;
constexpr int kSysInfoInfrared = 27;
constexpr int kInfraredTextSize = 128;
constexpr int kSheetInfrared = 13;
constexpr uint32_t kErrInfraredPart = 0x80000131;
constexpr uint32_t kErrInfraredWrite = 0x8000004A;
// Reading one character less than the 64-byte field leaves room for the terminating zero.
constexpr int kTextKept = 63;
#define LIST(m) static_cast<uint32_t>(offsetof(INFRARED_LIST_ITEM, m))
#define IR(m) static_cast<uint32_t>(offsetof(INFRARED_ALARM_ITEM, m))
// Texts read as at most 63 characters and written cleared over their 64 bytes.
constexpr FieldRow kListRead[] = {{0, kTextKept, LIST(szText1), Conv::Text}, {64, kTextKept, LIST(szText2), Conv::Text}};
constexpr FieldRow kListWrite[] = {{0, 64, LIST(szText1), Conv::Text}, {64, 64, LIST(szText2), Conv::Text}};
constexpr FieldRow kInfraredValues[] = {
    {64, 4, IR(dwValue1), Conv::UInt},  {196, 4, IR(dwValue2), Conv::UInt}, {200, 4, IR(dwValue3), Conv::UInt},
    {268, 1, IR(byValue), Conv::UInt},  {272, 4, IR(dwValue4), Conv::UInt}, {276, 4, IR(dwValue5), Conv::UInt},
    {280, 4, IR(dwValue6), Conv::UInt},
};
constexpr FieldRow kInfraredNamesRead[] = {{0, kTextKept, IR(szName2), Conv::Text}, {204, kTextKept, IR(szName1), Conv::Text}};
constexpr FieldRow kInfraredNamesWrite[] = {{0, 64, IR(szName2), Conv::Text}, {204, 64, IR(szName1), Conv::Text}};

// The ability text's four fields, or the negative code; `strict`: any
// non-zero query result counts as no ability (the reader's rule).
int infraredFields(CDevConfig& config, afk_device_s* device, int waitMs, bool strict, int (&fields)[4])
{
    // One byte more than is requested and zeroed, so the text ends in a zero even when the reply
    // fills all 128 bytes.
    char text[kInfraredTextSize + 1] = {};
    int got = 0;
    const int r = config.QuerySystemInfo(device, kSysInfoInfrared, text, kInfraredTextSize, &got, waitMs);
    // The reader refuses any non-zero query result, positive ones included; the writer refuses
    // negative ones alone.
    if (strict ? r != 0 : r < 0) return code(NET_UNSUPPORTED);
    if (got <= 0) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    const auto w = SplitWords(std::string(text, ::strnlen(text, kInfraredTextSize)), "::");
    if (w.empty()) return code(NET_RETURN_DATA_ERROR);
    // The fields are the ability switch, the number of alarm inputs and the sizes of lists 1 and
    // 2. A text of "1::8::2::4" means supported, 8 inputs, 2 entries in list 1 and 4 in list 2.
    for (int i = 0; i < 4; ++i) fields[i] = std::atoi(WordAt(w, static_cast<std::size_t>(i)).c_str());
    return fields[0] == 1 ? 0 : code(NET_UNSUPPORTED);
}

}  // namespace

// Reads the two lists, the input records and the schedules. A failed list is counted and the rest
// is still read, so on kErrInfraredPart the structure may hold usable parts.
int CDevConfig::GetDevConfig_InfraredCfg(afk_device_s* device, QX_INFRARED_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    int fields[4] = {};
    const int a = infraredFields(*this, device, waitMs, true, fields);
    if (a < 0) return a;
    cfg->dwSize = sizeof *cfg;
    int failures = 0;
    // Ties each list to its block parameter (1 or 2), its size from the ability text and its
    // target, so that one loop handles both.
    const struct {
        int param;
        int count;
        uint8_t* num;
        INFRARED_LIST_ITEM* items;
    } lists[] = {{1, fields[2], &cfg->byList1Num, cfg->stList1}, {2, fields[3], &cfg->byList2Num, cfg->stList2}};
    for (const auto& l : lists) {
        // A list that the ability text gives no entries is not requested and does not count as a
        // failure.
        if (l.count < 1) continue;
        std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kListRecord, 0);
        const int got = ReadBlock(*this, device, kBlockInfraredLists, l.param, block, kRecords * kListRecord, waitMs);
        if (got <= 0 || got % kListRecord != 0) {
            ++failures;
            continue;
        }
        *l.num = static_cast<uint8_t>(l.count);
        for (int i = 0; i < got / kListRecord; ++i) DecodeFields(kListRead, ChannelRecord(block, got, i, kListRecord), &l.items[i]);
    }
    std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kInfraredRecord, 0);
    const int got = ReadBlock(*this, device, kBlockInfraredInputs, 0, block, kRecords * kInfraredRecord, waitMs);
    // Without the input records the read ends at once; lists already decoded stay in `cfg`.
    if (got <= 0 || got % kInfraredRecord != 0) return code(kErrInfraredPart);
    // The number of inputs comes from the ability text, while the loop below decodes as many
    // records as the block holds.
    cfg->byAlarmInNum = static_cast<uint8_t>(fields[1]);
    for (int i = 0; i < got / kInfraredRecord; ++i) {
        const auto record = ChannelRecord(block, got, i, kInfraredRecord);
        DecodeFields(kInfraredValues, record, &cfg->stAlarmIn[i]);
        DecodeFields(kInfraredNamesRead, record, &cfg->stAlarmIn[i]);
        HandlerToMessage(record.subspan(kInfraredHandler), cfg->stAlarmIn[i].stHandle, false);
    }
    if (fields[1] >= 1 &&
        readSchedules(*this, device, kSheetInfrared, cfg->stAlarmIn, std::min(fields[1], kRecords), waitMs) < 0)
        return code(kErrInfraredPart);
    return failures == 0 ? 0 : code(kErrInfraredPart);
}

// Merges and writes both lists, then the input records, then the schedules. Unreadable blocks are
// skipped and counted, but a refused write ends the call at once with kErrInfraredWrite.
int CDevConfig::SetDevConfig_InfraredCfg(afk_device_s* device, const QX_INFRARED_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    int fields[4] = {};
    const int a = infraredFields(*this, device, waitMs, false, fields);
    if (a < 0) return a;
    DeviceLock lock = LockDevice(device);
    int failures = 0;
    const struct {
        int param;
        int count;
        const INFRARED_LIST_ITEM* items;
    } lists[] = {{1, fields[2], cfg->stList1}, {2, fields[3], cfg->stList2}};
    for (const auto& l : lists) {
        if (l.count < 1) continue;
        std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kListRecord, 0);
        const int got = ReadBlock(*this, device, kBlockInfraredLists, l.param, block, kRecords * kListRecord, waitMs);
        if (got <= 0 || got % kListRecord != 0) {
            ++failures;
            continue;
        }
        // Encodes over the records just fetched, and the block is sent back at the length it came
        // in, so a device with fewer than 16 records gets no extra ones.
        for (int i = 0; i < got / kListRecord; ++i) EncodeFields(kListWrite, &l.items[i], ChannelRecord(block, got, i, kListRecord));
        if (SetupConfig(device, kBlockInfraredLists, l.param, reinterpret_cast<const char*>(block.data()), got, waitMs) < 0)
            return code(kErrInfraredWrite);
        std::this_thread::sleep_for(kWritePause);
    }
    std::vector<unsigned char> block(static_cast<std::size_t>(kRecords) * kInfraredRecord, 0);
    const int got = ReadBlock(*this, device, kBlockInfraredInputs, 0, block, kRecords * kInfraredRecord, waitMs);
    if (got <= 0 || got % kInfraredRecord != 0) {
        ++failures;
    } else {
        for (int i = 0; i < got / kInfraredRecord; ++i) {
            const auto record = ChannelRecord(block, got, i, kInfraredRecord);
            EncodeFields(kInfraredValues, &cfg->stAlarmIn[i], record);
            EncodeFields(kInfraredNamesWrite, &cfg->stAlarmIn[i], record);
            MessageIntoHandler(cfg->stAlarmIn[i].stHandle, record.subspan(kInfraredHandler));
        }
        if (SetupConfig(device, kBlockInfraredInputs, 0, reinterpret_cast<const char*>(block.data()), got, waitMs) < 0)
            return code(kErrInfraredWrite);
        std::this_thread::sleep_for(kWritePause);
    }
    // Any skipped block ends the call before the schedules are touched; blocks sent up to this
    // point remain written.
    if (failures != 0) return code(kErrInfraredPart);
    // The inputs' schedules are read, the first of them replaced by the
    // records', and all 16 schedules written.
    const int inputs = std::clamp(fields[1], 0, kRecords);
    std::vector<tagWORKSHEET> sheets(kRecords);
    if (inputs > 0) {
        // Fetching first gives each sheet the device's own contents, so sheet fields other than
        // the index and the sections are sent back as they came. A failed fetch sends no
        // schedules.
        const int r = GetDevConfig_WorkSheet(device, kSheetInfrared, sheets.data(), waitMs, inputs, 0);
        if (r < 0) return r;
    }
    for (int i = 0; i < inputs; ++i) {
        sheets[static_cast<std::size_t>(i)].nIndex = static_cast<uint32_t>(i);
        std::memcpy(sheets[static_cast<std::size_t>(i)].stSect, cfg->stAlarmIn[i].stSect, sizeof cfg->stAlarmIn[i].stSect);
    }
    return SetDevConfig_WorkSheet(device, kSheetInfrared, sheets.data(), waitMs, kRecords, 0);
}

namespace devconfig {

// Reads the alarm settings in the form the protocol version calls for: version 2 uses the older
// tables, version 3 the separate blocks. `device` is used without a null check, and `buffer` must
// have room for a whole QXDEV_ALARM_SCHEDULE.
int GetAlarmCommand(CDevConfig& config, afk_device_s* device, void* buffer, uint32_t* returned, int waitMs)
{
    // Starts at 0, so a version that get_info does not fill in leads to the older form.
    int32_t protocol = 0;
    device->get_info(device, DeviceInfo::ProtocolVersion, &protocol);
    // The structure is built on the heap, and a failed allocation gives an error code instead of
    // an exception.
    std::unique_ptr<QXDEV_ALARM_SCHEDULE> local(new (std::nothrow) QXDEV_ALARM_SCHEDULE{});
    if (!local) return code(NET_SYSTEM_ERROR);
    const int r = protocol < kNewFormProtocol ? config.GetDevConfig_AlmCfg(device, *local, waitMs)
                                              : config.GetDevConfig_AlmCfgNew(device, *local, waitMs);
    // On an error neither `buffer` nor `*returned` is written, so a partly read structure does not
    // reach the caller.
    if (r < 0) return r;
    std::memcpy(buffer, local.get(), sizeof *local);
    *returned = sizeof *local;
    return r;
}

// Picks the form by protocol version as GetAlarmCommand does, so settings are written to the same
// blocks they were read from.
int SetAlarmCommand(CDevConfig& config, afk_device_s* device, const void* buffer, int waitMs)
{
    int32_t protocol = 0;
    device->get_info(device, DeviceInfo::ProtocolVersion, &protocol);
    std::unique_ptr<QXDEV_ALARM_SCHEDULE> local(new (std::nothrow) QXDEV_ALARM_SCHEDULE{});
    if (!local) return code(NET_SYSTEM_ERROR);
    // Copies a whole structure, so `buffer` must hold at least that many bytes; its size is not
    // passed in and cannot be checked here.
    std::memcpy(local.get(), buffer, sizeof *local);
    return protocol < kNewFormProtocol ? config.SetDevConfig_AlmCfg(device, local.get(), waitMs)
                                       : config.SetDevConfig_AlmCfgNew(device, *local, waitMs);
}

}  // namespace devconfig
