// The privacy covers of command 17: block 34, one per channel (read with
// the channel's number from 1, written with its number from 0): a 32-byte
// head (channel, cover count, carried bytes) and one 52-byte record per
// cover, between its bytes and __QXDEV_VIDEOCOVER_CFG.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <span>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_config_fix.h"

using namespace devconfig;

namespace {

constexpr int kBlockCover = 34;
// Byte 0 holds the channel, byte 1 the cover count and bytes 2 to 31 the carried bytes, so the
// first record starts at byte 32.
constexpr int kCoverHead = 32;
constexpr int kCoverRecord = 52;
constexpr int kMaxCovers = QX_MAX_VIDEO_COVER_NUM;
constexpr int kMaxCoverChannels = 16;
constexpr int kCoverReadBuffer = kCoverHead + kMaxCovers * kCoverRecord;  // 864
constexpr int kCoverWriteBuffer = static_cast<int>(sizeof(__QXDEV_VIDEOCOVER_CFG));
constexpr int kCountByte = 1;
constexpr int kCarriedBytes = 30;
constexpr int kNameSlot = 32;
// Sixteen slots of 32 bytes, which is why a channel index used with copyName must stay below
// kMaxCoverChannels.
constexpr int kNameBuffer = 512;
constexpr int kSysInfoCovers = 15;
constexpr int kCoverInfoSize = 64;
constexpr uint8_t kMember64 = 8;
constexpr auto kWritePause = std::chrono::milliseconds(10);

#define COVER(off, width, member, ...) FieldRow{off, width, offsetof(VIDEO_COVER_BLOCK, member), __VA_ARGS__}
// A side is nested in rcBlock, so its offset is the sum of two offsetof values. These rows also
// pass kMember64, which the plain COVER rows leave out.
#define COVER_RECT(off, side) \
    FieldRow{off, 4, offsetof(VIDEO_COVER_BLOCK, rcBlock) + offsetof(QX_RECT, side), Conv::UInt, kMember64}

// One table serves both directions, so reading and writing cannot disagree on the layout. Offsets
// count from the start of a record; no row names bytes 23 to 51 of the 52.
constexpr FieldRow kCoverRows[] = {
    COVER_RECT(0, left),
    COVER_RECT(4, top),
    COVER_RECT(8, right),
    COVER_RECT(12, bottom),
    COVER(16, 4, nColor, Conv::UInt),
    COVER(20, 1, bBlockType, Conv::UInt),
    COVER(21, 1, bEncodeBlend, Conv::UInt),
    COVER(22, 1, bPreviewBlend, Conv::UInt),
};

#undef COVER_RECT
#undef COVER

// Gives a view into the block, not a copy: writes through it change the block, and it is valid
// only while the vector keeps its storage. The block must already reach the end of record i. For i
// = 2 the view starts at 32 + 2 * 52 = 136 and ends before 188.
std::span<unsigned char> coverOf(std::vector<unsigned char>& block, int i)
{
    return std::span<unsigned char>(block).subspan(kCoverHead + static_cast<std::size_t>(i) * kCoverRecord,
                                                   kCoverRecord);
}

// The covers a reply of `got` bytes holds; -1 when its length is not a head
// and whole records (logged).
int recordsIn(int got, const char* message)
{
    // A bare head of 32 bytes passes and gives 0 covers; 136 bytes give (136 - 32) / 52 = 2; 140
    // bytes leave a remainder of 4 and give -1.
    if (got < kCoverHead || (got - kCoverHead) % kCoverRecord != 0) {
        CONFIG_LOG(kTraceLength, message, got, kCoverHead, kCoverRecord);
        return -1;
    }
    return (got - kCoverHead) / kCoverRecord;
}

// The covers the device supports: 16 unless it says otherwise.
uint8_t totalCovers(CDevConfig& config, afk_device_s* device, int waitMs)
{
    char info[kCoverReadBuffer] = {};
    int got = 0;
    // The answer counts only if the query succeeds, is exactly 64 bytes long and starts with 1;
    // the total is then its second byte. Any other outcome falls back to 16, so callers never see
    // a failure from here.
    if (config.QuerySystemInfo(device, kSysInfoCovers, info, sizeof info, &got, waitMs) == 0 &&
        got == kCoverInfoSize && info[0] == 1)
        return static_cast<uint8_t>(info[1]);
    return kMaxCovers;
}

// Has to run before the other fill steps, because it wipes the whole record. Fields that no later
// step reaches then hold their initial values instead of the caller's old data.
void startRecord(__QXDEV_VIDEOCOVER_CFG& cfg)
{
    cfg = {};
    cfg.dwSize = sizeof cfg;
}

void copyName(__QXDEV_VIDEOCOVER_CFG& cfg, const char* names, int channel)
{
    // Channel 3 takes bytes 96 to 127 of the name block.
    std::memcpy(cfg.szChannelName, names + channel * kNameSlot, kNameSlot);
}

// Expects a count already checked against the reply's length, since the records are decoded
// without another look at how many bytes arrived.
void coversFromBlock(std::vector<unsigned char>& block, int covers, __QXDEV_VIDEOCOVER_CFG& cfg)
{
    cfg.bCoverCount = static_cast<uint8_t>(covers);
    for (int i = 0; i < std::min(covers, kMaxCovers); ++i) DecodeFields(kCoverRows, coverOf(block, i), &cfg.stCoverBlock[i]);
}

}  // namespace

// Failures split in two. A bad handle, a bad channel or a failed name query returns an error; once
// the name is in place, trouble with the cover block returns 0 with the name kept and bCoverCount
// at 0.
int CDevConfig::GetDevConfig_ChnCoverCfg(afk_device_s* device, __QXDEV_VIDEOCOVER_CFG& cfg, int channel, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    const int count = device->channelcount(device);
    // The name block holds sixteen channels: a later channel's name was read
    // past its end.
    if (channel < 0 || channel >= count || channel >= kMaxCoverChannels) {
        CONFIG_LOG(kTraceParam, "error channel number. lChannel=%d, channel_count=%d", channel, count);
        return code(NET_ILLEGAL_PARAM);
    }
    startRecord(cfg);
    char names[kNameBuffer] = {};
    int n = 0;
    const int r = QueryChannelName(device, names, sizeof names, &n, waitMs);
    if (r < 0) return r;
    copyName(cfg, names, channel);
    std::vector<unsigned char> block;
    if (!AllocateBlock(block, kCoverReadBuffer)) return 0;
    cfg.bTotalBlocks = totalCovers(*this, device, waitMs);
    // Whatever could be read is kept; a cover block that cannot be read
    // leaves the covers empty.
    const int got = ReadBlock(*this, device, kBlockCover, channel + 1, block, kCoverReadBuffer, waitMs);
    if (got < 0) return 0;
    const int covers = recordsIn(got, "response data len error. retlen=%d, s1=%d, s2=%d");
    if (covers < 0) return 0;
    // The count is known twice, from the length and from the head; the covers are taken only if
    // both agree.
    if (block[kCountByte] != covers) {
        CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, nCoverCount=%d", got, block[kCountByte]);
        return 0;
    }
    std::memcpy(cfg.byReserved, block.data() + 2, kCarriedBytes);
    coversFromBlock(block, covers, cfg);
    return 0;
}

// Stricter than the single-channel read: the first channel whose block fails ends the call with an
// error. Records before it keep their covers, while it and the later ones have only name and
// total.
int CDevConfig::GetDevConfig_AllChnCoverCfg(afk_device_s* device, __QXDEV_VIDEOCOVER_CFG* cfg, int count, int waitMs)
{
    if (cfg == nullptr || count < 0 || count > kMaxCoverChannels) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    // All records are reset before the first query, so a failed name query still leaves the array
    // in a defined state.
    for (int i = 0; i < count; ++i) startRecord(cfg[i]);
    char names[kNameBuffer] = {};
    int n = 0;
    const int r = QueryChannelName(device, names, sizeof names, &n, waitMs);
    if (r < 0) return r;
    for (int i = 0; i < count; ++i) copyName(cfg[i], names, i);
    std::vector<unsigned char> block;
    if (!AllocateBlock(block, kCoverReadBuffer)) return code(NET_SYSTEM_ERROR);
    // The total is asked for once and shared, as it belongs to the device and not to a channel.
    const uint8_t total = totalCovers(*this, device, waitMs);
    for (int i = 0; i < count; ++i) cfg[i].bTotalBlocks = total;
    for (int i = 0; i < count; ++i) {
        const int got = ReadBlock(*this, device, kBlockCover, i + 1, block, kCoverReadBuffer, waitMs);
        if (got < 0) return got;
        const int covers = recordsIn(got, "response data len error. retlen=%d, s1=%d, s2=%d.");
        if (covers < 0) return code(NET_RETURN_DATA_ERROR);
        if (block[kCountByte] != covers) {
            CONFIG_LOG(kTraceLength, "response data len error. retlen=%d, nCoverCount=%d.", got, block[kCountByte]);
            return code(NET_RETURN_DATA_ERROR);
        }
        coversFromBlock(block, covers, cfg[i]);
    }
    return 0;
}

// Reads the channel's block, changes it and writes it back, so that bytes without a row in
// kCoverRows go back as the device sent them.
int CDevConfig::SetDevConfig_ChnCoverCfg(afk_device_s* device, const __QXDEV_VIDEOCOVER_CFG* cfg, int channel,
                                         int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr || channel < 0 || channel >= kMaxCoverChannels || channel >= device->channelcount(device))
        return code(NET_ILLEGAL_PARAM);
    // The record holds 16 covers; more would run past it and the block.
    if (cfg->bCoverCount > kMaxCovers) {
        CONFIG_LOG(kTraceParam, "invalid param. bCoverCount=%d", cfg->bCoverCount);
        return code(NET_ILLEGAL_PARAM);
    }
    // Held until the function returns, so the read, the edit, the write and the pause all happen
    // under one lock.
    DeviceLock lock = LockDevice(device);
    std::vector<unsigned char> block;
    if (!AllocateBlock(block, kCoverWriteBuffer)) return code(NET_SYSTEM_ERROR);
    const int got = ReadBlock(*this, device, kBlockCover, channel + 1, block, kCoverWriteBuffer, waitMs);
    if (got < 0) return got;
    if (recordsIn(got, "response data len error. retlen=%d, s1=%d, s2=%d") < 0) return code(NET_RETURN_DATA_ERROR);
    // The head carries the number from 1, although SetupConfig below is given the number from 0.
    block[0] = static_cast<unsigned char>(channel + 1);
    block[kCountByte] = cfg->bCoverCount;
    for (int i = 0; i < cfg->bCoverCount; ++i) EncodeFields(kCoverRows, &cfg->stCoverBlock[i], coverOf(block, i));
    // The length follows the new count, not the one read: 2 covers send 136 bytes, and none sends
    // just the head. Old records past the new count are therefore not sent.
    const int r = SetupConfig(device, kBlockCover, channel, reinterpret_cast<const char*>(block.data()),
                              kCoverHead + kCoverRecord * cfg->bCoverCount, waitMs);
    // The pause follows successful writes only, and spaces out the writes when SetCoverCommand
    // goes through several channels.
    if (r >= 0) std::this_thread::sleep_for(kWritePause);
    return r;
}

int devconfig::GetCoverCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                               uint32_t* returned, int waitMs)
{
    // The channel count is capped at 16, the most that GetDevConfig_AllChnCoverCfg accepts. The
    // two lambdas only cast the untyped records and forward to the matching reader.
    const PerChannelReaders readers{
        sizeof(__QXDEV_VIDEOCOVER_CFG), std::min(device->channelcount(device), kMaxCoverChannels),
        "Error config size. lChannel=%d, chanNum=%d, dwOutBufferSize=%d, expectedSize=%d",
        [](CDevConfig& c, afk_device_s* d, void* rec, int ch, int w) {
            return c.GetDevConfig_ChnCoverCfg(d, *static_cast<__QXDEV_VIDEOCOVER_CFG*>(rec), ch, w);
        },
        [](CDevConfig& c, afk_device_s* d, void* recs, int n, int w) {
            return c.GetDevConfig_AllChnCoverCfg(d, static_cast<__QXDEV_VIDEOCOVER_CFG*>(recs), n, w);
        },
    };
    return ReadPerChannel(config, device, channel, buffer, size, returned, readers, waitMs);
}

// Channel -1 writes every channel up to the cap of 16, from an array with one record per channel;
// any other valid channel writes the single record at the start of the buffer.
int devconfig::SetCoverCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer,
                               uint32_t size, int waitMs)
{
    if (channel < -1 || channel >= kMaxCoverChannels) {
        CONFIG_LOG(kTraceParam, "error channel. lChannel=%d, maxChannel=%d", channel, kMaxCoverChannels);
        return code(NET_ILLEGAL_PARAM);
    }
    const int count = std::clamp(device->channelcount(device), 0, kMaxCoverChannels);
    // The product is formed in 64 bits so it cannot wrap before the comparison. A device with 4
    // channels needs 4 records for channel -1 and one otherwise; a larger buffer is accepted.
    const uint64_t need = static_cast<uint64_t>(channel == -1 ? count : 1) * sizeof(__QXDEV_VIDEOCOVER_CFG);
    if (size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    const auto* records = static_cast<const __QXDEV_VIDEOCOVER_CFG*>(buffer);
    if (channel >= 0) return config.SetDevConfig_ChnCoverCfg(device, records, channel, waitMs);
    int r = -1;  // a device without channels
    // Stops at the first failure and returns its code; channels written before it keep their new
    // covers, as nothing is rolled back.
    for (int c = 0; c < count; ++c) {
        r = config.SetDevConfig_ChnCoverCfg(device, &records[c], c, waitMs);
        if (r < 0) break;
    }
    return r;
}
