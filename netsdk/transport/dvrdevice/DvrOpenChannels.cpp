// Opening of the channels: live media and preview, the JSON kinds
// (plain and extended requests, picture loading, subscriptions, asynchronous
// queries, the JSON file and picture search), search, download, upgrade,
// alarm, control, configuration, statistics, serial, talk, user, capture,
// GPS, text-protocol request and new-style configuration.
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "netsdk/transport/dvrdevice/DvrChannels.h"
#include "netsdk/transport/dvrdevice/DvrRequestBuilder.h"
#include "netsdk/transport/dvrdevice/DvrRequests.h"

#include "netsdk/transport/dvrdevice/DvrDevice.h"
#include "netsdk/transport/dvrdevice/DvrJsonChannel.h"
#include "netsdk/transport/dvrdevice/DvrJsonPacket.h"
#include "netsdk/transport/dvrdevice/DvrMediaChannel.h"
#include "netsdk/transport/dvrdevice/DvrSend.h"
#include "netsdk/transport/platform/LogManager.h"

namespace {

const char* const kSource = "dvrdevice";

// The error pointer is optional throughout these openers. Codes such as 0x90002008 have the top
// bit set, so they read as negative numbers in the caller's int.
void setError(int* error, uint32_t code)
{
    if (error != nullptr) *error = static_cast<int>(code);
}

}  // namespace

// Takes over a new channel, registers it, runs the send step and returns the channel, or null with
// the error set. The send step is called before this method returns, so callers can let their
// lambdas capture locals by reference.
template <typename Send>
CDvrChannel* CDvrDevice::OpenAndSend(CDvrChannel* channel, ChannelKind kind, int* error, Send send)
{
    // The null test comes before the send step, so a lambda that uses the channel does not run
    // when the allocation failed.
    if (channel == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    // Registered before the request goes out, so that an answer arriving at once already finds its
    // channel.
    RegisterChannel(channel, kind);
    if (send()) return channel;
    // Undoes the registration before the reference is dropped; the other way round the device
    // could still hold a channel that has lost its reference.
    device_remove_channel(channel);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    channel->channel_decRef();
    return nullptr;
}

namespace {

// Null has two meanings here: with a null param the error is already set, with a valid one the
// allocation failed and the error is still 0. Callers tell the two apart by looking at param
// again.
template <typename Channel>
CDvrChannel* makeJson(CDvrDevice* device, ChannelKind kind, void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (param == nullptr) {
        setError(error, 0x90000001);
        return nullptr;
    }
    return new (std::nothrow) Channel(device, kind, static_cast<const afk_json_channel_param*>(param));
}

// Sends the opening request; a channel whose request did not go out never
// delivers again (its caller goes away with the error).
bool sendRequest(CDvrDevice* device, CDvrChannel* channel, ChannelKind kind, const afk_json_channel_param* p)
{
    // Only the low 24 bits of the request id are passed on: 0x12345678 goes out as 0x345678.
    if (sendJsonPacket_comm(device, kind, p->requestId & 0xFFFFFF, p->jsonText, p->jsonLength, p->binaryData,
                            p->binaryLength, -1) != 0) {
        return true;
    }
    // Done before OpenAndSend removes the channel and drops the reference, while the channel is
    // certain to exist.
    static_cast<CDvrJsonChannel*>(channel)->Retire();
    return false;
}

}  // namespace

CDvrChannel* CDvrDevice::device_open_json_channel(ChannelKind kind, void* param, int* error)
{
    // The kind alone decides which class is built; both classes take the same parameter record.
    const bool ex = IsExtendedJsonKind(kind);
    CDvrChannel* c = ex ? makeJson<CDvrJsonChannelEx>(this, kind, param, error)
                        : makeJson<CDvrJsonChannel>(this, kind, param, error);
    // Returns early only for a null record, whose error makeJson has set. A failed allocation goes
    // on to OpenAndSend, which reports 0x90000002.
    if (c == nullptr && param == nullptr) return nullptr;
    // Runs before the channel is registered, so the reset cannot wipe anything received for the
    // new request.
    if (ex && c != nullptr) static_cast<CDvrJsonChannelEx*>(c)->ResetReceived();
    auto* p = static_cast<const afk_json_channel_param*>(param);
    return OpenAndSend(c, kind, error, [&] { return sendRequest(this, c, kind, p); });
}

// Common path of the attach, asynchronous query and picture search openers. It builds the plain
// channel class whatever the kind, without the extended check that device_open_json_channel makes.
CDvrChannel* CDvrDevice::OpenPlainJson(ChannelKind kind, void* param, int* error)
{
    CDvrChannel* c = makeJson<CDvrJsonChannel>(this, kind, param, error);
    if (c == nullptr && param == nullptr) return nullptr;
    auto* p = static_cast<const afk_json_channel_param*>(param);
    return OpenAndSend(c, kind, error, [&] { return sendRequest(this, c, kind, p); });
}

CDvrChannel* CDvrDevice::device_open_attach_channel(ChannelKind kind, void* param, int* error)
{
    return OpenPlainJson(kind, param, error);
}

CDvrChannel* CDvrDevice::device_open_asyn_json_query_channel(ChannelKind kind, void* param, int* error)
{
    return OpenPlainJson(kind, param, error);
}

CDvrChannel* CDvrDevice::device_open_jsonsearchpic_channel(void* param, int* error)
{
    // The kind is fixed here, so the caller supplies only the record.
    return OpenPlainJson(ChannelKind::JsonFileFind, param, error);
}

// Differs from the other JSON openers in that the channel sends its own request through
// channel_open, whose nonzero result becomes the error code handed to the caller.
CDvrChannel* CDvrDevice::device_open_load_picture_channel(ChannelKind kind, void* param, int* error)
{
    auto* c = static_cast<CDvrJsonChannel*>(makeJson<CDvrJsonChannel>(this, kind, param, error));
    if (c == nullptr) {
        // With a null param makeJson has already stored 0x90000001, which must not be overwritten
        // by the out-of-memory code.
        if (param != nullptr) {
            setError(error, 0x90000002);
            SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        }
        return nullptr;
    }
    RegisterChannel(c, kind);
    int r = c->channel_open();
    if (r != 0) {
        // Same order as in OpenAndSend: out of the device's registration first, then the release.
        device_remove_channel(c);
        setError(error, static_cast<uint32_t>(r));
        SDK_LOG(kSource, SDKLOG_ERROR, r, "Open channel failed");
        c->channel_decRef();
        return nullptr;
    }
    return c;
}

// ---------------------------------------------------------------------------
// The other kinds.


namespace {

// Channel numbers a record query sends without checking them.
constexpr int32_t kAllChannelsQuery = -1;
constexpr int32_t kAllChannels16 = 16;
constexpr int32_t kAllChannels255 = 255;
// The test data of the test-function query.
constexpr int kTestDataLength = 376;

// Asks with a local copy, because device_get_info takes a pointer; the caller's number stays as it
// was. Only a result of 1 counts as valid.
bool channelValid(CDvrDevice* d, int no)
{
    int32_t v = no;
    return d->device_get_info(DeviceInfo::ValidChannel, &v) == 1;
}

// The cast from void* is unchecked, so Record must be the type the caller really passed. Memory
// shortage gives null instead of an exception, and each caller has to handle that.
template <typename Channel, typename Record>
Channel* make(CDvrDevice* d, ChannelKind kind, void* param)
{
    return new (std::nothrow) Channel(d, kind, static_cast<const Record*>(param));
}

// True means the opener must stop: the error is set and the record may not be read.
bool nullRecord(void* param, int* error)
{
    if (param != nullptr) return false;
    setError(error, 0x90000001);
    return true;
}

// Pattern of the openers whose channel sends its own request.
CDvrChannel* openAndRun(CDvrDevice* d, CDvrChannel* c, int* error, int (*open)(CDvrChannel*))
{
    // Openers may register only a non-null channel and then pass the pointer on regardless; the
    // null case is reported here for all of them.
    if (c == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    // The opener passes a lambda without captures, which converts to this plain function pointer.
    // It returns 0 for success, otherwise the error code itself.
    int r = open(c);
    if (r != 0) {
        // The channel undoes its own registration here: the media and preview versions remove
        // themselves from the device. Their started flag is still 0 after a failed open, so no
        // stop request goes out. The release has to come last.
        c->channel_close();
        setError(error, static_cast<uint32_t>(r));
        SDK_LOG(kSource, SDKLOG_ERROR, r, "Open channel failed");
        c->channel_decRef();
        return nullptr;
    }
    (void)d;
    return c;
}

}  // namespace

// --- live media and multi-picture preview ----------------------------------------

CDvrChannel* CDvrDevice::device_open_media_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_media_channel_param_s*>(param);
    // The validity query gets a copy, so the record still holds the requested number for the log
    // and the later steps.
    int32_t no = p->no;
    if (device_get_info(DeviceInfo::ValidChannel, &no) != 1) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid param, no:%d", p->no);
        return nullptr;
    }
    // For version 5 with logout-on-close set, a Tcp stream needs a sub-connection for its channel
    // number before the start request is sent.
    if (m_nProtocolVersion.load() == 5 && m_nLogoutOnClose.load() == 1 && p->conn.nConnType == ConnectionKind::Tcp) {
        // Changes the caller's own record, and so also the wait used further down and the copy the
        // channel takes. The wait is kept only when byte 9 of the main socket's reply is 8 or
        // there is no main socket.
        if (m_pMainSocket != nullptr && m_pMainSocket->m_replyBuf[9] != 8) p->conn.nAckWait = 0;
        // An existing Tcp sub-connection for this channel number is reused instead of making
        // another.
        if (!HasTcpSubConn(p->no)) {
            if (CreateSubConn(&p->conn) == nullptr) {
                setError(error, 0x90002003);
                SDK_LOG(kSource, SDKLOG_ERROR, 0x90002003, "Invalid socket");
                return nullptr;
            }
            // Without an acknowledge wait, a pause of 50 ms (50 * 1000 microseconds) takes its
            // place before the stream is requested.
            if (p->conn.nAckWait == 0) usleep(50 * 1000);
        }
    }
    // A stream on an announced sub-connection that was lost would get no
    // data: the connection is made anew first.
    if (m_nProtocolVersion.load() < 6 && p->conn.nConnType == ConnectionKind::Tcp && p->registerOnly == 0 &&
        !ReviveAnnouncedSubConn(p->conn.nConnectID, p->conn.nConnTimeout * std::max(1, p->conn.nTryTimes),
                                p->conn.nAckWait)) {
        // No channel exists yet at this point, so there is nothing to unregister or release.
        setError(error, 0x90002003);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90002003, "Invalid socket");
        return nullptr;
    }
    auto* c = new (std::nothrow) CDvrMediaChannel(this, ChannelKind::Media, p);
    // Registered before channel_open sends the start, so the first packets can find the channel.
    if (c != nullptr) RegisterChannel(c, ChannelKind::Media);
    // A register-only caller gets the channel without a sub-connection being opened or a start
    // sent here, and its started flag stays 0. A null channel falls through to openAndRun, which
    // reports it.
    if (c != nullptr && p->registerOnly != 0) return c;
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrMediaChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_preview_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_preview_channel_param_s*>(param);
    // Checked before any connection work, so a device without preview costs no network traffic
    // here.
    if (m_stuDevInfo.previewFlag == 0) {
        setError(error, 0x8000004f);
        return nullptr;
    }
    // The wait is the timeout times the number of tries, with at least one try: 3000 with 0 tries
    // gives 3000, with 3 tries 9000. Versions from 6 on, and types other than Tcp, skip this
    // because channel_open makes their own connection.
    if (m_nProtocolVersion.load() < 6 && p->conn.nConnType == ConnectionKind::Tcp &&
        !ReviveAnnouncedSubConn(p->conn.nConnectID, p->conn.nConnTimeout * std::max(1, p->conn.nTryTimes),
                                p->conn.nAckWait)) {
        setError(error, 0x90002003);
        return nullptr;
    }
    auto* c = new (std::nothrow) CDvrPreviewChannel(this, ChannelKind::Preview, p);
    if (c != nullptr) RegisterChannel(c, ChannelKind::Preview);
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrPreviewChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_search_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_search_channel_param_s*>(param);
    using Q = SearchQuery;
    const Q kind = p->queryType;
    // Only the two record queries check the channel number. The values -1, 16 and 255 pass even
    // where the device has no such channel; 20, for example, must be valid on the device.
    if ((kind == Q::RecordFiles || kind == Q::RecordFilesTimed) && p->no != kAllChannelsQuery &&
        p->no != kAllChannels16 && p->no != kAllChannels255 && !channelValid(this, p->no)) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid channel, no = %d", p->no);
        return nullptr;
    }
    // Accepts the span from RecordFiles to RecordFilesTimed except 14. A new query kind needs both
    // a place in this range and a case in the switch below.
    if (kind < Q::RecordFiles || kind == Q{14} || kind > Q::RecordFilesTimed) {
        setError(error, 0x90001004);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel subtype:%d", static_cast<int>(kind));
        return nullptr;
    }
    // May be null; OpenAndSend tests it before it runs the send step.
    auto* c = make<CDvrSearchChannel, afk_search_channel_param_s>(this, ChannelKind::Search, param);
    auto send = [&]() -> int {
        switch (kind) {
        case Q::RecordFiles:
        case Q::RecordFilesTimed: {
            // The send function gets a pointer to a local copy, so whatever it does to the query
            // does not reach the caller's record.
            afk_query_record_s q = p->query;
            return sendQueryRecord_comm(this, &q, p->mode);
        }
        case Q::Log: return sendQueryLog_comm(this, p->subtype, p->mode, p->queryData, p->queryDataLength);
        case Q::ChannelNames: return sendQueryChannelName_comm(this);
        case Q::AlarmInputs: return sendQueryAlarmInput_comm(this);
        case Q::AlarmOutputs: return sendQueryAlarmOutput_comm(this);
        // The subtype is cut to 16 bits: 0x12345 would go out as 0x2345.
        case Q::Config: return sendQueryConfig_comm(this, static_cast<uint16_t>(p->subtype), p->mode);
        case Q::Alarm: return sendAlarmQuery_comm(this, p->alarmFlag != 0, 0);
        case Q::DeviceTime: return sendQueryDeviceTime_comm(this);
        case Q::Protocol: return sendQueryProtocol_comm(this, 0, 0);
        case Q::Protocol1: return sendQueryProtocol_comm(this, 1, 0);
        case Q::SystemInfo: return sendQuerySystemInfo_comm(this, p->subtype, p->mode, p->sysInfoData, p->sysInfoLength);
        // The channel number is cut to 8 bits, so 256 would be sent as 0; this query kind has no
        // channel check above.
        case Q::DeviceState: return sendQuerydevstate_comm(this, static_cast<uint8_t>(p->no), p->state);
        case Q::AlarmState: return sendQueryAlarmState_comm(this, p->word2, p->mode, p->no);
        case Q::Protocol2: return sendQueryProtocol_comm(this, 2, static_cast<uint32_t>(p->mode));
        case Q::AlarmTriggerModes: return sendQueryAlarmTrrigerMode_comm(this);
        case Q::SerialPorts: return sendQueryTransCom_comm(this, p->mode);
        case Q::TestFunction:
            // The length follows the pointer: without test data it is 0, so pointer and length
            // agree.
            return sendTestFunc_comm(this, p->subtype, p->mode, p->testData,
                                     p->testData != nullptr ? kTestDataLength : 0);
        // A zero result counts as a failed send, so a kind without a case ends with 0x90002008 and
        // the channel removed again.
        default: return 0;
        }
    };
    return OpenAndSend(c, ChannelKind::Search, error, [&] { return send() != 0; });
}

CDvrChannel* CDvrDevice::device_open_download_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_download_channel_param_s*>(param);
    // Unlike the record search, a download has no values that stand for all channels: the file's
    // number must be valid on the device.
    if (!channelValid(this, p->file.channel)) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid param, no:%d", p->file.channel);
        return nullptr;
    }
    auto* c = make<CDvrDownLoadChannel, afk_download_channel_param_s>(this, ChannelKind::Download, param);
    // Registration comes before channel_open, and a failed open is undone by channel_close inside
    // openAndRun.
    if (c != nullptr) RegisterChannel(c, ChannelKind::Download);
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrDownLoadChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_video_synopsis_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    // Uses the same channel class and record as a plain download but registers under its own kind,
    // and it does not check the file's channel number.
    auto* c = make<CDvrDownLoadChannel, afk_download_channel_param_s>(this, ChannelKind::SynopsisDownload, param);
    if (c != nullptr) RegisterChannel(c, ChannelKind::SynopsisDownload);
    return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrDownLoadChannel*>(ch)->channel_open(); });
}

CDvrChannel* CDvrDevice::device_open_upgrade_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_upgrade_channel_param_s*>(param);
    using M = UpgradeMode;
    // Returns null with the error left at 0, so a caller cannot take a null result alone as a
    // failure here.
    if (p->mode == M::Nothing) return nullptr;
    // After this test only three modes remain, which the choice of send function below relies on.
    if (p->mode != M::Firmware && p->mode != M::ConfigImport && p->mode != M::CameraFirmware) {
        setError(error, 0x90001004);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel subtype:%d", static_cast<int>(p->mode));
        return nullptr;
    }
    auto* c = make<CDvrUpgradeChannel, afk_upgrade_channel_param_s>(this, ChannelKind::Upgrade, param);
    if (c == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    // The mode serves as the slot number, so different modes take different slots. When the slot
    // is refused, the channel is only released and not removed from the device, since it never
    // held the slot.
    if (!RegisterAt(c, ChannelKind::Upgrade, static_cast<int>(p->mode))) {
        setError(error, 0x90001003);
        c->channel_decRef();
        return nullptr;
    }
    // The last branch stands for CameraFirmware without naming it; a mode added to the check above
    // would end up there unless it gets a branch of its own.
    int sent = p->mode == M::Firmware       ? sendUpgradeControl_comm(this, p)
               : p->mode == M::ConfigImport ? sendImportCfgFile_comm(this)
                                            : sendTransIPCUpgradeFile_comm(this, p);
    if (sent != 0) return c;
    // From here on the channel does hold its slot, so a failed send has to free it before the
    // release, or the mode would stay occupied.
    device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_alarm_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_alarm_channel_param_s*>(param);
    // Refused before a channel is made; the accepted value is passed on unchanged in the alarm
    // request.
    if (p->protocol != 0 && p->protocol != 1) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param:%d", p->protocol);
        return nullptr;
    }
    auto* c = make<CDvrAlarmChannel, afk_alarm_channel_param_s>(this, ChannelKind::Alarm, param);
    // The flag is fixed to false here and the protocol comes from the record. The alarm query of
    // the search opener does the reverse: flag from the record, protocol fixed to 0.
    return OpenAndSend(c, ChannelKind::Alarm, error, [&] { return sendAlarmQuery_comm(this, false, p->protocol) != 0; });
}

CDvrChannel* CDvrDevice::device_open_control_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_control_channel_param_s*>(param);
    auto* c = make<CDvrControlChannel, afk_control_channel_param_s>(this, ChannelKind::Control, param);
    if (c == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    // Only this one control type takes the control slot. Channels of the other types are returned
    // to the caller without being registered.
    const bool registered = p->type == kRegisteredControl;
    if (registered) RegisterChannel(c, ChannelKind::Control);
    // Registration, where it applies, is done before this send. On success the caller gets the
    // channel whether or not it was registered.
    if (sendControl_comm(this, p->channel, p->type, p->kind, p->p1, p->p2, p->p3, p->text, p->value) != 0) return c;
    // Only a channel that took the control slot leaves it: clearing the slot
    // for a channel that never held it would drop the registration of the
    // control channel that does.
    if (registered) device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_config_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_config_channel_param_s*>(param);
    using C = ConfigKind;
    const C k = p->kind;
    // This list and the switch below have to name the same kinds: one missing here is refused as
    // unsupported, one missing there fails as an unsent message.
    if (!(k == C::AlarmOutput || k == C::Setup || k == C::RecordState || k == C::DeviceTime ||
          k == C::AlarmTriggerModes || k == C::Bandwidth || k == C::DecoderAlarm || k == C::ChannelOsd ||
          k == C::ForceIFrame)) {
        setError(error, 0x90001004);
        SDK_LOG(kSource, SDKLOG_INFO, 0x90001004, "Unspported channel type:%d", static_cast<int>(k));
        return nullptr;
    }
    auto* c = make<CDvrConfigChannel, afk_config_channel_param_s>(this, ChannelKind::Config, param);
    // Each case turns its send result into a bool, where nonzero means sent; OpenAndSend does the
    // clean-up for all of them.
    return OpenAndSend(c, ChannelKind::Config, error, [&]() -> bool {
        switch (k) {
        case C::AlarmOutput:
            return sendSettingAlarm_comm(this, p->alarmOutput, static_cast<uint32_t>(p->alarmOutputState)) != 0;
        case C::Setup: return sendSetupConfig_comm(this, p->configType, p->parameter, p->data, p->dataLength) != 0;
        case C::RecordState: return sendSetupRecordState_comm(this, p->data, p->dataLength, p->recordStateWord) != 0;
        case C::DeviceTime:
            return sendSetupDeviceTime_comm(this, p->deviceTime[0], p->deviceTime[1], p->deviceTime[2],
                                            p->deviceTime[3], p->deviceTime[4], p->deviceTime[5]) != 0;
        case C::AlarmTriggerModes:
            // The trigger byte is the device's alarm output count: the modes
            // of that many outputs go out, the other bytes stay clear.
            return sendSettingAlarmTrrigerMode_comm(this, p->triggerModes,
                                                    std::min<int>(p->triggerByte, sizeof p->triggerModes)) != 0;
        case C::Bandwidth: return sendLimitFlux_comm(this, p->bandwidth) != 0;
        case C::DecoderAlarm: return sendSetingDecoderAlarm_comm(this, p->decoderAlarm) != 0;
        case C::ChannelOsd:
            return sendSetupChannelOsdString_comm(this, p->no, p->parameter, p->osd, p->data, p->dataLength) != 0;
        // Only the low byte of the channel number is used: 257 would address channel 1.
        case C::ForceIFrame: return sendForceIframe_comm(this, p->no & 0xFF, p->iframeStream) != 0;
        // Not reached while the check above admits only the kinds listed here; false would be
        // reported as a failed send.
        default: return false;
        }
    });
}

CDvrChannel* CDvrDevice::device_open_statisc_channel(int* error)
{
    if (error != nullptr) *error = 0;
    // Takes no record and sends no request: registering the channel is all the opening there is,
    // so a failed allocation is the only error.
    auto* c = new (std::nothrow) CDvrStatiscChannel(this, ChannelKind::Statistics);
    if (c == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    RegisterChannel(c, ChannelKind::Statistics);
    return c;
}

CDvrChannel* CDvrDevice::device_open_trans_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_trans_channel_param_s*>(param);
    // The upper 16 bits of the port word hold the type, which may be 0 or 1: 0x00010002 gives 1
    // and passes, 0x00020000 gives 2 and is refused. The lower half is not checked here.
    if ((p->port >> 16) > 1) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", static_cast<int>(p->port >> 16));
        return nullptr;
    }
    auto* c = make<CDvrTransChannel, afk_trans_channel_param_s>(this, ChannelKind::Transparent, param);
    // The send function gets the caller's record, not the channel's, which is fine because the
    // call ends before this opener returns.
    return OpenAndSend(c, ChannelKind::Transparent, error, [&] { return sendSettingSerial_comm(this, p) != 0; });
}

CDvrChannel* CDvrDevice::device_open_talk_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_talk_channel_param_s*>(param);
    // The answer comes from the stored device information, so no request is needed to refuse a
    // device without talk.
    if (m_stuDevInfo.talkability == 0) {
        setError(error, 0x8000004f);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x8000004f, "Invalid param");
        return nullptr;
    }
    auto* c = make<CDvrTalkChannel, afk_talk_channel_param_s>(this, ChannelKind::Talk, param);
    if (c == nullptr) {
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    // The slot is the talk channel number, so a second talk on the same number is refused. The
    // refused channel is released without device_remove_channel, which could clear the slot of the
    // one already open.
    if (!RegisterAt(c, ChannelKind::Talk, p->no)) {
        setError(error, 0x90001003);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001003, "Channel is already open, no: %d", p->no);
        c->channel_decRef();
        return nullptr;
    }
    // Above version 5 the channel does its own opening, and openAndRun handles a failure. Up to
    // version 5 the request is sent from here, and the steps below undo the registration
    // themselves.
    if (ProtocolVersion() > 5) {
        return openAndRun(this, c, error, [](CDvrChannel* ch) { return static_cast<CDvrTalkChannel*>(ch)->channel_open(); });
    }
    if (sendTalkRequest_comm(this, p->no, true, p->word, p->flag != 0) != 0) return c;
    device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_user_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_user_channel_param_s*>(param);
    auto* c = make<CDvrUserChannel, afk_user_channel_param_s>(this, ChannelKind::User, param);
    // The operation's data and length are passed on as the caller gave them, without a check here.
    return OpenAndSend(c, ChannelKind::User, error, [&] { return sendUserOperate_comm(this, p->operation, p->data, p->length) != 0; });
}

CDvrChannel* CDvrDevice::device_open_capture_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_snap_channel_param_s*>(param);
    // Starts at 0, so if the device query leaves it unset, every channel number is refused below.
    int32_t count = 0;
    device_get_info(DeviceInfo::ChannelCount, &count);
    std::size_t slots = 0;
    {
        // The lock covers only the reading of the size. It is released before the channel is made
        // and registered, so RegisterAt still has to decide whether the slot can be taken.
        QXTools::CReadWriteMutexLock lock(m_csCaptureChannel, false, true);
        slots = m_vecCaptureChannel.size();
    }
    // The number has to lie below both limits: with 8 channels but 4 slots, 5 is refused. The test
    // for negatives comes first, since the cast to size_t would turn -1 into a huge value.
    if (p->no < 0 || p->no >= count || static_cast<std::size_t>(p->no) >= slots) {
        setError(error, 0x90001002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90001002, "Invalid param, no:%d, channel:%d, size:%d", p->no, count,
                static_cast<int>(slots));
        return nullptr;
    }
    auto* c = make<CDvrSnapChannel, afk_snap_channel_param_s>(this, ChannelKind::Capture, param);
    // A channel object without its picture buffer counts as a memory shortage too; it exists,
    // however, and so has to be released.
    if (c == nullptr || !c->HasBuffer()) {
        if (c != nullptr) c->channel_decRef();
        setError(error, 0x90000002);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000002, "New channel failed");
        return nullptr;
    }
    // One capture per channel number: if the slot is refused, the new channel is dropped and the
    // registration in place is left alone.
    if (!RegisterAt(c, ChannelKind::Capture, p->no)) {
        setError(error, 0x90001003);
        c->channel_decRef();
        return nullptr;
    }
    if (sendSnap_comm(this, p->request, 1) != 0) return c;
    // Frees the slot again, otherwise the next capture on this channel number would be refused
    // with 0x90001003.
    device_remove_channel(c);
    setError(error, 0x90002008);
    SDK_LOG(kSource, SDKLOG_ERROR, 0x90002008, "Failed to send message");
    c->channel_decRef();
    return nullptr;
}

CDvrChannel* CDvrDevice::device_open_gps_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_gps_channel_param_s*>(param);
    // The subscription type is one word of the record's word array. The cast accepts any value, so
    // the test that follows is what restricts it to the two known types.
    const auto kind = static_cast<GpsSubscription>(p->words[kGpsSubscriptionWord]);
    if (kind != GpsSubscription::Alarm && kind != GpsSubscription::TemperatureHumidity) {
        setError(error, 0x90000001);
        SDK_LOG(kSource, SDKLOG_ERROR, 0x90000001, "Invalid param, type:%d", static_cast<int>(kind));
        return nullptr;
    }
    auto* c = make<CDvrGpsChannel, afk_gps_channel_param_s>(this, ChannelKind::Gps, param);
    return OpenAndSend(c, ChannelKind::Gps, error, [&] {
        // With only two types left after the check, anything but TemperatureHumidity is the alarm
        // subscription.
        return (kind == GpsSubscription::TemperatureHumidity ? sendGpsTempHumdity_comm(this, p)
                                                              : sendGpsAlarm_comm(this, p)) != 0;
    });
}

CDvrChannel* CDvrDevice::device_open_request_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_request_channel_param_s*>(param);
    auto* c = make<CRequestChannel, afk_request_channel_param_s>(this, ChannelKind::Request, param);
    // The transaction id comes from the caller's record and is sent as it stands; no id is made
    // here.
    return OpenAndSend(c, ChannelKind::Request, error, [&] {
        return sendRequestPacket_comm(this, p->requestType, p->transactionId, p->requestWord, p->requestInfo) != 0;
    });
}

CDvrChannel* CDvrDevice::device_open_new_config_channel(void* param, int* error)
{
    if (error != nullptr) *error = 0;
    if (nullRecord(param, error)) return nullptr;
    auto* p = static_cast<afk_newconfig_channel_param*>(param);
    auto* c = make<CDvrNewConfigChannel, afk_newconfig_channel_param>(this, ChannelKind::NewConfig, param);
    // The request word and body are read from the caller's record during this call, so the record
    // has to stay valid until the opener returns.
    return OpenAndSend(c, ChannelKind::NewConfig, error, [&] { return sendNewConfigPacket_comm(this, p->requestWord, p->body) != 0; });
}
