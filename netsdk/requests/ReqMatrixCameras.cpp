// The camera list of the logic-device manager, its copy into the caller's
// records with the remote devices behind the cameras, and the matrix's
// switch-scheme requests.
#include <algorithm>
#include <cstring>
#include <iterator>
#include <strings.h>

#include "netsdk/requests/JsonParser.h"
#include "netsdk/requests/ParamConvert.h"
#include "netsdk/requests/ReqMatrix.h"
#include "netsdk/transport/platform/SdkText.h"

using NetSDK::Json::Value;
using ParamConvert::block;

namespace {

// Camera stream types by position, letter case ignored.
const char* const kCameraStreams[] = {"", "Main", "Extra1", "Extra2", "Extra3", "Snapshot", "Object",
                                      "Auto", "Preview", "None"};

// Cuts a terminated text into a field of `size` bytes, zero-filled.
template <std::size_t N, std::size_t M>
void cutText(char (&to)[N], const char (&from)[M])
{
    std::memset(to, 0, N);
    const std::size_t n = ::strnlen(from, M);
    std::memcpy(to, from, std::min(n, N - 1));
}

template <typename T>
void zeroCameraRecord(T& record)
{
    std::memset(static_cast<void*>(&record), 0, sizeof record);
    record.dwSize = sizeof record;
}

uint32_t sizeOf(const void* p) { return ParamConvert::SizeOf(p); }

void convertRemote(const void* from, void* to)
{
    CReqMatrixGetCameraAll::InterfaceParamConvert(static_cast<const tagQX_REMOTE_DEVICE*>(from),
                                                  static_cast<tagQX_REMOTE_DEVICE*>(to));
}

// `inputs`: the video inputs the reply may still keep.
void readCamera(const Value& entry, QXCameraInfo& camera, int& inputs)
{
    camera.nChannel = entry["Channel"].asInt();
    camera.nUniqueChannel = entry["UniqueChannel"].asInt();
    CopyJsonText(entry["Name"], camera.szName, sizeof camera.szName);
    CopyJsonText(entry["DeviceID"], camera.szDeviceID, sizeof camera.szDeviceID);
    CopyJsonText(entry["ControlID"], camera.szControlID, sizeof camera.szControlID);
    const Value& stream = entry["VideoStream"];
    camera.emStreamType = stream.isString() ? CReqMatrixGetCameraAll::ConvertCameraStreamType(stream.asString()) : 0;
    const Value& device = entry["DeviceInfo"];
    if (!device.isNull()) {
        // A remote device read only in part still counts as one.
        QXRemoteDevice& remote = camera.stuRemoteDevice;
        const Value& list = device["VideoInputs"];
        const int wanted = list.type() == NetSDK::Json::arrayValue
                               ? static_cast<int>(std::min<unsigned>(list.size(), QX_MAX_REMOTE_VIDEO_INPUTS))
                               : 0;
        if (wanted <= inputs) {
            CReqConfigRemoteDevice::ParseRemoteDevice(device, remote);
        } else {
            // Past the reply's budget: the device's own members only.
            Value bare(NetSDK::Json::objectValue);
            for (const std::string& name : device.getMemberNames())
                if (name != "VideoInputs") bare[name] = device[name];
            CReqConfigRemoteDevice::ParseRemoteDevice(bare, remote);
        }
        camera.bRemoteDevice = 1;
        inputs -= remote.nVideoInputNum;
    }
    const Value& type = entry["Type"];
    camera.emChannelType = type.isString() ? CReqMatrixGetCameraAll::ConvertChannelType(type.asString()) : 0;
}

}  // namespace

// --- the camera list ------------------------------------------------------------------

bool CReqMatrixGetCameraAll::OnDeserialize(const Value& reply)
{
    if (!reply["result"].asBool()) return false;
    m_cameras.clear();
    m_total = 0;
    const Value& cameras = reply["params"]["camera"];
    if (cameras.type() != NetSDK::Json::arrayValue) return true;
    const unsigned n = cameras.size();
    const std::size_t keep = m_keep < 0 ? n : std::min<std::size_t>(n, static_cast<std::size_t>(m_keep));
    m_cameras.reserve(keep);
    int inputs = kMaxKeptVideoInputs;
    for (unsigned i = 0; i < n; ++i) {
        const Value& entry = cameras[i];
        if (entry.isNull()) continue;
        ++m_total;
        if (m_cameras.size() >= keep) continue;
        m_cameras.emplace_back();
        readCamera(entry, m_cameras.back(), inputs);
    }
    return true;
}

int CReqMatrixGetCameraAll::ConvertChannelType(const std::string& text)
{
    static const char* const kTypes[] = {"Local", "Remote", "Compose", "Matrix", "Cascade"};
    for (std::size_t i = 0; i < std::size(kTypes); ++i)
        if (text == kTypes[i]) return static_cast<int>(i) + 1;
    return 0;
}

int CReqMatrixGetCameraAll::ConvertCameraStreamType(const std::string& text)
{
    for (std::size_t i = 1; i < std::size(kCameraStreams); ++i)
        if (::strcasecmp(text.c_str(), kCameraStreams[i]) == 0) return static_cast<int>(i);
    return 0;
}

void CReqMatrixGetCameraAll::CopyCameraInfo(const QXCameraInfo& src, tagQX_MATRIX_CAMERA_INFO& dst)
{
    dst.bRemoteDevice = src.bRemoteDevice != 0;
    dst.emStreamType = src.emStreamType;
    dst.nChannel = src.nChannel;
    dst.nUniqueChannel = src.nUniqueChannel;
    dst.emChannelType = src.emChannelType;
    cutText(dst.szControlID, src.szControlID);
    cutText(dst.szDeviceID, src.szDeviceID);
    cutText(dst.szName, src.szName);
    if (!dst.bRemoteDevice) return;
    tagQX_REMOTE_DEVICE remote;
    zeroCameraRecord(remote);
    InterfaceParamConvert(&dst.stuRemoteDevice, &remote);
    CReqCascadeSearch::CopyRemoteDevice(src.stuRemoteDevice, remote);
    InterfaceParamConvert(&remote, &dst.stuRemoteDevice);
}

void CReqMatrixGetCameraAll::InterfaceParamConvert(const tagQX_OUT_MATRIX_GET_CAMERAS* from,
                                                   tagQX_OUT_MATRIX_GET_CAMERAS* to)
{
    using R = tagQX_OUT_MATRIX_GET_CAMERAS;
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, pstuCameras), sizeof(R::pstuCameras)),
        block(offsetof(R, nMaxCameraCount), 4),
        block(offsetof(R, nRetCameraCount), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqMatrixGetCameraAll::InterfaceParamConvert(const tagQX_MATRIX_CAMERA_INFO* from, tagQX_MATRIX_CAMERA_INFO* to)
{
    using R = tagQX_MATRIX_CAMERA_INFO;
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::text(offsetof(R, szName), sizeof(R::szName)),
        ParamConvert::text(offsetof(R, szDeviceID), sizeof(R::szDeviceID)),
        ParamConvert::text(offsetof(R, szControlID), sizeof(R::szControlID)),
        block(offsetof(R, nChannel), 4),
        block(offsetof(R, nUniqueChannel), 4),
        block(offsetof(R, bRemoteDevice), 1),
        ParamConvert::nested(offsetof(R, stuRemoteDevice), convertRemote, sizeof(tagQX_REMOTE_DEVICE)),
        block(offsetof(R, emStreamType), 4),
        block(offsetof(R, emChannelType), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

void CReqMatrixGetCameraAll::InterfaceParamConvert(const tagQX_REMOTE_DEVICE* from, tagQX_REMOTE_DEVICE* to)
{
    using R = tagQX_REMOTE_DEVICE;
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(R, bEnable), 1),
        ParamConvert::text(offsetof(R, szAddress), sizeof(R::szAddress)),
        ParamConvert::text(offsetof(R, szUserName), sizeof(R::szUserName)),
        ParamConvert::text(offsetof(R, szPassword), sizeof(R::szPassword)),
        block(offsetof(R, nPort), 4),
        block(offsetof(R, nDefinition), 4),
        block(offsetof(R, emProtocolType), 4),
        ParamConvert::text(offsetof(R, szName), sizeof(R::szName)),
        block(offsetof(R, nVideoInputChannels), 4),
        block(offsetof(R, nAudioInputChannels), 4),
        ParamConvert::text(offsetof(R, szDeviceClass), sizeof(R::szDeviceClass)),
        ParamConvert::text(offsetof(R, szDeviceType), sizeof(R::szDeviceType)),
        block(offsetof(R, nHttpPort), 4),
        block(offsetof(R, nMaxVideoInputCount), 4),
        block(offsetof(R, nRetVideoInputCount), 4),
        block(offsetof(R, pstuVideoInputs), sizeof(R::pstuVideoInputs)),
        ParamConvert::text(offsetof(R, szMachineAddress), sizeof(R::szMachineAddress)),
        ParamConvert::text(offsetof(R, szSerialNo), sizeof(R::szSerialNo)),
        block(offsetof(R, nRtspPort), 4),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// --- the remote device's copy ---------------------------------------------------------------

void CReqCascadeSearch::CopyRemoteDevice(const QXRemoteDevice& src, tagQX_REMOTE_DEVICE& dst)
{
    dst.bEnable = src.bEnable != 0;
    cutText(dst.szAddress, src.szAddress);
    // The credentials go into their fields and nowhere else (never logged).
    cutText(dst.szUserName, src.szUserName);
    cutText(dst.szPassword, src.szPassword);
    dst.nPort = src.nPort;
    dst.nDefinition = src.nDefinition;
    dst.emProtocolType = src.nProtocolType;
    cutText(dst.szName, src.szName);
    dst.nVideoInputChannels = src.nVideoInputChannels;
    dst.nAudioInputChannels = src.nAudioInputChannels;
    cutText(dst.szDeviceClass, src.szDeviceClass);
    cutText(dst.szDeviceType, src.szDeviceType);
    dst.nHttpPort = static_cast<int32_t>(src.nHttpPort);
    cutText(dst.szMachineAddress, src.szMachineAddress);
    cutText(dst.szSerialNo, src.szSerialNo);
    dst.nRtspPort = static_cast<int32_t>(src.nRtspPort);
    dst.nRetVideoInputCount = 0;
    if (src.nVideoInputNum < 1 || src.pstVideoInputs == nullptr || dst.pstuVideoInputs == nullptr) return;
    const int n = std::min(src.nVideoInputNum, dst.nMaxVideoInputCount);
    dst.nRetVideoInputCount = n;
    if (n <= 0) return;
    const uint32_t stride = sizeOf(dst.pstuVideoInputs);
    auto* base = reinterpret_cast<unsigned char*>(dst.pstuVideoInputs);
    // The caller's array holds nMaxVideoInputCount elements of the first
    // one's size; with a size of 1 to 3 the size word of the last elements
    // would be read past it, so only elements whose size word lies inside
    // are visited (the count returned stays n).
    const std::size_t within =
        ParamConvert::ElementsWithin(static_cast<uint64_t>(dst.nMaxVideoInputCount) * stride, stride);
    const int visit = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(n), within));
    for (int i = 0; i < visit; ++i) {
        const QXRemoteVideoInput& in = src.pstVideoInputs[i];
        tagQX_VIDEO_INPUTS local;
        zeroCameraRecord(local);
        cutText(local.szName, in.szName);
        local.bEnable = in.bEnable != 0;
        cutText(local.szControlID, in.szControlID);
        cutText(local.szMainStreamUrl, in.szMainStreamUrl);
        cutText(local.szExtraStreamUrl, in.szExtraStreamUrl);
        local.nOptionalMainUrlCount = in.nOptionalMainUrlNum;
        std::memcpy(local.szOptionalMainUrls, in.szOptionalMainUrls, sizeof local.szOptionalMainUrls);
        local.nOptionalExtraUrlCount = in.nOptionalExtraUrlNum;
        std::memcpy(local.szOptionalExtraUrls, in.szOptionalExtraUrls, sizeof local.szOptionalExtraUrls);
        InterfaceParamConvert(&local, reinterpret_cast<tagQX_VIDEO_INPUTS*>(base + static_cast<std::size_t>(i) * stride));
    }
}

void CReqCascadeSearch::InterfaceParamConvert(const tagQX_VIDEO_INPUTS* from, tagQX_VIDEO_INPUTS* to)
{
    using R = tagQX_VIDEO_INPUTS;
    static const ParamConvert::Member kMembers[] = {
        ParamConvert::text(offsetof(R, szName), sizeof(R::szName)),
        block(offsetof(R, bEnable), 1),
        ParamConvert::text(offsetof(R, szControlID), sizeof(R::szControlID)),
        ParamConvert::text(offsetof(R, szMainStreamUrl), sizeof(R::szMainStreamUrl)),
        ParamConvert::text(offsetof(R, szExtraStreamUrl), sizeof(R::szExtraStreamUrl)),
        block(offsetof(R, nOptionalMainUrlCount), 4),
        ParamConvert::text(offsetof(R, szOptionalMainUrls), sizeof(R::szOptionalMainUrls), QX_MAX_VIDEO_INPUT_URLS),
        block(offsetof(R, nOptionalExtraUrlCount), 4),
        ParamConvert::text(offsetof(R, szOptionalExtraUrls), sizeof(R::szOptionalExtraUrls), QX_MAX_VIDEO_INPUT_URLS),
    };
    ParamConvert::Convert(from, to, kMembers);
}

// --- matrix switch schemes --------------------------------------------------------------------

void CReqMatrixSwitch::SetRequestInfo(const tagReqPublicParam& param, const char* name)
{
    IREQ::SetRequestInfo(param);
    m_name = name == nullptr ? "" : name;
}

bool CReqMatrixSwitch::OnSerialize(Value& root)
{
    if (m_name.empty()) return false;
    root["params"]["name"] = ConvertAnsiToUtf8(m_name);
    return true;
}

void CReqMatrixSave::InterfaceParamConvert(const tagNET_CTRL_MATRIX_SAVE_SWITCH* from,
                                           tagNET_CTRL_MATRIX_SAVE_SWITCH* to)
{
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(tagNET_CTRL_MATRIX_SAVE_SWITCH, pszName), sizeof(const char*))};
    ParamConvert::Convert(from, to, kMembers);
}

void CReqMatrixRestore::InterfaceParamConvert(const tagNET_CTRL_MATRIX_RESTORE_SWITCH* from,
                                              tagNET_CTRL_MATRIX_RESTORE_SWITCH* to)
{
    static const ParamConvert::Member kMembers[] = {
        block(offsetof(tagNET_CTRL_MATRIX_RESTORE_SWITCH, pszName), sizeof(const char*))};
    ParamConvert::Convert(from, to, kMembers);
}
