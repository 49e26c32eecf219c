// Alarm tables: alarm inputs (local and network) and video detection
// (motion, blind, video loss). The device keeps one fixed-length record per
// input or channel under one configuration type (enable word, the kind's
// own words, the linkage record) and one weekly schedule per record. A
// write reads the table, changes the records it is given and writes the
// table back, then the schedules. Devices below protocol 3 keep the older
// tables of AlarmLegacy.cpp.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <thread>
#include <vector>

#include "netsdk/config/AlarmLegacy.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DecoderList.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace alarmcfg {
namespace {

using devconfig::code;

constexpr uint32_t kTraceParam = 0x90000001;
constexpr uint32_t kTraceUnsupported = 0x9000001D;

// Single-record reads and writes ask for room for at least this many records. It also replaces the
// input count when the attribute query fails.
constexpr int kMinimumRecords = 16;
constexpr int kNoSchedule = 0;  // a kind without weekly schedules
constexpr int kTourLimit = 64;
constexpr int kRightsSize = 80;
constexpr int kAlarmCapabilityAt = 55;
constexpr int kScheduleType = 125;
// A schedule travels as one whole tagWORKSHEET; readSchedule skips its first 4 bytes to reach the
// sections.
constexpr int kScheduleSize = sizeof(tagWORKSHEET);
constexpr int kDecoderTypeA = 26;
constexpr int kDecoderTypeB = 51;
constexpr int kGridInfo = 14;
constexpr int kGridInfoSize = 16;
constexpr int kDefaultRows = 12;
constexpr int kDefaultColumns = 16;
// The room per record the detection tables and the alarm-input writer give
// the device's reply: one schedule record's size, more than any table
// record's length.
constexpr int kWideSlot = kScheduleSize;
// The device wants a moment between the table and its schedules.
constexpr auto kSchedulePause = std::chrono::milliseconds(10);

using devconfig::getU32;
using devconfig::putU32;

using Grid = RegionGrid;

// The kind's own words between a record and its structure.
using Decode = void (*)(const unsigned char* record, unsigned char* cfg, const Grid& grid);
using Encode = void (*)(const unsigned char* cfg, unsigned char* record);

void decodeInput(const unsigned char* r, unsigned char* c, const Grid&)
{
    auto& cfg = *reinterpret_cast<QX_ALARMIN_CFG_EX*>(c);
    cfg.byAlarmEn = r[0];
    cfg.bySensorType = r[4];
}
// The sensor type replaces its whole word, unlike the enable byte.
void encodeInput(const unsigned char* c, unsigned char* r)
{
    const auto& cfg = *reinterpret_cast<const QX_ALARMIN_CFG_EX*>(c);
    r[0] = cfg.byAlarmEn != 0 ? 1 : 0;  // the enable word's other bytes keep their value
    putU32(r + 4, cfg.bySensorType);
}

// The row words start at 8, and 32 of them at 4 bytes each end at 136, which is where the motion
// linkage begins.
constexpr int kMotionRows = 8;
// The row and column counts handed to the caller are the device's grid. encodeMotion later takes
// its counts from the same fields, so a caller that reads, edits and writes back keeps the grid
// consistent.
void decodeMotion(const unsigned char* r, unsigned char* c, const Grid& grid)
{
    auto& cfg = *reinterpret_cast<QX_MOTION_DETECT_CFG_EX*>(c);
    cfg.byMotionEn = r[0];
    cfg.wSenseLevel = static_cast<uint16_t>(getU32(r + 4) & 0xFFFF);
    cfg.wMotionRow = static_cast<uint16_t>(grid.rows);
    cfg.wMotionCol = static_cast<uint16_t>(grid.columns);
    CellsFromRows(r + kMotionRows, cfg.byDetected, grid.rows, grid.columns);
}
// Row words past wMotionRow keep what the device returned. With 12 rows and 16 columns, words 0 to
// 11 are replaced with bits 16 to 31 clear, and words 12 to 31 stay.
void encodeMotion(const unsigned char* c, unsigned char* r)
{
    const auto& cfg = *reinterpret_cast<const QX_MOTION_DETECT_CFG_EX*>(c);
    putU32(r, cfg.byMotionEn);
    putU32(r + 4, cfg.wSenseLevel);
    RowsFromCells(cfg.byDetected, r + kMotionRows, cfg.wMotionRow, cfg.wMotionCol);
}

// Static detection has one more word than motion ahead of its rows, so 12 + 32 * 4 puts its
// linkage at 140.
constexpr int kStaticRows = 12;
void decodeStatic(const unsigned char* r, unsigned char* c, const Grid& grid)
{
    auto& cfg = *reinterpret_cast<QX_STATIC_DETECT_CFG_EX*>(c);
    cfg.enable = r[0];
    cfg.level = static_cast<uint16_t>(getU32(r + 4) & 0xFFFF);
    // The full word is kept here and its low byte is copied to staticLevel. The writer takes its
    // value from staticLevelEx, so that is the field to change.
    cfg.staticLevelEx = getU32(r + 8);
    cfg.staticLevel = static_cast<uint8_t>(cfg.staticLevelEx & 0xFF);
    cfg.rowCount = static_cast<uint16_t>(grid.rows);
    cfg.columnCount = static_cast<uint16_t>(grid.columns);
    CellsFromRows(r + kStaticRows, cfg.region, grid.rows, grid.columns);
}
void encodeStatic(const unsigned char* c, unsigned char* r)
{
    const auto& cfg = *reinterpret_cast<const QX_STATIC_DETECT_CFG_EX*>(c);
    r[0] = cfg.enable != 0 ? 1 : 0;
    putU32(r + 4, cfg.level);
    putU32(r + 8, cfg.staticLevelEx);
    RowsFromCells(cfg.region, r + kStaticRows, cfg.rowCount, cfg.columnCount);
}

void decodeBlind(const unsigned char* r, unsigned char* c, const Grid&)
{
    auto& cfg = *reinterpret_cast<QX_BLIND_CFG_EX*>(c);
    cfg.byBlindEnable = r[0];
    cfg.byBlindLevel = r[4];
}
// The whole enable word is replaced and the byte goes out as given, so 2 stays 2. The alarm-input
// and video-loss encoders instead fold it to 0 or 1 and touch the first byte alone.
void encodeBlind(const unsigned char* c, unsigned char* r)
{
    const auto& cfg = *reinterpret_cast<const QX_BLIND_CFG_EX*>(c);
    putU32(r, cfg.byBlindEnable);
    putU32(r + 4, cfg.byBlindLevel);
}

void decodeLoss(const unsigned char* r, unsigned char* c, const Grid&)
{
    reinterpret_cast<QX_VIDEO_LOST_CFG_EX*>(c)->byAlarmEn = r[0];
}
void encodeLoss(const unsigned char* c, unsigned char* r)
{
    r[0] = reinterpret_cast<const QX_VIDEO_LOST_CFG_EX*>(c)->byAlarmEn != 0 ? 1 : 0;
}

// Fire: the caller's enable byte as it is (the enable word's other bytes
// keep their value).
void decodeFire(const unsigned char* r, unsigned char* c, const Grid&)
{
    reinterpret_cast<QXDEV_FIRE_ALARM_CFG*>(c)->enable = r[0];
}
void encodeFire(const unsigned char* c, unsigned char* r) { r[0] = reinterpret_cast<const QXDEV_FIRE_ALARM_CFG*>(c)->enable; }

// One row per alarm table, so that the readers and the writer share their code. In each row linkAt
// plus the 248 linkage bytes equals `record`, for example 136 + 248 = 384 for motion; a changed
// layout has to keep that sum, or the linkage conversion runs into the next record.
struct TableKind {
    int type;
    // Length of one record on the device, and the step from one record to the next in a reply.
    int record;
    int readSlot;   // bytes per structure of the all-channels reader's buffer
    int writeSlot;  // bytes per record of the writer's buffer
    int linkAt;
    // Goes into the high half of the schedule parameter; kNoSchedule ends a read or write after
    // the table itself.
    int scheduleKind;
    bool inputs;  // alarm inputs: their count, the decoder channel rule, tour channels up to 64
    bool grid;    // asks the region grid size
    bool detection;  // video detection: schedules by the work-sheet reader; video loss converts up to n alone
    std::size_t size;
    // Where the weekly sections start in the API structure; unused for a kind without schedules.
    std::size_t sectAt;
    std::size_t handleAt;
    Decode decode;
    Encode encode;
};

// The order must match the AlarmTable enumerators, because kindOf indexes this array with the enum
// value and checks no range.
const TableKind kTables[] = {
    {250, 256, 256, kWideSlot, 8, 2, true, false, false, sizeof(QX_ALARMIN_CFG_EX), offsetof(QX_ALARMIN_CFG_EX, stSect),
     offsetof(QX_ALARMIN_CFG_EX, stHandle), decodeInput, encodeInput},
    {251, 256, 256, kWideSlot, 8, 3, true, false, false, sizeof(QX_ALARMIN_CFG_EX), offsetof(QX_ALARMIN_CFG_EX, stSect),
     offsetof(QX_ALARMIN_CFG_EX, stHandle), decodeInput, encodeInput},
    {253, 384, kWideSlot, kWideSlot, 136, 4, false, true, true, sizeof(QX_MOTION_DETECT_CFG_EX), offsetof(QX_MOTION_DETECT_CFG_EX, stSect),
     offsetof(QX_MOTION_DETECT_CFG_EX, stHandle), decodeMotion, encodeMotion},
    {255, 252, kWideSlot, kWideSlot, 4, 6, false, false, true, sizeof(QX_VIDEO_LOST_CFG_EX), offsetof(QX_VIDEO_LOST_CFG_EX, stSect),
     offsetof(QX_VIDEO_LOST_CFG_EX, stHandle), decodeLoss, encodeLoss},
    {254, 256, kWideSlot, kWideSlot, 8, 5, false, false, true, sizeof(QX_BLIND_CFG_EX), offsetof(QX_BLIND_CFG_EX, stSect),
     offsetof(QX_BLIND_CFG_EX, stHandle), decodeBlind, encodeBlind},
    {267, 388, kWideSlot, kWideSlot, 140, 18, false, true, true, sizeof(QX_STATIC_DETECT_CFG_EX), offsetof(QX_STATIC_DETECT_CFG_EX, schedule),
     offsetof(QX_STATIC_DETECT_CFG_EX, handler), decodeStatic, encodeStatic},
    {274, 252, 252, 252, 4, kNoSchedule, false, false, false, sizeof(QXDEV_FIRE_ALARM_CFG), 0, offsetof(QXDEV_FIRE_ALARM_CFG, handler),
     decodeFire, encodeFire},
};

const TableKind& kindOf(AlarmTable table) { return kTables[static_cast<int>(table)]; }

// The kind sits in the high 16 bits and the record number, counted from 1, in the low ones: motion
// (kind 4) at index 3 gives 0x40004.
int scheduleParam(const TableKind& k, int index) { return (k.scheduleKind << 16) | (index + 1); }

}  // namespace

// Bit k of a row word becomes column k, so 0x5 sets columns 0 and 2. The cap of 32 keeps the shift
// defined and the writes inside the cell array, whatever counts the device reports. Cells beyond
// the counts are not written.
void CellsFromRows(const unsigned char* rows, uint8_t (*cells)[kGridLimit], int rowCount, int columnCount)
{
    for (int j = 0; j < std::min(rowCount, kGridLimit); ++j) {
        const uint32_t row = getU32(rows + 4 * j);
        for (int k = 0; k < std::min(columnCount, kGridLimit); ++k) cells[j][k] = (row >> k) & 1u;
    }
}
// The reverse of CellsFromRows: nonzero cells set bits, and columns past columnCount are written
// as 0. Rows past rowCount are not written, so they keep the earlier content of the record.
void RowsFromCells(const uint8_t (*cells)[kGridLimit], unsigned char* rows, int rowCount, int columnCount)
{
    for (int j = 0; j < std::min(rowCount, kGridLimit); ++j) {
        uint32_t row = 0;
        for (int k = 0; k < std::min(columnCount, kGridLimit); ++k)
            if (cells[j][k] != 0) row |= 1u << k;
        putU32(rows + 4 * j, row);
    }
}

// The defaults stand unless the query returns 0, the reply is exactly 16 bytes and its first word
// is 1. The counts are passed on as reported; the cell conversions apply the limit of 32.
RegionGrid RegionGridOf(CDevConfig& config, afk_device_s* device, int waitMs)
{
    unsigned char info[kGridInfoSize] = {};
    int got = 0;
    RegionGrid g{kDefaultRows, kDefaultColumns};
    if (config.QuerySystemInfo(device, kGridInfo, reinterpret_cast<char*>(info), kGridInfoSize, &got, waitMs, 0) == 0 &&
        got == kGridInfoSize && getU32(info) == 1) {
        // Columns come before rows in the reply, the reverse of the RegionGrid members.
        g.columns = static_cast<int>(getU32(info + 4));
        g.rows = static_cast<int>(getU32(info + 8));
    }
    return g;
}

// The whole buffer size is offered as room for the reply. The length is not judged here: `got`
// goes back so that each caller can check it against its own record length.
int ReadRecords(CDevConfig& config, afk_device_s* device, int type, int length, int records,
                std::vector<unsigned char>& table, int& got, int waitMs)
{
    table.assign(static_cast<std::size_t>(records) * static_cast<std::size_t>(length), 0);
    got = 0;
    return config.QueryConfig(device, type, 0, reinterpret_cast<char*>(table.data()), static_cast<int>(table.size()),
                              &got, waitMs);
}

namespace {

// The alarm configuration right (and, when `checkCount`, at least one input
// or channel): 0, or NET_UNSUPPORTED (logged with `countName` when given).
int capabilityGate(afk_device_s* device, int count, bool checkCount, const char* countName)
{
    // The rights start zeroed, so a device without get_info fails the test below and is refused.
    // The device pointer itself must already have been checked.
    unsigned char rights[kRightsSize] = {};
    if (device->get_info != nullptr) device->get_info(device, DeviceInfo::UserRights, rights);
    if ((checkCount && count == 0) || rights[kAlarmCapabilityAt] != 1) {
        if (countName != nullptr)
            EXCONFIG_LOG(kTraceUnsupported, "%s=%d, alarmConfigCap=%d", countName, count, rights[kAlarmCapabilityAt]);
        else
            EXCONFIG_LOG(kTraceUnsupported, "alarmConfigCap=%d", rights[kAlarmCapabilityAt]);
        return code(NET_UNSUPPORTED);
    }
    return 0;
}

}  // namespace

// Refuses for the missing right first and then for the older protocol. The table functions of this
// code call capabilityGate directly instead, because they have a legacy path for such devices.
int AlarmGate(afk_device_s* device, int count, bool checkCount, const char* countName)
{
    if (const int g = capabilityGate(device, count, checkCount, countName); g < 0) return g;
    return LegacyProtocol(device) ? code(NET_UNSUPPORTED) : 0;
}

namespace {

// The linkage bounds: a decoder's own channel count for local inputs; tour
// channels up to 64 for alarm inputs.
LinkBounds boundsOf(CDevConfig& config, afk_device_s* device, AlarmTable table, bool fold, int waitMs)
{
    const TableKind& k = kindOf(table);
    LinkBounds b = BoundsOf(device, 32);
    int channels = device->channelcount != nullptr ? device->channelcount(device) : 0;
    const int type = device->type != nullptr ? device->type(device) : 0;
    // These two device types may drive more or fewer channels than channelcount says, so the count
    // is fetched from the decoder information, which can cost a query.
    if (table == AlarmTable::LocalInputs && (type == kDecoderTypeA || type == kDecoderTypeB))
        channels = config.DecoderChannelCount(device, waitMs);
    b.channels = std::clamp(channels, 0, 32);
    if (k.inputs) b.tourChannels = std::clamp(channels, 0, kTourLimit);
    b.foldSwitches = fold;
    return b;
}

// The kind's own words and the linkage are independent parts of the record. The structure must be
// zeroed, since the linkage flags are OR-ed into it.
void fromRecord(const TableKind& k, const unsigned char* r, unsigned char* cfg, LinkBounds b, const Grid& grid)
{
    k.decode(r, cfg, grid);
    LinkFromDevice(r + k.linkAt, *reinterpret_cast<QX_MSG_HANDLE_EX*>(cfg + k.handleAt), b);
}

// Reads the kind's table into a buffer of `records` x `slot` bytes.
int readTable(CDevConfig& config, afk_device_s* device, const TableKind& k, std::vector<unsigned char>& table,
              int records, int slot, int& got, int waitMs)
{
    return ReadRecords(config, device, k.type, slot, records, table, got, waitMs);
}

int readSchedule(CDevConfig& config, afk_device_s* device, const TableKind& k, int index, unsigned char* cfg,
                 int waitMs)
{
    unsigned char record[kScheduleSize] = {};
    int got = 0;
    const int r = config.QueryConfig(device, kScheduleType, scheduleParam(k, index), reinterpret_cast<char*>(record),
                                     kScheduleSize, &got, waitMs);
    if (r < 0) return r;
    // A record of another length is a malformed answer: copied from the
    // zeroed buffer, it read as a blank schedule and the read as done.
    if (got != kScheduleSize) return code(NET_RETURN_DATA_ERROR);
    // Leaves out the 4 bytes ahead of the sections and copies the rest straight into the
    // structure's schedule.
    std::memcpy(cfg + k.sectAt, record + 4, kScheduleSize - 4);
    return 0;
}

}  // namespace

// A null device or missing callback gives 0, which the gate then refuses wherever it checks the
// count.
int TableCount(afk_device_s* device, AlarmTable table)
{
    if (device == nullptr) return 0;
    if (kindOf(table).inputs) return device->alarminputcount != nullptr ? device->alarminputcount(device) : 0;
    return device->channelcount != nullptr ? device->channelcount(device) : 0;
}

uint32_t TableStructSize(AlarmTable table) { return static_cast<uint32_t>(kindOf(table).size); }

// Reads in the order table, linkage bounds, region grid, schedules. A failure partway returns at
// once, so records converted by then stay in the caller's array and the array is not usable as a
// whole.
int GetAlarmTable(CDevConfig& config, afk_device_s* device, AlarmTable table, void* array, int n, int waitMs)
{
    const TableKind& k = kindOf(table);
    if (device == nullptr || array == nullptr || n < 0) return code(NET_ILLEGAL_PARAM);
    auto* out = static_cast<unsigned char*>(array);
    // Cleared before the gates, so a refused read still wipes the array; the conversions rely on
    // the zeros.
    std::memset(out, 0, k.size * static_cast<std::size_t>(n));
    const int count = TableCount(device, table);
    if (const int g = capabilityGate(device, count, k.inputs, k.inputs ? "nAlarmInNum" : nullptr); g < 0) return g;
    if (LegacyProtocol(device)) return GetLegacyTable(config, device, table, array, n, waitMs);
    std::vector<unsigned char> records;
    int got = 0;
    if (const int r = readTable(config, device, k, records, n, k.readSlot, got, waitMs); r < 0) return r;
    // A remainder means the reply was cut or uses another record length, and stepping through it
    // would misplace the fields.
    if (got % k.record != 0) {
        if (table == AlarmTable::Static)
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d.", got, k.record);
        else
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=(%d * n).", got, k.record);
        return code(NET_RETURN_DATA_ERROR);
    }
    int schedules = std::min(n, count);
    // For alarm inputs the number of schedules follows the queried attribute, not the callback
    // count. If that query fails, 16 is assumed, still capped by n: with n = 8, eight schedules
    // are read.
    if (k.inputs) {
        tagafk_dev_attribute_s attribute{};
        schedules = std::min(n, config.QueryAttribute(device, attribute, waitMs) >= 0 ? attribute.nAlarmInCount
                                                                                       : kMinimumRecords);
    }
    const LinkBounds bounds = boundsOf(config, device, table, table == AlarmTable::LocalInputs, waitMs);
    // Video loss converts up to n records whatever the channel count; the
    // others up to the channel count; none past the n structures given.
    const int converted = table == AlarmTable::VideoLoss ? std::min(n, got / k.record)
                                                         : std::min({count, got / k.record, n});
    for (int i = 0; i < converted; ++i) {
        // The region grid is asked for every channel converted.
        const Grid grid = k.grid ? RegionGridOf(config, device, waitMs) : Grid{kDefaultRows, kDefaultColumns};
        fromRecord(k, records.data() + i * k.record, out + i * k.size, bounds, grid);
    }
    if (k.scheduleKind == kNoSchedule) return 0;
    if (k.detection) {
        // The schedules of min(n, channel count) channels by the work-sheet
        // reader (the caller's n is at least the channel count).
        std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(std::max(schedules, 1)));
        if (const int r = config.GetDevConfig_WorkSheet(device, k.scheduleKind, sheets.data(), waitMs, schedules, 0);
            r < 0)
            return r;
        for (int i = 0; i < schedules; ++i)
            std::memcpy(out + i * k.size + k.sectAt, sheets[static_cast<std::size_t>(i)].stSect,
                        sizeof sheets[0].stSect);
        return 0;
    }
    // Alarm inputs fetch their schedules one query at a time, and the first failure ends the read
    // with that code.
    for (int i = 0; i < schedules; ++i)
        if (const int r = readSchedule(config, device, k, i, out + i * k.size, waitMs); r < 0) return r;
    return 0;
}

int GetAlarmTableOne(CDevConfig& config, afk_device_s* device, AlarmTable table, void* cfg, int index, int waitMs)
{
    const TableKind& k = kindOf(table);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int count = TableCount(device, table);
    // Alarm inputs are checked against the device's count before anything is sent. The other kinds
    // are checked later against the number of records the device returned.
    if (k.inputs && (index < 0 || index >= count)) {
        EXCONFIG_LOG(kTraceParam, "Error channel number. lChannel=%d, device_alarm_in_count=%d", index, count);
        return code(NET_ILLEGAL_PARAM);
    }
    auto* out = static_cast<unsigned char*>(cfg);
    std::memset(out, 0, k.size);
    if (const int g = capabilityGate(device, count, k.inputs, k.inputs ? "nAlarmInNum" : nullptr); g < 0) return g;
    if (LegacyProtocol(device))
        return GetLegacyTableOne(config, device, table, cfg, index, std::max(count, kMinimumRecords), waitMs);
    std::vector<unsigned char> records;
    int got = 0;
    // Asks for the whole table, as the records share one configuration type and are picked out by
    // position afterwards.
    if (const int r = readTable(config, device, k, records, std::max(count, kMinimumRecords), k.record, got, waitMs);
        r < 0)
        return r;
    // The index must fall inside the reply: 1536 bytes of motion records are 4 records, so index 4
    // is refused. Testing for a negative index here protects the pointer arithmetic below for
    // kinds that skipped the earlier check.
    if (index < 0 || got % k.record != 0 || index >= got / k.record) {
        if (table == AlarmTable::Fire)
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, lChannel=%d.", got,
                         k.record, index);
        else if (k.detection)
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=(%d*n), lChannel=%d.", got,
                         k.record, index);
        else
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=(%d * n), lChannel=%d.", got,
                         k.record, index);
        return code(NET_RETURN_DATA_ERROR);
    }
    const Grid grid = k.grid ? RegionGridOf(config, device, waitMs) : Grid{kDefaultRows, kDefaultColumns};
    // Here both alarm-input kinds read the matrix and log switches folded to 0 or 1, while the
    // whole-table read folds them for local inputs alone.
    fromRecord(k, records.data() + index * k.record, out, boundsOf(config, device, table, k.inputs, waitMs), grid);
    if (k.scheduleKind == kNoSchedule) return 0;
    return readSchedule(config, device, k, index, out, waitMs);
}

// Reads the table, lays the caller's structures over it, writes it back and then sends the
// schedules. These are separate requests with no rollback: if a schedule fails, the new table is
// already on the device and the caller gets the error.
int SetAlarmTable(CDevConfig& config, afk_device_s* device, AlarmTable table, const void* cfg, int index, int waitMs)
{
    const TableKind& k = kindOf(table);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const auto* in = static_cast<const unsigned char*>(cfg);
    const int count = TableCount(device, table);
    if (const int g = capabilityGate(device, count, true, "iAlarmNum"); g < 0) return g;
    if (LegacyProtocol(device)) return SetLegacyTable(config, device, table, cfg, index, count, waitMs);
    // With -1, `cfg` must hold as many structures as the device has records, since the loops below
    // walk that far through it.
    const int structures = index == -1 ? count : 1;
    const int first = index == -1 ? 0 : index;
    // Held until the function returns, so the read, the change and the write back stay together
    // under one lock on the device.
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    std::vector<unsigned char> records;
    int got = 0;
    // Without the device's table the linkage cannot be laid over it: the
    // write fails rather than writing schedules alone and reporting success.
    if (const int r = readTable(config, device, k, records, std::max(count, kMinimumRecords), k.writeSlot, got, waitMs);
        r < 0)
        return r;
    if (table == AlarmTable::Fire) {
        // Fire asks only for whole records. A record to write past the
        // table read is refused too: the table went back without it and
        // the write was reported done.
        if (got % k.record != 0 || first + structures > got / k.record) {
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d.", got, k.record);
            return code(NET_RETURN_DATA_ERROR);
        }
    } else if (got % k.record != 0 || got / k.record < count || first + structures > got / k.record) {
        EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, iAlarmNum=%d", got, k.record,
                     count);
        return code(NET_RETURN_DATA_ERROR);
    }
    const LinkBounds bounds = boundsOf(config, device, table, false, waitMs);
    // Encoding works on the bytes just read, so whatever the structures do not carry goes back to
    // the device unchanged. The source index starts at 0 while the target starts at `first`.
    for (int i = 0; i < structures; ++i) {
        unsigned char* r = records.data() + (first + i) * k.record;
        const unsigned char* c = in + static_cast<std::size_t>(i) * k.size;
        k.encode(c, r);
        LinkToDevice(*reinterpret_cast<const QX_MSG_HANDLE_EX*>(c + k.handleAt), r + k.linkAt, bounds);
    }
    // The checks above let just whole records through, so this equals `got`. The table goes back
    // with the number of records the device returned, not the size of the larger read buffer.
    const int length = got - got % k.record;
    if (const int r = config.SetupConfig(device, k.type, 0, reinterpret_cast<const char*>(records.data()), length);
        r < 0)
        return r;
    if (k.scheduleKind == kNoSchedule) return 0;
    std::this_thread::sleep_for(kSchedulePause);
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(std::max(structures, 1)));
    for (int i = 0; i < structures; ++i) {
        tagWORKSHEET& s = sheets[static_cast<std::size_t>(i)];
        // Counted from 0 here, whereas scheduleParam counts from 1.
        s.nIndex = static_cast<uint32_t>(first + i);
        std::memcpy(s.stSect, in + static_cast<std::size_t>(i) * k.size + k.sectAt, sizeof s.stSect);
    }
    int r = 0;
    // All schedules go through the work-sheet writer, a single one straight to its own parameter:
    // blind (kind 5) at index 2 uses 0x50003.
    if (index == -1) {
        r = config.SetDevConfig_WorkSheet(device, k.scheduleKind, sheets.data(), 0, structures, 0);
    } else {
        r = config.SetupConfig(device, kScheduleType, scheduleParam(k, index),
                               reinterpret_cast<const char*>(&sheets[0]), kScheduleSize);
    }
    // Nonnegative results from the schedule write are reduced to 0, so callers see 0 or a negative
    // code.
    return r < 0 ? r : 0;
}

}  // namespace alarmcfg

// Takes the count the device object already holds and queries the decoder just when that is 0.
// Returns 0 for a null device or one without get_info, and also when no decoder host is available
// to fill in a missing count.
int CDevConfig::DecoderChannelCount(afk_device_s* device, int waitMs)
{
    int32_t count = 0;
    if (device == nullptr || device->get_info == nullptr) return 0;
    device->get_info(device, DeviceInfo::DecoderChannelCount, &count);
    IDecoderHost* decoder = m_host != nullptr ? m_host->DecoderHost() : nullptr;
    if (count == 0 && decoder != nullptr) {
        // The query's own result is not examined; what matters is the count, which is read again
        // afterwards and stays 0 if nothing was filled in.
        decoder->QueryDecoderInfo(device, waitMs);
        device->get_info(device, DeviceInfo::DecoderChannelCount, &count);
    }
    return count;
}
