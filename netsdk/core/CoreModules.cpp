#include "netsdk/core/CoreModules.h"

#include <cstring>

#include "netsdk/config/BinaryConfigBridge.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"

using qxcore::kUnsupported;

// --- the host of CDevConfig ------------------------------------------------------

namespace {

class CManagerConfigHost : public IDevConfigHost {
public:
    explicit CManagerConfigHost(CManager* manager) : m_pManager(manager) {}
    bool IsDeviceValid(afk_device_s* device) override { return m_pManager->IsDeviceValid(device, 0) >= 0; }
    int DefaultWaitMs() override { return m_pManager->RequestWait(0); }
    void SetLastError(uint32_t code) override { CManager::SetLastError(code); }
    int TextQuery(afk_device_s* device, TextRequest type, const char* request, char* reply, int size, int* returned,
                  int waitMs) override
    {
        return m_pManager->DecoderDevice().SysQueryInfo(device, type, const_cast<char*>(request), reply, size,
                                                        returned, waitMs);
    }
    int ListServices(afk_device_s* device, char* reply, int size, int* returned, int waitMs) override
    {
        int error = 0;
        const int r = m_pManager->DevNewConfig().GetDevFunctionInfo(device, "system.listService", -1, reply,
                                                                    static_cast<uint32_t>(size), &error, waitMs);
        if (r >= 0 && returned != nullptr) *returned = static_cast<int>(::strnlen(reply, static_cast<std::size_t>(size)));
        return r;
    }
    int StreamMediaAbility(afk_device_s*, QX_STREAM_MEDIA_EN*, int) override { return kUnsupported; }

private:
    CManager* m_pManager;
};

}  // namespace

std::unique_ptr<IDevConfigHost> MakeDevConfigHost(CManager* manager)
{
    return std::make_unique<CManagerConfigHost>(manager);
}

// --- CDevConfigEx -----------------------------------------------------------

int CDevConfigEx::SetupSession(afk_device_s* device, int channel, afk_connect_param_t* param, int /*streamType*/)
{
    if (device == nullptr || param == nullptr) return static_cast<int>(NET_ILLEGAL_PARAM);
    // Every device gets the session of an older device: its login address
    // and port, the channel as connection id (no device is asked for a
    // session over the text protocol).
    const char* ip = device->ip != nullptr ? device->ip(device) : nullptr;
    std::memset(param->szDevIp, 0, sizeof param->szDevIp);
    if (ip != nullptr) std::strncpy(param->szDevIp, ip, sizeof param->szDevIp - 1);
    param->nDevPort = device->port != nullptr ? device->port(device) : 0;
    param->nConnectID = channel;
    // The connection settings the caller left open come from the manager's
    // network settings.
    if (m_pManager != nullptr) {
        NET_PARAM p{};
        m_pManager->GetNetParameter(&p);
        if (param->nRecvBufSize == 0) param->nRecvBufSize = static_cast<uint32_t>(p.nRecvBufSize);
        if (param->nConnTimeout == 0) param->nConnTimeout = p.nConnectTimeoutMs;
        if (param->nTryTimes == 0) param->nTryTimes = p.nConnectTries;
        if (param->nAckWait == 0) param->nAckWait = p.nLoginWaitMs;
        if (param->nLoginWait == 0) param->nLoginWait = p.nLoginWaitMs;
        if (param->engine == nullptr) param->engine = reinterpret_cast<void*>(m_pManager->EngineHandle());
    }
    return 0;
}

int CDevConfigEx::DestroySession(afk_device_s* device, uint32_t)
{
    return device == nullptr ? static_cast<int>(NET_ILLEGAL_PARAM) : 0;
}

int CDevConfigEx::GetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer,
                                  uint32_t length, uint32_t* returned, int waitMs)
{
    CManagerConfigHost host(m_pManager);
    return CNumberedConfig(host, m_pManager->DevConfig())
        .GetDevNewConfig(device, command, channel, buffer, length, returned, waitMs);
}
int CDevConfigEx::SetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer,
                                  uint32_t length, int waitMs)
{
    CManagerConfigHost host(m_pManager);
    return CNumberedConfig(host, m_pManager->DevConfig())
        .SetDevNewConfig(device, command, channel, buffer, length, waitMs);
}
int CDevConfigEx::GetDevCaps(afk_device_s*, int, void*, void*, int) { return kUnsupported; }
int CDevConfigEx::GetMulticastAddr(afk_device_s*, void*) { return kUnsupported; }
int CDevConfigEx::GetUdpPort(afk_device_s*, void*) { return kUnsupported; }
LLONG CDevConfigEx::StartSearchDevice(fSearchDevicesCB, void*, const char*) { return 0; }
int CDevConfigEx::StopSearchDevice(LLONG) { return static_cast<int>(NET_INVALID_HANDLE); }

// --- the host of CDevNewConfig ---------------------------------------------

namespace {

// The binary bridge's way to the numbered commands: below 37 the binary
// configuration module, from 37 the extended one.
class CManagerBridgeHost : public IBinaryBridgeHost {
public:
    explicit CManagerBridgeHost(CManager* manager) : m_pManager(manager) {}
    bool IsDeviceValid(afk_device_s* device) override { return m_pManager->IsDeviceValid(device, 0) >= 0; }
    int ChannelCount(afk_device_s* device) override
    {
        return device != nullptr && device->channelcount != nullptr ? device->channelcount(device) : 0;
    }
    int GetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                     uint32_t* returned, int waitMs) override
    {
        if (command < kFirstExtendedCommand)
            return m_pManager->DevConfig().GetDevConfig(device, command, channel, buffer, size, returned, waitMs);
        return m_pManager->DevConfigEx().GetDevNewConfig(device, command, channel, buffer, size, returned, waitMs);
    }
    int SetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                     int waitMs) override
    {
        if (command < kFirstExtendedCommand)
            return m_pManager->DevConfig().SetDevConfig(device, command, channel, buffer, size, waitMs);
        return m_pManager->DevConfigEx().SetDevNewConfig(device, command, channel, buffer, size, waitMs);
    }
    std::unique_ptr<INewConfigFixConverter> MakeFixConverter() override { return nullptr; }

private:
    static constexpr uint32_t kFirstExtendedCommand = 37;
    CManager* m_pManager;
};

class CManagerNewConfigHost : public INewConfigHost {
public:
    explicit CManagerNewConfigHost(CManager* manager) : m_pManager(manager) {}
    bool IsDeviceValid(afk_device_s* device) override { return m_pManager->IsDeviceValid(device, 0) >= 0; }
    uint32_t PacketSequence() override { return CManager::GetPacketSequence(); }
    int GeneralWaitMs() override { return m_pManager->RequestWait(0); }
    int QuerySupportProtocol(afk_device_s* device, ProtocolPurpose purpose, int waitMs, const char* method,
                             const char* configName) override
    {
        return qxcore::QuerySupportProtocol(device, static_cast<int>(purpose), waitMs, method, configName);
    }
    bool IsMethodSupported(afk_device_s* device, const char* method, int waitMs) override
    {
        return qxcore::IsMethodSupported(device, method, waitMs);
    }
    uint32_t AbilityWord(afk_device_s* device, int word, bool refresh, int waitMs) override
    {
        if (device == nullptr || word < 0 || word >= CFunctionMasks::kSize / 4) return 0;
        CFunctionMasks masks;
        if (refresh) {
            if (masks.Query(m_pManager->DevConfig(), device, waitMs, true)) masks.Keep(device);
        } else {
            masks.FromDevice(device);
        }
        return masks[static_cast<CFunctionMasks::Word>(word)];
    }
    int DeviceType(afk_device_s* device) override { return device->type != nullptr ? device->type(device) : 0; }
    int ChannelCount(afk_device_s* device) override
    {
        return device->channelcount != nullptr ? device->channelcount(device) : 0;
    }
    // The binary bridge of configurations by name. The fixed-name converter
    // is not connected yet: the device answers as one without it.
    int GetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, char* out, uint32_t size,
                               int waitMs) override
    {
        CManagerBridgeHost host(m_pManager);
        return CBinaryConfigBridge(host, m_pManager->DevConfig())
            .GetDevConfigFromBinary(device, name, channel, out, size, waitMs);
    }
    int SetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, const char* table,
                               uint32_t length, int waitMs) override
    {
        CManagerBridgeHost host(m_pManager);
        return CBinaryConfigBridge(host, m_pManager->DevConfig())
            .SetDevConfigFromBinary(device, name, channel, table, length, waitMs);
    }
    // The snapshot upload interval: the first member of command 98's record.
    int GetSnapUploadInterval(afk_device_s* device, int channel, int32_t* interval, int waitMs) override
    {
        char record[CNumberedConfig::kSnapUploadSize] = {};
        uint32_t returned = 0;
        const int r = m_pManager->DevConfigEx().GetDevNewConfig(device, numbered::kCmdSnapUpload, channel, record,
                                                                sizeof record, &returned, waitMs);
        if (r < 0) return r;
        if (interval != nullptr) std::memcpy(interval, record, sizeof *interval);
        return 0;
    }
    int SetSnapUploadInterval(afk_device_s* device, int32_t interval, int waitMs) override
    {
        char record[CNumberedConfig::kSnapUploadSize] = {};
        uint32_t returned = 0;
        const int r = m_pManager->DevConfigEx().GetDevNewConfig(device, numbered::kCmdSnapUpload, -1, record,
                                                                sizeof record, &returned, waitMs);
        if (r < 0) return r;
        std::memcpy(record, &interval, sizeof interval);
        return m_pManager->DevConfigEx().SetDevNewConfig(device, numbered::kCmdSnapUpload, -1, record,
                                                         sizeof record, waitMs);
    }
    std::unique_ptr<INewConfigFixConverter> MakeFixConverter() override { return nullptr; }

private:
    CManager* m_pManager;
};

}  // namespace

std::unique_ptr<INewConfigHost> MakeNewConfigHost(CManager* manager)
{
    return std::make_unique<CManagerNewConfigHost>(manager);
}

// --- CDevControl, CMatrixFunMdl ---------------------------------------------

int CDevControl::ControlDevice(afk_device_s* device, int type, void* param, int waitMs)
{
    // The alarm controls of the event manager; the device's other controls
    // answer as a device without them.
    constexpr int kClearAlarm = 236;
    constexpr int kNotifyEvent = 408;
    if (type == kClearAlarm)
        return m_pManager->AlarmDeal().ConfirmEvent(device, static_cast<const tagNET_CTRL_CLEAR_ALARM*>(param), waitMs);
    if (type == kNotifyEvent)
        return m_pManager->AlarmDeal().NotifyEvent(device, static_cast<const tagNET_NOTIFY_EVENT_DATA*>(param), waitMs);
    return kUnsupported;
}
LLONG CDevControl::VideoTalkPhoneCallStateAttach(afk_device_s*, const tagNET_IN_VTP_CALL_STATE_ATTACH*,
                                                 tagNET_OUT_VTP_CALL_STATE_ATTACH*, int)
{
    return 0;
}
int CDevControl::VideoTalkPhoneCallStateDetach(LLONG) { return static_cast<int>(NET_INVALID_HANDLE); }

bool CMatrixFunMdl::IsMethodSupported(afk_device_s* device, const char* method, int waitMs)
{
    return qxcore::IsMethodSupported(device, method, waitMs);
}

int CMatrixFunMdl::BlockCommunicate(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs)
{
    return qxcore::BlockCommunicate(device, request, sequence, waitMs);
}
int CMatrixFunMdl::QueryProductionDefinition(afk_device_s* device, const char* name, std::vector<int>& channels,
                                             int waitMs)
{
    return qxcore::QueryPicInPicDefinition(device, name, channels, waitMs);
}
int CMatrixFunMdl::LogicDeviceGetCameraAll(afk_device_s*, std::vector<QX_LOGIC_CAMERA>*, int) { return kUnsupported; }
int CMatrixFunMdl::MatrixGetCameraAll(afk_device_s*, const tagQX_IN_MATRIX_GET_CAMERAS*,
                                      tagQX_OUT_MATRIX_GET_CAMERAS*, int)
{
    return kUnsupported;
}

// --- record, playback, download, file find ----------------------------------

