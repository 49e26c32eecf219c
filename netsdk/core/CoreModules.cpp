/*
 * Connects the configuration modules to the manager: small host classes forward their calls to the
 * manager's modules and turn the results into the forms the callers expect. CDevConfigEx builds a
 * host and a worker object per configuration call, while its LAN search and registries last
 * between calls. A configuration by name that needs the binary form goes from
 * CManagerNewConfigHost to CBinaryConfigBridge, and from there through CManagerBridgeHost to the
 * numbered commands. Negative results are error codes and are handed back unchanged in most paths.
 * The hosts keep a plain pointer to the manager, so the manager must outlive them.
 */
#include "netsdk/core/CoreModules.h"

#include <cstring>

#include "netsdk/config/BinaryConfigBridge.h"
#include "netsdk/config/NumberedConfig.h"
#include "netsdk/transport/dvrdevice/DvrInterface.h"
#include "netsdk/config/DevCaps.h"
#include "netsdk/include/qxnetsdk_matrix.h"
#include "netsdk/include/qxnetsdk_state.h"
#include "netsdk/include/qxnetsdk_vtp.h"
#include "netsdk/core/AlarmDeal.h"
#include "netsdk/core/CoreDecoderHost.h"
#include "netsdk/core/DecoderDevice.h"
#include "netsdk/core/FunctionMasks.h"
#include "netsdk/core/JsonRpcCall.h"
#include "netsdk/core/Manager.h"
#include "netsdk/core/DevUpgrade.h"
#include "netsdk/core/PtzControl.h"
#include "netsdk/core/RecordStates.h"
#include "netsdk/core/StateObjects.h"
#include "netsdk/requests/ReqConfigProtocolFix.h"
#include "netsdk/requests/ReqPtz.h"

using qxcore::kUnsupported;

// --- the host of CDevConfig ------------------------------------------------------

namespace {

// Serves CDevConfig and, inside CDevConfigEx, CNumberedConfig. Apart from the manager pointer its
// only state is the decoder host, which is made on demand.
class CManagerConfigHost : public IDevConfigHost {
public:
    explicit CManagerConfigHost(CManager* manager) : m_pManager(manager) {}
    // The manager answers with a number; a negative one means the device is not accepted, so zero
    // counts as valid.
    bool IsDeviceValid(afk_device_s* device) override { return m_pManager->IsDeviceValid(device, 0) >= 0; }
    int DefaultWaitMs() override { return m_pManager->RequestWait(0); }
    int OptimizeMode() override { return m_pManager->GetOptimizeMode(nullptr); }
    void SetLastError(uint32_t code) override { CManager::SetLastError(code); }
    int TextQuery(afk_device_s* device, TextRequest type, const char* request, char* reply, int size, int* returned,
                  int waitMs) override
    {
        // The cast only fits the request text to SysQueryInfo's parameter, which is not const.
        return m_pManager->DecoderDevice().SysQueryInfo(device, type, const_cast<char*>(request), reply, size,
                                                        returned, waitMs);
    }
    int ListServices(afk_device_s* device, char* reply, int size, int* returned, int waitMs) override
    {
        int error = 0;
        const int r = m_pManager->DevNewConfig().GetDevFunctionInfo(device, "system.listService", -1, reply,
                                                                    static_cast<uint32_t>(size), &error, waitMs);
        // The length is measured in the reply itself, without the terminator. The bound keeps the
        // scan inside the buffer: a reply of 100 characters in a 4096-byte buffer gives 100, and
        // one that fills the buffer without a terminator gives 4096. After a failure *returned is
        // left as it was.
        if (r >= 0 && returned != nullptr) *returned = static_cast<int>(::strnlen(reply, static_cast<std::size_t>(size)));
        return r;
    }
    // Answers without asking the device and leaves the caller's structure untouched.
    int StreamMediaAbility(afk_device_s*, QX_STREAM_MEDIA_EN*, int) override { return kUnsupported; }

    // The device-state services this core has; the others answer as a
    // device without them (the base's NET_UNSUPPORTED).
    int QueryStateService(afk_device_s* device, StateService what, void* buffer, int length, int* returned,
                          int extra, int waitMs) override
    {
        // The buffer is untyped, so each case must cast it to the record its reader expects. A
        // reader that gets only the typed pointer cannot see the length, which is why several
        // cases compare it with the record's size first.
        switch (what) {
        // The answer is the return value itself; buffer, length and returned are not used.
        case StateService::PicInPic: return m_pManager->GetPicInPicAblity(device, waitMs);
        case StateService::VideoInChannels:
        case StateService::VideoOutChannels:
            if (length < static_cast<int>(sizeof(tagNET_CHN_COUNT_INFO))) return static_cast<int>(NET_ILLEGAL_PARAM);
            // One reader serves both cases: the flag is true for the outputs and false for the
            // inputs.
            return m_pManager->MatrixFunMdl().GetVideoChannelCounts(device, what == StateService::VideoOutChannels,
                                                                    static_cast<tagNET_CHN_COUNT_INFO*>(buffer),
                                                                    waitMs);
        case StateService::ProductionCounts: return ProductionCounts(device, buffer, length, waitMs);
        case StateService::AlarmChannelCounts:
            if (buffer == nullptr || length < static_cast<int>(sizeof(tagNET_ALARM_CHANNEL_COUNT)))
                return static_cast<int>(NET_ILLEGAL_PARAM);
            return m_pManager->AlarmDeal().GetAlarmChannelCount(device, static_cast<tagNET_ALARM_CHANNEL_COUNT*>(buffer),
                                                                waitMs);
        case StateService::AlarmHostState:
            return m_pManager->AlarmDeal().QueryAlarmHostState(device, extra, buffer, length, returned, waitMs);
        case StateService::AlarmReaderState:
            // Two different readers share this state and extra chooses between them: 85 reads the
            // collection channel count, any other value the analog sensor types.
            if (extra == 85)
                return m_pManager->DevControl().getCommCount(device, static_cast<char*>(buffer), length, returned,
                                                             waitMs);
            return m_pManager->DevControl().getSensorList(device, static_cast<char*>(buffer), length, returned, waitMs);
        case StateService::AirConditionState:
            return m_pManager->DevControl().GetAirconditionState(device, static_cast<char*>(buffer), length, returned,
                                                                 waitMs);
        case StateService::AlarmInState:
            // The reader writes through a uint32_t pointer and gets no length, so the four bytes
            // have to be ensured here.
            if (buffer == nullptr || length < 4) return static_cast<int>(NET_ILLEGAL_PARAM);
            return m_pManager->AlarmDeal().GetAlarmInState(device, static_cast<uint32_t*>(buffer), waitMs);
        case StateService::AlarmInChannels:
            return m_pManager->AlarmDeal().GetAlarmInChannels(device, static_cast<char*>(buffer), length, returned,
                                                              waitMs);
        case StateService::SmartHomeDevices:
            return m_pManager->DevControl().GetSmartHomeDevices(device, static_cast<char*>(buffer), length, returned,
                                                                waitMs);
        case StateService::CompositeChannels:
            return m_pManager->MatrixFunMdl().QueryCompositeChannels(device, static_cast<char*>(buffer), length,
                                                                     returned, waitMs);
        case StateService::PowerStatus:
            // Written whole: the buffer must hold the whole record.
            if (buffer == nullptr || length < static_cast<int>(sizeof(tagQX_POWER_STATUS)))
                return static_cast<int>(NET_ILLEGAL_PARAM);
            return m_pManager->MatrixFunMdl().GetPowerStatus(device, static_cast<tagQX_POWER_STATUS*>(buffer), waitMs);
        case StateService::MonitorWallTvInfo:
            return m_pManager->MatrixFunMdl().MonitorWallGetTVInfo(
                device, static_cast<tagNET_CTRL_MONITORWALL_TVINFO*>(buffer), waitMs);
        case StateService::VtpCallState:
            return m_pManager->DevControl().GetVieoTalkPhoneCallState(
                device, static_cast<tagNET_GET_VTP_CALLSTATE*>(buffer), waitMs);
        case StateService::BurnSessionCount: {
            if (buffer == nullptr || length < 4) return static_cast<int>(NET_ILLEGAL_PARAM);
            int count = 0;
            const int r = m_pManager->Burn().GetBurnSessionNum(device, count, waitMs);
            // The count goes through a local variable, so the caller's buffer changes only on
            // success. Copying bytes also asks nothing of the buffer's alignment.
            if (r >= 0) std::memcpy(buffer, &count, sizeof count);
            return r;
        }
        case StateService::NetInterfaces:
            return qxcore::NetInterfacesState(device, buffer, length, returned, waitMs);
        case StateService::StreamUrls: return qxcore::StreamUrlsState(device, buffer, length, waitMs);
        case StateService::ScadaPointList:
        case StateService::ScadaInfo:
        case StateService::ScadaCaps:
        case StateService::ScadaInfoById:
        case StateService::ScadaDevices:
            // One reader answers all five SCADA states; the state's number, passed as an int,
            // tells it which one is wanted.
            return qxcore::ScadaState(device, static_cast<int>(what), buffer, length, waitMs);
        case StateService::EncodeWholeState:
            // The reader gets no length, so a buffer shorter than its one 32-bit word is refused
            // before anything is asked. RecordWholeState below follows the same rule.
            if (length < 4) return static_cast<int>(NET_ILLEGAL_PARAM);
            return qxcore::EncodeWholeState(device, static_cast<uint32_t*>(buffer), waitMs);
        case StateService::RecordSetGet:
            return m_pManager->DevControl().RecordSetGet(device, static_cast<char*>(buffer), length, returned, waitMs);
        case StateService::RecordStateAll:
            return qxcore::RecordStateAll(device, static_cast<char*>(buffer), length, returned, waitMs);
        case StateService::RecordStateDetails:
            return qxcore::RecordStateDetails(device, buffer, length, returned, waitMs);
        case StateService::RecordWholeState:
            if (length < 4) return static_cast<int>(NET_ILLEGAL_PARAM);
            return qxcore::RecordWholeState(device, static_cast<uint32_t*>(buffer), waitMs);
        case StateService::ClusterState: return qxcore::ClusterState(device, buffer, length, waitMs);
        case StateService::UpgradeState: {
            if (length < QX_UPGRADE_STATE_SIZE) return static_cast<int>(NET_ILLEGAL_PARAM);
            // The upgrade object lives for this one query only; nothing of it is kept in the host.
            CDevUpgrade upgrade(m_pManager);
            return upgrade.GetUpgradeState(device, static_cast<tagQXDEV_UPGRADE_STATE_INFO*>(buffer), waitMs);
        }
        case StateService::BurnerDevices:
            return m_pManager->DevControl().QueryBurnerDevices(device, buffer, length, waitMs);
        case StateService::BurnerDoor:
            return m_pManager->DevControl().QueryBurnerDoor(device, static_cast<tagNET_DEVSTATE_BURNERDOOR*>(buffer),
                                                            waitMs);
        case StateService::BurnerDataCheck:
            return m_pManager->DevControl().QueryBurnerDataCheck(
                device, static_cast<tagNET_DEVSTATE_DATA_CHECK*>(buffer), waitMs);
        case StateService::PtzViewRange:
            // Here extra is the channel whose PTZ object is asked. The reader copies the parsed
            // answer into the caller's record and returns 0, so a success is reported as 0
            // whatever non-negative value the exchange gave.
            return PtzRequest<CReqGetPtzViewRangeState>(device, extra, waitMs, [&](CReqGetPtzViewRangeState& req) {
                req.GetPtzViewRangeInfo(static_cast<tagQX_OUT_PTZ_VIEW_RANGE_STATUS*>(buffer));
                return 0;
            });
        // The preset list and the PTZ status through the PTZ module's readers:
        // only of a device that takes JSON-RPC and lists the method.
        case StateService::PtzPresets: {
            // The probe comes first, so a device without JSON-RPC is reported as unsupported
            // before a preset request is made. The caller's waitMs plays no part in this case: the
            // probe is given 2000 ms and the request 3000 ms.
            if (!qxcore::IsSupportF6(device, kProbeWaitMs)) return kUnsupported;
            CReqPtzControl ptz(m_pManager);
            return ptz.PTZControl_GetPresetList(device, extra, static_cast<tagNET_PTZ_PRESET_LIST*>(buffer),
                                                kPresetWaitMs);
        }
        case StateService::PtzStatus: {
            // The same probe and fixed waits as for the presets, with extra again passed on as the
            // channel.
            if (!qxcore::IsSupportF6(device, kProbeWaitMs)) return kUnsupported;
            CReqPtzControl ptz(m_pManager);
            return ptz.PTZControl_GetStatus(device, extra, static_cast<QX_PTZ_LOCATION_INFO*>(buffer), kPresetWaitMs);
        }
        // The class name in the call is needed: without it the virtual call would come back to
        // this function and recurse without end.
        default: return IDevConfigHost::QueryStateService(device, what, buffer, length, returned, extra, waitMs);
        }
    }
    int JsonRequest(afk_device_s* device, const char* method, const NetSDK::Json::Value& params,
                    NetSDK::Json::Value& reply, int waitMs) override
    {
        // The request object holds its own copy of params and, after the exchange, the reply's
        // "params".
        CStateJsonRequest req(method, params);
        uint32_t object = 0;
        const int r = qxcore::ManagerRequestResponse(req, device, waitMs, false, &object);
        // The caller's reply is replaced only on success; after a failure it still holds what it
        // held before.
        if (r >= 0) reply = req.m_reply;
        return r;
    }
    int TransmitJson(afk_device_s* device, const char* request, int length, char* reply, int size,
                     int waitMs) override
    {
        // The casts only fit the arguments to TransmitInfoForWeb, which takes unsigned sizes and a
        // request that is not const. A negative length or size would turn into a very large one,
        // so callers must pass non-negative values.
        return m_pManager->DevNewConfig().TransmitInfoForWeb(device, const_cast<char*>(request),
                                                             static_cast<uint32_t>(length), reply,
                                                             static_cast<uint32_t>(size), nullptr, waitMs);
    }

    IDecoderHost* DecoderHost() override
    {
        // Made on the first call and reused afterwards. The host keeps ownership, so the returned
        // pointer is valid only as long as this host lives, and the caller must not delete it.
        if (m_decoder == nullptr) m_decoder = MakeCoreDecoderHost(m_pManager);
        return m_decoder.get();
    }

private:
    // i32[3]: the video inputs, video outputs and remote decode channels of
    // the product definition.
    int ProductionCounts(afk_device_s* device, void* buffer, int length, int waitMs)
    {
        // Three 32-bit counts need 12 bytes; a shorter buffer is refused before the device is
        // asked.
        if (length < 3 * static_cast<int>(sizeof(int32_t))) return static_cast<int>(NET_ILLEGAL_PARAM);
        auto definition = std::make_unique<tagQX_PRODUCTION_DEFNITION>();
        std::memset(static_cast<void*>(definition.get()), 0, sizeof *definition);
        // Must be set before the query, which fills the structure only as far as its dwSize
        // reaches.
        definition->dwSize = sizeof *definition;
        const int r = m_pManager->MatrixFunMdl().QueryProductionDefinition(device, definition.get(), waitMs);
        if (r < 0) return r;
        // The order is fixed for the caller: inputs at byte 0, outputs at byte 4, remote decode
        // channels at byte 8. A device with 16 inputs, 2 outputs and 4 remote channels gives 16,
        // 2, 4. A failed query has already returned, leaving the buffer untouched.
        const int32_t counts[3] = {definition->nVideoInChannel, definition->nVideoOutputChannels,
                                   definition->nRemoteDecChannel};
        std::memcpy(buffer, counts, sizeof counts);
        return r;
    }

    // Empty until DecoderHost is first called; released together with this host.
    std::unique_ptr<IDecoderHost> m_decoder;
    static constexpr int kProbeWaitMs = 2000;
    static constexpr int kPresetWaitMs = 3000;  // the PTZ preset and status requests

    // One request with "params" as given; the reply's "params" kept.
    class CStateJsonRequest : public IREQ {
    public:
        // The parameters are copied, so the request does not depend on the caller's value staying
        // alive.
        CStateJsonRequest(const char* method, const NetSDK::Json::Value& params) : IREQ(method), m_params(params) {}
        bool OnSerialize(NetSDK::Json::Value& root) override
        {
            root["params"] = m_params;
            return true;
        }
        bool OnDeserialize(const NetSDK::Json::Value& reply) override
        {
            // A reply without "params" leaves a JSON null here. The method accepts whatever it is
            // given, so success or failure of the exchange has to be judged by the return code
            // that JsonRequest checks.
            m_reply = reply["params"];
            return true;
        }
        NetSDK::Json::Value m_params;
        NetSDK::Json::Value m_reply;
    };

    // One request on the channel's PTZ object, which is destroyed on every
    // path; `read` takes the answer. A PTZ object that cannot be made gives
    // NET_ERROR_GET_INSTANCE.
    template <typename Request, typename Read>
    int PtzRequest(afk_device_s* device, int channel, int waitMs, Read read)
    {
        // Runs in a fixed order: make the object, send the request on it, read the answer, destroy
        // the object. The object number from the first step goes into the request and into the
        // destroy call.
        CReqPtzControl ptz(m_pManager);
        uint32_t object = 0;
        // A zero object number counts as a failure even if the call itself succeeded. Nothing is
        // destroyed on this path because there is no object to name.
        if (ptz.ptzControlInstance(device, channel, object, waitMs) < 0 || object == 0)
            return static_cast<int>(NET_ERROR_GET_INSTANCE);
        // Starts at zero, so the request carries session 0 if the device does not fill the value
        // in.
        uint32_t session = 0;
        device->get_info(device, DeviceInfo::SessionId, &session);
        // One sequence number serves both the request id and the BlockCommunicate call, so the two
        // belong to the same exchange; drawing a second number would separate them.
        const uint32_t seq = CManager::GetPacketSequence();
        Request req;
        const uint32_t id = qxcore::JsonRequestId(seq, ChannelKind::JsonCallEx);
        // Request classes take these three values in one of two forms, separately or as one
        // tagReqPublicParam. The choice is made at compile time for each Request, and the branch
        // not chosen is not instantiated, so a class needs only one of the two.
        if constexpr (requires { req.SetRequestInfo(session, id, object); })
            req.SetRequestInfo(session, id, object);
        else
            req.SetRequestInfo(tagReqPublicParam{session, id, object});
        int r = m_pManager->MatrixFunMdl().BlockCommunicate(device, req, seq, waitMs);
        // The answer is read only after a successful exchange, and the reader's result then
        // becomes the result of the whole call.
        if (r >= 0) r = read(req);
        // Runs after a failed exchange too, so the object does not stay behind on the device. Its
        // own result is dropped, so r still tells how the request went.
        ptz.ptzControlDestroy(device, object, waitMs);
        return r;
    }

    // Not owned; the manager must outlive this host.
    CManager* m_pManager;
};

}  // namespace

// The class is local to this source, so callers see only the interface. The caller owns the host
// and must release it before the manager goes.
std::unique_ptr<IDevConfigHost> MakeDevConfigHost(CManager* manager)
{
    return std::make_unique<CManagerConfigHost>(manager);
}

// --- CDevConfigEx -----------------------------------------------------------

namespace {
// The text-protocol commands go through the decoder module's text requests.
TextConfigTransport DecoderTextTransport(CManager* manager)
{
    // The lambdas below capture the manager's decoder module by reference. The returned transport
    // therefore stays usable after this function ends, but only while the manager's module exists.
    CDecoderDevice& decoder = manager->DecoderDevice();
    TextConfigTransport t;
    // Reads: the reply text lands in the caller's buffer and its length in returned. The setup
    // function below has no reply, only a result code.
    t.query = [&decoder](afk_device_s* d, TextRequest type, void* param, char* reply, int size, int* returned,
                         int wait) { return decoder.SysQueryInfo(d, type, param, reply, size, returned, wait); };
    t.setup = [&decoder](afk_device_s* d, TextRequest type, void* param, int wait) {
        return decoder.SysSetupInfo(d, type, param, wait);
    };
    return t;
}
}  // namespace

int CDevConfigEx::GetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer,
                                  uint32_t length, uint32_t* returned, int waitMs)
{
    // The host is a named local because it has to live until the temporary CNumberedConfig has
    // finished its call. Both are gone when the function returns, so nothing is cached between
    // calls.
    CManagerConfigHost host(m_pManager);
    return CNumberedConfig(host, m_pManager->DevConfig(), DecoderTextTransport(m_pManager))
        .GetDevNewConfig(device, command, channel, buffer, length, returned, waitMs);
}
int CDevConfigEx::SetDevNewConfig(afk_device_s* device, uint32_t command, int channel, void* buffer,
                                  uint32_t length, int waitMs)
{
    // Built in the same way as for reading, so a command is written over the same host, binary
    // module and text transport that read it.
    CManagerConfigHost host(m_pManager);
    return CNumberedConfig(host, m_pManager->DevConfig(), DecoderTextTransport(m_pManager))
        .SetDevNewConfig(device, command, channel, buffer, length, waitMs);
}
int CDevConfigEx::GetDevCaps(afk_device_s* device, int type, void* in, void* out, int waitMs)
{
    // The capability readers keep no state: one set per call, on the
    // manager's configuration modules.
    std::unique_ptr<INewConfigHost> host = MakeNewConfigHost(m_pManager);
    // A reference to the manager's own module, captured by the two readers below; they are used
    // only within this call.
    CDevConfig& binary = m_pManager->DevConfig();
    DevCapsBinary reads;
    reads.queryAttribute = [&binary](afk_device_s* d, char* buffer, int length, int* returned, int wait) {
        constexpr int kAttributeBlock = 0;  // configuration type 0, index 0
        return binary.QueryConfig(d, kAttributeBlock, 0, buffer, length, returned, wait);
    };
    // Has the same signature as the attribute reader but asks for a device state, not a
    // configuration block.
    reads.queryEncodeState = [&binary](afk_device_s* d, char* buffer, int length, int* returned, int wait) {
        return binary.QueryDevState(d, QX_DEVSTATE_ENCODE_CAPS, buffer, length, returned, wait, 0);
    };
    // Receives the host as a plain pointer, so the unique_ptr above must keep it alive until
    // GetDevCaps has returned.
    CDevCaps caps(host.get(), m_pManager->DevNewConfig(), std::move(reads));
    // Done before the query, so the request objects are connected when GetDevCaps comes to use
    // them.
    caps.ConnectRequestObjects();
    return caps.GetDevCaps(device, type, in, out, waitMs);
}
LLONG CDevConfigEx::StartSearchDevice(fSearchDevicesCB callback, void* user, const char* localIp)
{
    LanSearchEngine engine;
    engine.ops = m_pManager->EngineOps();
    engine.engine = m_pManager->EngineHandle();
    tagNET_DEVICE_SEARCH_PARAM ports{};
    ports.dwSize = sizeof ports;
    // The first port decides for all three: if it is zero, or the parameters cannot be read, the
    // engine keeps the ports it was constructed with. For example 7000, 6000, 6001 sets the local
    // broadcast, broadcast and multicast ports in that order, while 0, 6000, 6001 changes none of
    // them.
    if (m_pManager->GetDeviceSearchParam(ports) >= 0 && ports.nPorts[0] != 0) {
        engine.broadcastLocalPort = ports.nPorts[0];
        engine.broadcastPort = ports.nPorts[1];
        engine.multicastPort = ports.nPorts[2];
    }
    int error = 0;
    const LLONG handle = m_lanSearch.StartSearchDevice(callback, user, const_cast<char*>(localIp), engine, &error);
    // A zero handle is the only sign of failure the caller gets, so the reason is stored as the
    // last error. After a success the last error is not touched.
    if (handle == 0) CManager::SetLastError(static_cast<uint32_t>(error));
    return handle;
}
int CDevConfigEx::StopSearchDevice(LLONG handle) { return m_lanSearch.StopSearchDevice(handle); }
int CDevConfigEx::Uninit()
{
    // Stopping the LAN search is passed in as a function, because the registries do not know the
    // search object. Init runs this too, so it is also reached before any search has been started.
    return m_registries.Uninit([this] { m_lanSearch.StopRunning(); });
}

// --- the host of CDevNewConfig ---------------------------------------------

namespace {

// The configuration-by-name module's older-text conversions, done by the
// fixed-name converter of the request layer.
class FixConverter : public INewConfigFixConverter {
public:
    // Turns the packet into the older text. On failure it returns false and leaves reply as it
    // was.
    bool Serialize(const NewConfigFixRequest& request, std::string& reply) override
    {
        PROTOCOL_FIX_INFO info = InfoOf(request);
        info.pInBuffer = const_cast<char*>(request.packet);
        info.nInBufferLen = request.packetLength;
        CReqConfigProtocolFix fix;
        fix.SetRequestInfo(info);
        int length = 0;
        const char* text = fix.Serialize(length);
        // No text and an empty text are both failures, so a true result guarantees at least one
        // character in reply.
        if (text == nullptr || length <= 0) return false;
        // Copied by length, so the reply holds its own bytes once the local converter is gone,
        // including any zero bytes among them.
        reply.assign(text, static_cast<size_t>(length));
        return true;
    }
    int Deserialize(const NewConfigFixRequest& request, const char* table) override
    {
        // A missing table is not an error: nothing is parsed, the output structure stays as it is,
        // and the result is 0.
        if (table == nullptr) return 0;
        PROTOCOL_FIX_INFO info = InfoOf(request);
        info.pOutBuffer = request.parse;
        info.nOutBufferLen = request.parseLength;
        CReqConfigProtocolFix fix;
        fix.SetRequestInfo(info);
        return fix.Deserialize(table, 0);
    }

private:
    static PROTOCOL_FIX_INFO InfoOf(const NewConfigFixRequest& request)
    {
        // Zeroed first, so the buffers of the other direction stay null: Serialize adds only the
        // input buffer, Deserialize only the output buffer.
        PROTOCOL_FIX_INFO info{};
        // Only data type 0 selects the binary mode; any other value selects the text mode.
        info.nMode = request.dataType == 0 ? QX_FIX_MODE_BINARY : QX_FIX_MODE_TEXT;
        info.pszName = request.name;
        info.nChannel = request.channel;
        info.nVideoStandard = request.videoStandard;
        // The second record of a merged name extends the first's answer.
        info.nPart = request.merge != 0 ? 1 : 0;
        // Passed as a plain pointer, so the earlier answer must stay alive until the conversion is
        // done.
        info.pszMergeText = request.previousAnswer;
        return info;
    }
};

// The binary bridge's way to the numbered commands: below 37 the binary
// configuration module, from 37 the extended one.
class CManagerBridgeHost : public IBinaryBridgeHost {
public:
    explicit CManagerBridgeHost(CManager* manager) : m_pManager(manager) {}
    bool IsDeviceValid(afk_device_s* device) override { return m_pManager->IsDeviceValid(device, 0) >= 0; }
    int ChannelCount(afk_device_s* device) override
    {
        // A null device or one without the callback counts as having no channels, so callers need
        // no check of their own.
        return device != nullptr && device->channelcount != nullptr ? device->channelcount(device) : 0;
    }
    int GetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                     uint32_t* returned, int waitMs) override
    {
        // The limit itself belongs to the extended side: command 36 goes to DevConfig, command 37
        // to DevConfigEx.
        if (command < kFirstExtendedCommand)
            return m_pManager->DevConfig().GetDevConfig(device, command, channel, buffer, size, returned, waitMs);
        return m_pManager->DevConfigEx().GetDevNewConfig(device, command, channel, buffer, size, returned, waitMs);
    }
    int SetDevConfig(afk_device_s* device, uint32_t command, int channel, void* buffer, uint32_t size,
                     int waitMs) override
    {
        // Must split at the same number as GetDevConfig; otherwise a record read through one
        // module would be written through the other.
        if (command < kFirstExtendedCommand)
            return m_pManager->DevConfig().SetDevConfig(device, command, channel, buffer, size, waitMs);
        return m_pManager->DevConfigEx().SetDevNewConfig(device, command, channel, buffer, size, waitMs);
    }
    // A new converter for each call, owned by the caller, so conversions share no state.
    std::unique_ptr<INewConfigFixConverter> MakeFixConverter() override { return std::make_unique<FixConverter>(); }
    // Text configurations by name (the health report of "Email").
    int GetConfigByName(afk_device_s* device, const char* name, int channel, char* out, uint32_t outSize,
                        int waitMs) override
    {
        return m_pManager->DevNewConfig().GetDevConfig(device, name, channel, out, outSize, nullptr, waitMs);
    }
    int SetConfigByName(afk_device_s* device, const char* name, int channel, char* text, uint32_t textSize,
                        int waitMs) override
    {
        return m_pManager->DevNewConfig().SetDevConfig(device, name, channel, text, textSize, nullptr, nullptr,
                                                       waitMs);
    }

private:
    static constexpr uint32_t kFirstExtendedCommand = 37;
    CManager* m_pManager;
};

// Serves the configuration by name and also the capability queries of CDevConfigEx::GetDevCaps. It
// keeps only the manager pointer, so making one per call is cheap.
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
        // The masks are kSize bytes, read as 32-bit words, so the last valid index is kSize / 4 -
        // 1. A null device or an index outside the range gives 0, a word with no ability bit set.
        if (device == nullptr || word < 0 || word >= CFunctionMasks::kSize / 4) return 0;
        CFunctionMasks masks;
        if (refresh) {
            // Only a successful query is kept in the device; after a failed one, masks kept
            // earlier stay in place for later calls without refresh.
            if (masks.Query(m_pManager->DevConfig(), device, waitMs, true)) masks.Keep(device);
        } else {
            // Without refresh the word comes from the masks the device already keeps.
            masks.FromDevice(device);
        }
        return masks[static_cast<CFunctionMasks::Word>(word)];
    }
    // A device without the callback gives type 0. The device pointer itself is not checked here or
    // in ChannelCount below, so it must not be null.
    int DeviceType(afk_device_s* device) override { return device->type != nullptr ? device->type(device) : 0; }
    int ChannelCount(afk_device_s* device) override
    {
        return device->channelcount != nullptr ? device->channelcount(device) : 0;
    }
    // The binary bridge of configurations by name.
    int GetDevConfigFromBinary(afk_device_s* device, const char* name, int channel, char* out, uint32_t size,
                               int waitMs) override
    {
        // The bridge works on numbered commands and reaches them through this host, which picks
        // the module by number. The host is a named local so that it outlives the temporary
        // bridge.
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
        // Only the first four bytes of the record are copied out. A null interval is allowed: the
        // command is still read and the result tells whether that worked.
        if (interval != nullptr) std::memcpy(interval, record, sizeof *interval);
        return 0;
    }
    int SetSnapUploadInterval(afk_device_s* device, int32_t interval, int waitMs) override
    {
        // The interval cannot be sent alone, so the whole record is read, changed and written
        // back.
        char record[CNumberedConfig::kSnapUploadSize] = {};
        uint32_t returned = 0;
        const int r = m_pManager->DevConfigEx().GetDevNewConfig(device, numbered::kCmdSnapUpload, -1, record,
                                                                sizeof record, &returned, waitMs);
        // Stopping here matters: writing after a failed read would send a record of zeros in place
        // of the device's other settings.
        if (r < 0) return r;
        // Replaces the first four bytes only; the rest goes back as it was read. Reading and
        // writing both use channel -1, so the record returns to where it came from.
        std::memcpy(record, &interval, sizeof interval);
        return m_pManager->DevConfigEx().SetDevNewConfig(device, numbered::kCmdSnapUpload, -1, record,
                                                         sizeof record, waitMs);
    }
    std::unique_ptr<INewConfigFixConverter> MakeFixConverter() override { return std::make_unique<FixConverter>(); }

private:
    CManager* m_pManager;
};

}  // namespace

// Gives the caller a host of its own; several can exist side by side because they share nothing
// but the manager.
std::unique_ptr<INewConfigHost> MakeNewConfigHost(CManager* manager)
{
    return std::make_unique<CManagerNewConfigHost>(manager);
}

// --- CDevControl, CMatrixFunMdl ---------------------------------------------

bool CMatrixFunMdl::IsMethodSupported(afk_device_s* device, const char* method, int waitMs)
{
    return qxcore::IsMethodSupported(device, method, waitMs);
}

// PtzRequest sends its requests through here. The reply is read into the same request object, so
// the caller takes the answer from it after a non-negative result.
int CMatrixFunMdl::BlockCommunicate(afk_device_s* device, IPDU& request, uint32_t sequence, int waitMs)
{
    return qxcore::BlockCommunicate(device, request, sequence, waitMs);
}
int CMatrixFunMdl::QueryProductionDefinition(afk_device_s* device, const char* name, std::vector<int>& channels,
                                             int waitMs)
{
    // This overload reads only the channels of the named picture-in-picture definition.
    // ProductionCounts uses the other overload, which fills a whole tagQX_PRODUCTION_DEFNITION.
    return qxcore::QueryPicInPicDefinition(device, name, channels, waitMs);
}

// --- record, playback, download, file find ----------------------------------

