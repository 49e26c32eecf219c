// The matrix module's device queries: the product definition (with the
// decoder description of decoder devices), the composite channels of the
// monitor walls and the device's cache of them, the cameras of the
// logic-device manager and the channel counts.
#include <algorithm>
#include <array>
#include <cstring>
#include <list>
#include <memory>

#include "netsdk/core/CoreLog.h"
#include "netsdk/core/CoreModules.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqConfig.h"
#include "netsdk/requests/ReqMatrix.h"

namespace {

const char* const kMatrixSource = "MatrixFunMdl";
int matrixCode(uint32_t c) { return static_cast<int>(c); }

// The device types of the video decoders.
constexpr int kDecoderTypes[] = {26, 51};
// One entry of the device's composite table: the id and the channel.
constexpr std::size_t kCompositeEntry = 132;
constexpr std::size_t kCompositeIdBytes = 128;
// The most cameras LogicDeviceGetCameraAll keeps of one reply.
constexpr int kMaxListedCameras = 8192;

uint32_t firstWord(const void* p)
{
    uint32_t v = 0;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T>
std::unique_ptr<T> presetRecord()
{
    auto record = std::make_unique<T>();
    std::memset(static_cast<void*>(record.get()), 0, sizeof(T));
    record->dwSize = sizeof(T);
    return record;
}

// The generic query of "magicBox": its object when the device lists the
// factory, the definition asked with the empty name, the object's end.
int definitionOf(afk_device_s* device, tagQX_PRODUCTION_DEFNITION& out, int waitMs)
{
    qxcore::CProtocolManager manager("magicBox", device, waitMs);
    manager.ListMethod(true);
    manager.Instance(qxcore::reqres_default<false>{});
    qxcore::DEFINITION_NAME name{};
    return manager.RequestResponse(name, out, "getProductDefinition");
}

}  // namespace

int CMatrixFunMdl::QueryProductionDefinition(afk_device_s* device, tagQX_PRODUCTION_DEFNITION* out, int waitMs)
{
    if (out == nullptr) return matrixCode(NET_ILLEGAL_PARAM);
    if (device == nullptr) return matrixCode(NET_INVALID_HANDLE);
    auto definition = presetRecord<tagQX_PRODUCTION_DEFNITION>();
    int r = definitionOf(device, *definition, waitMs);
    if (r >= 0 && !qxcore::ParamConvertImp(definition.get(), out)) r = matrixCode(NET_ERROR_INVALID_DWSIZE);
    const int type = device->type != nullptr ? device->type(device) : 0;
    if (std::find(std::begin(kDecoderTypes), std::end(kDecoderTypes), type) == std::end(kDecoderTypes)) return r;

    // A decoder describes itself over the text protocol: its description
    // and its TV outputs stand whatever the definition gave.
    __DEV_DECODER_INFO decoder{};
    const int d = m_pManager->DecoderDevice().QueryDecoderInfo(device, &decoder, waitMs, false);
    if (d < 0) return d;
    auto merged = presetRecord<tagQX_PRODUCTION_DEFNITION>();
    qxcore::ParamConvertImp(out, merged.get());
    merged->bDecoder = true;
    merged->stuDecoder = decoder;
    merged->nVideoOutputChannels = decoder.nMonitorNum;
    if (!qxcore::ParamConvertImp(merged.get(), out)) return matrixCode(NET_ERROR_INVALID_DWSIZE);
    return d;
}

int CMatrixFunMdl::GetCompositeChannels(afk_device_s* device, std::list<QXComposite>& out, int waitMs)
{
    if (device == nullptr) return matrixCode(NET_INVALID_HANDLE);
    out.clear();
    int32_t outputs = 0;
    device->get_info(device, DeviceInfo::CoreValue51, &outputs);
    if (outputs <= 0) {
        auto definition = presetRecord<tagQX_PRODUCTION_DEFNITION>();
        const int r = QueryProductionDefinition(device, definition.get(), waitMs);
        if (r < 0) return r;
        outputs = definition->nVideoOutputChannels;
        device->set_info(device, DeviceInfo::CoreValue51, &outputs);
    }
    CReqConfigMonitorWall request(true);
    if (!IsMethodSupported(device, request.m_method, waitMs)) return matrixCode(NET_UNSUPPORTED);
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    const int r = BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r < 0) return r;
    int32_t channel = outputs;
    std::vector<unsigned char> table;
    table.reserve(request.lstComposite.size() * kCompositeEntry);
    for (QXComposite& composite : request.lstComposite) {
        composite.nChannel = channel++;
        unsigned char entry[kCompositeEntry] = {};
        std::memcpy(entry, composite.strCompositeID.data(),
                    std::min(composite.strCompositeID.size(), kCompositeIdBytes - 1));
        std::memcpy(entry + kCompositeIdBytes, &composite.nChannel, sizeof(int32_t));
        table.insert(table.end(), entry, entry + kCompositeEntry);
        out.push_back(composite);
    }
    if (!out.empty()) {
        afk_composite_channel_set set{table.data(), static_cast<int32_t>(out.size())};
        device->set_info(device, DeviceInfo::CompositeChannels, &set);
    }
    return r;
}

int CMatrixFunMdl::QueryCompositeChannels(afk_device_s* device, char* buffer, int length, int* returned, int waitMs)
{
    if (buffer == nullptr || returned == nullptr || length < 1) return matrixCode(NET_ILLEGAL_PARAM);
    std::list<QXComposite> composites;
    const int r = GetCompositeChannels(device, composites, waitMs);
    if (r < 0) return r;
    // The caller's first element says how wide its elements are.
    const uint32_t stride =
        static_cast<std::size_t>(length) >= sizeof(uint32_t) ? firstWord(buffer) : 0;
    // An element counts only when its size word lies within the buffer too:
    // with a width of 1 to 3 the last word was written past the caller's
    // buffer.
    const std::size_t room = ParamConvert::ElementsWithin(static_cast<uint64_t>(length), stride);
    std::size_t written = 0;
    for (const QXComposite& composite : composites) {
        if (written >= room) break;
        tagQX_COMPOSITE_CHANNEL local{};
        local.dwSize = sizeof local;
        std::memcpy(local.szMonitorWallName, composite.strMonitorWallName.data(),
                    std::min(composite.strMonitorWallName.size(), sizeof local.szMonitorWallName - 1));
        std::memcpy(local.szCompositeID, composite.strCompositeID.data(),
                    std::min(composite.strCompositeID.size(), sizeof local.szCompositeID - 1));
        local.nVirtualChannel = composite.nChannel;
        auto* element = reinterpret_cast<tagQX_COMPOSITE_CHANNEL*>(buffer + written * stride);
        // Every element takes the caller's width: callers size only their
        // first element, and the copy by an element's own size of 0 would
        // fill none of the others while the returned length counts them.
        std::memcpy(element, &stride, sizeof stride);
        CReqConfigMonitorWall::InterfaceParamConvert(&local, element);
        ++written;
    }
    *returned = static_cast<int>(written * stride);
    return r;
}

bool CMatrixFunMdl::IsCompositeChannel(afk_device_s* device, int channel, std::string* compositeId)
{
    if (device == nullptr) return false;
    std::list<std::array<unsigned char, kCompositeEntry>> table;
    device->get_info(device, DeviceInfo::CompositeChannels, &table);
    for (const auto& entry : table) {
        int32_t c = 0;
        std::memcpy(&c, entry.data() + kCompositeIdBytes, sizeof c);
        if (c != channel) continue;
        if (compositeId != nullptr) {
            const auto* id = reinterpret_cast<const char*>(entry.data());
            compositeId->assign(id, ::strnlen(id, kCompositeIdBytes));
        }
        return true;
    }
    return false;
}

int CMatrixFunMdl::LogicDeviceGetCameraAll(afk_device_s* device, std::vector<QXCameraInfo>& cameras, int waitMs)
{
    if (device == nullptr) return matrixCode(NET_INVALID_HANDLE);
    CReqMatrixGetCameraAll request;
    if (!IsMethodSupported(device, request.m_method, waitMs)) return matrixCode(NET_UNSUPPORTED);
    // A record is a kilobyte or more however short the camera's text: the
    // list is bounded (a reply of a few megabytes would otherwise take
    // gigabytes, exhausting memory).
    request.SetKeepLimit(kMaxListedCameras);
    request.SetRequestInfo(qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx));
    const int r = qxcore::JsonRpcCall(device, &request, waitMs);
    if (r < 0) return r;
    cameras = std::move(request.m_cameras);
    return r;
}

int CMatrixFunMdl::MatrixGetCameraAll(afk_device_s* device, const tagQX_IN_MATRIX_GET_CAMERAS*,
                                      tagQX_OUT_MATRIX_GET_CAMERAS* out, int waitMs)
{
    if (device == nullptr) return matrixCode(NET_INVALID_HANDLE);
    if (out == nullptr || out->dwSize == 0) return matrixCode(NET_ILLEGAL_PARAM);
    CReqMatrixGetCameraAll request;
    if (!IsMethodSupported(device, request.m_method, waitMs)) return matrixCode(NET_UNSUPPORTED);
    tagQX_OUT_MATRIX_GET_CAMERAS local{};
    local.dwSize = sizeof local;
    CReqMatrixGetCameraAll::InterfaceParamConvert(out, &local);
    // Only the cameras the caller has room for are read in full.
    const int capacity = local.pstuCameras == nullptr ? 0 : std::max(local.nMaxCameraCount, 0);
    request.SetKeepLimit(capacity);
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    const int r = BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r < 0) return r;
    local.nRetCameraCount = request.m_total;
    if (!request.m_cameras.empty()) {
        const uint32_t stride = firstWord(local.pstuCameras);
        auto* base = reinterpret_cast<unsigned char*>(local.pstuCameras);
        auto camera = std::make_unique<tagQX_MATRIX_CAMERA_INFO>();
        // The caller's array holds nMaxCameraCount elements of the first
        // one's size; with a size of 1 to 3 the size word of the last
        // elements would be read past it: only elements whose size word lies
        // inside are visited.
        const std::size_t within = ParamConvert::ElementsWithin(
            static_cast<uint64_t>(std::max(local.nMaxCameraCount, 0)) * stride, stride);
        const std::size_t visit = std::min(request.m_cameras.size(), within);
        for (std::size_t i = 0; i < visit; ++i) {
            auto* element = reinterpret_cast<tagQX_MATRIX_CAMERA_INFO*>(base + i * stride);
            std::memset(static_cast<void*>(camera.get()), 0, sizeof *camera);
            camera->dwSize = sizeof *camera;
            camera->stuRemoteDevice.dwSize = sizeof camera->stuRemoteDevice;
            CReqMatrixGetCameraAll::InterfaceParamConvert(element, camera.get());
            CReqMatrixGetCameraAll::CopyCameraInfo(request.m_cameras[i], *camera);
            CReqMatrixGetCameraAll::InterfaceParamConvert(camera.get(), element);
        }
    }
    CReqMatrixGetCameraAll::InterfaceParamConvert(&local, out);
    return r;
}

int CMatrixFunMdl::GetVideoChannelCounts(afk_device_s* device, bool outputs, tagNET_CHN_COUNT_INFO* out, int waitMs)
{
    if (device == nullptr) return matrixCode(NET_INVALID_HANDLE);
    if (out == nullptr) return matrixCode(NET_ILLEGAL_PARAM);
    CReqLogicDevMgrGetVideoInChn inputs;
    CReqLogicDevMgrGetVideoOutChn outs;
    IREQ& request = outputs ? static_cast<IREQ&>(outs) : inputs;
    if (!IsMethodSupported(device, request.m_method, waitMs)) return matrixCode(NET_UNSUPPORTED);
    const tagReqPublicParam p = qxcore::GetReqPublicParam(device, 0, ChannelKind::JsonCallEx);
    request.SetRequestInfo(p);
    const int r = BlockCommunicate(device, request, p.nRequestID >> 8, waitMs);
    if (r < 0) return r;
    *out = outputs ? outs.m_info : inputs.m_info;
    return r;
}
