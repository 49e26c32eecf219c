// The burning module's registries: records of burn sessions, of
// subscriptions to a session's state and to burn cases, and of file uploads,
// ended on the device (without waiting for its answer) when the device is
// logged out or the SDK shuts down. Four passes in a fixed order, each under
// its registry's own lock.
#include <list>
#include <mutex>
#include <shared_mutex>

#include "netsdk/core/BurnRecords.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/requests/ReqStorage.h"

namespace {

template <typename Record>
void addRecord(std::list<std::unique_ptr<Record>>& records, std::shared_mutex& lock, std::unique_ptr<Record> record)
{
    std::unique_lock<std::shared_mutex> guard(lock);
    records.push_back(std::move(record));
}

// Ends (and frees) every record of `device`, or every record for null, under
// the registry's lock taken for writing; the others keep their places.
template <typename Record, typename End>
void endAll(std::list<std::unique_ptr<Record>>& records, std::shared_mutex& lock, afk_device_s* device, End end)
{
    std::unique_lock<std::shared_mutex> guard(lock);
    for (auto it = records.begin(); it != records.end();) {
        if (*it != nullptr && device != nullptr && (*it)->pDevice != device) {
            ++it;
            continue;
        }
        if (*it != nullptr) end(it->get());
        it = records.erase(it);
    }
}

template <typename Record>
std::size_t countOf(const std::list<std::unique_ptr<Record>>& records, std::shared_mutex& lock)
{
    std::shared_lock<std::shared_mutex> guard(lock);
    return records.size();
}

// A request for the record's object, sent without waiting for the answer.
void sendBurnUnwaited(IREQ& request, afk_device_s* device, uint32_t object)
{
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx));
    qxcore::JsonRpcCall(device, &request, -1);
}

}  // namespace

CBurnFileUploadInfo::~CBurnFileUploadInfo()
{
    StopUpload();
    if (pFile != nullptr) {
        std::fclose(pFile);
        pFile = nullptr;
    }
}

void CBurnFileUploadInfo::StopUpload()
{
    hStopEvent.store(true);
    if (hThread.joinable()) hThread.join();
}

CBurn::CBurn(CManager* manager) : CCoreModuleShell(manager) {}

CBurn::~CBurn() = default;

int CBurn::Uninit() { return EndRecords(nullptr); }

int CBurn::CloseChannelOfDevice(afk_device_s* device)
{
    if (device == nullptr) return 0;
    return EndRecords(device);
}

int CBurn::EndRecords(afk_device_s* only)
{
    endAll(m_lstAttachState, m_csAttachState, only, [](CBurnAttachStateInfo* record) { DoDetachState(record); });
    endAll(m_lstAttachCase, m_csAttachCase, only, [](CBurnAttachCaseInfo* record) { DoDetachCase(record); });
    endAll(m_lstUploadFile, m_csUploadFile, only, [](CBurnFileUploadInfo* record) { DoStopUploadFileBurned(record); });
    endAll(m_lstBurnSession, m_csBurnSession, only, [](BurnSessionInfo* record) { DoStopBurnSession(record); });
    return 0;
}

void CBurn::AddBurnSession(std::unique_ptr<BurnSessionInfo> record)
{
    addRecord(m_lstBurnSession, m_csBurnSession, std::move(record));
}
void CBurn::AddAttachState(std::unique_ptr<CBurnAttachStateInfo> record)
{
    addRecord(m_lstAttachState, m_csAttachState, std::move(record));
}
void CBurn::AddAttachCase(std::unique_ptr<CBurnAttachCaseInfo> record)
{
    addRecord(m_lstAttachCase, m_csAttachCase, std::move(record));
}
void CBurn::AddUploadFile(std::unique_ptr<CBurnFileUploadInfo> record)
{
    addRecord(m_lstUploadFile, m_csUploadFile, std::move(record));
}

std::size_t CBurn::RecordCount() const
{
    return countOf(m_lstBurnSession, m_csBurnSession) + countOf(m_lstAttachState, m_csAttachState) +
           countOf(m_lstAttachCase, m_csAttachCase) + countOf(m_lstUploadFile, m_csUploadFile);
}

int CBurn::DoDetachState(CBurnAttachStateInfo* record)
{
    if (record == nullptr) return static_cast<int>(NET_INVALID_HANDLE);
    CReqBurnSessionDetach detach;
    sendBurnUnwaited(detach, record->pDevice, record->nObjectID);
    return 0;
}

int CBurn::DoDetachCase(CBurnAttachCaseInfo* record)
{
    if (record == nullptr) return static_cast<int>(NET_INVALID_HANDLE);
    CReqBurnSessionManagerDetachCase detach;
    sendBurnUnwaited(detach, record->pDevice, record->nObjectID);
    CReqBurnSessionManagerDestroy destroy;
    qxcore::CRpcObject object(record->pDevice, nullptr, &destroy, 0, true, nullptr);
    object.m_objectId = record->nObjectID;  // its destructor sends the destroy, without waiting
    return 0;
}

int CBurn::DoStopUploadFileBurned(CBurnFileUploadInfo* record)
{
    if (record == nullptr) return static_cast<int>(NET_INVALID_HANDLE);
    CReqBurnSessionFileUploadStop stop;
    sendBurnUnwaited(stop, record->pDevice, record->nObjectID);
    return 0;
}

int CBurn::DoStopBurnSession(BurnSessionInfo* record)
{
    if (record == nullptr) return static_cast<int>(NET_INVALID_HANDLE);
    CReqBurnSessionDestroy destroy;
    qxcore::CRpcObject object(record->pDevice, nullptr, &destroy, 0, true, nullptr);
    object.m_objectId = record->nObjectID;
    return 0;
}
