// What a device can do, by ability type: values the device object keeps,
// system-information replies parsed into small records, the per-channel
// resolution block, the trigger-mode state query, and the device's ability
// text turned into one bit mask per named function.
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/config/DevTextConfig.h"
#include "netsdk/transport/platform/JsonValue.h"

using namespace devconfig;

namespace {

// --- the ability name table -------------------------------------------------------------

constexpr int kNameSlots = 100;
// Number of 32-bit words written to the caller's buffer. The 62 table rows can fill only the first
// 62; the others go out as zero.
constexpr int kMaskCount = 512;
// Must stay equal to the position of the "SCHEDULE" row in abilityTable(), counted from 0.
constexpr int kScheduleMask = 20;
// Bits 0, 1 and 2 together: 1 + 2 + 4 = 7.
constexpr uint32_t kScheduleDefault = 7;  // "Redundancy", "Prerecord", "Periodinfo"
// Must stay equal to the position of "Talvo.Device.Record.General". GetFunctionMsk branches on
// this number, so a row inserted above that one would send the wrong function to the device query.
constexpr int kRecordGeneralMask = 29;
constexpr std::size_t kValueLimit = 255;

// One named function: its position is its index; bit j of its mask is
// keyword j.
struct AbilityRow {
    const char* name;
    std::vector<const char*> keywords;
};

// Keywords of the "STORE POSITION" row. The "?" entries only hold places, so that "DISK" lands on
// bit 16 and "U" on bit 17; removing them would move both bits.
std::vector<const char*> storePositions()
{
    std::vector<const char*> k = {"FTP", "SMB", "NFS", "ISCSI"};
    for (int bit = 4; bit <= 15; ++bit) k.push_back("?");
    k.push_back("DISK");
    k.push_back("U");
    return k;
}

// The row order is the layout of the mask array the caller receives, so new rows belong at the
// end. A row may have at most 32 keywords, because keyword j becomes bit j of a 32-bit mask. The
// record-general row has none, since its mask comes from a separate device query and not from the
// ability text.
const std::vector<AbilityRow>& abilityTable()
{
    // Built once, on the first call; the returned reference stays valid for the rest of the
    // program.
    static const std::vector<AbilityRow> rows = {
        {"FTP", {"Record", "Snap"}},
        {"SMTP", {"AlarmText", "AlarmSnap", "HealthMail"}},
        {"NTP", {"AdjustSysTime"}},
        {"AutoMaintain", {"Reboot", "ShutDown", "DeleteFiles"}},
        {"VideoCover", {"MutiCover"}},
        {"AutoRegister", {"Login"}},
        {"DHCP", {"RequestIP"}},
        {"UPNP", {"SearchDevice"}},
        {"CommSniffer", {"CommATM"}},
        {"NetSniffer", {"NetSniffer"}},
        {"Burn", {"QueryBurnState"}},
        {"VideoMatrix", {"HasMatrixBoard", "SpotMatrixBoard", "HDMIMatrixBoard"}},
        {"AudioDetect", {"AudioDetect"}},
        {"STORE POSITION", storePositions()},
        {"IPS SEARCH", {"IPS"}},
        {"SNAP", {"SIZE", "FREQUENCE", "MODE", "FORMAT", "QUALITY"}},
        {"DEFAULTQUERY", {"DQUERY"}},
        {"SHOWQUALITY", {"SHOW"}},
        {"ConfigImportExport", {"SetConfig"}},
        {"Log", {"PageForPageLog"}},
        {"SCHEDULE", {"Redundancy", "Prerecord", "Periodinfo"}},
        {"NWDevType", {"NWDEV_ETH0", "NWDEV_WLAN", "NWDEV_3G", "NWDEV_3G_Multi"}},
        {"ImportantRecID", {"RECID"}},
        {"ACFControl", {"ACF", "ACF_TA"}},
        {"ENCODE OPTION", {"MultiAssiOption", "AssiCompression"}},
        {"DavinciModule", {"WorkSheetCFGApart", "StandardGOP"}},
        {"Talvo.Gps", {"Locate"}},
        {"Talvo.MultiNet", {"Config"}},
        {"Talvo.a4.9", {"Login"}},
        {"Talvo.Device.Record.General", {}},
        {"Talvo_Config", {"Json", "NAS_F6", "RAID_F6", "MotionDetect_F6", "V3"}},
        {"HideFunc", {"PTZ", "3G_iKeepAlive"}},
        {"DiskDamageLevel", {"DDLevel"}},
        {"PlayBackSpeedControl", {"SpeedUp"}},
        {"HolidaySchedule", {"HolidaySchedule"}},
        {"IntelATMParser", {"FetchMoneyOverTime"}},
        {"BackupVideoExtFormat", {"DAV", "ASF"}},
        {"DriverTypeInfo", {"DriverType"}},
        {"DisPlayOutput", {"SplitTour"}},
        {"RecordCtrl", {"ExtStreamRecCfg"}},
        {"IPV6", {"IPV6Config"}},
        {"SNMP", {"SNMPConfig"}},
        {"QueryURL", {"CONFIG"}},
        {"ISCSI", {"ISCSIConfig"}},
        {"Raid", {"RaidSet"}},
        {"HardDiskInfo", {"JsonQurey"}},
        {"PicInPic", {"PicInPicConfig", "PicInPicStorage", "PicInPicEncode"}},
        {"PlayBackSupportSpeedControl", {"SpeedUp"}},
        {"LF-XDev", {"EncodeCfg"}},
        {"DspEncodeCap", {"DspEncodeCapCfg"}},
        {"Multicast", {"Multicast.QXII"}},
        {"Net", {"LimitBitrate"}},
        {"422Function", {"QX_ATM"}},
        {"ProtocolFramework", {"V3_1"}},
        {"WriteDiskOSD", {"WriteDiskOSDConfig"}},
        {"DynamicMultiConnecting", {"RequestVideoDataAnswer"}},
        {"CloudService", {"V1"}},
        {"RecordInfo", {"Update", "Frame", "ByTime"}},
        {"DynamicReg", {"DynamicReg"}},
        {"Compress", {"Playback"}},
        {"Encode", {"PureAudio"}},
        {"SearchRecord", {"Async", "V3"}},
    };
    return rows;
}

// The record-general reply: keys in reading order and the bit each sets
// (IsRemoteStore: 1 sets bit 4, 2 sets bit 7).
struct GeneralKey {
    const char* key;
    int bit;
};
constexpr GeneralKey kGeneralKeys[] = {
    {"IsGeneralRecord:", 0}, {"IsAlarmRecord:", 1}, {"IsMoveDetectRecord:", 2}, {"IsLocalStore:", 3},
    {"IsRemoteStore:", 4},   {"IsRedunancyStore:", 5}, {"IsLocalurgentStore:", 6},
};
constexpr int kRemoteStoreSecondBit = 7;
constexpr int kRemoteStoreSecond = 2;
constexpr const char* kRecordGeneralRequest =
    "Method:GetParameterValues\r\nParameterName:Talvo.Device.Record.General\r\n\r\n";
constexpr int kTextReplySize = 1024;
constexpr std::size_t kLineValueLimit = 63;

// The casts to unsigned char are needed because std::isspace is undefined for negative char
// values, which bytes above 127 would give where char is signed.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
    return s;
}

bool sameNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Empty parts are kept: "a,,b" gives "a", "" and "b", and an empty text gives one empty part, so
// the result has at least one element. The parts are views into `text`, which must outlive them.
// The separator must not be empty, or the loop would not advance.
std::vector<std::string_view> split(std::string_view text, std::string_view separator)
{
    std::vector<std::string_view> parts;
    std::size_t pos = 0;
    while (true) {
        const std::size_t at = text.find(separator, pos);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(pos));
            return parts;
        }
        parts.push_back(text.substr(pos, at - pos));
        pos = at + separator.size();
    }
}

// The value after each occurrence of `key` (from `from` on) up to "\r\n",
// at most kLineValueLimit bytes; false when there is none.
bool lineValue(std::string_view text, std::string_view key, std::size_t& from, std::string_view& value)
{
    // On false, `from` and `value` are left as they were. A value longer than the limit also gives
    // false, so it ends a caller's loop just as a missing key does.
    const std::size_t at = text.find(key, from);
    if (at == std::string_view::npos) return false;
    const std::size_t start = at + key.size();
    const std::size_t end = text.find("\r\n", start);
    if (end == std::string_view::npos || end - start > kLineValueLimit) return false;
    value = text.substr(start, end - start);
    // Moves past the "\r\n", so the next call with the same `from` finds the next occurrence of
    // the key.
    from = end + 2;
    return true;
}

// The copy supplies the terminating NUL that atoi needs and a view lacks. Text that does not start
// with a number gives 0.
int atoiOf(std::string_view s) { return std::atoi(std::string(s).c_str()); }

// The minimum buffer of each ability type; the types served.
struct AbilitySize {
    int type;
    int minimum;
};
// GetDevFunctionInfo checks the caller's length against this table before its switch. A type added
// to the switch needs a row here too, because a type without one passes with no length check, and
// the answers are written on the strength of that check.
constexpr AbilitySize kAbilitySizes[] = {
    {ABILITY_PROTOCOL_ABOVE_5, 1},
    {ABILITY_SYSINFO_17, 4},
    {ABILITY_SYSINFO_18, 4},
    {ABILITY_DEVALL_INFO, sizeof(QXDEV_ABILITY_MASKS)},
    {ABILITY_DEVICE_INFO_8, 4},
    {ABILITY_MULTI_REALPLAY, 12},
    {ABILITY_DEVICE_INFO_29, 4},
    {ABILITY_INFRARED, sizeof(QX_INFRARED_ABILITY)},
    {ABILITY_TRIGGER_MODE, 4},
    {ABILITY_PARTITION, sizeof(QX_PARTITION_ABILITY)},
    {ABILITY_DSP_MASK, sizeof(QXDEV_DSP_MASK_INFO)},
    {ABILITY_STREAM_MEDIA, sizeof(QX_STREAM_MEDIA_EN)},
    {ABILITY_INTELLI_TRACKER, 4},
};

constexpr int kProtocolAbove = 5;
constexpr int kSysInfoAbilities = 26;
constexpr int kSysInfoInfrared = 27;
constexpr int kSysInfoPartition = 33;
constexpr int kAbilityTextSize = 1024;
constexpr int kInfraredTextSize = 128;
constexpr int kPartitionTextSize = 256;
constexpr int kDspMaskType = 210;
constexpr int kDspMaskIndex = 2;
constexpr int kDspChannels = 32;
constexpr int kDspResolutions = 32;
constexpr int kDspTextSize = 1024;
constexpr int kTrackerReplySize = 1024;
constexpr const char* kTrackerService = "devIntelliTracker";

// The text of a system-information type: 0, or the query's code (the
// query's own failure also sets `queryFailed`); an empty reply, and with
// `verify` a text that is empty, are data errors.
int readSystemText(CDevConfig& config, afk_device_s* device, int type, int size, bool verify, int waitMs,
                   std::string& text, bool* queryFailed = nullptr)
{
    std::vector<char> reply(static_cast<std::size_t>(size), 0);
    int got = 0;
    const int r = config.QuerySystemInfo(device, type, reply.data(), size, &got, waitMs);
    // Tells a failed query apart from a reply that came but held no usable data. The infrared and
    // partition answers turn the first into -1 and pass the second on as NET_RETURN_DATA_ERROR.
    if (queryFailed != nullptr) *queryFailed = r < 0;
    if (r < 0) return r;
    if (got < 1) {
        CONFIG_LOG(kTraceEmpty, "empty response data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    // The text ends at the first NUL or after `got` bytes, whichever comes first, so a reply
    // without a terminator is still bounded.
    text.assign(reply.data(), ::strnlen(reply.data(), static_cast<std::size_t>(got)));
    // Reached with an empty text when the reply has bytes but starts with a NUL. Without `verify`
    // that empty text is handed to the caller as a success.
    if (verify && text.empty()) {
        CONFIG_LOG(kTraceVerify, "Error occurs when verify returned data. Parse sysinfo buf error.");
        return code(NET_RETURN_DATA_ERROR);
    }
    return r;
}

void putI32(char* out, int32_t v) { putU32(reinterpret_cast<unsigned char*>(out), static_cast<uint32_t>(v)); }

}  // namespace

// Fills one function's mask from one of two sources. For kRecordGeneralMask `value` is ignored and
// the device is asked by a text request, which can take up to `waitMs`; for the other positions
// the comma-separated words of `value` are matched against the row's keywords. Nothing is
// returned: a failed query, a position outside the table or a null value all leave the mask 0,
// which looks the same as a function with no features.
void CDevConfig::GetFunctionMsk(int position, const char* value, uint32_t* mask, afk_device_s* device, int waitMs)
{
    if (mask == nullptr) return;
    *mask = 0;
    if (position == kRecordGeneralMask) {
        std::vector<char> reply(kTextReplySize, 0);
        int got = 0;
        if (m_host->TextQuery(device, TextRequest::RecordGeneralQuery, kRecordGeneralRequest, reply.data(),
                              kTextReplySize, &got, waitMs) < 0)
            return;
        const std::string_view text(reply.data(), ::strnlen(reply.data(), reply.size()));
        if (text.empty()) return;
        // The first key that is missing ends the reading, but bits set by the keys before it stay
        // in the mask.
        for (const GeneralKey& k : kGeneralKeys) {
            // Each key is searched from the start of the text, so the reply may list its lines in
            // another order than the table.
            std::size_t from = 0;
            std::string_view v;
            if (!lineValue(text, k.key, from, v)) return;
            // Only the low byte counts: a value of 256 becomes 0 and sets nothing.
            const uint8_t low = static_cast<uint8_t>(atoiOf(v));
            // The remote store is the one key whose value picks the bit. Values other than 1 and 2
            // set neither bit here, while for the other keys a non-zero low byte is enough.
            if (k.bit == 4) {
                if (low == 1) *mask |= 1u << 4;
                else if (low == kRemoteStoreSecond) *mask |= 1u << kRemoteStoreSecondBit;
            } else if (low != 0) {
                *mask |= 1u << k.bit;
            }
        }
        return;
    }
    const auto& table = abilityTable();
    if (position < 0 || position >= static_cast<int>(table.size()) || value == nullptr) return;
    // A named copy, because the words split from it below are views that must stay valid through
    // the loop.
    const std::string copy(value, ::strnlen(value, kValueLimit));
    const auto& keywords = table[static_cast<std::size_t>(position)].keywords;
    // For position 0, "record, Snap" is split and trimmed to two words that match keywords 0 and
    // 1, giving mask 3. For position 13, "FTP,DISK" gives 0x10001. Words that match no keyword are
    // skipped.
    for (std::string_view word : split(copy, ",")) {
        word = trim(word);
        if (word.empty()) continue;
        for (std::size_t j = 0; j < keywords.size(); ++j) {
            if (sameNoCase(word, keywords[j])) {
                *mask |= 1u << j;
                break;
            }
        }
    }
}

// Turns the device's ability text into the whole mask array. Entries are separated by "&&" and
// their fields by ":"; the first field is the name and the third the keyword list.
// "FTP:1:Record,Snap&&NTP:1:AdjustSysTime" gives mask 3 at position 0 and mask 1 at position 2.
// The caller must already have checked that the buffer holds a QXDEV_ABILITY_MASKS, as
// GetDevFunctionInfo does.
int CDevConfig::GetAbilityMasks(afk_device_s* device, char* buffer, int* returned, int waitMs)
{
    std::string all;
    const int r = readSystemText(*this, device, kSysInfoAbilities, kAbilityTextSize, true, waitMs, all);
    if (r < 0) return r;
    QXDEV_ABILITY_MASKS masks{};
    // Applies when the text does not mention SCHEDULE. It must be set before the parsing, because
    // GetFunctionMsk clears the mask it is given and so replaces the default.
    masks.dwAbilityMask[kScheduleMask] = kScheduleDefault;
    const auto& table = abilityTable();
    for (std::string_view entry : split(all, "&&")) {
        // An empty entry ends the list, so whatever follows a doubled "&&&&" is not read.
        if (entry.empty()) break;
        const std::vector<std::string_view> fields = split(entry, ":");
        const std::string_view name = trim(fields[0]);
        for (std::size_t j = 0; j < table.size(); ++j) {
            if (!sameNoCase(name, table[j].name)) continue;
            uint32_t& mask = masks.dwAbilityMask[j];
            // Having no third field differs from having a blank one: "SCHEDULE:1" clears the mask
            // to 0, while "SCHEDULE:1:" skips the call and keeps the default 7. For the
            // record-general row the call made here still queries the device, since that position
            // does not use the value.
            if (fields.size() < 3) {
                // No value field: the value matches no keyword.
                GetFunctionMsk(static_cast<int>(j), "", &mask, device, waitMs);
            } else if (!trim(fields[2]).empty()) {
                const std::string value(trim(fields[2]).substr(0, kValueLimit));
                GetFunctionMsk(static_cast<int>(j), value.c_str(), &mask, device, waitMs);
            }
            // Names are unique in the table, so the search can stop. If the text repeats a name,
            // its later entry replaces the earlier mask, as GetFunctionMsk starts from 0.
            break;
        }
    }
    // Written byte by byte as little-endian words, so the buffer needs no alignment.
    for (int i = 0; i < kMaskCount; ++i) putU32(reinterpret_cast<unsigned char*>(buffer) + i * 4, masks.dwAbilityMask[i]);
    *returned = sizeof(QXDEV_ABILITY_MASKS);
    return r;
}

// Sends one configuration query per channel and collects the answers in a record of its own. The
// caller's buffer is written only after the last channel succeeded, so a failure part-way leaves
// it untouched. Each query gets the full `waitMs`, so the whole call can take up to that time
// multiplied by the channel count.
int CDevConfig::GetDspMask(afk_device_s* device, char* buffer, int* returned, int waitMs)
{
    std::unique_ptr<QXDEV_DSP_MASK_INFO> info(new (std::nothrow) QXDEV_DSP_MASK_INFO{});
    if (!info) {
        CONFIG_LOG(kTraceMemory, "Failed to melloc memory");
        return code(NET_SYSTEM_ERROR);
    }
    // The clamp keeps the loop inside the 32 channel entries and turns a negative count into 0,
    // which gives an empty but successful answer.
    info->nChannelCount = static_cast<uint32_t>(std::clamp(device->channelcount(device), 0, kDspChannels));
    std::vector<char> text(kDspTextSize, 0);
    for (uint32_t c = 0; c < info->nChannelCount; ++c) {
        // Clears the previous channel's reply, so that a shorter one cannot be followed by
        // leftovers.
        std::fill(text.begin(), text.end(), 0);
        int got = 0;
        // The channel, counted from 1, goes above the low byte and the fixed index into it:
        // channel 0 asks with 0x102, channel 31 with 0x2002.
        const int r = QueryConfig(device, kDspMaskType, static_cast<int>(((c + 1) << 8) | kDspMaskIndex), text.data(),
                                  kDspTextSize, &got, waitMs);
        // One failing channel fails the whole call, and the query's own code is replaced by
        // NET_RETURN_DATA_ERROR.
        if (r < 0 || got < 1) {
            CONFIG_LOG(kTraceDspMask, "Failed to query DSP MASK config.");
            return code(NET_RETURN_DATA_ERROR);
        }
        const std::string_view all(text.data(), ::strnlen(text.data(), static_cast<std::size_t>(got)));
        const struct {
            const char* key;
            uint8_t* values;
        } lines[] = {{"MainResolution:", info->stuChannel[c].byMainResolution},
                     {"ExtraResolution_1:", info->stuChannel[c].byExtraResolution1}};
        for (const auto& line : lines) {
            std::size_t from = 0;
            std::string_view v;
            // A key may appear on several lines, one per resolution: "MainResolution:3&1" stores 1
            // in byMainResolution[3].
            while (lineValue(all, line.key, from, v)) {
                const std::size_t amp = v.find('&');
                const int a = atoiOf(v.substr(0, amp));
                // Without an '&' the whole value is the index and 0 is stored for it.
                const int b = amp == std::string_view::npos ? 0 : atoiOf(v.substr(amp + 1));
                // The index comes from the device's text, so one outside 0 to 31 is dropped
                // instead of written past the array.
                if (a >= 0 && a < kDspResolutions) line.values[a] = static_cast<uint8_t>(b);
            }
        }
    }
    std::memcpy(buffer, info.get(), sizeof(QXDEV_DSP_MASK_INFO));
    *returned = sizeof(QXDEV_DSP_MASK_INFO);
    return 1;
}

// Looks for kTrackerService in the device's list of services. A device that does not list it gets
// NET_RETURN_DATA_ERROR and not an answer of 0, so a caller cannot tell "not supported" from a
// malformed reply by the code alone.
int CDevConfig::GetIntelliTracker(afk_device_s* device, char* buffer, int* returned, int waitMs)
{
    std::vector<char> reply(kTrackerReplySize, 0);
    int got = 0;
    const int r = m_host->ListServices(device, reply.data(), kTrackerReplySize, &got, waitMs);
    if (r < 0) return r;
    NetSDK::Json::Value root;
    NetSDK::Json::Reader reader;
    const std::string text(reply.data(), ::strnlen(reply.data(), reply.size()));
    // The checks go from the outside in: the text must parse, be an object and have "result"
    // before any member is read.
    if (!reader.parse(text, root, false) || !root.isObject() || !root.isMember("result")) {
        CONFIG_LOG(NET_RETURN_DATA_ERROR, "Error occurs when verify returned data.");
        return code(NET_RETURN_DATA_ERROR);
    }
    if (!root["result"].asBool()) {
        CONFIG_LOG(kTraceJsonFalse, "Json result false");
        return code(NET_RETURN_DATA_ERROR);
    }
    const NetSDK::Json::Value& services = root["params"]["service"];
    if (services.isArray()) {
        for (unsigned i = 0; i < services.size(); ++i) {
            // The comparison is exact, case included, unlike the ability names above.
            if (services[i].isString() && services[i].asString() == kTrackerService) {
                // Gives the 32-bit little-endian value 1.
                std::memset(buffer, 0, 4);
                buffer[0] = 1;
                *returned = 4;
                return 1;
            }
        }
    }
    CONFIG_LOG(NET_RETURN_DATA_ERROR, "Error occurs when verify returned data.");
    return code(NET_RETURN_DATA_ERROR);
}

// Entry point for every ability type: checks the arguments, then answers from the device object or
// through a query. Success is 0 for some types and 1 for others, or the query's own non-negative
// result, so callers should test for a negative value and not for 0. `returned` is 0 until an
// answer is stored, except where the pointer checks refuse the call first.
int CDevConfig::GetDevFunctionInfo(afk_device_s* device, int type, char* buffer, int length, int* returned,
                                   int waitMs)
{
    if (device == nullptr || !m_host->IsDeviceValid(device)) {
        CONFIG_LOG(kTraceHandle, "Invalid login handle:%p", static_cast<void*>(device));
        return code(NET_INVALID_HANDLE);
    }
    if (buffer == nullptr || returned == nullptr) {
        CONFIG_LOG(kTraceParam, "Invalid prm, pBuf:%p, pRetLen:%p", static_cast<void*>(buffer),
                   static_cast<void*>(returned));
        return code(NET_ILLEGAL_PARAM);
    }
    *returned = 0;
    // Stays null for a type that is not in the table; such a type skips the length check and is
    // refused by the switch's default.
    const AbilitySize* row = nullptr;
    for (const AbilitySize& s : kAbilitySizes) {
        if (s.type == type) row = &s;
    }
    if (row != nullptr && length < row->minimum) {
        // The trigger-mode, partition and DSP answers name the buffer too.
        if (type == ABILITY_TRIGGER_MODE || type == ABILITY_PARTITION || type == ABILITY_DSP_MASK)
            CONFIG_LOG(kTraceParam, "Invalid prm, nBufLen is too short.And %p", static_cast<void*>(buffer));
        else
            CONFIG_LOG(kTraceParam, "Invalid prm, nBufLen is too short.");
        return code(NET_ILLEGAL_PARAM);
    }
    switch (type) {
    case ABILITY_PROTOCOL_ABOVE_5: {
        // The zero is what is reported if get_info stores nothing; the same holds for the values
        // read below.
        int32_t version = 0;
        device->get_info(device, DeviceInfo::ProtocolVersion, &version);
        // Strictly above: version 5 answers 0, version 6 answers 1.
        buffer[0] = version > kProtocolAbove ? 1 : 0;
        *returned = 1;
        return 0;
    }
    case ABILITY_SYSINFO_17:
    case ABILITY_SYSINFO_18: return QuerySystemInfo(device, type, buffer, length, returned, waitMs);
    case ABILITY_DEVALL_INFO: return GetAbilityMasks(device, buffer, returned, waitMs);
    case ABILITY_DEVICE_INFO_8:
    case ABILITY_DEVICE_INFO_29: {
        int32_t v = 0;
        device->get_info(device, type == ABILITY_DEVICE_INFO_8 ? DeviceInfo::LoginByte31Bit3 : DeviceInfo::LogoutOnClose,
                         &v);
        putI32(buffer, v);
        *returned = 4;
        return 0;
    }
    case ABILITY_MULTI_REALPLAY: {
        int32_t v = 0;
        device->get_info(device, DeviceInfo::LoginByte1, &v);
        // Only the first of the three words is filled; the other two are sent as zero.
        std::memset(buffer, 0, 12);
        putI32(buffer, v);
        *returned = 12;
        return 0;
    }
    case ABILITY_INFRARED: {
        // Cleared before the query, so the caller finds zeros when it fails.
        std::memset(buffer, 0, sizeof(QX_INFRARED_ABILITY));
        std::string all;
        bool queryFailed = false;
        const int r = readSystemText(*this, device, kSysInfoInfrared, kInfraredTextSize, true, waitMs, all, &queryFailed);
        if (queryFailed) return -1;
        if (r < 0) return r;
        const auto fields = split(all, "::");
        // Fields the device leaves out count as 0: "1::4::2" gives support, 4 alarm inputs, 2 for
        // nList1Num and 0 for nList2Num.
        auto field = [&](std::size_t i) { return i < fields.size() ? atoiOf(fields[i]) : 0; };
        QX_INFRARED_ABILITY a{};
        // Only 1 means supported; another number such as 2 is stored as 0.
        a.bSupport = field(0) == 1 ? 1 : 0;
        a.nAlarmInNum = field(1);
        a.nList1Num = field(2);
        a.nList2Num = field(3);
        std::memcpy(buffer, &a, sizeof a);
        *returned = sizeof a;
        return 0;
    }
    case ABILITY_TRIGGER_MODE: {
        // The state query's result is the answer, its error code included.
        int count = 0;
        // The call returns 1 even when this query failed, so the caller has to look at the sign of
        // the stored value to notice an error.
        const int r = QueryIOControlState(device, QX_ALARMOUTPUT, nullptr, 0, &count, waitMs);
        putI32(buffer, r);
        *returned = 4;
        return 1;
    }
    case ABILITY_PARTITION: {
        std::string text;
        bool queryFailed = false;
        // Not verified, so a reply with an empty text is still searched for the keys below instead
        // of being refused at once.
        const int r =
            readSystemText(*this, device, kSysInfoPartition, kPartitionTextSize, false, waitMs, text, &queryFailed);
        if (queryFailed) return -1;
        if (r < 0) return r;
        QX_PARTITION_ABILITY a{};
        // One byte longer than the size passed on, so the last byte stays 0 and atoi finds an end.
        char value[kPartitionTextSize + 1] = {};
        if (CTextConfig::GetValueFormNewPacket(text.c_str(), "support_part", value, kPartitionTextSize) >= 0)
            a.bSupportPart = std::atoi(value) != 0 ? 1 : 0;
        std::memset(value, 0, sizeof value);
        // The partition count is read only when partitions are supported; otherwise nMaxPartNum
        // stays 0 whatever the text says.
        if (a.bSupportPart == 1 &&
            CTextConfig::GetValueFormNewPacket(text.c_str(), "max_partnum", value, kPartitionTextSize) >= 0)
            a.nMaxPartNum = std::atoi(value);
        std::memcpy(buffer, &a, sizeof a);
        *returned = sizeof a;
        return 0;
    }
    case ABILITY_DSP_MASK: return GetDspMask(device, buffer, returned, waitMs);
    case ABILITY_STREAM_MEDIA: {
        QX_STREAM_MEDIA_EN a{};
        // The host's own error code is replaced by -1, and the buffer is not touched.
        if (m_host->StreamMediaAbility(device, &a, waitMs) < 0) return -1;
        std::memcpy(buffer, &a, sizeof a);
        *returned = sizeof a;
        return 1;
    }
    case ABILITY_INTELLI_TRACKER: return GetIntelliTracker(device, buffer, returned, waitMs);
    default:
        CONFIG_LOG(kTraceType, "Invalid type: %d", type);
        return code(NET_ILLEGAL_PARAM);
    }
}
