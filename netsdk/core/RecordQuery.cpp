// The record query of the search module: binary searches in batches of
// sixteen entries and the JSON search, each within the caller's one wait.
#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/SearchRecordAndPlayBack.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/SmallModules.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

namespace {

// Passed as the first argument of the CORE_LOG calls below, so entries of the API form and of the
// list form carry the same module name.
const char* const kSource = "SearchRecordAndPlayBack";
// A batch of exactly this many entries means that more records may follow; a shorter one ends the
// search. It also sizes the reply buffer and the local batch arrays, so they all change together.
constexpr int kBatch = 16;
// The last error of an API query that covered its range.
constexpr uint32_t kRangeCovered = 0xFFFFFFFFu;
// Kept as a signed int because it is multiplied and compared with maxBytes, which a caller may
// pass as a negative number.
constexpr int kEntry = static_cast<int>(sizeof(NET_RECORDFILE_INFO));
// The function masks: how long they are waited for, and the bits read.
constexpr int kMaskWaitMs = 1000;
// The picture-in-picture decision's own wait.
constexpr int kPicInPicWaitMs = 3000;
constexpr uint32_t kJsonRecordSearch = 2;  // CFunctionMasks::RecordSearch
// Record types of the card searches: by card number, by several card
// fields, pictures by card number and pictures.
constexpr int kCardRecords = 4, kCardRecordsAlso = 5, kCardFieldRecords = 10;
constexpr int kPicturesByCard = 8, kPictures = 9;
// These types cannot be searched without a card text. Pictures by card are left out on purpose of
// this test: their text has its own, shorter limit, checked separately by both search forms.
bool byCardText(int type) { return type == kCardRecords || type == kCardRecordsAlso || type == kCardFieldRecords; }
// The card text of a picture search by card fills a 20-byte field.
constexpr std::size_t kPictureCardText = 20;
// The card-protocol state kept in the device: not asked yet, asked and
// supported, asked and not supported; and the system information that
// answers it (a first byte of 1: supported).
constexpr int32_t kCardProtocolUnknown = -1, kCardProtocolSupported = 3, kCardProtocolNone = 0;
constexpr int kCardProtocolInfo = 25;

// Search functions return a count or 0 on success and an error code on failure, told apart by r <
// 0. An unsigned code with its top bit set becomes negative here: 0x8000004f turns into
// -2147483569.
int code(uint32_t c) { return static_cast<int>(c); }

// Packs the date so that a plain integer comparison orders it: year 2000, month 3, day 5 gives
// 20000305. This holds while month and day stay below 100.
uint32_t dateNumber(const NET_TIME& t) { return t.dwYear * 10000 + t.dwMonth * 100 + t.dwDay; }
// The time of day packed the same way: 14:07:09 gives 140709. It says nothing about the date, so
// it decides only between equal date numbers.
uint32_t dayNumber(const NET_TIME& t) { return t.dwHour * 10000 + t.dwMinute * 100 + t.dwSecond; }

// A record starts no later than the end time.
bool startsByEnd(const NET_RECORDFILE_INFO& r, const NET_TIME& end)
{
    // The dates are compared first and the times only on a tie. A record starting at the very
    // second of the end time still counts as inside the range.
    const uint32_t d = dateNumber(r.startTime), e = dateNumber(end);
    return d < e || (d == e && dayNumber(r.startTime) <= dayNumber(end));
}

void toQueryTime(const NET_TIME& t, int32_t out[6])
{
    // The order year, month, day, hour, minute, second is that of the query's time arrays; both
    // the start and the end time go through here.
    out[0] = static_cast<int32_t>(t.dwYear);
    out[1] = static_cast<int32_t>(t.dwMonth);
    out[2] = static_cast<int32_t>(t.dwDay);
    out[3] = static_cast<int32_t>(t.dwHour);
    out[4] = static_cast<int32_t>(t.dwMinute);
    out[5] = static_cast<int32_t>(t.dwSecond);
}

// The reply record of one search batch: the caller's buffer of 16 entries.
struct RecordBatchReply {
    // Guards the fields below between the channel's callback and the waiting searchBatch. The
    // waker of a logout takes it too, though it changes nothing.
    std::mutex mutex;
    std::condition_variable cv;
    // Set once, by the first answer, whether it was accepted or refused. The wait tests it, so an
    // answer that arrives before the sleep is not lost and a spurious wake-up does not end the
    // wait.
    bool signalled = false;
    // Stays -1 until an answer has been accepted, which lets searchBatch tell a refused answer
    // from an accepted empty one (result 0, count 0).
    int result = -1;
    int count = 0;
    unsigned char buffer[kBatch * sizeof(NET_RECORDFILE_INFO)] = {};
};

}  // namespace

// Receives the answer to one search request. The user pointer is the RecordBatchReply that
// searchBatch put into the channel parameters; it must live until the channel is closed. Returns 1
// when the entries were stored and -1 when the answer was refused or came after the first.
int CSearchRecordAndPlayBack::QueryRecordFileInfoFunc(afk_channel_s*, unsigned char* data, unsigned int length,
                                                       void* param, void* user)
{
    auto* r = static_cast<RecordBatchReply*>(user);
    if (r == nullptr) return -1;
    const bool countIsLength = reinterpret_cast<intptr_t>(param) == 1;
    int stored = -1;
    {
        std::lock_guard<std::mutex> lock(r->mutex);
        // A second answer must not touch the buffer, because searchBatch may already have been
        // woken by the first and be about to read it.
        if (r->signalled) return -1;  // one batch per channel
        if (countIsLength) {
            // Unconverted bytes of the device are no record entries: the
            // batch is refused rather than read as a count.
            r->count = 0;
        } else if (length <= sizeof r->buffer && (data != nullptr || length == 0)) {
            // The branch condition has bounded the length by the buffer. An empty answer skips the
            // copy, as its data pointer may be null, and still counts as a success with no
            // records.
            if (length > 0) std::memcpy(r->buffer, data, length);
            // The division rounds down, so trailing bytes that do not make up a whole entry are
            // not counted.
            r->count = static_cast<int>(length / sizeof(NET_RECORDFILE_INFO));
            r->result = 0;
            stored = 1;
        }
        // Set for refused answers as well: the waiting search then fails at once with a data error
        // instead of sitting out its whole wait.
        r->signalled = true;
    }
    // Notifying after the lock is released lets the woken thread take the mutex straight away.
    r->cv.notify_all();
    return stored;
}

namespace {

// Whether a full batch moved the search on: the next one must start later
// than this one did, or the device would be asked the same again.
bool movedOn(const NET_TIME& before, const NET_TIME& after)
{
    // Equal times count as no progress. If a batch began at 10:00:00 and the next would begin at
    // 10:00:00 again, the same sixteen entries could come back without end.
    if (qxrecord::CompareTime(after, before) > 0) return true;
    CORE_LOG(kSource, SDKLOG_ERROR, 0x90030007, "Query record failed for device return error");
    return false;
}

// A batch that got no answer within the search's wait, in the words of the
// API form or of the list form.
void logTimeout(bool listForm)
{
    if (listForm)
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90002001, "Protocol error it may result from network timeout.");
    else
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90002001, "Failed to query record, err:%d", code(NET_NETWORK_ERROR));
}

void closeChannel(afk_channel_s* ch)
{
    // Accepts a null channel and a channel without a close function, and does nothing for either.
    if (ch != nullptr && ch->close != nullptr) ch->close(ch);
}

}  // namespace

// ===========================================================================
// Record query

int CSearchRecordAndPlayBack::searchBatch(afk_device_s* device, int channel, int type, const NET_TIME& start,
                                          const NET_TIME& end, const char* card, bool byTime, bool lastBatch,
                                          int cardProtocol, int waitMs, NET_RECORDFILE_INFO* out, bool listForm)
{
    // The channel holds a raw pointer to this reply, so it has to outlive the channel. Once the
    // channel is open, every way out of this function passes closeChannel before the reply is
    // freed.
    auto reply = std::make_unique<RecordBatchReply>();
    afk_search_channel_param_s p{};
    p.fun = QueryRecordFileInfoFunc;
    p.userdata = reply.get();
    p.no = channel;
    p.queryType = SearchQuery::RecordFiles;
    p.query.channel = channel;
    p.query.queryType = type;
    toQueryTime(start, p.query.startTime);
    toQueryTime(end, p.query.endTime);
    if (card != nullptr) std::strncpy(p.query.cardText, card, 255);
    p.query.endTimeFlag = byTime ? 1 : 0;
    // Starts at 0, the value sent with the query if get_info leaves it unchanged.
    int32_t stream = 0;
    device->get_info(device, DeviceInfo::RecordStreamType, &stream);
    p.query.capability = stream;
    // Tells the device that the caller expects no further request after this one. The API form
    // derives it from the room left in the buffer, the list form from having seen a record past
    // the end time.
    p.query.callerFlag1 = lastBatch ? 1 : 0;
    p.mode = cardProtocol;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::Search, &p, &error);
    if (ch == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, error, "Open channel failed when query record file");
        // An error that is zero or positive would look like a record count to the callers, so it
        // is replaced by a code of the SDK.
        return error < 0 ? error : code(NET_OPEN_CHANNEL_ERROR);
    }
    bool got;
    bool woken = false;
    {
        // A logout or shut-down ends the wait: the waker takes the reply's
        // lock, so the wake-up cannot fall between the test and the sleep.
        DvrCallWait listed(
            device,
            [](void* arg) {
                // The empty locked block is the point here: once the lock has been obtained, the
                // waiter is either asleep and hears the notification, or has yet to test its
                // condition and sees the wake-up.
                auto* r = static_cast<RecordBatchReply*>(arg);
                { std::lock_guard<std::mutex> lock(r->mutex); }
                r->cv.notify_all();
            },
            reply.get());
        {
            std::unique_lock<std::mutex> lock(reply->mutex);
            // Three things end this wait: an answer, a wake-up by logout or shut-down, and the
            // time limit. Only the time limit leaves got false, as the condition is tested once
            // more when the time runs out.
            got = reply->cv.wait_for(lock, std::chrono::milliseconds(waitMs),
                                     [&] { return reply->signalled || listed.woken(); });
        }
        // Read while the entry is still listed, since it is destroyed at the end of this block.
        woken = listed.woken();
    }
    closeChannel(ch);  // no callback runs after this
    // Tested before the answer: a call woken by a logout reports that even if a batch arrived at
    // the same moment.
    if (woken) return qxcore::WokenCallError();
    if (!got) {
        logTimeout(listForm);
        return code(NET_NETWORK_ERROR);
    }
    // An answer came, but the callback refused it. This is a data error, unlike the silence
    // handled above.
    if (reply->result == -1) {
        if (listForm)
            CORE_LOG(kSource, SDKLOG_ERROR, NET_RETURN_DATA_ERROR,
                     "Error occurs when verify returned data. The result of receivedata is error.");
        else
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90030007, "Query record failed for device return error");
        return code(NET_RETURN_DATA_ERROR);
    }
    // Never more than the sixteen entries that out must have room for. With n below 16 the rest of
    // out keeps its old contents, so callers may read only the first n.
    const int n = std::min(reply->count, kBatch);
    std::memcpy(out, reply->buffer, static_cast<std::size_t>(n) * sizeof(NET_RECORDFILE_INFO));
    return n;
}

int CSearchRecordAndPlayBack::nextBatch(afk_device_s* device, int channel, int type, const NET_TIME& start,
                                        const NET_TIME& end, const char* card, bool byTime, bool lastBatch,
                                        int cardProtocol, const qxrecord::SearchDeadline& deadline,
                                        NET_RECORDFILE_INFO* out, bool listForm)
{
    // The time left is worked out anew for every batch. With a wait of 5000 ms of which 3200 ms
    // are used, this batch may wait 1800 ms.
    const int left = deadline.left();
    // With no time left the request is not sent at all, and the caller sees the same error as for
    // a batch that timed out.
    if (left == 0) {
        logTimeout(listForm);
        return code(NET_NETWORK_ERROR);
    }
    return searchBatch(device, channel, type, start, end, card, byTime, lastBatch, cardProtocol, left, out, listForm);
}

// Answers 1 when the device supports the card protocol and 0 otherwise. The 0 also covers an
// invalid handle, a failed question and an answer of the wrong size, so callers cannot tell these
// from a real no.
int CSearchRecordAndPlayBack::SearchRecordProtocol(afk_device_s* device, int waitMs)
{
    if (m_pManager->IsDeviceValid(device, 0) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", static_cast<void*>(device));
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    // Preset to the unknown state, so the device is asked if get_info leaves the value as it is.
    int32_t state = kCardProtocolUnknown;
    device->get_info(device, DeviceInfo::RecordProtocol, &state);
    if (state == kCardProtocolSupported) return 1;
    if (state != kCardProtocolUnknown) return 0;
    // Asked once: an answer is kept, a failed question is asked again.
    unsigned char answer[4] = {};
    int returned = 0;
    const int r = m_pManager->DevConfig().QuerySystemInfo(device, kCardProtocolInfo, reinterpret_cast<char*>(answer),
                                                          sizeof answer, &returned, waitMs);
    // Returning before set_info keeps the stored state unknown. A single timeout therefore does
    // not mark the device as unsupported for later searches.
    if (r < 0 || returned != static_cast<int>(sizeof answer)) return 0;
    state = answer[0] == 1 ? kCardProtocolSupported : kCardProtocolNone;
    device->set_info(device, DeviceInfo::RecordProtocol, &state);
    return state == kCardProtocolSupported ? 1 : 0;
}

CFunctionMasks CSearchRecordAndPlayBack::functionMasks(afk_device_s* device, const qxcore::CallDeadline& deadline)
{
    // The masks read at login are kept by the device; they are asked for
    // again only when missing, within what is left of the caller's wait.
    CFunctionMasks masks;
    // The order matters: the masks kept by the device cost no wait, so the query below runs only
    // when they are empty and time remains. If both yield nothing, the masks are returned empty.
    masks.FromDevice(device);
    if (masks.Empty() && !deadline.passed()) masks.Query(m_pManager->DevConfig(), device, deadline.upTo(kMaskWaitMs));
    return masks;
}

// The form that fills a caller's buffer. It settles the device's abilities first, then takes
// either the JSON search, which does everything in one call, or the binary loop, which asks batch
// after batch. Returns 0 on success, also when the buffer was too small for all records, and a
// negative code on failure. If a later batch fails, the records already stored and their count
// stay in place.
int CSearchRecordAndPlayBack::QueryRecordFile(afk_device_s* device, int channel, int type, NET_TIME* start,
                                              NET_TIME* end, char* card, NET_RECORDFILE_INFO* files, int maxBytes,
                                              int* count, int waitMs, bool byTime)
{
    if (m_pManager->IsDeviceValid(device, 0) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", static_cast<void*>(device));
        return code(NET_INVALID_HANDLE);
    }
    if (start == nullptr || end == nullptr || files == nullptr || count == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, p1:%p, p2:%p, p3:%p, p4:%p",
                 static_cast<void*>(start), static_cast<void*>(end), static_cast<void*>(files),
                 static_cast<void*>(count));
        return code(NET_ILLEGAL_PARAM);
    }
    if (qxrecord::CompareTime(*start, *end) > 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90030003, "Begin time is larger than end time.");
        return code(NET_ILLEGAL_PARAM);
    }
    // A wait of zero or less is replaced by the manager's request wait. This must come before the
    // deadline is made, which counts from this value.
    if (waitMs <= 0) waitMs = m_pManager->RequestWait(waitMs);
    // One wait for the whole call: the preliminary queries and the search,
    // however many batches it takes.
    const qxrecord::SearchDeadline deadline(waitMs);
    // The device function masks are read through the binary configuration;
    // a device that does not give them is searched with the binary search.
    if (!deadline.passed()) m_pManager->GetPicInPicAblity(device, deadline.upTo(kPicInPicWaitMs));
    bool continueQuery = false;
    bool jsonSearch = false;
    {
        const CFunctionMasks masks = functionMasks(device, deadline);
        continueQuery = masks[CFunctionMasks::ImportantRecordId] != 0;
        // Only one bit of the mask is tested: a mask of 6 selects the JSON search, a mask of 5
        // does not.
        jsonSearch = (masks[CFunctionMasks::RecordSearch] & kJsonRecordSearch) != 0;
    }
    // Pictures by card need the device's card protocol; a picture search
    // tells the device whether it has it.
    int cardProtocol = 0;
    if (type == kPicturesByCard || type == kPictures) {
        // When the time is already used up the protocol counts as not supported. A search for
        // pictures by card then ends with NET_UNSUPPORTED, while a plain picture search goes on
        // without the protocol.
        const int supported = deadline.passed() ? 0 : SearchRecordProtocol(device, deadline.upTo(kCardProtocolWaitMs));
        if (type == kPicturesByCard && supported == 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90030004, "Use query picture by card type, but protocol not supported");
            return code(NET_UNSUPPORTED);
        }
        // Pictures by card get here only if the protocol is supported, so they send 1. Plain
        // pictures send what the device answered, 0 or 1, and all other types keep the 0 set
        // above.
        cardProtocol = type == kPicturesByCard ? 1 : supported;
    }
    if (jsonSearch) {
        // Rounds down to whole entries: a buffer of two and a half entries takes two records.
        const int maxCount = maxBytes / kEntry;
        std::vector<NET_RECORDFILE_INFO> list;
        if (deadline.passed()) return code(NET_NETWORK_ERROR);
        int r = QueryRecordFileV3(device, channel, type, *start, *end, card, deadline.left(), byTime, list, maxCount,
                                  0);
        if (r < 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90030005, "Failed to query record by json method");
            return r;
        }
        *count = static_cast<int>(list.size());
        const std::size_t n = std::min(list.size(), static_cast<std::size_t>(std::max(0, maxCount)));
        for (std::size_t i = 0; i < n; ++i) files[i] = list[i];
        return 0;
    }
    *count = 0;
    // The card checks from here on serve the binary search. The JSON search has returned by now
    // and builds its card condition in InitFindFileCondition.
    const std::size_t cardLength = card != nullptr ? std::strlen(card) : 0;
    if ((byCardText(type) && (card == nullptr || cardLength > 256)) ||
        (type == kPicturesByCard && cardLength > kPictureCardText)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90030006, "Failed to query record by card: card is null or too long");
        return code(NET_ILLEGAL_PARAM);
    }
    // A card text passed along with any other type is dropped here, so it cannot narrow a search
    // that does not go by card.
    const char* cardText = (byCardText(type) || type == kPicturesByCard) ? card : nullptr;
    // A negative size is treated as no room. The first record that comes in then ends the call
    // with count 0 and NET_INSUFFICIENT_BUFFER as the last error.
    if (maxBytes < 0) maxBytes = 0;
    NET_TIME from = *start;
    bool first = true;
    NET_RECORDFILE_INFO batch[kBatch];
    for (;;) {
        // True when this batch could fill what is left of the buffer. With room for 40 entries the
        // requests start at counts 0, 16 and 32; 16 and 32 are below 40, but 48 is not, so the
        // third is marked as the last. The product is taken in 64 bits.
        const bool lastBatch = static_cast<int64_t>(*count + kBatch) * kEntry >= maxBytes;
        // Set on the device before each request, also when it is 0, so that a mark left by an
        // earlier search does not make a new one look like its continuation.
        int32_t cont = (!first && continueQuery) ? 1 : 0;
        device->set_info(device, DeviceInfo::RecordQueryContinues, &cont);
        const int n =
            nextBatch(device, channel, type, from, *end, cardText, byTime, lastBatch, cardProtocol, deadline, batch);
        if (n < 0) return n;
        // An empty batch is a normal end: nothing was found, or the previous full batch held the
        // last records. Unlike a short batch, it leaves the last error untouched.
        if (n == 0) return 0;
        bool stop = n < kBatch;
        // Remembers where this batch started, as the loop below moves from; movedOn compares the
        // two afterwards.
        const NET_TIME cursor = from;
        for (int i = 0; i < n; ++i) {
            // A record past the end stops further requests but not this loop, so later entries of
            // the batch that do start in time are still kept.
            if (!startsByEnd(batch[i], *end)) {
                stop = true;
                continue;
            }
            if (static_cast<int64_t>(*count) * kEntry + kEntry > maxBytes) {
                CORE_LOG(kSource, SDKLOG_DEBUG, 0x90030008, "Insufficient out buffer to save record!");
                // The records that fit are kept; the caller learns the list
                // is not complete.
                CManager::SetLastError(NET_INSUFFICIENT_BUFFER);
                return 0;
            }
            files[*count] = batch[i];
            ++*count;
            // The next request begins one second after the end of the record just stored: a record
            // ending at 10:15:30 makes it start at 10:15:31, and that record is not found again.
            from = qxrecord::AddSeconds(batch[i].endTime, 1);
            first = false;
        }
        if (stop) {
            // The range is covered (a short batch, or a record past its
            // end): a success that leaves this mark as the last error.
            CORE_LOG(kSource, SDKLOG_ERROR, kRangeCovered, "Unknown error");
            CManager::SetLastError(kRangeCovered);
            return 0;
        }
        // Reached only after a full batch whose records all fitted and lay in the range. Without
        // this test a device that repeats itself would keep the loop going until the deadline.
        if (!movedOn(cursor, from)) return code(NET_RETURN_DATA_ERROR);
    }
}

// The form that collects into a list, with no buffer limit. It runs the same loop as
// QueryRecordFile, but its records can be filtered by kind and sorted by start time, and any
// failure leaves the list empty. Only a null device is refused here, so the caller has to pass a
// live one.
int CSearchRecordAndPlayBack::Process_QueryRecordfile(afk_device_s* device, int channel, int type,
                                                      const NET_TIME* start, const NET_TIME* end, const char* card,
                                                      int waitMs, bool byTime, std::vector<NET_RECORDFILE_INFO>& list,
                                                      bool playbackFilter)
{
    // Cleared before the first check, so that no early return leaves the records of a previous
    // search behind.
    list.clear();
    if (device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Error device handle=%p", static_cast<void*>(device));
        return code(NET_INVALID_HANDLE);
    }
    if (start == nullptr || end == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param. time_start:%p, time_end:%p",
                 static_cast<const void*>(start), static_cast<const void*>(end));
        return code(NET_ILLEGAL_PARAM);
    }
    if (qxrecord::CompareTime(*start, *end) > 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param. The start time is greater than end time.");
        return code(NET_ILLEGAL_PARAM);
    }
    const qxrecord::SearchDeadline deadline(waitMs);
    bool sort = false;
    bool jsonSearch = false;
    {
        const CFunctionMasks masks = functionMasks(device, deadline);
        sort = masks[CFunctionMasks::ImportantRecordId] != 0;
        jsonSearch = (masks[CFunctionMasks::RecordSearch] & kJsonRecordSearch) != 0;
    }
    // The protocol question uses up part of the same deadline. With no time left it is not asked,
    // and the search is refused as unsupported.
    if (type == kPicturesByCard &&
        (deadline.passed() || SearchRecordProtocol(device, deadline.upTo(kCardProtocolWaitMs)) == 0)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90030006, "The device does not support query picture by card.");
        return code(NET_UNSUPPORTED);
    }
    int32_t filter = 0;
    device->get_info(device, DeviceInfo::RecordFilter, &filter);
    // Both search roads return through this. A failure discards the records gathered so far, so
    // callers never see a partial list; a success is sorted only if the device's mask asks for it.
    // The stable sort keeps the device's order among records with the same start time.
    auto sorted = [&](int r) {
        if (r < 0) list.clear();
        else if (sort)
            std::stable_sort(list.begin(), list.end(), [](const NET_RECORDFILE_INFO& a, const NET_RECORDFILE_INFO& b) {
                return qxrecord::CompareTime(a.startTime, b.startTime) < 0;
            });
        return r;
    };
    if (jsonSearch) {
        int kindFilter = 0;
        // The JSON search is told the kind beforehand, whereas the binary loop sorts out records
        // after they arrive. Filter 2 becomes type 1 and filter 3 type 2; other filters keep the
        // caller's type and are handed on as kindFilter alone.
        if (playbackFilter && filter != 0) {
            if (filter == 2) type = 1;
            if (filter == 3) type = 2;
            kindFilter = filter;
        }
        if (deadline.passed()) return code(NET_NETWORK_ERROR);
        return sorted(QueryRecordFileV3(device, channel, type, *start, *end, card, deadline.left(), byTime, list, -1,
                                        kindFilter));
    }
    const int cardLength = card != nullptr ? static_cast<int>(std::strlen(card)) : 0;
    if (byCardText(type) && (card == nullptr || cardLength > 256)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001,
                 "Invalid param. cardid is NULL or the length of cardid is too long. cardid:%p, strlen(cardid):%d",
                 static_cast<const void*>(card), cardLength);
        return code(NET_ILLEGAL_PARAM);
    }
    if (type == kPicturesByCard && cardLength > static_cast<int>(kPictureCardText)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001,
                 "Invalid param. The length of cardid is too long. strlen(cardid):%d", cardLength);
        return code(NET_ILLEGAL_PARAM);
    }
    NET_TIME from = *start;
    bool stop = false;
    bool first = true;
    int result = 0;
    NET_RECORDFILE_INFO batch[kBatch];
    bool more = true;
    while (more) {
        int32_t cont = (!first && sort) ? 1 : 0;
        device->set_info(device, DeviceInfo::RecordQueryContinues, &cont);
        // The stop flag is passed as the last-batch mark, so it is true only for the closing
        // request that follows a full batch with a record past the end.
        const int n = nextBatch(device, channel, type, from, *end, card, byTime, stop, 0, deadline, batch, true);
        if (n < 0) {
            result = n;
            break;
        }
        // Uses stop as it was before this batch. If a full batch sets stop below, more is already
        // true and one more request goes out; after that one, stop makes more false whatever comes
        // back.
        more = n == kBatch && !stop;
        // Tested before the new entries are added, so passing the limit is noticed when the
        // following batch arrives. The result is then an error, which empties the list.
        if (list.size() > kMaxListRecords) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x9003000a, "The size of lstRecordFile is larger than 5000");
            result = code(NET_RETURN_DATA_ERROR);
            break;
        }
        const NET_TIME cursor = from;
        bool progressed = false;
        for (int i = 0; i < n; ++i) {
            // Leaves the loop at the first record past the end, so the rest of the batch is not
            // looked at.
            if (!startsByEnd(batch[i], *end)) {
                stop = true;
                break;
            }
            // A stored filter of 2 keeps records of kind 1, a filter of 3 those of kind 2; a
            // filter of 0 keeps all. The time below moves on for dropped records too, otherwise a
            // batch without a matching kind would look like a search that is stuck.
            if (!(playbackFilter && filter != 0 && batch[i].recordKind != static_cast<uint8_t>(filter - 1)))
                list.push_back(batch[i]);
            from = qxrecord::AddSeconds(batch[i].endTime, 1);
            progressed = true;
        }
        first = false;
        // A full batch that set stop is followed by one last request; one
        // that did not must have moved the search on.
        if (more && !stop && !(progressed && movedOn(cursor, from))) {
            result = code(NET_RETURN_DATA_ERROR);
            break;
        }
    }
    return sorted(result);
}

// Translates a record type and the caller's card text into the condition of the JSON search.
// Returns 0 when the condition is complete; on a negative code it is only partly filled and must
// not be used.
int CSearchRecordAndPlayBack::InitFindFileCondition(NET_IN_MEDIA_QUERY_FILE& c, int channel, int type,
                                                    const NET_TIME& start, const NET_TIME& end, int streamType,
                                                    const char* card)
{
    // The zeroed structure is the starting point for all cases: nEventCount counts up from 0
    // below, and fields a type does not set stay 0.
    std::memset(&c, 0, sizeof c);
    c.dwSize = sizeof c;
    c.nChannelID = channel;
    c.stuStartTime = start;
    c.stuEndTime = end;
    c.byVideoStream = static_cast<uint8_t>(streamType);
    switch (type) {
    case 0:
        c.nMediaType = 2;
        return 0;
    case 1:
    case 2:
    case 3:
    case 11:
        c.nMediaType = 2;
        c.emFlagList[0] = 3;
        c.nFalgCount = 1;
        if (type == 1) c.nEventList[c.nEventCount++] = 285;
        if (type == 2) c.nEventList[c.nEventCount++] = 284;
        // Type 3 asks for the events of type 1 and type 2 together, so its condition lists two.
        if (type == 3) {
            c.nEventList[c.nEventCount++] = 285;
            c.nEventList[c.nEventCount++] = 284;
        }
        if (type == 11) c.nEventList[c.nEventCount++] = 512;
        return 0;
    case 9:
        c.nMediaType = 1;
        return 0;
    case 4:
    case 5:
    case 10: {
        if (card == nullptr) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid prm, cardid:%p", static_cast<const void*>(card));
            return code(NET_ILLEGAL_PARAM);
        }
        c.emFlagList[0] = 14;
        c.nFalgCount = 1;
        c.stuCardInfo.dwSize = sizeof c.stuCardInfo;
        std::vector<std::string> words;
        // The card text may carry several words joined by "&&". "A1&&2&&50" gives "A1", "2" and
        // "50", and two separators in a row give an empty word between them. A word is added
        // before the loop can end, so words[0] exists even for an empty text.
        std::string text = card;
        for (std::size_t at = 0;;) {
            const std::size_t next = text.find("&&", at);
            words.push_back(text.substr(at, next == std::string::npos ? std::string::npos : next - at));
            if (next == std::string::npos) break;
            at = next + 2;
        }
        if (type == 10) {
            // The condition holds 16 words; more cannot be asked for.
            if (words.size() > 16) return code(NET_ILLEGAL_PARAM);
            // For type 10 each word becomes a search field of its own, in the order given.
            c.stuCardInfo.emType = 1;
            c.stuCardInfo.nFieldCount = static_cast<int32_t>(words.size());
            for (std::size_t i = 0; i < words.size(); ++i)
                std::strncpy(c.stuCardInfo.szFields[i], words[i].c_str(), 255);
        } else {
            // For types 4 and 5 the position decides the meaning: card number, trade type, amount,
            // error. "A1&&2&&50" sets the number to A1, the trade type to 2 and the amount to 50,
            // and leaves nError at 0. Words after the fourth are ignored.
            c.stuCardInfo.emType = 0;
            std::strncpy(c.stuCardInfo.szCardNo, words[0].c_str(), 255);
            if (words.size() > 1) c.stuCardInfo.emTradeType = std::atoi(words[1].c_str());
            if (words.size() > 2) std::strncpy(c.stuCardInfo.szAmount, words[2].c_str(), 63);
            if (words.size() > 3) c.stuCardInfo.nError = std::atoi(words[3].c_str());
        }
        return 0;
    }
    default:
        CORE_LOG(kSource, SDKLOG_ERROR, 0x8000004f, "The device does not support current operation");
        return code(NET_UNSUPPORTED);
    }
}

// The JSON road shared by both search forms. The caller sets the limit: the buffer form passes the
// number of entries that fit, the list form -1. waitMs is what remains of the caller's deadline.
int CSearchRecordAndPlayBack::QueryRecordFileV3(afk_device_s* device, int channel, int type, const NET_TIME& start,
                                                const NET_TIME& end, const char* card, int waitMs, bool byTime,
                                                std::vector<NET_RECORDFILE_INFO>& list, int maxCount, int kindFilter)
{
    int32_t stream = 0;
    device->get_info(device, DeviceInfo::RecordStreamType, &stream);
    auto c = std::make_unique<NET_IN_MEDIA_QUERY_FILE>();
    int r = InitFindFileCondition(*c, channel, type, start, end, stream, card);
    // A type or card text that cannot be expressed ends here, before any search is sent to the
    // device.
    if (r < 0) return r;
    return m_pManager->FileOperate().FindRecordFile(device, c.get(), list, maxCount, waitMs, byTime, kindFilter);
}

