// Text-protocol configurations: one walker over a table of keys per kind.
#include "netsdk/config/DevTextConfig.h"
#include "netsdk/config/TextConfigUtil.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/transport/platform/LogManager.h"

using namespace textconfig;

namespace {

constexpr const char* kSource = "DevConfigEx.cpp";
constexpr uint32_t kTraceEmpty = 0x90000020;
constexpr uint32_t kTraceMemory = 0x90000002;
constexpr std::size_t kValueSize = 64;  // a value must be shorter than this


// Reply buffers by kind.
constexpr int kFilterReply = 4096;
constexpr int kFilterReplyEx = 16384;
constexpr int kSmallReply = 1024;
constexpr int kMobileReply = 5120;
constexpr int kRateReply = 256;

// The talkback write carries the mode in its fifth word.
constexpr int kTalkModeWord = 4;

using Row = CTextConfig::KeyRow;
using F = CTextConfig::Field;

// The lists hold as many addresses as the record of the command has room for.
template <typename Cfg>
struct FilterRows {
    // Taken from the trusted list's array length and used for the banned list too, by the rows
    // below and by SetIPFilter, so the two arrays must keep the same number of entries.
    static constexpr int bound = static_cast<int>(sizeof(Cfg::szTrustIP) / sizeof(Cfg::szTrustIP[0]));
    // A template because the two filter records place their fields differently: the same four keys
    // get offsets and a list bound worked out for the record being filled.
    static constexpr Row rows[] = {
        {"Enable:", true, F::Number, offsetof(Cfg, dwEnable), 4, 0, 0},
        {"Type:", true, F::Number, offsetof(Cfg, dwType), 4, 0, 0},
        {"TrustIp:", false, F::TextList, offsetof(Cfg, szTrustIP), QX_IPFILTER_TEXT, bound,
         offsetof(Cfg, dwTrustIPNum)},
        {"BannedIp:", false, F::TextList, offsetof(Cfg, szBannedIP), QX_IPFILTER_TEXT, bound,
         offsetof(Cfg, dwBannedIPNum)},
    };
};

constexpr Row kTalkRows[] = {
    {"Compression:", true, F::Number, offsetof(QXDEV_TALK_ENCODE_CFG, nCompression), 4, 0, 0},
    {"Mode:", true, F::Number, offsetof(QXDEV_TALK_ENCODE_CFG, nMode), 4, 0, 0},
};
constexpr Row kRecordRows[] = {
    {"nType:", true, F::Number, offsetof(QXDEV_RECORD_PACKET_CFG, nType), 4, 0, 0},
    {"nValue:", true, F::Number, offsetof(QXDEV_RECORD_PACKET_CFG, nValue), 4, 0, 0},
};
// Only "Enable:" must be present. A reply without the other keys still succeeds, and their fields
// keep the zeros that resetRecord put there.
constexpr Row kMmsRows[] = {
    {"Enable:", true, F::Number, offsetof(QXDEV_MMS_CFG, bEnable), 4, 0, 0},
    {"Receivers:", false, F::TextList, offsetof(QXDEV_MMS_CFG, SZReceiver), QX_MOBILE_TEXT, QX_MAX_MOBILE_RECEIVERS,
     offsetof(QXDEV_MMS_CFG, dwReceiverNum)},
    {"Type:", false, F::Byte, offsetof(QXDEV_MMS_CFG, byType), 1, 0, 0},
    {"Title:", false, F::Text, offsetof(QXDEV_MMS_CFG, SZTitle), QX_MOBILE_TEXT, 0, 0},
};
// This table and the next differ only in the list key. Their offsets come from
// QXDEV_MOBILE_NUMBERS_CFG, so the SMS and dial-in records passed with them must keep that layout.
constexpr Row kSendersRows[] = {
    {"Enable:", true, F::Number, offsetof(QXDEV_MOBILE_NUMBERS_CFG, bEnable), 4, 0, 0},
    {"Senders:", false, F::TextList, offsetof(QXDEV_MOBILE_NUMBERS_CFG, SZNumber), QX_MOBILE_TEXT,
     QX_MAX_MOBILE_RECEIVERS, offsetof(QXDEV_MOBILE_NUMBERS_CFG, dwNumberNum)},
};
constexpr Row kCallersRows[] = {
    {"Enable:", true, F::Number, offsetof(QXDEV_MOBILE_NUMBERS_CFG, bEnable), 4, 0, 0},
    {"Callers:", false, F::TextList, offsetof(QXDEV_MOBILE_NUMBERS_CFG, SZNumber), QX_MOBILE_TEXT,
     QX_MAX_MOBILE_RECEIVERS, offsetof(QXDEV_MOBILE_NUMBERS_CFG, dwNumberNum)},
};
// The download rate is read into a record of its own: one integer.
struct RateRecord {
    int32_t rate;
};
// The key is required, so a reply without it makes the read fail instead of reporting a rate of 0.
constexpr Row kRateRows[] = {
    {"DownloadRate:", true, F::Number, offsetof(RateRecord, rate), 4, 0, 0},
};

// Stores a number at a raw offset. Width 1 keeps the low byte, so 300 is stored as 44; other
// widths write exactly four bytes, so a row for a number must describe a 32-bit field.
void putNumber(unsigned char* at, std::size_t width, long value)
{
    if (width == 1) {
        *at = static_cast<unsigned char>(value);
        return;
    }
    const auto v = static_cast<uint32_t>(value);
    // Copied as bytes because the target is a raw position in a record whose type is not known
    // here. A value of -1 becomes 0xFFFFFFFF and reads back as -1 from a signed field.
    std::memcpy(at, &v, sizeof v);
}

// Cuts the text to width - 1 characters and terminates it. The width must be at least 1, since 0
// would wrap in the subtraction. Bytes after the terminator are left as they were.
void putText(unsigned char* at, std::size_t width, const char* value)
{
    auto* out = reinterpret_cast<char*>(at);
    const std::size_t n = ::strnlen(value, width - 1);
    std::memcpy(out, value, n);
    out[n] = '\0';
}

// The one walker of the key tables (CTextConfig::ReadKeys).
int walk(const std::string& reply, const Row* rows, std::size_t count, void* record)
{
    auto* base = static_cast<unsigned char*>(record);
    for (std::size_t i = 0; i < count; ++i) {
        const Row& row = rows[i];
        // The tables in this file leave valueSize at 0, so the default of 64 applies: a value of
        // 63 characters is read, one of 64 is treated like a missing key.
        const std::size_t size = row.valueSize != 0 ? row.valueSize : kValueSize;
        std::vector<char> buffer(size);
        char* value = buffer.data();
        if (row.field == F::TextList) {
            uint32_t n = 0;
            std::size_t from = 0;
            // Each search starts just after the previous key, which is how a repeated key yields
            // successive entries. The list ends at the bound, when no further key is found, or at
            // a value too long for the buffer; later entries are then not looked at. An empty
            // value still takes an entry.
            while (static_cast<int>(n) < row.bound &&
                   (from = CTextConfig::GetProtocolValue(reply, row.key, from, value, size)) !=
                       std::string::npos) {
                // Entries lie back to back, so entry n starts n * width bytes after the first. The
                // loop's bound test keeps this inside the array.
                putText(base + row.offset + n * row.width, row.width, value);
                ++n;
            }
            // Written even when no entry was found, so an absent list gives a count of 0. Lists
            // never fail the walk, because the required flag is not consulted for them.
            std::memcpy(base + row.countOffset, &n, sizeof n);
            continue;
        }
        // Single keys are searched from the start of the reply each time, so the order of lines in
        // the reply does not have to match the order of the rows.
        if (CTextConfig::GetProtocolValue(reply, row.key, 0, value, size) == std::string::npos) {
            // Stops at the first required key that cannot be read. Rows already handled stay in
            // the record, so callers must not take a failed record as complete.
            if (row.required) return kRefused;
            continue;
        }
        // Text that does not start with a number converts to 0, so such a value cannot be told
        // from a real 0 in the record.
        const long number = std::atol(value);
        switch (row.field) {
        case F::Text: putText(base + row.offset, row.width, value); break;
        case F::Positive: base[row.offset] = number > 0 ? 1 : 0; break;
        case F::NonZero: base[row.offset] = number != 0 ? 1 : 0; break;
        default: putNumber(base + row.offset, row.width, number); break;
        }
    }
    return 0;
}

// A text field of a record as a value of one line: false when it holds a
// line break.
bool lineText(const char* field, std::size_t width) { return CTextConfig::LineValueOk(field, width); }

// A bounded copy of a record's text into a device-layer field.
template <std::size_t N>
void copyField(char (&to)[N], const char* from, std::size_t fromWidth)
{
    // Both sides are bounded: the source may lack a terminator within fromWidth, and the target
    // keeps one place for its own. With N = 16, a text of 20 characters is cut to 15.
    const std::size_t n = std::min(::strnlen(from, fromWidth), N - 1);
    std::memcpy(to, from, n);
    to[n] = '\0';
}

}  // namespace

// --- the text of the replies ------------------------------------------------------

int CTextConfig::ReadKeys(const std::string& text, const KeyRow* rows, std::size_t count, void* record)
{
    return walk(text, rows, count, record);
}

// The match ignores line starts, so "Type:" is also found inside "nType:". In
// "Enable:1\r\nType:2\r\n" the key "Type:" is found at 10, its value runs from 15 to 16, and 15 is
// returned for the next search.
std::size_t CTextConfig::GetProtocolValue(const std::string& text, const char* key, std::size_t from, char* value,
                                          std::size_t size)
{
    if (key == nullptr || value == nullptr || size == 0 || from > text.size()) return std::string::npos;
    const std::size_t at = text.find(key, from);
    if (at == std::string::npos) return std::string::npos;
    const std::size_t begin = at + std::strlen(key);
    // A missing line end gives npos, the largest size_t, so the minimum turns it into the end of
    // the text and a last line without CR LF is still read.
    const std::size_t end = std::min(text.find("\r\n", begin), text.size());
    const std::size_t length = end - begin;
    // Equal length is refused too, because the terminator needs a place. The caller's buffer is
    // untouched on this path and on the earlier failures.
    if (length >= size) return std::string::npos;
    // Clearing the whole buffer first supplies the terminator for the shorter copy that follows.
    std::memset(value, 0, size);
    std::memcpy(value, text.data() + begin, length);
    return begin;
}

// Here the key is given without its colon. For "A:1\r\nRate:25\r\n" and "Rate", the key is found
// at 5 after a line end, the colon stands at 9, the value starts at 10 and the result is 2.
int CTextConfig::GetValueFormNewPacket(const char* text, const char* key, char* value, int size)
{
    if (text == nullptr || key == nullptr || value == nullptr || size < 1) return -2;
    const char* at = std::strstr(text, key);
    if (at == nullptr) return -1;
    const std::size_t keyLength = std::strlen(key);
    // The distance test comes first so that the two characters before the key are read only when
    // they exist.
    const bool lineStart = at == text || (at - text >= 2 && at[-2] == '\r' && at[-1] == '\n');
    // A key that itself begins with CR LF carries its own line start, so it is accepted without
    // the tests for a colon and a preceding line end. Only the first occurrence is judged; a later
    // proper one is not searched for.
    const bool asKey = (at[keyLength] == ':' && lineStart) || std::strncmp(at, "\r\n", 2) == 0;
    if (!asKey) return -3;
    const char* begin = at + keyLength;
    // At the end of the text there is no separator to skip, and stepping on would pass the
    // terminator.
    if (*begin != '\0') ++begin;  // the separator
    const char* end = std::strstr(begin, "\r\n");
    const std::size_t length = end != nullptr ? static_cast<std::size_t>(end - begin) : std::strlen(begin);
    // Only a value longer than the buffer is refused; the value is copied without a terminator.
    if (length > static_cast<std::size_t>(size)) return 0;
    std::memcpy(value, begin, length);
    return static_cast<int>(length);
}

// Looks at no more than limit characters and stops at a terminator, so a full field without one
// can be checked. An empty value passes, a null one does not.
bool CTextConfig::LineValueOk(const char* value, std::size_t limit)
{
    if (value == nullptr) return false;
    const std::size_t n = ::strnlen(value, limit);
    return std::find_if(value, value + n, [](char c) { return c == '\r' || c == '\n'; }) == value + n;
}

// --- the reader frame -------------------------------------------------------------

int CTextConfig::Query(afk_device_s* device, TextRequest type, void* param, int size, std::string& reply, int waitMs)
{
    if (!m_transport.query) return code(NET_UNSUPPORTED);
    // The buffer starts zeroed, so the text scan below finds an end even when the transport writes
    // fewer bytes than it was given and adds no terminator.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size)]());
    if (buffer == nullptr) {
        SetBasicInfo(kSource, __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(kTraceMemory), "Cannot allocate memory, size=%d", size);
        return code(NET_SYSTEM_ERROR);
    }
    // Starting at 0 means a query that succeeds without setting a length is handled as an empty
    // reply.
    int length = 0;
    const int r = m_transport.query(device, type, param, buffer.get(), size, &length, waitMs);
    if (r < 0) return r;
    if (length < 1) {
        SetBasicInfo(kSource, __LINE__, SDKLOG_ERROR);
        SDKLogTraceOut(static_cast<int>(kTraceEmpty), "empty response data.");
        return kRefused;
    }
    // The reported length only decides whether there is a reply. The text itself ends at its first
    // zero byte or at the buffer's size.
    reply.assign(buffer.get(), ::strnlen(buffer.get(), static_cast<std::size_t>(size)));
    return r;
}

// The common path of the readers: query, then walk the table. With checkHandle false, a null
// device goes on to the transport unchanged.
int CTextConfig::Read(afk_device_s* device, TextRequest type, int replySize, const KeyRow* rows, std::size_t rowCount,
                      void* record, bool checkHandle, int waitMs)
{
    if (checkHandle && device == nullptr) return code(NET_INVALID_HANDLE);
    std::string text;
    const int r = Query(device, type, nullptr, replySize, text, waitMs);
    if (r < 0) return r;
    const int w = walk(text, rows, rowCount, record);
    // A failed walk replaces the transport's result; otherwise that result is passed on, so
    // success is a non-negative number and not necessarily 0.
    return w < 0 ? w : r;
}

// The size has to be set after the clearing, which would wipe it. Readers call this before the
// handle test and the query, so the caller's old values are gone even when the read fails, and
// whatever size the caller had set is replaced.
template <typename T>
void resetRecord(T& cfg)
{
    std::memset(static_cast<void*>(&cfg), 0, sizeof cfg);
    cfg.dwSize = sizeof cfg;
}

int CTextConfig::GetDevNewConfig_IPFilter(afk_device_s* device, QXDEV_IPIFILTER_CFG& cfg, int waitMs)
{
    resetRecord(cfg);
    using R = FilterRows<QXDEV_IPIFILTER_CFG>;
    return Read(device, TextRequest::IpFilterQuery, kFilterReply, R::rows, std::size(R::rows), &cfg, true, waitMs);
}

int CTextConfig::GetDevNewConfig_IPFilter_EX(afk_device_s* device, QXDEV_IPIFILTER_CFG_EX& cfg, int waitMs)
{
    resetRecord(cfg);
    using R = FilterRows<QXDEV_IPIFILTER_CFG_EX>;
    // Sends the same request as the plain filter query; only the reply buffer and the record's
    // table are larger or different.
    return Read(device, TextRequest::IpFilterQuery, kFilterReplyEx, R::rows, std::size(R::rows), &cfg, true, waitMs);
}

int CTextConfig::GetDevNewConfig_TalkEncode(afk_device_s* device, QXDEV_TALK_ENCODE_CFG& cfg, int waitMs)
{
    resetRecord(cfg);
    return Read(device, TextRequest::TalkConfigQuery, kSmallReply, kTalkRows, std::size(kTalkRows), &cfg, true, waitMs);
}

int CTextConfig::GetDevNewConfig_RecordPacketLen(afk_device_s* device, QXDEV_RECORD_PACKET_CFG& cfg, int waitMs)
{
    resetRecord(cfg);
    return Read(device, TextRequest::RecordLengthQuery, kSmallReply, kRecordRows, std::size(kRecordRows), &cfg, true,
                waitMs);
}

int CTextConfig::GetDevNewConfig_MMS(afk_device_s* device, QXDEV_MMS_CFG& cfg, int waitMs)
{
    resetRecord(cfg);
    return Read(device, TextRequest::EventMessageQuery, kMobileReply, kMmsRows, std::size(kMmsRows), &cfg, true,
                waitMs);
}

int CTextConfig::GetDevNewConfig_SMSACTIVE(afk_device_s* device, QXDEV_SMSACTIVATION_CFG& cfg, int waitMs)
{
    resetRecord(cfg);
    return Read(device, TextRequest::SmsActivationQuery, kMobileReply, kSendersRows, std::size(kSendersRows), &cfg,
                true, waitMs);
}

int CTextConfig::GetDevNewConfig_DIALIN(afk_device_s* device, QXDEV_DIALINACTIVATION_CFG& cfg, int waitMs)
{
    resetRecord(cfg);
    return Read(device, TextRequest::DialInQuery, kMobileReply, kCallersRows, std::size(kCallersRows), &cfg, true,
                waitMs);
}

int CTextConfig::GetDevNewConfig_DownloadRate(afk_device_s* device, int& rate, int waitMs)
{
    RateRecord record{0};
    const int r =
        Read(device, TextRequest::DownloadBitrateQuery, kRateReply, kRateRows, std::size(kRateRows), &record, false, waitMs);
    // The caller's rate is assigned only after a full read, so a failure leaves it as it was.
    // Success is reported as 1 whatever non-negative result the transport gave.
    if (r < 0) return r;
    rate = record.rate;
    return 1;
}

// --- the writers -------------------------------------------------------------------

template <typename Filter>
int CTextConfig::SetIPFilter(afk_device_s* device, const Filter* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    constexpr uint32_t kBound = FilterRows<Filter>::bound;
    auto filter = std::make_unique<afk_ip_filter_s>();
    std::memset(filter.get(), 0, sizeof *filter);
    filter->enable = static_cast<int32_t>(cfg->dwEnable);
    filter->type = static_cast<int32_t>(cfg->dwType);
    // The limit is applied while the count is still unsigned, so a huge count becomes the bound
    // instead of turning negative in the signed field. Entries beyond the bound are dropped
    // without an error.
    filter->bannedCount = static_cast<int32_t>(std::min(cfg->dwBannedIPNum, kBound));
    filter->trustedCount = static_cast<int32_t>(std::min(cfg->dwTrustIPNum, kBound));
    for (int i = 0; i < filter->bannedCount; ++i) {
        if (!lineText(cfg->szBannedIP[i], QX_IPFILTER_TEXT)) return kIllegal;
        copyField(filter->banned[i], cfg->szBannedIP[i], QX_IPFILTER_TEXT);
    }
    for (int i = 0; i < filter->trustedCount; ++i) {
        if (!lineText(cfg->szTrustIP[i], QX_IPFILTER_TEXT)) return kIllegal;
        copyField(filter->trusted[i], cfg->szTrustIP[i], QX_IPFILTER_TEXT);
    }
    // Tested after the record, so a bad value is reported as illegal even when no setup function
    // is present.
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    // The request stays owned by the unique_ptr and is freed when this returns, so the pointer
    // handed over is good only during the call.
    return m_transport.setup(device, TextRequest::IpFilterSet, filter.get(), waitMs);
}

int CTextConfig::SetDevNewConfig_IPFilter(afk_device_s* device, const QXDEV_IPIFILTER_CFG* cfg, int waitMs)
{
    return SetIPFilter(device, cfg, waitMs);
}

int CTextConfig::SetDevNewConfig_IPFilter_EX(afk_device_s* device, const QXDEV_IPIFILTER_CFG_EX* cfg, int waitMs)
{
    return SetIPFilter(device, cfg, waitMs);
}

int CTextConfig::SetDevNewConfig_TalkEncode(afk_device_s* device, const QXDEV_TALK_ENCODE_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    int32_t words[kTalkModeWord + 1] = {};
    // A compression of 0 is sent as 1. With compression 0 and mode 2 the five words are 1, 0, 0,
    // 0, 2; the words between stay zero from the initialiser.
    words[0] = cfg->nCompression == 0 ? 1 : cfg->nCompression;
    words[kTalkModeWord] = cfg->nMode;
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::TalkConfigSet, words, waitMs);
}

int CTextConfig::SetDevNewConfig_RecordPacketLen(afk_device_s* device, const QXDEV_RECORD_PACKET_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    // The order is fixed: the type goes first, the value second.
    int32_t words[2] = {cfg->nType, cfg->nValue};
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::RecordLengthSet, words, waitMs);
}

int CTextConfig::SetDevNewConfig_MMS(afk_device_s* device, const QXDEV_MMS_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    auto list = std::make_unique<afk_mobile_list_s>();
    std::memset(list.get(), 0, sizeof *list);
    list->enable = static_cast<int32_t>(cfg->bEnable);
    list->type = cfg->byType;
    // The title is checked before the receivers, and a line break in either refuses the whole
    // write. Only the counted receivers are checked; entries past the count are ignored.
    if (!lineText(cfg->SZTitle, QX_MOBILE_TEXT)) return kIllegal;
    copyField(list->title, cfg->SZTitle, QX_MOBILE_TEXT);
    list->count = static_cast<int32_t>(std::min<uint32_t>(cfg->dwReceiverNum, QX_MAX_MOBILE_RECEIVERS));
    for (int i = 0; i < list->count; ++i) {
        if (!lineText(cfg->SZReceiver[i], QX_MOBILE_TEXT)) return kIllegal;
        copyField(list->entries[i], cfg->SZReceiver[i], QX_MOBILE_TEXT);
    }
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, TextRequest::EventMessageSet, list.get(), waitMs);
}

// Shared by the SMS and dial-in writers, which differ only in the request type. It uses the same
// list structure as the message write, but leaves its type and title at zero.
int CTextConfig::SetNumbers(afk_device_s* device, TextRequest type, const QXDEV_MOBILE_NUMBERS_CFG* cfg, int waitMs)
{
    if (cfg == nullptr) return kIllegal;
    auto list = std::make_unique<afk_mobile_list_s>();
    std::memset(list.get(), 0, sizeof *list);
    list->enable = static_cast<int32_t>(cfg->bEnable);
    // Clamped before the loop, which therefore stays inside the caller's array even when the
    // stated count is larger than its room.
    list->count = static_cast<int32_t>(std::min<uint32_t>(cfg->dwNumberNum, QX_MAX_MOBILE_RECEIVERS));
    for (int i = 0; i < list->count; ++i) {
        if (!lineText(cfg->SZNumber[i], QX_MOBILE_TEXT)) return kIllegal;
        copyField(list->entries[i], cfg->SZNumber[i], QX_MOBILE_TEXT);
    }
    if (!m_transport.setup) return code(NET_UNSUPPORTED);
    return m_transport.setup(device, type, list.get(), waitMs);
}

int CTextConfig::SetDevNewConfig_SMSACTIVE(afk_device_s* device, const QXDEV_SMSACTIVATION_CFG* cfg, int waitMs)
{
    return SetNumbers(device, TextRequest::SmsActivationSet, cfg, waitMs);
}

int CTextConfig::SetDevNewConfig_DIALIN(afk_device_s* device, const QXDEV_DIALINACTIVATION_CFG* cfg, int waitMs)
{
    return SetNumbers(device, TextRequest::DialInSet, cfg, waitMs);
}
