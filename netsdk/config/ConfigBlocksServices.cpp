// Device service blocks: the DNS servers (command 28, text block 40), the
// time server (29, block 19 in a binary or a text form),
// daylight saving time (33, text block 0/1), the alarm centre (34, the basic
// network block 2 and the report schedule 120) and the remote syslog server
// (81, block 58).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <strings.h>
#include <algorithm>
#include <vector>

#include "netsdk/config/ConfigBlocks.h"
#include "netsdk/config/ConfigSync.h"
#include "netsdk/config/DevConfig.h"
#include "netsdk/transport/platform/SdkText.h"

using namespace devconfig;

namespace {

enum ServiceBlock : int {
    kBlockDst = 0,  // parameter 1
    kBlockNetwork = 2,
    kBlockTimeServer = 19,
    kBlockDns = 40,
    kBlockSyslog = 58,
    kBlockReport = 120,
};
constexpr int kDstParam = 1;
// Limits the read and also the text a write may send: 511 characters at most.
constexpr int kDnsBuffer = 512;
constexpr int kDstBuffer = 1024;
constexpr int kNetworkSize = 88;
constexpr int kReportSize = 8;
constexpr int kSyslogSize = 1068;
constexpr int kDstLeading = 1;  // the writer's leading number
// The longest dotted IPv4 address: four groups of three digits and three dots make 15 characters.
constexpr std::size_t kDnsAddressMax = 15;
constexpr uint8_t kMember8 = 1;

// The time server's forms, named by the device's "NTP" item.
enum TimeServerForm : int { kFormBinary = 1, kFormText = 2 };
constexpr int kSysInfoItems = 26;
constexpr int kItemsBuffer = 1024;
constexpr int kTimeServerSize = 16;
constexpr int kTimeServerText = 1024;
#define NTP(member) static_cast<uint32_t>(offsetof(QXDEV_NTP_CFG, member))
// Layout of the binary form. No row covers byte 1, which a write therefore sends as 0. The server
// is a 4-byte address here and becomes text in szServerIP, while the text form uses szDomainName.
constexpr FieldRow kTimeServerRows[] = {
    {0, 1, NTP(byEnable), Conv::Flag},
    {2, 2, NTP(nPort), Conv::UInt, 4},
    {4, 4, NTP(szServerIP), Conv::Ipv4, sizeof(QXDEV_NTP_CFG::szServerIP)},
    {8, 4, NTP(nUpdatePeriod), Conv::UInt},
    {12, 4, NTP(nTimeZone), Conv::UInt},
};

// Three fields out of the 88-byte network block, at bytes 40-45 and 84. All other bytes belong to
// settings not held in this structure, so a write has to start from the block just read.
constexpr FieldRow kCentreRows[] = {
    {40, 4, offsetof(ALARMCENTER_UP_CFG, szAddress), Conv::Ipv4, sizeof(ALARMCENTER_UP_CFG::szAddress)},
    {44, 2, offsetof(ALARMCENTER_UP_CFG, wPort), Conv::UInt},
    {84, 1, offsetof(ALARMCENTER_UP_CFG, byEnable), Conv::UInt},
};
// These two rows cover all 8 bytes of the schedule.
constexpr FieldRow kReportRows[] = {
    {0, 4, offsetof(ALARMCENTER_UP_CFG, nReportDay), Conv::UInt},
    {4, 4, offsetof(ALARMCENTER_UP_CFG, nReportHour), Conv::UInt},
};
constexpr int kSyslogServerAt = 4;
constexpr std::size_t kSyslogServerBytes = 36;
// The address text is read as its 36 bytes are; a write sends at most 36
// bytes of it (syslogServerIntoBlock).
constexpr FieldRow kSyslogRows[] = {
    {0, 4, offsetof(QXDEV_SYSLOG_REMOTE_SERVER, byServerFlag), Conv::UInt, kMember8},
    {40, 4, offsetof(QXDEV_SYSLOG_REMOTE_SERVER, nServerParam), Conv::UInt},
};
// Kept apart from kSyslogRows because reading and writing differ: the getter decodes this row, the
// setter copies the text itself. It spans bytes 4 to 39, right up to the row at byte 40.
constexpr FieldRow kSyslogServerRow = {kSyslogServerAt, kSyslogServerBytes,
                                       offsetof(QXDEV_SYSLOG_REMOTE_SERVER, szServer), Conv::Bytes};

// For a query that succeeded but brought no bytes: logs the case and hands back the code to
// return.
int emptyError()
{
    CONFIG_LOG(kTraceEmpty, "empty response data.");
    return code(NET_RETURN_DATA_ERROR);
}


// Word i of a split text, or the splitter's out-of-range word (number 0).
std::string wordOrFallback(const std::vector<std::string>& words, std::size_t i)
{
    return i < words.size() ? words[i] : std::string(CStrParse::fallbackWord());
}

// A change-over rule: year, month, week, day, hour, minute; a text that
// cannot be split leaves the rule 0.
void readRule(const std::string& text, QX_DST_POINT& p)
{
    // The text "2030,3,0,31,2,0" gives March 31, 2:00 with week 0. Numbers missing at the end read
    // as 0.
    const auto w = SplitWords(text, ",");
    if (w.empty()) return;
    // The order must match the order in which SetDevConfig_DSTCfg prints the numbers.
    int32_t* fields[] = {&p.nYear, &p.nMonth, &p.nWeek, &p.nDay, &p.nHour, &p.nMinute};
    for (std::size_t i = 0; i < std::size(fields); ++i) *fields[i] = std::atoi(WordAt(w, i).c_str());
}

}  // namespace

// Expects a text such as "PrimaryIp=A::SecondaryIp=B", with more items allowed after these two.
// Unlike the other getters here it does not clear cfg first, so a field whose key does not match
// keeps the caller's value.
int CDevConfig::GetDevConfig_DNSCfg(afk_device_s* device, QXDEV_DNS_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    std::string text;
    const int r = ReadText(*this, device, kBlockDns, 0, kDnsBuffer, text, waitMs);
    if (r < 0) return r;
    const auto items = SplitWords(text, "::");
    if (items.size() < 2) return code(NET_RETURN_DATA_ERROR);
    const char* keys[] = {"PrimaryIp", "SecondaryIp"};
    char* fields[] = {cfg->szPrimaryDns, cfg->szSecondaryDns};
    // Keys are matched by position: item 0 is compared with PrimaryIp and item 1 with SecondaryIp,
    // ignoring case. Swapped items are not assigned.
    for (std::size_t i = 0; i < 2; ++i) {
        const auto kv = SplitWords(items[i], "=");
        if (kv.empty()) return code(NET_RETURN_DATA_ERROR);
        // An item without "=" has no address: the field is left empty,
        // where the splitter's out-of-range word would stand as one.
        if (::strcasecmp(kv[0].c_str(), keys[i]) == 0) CopyWord(fields[i], WordAt(kv, 1), kDnsAddressMax);
    }
    return 0;
}

// Rebuilds the text with the two new addresses in front and the device's remaining items behind
// them, so settings this structure does not hold survive the write.
int CDevConfig::SetDevConfig_DNSCfg(afk_device_s* device, const QXDEV_DNS_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // The addresses go into the device's text: its separators are refused.
    if (!SafeInText(cfg->szPrimaryDns, sizeof cfg->szPrimaryDns, {"::", "="}) ||
        !SafeInText(cfg->szSecondaryDns, sizeof cfg->szSecondaryDns, {"::", "="}))
        return code(NET_ILLEGAL_PARAM);
    // Covers the read and the write, since the items appended below come from the text read here.
    DeviceLock lock = LockDevice(device);
    std::string text;
    const int r = ReadText(*this, device, kBlockDns, 0, kDnsBuffer, text, waitMs);
    if (r < 0) return r;
    const auto items = SplitWords(text, "::");
    if (items.size() < 2) return code(NET_RETURN_DATA_ERROR);
    // strnlen bounds each address by its array, so an address that fills the field without a
    // terminator is still read correctly.
    std::string out = "PrimaryIp=" +
                      std::string(cfg->szPrimaryDns, ::strnlen(cfg->szPrimaryDns, sizeof cfg->szPrimaryDns)) +
                      "::SecondaryIp=" +
                      std::string(cfg->szSecondaryDns, ::strnlen(cfg->szSecondaryDns, sizeof cfg->szSecondaryDns));
    // Items 0 and 1 were replaced above; those from 2 on go back unchanged, each with its
    // separator.
    for (std::size_t i = 2; i < items.size(); ++i) out += "::" + items[i];
    // A text past the block's buffer would lose the device's last items (or
    // run past the buffer): refused, nothing sent.
    if (out.size() >= kDnsBuffer) return code(NET_ILLEGAL_PARAM);
    return SetupConfig(device, kBlockDns, 0, out.data(), static_cast<int>(out.size()), waitMs);
}

namespace {

// The time server's form: 1 or 2, or the negative code.
int timeServerForm(CDevConfig& c, afk_device_s* device, int waitMs)
{
    // The extra byte stays 0, so the text has an end even when the reply fills the whole buffer.
    std::vector<char> buffer(kItemsBuffer + 1, 0);
    int got = 0;
    // Any failure of this query is reported as unsupported; the query's own code is not passed on.
    if (c.QuerySystemInfo(device, kSysInfoItems, buffer.data(), kItemsBuffer, &got, waitMs) < 0)
        return code(NET_UNSUPPORTED);
    if (got <= 0) return emptyError();
    const auto items = SplitWords(std::string(buffer.data(), ::strnlen(buffer.data(), static_cast<std::size_t>(got))), "&&");
    if (items.empty()) return code(NET_RETURN_DATA_ERROR);
    for (const std::string& item : items) {
        const auto w = SplitWords(item, ":");
        if (w.empty()) return code(NET_RETURN_DATA_ERROR);
        if (::strcasecmp(w[0].c_str(), "NTP") != 0) continue;
        const int form = std::atoi(WordAt(w, 1).c_str());
        // A missing number reads as 0 and, like any value other than 1 or 2, gives the unsupported
        // code.
        return form == kFormBinary || form == kFormText ? form : code(NET_UNSUPPORTED);
    }
    return code(NET_UNSUPPORTED);
}

}  // namespace

// Fills cfg from whichever form the device uses. The binary form sets szServerIP and leaves
// nAddressType 0; the text form sets szDomainName and nAddressType 1.
int CDevConfig::GetDevConfig_NTPCfg(afk_device_s* device, QXDEV_NTP_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    *cfg = {};
    const int form = timeServerForm(*this, device, waitMs);
    if (form < 0) return form;
    if (form == kFormBinary) {
        std::vector<unsigned char> block(kTimeServerSize, 0);
        const int got = ReadBlock(*this, device, kBlockTimeServer, 0, block, kTimeServerSize, waitMs);
        if (got < 0) return got;
        if (got != kTimeServerSize) return LengthError(got, kTimeServerSize);
        DecodeFields(kTimeServerRows, block, cfg);
        return 0;
    }
    std::string text;
    const int r = ReadText(*this, device, kBlockTimeServer, 0, kTimeServerText, text, waitMs);
    if (r < 0) return r;
    cfg->nAddressType = 1;
    // Five settings, each closed by a line break, plus one more break at the end split into 7
    // words; dropping the last two leaves the 5 settings.
    auto lines = SplitWords(text, "\r\n");
    // The text ends with an empty line: the last two words are empty.
    lines.resize(lines.size() >= 2 ? lines.size() - 2 : 0);
    // Lines are recognised by key, ignoring case, so their order does not matter and unknown keys
    // are skipped. A setting without a line keeps the 0 from the reset above.
    for (const std::string& line : lines) {
        const auto w = SplitWords(line, ":");
        if (w.empty()) return code(NET_RETURN_DATA_ERROR);
        const char* key = w[0].c_str();
        // The words after the key, joined again (a host may hold colons).
        std::string value;
        // "Host:a:b" splits into Host, a and b, and is joined back to "a:b". The other keys use
        // just the first word after the key.
        for (std::size_t i = 1; i < w.size(); ++i) value += (i > 1 ? ":" : "") + w[i];
        if (::strcasecmp(key, "Enable") == 0) {
            // A word other than true or false leaves byEnable at 0.
            if (::strcasecmp(WordAt(w, 1).c_str(), "true") == 0) cfg->byEnable = 1;
            else if (::strcasecmp(WordAt(w, 1).c_str(), "false") == 0) cfg->byEnable = 0;
        } else if (::strcasecmp(key, "Host") == 0) {
            CopyWord(cfg->szDomainName, value, sizeof cfg->szDomainName - 1);
        } else if (::strcasecmp(key, "Port") == 0) {
            cfg->nPort = std::atoi(WordAt(w, 1).c_str());
        } else if (::strcasecmp(key, "UpdateInterval") == 0) {
            cfg->nUpdatePeriod = std::atoi(WordAt(w, 1).c_str());
        } else if (::strcasecmp(key, "TimeZone") == 0) {
            cfg->nTimeZone = std::atoi(WordAt(w, 1).c_str());
        }
    }
    return 0;
}

// The form reported by the device, not nAddressType, decides which server field is sent:
// szServerIP in the binary form, szDomainName in the text form. Either way the block is built
// entirely from cfg, so there is no earlier read to protect with a lock.
int CDevConfig::SetDevConfig_NTPCfg(afk_device_s* device, const QXDEV_NTP_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    const int form = timeServerForm(*this, device, waitMs);
    if (form < 0) return form;
    if (form == kFormBinary) {
        // The device takes this block whole.
        std::vector<unsigned char> block(kTimeServerSize, 0);
        EncodeFields(kTimeServerRows, cfg, block);
        return SetupConfig(device, kBlockTimeServer, 0, reinterpret_cast<const char*>(block.data()), kTimeServerSize,
                           waitMs);
    }
    const std::string_view host = TextOf(cfg->szDomainName);
    // A line break in the host would add lines of its own to the device's
    // text: refused, nothing sent.
    if (!SafeInText(host.data(), host.size(), {})) return code(NET_ILLEGAL_PARAM);
    // Uses the keys the getter looks for. The closing empty line is part of the format: the getter
    // drops the last two words of the split, and without it would lose the time zone line.
    const std::string text = std::string("Enable:") + (cfg->byEnable != 0 ? "true" : "false") + "\r\nHost:" +
                             std::string(host) + "\r\nPort:" + std::to_string(cfg->nPort) + "\r\nUpdateInterval:" +
                             std::to_string(cfg->nUpdatePeriod) + "\r\nTimeZone:" + std::to_string(cfg->nTimeZone) +
                             "\r\n\r\n";
    return SetupConfig(device, kBlockTimeServer, 0, text.data(), static_cast<int>(text.size()), waitMs);
}

// The text has the shape "flag&&start::end", each rule being six numbers separated by commas. cfg
// is cleared first, so a rule that cannot be split stays 0.
int CDevConfig::GetDevConfig_DSTCfg(afk_device_s* device, QXDEV_DST_CFG* cfg, int waitMs)
{
    if (device == nullptr) return code(NET_INVALID_HANDLE);
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    *cfg = {};
    cfg->dwSize = sizeof *cfg;
    std::string text;
    const int r = ReadText(*this, device, kBlockDst, kDstParam, kDstBuffer, text, waitMs);
    if (r < 0) return r;
    const auto words = SplitWords(text, "&&");
    if (words.empty()) return code(NET_RETURN_DATA_ERROR);
    cfg->nDSTFlag = std::atoi(words[0].c_str());
    // Without a second part the fallback word stands in, so the rule reads as 0 instead of
    // indexing past the end.
    const auto rules = SplitWords(wordOrFallback(words, 1), "::");
    if (rules.empty()) return code(NET_RETURN_DATA_ERROR);
    readRule(rules[0], cfg->stDSTStart);
    readRule(wordOrFallback(rules, 1), cfg->stDSTEnd);
    // The text has no field for the type, so it is derived from the start rule: a week other than
    // 0 gives 1, week 0 gives 0. The end rule is not considered.
    cfg->nDSTType = cfg->stDSTStart.nWeek != 0 ? 1 : 0;
    return 0;
}

int CDevConfig::SetDevConfig_DSTCfg(afk_device_s* device, const QXDEV_DST_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    char text[kDstBuffer] = {};
    const QX_DST_POINT& a = cfg->stDSTStart;
    const QX_DST_POINT& b = cfg->stDSTEnd;
    // Always fits: twelve numbers of at most 11 characters, 10 commas, two 2-character separators
    // and the leading digit make 147 of the 1024 bytes. So n is the true length of the text and
    // can be passed on as it is.
    const int n = std::snprintf(text, sizeof text, "%d&&%d,%d,%d,%d,%d,%d::%d,%d,%d,%d,%d,%d", kDstLeading, a.nYear,
                                a.nMonth, a.nWeek, a.nDay, a.nHour, a.nMinute, b.nYear, b.nMonth, b.nWeek, b.nDay,
                                b.nHour, b.nMinute);
    return SetupConfig(device, kBlockDst, kDstParam, text, n, waitMs);
}

// Joins two blocks into one structure. The network block is required and its failure ends the
// call; the schedule is optional.
int CDevConfig::GetDevConfig_AlarmCenterCfg(afk_device_s* device, ALARMCENTER_UP_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    *cfg = {};
    std::vector<unsigned char> block(kNetworkSize, 0);
    const int got = ReadBlock(*this, device, kBlockNetwork, 0, block, kNetworkSize, waitMs);
    if (got < 0) return got;
    if (got != kNetworkSize) return LengthError(got, kNetworkSize);
    DecodeFields(kCentreRows, block, cfg);
    std::vector<unsigned char> report(kReportSize, 0);
    // Anything but a full 8-byte reply counts as a device without the schedule: dwReportEnable
    // stays 0 and the call still succeeds. The field thus tells the caller whether the day and
    // hour were read.
    if (ReadBlock(*this, device, kBlockReport, 0, report, kReportSize, waitMs) == kReportSize) {
        cfg->dwReportEnable = 1;
        DecodeFields(kReportRows, report, cfg);
    }
    return 0;
}

// Updates the address, port and enable byte inside the network block, then the schedule.
// dwReportEnable is not consulted: the schedule is written whenever the device answers the read
// with 8 bytes.
int CDevConfig::SetDevConfig_AlarmCenterCfg(afk_device_s* device, const ALARMCENTER_UP_CFG* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // Held across both steps, because the network block sent back is mostly the bytes read under
    // this lock.
    DeviceLock lock = LockDevice(device);
    // A basic block that cannot be read leaves the address unwritten, and a
    // schedule the device refuses is not written either: both are reported
    // (after the schedule step), not taken for success. A device without the
    // schedule is no failure.
    int result = 0;
    std::vector<unsigned char> block(kNetworkSize, 0);
    int got = ReadBlock(*this, device, kBlockNetwork, 0, block, kNetworkSize, waitMs);
    if (got == kNetworkSize) {
        EncodeFields(kCentreRows, cfg, block);
        const int r =
            SetupConfig(device, kBlockNetwork, 0, reinterpret_cast<const char*>(block.data()), kNetworkSize, waitMs);
        // A refused write ends the call before the schedule, whereas a failed read above is
        // remembered and the schedule is still tried.
        if (r < 0) return r;
    } else {
        result = got < 0 ? got : LengthError(got, kNetworkSize);
    }
    std::vector<unsigned char> report(kReportSize, 0);
    // The fields overwrite all 8 bytes, so this read serves to find out whether the device has a
    // schedule at all.
    got = ReadBlock(*this, device, kBlockReport, 0, report, kReportSize, waitMs);
    if (got == kReportSize) {
        EncodeFields(kReportRows, cfg, report);
        const int r =
            SetupConfig(device, kBlockReport, 0, reinterpret_cast<const char*>(report.data()), kReportSize, waitMs);
        // The first error wins: a failure already noted for the network block is not replaced by
        // this one.
        if (r < 0 && result == 0) result = r;
    }
    return result;
}

// Requires the full 1068 bytes although the rows decode just the first 44; a shorter reply is a
// length error and leaves cfg cleared.
int CDevConfig::GetDevConfig_SyslogCfg(afk_device_s* device, QXDEV_SYSLOG_REMOTE_SERVER* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    *cfg = {};
    std::vector<unsigned char> block(kSyslogSize, 0);
    const int got = ReadBlock(*this, device, kBlockSyslog, 0, block, kSyslogSize, waitMs);
    if (got < 0) return got;
    if (got != kSyslogSize) return LengthError(got, kSyslogSize);
    DecodeFields(kSyslogRows, block, cfg);
    // The address row is a single object, so it is passed as a span of one.
    DecodeFields({&kSyslogServerRow, 1}, block, cfg);
    return 0;
}

// Builds the block from zeros without reading the device first, so bytes 44 to 1067 are sent as 0.
int CDevConfig::SetDevConfig_SyslogCfg(afk_device_s* device, const QXDEV_SYSLOG_REMOTE_SERVER* cfg, int waitMs)
{
    if (device == nullptr || cfg == nullptr) return code(NET_ILLEGAL_PARAM);
    // The device takes this block whole.
    std::vector<unsigned char> block(kSyslogSize, 0);
    EncodeFields(kSyslogRows, cfg, block);
    // A shorter address is followed by the zeros already in the block. One of 36 characters fills
    // the field without a terminator and ends just before nServerParam at byte 40.
    std::memcpy(block.data() + kSyslogServerAt, cfg->szServer, ::strnlen(cfg->szServer, kSyslogServerBytes));
    return SetupConfig(device, kBlockSyslog, 0, reinterpret_cast<const char*>(block.data()), kSyslogSize, waitMs);
}
