// Record query, playback by time and record download of the SDK core: the
// module CSearchRecordAndPlayBack (one instance, made by the manager).
//
// Record query lists the record files of one channel over a time range with
// the device's binary record search, batch by batch. Playback by time lists
// the files, opens a download channel on the first one and moves the received
// bytes through a flow-controlled buffer to the caller's data callback on a
// feeder thread of its own, continuing file by file. Download copies one
// record file to a local file (written beside the target and renamed into
// place once complete).
#pragma once
#ifndef TALVO_INSIDE_netsdk_core
#error "netsdk_core keeps this header to itself: include netsdk/include/qxnetsdk_api.h"
#endif

#include <chrono>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "netsdk/core/CallDeadline.h"
#include "netsdk/include/qxnetsdk_api.h"
#include "netsdk/include/qxnetsdk_requests.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"

class CManager;

namespace qxrecord {
struct st_NetPlayBack_Info;
struct st_DownLoad_Info;

// Seconds from the start of the first file after `kb` kilobytes were played.
uint32_t GetOffsetTimeByByte(const NET_RECORDFILE_INFO* records, int count, uint32_t kb);
// Whole seconds from start to end (0 when end is earlier).
uint32_t GetOffsetTime(const NET_TIME& start, const NET_TIME& end);
// The time one second (or `seconds`) later.
NET_TIME AddSeconds(const NET_TIME& t, int seconds);
// -1, 0, 1.
int CompareTime(const NET_TIME& a, const NET_TIME& b);

// One wait that covers a whole search, however many round trips it takes.
using SearchDeadline = qxcore::CallDeadline;
}  // namespace qxrecord

class CFunctionMasks;
namespace qxcore {
class CCommunicateInfo;
}

// One open record search: the device and the records it collected (owned).
struct st_SearchRecord_Info {
    afk_device_s* device = nullptr;
    std::list<std::unique_ptr<NET_RECORDFILE_INFO>> lstRecordFile;
};

// The result of an asynchronous record query, for the manager's response
// thread: the records found (owned) and two arrays of the query's own
// (owned); all three are freed with the record. Nothing in this system starts
// an asynchronous record query, so none is made.
struct __st_Query_RecordFile_Info {
    std::list<std::unique_ptr<NET_RECORDFILE_INFO>> lstRecordFile;
    std::unique_ptr<unsigned char[]> pFirstArray;
    std::unique_ptr<unsigned char[]> pSecondArray;
};

// One record of a record-info update: 276 bytes that begin with their own
// size.
struct RecordInfoUpdateRecord {
    uint32_t dwSize;
    unsigned char data[272];
};
static_assert(sizeof(RecordInfoUpdateRecord) == 276, "RecordInfoUpdateRecord layout");

// Receives the records of one record-info update: the device, the update's
// second value, the records and their length in bytes (count times the first
// record's size), the user value.
using fRecordInfoUpdateCallBack = void (*)(afk_device_s* device, int value, RecordInfoUpdateRecord* records,
                                           int length, void* user);

// A record-info update waiting for the record-update thread.
struct RecordInfoUpdate {
    afk_device_s* device = nullptr;
    int value = 0;
    std::vector<RecordInfoUpdateRecord> records;
    fRecordInfoUpdateCallBack callback = nullptr;
    void* user = nullptr;
};

class CSearchRecordAndPlayBack {
public:
    explicit CSearchRecordAndPlayBack(CManager* manager);
    ~CSearchRecordAndPlayBack();
    CSearchRecordAndPlayBack(const CSearchRecordAndPlayBack&) = delete;
    CSearchRecordAndPlayBack& operator=(const CSearchRecordAndPlayBack&) = delete;

    int Init();
    // Releases the searches, stops the playbacks and downloads, detaches the
    // record-info subscriptions and drops the pending updates (their
    // callbacks are not called). 0.
    int Uninit();
    // The same for the entries of one device (called when it is deleted). 0.
    int CloseChannelOfDevice(afk_device_s* device);

    // --- open searches ---------------------------------------------------------------
    // Keeps a search and its records until it is released.
    void AddSearchRecordInfo(std::unique_ptr<st_SearchRecord_Info> search);
    // Frees every record of the search and empties its list.
    static void ReleaseRecordFileInfo(st_SearchRecord_Info& search);
    // Releases every open search and empties the list of searches.
    void ReleaseAllSearchRecordInfo();
    std::size_t SearchRecordInfoCount();

    // --- record-info subscriptions -----------------------------------------------------
    // Keeps a subscription (an open JSON channel of the device on the remote
    // object the subscription names) until it is detached.
    void AddRecordInfoSubscription(std::unique_ptr<qxcore::CCommunicateInfo> subscription);
    // Tells the device the subscription ends ("storage.detachRecordInfo" on
    // its object; the answer is not read), closes its channel and frees it.
    // 0, or NET_INVALID_HANDLE for a subscription that is not kept.
    int ProcessDetachRecordInfo(qxcore::CCommunicateInfo* subscription);
    std::size_t RecordInfoSubscriptionCount();

    // --- pending record-info updates -----------------------------------------------------
    // Queues an update for the record-update thread and wakes it.
    void AddRecordInfoUpdate(RecordInfoUpdate update);
    // Delivers every queued update that has a callback and records, then
    // drops them all (run by the record-update thread).
    void UpdateRecordInfo();
    std::size_t PendingRecordInfoUpdates();

    // --- record query ----------------------------------------------------------
    // The API form: 0 or more on success (the last error may then say
    // NET_INSUFFICIENT_BUFFER when the array filled up before the range was
    // covered), a negative code on failure. `waitMs` covers the whole search;
    // a device whose batches do not move the search on ends it with
    // NET_RETURN_DATA_ERROR.
    int QueryRecordFile(afk_device_s* device, int channel, int type, NET_TIME* start, NET_TIME* end, char* card,
                        NET_RECORDFILE_INFO* files, int maxBytes, int* count, int waitMs, bool byTime);
    // The list form used by playback: 0 or a negative code (the list is then
    // empty); the wait and the search's progress as in the API form. A batch
    // that finds more than kMaxListRecords records collected ends the search
    // with NET_RETURN_DATA_ERROR.
    int Process_QueryRecordfile(afk_device_s* device, int channel, int type, const NET_TIME* start,
                                const NET_TIME* end, const char* card, int waitMs, bool byTime,
                                std::vector<NET_RECORDFILE_INFO>& list, bool playbackFilter);
    static constexpr std::size_t kMaxListRecords = 5000;
    // The media-file condition of a record query: 0, NET_ILLEGAL_PARAM or
    // NET_UNSUPPORTED (negative).
    static int InitFindFileCondition(NET_IN_MEDIA_QUERY_FILE& condition, int channel, int type, const NET_TIME& start,
                                     const NET_TIME& end, int streamType, const char* card);
    // Whether the device searches pictures by card number: 1 or 0. The
    // device's answer (system information 25) is kept in the device
    // (DeviceInfo::RecordProtocol), so it is asked only until it answers.
    static constexpr int kCardProtocolWaitMs = 3000;
    int SearchRecordProtocol(afk_device_s* device, int waitMs = kCardProtocolWaitMs);
    // The record query over the device's file finder.
    int QueryRecordFileV3(afk_device_s* device, int channel, int type, const NET_TIME& start, const NET_TIME& end,
                          const char* card, int waitMs, bool byTime, std::vector<NET_RECORDFILE_INFO>& list,
                          int maxCount, int kindFilter);

    // The reply callback of a binary search batch: the batch's records into
    // the batch's own buffer; 1 when stored, -1 otherwise.
    static int QueryRecordFileInfoFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* param,
                                       void* user);

    // --- playback by time ---------------------------------------------------------
    LLONG PlayBackByTimeEx(afk_device_s* device, int channel, NET_TIME* start, NET_TIME* end, void* window,
                           fDownLoadPosCallBack pos, LLONG posUser, fDataCallBack data, LLONG dataUser);
    // The running playback of a handle, or null.
    std::shared_ptr<qxrecord::st_NetPlayBack_Info> GetNetPlayBackInfo(LLONG handle);
    int PausePlayBack(LLONG handle, bool pause);
    int StopPlayBack(LLONG handle);
    // The playback channel's replies (device receive thread): data into the
    // playback's buffer, file ends and reply packets.
    static int NetPlayBackCallBackFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* param,
                                       void* user);
    int GetPlayBackConnectId(LLONG handle, uint32_t* id);
    int SetPlayBackConnectID(LLONG handle, uint32_t newId);
    uint32_t GetPlayBackOffLength(LLONG handle);

    // --- download ------------------------------------------------------------------
    LLONG DownloadByRecordFile(afk_device_s* device, NET_RECORDFILE_INFO* file, char* saveName,
                               fDownLoadPosCallBack pos, LLONG user);
    int StopDownload(LLONG handle);
    int SetDownLoadConnectID(LLONG handle, uint32_t newId);
    uint32_t GetDownloadOffLength(LLONG handle);

private:
    int stopPlayBackEntry(const std::shared_ptr<qxrecord::st_NetPlayBack_Info>& entry, bool destroySession);
    void closeDownloadEntry(const std::shared_ptr<qxrecord::st_DownLoad_Info>& entry, bool destroySession);
    bool setupSession(afk_device_s* device, int channel, int purpose, afk_connect_param_t& conn);
    // One batch of the binary search: the number of records (0 to 16) or a
    // negative code.
    // The device's function masks: the ones kept from login, or asked for
    // within what is left of the call's deadline.
    CFunctionMasks functionMasks(afk_device_s* device, const qxcore::CallDeadline& deadline);
    int searchBatch(afk_device_s* device, int channel, int type, const NET_TIME& start, const NET_TIME& end,
                    const char* card, bool byTime, bool lastBatch, int cardProtocol, int waitMs,
                    NET_RECORDFILE_INFO* out, bool listForm = false);
    // The next batch within what is left of the search's wait (a time-out
    // once nothing is left).
    int nextBatch(afk_device_s* device, int channel, int type, const NET_TIME& start, const NET_TIME& end,
                  const char* card, bool byTime, bool lastBatch, int cardProtocol,
                  const qxrecord::SearchDeadline& deadline, NET_RECORDFILE_INFO* out, bool listForm = false);
    // Drops the pending updates (of one device, or all for null) without
    // delivering them, after a running delivery has ended.
    void dropRecordInfoUpdates(afk_device_s* device);
    // Sends the detach of a subscription taken out of the list and frees it.
    void detachRecordInfo(std::unique_ptr<qxcore::CCommunicateInfo> subscription);

    CManager* m_pManager;
    std::mutex m_csSearchRecord;
    std::list<std::unique_ptr<st_SearchRecord_Info>> m_lstSearchRecord;
    std::mutex m_csPlayBack;
    std::map<afk_channel_s*, std::shared_ptr<qxrecord::st_NetPlayBack_Info>> m_playBacks;
    std::mutex m_csDownLoad;
    std::map<afk_channel_s*, std::shared_ptr<qxrecord::st_DownLoad_Info>> m_downLoads;
    std::mutex m_csRecordInfo;
    std::list<std::unique_ptr<qxcore::CCommunicateInfo>> m_lstRecordInfo;
    std::mutex m_csUpdateRecord;
    std::list<RecordInfoUpdate> m_lstUpdateRecord;
    std::mutex m_csUpdateDelivery;  // held while updates are delivered
};
