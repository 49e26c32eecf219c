// Record schedules of command 5 in the device's two forms: below protocol 3
// the record block (3, 348 bytes per channel) carries the week itself;
// otherwise the record options block (123, 16 bytes per channel) keeps the
// options and the record schedules (kind 1) the week.
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"

using namespace devconfig;

namespace {

// The 348 bytes of a record are 8 leading bytes, 7 * 48 = 336 bytes of week, and 4 bytes from 344
// on, of which the first two are mapped.
constexpr int kBlockRecord = 3;
constexpr int kBlockOptions = 123;
// The older block is read and written at exactly this many records, whatever the device's channel
// count; the newer form asks for at least this many.
constexpr int kMaxChannels = 16;
// Caps how many channels the newer write handles when all are written: a device with 64 channels
// has its first 32 written.
constexpr int kMaxWriteChannels = 32;
constexpr int kRecordSize = 348;
constexpr int kRecordFull = kMaxChannels * kRecordSize;  // 5568
constexpr int kOptionsSize = 16;
constexpr int kOptionsFull = kMaxChannels * kOptionsSize;  // 256
constexpr int kNewFormProtocol = 3;
constexpr uint32_t kErrRecordBlock = 0x80000027;    // the record block could not be read
constexpr uint32_t kErrRecordWrite = 0x8000003B;    // a part of the record write failed
// Waited between the options block and the schedules of the newer write, and only when the options
// were accepted.
constexpr auto kWritePause = std::chrono::milliseconds(10);
// Sizes of the struct's member in bytes, given to a row when they differ from the width in the
// block: a time is one byte there and 32 bits in the struct, an option is the other way round.
constexpr uint8_t kMember32 = 4;
constexpr uint8_t kMember8 = 1;

using Rows = std::vector<FieldRow>;

// The byte offset of a section inside QXDEV_RECORD_CFG. Sections lie day by day, six to a day, so
// day 1, section 2 is the one at index 1 * 6 + 2 = 8.
uint32_t section(int day, int s)
{
    return static_cast<uint32_t>(offsetof(QXDEV_RECORD_CFG, stSect) +
                                 (static_cast<std::size_t>(day) * QX_N_REC_TSECT + static_cast<std::size_t>(s)) *
                                     sizeof(QX_TSECT));
}

// Spares the table below the conversion and the argument where a plain number of equal width is
// meant.
void add(Rows& r, int block, int width, std::size_t member, Conv conv = Conv::UInt, uint8_t arg = 0)
{
    AddRow(r, block, width, member, conv, arg);
}

// Block 3: 7 days of 6 sections of 8 bytes from byte 8, the options at 344.
const Rows& recordRows()
{
    // Built once, on the first call, and shared by all later ones; the language makes this
    // initialization safe between threads. It yields 7 * 6 * 7 + 2 = 296 rows.
    static const Rows rows = [] {
        Rows r;
        for (int d = 0; d < QX_N_WEEKS; ++d) {
            for (int s = 0; s < QX_N_REC_TSECT; ++s) {
                // Day 1, section 2 starts at 8 + 48 + 16 = 72. The last section, day 6 and section
                // 5, starts at 336 and ends right before the options at 344.
                const int b = 8 + 48 * d + 8 * s;
                const uint32_t t = section(d, s);
                add(r, b + 0, 1, t + offsetof(QX_TSECT, iBeginHour), Conv::UInt, kMember32);
                add(r, b + 1, 1, t + offsetof(QX_TSECT, iBeginMin), Conv::UInt, kMember32);
                add(r, b + 2, 1, t + offsetof(QX_TSECT, iBeginSec), Conv::UInt, kMember32);
                add(r, b + 3, 1, t + offsetof(QX_TSECT, iEndHour), Conv::UInt, kMember32);
                add(r, b + 4, 1, t + offsetof(QX_TSECT, iEndMin), Conv::UInt, kMember32);
                add(r, b + 5, 1, t + offsetof(QX_TSECT, iEndSec), Conv::UInt, kMember32);
                // The enable byte holds a mask and so has its own conversion. Byte 7 of a section
                // has no row, so a write returns it as the device sent it.
                add(r, b + 6, 1, t + offsetof(QX_TSECT, bEnable), Conv::RecordMask);
            }
        }
        // `byRecOption2` has no place among these rows: in the older form a read leaves it zero
        // and a write ignores it.
        add(r, 344, 1, offsetof(QXDEV_RECORD_CFG, byPreRecordLen));
        add(r, 345, 1, offsetof(QXDEV_RECORD_CFG, byRecOption1));
        return r;
    }();
    return rows;
}

// Block 123: the options of one channel (byte 8's snapshot switch is the
// snapshot configuration's).
constexpr FieldRow kOptionRows[] = {
    {0, 4, offsetof(QXDEV_RECORD_CFG, byPreRecordLen), Conv::UInt, kMember8},
    {4, 4, offsetof(QXDEV_RECORD_CFG, byRecOption1), Conv::UInt, kMember8},
    {13, 1, offsetof(QXDEV_RECORD_CFG, byRecOption2), Conv::UInt},
};
// Written: the members' bytes into the low bytes of the two words; the high
// bytes, which the record cannot carry, keep the device's values.
constexpr FieldRow kOptionWriteRows[] = {
    {0, 1, offsetof(QXDEV_RECORD_CFG, byPreRecordLen), Conv::UInt},
    {4, 1, offsetof(QXDEV_RECORD_CFG, byRecOption1), Conv::UInt},
    {13, 1, offsetof(QXDEV_RECORD_CFG, byRecOption2), Conv::UInt},
};

// Run before the device is asked, so that members without a row, or a record whose read fails,
// hold zeros and a valid `dwSize` instead of old content.
void start(QXDEV_RECORD_CFG* cfg, int count)
{
    for (int i = 0; i < count; ++i) {
        cfg[i] = {};
        cfg[i].dwSize = sizeof cfg[i];
    }
}

// Copies the whole week in one piece, which relies on both structs declaring `stSect` with the
// same days, sections and element type.
void copySections(const tagWORKSHEET& sheet, QXDEV_RECORD_CFG& cfg)
{
    std::memcpy(cfg.stSect, sheet.stSect, sizeof cfg.stSect);
}

}  // namespace

// --- older form ---------------------------------------------------------------------

int CDevConfig::GetDevConfig_RecCfg(afk_device_s* device, QXDEV_RECORD_CFG& cfg, int channel, int waitMs)
{
    // The older readers answer bad arguments with a bare -1, not with one of the NET_ codes. The
    // channel is held against the block's 16 records, not against the device's channel count.
    if (device == nullptr || channel < 0 || channel >= kMaxChannels) return -1;
    // Treats `cfg` as an array of one and passes the channel as `first`, the record to start from.
    return GetDevConfig_AllRecCfg(device, &cfg, 1, waitMs, channel);
}

// `cfg[i]` comes from record `first + i`, so the two together must stay below 16. With `first` 5
// and `count` 1, the bytes decoded are 1740 to 2087.
int CDevConfig::GetDevConfig_AllRecCfg(afk_device_s* device, QXDEV_RECORD_CFG* cfg, int count, int waitMs, int first)
{
    if (device == nullptr || cfg == nullptr || count < 0 || count > kMaxChannels) return -1;
    start(cfg, count);
    std::vector<unsigned char> block(kRecordFull, 0);
    const int got = ReadBlock(*this, device, kBlockRecord, 0, block, kRecordFull, waitMs);
    // A negative code from ReadBlock ends here too, so the caller sees this one code for a failed
    // read as well as for a wrong length.
    if (got != kRecordFull) return code(kErrRecordBlock);
    for (int i = 0; i < count; ++i) DecodeFields(recordRows(), ChannelRecord(block, got, first + i, kRecordSize), &cfg[i]);
    return 0;
}

// Read, encode and write back the full block of 16 records; channel -1 takes `cfg` as an array,
// one element per channel.
int CDevConfig::SetDevConfig_RecCfg(afk_device_s* device, const QXDEV_RECORD_CFG* cfg, int channel, int waitMs)
{
    if (channel < -1 || channel >= kMaxChannels || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    std::vector<unsigned char> block;
    try {
        // Allocated before the lock is taken, so running out of memory never involves the device.
        block.assign(kRecordFull, 0);
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", kRecordFull);
        return code(NET_SYSTEM_ERROR);
    }
    DeviceLock lock = LockDevice(device);
    const int got = ReadBlock(*this, device, kBlockRecord, 0, block, kRecordFull, waitMs);
    if (got < 0) return got;
    if (got != kRecordFull) return LengthError(got, kRecordFull);
    if (channel >= 0) {
        // Encoding over the bytes just read keeps the other channels and the bytes without a row
        // as the device has them.
        EncodeFields(recordRows(), cfg, ChannelRecord(block, got, channel, kRecordSize));
    } else {
        // `cfg` must hold this many records. With 4 channels, records 4 to 15 of the block go back
        // unchanged; with 24 channels, the first 16 are written.
        const int n = std::min(device->channelcount(device), kMaxChannels);
        for (int ch = 0; ch < n; ++ch) EncodeFields(recordRows(), &cfg[ch], ChannelRecord(block, got, ch, kRecordSize));
    }
    return SetupConfig(device, kBlockRecord, 0, reinterpret_cast<const char*>(block.data()), kRecordFull, waitMs);
}

// --- newer form ---------------------------------------------------------------------

int CDevConfig::GetDevConfig_RecCfgNew(afk_device_s* device, QXDEV_RECORD_CFG& cfg, int channel, int waitMs)
{
    if (channel < 0 || channel >= kMaxChannels) {
        CONFIG_LOG(kTraceParam, "error channel num. lChannel=%d", channel);
        return code(NET_ILLEGAL_PARAM);
    }
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    start(&cfg, 1);
    // Asks for the fixed 256 bytes, and a reply of another length is refused below; the reader for
    // all channels is more lenient.
    std::vector<unsigned char> block(kOptionsFull, 0);
    const int got = ReadBlock(*this, device, kBlockOptions, 0, block, kOptionsFull, waitMs);
    if (got < 0) return got;
    if (got != kOptionsFull) return LengthError(got, kOptionsFull);
    DecodeFields(kOptionRows, ChannelRecord(block, got, channel, kOptionsSize), &cfg);
    // The schedules are fetched from the first one on, so reaching channel 3 takes four of them,
    // and the last is the one used.
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(channel) + 1);
    const int r = GetDevConfig_WorkSheet(device, WSHEET_RECORD, sheets.data(), waitMs, channel + 1, 0);
    if (r < 0) return r;
    // Comes last: if the schedules cannot be read, `cfg` already holds the options but an empty
    // week, and the negative code tells the caller so.
    copySections(sheets[static_cast<std::size_t>(channel)], cfg);
    return 0;
}

int CDevConfig::GetDevConfig_AllRecCfgNew(afk_device_s* device, QXDEV_RECORD_CFG* cfg, int count, int waitMs)
{
    if (cfg == nullptr || count < 0) {
        CONFIG_LOG(kTraceParam, "pstREC=%p, lChnNum=%d", static_cast<void*>(cfg), count);
        return code(NET_ILLEGAL_PARAM);
    }
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    start(cfg, count);
    // Asks for at least 16 records even from a smaller device: with 4 channels the request is
    // still 16 * 16 = 256 bytes.
    const int m = std::max(kMaxChannels, device->channelcount(device));
    std::vector<unsigned char> block;
    std::vector<tagWORKSHEET> sheets;
    try {
        block.assign(static_cast<std::size_t>(m) * kOptionsSize, 0);
        sheets.assign(static_cast<std::size_t>(std::max(m, count)), tagWORKSHEET{});
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", m * static_cast<int>(sizeof(tagWORKSHEET)));
        return code(NET_SYSTEM_ERROR);
    }
    const int got = ReadBlock(*this, device, kBlockOptions, 0, block, m * kOptionsSize, waitMs);
    if (got < 0) return got;
    // A reply shorter than the request will do if it is whole records and covers `count`. For
    // `count` 4, 64 bytes pass, 48 hold only three records, and 72 are not a multiple of 16.
    if (got % kOptionsSize != 0 || got / kOptionsSize < count) {
        CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, expectedLen=%d, lChnNum=%d", got, kOptionsSize,
                   count);
        return code(NET_RETURN_DATA_ERROR);
    }
    for (int i = 0; i < count; ++i) DecodeFields(kOptionRows, ChannelRecord(block, got, i, kOptionsSize), &cfg[i]);
    const int r = GetDevConfig_WorkSheet(device, WSHEET_RECORD, sheets.data(), waitMs, count, 0);
    // On a negative result the options decoded above stay in `cfg` with empty weeks; the code is
    // returned, so the caller must not take the records as complete.
    if (r >= 0) {
        for (int i = 0; i < count; ++i) copySections(sheets[static_cast<std::size_t>(i)], cfg[i]);
    }
    return r;
}

// Writes the two halves one after the other, options first and schedules second, and reports one
// result for both.
int CDevConfig::SetDevConfig_RecCfgNew(afk_device_s* device, const QXDEV_RECORD_CFG* cfg, int channel, int waitMs)
{
    if (channel < -1 || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    // `c` is the number of channels written for channel -1, `m` the number of option records asked
    // for. 4 channels give 4 and 16; 64 channels give 32 and 32.
    const int c = std::min(device->channelcount(device), kMaxWriteChannels);
    const int m = std::max(c, kMaxChannels);
    std::vector<unsigned char> block;
    std::vector<tagWORKSHEET> sheets;
    try {
        block.assign(static_cast<std::size_t>(m) * kOptionsSize, 0);
        sheets.assign(static_cast<std::size_t>(std::max(c, 1)), tagWORKSHEET{});
    } catch (const std::bad_alloc&) {
        CONFIG_LOG(kTraceMemory, "Cannot allocate memory, size=%d", m * static_cast<int>(sizeof(tagWORKSHEET)));
        return code(NET_SYSTEM_ERROR);
    }
    // One lock spans both halves, including the reading of the schedules further down.
    DeviceLock lock = LockDevice(device);
    // A failure of the options is only noted here: the schedules are still attempted, and the last
    // line folds the note into the result.
    bool failed = false;
    const int got = ReadBlock(*this, device, kBlockOptions, 0, block, m * kOptionsSize, waitMs);
    const int first = channel == -1 ? 0 : channel;
    // The reply must be whole records and contain the first one to change: channel 5 needs at
    // least 6 * 16 = 96 bytes.
    if (got >= 0 && got % kOptionsSize == 0 && first < got / kOptionsSize) {
        if (channel == -1) {
            for (int ch = 0; ch < c; ++ch)
                EncodeFields(kOptionWriteRows, &cfg[ch], ChannelRecord(block, got, ch, kOptionsSize));
        } else {
            EncodeFields(kOptionWriteRows, cfg, ChannelRecord(block, got, channel, kOptionsSize));
        }
        const int r = SetupConfig(device, kBlockOptions, 0, reinterpret_cast<const char*>(block.data()), got, waitMs);
        if (r < 0) failed = true;
        else std::this_thread::sleep_for(kWritePause);
    } else {
        failed = true;
    }
    // The number of schedules to send: `c` for all channels, or everything up to and including the
    // chosen one.
    int n = c;
    if (channel == -1) {
        for (int i = 0; i < c; ++i) {
            // The index is the schedule's own position, matching the order in which the array is
            // sent.
            sheets[static_cast<std::size_t>(i)].nIndex = i;
            std::memcpy(sheets[static_cast<std::size_t>(i)].stSect, cfg[i].stSect, sizeof cfg[i].stSect);
        }
    } else {
        // Schedules are numbered by position (number i + 1 for record i):
        // one record sent alone would land on channel 0's schedule and
        // overwrite it with this channel's week. The channels before this
        // one are read and written back as they are, so that the channel's
        // schedule lands on its own number.
        n = channel + 1;
        try {
            sheets.assign(static_cast<std::size_t>(n), tagWORKSHEET{});
        } catch (const std::bad_alloc&) {
            return code(NET_SYSTEM_ERROR);
        }
        // Without the earlier channels' schedules nothing may be sent, as blank ones would replace
        // theirs. The options may already have been written by then.
        if (GetDevConfig_WorkSheet(device, WSHEET_RECORD, sheets.data(), waitMs, n, 0) < 0)
            return code(kErrRecordWrite);
        // For channel 2, entries 0 and 1 go back as read and entry 2 gets the new week.
        sheets.back().nIndex = channel;
        std::memcpy(sheets.back().stSect, cfg->stSect, sizeof cfg->stSect);
    }
    const int r = SetDevConfig_WorkSheet(device, WSHEET_RECORD, sheets.data(), waitMs, n, 0);
    // Success needs both halves. The caller cannot tell from the code which one failed, and a half
    // that was accepted is not undone.
    return !failed && r >= 0 ? 0 : code(kErrRecordWrite);
}

// --- command 5 and the per-channel reading of the dispatcher ----------------------------

int devconfig::ReadPerChannel(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                              uint32_t* returned, const PerChannelReaders& readers, int waitMs)
{
    // Computed in 64 bits before the comparison with the 32-bit `size`; a negative count makes it
    // 0.
    const uint64_t all = static_cast<uint64_t>(std::max(readers.count, 0)) * readers.recordSize;
    if (channel >= 0 && channel < readers.count && size >= readers.recordSize) {
        // The reader fills a buffer of its own, and the caller's `buffer` and `*returned` are
        // touched only after it succeeds. A failed or half-finished read thus never shows up in
        // the caller's memory.
        std::vector<unsigned char> one(readers.recordSize, 0);
        const int r = readers.readOne(config, device, one.data(), channel, waitMs);
        if (r < 0) return r;
        std::memcpy(buffer, one.data(), one.size());
        *returned = readers.recordSize;
        return r;
    }
    // All records need room for the full count; a smaller buffer is refused below, not filled in
    // part.
    if (channel == -1 && size >= all) {
        std::vector<unsigned char> records;
        try {
            records.assign(static_cast<std::size_t>(all), 0);
        } catch (const std::bad_alloc&) {
            return code(NET_SYSTEM_ERROR);
        }
        const int r = readers.readAll(config, device, records.data(), readers.count, waitMs);
        if (r < 0) return r;
        std::memcpy(buffer, records.data(), records.size());
        *returned = static_cast<uint32_t>(all);
        return r;
    }
    // Leaves the refusal to the reader, so the caller gets that reader's own code: -1 from the
    // older record form, NET_ILLEGAL_PARAM from the newer one. The readers given here reject a
    // negative channel before they write to `buffer`.
    if (channel < -1) return readers.readOne(config, device, buffer, channel, waitMs);
    // Reached for a channel past the end or a buffer too small. Each `message` must take exactly
    // four %d, in this order: channel, count, buffer size, record size.
    CONFIG_LOG(kTraceParam, readers.message, channel, readers.count, static_cast<int>(size),
               static_cast<int>(readers.recordSize));
    return code(NET_ILLEGAL_PARAM);
}

namespace {

// `v` starts at 0, so a device that fills in no version counts as the older form. Version 2 is
// older, version 3 already newer.
bool newRecordForm(afk_device_s* device)
{
    int32_t v = 0;
    device->get_info(device, DeviceInfo::ProtocolVersion, &v);
    return v >= kNewFormProtocol;
}

}  // namespace

int devconfig::GetRecordCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                                uint32_t* returned, int waitMs)
{
    const bool newer = newRecordForm(device);
    // The unary plus turns each lambda into a plain function pointer; without it the two branches
    // of ?: would have different closure types and no common one.
    PerChannelReaders readers{
        sizeof(QXDEV_RECORD_CFG), device->channelcount(device),
        "Error param. lChannel=%d, chanNum=%d, dwOutBufferSize=%d, expectedSize=%d",
        newer ? +[](CDevConfig& c, afk_device_s* d, void* rec, int ch, int w) {
            return c.GetDevConfig_RecCfgNew(d, *static_cast<QXDEV_RECORD_CFG*>(rec), ch, w);
        }
              : +[](CDevConfig& c, afk_device_s* d, void* rec, int ch, int w) {
                    return c.GetDevConfig_RecCfg(d, *static_cast<QXDEV_RECORD_CFG*>(rec), ch, w);
                },
        newer ? +[](CDevConfig& c, afk_device_s* d, void* recs, int n, int w) {
            return c.GetDevConfig_AllRecCfgNew(d, static_cast<QXDEV_RECORD_CFG*>(recs), n, w);
        }
              : +[](CDevConfig& c, afk_device_s* d, void* recs, int n, int w) {
                    return c.GetDevConfig_AllRecCfg(d, static_cast<QXDEV_RECORD_CFG*>(recs), n, w);
                },
    };
    return ReadPerChannel(config, device, channel, buffer, size, returned, readers, waitMs);
}

// Checks only the buffer size and channels below -1; the upper limit of the channel is left to the
// two setters, whose limits differ.
int devconfig::SetRecordCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer,
                                uint32_t size, int waitMs)
{
    if (channel < -1) return code(NET_ILLEGAL_PARAM);
    // One record for a single channel, or one for each of the device's channels with -1, since the
    // setters then index `buffer` as an array.
    const uint64_t need = channel == -1 ? static_cast<uint64_t>(std::max(device->channelcount(device), 0)) *
                                              sizeof(QXDEV_RECORD_CFG)
                                        : sizeof(QXDEV_RECORD_CFG);
    if (size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    const auto* cfg = static_cast<const QXDEV_RECORD_CFG*>(buffer);
    return newRecordForm(device) ? config.SetDevConfig_RecCfgNew(device, cfg, channel, waitMs)
                                 : config.SetDevConfig_RecCfg(device, cfg, channel, waitMs);
}

// --- storage station (command 31) and the backup video format -----------------------------------

namespace {

constexpr int kBlockStation = 41;
constexpr int kStationRecord = 344;
constexpr int kBlockBackupFormat = 136;
constexpr int kBackupFormatSize = 512;
// Limits both the count of the read for all and the highest channel that can be written, 15.
constexpr int kMaxStationRecords = 16;
constexpr int kAbilityBackupFormat = 36;

#define STATION(member) static_cast<uint32_t>(offsetof(QX_STORAGE_STATION_CFG, member))
// Used in both directions. Bytes 264 to 267 are left out on purpose of the row below, and bytes
// from 273 on have no row, so a write returns them as read.
constexpr FieldRow kStationRows[] = {
    {0, 16, STATION(byStationInfo), Conv::Bytes},   {16, 4, STATION(dwStationValue1), Conv::UInt},
    {20, 4, STATION(dwStationValue2), Conv::UInt},  {24, 240, STATION(byStationData), Conv::Bytes},
    {268, 4, STATION(dwStationValue3), Conv::UInt}, {272, 1, STATION(byStationValue4), Conv::UInt},
};
// Used for reading only: a state set by the caller in `dwStationState` is not sent, and the device
// gets its own value back.
constexpr FieldRow kStationStateRow[] = {{264, 4, STATION(dwStationState), Conv::UInt}};
// Moves seven bytes in one go, starting at `byFormat0`; the struct's layout from there on must
// therefore match the block byte for byte.
constexpr FieldRow kBackupFormatRow[] = {
    {0, 7, static_cast<uint32_t>(offsetof(QXDEV_BACKUP_VIDEO_FORMAT, byFormat0)), Conv::Bytes}};

// False both when the masks cannot be read and when the entry is zero, so the callers report
// NET_UNSUPPORTED in either case.
bool abilityAt(CDevConfig& config, afk_device_s* device, int position, int waitMs)
{
    QXDEV_ABILITY_MASKS masks{};
    return ReadAbilityMasks(config, device, masks, waitMs) && masks.dwAbilityMask[position] != 0;
}

// Block 41 with `count` records: the bytes read, or the negative code.
int readStations(CDevConfig& config, afk_device_s* device, std::vector<unsigned char>& block, int count, int waitMs)
{
    const int length = count * kStationRecord;
    block.assign(static_cast<std::size_t>(std::max(length, 0)), 0);
    const int got = ReadBlock(config, device, kBlockStation, 0, block, length, waitMs);
    if (got < 0) return got;
    // The reply must match the request exactly: three channels need 3 * 344 = 1032 bytes. The
    // titles of command 35 accept fewer records, stations do not.
    return got == length ? got : LengthError(got, length);
}

void startStation(QX_STORAGE_STATION_CFG& cfg)
{
    cfg = {};
    cfg.dwSize = sizeof cfg;
}

void stationFromRecord(std::span<const unsigned char> record, QX_STORAGE_STATION_CFG& cfg)
{
    DecodeFields(kStationRows, record, &cfg);
    DecodeFields(kStationStateRow, record, &cfg);
}

}  // namespace

int CDevConfig::GetDevConfig_StorageStateCfg(afk_device_s* device, QX_STORAGE_STATION_CFG& cfg, int channel,
                                             int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int count = device->channelcount(device);
    if (channel < 0 || channel >= count) return code(NET_ILLEGAL_PARAM);
    // Asked before `cfg` is cleared, so on an unsupported device the caller's record stays as it
    // was.
    if (!abilityAt(*this, device, kAbilityStorePosition, waitMs)) return code(NET_UNSUPPORTED);
    startStation(cfg);
    std::vector<unsigned char> block;
    // Always reads the records of all channels, as the one wanted is found by its position in the
    // block.
    const int got = readStations(*this, device, block, count, waitMs);
    if (got < 0) return got;
    stationFromRecord(ChannelRecord(block, got, channel, kStationRecord), cfg);
    return 0;
}

// Asks the device for just `count` records, from channel 0 on, and fills `cfg` only as a whole: a
// failed read leaves blank records with their size set.
int CDevConfig::GetDevConfig_AllStorageStateCfg(afk_device_s* device, QX_STORAGE_STATION_CFG* cfg, int count,
                                                int waitMs)
{
    if (cfg == nullptr || count < 0 || count > kMaxStationRecords) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (!abilityAt(*this, device, kAbilityStorePosition, waitMs)) return code(NET_UNSUPPORTED);
    for (int i = 0; i < count; ++i) startStation(cfg[i]);
    std::vector<unsigned char> block;
    const int got = readStations(*this, device, block, count, waitMs);
    if (got < 0) return got;
    for (int i = 0; i < count; ++i) stationFromRecord(ChannelRecord(block, got, i, kStationRecord), cfg[i]);
    return 0;
}

int CDevConfig::SetDevConfig_StorageStateCfg(afk_device_s* device, const QX_STORAGE_STATION_CFG* cfg, int channel,
                                             int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    const int count = device->channelcount(device);
    // Lets through -1 or a channel that lies below both 16 and the device's own count.
    if (channel < -1 || channel > kMaxStationRecords - 1 || (channel != -1 && channel >= count)) {
        CONFIG_LOG(kTraceParam, "error channel number. lChannel=%d, iChanNum=%d", channel, count);
        return code(NET_ILLEGAL_PARAM);
    }
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!abilityAt(*this, device, kAbilityStorePosition, waitMs)) return code(NET_UNSUPPORTED);
    DeviceLock lock = LockDevice(device);
    std::vector<unsigned char> block;
    const int got = readStations(*this, device, block, count, waitMs);
    if (got < 0) return got;
    if (channel >= 0) {
        EncodeFields(kStationRows, cfg, ChannelRecord(block, got, channel, kStationRecord));
    } else {
        // `cfg` must hold a record for each of the device's channels here; a single record is
        // enough only for a single channel.
        for (int i = 0; i < count; ++i) EncodeFields(kStationRows, &cfg[i], ChannelRecord(block, got, i, kStationRecord));
    }
    return SetupConfig(device, kBlockStation, 0, reinterpret_cast<const char*>(block.data()), got, waitMs);
}

int CDevConfig::GetDevConfig_BackupVideoFormat(afk_device_s* device, QXDEV_BACKUP_VIDEO_FORMAT* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!abilityAt(*this, device, kAbilityBackupFormat, waitMs)) return code(NET_UNSUPPORTED);
    *cfg = {};
    std::vector<unsigned char> block(kBackupFormatSize, 0);
    const int got = ReadBlock(*this, device, kBlockBackupFormat, 0, block, kBackupFormatSize, waitMs);
    if (got < 0) return got;
    if (got != kBackupFormatSize) return LengthError(got, kBackupFormatSize);
    // Only the first 7 of the 512 bytes are decoded, though the reply must have the full length.
    DecodeFields(kBackupFormatRow, block, cfg);
    return 0;
}

int CDevConfig::SetDevConfig_BackupVideoFormat(afk_device_s* device, const QXDEV_BACKUP_VIDEO_FORMAT* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!abilityAt(*this, device, kAbilityBackupFormat, waitMs)) return code(NET_UNSUPPORTED);
    // The device takes this block whole.
    std::vector<unsigned char> block(kBackupFormatSize, 0);
    // The block is built from zeros, not read first as in the other setters, so bytes 7 to 511 are
    // sent as zero.
    EncodeFields(kBackupFormatRow, cfg, block);
    return SetupConfig(device, kBlockBackupFormat, 0, reinterpret_cast<const char*>(block.data()), kBackupFormatSize,
                       waitMs);
}

int devconfig::GetStorageCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                                 uint32_t* returned, int waitMs)
{
    // Both readers check the device's ability themselves, so an unsupported device is reported
    // through their return code and `buffer` stays untouched.
    const PerChannelReaders readers{
        sizeof(QX_STORAGE_STATION_CFG), device->channelcount(device),
        "Error config size. lChannel=%d, ChannelNum=%d, dwOutBufferSize=%d, expectedSize=%d",
        [](CDevConfig& c, afk_device_s* d, void* rec, int ch, int w) {
            return c.GetDevConfig_StorageStateCfg(d, *static_cast<QX_STORAGE_STATION_CFG*>(rec), ch, w);
        },
        [](CDevConfig& c, afk_device_s* d, void* recs, int n, int w) {
            return c.GetDevConfig_AllStorageStateCfg(d, static_cast<QX_STORAGE_STATION_CFG*>(recs), n, w);
        },
    };
    return ReadPerChannel(config, device, channel, buffer, size, returned, readers, waitMs);
}

int devconfig::SetStorageCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer,
                                 uint32_t size, int waitMs)
{
    const int count = device->channelcount(device);
    if (channel < -1 || channel >= count) {
        CONFIG_LOG(kTraceParam, "error channel number. lChannel=%d, iChanNum=%d", channel, count);
        return code(NET_ILLEGAL_PARAM);
    }
    // Counted from the device's channels for -1, since the setter encodes one record for each of
    // them from `buffer`.
    const uint64_t need = channel == -1 ? static_cast<uint64_t>(std::max(count, 0)) * sizeof(QX_STORAGE_STATION_CFG)
                                        : sizeof(QX_STORAGE_STATION_CFG);
    if (size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    return config.SetDevConfig_StorageStateCfg(device, static_cast<const QX_STORAGE_STATION_CFG*>(buffer), channel,
                                               waitMs);
}
