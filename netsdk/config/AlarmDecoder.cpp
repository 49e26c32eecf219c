// The alarms with the 16-channel linkage: panorama switch and lost focus (a
// table of 16 channel records), the alarm channels of a decoder (one
// record of eight linkage records each) and a COM card's signal link. Writes
// read the device's records first and change only what the structures
// carry: a panorama or lost-focus table built from zero wiped the linkage
// words the structure cannot express (lost data).
#include <algorithm>
#include <cstring>
#include <vector>

#include "netsdk/config/AlarmLinkage.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_api.h"

namespace alarmcfg {
namespace {

using devconfig::code;

// Decides which schedule goes with the table: scheduleKind treats every other type as lost focus.
constexpr int kPanoramaType = 264;
constexpr int kEntries = 16;
constexpr int kEntryRecord = 252;
constexpr int kTableSize = kEntries * kEntryRecord;
// The reply's room: a schedule record's size per entry, so a longer reply
// is a wrong length, not a short buffer.
constexpr int kTableRoom = kEntries * static_cast<int>(sizeof(tagWORKSHEET));
// Byte 0 of an entry is the enable flag. Bytes 1 to 3 are neither read nor written here, so a
// write returns them as the device sent them.
constexpr int kEntryLinkAt = 4;
constexpr int kDecoderType = 252;
// The head and values fill the first 40 bytes, and eight slots of 256 bytes follow: 40 + 8 * 256 =
// 2088.
constexpr int kDecoderRecord = 2088;
constexpr int kDecoderValuesAt = 8;
constexpr int kDecoderValuesSize = 32;
constexpr int kDecoderLinksAt = 40;
constexpr int kDecoderLinkStride = 256;
// The linkage starts 8 bytes into its slot, so the first is at 48 and the second at 304.
constexpr int kDecoderLinkSkip = 8;
constexpr int kDecoderHandlers = 8;
constexpr LinkBounds kSixteen{16, 16, 0, false, true};

// Linkage words a decoder alarm does not carry: kept as the device has them.
struct KeptRange {
    // Counted from the start of the linkage record, not from its slot or the whole decoder record.
    int at;
    int size;
};
constexpr KeptRange kDecoderKept[] = {{200, 12}, {224, 4}, {232, 3}};

int readExact(CDevConfig& config, afk_device_s* device, int type, int param, std::vector<unsigned char>& record,
              int length, int waitMs, int room = 0)
{
    // With the default of 0 the buffer is exactly the expected length. A larger room lets a longer
    // reply arrive, while ReadExact still gets the expected length to compare with.
    room = std::max(room, length);
    record.assign(static_cast<std::size_t>(room), 0);
    return ReadExact(config, device, type, param, record.data(), length, room, waitMs);
}

int scheduleKind(int type) { return type == kPanoramaType ? WSHEET_PANORAMA_SWITCH : WSHEET_LOST_FOCUS; }

}  // namespace

// Fills cfg in two steps, switches and linkage first, then schedules from a second request. If
// that request fails, cfg already holds the new count, switches and linkage. Entries from
// cfg.count on are left as the caller had them.
int GetChannelSwitchAlarm(CDevConfig& config, afk_device_s* device, int type, __ALARM_PANORAMA_SWITCH_CFG& cfg,
                          int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    std::vector<unsigned char> table;
    if (const int r = readExact(config, device, type, 0, table, kTableSize, waitMs, kTableRoom); r < 0) return r;
    // A device without the callback counts as having no channels. A device with 32 channels gives
    // 16, the size of the table.
    const int channels = device->channelcount != nullptr ? device->channelcount(device) : 0;
    cfg.count = std::clamp(channels, 0, kEntries);
    for (int i = 0; i < cfg.count; ++i) {
        const unsigned char* r = table.data() + i * kEntryRecord;
        cfg.entries[i].enable = r[0];
        LinkFromDevice(r + kEntryLinkAt, cfg.entries[i].handler, kSixteen);
    }
    // Without channels there are no schedules to ask for, and the table read alone is a success.
    if (cfg.count == 0) return 0;
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(cfg.count));
    const int r = config.GetDevConfig_WorkSheet(device, scheduleKind(type), sheets.data(), waitMs, cfg.count, 0);
    if (r < 0) return r;
    for (int i = 0; i < cfg.count; ++i)
        std::memcpy(cfg.entries[i].schedule, sheets[static_cast<std::size_t>(i)].stSect,
                    sizeof cfg.entries[i].schedule);
    return 0;
}

int SetChannelSwitchAlarm(CDevConfig& config, afk_device_s* device, int type, const __ALARM_PANORAMA_SWITCH_CFG& cfg,
                          int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    // Taken before the read and held until return. Otherwise another writer using this lock could
    // change the table between the read and the write, and its change would be overwritten.
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    std::vector<unsigned char> table;
    if (const int r = readExact(config, device, type, 0, table, kTableSize, waitMs, kTableRoom); r < 0) return r;
    // Only the first cfg.count entries are changed. With a count of 2, entries 2 to 15 go back as
    // they were read.
    const int entries = std::clamp(cfg.count, 0, kEntries);
    for (int i = 0; i < entries; ++i) {
        unsigned char* r = table.data() + i * kEntryRecord;
        r[0] = cfg.entries[i].enable;
        LinkToDevice(cfg.entries[i].handler, r + kEntryLinkAt, kSixteen);
    }
    // The table goes out before the schedules. If the schedules then fail, the error is returned
    // but the table change stays on the device.
    if (const int r = config.SetupConfig(device, type, 0, reinterpret_cast<const char*>(table.data()), kTableSize);
        r < 0)
        return r;
    const int channels = device->channelcount != nullptr ? device->channelcount(device) : 0;
    // The number of schedules sent follows the device's channels, not cfg.count, so the caller has
    // to fill the schedule of each of those entries.
    const int schedules = std::clamp(channels, 0, kEntries);
    if (schedules == 0) return 0;
    std::vector<tagWORKSHEET> sheets(static_cast<std::size_t>(schedules));
    for (int i = 0; i < schedules; ++i) {
        sheets[static_cast<std::size_t>(i)].nIndex = static_cast<uint32_t>(i);
        std::memcpy(sheets[static_cast<std::size_t>(i)].stSect, cfg.entries[i].schedule,
                    sizeof cfg.entries[i].schedule);
    }
    const int r = config.SetDevConfig_WorkSheet(device, scheduleKind(type), sheets.data(), 0, schedules, 0);
    return r < 0 ? r : 0;
}

// Reads the decoder record and then the one schedule belonging to channel. A null device gives
// NET_INVALID_HANDLE here, where the matching write gives NET_ILLEGAL_PARAM.
int GetDevNewConfig_AlmDecCfg(CDevConfig& config, afk_device_s* device, int channel, QX_ALARMDEC_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    std::vector<unsigned char> record;
    if (const int r = readExact(config, device, kDecoderType, channel, record, kDecoderRecord, waitMs); r < 0)
        return r;
    std::memcpy(&cfg.head, record.data(), 4);
    cfg.headByte = record[4];
    // The device supplies 32 bytes. Room in the array beyond them keeps 0xFF instead of what the
    // caller had there.
    std::memset(cfg.alarmValues, 0xFF, sizeof cfg.alarmValues);
    std::memcpy(cfg.alarmValues, record.data() + kDecoderValuesAt, kDecoderValuesSize);
    cfg.alarmValueCount = kDecoderHandlers;
    cfg.handlerCount = kDecoderHandlers;
    for (int i = 0; i < kDecoderHandlers; ++i) {
        QX_MSG_HANDLE_16& h = cfg.handlers[i];
        LinkFromDevice(record.data() + kDecoderLinksAt + i * kDecoderLinkStride + kDecoderLinkSkip, h, kSixteen);
        // A decoder alarm carries none of the other switches.
        h.bMMSEnable = h.byLinkExtra = h.bMatrixEnable = h.bLogEnable = h.bySnapshotPeriod = 0;
        h.byMailAttachType = h.byMailMaxSize = h.byMailMaxTime = 0;
        h.dwMatrixExtra = 0;
    }
    tagWORKSHEET sheet{};
    const int r = config.GetDevConfig_WorkSheet(device, WSHEET_ALARM_DECODER, &sheet, waitMs, 1, channel);
    if (r < 0) return r;
    std::memcpy(cfg.schedule, sheet.stSect, sizeof cfg.schedule);
    return 0;
}

// Takes the lock, reads the record, changes it in place and writes it back, then sends the
// schedule. All eight linkage records are written, whatever cfg.handlerCount says.
int SetDevNewConfig_AlmDecCfg(CDevConfig& config, afk_device_s* device, int channel, const QX_ALARMDEC_CFG& cfg,
                              int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    std::vector<unsigned char> record;
    if (const int r = readExact(config, device, kDecoderType, channel, record, kDecoderRecord, waitMs); r < 0)
        return r;
    std::memcpy(record.data(), &cfg.head, 4);
    record[4] = cfg.headByte;
    std::memcpy(record.data() + kDecoderValuesAt, cfg.alarmValues, kDecoderValuesSize);
    for (int i = 0; i < kDecoderHandlers; ++i) {
        unsigned char* h = record.data() + kDecoderLinksAt + i * kDecoderLinkStride + kDecoderLinkSkip;
        unsigned char kept[kLinkageSize];
        // The linkage is saved before LinkToDevice writes over it, so the ranges in kDecoderKept
        // can be put back afterwards.
        std::memcpy(kept, h, sizeof kept);
        LinkToDevice(cfg.handlers[i], h, kSixteen);
        // Has to follow LinkToDevice to have the last word on this byte. It lies outside the kept
        // ranges (200 to 211, 224 to 227, 232 to 234), so the restore below does not undo it.
        h[216] = cfg.handlers[i].bMessageEnable;  // as the caller gave it
        for (const KeptRange& k : kDecoderKept) std::memcpy(h + k.at, kept + k.at, static_cast<std::size_t>(k.size));
    }
    if (const int r = config.SetupConfig(device, kDecoderType, channel, reinterpret_cast<const char*>(record.data()),
                                         kDecoderRecord);
        r < 0)
        return r;
    tagWORKSHEET sheet{};
    // The schedule is addressed by the decoder's channel, in the sheet as well as in the call.
    sheet.nIndex = static_cast<uint32_t>(channel);
    std::memcpy(sheet.stSect, cfg.schedule, sizeof sheet.stSect);
    const int r = config.SetDevConfig_WorkSheet(device, WSHEET_ALARM_DECODER, &sheet, 0, 1, channel);
    return r < 0 ? r : 0;
}

namespace {
// 96 head bytes come first, and the linkage starts right after them, with 272 bytes left in the
// block.
constexpr int kComCardBlock = 368;
constexpr int kComCardHead = 96;
constexpr int kSecondOutputsAt = 220;  // the linkage record's second alarm-output mask
}  // namespace

int GetDevNewConfig_ComCardCfg(CDevConfig& config, afk_device_s* device, int type, __COM_CARD_SIGNAL_LINK_CFG& cfg,
                               int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    std::vector<unsigned char> block;
    if (const int r = readExact(config, device, type, 0, block, kComCardBlock, waitMs); r < 0) return r;
    // Cleared only after the read has succeeded, so a failed read leaves the caller's structure as
    // it was.
    cfg = __COM_CARD_SIGNAL_LINK_CFG{};
    std::memcpy(cfg.byHead, block.data(), kComCardHead);
    // The bounds come from the device, with 16 passed in, unlike the fixed kSixteen of the tables
    // above. The write has to use the same bounds.
    LinkFromDevice(block.data() + kComCardHead, cfg, BoundsOf(device, kEntries));
    return 0;
}

int SetDevNewConfig_ComCardCfg(CDevConfig& config, afk_device_s* device, int type,
                               const __COM_CARD_SIGNAL_LINK_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_ILLEGAL_PARAM);
    CDevConfig::DeviceLock lock = config.LockDevice(device);
    // The device's block is changed, not built from zero: from zero, the
    // linkage words the record does not carry were written as zeros and the
    // device lost them.
    std::vector<unsigned char> block;
    if (const int r = readExact(config, device, type, 0, block, kComCardBlock, waitMs); r < 0) return r;
    std::memcpy(block.data(), cfg.byHead, kComCardHead);
    unsigned char* linkage = block.data() + kComCardHead;
    // The second alarm-output list is not sent: the device keeps its own.
    unsigned char secondOutputs[4];
    // Saved before LinkToDevice and put back after it, so whatever that call writes to these four
    // bytes, 316 to 319 of the block, is not sent.
    std::memcpy(secondOutputs, linkage + kSecondOutputsAt, sizeof secondOutputs);
    LinkToDevice(cfg, linkage, BoundsOf(device, kEntries));
    std::memcpy(linkage + kSecondOutputsAt, secondOutputs, sizeof secondOutputs);
    const int r = config.SetupConfig(device, type, 0, reinterpret_cast<const char*>(block.data()), kComCardBlock);
    return r < 0 ? r : 0;
}

}  // namespace alarmcfg
