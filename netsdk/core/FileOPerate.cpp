/*
 * Searches a device for recorded media files through a remote finder object and delivers what it
 * finds in batches. FindFile creates the finder, sends the search and returns a handle;
 * FindNextFile fills the caller's array; FindClose ends the find on the device. The search and the
 * batches wait in exchange while QueryMediaFileFunc parses the reply into a Batch. Open finds are
 * kept in m_finds under m_csFinds, and each has a mutex of its own, so a slow device holds up just
 * its own find. FindRecordFile runs the whole sequence and turns the files into recording entries.
 */
#include "netsdk/core/FileOPerate.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>

#include "netsdk/core/CallDeadline.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/SearchRecordAndPlayBack.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqSearch.h"

namespace {

const char* const kSource = "FileOPerate";
// Bytes of reply buffer for each record asked for: a batch of 10 gets 163840. The first search,
// which asks for no records, gets room for one.
constexpr int kReplyPerRecord = 16384;
int code(uint32_t c) { return static_cast<int>(c); }

// The outcome of one exchange, filled by the reply callback.
struct Batch {
    // One of the MEDIA_SEARCH_ values; it decides as which structure the parsed records are
    // copied.
    int kind = 0;
    // The caller's array (batches only), its size and the records delivered.
    unsigned char* resultBuffer = nullptr;
    int resultBufferSize = 0;
    int resultCount = 0;
    // 0 is success and a negative value an SDK code. A positive value is not an SDK code, and
    // exchange turns it into one.
    int result = 0;
    uint32_t thisId = 0;
    // Lets exchange tell a reply from an event that was raised without one.
    bool answered = false;
};

// Copies the parsed records into the caller's array, stepping by the caller's element size, which
// is read from the first 4 bytes of the array. The caller's structure may thus differ in size from
// the one known here: with a stride of 300, record 2 is written at byte 600. The capacity is
// checked before the first copy, so either all records are converted or none.
template <typename T>
bool copyRecords(const CReqSearch& req, Batch& b)
{
    uint32_t stride = 0;
    if (b.resultBufferSize >= 4) std::memcpy(&stride, b.resultBuffer, 4);
    // Only elements whose size field lies within the caller's array count: a
    // stride of 1 to 3 read the last element's size past the array's end.
    const std::size_t capacity = ParamConvert::ElementsWithin(static_cast<uint64_t>(std::max(b.resultBufferSize, 0)), stride);
    if (req.m_recordCount < 0 || capacity < static_cast<std::size_t>(req.m_recordCount)) return false;
    const auto* records = reinterpret_cast<const T*>(req.m_records);
    for (int i = 0; i < req.m_recordCount; ++i)
        CReqSearch::InterfaceParamConvert(&records[i],
                                          reinterpret_cast<T*>(b.resultBuffer + static_cast<std::size_t>(i) * stride));
    return true;
}

// Reply callback that exchange installs: block is the channel's parameter structure and user is
// the Batch. With a null pointer among them it returns -1 without raising the event, so the
// waiting call is not woken from here.
int QueryMediaFileFunc(afk_channel_s* channel, unsigned char* data, unsigned int length, void* block, void* user)
{
    auto* b = static_cast<Batch*>(user);
    if (channel == nullptr || block == nullptr || b == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "pQueryChannel 0x%x pQueryParam 0x%x pQueryInfo 0x%x",
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(channel)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(block)),
                 static_cast<unsigned>(reinterpret_cast<uintptr_t>(user)));
        return -1;
    }
    auto* p = static_cast<afk_json_channel_param*>(block);
    // Set before the parsing, so that an unreadable reply also counts as an answer and its own
    // error code reaches the caller.
    b->answered = true;
    CReqSearch req;
    req.m_requestKind = b->kind;
    std::string text(reinterpret_cast<const char*>(data != nullptr ? data : reinterpret_cast<unsigned char*>(const_cast<char*>(""))),
                     data != nullptr ? length : 0);
    const bool faces = b->kind == MEDIA_SEARCH_FACERECOGNITION || b->kind == MEDIA_SEARCH_FACEDETECTION;
    if (data == nullptr || req.Deserialize(text.c_str(), static_cast<int>(text.size())) == 0) {
        b->result = code(NET_INSUFFICIENT_BUFFER);
    } else if (req.GetRespondTpye() == 0) {
        // Response type 0 carries a flag and an error code instead of records.
        if (req.m_resultFlag != 0) {
            b->result = 0;
            b->thisId = static_cast<uint32_t>(req.m_thisId);
        } else if (req.m_errorCode != 0 || faces) {
            // The face searches read their flag from "params"."result", which
            // an answer to the search need not carry: no error then.
            b->result = req.m_errorCode;
        } else {
            // A "result" of false without an error code was reported as
            // success: the search failed.
            b->result = code(NET_RETURN_DATA_ERROR);
        }
    } else if (req.m_searchEnded) {
        b->result = 0;  // "found" 0 of the plain file search: the end
        b->resultCount = 0;
    } else {
        // A list of no records is no data: the batch fails.
        b->result = req.m_recordCount == 0 ? 1 : 0;
        // FindFile passes no array, so its reply is judged by the result alone and nothing is
        // copied.
        if (req.m_records != nullptr && b->resultBuffer != nullptr) {
            bool ok = true;
            switch (b->kind) {
            case MEDIA_SEARCH_FILE: ok = copyRecords<NET_OUT_MEDIA_QUERY_FILE>(req, *b); break;
            case MEDIA_SEARCH_TRAFFICCAR_EX: ok = copyRecords<tagMEDIAFILE_TRAFFICCAR_INFO_EX>(req, *b); break;
            case MEDIA_SEARCH_FACERECOGNITION: ok = copyRecords<__MEDIAFILE_FACERECOGNITION_INFO>(req, *b); break;
            case MEDIA_SEARCH_FACEDETECTION: ok = copyRecords<__MEDIAFILE_FACE_DETECTION_INFO>(req, *b); break;
            default:
                // MEDIA_SEARCH_TRAFFICCAR is the kind that ends up here. Its records are copied as
                // one block, without a stride, so the whole block has to fit.
                ok = b->resultBufferSize >= req.m_recordsLength;
                if (ok) std::memcpy(b->resultBuffer, req.m_records, static_cast<std::size_t>(req.m_recordsLength));
                break;
            }
            if (!ok) b->result = code(NET_INSUFFICIENT_BUFFER);
            b->resultCount = ok ? req.m_recordCount : 0;
        }
    }
    req.DeletFileInfo();
    // Must stay the last step: once exchange wakes it reads the batch and returns, which ends the
    // life of the batch's waiter, its event and its reply buffer.
    if (p->waitEvent != nullptr) SetEventEx(*p->waitEvent);
    return 0;
}

// One exchange on a JSON channel of kind 23: 0, a negative code, or the
// callback's result.
int exchange(afk_device_s* device, const std::string& text, uint32_t sequence, int channelNo, int replySize,
             Batch* batch, int waitMs)
{
    // The 4 extra bytes are zero and not part of recvBufSize, so a reply that fills the buffer is
    // still followed by zeros. Allocating before the event and the channel exist means that a
    // std::bad_alloc leaves nothing to release.
    std::vector<unsigned char> reply(static_cast<std::size_t>(replySize) + 4, 0);
    COSEvent event;
    CreateEventEx(event, true, false);
    int32_t received = 0, result = 0, status = 0;
    afk_json_channel_param p{};
    // Without a batch the request is sent and not waited for: no callback, no reply buffer and no
    // event. FindClose works this way.
    p.fun = batch != nullptr ? QueryMediaFileFunc : nullptr;
    p.userdata = batch;
    p.requestId = sequence;
    p.jsonText = text.c_str();
    p.jsonLength = static_cast<int32_t>(text.size());
    p.kind = ChannelKind::JsonFileFind;
    p.conn.nConnectID = channelNo;
    p.recvBuf = batch != nullptr ? reply.data() : nullptr;
    p.recvBufSize = batch != nullptr ? replySize : 0;
    // The slots, the buffer, the event and the text are lent to the channel by address, so the
    // channel has to be closed before this function returns.
    p.lengthSlot = &received;
    p.prevIndex = -1;
    p.waitEvent = batch != nullptr ? &event : nullptr;
    p.resultSlot = &result;
    p.status2Slot = &status;
    int error = 0;
    afk_channel_s* ch = device->open_channel(device, ChannelKind::JsonFileFind, &p, &error);
    int r = 0;
    if (ch == nullptr) {
        r = qxcore::OpenChannelFailure(error);
    } else if (batch == nullptr) {
        ch->close(ch);
    } else {
        bool signalled = false;
        bool woken = false;
        {
            // The wait is listed just for this scope, and woken() has to be read before the entry
            // goes away.
            DvrCallWait listed(device, event);
            signalled = WaitForSingleObjectEx(event, static_cast<unsigned>(waitMs)) == 0;
            woken = listed.woken();
        }
        // Closed after a timeout too, because the channel still holds pointers to the locals of
        // this call.
        ch->close(ch);
        // Only a batch (which has the caller's array) logs what its wait gave.
        const bool logged = batch->resultBuffer != nullptr;
        // Tested before the other outcomes, since a call that was woken from outside may find its
        // event signalled and would then look like one without an answer.
        if (woken) {
            r = qxcore::WokenCallError();
        } else if (!signalled) {
            if (logged) CORE_LOG(kSource, SDKLOG_ERROR, 0x80000002, "Protocol error it may result from network timeout");
            r = code(NET_NETWORK_ERROR);
        } else if (!batch->answered) {
            // Woken without an answer: a failure status (with or without a
            // code the channel could read) is never a success.
            r = result < 0 ? result : code(NET_RETURN_DATA_ERROR);
        } else if (batch->result == 410) {
            if (logged) CORE_LOG(kSource, SDKLOG_ERROR, 0x8000018d, "Current operation over time");
            r = code(NET_ERROR_OPERATION_TIMEOUT);
        } else if (batch->result > 0) {
            // An empty record list arrives here with a result of 1 and leaves as
            // NET_ERROR_GET_DATA_FAILED.
            if (logged) CORE_LOG(kSource, SDKLOG_ERROR, 0x8000017f, "Get the current request data failed.");
            r = code(NET_ERROR_GET_DATA_FAILED);
        } else {
            r = batch->result;
        }
    }
    CloseEventEx(event);
    return r;
}

// FastWriter ends its text with a newline. It is stripped here so that the length sent to the
// device covers the JSON alone.
std::string compact(const NetSDK::Json::Value& v)
{
    NetSDK::Json::FastWriter w;
    std::string s = w.write(v);
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// Gives 0 when get_info writes nothing, as its return value is not looked at.
uint32_t sessionOf(afk_device_s* device)
{
    uint32_t s = 0;
    device->get_info(device, DeviceInfo::SessionId, &s);
    return s;
}

}  // namespace

// One open find. Its mutex orders the batches and the close of this find.
struct CFileOPerate::st_QueryPic_Info {
    // Held for the whole exchange of a batch, so a close waits until the running batch has ended.
    std::mutex mutex;
    afk_device_s* loginHandle = nullptr;  // the device of the find
    // Used as the connection id of the exchanges. It stays 0 for the face searches and the plain
    // file search, which do not set it.
    int channel = 0;
    uint32_t objectId = 0;
    int kind = 0;
    // Set by FindClose for a FindNextFile that had already looked up the find and was waiting for
    // the mutex.
    bool closed = false;
};

CFileOPerate::~CFileOPerate() { Uninit(); }

// Forgets the finds without sending anything to their devices. A find that a running call still
// uses lives on through that call's shared_ptr.
int CFileOPerate::Uninit()
{
    std::lock_guard<std::mutex> lock(m_csFinds);
    m_finds.clear();
    return 0;
}

// Drops the finds of one device, again without a request to it. FindNextFile answers
// NET_INVALID_HANDLE for their handles afterwards. erase returns the next entry, so the iterator
// is advanced in the other branch alone.
int CFileOPerate::CloseChannelOfDevice(afk_device_s* device)
{
    std::lock_guard<std::mutex> lock(m_csFinds);
    for (auto it = m_finds.begin(); it != m_finds.end();) {
        if (it->second->loginHandle == device) it = m_finds.erase(it);
        else ++it;
    }
    return 0;
}

// Hands out shared ownership, so the find stays valid for the caller after the map's lock is
// released, even if another thread erases the entry. An unknown handle gives null.
std::shared_ptr<CFileOPerate::st_QueryPic_Info> CFileOPerate::lookup(LLONG handle)
{
    std::lock_guard<std::mutex> lock(m_csFinds);
    auto it = m_finds.find(handle);
    return it == m_finds.end() ? nullptr : it->second;
}

// Returns a handle, or 0 with the reason in the last error. condition is cast according to type,
// so it must point to the structure that belongs to that type.
LLONG CFileOPerate::FindFile(afk_device_s* device, int type, void* condition, int waitMs)
{
    if (condition == nullptr || device == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid prm, pQueryCondition:%p, lLoginID:%d", condition,
                 static_cast<int>(reinterpret_cast<intptr_t>(device)));
        CManager::SetLastError(NET_ILLEGAL_PARAM);
        return 0;
    }
    if (waitMs <= 0) waitMs = m_pManager->RequestWait(waitMs);
    // The caller's wait covers the finder's creation and the first search.
    const qxcore::CallDeadline deadline(waitMs);
    CReqMediaFileFindInstance create;
    CReqMediaFileFindDestroy destroy;
    // The scoped object gets no destroy request, because the finder has to outlive this call.
    // Destroying it falls to the failure path below or to FindClose.
    qxcore::CRpcObject finder(device, &create, nullptr, waitMs, false, nullptr);
    if (finder.m_objectId == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x80000181, "Failed to get server instance.");
        CManager::SetLastError(NET_ERROR_GET_INSTANCE);
        return 0;
    }
    auto find = std::make_shared<st_QueryPic_Info>();
    find->loginHandle = device;
    find->objectId = finder.m_objectId;
    const uint32_t sequence = CManager::GetPacketSequence();
    // Made from the same sequence number that exchange later gives the channel as requestId.
    const uint32_t id = qxcore::JsonRequestId(sequence, ChannelKind::JsonFileFind);
    const uint32_t session = sessionOf(device);
    CReqSearch req;
    // Keeps the converted condition alive beyond the switch until Serialize has run. A
    // shared_ptr<void> made from a typed one still deletes the object as its real type.
    std::shared_ptr<void> copy;
    switch (type) {
    case QX_FILE_QUERY_TRAFFICCAR: {
        // This structure goes to the request as the caller passed it; the other types are first
        // converted into a local copy.
        auto* c = static_cast<MEDIA_QUERY_TRAFFICCAR_PARAM*>(condition);
        find->kind = MEDIA_SEARCH_TRAFFICCAR;
        find->channel = c->nChannelID;
        req.SetRequestInfo(session, id, find->objectId, c);
        break;
    }
    case QX_FILE_QUERY_FACERECOGNITION: {
        auto held = std::make_shared<__MEDIAFILE_FACERECOGNITION_PARAM>();
        auto* c = held.get();
        copy = held;
        // Filled in before the conversion, so that the local copy states its own size.
        c->dwSize = sizeof *c;
        CReqSearch::InterfaceParamConvert(static_cast<__MEDIAFILE_FACERECOGNITION_PARAM*>(condition), c);
        find->kind = MEDIA_SEARCH_FACERECOGNITION;
        req.SetRequestInfo(session, id, find->objectId, c);
        break;
    }
    case QX_FILE_QUERY_FILE: {
        auto held = std::make_shared<NET_IN_MEDIA_QUERY_FILE>();
        auto* c = held.get();
        copy = held;
        c->dwSize = sizeof *c;
        // The nested structure carries a size field of its own, which also has to be set before
        // the conversion.
        c->stuCardInfo.dwSize = sizeof c->stuCardInfo;
        CReqSearch::InterfaceParamConvert(static_cast<NET_IN_MEDIA_QUERY_FILE*>(condition), c);
        find->kind = MEDIA_SEARCH_FILE;
        req.SetRequestInfo(session, id, find->objectId, c);
        break;
    }
    case QX_FILE_QUERY_TRAFFICCAR_EX: {
        auto held = std::make_shared<tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX>();
        auto* c = held.get();
        copy = held;
        c->dwSize = sizeof *c;
        CReqSearch::InterfaceParamConvert(static_cast<tagMEDIA_QUERY_TRAFFICCAR_PARAM_EX*>(condition), c);
        find->kind = MEDIA_SEARCH_TRAFFICCAR_EX;
        find->channel = c->stuParam.nChannelID;
        req.SetRequestInfo(session, id, find->objectId, c);
        break;
    }
    case QX_FILE_QUERY_FACE_DETECTION: {
        auto held = std::make_shared<__MEDIAFILE_FACE_DETECTION_PARAM>();
        auto* c = held.get();
        copy = held;
        c->dwSize = sizeof *c;
        c->stuDetail.dwSize = sizeof c->stuDetail;
        CReqSearch::InterfaceParamConvert(static_cast<__MEDIAFILE_FACE_DETECTION_PARAM*>(condition), c);
        find->kind = MEDIA_SEARCH_FACEDETECTION;
        req.SetRequestInfo(session, id, find->objectId, c);
        break;
    }
    // An unknown type leaves the kind at 0. No text is then made, and the call ends with
    // NET_ILLEGAL_PARAM after destroying the finder.
    default: break;
    }
    req.m_requestKind = find->kind;
    int length = 0;
    // Takes ownership of the array that Serialize returns and releases it with delete[].
    std::unique_ptr<char[]> text(find->kind != 0 ? req.Serialize(length) : nullptr);
    int r = 0;
    if (text == nullptr || length == 0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "szJson 0x%p nJsonLen %d", static_cast<void*>(text.get()), length);
        r = code(NET_ILLEGAL_PARAM);
    } else {
        Batch b;
        b.kind = find->kind;
        // The search gets what the finder's creation left of the wait; with nothing left it is not
        // sent.
        r = deadline.passed() ? code(NET_NETWORK_ERROR)
                              : exchange(device, std::string(text.get(), static_cast<std::size_t>(length)), sequence,
                                         find->channel, kReplyPerRecord, &b, deadline.left());
    }
    if (r != 0) {
        CManager::SetLastError(static_cast<uint32_t>(r));
        // Nothing stays open on the device.
        destroy.SetRequestInfo(qxcore::GetReqPublicParam(device, find->objectId, ChannelKind::JsonCallEx));
        qxcore::JsonRpcCall(device, &destroy, -1);
        return 0;
    }
    // The handle is the address of the find. The map's shared_ptr keeps that address in use, so
    // two open finds cannot have the same handle. It is entered after the search has succeeded, so
    // a failed search leaves no entry behind.
    const LLONG handle = reinterpret_cast<LLONG>(find.get());
    std::lock_guard<std::mutex> lock(m_csFinds);
    m_finds[handle] = find;
    return handle;
}

// Returns the number of records written to the buffer, 0 at the end of a plain file search, or a
// negative code. Except for MEDIA_SEARCH_TRAFFICCAR, the caller must set the size field of the
// first element beforehand, as it gives the stride of the array.
int CFileOPerate::FindNextFile(LLONG handle, int count, void* buffer, int size, int waitMs)
{
    if (buffer == nullptr || count <= 0) {
        // The log's text names the array with %d and the count with %p.
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid prm, pMediaFileInfo:%d, nFilecount:%p",
                 static_cast<int>(reinterpret_cast<intptr_t>(buffer)),
                 reinterpret_cast<void*>(static_cast<intptr_t>(count)));
        return code(NET_ILLEGAL_PARAM);
    }
    std::shared_ptr<st_QueryPic_Info> find = lookup(handle);
    if (find == nullptr) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000009, "Have no effective handle existed.");
        return code(NET_INVALID_HANDLE);
    }
    if (waitMs <= 0) waitMs = m_pManager->RequestWait(waitMs);
    // The caller's array must hold the batch it asks for, before the
    // device's cursor moves.
    if (find->kind != MEDIA_SEARCH_TRAFFICCAR) {
        // A 900-byte array with a stride of 300 cannot take a count of 4, for instance, and is
        // refused before anything is sent.
        uint32_t stride = 0;
        if (size >= 4) std::memcpy(&stride, buffer, 4);
        if (size < 0 || ParamConvert::ElementsWithin(static_cast<uint64_t>(size), stride) < static_cast<std::size_t>(count))
            return code(NET_INSUFFICIENT_BUFFER);
    } else if (static_cast<int64_t>(size) < static_cast<int64_t>(count) * static_cast<int64_t>(sizeof(MEDIAFILE_TRAFFICCAR_INFO))) {
        return code(NET_INSUFFICIENT_BUFFER);
    }
    // Computed in 64 bits, because the product leaves the int range at a count of 131072
    // (2147483648 bytes). The largest count that passes the limit below is 131071.
    const int64_t replySize = static_cast<int64_t>(count) * kReplyPerRecord;
    if (replySize > 0x7FFFFFF0) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000002, "Failed to malloc memory, size: %d", -1);
        return code(NET_SYSTEM_ERROR);
    }
    std::lock_guard<std::mutex> lock(find->mutex);
    // The find may have been closed between the lookup and the moment its mutex was obtained.
    if (find->closed) return code(NET_INVALID_HANDLE);
    // The method probe (asked again after a lost connection) and the batch
    // share the caller's wait.
    const qxcore::CallDeadline deadline(waitMs);
    const uint32_t sequence = CManager::GetPacketSequence();
    // The plural method name is the fallback whenever the probe does not confirm the singular one.
    const char* method = qxcore::IsMethodSupported(find->loginHandle, "mediaFileFind.findNextFile", waitMs)
                             ? "mediaFileFind.findNextFile"
                             : "mediaFileFind.findNextFiles";
    NetSDK::Json::Value root;
    root["method"] = method;
    root["object"] = find->objectId;
    root["params"]["this"] = find->objectId;
    root["params"]["object"] = find->objectId;
    root["params"]["count"] = count;
    root["id"] = qxcore::JsonRequestId(sequence, ChannelKind::JsonFileFind);
    root["session"] = sessionOf(find->loginHandle);
    Batch b;
    b.kind = find->kind;
    b.resultBuffer = static_cast<unsigned char*>(buffer);
    b.resultBufferSize = size;
    int r;
    try {
        r = exchange(find->loginHandle, compact(root), sequence, find->channel, static_cast<int>(replySize), &b,
                     deadline.left());
    } catch (const std::bad_alloc&) {
        CORE_LOG(kSource, SDKLOG_ERROR, 0x90000002, "Failed to malloc memory, size: %d", static_cast<int>(replySize));
        return code(NET_SYSTEM_ERROR);
    }
    return r < 0 ? r : b.resultCount;
}

// Returns 1 for a handle that is unknown or already closed, and otherwise 0, whatever becomes of
// the requests to the device.
int CFileOPerate::FindClose(LLONG handle)
{
    std::shared_ptr<st_QueryPic_Info> find;
    {
        std::lock_guard<std::mutex> lock(m_csFinds);
        auto it = m_finds.find(handle);
        if (it == m_finds.end()) return 1;
        find = it->second;
        // Removed first, so no new batch can look up the find and a second close gets 1. The map's
        // lock is released before the find's mutex is awaited, which keeps other finds usable
        // meanwhile.
        m_finds.erase(it);
    }
    std::lock_guard<std::mutex> lock(find->mutex);
    find->closed = true;
    if (find->loginHandle == nullptr) return 0;
    const uint32_t sequence = CManager::GetPacketSequence();
    NetSDK::Json::Value root;
    root["method"] = "mediaFileFind.close";
    root["params"]["this"] = find->objectId;
    root["object"] = find->objectId;
    root["id"] = qxcore::JsonRequestId(sequence, ChannelKind::JsonFileFind);
    root["session"] = sessionOf(find->loginHandle);
    // With a null batch exchange does not wait, so the wait of 0 has no effect.
    exchange(find->loginHandle, compact(root), sequence, find->channel, 0, nullptr, 0);
    if (find->objectId != 0) {
        CReqMediaFileFindDestroy destroy;
        if (qxcore::IsMethodSupported(find->loginHandle, destroy.m_method, 0)) {
            destroy.SetRequestInfo(qxcore::GetReqPublicParam(find->loginHandle, find->objectId, ChannelKind::JsonCallEx));
            qxcore::JsonRpcCall(find->loginHandle, &destroy, -1);
        }
    }
    return 0;
}

// Maps a file to a record kind from 0 to 5. File type 1 gives 4; type 2 with at least one event
// gives 3, 2, 1 or 5; the rest give 0. The flags are searched before the events, so flag 14 wins
// over them. Among the events the first match decides: the list 285, 284 gives 1. The limits of
// 128 and 256 bound the loops when the device's counts are larger.
int CFileOPerate::GetRecordType(const NET_OUT_MEDIA_QUERY_FILE* f)
{
    if (f == nullptr) return 0;
    if (f->byFileType == 1) return 4;
    if (f->byFileType != 2 || f->nEventCount <= 0) return 0;
    for (int i = 0; i < f->nFalgCount && i < 128; ++i)
        if (f->emFalgLists[i] == 14) return 3;
    for (int i = 0; i < f->nEventCount && i < 256; ++i) {
        if (f->nEventLists[i] == 284) return 2;
        if (f->nEventLists[i] == 285) return 1;
    }
    return 5;
}

// Returns false for a file that is to be left out. The later tests run after r has been filled, so
// its content counts only when the result is true.
bool CFileOPerate::MediaFileToRecordInfo(const NET_OUT_MEDIA_QUERY_FILE* f, NET_RECORDFILE_INFO* r,
                                         const NET_TIME& queryStart, const NET_TIME& queryEnd, bool clip,
                                         int kindFilter)
{
    using qxrecord::CompareTime;
    if (f == nullptr || r == nullptr) return false;
    // Files that merely touch the range pass: for a query from 10:00 to 11:00, one from 9:30 to
    // 10:00 is kept at this point.
    if (CompareTime(f->stuStartTime, f->stuEndTime) > 0 || CompareTime(f->stuStartTime, queryEnd) > 0 ||
        CompareTime(f->stuEndTime, queryStart) < 0)
        return false;
    std::memset(r, 0, sizeof *r);
    r->channel = static_cast<uint32_t>(f->nChannelID);
    // The record was zeroed above, so a path cut at 123 characters still ends in a zero.
    std::strncpy(r->fileName, f->szFilePath, 123);
    // Divides by 1024 and rounds down: 1500 gives 1, and a size below 1024 gives 0.
    r->fileSizeKB = f->nFileSize >> 10;
    r->startTime = f->stuStartTime;
    r->endTime = f->stuEndTime;
    r->driveNo = f->nDriveNo;
    r->clusterNo = f->nCluster;
    r->recordKind = static_cast<uint8_t>(GetRecordType(f));
    for (int i = 0; i < f->nFalgCount && i < 128; ++i)
        if (f->emFalgLists[i] == 2) r->important = 1;
    r->hint = f->byPartition;
    // Stored one lower than the device's value: 1 becomes 0, and 0 wraps to 255.
    r->reserved = static_cast<uint8_t>(f->byVideoStream - 1);
    if (clip) {
        if (CompareTime(r->startTime, queryStart) < 0) r->startTime = queryStart;
        if (CompareTime(r->endTime, queryEnd) > 0) r->endTime = queryEnd;
        // The 9:30 to 10:00 file from the example above is clipped to 10:00 to 10:00 and dropped
        // here. Kind 4 may have equal start and end times.
        if (r->recordKind != 4 && CompareTime(r->startTime, r->endTime) == 0) return false;
    }
    // The filter is the record kind plus one, which leaves 0 free for no filter: 1 keeps kind 0
    // and 5 keeps kind 4.
    if (kindFilter != 0 && r->recordKind != kindFilter - 1) return false;
    return true;
}

// Returns 0 with the entries in list, or an error code with list empty; entries from earlier
// batches are discarded when a later one fails.
int CFileOPerate::FindRecordFile(afk_device_s* device, NET_IN_MEDIA_QUERY_FILE* condition,
                                 std::vector<NET_RECORDFILE_INFO>& list, int maxCount, int waitMs, bool clip,
                                 int kindFilter)
{
    list.clear();
    if (condition == nullptr) return code(NET_ILLEGAL_PARAM);
    // One wait for the whole search, however many batches it takes: with a
    // wait per batch, a device whose batches never run out (or whose files
    // are all dropped, so the number wanted never falls) kept the search
    // going without end.
    if (waitMs <= 0) waitMs = m_pManager->RequestWait(waitMs);
    const qxrecord::SearchDeadline deadline(waitMs);
    LLONG h = FindFile(device, QX_FILE_QUERY_FILE, condition, waitMs);
    if (h == 0) {
        // FindFile reports a failure as 0, so the reason comes from the last error. Having found
        // no recordings is a success with an empty list.
        const uint32_t e = CManager::GetLastError();
        return e == NET_NO_RECORD_FOUND ? 0 : static_cast<int>(e);
    }
    constexpr int kArea = 32;
    std::vector<NET_OUT_MEDIA_QUERY_FILE> area(kArea);
    // A maxCount outside 1 to 5000 becomes 5000, so both 0 and 6000 ask for 5000.
    int wanted = maxCount >= 1 && maxCount <= 5000 ? maxCount : 5000;
    int r = 0;
    while (wanted >= 1) {
        // The area is reused, so old results are wiped before each batch and the size field that
        // FindNextFile reads as the stride is set again.
        for (auto& a : area) {
            std::memset(&a, 0, sizeof a);
            a.dwSize = sizeof a;
        }
        // With 40 wanted, the first batch asks for 32 and, if all of them are accepted, the second
        // for 8.
        const int ask = std::min(wanted, kArea);
        const int left = deadline.left();
        // A 0 must not reach FindNextFile, which would replace it with the default wait and so
        // exceed the deadline.
        if (left == 0) {
            CORE_LOG(kSource, SDKLOG_ERROR, 0x80000002, "Protocol error it may result from network timeout");
            r = code(NET_NETWORK_ERROR);
            list.clear();
            break;
        }
        r = FindNextFile(h, ask, area.data(), static_cast<int>(area.size() * sizeof area[0]), left);
        if (r < 0) {
            list.clear();
            break;
        }
        int accepted = 0;
        for (int i = 0; i < r; ++i) {
            NET_RECORDFILE_INFO rec;
            if (MediaFileToRecordInfo(&area[static_cast<std::size_t>(i)], &rec, condition->stuStartTime,
                                      condition->stuEndTime, clip, kindFilter)) {
                list.push_back(rec);
                ++accepted;
            }
        }
        // Fewer files than asked for means that the device has no more.
        if (r < ask) {
            r = 0;
            break;
        }
        r = 0;
        // Dropped files do not count: if 20 of 32 are accepted, 5000 wanted becomes 4980.
        wanted -= accepted;
    }
    // The ways out of the loop all lead here, so the finder is closed after an error or a timeout
    // as well.
    FindClose(h);
    return r;
}
