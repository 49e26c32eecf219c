// The custom titles of command 35: block 44, one 920-byte record per channel
// holding eight 92-byte title items from byte 184, between its bytes and
// QX_DVR_VIDEOOSD_CFG.
#include <algorithm>
#include <cstddef>
#include <span>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_config_fix.h"

using namespace devconfig;

namespace {

// An item's 92 bytes are 28 bytes of fields followed by the 64-byte text, and the record is full
// with its eight items: 184 + 8 * 92 = 920. A change to one of these sizes has to keep both sums.
constexpr int kBlockOsd = 44;
constexpr int kOsdRecord = 920;
constexpr std::size_t kFirstItem = 184;
constexpr std::size_t kItemSize = 92;
constexpr uint16_t kTextField = 64;

// `off` counts from the start of an item, not of the record. The variable arguments carry the
// conversion and, where given, the size of the member in bytes.
#define OSD(off, width, member, ...) FieldRow{off, width, offsetof(VIDEO_OSD_ITEM, member), __VA_ARGS__}
#define OSD_RECT(off, side) \
    FieldRow{off, 4, offsetof(VIDEO_OSD_ITEM, rcRect) + offsetof(QX_RECT32, side), Conv::UInt, 4}

// One item's fields but its text.
constexpr FieldRow kItemRows[] = {
    OSD(0, 4, rgbaFrontground, Conv::UInt),
    OSD(4, 4, rgbaBackground, Conv::UInt),
    OSD_RECT(8, left),
    OSD_RECT(12, top),
    OSD_RECT(16, right),
    OSD_RECT(20, bottom),
    OSD(24, 1, bPreviewBlend, Conv::UInt),
    OSD(25, 1, bEncodeBlend, Conv::UInt),
};
// The text: read as at most 63 bytes, written into the 64-byte field
// terminated.
constexpr FieldRow kItemTextRead[] = {OSD(28, kTextField - 1, szText, Conv::Text)};
constexpr FieldRow kItemTextWrite[] = {OSD(28, kTextField, szText, Conv::Text)};

#undef OSD_RECT
#undef OSD

// Item 2, for example, starts at 184 + 2 * 92 = 368. `i` must stay below 8, as item 7 ends exactly
// at byte 920.
std::span<unsigned char> itemOf(std::span<unsigned char> record, int i)
{
    return record.subspan(kFirstItem + static_cast<std::size_t>(i) * kItemSize, kItemSize);
}

// Reads block 44 into `channels` records: the bytes read, or the negative
// code.
int readTitles(CDevConfig& config, afk_device_s* device, std::vector<unsigned char>& block, int channels, int waitMs)
{
    // A negative channel count asks for no bytes instead of a negative length; four channels ask
    // for 3680.
    const int length = std::max(channels, 0) * kOsdRecord;
    if (!AllocateBlock(block, length)) return code(NET_SYSTEM_ERROR);
    return ReadBlock(config, device, kBlockOsd, 0, block, length, waitMs);
}

// Whether a reply of `got` bytes is whole records holding `channel`.
bool holds(int got, int channel) { return got > 0 && got % kOsdRecord == 0 && channel < got / kOsdRecord; }

// The text has its own pass because its row is 63 bytes wide here and 64 in the writing direction;
// the other rows serve both.
void titlesFromRecord(std::span<unsigned char> record, QX_DVR_VIDEOOSD_CFG& cfg)
{
    for (int i = 0; i < QX_MAX_VIDEO_OSD_NUM; ++i) {
        DecodeFields(kItemRows, itemOf(record, i), &cfg.stOSD[i]);
        DecodeFields(kItemTextRead, itemOf(record, i), &cfg.stOSD[i]);
    }
}

// `record` must already hold the device's bytes: the 184 bytes before the items and bytes 26 and
// 27 of each item have no row and go back as they came.
void titlesIntoRecord(const QX_DVR_VIDEOOSD_CFG& cfg, std::span<unsigned char> record)
{
    for (int i = 0; i < QX_MAX_VIDEO_OSD_NUM; ++i) {
        EncodeFields(kItemRows, &cfg.stOSD[i], itemOf(record, i));
        EncodeFields(kItemTextWrite, &cfg.stOSD[i], itemOf(record, i));
    }
}

}  // namespace

// The block has no request for one channel, so the records of all channels are read and the wanted
// one is decoded.
int CDevConfig::GetDevConfig_VideoOSDCfg(afk_device_s* device, QX_DVR_VIDEOOSD_CFG& cfg, int channel, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int count = device->channelcount(device);
    if (channel < 0 || channel >= count) return code(NET_ILLEGAL_PARAM);
    // Cleared only once the arguments have passed: a refused call leaves `cfg` as it was, while a
    // failed read leaves it blank with its size set.
    cfg = {};
    cfg.dwSize = sizeof cfg;
    std::vector<unsigned char> block;
    const int got = readTitles(*this, device, block, count, waitMs);
    if (got < 0) return got;
    if (!holds(got, channel)) return code(NET_RETURN_DATA_ERROR);
    titlesFromRecord(ChannelRecord(block, got, channel, kOsdRecord), cfg);
    return 0;
}

// Fills `cfg[0]` to `cfg[count - 1]` from channel 0 upwards. A device that answers with fewer
// records still counts as success.
int CDevConfig::GetDevConfig_AllVideoOSDCfg(afk_device_s* device, QX_DVR_VIDEOOSD_CFG* cfg, int count, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr || count < 0 || count > device->channelcount(device)) return code(NET_ILLEGAL_PARAM);
    for (int i = 0; i < count; ++i) {
        cfg[i] = {};
        cfg[i].dwSize = sizeof cfg[i];
    }
    std::vector<unsigned char> block;
    const int got = readTitles(*this, device, block, count, waitMs);
    if (got < 0) return got;
    if (!holds(got, 0)) return code(NET_RETURN_DATA_ERROR);
    // With `count` 4 and a reply of 1840 bytes, two records are decoded; `cfg[2]` and `cfg[3]`
    // stay blank but for `dwSize`.
    const int n = std::min(count, got / kOsdRecord);
    for (int i = 0; i < n; ++i) titlesFromRecord(ChannelRecord(block, got, i, kOsdRecord), cfg[i]);
    return 0;
}

// Changes titles by reading the block, encoding over it and sending it back. With channel -1 `cfg`
// is an array with a record for each channel, otherwise it points to a single record.
int CDevConfig::SetDevConfig_VideoOSDCfg(afk_device_s* device, const QX_DVR_VIDEOOSD_CFG* cfg, int channel,
                                         int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    const int count = device->channelcount(device);
    if (cfg == nullptr || channel < -1 || channel >= count) return code(NET_ILLEGAL_PARAM);
    // Taken before the read and held until the return, so that the block sent back is based on
    // what was just read under the same lock.
    DeviceLock lock = LockDevice(device);
    std::vector<unsigned char> block;
    const int got = readTitles(*this, device, block, count, waitMs);
    if (got < 0) return got;
    const int first = std::max(channel, 0);
    if (!holds(got, first)) return code(NET_RETURN_DATA_ERROR);
    // All channels: those the device sent records for.
    const int last = channel == -1 ? std::min(count, got / kOsdRecord) : channel + 1;
    // `c - first` turns the channel into an index of `cfg`: channel 5 alone uses `cfg[0]`, while
    // for all channels the two numbers are equal.
    for (int c = first; c < last; ++c) titlesIntoRecord(cfg[c - first], ChannelRecord(block, got, c, kOsdRecord));
    // Sends `got` bytes, the length the device itself answered with, not the length asked for.
    return SetupConfig(device, kBlockOsd, 0, reinterpret_cast<const char*>(block.data()), got, waitMs);
}

int devconfig::GetOsdCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                             uint32_t* returned, int waitMs)
{
    // `device` must not be null, since its channel count is asked here, before a reader can check
    // it. ReadPerChannel picks one of the two readers by `channel`.
    const PerChannelReaders readers{
        sizeof(QX_DVR_VIDEOOSD_CFG), device->channelcount(device),
        "Error config size. lChannel=%d, ChannelNum=%d, dwOutBufferSize=%d, expectedSize=%d",
        [](CDevConfig& c, afk_device_s* d, void* rec, int ch, int w) {
            return c.GetDevConfig_VideoOSDCfg(d, *static_cast<QX_DVR_VIDEOOSD_CFG*>(rec), ch, w);
        },
        [](CDevConfig& c, afk_device_s* d, void* recs, int n, int w) {
            return c.GetDevConfig_AllVideoOSDCfg(d, static_cast<QX_DVR_VIDEOOSD_CFG*>(recs), n, w);
        },
    };
    return ReadPerChannel(config, device, channel, buffer, size, returned, readers, waitMs);
}

int devconfig::SetOsdCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                             int waitMs)
{
    const int count = device->channelcount(device);
    // The product is formed in 64 bits so that it cannot wrap before it is compared with `size`. A
    // negative channel count gives a need of 0.
    const uint64_t need = static_cast<uint64_t>(channel == -1 ? std::max(count, 0) : 1) * sizeof(QX_DVR_VIDEOOSD_CFG);
    if (channel < -1 || channel >= count || size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. lChannel=%d, ChannelNum=%d, dwInBufferSize=%d, expectedSize=%d",
                   channel, count, static_cast<int>(size), static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    return config.SetDevConfig_VideoOSDCfg(device, static_cast<const QX_DVR_VIDEOOSD_CFG*>(buffer), channel, waitMs);
}
