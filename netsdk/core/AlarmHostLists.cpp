// The alarm module's lists and readings of an alarm host: the alarm object's
// inputs (5474), the analog channels (5472), a sub-system's active state
// (5475) and one analog sensor's reading (5486).
#include <algorithm>
#include <cstring>
#include <string>

#include "netsdk/config/DevNewConfig.h"
#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DomainCall.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqAlarmHostLists.h"

namespace {

const char* const kAlarmListSource = "AlarmDeal";
int listCode(uint32_t c) { return static_cast<int>(c); }

uint32_t listSize(const void* p)
{
    uint32_t size = 0;
    if (p != nullptr) std::memcpy(&size, p, sizeof size);
    return size;
}

// The caller's list record must fit its buffer whole, with a capacity and an
// array; the first element's dwSize is the array's stride (a stride of 0
// writes nothing: each record goes over the first element by its size 0).
template <typename List>
bool listUsable(const char* buffer, int length)
{
    if (buffer == nullptr || length < static_cast<int>(sizeof(List))) return false;
    const uint32_t size = listSize(buffer);
    if (size == 0 || size > static_cast<uint32_t>(length)) return false;
    List copy{};
    std::memcpy(&copy, buffer, sizeof copy);
    return copy.nMaxCount >= 1 && copy.pstuChannelInfo != nullptr;
}

// A list query on a configuration instance of `object`: records copied into
// the caller's array at its stride, the count and the list record back.
template <typename List, typename Request>
int readList(CManager& manager, afk_device_s* device, char* buffer, int* outLength, int waitMs, const char* object,
             const char* what)
{
    auto* caller = reinterpret_cast<List*>(buffer);
    List copy{};
    copy.dwSize = sizeof copy;
    Request::InterfaceParamConvert(caller, &copy);
    Request request;
    if (!manager.MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs)) return listCode(NET_UNSUPPORTED);
    const std::string instanceMethod = std::string(object) + ".factory.instance";
    const uint32_t id = manager.DevNewConfig().GetInstance(device, instanceMethod.c_str(), -1, waitMs);
    if (id == 0) {
        CORE_LOG(kAlarmListSource, SDKLOG_ERROR, 0x90003001, "[%s] Get Instance Failed", what);
        CManager::SetLastError(NET_ERROR_GET_INSTANCE);
        return listCode(NET_ERROR_GET_INSTANCE);
    }
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, id, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    const int r = manager.MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r >= 0) {
        copy.nRetCount = static_cast<int32_t>(request.m_records.size());
        const uint32_t stride = listSize(copy.pstuChannelInfo);
        auto* base = reinterpret_cast<char*>(copy.pstuChannelInfo);
        // The caller's array holds nMaxCount elements of the first one's
        // size; with a size of 1 to 3 the last element's own size lay past
        // it, so only elements whose size field lies inside are written.
        const std::size_t capacity =
            copy.nMaxCount <= 0 ? 0
                                : ParamConvert::ElementsWithin(static_cast<uint64_t>(copy.nMaxCount) * stride, stride);
        const std::size_t n = std::min(capacity, request.m_records.size());
        for (std::size_t i = 0; i < n && base != nullptr; ++i) {
            auto* to = reinterpret_cast<decltype(copy.pstuChannelInfo)>(base + i * stride);
            Request::InterfaceParamConvert(&request.m_records[i], to);
        }
        Request::InterfaceParamConvert(&copy, caller);
        if (outLength != nullptr) *outLength = static_cast<int>(sizeof(List));
    }
    manager.DevNewConfig().DestroyInstance(device, (std::string(object) + ".destroy").c_str(), id, waitMs);
    return r;
}

}  // namespace

int CAlarmDeal::getAlarmChannels(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs)
{
    if (device == nullptr) return listCode(NET_INVALID_HANDLE);
    if (!listUsable<tagNET_ALARM_CHANNELS>(buffer, length)) return listCode(NET_ILLEGAL_PARAM);
    return readList<tagNET_ALARM_CHANNELS, CReqAlarmInChannels>(*m_pManager, device, buffer, outLength, waitMs,
                                                                "alarm", "getAlarmChannels");
}

int CAlarmDeal::getAnalogAlarmChannels(afk_device_s* device, char* buffer, int length, int* outLength, int waitMs)
{
    if (device == nullptr) return listCode(NET_INVALID_HANDLE);
    if (!listUsable<tagNET_ANALOGALARM_CHANNELS>(buffer, length)) return listCode(NET_ILLEGAL_PARAM);
    return readList<tagNET_ANALOGALARM_CHANNELS, CReqAnalogAlarmInChannels>(
        *m_pManager, device, buffer, outLength, waitMs, "AnalogAlarm", "getAnalogAlarmChannels");
}

int CAlarmDeal::getAlarmSubSystemActiveStatus(afk_device_s* device, char* buffer, int length, int* outLength,
                                              int waitMs)
{
    if (device == nullptr) return listCode(NET_INVALID_HANDLE);
    using Status = tagNET_GET_ALARM_SUBSYSTEM_ACTIVATE_STATUES;
    const uint32_t size = listSize(buffer);
    if (buffer == nullptr || length < static_cast<int>(sizeof(Status)) || size == 0 ||
        size > static_cast<uint32_t>(length))
        return listCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<Status*>(buffer);
    Status copy{};
    copy.dwSize = sizeof copy;
    CReqSubSystemActiveGet::InterfaceParamConvert(caller, &copy);
    CReqSubSystemActiveGet request;
    if (!m_pManager->MatrixFunMdl().IsMethodSupported(device, request.m_method, waitMs))
        return listCode(NET_UNSUPPORTED);
    const uint32_t id =
        m_pManager->DevNewConfig().GetInstance(device, "alarmSubSystem.factory.instance", copy.nChannelId, waitMs);
    if (id == 0) {
        CORE_LOG(kAlarmListSource, SDKLOG_ERROR, 0x90003001, "[getAlarmSubSystem] Get Instance Failed");
        CManager::SetLastError(NET_ERROR_GET_INSTANCE);
        return listCode(NET_ERROR_GET_INSTANCE);
    }
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, id, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p, copy);
    const int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r >= 0) {
        CReqSubSystemActiveGet::InterfaceParamConvert(&request.m_status, caller);
        if (outLength != nullptr) *outLength = static_cast<int>(sizeof(Status));
    }
    m_pManager->DevNewConfig().DestroyInstance(device, "alarmSubSystem.destroy", id, waitMs);
    return r;
}

int CAlarmDeal::GetAnalogAlarmData(afk_device_s* device, char* buffer, int length, int waitMs)
{
    if (device == nullptr || m_pManager->IsDeviceValid(device, 0) < 0) return listCode(NET_INVALID_HANDLE);
    if (buffer == nullptr) return listCode(NET_ILLEGAL_PARAM);
    using Data = tagNET_GET_ANALOGALARM_DATA;
    // The record is read and written at its own size: it must lie in the
    // caller's buffer, its inner reading with it.
    constexpr uint32_t kInner = offsetof(Data, stuInfo);
    if (length < 4) return listCode(NET_ILLEGAL_PARAM);
    const uint32_t size = listSize(buffer);
    if (size == 0) return listCode(NET_ERROR_INVALID_DWSIZE);
    if (size < kInner + 4 || size > static_cast<uint32_t>(length)) return listCode(NET_ILLEGAL_PARAM);
    const uint32_t inner = listSize(buffer + kInner);
    if (inner == 0) return listCode(NET_ERROR_INVALID_DWSIZE);
    if (inner > size - kInner) return listCode(NET_ILLEGAL_PARAM);
    auto* caller = reinterpret_cast<Data*>(buffer);
    Data copy{};
    copy.dwSize = sizeof copy;
    copy.stuInfo.dwSize = sizeof copy.stuInfo;
    CReqGetAnalogAlarmData::InterfaceParamConvert(caller, &copy);
    CReqGetAnalogAlarmData request;
    CReqAnalogAlarmInstance instance;
    CReqAnalogAlarmDestroy destroy;
    const int r = qxcore::CallSequenceB(
        device, instance, destroy, request,
        [&](const tagReqPublicParam& p) { request.SetRequestInfo(p, copy.nChannel); }, waitMs, nullptr);
    if (r >= 0) CReqGetAnalogAlarmData::InterfaceParamConvert(&request.m_data, caller);
    return r;
}
