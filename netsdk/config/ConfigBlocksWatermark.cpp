// The watermarks of command 20: block 29 is one text for every channel,
// items "channel::option::enable::key::mark" joined by "&&", between it and
// __QXDEV_WATERMAKE_CFG.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/include/qxnetsdk_config_fix.h"

using namespace devconfig;

namespace {

constexpr int kBlockWatermark = 29;
constexpr int kWatermarkReply = 65856;
constexpr int kSysInfoWatermark = 17;
constexpr int kWatermarkInfoSize = 4;
constexpr int kMaxWatermarkChannels = 16;
constexpr int kDeviceTypeFewerMarks = 28;
constexpr int kFewerMarks = 4;
constexpr uint32_t kErrWatermarkWrite = 0x80000045;
constexpr auto kWritePause = std::chrono::milliseconds(10);
constexpr const char* kItemSeparator = "&&";
constexpr const char* kWordSeparator = "::";

// Positions of the words in an item, counted from 0, so the order here must match the order in
// which itemOf joins them: channel, option, enable, key, mark.
enum Word : std::size_t { kChannelWord, kOptionWord, kEnableWord, kKeyWord, kMarkWord };

// Whether the device offers watermarks.
int offersWatermarks(CDevConfig& config, afk_device_s* device, int waitMs)
{
    char info[kWatermarkInfoSize] = {};
    int got = 0;
    // The answer counts only when the query succeeds, returns exactly 4 bytes and starts with 1; a
    // shorter answer means no support, even if its first byte is 1.
    if (config.QuerySystemInfo(device, kSysInfoWatermark, info, sizeof info, &got, waitMs) == 0 &&
        got == kWatermarkInfoSize && info[0] == 1)
        return 0;
    return code(NET_UNSUPPORTED);
}

// Zeroes the whole record before setting its size, so a channel the device does not list comes
// back as zeros with dwSize set instead of the caller's old content.
void startRecord(__QXDEV_WATERMAKE_CFG& cfg)
{
    cfg = {};
    cfg.dwSize = sizeof cfg;
}

// Fills a record from the words of one item. Only the buffer that belongs to the key is written,
// and an unknown key writes neither, so the other buffer keeps the zeros from startRecord.
void fromItem(const std::vector<std::string>& words, __QXDEV_WATERMAKE_CFG& cfg)
{
    cfg.nOption = std::atoi(WordAt(words, kOptionWord).c_str());
    cfg.nEnable = std::atoi(WordAt(words, kEnableWord).c_str());
    cfg.nKey = std::atoi(WordAt(words, kKeyWord).c_str());
    // An item without a mark marks nothing: the splitter's out-of-range word
    // would otherwise become the channel's mark.
    const std::string mark = WordAt(words, kMarkWord);
    if (cfg.nKey == QX_WATERMARK_DATA) {
        CopyWord(reinterpret_cast<char*>(cfg.byData), mark, sizeof cfg.byData - 1);
    } else if (cfg.nKey == QX_WATERMARK_TEXT && mark.size() < sizeof cfg.szString) {
        // Only a mark that leaves room for a terminator gets here; a longer one is dropped, not
        // cut, and szString stays empty though the key is set.
        CopyWord(cfg.szString, mark, sizeof cfg.szString - 1);
    }
}

// Reads block 29 and hands every item up to the first empty one to `take`
// (its channel number from 1 and its words).
template <typename Take>
int readItems(CDevConfig& config, afk_device_s* device, int waitMs, Take take)
{
    std::string text;
    const int r = ReadText(config, device, kBlockWatermark, 0, kWatermarkReply, text, waitMs);
    if (r < 0) return r;
    // No text at all is an error, whereas a text that merely lacks a channel is not: the read then
    // succeeds and that record stays as startRecord left it.
    if (text.empty()) return code(NET_RETURN_DATA_ERROR);
    for (const std::string& item : SplitWords(text, kItemSeparator)) {
        const std::vector<std::string> words = SplitWords(item, kWordSeparator);
        if (words.empty()) break;
        // A first word that is no number gives 0 here, which neither caller accepts because
        // channels in the text count from 1.
        take(std::atoi(WordAt(words, kChannelWord).c_str()), words);
    }
    return 0;
}

// One item of a write; false when the key is unknown or the mark cannot go
// into the text (unterminated data, a separator, CR or LF).
bool itemOf(const __QXDEV_WATERMAKE_CFG& cfg, int channel, std::string& item)
{
    std::string_view mark;
    if (cfg.nKey == QX_WATERMARK_TEXT) {
        mark = TextOf(cfg.szString);
        // A mark holding "::" would split into extra words when read back, and one holding "&&"
        // would end the item early, so such a mark is refused, not escaped.
        if (!SafeInText(cfg.szString, sizeof cfg.szString, {kWordSeparator, kItemSeparator})) return false;
    } else if (cfg.nKey == QX_WATERMARK_DATA) {
        const char* data = reinterpret_cast<const char*>(cfg.byData);
        // strnlen gives the full field size only when there is no zero byte in the field; the data
        // must end inside it.
        if (::strnlen(data, sizeof cfg.byData) == sizeof cfg.byData) return false;
        if (!SafeInText(data, sizeof cfg.byData, {kWordSeparator, kItemSeparator})) return false;
        mark = TextOf(data, sizeof cfg.byData);
    } else {
        return false;
    }
    // The text counts channels from 1: channel 2 with option 0 and enable 1 starts as "3::0::1::",
    // followed by the key and the mark.
    item = std::to_string(channel + 1) + kWordSeparator + std::to_string(cfg.nOption) + kWordSeparator +
           std::to_string(cfg.nEnable) + kWordSeparator + std::to_string(cfg.nKey) + kWordSeparator +
           std::string(mark);
    return true;
}

bool knownKey(int32_t key) { return key == QX_WATERMARK_TEXT || key == QX_WATERMARK_DATA; }

// The channels that carry a watermark: the device's channels less the four
// of one device type and its digital channels, at most 16.
int watermarkChannels(afk_device_s* device)
{
    // For example, device type 28 with 16 channels, 3 of them digital, gives 16 - 4 - 3 = 9. The
    // lower clamp turns a negative result into 0, and the upper one turns 32 plain channels into
    // 16. Without get_info the digital count stays 0.
    int count = device->channelcount(device);
    if (device->type(device) == kDeviceTypeFewerMarks) count -= kFewerMarks;
    int32_t digital = 0;
    if (device->get_info != nullptr) device->get_info(device, DeviceInfo::DigitalChannelCount, &digital);
    return std::clamp(count - digital, 0, kMaxWatermarkChannels);
}

}  // namespace

int CDevConfig::GetDevConfig_WaterMakeCfg(afk_device_s* device, __QXDEV_WATERMAKE_CFG* cfg, int channel, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr || channel < 0 || channel >= device->channelcount(device)) return code(NET_ILLEGAL_PARAM);
    const int offered = offersWatermarks(*this, device, waitMs);
    if (offered < 0) return offered;
    // The record is cleared after the support check but before the read, so a failed read leaves
    // the caller with an empty record.
    startRecord(*cfg);
    return readItems(*this, device, waitMs, [&](int number, const std::vector<std::string>& words) {
        // With two items for one channel, the later one overwrites option, enable and key.
        if (number == channel + 1) fromItem(words, *cfg);
    });
}

int CDevConfig::GetDevConfig_AllWaterMakeCfg(afk_device_s* device, __QXDEV_WATERMAKE_CFG* cfg, int count, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr || count < 0 || count > device->channelcount(device)) return code(NET_ILLEGAL_PARAM);
    const int offered = offersWatermarks(*this, device, waitMs);
    if (offered < 0) return offered;
    for (int i = 0; i < count; ++i) startRecord(cfg[i]);
    return readItems(*this, device, waitMs, [&](int number, const std::vector<std::string>& words) {
        // Items for channels beyond the caller's array, or with the number 0, are skipped; this
        // check keeps the index within cfg.
        if (number >= 1 && number <= count) fromItem(words, cfg[number - 1]);
    });
}

int CDevConfig::SetDevConfig_WaterMakeCfg(afk_device_s* device, const __QXDEV_WATERMAKE_CFG* cfg, int channel,
                                          int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr || channel < 0 || channel >= kMaxWatermarkChannels || channel >= device->channelcount(device))
        return code(NET_ILLEGAL_PARAM);
    if (!knownKey(cfg->nKey)) {
        CONFIG_LOG(kTraceParam, "invalid param. nKey=%d", cfg->nKey);
        return code(NET_ILLEGAL_PARAM);
    }
    std::string item;
    if (!itemOf(*cfg, channel, item)) {
        CONFIG_LOG(kTraceParam, "invalid param. watermark of channel %d", channel);
        return code(NET_ILLEGAL_PARAM);
    }
    return SetupConfig(device, kBlockWatermark, 0, item.data(), static_cast<int>(item.size()), waitMs);
}

int CDevConfig::SetDevConfig_AllWaterMakeCfg(afk_device_s* device, const __QXDEV_WATERMAKE_CFG* cfg, int count,
                                             int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr || count < 1 || count > kMaxWatermarkChannels || count > device->channelcount(device))
        return code(NET_ILLEGAL_PARAM);
    std::string text;
    // The whole text is built before anything is sent, so one bad record stops the write for all
    // channels. An unknown key returns plain -1, a bad mark NET_ILLEGAL_PARAM.
    for (int i = 0; i < count; ++i) {
        if (!knownKey(cfg[i].nKey)) return -1;
        std::string item;
        if (!itemOf(cfg[i], i, item)) {
            CONFIG_LOG(kTraceParam, "invalid param. watermark of channel %d", i);
            return code(NET_ILLEGAL_PARAM);
        }
        if (!text.empty()) text += kItemSeparator;
        text += item;
    }
    // Whatever error SetupConfig returns, the caller sees this one code.
    if (SetupConfig(device, kBlockWatermark, 0, text.data(), static_cast<int>(text.size()), waitMs) < 0)
        return code(kErrWatermarkWrite);
    std::this_thread::sleep_for(kWritePause);
    return 0;
}

int devconfig::GetWatermarkCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer,
                                   uint32_t size, uint32_t* returned, int waitMs)
{
    const PerChannelReaders readers{
        sizeof(__QXDEV_WATERMAKE_CFG), watermarkChannels(device),
        "Error config size. lChannel=%d, chanNum=%d, dwOutBufferSize=%d, expectedSize=%d",
        [](CDevConfig& c, afk_device_s* d, void* rec, int ch, int w) {
            return c.GetDevConfig_WaterMakeCfg(d, static_cast<__QXDEV_WATERMAKE_CFG*>(rec), ch, w);
        },
        [](CDevConfig& c, afk_device_s* d, void* recs, int n, int w) {
            return c.GetDevConfig_AllWaterMakeCfg(d, static_cast<__QXDEV_WATERMAKE_CFG*>(recs), n, w);
        },
    };
    return ReadPerChannel(config, device, channel, buffer, size, returned, readers, waitMs);
}

int devconfig::SetWatermarkCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer,
                                   uint32_t size, int waitMs)
{
    const int count = watermarkChannels(device);
    if (channel < -1 || channel >= count) {
        CONFIG_LOG(kTraceParam, "invalid channel. lChannel=%d, iChanNum=%d", channel, count);
        return code(NET_ILLEGAL_PARAM);
    }
    // Channel -1 means all channels and needs one record for each. With a count of 0 the need is 0
    // bytes, and the write is refused later, by the count < 1 test of
    // SetDevConfig_AllWaterMakeCfg.
    const uint64_t need = static_cast<uint64_t>(channel == -1 ? count : 1) * sizeof(__QXDEV_WATERMAKE_CFG);
    if (size < need) {
        CONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", static_cast<int>(size),
                   static_cast<int>(need));
        return code(NET_ILLEGAL_PARAM);
    }
    // A null buffer is not tested here; both setters refuse it.
    const auto* records = static_cast<const __QXDEV_WATERMAKE_CFG*>(buffer);
    if (channel == -1) return config.SetDevConfig_AllWaterMakeCfg(device, records, count, waitMs);
    return config.SetDevConfig_WaterMakeCfg(device, records, channel, waitMs);
}
