// The network-interface and stream-URL states (see StateObjects.h).
#include "netsdk/core/StateObjects.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/config/ConfigHost.h"
#include "netsdk/requests/ReqEncodeState.h"
#include "netsdk/requests/ReqNetApp.h"
#include "netsdk/requests/ReqScada.h"

namespace qxcore {

namespace {
// Answers state queries by sending JSON requests to the device and putting the replies into the
// caller's buffer. A query checks its device and buffer, sends its request and fills in the result
// only when the call did not return a negative code. The interface and URL queries work on an
// object the device makes for them, which CRpcObject holds for the length of the function; the
// encoder and SCADA queries go through scadaCall with no object. Where a structure starts with
// dwSize, that size limits what is read from and written to the caller.
int stateCode(uint32_t c) { return static_cast<int>(c); }
}  // namespace

int NetInterfacesState(afk_device_s* device, void* buffer, int length, int* returned, int waitMs)
{
    if (device == nullptr) return stateCode(NET_INVALID_HANDLE);
    // The buffer must have room for the full QX_NET_INTERFACE_MAX entries, however few the device
    // has, because the request gets the pointer without a length.
    if (buffer == nullptr ||
        length < static_cast<int>(QX_NET_INTERFACE_MAX * sizeof(tagQXDEV_NETINTERFACE_INFO)))
        return stateCode(NET_ILLEGAL_PARAM);
    CReqNetInterfaces list;
    // The list is asked with the object the device made, 0 when it made
    // none. The object is destroyed afterwards: left alone, every query
    // would leave one more object behind on the device.
    CReqNetAppInstance instance;
    CReqNetAppDestroy destroy;
    // Declared after the two requests it points to, so it is destructed before them, on the early
    // return as well.
    CRpcObject object(device, &instance, &destroy, waitMs, false, nullptr);
    list.SetRequestInfo(GetReqPublicParam(device, object.m_objectId, ChannelKind::JsonCallEx),
                        static_cast<tagQXDEV_NETINTERFACE_INFO*>(buffer));
    const int r = JsonRpcCall(device, &list, waitMs);
    if (r < 0) return r;
    // The count is optional for the caller and is left untouched when the call fails.
    if (returned != nullptr) *returned = list.m_count;
    return 0;
}

int StreamUrlsState(afk_device_s* device, void* buffer, int length, int waitMs)
{
    if (device == nullptr) return stateCode(NET_INVALID_HANDLE);
    tagNET_DEV_RTSPURL_LIST caller{};
    if (buffer == nullptr || length < 8) return stateCode(NET_ILLEGAL_PARAM);
    // The caller's structure may be shorter or longer than this one, so the copy stops at the
    // smaller size and the rest stays zero. This also avoids reading the members through a buffer
    // that may not be aligned.
    std::memcpy(&caller, buffer, std::min<std::size_t>(static_cast<std::size_t>(length), sizeof caller));
    // A declared size beyond the buffer is refused here, since dwSize later decides how many bytes
    // are written back.
    if (caller.dwSize == 0 || caller.dwSize > static_cast<uint32_t>(length)) return stateCode(NET_ILLEGAL_PARAM);
    CReqGetRtspUrl get;
    // The object goes whenever it was made, also after a failed get.
    CReqGetRtspUrlInstance instance;
    CReqGetRtspUrlDestroy destroy;
    CRpcObject object(device, &instance, &destroy, waitMs, false, nullptr);
    if (object.m_objectId == 0) return stateCode(NET_ERROR_GET_INSTANCE);
    get.IREQ::SetRequestInfo(GetReqPublicParam(device, object.m_objectId, ChannelKind::JsonCallEx));
    // The channel counts only when dwSize covers it: a size of 8 uses nChannel, while a size of 4
    // asks for channel 0 even though the buffer holds more bytes.
    get.SetChannel(caller.dwSize >= 8 ? static_cast<uint32_t>(caller.nChannel) : 0u);
    const int r = JsonRpcCall(device, &get, waitMs);
    if (r < 0) return r;
    get.GetRtspUrlInfo(&caller);
    // A caller whose dwSize is larger than this structure keeps its bytes beyond it unchanged.
    std::memcpy(buffer, &caller, std::min<std::size_t>(caller.dwSize, sizeof caller));
    return 0;
}

namespace {

// One reader on an object without an instance: the method listed, the
// request sent with object 0.
int scadaCall(afk_device_s* device, IREQ& request, int waitMs)
{
    // An unlisted method ends here with NET_UNSUPPORTED, and the request itself is not sent.
    if (!IsMethodSupported(device, request.m_method, waitMs)) return stateCode(NET_UNSUPPORTED);
    request.SetRequestInfo(GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    return JsonRpcCall(device, &request, waitMs);
}

}  // namespace

int EncodeWholeState(afk_device_s* device, uint32_t* state, int waitMs)
{
    if (device == nullptr) return stateCode(NET_INVALID_HANDLE);
    if (state == nullptr) return stateCode(NET_ILLEGAL_PARAM);
    CReqEncodeGetWholeState whole;
    const int r = scadaCall(device, whole, waitMs);
    if (r < 0) return r;
    *state = static_cast<uint32_t>(whole.m_whole.state);
    return 0;
}

namespace {
// A request object that could not be made.
int objectFailed()
{
    CORE_LOG("DevConfig.cpp", SDKLOG_ERROR, 0x90000002, "New object failed");
    return stateCode(NET_SYSTEM_ERROR);
}
}  // namespace

// Serves the SCADA queries, chosen by `what`. The buffer is checked before the choice, so a bad
// buffer gives NET_ILLEGAL_PARAM even for an unknown `what`. Each case converts the caller's
// structure into a full-size local one, sends the request from that, and converts back on success,
// which lets callers with a shorter dwSize use the same code.
int ScadaState(afk_device_s* device, int what, void* buffer, int length, int waitMs)
{
    if (device == nullptr) return stateCode(NET_INVALID_HANDLE);
    uint32_t declared = 0;
    if (buffer == nullptr || length < 4) return stateCode(NET_ILLEGAL_PARAM);
    // Only the leading four bytes are read at this point, which is why a length of 4 is the least
    // accepted.
    std::memcpy(&declared, buffer, sizeof declared);
    if (declared == 0 || declared > static_cast<uint32_t>(length)) return stateCode(NET_ILLEGAL_PARAM);
    switch (static_cast<StateService>(what)) {
    case StateService::ScadaPointList: {
        auto full = std::make_unique<tagNET_SCADA_POINT_LIST_INFO>();
        full->dwSize = sizeof *full;
        full->stuIn.dwSize = sizeof full->stuIn;
        full->stuOut.dwSize = sizeof full->stuOut;
        // Each nested element needs its own dwSize as well as the outer structure, so that the
        // local copy declares its full layout before any conversion.
        for (auto& e : full->stuOut.stuPointList) e.dwSize = sizeof e;
        CReqSCADAGetPointList::InterfaceParamConvert(static_cast<const tagNET_SCADA_POINT_LIST_INFO*>(buffer), full.get());
        // The nothrow form gives null instead of an exception, so a failed allocation reaches the
        // caller as an error code.
        std::unique_ptr<CReqSCADAGetPointList> req(new (std::nothrow) CReqSCADAGetPointList());
        if (!req) return objectFailed();
        req->m_in = full->stuIn;
        const int r = scadaCall(device, *req, waitMs);
        if (r < 0) return r;
        full->stuOut = req->m_out;
        // The same converter runs with its arguments swapped, now from the full copy to the
        // caller. On the failure return above, the caller's buffer has not been written.
        CReqSCADAGetPointList::InterfaceParamConvert(full.get(), static_cast<tagNET_SCADA_POINT_LIST_INFO*>(buffer));
        return 0;
    }
    case StateService::ScadaInfo: {
        auto full = std::make_unique<tagNET_SCADA_INFO>();
        full->dwSize = sizeof *full;
        full->stuIn.dwSize = sizeof full->stuIn;
        full->stuOut.dwSize = sizeof full->stuOut;
        // Same path as the point list, but the elements to size are those of stuPointInfo.
        for (auto& e : full->stuOut.stuPointInfo) e.dwSize = sizeof e;
        CReqSCADAGetInfo::InterfaceParamConvert(static_cast<const tagNET_SCADA_INFO*>(buffer), full.get());
        std::unique_ptr<CReqSCADAGetInfo> req(new (std::nothrow) CReqSCADAGetInfo());
        if (!req) return objectFailed();
        req->m_in = full->stuIn;
        const int r = scadaCall(device, *req, waitMs);
        if (r < 0) return r;
        full->stuOut = req->m_out;
        CReqSCADAGetInfo::InterfaceParamConvert(full.get(), static_cast<tagNET_SCADA_INFO*>(buffer));
        return 0;
    }
    case StateService::ScadaCaps: {
        auto full = std::make_unique<tagNET_SCADA_CAPS>();
        full->dwSize = sizeof *full;
        full->stuIn.dwSize = sizeof full->stuIn;
        full->stuOut.dwSize = sizeof full->stuOut;
        for (auto& e : full->stuOut.stuItems) e.dwSize = sizeof e;
        CReqSCADAGetCaps::InterfaceParamConvert(static_cast<const tagNET_SCADA_CAPS*>(buffer), full.get());
        std::unique_ptr<CReqSCADAGetCaps> req(new (std::nothrow) CReqSCADAGetCaps());
        if (!req) return objectFailed();
        req->m_in = full->stuIn;
        const int r = scadaCall(device, *req, waitMs);
        if (r < 0) return r;
        full->stuOut = req->m_out;
        CReqSCADAGetCaps::InterfaceParamConvert(full.get(), static_cast<tagNET_SCADA_CAPS*>(buffer));
        return 0;
    }
    case StateService::ScadaInfoById: {
        auto full = std::make_unique<tagNET_SCADA_INFO_BY_ID>();
        full->dwSize = sizeof *full;
        auto* caller = static_cast<tagNET_SCADA_INFO_BY_ID*>(buffer);
        CReqSCADAGetByID::InterfaceParamConvert(caller, full.get());
        // The results go to an array the caller supplies through the pointer, so it must exist and
        // hold at least one element.
        if (full->pstuInfo == nullptr || full->nMaxCount < 1) return stateCode(NET_ILLEGAL_PARAM);
        uint32_t stride = 0;
        // The first element's dwSize gives the spacing of the whole array: with a stride of 24,
        // the third element starts at byte 48.
        std::memcpy(&stride, full->pstuInfo, sizeof stride);
        CReqSCADAGetByID req;
        // The public part is empty here because scadaCall sets it just before sending.
        req.SetRequestInfo({}, *full);
        const int r = scadaCall(device, req, waitMs);
        if (r < 0) return r;
        // This is the number the device reported, not the number written: with 5 points and
        // nMaxCount 3, nRetCount is 5 and three elements are filled.
        full->nRetCount = static_cast<int32_t>(req.m_points.size());
        auto* out = reinterpret_cast<unsigned char*>(full->pstuInfo);
        // An element too short for more than its dwSize takes nothing.
        const std::size_t n = stride < 4 ? 0
                                         : std::min<std::size_t>(req.m_points.size(),
                                                                 static_cast<std::size_t>(full->nMaxCount));
        for (std::size_t i = 0; i < n; ++i) {
            // Each caller's element by its own dwSize, through an aligned
            // copy of its bytes (the members it does not reach keep them).
            unsigned char* at = out + i * stride;
            uint32_t own = 0;
            std::memcpy(&own, at, sizeof own);
            // An element's dwSize is held to the stride: a larger one wrote
            // over the next element and, on the last, past the caller's array.
            own = std::min(own, stride);
            tagNET_SCADA_POINT_BY_ID_INFO element{};
            // Two limits apply: the caller's declared size and this structure's own. With a stride
            // of 24, an element declaring 40 is held to 24, and no more than 24 bytes are copied.
            const std::size_t bytes = std::min<std::size_t>(own, sizeof element);
            std::memcpy(&element, at, bytes);
            element.dwSize = own;
            CReqSCADAGetByID::InterfaceParamConvert(&req.m_points[i], &element);
            // The write skips the first four bytes, so the caller's dwSize stays as it was given
            // even when it was held to the stride.
            if (bytes > 4) std::memcpy(at + 4, reinterpret_cast<unsigned char*>(&element) + 4, bytes - 4);
        }
        CReqSCADAGetByID::InterfaceParamConvert(full.get(), caller);
        return 0;
    }
    case StateService::ScadaDevices: {
        tagNET_SCADA_DEVICE_LIST list{};
        list.dwSize = sizeof list;
        auto* caller = static_cast<tagNET_SCADA_DEVICE_LIST*>(buffer);
        CReqSCADAGetDeviceList::InterfaceParamConvert(caller, &list);
        if (list.pstuDeviceInfo == nullptr || list.nMaxCount < 1) return stateCode(NET_ILLEGAL_PARAM);
        CReqSCADAGetDeviceList req;
        const int r = scadaCall(device, req, waitMs);
        if (r < 0) return r;
        list.nRetCount = static_cast<int32_t>(req.m_devices.size());
        // As with the points, nRetCount may exceed nMaxCount, and only this smaller number of
        // entries is written.
        const std::size_t n = std::min<std::size_t>(req.m_devices.size(), static_cast<std::size_t>(list.nMaxCount));
        for (std::size_t i = 0; i < n; ++i) {
            // Entries are indexed by the compiled structure size, not by a stride from the caller,
            // so the array must use exactly this layout. Only the two text members are filled.
            tagNET_SCADA_DEVICE_ENTRY& d = list.pstuDeviceInfo[i];
            std::memcpy(d.szDeviceID, req.m_devices[i].szDeviceID, sizeof d.szDeviceID);
            std::memcpy(d.szDevName, req.m_devices[i].szDevName, sizeof d.szDevName);
        }
        CReqSCADAGetDeviceList::InterfaceParamConvert(&list, caller);
        return 0;
    }
    default: return stateCode(NET_UNSUPPORTED);
    }
}

}  // namespace qxcore
