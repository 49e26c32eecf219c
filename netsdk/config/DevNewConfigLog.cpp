// The device log: one query over the search channel (binary records, or the
// text answer of devices that announce the text log query), and the JSON
// log search answered from such queries for devices that do not serve it.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "netsdk/config/NewConfigUtil.h"
#include "netsdk/transport/platform/SdkBase.h"

using namespace newconfig;
using NetSDK::Json::Value;

namespace {

constexpr int kRawRecord = 16;         // a binary log record
constexpr int kTextLogMode = 2;        // the search channel's text log query
// Positive flags announce binary records with more to follow; this value marks the last binary
// packet.
constexpr int kFlagLastBinary = -1;
constexpr int kFlagText = -2;
constexpr std::size_t kMaxTypes = 10;
constexpr const char* kTimeFormat = "%04d-%02d-%02d %02d:%02d:%02d";

// What the search channel's callback fills; lives on the waiting thread
// until the channel is closed.
struct LogReply {
    // The buffer belongs to the caller of the query; the callback only writes into it.
    char* buffer = nullptr;
    int size = 0;  // bytes
    // Records stored so far, which is also the index of the next free place.
    int count = 0;
    // For binary answers, `start` is the number of records still to skip and `end` the number
    // still to pass before the range is over. Both shrink as packets arrive.
    int start = 0;
    int end = 0;
    uint8_t layout = QXLOG_LAYOUT_SHORT;
    int result = -1;
    // Set once the answer is complete; later callbacks are then turned away.
    bool done = false;
    COSEvent* event = nullptr;
};

int recordSize(uint8_t layout) { return layout == QXLOG_LAYOUT_LONG ? sizeof(tagQXLOG_ITEM_EX) : sizeof(tagQXLOG_ITEM); }

// The members both layouts share, at the same places.
tagQXLOG_ITEM& head(char* record) { return *reinterpret_cast<tagQXLOG_ITEM*>(record); }
// Writing through head() into a long record works only while the layouts agree up to this member,
// so a moved szContext stops the build.
static_assert(offsetof(tagQXLOG_ITEM, szContext) == offsetof(tagQXLOG_ITEM_EX, szContext), "shared log members");

// The result is stored before the event is set, because the waiting thread may read it as soon as
// it wakes.
void finish(LogReply& r, int result)
{
    r.result = result;
    r.done = true;
    SetEventEx(*r.event);
}

// Packs a time into 32 bits: second from bit 0, minute from 6, hour from 12, day from 17, month
// from 22 and years since 2000 from 26. Midnight on 5 March 2024 gives 0x60CA0000. The year has
// six bits, so 2000 to 2063 can be told apart.
uint32_t packTime(int year, int month, int day, int hour, int minute, int second)
{
    return static_cast<uint32_t>(second & 0x3F) | (static_cast<uint32_t>(minute & 0x3F) << 6) |
           (static_cast<uint32_t>(hour & 0x1F) << 12) | (static_cast<uint32_t>(day & 0x1F) << 17) |
           (static_cast<uint32_t>(month & 0x0F) << 22) | (static_cast<uint32_t>((year - 2000) & 0x3F) << 26);
}

// The value of `key` in one text record: the key at the record's start or
// right after a CR LF, the value up to the next CR LF or the record's end.
bool keyValue(const std::string& record, const std::string& key, std::string& value, bool afterLineEnd = false)
{
    // The colon keeps a key from matching a longer one that begins alike. Since only line starts
    // are compared, "Context" does not match inside "DetailContext" either.
    const std::string k = key + ":";
    std::size_t at = 0;
    // `at` equals the size when the record ends in CR LF; comparing there is still legal and
    // simply finds nothing.
    while (at <= record.size()) {
        // With `afterLineEnd` the record's first line is passed over, even if it holds the key.
        if ((!afterLineEnd || at > 0) && record.compare(at, k.size(), k) == 0) {
            const std::size_t from = at + k.size();
            const std::size_t to = record.find("\r\n", from);
            value = record.substr(from, to == std::string::npos ? std::string::npos : to - from);
            return true;
        }
        const std::size_t next = record.find("\r\n", at);
        if (next == std::string::npos) return false;
        at = next + 2;
    }
    return false;
}

// Copies a value only if it fits whole; an empty or longer one leaves the field alone. No
// terminator is written: the buffer was zeroed before the query, and `longest` is one less than
// the field, so the last byte stays zero.
template <std::size_t N>
void putText(char (&to)[N], const std::string& value, std::size_t longest)
{
    if (value.empty() || value.size() > longest) return;
    std::memcpy(to, value.data(), value.size());
}

// Fills one record from its "key:value" lines. A key that is absent leaves its member at the zero
// the buffer was cleared to.
void fillText(char* record, const std::string& text, uint8_t layout)
{
    tagQXLOG_ITEM& h = head(record);
    std::string v;
    if (keyValue(text, "Type", v)) h.nLogType = std::atoi(v.c_str());
    if (keyValue(text, "Username", v)) putText(h.szUser, v, sizeof h.szUser - 1);
    // The long layout takes the time only from a "Time" line after a CR LF.
    if (keyValue(text, "Time", v, layout == QXLOG_LAYOUT_LONG)) {
        int t[6];
        char tail = 0;
        // `tail` catches anything after the seconds: "2024/3/5/8/0/0" converts six items and is
        // taken, while one more character makes seven and the time stays zero.
        if (std::sscanf(v.c_str(), "%d/%d/%d/%d/%d/%d%c", &t[0], &t[1], &t[2], &t[3], &t[4], &t[5], &tail) == 6)
            h.stuTime.value = packTime(t[0], t[1], t[2], t[3], t[4], t[5]);
    }
    if (keyValue(text, "Context", v)) putText(h.szContext, v, sizeof h.szContext - 1);
    // The kind tells the JSON search how to step through the buffer, so it is set even for a
    // record with no known key.
    h.bKind = QXLOG_KIND_TEXT;
    if (layout == QXLOG_LAYOUT_LONG) {
        auto& l = *reinterpret_cast<tagQXLOG_ITEM_EX*>(record);
        if (keyValue(text, "Operation", v)) putText(l.szOperation, v, sizeof l.szOperation - 1);
        // Unlike the other texts, a detail that is too long is cut to fit instead of being left
        // out.
        if (keyValue(text, "DetailContext", v)) putText(l.szDetail, v.substr(0, sizeof l.szDetail - 1), sizeof l.szDetail - 1);
    }
}

// The result is the position in the list plus one, so reordering the words changes the type
// numbers sent to the device. The first word found wins: "Storage.Event" gives 3, not 4. Zero
// means no word matched.
int logTypeOf(const std::string& name)
{
    constexpr const char* kWords[] = {"System", "Config", "Storage", "Event", "Record",
                                      "Account", "Log", "Playback", "RemoteDevice"};
    for (int i = 0; i < static_cast<int>(std::size(kWords)); ++i)
        if (name.find(kWords[i]) != std::string::npos) return i + 1;
    return 0;
}

bool readTime(const Value& v, NET_TIME& t)
{
    if (!v.isString()) return false;
    int f[6];
    // The parts are collected first, so a text that does not match leaves `t` unchanged; for a new
    // search that means a zero time.
    if (std::sscanf(v.asCString(), kTimeFormat, &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]) != 6) return false;
    uint32_t* out[] = {&t.dwYear, &t.dwMonth, &t.dwDay, &t.dwHour, &t.dwMinute, &t.dwSecond};
    for (int i = 0; i < 6; ++i) *out[i] = static_cast<uint32_t>(f[i]);
    return true;
}

// The year is written as the full year: the stored year less 2000 came out
// as a time no reader of the search's own "%04d-..." texts takes for it.
std::string timeText(uint32_t packed)
{
    char text[64];
    // Takes apart what packTime() puts together: 0x60CA0000 is written as "2024-03-05 00:00:00".
    std::snprintf(text, sizeof text, "%d-%02d-%02d %02d:%02d:%02d", static_cast<int>((packed >> 26) & 0x3F) + 2000,
                  static_cast<int>((packed >> 22) & 0x0F), static_cast<int>((packed >> 17) & 0x1F),
                  static_cast<int>((packed >> 12) & 0x1F), static_cast<int>((packed >> 6) & 0x3F),
                  static_cast<int>(packed & 0x3F));
    return text;
}

// The length is bounded by the array, so a field filled to its last byte without a terminator is
// still read within its limits.
template <std::size_t N>
std::string text(const char (&a)[N])
{
    return std::string(a, ::strnlen(a, N));
}

}  // namespace

// Collects the device's answer into the LogReply behind `user`. Binary records may come in several
// calls, whereas a text answer is completed in one; either way finish() wakes the thread in
// QueryDeviceLog. Flags other than these are passed over with 1.
int CDevNewConfig::QueryDeviceLogWaitFunc(afk_channel_s*, unsigned char* data, unsigned int length, void* flagValue,
                                          void* user)
{
    auto* r = static_cast<LogReply*>(user);
    if (r == nullptr || r->done) return -1;
    // The flag travels as the value of the pointer itself and must not be dereferenced.
    const int flag = static_cast<int>(reinterpret_cast<intptr_t>(flagValue));
    const int stride = recordSize(r->layout);
    if (flag == kFlagLastBinary || flag > 0) {
        // Binary records are short records whatever layout was asked for.
        const int shortStride = static_cast<int>(sizeof(tagQXLOG_ITEM));
        const bool last = flag == kFlagLastBinary;
        // An incomplete record at the end is ignored: 40 bytes hold two records. The last packet
        // may also carry no data, and then it just ends the query.
        int n = data == nullptr ? 0 : static_cast<int>(length / kRawRecord);
        const unsigned char* at = data;
        // Skips records before the asked range, across packets if needed. With start 10, end 20
        // and packets of 8, the first packet leaves start 2 and end 12; the second drops two
        // records, leaves end 10 and stores six.
        if (r->start > 0) {
            if (r->start < n) {
                at += static_cast<std::size_t>(r->start) * kRawRecord;
                n -= r->start;
                r->end -= r->start;
                r->start = 0;
            } else {
                r->start -= n;
                r->end -= n;
                n = 0;
            }
        }
        const int room = r->size / shortStride - r->count;
        // Takes the least of what arrived, what fits and what the range still wants. The lower
        // bound of zero covers a range that is already used up.
        const int take = std::max(0, std::min({n, room, r->end}));
        for (int i = 0; i < take; ++i, at += kRawRecord) {
            char* record = r->buffer + static_cast<std::size_t>(r->count) * static_cast<std::size_t>(shortStride);
            tagQXLOG_ITEM& h = head(record);
            // The type is a little-endian 16-bit number at bytes 4 and 5, after the packed time in
            // bytes 0 to 3.
            h.nLogType = at[4] | (at[5] << 8);
            h.stuTime.value = static_cast<uint32_t>(at[0]) | (static_cast<uint32_t>(at[1]) << 8) |
                        (static_cast<uint32_t>(at[2]) << 16) | (static_cast<uint32_t>(at[3]) << 24);
            h.bKind = QXLOG_KIND_RAW;
            // The whole raw record is kept here, so for this kind szContext holds bytes and not
            // text.
            std::memcpy(h.szContext, at, kRawRecord);
            ++r->count;
        }
        r->end -= take;
        if (!last) return 1;
        finish(*r, 1);
        return 1;
    }
    if (flag == kFlagText) {
        // An empty text answer counts as a finished query with no records, so the waiting caller
        // gets success and not a time-out.
        if (data == nullptr || length == 0) {
            r->count = 0;
            finish(*r, 1);
            return -1;
        }
        // The copy uses the given length, so the data needs no terminating zero.
        const std::string all(reinterpret_cast<const char*>(data), length);
        const int capacity = r->size / stride;
        std::size_t from = 0;
        int filled = 0;
        // Records are parted by '|': a text with one bar gives two records. Those beyond the
        // buffer's capacity are dropped.
        while (filled < capacity) {
            const std::size_t bar = all.find('|', from);
            fillText(r->buffer + static_cast<std::size_t>(filled) * static_cast<std::size_t>(stride),
                     all.substr(from, bar == std::string::npos ? std::string::npos : bar - from), r->layout);
            ++filled;
            if (bar == std::string::npos) break;
            from = bar + 1;
        }
        r->count = filled;
        finish(*r, 1);
        return 1;
    }
    return 1;
}

// Opens a search channel, waits for the callback to finish and closes the channel again. Devices
// with the text log ability get the query as text lines; for others the mode stays at its zero
// default and the range is applied to the binary records in the callback.
int CDevNewConfig::QueryDeviceLog(afk_device_s* device, const QUERY_DEVICE_LOG_PARAM* query, char* buffer, int size,
                                  int* count, int waitMs)
{
    if (device == nullptr || query == nullptr || buffer == nullptr || count == nullptr || waitMs < 1 || size < 0)
        return kIllegalParam;
    // Declared outside the branch because `p.queryData` points into its storage when the channel
    // is opened; it must not change after that pointer is taken.
    std::string request;
    afk_search_channel_param_s p{};
    p.fun = QueryDeviceLogWaitFunc;
    p.queryType = SearchQuery::Log;
    // The ability question and the query share the caller's wait.
    const CallDeadline deadline(waitMs);
    if (m_host->AbilityWord(device, kWordTextLog, true, waitMs) != 0) {
        const auto line = [&](const char* format, auto... values) {
            char text[256];
            std::snprintf(text, sizeof text, format, values...);
            request += text;
        };
        const NET_TIME& s = query->stuStartTime;
        const NET_TIME& e = query->stuEndTime;
        line("Type:%d\r\n", query->emLogType);
        line("Username:%s\r\n", "");
        line("StartTime:%d/%d/%d/%d/%d/%d\r\n", s.dwYear, s.dwMonth, s.dwDay, s.dwHour, s.dwMinute, s.dwSecond);
        line("EndTime:%d/%d/%d/%d/%d/%d\r\n", e.dwYear, e.dwMonth, e.dwDay, e.dwHour, e.dwMinute, e.dwSecond);
        line("StRecordNum:%d\r\n", query->nStartNum);
        line("EdRecordNum:%d\r\n", query->nEndNum);
        if (query->nChannelID != 0) line("Channel:%d\r\n", query->nChannelID);
        p.mode = kTextLogMode;
        p.subtype = query->emLogType;
        p.queryData = reinterpret_cast<const unsigned char*>(request.c_str());
        p.queryDataLength = static_cast<int32_t>(request.size());
    }
    *count = 0;
    // The record fillers depend on this zeroing for terminators and absent members, so a reused
    // buffer shows nothing of an earlier query.
    std::memset(buffer, 0, static_cast<std::size_t>(size));
    if (deadline.over()) return kTimeout;
    COSEvent event;
    CreateEventEx(event, true, false);
    LogReply r;
    r.buffer = buffer;
    r.size = size;
    r.start = query->nStartNum;
    r.end = query->nEndNum;
    // Any value other than the long layout is treated as short, and the callback's stride follows
    // from it.
    r.layout = query->nLogStuType == QXLOG_LAYOUT_LONG ? QXLOG_LAYOUT_LONG : QXLOG_LAYOUT_SHORT;
    r.event = &event;
    p.userdata = &r;
    int error = 0;
    afk_channel_s* channel = device->open_channel(device, ChannelKind::Search, &p, &error);
    if (channel == nullptr) {
        CloseEventEx(event);
        // The channel's own error code is preferred; the general one is used when it gave none.
        return error != 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
    }
    const bool signalled = WaitForDeviceAnswer(device, event, static_cast<unsigned>(deadline.remainingMs())) == 0;
    // The channel is closed on success and time-out alike, before `r` and `event` go out of scope,
    // since the callback writes through both.
    channel->close(channel);
    ResetEventEx(event);
    CloseEventEx(event);
    // After a time-out the count stays 0, even if some binary records have already reached the
    // buffer.
    if (!signalled) return kTimeout;
    *count = r.count;
    return r.result;
}

int CDevNewConfig::CloseChannelOfDevice(afk_device_s* device)
{
    // A running "log.doFind" holds this lock during its device queries, so this call may wait for
    // it to end.
    std::lock_guard<std::mutex> lock(m_csSearches);
    for (auto it = m_searches.begin(); it != m_searches.end();)
        it = it->second.device == device ? m_searches.erase(it) : std::next(it);
    return 0;
}

// Plays the device's side of a log search. "log.startFind" only stores the condition under a new
// token, "log.doFind" queries the device and moves the start number on, and "log.stopFind" forgets
// the token. A find needs the token of an earlier start.
int CDevNewConfig::QueryLogByBinary(afk_device_s* device, const char* request, uint32_t requestSize, char* out,
                                    uint32_t outSize, int waitMs)
{
    if (request == nullptr || *request == '\0' || requestSize == 0 || out == nullptr || outSize == 0)
        return kIllegalParam;
    if (device == nullptr || !m_host->IsDeviceValid(device)) return code(NET_INVALID_HANDLE);
    Value req;
    if (!ParseJson(request, req) || !req.isObject() || !req["method"].isString()) return -1;
    const std::string method = req["method"].asString();
    const Value& params = req["params"];

    if (method == "log.startFind") {
        const Value& condition = params["condition"];
        if (!params.isMember("condition") || condition.isNull()) return -1;
        LogSearch search;
        search.device = device;
        const uint32_t token = NextSequence();
        readTime(condition["StartTime"], search.query.stuStartTime);
        readTime(condition["EndTime"], search.query.stuEndTime);
        const Value& types = condition["Types"];
        // Only the first ten entries are looked at. Unknown names and repeats are skipped but
        // still use up one of the ten.
        for (unsigned i = 0; types.type() == NetSDK::Json::arrayValue && i < types.size() && i < kMaxTypes; ++i) {
            const int t = types[i].isString() ? logTypeOf(types[i].asString()) : 0;
            if (t != 0 && std::find(search.types.begin(), search.types.end(), t) == search.types.end())
                search.types.push_back(t);
        }
        search.query.nStartNum = condition["StartNo"].isIntegral() ? condition["StartNo"].asInt() : 0;
        search.query.nLogStuType = QXLOG_LAYOUT_LONG;
        Value reply;
        reply["params"]["token"] = token;
        reply["result"] = true;
        // The search is stored only after its token has reached the caller, so a buffer that is
        // too small leaves no entry that nobody could stop.
        if (!CopyText(WriteJson(reply), out, outSize)) return kTooSmall;
        std::lock_guard<std::mutex> lock(m_csSearches);
        m_searches[token] = search;
        return 0;
    }

    if (method == "log.doFind") {
        const int count = params["count"].isIntegral() ? params["count"].asInt() : 0;
        // A missing or non-numeric count reads as 0 and is refused here too.
        if (count <= 0) return kIllegalParam;
        const uint32_t token = params["token"].isIntegral() ? params["token"].asUInt() : 0;
        // The searches are served one at a time, the device queries included:
        // two finds of one search then read consecutive records, and each
        // advances the start number the other one reads.
        std::lock_guard<std::mutex> lock(m_csSearches);
        auto found = m_searches.find(token);
        if (found == m_searches.end()) return -1;
        // The reference stays valid because the lock is held until the method returns, so no other
        // thread can erase the entry.
        LogSearch& search = found->second;
        // The device is asked for no more than one buffer of records at a time.
        const int asked = std::min(count, kMaxFindCount);
        // The end number lies one past the last record wanted: from 0, a count of 1000 is cut to
        // 256 and asks for records 0 to 255.
        search.query.nEndNum = search.query.nStartNum + asked;
        const std::size_t bytes = static_cast<std::size_t>(asked) * sizeof(tagQXLOG_ITEM_EX);
        std::unique_ptr<char[]> buffer(new (std::nothrow) char[bytes]);
        if (buffer == nullptr) return kNoMemory;
        Value reply;
        reply["params"]["items"] = Value(NetSDK::Json::arrayValue);
        Value& items = reply["params"]["items"];
        std::vector<int> types = search.types;
        // A search without usable types still makes one query, with type 0.
        if (types.empty()) types.push_back(0);
        int lastCount = 0;
        // The queries of the types share the caller's wait.
        const CallDeadline deadline(waitMs);
        for (int type : types) {
            // Once the wait is used up the remaining types are left out, and the reply carries
            // what was read until then.
            if (deadline.over()) break;
            // Works on a copy, so the type of one pass does not stay in the stored search.
            QUERY_DEVICE_LOG_PARAM q = search.query;
            q.emLogType = type;
            int got = 0;
            const int queried =
                QueryDeviceLog(device, &q, buffer.get(), static_cast<int>(bytes), &got, deadline.remainingMs());
            lastCount = got;
            // A type whose query fails adds no items; the others are still asked.
            if (queried < 0) continue;
            // A device without the text log query answers with binary records,
            // stored as short records: those are read in short strides, with
            // no operation and no detail.
            const bool raw = got > 0 && head(buffer.get()).bKind == QXLOG_KIND_RAW;
            for (int i = 0; i < got; ++i) {
                Value item;
                if (raw) {
                    const auto& record = reinterpret_cast<const tagQXLOG_ITEM*>(buffer.get())[i];
                    item["Time"] = timeText(record.stuTime.value);
                    item["User"] = text(record.szUser);
                    item["Type"] = "";
                    item["Detail"] = "";
                } else {
                    const auto& record = reinterpret_cast<const tagQXLOG_ITEM_EX*>(buffer.get())[i];
                    item["Time"] = timeText(record.stuTime.value);
                    item["User"] = text(record.szUser);
                    item["Type"] = text(record.szOperation);
                    item["Detail"] = text(record.szDetail);
                }
                items.append(item);
            }
        }
        // Counts the items of this reply over all types together: two types with three records
        // each give 6.
        reply["params"]["found"] = items.size();
        reply["result"] = true;
        // Returning here leaves the start number where it was, so the caller can ask for the same
        // records again with a larger buffer.
        if (!CopyText(WriteJson(reply), out, outSize)) return kTooSmall;
        search.query.nStartNum += lastCount;
        return 0;
    }

    if (method == "log.stopFind") {
        const uint32_t token = params["token"].isIntegral() ? params["token"].asUInt() : 0;
        {
            // The lock covers just the removal. A second stop with the same token finds nothing
            // and returns -1.
            std::lock_guard<std::mutex> lock(m_csSearches);
            if (m_searches.erase(token) == 0) return -1;
        }
        Value reply;
        reply["result"] = true;
        return CopyText(WriteJson(reply), out, outSize) ? 0 : -1;
    }
    // Methods outside the three above are refused without asking the device.
    return -1;
}
