// The older alarm tables (devices below protocol 3). Each kind is a row of
// data: its table and record length, the masks, latches and byte switches
// of its record with the linkage members they stand for, and the kind's own
// words (sensor type, level, region rows). One walker reads and writes every
// kind; a write changes only the bytes the kind names, so the three video
// kinds share their record without disturbing each other. The alarm inputs'
// enable switches are the device's input states, read and set apart from the
// table.
#include "netsdk/config/AlarmLegacy.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <span>
#include <vector>

#include "netsdk/config/AlarmOldRecords.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace alarmcfg {
namespace {

using namespace oldalarm;

using devconfig::code;

using devconfig::getU32;
using devconfig::putU32;

constexpr int kCurrentProtocol = 3;
constexpr int kMaskBits = 32;
// The alarm-input table is read and the input states asked with a wait of
// their own, whatever the caller's.
constexpr int kInputWaitMs = 2000;
// Input states: one 4-byte record an input; at most 32 are read, 16 used.
constexpr int kStatesRead = 32;
constexpr int kStatesUsed = 16;
constexpr int kStatesLimit = 32;

// How many bits of a mask a conversion covers.
enum class Bound : uint8_t {
    Sixteen,     // bits 0-15
    Outputs,     // the device's alarm outputs, at most 32
    Channels,    // the device's channels, at most 32
    Structures,  // the structures of the read, at most 32
};
// The linkage member a mask fills.
enum class Target : uint8_t { AlarmOut, RecordChannels };

struct MaskRow {
    uint16_t at;  // u32 in the record
    Target target;
    Bound read;
    Bound write;
};
// A byte switch of the record and its action bit, both ways.
struct SwitchRow {
    uint16_t at;
    uint32_t flag;
};
// A u32 of the record whose `bit` is set (never cleared) when the action is on.
struct LinkWordRow {
    uint16_t at;
    uint32_t flag;
    uint32_t bit;
};

constexpr int kNone = -1;

struct Context {
    LinkBounds bounds;
    int structures;
    RegionGrid grid;
};

// The kind's own words between a record and its structure.
using Decode = void (*)(const unsigned char* record, unsigned char* cfg, const Context& ctx);
using Encode = void (*)(const unsigned char* cfg, unsigned char* record);

struct LegacyKind {
    AlarmTable table;
    int type;
    int record;
    uint32_t actionMask;
    uint32_t readFlags;  // action bits every read reports
    std::span<const MaskRow> masks;
    std::span<const SwitchRow> switches;
    std::span<const LinkWordRow> linkWords;
    int outputLatchAt;  // u32, or kNone
    int recordLatchAt;  // u8, or kNone
    std::size_t size;
    std::size_t handleAt;
    Decode decode;
    Encode encode;
    bool grid;    // asks the region grid
    bool inputs;  // alarm inputs: their enable switches are the input states
};

// Alarm inputs (table 7).
constexpr MaskRow kInputMasks[] = {
    {kInputOutputs, Target::AlarmOut, Bound::Structures, Bound::Sixteen},
    {kInputRecords, Target::RecordChannels, Bound::Structures, Bound::Sixteen},
};
constexpr SwitchRow kInputSwitches[] = {{kInputTip, QX_ALARM_ACTION_TIP},
                                        {kInputTour, QX_ALARM_ACTION_TOUR},
                                        {kInputMail, QX_ALARM_ACTION_MAIL},
                                        {kInputAction0, QX_ALARM_ACTION_0}};
// Bit 1 for the alarm-output action, bit 0 for the tip, in both link words.
constexpr LinkWordRow kInputLinkWords[] = {{kInputLinkWord1, QX_ALARM_ACTION_ALARM_OUT, kLinkOutputBit},
                                           {kInputLinkWord1, QX_ALARM_ACTION_TIP, kLinkTipBit},
                                           {kInputLinkWord2, QX_ALARM_ACTION_ALARM_OUT, kLinkOutputBit},
                                           {kInputLinkWord2, QX_ALARM_ACTION_TIP, kLinkTipBit}};

// Video detection (table 6), one record for the three kinds.
constexpr MaskRow kMotionMasks[] = {
    {kMotionOutputs, Target::AlarmOut, Bound::Outputs, Bound::Outputs},
    {kMotionRecords, Target::RecordChannels, Bound::Channels, Bound::Channels},
};
// The mail switch is shared by the three kinds and read by each, so that a
// structure written back as read leaves it as it was; action 0 belongs to
// motion detection alone (blind and video loss do not offer it).
constexpr SwitchRow kMotionSwitches[] = {{kVideoMail, QX_ALARM_ACTION_MAIL}, {kVideoAction0, QX_ALARM_ACTION_0}};
constexpr MaskRow kBlindMasks[] = {{kBlindOutputs, Target::AlarmOut, Bound::Sixteen, Bound::Sixteen}};
constexpr SwitchRow kBlindSwitches[] = {{kBlindTip, QX_ALARM_ACTION_TIP}, {kVideoMail, QX_ALARM_ACTION_MAIL}};
constexpr MaskRow kLossMasks[] = {{kLossOutputs, Target::AlarmOut, Bound::Outputs, Bound::Outputs}};
constexpr SwitchRow kLossSwitches[] = {{kLossTip, QX_ALARM_ACTION_TIP}, {kVideoMail, QX_ALARM_ACTION_MAIL}};

void decodeInput(const unsigned char* r, unsigned char* c, const Context&)
{
    auto& cfg = *reinterpret_cast<QX_ALARMIN_CFG_EX*>(c);
    cfg.bySensorType = r[kSensor];
    cfg.byAlarmEn = 1;  // the input states say otherwise
}
void encodeInput(const unsigned char* c, unsigned char* r)
{
    r[kSensor] = reinterpret_cast<const QX_ALARMIN_CFG_EX*>(c)->bySensorType;
}

void decodeMotion(const unsigned char* r, unsigned char* c, const Context& ctx)
{
    auto& cfg = *reinterpret_cast<QX_MOTION_DETECT_CFG_EX*>(c);
    cfg.byMotionEn = 1;
    cfg.wSenseLevel = r[kMotionLevel];
    const int rows = std::min(ctx.grid.rows, kGridRows);
    cfg.wMotionRow = static_cast<uint16_t>(rows);
    cfg.wMotionCol = static_cast<uint16_t>(ctx.grid.columns);
    CellsFromRows(r + kMotionRows, cfg.byDetected, rows, ctx.grid.columns);
}
void encodeMotion(const unsigned char* c, unsigned char* r)
{
    const auto& cfg = *reinterpret_cast<const QX_MOTION_DETECT_CFG_EX*>(c);
    r[kMotionLevel] = static_cast<unsigned char>(cfg.wSenseLevel & 0xFF);
    RowsFromCells(cfg.byDetected, r + kMotionRows, std::min<int>(cfg.wMotionRow, kGridRows), cfg.wMotionCol);
}

// Blind and video loss: enabled whenever the device keeps the record.
void decodeEnabled(const unsigned char*, unsigned char* c, const Context&) { c[0] = 1; }
void encodeNothing(const unsigned char*, unsigned char*) {}
static_assert(offsetof(QX_BLIND_CFG_EX, byBlindEnable) == 0 && offsetof(QX_VIDEO_LOST_CFG_EX, byAlarmEn) == 0);

const LegacyKind kLegacyKinds[] = {
    {AlarmTable::LocalInputs, kInputTable, kInputRecord, kInputActions, QX_ALARM_ACTION_RECORD, kInputMasks,
     kInputSwitches, kInputLinkWords, kInputLatch, kInputRecordLatch, sizeof(QX_ALARMIN_CFG_EX),
     offsetof(QX_ALARMIN_CFG_EX, stHandle), decodeInput, encodeInput, false, true},
    {AlarmTable::Motion, kVideoTable, kVideoRecord, kMotionActions, QX_ALARM_ACTION_ALARM_OUT, kMotionMasks,
     kMotionSwitches, {}, kMotionLatch, kNone, sizeof(QX_MOTION_DETECT_CFG_EX),
     offsetof(QX_MOTION_DETECT_CFG_EX, stHandle), decodeMotion, encodeMotion, true, false},
    {AlarmTable::Blind, kVideoTable, kVideoRecord, kOtherActions, QX_ALARM_ACTION_ALARM_OUT, kBlindMasks,
     kBlindSwitches, {}, kNone, kNone, sizeof(QX_BLIND_CFG_EX), offsetof(QX_BLIND_CFG_EX, stHandle),
     decodeEnabled, encodeNothing, false, false},
    {AlarmTable::VideoLoss, kVideoTable, kVideoRecord, kOtherActions, QX_ALARM_ACTION_ALARM_OUT, kLossMasks,
     kLossSwitches, {}, kNone, kNone, sizeof(QX_VIDEO_LOST_CFG_EX), offsetof(QX_VIDEO_LOST_CFG_EX, stHandle),
     decodeEnabled, encodeNothing, false, false},
};

const LegacyKind* legacyOf(AlarmTable table)
{
    for (const LegacyKind& k : kLegacyKinds)
        if (k.table == table) return &k;
    return nullptr;
}

int bitsOf(Bound bound, const Context& ctx)
{
    switch (bound) {
    case Bound::Sixteen: return 16;
    case Bound::Outputs: return ctx.bounds.outputs;
    case Bound::Channels: return ctx.bounds.channels;
    case Bound::Structures: return std::clamp(ctx.structures, 0, kMaskBits);
    }
    return 0;
}

uint8_t* targetOf(QX_MSG_HANDLE_EX& h, Target t) { return t == Target::AlarmOut ? h.byAlarmOut : h.byRecord; }
const uint8_t* targetOf(const QX_MSG_HANDLE_EX& h, Target t)
{
    return t == Target::AlarmOut ? h.byAlarmOut : h.byRecord;
}

void fromRecord(const LegacyKind& k, const unsigned char* r, unsigned char* cfg, const Context& ctx)
{
    k.decode(r, cfg, ctx);
    auto& h = *reinterpret_cast<QX_MSG_HANDLE_EX*>(cfg + k.handleAt);
    h.dwActionMask = k.actionMask;
    h.dwActionFlag |= k.readFlags;
    for (const MaskRow& m : k.masks) {
        const uint32_t word = getU32(r + m.at);
        uint8_t* bytes = targetOf(h, m.target);
        for (int j = 0; j < bitsOf(m.read, ctx); ++j) bytes[j] = (word >> j) & 1u;
    }
    for (const SwitchRow& s : k.switches)
        if (r[s.at] != 0) h.dwActionFlag |= s.flag;
    if (k.outputLatchAt != kNone) h.dwAlarmOutLatch = getU32(r + k.outputLatchAt);
    if (k.recordLatchAt != kNone) h.dwRecordLatch = r[k.recordLatchAt];
}

// Only the bytes the kind names change; mask bits past the conversion's
// bound keep what the device holds.
void intoRecord(const LegacyKind& k, const unsigned char* cfg, unsigned char* r, const Context& ctx)
{
    k.encode(cfg, r);
    const auto& h = *reinterpret_cast<const QX_MSG_HANDLE_EX*>(cfg + k.handleAt);
    for (const MaskRow& m : k.masks) {
        uint32_t word = getU32(r + m.at);
        const uint8_t* bytes = targetOf(h, m.target);
        for (int j = 0; j < bitsOf(m.write, ctx); ++j) {
            const uint32_t bit = 1u << j;
            word = bytes[j] != 0 ? word | bit : word & ~bit;
        }
        putU32(r + m.at, word);
    }
    for (const SwitchRow& s : k.switches) r[s.at] = (h.dwActionFlag & s.flag) != 0 ? 1 : 0;
    for (const LinkWordRow& w : k.linkWords)
        if ((h.dwActionFlag & w.flag) != 0) putU32(r + w.at, getU32(r + w.at) | w.bit);
    if (k.outputLatchAt != kNone) putU32(r + k.outputLatchAt, h.dwAlarmOutLatch);
    if (k.recordLatchAt != kNone) r[k.recordLatchAt] = static_cast<unsigned char>(h.dwRecordLatch & 0xFF);
}

Context contextOf(CDevConfig& config, afk_device_s* device, const LegacyKind& k, int structures, int waitMs)
{
    Context ctx{BoundsOf(device, kMaskBits), structures, RegionGrid{}};
    if (k.grid) ctx.grid = RegionGridOf(config, device, waitMs);
    return ctx;
}

int readTable(CDevConfig& config, afk_device_s* device, const LegacyKind& k, std::vector<unsigned char>& table,
              int records, int& got, int waitMs)
{
    return ReadRecords(config, device, k.type, k.record, records, table, got, waitMs);
}

bool wholeRecords(const LegacyKind& k, int got, int records) { return got % k.record == 0 && got <= records * k.record; }

// The number of input states the device reports.
int stateCount(CDevConfig& config, afk_device_s* device, int& count, int waitMs)
{
    count = 0;
    const int r = config.QueryIOControlState(device, QX_ALARMINPUT, nullptr, 0, &count, waitMs);
    return r < 0 ? r : 0;
}

int readStates(CDevConfig& config, afk_device_s* device, QX_ALARM_CONTROL (&states)[kStatesRead], int waitMs)
{
    int count = 0;
    std::memset(states, 0, sizeof states);
    return config.QueryIOControlState(device, QX_ALARMINPUT, states, sizeof states, &count, waitMs);
}

uint8_t& enableOf(unsigned char* cfg) { return reinterpret_cast<QX_ALARMIN_CFG_EX*>(cfg)->byAlarmEn; }
uint8_t enableOf(const unsigned char* cfg) { return reinterpret_cast<const QX_ALARMIN_CFG_EX*>(cfg)->byAlarmEn; }

}  // namespace

bool LegacyProtocol(afk_device_s* device)
{
    int32_t version = 0;
    if (device->get_info != nullptr) device->get_info(device, DeviceInfo::ProtocolVersion, &version);
    return version < kCurrentProtocol;
}

bool HasLegacyTable(AlarmTable table) { return legacyOf(table) != nullptr; }

int GetLegacyTable(CDevConfig& config, afk_device_s* device, AlarmTable table, void* array, int n, int waitMs)
{
    const LegacyKind* k = legacyOf(table);
    if (k == nullptr) return code(NET_UNSUPPORTED);
    std::vector<unsigned char> records;
    int got = 0;
    if (const int r = readTable(config, device, *k, records, n, got, waitMs); r < 0) return r;
    if (!wholeRecords(*k, got, n)) {
        if (k->inputs)
            EXCONFIG_LOG(kTraceLength, "response data len error. lChanNum=%d, retlen=%d, sizeof(CONFIG_ALARM)=%d.", n,
                      got, k->record);
        else
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, lChnNum=%d.", got, k->record,
                      n);
        return code(NET_RETURN_DATA_ERROR);
    }
    auto* out = static_cast<unsigned char*>(array);
    Context ctx = contextOf(config, device, *k, n, waitMs);
    const int converted = got / k->record;
    for (int i = 0; i < converted; ++i) {
        // The region grid is asked for every channel converted.
        if (k->grid && i > 0) ctx.grid = RegionGridOf(config, device, waitMs);
        fromRecord(*k, records.data() + i * k->record, out + i * k->size, ctx);
    }
    if (!k->inputs) return 0;
    int count = 0;
    if (const int r = stateCount(config, device, count, waitMs); r < 0) return r;
    // A device of more inputs than the state reply carries keeps them enabled.
    if (count > kStatesLimit) return 0;
    QX_ALARM_CONTROL states[kStatesRead];
    if (readStates(config, device, states, waitMs) < 0) return 0;
    for (int i = 0; i < std::min({count, kStatesUsed, n}); ++i)
        enableOf(out + i * k->size) = static_cast<uint8_t>(states[i].wState & 0xFF);
    return 0;
}

int GetLegacyTableOne(CDevConfig& config, afk_device_s* device, AlarmTable table, void* cfg, int index, int records,
                      int waitMs)
{
    const LegacyKind* k = legacyOf(table);
    if (k == nullptr) return code(NET_UNSUPPORTED);
    std::vector<unsigned char> block;
    int got = 0;
    if (const int r = readTable(config, device, *k, block, records, got, waitMs); r < 0) return r;
    // The input must be one the device returned (a shorter reply would
    // leave it as zeros).
    if (!wholeRecords(*k, got, records) || index < 0 || index >= got / k->record) {
        if (k->inputs)
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=(%d * n), lChnNum=%d.", got,
                      k->record, records);
        else
            EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=(%d*n), lChannel=%d.", got,
                      k->record, index);
        return code(NET_RETURN_DATA_ERROR);
    }
    auto* out = static_cast<unsigned char*>(cfg);
    fromRecord(*k, block.data() + index * k->record, out, contextOf(config, device, *k, records, waitMs));
    if (!k->inputs) return 0;
    int count = 0;
    if (const int r = stateCount(config, device, count, waitMs); r < 0) return r;
    if (count > kStatesLimit && index >= count) return 0;
    QX_ALARM_CONTROL states[kStatesRead];
    const int r = readStates(config, device, states, waitMs);
    if (r >= 0 && index < std::min(count, kStatesUsed)) enableOf(out) = static_cast<uint8_t>(states[index].wState & 0xFF);
    return r;
}

int SetLegacyTable(CDevConfig& config, afk_device_s* device, AlarmTable table, const void* cfg, int index, int count,
                   int waitMs)
{
    const LegacyKind* k = legacyOf(table);
    if (k == nullptr) return code(NET_UNSUPPORTED);
    const bool all = index == -1;
    const int structures = all ? count : 1;
    const int first = all ? 0 : index;
    if (first < 0) return code(NET_ILLEGAL_PARAM);
    const auto* in = static_cast<const unsigned char*>(cfg);
    const int records = std::max(count, kStatesUsed);
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    std::vector<unsigned char> block;
    int got = 0;
    if (const int r = readTable(config, device, *k, block, records, got, k->inputs ? kInputWaitMs : waitMs); r < 0)
        return r;
    // The records written must be ones the device returned: a record past
    // the reply would be changed in the buffer and never sent.
    const bool fits = got % k->record == 0 && first + structures <= got / k->record;
    if (k->inputs && (!fits || got > records * k->record)) {
        EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, iChanNum=%d.", got, k->record,
                  records);
        return code(NET_RETURN_DATA_ERROR);
    }
    if (!k->inputs && (!fits || got / k->record < count)) {
        EXCONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, iAlarmNum=%d", got, k->record,
                  count);
        return code(NET_RETURN_DATA_ERROR);
    }
    // Each structure changes its own record only.
    const Context ctx = contextOf(config, device, *k, structures, waitMs);
    for (int i = 0; i < structures; ++i)
        intoRecord(*k, in + static_cast<std::size_t>(i) * k->size, block.data() + (first + i) * k->record, ctx);
    if (const int r = config.SetupConfig(device, k->type, 0, reinterpret_cast<const char*>(block.data()), got); r < 0)
        return r;
    if (!k->inputs) return 0;

    // The enable switches: the device's input states with the written
    // inputs' changed.
    int states = 0;
    if (const int r = stateCount(config, device, states, kInputWaitMs); r < 0) return r;
    const int known = std::min({states, kStatesUsed, count});
    QX_ALARM_CONTROL controls[kStatesRead] = {};
    int sent = 0;
    if (all) {
        for (int i = 0; i < known; ++i)
            controls[sent++] = {static_cast<uint16_t>(i), enableOf(in + static_cast<std::size_t>(i) * k->size)};
    } else if (first < known) {
        if (const int r = readStates(config, device, controls, kInputWaitMs); r < 0) return r;
        sent = known;
        controls[first] = {static_cast<uint16_t>(first), enableOf(in)};
    } else {
        controls[sent++] = {static_cast<uint16_t>(first), enableOf(in)};
    }
    // No input state to send: the write is done (an empty list would be
    // refused as a bad argument after the table had been written).
    if (sent == 0) return 0;
    const int r = config.IOControl(device, QX_ALARMINPUT, controls, sent * static_cast<int>(sizeof controls[0]), waitMs);
    return r < 0 ? r : 0;
}

}  // namespace alarmcfg
