// Wireless and mobile links: the wireless network the device joins
// (command 21, block 131/0), the networks it sees (22, records of 44 bytes in
// block 135) and the mobile dial-up link (36, a "key:value" text of type 131),
// with the copy between the mobile record's layouts.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/transport/platform/SdkConfigText.h"

using namespace devconfig;

namespace {

constexpr int kBlockLink = 131;  // the wireless block (parameter 0) and the mobile text (1, 2)
constexpr int kBlockNetworks = 135;
constexpr int kWlanSize = 200;
constexpr int kNetworkRecord = 44;
constexpr int kNetworkBuffer = 1408;
constexpr int kMaxNetworks = 10;
constexpr int kSysInfoWireless = 18;
constexpr int kSysInfoWirelessSize = 4;
constexpr std::size_t kSsidMax = 35;
// The key area runs from byte 56 to 183: 56 + 128 = 184, where the row for dwValue1 starts. The
// name lies in front of the row for nValues, from byte 4 to at most 38.
constexpr int kWlanKeyArea = 56;
constexpr std::size_t kKeyAreaSize = 128;
constexpr int kWholeKeyFormats[] = {4, 5};
constexpr std::size_t kKeys = 4;

constexpr int kMobileBuffer = 4096;
constexpr int kMobileBasic = 1;
constexpr int kMobileExtended = 2;
constexpr int kMobileValueArea = 256;
constexpr uint32_t kMultiLinkBit = 8;  // "NWDEV_3G_Multi" of the network-kind ability
constexpr int kAbilityNetworkKinds = 21;
constexpr std::size_t kMobileTextMax = 127;
constexpr std::size_t kMobileNameMax = 128;  // the account and access point names a write takes
constexpr std::size_t kMobileAddressMax = 15;
constexpr int kDays = 7;
constexpr int kSections = 6;

#define WLAN(member) static_cast<uint32_t>(offsetof(QXDEV_WLAN_INFO, member))

// The block's layout is the record's, but for the name and the key area.
constexpr FieldRow kWlanRows[] = {
    {0, 4, WLAN(dwValue0), Conv::UInt},
    {40, 16, WLAN(nValues), Conv::Bytes},
    {184, 4, WLAN(dwValue1), Conv::UInt},
    {188, 1, WLAN(byValue2), Conv::UInt},
};

// Decides how the key area is laid out for both reading and writing: with 4 or 5 in nValues[1] it
// is one run of 128 raw bytes, otherwise up to four texts joined by "&&".
bool wholeKey(const QXDEV_WLAN_INFO& w)
{
    return std::find(std::begin(kWholeKeyFormats), std::end(kWholeKeyFormats), w.nValues[1]) != std::end(kWholeKeyFormats);
}

// The device must have a wireless card.
bool hasWireless(CDevConfig& config, afk_device_s* device, int waitMs)
{
    unsigned char info[kSysInfoWirelessSize] = {};
    int got = 0;
    return config.QuerySystemInfo(device, kSysInfoWireless, reinterpret_cast<char*>(info), sizeof info, &got,
                                  waitMs) == 0 &&
           got == kSysInfoWirelessSize && info[0] == 1;
}

// The network-kind ability mask; false when the device has none.
bool networkKinds(CDevConfig& config, afk_device_s* device, uint32_t& mask, int waitMs)
{
    QXDEV_ABILITY_MASKS masks{};
    if (!ReadAbilityMasks(config, device, masks, waitMs)) return false;
    mask = masks.dwAbilityMask[kAbilityNetworkKinds];
    // A mask of 0 counts the same as no answer, so both mobile calls report NET_UNSUPPORTED for a
    // device that offers no kind of network.
    return mask != 0;
}

// The value of the line "key:value" of a mobile text, when the line exists
// and its value fits the work area.
bool lineValue(std::string_view text, std::string_view key, std::string& value)
{
    // Goes line by line, so a key matches only at the start of a line: "iEnable" is not found
    // inside "iPPPEnable:1". In "iEnable:1\r\niSimStat:0" the first line ends at 9 and the next
    // search starts at 11. The first matching line decides.
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = text.find("\r\n", at);
        const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // The colon must follow the key directly, so a key that is only the beginning of a longer
        // one does not match. Later colons stay in the value: "szAPN:a:b" gives "a:b".
        if (line.size() > key.size() && line.substr(0, key.size()) == key && line[key.size()] == ':') {
            const std::string_view v = line.substr(key.size() + 1);
            if (v.size() >= static_cast<std::size_t>(kMobileValueArea)) return false;
            value.assign(v);
            return true;
        }
        if (end == std::string_view::npos) break;
        at = end + 2;
    }
    return false;
}

// Every value of lines beginning with `key`, in order.
std::vector<std::string> lineValues(std::string_view text, std::string_view key, std::size_t max)
{
    std::vector<std::string> values;
    for (std::size_t at = 0; at < text.size() && values.size() < max;) {
        const std::size_t end = text.find("\r\n", at);
        const std::string_view line = text.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        // Here the key carries its own colon, as in "TimeSection:", since nothing after it is
        // checked. A line with nothing behind the key still adds an empty value, so the positions
        // in the result match the order of the lines.
        if (line.substr(0, key.size()) == key) values.emplace_back(line.substr(key.size()));
        if (end == std::string_view::npos) break;
        at = end + 2;
    }
    return values;
}

// Copies a text value only when it has 1 to max characters; otherwise the field keeps what it had,
// which is zero after the clearing in GetDevConfig_GPRSCDMACfg. The callers choose max to suit the
// field.
template <std::size_t N>
void mobileText(std::string_view text, const char* key, char (&out)[N], std::size_t max)
{
    std::string v;
    if (lineValue(text, key, v) && !v.empty() && v.size() <= max) CopyWord(out, v, max);
}

// False only when lineValue finds no usable line, and out then stays untouched. A value that is no
// number still returns true and gives 0.
bool mobileNumber(std::string_view text, const char* key, int32_t& out)
{
    std::string v;
    if (!lineValue(text, key, v)) return false;
    out = std::atoi(v.c_str());
    return true;
}

// Narrows the number to the member's type; with flag set, any value but 0 becomes 1, so 5 is
// stored as 1. An empty value stores 0 here, whereas mobileState leaves the member alone.
template <typename T>
void mobileSmall(std::string_view text, const char* key, T& out, bool flag = false)
{
    int32_t v = 0;
    if (mobileNumber(text, key, v)) out = static_cast<T>(flag ? v != 0 : v);
}

// The PPP and module values: taken only from a value of 1 to 127 characters.
template <typename T>
void mobileState(std::string_view text, const char* key, T& out, bool flag = false)
{
    std::string v;
    if (lineValue(text, key, v) && !v.empty() && v.size() <= kMobileTextMax)
        out = static_cast<T>(flag ? std::atoi(v.c_str()) != 0 : std::atoi(v.c_str()));
}

// The mobile record's members in order, for the copy between layouts.
enum class Kind : uint8_t { Plain, Text };
struct Member {
    uint32_t offset;
    uint32_t size;
    Kind kind;
};
#define MOBILE(member, kind)                                                            \
    Member                                                                              \
    {                                                                                   \
        static_cast<uint32_t>(offsetof(QXDEV_CDMAGPRS_CFG, member)),                    \
            static_cast<uint32_t>(sizeof(QXDEV_CDMAGPRS_CFG::member)), Kind::kind       \
    }
// Must stay in ascending offset order, because InterfaceParamConvert stops at the first member the
// source is too short for. A member left out of this table is never copied; dwSize is left out, so
// each record keeps its own.
const Member kMobileMembers[] = {
    MOBILE(iEnable, Plain),      MOBILE(TypeMask, Plain),      MOBILE(iNetType, Plain),
    MOBILE(szAPN, Text),         MOBILE(szDialNum, Text),      MOBILE(szUserName, Text),
    MOBILE(szPWD, Text),         MOBILE(iAccessStat, Plain),   MOBILE(szDevIP, Text),
    MOBILE(szSubNetMask, Text),  MOBILE(szGateWay, Text),      MOBILE(iKeepLive, Plain),
    MOBILE(stTimeSection, Plain), MOBILE(byActivate, Plain),   MOBILE(iSimStat, Plain),
    MOBILE(szIdentify, Text),    MOBILE(iPPPEnable, Plain),    MOBILE(iPPPState, Plain),
    MOBILE(iModuleState, Plain), MOBILE(szPhyCardNo, Text),    MOBILE(byReserved1, Plain),
    MOBILE(szPinShow, Plain),    MOBILE(szPinEn, Plain),       MOBILE(szPinCount, Plain),
    MOBILE(szPinNO, Text),
};

}  // namespace

namespace devconfig {

// Copies between two records of the same layout that may have different lengths, each as long as
// its dwSize says; toLimit caps the target further when its buffer is smaller than that. With a
// dwSize of 0 on either side nothing is copied.
void InterfaceParamConvert(const QXDEV_CDMAGPRS_CFG* from, QXDEV_CDMAGPRS_CFG* to, uint32_t toLimit)
{
    if (from == nullptr || to == nullptr || from->dwSize == 0 || to->dwSize == 0) return;
    const uint32_t toSize = std::min(to->dwSize, toLimit);
    const auto* src = reinterpret_cast<const unsigned char*>(from);
    auto* dst = reinterpret_cast<unsigned char*>(to);
    for (const Member& m : kMobileMembers) {
        if (m.offset + m.size > from->dwSize) break;
        if (m.offset + m.size > toSize) continue;
        if (m.kind == Kind::Plain) {
            std::memcpy(dst + m.offset, src + m.offset, m.size);
        } else {
            CopyWord(reinterpret_cast<char*>(dst + m.offset), TextOf(reinterpret_cast<const char*>(src + m.offset), m.size - 1),
                     m.size - 1);
        }
    }
}

}  // namespace devconfig

// --- wireless network (21) ----------------------------------------------------------------------

int CDevConfig::GetDevConfig_WLANCfg(afk_device_s* device, QXDEV_WLAN_INFO& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    cfg = {};
    if (!hasWireless(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    std::vector<unsigned char> block(kWlanSize, 0);
    const int got = ReadBlock(*this, device, kBlockLink, 0, block, kWlanSize, waitMs);
    if (got < 0) return got;
    if (got != kWlanSize) return LengthError(got, kWlanSize);
    DecodeFields(kWlanRows, block, &cfg);
    // A name may use all 35 bytes with no zero after it, so the limit ends the reading; one more
    // byte lies between it and nValues at 40.
    CopyWord(cfg.szSSID, TextOf(reinterpret_cast<const char*>(block.data()) + 4, kSsidMax), kSsidMax);
    const char* keys = reinterpret_cast<const char*>(block.data()) + kWlanKeyArea;
    // wholeKey looks at nValues, so DecodeFields has to come first.
    if (wholeKey(cfg)) {
        std::memcpy(cfg.szKeys, keys, kKeyAreaSize);
        return 0;
    }
    const auto words = SplitText(TextOf(keys, kKeyAreaSize), "&&");
    // Words past the fourth are ignored, and keys without a word stay empty because cfg was
    // cleared above.
    for (std::size_t i = 0; i < words.size() && i < kKeys; ++i) CopyWord(cfg.szKeys[i], words[i], sizeof cfg.szKeys[i] - 1);
    return 0;
}

int CDevConfig::SetDevConfig_WLANCfg(afk_device_s* device, const QXDEV_WLAN_INFO* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (!hasWireless(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    const std::string_view ssid = TextOf(cfg->szSSID);
    if (ssid.size() > kSsidMax) return code(NET_ILLEGAL_PARAM);
    // The device takes this block whole.
    std::vector<unsigned char> block(kWlanSize, 0);
    EncodeFields(kWlanRows, cfg, block);
    std::memcpy(block.data() + 4, ssid.data(), ssid.size());
    if (wholeKey(*cfg)) {
        // Raw keys are copied as they are: they are not text, so neither the separator check nor
        // the length check applies.
        std::memcpy(block.data() + kWlanKeyArea, cfg->szKeys, kKeyAreaSize);
    } else {
        std::string keys;
        for (std::size_t i = 0; i < kKeys; ++i) {
            const std::string_view k = TextOf(cfg->szKeys[i]);
            // A "&&" inside a key would shift the keys after it when the area is split again.
            if (!SafeInText(k.data(), k.size(), {"&&"})) return code(NET_ILLEGAL_PARAM);
            // All four keys are joined even when empty, which keeps each at its position: a lone
            // third key k gives "&&&&k&&". The three separators take 6 of the 128 bytes, so the
            // keys may have 122 characters together.
            keys.append(i == 0 ? "" : "&&").append(k);
        }
        // Four long keys do not fit the key area.
        if (keys.size() > kKeyAreaSize) return code(NET_ILLEGAL_PARAM);
        std::memcpy(block.data() + kWlanKeyArea, keys.data(), keys.size());
    }
    return SetupConfig(device, kBlockLink, 0, reinterpret_cast<const char*>(block.data()), kWlanSize, waitMs);
}

// --- wireless networks seen (22) ----------------------------------------------------------------

int CDevConfig::GetDevConfig_WLANDevCfg(afk_device_s* device, QXDEV_WLAN_DEVICE_LIST* list, int waitMs)
{
    if (device == nullptr || list == nullptr) return code(NET_INVALID_HANDLE);
    if (!hasWireless(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    list->dwSize = sizeof *list;
    std::vector<unsigned char> block(kNetworkBuffer, 0);
    const int got = ReadBlock(*this, device, kBlockNetworks, 0, block, kNetworkBuffer, waitMs);
    if (got < 0) return got;
    // The answer must be a whole number of records: 100 bytes would leave 12 over and are refused.
    // An answer of 0 bytes is refused too, so an empty list is reported as a length error.
    if (got == 0 || got % kNetworkRecord != 0) return LengthError(got, kNetworkRecord);
    // An answer of 528 bytes holds 12 records, of which 10 are kept. List entries past byDeviceNum
    // are not written and keep the caller's content.
    list->byDeviceNum = static_cast<uint8_t>(std::min(got / kNetworkRecord, kMaxNetworks));
    for (int i = 0; i < list->byDeviceNum; ++i) {
        const auto record = ChannelRecord(block, got, i, kNetworkRecord);
        QXDEV_WLAN_DEVICE& d = list->stDevices[i];
        CopyWord(d.szSSID, TextOf(reinterpret_cast<const char*>(record.data()), kSsidMax), kSsidMax);
        d.dwValue1 = getU32(record.data() + 36);
        d.dwValue2 = getU32(record.data() + 40);
    }
    return 0;
}

int CDevConfig::SetDevConfig_WLANDevCfg(afk_device_s* device, const QXDEV_WLAN_DEVICE* network, int waitMs)
{
    if (network == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (!hasWireless(*this, device, waitMs)) return code(NET_UNSUPPORTED);
    const std::string_view ssid = TextOf(network->szSSID);
    if (ssid.size() > kSsidMax) return code(NET_ILLEGAL_PARAM);
    unsigned char record[kNetworkRecord] = {};
    std::memcpy(record, ssid.data(), ssid.size());
    putU32(record + 36, network->dwValue1);
    putU32(record + 40, network->dwValue2);
    return SetupConfig(device, kBlockNetworks, 0, reinterpret_cast<const char*>(record), kNetworkRecord, waitMs);
}

// --- mobile link (36) -----------------------------------------------------------------------------

int CDevConfig::GetDevConfig_GPRSCDMACfg(afk_device_s* device, QXDEV_CDMAGPRS_CFG* cfg, int channel, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    uint32_t kinds = 0;
    if (!networkKinds(*this, device, kinds, waitMs)) return code(NET_UNSUPPORTED);
    *cfg = {};
    cfg->dwSize = sizeof *cfg;
    const bool multi = (kinds & kMultiLinkBit) != 0;
    std::string reply;
    // A device with several links is asked by channel, packed above the low 16 bits: channel 1
    // gives 65536 + 2 = 65538. Otherwise the parameter is 1 and the channel plays no part.
    const int r = ReadText(*this, device, kBlockLink, multi ? (channel << 16) + kMobileExtended : kMobileBasic,
                           kMobileBuffer, reply, waitMs);
    if (r < 0) return r;
    const std::string_view text = reply;
    int32_t v = 0;
    // iEnable is the one line that must be there; without it the reply is taken as unusable. The
    // lines below are optional, and a missing one leaves its member at zero.
    if (!mobileNumber(text, "iEnable", v)) return code(NET_RETURN_DATA_ERROR);
    cfg->iEnable = v != 0 ? 1 : 0;
    mobileSmall(text, "iSimStat", cfg->iSimStat);
    mobileNumber(text, "TypeMask", cfg->TypeMask);
    mobileNumber(text, "iNetType", cfg->iNetType);
    mobileNumber(text, "iKeepLive", cfg->iKeepLive);
    mobileSmall(text, "iAccessStat", cfg->iAccessStat, true);
    mobileText(text, "szAPN", cfg->szAPN, kMobileTextMax);
    mobileText(text, "szDialNum", cfg->szDialNum, kMobileTextMax);
    mobileText(text, "szUserName", cfg->szUserName, kMobileTextMax);
    mobileText(text, "szPWD", cfg->szPWD, kMobileTextMax);
    mobileText(text, "szIdentify", cfg->szIdentify, kMobileTextMax);
    mobileText(text, "szDevIP", cfg->szDevIP, kMobileAddressMax);
    mobileText(text, "szSubNetMask", cfg->szSubNetMask, kMobileAddressMax);
    mobileText(text, "szGateWay", cfg->szGateWay, kMobileAddressMax);
    mobileState(text, "iPPPEnable", cfg->iPPPEnable, true);
    mobileState(text, "iModuleState", cfg->iModuleState);
    mobileState(text, "iPPPState", cfg->iPPPState);
    // The card number takes at most its 32 bytes, the PIN its 16 when it
    // fits (either fills its field without a terminator at full length).
    std::string card;
    if (lineValue(text, "szPhyCardNo", card))
        std::memcpy(cfg->szPhyCardNo, card.data(), std::min(card.size(), sizeof cfg->szPhyCardNo));
    mobileSmall(text, "szPinShow", cfg->szPinShow);
    mobileSmall(text, "szPinEn", cfg->szPinEn);
    mobileSmall(text, "szPinCount", cfg->szPinCount);
    std::string pin;
    if (lineValue(text, "szPinNO", pin) && pin.size() <= sizeof cfg->szPinNO)
        std::memcpy(cfg->szPinNO, pin.data(), pin.size());
    // The lines carry no day or number of their own; their order alone places them.
    const auto sections = lineValues(text, "TimeSection:", static_cast<std::size_t>(kDays * kSections));
    for (std::size_t i = 0; i < sections.size(); ++i) {
        const auto w = SplitWords(sections[i], " ");
        // An error here leaves cfg partly filled; ReadMobileCommand reads into a local record, so
        // its caller's buffer stays as it was.
        if (w.empty()) return code(NET_RETURN_DATA_ERROR);
        // A line with only the enable word is skipped, but it still uses up its place.
        if (w.size() < 2) continue;
        // Six sections make a day: the 13th line, i = 12, goes to day 2, section 0.
        QX_3G_TIMESECT& s = cfg->stTimeSection[i / kSections][i % kSections];
        s.byEnable = static_cast<uint8_t>(std::atoi(w[0].c_str()));
        Convert3GDateType(w[1].c_str(), static_cast<int>(w[1].size()), &s);
    }
    std::string activate;
    if (lineValue(text, "Activate", activate)) cfg->byActivate = ::strcasecmp(activate.c_str(), "True") == 0 ? 1 : 0;
    return 0;
}

int CDevConfig::SetDevConfig_GPRSCDMACfg(afk_device_s* device, const QXDEV_CDMAGPRS_CFG* cfg, int channel, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    uint32_t kinds = 0;
    if (!networkKinds(*this, device, kinds, waitMs)) return code(NET_UNSUPPORTED);
    // The code below picks these texts by position: 0 is szAPN, 2 szUserName, 5 szPhyCardNo and 6
    // szPinNO. A new text must go at the end, or the later indexes shift.
    const std::string_view texts[] = {TextOf(cfg->szAPN),      TextOf(cfg->szDialNum), TextOf(cfg->szUserName),
                                      TextOf(cfg->szPWD),      TextOf(cfg->szIdentify), TextOf(cfg->szPhyCardNo),
                                      TextOf(cfg->szPinNO)};
    // A line break inside a value would start a new "key:value" line in the text, so such a value
    // fails the write.
    for (std::string_view t : texts)
        if (!SafeInText(t.data(), t.size(), {})) return code(NET_ILLEGAL_PARAM);
    if (texts[0].size() > kMobileNameMax || texts[2].size() > kMobileNameMax) return code(NET_ILLEGAL_PARAM);
    auto str = [](std::string_view v) { return std::string(v); };
    std::string text;
    // With several links the channel travels inside the text as iEthIndex, while the parameter of
    // the write is kMobileBasic in both cases; the read puts the channel into the parameter
    // instead.
    if ((kinds & kMultiLinkBit) != 0) text = "iEthIndex:" + std::to_string(channel) + "\r\n";
    text += "iEnable:" + std::to_string(cfg->iEnable) + "\r\niNetType:" + std::to_string(cfg->iNetType) +
            "\r\nszAPN:" + str(texts[0]) + "\r\nszDialNum:" + str(texts[1]) + "\r\nszUserName:" + str(texts[2]) +
            "\r\nszPWD:" + str(texts[3]) + "\r\niKeepLive:" + std::to_string(cfg->iKeepLive) +
            "\r\nActivate:" + (cfg->byActivate == 1 ? "True" : "False") + "\r\nszIdentify:" + str(texts[4]) + "\r\n";
    if ((kinds & kMultiLinkBit) != 0) text += "iPPPEnable:" + std::to_string(cfg->iPPPEnable) + "\r\n";
    text += "szPhyCardNo:" + str(texts[5]) + "\r\nszPinNO:" + str(texts[6]) + "\r\n";
    for (int d = 0; d < kDays; ++d)
        for (int k = 0; k < kSections; ++k) {
            const QX_3G_TIMESECT& s = cfg->stTimeSection[d][k];
            char line[64];
            // Even with three digits in all seven numbers the line has 41 characters, so the 64
            // bytes hold it.
            std::snprintf(line, sizeof line, "TimeSection:%d %d:%d:%d-%d:%d:%d\r\n", s.byEnable, s.byBeginHour,
                          s.byBeginMin, s.byBeginSec, s.byEndHour, s.byEndMin, s.byEndSec);
            text += line;
        }
    text += "\r\n";
    if (text.size() >= static_cast<std::size_t>(kMobileBuffer)) return code(NET_ILLEGAL_PARAM);
    return SetupConfig(device, kBlockLink, kMobileBasic, text.data(), static_cast<int>(text.size()), waitMs);
}

namespace devconfig {

int ReadMobileCommand(CDevConfig& config, afk_device_s* device, int channel, void* buffer, uint32_t size,
                      uint32_t* returned, int waitMs)
{
    if (size < QXDEV_CDMAGPRS_CFG_EARLIER_SIZE) return code(NET_ILLEGAL_PARAM);
    // The caller's record, as far as its buffer holds it; members past the
    // buffer are not written, whatever its dwSize says.
    const std::size_t held = std::min<std::size_t>(size, sizeof(QXDEV_CDMAGPRS_CFG));
    QXDEV_CDMAGPRS_CFG caller{};
    std::memcpy(&caller, buffer, held);
    // A dwSize of 0 would make InterfaceParamConvert copy nothing, so the buffer's size is used
    // for it.
    if (caller.dwSize == 0) caller.dwSize = size;
    QXDEV_CDMAGPRS_CFG local{};
    const int r = config.GetDevConfig_GPRSCDMACfg(device, &local, channel, waitMs);
    if (r < 0) return r;
    InterfaceParamConvert(&local, &caller, size);
    // Copies back the caller's own bytes along with the new members, so members its record is too
    // short for keep their content.
    std::memcpy(buffer, &caller, held);
    *returned = std::min(caller.dwSize, size);
    return r;
}

int WriteMobileCommand(CDevConfig& config, afk_device_s* device, int channel, const void* buffer, uint32_t size,
                       int waitMs)
{
    if (size < QXDEV_CDMAGPRS_CFG_EARLIER_SIZE) return code(NET_ILLEGAL_PARAM);
    // The caller's record, as far as its buffer holds it.
    QXDEV_CDMAGPRS_CFG caller{};
    std::memcpy(&caller, buffer, std::min<std::size_t>(size, sizeof caller));
    // A dwSize beyond the buffer is cut to what was copied, so that a member only partly inside
    // the buffer is not taken.
    if (caller.dwSize == 0 || caller.dwSize > size) caller.dwSize = std::min<uint32_t>(size, sizeof caller);
    QXDEV_CDMAGPRS_CFG local{};
    // The size must be set, or the copy would do nothing. Members the caller's shorter record
    // lacks stay zero in local and are sent as 0 or empty text.
    local.dwSize = sizeof local;
    InterfaceParamConvert(&caller, &local);
    return config.SetDevConfig_GPRSCDMACfg(device, &local, channel, waitMs);
}

}  // namespace devconfig
