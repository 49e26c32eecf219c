/*
 * Plays recordings back, downloads them to files, and keeps the open record searches and the
 * record-info subscriptions with their queued updates. A start call checks the device, sets up a
 * session, opens a download channel whose callback gets the entry as user data, and lists the
 * entry under the channel pointer, which is also the caller's handle. In a playback the channel
 * callback fills a buffer and asks for the next record at a file end, while a feeder thread drains
 * that buffer to the render and the data callback and reports the position. A download has no
 * thread of its own: its channel callback writes the blocks to a temporary file. The lists have a
 * mutex each, and a stop takes its entry out under that mutex but closes it after letting go.
 */
#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/SearchRecordAndPlayBack.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <new>
#include <string>
#include <thread>

#include <unistd.h>

#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/NetPlayBackBuffer.h"
#include "netsdk/core/SmallModules.h"
#include "netsdk/requests/ReqSearch.h"

namespace {

// A stop's hold on its device, ended when the stop is done.
struct DeviceUse {
    // Both pointers are borrowed. Build the object only after HoldDeviceToEnd has returned 0: its
    // destructor gives that hold back on whichever path the stop returns.
    CManager* manager;
    afk_device_s* device;
    ~DeviceUse() { manager->EndDeviceUse(device); }
};

}  // namespace
namespace {

const char* const kSource = "SearchRecordAndPlayBack";
constexpr int kEntry = static_cast<int>(sizeof(NET_RECORDFILE_INFO));
// Records are copied bytewise into the channel parameters with memcpy, so the build stops when the
// two structs differ in size. The check covers the size alone, not the order of the fields.
static_assert(sizeof(NET_RECORDFILE_INFO) == sizeof(afk_record_file_info_s), "record entries share one layout");
// The function mask bit read.
constexpr uint32_t kPlaybackByTime = 4;  // CFunctionMasks::RecordInfo
// The reply room of a subscription's detach.
constexpr int kDetachReplySize = 1024;

// A code with the top bit set turns negative, which the r < 0 tests of the callers rely on:
// 0x80000013 becomes -2147483629.
int code(uint32_t c) { return static_cast<int>(c); }

// timegm reads the fields as UTC, so neither the host's time zone nor a daylight-saving change
// shifts the difference between two times.
int64_t toSeconds(const NET_TIME& t)
{
    std::tm tm{};
    // std::tm counts years from 1900 and months from 0, days from 1: March 2024 becomes 124 and 2.
    tm.tm_year = static_cast<int>(t.dwYear) - 1900;
    tm.tm_mon = static_cast<int>(t.dwMonth) - 1;
    tm.tm_mday = static_cast<int>(t.dwDay);
    tm.tm_hour = static_cast<int>(t.dwHour);
    tm.tm_min = static_cast<int>(t.dwMinute);
    tm.tm_sec = static_cast<int>(t.dwSecond);
    return static_cast<int64_t>(::timegm(&tm));
}

// Accepts a null channel and one without a close function. The result of close is dropped here;
// stopPlayBackEntry calls close itself because it reports a failure.
void closeChannel(afk_channel_s* ch)
{
    if (ch != nullptr && ch->close != nullptr) ch->close(ch);
}

}  // namespace

// ===========================================================================
// Time helpers

namespace qxrecord {

// Returns -1, 0 or 1. The comparison is made on seconds, so fields that run over are carried
// first: 32 January equals 1 February.
int CompareTime(const NET_TIME& a, const NET_TIME& b)
{
    const int64_t x = toSeconds(a), y = toSeconds(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Goes through seconds since 1970, so carries cross days, months and years: 2023-12-31 23:59:50
// plus 20 gives 2024-01-01 00:00:10. A negative count goes back in time. gmtime_r undoes timegm,
// so the time zone stays out of it here too.
NET_TIME AddSeconds(const NET_TIME& t, int seconds)
{
    std::time_t s = static_cast<std::time_t>(toSeconds(t) + seconds);
    std::tm tm{};
    ::gmtime_r(&s, &tm);
    NET_TIME out{};
    out.dwYear = static_cast<uint32_t>(tm.tm_year + 1900);
    out.dwMonth = static_cast<uint32_t>(tm.tm_mon + 1);
    out.dwDay = static_cast<uint32_t>(tm.tm_mday);
    out.dwHour = static_cast<uint32_t>(tm.tm_hour);
    out.dwMinute = static_cast<uint32_t>(tm.tm_min);
    out.dwSecond = static_cast<uint32_t>(tm.tm_sec);
    return out;
}

// An end that is not later than the start gives 0, so a reversed record adds nothing to a sum
// instead of a huge unsigned number.
uint32_t GetOffsetTime(const NET_TIME& start, const NET_TIME& end)
{
    const int64_t d = toSeconds(end) - toSeconds(start);
    return d > 0 ? static_cast<uint32_t>(d) : 0;
}

// Turns an amount played into seconds: whole records before the point count in full, the record
// holding it in proportion to its size. With records of 1000 KB for 100 s and 500 KB for 60 s,
// 1250 KB lies 250 KB into the second one: 100 + 60 * 250 / 500 = 130.
uint32_t GetOffsetTimeByByte(const NET_RECORDFILE_INFO* records, int count, uint32_t kb)
{
    if (records == nullptr || count < 1) return 0;
    uint64_t sum = 0;
    uint32_t seconds = 0;
    for (int i = 0; i < count; ++i) {
        const uint32_t size = records[i].fileSizeKB;
        const uint32_t duration = GetOffsetTime(records[i].startTime, records[i].endTime);
        sum += size;
        if (sum >= kb) {
            // Keeps the division below from a zero size. It is reached only at the first record
            // with kb 0, since otherwise an earlier record would have returned already.
            if (size == 0) return seconds;
            const uint64_t into = kb - (sum - size);
            // The product needs 64 bits: 3600 s times 2000000 KB is already past the 32-bit range.
            return seconds + static_cast<uint32_t>(static_cast<uint64_t>(duration) * into / size);
        }
        seconds += duration;
    }
    // An amount beyond the sum of the sizes gives the length of all records together.
    return seconds;
}

// One running playback. Counters shared by the receive thread, the feeder
// thread and callers are atomics; the rest is fixed once the playback runs.
struct st_NetPlayBack_Info {
    // Null until open_channel has returned, then set under pauseMutex. The pointer is also the key
    // in m_playBacks and the handle the caller holds.
    afk_channel_s* channel = nullptr;
    afk_device_s* device = nullptr;
    int channelNo = 0;
    // Filled by NetPlayBackCallBackFunc on the channel's side and drained by pbthreadproc. Its
    // flow control calls PlayBackPauseFunc with this entry.
    std::unique_ptr<CNetPlayBack> buffer;
    // Set once the last record has ended. The feeder goes on until the buffer is empty as well, so
    // what is still queued gets played.
    std::atomic<uint8_t> downloadEnd{0};
    NET_TIME startTime{};
    NET_TIME endTime{};
    // The sum of the records' fileSizeKB. It stays 0 when the device plays by time, because the
    // one record made for the range carries no size.
    uint32_t totalKB = 0;
    std::atomic<uint64_t> receivedBytes{0};
    std::atomic<uint32_t> playedKB{0};
    fDownLoadPosCallBack posCallback = nullptr;
    LLONG posUser = 0;
    fDataCallBack dataCallback = nullptr;
    LLONG dataUser = 0;
    // The window's render (null without a window) and the frame rate it is
    // told of.
    CQXVideoRender* render = nullptr;
    std::atomic<int> frameRate{25};
    std::vector<NET_RECORDFILE_INFO> records;
    // Index into records of the file being received. After the last file it equals records.size(),
    // so check the range before indexing with it.
    std::atomic<int> currentFile{0};
    uint32_t totalSeconds = 0;
    std::atomic<uint32_t> connectionId{0};
    std::atomic<int> endReason{0};
    // Feeder thread and its stop request.
    std::thread thread;
    // Guards stop and is the mutex stopCv waits with, so a stop request cannot slip in between the
    // feeder's check and its wait.
    std::mutex stopMutex;
    std::condition_variable stopCv;
    bool stop = false;
    // The source's pause state, applied to the channel once it is open.
    std::mutex pauseMutex;
    bool sourcePaused = false;
};

// One running download, shared between the channel callback that writes the file and the calls
// that stop it or ask for its progress. The file pointer is closed and cleared under fileMutex by
// whichever comes first, the end of the transfer or a stop.
struct st_DownLoad_Info {
    afk_channel_s* channel = nullptr;
    afk_device_s* device = nullptr;
    int channelNo = 0;
    std::mutex fileMutex;  // the file against a stop on another thread
    std::FILE* file = nullptr;
    std::string target;
    std::string temp;
    int writeCount = 0;
    // Stays set after one short write: later blocks are still written, but the download then ends
    // as a failure and the target is not replaced.
    bool writeFailed = false;
    uint32_t totalKB = 0;
    // Whole KB received while the transfer runs. After its end it holds a result instead:
    // 0xFFFFFFFF for a complete file, 0xFFFFFFFE for a failure.
    std::atomic<uint32_t> doneKB{0};
    fDownLoadPosCallBack posCallback = nullptr;
    LLONG posUser = 0;
    std::atomic<int> currentFile{0};
    std::atomic<uint32_t> connectionId{0};
    std::atomic<uint64_t> receivedBytes{0};
    std::atomic<bool> finished{false};
};

}  // namespace qxrecord

using qxrecord::st_DownLoad_Info;
using qxrecord::st_NetPlayBack_Info;

// ===========================================================================
// Life cycle

CSearchRecordAndPlayBack::CSearchRecordAndPlayBack(CManager* manager) : m_pManager(manager) {}

CSearchRecordAndPlayBack::~CSearchRecordAndPlayBack() { Uninit(); }

// Starts from a clean state by ending whatever is still open, so calling it again stops the
// running playbacks and downloads.
int CSearchRecordAndPlayBack::Init()
{
    Uninit();
    return 0;
}

// Each list is swapped into a local one under its lock and taken down after the lock is released.
// stopPlayBackEntry joins the feeder thread, and a user callback on that thread may be waiting for
// the same list lock in PausePlayBack: holding it here would deadlock. Emptied lists make a second
// call harmless, as when the destructor follows.
int CSearchRecordAndPlayBack::Uninit()
{
    ReleaseAllSearchRecordInfo();
    std::map<afk_channel_s*, std::shared_ptr<st_NetPlayBack_Info>> plays;
    {
        std::lock_guard<std::mutex> lock(m_csPlayBack);
        plays.swap(m_playBacks);
    }
    for (auto& p : plays) stopPlayBackEntry(p.second, true);
    std::map<afk_channel_s*, std::shared_ptr<st_DownLoad_Info>> downs;
    {
        std::lock_guard<std::mutex> lock(m_csDownLoad);
        downs.swap(m_downLoads);
    }
    for (auto& d : downs) closeDownloadEntry(d.second, false);
    std::list<std::unique_ptr<qxcore::CCommunicateInfo>> subscriptions;
    {
        std::lock_guard<std::mutex> lock(m_csRecordInfo);
        subscriptions.swap(m_lstRecordInfo);
    }
    for (auto& s : subscriptions) detachRecordInfo(std::move(s));
    dropRecordInfoUpdates(nullptr);  // without their callbacks
    return 0;
}

namespace {

// Takes out of entries (under lock) every entry that belongs to device.
template <typename Entry>
std::vector<std::shared_ptr<Entry>> takeEntriesOf(std::mutex& lock,
                                                  std::map<afk_channel_s*, std::shared_ptr<Entry>>& entries,
                                                  afk_device_s* device)
{
    // The shared pointers are copied out before the map entries are erased, so the entries live on
    // until the caller has closed them outside the lock.
    std::vector<std::shared_ptr<Entry>> taken;
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = entries.begin(); it != entries.end();) {
        if (it->second->device == device) {
            taken.push_back(it->second);
            it = entries.erase(it);
        } else {
            ++it;
        }
    }
    return taken;
}

// Moves the entries of a list whose device is `device` into another list
// (under the list's lock).
template <typename T, typename DeviceOf>
std::list<T> takeListEntriesOf(std::mutex& lock, std::list<T>& entries, afk_device_s* device, DeviceOf deviceOf)
{
    std::list<T> taken;
    std::lock_guard<std::mutex> guard(lock);
    for (auto it = entries.begin(); it != entries.end();) {
        // The next position is taken before the splice: a spliced node belongs to the other list,
        // and stepping on from it would walk through that one.
        auto next = std::next(it);
        if (deviceOf(*it) == device) taken.splice(taken.end(), entries, it);
        it = next;
    }
    return taken;
}

}  // namespace

// Ends everything that belongs to one device. Playbacks and downloads are closed with
// destroySession false: their channels are closed, but DestroySession is not called for them. The
// updates go last, and that step also waits for a running delivery.
int CSearchRecordAndPlayBack::CloseChannelOfDevice(afk_device_s* device)
{
    // The returned list lives until the loop is done and then frees the searches it owns; the loop
    // body only clears their file lists.
    for (auto& s : takeListEntriesOf(m_csSearchRecord, m_lstSearchRecord, device,
                                     [](const std::unique_ptr<st_SearchRecord_Info>& e) { return e->device; }))
        ReleaseRecordFileInfo(*s);
    for (auto& p : takeEntriesOf(m_csPlayBack, m_playBacks, device)) stopPlayBackEntry(p, false);
    for (auto& d : takeEntriesOf(m_csDownLoad, m_downLoads, device)) closeDownloadEntry(d, false);
    for (auto& s : takeListEntriesOf(m_csRecordInfo, m_lstRecordInfo, device,
                                     [](const std::unique_ptr<qxcore::CCommunicateInfo>& e) { return e->m_pDevice; }))
        detachRecordInfo(std::move(s));
    dropRecordInfoUpdates(device);
    return 0;
}

// ===========================================================================
// Open searches, record-info subscriptions and their updates

void CSearchRecordAndPlayBack::AddSearchRecordInfo(std::unique_ptr<st_SearchRecord_Info> search)
{
    if (search == nullptr) return;
    std::lock_guard<std::mutex> lock(m_csSearchRecord);
    m_lstSearchRecord.push_back(std::move(search));
}

void CSearchRecordAndPlayBack::ReleaseRecordFileInfo(st_SearchRecord_Info& search) { search.lstRecordFile.clear(); }

void CSearchRecordAndPlayBack::ReleaseAllSearchRecordInfo()
{
    std::list<std::unique_ptr<st_SearchRecord_Info>> all;
    {
        std::lock_guard<std::mutex> lock(m_csSearchRecord);
        all.swap(m_lstSearchRecord);
    }
    for (auto& s : all) ReleaseRecordFileInfo(*s);
}

std::size_t CSearchRecordAndPlayBack::SearchRecordInfoCount()
{
    std::lock_guard<std::mutex> lock(m_csSearchRecord);
    return m_lstSearchRecord.size();
}

// The list becomes the owner. The raw pointer of the object serves as the handle by which
// ProcessDetachRecordInfo finds it again.
void CSearchRecordAndPlayBack::AddRecordInfoSubscription(std::unique_ptr<qxcore::CCommunicateInfo> subscription)
{
    if (subscription == nullptr) return;
    std::lock_guard<std::mutex> lock(m_csRecordInfo);
    m_lstRecordInfo.push_back(std::move(subscription));
}

std::size_t CSearchRecordAndPlayBack::RecordInfoSubscriptionCount()
{
    std::lock_guard<std::mutex> lock(m_csRecordInfo);
    return m_lstRecordInfo.size();
}

// The pointer is only compared with the listed ones before a match is found, so a null or stale
// handle gives NET_INVALID_HANDLE without being read through. Of two threads detaching the same
// subscription one takes it out, and the other gets the error.
int CSearchRecordAndPlayBack::ProcessDetachRecordInfo(qxcore::CCommunicateInfo* subscription)
{
    std::unique_ptr<qxcore::CCommunicateInfo> taken;
    {
        std::lock_guard<std::mutex> lock(m_csRecordInfo);
        for (auto it = m_lstRecordInfo.begin(); it != m_lstRecordInfo.end(); ++it) {
            if (subscription != nullptr && it->get() == subscription) {
                taken = std::move(*it);
                m_lstRecordInfo.erase(it);
                break;
            }
        }
    }
    if (taken == nullptr) return code(NET_INVALID_HANDLE);
    detachRecordInfo(std::move(taken));
    return 0;
}

// Owns the subscription, which is freed on return. The device is asked to detach first, while the
// channel is still open, and the channel is closed after that whatever the answer was. Without a
// device the request is skipped.
void CSearchRecordAndPlayBack::detachRecordInfo(std::unique_ptr<qxcore::CCommunicateInfo> subscription)
{
    afk_device_s* device = subscription->m_pDevice;
    if (device != nullptr) {
        CReqStorageDetachRecordInfo request;
        request.SetRequestInfo(qxcore::GetReqPublicParam(device, subscription->m_nObjectId, ChannelKind::JsonCallEx));
        afk_json_channel_param block{};
        block.requestId = request.m_id >> 8;
        block.kind = ChannelKind::JsonCallEx;
        // The answer is not read: the subscription ends either way.
        qxcore::JsonCommunicate(device, &request, &block, m_pManager->RequestWait(0), kDetachReplySize, nullptr);
    }
    closeChannel(subscription->m_pChannel);
    subscription->m_pChannel = nullptr;
}

void CSearchRecordAndPlayBack::AddRecordInfoUpdate(RecordInfoUpdate update)
{
    {
        std::lock_guard<std::mutex> lock(m_csUpdateRecord);
        m_lstUpdateRecord.push_back(std::move(update));
    }
    // Signalled after the list's lock is released, so a thread woken by it can take the updates at
    // once.
    m_pManager->SignalRecordUpdate();
}

void CSearchRecordAndPlayBack::UpdateRecordInfo()
{
    // The updates are taken out and delivered under the delivery lock only,
    // so a callback may queue another update; a shut-down or a device
    // removal empties the list and then waits for a running delivery.
    std::lock_guard<std::mutex> delivery(m_csUpdateDelivery);
    // The whole list is swapped out, so updates are delivered in the order they were queued. One
    // that a callback adds lands in the member list and waits for the next call.
    std::list<RecordInfoUpdate> updates;
    {
        std::lock_guard<std::mutex> lock(m_csUpdateRecord);
        updates.swap(m_lstUpdateRecord);
    }
    for (RecordInfoUpdate& u : updates) {
        // An empty update must be skipped before the length is worked out: front() on an empty
        // vector is undefined.
        if (u.callback == nullptr || u.records.empty()) continue;
        // The callback gets a length in bytes, not a count: three records with a dwSize of 200
        // give 600. The product is made in 64 bits and capped, because the callback takes an int.
        const int64_t length = static_cast<int64_t>(u.records.size()) * u.records.front().dwSize;
        u.callback(u.device, u.value, u.records.data(), static_cast<int>(std::min<int64_t>(length, INT32_MAX)),
                   u.user);
    }
}

// A null device stands for all of them. The list lock is released before the delivery lock is
// taken: UpdateRecordInfo takes them in the opposite order, and holding both here could deadlock.
// For the same reason this must not be reached from a record-info callback, whose thread holds the
// delivery lock already.
void CSearchRecordAndPlayBack::dropRecordInfoUpdates(afk_device_s* device)
{
    if (device == nullptr) {
        std::lock_guard<std::mutex> lock(m_csUpdateRecord);
        m_lstUpdateRecord.clear();
    } else {
        takeListEntriesOf(m_csUpdateRecord, m_lstUpdateRecord, device,
                          [](const RecordInfoUpdate& e) { return e.device; });
    }
    // A delivery that took its updates out already ends first.
    std::lock_guard<std::mutex> delivery(m_csUpdateDelivery);
}

// Counts the queued updates; those a running delivery has taken out are no longer among them.
std::size_t CSearchRecordAndPlayBack::PendingRecordInfoUpdates()
{
    std::lock_guard<std::mutex> lock(m_csUpdateRecord);
    return m_lstUpdateRecord.size();
}

// ===========================================================================
// Playback by time

namespace {

void NetPlayBack_ReadDataPauseFunc(bool pause, void* channel)
{
    auto* ch = static_cast<afk_channel_s*>(channel);
    if (ch != nullptr && ch->pause != nullptr) ch->pause(ch, pause);
}

// The buffer's flow control: pause or resume the channel's source.
void PlayBackPauseFunc(bool pause, void* user)
{
    auto* e = static_cast<st_NetPlayBack_Info*>(user);
    std::lock_guard<std::mutex> lock(e->pauseMutex);
    // Remembered even while the channel is still null. PlayBackByTimeEx sets the channel and reads
    // this flag under the same mutex, so a pause is applied whether it comes before or after that
    // moment.
    e->sourcePaused = pause;
    if (e->channel != nullptr) NetPlayBack_ReadDataPauseFunc(pause, e->channel);
}

}  // namespace

// The channel's callback for a playback. The length is read as a signed number: 0 or more is data,
// -1 the end of a file, -2 a reply packet. Returns 1 when the call was taken, -1 when it was not.
int CSearchRecordAndPlayBack::NetPlayBackCallBackFunc(afk_channel_s* channel, unsigned char* data, unsigned int length,
                                                      void* param, void* user)
{
    auto* e = static_cast<st_NetPlayBack_Info*>(user);
    if (channel == nullptr || e == nullptr) return -1;
    const int len = static_cast<int>(length);
    if (len >= 0) {
        e->receivedBytes += static_cast<uint64_t>(len);
        if (e->buffer == nullptr) return -1;
        // The pointer argument carries the frame rate as its value and points to nothing. It is
        // noted only if it is positive, has changed and there is a render.
        const int rate = static_cast<int>(reinterpret_cast<intptr_t>(param));
        if (rate > 0 && rate != e->frameRate.load() && e->render != nullptr) e->frameRate = rate;
        return e->buffer->AddData(data, len) != 0 ? 1 : -1;
    }
    // A refused file (reply packet with a failure in byte 14) ends like a
    // file end so that the playback goes on with the next file: taken as
    // nothing, it stalled the playback, and its end never came.
    const bool refused = len == -2 && data != nullptr && data[14] != 0;
    if (len != -1 && !refused) return -1;
    CORE_LOG(kSource, SDKLOG_INFO, 0, "=B==netplaybackinfo->ncurrf:%d", e->currentFile.load());
    // The increment gives the index of the file to ask for next. With three records the ends yield
    // 1, 2 and then 3, and 3 is no longer below the size, so the playback has received everything.
    const int next = ++e->currentFile;
    CORE_LOG(kSource, SDKLOG_INFO, 0, "=E==netplaybackinfo->ncurrf:%d", next);
    if (next >= static_cast<int>(e->records.size())) {
        CORE_LOG(kSource, SDKLOG_INFO, 0, "==netplaybackinfo->nrflen:%d", static_cast<int>(e->records.size()));
        e->endReason = 1;
        e->downloadEnd = 1;
        CORE_LOG(kSource, SDKLOG_INFO, 0, "==netplaybackinfo->bDownLoadEnd:%d", 1);
        return 1;
    }
    // The next file comes over the same channel: its record is handed over with DownloadRestart,
    // so the handle and the session stay the same across files.
    afk_download_channel_param_s p{};
    std::memcpy(&p.file, &e->records[static_cast<std::size_t>(next)], sizeof p.file);
    p.mode = 0;
    p.start = 0;
    if (channel->set_info != nullptr) channel->set_info(channel, ChannelInfo::DownloadRestart, &p);
    if (e->buffer != nullptr) {
        e->buffer->Resume(PAUSE_RESUME_FILL_LEVEL);
        e->buffer->IsRePause();
    }
    return 1;
}

namespace {

// Feeds one playback until it is stopped, the data callback returns a negative value or the end is
// reached. Each round passes on some chunks, works out the position, reports it and rests if
// nothing was taken. The shared pointer is held by value, so the entry outlives the list's own
// reference while the thread runs.
void pbthreadproc(std::shared_ptr<st_NetPlayBack_Info> e)
{
    const auto started = std::chrono::steady_clock::now();
    bool anyData = false;
    const LLONG handle = reinterpret_cast<LLONG>(e->channel);
    unsigned char chunk[1024];
    auto stopRequested = [&] {
        std::lock_guard<std::mutex> lock(e->stopMutex);
        return e->stop;
    };
    while (!stopRequested()) {
        int result = 0;
        {
            // At most 11 chunks of 1024 bytes go out in a round, so a full buffer cannot hold up
            // the position report.
            for (int i = 0; i < 11; ++i) {
                // DecDataLength follows only when the render or the callback has taken the chunk;
                // it is skipped when they refuse, and the loop is left.
                const int n = e->buffer->GetData(chunk, sizeof chunk);
                if (n <= 0) {
                    result = 0;
                    break;
                }
                anyData = true;
                if (e->render != nullptr) {
                    // The render takes the bytes first; the data callback sees
                    // what it took.
                    if (e->render->Play(chunk, n) <= 0) {
                        result = 0;
                        break;
                    }
                    // With a render the callback only looks on: its result is ignored, and the
                    // render alone decides whether the chunk counts as taken.
                    if (e->dataCallback != nullptr)
                        e->dataCallback(handle, 0, chunk, static_cast<uint32_t>(n), e->dataUser);
                    e->buffer->DecDataLength(n);
                    result = 1;
                    if (stopRequested()) break;
                    continue;
                }
                // With neither a render nor a callback the chunk is counted as consumed and
                // dropped, so the playback still moves towards its end.
                if (e->dataCallback == nullptr) {
                    e->buffer->DecDataLength(n);
                    result = 1;
                    break;
                }
                // A positive result means taken. 0 means not now: the loop is left and tries again
                // after a short wait. A negative result ends the thread.
                const int r = e->dataCallback(handle, 0, chunk, static_cast<uint32_t>(n), e->dataUser);
                if (r > 0) {
                    e->buffer->DecDataLength(n);
                    result = 1;
                    if (stopRequested()) break;
                    continue;
                }
                result = r == 0 ? 0 : -1;
                break;
            }
        }
        // Leaves without an end report. The entry stays listed until StopPlayBack joins the thread
        // and closes the channel.
        if (result < 0) return;
        const uint64_t queued = static_cast<uint64_t>(e->buffer->GetSize());
        const uint64_t rendering = e->render != nullptr ? static_cast<uint64_t>(e->render->GetSourceBufferRemain()) : 0;
        const uint64_t received = e->receivedBytes.load();
        const uint64_t behind = queued + rendering;
        // Played is what came in less what still waits in the buffer and the render. With 5242880
        // bytes received and 1048576 waiting that is 4096 KB. If more seems to wait than came, the
        // position is 0 rather than a wrapped number.
        const uint32_t played = static_cast<uint32_t>((received > behind ? received - behind : 0) / 1024);
        e->playedKB = played;
        if (e->posCallback != nullptr && !stopRequested()) {
            // Positions are reported as seconds out of totalSeconds, and only below the total
            // size. With a totalKB of 0 no position is sent before the end report.
            if (played < e->totalKB)
                e->posCallback(handle, e->totalSeconds,
                               qxrecord::GetOffsetTimeByByte(e->records.data(), static_cast<int>(e->records.size()),
                                                             played),
                               e->posUser);
            // If not one chunk has come within 60 seconds of the start, the playback is ended as
            // if it had finished, so the caller is not left waiting for an end report.
            const bool idle = !anyData && std::chrono::steady_clock::now() - started > std::chrono::seconds(60);
            // The end needs a drained render (with a window) or someone who
            // took the data (without).
            const bool delivered = e->render != nullptr ? e->render->IsEmpty() != 0 : e->dataCallback != nullptr;
            // The end is reported once the last file has come and the buffer is empty, or the
            // playback is idle, and the data has also been delivered. The position 0xFFFFFFFF
            // marks it, and the thread then leaves, so it is sent once.
            if (((e->downloadEnd.load() != 0 && queued == 0) || idle) && delivered) {
                e->playedKB = e->totalKB;
                e->posCallback(handle, e->totalSeconds, 0xFFFFFFFFu, e->posUser);
                return;
            }
        } else if (e->posCallback == nullptr && e->downloadEnd.load() != 0 && queued == 0) {
            return;  // nothing more will come and nobody waits for the end report
        }
        // Rests only if this round ended without a chunk being taken. A stop cuts the 10 ms short,
        // and the predicate catches one that was requested before the wait began.
        if (result == 0) {
            std::unique_lock<std::mutex> lock(e->stopMutex);
            e->stopCv.wait_for(lock, std::chrono::milliseconds(10), [&] { return e->stop; });
        }
    }
}

}  // namespace

bool CSearchRecordAndPlayBack::setupSession(afk_device_s* device, int channel, int purpose, afk_connect_param_t& conn)
{
    conn = afk_connect_param_t{};
    auto desc = std::make_unique<afk_login_device_type>();
    device->get_info(device, DeviceInfo::Description, desc.get());
    conn.nConnType = desc->connectionKind;
    std::memcpy(conn.szLocalIp, desc->text, sizeof desc->text - 1);
    conn.nPurpose = purpose;
    conn.engine = reinterpret_cast<void*>(m_pManager->EngineHandle());
    int r = m_pManager->DevConfigEx().SetupSession(device, channel, &conn, 0);
    if (r < 0) {
        CManager::SetLastError(static_cast<uint32_t>(r));
        return false;
    }
    return true;
}

// Sets a playback up in a fixed order: records, render, session, buffer, channel, thread. A step
// that fails undoes the ones before it, sets the last error and returns 0; otherwise the channel
// pointer is returned as the handle. The order matters because the channel may deliver as soon as
// it is open, and by then the buffer and the fields of the entry must be in place.
LLONG CSearchRecordAndPlayBack::PlayBackByTimeEx(afk_device_s* device, int channel, NET_TIME* start, NET_TIME* end,
                                                 void* window, fDownLoadPosCallBack pos, LLONG posUser,
                                                 fDataCallBack data, LLONG dataUser)
{
    if (m_pManager->IsDeviceValid(device, 0) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", static_cast<void*>(device));
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    if (start == nullptr || end == nullptr || (window == nullptr && data == nullptr)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001,
                 "Invalid param(lpStartTime):%p, (lpStopTIme):%p, (!hWnd && !fDownLoadDataCallBack):%p,%p",
                 static_cast<void*>(start), static_cast<void*>(end), window, reinterpret_cast<void*>(data));
        CManager::SetLastError(NET_ILLEGAL_PARAM);
        return 0;
    }
    m_pManager->GetPicInPicAblity(device, 3000);
    NET_PARAM param{};
    m_pManager->GetNetParameter(&param);
    auto e = std::make_shared<st_NetPlayBack_Info>();
    std::vector<NET_RECORDFILE_INFO> list;
    CFunctionMasks ability;
    ability.FromDevice(device);
    int r = 0;
    if ((ability[CFunctionMasks::RecordInfo] & kPlaybackByTime) != 0) {
        // The device plays by time: one record holding the range.
        NET_RECORDFILE_INFO whole{};
        whole.channel = static_cast<uint32_t>(channel);
        whole.startTime = *start;
        whole.endTime = *end;
        list.push_back(whole);
    } else {
        // Otherwise the device is asked for the files of the range. The wait is the configured
        // one, or 3000 ms if that is 0 or negative.
        r = Process_QueryRecordfile(device, channel, 0, start, end, nullptr,
                                    param.nPlaybackWaitMs > 0 ? param.nPlaybackWaitMs : 3000, true, list, true);
    }
    if (r < 0) {
        CManager::SetLastError(static_cast<uint32_t>(r));
        return 0;
    }
    if (list.empty()) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90030007, "There is no searched result");
        CManager::SetLastError(NET_NO_RECORD_FOUND);
        return 0;
    }
    // A window's render: the SDK draws nothing itself (the render is inert);
    // it takes the data as a player would.
    CQXVideoRender* render = m_pManager->RenderManager().GetRender(window);
    // Two different answers: kNoRender is a failure, while null means there is no render and the
    // data goes to the callback alone.
    if (render == kNoRender) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90005001, "Failed to get render source.");
        CManager::SetLastError(NET_SYSTEM_ERROR);
        return 0;
    }
    // Used by the failing steps below. Decoding is stopped and the draw callback cleared before
    // the render goes back to its manager. Once the thread runs, stopPlayBackEntry takes this
    // over.
    auto releaseRender = [&] {
        if (render == nullptr) return;
        render->StopDec();
        render->SetDrawCallBack(nullptr, nullptr, nullptr, nullptr);
        m_pManager->RenderManager().ReleaseRender(render);
    };
    if (render != nullptr) {
        render->SetDrawCallBack(nullptr, device, nullptr, nullptr);
        if (render->StartDecEx(true, 0, 0) < 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x90005002, "Failed to open dec.");
            CManager::SetLastError(NET_DEC_OPEN_ERROR);
            releaseRender();
            return 0;
        }
    }
    afk_connect_param_t conn{};
    if (!setupSession(device, channel, 3, conn)) {
        releaseRender();
        return 0;
    }
    e->device = device;
    e->render = render;
    e->channelNo = static_cast<int>(list[0].channel);
    e->startTime = *start;
    e->endTime = *end;
    for (const auto& f : list) {
        e->totalKB += f.fileSizeKB;
        e->totalSeconds += qxrecord::GetOffsetTime(f.startTime, f.endTime);
    }
    // The list is empty after the move, so whatever is needed from it must be read before this
    // line.
    e->records = std::move(list);
    e->posCallback = pos;
    e->posUser = posUser;
    e->dataCallback = data;
    e->dataUser = dataUser;
    e->connectionId = static_cast<uint32_t>(conn.nConnectID);
    // The buffer exists before the channel can deliver; a pause it asks for
    // before the channel is known is applied once the channel is open.
    const int bufferBytes = (param.byPlaybackBufMiB != 0 ? param.byPlaybackBufMiB : 4) * 1048576;
    // The raw pointer suffices here because the buffer is a member of the entry and goes away with
    // it.
    e->buffer = std::make_unique<CNetPlayBack>(PlayBackPauseFunc, e.get());
    if (!e->buffer->InitBuffer(nullptr, bufferBytes)) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000001, "Windows system error.Failed to init buffer.");
        CManager::SetLastError(NET_SYSTEM_ERROR);
        m_pManager->DevConfigEx().DestroySession(device, static_cast<uint32_t>(conn.nConnectID));
        releaseRender();
        return 0;
    }
    afk_download_channel_param_s p{};
    p.fun = NetPlayBackCallBackFunc;
    // The channel gets a raw pointer and holds no reference, so the entry must outlive the
    // channel: close the channel before the last shared pointer is dropped.
    p.userdata = e.get();
    p.conn = conn;
    std::memcpy(&p.file, &e->records[0], sizeof p.file);
    p.mode = 0;
    p.start = 0;
    p.requestWord2 = CManager::GetPacketSequence();
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::Download, &p, &error);
    if (ch == nullptr) {
        // The reason given by open_channel is preferred; if it left none, the general channel
        // error is set.
        CManager::SetLastError(error != 0 ? static_cast<uint32_t>(error) : NET_OPEN_CHANNEL_ERROR);
        m_pManager->DevConfigEx().DestroySession(device, static_cast<uint32_t>(conn.nConnectID));
        releaseRender();
        return 0;
    }
    if (render != nullptr) render->SetDrawCallBack(nullptr, device, ch, nullptr);
    {
        std::lock_guard<std::mutex> lock(e->pauseMutex);
        e->channel = ch;
        if (e->sourcePaused) NetPlayBack_ReadDataPauseFunc(true, ch);
    }
    // The playback is listed as its thread starts, under the list's lock: a
    // data callback that stops its own playback finds the handle.
    bool started = false;
    {
        std::lock_guard<std::mutex> lock(m_csPlayBack);
        // Both adding to the map and starting the thread can throw. The handler then erases the
        // key, which does no harm if it was never added, and the steps so far are undone below,
        // outside the lock.
        try {
            m_playBacks[ch] = e;
            e->thread = std::thread([e] { pbthreadproc(e); });
            started = true;
        } catch (...) {
            m_playBacks.erase(ch);
        }
    }
    if (!started) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000001, "Windows system error.Failed to create thread.");
        closeChannel(ch);
        m_pManager->DevConfigEx().DestroySession(device, static_cast<uint32_t>(conn.nConnectID));
        releaseRender();
        CManager::SetLastError(NET_SYSTEM_ERROR);
        return 0;
    }
    return reinterpret_cast<LLONG>(ch);
}

std::shared_ptr<st_NetPlayBack_Info> CSearchRecordAndPlayBack::GetNetPlayBackInfo(LLONG handle)
{
    // Looked up under the list's lock: a playback stopped meanwhile is not
    // handed out half gone, and the entry stays alive while it is used.
    std::lock_guard<std::mutex> lock(m_csPlayBack);
    auto it = m_playBacks.find(reinterpret_cast<afk_channel_s*>(handle));
    return it == m_playBacks.end() ? nullptr : it->second;
}

// Pauses or resumes both ends, the render and the source that fills the buffer. A render that
// fails does not keep the buffer from being switched; its error is returned afterwards.
int CSearchRecordAndPlayBack::PausePlayBack(LLONG handle, bool pause)
{
    const std::shared_ptr<st_NetPlayBack_Info> e = GetNetPlayBackInfo(handle);
    if (e == nullptr) return code(NET_INVALID_HANDLE);
    int r = 0;
    if (e->render != nullptr && e->render->Pause(pause) <= 0) r = code(NET_PLAYBACK_PAUSE_ERROR);
    if (pause) e->buffer->Pause(PAUSE_RESUME_USER);
    else e->buffer->Resume(PAUSE_RESUME_USER);
    return r;
}

// Takes a playback down from the inside out: the feeder thread first, since it uses the render and
// the buffer, then the render, the channel and, if asked for, the session. The first error is
// returned, but the later steps still run.
int CSearchRecordAndPlayBack::stopPlayBackEntry(const std::shared_ptr<st_NetPlayBack_Info>& e, bool destroySession)
{
    {
        std::lock_guard<std::mutex> lock(e->stopMutex);
        e->stop = true;
    }
    e->stopCv.notify_all();
    if (e->thread.joinable()) {
        // A thread cannot join itself. Detached, it goes on with its own reference to the entry
        // and leaves at its next check of the stop flag.
        if (e->thread.get_id() == std::this_thread::get_id()) e->thread.detach();  // a callback stopping itself
        else e->thread.join();
    }
    // The channel is asked for its device before it is closed; afterwards the pointer can no
    // longer be used for that.
    afk_device_s* device = e->channel != nullptr && e->channel->get_device != nullptr
                               ? e->channel->get_device(e->channel)
                               : e->device;
    int r = 0;
    if (e->render != nullptr) {
        if (e->render->StopDec() < 0) {
            r = code(NET_DEC_CLOSE_ERROR);  // the render is kept
        } else {
            e->render->SetDrawCallBack(nullptr, nullptr, nullptr, nullptr);
            m_pManager->RenderManager().ReleaseRender(e->render);
            e->render = nullptr;
        }
    }
    // Here a 0 from close means failure. The test of r comes last in the condition, so the channel
    // is closed even after a render error, and that earlier error is the one kept.
    if (e->channel != nullptr && e->channel->close != nullptr && e->channel->close(e->channel) == 0 && r == 0)
        r = code(NET_CLOSE_CHANNEL_ERROR);
    if (destroySession && device != nullptr) m_pManager->DevConfigEx().DestroySession(device, e->connectionId.load());
    return r;
}

// Only the lookup and removal happen under the list's lock. The join comes later, because the
// feeder's callbacks may need that lock themselves. A second stop of the same handle meanwhile
// finds nothing and gets NET_INVALID_HANDLE.
int CSearchRecordAndPlayBack::StopPlayBack(LLONG handle)
{
    std::shared_ptr<st_NetPlayBack_Info> e;
    {
        std::lock_guard<std::mutex> lock(m_csPlayBack);
        auto it = m_playBacks.find(reinterpret_cast<afk_channel_s*>(handle));
        if (it == m_playBacks.end()) return code(NET_INVALID_HANDLE);
        // The stop holds its device: a logout meanwhile (the login's
        // connection lost) no longer found the playback taken out here and
        // freed the device while the stop waited for the playback's thread,
        // whose session the stop then ended on the freed device. A device
        // off the list is being deleted, and its playbacks are stopped with
        // it.
        if (m_pManager->HoldDeviceToEnd(it->second->device) != 0) return 0;
        e = it->second;
        m_playBacks.erase(it);
    }
    DeviceUse use{m_pManager, e->device};
    const int r = stopPlayBackEntry(e, true);
    if (r < 0) {
        // A render that refused to stop, or a channel that did not close,
        // keeps its playback listed.
        std::lock_guard<std::mutex> lock(m_csPlayBack);
        m_playBacks[reinterpret_cast<afk_channel_s*>(handle)] = e;
    }
    return r;
}

int CSearchRecordAndPlayBack::GetPlayBackConnectId(LLONG handle, uint32_t* id)
{
    const std::shared_ptr<st_NetPlayBack_Info> e = GetNetPlayBackInfo(handle);
    if (e == nullptr || id == nullptr) return code(NET_INVALID_HANDLE);
    *id = e->connectionId.load();
    return 0;
}

// Moves a running playback to another connection id: the old session is ended, then the channel
// and the device are told, and last the entry notes the id for its own stop. The list's lock is
// held throughout, so the playback cannot be taken out meanwhile. An unchanged id returns early,
// or the session still in use would be ended.
int CSearchRecordAndPlayBack::SetPlayBackConnectID(LLONG handle, uint32_t newId)
{
    std::lock_guard<std::mutex> lock(m_csPlayBack);
    auto it = m_playBacks.find(reinterpret_cast<afk_channel_s*>(handle));
    if (it == m_playBacks.end()) return code(NET_INVALID_HANDLE);
    st_NetPlayBack_Info& e = *it->second;
    const uint32_t old = e.connectionId.load();
    if (e.channel == nullptr || newId == old) return 0;
    afk_device_s* device = e.channel->get_device(e.channel);
    m_pManager->DevConfigEx().DestroySession(device, old);
    uint32_t id = newId;
    e.channel->set_info(e.channel, ChannelInfo::DownloadConnectionId, &id);
    uint32_t pair[2] = {old, newId};
    device->set_info(device, DeviceInfo::DownloadConnectionChanged, pair);
    e.connectionId = newId;
    return 0;
}

// The KB received of the current file. With records of 1000 and 500 KB, the second one running and
// 1126400 bytes received, 1024000 bytes belong to the first, which leaves 102400 bytes or 100 KB.
// An unknown handle gives 0.
uint32_t CSearchRecordAndPlayBack::GetPlayBackOffLength(LLONG handle)
{
    const std::shared_ptr<st_NetPlayBack_Info> entry = GetNetPlayBackInfo(handle);
    if (entry == nullptr) return 0;
    st_NetPlayBack_Info& e = *entry;
    uint64_t before = 0;
    const int cur = e.currentFile.load();
    for (int i = 0; i < cur && i < static_cast<int>(e.records.size()); ++i)
        before += 1024ull * e.records[static_cast<std::size_t>(i)].fileSizeKB;
    const uint64_t got = e.receivedBytes.load();
    // Fewer bytes than the earlier files' sizes is no offset: the unsigned
    // difference wrapped round to a meaningless offset.
    return static_cast<uint32_t>((got > before ? got - before : 0) / 1024);
}

// ===========================================================================
// Download

namespace {

// The channel's callback for a download, with the same meaning of the length as in a playback. A
// failed write does not break off the transfer: it is reported, remembered in writeFailed and
// decides the result at the end.
int DownLoadRecordFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void*, void* user)
{
    auto* e = static_cast<st_DownLoad_Info*>(user);
    if (channel == nullptr || e == nullptr) return -1;
    const LLONG handle = reinterpret_cast<LLONG>(channel);
    const int len = static_cast<int>(length);
    if (len >= 1 && data != nullptr) {
        bool failed = false;
        {
            // A stop on another thread may close the file between two blocks, so the pointer is
            // tested and used under the lock.
            std::lock_guard<std::mutex> lock(e->fileMutex);
            if (e->file != nullptr) {
                if (std::fwrite(data, 1, static_cast<std::size_t>(len), e->file) != static_cast<std::size_t>(len)) {
                    e->writeFailed = true;
                    failed = true;
                }
                // Every 40th block the stream is flushed, so the data reaches the file in steps
                // without a flush for each block.
                if (++e->writeCount % 40 == 0) std::fflush(e->file);
            }
        }
        // Position callbacks run outside fileMutex: one that calls StopDownload reaches
        // closeDownloadEntry, which takes that mutex on the same thread.
        if (failed && e->posCallback != nullptr) e->posCallback(handle, e->totalKB, 0xFFFFFFFEu, e->posUser);
        e->receivedBytes += static_cast<uint64_t>(len);
        e->doneKB = static_cast<uint32_t>(e->receivedBytes.load() / 1024);
        if (e->posCallback != nullptr) e->posCallback(handle, e->totalKB, e->doneKB.load(), e->posUser);
        return 1;
    }
    // A reply packet whose byte 14 is not 0: the device refused or broke off
    // the transfer; it ends like a file end, as a failure.
    const bool refused = len == -2 && data != nullptr && data[14] != 0;
    if (len == -1 || refused) {
        // The first end wins. A further end or refusal changes nothing, so the file is closed and
        // the result reported once.
        if (e->finished.exchange(true)) return 1;
        ++e->currentFile;
        bool ok = true;
        {
            std::lock_guard<std::mutex> lock(e->fileMutex);
            if (e->file != nullptr) {
                // Data may still sit in the stream's buffer, so a full disk can show up only in
                // fflush or fclose. In the next line fclose stands first in the condition, so the
                // file is closed even when ok is already false.
                ok = std::fflush(e->file) == 0 && !e->writeFailed;
                ok = (std::fclose(e->file) == 0) && ok;
                // Null tells closeDownloadEntry that the transfer has ended and there is no
                // partial file left to remove.
                e->file = nullptr;
                // A transfer shorter than the record announced is not a
                // complete file.
                if (refused || e->receivedBytes.load() < static_cast<uint64_t>(e->totalKB - 1) * 1024 + 1) ok = false;
                // Reached with ok only if at least (totalKB - 1) * 1024 + 1 bytes came: for 10 KB
                // that is 9217, the smallest size that rounds up to 10. The rename replaces an
                // older target in one step, and only after the file is closed.
                if (ok && std::rename(e->temp.c_str(), e->target.c_str()) != 0) ok = false;
                if (!ok) ::unlink(e->temp.c_str());
            }
        }
        // Needed for a refusal that arrives when the file is already gone: the block above is
        // skipped then and would leave ok true.
        if (refused) ok = false;
        e->doneKB = ok ? 0xFFFFFFFFu : 0xFFFFFFFEu;
        if (e->posCallback != nullptr) e->posCallback(handle, e->totalKB, e->doneKB.load(), e->posUser);
        return 1;
    }
    return 1;
}

}  // namespace

// Starts the download of one record into saveName. Returns the channel pointer as the handle, or 0
// with the last error set and the temporary file removed. The end of the transfer does not take
// the download off the list; StopDownload does that.
LLONG CSearchRecordAndPlayBack::DownloadByRecordFile(afk_device_s* device, NET_RECORDFILE_INFO* file, char* saveName,
                                                     fDownLoadPosCallBack pos, LLONG user)
{
    if (file == nullptr || saveName == nullptr || saveName[0] == '\0') {
        CManager::SetLastError(NET_ILLEGAL_PARAM);
        return 0;
    }
    if (m_pManager->IsDeviceValid(device, 0) != 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Invalid login handle:%p", static_cast<void*>(device));
        CManager::SetLastError(NET_INVALID_HANDLE);
        return 0;
    }
    // A size of 0 would wrap totalKB - 1 in the length check at the end, and no transfer could
    // then count as complete.
    if (file->fileSizeKB == 0) {
        CManager::SetLastError(NET_ILLEGAL_PARAM);
        return 0;
    }
    auto e = std::make_shared<st_DownLoad_Info>();
    // The blocks go to a file beside the target, renamed over it only when
    // the whole record came: written straight into the target, a refused or
    // broken-off download destroyed the file already there and left a torn
    // one reported as finished.
    e->target = saveName;
    // The same directory as the target keeps both names on one file system, which rename requires.
    e->temp = e->target + ".part";
    e->file = std::fopen(e->temp.c_str(), "wb");
    if (e->file == nullptr) {
        CManager::SetLastError(0x80000013u);
        return 0;
    }
    afk_connect_param_t conn{};
    if (!setupSession(device, static_cast<int>(file->channel), 4, conn)) {
        std::fclose(e->file);
        ::unlink(e->temp.c_str());
        return 0;
    }
    // These fields are set before the channel is opened, because its callback reads them and may
    // run as soon as the channel exists.
    e->device = device;
    e->channelNo = static_cast<int>(file->channel);
    e->totalKB = file->fileSizeKB;
    e->posCallback = pos;
    e->posUser = user;
    e->connectionId = static_cast<uint32_t>(conn.nConnectID);
    afk_download_channel_param_s p{};
    p.fun = DownLoadRecordFunc;
    p.userdata = e.get();
    p.conn = conn;
    std::memcpy(&p.file, file, sizeof p.file);
    p.mode = 0;
    p.start = 1;
    p.requestWord2 = CManager::GetPacketSequence();
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::Download, &p, &error);
    if (ch == nullptr) {
        CManager::SetLastError(error != 0 ? static_cast<uint32_t>(error) : NET_OPEN_CHANNEL_ERROR);
        std::fclose(e->file);
        e->file = nullptr;
        ::unlink(e->temp.c_str());  // the target itself was never touched
        m_pManager->DevConfigEx().DestroySession(device, static_cast<uint32_t>(conn.nConnectID));
        return 0;
    }
    e->channel = ch;
    {
        std::lock_guard<std::mutex> lock(m_csDownLoad);
        // From here on the map's reference keeps the entry alive for the raw pointer the channel
        // was given.
        m_downLoads[ch] = e;
    }
    return reinterpret_cast<LLONG>(ch);
}

// The device is fetched from the channel before the close. The close itself comes before fileMutex
// is taken: a callback that is just writing needs that mutex, and holding it here could keep the
// callback from finishing.
void CSearchRecordAndPlayBack::closeDownloadEntry(const std::shared_ptr<st_DownLoad_Info>& e, bool destroySession)
{
    afk_device_s* device =
        e->channel != nullptr && e->channel->get_device != nullptr ? e->channel->get_device(e->channel) : e->device;
    closeChannel(e->channel);
    if (destroySession && device != nullptr) m_pManager->DevConfigEx().DestroySession(device, e->connectionId.load());
    std::lock_guard<std::mutex> lock(e->fileMutex);
    if (e->file != nullptr) {
        // Stopped before the end: the partial file is dropped, the target
        // is left as it was.
        std::fclose(e->file);
        e->file = nullptr;
        ::unlink(e->temp.c_str());
    }
}

// Ends a running download or clears away a finished one. In the second case the file pointer is
// already null, so the completed target stays and only the channel and the session are closed.
// Returns 0 as well when the device is already being deleted.
int CSearchRecordAndPlayBack::StopDownload(LLONG handle)
{
    std::shared_ptr<st_DownLoad_Info> e;
    {
        std::lock_guard<std::mutex> lock(m_csDownLoad);
        auto it = m_downLoads.find(reinterpret_cast<afk_channel_s*>(handle));
        if (it == m_downLoads.end()) return code(NET_INVALID_HANDLE);
        // As a playback's stop: the stop holds its device, or a logout
        // meanwhile found no download to wait for and freed the device the
        // stop then closed the channel and ended the session on.
        if (m_pManager->HoldDeviceToEnd(it->second->device) != 0) return 0;
        e = it->second;
        m_downLoads.erase(it);
    }
    DeviceUse use{m_pManager, e->device};
    closeDownloadEntry(e, true);
    return 0;
}

int CSearchRecordAndPlayBack::SetDownLoadConnectID(LLONG handle, uint32_t newId)
{
    std::lock_guard<std::mutex> lock(m_csDownLoad);
    auto it = m_downLoads.find(reinterpret_cast<afk_channel_s*>(handle));
    if (it == m_downLoads.end()) return code(NET_INVALID_HANDLE);
    st_DownLoad_Info& e = *it->second;
    const uint32_t old = e.connectionId.load();
    if (e.channel == nullptr || newId == old) return 0;
    afk_device_s* device = e.channel->get_device(e.channel);
    // Unlike for a playback, the old session is ended only if the low 24 bits differ. Going from
    // 0x01000005 to 0x02000005 leaves them at 5, so the session is kept, while the channel and the
    // device still learn the new id.
    if ((old & 0xFFFFFF) != (newId & 0xFFFFFF)) m_pManager->DevConfigEx().DestroySession(device, old);
    uint32_t id = newId;
    e.channel->set_info(e.channel, ChannelInfo::DownloadConnectionId, &id);
    uint32_t pair[2] = {old, newId};
    device->set_info(device, DeviceInfo::DownloadConnectionChanged, pair);
    e.connectionId = newId;
    return 0;
}

// Gives the KB received, or 0 for an unknown handle. After the end it returns the result marks
// 0xFFFFFFFF or 0xFFFFFFFE, so a caller must test for those before using the value as a size.
uint32_t CSearchRecordAndPlayBack::GetDownloadOffLength(LLONG handle)
{
    std::lock_guard<std::mutex> lock(m_csDownLoad);
    auto it = m_downLoads.find(reinterpret_cast<afk_channel_s*>(handle));
    return it == m_downLoads.end() ? 0 : it->second->doneKB.load();
}
