// The matrix module's remote objects beside the split screens: the face
// board and its power supplies, one monitor wall and its screen
// information, a channel's video input; and the two tour registries that
// Uninit and a device's removal empty.
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <type_traits>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ReqDevCaps.h"
#include "netsdk/requests/ReqMatrix.h"
#include "netsdk/requests/ReqSplit.h"
#include "netsdk/requests/ReqStorage.h"

namespace {

const char* const kWallSource = "MatrixFunMdl";
int wallCode(uint32_t c) { return static_cast<int>(c); }

// One exchange on the module's blocking road with a fresh header for `object`.
template <typename Request>
int callOn(CMatrixFunMdl& matrix, afk_device_s* device, Request& request, uint32_t object, int waitMs)
{
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, object, ChannelKind::JsonCallEx);
    if constexpr (std::is_base_of_v<IREQ, Request>)
        static_cast<IREQ&>(request).SetRequestInfo(p);
    else
        request.SetRequestInfo(p);
    return matrix.BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
}

// A factory call: the new object id into `object` on success.
template <typename Request>
int instanceOf(CMatrixFunMdl& matrix, afk_device_s* device, Request& request, uint32_t& object, int waitMs)
{
    if (device == nullptr) return wallCode(NET_INVALID_HANDLE);
    const int r = callOn(matrix, device, request, 0, waitMs);
    if (r < 0) return r;
    if (request.m_object == 0) return wallCode(NET_RETURN_DATA_ERROR);
    object = request.m_object;
    return r;
}

template <typename Request>
int destroyOf(CMatrixFunMdl& matrix, afk_device_s* device, uint32_t object, int waitMs)
{
    if (device == nullptr) return wallCode(NET_INVALID_HANDLE);
    Request request;
    return callOn(matrix, device, request, object, waitMs);
}

// A monitor-wall object for one call, destroyed when the call is over.
class WallObject {
public:
    WallObject(CMatrixFunMdl& matrix, afk_device_s* device, uint32_t wall, int waitMs)
        : m_matrix(matrix), m_device(device), m_waitMs(waitMs)
    {
        m_result = matrix.MonitorWallInstance(device, wall, m_object, waitMs);
    }
    ~WallObject()
    {
        if (m_result >= 0) m_matrix.MonitorWallDestroy(m_device, m_object, m_waitMs);
    }
    WallObject(const WallObject&) = delete;
    WallObject& operator=(const WallObject&) = delete;
    int Result() const { return m_result; }
    uint32_t Id() const { return m_object; }

private:
    CMatrixFunMdl& m_matrix;
    afk_device_s* m_device;
    int m_waitMs;
    uint32_t m_object = 0;
    int m_result = 0;
};

}  // namespace

struct CMatrixFunMdl::Registries {
    std::mutex splitMutex;
    std::list<std::unique_ptr<qxcore::CAsynCallInfo>> splitTours;
    std::mutex wallMutex;
    std::list<std::unique_ptr<qxcore::CAsynCallInfo>> wallTours;
};

CMatrixFunMdl::CMatrixFunMdl(CManager* manager) : CCoreModuleShell(manager), m_registries(std::make_unique<Registries>())
{
}

CMatrixFunMdl::~CMatrixFunMdl() = default;

// --- remote objects ----------------------------------------------------------------------

int CMatrixFunMdl::FaceBoardInstance(afk_device_s* device, uint32_t& object, int waitMs)
{
    CReqFaceBoradInstance request;
    return instanceOf(*this, device, request, object, waitMs);
}

int CMatrixFunMdl::FaceBoardDestroy(afk_device_s* device, uint32_t object, int waitMs)
{
    return destroyOf<CReqFaceBoardDestroy>(*this, device, object, waitMs);
}

int CMatrixFunMdl::StorageDevInstance(afk_device_s* device, const char* storageName, uint32_t& object, int waitMs)
{
    CReqStorageDevInstance request(storageName);
    return instanceOf(*this, device, request, object, waitMs);
}

int CMatrixFunMdl::StorageDevDestroy(afk_device_s* device, uint32_t object, int waitMs)
{
    return destroyOf<CReqStorageDevDestroy>(*this, device, object, waitMs);
}

int CMatrixFunMdl::MonitorWallInstance(afk_device_s* device, uint32_t wall, uint32_t& object, int waitMs)
{
    CReqMonitorWallIntance request;
    request.m_wall = wall;
    return instanceOf(*this, device, request, object, waitMs);
}

int CMatrixFunMdl::MonitorWallDestroy(afk_device_s* device, uint32_t object, int waitMs)
{
    return destroyOf<CReqMonitorWallDestroy>(*this, device, object, waitMs);
}

int CMatrixFunMdl::VideoInputInstance(afk_device_s* device, int channel, uint32_t& object, int waitMs)
{
    CReqDevVideoInInstance request;
    request.m_channel = channel;
    return instanceOf(*this, device, request, object, waitMs);
}

int CMatrixFunMdl::VideoInputDestroy(afk_device_s* device, uint32_t object, int waitMs)
{
    return destroyOf<CReqDevVideoInDestroy>(*this, device, object, waitMs);
}

// --- monitor-wall screen information ------------------------------------------------------

int CMatrixFunMdl::MonitorWallSetTVInfo(afk_device_s* device, const tagNET_CTRL_MONITORWALL_TVINFO* info, int waitMs)
{
    if (device == nullptr) return wallCode(NET_INVALID_HANDLE);
    if (info == nullptr || info->dwSize == 0) return wallCode(NET_ILLEGAL_PARAM);
    tagNET_CTRL_MONITORWALL_TVINFO copy{};
    copy.dwSize = sizeof copy;
    CReqMonitorWallSetTVInfo::InterfaceParamConvert(info, &copy);
    // Checked before anything is sent, the method list included.
    if (copy.nMonitorWallID < 0) return wallCode(NET_ILLEGAL_PARAM);
    CReqMonitorWallSetTVInfo request;
    if (!IsMethodSupported(device, request.m_method, waitMs)) return wallCode(NET_UNSUPPORTED);
    WallObject wall(*this, device, static_cast<uint32_t>(copy.nMonitorWallID), waitMs);
    if (wall.Result() < 0) return wall.Result();
    request.m_info = copy;
    return callOn(*this, device, request, wall.Id(), waitMs);
}

int CMatrixFunMdl::MonitorWallGetTVInfo(afk_device_s* device, tagNET_CTRL_MONITORWALL_TVINFO* info, int waitMs)
{
    if (info == nullptr || info->dwSize < 4) {
        CORE_LOG(kWallSource, SDKLOG_ERROR, 0x90000001, "Invalid parameter");
        return wallCode(NET_ILLEGAL_PARAM);
    }
    // No device is not checked apart: its method check fails.
    CReqMonitorWallGetTVInfo request;
    if (!IsMethodSupported(device, request.m_method, waitMs)) return wallCode(NET_UNSUPPORTED);
    tagNET_CTRL_MONITORWALL_TVINFO copy{};
    copy.dwSize = sizeof copy;
    CReqMonitorWallSetTVInfo::InterfaceParamConvert(info, &copy);
    if (copy.nMonitorWallID < 0) {
        CORE_LOG(kWallSource, SDKLOG_ERROR, 0x90000001, "nMonitorWallID = %d is invalid", copy.nMonitorWallID);
        return wallCode(NET_ILLEGAL_PARAM);
    }
    WallObject wall(*this, device, static_cast<uint32_t>(copy.nMonitorWallID), waitMs);
    if (wall.Result() < 0) {
        CORE_LOG(kWallSource, SDKLOG_ERROR, 0x90000001, "Get instance failed");
        return wall.Result();
    }
    const int r = callOn(*this, device, request, wall.Id(), waitMs);
    if (r < 0) return r;
    tagNET_CTRL_MONITORWALL_TVINFO* answer = request.GetRespone();
    answer->nMonitorWallID = copy.nMonitorWallID;
    CReqMonitorWallSetTVInfo::InterfaceParamConvert(answer, info);
    return r;
}

// --- power supplies and batteries ----------------------------------------------------------

int CMatrixFunMdl::GetPowerStatus(afk_device_s* device, tagQX_POWER_STATUS* status, int waitMs)
{
    if (device == nullptr) return wallCode(NET_INVALID_HANDLE);
    // The structure is written directly: it must be whole (a shorter
    // caller's record would be written past its end).
    if (status == nullptr || status->dwSize < sizeof *status) return wallCode(NET_ILLEGAL_PARAM);
    CReqGetPowerState request;
    if (!IsMethodSupported(device, request.m_method, waitMs)) return wallCode(NET_UNSUPPORTED);
    uint32_t board = 0;
    bool own = false;
    if (IsMethodSupported(device, "faceBoard.factory.instance", waitMs)) {
        FaceBoardInstance(device, board, 0);
        if (board == 0) return wallCode(NET_ERROR_GET_INSTANCE);
        own = true;
    }
    const int r = callOn(*this, device, request, board, waitMs);
    if (r >= 0) {
        status->bEnable = true;
        const std::size_t powers = std::min<std::size_t>(request.m_powers.size(), QX_MAX_POWER_NUM);
        for (std::size_t i = 0; i < powers; ++i) status->stuPowers[i] = request.m_powers[i];
        status->nCount = static_cast<int32_t>(powers);
        const std::size_t batteries = std::min<std::size_t>(request.m_batteries.size(), QX_MAX_BATTERY_NUM);
        for (std::size_t i = 0; i < batteries; ++i) {
            tagQX_BATTERY_INFO& b = status->stuBatteries[i];
            std::memset(static_cast<void*>(&b), 0, sizeof b);
            b.dwSize = sizeof b;
            b.nPercent = request.m_batteries[i].nPercent;
            b.bCharging = request.m_batteries[i].bCharging != 0;
        }
        status->nBatteryNum = static_cast<int32_t>(batteries);
    }
    if (own) FaceBoardDestroy(device, board, waitMs);
    return r;
}

// --- tour registries ---------------------------------------------------------------------------

int CMatrixFunMdl::DoDetachSplitTour(qxcore::CAsynCallInfo* record)
{
    if (record == nullptr) return wallCode(NET_INVALID_HANDLE);
    CReqSplitDetachTour detach;
    detach.SetRequestInfo(qxcore::GetReqPublicParam(record->m_device, record->m_objectId, ChannelKind::JsonCallEx));
    qxcore::JsonRpcCall(record->m_device, &detach, -1);
    GetManager().MatrixFunMdl().SplitDestroy(record->m_device, record->m_objectId, 0);
    return 0;
}

int CMatrixFunMdl::DoDetachMonitorWallTour(qxcore::CAsynCallInfo* record)
{
    if (record == nullptr) return wallCode(NET_INVALID_HANDLE);
    CReqMonitorWallDetachTour detach;
    detach.SetRequestInfo(qxcore::GetReqPublicParam(record->m_device, record->m_objectId, ChannelKind::JsonCallEx));
    qxcore::JsonRpcCall(record->m_device, &detach, -1);
    GetManager().MatrixFunMdl().MonitorWallDestroy(record->m_device, record->m_objectId, 0);
    return 0;
}

void CMatrixFunMdl::AddTourAttachment(bool split, qxcore::CAsynCallInfo* record)
{
    std::unique_ptr<qxcore::CAsynCallInfo> owned(record);
    if (split) {
        std::lock_guard<std::mutex> lock(m_registries->splitMutex);
        m_registries->splitTours.push_back(std::move(owned));
    } else {
        std::lock_guard<std::mutex> lock(m_registries->wallMutex);
        m_registries->wallTours.push_back(std::move(owned));
    }
}

int CMatrixFunMdl::Uninit()
{
    {
        std::lock_guard<std::mutex> lock(m_registries->splitMutex);
        for (auto& record : m_registries->splitTours) DoDetachSplitTour(record.get());
        m_registries->splitTours.clear();
    }
    std::lock_guard<std::mutex> lock(m_registries->wallMutex);
    for (auto& record : m_registries->wallTours) DoDetachMonitorWallTour(record.get());
    m_registries->wallTours.clear();
    return 0;
}

int CMatrixFunMdl::CloseChannelOfDevice(afk_device_s* device)
{
    auto closeOf = [device](std::list<std::unique_ptr<qxcore::CAsynCallInfo>>& records, int (*detach)(qxcore::CAsynCallInfo*)) {
        for (auto it = records.begin(); it != records.end();) {
            if ((*it)->m_device != device) {
                ++it;
                continue;
            }
            detach(it->get());
            it = records.erase(it);
        }
    };
    {
        std::lock_guard<std::mutex> lock(m_registries->splitMutex);
        closeOf(m_registries->splitTours, &DoDetachSplitTour);
    }
    std::lock_guard<std::mutex> lock(m_registries->wallMutex);
    closeOf(m_registries->wallTours, &DoDetachMonitorWallTour);
    return 0;
}
