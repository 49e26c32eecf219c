// Network service blocks: the dynamic-DNS servers (command 12, text 140),
// the URL text (14, text 36), FTP upload (15, block 37), active registration
// (23, text 241) and the sniffer (26, block 15). Caller text that holds a
// separator of its format, CR or LF is refused, never spliced in.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <strings.h>
#include <thread>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/transport/platform/SdkConfigText.h"
#include "netsdk/transport/platform/SdkText.h"

using namespace devconfig;

namespace {

// Reads and writes five service settings of a device: three travel as separated text, two as
// fixed-size binary blocks. The text writers refuse caller fields holding a separator, build the
// text and send it. The binary writers take the device lock, read the current block, encode their
// rows over it and send the whole block back, so bytes without a row stay the device's. Dynamic
// DNS keeps state between calls: its reader stores feature marks on the device object, and its
// writer passes the stored value to the text builder. The registration writer calls its own reader
// first to learn how many servers to send.
enum ServiceBlock : int {
    kBlockSniffer = 15,
    kBlockUrl = 36,
    kBlockFtp = 37,
    kBlockDdns = 140,
    kBlockRegister = 241,
};
constexpr int kDdnsBuffer = 4000;
constexpr int kUrlBuffer = 500;
// Both the read buffer and the exact length expected, as with kSnifferSize; readBinary takes any
// other length as an error.
constexpr int kFtpSize = 8580;
constexpr int kRegisterBuffer = 1024;
constexpr int kSnifferSize = 4608;
constexpr auto kFtpWritePause = std::chrono::milliseconds(20);

constexpr int kMaxRegisterServers = 10;
// Whether a text may go into a field of a device text with `separators`.
bool safeField(const char* text, std::size_t size, std::initializer_list<const char*> separators)
{
    return SafeInText(text, size, separators);
}


// One dynamic-DNS entry. The entry parser takes a last field (one without
// "&&" after it) only at the places of the extra text, the keep-alive and
// the default host name; a writer ends entries with the e-mail address (a
// device with e-mail addresses but no host mode) as well, so an entry whose
// last field is the e-mail address or the host mode is ended before it is
// parsed. Shorter entries keep the parser's rule.
int parseDdnsEntry(std::string entry, QX_DDNS_SERVER_CFG& server, unsigned& marks)
{
    constexpr std::size_t kFieldsEndingWithEmail = 11;
    constexpr std::size_t kFieldsEndingWithHostMode = 12;
    std::size_t fields = 1;
    // Counts one field more than there are separators: "a&&b&&c" gives 3. Stepping by 2 makes
    // "&&&&" count as two separators with an empty field between them.
    for (std::size_t at = entry.find("&&"); at != std::string::npos; at = entry.find("&&", at + 2)) ++fields;
    if (fields == kFieldsEndingWithEmail || fields == kFieldsEndingWithHostMode) entry += "&&";
    unsigned bits = 0;
    const int r = ParseDdnsItem(entry.c_str(), static_cast<int>(entry.size()), &server, &bits);
    // Collected over all entries parsed, also from one whose parse fails.
    marks |= bits;
    return r;
}

// Whether every text of a dynamic-DNS entry can go into the device's text.
bool ddnsEntrySafe(const QX_DDNS_SERVER_CFG& s)
{
    // "::" separates entries and "&&" the fields inside one, so either in a caller's text would
    // shift what follows it.
    const std::initializer_list<const char*> seps = {"&&", "::"};
    return safeField(s.szProtocol, sizeof s.szProtocol, seps) &&
           safeField(s.szServerAddress, sizeof s.szServerAddress, seps) &&
           safeField(s.szDomainName, sizeof s.szDomainName, seps) &&
           safeField(s.szUserName, sizeof s.szUserName, seps) && safeField(s.szPassword, sizeof s.szPassword, seps) &&
           safeField(s.szExtra, sizeof s.szExtra, seps) && safeField(s.szEmail, sizeof s.szEmail, seps) &&
           safeField(s.szDefaultHostName, sizeof s.szDefaultHostName, seps);
}

// The FTP block's rows, built once: everything but the directory, whose
// bytes are cut at a character boundary.
constexpr int kFtpDirectory = 12;
constexpr int kFtpDirectoryBytes = 239;  // byte 251 stays the device's
// The name takes bytes 252 to 315 and the password 316 to 379, up to the value at 380.
constexpr int kFtpUser = 252;
constexpr int kFtpNameBytes = 64;
// The periods fill the space up to kFtpOption3: 388 + 16 channels * 504 = 8452. A channel is 7
// days of 72 bytes, a day 2 periods of 36; changing one of these numbers means changing the
// others.
constexpr int kFtpPeriods = 388;
constexpr int kFtpPeriodSize = 36;
constexpr int kFtpChannelStride = 504;
constexpr int kFtpDayStride = 72;
constexpr int kFtpOption3 = 8452;
constexpr int kChannels = 16;
constexpr int kDays = 7;
constexpr int kPeriodsPerDay = 2;
constexpr int kPeriodFlags = 3;

#define FTP(member) offsetof(QXDEV_FTP_PROTO_CFG, member)

// One table serves both directions. Byte 11 is left out on purpose and has its own read-only row,
// so a write returns the device's value there.
const std::vector<FieldRow>& ftpRows()
{
    static const std::vector<FieldRow> rows = [] {
        std::vector<FieldRow> r;
        AddRow(r, 0, 4, FTP(byEnable), Conv::Flag);
        AddRow(r, 4, 4, FTP(szHostIp), Conv::Ipv4, sizeof(QXDEV_FTP_PROTO_CFG::szHostIp));
        AddRow(r, 8, 2, FTP(wHostPort));
        AddRow(r, 10, 1, FTP(byOption1));
        AddRow(r, kFtpUser, kFtpNameBytes, FTP(szUserName), Conv::Bytes);
        AddRow(r, kFtpUser + kFtpNameBytes, kFtpNameBytes, FTP(szPassword), Conv::Bytes);
        AddRow(r, 380, 4, FTP(dwValue1));
        AddRow(r, 384, 4, FTP(dwValue2));
        // Four bytes in the block but one in the record, hence the explicit width.
        AddRow(r, kFtpOption3, 4, FTP(byOption3), Conv::UInt, 1);
        for (int c = 0; c < kChannels; ++c)
            for (int d = 0; d < kDays; ++d)
                for (int p = 0; p < kPeriodsPerDay; ++p) {
                    // Channel 1, day 2, period 1 lies at 388 + 504 + 144 + 36 = 1072 in the block.
                    // In the record it is period (1 * 7 + 2) * 2 + 1 = 19, counted in the same
                    // order.
                    const int at = kFtpPeriods + kFtpChannelStride * c + kFtpDayStride * d + kFtpPeriodSize * p;
                    const std::size_t m = FTP(stPeriods) +
                                          sizeof(QX_FTP_PERIOD) * static_cast<std::size_t>((c * kDays + d) * kPeriodsPerDay + p);
                    // These offsets are added straight to the start of the period, so the QX_TSECT
                    // must stay the first member of QX_FTP_PERIOD.
                    const std::size_t times[] = {offsetof(QX_TSECT, iBeginHour), offsetof(QX_TSECT, iBeginMin),
                                                 offsetof(QX_TSECT, iBeginSec),  offsetof(QX_TSECT, iEndHour),
                                                 offsetof(QX_TSECT, iEndMin),    offsetof(QX_TSECT, iEndSec)};
                    // Hours, minutes and seconds are single bytes in the block and 32-bit integers
                    // in the record.
                    for (int t = 0; t < 6; ++t) AddRow(r, at + t, 1, m + times[t], Conv::UInt, sizeof(int32_t));
                    // The three flags sit at 8, 12 and 16 from the period's start, four bytes
                    // each, against one byte each in the record. Bytes 6, 7 and 20 to 35 of a
                    // period have no row and survive a write.
                    for (int f = 0; f < kPeriodFlags; ++f)
                        AddRow(r, at + 8 + 4 * f, 4, m + offsetof(QX_FTP_PERIOD, byFlags) + static_cast<std::size_t>(f),
                               Conv::Flag);
                }
        return r;
    }();
    return rows;
}
// Read only.
constexpr FieldRow kFtpReadRows[] = {{11, 1, FTP(byOption2), Conv::UInt}};

// The sniffer block's rows, built once.
constexpr int kSnifferRecord = 1152;
constexpr int kSnifferGroups = 4;
constexpr int kSnifferFrames = 6;
constexpr int kSnifferContents = 4;

// Maps four groups of 1152 bytes, together the 4608 of kSnifferSize. The block keeps a group's
// frame ids and frame contents in two separate areas, while the record nests the contents inside
// their frame. Bytes 16 to 39 of a group have no row, so a write returns them as read.
const std::vector<FieldRow>& snifferRows()
{
    static const std::vector<FieldRow> rows = [] {
        std::vector<FieldRow> r;
        for (int g = 0; g < kSnifferGroups; ++g) {
            const int at = kSnifferRecord * g;
            const std::size_t m = offsetof(QXDEV_SNIFFER_CFG, stGroups) + sizeof(QX_SNIFFER_GROUP) * static_cast<std::size_t>(g);
            AddRow(r, at + 0, 4, m + offsetof(QX_SNIFFER_GROUP, szSrcIP), Conv::Ipv4, sizeof(QX_SNIFFER_GROUP::szSrcIP));
            AddRow(r, at + 4, 4, m + offsetof(QX_SNIFFER_GROUP, dwSrcPort));
            AddRow(r, at + 8, 4, m + offsetof(QX_SNIFFER_GROUP, szDestIP), Conv::Ipv4, sizeof(QX_SNIFFER_GROUP::szDestIP));
            AddRow(r, at + 12, 4, m + offsetof(QX_SNIFFER_GROUP, dwDestPort));
            for (int f = 0; f < kSnifferFrames; ++f) {
                const std::size_t frame = m + offsetof(QX_SNIFFER_GROUP, stFrames) + sizeof(QX_SNIFFER_FRAME) * static_cast<std::size_t>(f);
                // Six ids, 24 bytes apart, run from 40 to 184, where the contents start. The row
                // uses the frame's own offset, so the id must stay the first member of
                // QX_SNIFFER_FRAME.
                AddRow(r, at + 40 + 24 * f, sizeof(QX_SNIFFER_FRAMEID), frame, Conv::Bytes);
                // Frame 1, content 2 lies at 184 + 160 + 80 = 424 in its group. Six frames of 160
                // bytes end at 1144, where dwValue1 begins. The structures are copied raw with
                // sizeof as the length, so changing their layout changes the bytes sent; a content
                // must fit its 40-byte step.
                for (int k = 0; k < kSnifferContents; ++k)
                    AddRow(r, at + 184 + 160 * f + 40 * k, sizeof(QX_SNIFFER_CONTENT),
                           frame + offsetof(QX_SNIFFER_FRAME, stContents) + sizeof(QX_SNIFFER_CONTENT) * static_cast<std::size_t>(k),
                           Conv::Bytes);
            }
            AddRow(r, at + 1144, 4, m + offsetof(QX_SNIFFER_GROUP, dwValue1));
            AddRow(r, at + 1148, 4, m + offsetof(QX_SNIFFER_GROUP, dwValue2));
        }
        return r;
    }();
    return rows;
}

// True when at least one of the positions has a non-zero mask. A failed read of the masks also
// gives false, so callers then answer NET_UNSUPPORTED. Positions index dwAbilityMask directly and
// must lie inside it.
bool hasAbility(CDevConfig& config, afk_device_s* device, std::initializer_list<int> positions, int waitMs)
{
    QXDEV_ABILITY_MASKS masks{};
    if (!ReadAbilityMasks(config, device, masks, waitMs)) return false;
    for (int p : positions)
        if (masks.dwAbilityMask[p] != 0) return true;
    return false;
}

// The caller sizes the block beforehand, and that size is the length demanded. A full read returns
// 0 rather than the length.
int readBinary(CDevConfig& config, afk_device_s* device, int type, std::vector<unsigned char>& block, int waitMs)
{
    const int size = static_cast<int>(block.size());
    const int got = ReadBlock(config, device, type, 0, block, size, waitMs);
    if (got < 0) return got;
    return got == size ? 0 : LengthError(got, size);
}

}  // namespace

// --- dynamic DNS (12) ------------------------------------------------------------------------

int CDevConfig::GetDevConfig_MultiDdnsCfg(afk_device_s* device, QXDEV_MULTI_DDNS_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    // Cleared before the read, so a failed call leaves an empty record with its size set.
    cfg = {};
    cfg.dwSize = sizeof cfg;
    std::string text;
    const int r = ReadText(*this, device, kBlockDdns, 0, kDdnsBuffer, text, waitMs);
    if (r < 0) return r;
    unsigned marks = 0;
    int result = 0;
    for (const std::string& entry : SplitText(text, "::")) {
        // Entries beyond the record's capacity are dropped without an error.
        if (cfg.dwServerCount == QX_MAX_DDNS_NUM) break;
        // Parsed straight into the next free slot, and the count rises only on success. If the
        // third entry fails, the call returns -1 with dwServerCount at 2 and the first two entries
        // usable.
        if (parseDdnsEntry(entry, cfg.stServers[cfg.dwServerCount], marks) != 0) {
            result = -1;
            break;
        }
        ++cfg.dwServerCount;
    }
    // Runs after a parse failure too, keeping what the entries read so far have shown. Without
    // marks the value stored earlier is left alone.
    if (marks != 0) {
        int32_t features = static_cast<int32_t>(marks);
        device->set_info(device, DeviceInfo::QueryAbility, &features);
    }
    return result;
}

int CDevConfig::SetDevConfig_MultiDdnsCfg(afk_device_s* device, const QXDEV_MULTI_DDNS_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg->dwServerCount > static_cast<uint32_t>(QX_MAX_DDNS_NUM)) return code(NET_ILLEGAL_PARAM);
    // An empty list sends nothing and counts as success; the device keeps its servers.
    if (cfg->dwServerCount == 0) return 0;
    for (uint32_t i = 0; i < cfg->dwServerCount; ++i)
        if (!ddnsEntrySafe(cfg->stServers[i])) return code(NET_ILLEGAL_PARAM);
    // Fetches the value the reader stores under the same key. The text built therefore depends on
    // what an earlier read found, not just on the caller's record.
    int32_t features = 0;
    device->get_info(device, DeviceInfo::QueryAbility, &features);
    std::vector<char> text(kDdnsBuffer, 0);
    // Goes in as the buffer's capacity and comes back as the length of the text to send.
    int length = kDdnsBuffer;
    if (BuildMultiDdnsString(cfg, text.data(), &length, static_cast<unsigned>(features)) != 0) return -1;
    return SetupConfig(device, kBlockDdns, 0, text.data(), length, waitMs);
}

// --- URL (14) ------------------------------------------------------------------------------------

int CDevConfig::GetDevConfig_UrlCfg(afk_device_s* device, QXDEV_URL_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    cfg = {};
    cfg.dwSize = sizeof cfg;
    std::string text;
    const int r = ReadText(*this, device, kBlockUrl, 0, kUrlBuffer, text, waitMs);
    if (r < 0) return r;
    return ParseUrlCfgString(text.c_str(), static_cast<int>(text.size()), &cfg);
}

// Builds the text from the caller's record alone, with no read of the device's current text and so
// no lock around the call.
int CDevConfig::SetDevConfig_UrlCfg(afk_device_s* device, const QXDEV_URL_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // "::" is the one separator refused for these four texts, so "&&" may appear in them.
    if (!safeField(cfg->szAddress, sizeof cfg->szAddress, {"::"}) || !safeField(cfg->szText1, sizeof cfg->szText1, {"::"}) ||
        !safeField(cfg->szText2, sizeof cfg->szText2, {"::"}) || !safeField(cfg->szText3, sizeof cfg->szText3, {"::"}))
        return code(NET_ILLEGAL_PARAM);
    std::vector<char> text(kUrlBuffer, 0);
    int length = 0;
    const int r = BuildUrlCfgString(cfg, text.data(), &length);
    if (r != 0) return r;
    return SetupConfig(device, kBlockUrl, 0, text.data(), length, waitMs);
}

// --- FTP upload (15) ---------------------------------------------------------------------------

int CDevConfig::GetDevConfig_FtpCfg(afk_device_s* device, QXDEV_FTP_PROTO_CFG& cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    cfg = {};
    cfg.dwSize = sizeof cfg;
    QXDEV_ABILITY_MASKS masks{};
    // A failed mask read is not an error here: the position stays 0 and becomes 1 below, once the
    // block has been read.
    if (ReadAbilityMasks(*this, device, masks, waitMs)) cfg.dwStorePosition = masks.dwAbilityMask[kAbilityStorePosition];
    std::vector<unsigned char> block(kFtpSize, 0);
    const int r = readBinary(*this, device, kBlockFtp, block, waitMs);
    if (r < 0) return r;
    if (cfg.dwStorePosition == 0) cfg.dwStorePosition = 1;  // FTP only
    DecodeFields(ftpRows(), block, &cfg);
    DecodeFields(kFtpReadRows, block, &cfg);
    // The name arrives as raw bytes that may fill the field without a terminator, so the last byte
    // is forced to zero.
    cfg.szUserName[sizeof cfg.szUserName - 1] = '\0';
    // The directory: at most 239 bytes, cut at a character boundary.
    unsigned char dir[sizeof cfg.szDirectory + 1] = {};
    // The buffer starts zeroed and is one byte larger than the member, so the copied bytes are
    // followed by a zero.
    std::memcpy(dir, block.data() + kFtpDirectory, kFtpDirectoryBytes);
    // Byte 239 can fall inside a multi-byte character. A three-byte one starting at index 238 has
    // just its first byte inside the limit, and that fragment must not reach the caller.
    Cut_UTF8_Tail(dir, kFtpDirectoryBytes);
    std::memcpy(cfg.szDirectory, dir, sizeof cfg.szDirectory - 1);
    return 0;
}

// Changes the block the device has now rather than building a new one. The caller's
// dwStorePosition and byOption2 have no row in ftpRows and are not sent.
int CDevConfig::SetDevConfig_FtpCfg(afk_device_s* device, const QXDEV_FTP_PROTO_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    DeviceLock lock = LockDevice(device);
    std::vector<unsigned char> block(kFtpSize, 0);
    const int r = readBinary(*this, device, kBlockFtp, block, waitMs);
    if (r < 0) return r;
    // Must come before the user name is handled below: this step copies the name's field too, and
    // running it later would bring back whatever follows the name's end.
    EncodeFields(ftpRows(), cfg, block);
    // The user name's bytes after its end go as zeros.
    std::memset(block.data() + kFtpUser, 0, kFtpNameBytes);
    // A name of the full 64 bytes is stored without a terminator.
    std::memcpy(block.data() + kFtpUser, cfg->szUserName, ::strnlen(cfg->szUserName, kFtpNameBytes));
    unsigned char dir[sizeof cfg->szDirectory + 1] = {};
    std::memcpy(dir, cfg->szDirectory, ::strnlen(cfg->szDirectory, kFtpDirectoryBytes));
    Cut_UTF8_Tail(dir, kFtpDirectoryBytes);
    // Copies the full 239 bytes, so the zeros after a short directory wipe the rest of a longer
    // old one.
    std::memcpy(block.data() + kFtpDirectory, dir, kFtpDirectoryBytes);
    const int w = SetupConfig(device, kBlockFtp, 0, reinterpret_cast<const char*>(block.data()), kFtpSize, waitMs);
    // The lock is still held during the pause, so a following writer that takes it starts after
    // the 20 ms.
    if (w >= 0) std::this_thread::sleep_for(kFtpWritePause);
    return w;
}

// --- active registration (23) -------------------------------------------------------------------

int CDevConfig::GetDevConfig_AutoRegisterCfg(afk_device_s* device, QXDEV_REGISTER_SERVER* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_INVALID_HANDLE);
    if (!hasAbility(*this, device, {kAbilityAutoRegister}, waitMs)) return code(NET_UNSUPPORTED);
    // The record is not cleared first, and byLongAddress is set to 1 below but not reset to 0. A
    // caller should pass a zeroed record, or an old flag may remain.
    cfg->dwSize = sizeof *cfg;
    std::string text;
    const int r = ReadText(*this, device, kBlockRegister, 0, kRegisterBuffer, text, waitMs);
    if (r < 0) return r;
    // The text reads "a::7000&&b::7001||1|dev": servers a and b with their ports, then enable 1
    // and device id "dev". The split at "||" has to come first, because a split at "|" would cut
    // it as well.
    const auto halves = SplitWords(text, "||");
    if (halves.size() < 2) return code(NET_RETURN_DATA_ERROR);
    const auto tail = SplitWords(halves[1], "|");
    if (tail.size() < 2 || tail[1].size() > sizeof cfg->szDeviceID) return code(NET_RETURN_DATA_ERROR);
    cfg->bServerEnable = static_cast<uint8_t>(std::atoi(tail[0].c_str()));
    CopyWord(cfg->szDeviceID, tail[1], sizeof cfg->szDeviceID - 1);
    const auto servers = SplitWords(halves[0], "&&");
    // The upper limit keeps the loop below within ten entries and lets the count fit its 8-bit
    // member.
    if (servers.empty() || servers.size() > kMaxRegisterServers) return code(NET_RETURN_DATA_ERROR);
    cfg->byServerNum = static_cast<uint8_t>(servers.size());
    for (std::size_t i = 0; i < servers.size(); ++i) {
        const auto w = SplitWords(servers[i], "::");
        if (w.empty()) break;
        QXDEV_SERVER_ADDR& s = cfg->stServers[i];
        // An address that fits szAddress with its terminator goes there; a longer one goes to
        // szLongAddress, with a flag telling the writer which member to read.
        if (w[0].size() < sizeof s.szAddress) {
            CopyWord(s.szAddress, w[0], sizeof s.szAddress - 1);
        } else {
            CopyWord(s.szLongAddress, w[0], sizeof s.szLongAddress - 1);
            s.byLongAddress = 1;
        }
        s.nPort = std::atoi(WordAt(w, 1).c_str());
    }
    return 0;
}

int CDevConfig::SetDevConfig_AutoRegisterCfg(afk_device_s* device, const QXDEV_REGISTER_SERVER* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (!hasAbility(*this, device, {kAbilityAutoRegister}, waitMs)) return code(NET_UNSUPPORTED);
    // As many of the caller's servers as the device has now (the caller's
    // count is not used).
    auto current = std::make_unique<QXDEV_REGISTER_SERVER>();
    // Needed because the reader fills the record without clearing it.
    std::memset(current.get(), 0, sizeof *current);
    // A device text the reader refuses ends the write here, before anything is sent.
    const int r = GetDevConfig_AutoRegisterCfg(device, current.get(), waitMs);
    if (r < 0) return r;
    if (current->byServerNum > kMaxRegisterServers) return code(NET_RETURN_DATA_ERROR);
    if (current->byServerNum == 0) return 0;
    std::string text;
    // The caller's array must be filled for as many servers as the device has: with two on the
    // device, entries 0 and 1 are sent and a third is ignored.
    for (int i = 0; i < current->byServerNum; ++i) {
        const QXDEV_SERVER_ADDR& s = cfg->stServers[i];
        const std::string_view address = s.byLongAddress != 0 ? TextOf(s.szLongAddress) : TextOf(s.szAddress);
        if (!SafeInText(address.data(), address.size(), {"&&", "::", "|"})) return code(NET_ILLEGAL_PARAM);
        // Text is non-empty after the first server even if its address is empty, since "::" and
        // the port are appended, so the separator is not lost.
        if (!text.empty()) text += "&&";
        text.append(address).append("::").append(std::to_string(s.nPort));
    }
    const std::string_view id = TextOf(cfg->szDeviceID);
    // The id comes last, and the reader splits the second half at "|" alone, so "&&" and "::" do
    // no harm in it.
    if (!SafeInText(id.data(), id.size(), {"|"})) return code(NET_ILLEGAL_PARAM);
    text.append("||").append(std::to_string(cfg->bServerEnable)).append("|").append(id);
    // Leaves at most 1023 bytes, one less than the buffer the reader uses.
    if (text.size() >= static_cast<std::size_t>(kRegisterBuffer)) return code(NET_ILLEGAL_PARAM);
    return SetupConfig(device, kBlockRegister, 0, text.data(), static_cast<int>(text.size()), waitMs);
}

// --- sniffer (26) ------------------------------------------------------------------------------

int CDevConfig::GetDevConfig_SnifferCfg(afk_device_s* device, QXDEV_SNIFFER_CFG* cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // Either of the two sniffer abilities is enough.
    if (!hasAbility(*this, device, {kAbilityCommSniffer, kAbilityNetSniffer}, waitMs)) return code(NET_UNSUPPORTED);
    *cfg = {};
    cfg->dwSize = sizeof *cfg;
    std::vector<unsigned char> block(kSnifferSize, 0);
    const int r = readBinary(*this, device, kBlockSniffer, block, waitMs);
    if (r < 0) return r;
    DecodeFields(snifferRows(), block, cfg);
    return 0;
}

int CDevConfig::SetDevConfig_SnifferCfg(afk_device_s* device, const QXDEV_SNIFFER_CFG* cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    if (!hasAbility(*this, device, {kAbilityCommSniffer, kAbilityNetSniffer}, waitMs)) return code(NET_UNSUPPORTED);
    // Covers the read and the write together; otherwise a change made in between by another holder
    // of this lock would be overwritten with old bytes.
    DeviceLock lock = LockDevice(device);
    std::vector<unsigned char> block(kSnifferSize, 0);
    const int r = readBinary(*this, device, kBlockSniffer, block, waitMs);
    if (r < 0) return r;
    EncodeFields(snifferRows(), cfg, block);
    return SetupConfig(device, kBlockSniffer, 0, reinterpret_cast<const char*>(block.data()), kSnifferSize, waitMs);
}
