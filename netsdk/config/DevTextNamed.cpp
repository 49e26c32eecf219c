// Configurations whose text requests name a parameter tree of the device:
// intelligent preset points and the ATM text overlay. Their write texts are
// bounded by what one request carries: a text that would not fit is refused
// whole, never cut.
#include <strings.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/TextConfigUtil.h"
#include "netsdk/include/qxnetsdk_api.h"

using namespace textconfig;

namespace {


constexpr std::size_t kValue = 64;
constexpr int kPointBuffer = 2048;
constexpr int kAtmBuffer = 1024;
constexpr int kAtmWriteBuffer = 4096;
// What a forwarded request holds besides the text: its transaction line.
constexpr std::size_t kTransactionLine = 32;
constexpr std::size_t kProtocolName = 32;  // longest protocol name of the general answer
// dwChannelMask holds one bit per channel in words of 32, so 256 channels take eight words; the
// bound must match that array.
constexpr int kChannels = 256;
constexpr const char* kPointName = "Talvo.Device.Oem.Pemba.Intelligent.General";
constexpr const char* kAtmGeneralName = "Talvo.Device.ATM.Overlap.General";
constexpr const char* kAtmConfigName = "Talvo.Device.ATM.Overlap.Config";
constexpr const char* kSplit = "&&";

// The position k is used in two ways: the general answer sets the bit 1 << k, while the overlay
// configuration stores k + 1. "Com422" is therefore 4 in the first and 3 in the second.
constexpr std::array<const char*, 3> kSources = {"Net", "Com", "Com422"};
constexpr std::array<const char*, 4> kLocations = {"LeftTop", "LeftBottom", "RightTop", "RightBottom"};


// Cuts at each "&&" and keeps empty parts. In "1&&Door&&3" the separators stand at 1 and 7, which
// gives "1", "Door" and "3". A text without a separator comes back as one part, so the result has
// at least one element.
std::vector<std::string> split(const std::string& value)
{
    std::vector<std::string> parts;
    std::size_t at = 0;
    while (true) {
        const std::size_t next = value.find(kSplit, at);
        parts.push_back(value.substr(at, next == std::string::npos ? std::string::npos : next - at));
        if (next == std::string::npos) return parts;
        at = next + std::strlen(kSplit);
    }
}

// Every value of a key (each shorter than `size`), in order.
std::vector<std::string> values(const std::string& text, const char* key, std::size_t size = kValue)
{
    std::vector<std::string> out;
    std::vector<char> value(size);
    std::size_t from = 0;
    // The position returned is the next starting point, so the loop depends on GetProtocolValue
    // moving past the key it matched and giving npos when there is no more.
    while ((from = CTextConfig::GetProtocolValue(text, key, from, value.data(), size)) != std::string::npos)
        out.emplace_back(value.data());
    return out;
}

// Compares without regard to case and gives -1 for an unknown name. The callers test for it before
// shifting or storing, except for the location, where adding 1 turns it into 0.
template <std::size_t N>
int nameIndex(const std::array<const char*, N>& names, const std::string& value)
{
    for (std::size_t k = 0; k < N; ++k)
        if (::strcasecmp(names[k], value.c_str()) == 0) return static_cast<int>(k);
    return -1;
}



// The comparison is strict, so beside the transaction line one more byte stays free: with a buffer
// of 2048, 2015 characters pass and 2016 do not.
bool fits(const std::string& text, int buffer) { return text.size() + kTransactionLine < static_cast<std::size_t>(buffer); }

}  // namespace

// --- preset points --------------------------------------------------------------------

int CTextConfig::GetDevNewConfig_Point(afk_device_s* device, _QXDEV_POINT_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    std::memset(&cfg, 0, sizeof cfg);
    const int channels = device->channelcount != nullptr ? device->channelcount(device) : 0;
    std::string request = head("GetParameterNames", kPointName).text();
    std::string reply;
    const int r = Query(device, TextRequest::IntelligentNamesQuery, request.data(), kPointBuffer, reply, waitMs);
    if (r < 0) return r;
    char value[kValue] = {};
    std::size_t at = GetProtocolValue(reply, "ChnPresetNum:", 0, value, sizeof value);
    if (at == std::string::npos) return kRefused;
    cfg.nPresetNum = std::atoi(value);
    // nPresetNum keeps the number the device gave, while only as many presets as the record holds
    // are read. Surplus ChnPresetInfo lines are passed over because the next channel search looks
    // for ChnIntellInfo.
    const int presets = std::clamp(cfg.nPresetNum, 0, static_cast<int32_t>(QX_POINT_PRESETS));
    for (int c = 0; c < channels; ++c) {
        // The position in at moves forward through the whole reply, which ties the preset lines to
        // the channel line before them. Starting again at 0 would find the first channel's lines
        // every time.
        if ((at = GetProtocolValue(reply, "ChnIntellInfo:", at, value, sizeof value)) == std::string::npos) return kRefused;
        const std::vector<std::string> parts = split(value);
        if (parts.size() < 3) return kRefused;
        // The line names its own channel, counted from 1, so "1&&Door&&3" fills stuChannel[0]
        // whatever the loop counter is. A part without digits gives -1 here and is caught by the
        // range test.
        const int index = std::atoi(parts[0].c_str()) - 1;
        // A channel the device does not have, or the record no room for, ends the read.
        if (index >= channels || index < 0 || index >= QX_POINT_CHANNELS) return r;
        if (parts[1].size() > sizeof cfg.stuChannel[0].szChnName - 1) return kRefused;
        QX_POINT_CHANNEL& channel = cfg.stuChannel[index];
        putText(channel.szChnName, parts[1]);
        channel.nChnParam = std::atoi(parts[2].c_str());
        for (int p = 0; p < presets; ++p) {
            if ((at = GetProtocolValue(reply, "ChnPresetInfo:", at, value, sizeof value)) == std::string::npos)
                return kRefused;
            const std::vector<std::string> preset = split(value);
            if (preset.size() < 2) return kRefused;
            channel.stuPoints[p].bEnable = std::atoi(preset[0].c_str()) > 0 ? 1 : 0;
            channel.stuPoints[p].bPoint = static_cast<uint8_t>(std::atoi(preset[1].c_str()));
        }
    }
    return r;
}

int CTextConfig::SetDevNewConfig_Point(afk_device_s* device, const _QXDEV_POINT_CFG* cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return kIllegal;
    const int channels = std::min(device->channelcount != nullptr ? device->channelcount(device) : 0,
                                  static_cast<int>(QX_POINT_CHANNELS));
    const int presets = std::clamp(cfg->nPresetNum, 0, static_cast<int32_t>(QX_POINT_PRESETS));
    TextLines lines = head("SetParameterNames", kPointName);
    for (int c = 0; c < channels; ++c) {
        const QX_POINT_CHANNEL& channel = cfg->stuChannel[c];
        const std::string name = fieldText(channel.szChnName);
        // The name sits between two separators.
        if (name.find(kSplit) != std::string::npos) return kIllegal;
        // Builds the form the getter splits: channel 0 named Door with parameter 3 becomes
        // "ChnIntellInfo:1&&Door&&3". The separator check above keeps the count of parts at three.
        lines.add("ChnIntellInfo:", std::to_string(c + 1) + kSplit + name + kSplit + std::to_string(channel.nChnParam));
        for (int p = 0; p < presets; ++p)
            lines.add("ChnPresetInfo:", std::to_string(channel.stuPoints[p].bEnable) + kSplit +
                                             std::to_string(channel.stuPoints[p].bPoint));
        // The request carries 2 KiB: a text beyond it is refused, not cut.
        if (!fits(lines.lines(), kPointBuffer)) return kIllegal;
    }
    std::string text = lines.text();
    // The loop measured lines(), which lacks the closing empty line of text(), so the final text
    // is measured again. ok() catches a name that add refused.
    if (!lines.ok() || !fits(text, kPointBuffer)) return kIllegal;
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::IntelligentNamesSet, text.data(), waitMs);
}

// --- ATM text overlay -----------------------------------------------------------------

int CTextConfig::GetDevNewConfig_AtmOverlayGeneral(afk_device_s* device, QXDEV_ATM_OVERLAY_GENERAL* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    std::memset(cfg, 0, sizeof *cfg);
    std::string request = head("GetParameterValues", kAtmGeneralName).text();
    std::string reply;
    const int r = Query(device, TextRequest::AtmOverlapGeneralQuery, request.data(), kAtmBuffer, reply, waitMs);
    if (r < 0) return r;
    // Each named source sets its bit: added up, a source named twice gave
    // the bit of another source (two "Net" lines read as serial).
    for (const std::string& source : values(reply, "DataSource:")) {
        const int k = nameIndex(kSources, source);
        // "Net" and "Com422" together give 1 | 4 = 5; an unknown name adds no bit.
        if (k >= 0) cfg->dwDataSource |= 1u << k;
    }
    int slot = 0;
    for (const std::string& protocol : values(reply, "Protocol:")) {
        // A name above 32 characters is skipped without using up a slot, so the stored names stay
        // contiguous; names beyond QX_ATM_PROTOCOLS are dropped.
        if (protocol.size() > kProtocolName) continue;
        if (slot >= QX_ATM_PROTOCOLS) break;
        putText(cfg->szProtocol[slot++], protocol);
    }
    return r;
}

int CTextConfig::GetDevNewConfig_AtmOverlayConfig(afk_device_s* device, QXDEV_ATM_OVERLAY_CONFIG_EX* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    std::string request = head("GetParameterValues", kAtmConfigName).text();
    std::string reply;
    const int r = Query(device, TextRequest::AtmOverlapQuery, request.data(), kAtmBuffer, reply, waitMs);
    if (r < 0) return r;
    // dwSize and dwCarried must keep the caller's values through the clearing, so they are saved
    // and put back. This happens after the query, so a failed one leaves the record untouched.
    const uint32_t size = cfg->dwSize;
    const uint32_t carried = cfg->dwCarried;
    std::memset(cfg, 0, sizeof *cfg);
    cfg->dwSize = size;
    cfg->dwCarried = carried;
    char value[kValue] = {};
    if (GetProtocolValue(reply, "DataSource:", 0, value, sizeof value) == std::string::npos) return kRefused;
    const int source = nameIndex(kSources, value);
    if (source < 0) return kRefused;
    cfg->dwDataSource = static_cast<uint32_t>(source + 1);
    if (GetProtocolValue(reply, "Protocol:", 0, value, sizeof value) == std::string::npos) return kRefused;
    putText(cfg->szProtocol, value);
    for (const std::string& channel : values(reply, "Channel:")) {
        const int n = std::atoi(channel.c_str());
        // Channel 37 sets bit 5 of word 1. The range test keeps the index inside the mask, since
        // the number comes from the device.
        if (n >= 0 && n < kChannels) cfg->dwChannelMask[n / 32] |= 1u << (n % 32);
    }
    for (const std::string& id : values(reply, "ChnOverlayIDs:")) {
        // At most QX_ATM_OVERLAY_IDS - 1 IDs are stored, and the rest are dropped without failing
        // the read.
        if (cfg->bOverlayIDNum >= QX_ATM_OVERLAY_IDS - 1) break;
        cfg->nOverlayIDs[cfg->bOverlayIDNum++] = std::atoi(id.c_str());
    }
    for (const std::string& mode : values(reply, "Mode:")) {
        if (::strcasecmp(mode.c_str(), "Preview") == 0) cfg->bMode |= 1;
        else if (::strcasecmp(mode.c_str(), "Encode") == 0) cfg->bMode |= 2;
    }
    if (GetProtocolValue(reply, "Location:", 0, value, sizeof value) == std::string::npos) return kRefused;
    const int location = nameIndex(kLocations, value);
    // An unknown name gives -1 and so a stored 0, which the read accepts but the setter refuses.
    cfg->bLocation = static_cast<uint8_t>(location + 1);
    if (GetProtocolValue(reply, "LatchTime:", 0, value, sizeof value) != std::string::npos)
        cfg->nLatchTime = std::atoi(value);
    return r;
}

int CTextConfig::SetDevNewConfig_AtmOverlayConfig(afk_device_s* device, const QXDEV_ATM_OVERLAY_CONFIG_EX* cfg,
                                                  int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    // This check and the next one guard the table lookups below, which subtract 1: a source or
    // location of 0 would index before the array.
    if (cfg->dwDataSource < QX_ATM_SOURCE_NET || cfg->dwDataSource > QX_ATM_SOURCE_COM422) return kIllegal;
    if (cfg->bLocation < 1 || cfg->bLocation > kLocations.size()) return kIllegal;
    TextLines lines = head("SetParameterValues", kAtmConfigName);
    lines.add("DataSource:", kSources[cfg->dwDataSource - 1]);
    lines.add("Protocol:", fieldText(cfg->szProtocol));
    // Each set bit becomes a line of its own, in rising order: bit 5 of word 1 is sent as
    // "Channel:37", the number the getter turns back into that bit.
    for (int n = 0; n < kChannels; ++n)
        if ((cfg->dwChannelMask[n / 32] & (1u << (n % 32))) != 0) lines.add("Channel:", n);
    for (int i = 0; i < cfg->bOverlayIDNum; ++i) lines.add("ChnOverlayIDs:", cfg->nOverlayIDs[i]);
    if ((cfg->bMode & 1) != 0) lines.add("Mode:", "Preview");
    if ((cfg->bMode & 2) != 0) lines.add("Mode:", "Encode");
    lines.add("Location:", kLocations[cfg->bLocation - 1]);
    lines.add("LatchTime:", cfg->nLatchTime);
    // This text ends without the closing empty line; 4 KiB at most.
    std::string text = lines.lines();
    // The text grows with the channels and IDs set, so it is measured once complete; up to 4063
    // characters pass.
    if (!lines.ok() || !fits(text, kAtmWriteBuffer)) return kIllegal;
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::AtmOverlapSet, text.data(), waitMs);
}
