// The numbered commands whose device side is the text protocol: one row per
// command with the caller's structure, its channel rule and the reader and
// writer of CTextConfig behind it. The dispatcher checks the caller's
// buffer and channel, then hands the reader or writer an aligned copy of
// the caller's structure (alignment), so that no reader leaves a half-read
// record behind; what a writer settles in its copy goes back to the caller.
#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/NumberedTextDispatch.h"
#include "netsdk/config/TextConfigUtil.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_config_numbered.h"
#include "netsdk/config/ExConfigLog.h"
#include "netsdk/transport/platform/LogManager.h"


using textconfig::code;
using textconfig::kIllegal;
using textconfig::kRefused;

namespace numbered {

// Which channels a command takes besides the dispatcher's common rule.
enum class TextChannels : uint8_t {
    Any,          // every channel the common rule lets through
    NotAll,       // not -1 (the refusal shares the size message)
    NotNegative,  // 0 and above (the refusal shares the size message)
};

// What a command does besides the default rule.
enum class TextNote : uint8_t {
    None,
    CopyOnFailure,  // the read hands the record over even when the reader fails
    Versioned,      // the caller's record is versioned by its dwSize
};

struct TextCall {
    CTextConfig& text;
    const TextConfigTransport& transport;
    afk_device_s* device;
    int channel;
    int waitMs;
};

// A reader or writer on an aligned copy of the caller's structure.
using TextFn = int (*)(const TextCall& call, void* record);

struct TextRow {
    uint32_t command;
    uint32_t size;  // the caller's structure
    TextChannels channels;
    TextNote note;
    TextFn read;
    TextFn write;  // null: the command is read only
};

}  // namespace numbered

namespace {

using numbered::TextCall;
using numbered::TextRow;
using Channels = numbered::TextChannels;
using Note = numbered::TextNote;

constexpr uint32_t kTraceParam = 0x90000001;
constexpr uint32_t kTraceEmpty = 0x90000020;

// The record as the reader or writer takes it: by reference or by pointer.
template <typename T>
struct Record {
    void* p;
    operator T&() const { return *static_cast<T*>(p); }
    operator T*() const { return static_cast<T*>(p); }
};

template <typename T, auto Fn>
int plain(const TextCall& c, void* r)
{
    return (c.text.*Fn)(c.device, Record<T>{r}, c.waitMs);
}

template <typename T, auto Fn>
int withChannel(const TextCall& c, void* r)
{
    return (c.text.*Fn)(c.device, c.channel, Record<T>{r}, c.waitMs);
}

// --- the sniffer group (the channel selects the group) --------------------------------

int snifferRead(const TextCall& c, void* r)
{
    return c.text.GetDevNewConfig_Sniffer(c.device, static_cast<QX_ATM_SNIFFER_CFG_EX*>(r), c.channel, c.waitMs);
}
int snifferWrite(const TextCall& c, void* r)
{
    return c.text.SetDevNewConfig_Sniffer(c.device, static_cast<QX_ATM_SNIFFER_CFG_EX*>(r), c.channel, c.waitMs);
}

// --- the download rate: the write goes to the device layer as it is ------------------

int rateRead(const TextCall& c, void* r)
{
    return c.text.GetDevNewConfig_DownloadRate(c.device, *static_cast<int*>(r), c.waitMs);
}
int rateWrite(const TextCall& c, void* r)
{
    if (!c.transport.setup) return code(NET_UNSUPPORTED);
    return c.transport.setup(c.device, TextRequest::DownloadBitrateSet, r, c.waitMs);
}

// --- the ATM overlay: the full record, and the older short one -----------------------

constexpr uint32_t kLowByte = 0xFF;

int atmFullRead(const TextCall& c, void* r)
{
    auto* cfg = static_cast<QXDEV_ATM_OVERLAY_CONFIG_EX*>(r);
    cfg->dwSize = sizeof *cfg;
    return c.text.GetDevNewConfig_AtmOverlayConfig(c.device, cfg, c.waitMs);
}
int atmFullWrite(const TextCall& c, void* r)
{
    auto* cfg = static_cast<QXDEV_ATM_OVERLAY_CONFIG_EX*>(r);
    if (cfg->dwSize == 0) {
        EXCONFIG_LOG(kTraceParam, "Error config size. pInBuf->dwSize=0");
        return kIllegal;
    }
    return c.text.SetDevNewConfig_AtmOverlayConfig(c.device, cfg, c.waitMs);
}

int atmShortRead(const TextCall& c, void* r)
{
    auto full = std::make_unique<QXDEV_ATM_OVERLAY_CONFIG_EX>();
    full->dwSize = sizeof *full;
    const int result = c.text.GetDevNewConfig_AtmOverlayConfig(c.device, full.get(), c.waitMs);
    if (result < 0) return result;
    auto* cfg = static_cast<ATM_OVERLAY_SHORT_CFG*>(r);
    cfg->dwDataSource = full->dwDataSource;
    std::memcpy(cfg->szProtocol, full->szProtocol, sizeof cfg->szProtocol);
    cfg->byCarried = static_cast<uint8_t>(full->dwCarried & kLowByte);
    cfg->dwChannelMask = full->dwChannelMask[0];
    cfg->bMode = full->bMode;
    cfg->bLocation = full->bLocation;
    cfg->nLatchTime = full->nLatchTime;
    cfg->bOverlayIDNum = std::min<uint8_t>(full->bOverlayIDNum, QX_ATM_SHORT_OVERLAY_IDS);
    std::copy_n(full->nOverlayIDs, QX_ATM_SHORT_OVERLAY_IDS, cfg->nOverlayIDs);
    return result;
}
int atmShortWrite(const TextCall& c, void* r)
{
    const auto* cfg = static_cast<const ATM_OVERLAY_SHORT_CFG*>(r);
    auto full = std::make_unique<QXDEV_ATM_OVERLAY_CONFIG_EX>();
    full->dwSize = sizeof *full;
    full->dwDataSource = cfg->dwDataSource;
    std::memcpy(full->szProtocol, cfg->szProtocol, sizeof full->szProtocol);
    full->dwCarried = cfg->byCarried;
    full->dwChannelMask[0] = cfg->dwChannelMask;
    full->bMode = cfg->bMode;
    full->bLocation = cfg->bLocation;
    full->nLatchTime = cfg->nLatchTime;
    // The short record has room for 32 identifiers: a larger count would
    // send identifiers the caller never gave.
    full->bOverlayIDNum = std::min<uint8_t>(cfg->bOverlayIDNum, QX_ATM_SHORT_OVERLAY_IDS);
    std::copy_n(cfg->nOverlayIDs, QX_ATM_SHORT_OVERLAY_IDS, full->nOverlayIDs);
    return c.text.SetDevNewConfig_AtmOverlayConfig(c.device, full.get(), c.waitMs);
}

// --- the decoding policy of a display channel ------------------------------------------

constexpr const char* kPolicyName = "Talvo.Device.Decode.Policy";
constexpr int kPolicyReply = 512;
constexpr std::size_t kPolicyValue = 65;  // values of at most 64 characters

const CTextConfig::KeyRow kPolicyRows[] = {
    {"MinTime:", false, CTextConfig::Field::Number, offsetof(DECODE_POLICY_CFG, dwMinTime), 4, 0, 0, kPolicyValue},
    {"MaxTime:", false, CTextConfig::Field::Number, offsetof(DECODE_POLICY_CFG, dwMaxTime), 4, 0, 0, kPolicyValue},
    {"BufTime:", true, CTextConfig::Field::Number, offsetof(DECODE_POLICY_CFG, dwBufTime), 4, 0, 0, kPolicyValue},
};

// The display channel's selector: channels count from 1 on the device.
TextLines policyLines(const char* method, int channel)
{
    TextLines lines = textconfig::head(method, kPolicyName);
    lines.add("DisChn:", channel + 1);
    return lines;
}

int policyRead(const TextCall& c, void* r)
{
    if (!c.transport.query) return code(NET_UNSUPPORTED);
    std::string request = policyLines("GetParameterValues", c.channel).text();
    std::vector<char> reply(kPolicyReply, 0);
    int got = 0;
    const int result = c.transport.query(c.device, TextRequest::DecodePolicyQuery, request.data(), reply.data(),
                                         kPolicyReply, &got, c.waitMs);
    if (result < 0) return result;
    if (got <= 0) {
        EXCONFIG_LOG(kTraceEmpty, "empty response data.");
        return kRefused;
    }
    const std::string text(reply.data(), ::strnlen(reply.data(), reply.size()));
    const int keys = CTextConfig::ReadKeys(text, kPolicyRows, std::size(kPolicyRows), r);
    return keys < 0 ? keys : result;
}

int policyWrite(const TextCall& c, void* r)
{
    const auto* cfg = static_cast<const DECODE_POLICY_CFG*>(r);
    TextLines lines = policyLines("SetParameterValues", c.channel);
    lines.add("BufTime:", static_cast<long>(static_cast<int32_t>(cfg->dwBufTime)));
    if (!c.transport.setup) return code(NET_UNSUPPORTED);
    std::string text = lines.text();
    return c.transport.setup(c.device, TextRequest::DecodePolicySet, text.data(), c.waitMs);
}

// --- the decoder channel's RTSP sources, versioned by dwSize ----------------------------

// A member of a versioned record: copied only when both records reach its
// end, a text cut to its width minus one and terminated.
struct VersionedText {
    std::size_t offset;
    std::size_t width;
};
constexpr VersionedText kDecoderUrlTexts[] = {
    {offsetof(__QXDEV_DECODER_URL_CFG, szMainStreamUrl), sizeof(__QXDEV_DECODER_URL_CFG::szMainStreamUrl)},
    {offsetof(__QXDEV_DECODER_URL_CFG, szExtraStreamUrl), sizeof(__QXDEV_DECODER_URL_CFG::szExtraStreamUrl)},
};

uint32_t sizeField(const char* record) { return devconfig::getU32(reinterpret_cast<const unsigned char*>(record)); }
void putSizeField(char* record, uint32_t size) { devconfig::putU32(reinterpret_cast<unsigned char*>(record), size); }

void convertDecoderUrl(const char* from, char* to)
{
    const uint32_t fromSize = sizeField(from);
    const uint32_t toSize = sizeField(to);
    if (fromSize == 0 || toSize == 0) return;
    for (const VersionedText& m : kDecoderUrlTexts) {
        if (fromSize < m.offset + m.width || toSize < m.offset + m.width) continue;
        const std::size_t n = ::strnlen(from + m.offset, m.width - 1);
        std::memset(to + m.offset, 0, m.width);
        std::memcpy(to + m.offset, from + m.offset, n);
    }
}

using C = CTextConfig;

const TextRow kTextRows[] = {
    {37, sizeof(QXDEV_IPIFILTER_CFG), Channels::Any, Note::None, plain<QXDEV_IPIFILTER_CFG, &C::GetDevNewConfig_IPFilter>,
     plain<const QXDEV_IPIFILTER_CFG, &C::SetDevNewConfig_IPFilter>},
    {38, sizeof(QXDEV_TALK_ENCODE_CFG), Channels::Any, Note::None,
     plain<QXDEV_TALK_ENCODE_CFG, &C::GetDevNewConfig_TalkEncode>,
     plain<const QXDEV_TALK_ENCODE_CFG, &C::SetDevNewConfig_TalkEncode>},
    {39, sizeof(QXDEV_RECORD_PACKET_CFG), Channels::Any, Note::None,
     plain<QXDEV_RECORD_PACKET_CFG, &C::GetDevNewConfig_RecordPacketLen>,
     plain<const QXDEV_RECORD_PACKET_CFG, &C::SetDevNewConfig_RecordPacketLen>},
    {40, sizeof(QXDEV_MMS_CFG), Channels::Any, Note::None, plain<QXDEV_MMS_CFG, &C::GetDevNewConfig_MMS>,
     plain<const QXDEV_MMS_CFG, &C::SetDevNewConfig_MMS>},
    {41, sizeof(QXDEV_SMSACTIVATION_CFG), Channels::Any, Note::None,
     plain<QXDEV_SMSACTIVATION_CFG, &C::GetDevNewConfig_SMSACTIVE>,
     plain<const QXDEV_SMSACTIVATION_CFG, &C::SetDevNewConfig_SMSACTIVE>},
    {42, sizeof(QXDEV_DIALINACTIVATION_CFG), Channels::Any, Note::None,
     plain<QXDEV_DIALINACTIVATION_CFG, &C::GetDevNewConfig_DIALIN>,
     plain<const QXDEV_DIALINACTIVATION_CFG, &C::SetDevNewConfig_DIALIN>},
    {48, sizeof(QX_ATM_SNIFFER_CFG_EX), Channels::Any, Note::CopyOnFailure, snifferRead, snifferWrite},
    {49, sizeof(int32_t), Channels::Any, Note::CopyOnFailure, rateRead, rateWrite},
    {53, sizeof(__DEV_VIDEOOUT_INFO), Channels::Any, Note::None, plain<__DEV_VIDEOOUT_INFO, &C::GetDevNewConfig_VideoOut>,
     plain<const __DEV_VIDEOOUT_INFO, &C::SetDevNewConfig_VideoOut>},
    {54, sizeof(_QXDEV_POINT_CFG), Channels::Any, Note::None, plain<_QXDEV_POINT_CFG, &C::GetDevNewConfig_Point>,
     plain<const _QXDEV_POINT_CFG, &C::SetDevNewConfig_Point>},
    {56, sizeof(QXDEV_OSD_ENABLE_CFG), Channels::Any, Note::None,
     plain<QXDEV_OSD_ENABLE_CFG, &C::GetDevNewConfig_OSDEnable>,
     plain<const QXDEV_OSD_ENABLE_CFG, &C::SetDevNewConfig_OSDEnable>},
    {65, sizeof(__DEV_TVADJUST_CFG), Channels::NotAll, Note::None,
     withChannel<__DEV_TVADJUST_CFG, &C::GetDevNewConfig_TVAdjustCfg>,
     withChannel<const __DEV_TVADJUST_CFG, &C::SetDevNewConfig_TVAdjustCfg>},
    {66, sizeof(QXDEV_ABOUT_VEHICLE_CFG), Channels::Any, Note::None,
     plain<QXDEV_ABOUT_VEHICLE_CFG, &C::GetDevNewConfig_VehicleCfg>,
     plain<const QXDEV_ABOUT_VEHICLE_CFG, &C::SetDevNewConfig_VehicleCfg>},
    {67, sizeof(QXDEV_ATM_OVERLAY_GENERAL), Channels::Any, Note::None,
     plain<QXDEV_ATM_OVERLAY_GENERAL, &C::GetDevNewConfig_AtmOverlayGeneral>, nullptr},
    {68, sizeof(ATM_OVERLAY_SHORT_CFG), Channels::Any, Note::None, atmShortRead, atmShortWrite},
    {69, sizeof(__DEV_DECODER_TOUR_CFG), Channels::Any, Note::None,
     withChannel<__DEV_DECODER_TOUR_CFG, &C::GetDevNewConfig_DecoderTourConfig>,
     withChannel<__DEV_DECODER_TOUR_CFG, &C::SetDevNewConfig_DecoderTourConfig>},
    {70, sizeof(_QXDEV_SIP_CFG), Channels::NotNegative, Note::None, withChannel<_QXDEV_SIP_CFG, &C::GetDevNewConfig_SIPConfig>,
     withChannel<_QXDEV_SIP_CFG, &C::SetDevNewConfig_SIPConfig>},
    {71, sizeof(QXDEV_VEHICLE_WIFI_AP_CFG), Channels::Any, Note::None,
     plain<QXDEV_VEHICLE_WIFI_AP_CFG, &C::GetDevNewConfig_WifiApConfig>,
     plain<QXDEV_VEHICLE_WIFI_AP_CFG, &C::SetDevNewConfig_WifiApConfig>},
    {73, sizeof(DECODE_POLICY_CFG), Channels::NotNegative, Note::None, policyRead, policyWrite},
    {numbered::kCmdIpFilterEx, sizeof(QXDEV_IPIFILTER_CFG_EX), Channels::Any, Note::None,
     plain<QXDEV_IPIFILTER_CFG_EX, &C::GetDevNewConfig_IPFilter_EX>,
     plain<const QXDEV_IPIFILTER_CFG_EX, &C::SetDevNewConfig_IPFilter_EX>},
    {114, sizeof(QXDEV_ATM_OVERLAY_CONFIG_EX), Channels::Any, Note::None, atmFullRead, atmFullWrite},
    {120, sizeof(__QXDEV_DECODER_URL_CFG), Channels::Any, Note::Versioned,
     withChannel<__QXDEV_DECODER_URL_CFG, &C::GetDevNewConfig_RtspUrlCfg>,
     withChannel<const __QXDEV_DECODER_URL_CFG, &C::SetDevNewConfig_RtspUrlCfg>},
    {122, sizeof(QXDEV_VEHICLE_WIFI_AP_CFG_EX), Channels::Any, Note::None,
     plain<QXDEV_VEHICLE_WIFI_AP_CFG_EX, &C::GetDevNewConfig_WifiApConfig_EX>,
     plain<const QXDEV_VEHICLE_WIFI_AP_CFG_EX, &C::SetDevNewConfig_WifiApConfig_EX>},
};

bool channelOk(const TextRow& row, int channel)
{
    switch (row.channels) {
    case Channels::NotAll: return channel != -1;
    case Channels::NotNegative: return channel >= 0;
    default: return true;
    }
}

// An aligned, zeroed copy of one structure.
class Scratch {
public:
    explicit Scratch(uint32_t size) : m_words(size / sizeof(std::max_align_t) + 1) {}
    char* data() { return reinterpret_cast<char*>(m_words.data()); }

private:
    std::vector<std::max_align_t> m_words;
};

// The buffer-size message of a read or write; the commands with their own
// channel rule name the channel in it.
void logSize(const TextRow& row, bool read, uint32_t length, int channel)
{
    const int have = static_cast<int>(length);
    const int expected = static_cast<int>(row.size);
    if (row.channels != Channels::Any) {
        if (read)
            EXCONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d, lChannel=%d", have,
                             expected, channel);
        else
            EXCONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d, lChannel=%d", have,
                             expected, channel);
    } else if (read) {
        EXCONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=%d", have, expected);
    } else {
        EXCONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, expectedSize=%d", have, expected);
    }
}

// The checks of a versioned record's dwSize against the current layout and
// the buffer: its dwSize afterwards, or 0 when the record is refused.
uint32_t versionedSize(const TextRow& row, bool read, char* buffer, uint32_t length)
{
    uint32_t size = sizeField(buffer);
    if (size != 0 && size < row.size) {
        EXCONFIG_LOG(kTraceParam, "Error config size. dwSize=%d, nOrignalLength=%d", static_cast<int>(size),
                         static_cast<int>(row.size));
        return 0;
    }
    if (size > length) {
        if (read)
            EXCONFIG_LOG(kTraceParam, "Error config size. dwSize=%d, dwOutBufferSize=%d", static_cast<int>(size),
                             static_cast<int>(length));
        else
            EXCONFIG_LOG(kTraceParam, "Error config size. dwInBufferSize=%d, dwSize=%d", static_cast<int>(length),
                             static_cast<int>(size));
        return 0;
    }
    if (size == 0) {
        // A read takes exactly the current layout; a write the buffer as given.
        if (read && length != row.size) {
            EXCONFIG_LOG(kTraceParam, "Error config size. dwOutBufferSize=%d, expectedSize=[%d,%d]",
                             static_cast<int>(length), static_cast<int>(row.size), static_cast<int>(row.size));
            return 0;
        }
        size = length;
        putSizeField(buffer, size);
    }
    return size;
}

}  // namespace

namespace numbered {

const TextRow* TextRowOf(uint32_t command)
{
    for (const TextRow& r : kTextRows)
        if (r.command == command) return &r;
    return nullptr;
}

int ReadTextCommand(const TextRow& row, const TextConfigTransport& text, afk_device_s* device, int channel,
                    char* out, uint32_t length, uint32_t* returned, int waitMs)
{
    if (!channelOk(row, channel) || length < row.size) {
        logSize(row, true, length, channel);
        return kIllegal;
    }
    CTextConfig config(text);
    const TextCall call{config, text, device, channel, waitMs};
    Scratch scratch(row.size);
    if (row.note == Note::Versioned) {
        const uint32_t size = versionedSize(row, true, out, length);
        if (size == 0) return kIllegal;
        putSizeField(scratch.data(), row.size);
        const int r = row.read(call, scratch.data());
        if (r < 0) return r;
        convertDecoderUrl(scratch.data(), out);
        *returned = size;
        return r;
    }
    // The caller's own members (a capacity, an array) reach the reader; the
    // other structures were zeroed by the dispatcher.
    std::memcpy(scratch.data(), out, row.size);
    const int r = row.read(call, scratch.data());
    if (r < 0 && row.note != Note::CopyOnFailure) return r;
    std::memcpy(out, scratch.data(), row.size);
    *returned = row.size;
    return r;
}

int WriteTextCommand(const TextRow& row, const TextConfigTransport& text, afk_device_s* device, int channel,
                     char* in, uint32_t length, int waitMs)
{
    if (row.write == nullptr) {
        EXCONFIG_LOG(kTraceParam, "invalid config command: %d", static_cast<int>(row.command));
        return kIllegal;
    }
    if (!channelOk(row, channel) || length < row.size) {
        logSize(row, false, length, channel);
        return kIllegal;
    }
    CTextConfig config(text);
    const TextCall call{config, text, device, channel, waitMs};
    Scratch scratch(row.size);
    if (row.note == Note::Versioned) {
        if (versionedSize(row, false, in, length) == 0) return kIllegal;
        putSizeField(scratch.data(), row.size);
        convertDecoderUrl(in, scratch.data());
        return row.write(call, scratch.data());
    }
    // The writer works on the caller's record: what it settles there (a
    // count held to the array, texts terminated) is the caller's to see.
    std::memcpy(scratch.data(), in, row.size);
    const int r = row.write(call, scratch.data());
    std::memcpy(in, scratch.data(), row.size);
    return r;
}

}  // namespace numbered
