// Alarm inputs, local and network: one 256-byte record per input (enable
// word, sensor type word, linkage record) under one configuration type, and
// one weekly schedule per input.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "netsdk/config/AlarmLinkage.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

namespace alarmcfg {
namespace {

// Reads and writes alarm input settings by moving 256-byte device records into caller structures
// and back, with each input's weekly schedule fetched or sent separately. The public calls check
// their arguments, pass a capability gate, fetch the record table, check the reply's length, and
// only then convert records or query schedules. A write is a read-modify-write under the device
// lock: it patches the fetched table, sends it back whole, pauses, then sends the schedules.
// Negative results are errors and are passed up unchanged.
int code(uint32_t c) { return static_cast<int>(c); }

// The do/while wrapper makes the two calls one statement, so the macro also works under an
// unbraced if. __LINE__ expands to the line of use.
#define ALARM_LOG(code, ...)                                     \
    do {                                                         \
        SetBasicInfo("DevConfigEx.cpp", __LINE__, SDKLOG_ERROR); \
        SDKLogTraceOut(static_cast<int>(code), __VA_ARGS__);     \
    } while (0)

constexpr uint32_t kTraceParam = 0x90000001;
constexpr uint32_t kTraceUnsupported = 0x9000001D;
constexpr uint32_t kTraceLength = 0x90000021;

constexpr int kRecord = 256;
// Offsets within one record: the enable word at 0, the sensor word at 4, and the linkage from 8
// on.
constexpr int kSensorAt = 4;
constexpr int kLinkAt = 8;
// The smallest table the single read and the write ask for, and the number of schedules tried when
// the device's attributes can't be read.
constexpr int kMinimumRecords = 16;
constexpr int kTourLimit = 64;
constexpr int kRightsSize = 80;
constexpr int kAlarmCapabilityAt = 55;
constexpr int kCurrentProtocol = 3;
constexpr int kScheduleType = 125;
// The structure's memory layout is the wire format, so changing a member of tagWORKSHEET changes
// the reply length that readSchedule accepts.
constexpr int kScheduleSize = sizeof(tagWORKSHEET);
constexpr int kDecoderTypeA = 26;
constexpr int kDecoderTypeB = 51;
// The device wants a moment between the table and its schedules.
constexpr auto kSchedulePause = std::chrono::milliseconds(10);

int scheduleKind(AlarmInputs kind) { return kind == AlarmInputs::Local ? 2 : 3; }
// Packs the schedule kind into the high half and a one-based input number into the low half. Local
// input 4 gives (2 << 16) | 5 = 0x20005; the same network input gives 0x30005.
int scheduleParam(AlarmInputs kind, int index) { return (scheduleKind(kind) << 16) | (index + 1); }

int infoInt(afk_device_s* device, DeviceInfo info)
{
    // Stays 0 when the device has no get_info callback, so the protocol test in gate then refuses
    // the device.
    int32_t value = 0;
    if (device->get_info != nullptr) device->get_info(device, info, &value);
    return value;
}

// The capability gate: the alarm configuration right and at least one input.
int gate(afk_device_s* device, int count, const char* countName)
{
    // Zero-filled so that a device without the callback fails the rights test; the byte must be
    // exactly 1 to pass.
    unsigned char rights[kRightsSize] = {};
    if (device->get_info != nullptr) device->get_info(device, DeviceInfo::UserRights, rights);
    if (count == 0 || rights[kAlarmCapabilityAt] != 1) {
        ALARM_LOG(kTraceUnsupported, "%s=%d, alarmConfigCap=%d", countName, count, rights[kAlarmCapabilityAt]);
        return code(NET_UNSUPPORTED);
    }
    // The legacy alarm table of older devices is not served here.
    if (infoInt(device, DeviceInfo::ProtocolVersion) < kCurrentProtocol) return code(NET_UNSUPPORTED);
    return 0;
}

// The channels of a local input's linkage: a decoder's own count.
LinkBounds boundsOf(afk_device_s* device, AlarmInputs kind, bool fold)
{
    LinkBounds b = BoundsOf(device, 32);
    int channels = device->channelcount != nullptr ? device->channelcount(device) : 0;
    const int type = device->type != nullptr ? device->type(device) : 0;
    if (kind == AlarmInputs::Local && (type == kDecoderTypeA || type == kDecoderTypeB))
        channels = infoInt(device, DeviceInfo::DecoderChannelCount);
    // One channel number is clamped to two limits: 100 channels give 32 for the masks' channels
    // but 64 for the tour.
    b.channels = std::clamp(channels, 0, 32);
    b.tourChannels = std::clamp(channels, 0, kTourLimit);
    b.foldSwitches = fold;
    return b;
}

void fromRecord(const unsigned char* r, QX_ALARMIN_CFG_EX& cfg, LinkBounds b)
{
    // Only the first byte of the enable word is read, and any nonzero value reaches the caller as
    // it is.
    cfg.bEnable = r[0];
    cfg.bySensorType = r[kSensorAt];
    LinkFromDevice(r + kLinkAt, cfg.struHandle, b);
}

int readTable(CDevConfig& config, afk_device_s* device, AlarmInputs kind, std::vector<unsigned char>& table, int records,
              int& got, int waitMs)
{
    // Zero-filled, so records beyond a short reply read as zeros; callers must still use got to
    // tell which ones the device returned.
    table.assign(static_cast<std::size_t>(records) * kRecord, 0);
    got = 0;
    return config.QueryConfig(device, static_cast<int>(kind), 0, reinterpret_cast<char*>(table.data()),
                              static_cast<int>(table.size()), &got, waitMs);
}

int readSchedule(CDevConfig& config, afk_device_s* device, AlarmInputs kind, int index, QX_ALARMIN_CFG_EX& cfg,
                 int waitMs)
{
    unsigned char record[kScheduleSize] = {};
    int got = 0;
    const int r = config.QueryConfig(device, kScheduleType, scheduleParam(kind, index), reinterpret_cast<char*>(record),
                                     kScheduleSize, &got, waitMs);
    if (r < 0) return r;
    // A schedule of any other length is refused before cfg is touched, so stSect changes only on
    // success.
    if (got != kScheduleSize) return code(NET_RETURN_DATA_ERROR);
    // Skips the leading four bytes, which the write path fills as nIndex.
    std::memcpy(cfg.stSect, record + 4, sizeof cfg.stSect);
    return 0;
}

}  // namespace

int AlarmInputCount(afk_device_s* device)
{
    return device != nullptr && device->alarminputcount != nullptr ? device->alarminputcount(device) : 0;
}

int GetAlarmInputs(CDevConfig& config, afk_device_s* device, AlarmInputs kind, QX_ALARMIN_CFG_EX* array, int n,
                   int waitMs)
{
    if (device == nullptr || array == nullptr || n < 0) return code(NET_ILLEGAL_PARAM);
    // Cleared before the gate, so a refused or failed call leaves zeros rather than the caller's
    // old contents.
    std::memset(static_cast<void*>(array), 0, sizeof(QX_ALARMIN_CFG_EX) * static_cast<std::size_t>(n));
    const int count = AlarmInputCount(device);
    if (const int g = gate(device, count, "nAlarmInNum"); g < 0) return g;
    std::vector<unsigned char> table;
    int got = 0;
    if (const int r = readTable(config, device, kind, table, n, got, waitMs); r < 0) return r;
    if (got % kRecord != 0) {
        ALARM_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=(%d * n).", got, kRecord);
        return code(NET_RETURN_DATA_ERROR);
    }
    tagafk_dev_attribute_s attribute{};
    // A failed attribute query does not end the read; it only falls back to 16 schedules.
    const int schedules = config.QueryAttribute(device, attribute, waitMs) >= 0
                              ? attribute.nAlarmInCount
                              : kMinimumRecords;
    const LinkBounds bounds = boundsOf(device, kind, kind == AlarmInputs::Local);
    // Bounded by the device, the reply and the caller's array: 8 inputs, a 4096-byte reply (16
    // records) and n = 10 convert 8.
    const int converted = std::min({count, got / kRecord, n});
    for (int i = 0; i < converted; ++i) fromRecord(table.data() + i * kRecord, array[i], bounds);
    // The first schedule that fails ends the call, leaving the records and earlier schedules
    // already filled in.
    for (int i = 0; i < std::min(n, schedules); ++i)
        if (const int r = readSchedule(config, device, kind, i, array[i], waitMs); r < 0) return r;
    return 0;
}

int GetAlarmInput(CDevConfig& config, afk_device_s* device, AlarmInputs kind, QX_ALARMIN_CFG_EX& cfg, int index,
                  int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int count = AlarmInputCount(device);
    // Tested before cfg is cleared, so a bad index leaves the caller's structure untouched. A
    // device with no inputs also ends here, not in the gate.
    if (index < 0 || index >= count) {
        ALARM_LOG(kTraceParam, "Error channel number. lChannel=%d, device_alarm_in_count=%d", index, count);
        return code(NET_ILLEGAL_PARAM);
    }
    cfg = QX_ALARMIN_CFG_EX{};
    if (const int g = gate(device, count, "nAlarmInNum"); g < 0) return g;
    std::vector<unsigned char> table;
    int got = 0;
    if (const int r = readTable(config, device, kind, table, std::max(count, kMinimumRecords), got, waitMs); r < 0)
        return r;
    // The input must lie inside the reply: 1024 bytes hold 4 records, so index 4 is refused
    // although the buffer has room for it.
    if (got % kRecord != 0 || index >= got / kRecord) {
        ALARM_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=(%d * n), lChannel=%d.", got,
                  kRecord, index);
        return code(NET_RETURN_DATA_ERROR);
    }
    fromRecord(table.data() + index * kRecord, cfg, boundsOf(device, kind, true));
    return readSchedule(config, device, kind, index, cfg, waitMs);
}

int SetAlarmInputs(CDevConfig& config, afk_device_s* device, AlarmInputs kind, const QX_ALARMIN_CFG_EX* cfg,
                   int index, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int count = AlarmInputCount(device);
    if (const int g = gate(device, count, "iAlarmNum"); g < 0) return g;
    // An index of -1 writes every input and needs cfg to hold count structures; otherwise cfg is a
    // single structure meant for record index.
    const int structures = index == -1 ? count : 1;
    const int first = index == -1 ? 0 : index;
    // Held until return, so the table read here, its write and the schedules stay together against
    // other holders of this lock.
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    std::vector<unsigned char> table;
    int got = 0;
    // Without the device's table the linkage cannot be laid over it: the
    // write fails rather than writing schedules alone and reporting success.
    if (const int r = readTable(config, device, kind, table, std::max(count, kMinimumRecords), got, waitMs); r < 0)
        return r;
    // The reply must cover every input and the records to be changed. With 8 records, index 7
    // passes (7 + 1 = 8) and index 8 fails.
    if (got % kRecord != 0 || got / kRecord < count || first + structures > got / kRecord) {
        ALARM_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, iAlarmNum=%d", got, kRecord,
                  count);
        return code(NET_RETURN_DATA_ERROR);
    }
    const LinkBounds bounds = boundsOf(device, kind, false);
    for (int i = 0; i < structures; ++i) {
        unsigned char* r = table.data() + (first + i) * kRecord;
        // Normalised to 0 or 1; the other three bytes of the enable word keep what the device
        // sent, while the sensor word is cleared whole first.
        r[0] = cfg[i].bEnable != 0 ? 1 : 0;
        std::memset(r + kSensorAt, 0, 4);
        r[kSensorAt] = cfg[i].bySensorType;
        LinkToDevice(cfg[i].struHandle, r + kLinkAt, bounds);
    }
    // The remainder is already known to be zero, so everything received goes back, including the
    // records that were not changed.
    const int length = got - got % kRecord;
    if (const int r = config.SetupConfig(device, static_cast<int>(kind), 0, reinterpret_cast<const char*>(table.data()),
                                         length);
        r < 0)
        return r;
    std::this_thread::sleep_for(kSchedulePause);
    // Value-initialised, so members not set below go out as zeros. nIndex counts from 0, unlike
    // the one-based number in scheduleParam.
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(structures));
    for (int i = 0; i < structures; ++i) {
        sheets[static_cast<std::size_t>(i)].nIndex = static_cast<uint32_t>(first + i);
        std::memcpy(sheets[static_cast<std::size_t>(i)].stSect, cfg[i].stSect, sizeof cfg[i].stSect);
    }
    int r = 0;
    // All schedules go through one worksheet call, while a single one is sent as a raw record
    // under its own parameter. A failure here is returned although the table has already been
    // written.
    if (index == -1) {
        r = config.SetDevConfig_WorkSheet(device, scheduleKind(kind), sheets.data(), 0, structures, 0);
    } else {
        unsigned char record[kScheduleSize] = {};
        std::memcpy(record, &sheets[0], kScheduleSize);
        r = config.SetupConfig(device, kScheduleType, scheduleParam(kind, index), reinterpret_cast<const char*>(record),
                               kScheduleSize);
    }
    // Positive results are folded to 0, so callers see only success or a negative error.
    return r < 0 ? r : 0;
}

}  // namespace alarmcfg
