// Device control's record sets: insert (256), update (257), remove (258),
// clear (259), import (432) and the record read (state 344), each on a
// "RecordUpdater" object made by the record set's name and destroyed when
// the operation is over.
//
// The caller's parameter is copied by its dwSize; the record it points to is
// read and written only within the record's own dwSize (a record of an older,
// shorter layout is never written past its end), and a missing record is a
// parameter error before anything is sent.
#include <cstring>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_recordset.h"
#include "netsdk/requests/ReqRecordUpdater.h"

namespace {

const char* const kRecordSetLog = "DevControl";
int rsCode(uint32_t c) { return static_cast<int>(c); }

// The record a caller gives: present with a non-zero dwSize.
bool callerHasRecord(_EM_NET_RECORD_TYPE kind, const void* record)
{
    if (record == nullptr) return false;
    if (recordset::RecordSize(kind) == 0) return true;  // the name check answers
    uint32_t size = 0;
    std::memcpy(&size, record, sizeof size);
    return size != 0;
}

}  // namespace

const CDevControl::RecordSetFn CDevControl::arRecordSetFnList[5] = {
    {NET_CTRL_RECORDSET_INSERT, &CDevControl::RecordSetInsert},
    {NET_CTRL_RECORDSET_UPDATE, &CDevControl::RecordSetUpdate},
    {NET_CTRL_RECORDSET_REMOVE, &CDevControl::RecordSetRemove},
    {NET_CTRL_RECORDSET_CLEAR, &CDevControl::RecordSetClear},
    {NET_CTRL_RECORDSET_IMPORT, &CDevControl::RecordSetImport},
};

int CDevControl::OperateRecordSet(afk_device_s* device, int type, void* param, int waitMs)
{
    if (device == nullptr) return rsCode(NET_INVALID_HANDLE);
    for (const RecordSetFn& row : arRecordSetFnList)
        if (row.type == type) return (this->*row.fn)(device, param, waitMs);
    return rsCode(NET_ILLEGAL_PARAM);
}

// The sequence every record-set member shares once its request is built and
// its copy made: the method listed, the record set named, the object made,
// the request sent.
static int runRecordSet(afk_device_s* device, IREQ& work, _EM_NET_RECORD_TYPE kind,
                        const qxcore::FillRequest& fill, int waitMs)
{
    if (!qxcore::IsMethodSupported(device, work.m_method, waitMs)) return rsCode(NET_UNSUPPORTED);
    const char* name = CReqRecordUpdaterInstance::GetRecordNameByType(kind);
    if (name[0] == '\0') {
        CORE_LOG(kRecordSetLog, SDKLOG_ERROR, 0x90000001, "record type %d has no record set", static_cast<int>(kind));
        return rsCode(NET_UNSUPPORTED);
    }
    CReqRecordUpdaterInstance instance(name);
    CReqRecordUpdaterDestroy destroy;
    return qxcore::CallSequenceB(device, instance, destroy, work, fill, waitMs, nullptr, false);
}

int CDevControl::RecordSetInsert(afk_device_s* device, void* param, int waitMs)
{
    if (device == nullptr) return rsCode(NET_INVALID_HANDLE);
    auto* caller = static_cast<tagNET_CTRL_RECORDSET_INSERT_PARAM*>(param);
    if (caller == nullptr || caller->dwSize == 0) return rsCode(NET_ILLEGAL_PARAM);
    CReqRcordUpdaterInsert insert;
    tagNET_CTRL_RECORDSET_INSERT_PARAM copy{};
    copy.dwSize = sizeof copy;
    CReqRcordUpdaterInsert::InterfaceParamConvert(caller, &copy);
    if (copy.stuInsertInput.dwSize == 0 || copy.stuInsertResult.dwSize == 0 ||
        !callerHasRecord(copy.stuInsertInput.emType, copy.stuInsertInput.pRecord)) {
        CORE_LOG(kRecordSetLog, SDKLOG_ERROR, 0x90000001, "invalid insert parameter");
        return rsCode(NET_ILLEGAL_PARAM);
    }
    const int r = runRecordSet(
        device, insert, copy.stuInsertInput.emType,
        [&](const tagReqPublicParam& p) { insert.SetRequestInfo(p, copy); }, waitMs);
    if (r >= 0) CReqRcordUpdaterInsert::InterfaceParamConvert(&insert.m_param, caller);
    return r;
}

namespace {

// Update, remove, clear and import: the caller's parameter copied, the
// request given the copy (clear takes none).
template <typename Request>
int recordSetParamOperation(afk_device_s* device, void* param, int waitMs, bool needsRecord)
{
    if (device == nullptr) return rsCode(NET_INVALID_HANDLE);
    const auto* caller = static_cast<const tagNET_CTRL_RECORDSET_PARAM*>(param);
    if (caller == nullptr || caller->dwSize == 0) return rsCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_RECORDSET_PARAM copy{};
    copy.dwSize = sizeof copy;
    CReqRecordSetParam::InterfaceParamConvert(caller, &copy);
    // Update needs the record of its kind (its writer would read a missing
    // one); remove and import refuse a missing buffer by failing their
    // serialisation, after the object is made.
    const bool missing = needsRecord && recordset::HasRecordNumber(copy.emType) && !callerHasRecord(copy.emType, copy.pBuf);
    if (missing) {
        CORE_LOG(kRecordSetLog, SDKLOG_ERROR, 0x90000001, "invalid record. pBuf=%p", copy.pBuf);
        return rsCode(NET_ILLEGAL_PARAM);
    }
    Request request;
    return runRecordSet(
        device, request, copy.emType, [&](const tagReqPublicParam& p) { request.SetRequestInfo(p, copy); }, waitMs);
}

}  // namespace

int CDevControl::RecordSetUpdate(afk_device_s* device, void* param, int waitMs)
{
    return recordSetParamOperation<CReqRecordUpdaterUpdate>(device, param, waitMs, true);
}

int CDevControl::RecordSetRemove(afk_device_s* device, void* param, int waitMs)
{
    return recordSetParamOperation<CReqRecordUpdaterRemove>(device, param, waitMs, false);
}

int CDevControl::RecordSetImport(afk_device_s* device, void* param, int waitMs)
{
    return recordSetParamOperation<CReqRcordUpdaterImport>(device, param, waitMs, false);
}

int CDevControl::RecordSetClear(afk_device_s* device, void* param, int waitMs)
{
    if (device == nullptr) return rsCode(NET_INVALID_HANDLE);
    const auto* caller = static_cast<const tagNET_CTRL_RECORDSET_PARAM*>(param);
    if (caller == nullptr || caller->dwSize == 0) return rsCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_RECORDSET_PARAM copy{};
    copy.dwSize = sizeof copy;
    CReqRecordSetParam::InterfaceParamConvert(caller, &copy);
    CReqRecordUpdaterClear clear;
    return runRecordSet(device, clear, copy.emType, nullptr, waitMs);
}

int CDevControl::RecordSetGet(afk_device_s* device, char* pBuf, int nBufLen, int* pRetLen, int waitMs)
{
    if (device == nullptr) return rsCode(NET_INVALID_HANDLE);
    auto* caller = reinterpret_cast<tagNET_CTRL_RECORDSET_PARAM*>(pBuf);
    if (caller == nullptr || caller->dwSize == 0) return rsCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_RECORDSET_PARAM copy{};
    copy.dwSize = sizeof copy;
    CReqRecordSetParam::InterfaceParamConvert(caller, &copy);
    // A missing record fails the request's serialisation after the object is
    // made. A record whose dwSize is 0 is refused: it is read and written
    // within its own size, so nothing of the reply would reach it while the
    // call reported success.
    if (recordset::HasRecordNumber(copy.emType) && copy.pBuf != nullptr) {
        uint32_t size = 0;
        std::memcpy(&size, copy.pBuf, sizeof size);
        if (size == 0) {
            CORE_LOG(kRecordSetLog, SDKLOG_ERROR, 0x90000001, "invalid record. dwSize=%u", size);
            return rsCode(NET_ILLEGAL_PARAM);
        }
    }
    CReqRcordUpdaterGet get;
    const int r = runRecordSet(
        device, get, copy.emType, [&](const tagReqPublicParam& p) { get.SetRequestInfo(p, copy); }, waitMs);
    if (r < 0) return r;
    get.GiveBack();
    if (pRetLen != nullptr) *pRetLen = static_cast<int>(sizeof(tagNET_CTRL_RECORDSET_PARAM));
    (void)nBufLen;
    return r;
}
