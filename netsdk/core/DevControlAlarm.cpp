// Device control's alarm-host readers and acknowledgements: the collection
// channel count (state 85) and the analog sensor types (state 5473), an
// alarm event acknowledged (431) and configurations restored to their
// defaults (407); the loudspeaker's prompt items played (410) and its audio
// files updated (424).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/include/qxnetsdk_config_requests.h"
#include "netsdk/requests/EventManagerRequests.h"
#include "netsdk/requests/ReqAlarmHostLists.h"
#include "netsdk/requests/ReqConfig.h"
#include "netsdk/requests/ReqSpeak.h"

namespace {

// The NET_ codes are handled as uint32_t while the methods here return int. The cast keeps the bit
// pattern, and callers in this file take a negative result as failure.
int alarmCtlCode(uint32_t c) { return static_cast<int>(c); }

// Reads the size from a record's first four bytes. memcpy is used so the caller's buffer needs no
// particular alignment; a null pointer gives 0, the same as a record whose size was never set.
uint32_t alarmCtlSize(const void* param)
{
    uint32_t size = 0;
    if (param != nullptr) std::memcpy(&size, param, sizeof size);
    return size;
}

// A caller's record: present, sized, in a buffer holding at least the
// current layout (the copy back writes no member past the current layout,
// whatever the caller's dwSize says).
template <typename Record>
bool wholeRecord(const char* buffer, int length, const int* returned)
{
    // sizeof is cast to int so that a negative length compares as smaller and is refused, instead
    // of turning into a huge unsigned number.
    if (buffer == nullptr || returned == nullptr || length < static_cast<int>(sizeof(Record))) return false;
    return alarmCtlSize(buffer) != 0;
}

}  // namespace

int CDevControl::getCommCount(afk_device_s* device, char* buffer, int length, int* returned, int waitMs)
{
    // On each error path below, the buffer and *returned keep what the caller had in them.
    if (device == nullptr || !wholeRecord<tagNET_GET_COMM_COUNT>(buffer, length, returned))
        return alarmCtlCode(NET_ILLEGAL_PARAM);
    CReqDevCommGetCollect request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return alarmCtlCode(NET_UNSUPPORTED);
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, 0xFFFFFFFFu, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    // The call is given the request id without its low eight bits, so an id of 0x1234 goes in as
    // 0x12.
    const int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r < 0) return r;
    // The reply is copied out only after a non-negative result, and *returned then tells the size
    // of the current layout, even when the caller's dwSize is smaller.
    CReqDevCommGetCollect::InterfaceParamConvert(&request.m_count, reinterpret_cast<tagNET_GET_COMM_COUNT*>(buffer));
    *returned = static_cast<int>(sizeof(tagNET_GET_COMM_COUNT));
    return 0;
}

int CDevControl::getSensorList(afk_device_s* device, char* buffer, int length, int* returned, int waitMs)
{
    if (device == nullptr || !wholeRecord<tagNET_SENSOR_LIST>(buffer, length, returned))
        return alarmCtlCode(NET_ILLEGAL_PARAM);
    CReqAnalogAlarmGetSensorList request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return alarmCtlCode(NET_UNSUPPORTED);
    // The query needs an object on the device. Once this returns a non-zero id, every path must
    // reach DestroyInstance below, so add no early return in between.
    const uint32_t id = m_pManager->DevNewConfig().GetInstance(device, "AnalogAlarm.factory.instance", -1, waitMs);
    if (id == 0) {
        // This failure is also stored as the last error, while the two checks above only return
        // their code.
        CManager::SetLastError(NET_ERROR_GET_INSTANCE);
        return alarmCtlCode(NET_ERROR_GET_INSTANCE);
    }
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, id, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    const int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    // A failed query skips the copy but does not return here, because the object still has to be
    // destroyed.
    if (r >= 0) {
        CReqAnalogAlarmGetSensorList::InterfaceParamConvert(&request.m_list,
                                                            reinterpret_cast<tagNET_SENSOR_LIST*>(buffer));
        *returned = static_cast<int>(sizeof(tagNET_SENSOR_LIST));
    }
    // The result of the destroy is not looked at: the caller gets the result of the query,
    // whichever way the clean-up goes.
    m_pManager->DevNewConfig().DestroyInstance(device, "AnalogAlarm.destroy", id, waitMs);
    return r;
}

int CDevControl::AlarmAck(afk_device_s* device, const void* param, int waitMs)
{
    if (device == nullptr) return alarmCtlCode(NET_INVALID_HANDLE);
    if (param == nullptr || alarmCtlSize(param) == 0) return alarmCtlCode(NET_ILLEGAL_PARAM);
    // The copy starts zeroed and carries the full size before the conversion, so a member that the
    // conversion does not write reads as zero.
    tagNET_CTRL_ALARM_ACK copy{};
    copy.dwSize = sizeof copy;
    CReqEventManagerReceipt::InterfaceParamConvert(static_cast<const tagNET_CTRL_ALARM_ACK*>(param), &copy);
    // Starts at 0, so the receipt names object 0 when the lookup writes none.
    uint32_t object = 0;
    m_pManager->AlarmDeal().GetEventIntanceByDevice(device, &object);
    CReqEventManagerReceipt receipt;
    receipt.SetRequestInfo(qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx), &copy);
    return qxcore::JsonRpcCall(device, &receipt, waitMs);
}

int CDevControl::RestoreConfigFile(afk_device_s* device, const void* param, int waitMs)
{
    if (device == nullptr) return alarmCtlCode(NET_INVALID_HANDLE);
    if (param == nullptr || alarmCtlSize(param) == 0) return alarmCtlCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_RESTORE_DEFAULT copy{};
    copy.dwSize = sizeof copy;
    CReqConfigRestore::InterfaceParamConvert(static_cast<const tagNET_CTRL_RESTORE_DEFAULT*>(param), &copy);
    // The names are tested in the copy, not in the caller's record: a record with a small dwSize
    // may end before this member, and the copy then still holds its initial null.
    if (copy.szCfgNames == nullptr || copy.szCfgNames[0] == '\0') return alarmCtlCode(NET_ILLEGAL_PARAM);
    CReqConfigRestore restore;
    CReqConfigInstanceNew instance;
    CReqConfigDestroyNew destroy;
    // The sequence makes the configuration object, sends the restore on it and destroys it. The
    // lambda fills in the restore request once the sequence has a header to hand it.
    return qxcore::CallSequenceB(
        device, instance, destroy, restore,
        [&](const tagReqPublicParam& p) { restore.SetRequestInfo(p, copy.szCfgNames); }, waitMs, nullptr);
}

// --- the loudspeaker's prompt items and audio files ---------------------------------------

namespace {

// Whether the first min(count, capacity) entries of an array of versioned
// records at the caller's stride all carry a size. The stride is the first
// entry's size; the entries must lie inside the caller's record.
bool entriesSized(const char* record, uint32_t recordSize, std::size_t arrayOffset, uint32_t count,
                  uint32_t capacity)
{
    // Entries past the capacity are not looked at: a count of 40 with a capacity of 16 checks 16.
    const uint32_t n = std::min(count, capacity);
    if (n == 0) return true;
    // The first entry's size field must lie inside the record before it can be read as the stride.
    // With the array at offset 12, the record needs at least 16 bytes.
    if (recordSize < arrayOffset + 4) return false;
    const uint32_t stride = alarmCtlSize(record + arrayOffset);
    if (stride == 0) return false;
    // With a record of 100 bytes, the array at 20 and a stride of 40, entries 0 and 1 are read at
    // 20 and 60. Entry 2 would start at 100 and need 104 bytes, so the walk ends with true,
    // whatever the count says.
    for (uint32_t i = 0; i < n; ++i) {
        // The product is taken in 64 bits: in 32 bits, 2 times a stride of 0x80000000 would wrap
        // to 0 and slip under the bound check below.
        const uint64_t at = arrayOffset + static_cast<uint64_t>(i) * stride;
        if (at + 4 > recordSize) return true;  // past the caller's record: the copy stops there
        if (alarmCtlSize(record + at) == 0) return false;
    }
    return true;
}

}  // namespace

int CDevControl::StartPlayAudioEx(afk_device_s* device, const void* param, int waitMs)
{
    // IsDeviceValid answers 0 for a device it accepts.
    if (device == nullptr || m_pManager->IsDeviceValid(device, 0) != 0) return alarmCtlCode(NET_INVALID_HANDLE);
    if (param == nullptr) return alarmCtlCode(NET_ILLEGAL_PARAM);
    const auto* caller = static_cast<const char*>(param);
    const uint32_t size = alarmCtlSize(caller);
    if (size == 0) return alarmCtlCode(NET_ERROR_INVALID_DWSIZE);
    // The count is read only when the record reaches the start of the array. A shorter record
    // keeps count 0, which entriesSized accepts as an empty list.
    uint32_t count = 0;
    if (size >= offsetof(tagNET_CTRL_START_PLAYAUDIOEX, stuAudioInfo))
        std::memcpy(&count, caller + offsetof(tagNET_CTRL_START_PLAYAUDIOEX, nAudioCount), sizeof count);
    if (!entriesSized(caller, size, offsetof(tagNET_CTRL_START_PLAYAUDIOEX, stuAudioInfo), count, 16))
        return alarmCtlCode(NET_ERROR_INVALID_DWSIZE);
    CReqSpeakStartPlayEx play;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, play.m_method, waitMs))
        return alarmCtlCode(NET_UNSUPPORTED);
    // A failed allocation comes back as null and becomes an error code instead of an exception;
    // the unique_ptr frees the copy on every return below.
    std::unique_ptr<tagNET_CTRL_START_PLAYAUDIOEX> copy(new (std::nothrow) tagNET_CTRL_START_PLAYAUDIOEX);
    if (copy == nullptr) return alarmCtlCode(NET_INSUFFICIENT_BUFFER);
    // The order matters: the zeroing comes first, then the record's size and each entry's size,
    // then the conversion. Zeroing later would wipe the sizes.
    std::memset(copy.get(), 0, sizeof *copy);
    copy->dwSize = sizeof *copy;
    for (tagNET_CTRL_PLAYAUDIO_INFO& item : copy->stuAudioInfo) item.dwSize = sizeof item;
    CReqSpeakStartPlayEx::InterfaceParamConvert(static_cast<const tagNET_CTRL_START_PLAYAUDIOEX*>(param), copy.get());
    CReqSpeakInstance instance;
    CReqSpeakDestroy destroy;
    const int r = qxcore::CallSequenceB(
        device, instance, destroy, play, [&](const tagReqPublicParam& p) { play.SetRequestInfo(p, *copy); }, waitMs,
        nullptr, false);
    // A failure of the sequence itself comes first. Only when the call went through does the
    // status held by the play request become the result.
    if (r < 0) return r;
    return play.StatusCode();
}

// Checks the caller's record in the same steps as StartPlayAudioEx, with a limit of 32 entries,
// and likewise works on a zeroed full-size copy. The result of the sequence is returned as it is,
// with no separate status read from the request.
int CDevControl::SpeakUpdateFiles(afk_device_s* device, const void* param, int waitMs)
{
    if (device == nullptr) return alarmCtlCode(NET_INVALID_HANDLE);
    if (param == nullptr) return alarmCtlCode(NET_ILLEGAL_PARAM);
    const auto* caller = static_cast<const char*>(param);
    const uint32_t size = alarmCtlSize(caller);
    if (size == 0) return alarmCtlCode(NET_ERROR_INVALID_DWSIZE);
    uint32_t count = 0;
    if (size >= offsetof(tagNET_CTRL_UPDATE_FILES, stuFileInfo))
        std::memcpy(&count, caller + offsetof(tagNET_CTRL_UPDATE_FILES, nFileCount), sizeof count);
    if (!entriesSized(caller, size, offsetof(tagNET_CTRL_UPDATE_FILES, stuFileInfo), count, 32))
        return alarmCtlCode(NET_ERROR_INVALID_DWSIZE);
    auto copy = std::make_unique<tagNET_CTRL_UPDATE_FILES>();
    std::memset(copy.get(), 0, sizeof *copy);
    copy->dwSize = sizeof *copy;
    // Each destination entry gets its own size before the conversion, since the zeroing above left
    // them all at 0.
    for (tagNET_SPEAK_FILE_INFO& file : copy->stuFileInfo) file.dwSize = sizeof file;
    CReqSpeakUpdateFiles::InterfaceParamConvert(static_cast<const tagNET_CTRL_UPDATE_FILES*>(param), copy.get());
    CReqSpeakUpdateFiles update;
    CReqSpeakInstance instance;
    CReqSpeakDestroy destroy;
    return qxcore::CallSequenceB(
        device, instance, destroy, update, [&](const tagReqPublicParam& p) { update.SetRequestInfo(p, *copy); },
        waitMs, nullptr);
}
